#include "port/settings.h"

#include "common/capped_read.h"
#include "common/env.h"
#include "host/config/text_helpers.h"
#include "host/startup/cmdline.h"
#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One key and value as read, with the line of the file that holds it (-1 for a key added in this run).
struct SettingsEntry {
  std::string key;
  std::string value;
  int line;
};

// The file kept line by line, each line with its own line end, so that a rewrite changes only the
// lines of changed keys: comments, blank lines and lines this program does not understand stay as
// the player wrote them.
struct PortSettings {
  std::vector<std::string> lines;
  std::vector<SettingsEntry> entries;
  size_t bom = 0;         // a byte order mark before the first line, kept there and never read as text
  std::string eol = "\n";  // the file's line end, for the lines a rewrite adds
  bool loaded = false;
  bool refused = false;  // the file exists but could not be read: never write over it
};

PortSettings g_settings;
// Why the last save failed, naming the file ("" after a save that worked).
char g_save_error[kCliPathSize + 200];

const char kHeader[] = "# Vortle Renzo Rally port settings (edited by the launcher's Mods page)\n";

std::string settings_path() {
  const char* env = env_get("VORTLE_SETTINGS");
  if (env && *env) return env;
  return std::string(port_files_folder()) + "vortle.ini";
}

// Trailing tabs, line ends and spaces, then leading spaces and tabs.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (e > b && (s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == ' ')) --e;
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b, e - b);
}

// Where the line's comment starts (its "#"), or npos. A comment starts at a "#" that begins the line or
// follows a blank; a "#" inside a word ends the search, the rest of the line then being plain text.
size_t comment_start(const std::string& line) {
  size_t p = line.find('#');
  if (p == std::string::npos) return p;
  if (p == 0 || line[p - 1] == ' ' || line[p - 1] == '\t') return p;
  return std::string::npos;
}

void parse_line(const std::string& raw, int index) {
  std::string line = index == 0 ? raw.substr(g_settings.bom) : raw;
  size_t c = comment_start(line);
  if (c != std::string::npos) line.resize(c);
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = trim(line.substr(0, eq));
  if (key.empty()) return;
  g_settings.entries.push_back({key, trim(line.substr(eq + 1)), index});
}

void ensure_loaded() {
  if (!g_settings.loaded) port_settings_load();
}

int leading_int(const char* s) { return atoi(s); }

bool has_line_end(const char* s) { return strchr(s, '\r') || strchr(s, '\n'); }

// The line end a rewritten line keeps: the one it had.
std::string line_end_of(const std::string& line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return "";
}

// Changes or appends KEY in ST (see port_settings_set).
void set_in(PortSettings& st, const char* key, const char* value) {
  if (!value) value = "";
  if (!key || !*key || has_line_end(key) || strchr(key, '=') || key[0] == '#' || has_line_end(value)) {
    fprintf(stderr, "[vortle] refused setting '%s': keys and values are single lines, keys without '=' or a leading '#'\n",
            key ? key : "");
    return;
  }
  std::string k = trim(key);
  if (k.empty()) return;
  int i = -1;
  for (size_t n = 0; n < st.entries.size(); ++n)
    if (st.entries[n].key == k) {
      i = (int)n;
      break;
    }
  if (i < 0) {
    st.entries.push_back({k, "", -1});
    i = (int)st.entries.size() - 1;
  }
  SettingsEntry& e = st.entries[i];
  e.value = value;
  std::string text = e.key + " = " + e.value;
  if (e.line < 0) {
    // A new key goes at the end, with the file's line end; a last line without its line end gets
    // one first.
    const std::string& eol = st.eol;
    if (st.lines.empty()) st.lines.push_back(kHeader);
    std::string& last = st.lines.back();
    if (!last.empty() && last.back() != '\n') last += eol;
    st.lines.push_back(text + eol);
    e.line = (int)st.lines.size() - 1;
    return;
  }
  // Only this key's line changes; a comment after its value stays.
  std::string& line = st.lines[e.line];
  const std::string bom = e.line == 0 ? line.substr(0, st.bom) : std::string();
  std::string ending = line_end_of(line);
  std::string body = line.substr(bom.size(), line.size() - ending.size() - bom.size());
  size_t c = comment_start(body);
  std::string comment;
  if (c != std::string::npos) {
    size_t b = c;
    while (b > 0 && (body[b - 1] == ' ' || body[b - 1] == '\t')) --b;
    comment = body.substr(b);
  }
  line = bom + text + comment + ending;
}

