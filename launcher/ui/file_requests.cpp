/*
 * Hands each file or folder request first to the desktop's chooser through platform_file_dialog
 * and, when none is available or it reports -1, to the built-in browser with the same request. A
 * native result is copied into g_result and passed to the callback right away; a cancel or refusal
 * passes null. Open-file picks are checked by extension against the patterns before being
 * accepted. Helpers build the game-file request from the model or its profile, and others turn
 * paths into file URLs.
 */
#include "launcher/ui/file_requests.h"

#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_browser.h"
#include "platform/file_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The callback gets a pointer into this buffer, which the next native pick overwrites.
char g_result[512];
bool g_failed;

bool is_file(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A null-terminated array of pointers into PATTERNS, valid while that vector is alive and
// unchanged.
std::vector<const char*> pattern_vector(const std::vector<std::string>& patterns) {
  std::vector<const char*> v;
  for (const std::string& p : patterns) v.push_back(p.c_str());
  v.push_back(nullptr);
  return v;
}

int keep_result(int r, const char* path, char* out, size_t size) {
  if (r != 1) return r;
  snprintf(out, size, "%s", path);
  return 1;
}

}  // namespace

const char* zivo_picker_result() { return g_result; }
bool zivo_picker_failed() { return g_failed; }
void zivo_file_requests_reset() { g_failed = false; }

bool zivo_native_picker_available() { return platform_file_dialog_available(); }

// Only "*.ext", "*" and "*.*" patterns can accept: the text from the last '.' of the name past the
// last '/' or '\' is compared without case, so "/d/game.v1/Track.CUE" passes "*.cue" and a dot in
// a folder name is ignored. Empty patterns or a null path accept without a check.
int zivo_check_picked_type(const char* title, const std::vector<std::string>& patterns, char* path) {
  if (patterns.empty() || !path) return 0;
  const char* name = path;
  for (const char* s = path; *s; ++s)
    if (*s == '/' || *s == '\\') name = s + 1;
  const char* ext = strrchr(name, '.');
  for (const std::string& p : patterns) {
    if (p.empty()) continue;
    if (p == "*" || p == "*.*") return 0;
    if (p.size() > 2 && p[0] == '*' && p[1] == '.' && ext && strcasecmp(ext, p.c_str() + 1) == 0) return 0;
  }
  platform_warning_dialog(title && *title ? title : "Select file",
                          "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
                          "(for PlayStation discs, select the .cue sheet).");
  path[0] = 0;
  return 1;
}

int zivo_pick_native_file(const char* title, const std::vector<std::string>& patterns, const char* description,
                          char* out, size_t size) {
  if (!out || size == 0) return -1;
  char path[4096];
  auto v = pattern_vector(patterns);
  int r = platform_file_dialog(kDialogOpenFile, title && *title ? title : "Select file", description,
                               patterns.empty() ? nullptr : v.data(), nullptr, path, sizeof path);
  // 0 (cancelled) and -1 (could not run) pass through; a picked file of a refused type returns 0
  // with OUT emptied.
  if (r != 1) return r;
  snprintf(out, size, "%s", path);
  return zivo_check_picked_type(title, patterns, out) == 0 ? 1 : 0;
}

int zivo_pick_native_save(const char* title, const std::vector<std::string>& patterns, const char* description,
                          char* out, size_t size) {
  if (!out || size == 0) return -1;
  char path[4096];
  auto v = pattern_vector(patterns);
  int r = platform_file_dialog(kDialogSaveFile, title && *title ? title : "Save file", description,
                               patterns.empty() ? nullptr : v.data(), nullptr, path, sizeof path);
  return keep_result(r, path, out, size);
}

int zivo_pick_native_folder(const char* title, const char* start, char* out, size_t size) {
  if (!out || size == 0) return -1;
  char path[4096];
  int r = platform_file_dialog(kDialogFolder, title && *title ? title : "Select folder", nullptr, nullptr, start, path,
                               sizeof path);
  return keep_result(r, path, out, size);
}

void zivo_file_request_run(ZivoModel* m, ZivoFileRequest request) {
  int r = -1;
  // Without a desktop chooser the request goes straight to the built-in browser.
  if (zivo_native_picker_available()) {
    const char* title = request.title.c_str();
    const char* description = request.pattern_description.empty() ? nullptr : request.pattern_description.c_str();
    if (request.kind == 0)
      r = zivo_pick_native_file(title, request.patterns, description, g_result, sizeof g_result);
    else if (request.kind == 1)
      r = zivo_pick_native_save(title, request.patterns, description, g_result, sizeof g_result);
    else if (request.kind == 2)
      r = zivo_pick_native_folder(title, request.start_path.c_str(), g_result, sizeof g_result);
  }
  // 1 or 0 end the request here: the browser is not opened, and the callback gets g_result or
  // null.
  if (r == 1 || r == 0) {
    if (request.callback) request.callback(r == 1 ? g_result : nullptr);
    return;
  }
  // With no chooser at all this stays false; only a chooser that exists but reported -1 sets it.
  g_failed = zivo_native_picker_available();
  zivo_browser_open(m, std::move(request));
}

void zivo_request_open_file(ZivoModel* m, const char* title, std::vector<std::string> patterns,
                            const char* description, std::function<void(const char*)> callback) {
  ZivoFileRequest r;
  r.kind = 0;
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.pattern_description = description ? description : "";
  r.callback = std::move(callback);
  zivo_file_request_run(m, std::move(r));
}

