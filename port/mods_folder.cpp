/*
 * Applies mods to the game image at start and supplies course overrides when a course loads.
 * port_mods_apply lends the image from port_game_image to g_image for the length of the call;
 * port_rom_write and port_ips_apply write through it, refuse when it is null, and count each
 * change in port_mods_changes. Enabled folders of the mods root are walked in name order, each
 * applying its IPS patches and then its rom, gfx, pal and sound subfolders, followed by the rider
 * sheets and sample folder set in vortle.ini. port_course_override runs apart from this, reading a
 * course file from vortle.ini or from the folders.
 */
#include "port/mods_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/capped_read.h"
#include "common/env.h"
#include "mods/rom_patch.h"
#include "platform/sdl_adapter.h"
#include "port/game_hooks.h"
#include "port/sample_replace.h"
#include "port/settings.h"
#include "port/sheet_convert.h"

// Reset at the start of each port_mods_apply and returned as its count.
int port_mods_changes = 0;
// Set to 16384 around each rider sheet conversion from vortle.ini and back to 0 right after.
uint32_t port_sheet_limit = 0;

namespace {

// Non-null only inside port_mods_apply; writes outside it are refused as out of range.
uint8_t* g_image = nullptr;
uint32_t g_image_size = 0;

// key is the vortle.ini key of a rider sheet path; address is where port_sheet_convert places it.
struct SheetRow {
  const char* key;
  uint32_t address;
};
const SheetRow kSpriteSheets[] = {
    {"sprites.renzo", 0x99C000}, {"sprites.drako", 0x9A8000}, {"sprites.mushlet", 0x9AC000},
    {"sprites.garlo", 0x9B8000}, {"sprites.zinna", 0x98C000}, {"sprites.tasso", 0xA08000},
};

// Mods-folder files are opened without blocking and bounded before they are read: a pipe, a link
// to a device or an outsized file is refused with its name and the reason, never read whole.
bool read_file(const char* path, std::vector<uint8_t>* out, uint64_t cap = kCapPatchFile) {
  std::string reason;
  CappedRead r = read_file_capped(path, cap, out, &reason);
  if (r == CappedRead::kRefused) SDL_Log("mods: %s", reason.c_str());
  return r == CappedRead::kOk;
}

// Folds only ASCII letters; other bytes compare as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Case-insensitive suffix test: "Tiles.PNG" ends with ".png".
bool ends_with(const std::string& name, const char* tail) {
  size_t n = strlen(tail);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(name[name.size() - n + i]) != lower(tail[i])) return false;
  return true;
}

// A case-insensitive match of the whole name, so "Preloaded" matches "preloaded" but "preloaded2"
// does not.
bool same_name(const std::string& a, const char* b) { return port_name_compare(a, b) == 0 && a.size() == strlen(b); }

// Reads the first six characters as hex and ignores the rest: "808000_sky.bin" gives 0x808000,
// while "12345" or "80800G.bin" is rejected.
bool address_of(const std::string& name, uint32_t* address) {
  if (name.size() < 6) return false;
  uint32_t v = 0;
  for (int i = 0; i < 6; ++i) {
    char c = name[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | (uint32_t)d;
  }
  *address = v;
  return true;
}

// Any entry named "disabled", file or folder.
bool has_disabled_marker(const std::string& folder) {
  std::string marker = folder + "/disabled";
  return platform_file_exists(marker.c_str()) || platform_dir_exists(marker.c_str());
}

}  // namespace

