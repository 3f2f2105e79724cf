/*
 * Loads the game's 1 MB images and keeps the data folder's copy of the played one. A data set
 * comes from the built-in table when that table holds a full-size row of that name, and otherwise
 * from the data folder, read with a size cap. The data folder path is decided on the first call
 * and cached in a file-scope string until the test reset clears it. Every buffer handed out is
 * malloc'd, so the caller frees it.
 */
#include "port/data_files.h"

#include "common/capped_read.h"
#include "common/env.h"
#include "platform/fs.h"
#include "port/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_data_folder;

// Scans up to the null-named end row. The first row with an equal name wins, so a later row with
// the same name is never found.
const BuiltinRom* builtin_find(const char* name) {
  for (const BuiltinRom* row = builtin_rom_table; row->name; ++row)
    if (!strcmp(row->name, name)) return row;
  return nullptr;
}

}  // namespace

uint8_t* port_file_read_whole(const char* path, size_t* size, uint64_t cap, std::string* refusal) {
  std::string reason;
  CappedRead status = CappedRead::kOk;
  char* buf = read_file_capped_malloc(path, cap, size, &reason, &status);
  // Only a refusal passes its reason on. A missing file leaves *refusal empty, so callers can stay
  // quiet on absence and still report a rejected file.
  if (refusal) *refusal = status == CappedRead::kRefused ? reason : std::string();
  return reinterpret_cast<uint8_t*>(buf);
}

const char* port_data_folder() {
  // An empty string means the folder is not yet decided. port_files_folder() is joined to "data"
  // with no separator, so "/opt/v/" gives "/opt/v/data".
  if (g_data_folder.empty()) {
    const char* env = env_get("VORTLE_DATA");
    if (env && *env)
      g_data_folder = env;
    else
      g_data_folder = std::string(port_files_folder()) + "data";
  }
  return g_data_folder.c_str();
}

void port_data_folder_reset_for_tests() { g_data_folder.clear(); }

uint8_t* port_data_set_load(const char* name) {
  // A built-in row is used only when its size is exactly kBuiltinRomSize; a row of another size
  // falls through to the file. A failed malloc returns null.
  if (const BuiltinRom* row = builtin_find(name); row && row->size == kBuiltinRomSize) {
    uint8_t* copy = (uint8_t*)malloc(kBuiltinRomSize);
    if (copy) memcpy(copy, row->bytes, kBuiltinRomSize);
    return copy;
  }
  const std::string path_text = std::string(port_data_folder()) + "/" + name;
  const char* path = path_text.c_str();
  size_t size = 0;
  std::string refusal;
  // The data sets' size is known: anything larger is refused before a byte is read.
  uint8_t* buf = port_file_read_whole(path, &size, kBuiltinRomSize, &refusal);
  if (!buf) {
    if (!refusal.empty()) fprintf(stderr, "[vortle] %s\n", refusal.c_str());
    return nullptr;
  }
  // A file smaller than the cap (a 512 KB dump, say) reads fine but is rejected here and freed.
  if (size == kBuiltinRomSize) return buf;
  fprintf(stderr, "[vortle] %s: %u bytes, expected a 1 MB dump\n", path, (unsigned)size);
  free(buf);
  return nullptr;
}

int port_write_builtin_image(const char* name) {
  const BuiltinRom* row = builtin_find(name);
  if (!row) return 0;
  const std::string path_text = std::string(port_data_folder()) + "/" + name;
  const char* path = path_text.c_str();

  bool in_order = false;
  if (platform_file_exists(path)) {
    size_t size = 0;
    uint8_t* have = port_file_read_whole(path, &size, kBuiltinRomSize);
    // A read refusal, a size difference or any differing byte leaves in_order false and forces the
    // rewrite.
    in_order = have && size == row->size && memcmp(have, row->bytes, size) == 0;
    free(have);
  }
  if (!in_order) {
    platform_mkdir(port_data_folder());
    // The replacing write: a failure leaves the player's earlier copy whole.
    errno = 0;
    if (!platform_write_file_atomic(path, row->bytes, row->size)) {
      fprintf(stderr, "[vortle] cannot write %s: %s\n", path, errno ? strerror(errno) : "write failed");
      return 0;
    }
    fprintf(stderr, "[vortle] wrote the built-in %s to %s\n", name, path);
  }

  const std::string cfg = std::string(port_files_folder()) + "rom.cfg";
  size_t size = 0;
  if (uint8_t* text = port_file_read_whole(cfg.c_str(), &size, kCapTextFile)) {
    while (size && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ')) --size;
    bool same = size == strlen(path) && memcmp(text, path, size) == 0;
    free(text);
    if (same) return 1;
  }
  const std::string line = path_text + "\n";
  platform_write_file_atomic(cfg.c_str(), line.data(), line.size());  // a failure here stays silent
  return 1;
}
