// The Shader row: the GLSL presets found under assets/shaders, named for reading, with Browse,
// Folder and Clear beside the list.
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"
#include "platform/sdl_adapter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The preset list is rebuilt by every scan; the root path is resolved once and cached until the
// test setter changes it.
std::vector<ZivoShaderPreset> g_presets;
std::string g_root;
bool g_root_set;

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Any filesystem error, such as a missing file, counts as not the same file.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
  return !ec && same;
}

// The text stored for SUPER NINTENDO presets is relative to the program: it survives a moved folder.
bool snes_console(const ZivoModel* m) { return m->console_name && strcmp(m->console_name, "SUPER NINTENDO") == 0; }

// Records the prefix joined with the text, for example "preset:Crt".
void record(const char* prefix, const std::string& text) {
  std::string label = prefix + text;
  zivo_record_item(label.c_str());
}

}  // namespace

// Resolved on the first call through zivo_asset_path and kept afterwards.
const std::string& zivo_shaders_root() {
  if (!g_root_set) {
    g_root = zivo_asset_path("assets/shaders");
    g_root_set = true;
  }
  return g_root;
}

// A null or empty path clears the flag, so the next call resolves the root from the program's
// folder again.
void zivo_set_shaders_root_for_test(const char* path) {
  g_root_set = path && *path;
  g_root = g_root_set ? path : "";
}

const std::vector<ZivoShaderPreset>& zivo_shader_presets() { return g_presets; }

// Looks only at the last path component and compares case-insensitively, so "CRT.GLSLP" matches; a
// name with no dot never does.
bool zivo_is_shader_file(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return ext == ".glsl" || ext == ".glslp";
}

// Hidden when any component starts with '_' or '.'. For example, "_lib/x.glsl" and "crt/.old.glsl"
// are hidden, but "a_b/x.glsl" is not.
bool zivo_path_is_hidden(const std::string& relative) {
  bool start = true;
  for (char c : relative) {
    if (start && (c == '_' || c == '.')) return true;
    start = c == '/' || c == '\\';
  }
  return false;
}

// Example: "crt/royale-fast.glslp" becomes "crt/royale-fast", then "crt royale fast", then "Crt
// Royale Fast". With dot > 0, a name that begins with its only dot keeps it.
std::string zivo_preset_display_name(const std::string& relative) {
  std::string s = slashes(relative);
  // The extension of the last component: from its last '.', but not for "." and "..".
  size_t begin = s.find_last_of("/:");
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::string last = s.substr(begin);
  if (last != "." && last != "..") {
    size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0) s.resize(begin + dot);
  }
  for (char& c : s)
    if (c == '-' || c == '_' || c == '/') c = ' ';
  bool run_start = true;
  for (char& c : s) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    if (!space && run_start && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    run_start = space;
  }
  return s;
}

void zivo_scan_shader_presets() {
  g_presets.clear();
  const std::string& root = zivo_shaders_root();
  std::error_code ec;
  // A missing root or a status error leaves the list empty.
  if (root.empty() || !fs::exists(fs::status(root, ec)) || ec) return;
  fs::path canon_root = fs::canonical(root, ec);
  if (ec) return;
  // An iteration error ends the scan with what was already gathered; an error on a single entry
  // only skips that entry.
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!fs::is_regular_file(it->status(e2)) || e2) continue;
    std::string full = it->path().string();
    if (!zivo_is_shader_file(full)) continue;
    fs::path canon = fs::canonical(it->path(), e2);
    if (e2) continue;
    // Built from canonical paths, so a link resolving outside the root gives "../..." and is
    // dropped as hidden below.
    std::string rel = slashes(canon.lexically_relative(canon_root).string());
    if (rel.empty() || zivo_path_is_hidden(rel)) continue;
    // Stores the path as iterated (not the canonical one), with forward slashes.
    g_presets.push_back({zivo_preset_display_name(rel), slashes(full)});
  }
  // Stable, so presets with equal display names keep their scan order.
  std::stable_sort(g_presets.begin(), g_presets.end(),
                   [](const ZivoShaderPreset& a, const ZivoShaderPreset& b) { return a.name < b.name; });
}

// Tries the stored text as given, then resolved through zivo_asset_path, so stored
// "assets/shaders/..." texts also match.
bool zivo_preset_is_current(const std::string& entry, const char* stored) {
  if (!stored || !*stored) return false;
  if (same_file(stored, entry)) return true;
  return same_file(zivo_asset_path(stored), entry);
}

// Example: with root /app/assets/shaders on the Super Nintendo, /app/assets/shaders/crt/a.glsl is
// stored as "assets/shaders/crt/a.glsl". Other consoles store the path relative to the current
// directory. Any error or an empty result keeps ENTRY unchanged.
std::string zivo_shader_store_text(const ZivoModel* m, const std::string& entry) {
  std::error_code ec;
  fs::path base;
  if (snes_console(m)) {
    base = zivo_shaders_root();
  } else {
    base = fs::current_path(ec);
    if (ec) return entry;
  }
  fs::path canon_entry = fs::canonical(entry, ec);
  if (ec) return entry;
  fs::path canon_base = fs::canonical(base, ec);
  if (ec) return entry;
  fs::path rel = canon_entry.lexically_relative(canon_base);
  if (rel.empty()) return entry;
  if (snes_console(m)) rel = fs::path("assets/shaders") / rel;
  return slashes(rel.generic_string());
}

