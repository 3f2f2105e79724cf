// The launcher's frame loop: ImGui over the launcher window, one top-level screen a frame, until
// the model's action is set or the player closes the window.
#pragma once
#include <cstdint>

struct ZivoModel;
struct ZivoPlatform;
struct ZivoTheme;

int32_t zivo_backend_run(ZivoPlatform* p, ZivoModel* m, ZivoTheme theme);
// UTF-8 bytes of a code point (1 to 4; no check for surrogates or values above U+10FFFF).
int zivo_utf8_encode(uint32_t code_point, char* out);

// True in a frame whose events held a press of the pad's right face button or Start.
bool zivo_pad_footer_pressed();

struct ZivoTexture;
// The controller cards' pad picture from the assets folder, or null when none was supplied.
const ZivoTexture* zivo_pad_picture();
// The Transfer Pak's picture and the cartridge icon of a colour number (0 empty, 1 red, 2 blue,
// 3 yellow, 4 green), or null when none was supplied.
const ZivoTexture* zivo_tpak_picture();
// The header's brand picture and console wordmark, or null when none was supplied.
const ZivoTexture* zivo_brand_picture();
const ZivoTexture* zivo_wordmark_picture();
const ZivoTexture* zivo_cartridge_icon(int colour);
// The game card's box art, or null when none was supplied.
const ZivoTexture* zivo_cover_picture();
// The disc verdict's icon of a kind (0 ok, 1 warning, 2 failed, 3 none), or null when none was
// supplied.
const ZivoTexture* zivo_verdict_picture(int kind);