void zivo_request_save_file(ZivoModel* m, const char* title, std::vector<std::string> patterns,
                            const char* description, std::function<void(const char*)> callback) {
  ZivoFileRequest r;
  r.kind = 1;
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.pattern_description = description ? description : "";
  r.callback = std::move(callback);
  zivo_file_request_run(m, std::move(r));
}

void zivo_request_select_folder(ZivoModel* m, const char* title, std::function<void(const char*)> callback) {
  ZivoFileRequest r;
  r.kind = 2;
  r.title = title ? title : "";
  r.callback = std::move(callback);
  zivo_file_request_run(m, std::move(r));
}

ZivoFileRequest zivo_game_file_request(const ZivoModel* m, const char* title, const std::vector<std::string>& patterns,
                                       const char* description, bool setup) {
  ZivoFileRequest r;
  r.kind = 0;
  r.title = title && *title ? title : "Select game file";
  for (const std::string& p : patterns) r.patterns.push_back(p);
  r.pattern_description = description ? description : "";
  const char* hint = getenv("RECOMP_DISC_HINT");
  if (m && is_file(m->game_path))
    r.start_path = m->game_path;
  else if (hint && is_file(hint))
    r.start_path = hint;
  r.embed = setup;
  return r;
}

void zivo_game_file_patterns(const ZivoModel* m, std::vector<std::string>* patterns, std::string* description) {
  patterns->clear();
  description->clear();
  // M must be non-null; the model's list is used when non-null with a positive count, else the
  // profile's; null entries are skipped and the description comes from the same source.
  if (m->file_patterns && m->file_pattern_count > 0) {
    for (int i = 0; i < m->file_pattern_count; ++i)
      if (m->file_patterns[i]) patterns->push_back(m->file_patterns[i]);
    if (m->file_pattern_text) *description = m->file_pattern_text;
  } else if (m->profile && m->profile->file_patterns) {
    for (int i = 0; i < m->profile->file_pattern_count; ++i)
      if (m->profile->file_patterns[i]) patterns->push_back(m->profile->file_patterns[i]);
    if (m->profile->file_description) *description = m->profile->file_description;
  }
}

void zivo_open_game_file_picker(ZivoModel* m, const char* title, const std::vector<std::string>& patterns,
                                const char* description) {
  ZivoFileRequest r = zivo_game_file_request(m, title, patterns, description, false);
  // The lambda holds M, which must still be valid when the browser calls back on a later frame.
  r.callback = [m](const char* path) {
    if (path) zivo_select_game_file(m, path);
  };
  zivo_file_request_run(m, std::move(r));
}

void zivo_pick_game_file(ZivoModel* m) {
  char title[64];
  // "Select ROM" when the model gives no file word; snprintf cuts the title to 63 bytes.
  snprintf(title, sizeof title, "Select %s", m->file_word && *m->file_word ? m->file_word : "ROM");
  std::vector<std::string> patterns;
  std::string description;
  zivo_game_file_patterns(m, &patterns, &description);
  zivo_open_game_file_picker(m, title, patterns, description.c_str());
}

std::string zivo_file_url(const char* path) {
  std::string text = zivo_path_to_utf8(path);
  bool network = text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/');
  for (char& c : text)
    if (c == '\\') c = '/';
  if (network && text.compare(0, 2, "//") != 0) text = (text[0] == '/' ? "/" : "//") + text;
  std::string url = text.compare(0, 2, "//") == 0 ? "file:" : (!text.empty() && text[0] == '/') ? "file://" : "file:///";
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = (unsigned char)text[i];
    // Letters, digits, "-._~" and '/' are kept, and a colon only as a drive's second character
    // before '/'; every other byte, each UTF-8 byte included, becomes '%' and two upper-case hex
    // digits, so "é" gives "%C3%A9".
    if (isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~' ||
        (c == ':' && i == 1 && i + 1 < text.size() && text[i + 1] == '/')) {
      url += (char)c;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool zivo_folder_url(const char* path, std::string* url, std::string* error) {
  url->clear();
  error->clear();
  if (!path || !*path) {
    *error = "No folder selected.";
    return false;
  }
  std::string abs = path;
  // A relative path is joined to the working folder; a getcwd or stat failure reports the system's
  // error text.
  if (abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      *error = strerror(errno);
      return false;
    }
    abs = std::string(cwd) + "/" + abs;
  }
  struct stat st;
  if (stat(abs.c_str(), &st) != 0) {
    *error = strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "The selected folder does not exist.";
    return false;
  }
  *url = zivo_file_url(abs.c_str());
  return true;
}

bool zivo_picker_selftest() {
  const char* v = getenv("ZIVOKIT_PICKER_SELFTEST");
  if (!v || !*v || strcmp(v, "0") == 0 || strcmp(v, "false") == 0) return false;
  printf("[picker-selftest] native_available=%d\n", zivo_native_picker_available() ? 1 : 0);
  char path[512] = "";
  // Empty patterns mean no filter and no type check; "builtin_fallback=yes" is printed when the
  // chooser could not run (r < 0).
  int r = zivo_pick_native_file("Select game file", {}, nullptr, path, sizeof path);
  bool got = r == 1 && path[0];
  printf("[picker-selftest] result=%d path=[%s]\n", got ? 1 : 0, got ? path : "");
  printf("[picker-selftest] builtin_fallback=%s\n", r < 0 ? "yes" : "no");
  fflush(stdout);
  return true;
}
