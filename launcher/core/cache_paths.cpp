// The last game file, disc set and BIOS image, remembered in one-line files both in the working
// directory and beside the program, so a program started from elsewhere still finds them.
#include "host/config/text_helpers.h"

#include "common/capped_read.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "platform/fs.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Null and "" count as not opening; the file is opened with no size cap and closed at once.
bool opens_for_reading(const char* path) {
  FILE* f = path && *path ? fopen_capped(path, kCapAnySize) : nullptr;
  if (f) fclose(f);
  return f != nullptr;
}

// Cuts after whichever of '/' and '\\' comes last, so "a\\b/c.cfg" and "a/b\\c.cfg" both give
// "c.cfg". A name with neither separator is returned whole.
const char* last_component(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* sep = slash > back ? slash : back;
  return sep ? sep + 1 : path;
}

// ASCII case folding, byte by byte; names of different lengths never match.
bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  return *a == *b;
}

// The first line of PATH, without trailing CRs and LFs, when it names a file that opens.
bool read_line_file(const char* path, char* out, size_t capacity) {
  FILE* f = fopen_capped(path, kCapTextFile);
  if (!f) return false;
  // Room for 1024 characters of the first line plus the terminator.
  char line[1025];
  bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!got) return false;
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
  // A cache line whose file no longer opens is treated the same as having no cache at all.
  if (!n || !opens_for_reading(line)) return false;
  text_copy(out, capacity, line);
  return true;
}

// A name that is a path of its own (a separator, or a drive letter) is used as it stands.
bool name_is_path(const char* name) {
  // "C:x" counts as a path, but "C:" alone does not, being only two characters.
  return strchr(name, '/') || strchr(name, '\\') || (strlen(name) > 2 && name[1] == ':');
}

}  // namespace

bool zivo_program_folder(char* out, size_t capacity) {
  if (!out || capacity <= 1) return false;
  char exe[PATH_MAX];
  if (!platform_exe_path(exe, sizeof exe) || !exe[0]) return false;
  // Cuts at the last backslash, or at the last slash when there is no backslash; the folder is
  // left without a trailing separator.
  char* sep = strrchr(exe, '\\');
  if (!sep) sep = strrchr(exe, '/');
  if (!sep) return false;
  *sep = 0;
  return text_copy(out, capacity, exe);
}

bool zivo_read_cache_file(const char* name, char* out, size_t capacity) {
  if (!out || !capacity) return false;
  if (!name || !*name) return false;
  // The working directory is tried first; only when that misses is the name looked up beside the
  // program.
  if (strlen(name) < 1024 && read_line_file(name, out, capacity)) return true;
  char folder[1024];
  if (!zivo_program_folder(folder, sizeof folder)) return false;
  std::string candidate = name_is_path(name) || !folder[0] ? std::string(name) : std::string(folder) + "/" + name;
  return read_line_file(candidate.c_str(), out, capacity);
}

void zivo_write_cache_file(const char* folder, const char* name, const char* value) {
  if (!name || !*name) return;
  std::string path;
  if (folder && *folder) {
    path = folder;
    // A folder that already ends in a separator gets none added; with no folder, the bare name
    // lands in the working directory.
    char last = path.back();
    if (last != '/' && last != '\\') path += '/';
  }
  path += name;
  if (path.size() >= 1100) return;
  // An empty value deletes the file, so an older remembered path cannot come back on the next
  // start.
  if (!value || !*value) {
    platform_remove(path.c_str());
    return;
  }
  std::string line = std::string(value) + "\n";
  // Written with a trailing newline, which read_line_file strips again.
  platform_write_file_atomic(path.c_str(), line.data(), line.size());
}

int zivo_load_cached_paths(const ZivoDescriptor* d, const char* given, char* out, size_t capacity) {
  const char* name = d && d->cache_file_name && *d->cache_file_name ? d->cache_file_name : "rom.cfg";
  // Returns 0 when the given path opens and nothing was read, and 1 when OUT was filled from a
  // cache file.
  if (given && *given && opens_for_reading(given)) return 0;
  if (zivo_read_cache_file(name, out, capacity)) return 1;
  const char* last = last_component(name);
  // Then the generic names are tried, skipping the one just read. For a cache name "x/disc.cfg",
  // the order is that file and then rom.cfg, so disc.cfg is not read twice. Only the first line of
  // disc.cfg, which is the first disc, is read here.
  if (!equal_nocase(last, "rom.cfg") && zivo_read_cache_file("rom.cfg", out, capacity)) return 1;
  if (!equal_nocase(last, "disc.cfg")) return zivo_read_cache_file("disc.cfg", out, capacity) ? 1 : 0;
  return 0;
}

