/*
 * Draws the BIOS controls of the SYSTEM page, the two BIOS confirmation modals and the SOLAR
 * SENSOR page. Widgets read ZivoModel fields and change them directly or through core setters such
 * as zivo_select_bios and the zivo_solar_set_* calls. Most controls are also reported with
 * zivo_record_item under their untranslated labels. Each modal opens while a flag member of the
 * model is set and closes on any frame that finds the flag clear; both modals are driven by one
 * BiosModal table. The solar text editors keep their edit state in file-level statics between
 * frames.
 */
#include "launcher/ui/system_pages.h"

#include "launcher/core/bios.h"
#include "launcher/core/entry.h"
#include "launcher/core/jobs.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/core/solar.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

ImVec4 colour(const ZivoTheme* t, int role) { return zivo_theme_colour(t, role); }

// The label is translated for display but recorded untranslated.
bool button(const char* label, const ImVec2& size) {
  bool pressed = ImGui::Button(zivo_tr(label), size);
  zivo_record_item(label);
  return pressed;
}

// With also_disabled, a helper detects hover over disabled items, where IsItemHovered would not
// fire. The "tooltip:" item is recorded only while the tooltip is shown.
void tooltip_now(const char* text, bool also_disabled) {
  if (also_disabled ? zivo_item_hovered_even_disabled() : ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", zivo_tr(text));
    char label[300];
    snprintf(label, sizeof label, "tooltip:%s", text);
    zivo_record_item(label);
  }
}

// Returns false without a profile. Otherwise it compares the profile id with id.
bool profile_is(const ZivoModel* m, const char* id) { return m->profile && strcmp(m->profile->id, id) == 0; }

// The two BIOS modals share one layout.
struct BiosModal {
  const char* name;
  // Pointer to the model byte that keeps the modal open. The modal is read through m->*flag.
  uint8_t ZivoModel::*flag;
  // Body text used unless a prepare step is available. In that case zivo_bios_prepare_prompt
  // supplies the text.
  const char* fixed_text;
  float wrap;
  const char* selected_word;
  // True shows m->bios_pending_path, the BIOS being switched to. False shows the stored settings
  // path.
  bool show_pending;
  // Handlers for the primary button, "Use OpenBIOS" and Cancel. The modal closes after one of them
  // clears the flag.
  void (*confirm)(ZivoModel*);
  void (*use_openbios)(ZivoModel*);
  void (*cancel)(ZivoModel*);
};

// Cancels the pending switch before selecting the empty path. bios_modal shows the empty path as
// OpenBIOS.
void switch_use_openbios(ZivoModel* m) {
  zivo_bios_switch_cancel(m);
  zivo_select_bios(m, "");
}

