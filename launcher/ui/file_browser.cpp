/*
 * Runs a one-folder file and folder browser from a single process-wide state. zivo_browser_open
 * fills g_state from a request and picks the start folder; zivo_browser_draw is then called each
 * frame, re-lists the folder, lets the user move between folders or pick an entry, and on Enter or
 * the accept button calls confirm. confirm checks the choice against the mode (0 open, 1 save, 2
 * folder) and either leaves a message in the state's error or calls zivo_browser_finish, which
 * resets the state and then runs the callback; Cancel finishes with null. The height drawn below
 * the list is measured each frame and sizes the list on the next.
 */
#include "launcher/ui/file_browser.h"

#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/widgets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One open request: mode is the request's kind, selected holds the picked path or typed name, and
// overwrite_armed records that a save target already exists, so the next confirm replaces it.
struct BrowserState {
  bool open = false;
  bool embedded = false;
  bool focus_name = false;
  int mode = 0;
  char title[96] = "Select file";
  char folder[1024] = "";
  char selected[1024] = "";
  char error[256] = "";
  bool overwrite_armed = false;
  // The height of what the last frame drew below the list, down to the modal's edge (0 before).
  float below_list = 0;
  std::vector<std::string> patterns;
  std::string filter_text;
  std::function<void(const char*)> callback;
};
BrowserState g_state;
// Set by every draw, so that zivo_browser_finish, reached from confirm inside the draw, knows
// whether to close the current ImGui popup.
bool g_close_popup;

bool is_file(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool is_folder(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string working_folder() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}
std::string file_name(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}
// The parent of a path, "/" for a child of the root, "" for a bare name.
std::string parent_of(const std::string& p) {
  // Trailing slashes are dropped first: "/home/u/" gives "/home", "/x" gives "/", and "/" itself
  // stays "/", so Up at the root keeps the root.
  std::string t = p;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  size_t s = t.find_last_of('/');
  if (s == std::string::npos) return "";
  if (s == 0) return "/";
  return t.substr(0, s);
}
void copy(char* out, size_t size, const std::string& text) { snprintf(out, size, "%s", text.c_str()); }

struct Entry {
  std::string path;
  bool folder;
};

// The folder's entries as the browser lists them; false when it cannot be opened (access denied
// lists as empty without a message).
bool list_folder(const std::string& folder, std::vector<Entry>* out) {
  out->clear();
  DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
  // Access denied returns true with an empty list, so the draw adds no "Unable to open" message;
  // other opendir failures return false.
  if (!d) return errno == EACCES;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string path = folder == "/" ? "/" + std::string(e->d_name) : folder + "/" + e->d_name;
    struct stat st;
    // stat follows symbolic links, so a link to a folder lists as a folder and a link whose target
    // is gone is skipped.
    if (stat(path.c_str(), &st) != 0) continue;  // an entry whose type cannot be read
    bool dir = S_ISDIR(st.st_mode);
    // Folder mode lists only folders; the other modes list folders and the regular files whose
    // names pass the request's patterns.
    if (g_state.mode == 2 ? !dir : !(dir || (S_ISREG(st.st_mode) && zivo_browser_matches(path)))) continue;
    out->push_back(Entry{path, dir});
  }
  closedir(d);
  std::sort(out->begin(), out->end(),
            [](const Entry& a, const Entry& b) { return zivo_browser_entry_less(a.path, a.folder, b.path, b.folder); });
  return true;
}

// NAME as typed: a path from the root stays as it is, any other is taken in the folder shown.
std::string in_folder_shown(const std::string& name) {
  const BrowserState& s = g_state;
  if (name[0] == '/') return name;
  // A separator is added only when the folder does not already end in one: "/home/u" and
  // "save.dat" give "/home/u/save.dat", "/" gives "/save.dat".
  return std::string(s.folder) + (s.folder[0] && s.folder[strlen(s.folder) - 1] == '/' ? "" : "/") + name;
}