void zivo_save_cached_path(const ZivoModel* m) {
  // With a toolchain present nothing is written. Multi-disc and disc-based titles are remembered
  // only through zivo_save_cached_paths.
  if (m->toolchain_present) return;
  if (m->disc_count > 1 || (m->profile && m->profile->disc_based)) return;
  if (!m->game_path[0] || !opens_for_reading(m->game_path)) return;
  // A title that states ROM expectations is remembered only with a selected, verified file.
  if (zivo_rom_expectations_stated(m) && !(m->game_selected && m->rom_verdict == kRomVerified)) return;
  // A file the verdict calls unplayable (empty, a folder, an archive, unreadable) is never
  // remembered: the next start without the launcher would refuse it.
  if (!m->game_selected || (m->rom_verdict != kRomVerified && m->rom_verdict != kRomNotVerified)) return;
  // The absolute form is stored so the file is found from any working directory; realpath's buffer
  // is freed below.
  char* full = realpath(m->game_path, nullptr);
  if (!full) return;
  size_t n = strlen(full);
  if (n >= 1 && n <= 1023) {
    const char* name = m->cache_file_name && *m->cache_file_name ? m->cache_file_name : "rom.cfg";
    zivo_write_cache_file(nullptr, name, full);
    char folder[1024];
    // When the cache name is a path of its own, both writes go to the same file.
    if (zivo_program_folder(folder, sizeof folder))
      zivo_write_cache_file(name_is_path(name) || !folder[0] ? nullptr : folder, name, full);
  }
  free(full);
}

void zivo_save_cached_paths(const ZivoModel* m) {
  const char* game = m->game_path[0] ? m->game_path : nullptr;
  // The BIOS is remembered only for titles that need one; otherwise bios.cfg is deleted.
  const char* bios = m->bios_required && m->settings.bios_path[0] ? m->settings.bios_path : nullptr;
  std::string disc = game ? game : "";
  const char* discs[8] = {};
  // An empty disc slot falls back to the set's default path, or to "".
  int count = m->disc_set ? m->disc_count : 0;
  for (int i = 0; i < count; ++i) {
    discs[i] = m->disc_paths[i][0] ? m->disc_paths[i] : (m->disc_set[i].default_path ? m->disc_set[i].default_path : "");
  }
  if (count >= 2) {
    std::string joined;
    bool fits = true, any_exists = false;
    for (int i = 0; i < count && fits; ++i) {
      std::string next = joined.empty() && i == 0 ? discs[i] : joined + "\n" + discs[i];
      // Each disc adds its path plus a newline. If the joined text and its terminator would pass
      // 4159 bytes, or none of the files exists, the set is dropped and disc.cfg keeps the game
      // path.
      if (next.size() + 1 > 4159) fits = false;
      else joined = next;
      any_exists |= platform_file_exists(discs[i]);
    }
    if (fits && any_exists) disc = joined;
  }
  // The same three files go to the working directory, the program folder and the relaunch target's
  // folder, so whichever one a later start reads agrees. A null value deletes that file.
  if (!m->keep_cache_files) {
    auto write_three = [&](const char* folder) {
      zivo_write_cache_file(folder, "rom.cfg", game);
      zivo_write_cache_file(folder, "disc.cfg", disc.empty() ? nullptr : disc.c_str());
      zivo_write_cache_file(folder, "bios.cfg", bios);
    };
    write_three(nullptr);
    char folder[1024];
    if (zivo_program_folder(folder, sizeof folder)) write_three(folder);
    const char* slash = strrchr(m->relaunch_target, '/');
    const char* back = strrchr(m->relaunch_target, '\\');
    const char* sep = slash > back ? slash : back;
    if (m->relaunch_target[0] && sep && (size_t)(sep - m->relaunch_target) < 1024) {
      std::string dir(m->relaunch_target, (size_t)(sep - m->relaunch_target));
      write_three(dir.c_str());
    }
  }
  // Multi-disc titles report through the disc hook, and the single-path hook is then skipped.
  if (count >= 2 && m->cached_disc_paths_hook) {
    m->cached_disc_paths_hook(m->cached_paths_user, discs, count, bios ? bios : "");
    return;
  }
  if (m->cached_paths_hook) m->cached_paths_hook(m->cached_paths_user, game ? game : "", bios ? bios : "");
}

std::string zivo_asset_path(const char* text) {
  std::string t = text ? text : "";
  for (char& c : t)
    if (c == '\\') c = '/';
  // Only "X:/" (after backslashes become slashes) counts as a drive, so "C:file" is treated as
  // relative.
  bool drive = t.size() > 2 && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z')) && t[1] == ':' &&
               t[2] == '/';
  if ((!t.empty() && t[0] == '/') || drive) return t;
  char folder[1024] = "";
  // If the program folder is unknown, the text is returned as it stands, relative: "assets\\a.png"
  // becomes "assets/a.png".
  zivo_program_folder(folder, sizeof folder);
  std::string base = folder;
  for (char& c : base)
    if (c == '\\') c = '/';
  if (!base.empty() && !t.empty() && base.back() != '/') base += '/';
  return base + t;
}