void bios_modal(ZivoModel* m, const ZivoTheme* t, const BiosModal& b) {
  // Opens the popup only when the flag is set and the popup is not yet open, so OpenPopup does not
  // repeat on every frame.
  if (m->*b.flag && !ImGui::IsPopupOpen(b.name)) ImGui::OpenPopup(b.name);
  // Centres the modal on the viewport when it appears, then leaves it where it is.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Nothing after this runs unless the popup is open, and EndPopup must only follow a successful
  // BeginPopupModal.
  if (!ImGui::BeginPopupModal(b.name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  zivo_record_item(b.name);
  bool prepare = zivo_bios_prepare_available(m);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + b.wrap);
  ImGui::TextUnformatted(zivo_tr(prepare ? zivo_bios_prepare_prompt(m) : b.fixed_text));
  ImGui::Dummy(ImVec2(0, 8));
  const char* path = b.show_pending ? m->bios_pending_path : m->settings.bios_path;
  if (path[0]) {
    ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr(b.selected_word));
    ImGui::TextColored(colour(t, kThemeTextDim), "%s", path);
  } else {
    ImGui::TextColored(colour(t, kThemeTextDim), "%s %s", zivo_tr(b.selected_word), "OpenBIOS");
  }
  if (m->bios_status[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextColored(colour(t, kThemeWarn), "%s", m->bios_status);
  }
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  bool has_prepare = m->prepare_hook || m->prepare_hook_plain;
  // The primary button works when a prepare step is available, or when a game is selected and
  // either prepare hook exists.
  bool enabled = prepare || (m->game_selected && has_prepare);
  ImGui::BeginDisabled(!enabled);
  const char* primary = prepare ? zivo_bios_prepare_label(m) : "Generate & rebuild\u2026";
  bool go = ImGui::Button(zivo_tr(primary), ImVec2(200, 32));
  ImGui::EndDisabled();
  zivo_record_item(primary);
  // The tooltip names the missing requirement: a disc when a hook exists, otherwise the hook. The
  // even-disabled hover test lets it show over the greyed button.
  if (!enabled)
    tooltip_now(has_prepare ? "Select a disc image first"
                            : "Generate is unavailable (project/SDK not found).\nLaunch from Quillon Launcher, or run "
                              "the game from its source tree (src/current).",
                true);
  // Enter takes the primary button while it is enabled, Escape cancels.
  ZivoModalKey key = zivo_modal_key();
  // Enter confirms only while the button is enabled. Escape cancels in every case.
  if (go || (enabled && key == kZivoModalKeyAccept)) b.confirm(m);
  ImGui::SameLine();
  if (button("Use OpenBIOS", ImVec2(130, 32))) b.use_openbios(m);
  ImGui::SameLine();
  if (button("Cancel", ImVec2(100, 32)) || key == kZivoModalKeyCancel) b.cancel(m);
  // Closes the popup on any frame that finds the flag clear, whether a handler here cleared it or
  // other code did.
  if (!(m->*b.flag)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The solar page's text editors keep their state across frames (and openings).
struct SolarEdit {
  bool editing = false;
  char buffer[16] = "";
};
// Static, so an unfinished edit survives frames and the page being closed and reopened.
SolarEdit g_zip, g_country;

void solar_text_row(ZivoModel* m, const ZivoTheme* t, const char* label, SolarEdit* e, const char* field_id,
                    int max_chars, float min_width, const char* stored, const char* empty_text, const char* save_id,
                    const char* cancel_id, const char* edit_id, void (*setter)(ZivoModel*, const char*)) {
  float small = t->metrics[1];
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(zivo_tr(label));
  ImGui::SameLine(0, t->metrics[2]);
  float room = ImGui::GetContentRegionAvail().x;
  if (e->editing) {
    // Room left after two 78 px buttons and two gaps, but never narrower than min_width.
    ImGui::SetNextItemWidth(std::max(min_width, room - 156 - 2 * small));
    // Passes max_chars + 1 as the buffer size: 16 for the postal code and 8 for the country. Both
    // fit the 16-byte buffer.
    bool enter = ImGui::InputText(field_id, e->buffer, (size_t)max_chars + 1, ImGuiInputTextFlags_EnterReturnsTrue);
    zivo_record_item(field_id);
    ImGui::SameLine(0, small);
    bool save = ImGui::Button(zivo_tr(save_id), ImVec2(78, 28));
    zivo_record_item(save_id);
    ImGui::SameLine(0, small);
    bool cancel = ImGui::Button(zivo_tr(cancel_id), ImVec2(78, 28));
    zivo_record_item(cancel_id);
    // Enter or Save commits the draft through the setter. Cancel drops it. With neither, the row
    // stays in editing mode.
    if (enter || save) {
      setter(m, e->buffer);
      e->editing = false;
    } else if (cancel) {
      e->editing = false;
    }
    return;
  }
  if (stored[0])
    ImGui::TextColored(colour(t, kThemeText), "%s", stored);
  else
    ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr(empty_text));
  char shown[64];
  // Records the untranslated label together with the stored value or the empty text.
  snprintf(shown, sizeof shown, "%s: %s", label, stored[0] ? stored : empty_text);
  zivo_record_item(shown);
  ImGui::SameLine(0, 0);
  // Right-aligns the 78 px Edit button. A negative remaining width is clamped to 0.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 78));
  if (ImGui::Button(zivo_tr(edit_id), ImVec2(78, 28))) {
    // Seeds the draft with at most max_chars of the stored value, so the edit starts from what is
    // saved.
    snprintf(e->buffer, sizeof e->buffer, "%.*s", max_chars, stored);
    e->editing = true;
  }
  zivo_record_item(edit_id);
}

void set_zip(ZivoModel* m, const char* t) { zivo_solar_set_postal_code(m, t); }
void set_country(ZivoModel* m, const char* t) { zivo_solar_set_country_code(m, t); }

}  // namespace

void zivo_pick_bios_file(ZivoModel* m, const char* title, bool setup) {
  ZivoFileRequest r;
  r.kind = 0;
  // A null or empty title falls back to "Select BIOS file".
  r.title = title && *title ? title : "Select BIOS file";
  // Uses the model's patterns when given, skipping null entries. Otherwise it offers *.bin and
  // *.rom.
  if (m->bios_patterns && m->bios_pattern_count > 0) {
    for (int i = 0; i < m->bios_pattern_count; ++i)
      if (m->bios_patterns[i]) r.patterns.push_back(m->bios_patterns[i]);
    r.pattern_description = m->bios_pattern_text ? m->bios_pattern_text : "BIOS image";
  } else {
    r.patterns = {"*.bin", "*.rom"};
    r.pattern_description = "BIOS image (.bin .rom)";
  }
  r.start_path = m->settings.bios_path;
  r.embed = setup;
  // A null path, as when the dialog is cancelled, leaves the selection unchanged.
  r.callback = [m](const char* path) {
    if (path) zivo_select_bios(m, path);
  };
  zivo_file_request_run(m, std::move(r));
}

void zivo_request_fmv_optimize(ZivoModel* m) {
  // Only raises the confirmation flag, and only when no job is running and a hook exists.
  if (m->job_running || !m->fmv_optimize_hook) return;
  m->confirm_fmv_optimize = 1;
}

void zivo_bios_switch_modal(ZivoModel* m, const ZivoTheme* t) {
  // Built once. show_pending is true, so this modal shows the BIOS being switched to.
  static const BiosModal kSwitch{
      "Switch BIOS?", &ZivoModel::bios_switch_prompt,
      "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C and "
      "rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this \u2014 use "
      "Use OpenBIOS instead.",
      420, "Selected:", true, zivo_bios_switch_confirm, switch_use_openbios, zivo_bios_switch_cancel};
  bios_modal(m, t, kSwitch);
}

void zivo_bios_not_ready_modal(ZivoModel* m, const ZivoTheme* t) {
  // show_pending is false, so this modal shows the stored selection.
  static const BiosModal kNotReady{
      "BIOS not ready to Play", &ZivoModel::bios_prompt_open,
      "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
      "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.",
      440, "Current selection:", false, zivo_bios_not_ready_rebuild, zivo_bios_not_ready_use_openbios,
      zivo_bios_not_ready_cancel};
  bios_modal(m, t, kNotReady);
}

void zivo_bios_row(ZivoModel* m, const ZivoTheme* t) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr("BIOS"));
  ImGui::SameLine(0, t->metrics[5]);
  float free_width = ImGui::GetContentRegionAvail().x;
  // Leaves room for the 120 px button and a gap, but never less than 50 px.
  float fit = std::max(50.0f, free_width - 120 - t->metrics[6]);
  // A stored path is shown as-is. Otherwise the stock phrase is picked by bios_ready and then
  // translated.
  const char* value = m->settings.bios_path[0] ? m->settings.bios_path
                      : m->bios_ready          ? "Found automatically"
                                               : "Not selected";
  std::string shown = zivo_fit_text(m->settings.bios_path[0] ? value : zivo_tr(value), fit);
  ImGui::TextColored(colour(t, m->settings.bios_path[0] ? kThemeText : kThemeTextDim), "%s", shown.c_str());
  char label[600];
  snprintf(label, sizeof label, "bios:%s", value);
  zivo_record_item(label);
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 120));
  if (button("Select BIOS...", ImVec2(120, 34))) {
    char title[160];
    // An empty title makes zivo_pick_bios_file fall back to its default title.
    if (m->bios_name && *m->bios_name)
      snprintf(title, sizeof title, zivo_tr("Select %s"), m->bios_name);
    else
      title[0] = 0;
    zivo_pick_bios_file(m, title, false);
  }
  ImGui::PushTextWrapPos(0);
  // Warns when the BIOS is not ready or an error is being shown.
  bool warn = !m->bios_ready || m->bios_error_shown;
  if (m->bios_status[0]) {
    ImGui::TextColored(colour(t, warn ? kThemeWarn : kThemeOk), "%s", m->bios_status);
  } else {
    ImGui::TextColored(colour(t, warn ? kThemeWarn : kThemeOk), "%s %s", m->bios_name ? m->bios_name : "BIOS",
                       zivo_tr(m->bios_ready ? "OK" : "required"));
  }
  ImGui::PopTextWrapPos();
  snprintf(label, sizeof label, "bios status:%s", m->bios_status);
  zivo_record_item(label);
  if (m->settings.bios_path[0]) {
    // Selecting the empty path drops the stored file.
    if (button("Clear", ImVec2(0, 34))) zivo_select_bios(m, "");
    if (ImGui::IsItemHovered()) {
      char tip[300];
      snprintf(tip, sizeof tip,
               zivo_tr("Forget this file and look for %s automatically (beside the game, then in bios/)."),
               m->bios_name ? m->bios_name : "the BIOS");
      ImGui::SetTooltip("%s", tip);
    }
  }
}

