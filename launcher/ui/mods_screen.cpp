/*
 * Draws the Mods screen: an optional ROM patch section, a list of mod packages that failed to
 * load, then either a Features tab or an Installed packages tab. Everything is read through the
 * LauncherProvider slots in m->mods each time the screen is drawn, and changes go back through the
 * provider's setters. Each tab is a fixed-width list child beside a detail child, and the
 * selection lives in the model as a provider index (mods_feature_index, mods_package_index). When
 * that index points at an unusable entry it is moved to a usable one. Refusals and failures are
 * written to mods_status, which the tab header shows in the warning colour.
 */
#include "launcher/ui/mods_screen.h"

#include "launcher/core/entry.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/mod_options.h"
#include "launcher/ui/widgets.h"
#include "platform/sdl_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

ImVec4 colour(const ZivoTheme* t, int role) { return zivo_theme_colour(t, role); }

// The text goes through zivo_tr even when it is provider data such as a feature name, so a string
// with a translation entry is shown translated.
void text_in(const ZivoTheme* t, int role, const char* text) { ImGui::TextColored(colour(t, role), "%s", zivo_tr(text)); }

void wrapped_in(const ZivoTheme* t, int role, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, role));
  ImGui::TextWrapped("%s", zivo_tr(text));
  ImGui::PopStyleColor();
}

// Records the untranslated label, so recorded items keep the source text whatever language is
// active.
bool button(const char* label, ImVec2 size = ImVec2(0, 0)) {
  bool hit = ImGui::Button(zivo_tr(label), size);
  zivo_record_item(label);
  return hit;
}

// Falls back to ".zuvido" when the provider gives no extension or an empty one.
const char* extension_of(const LauncherProvider* p) {
  return p->package_extension && *p->package_extension ? p->package_extension : ".zuvido";
}

// The Install button, or the note saying why there is none; true when the header's next controls
// follow on the same line (a note too wide for that wraps on lines of its own, so that they stay
// inside the window).
bool install_button(ZivoModel* m) {
  const LauncherProvider* p = m->mods;
  if (!p->install) {
    // A build whose mod runtime did not start (it knows no digest of the game) installs nothing:
    // say so where the button would be rather than fail after a file was picked.
    const char* why = "Mod packages cannot be installed: the mod runtime is off in this build (it knows no digest "
                      "of the game).";
    // It shares the line with "Disable all" and a search field of at least 160 pixels where they
    // fit; otherwise it wraps on lines of its own above them.
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room the rest of the header needs: the "Disable all" button (text plus padding on both
    // sides), a 160-pixel search field and two item spacings; for example 70 + 2*4 + 160 + 2*8 =
    // 254 pixels.
    float rest = ImGui::CalcTextSize(zivo_tr("Disable all")).x + 2 * style.FramePadding.x + 160 + 2 * style.ItemSpacing.x;
    bool inline_note = ImGui::CalcTextSize(zivo_tr(why)).x + rest <= ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(zivo_active_theme(), kThemeTextDim));
    // A wrap position of 0 wraps at the right edge of the content region, so the long note stays
    // inside the window.
    if (!inline_note) ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(zivo_tr(why));
    if (!inline_note) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    zivo_record_item((std::string("note: ") + why).c_str());
    // The caller calls SameLine only on true, so a wrapped note leaves the next controls on a
    // fresh line.
    return inline_note;
  }
  char label[96];
  snprintf(label, sizeof label, "Install %s", extension_of(p));
  // True whether or not the button was clicked: the button is always narrow enough to share the
  // line.
  if (!button(label)) return true;
  std::string pattern = std::string("*") + extension_of(p);
  const char* description =
      p->file_dialog_text && *p->file_dialog_text ? p->file_dialog_text : "AmberTide mod package (.zuvido)";
  // The install itself happens in the callback with the chosen path; m and p are captured as
  // pointers and must still be valid when it runs.
  zivo_request_open_file(m, "Install Mod Package", {pattern}, description,
                         [m, p](const char* path) { zivo_mod_install_done(m, p, path); });
  return true;
}

