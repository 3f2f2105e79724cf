/*
 * Builds the ROM copies the launcher starts instead of the selected game file. A patch release is
 * applied in memory to the verified game, and the result is checked against an expected SHA-1 when
 * one is set. It is then written to a cache file named by the game and patch hashes, and
 * zivo_launch_path returns that copy until a patch change forgets it. An MSU-1 IPS patch is
 * written beside the game as a ".msu1" copy, which then becomes the selected game. Both kinds of
 * copy are written to a temporary file and renamed into place.
 */
#include "launcher/core/patched_copy.h"

#include "common/capped_read.h"

#include "launcher/core/hash_copy.h"
#include "mods/rom_patch.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void set_status(ZivoModel* m, const char* text) { snprintf(m->rom_patch_status, sizeof m->rom_patch_status, "%s", text); }

// Returns whichever of '/' or '\\' comes last, so paths using either separator work.
const char* last_separator(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  return slash > back ? slash : back;
}

std::string sha1_hex_of(const uint8_t* data, size_t size) {
  uint8_t d[20];
  char hex[41];
  zivo_sha1(data, size, d);
  zivo_sha1_hex(d, hex);
  return hex;
}

void forget_prepared(ZivoModel* m) {
  m->settings.prepared_rom_path[0] = 0;
  m->prepared_copy_sha1[0] = 0;
}

}  // namespace

// Accepts regular files only; the buffer is sized from fstat and must be read in full. An empty
// file still gets a one-byte allocation, so success returns a non-null buffer with size 0. The
// caller frees the buffer.
bool zivo_read_whole_file(const char* path, uint8_t** out, size_t* size) {
  if (!path || !out || !size) return false;
  FILE* f = fopen_capped(path, kCapGameFile);
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    fclose(f);
    return false;
  }
  size_t n = (size_t)st.st_size;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(n ? n : 1));
  if (!buffer) {
    fclose(f);
    return false;
  }
  bool ok = fread(buffer, 1, n, f) == n;
  fclose(f);
  if (!ok) {
    free(buffer);
    return false;
  }
  *out = buffer;
  *size = n;
  return true;
}

// Example: cache "cache", game hash G, patch hash P and path "dir/game.sfc" give "cache/G-P.sfc";
// a separator is added only when the cache folder lacks one. The extension comes from the file
// name alone and becomes ".rom" when absent or longer than 12 chars with its dot. Returns false
// when the name does not fit.
bool zivo_patched_copy_name(const char* cache_dir, const char* game_sha1, const char* patch_sha1,
                            const char* game_path, char* out, size_t size) {
  const char* sep = last_separator(game_path);
  const char* dot = strrchr(sep ? sep + 1 : game_path, '.');
  const char* ext = dot && strlen(dot) <= 12 ? dot : ".rom";
  size_t len = strlen(cache_dir);
  bool ends = len && (cache_dir[len - 1] == '/' || cache_dir[len - 1] == '\\');
  int n = snprintf(out, size, "%s%s%s-%s%s", cache_dir, ends ? "" : "/", game_sha1, patch_sha1, ext);
  return n >= 0 && (size_t)n < size;
}

// Inserts ".msu1" before the extension: "dir/game.sfc" gives "dir/game.msu1.sfc", and "dir/game"
// gives "dir/game.msu1". The 599-char limit keeps the name within the 600-byte buffer used by
// zivo_apply_msu1_patch.
bool zivo_msu1_copy_name(const char* game_path, char* out, size_t size) {
  const char* sep = last_separator(game_path);
  int folder = sep ? (int)(sep - game_path + 1) : 0;
  const char* name = game_path + folder;
  const char* dot = strrchr(name, '.');
  int stem = dot ? (int)(dot - name) : (int)strlen(name);
  int n = snprintf(out, size, "%.*s%.*s.msu1%s", folder, game_path, stem, name, dot ? dot : "");
  return n >= 0 && (size_t)n < size && n <= 599;
}

const char* zivo_launch_path(const ZivoModel* m) {
  if (!m) return "";
  return m->settings.prepared_rom_path[0] ? m->settings.prepared_rom_path : m->game_path;
}