// Does nothing unless shaders are allowed. An empty path only clears the shader; a non-empty one
// also selects output method 2 and the second renderer (its id, or empty when the title lists
// fewer than two).
void zivo_set_shader_preset(ZivoModel* m, const char* path) {
  if (!m->gate_shader) return;
  ZivoHostSettings& s = m->settings;
  snprintf(s.shader_path, sizeof s.shader_path, "%.511s", path ? path : "");
  if (!s.shader_path[0]) return;
  s.output_method = 2;
  s.renderer_index = 1;
  const char* id = m->renderer_ids && m->renderer_id_count > 1 ? m->renderer_ids[1] : "";
  snprintf(s.renderer_id, sizeof s.renderer_id, "%.63s", id ? id : "");
}

void zivo_clear_shader_preset(ZivoModel* m) {
  if (!m->gate_shader) return;
  m->settings.shader_path[0] = 0;
}

void zivo_shader_preset_rows(ZivoModel* m, const ZivoTheme* t, float x) {
  ZivoHostSettings& s = m->settings;
  // Dereferences T, so this row needs a real theme.
  float gap = t->metrics[1];
  zivo_row_label("Shader", t, x);
  // Leaves room for the 78, 72 and 64 px buttons and three gaps, with at least 120 px for the
  // combo.
  float w = std::max(120.0f, ImGui::GetContentRegionAvail().x - 78 - 72 - 64 - 3 * gap);
  // Rescanned every frame the row is drawn, and once more when the combo opens.
  zivo_scan_shader_presets();
  std::string preview = zivo_tr("None");
  bool custom = false;
  // The preview is the name of the matching preset, "Custom" when the stored path matches none,
  // and "None" when it is empty.
  if (s.shader_path[0]) {
    custom = true;
    for (const ZivoShaderPreset& p : g_presets)
      if (zivo_preset_is_current(p.path, s.shader_path)) {
        preview = p.name;
        custom = false;
        break;
      }
    if (custom) preview = zivo_tr("Custom");
  }
  ImGui::SetNextItemWidth(w);
  bool open = ImGui::BeginCombo("##shader_preset", preview.c_str());
  record("ctl:", "Shader");
  record("shader preview:", preview);
  if (open) {
    zivo_scan_shader_presets();
    if (ImGui::Selectable(zivo_tr("None"), !s.shader_path[0])) zivo_clear_shader_preset(m);
    record("preset:", "None");
    for (size_t i = 0; i < g_presets.size(); ++i) {
      const ZivoShaderPreset& p = g_presets[i];
      ImGui::PushID((int)i);
      if (ImGui::Selectable(p.name.c_str(), zivo_preset_is_current(p.path, s.shader_path))) {
        // Stores the store text rather than the listed path, so on the Super Nintendo the setting
        // stays relative to the program.
        std::string text = zivo_shader_store_text(m, p.path);
        zivo_set_shader_preset(m, text.c_str());
      }
      record("preset:", p.name);
      zivo_item_tooltip(p.path.c_str(), true);
      ImGui::PopID();
    }
    // A disabled "Custom" entry appears only for a stored path that matched no preset when this
    // frame's preview was worked out.
    if (s.shader_path[0] && custom) {
      ImGui::BeginDisabled();
      ImGui::Selectable(zivo_tr("Custom"), true);
      ImGui::EndDisabled();
      record("preset:", "Custom");
    }
    ImGui::EndCombo();
  }
  if (s.shader_path[0]) zivo_item_tooltip(s.shader_path, true);
  ImGui::SameLine(0, gap);
  if (ImGui::Button(zivo_tr("Browse##shader"), ImVec2(78, 30)))
    zivo_request_open_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                           [m](const char* path) {
                             if (path) zivo_set_shader_preset(m, path);
                           });
  record("ctl:", "Shader Browse");
  ImGui::SameLine(0, gap);
  if (ImGui::Button(zivo_tr("Folder"), ImVec2(72, 30))) {
    std::error_code ec;
    // The folder is created first so there is something to open; errors are ignored.
    fs::create_directories(zivo_shaders_root(), ec);
    std::string url, error;
    // No opener installed (no xdg-open): nothing happens, as for any failure to open it.
    if (zivo_folder_url(zivo_shaders_root().c_str(), &url, &error)) SDL_OpenURL(url.c_str());
  }
  record("ctl:", "Shader Folder");
  zivo_item_tooltip(zivo_tr("Open assets/shaders to add presets."), true);
  ImGui::SameLine(0, gap);
  // Taken before the button, so BeginDisabled and EndDisabled stay paired even when Clear empties
  // the path in this frame.
  bool none = !s.shader_path[0];
  if (none) ImGui::BeginDisabled();
  if (ImGui::Button(zivo_tr("Clear##shader"), ImVec2(64, 30))) zivo_clear_shader_preset(m);
  if (none) ImGui::EndDisabled();
  record("ctl:", "Shader Clear");
}