void zivo_system_page(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("SYSTEM"));
  // Both return paths pop this style var, keeping the style stack balanced.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  // A named BIOS uses the row layout instead, and the rest of this page is skipped.
  if (m->bios_name && *m->bios_name) {
    zivo_bios_row(m, t);
    ImGui::PopStyleVar();
    return;
  }
  bool gba = profile_is(m, "gba"), psx = profile_is(m, "psx");
  float start = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr("BIOS"));
  // X where the value text starts. The second-row buttons are indented to it.
  float value_x = start + t->metrics[2] + ImGui::CalcTextSize(zivo_tr("BIOS")).x;
  ImGui::SameLine(0, t->metrics[2]);
  bool stored = m->settings.bios_path[0] != 0;
  // With nothing stored, gba reports that a BIOS is required. Any other profile falls back to
  // OpenBIOS.
  const char* value = stored ? m->settings.bios_path : gba ? "Retail GBA BIOS required" : "OpenBIOS";
  float fit = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96 - t->metrics[1]);
  std::string shown = zivo_fit_text(stored ? value : zivo_tr(value), fit);
  ImGui::TextColored(colour(t, stored ? kThemeText : kThemeTextDim), "%s", shown.c_str());
  char label[600];
  snprintf(label, sizeof label, "bios:%s", value);
  zivo_record_item(label);
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 96));
  if (button("Browse", ImVec2(96, 34)))
    zivo_pick_bios_file(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
  if (psx || stored) {
    ImGui::SetCursorPosX(value_x);
    if (psx) {
      // Greyed out when nothing is stored, because the empty path already means OpenBIOS.
      ImGui::BeginDisabled(!stored);
      bool go = ImGui::Button(zivo_tr("Use OpenBIOS"), ImVec2(0, 34));
      ImGui::EndDisabled();
      zivo_record_item("Use OpenBIOS");
      tooltip_now(stored ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.", true);
      if (go) zivo_select_bios(m, "");
      if (m->fmv_optimize_hook) {
        ImGui::Dummy(ImVec2(0, 14));
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(colour(t, kThemeTextDim), "%s",
                           zivo_tr("Train this PC on the intro FMV, then rebuild with profile-guided optimization. "
                                   "Safe for rollback netplay \u2014 each peer may optimize independently."));
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 8));
        // Needs a selected game with a path, a size text other than "--", and no running job.
        bool can = m->game_selected && m->game_path[0] && strcmp(m->game_size_text, "--") != 0 && !m->job_running;
        ImGui::BeginDisabled(!can);
        bool fmv = ImGui::Button(zivo_tr("Optimize FMV Playback"), ImVec2(0, 34));
        ImGui::EndDisabled();
        zivo_record_item("Optimize FMV Playback");
        if (!can)
          tooltip_now(m->job_running ? "A build job is already running." : "Select a disc image first.", true);
        else
          tooltip_now("Instrument \u2192 play intro (~3 min) \u2192 rebuild with PGO. Uses existing generated C (no "
                      "setup wizard).",
                      false);
        if (fmv) zivo_request_fmv_optimize(m);
      }
    } else {
      if (button("Clear", ImVec2(0, 34))) zivo_select_bios(m, "");
      tooltip_now(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                      : "Stop using this BIOS and go back to the one included with this build.",
                  false);
    }
  }
  if (m->bios_status[0]) {
    ImGui::PushTextWrapPos(0);
    // Dim only when the BIOS is ready and no error is shown. Otherwise the warning colour is used.
    ImGui::TextColored(colour(t, m->bios_ready && !m->bios_error_shown ? kThemeTextDim : kThemeWarn), "%s",
                       m->bios_status);
    ImGui::PopTextWrapPos();
    snprintf(label, sizeof label, "bios status:%s", m->bios_status);
    zivo_record_item(label);
  }
  ImGui::PopStyleVar();
}