void confirm() {
  BrowserState& s = g_state;
  if (s.mode == 2) {
    if (is_folder(s.folder))
      zivo_browser_finish(s.folder);
    else
      copy(s.error, sizeof s.error, "Open an existing folder first.");
    return;
  }
  if (s.mode == 1) {
    std::string target = s.selected;
    if (target.empty() || target.back() == '/') {
      copy(s.error, sizeof s.error, "Type a file name to save as.");
      return;
    }
    target = in_folder_shown(target);
    std::string parent = parent_of(target);
    if (parent.empty()) parent = s.folder;
    if (!is_folder(parent)) {
      copy(s.error, sizeof s.error, "That folder does not exist.");
      return;
    }
    struct stat st;
    // A new file is accepted at once. An existing one takes two confirms: the first arms overwrite
    // and relabels the button "Overwrite", the second finishes; editing the name or picking
    // another entry disarms it.
    if (stat(target.c_str(), &st) != 0 || s.overwrite_armed) {
      zivo_browser_finish(target.c_str());
      return;
    }
    s.overwrite_armed = true;
    copy(s.error, sizeof s.error, "That file already exists. Press Overwrite to replace it.");
    return;
  }
  // A name typed without a folder (or with a relative one) is taken in the folder shown, not in
  // the program's working folder.
  std::string chosen = s.selected;
  if (!chosen.empty()) chosen = in_folder_shown(chosen);
  if (is_file(chosen) && zivo_browser_matches(chosen)) {
    zivo_browser_finish(chosen.c_str());
    return;
  }
  if (!s.filter_text.empty())
    snprintf(s.error, sizeof s.error, "Select an existing file matching: %s", s.filter_text.c_str());
  else
    copy(s.error, sizeof s.error, "Select an existing file of the right type.");
}

// A button the test rig can find, labelled by its visible text.
bool button(const char* label, ImVec2 size) {
  // The button shows zivo_tr(label), while the item is recorded under LABEL as given.
  bool hit = ImGui::Button(zivo_tr(label), size);
  zivo_record_item(label);
  return hit;
}

}  // namespace

std::string zivo_to_lower(const std::string& text) {
  std::string t = text;
  for (char& c : t) c = (char)tolower((unsigned char)c);
  return t;
}

// Case-insensitive: an empty list, an empty pattern, "*" or "*.*" match every name; a pattern
// starting with '*' matches by ending, so "*.cue" matches "Game.CUE"; any other pattern must equal
// the whole file name.
bool zivo_name_matches(const std::vector<std::string>& patterns, const std::string& path) {
  if (patterns.empty()) return true;
  std::string name = zivo_to_lower(file_name(path));
  for (const std::string& raw : patterns) {
    std::string p = zivo_to_lower(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p.size() >= 2 && p[0] == '*') {
      std::string tail = p.substr(1);
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    } else if (name == p) {
      return true;
    }
  }
  return false;
}

bool zivo_browser_matches(const std::string& path) { return zivo_name_matches(g_state.patterns, path); }

bool zivo_browser_entry_less(const std::string& a, bool a_folder, const std::string& b, bool b_folder) {
  if (a_folder != b_folder) return a_folder;
  // Lower-cased names compare bytewise, so "abc" sorts before "abcd" and "a" before "B"; equal
  // names are neither less.
  return zivo_to_lower(file_name(a)) < zivo_to_lower(file_name(b));
}

std::string zivo_browser_start_folder(const ZivoModel* m, const char* start) {
  if (start && *start && (is_file(start) || is_folder(start))) return start;
  if (m && is_file(m->game_path)) return m->game_path;
  const char* image = getenv("RECOMP_APPIMAGE_PATH");
  if (image) {
    std::string parent = parent_of(image);
    if (is_folder(parent)) return parent;
  }
  const char* home = getenv("HOME");
  // HOME is returned without checking it; zivo_browser_open falls back to the working folder when
  // it is not a folder.
  if (home) return home;
  return working_folder();
}