void search_field(ZivoModel* m, const char* hint) {
  // Never wider than what is left of the line: the field stays inside the window.
  ImGui::SetNextItemWidth(std::max(80.0f, std::min(300.0f, ImGui::GetContentRegionAvail().x)));
  ImGui::InputTextWithHint("##mod_search", zivo_tr(hint), m->mods_search, 96);
  zivo_record_item("##mod_search");
}

// All five feature slots must be present; this decides whether the Features tab exists and whether
// packages are enabled per feature.
bool has_feature_slots(const LauncherProvider* p) {
  return p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable && p->feature_set_option;
}

// 1 gives the experimental text and any other value the developer text; callers pass only 1 or 2.
const char* maturity_text(int maturity) {
  return maturity == 1 ? "Works, but has not been validated on this game. Expect rough edges, and turn it off if "
                         "something looks wrong."
                       : "A work-in-progress instrument rather than a player feature. Released builds do not include "
                         "it -- you are seeing it because this is a local build.";
}

void source_link(const ZivoTheme* t, const char* label, const char* url) {
  // Nothing is drawn without a URL; an empty label falls back to the translated "Project page".
  if (!url[0]) return;
  text_in(t, kThemeTextDim, "Source: ");
  ImGui::SameLine(0, 0);
  zivo_link(label[0] ? label : zivo_tr("Project page"), url, t);
}

