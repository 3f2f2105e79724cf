// The game card's disc side: the cover gallery of the selected disc (its serial's pictures in the
// artwork folder, with arrows and an enlarging popup) and the disc verdict panel with the disc
// selection of a multi-disc set.
#pragma once
#include <string>
#include <vector>

struct ZivoModel;
struct ZivoTheme;
struct ZivoTexture;

void zivo_cover_gallery(ZivoModel* m, float height, float width);
// Frees every cover texture and forgets the key, the list and the popup (key change, loop end).
void zivo_cover_gallery_release();
// The loaded covers' paths, in order, and the current index (what the gallery shows).
const std::vector<std::string>& zivo_cover_gallery_paths();
int zivo_cover_gallery_index();
// The texture scaled into W x H keeping its shape, centred, covered by an invisible button ID;
// true on a click.
bool zivo_draw_image_fit(const ZivoTexture* texture, float w, float h, const char* id);
// An RGBA picture file as an OpenGL texture (id 0 when it cannot be read, with the reason in WHY
// when given); and its release.
bool zivo_texture_load(const char* path, ZivoTexture* out, std::string* why = nullptr);
// The same with a colour key: every pixel within TOLERANCE (per channel) of the top-left pixel's
// colour becomes transparent; a negative tolerance counts as 0. A picture over 16,777,216 pixels
// or larger than the GL texture limit is refused, with the reason in WHY when given.
bool zivo_texture_load_keyed(const char* path, int tolerance, ZivoTexture* out, std::string* why = nullptr);
void zivo_texture_free(ZivoTexture* texture);

void zivo_disc_verdict_panel(ZivoModel* m, const ZivoTheme* theme, float width);

// The first-run setup's disc list of a multi-disc title: how many are located, one row per disc
// with its path and Browse, and "Find other discs".
void zivo_setup_disc_list(ZivoModel* m, const ZivoTheme* theme, const std::vector<std::string>& patterns,
                          const char* pattern_text, const char* note);