void zivo_browser_reset() { g_state = BrowserState{}; }
bool zivo_browser_is_open() { return g_state.open; }
bool zivo_browser_embedded() { return g_state.embedded; }

void zivo_browser_open(ZivoModel* m, ZivoFileRequest request) {
  // Any earlier request is dropped here without its callback being called.
  g_state = BrowserState{};
  BrowserState& s = g_state;
  s.open = true;
  s.mode = request.kind;
  s.embedded = request.embed;
  s.patterns = std::move(request.patterns);
  s.filter_text = std::move(request.pattern_description);
  s.callback = std::move(request.callback);
  const char* fallback = s.mode == 2 ? "Select folder" : s.mode == 1 ? "Save file" : "Select file";
  snprintf(s.title, sizeof s.title, "%.95s", request.title.empty() ? fallback : request.title.c_str());
  std::string start = zivo_browser_start_folder(m, request.start_path.c_str());
  if (is_file(start)) {
    // Only the open and save modes preselect the file; folder mode just opens its parent.
    if (s.mode == 0 || s.mode == 1) copy(s.selected, sizeof s.selected, start);
    start = parent_of(start);
  }
  if (start.empty() || !is_folder(start)) start = working_folder();
  copy(s.folder, sizeof s.folder, start);
  s.focus_name = true;
}

void zivo_browser_finish(const char* path) {
  // CloseCurrentPopup acts on the popup being drawn, so closing works only when this is reached
  // from inside the draw.
  if (g_close_popup) ImGui::CloseCurrentPopup();
  // The callback and path are copied out before the reset, since PATH may point into g_state
  // (confirm passes s.folder). Calling the callback last lets it open a new request without the
  // reset wiping it out.
  std::function<void(const char*)> callback = std::move(g_state.callback);
  std::string chosen = path ? path : "";
  g_state = BrowserState{};
  if (callback) callback(path ? chosen.c_str() : nullptr);
}

