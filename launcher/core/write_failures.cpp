// Files the launcher could not write. A change that did not reach its file is taken back and the
// window says which file and why, instead of showing the change as applied and losing it at exit.
#include "launcher/core/model.h"

#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

char g_failure[1200];
ZivoHostSettings g_kept;
bool g_kept_valid;

}  // namespace

void zivo_write_failed(const char* path, int error_number) {
  snprintf(g_failure, sizeof g_failure, "Could not save %s: %s. The change was not kept.", path && *path ? path : "(no file)",
           error_number ? strerror(error_number) : "the file could not be written");
  fprintf(stderr, "[launcher] %s\n", g_failure);
}

void zivo_write_failure_show(const char* text) {
  snprintf(g_failure, sizeof g_failure, "%s", text && *text ? text : "The change could not be saved.");
  fprintf(stderr, "[launcher] %s\n", g_failure);
}

const char* zivo_write_failure() { return g_failure; }

void zivo_write_failure_clear() { g_failure[0] = 0; }

void zivo_settings_guard_reset() { g_kept_valid = false; }

void zivo_settings_guard(ZivoModel* m, const char* config_path) {
  if (!g_kept_valid) {
    g_kept = m->settings;
    g_kept_valid = true;
    return;
  }
  if (memcmp(&g_kept, &m->settings, sizeof g_kept) == 0) return;
  if (!zivo_config_writable(config_path)) {
    m->settings = g_kept;
    return;
  }
  g_kept = m->settings;
}

bool zivo_config_writable(const char* config_path) {
  // The settings reach config.ini when the launcher closes: a folder that cannot take the file
  // then means the change would be lost.
  const char* path = config_path && *config_path ? config_path : "config.ini";
  std::string folder = path;
  size_t sep = folder.find_last_of("/\\");
  folder = sep == std::string::npos ? "." : sep == 0 ? "/" : folder.substr(0, sep);
  int error_number = 0;
  if (platform_folder_writable(folder.c_str(), &error_number)) return true;
  zivo_write_failed(path, error_number);
  return false;
}
