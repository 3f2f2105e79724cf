#include "launcher/services/ini_writer.h"

#include "common/capped_read.h"
#include "host/config/text_helpers.h"
#include "launcher/core/model.h"

#include "platform/fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char g_config_path[1024];
char g_binding_path[1024];
char g_psx_store[1024];
char g_n64_store[1024];

bool is_blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

enum ReadResult { kReadOk, kReadMissing, kReadFailed };

// Reads PATH whole; a file that does not exist is told apart from one that cannot be read.
// Opened without blocking and bounded: a pipe, a device or an outsized file counts as one that
// cannot be read (and is then never replaced), with the reason on standard error.
ReadResult read_whole(const char* path, std::string* out) {
  std::string reason;
  switch (read_file_capped(path, kCapTextFile, out, &reason)) {
    case CappedRead::kOk: return kReadOk;
    case CappedRead::kMissing: return kReadMissing;
    case CappedRead::kRefused: break;
  }
  fprintf(stderr, "[Launcher] %s\n", reason.c_str());
  return kReadFailed;
}

const char* skip_blanks(const char* s) {
  while (is_blank(*s)) ++s;
  return s;
}

// "key", blanks, '=' after the line's leading blanks (already skipped), the key compared without case.
bool line_sets_key(const char* s, const char* key, size_t key_len) {
  for (size_t i = 0; i < key_len; ++i)
    if (!s[i] || lower(s[i]) != lower(key[i])) return false;
  return *skip_blanks(s + key_len) == '=';
}

bool holds_any(const char* text, const char* chars) { return text && strpbrk(text, chars) != nullptr; }

}  // namespace

namespace {

void set_value(const char* path, const char* section, const char* key, const char* value, bool exact_section) {
  if (!path || !*path || !section || !key) return;
  if (holds_any(key, "=\r\n") || holds_any(section, "]\r\n")) return;
  std::string bytes;
  ReadResult read = read_whole(path, &bytes);
  if (read == kReadFailed) return;  // keep a file we could not read rather than replace it with one line

  // A byte order mark before the first line stays there and is no part of its section header.
  const size_t bom = text_bom_length(bytes.data(), bytes.size());
  // The file's line end, for the lines this adds.
  const std::string eol = text_line_end_of(bytes.data(), bytes.size());
  // Lines without their line ends; a CR before an LF, or as the file's last byte, goes with it.
  // Each line keeps its own line end when written back.
  std::vector<std::string> lines, ends;
  size_t start = bom;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    size_t cut = end;
    if (cut > start && bytes[cut - 1] == '\r' && (lf != std::string::npos || end == bytes.size())) --cut;
    lines.emplace_back(bytes, start, cut - start);
    ends.emplace_back(lf == std::string::npos ? eol : bytes.substr(cut, lf + 1 - cut));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }

  char line[768];
  std::string clean = value ? value : "";
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  snprintf(line, sizeof line, "%s = %s", key, clean.c_str());

  size_t key_len = strlen(key);
  auto header_name = [](const std::string& l, const char** name, size_t* len) {
    const char* s = skip_blanks(l.c_str());
    if (*s != '[') return false;
    ++s;
    const char* close = strchr(s, ']');
    *name = s;
    *len = close ? (size_t)(close - s) : strlen(s);
    return true;
  };
  size_t body = 0, body_end = 0;
  bool found = false;
  for (size_t i = 0; i < lines.size() && !found; ++i) {
    const char* name;
    size_t len;
    if (!header_name(lines[i], &name, &len)) continue;
    bool same = exact_section ? len == strlen(section) && memcmp(name, section, len) == 0
                              : zivo_ini_name_equals(name, len, section);
    if (same) {
      found = true;
      body = i + 1;
    }
  }
  if (!found) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back(), ends.emplace_back(eol);
    char header[96];
    snprintf(header, sizeof header, "[%s]", section);
    lines.emplace_back(header);
    lines.emplace_back(line);
    ends.insert(ends.end(), 2, eol);
  } else {
    body_end = body;
    const char* n;
    size_t l;
    while (body_end < lines.size() && !header_name(lines[body_end], &n, &l)) ++body_end;
    bool done = false;
    for (size_t i = body; i < body_end && !done; ++i) {
      const char* s = skip_blanks(lines[i].c_str());
      if (*s != '#' && line_sets_key(s, key, key_len)) lines[i] = line, done = true;
    }
    for (size_t i = body; i < body_end && !done; ++i) {
      const char* s = skip_blanks(lines[i].c_str());
      if (*s == '#' && line_sets_key(skip_blanks(s + 1), key, key_len)) lines[i] = line, done = true;
    }
    if (!done) {
      size_t at = body_end;
      while (at > body && *skip_blanks(lines[at - 1].c_str()) == 0) --at;
      lines.insert(lines.begin() + (std::ptrdiff_t)at, line);
      ends.insert(ends.begin() + (std::ptrdiff_t)at, eol);
    }
  }

  std::string out(bytes, 0, bom);
  for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + ends[i];
  if (!platform_write_file_atomic(path, out.data(), out.size())) zivo_write_failed(path, errno);
}

}  // namespace