void zivo_browser_draw(ZivoModel* m, const ZivoTheme* t, bool close_popup) {
  (void)m;
  BrowserState& s = g_state;
  g_close_popup = close_popup;
  ImVec4 dim = zivo_theme_colour(t, kThemeTextDim);
  // The lines wrap at the modal's edge: a narrow window keeps them whole.
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(zivo_theme_colour(t, kThemeAccent), "%s", s.title);
  zivo_record_item("browser title");
  ImGui::TextColored(dim, "%s", zivo_tr("Built-in browser (no desktop file-picker service required)"));
  zivo_record_item("browser source");
  if (!s.filter_text.empty()) ImGui::TextColored(dim, zivo_tr("Showing: %s"), s.filter_text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(zivo_tr("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::min(500.0f, ImGui::GetContentRegionAvail().x));
  // Each keystroke edits folder directly, so the list follows the typing; only Enter checks the
  // folder and sets or clears the message.
  if (ImGui::InputText("##builtin_picker_directory", s.folder, sizeof s.folder, ImGuiInputTextFlags_EnterReturnsTrue)) {
    if (is_folder(s.folder))
      s.error[0] = 0;
    else
      copy(s.error, sizeof s.error, "That folder does not exist or cannot be opened.");
  }
  zivo_record_item("Folder field");
  if (button("Up", ImVec2(82, 30))) {
    std::string parent = parent_of(s.folder);
    if (!parent.empty()) copy(s.folder, sizeof s.folder, parent);
    s.selected[0] = s.error[0] = 0;
  }
  ImGui::SameLine();
  if (button("Home", ImVec2(82, 30))) {
    if (const char* home = getenv("HOME")) {
      copy(s.folder, sizeof s.folder, home);
      s.selected[0] = s.error[0] = 0;
    }
  }
  std::vector<Entry> entries;
  if (!list_folder(s.folder, &entries) && !s.error[0]) copy(s.error, sizeof s.error, "Unable to open this folder.");
  // The list is 300 high where the window has the room; otherwise it gives up what the browser
  // needs to stay inside the window (it scrolls), down to three rows.
  const ImGuiStyle& style = ImGui::GetStyle();
  float line = ImGui::GetFrameHeightWithSpacing();
  // Before the first measurement this estimates the rows under the list: the name field outside
  // folder mode, two lines for a message, the 6-pixel gap, spacing, the 34-pixel buttons and the
  // padding.
  float below = s.below_list > 0 ? s.below_list
                                 : (s.mode == 2 ? 0 : line) + (s.error[0] ? 2 * ImGui::GetTextLineHeightWithSpacing() : 0) +
                                       6 + style.ItemSpacing.y + 34 + style.WindowPadding.y;
  const float list_top = ImGui::GetCursorPosY();
  // A 720-high viewport with the 16 margin, the list starting at 120 and 100 below gives 720 - 32
  // - 120 - 100 = 468, so the list is 300 high; at 400 the room is 148 and the list takes that,
  // never less than three text rows plus padding.
  float room = ImGui::GetMainViewport()->Size.y - 2 * kZivoBrowserMargin - list_top - below;
  float list_h = std::max(3 * ImGui::GetTextLineHeightWithSpacing() + 2 * style.WindowPadding.y, std::min(300.0f, room));
  ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, list_h), true);
  for (const Entry& e : entries) {
    std::string name = file_name(e.path);
    // The part after "##" is hidden by ImGui and makes the item's ID the full path.
    std::string label = (e.folder ? std::string(zivo_tr("[Folder] ")) + name : name) + "##" + e.path;
    bool selected = !e.folder && e.path == s.selected;
    if (ImGui::Selectable(label.c_str(), selected)) {
      if (e.folder) {
        copy(s.folder, sizeof s.folder, e.path);
        s.selected[0] = 0;
      } else {
        copy(s.selected, sizeof s.selected, e.path);
      }
      s.error[0] = 0;
      // A different pick is not the file the player agreed to replace.
      s.overwrite_armed = false;
    }
    zivo_record_item(("entry:" + name).c_str());
  }
  ImGui::EndChild();
  if (s.mode == 0 || s.mode == 1) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(zivo_tr(s.mode == 0 ? "File" : "Save as"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    if (s.focus_name) {
      ImGui::SetKeyboardFocusHere();
      s.focus_name = false;
    }
    std::string before = s.selected;
    // Enter in the field accepts the name as the button below does. Taking the field selects its
    // text, so that what is typed replaces a picked entry's path instead of running on after it.
    bool entered = ImGui::InputText("##builtin_picker_selected", s.selected, sizeof s.selected,
                                    ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (before != s.selected) s.overwrite_armed = false;
    zivo_record_item("Name field");
    if (entered) {
      confirm();
      // confirm may have finished and reset the state; nothing more is drawn from it this frame.
      if (!s.open) return;
    }
  }
  if (s.error[0]) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(zivo_theme_colour(t, kThemeWarn), "%s", s.error);
    ImGui::PopTextWrapPos();
    char label[400];
    snprintf(label, sizeof label, "error:%s", s.error);
    zivo_record_item(label);
  }
  ImGui::Dummy(ImVec2(0, 6));
  const char* ok = s.mode == 2 ? "Use this folder" : s.mode == 1 ? (s.overwrite_armed ? "Overwrite" : "Save here")
                                                                 : "Use selected file";
  // Enter outside the text fields confirms as the button does; Escape cancels, also while typing.
  ZivoModalKey key = zivo_modal_key();
  // Returning after confirm also skips the measurement below, so below_list keeps its previous
  // value.
  if (button(ok, ImVec2(180, 34)) || key == kZivoModalKeyAccept) {
    confirm();
    return;
  }
  ImGui::SameLine();
  if (button("Cancel", ImVec2(110, 34)) || key == kZivoModalKeyCancel) {
    zivo_browser_finish(nullptr);
    return;
  }
  // The modal ends its padding below the last row of buttons.
  s.below_list = ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y - (list_top + list_h);
}