// With the patch gate or the patch off, nothing is built: the prepared copy is forgotten, the
// source becomes the game path, the hashes are cleared, and true lets the launch use the game
// itself. Otherwise every failure sets a status and returns false.
bool zivo_prepare_patched_copy(ZivoModel* m) {
  ZivoHostSettings& s = m->settings;
  if (!m->gate_rom_patch || !s.rom_patch_enabled) {
    forget_prepared(m);
    snprintf(s.rom_patch_source, sizeof s.rom_patch_source, "%s", m->game_path);
    s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
    return true;
  }
  if (!m->game_selected || m->rom_verdict != kRomVerified || !m->rom_sha1_hex[0]) {
    set_status(m, "The source ROM must verify before applying a patch.");
    return false;
  }
  if (!s.rom_patch_path[0] || !m->rom_patch_cache_dir || !*m->rom_patch_cache_dir) {
    set_status(m, "Patch file or cache directory is unavailable.");
    return false;
  }
  uint8_t *game = nullptr, *patch = nullptr;
  size_t game_size = 0, patch_size = 0;
  if (!zivo_read_whole_file(m->game_path, &game, &game_size) ||
      !zivo_read_whole_file(s.rom_patch_path, &patch, &patch_size)) {
    // free accepts a null pointer, so the game buffer is released whichever read failed.
    free(game);
    set_status(m, "Could not read the source ROM or patch file.");
    return false;
  }
  uint8_t* image = nullptr;
  uint64_t image_size = 0;
  bool applied = rom_patch_apply(game, game_size, patch, patch_size, &image, &image_size);
  free(game);
  if (!applied) {
    free(patch);
    set_status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    return false;
  }
  std::string patch_sha1 = sha1_hex_of(patch, patch_size);
  free(patch);
  std::string image_sha1 = sha1_hex_of(image, (size_t)image_size);
  // An empty or absent expected hash skips this check.
  if (m->rom_patch_expected_sha1 && *m->rom_patch_expected_sha1 &&
      strcmp(m->rom_patch_expected_sha1, image_sha1.c_str()) != 0) {
    free(image);
    set_status(m, "This executable was built for a different patch release.");
    return false;
  }
  // The CRC-32 is stored as 8 lowercase hex digits.
  snprintf(s.rom_patch_crc32, sizeof s.rom_patch_crc32, "%08x", zivo_crc32(image, (size_t)image_size));
  char name[512], temporary[528];
  if (!zivo_patched_copy_name(m->rom_patch_cache_dir, m->rom_sha1_hex, patch_sha1.c_str(), m->game_path, name,
                              sizeof name)) {
    free(image);
    set_status(m, "The patched-ROM cache path is too long.");
    return false;
  }
  FILE* f = platform_create_temporary(name, temporary, sizeof temporary);
  bool written = f && fwrite(image, 1, (size_t)image_size, f) == (size_t)image_size;
  if (f && fclose(f) != 0) written = false;
  free(image);
  if (!written) {
    remove(temporary);
    set_status(m, "Could not write the patched-ROM cache.");
    return false;
  }
  // The old copy is removed first so that an existing file does not block the rename.
  remove(name);
  if (rename(temporary, name) != 0) {
    remove(temporary);
    set_status(m, "Could not publish the patched-ROM cache.");
    return false;
  }
  // The settings change only after the copy is in place; the patched image's SHA-1 is recorded
  // both in the model and in the settings.
  snprintf(s.prepared_rom_path, sizeof s.prepared_rom_path, "%s", name);
  snprintf(m->prepared_copy_sha1, sizeof m->prepared_copy_sha1, "%s", image_sha1.c_str());
  snprintf(s.rom_patch_source, sizeof s.rom_patch_source, "%s", m->game_path);
  snprintf(s.rom_patch_sha1, sizeof s.rom_patch_sha1, "%s", image_sha1.c_str());
  set_status(m, "Patch prepared and checksum-verified.");
  return true;
}

// Once a skip or a written copy sets msu1_offer_answered, the offer stays off.
void zivo_msu1_offer_update(ZivoModel* m) {
  m->msu1_offer_ready = m->gate_msu1 && m->msu1_patch_path && *m->msu1_patch_path && m->game_selected &&
                        m->rom_crc_matched && !m->msu1_offer_answered;
}

// The copy is written to a temporary of its own beside it and renamed into place, so a failed write
// leaves no file.
void zivo_apply_msu1_patch(ZivoModel* m) {
  // Failures here are only logged to stderr and leave the offer open.
  if (!m->msu1_offer_ready || !m->game_selected || !m->msu1_patch_path || !*m->msu1_patch_path) return;
  uint8_t *game = nullptr, *patch = nullptr;
  size_t game_size = 0, patch_size = 0;
  if (!zivo_read_whole_file(m->game_path, &game, &game_size)) return;
  if (!zivo_read_whole_file(m->msu1_patch_path, &patch, &patch_size)) {
    free(game);
    return;
  }
  uint8_t* image = nullptr;
  uint64_t image_size = 0;
  bool applied = rom_patch_apply_ips(game, game_size, patch, patch_size, &image, &image_size);
  free(game);
  free(patch);
  if (!applied) {
    fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
    return;
  }
  char name[600], temporary[616];
  if (!zivo_msu1_copy_name(m->game_path, name, sizeof name)) {
    free(image);
    fprintf(stderr, "launcher: cannot write %s\n", m->game_path);
    return;
  }
  FILE* f = platform_create_temporary(name, temporary, sizeof temporary);
  if (!f) {
    free(image);
    fprintf(stderr, "launcher: cannot write %s\n", name);
    return;
  }
  bool written = fwrite(image, 1, (size_t)image_size, f) == (size_t)image_size;
  if (fclose(f) != 0) written = false;
  free(image);
  if (!written || rename(temporary, name) != 0) {
    remove(temporary);
    fprintf(stderr, "launcher: short write to %s\n", name);
    return;
  }
  fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", name);
  m->msu1_offer_answered = 1;
  // The new copy becomes the selected game file.
  zivo_select_game_file(m, name);
}

void zivo_skip_msu1_patch(ZivoModel* m) {
  m->msu1_offer_ready = 0;
  m->msu1_offer_answered = 1;
}

void zivo_set_rom_patch_path(ZivoModel* m, const char* path) {
  if (!m->gate_rom_patch) return;
  // The path is cut to 511 chars, and an empty path turns the patch off. The prepared copy is
  // forgotten so the next prepare rebuilds it.
  snprintf(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, "%.511s", path ? path : "");
  m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
  forget_prepared(m);
  m->rom_patch_status[0] = 0;
}

void zivo_clear_rom_patch(ZivoModel* m) {
  ZivoHostSettings& s = m->settings;
  s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
  forget_prepared(m);
  m->rom_patch_status[0] = 0;
  s.rom_patch_enabled = 0;
}