void zivo_ini_set_value(const char* path, const char* section, const char* key, const char* value) {
  set_value(path, section, key, value, false);
}

void zivo_ini_set_value_exact(const char* path, const char* section, const char* key, const char* value) {
  set_value(path, section, key, value, true);
}

void zivo_sibling_path(const char* base, const char* name, char* dst, size_t capacity) {
  if (!dst || capacity < 1) return;
  dst[0] = 0;
  if (!name || !*name) return;
  size_t folder = 0;
  if (base) {
    const char* slash = strrchr(base, '/');
    const char* back = strrchr(base, '\\');
    const char* sep = slash > back ? slash : back;
    if (sep) folder = (size_t)(sep - base) + 1;
  }
  if (folder > capacity - 1) folder = capacity - 1;
  memcpy(dst, base, folder);
  size_t room = capacity - 1 - folder, n = strlen(name);
  if (n > room) n = room;
  memcpy(dst + folder, name, n);
  dst[folder + n] = 0;
}

void zivo_binds_set_paths(const char* config_path, const char* binding_path) {
  snprintf(g_config_path, sizeof g_config_path, "%s", config_path ? config_path : "");
  snprintf(g_binding_path, sizeof g_binding_path, "%s", binding_path ? binding_path : "");
}

const char* zivo_binds_config_path() { return g_config_path[0] ? g_config_path : "config.ini"; }

const char* zivo_binds_file_path(const char* fallback) { return g_binding_path[0] ? g_binding_path : fallback; }

const char* zivo_psx_pad_store_path() {
  zivo_sibling_path(g_binding_path[0] ? g_binding_path : "keybinds.ini", "input.ini", g_psx_store, sizeof g_psx_store);
  return g_psx_store;
}

const char* zivo_n64_pad_store_path() {
  zivo_sibling_path(g_binding_path[0] ? g_binding_path : "input.cfg", "input.ini", g_n64_store, sizeof g_n64_store);
  return g_n64_store;
}

char* zivo_binds_read_file(const char* path, size_t* length) {
  if (length) *length = 0;
  std::string bytes;
  if (!path || read_whole(path, &bytes) != kReadOk) return nullptr;
  char* buf = static_cast<char*>(malloc(bytes.size() + 1));
  if (!buf) return nullptr;
  memcpy(buf, bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  if (length) *length = bytes.size();
  return buf;
}

bool zivo_ini_name_equals(const char* text, size_t length, const char* name) {
  if (!name || strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  return true;
}

char* zivo_ini_trim(char* text) {
  while (is_blank(*text)) ++text;
  size_t n = strlen(text);
  while (n > 0 && (is_blank(text[n - 1]) || text[n - 1] == '\r')) text[--n] = 0;
  return text;
}

void zivo_read_lines(FILE* f, size_t capacity, ZivoLongLine long_lines, const std::function<void(char* line)>& line) {
  if (!f || capacity < 2) return;
  std::vector<char> buf(capacity);
  bool in_long_line = false;
  while (fgets(buf.data(), (int)capacity, f)) {
    // A piece without its line end (and not the file's last) is the start of an over-long line.
    bool complete = strchr(buf.data(), '\n') != nullptr || feof(f);
    bool rest_of_long_line = in_long_line;
    in_long_line = !complete;
    if (rest_of_long_line) continue;
    if (!complete && long_lines == ZivoLongLine::kSkipWhole) continue;
    line(buf.data());
  }
}