// Writes ST to the file; 1 written, 0 refused (the reason in g_save_error).
int save_from(const PortSettings& st) {
  const std::string path_text = settings_path();
  const char* path = path_text.c_str();
  g_save_error[0] = 0;
  if (st.refused) {
    fprintf(stderr, "[vortle] settings not saved: %s could not be read, so it is left as it is\n", path);
    snprintf(g_save_error, sizeof g_save_error, "Could not save %s: it could not be read, so it is left as it is.", path);
    return 0;
  }
  std::string text;
  if (st.lines.empty()) text = kHeader;
  for (const std::string& line : st.lines) text += line;
  errno = 0;
  if (platform_write_file_atomic(path, text.data(), text.size())) return 1;
  int error_number = errno;
  snprintf(g_save_error, sizeof g_save_error, "Could not save %s: %s.", path,
           error_number ? strerror(error_number) : "the file could not be written");
  fprintf(stderr, "[vortle] %s\n", g_save_error);
  return 0;
}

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

const char* port_files_folder() {
  const char* config = cli_config_folder();
  return *config ? config : port_program_folder();
}

void port_settings_load() {
  g_settings = PortSettings{};
  g_settings.loaded = true;
  const std::string path_text = settings_path();
  const char* path = path_text.c_str();
  std::string bytes, reason;
  CappedRead r = read_file_capped(path, kCapTextFile, &bytes, &reason);
  if (r == CappedRead::kMissing) return;  // no file: every option takes its default
  if (r != CappedRead::kOk) {
    g_settings.refused = true;
    fprintf(stderr, "[vortle] settings not read, defaults used: %s\n", reason.c_str());
    return;
  }
  g_settings.bom = text_bom_length(bytes.data(), bytes.size());
  g_settings.eol = text_line_end_of(bytes.data(), bytes.size());
  // Whole lines, however long: a long line is one line, never a second key. A line holding a NUL
  // byte is refused alone, with its place in the file; it is kept as it is for a rewrite.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    g_settings.lines.emplace_back(bytes, start, end - start);
    const int index = (int)g_settings.lines.size() - 1;
    if (g_settings.lines.back().find('\0') != std::string::npos)
      fprintf(stderr, "[vortle] %s:%d: NUL byte in the line; line ignored\n", path, index + 1);
    else
      parse_line(g_settings.lines.back(), index);
    start = end;
  }
}

int port_settings_find(const char* key) {
  ensure_loaded();
  for (size_t i = 0; i < g_settings.entries.size(); ++i)
    if (g_settings.entries[i].key == key) return (int)i;
  return -1;
}

const char* port_settings_get(const char* key, const char* fallback) {
  int i = port_settings_find(key);
  return i < 0 ? fallback : g_settings.entries[i].value.c_str();
}

int port_settings_int(const char* env_name, const char* key, int fallback) {
  if (env_name) {
    const char* env = env_get(env_name);
    if (env && *env) return leading_int(env);
  }
  int i = port_settings_find(key);
  if (i >= 0 && !g_settings.entries[i].value.empty()) return leading_int(g_settings.entries[i].value.c_str());
  return fallback;
}

int port_settings_flag(const char* key, int fallback) { return port_settings_int(nullptr, key, fallback); }

void port_settings_set(const char* key, const char* value) {
  ensure_loaded();
  set_in(g_settings, key, value);
}

int port_settings_save() {
  ensure_loaded();
  return save_from(g_settings);
}

int port_settings_set_saved(const char* key, const char* value) {
  ensure_loaded();
  // The change is made on a copy: the store takes it only once the file holds it.
  PortSettings next = g_settings;
  set_in(next, key, value);
  if (!save_from(next)) return 0;
  g_settings = std::move(next);
  return 1;
}

const char* port_settings_save_error() { return g_save_error; }

void port_settings_reset_for_tests() { g_settings = PortSettings{}; }