void zivo_solar_page(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("SOLAR SENSOR"));
  float small = t->metrics[1];
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(zivo_tr("Light source"));
  ImGui::SameLine(0, 0);
  float row_start = ImGui::GetCursorPosX();
  // Right-aligns two 96 px buttons and the gap between them.
  ImGui::SetCursorPosX(row_start + std::max(0.0f, ImGui::GetContentRegionAvail().x - 192 - small));
  bool fixed = m->settings.solar_fixed != 0;
  // The check mark marks the active mode.
  const char* live_label = fixed ? "Live" : "Live \u2713";
  const char* fixed_label = fixed ? "Fixed \u2713" : "Fixed";
  if (ImGui::Button(zivo_tr(live_label), ImVec2(96, 28))) zivo_solar_set_fixed(m, 0);
  zivo_record_item("Live");
  tooltip_now("Read the current sunlight where you are.", false);
  ImGui::SameLine(0, small);
  if (ImGui::Button(zivo_tr(fixed_label), ImVec2(96, 28))) zivo_solar_set_fixed(m, 1);
  zivo_record_item("Fixed");
  tooltip_now("Hold a chosen level. Makes no network request.", false);
  zivo_record_item(fixed ? "solar:fixed" : "solar:live");
  ImGui::Dummy(ImVec2(0, 4));
  // In Fixed mode only the 0..8 level slider is shown. The function returns before the location
  // rows.
  if (m->settings.solar_fixed) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(zivo_tr("Level"));
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 200));
    ImGui::SetNextItemWidth(200);
    int level = m->settings.solar_level;
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) zivo_solar_set_level(m, level);
    zivo_record_item("##solarlevel");
    return;
  }
  // Postal codes take up to 15 characters and country codes up to 7. The "##cc" suffixes keep the
  // country row's button IDs apart from the postal row's identical captions.
  solar_text_row(m, t, "Postal code", &g_zip, "##solarzip", 15, 80, m->settings.solar_postal_code,
                 "(not set \u2014 sensor stays dark)", "Save", "Cancel", "Edit", set_zip);
  ImGui::Dummy(ImVec2(0, 4));
  solar_text_row(m, t, "Country", &g_country, "##solarcc", 7, 60, m->settings.solar_country_code, "us", "Save##cc",
                 "Cancel##cc", "Edit##cc", set_country);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(zivo_tr("Full sun"));
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - 200));
  ImGui::SetNextItemWidth(200);
  int watts = zivo_solar_irradiance_shown(m);
  if (ImGui::SliderInt("##solarfullsun", &watts, 300, 1200, "%d W/m\u00b2")) zivo_solar_set_irradiance(m, watts);
  zivo_record_item("##solarfullsun");
  char shown[48];
  // Re-reads the value after a possible set, so the record matches what the slider now shows.
  snprintf(shown, sizeof shown, "solar:fullsun=%d", zivo_solar_irradiance_shown(m));
  zivo_record_item(shown);
  tooltip_now("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.", false);
}