// ASCII case-insensitive order; when one name is a prefix of the other the shorter comes first, so
// "abc" sorts before "ABCD".
int port_name_compare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = (unsigned char)lower(a[i]), y = (unsigned char)lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool port_dir_collect(const char* folder, std::vector<PlatformDirEntry>* out) {
  if (!platform_list_dir(folder, out)) return false;
  // Names equal but for case sort by byte value, so "A.bin" comes before "a.bin" and the order is
  // the same on every platform.
  std::stable_sort(out->begin(), out->end(), [](const PlatformDirEntry& a, const PlatformDirEntry& b) {
    int c = port_name_compare(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;  // names equal but for case: by byte value
  });
  return true;
}

// A non-empty VORTLE_MODS replaces the default root under the program folder.
std::string port_mods_root() {
  const char* env = env_get("VORTLE_MODS");
  if (env && *env) return env;
  return std::string(port_program_folder()) + "mods";
}

// Keeps the top five bits of each channel, red lowest and blue highest: (255, 0, 0) gives 0x001F
// and (0, 0, 255) gives 0x7C00.
uint16_t port_console_colour(const uint8_t rgb[3]) {
  return (uint16_t)((rgb[2] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[0] >> 3));
}

int port_rom_write(uint32_t address, const uint8_t* bytes, uint32_t length, const char* display_name) {
  uint32_t bank = address >> 16 & 0xFF, low = address & 0xFFFF;
  // Maps bank and offset to a file offset: $818000 gives 1 * 0x8000 + 0 = 0x8000, and the bank's
  // top bit is ignored.
  uint64_t offset = (uint64_t)(bank & 0x7F) * 0x8000 + (low - 0x8000);
  if (low < 0x8000 || !g_image || offset >= g_image_size || offset + length > g_image_size) {
    SDL_Log("mods: %s: address $%06X out of range", display_name, address);
    return 0;
  }
  if (length) memcpy(g_image + offset, bytes, length);
  // A zero-length write at a valid address still counts as a change.
  ++port_mods_changes;
  SDL_Log("mods: %s -> $%06X (%u bytes)", display_name, address, length);
  return 1;
}

void port_ips_apply(const char* path, const char* display_name) {
  std::vector<uint8_t> f;
  if (!read_file(path, &f)) return;
  // The mod runtime's checked applier works on a copy: a truncated or malformed patch, or one whose
  // records reach past the game image's end, is refused whole and the image stays as it was.
  uint8_t* out = nullptr;
  uint64_t out_len = 0;
  if (!rom_patch_apply_ips(g_image, g_image_size, f.data(), f.size(), &out, &out_len)) {
    SDL_Log("mods: %s refused: %s", display_name, rom_patch_refusal());
    return;
  }
  // A patch that would lengthen the image is refused, since the image keeps its size.
  if (out_len > g_image_size) {
    SDL_Log("mods: %s refused: its records reach byte %llu, past the game image's end (%u bytes)", display_name,
            (unsigned long long)out_len, g_image_size);
    free(out);
    return;
  }
  uint32_t changed = 0;
  // Counts differing bytes so a patch that rewrites bytes with their own values is reported as no
  // change and not counted.
  for (uint32_t i = 0; i < g_image_size; ++i) changed += out[i] != g_image[i];
  if (!changed) {
    SDL_Log("mods: %s changed nothing", display_name);
    free(out);
    return;
  }
  memcpy(g_image, out, g_image_size);
  free(out);
  ++port_mods_changes;
  SDL_Log("mods: %s applied (%u bytes changed)", display_name, changed);
}

// Each line holds one hex colour as RRGGBB, so "FF8000" gives (255, 128, 0). Leading blanks, blank
// lines, "#" lines and lines not starting with hex are skipped, at most 256 colours are kept, and
// an unreadable file gives 0.
int port_palette_text_load(const char* path, PortPalette* out) {
  out->count = 0;
  std::vector<uint8_t> f;
  if (!read_file(path, &f)) return 0;
  std::string text(f.begin(), f.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    if (!*p || *p == '#') continue;
    char* stop = nullptr;
    unsigned long v = strtoul(p, &stop, 16);
    if (stop == p) continue;
    if (out->count >= 256) break;
    out->rgb[out->count][0] = (uint8_t)(v >> 16);
    out->rgb[out->count][1] = (uint8_t)(v >> 8);
    out->rgb[out->count][2] = (uint8_t)v;
    ++out->count;
  }
  return out->count;
}

void port_mods_apply_dir(const char* folder, int kind) {
  if (!platform_dir_exists(folder)) return;
  std::vector<PlatformDirEntry> entries;
  if (!port_dir_collect(folder, &entries)) return;
  for (const PlatformDirEntry& e : entries) {
    uint32_t address;
    if (!address_of(e.name, &address)) continue;
    std::string path = std::string(folder) + "/" + e.name;
    const char* name = e.name.c_str();
    switch (kind) {
      case 0:
        if (ends_with(e.name, ".bin")) {
          std::vector<uint8_t> data;
          if (read_file(path.c_str(), &data)) port_rom_write(address, data.data(), (uint32_t)data.size(), name);
        }
        break;
      case 1:
        if (ends_with(e.name, ".png")) port_sheet_convert(folder, path.c_str(), name, address);
        break;
      case 2:
        // Names ending ".pal.txt" are skipped here.
        if (ends_with(e.name, ".txt") && !ends_with(e.name, ".pal.txt")) {
          PortPalette pal;
          if (port_palette_text_load(path.c_str(), &pal) >= 1) {
            std::vector<uint8_t> words;
            for (int i = 0; i < pal.count; ++i) {
              uint16_t w = port_console_colour(pal.rgb[i]);
              // Each colour is written low byte first, so two colours become four bytes at the
              // address.
              words.push_back((uint8_t)w);
              words.push_back((uint8_t)(w >> 8));
            }
            port_rom_write(address, words.data(), (uint32_t)words.size(), name);
          }
        }
        break;
      case 3:
        if (ends_with(e.name, ".wav") || ends_with(e.name, ".brr")) port_sample_replace(path.c_str(), name, address);
        break;
    }
  }
}

// A "disabled" marker skips the whole folder; IPS patches go in before the subfolders, so
// subfolder writes land over the patched bytes.
void port_mods_apply_folder(const char* folder) {
  std::string base = folder;
  if (has_disabled_marker(base)) return;
  SDL_Log("mods: loading %s", folder);
  std::vector<PlatformDirEntry> entries;
  if (port_dir_collect(folder, &entries))
    for (const PlatformDirEntry& e : entries)
      if (ends_with(e.name, ".ips")) port_ips_apply((base + "/" + e.name).c_str(), e.name.c_str());
  const char* kinds[] = {"rom", "gfx", "pal", "sound"};
  for (int k = 0; k < 4; ++k) port_mods_apply_dir((base + "/" + kinds[k]).c_str(), k);
}

// Without a game image nothing is applied and 0 is returned.
int port_mods_apply() {
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  if (!image || !size) return 0;
  g_image = image;
  g_image_size = size;
  port_mods_changes = 0;
  std::string root = port_mods_root();
  std::vector<PlatformDirEntry> entries;
  // Folders go in name order, so where two folders write the same bytes the later name's data
  // stays.
  if (platform_dir_exists(root.c_str()) && port_dir_collect(root.c_str(), &entries))
    for (const PlatformDirEntry& e : entries)
      if (e.is_dir && !same_name(e.name, "preloaded")) port_mods_apply_folder((root + "/" + e.name).c_str());
  // Rider sheets from vortle.ini come after every folder, so they win over a folder's gfx at the
  // same address.
  if (port_settings_flag("feature.sprites", 1)) {
    for (const SheetRow& row : kSpriteSheets) {
      const char* value = port_settings_get(row.key, "");
      if (!*value || !platform_file_exists(value)) continue;
      std::string path = value;
      size_t cut = path.find_last_of('/');
      std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
      std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
      port_sheet_limit = 16384;
      port_sheet_convert(folder.c_str(), value, name.c_str(), row.address);
      port_sheet_limit = 0;
    }
  }
  if (port_settings_flag("feature.sound", 1)) {
    const char* sound = port_settings_get("sound.folder", "");
    if (*sound) port_mods_apply_dir(sound, 3);
  }
  int changes = port_mods_changes;
  if (changes) {
    SDL_Log("mods: %d change(s) applied from %s", changes, root.c_str());
    // A non-empty VORTLE_MODS_DUMP writes the changed image to that path, only when something
    // changed.
    const char* dump = env_get("VORTLE_MODS_DUMP");
    if (dump && *dump) platform_write_file_atomic(dump, g_image, g_image_size);
  }
  // Clearing the image ends the lending, so later writes are refused.
  g_image = nullptr;
  g_image_size = 0;
  return changes;
}

// The course number is used as is: course 0 reads key "course.0" and courses/course0.bin. Answers
// 1 when a file was used, and 0 for a null buffer or one under 8 bytes.
int port_course_override(int course, uint8_t* buffer, uint32_t length) {
  if (!buffer || length < 8) return 0;
  std::string file;
  if (port_settings_flag("feature.courses", 1)) {
    char key[32];
    snprintf(key, sizeof key, "course.%d", course);
    const char* value = port_settings_get(key, "");
    std::vector<uint8_t> probe;
    // The vortle.ini path is used only if it can be read now; otherwise the folders are searched.
    if (*value && read_file(value, &probe)) file = value;
  }
  std::vector<uint8_t> data;
  if (!file.empty()) {
    read_file(file.c_str(), &data);
  } else {
    std::string root = port_mods_root();
    std::vector<PlatformDirEntry> entries;
    if (platform_dir_exists(root.c_str()) && port_dir_collect(root.c_str(), &entries)) {
      // The loop does not stop at a match, so the last enabled folder in name order with the
      // course file wins.
      for (const PlatformDirEntry& e : entries) {
        if (!e.is_dir) continue;
        std::string folder = root + "/" + e.name;
        if (has_disabled_marker(folder)) continue;
        char path[1200];
        snprintf(path, sizeof path, "%s/courses/course%d.bin", folder.c_str(), course);
        std::vector<uint8_t> candidate;
        if (read_file(path, &candidate)) {
          file = path;
          data.swap(candidate);
        }
      }
    }
  }
  if (file.empty()) return 0;
  // The buffer is cleared and at most length - 8 bytes copied, so its last 8 bytes stay zero: with
  // length 1024 a 2000-byte file gives 1016 bytes.
  memset(buffer, 0, length);
  uint32_t n = (uint32_t)std::min<size_t>(data.size(), length - 8);
  if (n) memcpy(buffer, data.data(), n);
  SDL_Log("mods: course %d from %s (%u columns)", course, file.c_str(), n);
  return 1;
}
