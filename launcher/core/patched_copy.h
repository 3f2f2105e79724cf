// The game file is never modified: a ROM patch the player enabled is applied to a copy in the
// title's cache folder when PLAY is pressed, and an MSU-1 patch offer writes a copy beside the
// game and selects it. The launch path is the prepared copy when there is one.
#pragma once
#include "launcher/core/model.h"

#include <cstddef>
#include <cstdint>

bool zivo_prepare_patched_copy(ZivoModel* m);
const char* zivo_launch_path(const ZivoModel* m);
void zivo_apply_msu1_patch(ZivoModel* m);
// "Skip (Play Unpatched)": the offer is answered and hidden for the rest of the opening.
void zivo_skip_msu1_patch(ZivoModel* m);
void zivo_set_rom_patch_path(ZivoModel* m, const char* path);
// Empties the patch choice and everything prepared from it.
void zivo_clear_rom_patch(ZivoModel* m);
// Recomputes whether the game page offers the MSU-1 patch (after a selection).
void zivo_msu1_offer_update(ZivoModel* m);
// Reads a whole file into a new buffer (free() it); an empty file gives a 1-byte buffer and size 0.
bool zivo_read_whole_file(const char* path, uint8_t** out, size_t* size);
// The names the two copies get; false when they do not fit.
bool zivo_patched_copy_name(const char* cache_dir, const char* game_sha1, const char* patch_sha1,
                            const char* game_path, char* out, size_t size);
bool zivo_msu1_copy_name(const char* game_path, char* out, size_t size);
