#include "port/settings.h"

#include "common/env.h"
#include "host/startup/cmdline.h"
#include "platform/fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxEntries = 128;

struct SettingsEntry {
  char key[64];
  char value[512];
};

struct PortSettings {
  SettingsEntry entries[kMaxEntries];
  int count;
  bool loaded;
};

PortSettings g_settings;

void copy_cut(char* dst, size_t size, const char* src) {
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

void settings_path(char* buf, size_t size) {
  const char* env = env_get("VORTLE_SETTINGS");
  if (env && *env)
    snprintf(buf, size, "%s", env);
  else
    snprintf(buf, size, "%svortle.ini", port_program_folder());
}

// Trailing tabs, line ends and spaces, then leading spaces and tabs.
char* trim(char* s) {
  size_t n = strlen(s);
  while (n && (s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ')) s[--n] = 0;
  while (*s == ' ' || *s == '\t') ++s;
  return s;
}

void parse_line(char* line) {
  // A comment starts at a "#" that begins the line or follows a blank; a "#" inside a word ends
  // the search, the rest of the line then being plain text.
  for (char* p = line; *p; ++p) {
    if (*p != '#') continue;
    if (p == line || p[-1] == ' ' || p[-1] == '\t') *p = 0;
    break;
  }
  char* eq = strchr(line, '=');
  if (!eq) return;
  *eq = 0;
  char* key = trim(line);
  char* value = trim(eq + 1);
  if (!*key) return;
  SettingsEntry& e = g_settings.entries[g_settings.count++];
  copy_cut(e.key, sizeof e.key, key);
  copy_cut(e.value, sizeof e.value, value);
}

void ensure_loaded() {
  if (!g_settings.loaded) port_settings_load();
}

int leading_int(const char* s) { return atoi(s); }

bool has_line_end(const char* s) { return strchr(s, '\r') || strchr(s, '\n'); }

}  // namespace

const char* port_program_folder() {
  static char folder[1024];
  static bool decided = false;
  if (!decided) {
    exe_dir_of(folder, sizeof folder);
    if (!strcmp(folder, "./")) folder[0] = 0;
    decided = true;
  }
  return folder;
}

void port_settings_load() {
  g_settings.loaded = true;
  g_settings.count = 0;
  char path[1100];
  settings_path(path, sizeof path);
  FILE* f = fopen(path, "rb");
  if (!f) return;
  char line[700];
  while (g_settings.count < kMaxEntries && fgets(line, sizeof line, f)) parse_line(line);
  fclose(f);
}

int port_settings_find(const char* key) {
  ensure_loaded();
  for (int i = 0; i < g_settings.count; ++i)
    if (!strcmp(g_settings.entries[i].key, key)) return i;
  return -1;
}

const char* port_settings_get(const char* key, const char* fallback) {
  int i = port_settings_find(key);
  return i < 0 ? fallback : g_settings.entries[i].value;
}

int port_settings_int(const char* env_name, const char* key, int fallback) {
  if (env_name) {
    const char* env = env_get(env_name);
    if (env && *env) return leading_int(env);
  }
  int i = port_settings_find(key);
  if (i >= 0 && g_settings.entries[i].value[0]) return leading_int(g_settings.entries[i].value);
  return fallback;
}

int port_settings_flag(const char* key, int fallback) { return port_settings_int(nullptr, key, fallback); }

void port_settings_set(const char* key, const char* value) {
  if (!value) value = "";
  if (!key || !*key || has_line_end(key) || strchr(key, '=') || key[0] == '#' || has_line_end(value)) {
    fprintf(stderr, "[vortle] refused setting '%s': keys and values are single lines, keys without '=' or a leading '#'\n",
            key ? key : "");
    return;
  }
  int i = port_settings_find(key);
  if (i < 0) {
    if (g_settings.count >= kMaxEntries) return;
    i = g_settings.count++;
    copy_cut(g_settings.entries[i].key, sizeof g_settings.entries[i].key, key);
  }
  copy_cut(g_settings.entries[i].value, sizeof g_settings.entries[i].value, value);
}

int port_settings_save() {
  ensure_loaded();
  std::string text = "# Vortle Renzo Rally port settings (edited by the launcher's Mods page)\n";
  for (int i = 0; i < g_settings.count; ++i) {
    text += g_settings.entries[i].key;
    text += " = ";
    text += g_settings.entries[i].value;
    text += "\n";
  }
  char path[1100];
  settings_path(path, sizeof path);
  return platform_write_file_atomic(path, text.data(), text.size()) ? 1 : 0;
}

void port_settings_reset_for_tests() {
  g_settings.loaded = false;
  g_settings.count = 0;
}