// The files a feature needs: status, chosen path, the select button and, where they apply,
// "Clear selection" and "Open folder".
void file_rows(ZivoModel* m, const ZivoTheme* t, const ProviderFeatureInfo& f) {
  const LauncherProvider* p = m->mods;
  // Any of the three resource slots missing, or a count of zero or less, means no Files section at
  // all.
  if (!p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
  int n = p->feature_resource_count(p->user_data, f.package_id, f.feature_id);
  if (n <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  text_in(t, kThemeAccent, "Files");
  for (int i = 0; i < n; ++i) {
    ProviderResourceInfo r;
    // Zeroed so that fields the provider leaves unset read as empty strings.
    memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user_data, f.package_id, f.feature_id, i, &r)) continue;
    // Scopes the IDs per resource, since several rows share button labels such as "Change file".
    ImGui::PushID(r.id);
    if (r.required)
      ImGui::TextUnformatted(r.label);
    else
      ImGui::Text("%s %s", r.label, zivo_tr("(optional)"));
    if (r.description[0]) ImGui::TextWrapped("%s", r.description);
    const char* status = r.status[0] ? r.status : zivo_tr("Not selected");
    // A resource described as "HD texture pack" gets a fixed green colour when ok and its own
    // select label.
    bool hd_pack = strcmp(r.file_description, "HD texture pack") == 0;
    if (r.ok) {
      ImGui::PushStyleColor(ImGuiCol_Text, hd_pack ? ImVec4(0.25f, 0.8f, 0.35f, 1.0f) : colour(t, kThemeHighlight));
    } else {
      // Statuses starting with these two prefixes stay dim. Any other failing status is shown as a
      // warning when the file is required or a path was already chosen, and dim for an unset
      // optional file.
      bool quiet = strncmp(r.status, "Not installed", 13) == 0 || strncmp(r.status, "No texture pack installed", 25) == 0;
      ImGui::PushStyleColor(ImGuiCol_Text, colour(t, !quiet && (r.required || r.path[0]) ? kThemeWarn : kThemeTextDim));
    }
    ImGui::TextWrapped("%s", status);
    ImGui::PopStyleColor();
    char record[300];
    snprintf(record, sizeof record, "file status: %s", status);
    zivo_record_item(record);
    if (r.path[0]) {
      const char* slash = strrchr(r.path, '/');
      const char* back = strrchr(r.path, '\\');
      // Uses whichever separator comes later, so only the file name is shown: "C:\mods/pack\a.bin"
      // shows "a.bin". The full path is in the tooltip.
      const char* sep = slash > back ? slash : back;
      text_in(t, kThemeTextDim, sep ? sep + 1 : r.path);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    bool folder = zivo_mod_resource_is_folder(&r);
    const char* select = hd_pack      ? "Select Texture Pack Folder"
                         : r.path[0]  ? (folder ? "Change folder" : "Change file")
                                      : (folder ? "Select folder" : "Select file");
    // No completion callback: the request only sets the path or starts the import.
    if (button(select)) zivo_mod_request_resource_file(m, f.package_id, f.feature_id, &r, nullptr);
    // Only optional resources with a chosen path can be cleared; an empty path is what clears it.
    if (!r.required && r.path[0]) {
      ImGui::SameLine();
      if (button("Clear selection")) {
        if (p->feature_resource_set_path(p->user_data, f.package_id, f.feature_id, r.id, ""))
          snprintf(m->mods_status, sizeof m->mods_status, zivo_tr("%s selection cleared. Changes apply on PLAY."),
                   r.label);
        else
          zivo_mod_change_refused(m);
      }
    }
    if (folder && r.path[0]) {
      ImGui::SameLine();
      if (button("Open folder")) {
        std::string url, error;
        // The path is first turned into a URL; SDL_OpenURL returns 0 on success, otherwise SDL's
        // error text is reported, or a fallback when SDL left it empty.
        if (!zivo_folder_url(r.path, &url, &error))
          snprintf(m->mods_status, sizeof m->mods_status, zivo_tr("Could not open folder: %s"), error.c_str());
        else if (SDL_OpenURL(url.c_str()) == 0)
          snprintf(m->mods_status, sizeof m->mods_status, zivo_tr("%s opened."), r.label);
        else
          snprintf(m->mods_status, sizeof m->mods_status, zivo_tr("Could not open folder: %s"),
                   SDL_GetError()[0] ? SDL_GetError() : zivo_tr("The system folder opener failed."));
      }
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

// Right-hand panel for one feature: header, badges and credits, then its files, validation
// messages and grouped option rows.
void feature_detail(ZivoModel* m, const ZivoTheme* t, const ProviderFeatureInfo& f) {
  text_in(t, kThemeHighlight, f.name);
  const LauncherProvider* quick = m->mods;
  // The "Show in Quick Mods" box is drawn only when the model has quick_mods and the provider can
  // set it. Its state comes from f.quick_mod on each draw, so a refused change shows the
  // provider's value again.
  if (m->quick_mods && quick && quick->quick_mods_set) {
    bool shown = f.quick_mod != 0;
    if (ImGui::Checkbox(zivo_tr("Show in Quick Mods"), &shown) &&
        !quick->quick_mods_set(quick->user_data, f.package_id, f.feature_id, shown ? 1 : 0))
      zivo_mod_change_refused(m);
    zivo_record_item("Show in Quick Mods");
  }
  // 1 is experimental (warning colour), 2 is developer (highlight); other values draw no badge.
  if (f.maturity == 1 || f.maturity == 2) {
    ImGui::SameLine();
    text_in(t, f.maturity == 1 ? kThemeWarn : kThemeHighlight, f.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER");
  }
  if (f.group[0]) {
    ImGui::SameLine();
    text_in(t, kThemeTextDim, f.group);
  }
  // The package name falls back to its id, and the version gets a leading space only when there is
  // one.
  ImGui::TextColored(colour(t, kThemeTextDim), "%s %s%s%s", zivo_tr("From"),
                     f.package_name[0] ? f.package_name : f.package_id, f.version[0] ? " " : "", f.version);
  zivo_draw_author_line(f.author, f.credits, f.credit_count, t);
  source_link(t, f.project_label, f.project_url);
  if (f.maturity == 1 || f.maturity == 2) {
    wrapped_in(t, f.maturity == 1 ? kThemeWarn : kThemeHighlight, maturity_text(f.maturity));
    ImGui::Spacing();
  }
  if (f.description[0]) ImGui::TextWrapped("%s", f.description);
  ImGui::Spacing();
  file_rows(m, t, f);
  zivo_mod_draw_validation(m, t, &f);
  const LauncherProvider* p = m->mods;
  // Without options, or without the getter, the panel ends after files and validation.
  if (f.option_count <= 0 || !p->feature_option_get) return;
  ImGui::Spacing();
  ImGui::Separator();
  // Must be paired with zivo_mod_option_rows_end below so every row of this panel shares one
  // layout.
  zivo_mod_feature_option_rows_begin(m, &f);
  std::string group;
  for (int i = 0; i < f.option_count; ++i) {
    ProviderOptionInfo o;
    memset(&o, 0, sizeof o);
    if (!p->feature_option_get(p->user_data, f.package_id, f.feature_id, i, &o)) continue;
    // A heading is drawn for the first option and whenever the group changes. The i == 0 test
    // gives a heading even when that group is empty, because group starts empty. Options of one
    // group must be adjacent to share a heading.
    if (i == 0 || group != o.group) {
      group = o.group;
      ImGui::Spacing();
      text_in(t, kThemeAccent, group.empty() ? "Configuration" : group.c_str());
      ImGui::Separator();
    }
    zivo_mod_draw_option(m, &f, &o);
  }
  zivo_mod_option_rows_end();
}

void features_tab(ZivoModel* m, const ZivoTheme* t) {
  const LauncherProvider* p = m->mods;
  // Nothing is drawn while a job runs or when the feature slots are missing.
  if (m->job_running || !has_feature_slots(p)) return;
  if (install_button(m)) ImGui::SameLine();
  if (button("Disable all")) zivo_mod_disable_all(m);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Disable every installed mod feature"));
  ImGui::SameLine();
  search_field(m, "Search features, groups, packages...");
  if (m->mods_status[0]) {
    wrapped_in(t, kThemeWarn, m->mods_status);
    char record[300];
    snprintf(record, sizeof record, "status: %s", m->mods_status);
    zivo_record_item(record);
  }
  ImGui::Spacing();

  // Keeps the selection within 0..n-1, or 0 when there are no features.
  int n = p->feature_count(p->user_data);
  if (n <= 0)
    m->mods_feature_index = 0;
  else if (m->mods_feature_index >= n)
    m->mods_feature_index = n - 1;
  std::vector<ZivoFeatureEntry> list;
  int usable = 0, first_usable = -1;
  bool selected_usable = false;
  // usable, first_usable and selected_usable are counted before the search filter, so the
  // selection stays valid while a search hides it.
  for (int i = 0; i < n; ++i) {
    ZivoFeatureEntry e;
    e.index = i;
    memset(&e.info, 0, sizeof e.info);
    if (!p->feature_get(p->user_data, i, &e.info) || !zivo_mod_feature_usable(p, &e.info)) continue;
    ++usable;
    if (first_usable < 0) first_usable = i;
    if (i == m->mods_feature_index) selected_usable = true;
    if (zivo_mod_feature_matches(m->mods_search, &e.info)) list.push_back(e);
  }
  // The loop below starts a new header each time the group changes, so it relies on this order
  // keeping a group's entries together.
  std::sort(list.begin(), list.end(), zivo_mod_feature_less);
  // An unusable selection moves to the first listed match, or to the first usable feature when the
  // search hides them all; for example, selected 5 unusable with list.front().index 2 gives 2.
  if (usable && !selected_usable) m->mods_feature_index = list.empty() ? first_usable : list.front().index;

  ImGui::BeginChild("##mod_feature_list", ImVec2(330, 0), true);
  // i advances only in the inner loop; each outer pass consumes one run of entries with the same
  // group.
  for (size_t i = 0; i < list.size();) {
    std::string group = list[i].info.group;
    ImGui::PushID(group.empty() ? "##general" : group.c_str());
    // An active search forces every header open so that matches are visible.
    if (m->mods_search[0]) ImGui::SetNextItemOpen(true);
    bool open =
        ImGui::CollapsingHeader(zivo_tr(group.empty() ? "General" : group.c_str()), ImGuiTreeNodeFlags_DefaultOpen);
    for (; i < list.size() && group == list[i].info.group; ++i) {
      // A collapsed header still lets the inner loop step i past its entries.
      if (!open) continue;
      ZivoFeatureEntry& e = list[i];
      ImGui::PushID(e.info.package_id);
      ImGui::PushID(e.info.feature_id);
      bool on = e.info.enabled != 0;
      // Only a change the provider accepted that turns the feature on starts asking for its
      // missing required files, beginning at resource 0.
      if (ImGui::Checkbox("##enabled", &on) && zivo_mod_set_feature_enabled(m, &e.info, on) && on)
        zivo_mod_pick_next_resource(m, e.info.package_id, e.info.feature_id, 0);
      char record[256];
      snprintf(record, sizeof record, "feature:%s", e.info.name);
      zivo_record_item(record);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s %s\n%s%s%s", zivo_tr(on ? "Disable" : "Enable"), e.info.name, e.info.description,
                          e.info.status[0] ? "\n" : "", e.info.status);
      if (e.info.needs_attention) {
        ImGui::SameLine();
        text_in(t, kThemeWarn, "!");
        if (e.info.status[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.info.status);
      }
      if (e.info.maturity == 1 || e.info.maturity == 2) {
        ImGui::SameLine();
        text_in(t, e.info.maturity == 1 ? kThemeWarn : kThemeHighlight, e.info.maturity == 1 ? "EXP" : "DEV");
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s\n%s", e.info.maturity == 1 ? "EXPERIMENTAL" : "DEVELOPER",
                            zivo_tr(maturity_text(e.info.maturity)));
      }
      ImGui::SameLine();
      char label[300];
      snprintf(label, sizeof label, "%s\n%s%s%s", e.info.name,
               e.info.package_name[0] ? e.info.package_name : e.info.package_id, e.info.version[0] ? "  " : "",
               e.info.version);
      // Two-line row 44 pixels high; a click stores the provider index e.index, not the position
      // in the sorted list.
      if (ImGui::Selectable(label, e.index == m->mods_feature_index, 0, ImVec2(0, 44)))
        m->mods_feature_index = e.index;
      ImGui::PopID();
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  if (list.empty()) text_in(t, kThemeTextDim, usable ? "No matching features." : "No mod features installed.");
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
  ProviderFeatureInfo f;
  memset(&f, 0, sizeof f);
  // Fetched again because the selection may have moved above; no usable feature or a failed fetch
  // shows the placeholder.
  if (!usable || !p->feature_get(p->user_data, m->mods_feature_index, &f) || !zivo_mod_feature_usable(p, &f))
    text_in(t, kThemeTextDim, "Install or select a feature to configure it.");
  else
    feature_detail(m, t, f);
  ImGui::EndChild();
}

void packages_tab(ZivoModel* m, const ZivoTheme* t) {
  const LauncherProvider* p = m->mods;
  if (m->job_running || !p->package_count || !p->package_get) return;
  // In features mode packages are enabled per feature, so this tab drops the enabled tag, the
  // Enabled box and the option rows.
  bool features_mode = has_feature_slots(p);
  if (install_button(m)) ImGui::SameLine();
  search_field(m, "Search mods and options...");
  if (m->mods_status[0]) {
    ImGui::SameLine();
    text_in(t, kThemeWarn, m->mods_status);
  }
  ImGui::Spacing();
  int n = p->package_count(p->user_data);
  ImGui::BeginChild("##mod_list", ImVec2(300, 0), true);
  int first_usable = -1, drawn = 0;
  bool selected_usable = false;
  for (int i = 0; i < n; ++i) {
    ProviderPackageInfo info;
    memset(&info, 0, sizeof info);
    if (!p->package_get(p->user_data, i, &info) || !zivo_mod_package_usable(p, info.id)) continue;
    if (first_usable < 0) first_usable = i;
    // As on the Features tab, the selection is checked before the search filter is applied.
    if (i == m->mods_package_index) selected_usable = true;
    if (!zivo_mod_package_matches(m->mods_search, &info)) continue;
    ImGui::PushID(i);
    char label[300];
    if (features_mode)
      snprintf(label, sizeof label, "%s\n%s", info.name, info.version);
    else
      snprintf(label, sizeof label, "%s\n%s  %s", info.name, info.version,
               zivo_tr(info.enabled ? "[enabled]" : "[disabled]"));
    if (ImGui::Selectable(label, i == m->mods_package_index, 0, ImVec2(0, 52))) m->mods_package_index = i;
    char record[200];
    snprintf(record, sizeof record, "package:%s", info.name);
    zivo_record_item(record);
    if (info.needs_attention) wrapped_in(t, kThemeWarn, info.status);
    ImGui::PopID();
    ++drawn;
  }
  if (!drawn) text_in(t, kThemeTextDim, "No matching packages.");
  // Moved after the list is drawn, so the list highlights the old index this time while the detail
  // panel below already uses the new one.
  if (!selected_usable && first_usable >= 0) m->mods_package_index = first_usable;
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
  ProviderPackageInfo info;
  memset(&info, 0, sizeof info);
  if (!p->package_get(p->user_data, m->mods_package_index, &info) || !zivo_mod_package_usable(p, info.id)) {
    text_in(t, kThemeTextDim, "Install or select a package to configure it.");
    ImGui::EndChild();
    return;
  }
  text_in(t, kThemeHighlight, info.name);
  ImGui::SameLine();
  text_in(t, kThemeTextDim, info.version);
  zivo_draw_author_line(info.author, info.credits, info.credit_count, t);
  if (info.description[0]) ImGui::TextWrapped("%s", info.description);
  source_link(t, info.project_label, info.project_url);
  if (info.license[0]) ImGui::TextColored(colour(t, kThemeTextDim), zivo_tr("License: %s"), info.license);
  ImGui::Spacing();
  if (!features_mode) {
    bool on = info.enabled != 0;
    // A provider without an enable slot counts as refusing the change.
    if (ImGui::Checkbox(zivo_tr("Enabled"), &on) && !(p->enable && p->enable(p->user_data, info.id, on ? 1 : 0)))
      zivo_mod_change_refused(m);
    zivo_record_item("Enabled");
  }
  if (info.removable) {
    ImGui::SameLine();
    if (button("Remove")) ImGui::OpenPopup("Remove mod package?");
    if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::TextWrapped(zivo_tr("Remove %s %s from this installation?"), info.name, info.version);
      // The modal key lets the keyboard cancel or confirm as well as the buttons.
      const ZivoModalKey key = zivo_modal_key();
      if (button("Cancel", ImVec2(110, 0)) || key == kZivoModalKeyCancel) ImGui::CloseCurrentPopup();
      ImGui::SameLine();
      if (button("Remove##confirm", ImVec2(110, 0)) || key == kZivoModalKeyAccept) {
        // Removal is by id and version. On success the selection steps back one so it stays in
        // range of the shorter list, and stays at 0 when it is already 0.
        if (p->remove && p->remove(p->user_data, info.id, info.version)) {
          if (m->mods_package_index > 0) --m->mods_package_index;
        } else {
          zivo_mod_error_status(m);
        }
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  ImGui::Separator();
  if (!features_mode && p->option_get) {
    zivo_mod_package_option_rows_begin(m, &info);
    std::string group;
    for (int i = 0; i < info.option_count; ++i) {
      ProviderOptionInfo o;
      memset(&o, 0, sizeof o);
      if (!p->option_get(p->user_data, info.id, i, &o)) continue;
      // Options are searched with the package matcher on a copy of the package, whose name is the
      // option label and whose description is the option description and group.
      if (m->mods_search[0]) {
        ProviderPackageInfo probe = info;
        snprintf(probe.name, sizeof probe.name, "%s", o.label);
        snprintf(probe.description, sizeof probe.description, "%s %s", o.description, o.group);
        if (!zivo_mod_package_matches(m->mods_search, &probe)) continue;
      }
      // Unlike the features panel there is no first-row test, so a leading empty group gets no
      // heading.
      if (group != o.group) {
        group = o.group;
        ImGui::Spacing();
        text_in(t, kThemeAccent, group.c_str());
        ImGui::Separator();
      }
      zivo_mod_draw_package_option(m, &info, &o);
    }
    zivo_mod_option_rows_end();
  }
  ImGui::EndChild();
}

}  // namespace

// The feature's status comes first, dim unless it needs attention. The "Validation" heading is
// drawn once, before the first diagnostic that is not about an option.
void zivo_mod_draw_validation(ZivoModel* m, const ZivoTheme* t, const ProviderFeatureInfo* f) {
  const LauncherProvider* p = m->mods;
  if (f->status[0]) {
    ImGui::Spacing();
    wrapped_in(t, f->needs_attention ? kThemeWarn : kThemeTextDim, f->status);
  }
  if (!p || !p->diagnostic_count || !p->diagnostic_get) return;
  int n = p->diagnostic_count(p->user_data, f->package_id, f->feature_id);
  bool heading = false;
  for (int i = 0; i < n; ++i) {
    ProviderDiagnosticInfo d;
    memset(&d, 0, sizeof d);
    if (!p->diagnostic_get(p->user_data, f->package_id, f->feature_id, i, &d)) continue;
    // One about an option ("option:" and its id) stands beside that option's row instead.
    if (strncmp(d.key, "option:", 7) == 0) continue;
    if (!heading) {
      heading = true;
      ImGui::Spacing();
      text_in(t, kThemeAccent, "Validation");
      ImGui::Separator();
    }
    ImGui::PushID(i);
    // Severity 2 is shown as a warning; any other severity is dim.
    wrapped_in(t, d.severity == 2 ? kThemeWarn : kThemeTextDim, d.message);
    if (d.key[0]) ImGui::TextColored(colour(t, kThemeTextDim), zivo_tr("Resource: %s"), d.key);
    if (d.related_feature_id[0])
      ImGui::TextColored(colour(t, kThemeTextDim), zivo_tr("Also involved: %s%s%s"), d.related_package_id,
                         d.related_package_id[0] ? " / " : "", d.related_feature_id);
    ImGui::PopID();
  }
}

// Writes "by: " and the author text on one line, turning each credited name found in it into a
// link.
void zivo_draw_author_line(const char* author, const ProviderCredit* credits, int count, const ZivoTheme* t) {
  if (!author || !*author) return;
  text_in(t, kThemeTextDim, "by: ");
  std::string text = author;
  size_t at = 0;
  for (;;) {
    size_t best = std::string::npos;
    int which = -1;
    // Finds the earliest match from at among the first eight credits. A tie goes to the lower
    // index, since found must be strictly less than best. For example, with "Ann and Bo" and
    // credits Bo, Ann: Ann at 0 is linked and at becomes 3; then " and " is plain text and Bo at 8
    // is linked.
    for (int i = 0; i < count && i < 8; ++i) {
      // Credits with no name or no URL are skipped; an empty name would match at at itself and
      // never advance it.
      if (!credits[i].name[0] || !credits[i].url[0]) continue;
      size_t found = text.find(credits[i].name, at);
      if (found < best) best = found, which = i;
    }
    if (which < 0) break;
    if (best > at) {
      ImGui::SameLine(0, 0);
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", text.substr(at, best - at).c_str());
    }
    ImGui::SameLine(0, 0);
    ImGui::PushID(which);
    zivo_link(credits[which].name, credits[which].url, t);
    ImGui::PopID();
    // Continues just after the linked name, so text between names is drawn once in the dim colour.
    at = best + strlen(credits[which].name);
  }
  if (at < text.size()) {
    ImGui::SameLine(0, 0);
    ImGui::TextColored(colour(t, kThemeTextDim), "%s", text.substr(at).c_str());
  }
}

// Drawn only when the model's gate_rom_patch is set, in a child 170 pixels high.
void zivo_rom_patch_section(ZivoModel* m, const ZivoTheme* t) {
  if (!m->gate_rom_patch) return;
  ZivoHostSettings& s = m->settings;
  ImGui::BeginChild("##rom_patch", ImVec2(0, 170), true);
  zivo_section_header("ROM PATCH");
  bool on = s.rom_patch_enabled != 0;
  if (ImGui::Checkbox(zivo_tr("Enable ROM patch"), &on)) {
    // The patch can be enabled only once a path is chosen. A toggle forgets the prepared ROM path
    // and prepared_copy_sha1; without a path it stays off and the status asks for a file.
    if (s.rom_patch_path[0]) {
      s.rom_patch_enabled = on ? 1 : 0;
      s.prepared_rom_path[0] = 0;
      m->prepared_copy_sha1[0] = 0;
    } else {
      s.rom_patch_enabled = 0;
      snprintf(m->rom_patch_status, sizeof m->rom_patch_status, "%s", "Select a patch file first.");
    }
  }
  zivo_record_item("Enable ROM patch");
  // Puts Browse (95 wide) and Clear (70 wide), 8 pixels apart, against the right edge; it is
  // clamped to 0 when the child is narrower.
  ImGui::SameLine(std::max(0.0f, ImGui::GetContentRegionMax().x - 95 - 70 - 8));
  if (button("Browse...", ImVec2(95, 28)))
    zivo_request_open_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
      // A null path, such as when the picker was cancelled, leaves the setting unchanged.
      if (path) zivo_set_rom_patch_path(m, path);
    });
  ImGui::SameLine(0, 8);
  // Clear is disabled while no patch path is set.
  ImGui::BeginDisabled(!s.rom_patch_path[0]);
  if (button("Clear", ImVec2(70, 28))) zivo_clear_rom_patch(m);
  ImGui::EndDisabled();
  // The path is shortened to fit the rest of the line; the tooltip shows it in full.
  std::string shown = zivo_fit_text(s.rom_patch_path[0] ? s.rom_patch_path : zivo_tr("No patch selected"),
                                    ImGui::GetContentRegionAvail().x);
  text_in(t, kThemeTextDim, shown.c_str());
  if (s.rom_patch_path[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.rom_patch_path);
  if (m->rom_patch_note && *m->rom_patch_note) ImGui::TextWrapped("%s", zivo_tr(m->rom_patch_note));
  if (m->rom_patch_status[0]) {
    text_in(t, kThemeAccent, m->rom_patch_status);
    char record[300];
    snprintf(record, sizeof record, "status: %s", m->rom_patch_status);
    zivo_record_item(record);
  }
  ImGui::EndChild();
}

void zivo_mod_draw_screen(ZivoModel* m, const ZivoTheme* t) {
  if (!m) return;
  const LauncherProvider* p = m->mods;
  // The ROM patch section is drawn before the provider check, so it shows even when no mod
  // provider exists.
  if (m->gate_rom_patch) {
    zivo_rom_patch_section(m, t);
    ImGui::Dummy(ImVec2(0, 8));
  }
  if (!p) return;
  // Packages that failed to load are listed under a header that starts open, each with its message
  // and, when present, its key.
  if (p->load_error_count && p->load_error_get) {
    int n = p->load_error_count(p->user_data);
    if (n > 0) {
      char title[128];
      // The count is formatted into a translated singular or plural string, for example "2 mod
      // packages could not be loaded".
      snprintf(title, sizeof title,
               zivo_tr(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"), n);
      bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
      zivo_record_item(title);
      if (open) {
        text_in(t, kThemeTextDim, "These are not installed. Fix the manifest and restart, or run: zuvido validate <path>");
        for (int i = 0; i < n; ++i) {
          ProviderDiagnosticInfo d;
          memset(&d, 0, sizeof d);
          if (!p->load_error_get(p->user_data, i, &d)) continue;
          ImGui::PushID(i);
          text_in(t, kThemeWarn, d.message);
          if (d.key[0]) ImGui::TextWrapped("%s", d.key);
          ImGui::PopID();
        }
        ImGui::Spacing();
      }
      ImGui::Separator();
      ImGui::Spacing();
    }
  }
  // Without the feature slots only the packages tab exists, so mods_tab is forced to 1.
  if (has_feature_slots(p)) {
    if (ImGui::RadioButton(zivo_tr("Features"), m->mods_tab == 0)) m->mods_tab = 0;
    zivo_record_item("Features");
    ImGui::SameLine();
    if (ImGui::RadioButton(zivo_tr("Installed packages"), m->mods_tab == 1)) m->mods_tab = 1;
    zivo_record_item("Installed packages");
    ImGui::Spacing();
  } else {
    m->mods_tab = 1;
  }
  if (m->mods_tab == 1)
    packages_tab(m, t);
  else
    features_tab(m, t);
}
