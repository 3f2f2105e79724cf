/*
 * Draws the controller page's per-family parts: the n64 and psx gamepad rows (save, rename,
 * delete), the psx binding tables for a pad or the keyboard, the controller-kind buttons, and the
 * 3D camera binding table. Each function runs every frame in immediate mode. It reads the model's
 * capture fields to mark the cell that is listening, and it starts captures or edits through the
 * capture and binds services, which take players numbered from 1. Nearly every widget is also
 * passed to zivo_record_item under a text label. Only the rename dialogs and the "saved until"
 * times keep state between frames.
 */
#include "launcher/ui/controller_families.h"

#include "host/config/text_helpers.h"
#include "launcher/core/capture.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_n64.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/binds_psx.h"
#include "launcher/services/pad_slots.h"
#include "launcher/ui/controller_page.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/widgets.h"
#include "mods/launcher_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A rename modal's fixed strings and its edit buffer. Open is set by the Rename button and cleared
// by Cancel or an accepted name. The buffer holds at most 63 characters plus the terminator.
struct RenameDialog {
  const char* title;
  const char* prompt;
  const char* input_id;
  char text[64];
  bool open;
};
// Each family has its own buffer. The title is shared, and the different input ids keep their
// recorded labels apart.
RenameDialog g_n64_rename = {"Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", "", false};
RenameDialog g_psx_rename = {"Rename Gamepad", "Display name for this gamepad:", "##rename_pad", "", false};
// Times on ImGui's clock, in seconds, until which each "Input Profile Saved!" note shows. They
// start at zero, so no note shows at start.
double g_n64_saved_until, g_psx_pad_saved_until, g_psx_keys_saved_until;

// psx tables: 3 columns of 8 rows (d-pad and left stick; face buttons and right stick; shoulders,
// start, select and stick clicks).
const int kPsxColumns[3][8] = {
    {0, 1, 2, 3, 16, 17, 18, 19}, {6, 5, 7, 4, 20, 21, 22, 23}, {8, 9, 10, 11, 14, 15, 12, 13}};

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
ImVec4 colour(const ZivoTheme* t, int role) { return zivo_theme_colour(t, role); }
// False when there is no profile or the profile has no id, so callers draw nothing
// family-specific.
bool profile_is(const ZivoModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
// Gives "?" when there is no profile or the row lies past the profile's buttons, so the fixed
// 24-row tables still draw when a profile lists fewer.
const char* row_name(const ZivoModel* m, int row) {
  return m->profile && row >= 0 && row < m->profile->button_count ? m->profile->buttons[row].name : "?";
}
// Pushes four colours, and every caller pops exactly four after its button.
void accent_colours(const ZivoTheme* t) {
  ImGui::PushStyleColor(ImGuiCol_Button, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeOnAccent));
}
// The format takes two %s. Patterns with one visible value, such as "bind %s%s", get the empty
// default and so record a label without the value. Labels are cut at 191 characters.
void record(const char* format, const char* a, const char* b = "") {
  char label[192];
  snprintf(label, sizeof label, format, a, b);
  zivo_record_item(label);
}
// Input source 2 with a non-empty device id. This picks the pad table over the key table and
// enables the gamepad rows.
bool has_device(const ZivoModel* m, int p) { return m->settings.input_source[p] == 2 && m->settings.device_id[p][0]; }
// On the same line when WIDTH still fits before the content's right edge, else on the next.
void next_in_row(float width) {
  ImGui::SameLine();
  // The cursor has already moved past the previous item through SameLine, so this checks whether
  // WIDTH ends beyond the content edge.
  if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) ImGui::NewLine();
}

// Right-aligned on the same line, or on the next when the line has no room left for WIDTH.
void right_align(float width) {
  float right = ImGui::GetWindowContentRegionMax().x - width;
  next_in_row(width);
  // When the current item already reaches past the aligned spot, the cursor stays where it is
  // rather than moving left.
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
}

// CONFIRM receives the buffer once a non-empty name is accepted. Closing is done inside the
// popup's own scope.
template <class Confirm>
void rename_modal(RenameDialog& d, Confirm confirm) {
  // The open flag is turned into OpenPopup only while the popup is not yet open. This centres it
  // once each time it opens instead of every frame.
  if (d.open && !ImGui::IsPopupOpen(d.title)) {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup(d.title);
  }
  // Nothing is drawn or recorded while the popup is not showing.
  if (!ImGui::BeginPopupModal(d.title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(zivo_tr(d.prompt));
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText(d.input_id, d.text, sizeof d.text, ImGuiInputTextFlags_EnterReturnsTrue);
  zivo_record_item(d.input_id);
  ImGui::Spacing();
  const ZivoModalKey key = zivo_modal_key();  // Enter in the field is the field's own
  if (ImGui::Button(zivo_tr("Cancel"), ImVec2(120, 0)) || key == kZivoModalKeyCancel) d.open = false;
  zivo_record_item("Cancel rename");
  ImGui::SameLine();
  // An empty name disables OK. The Enter key and the modal accept key are blocked by the same
  // check below.
  bool empty = !d.text[0];
  if (empty) ImGui::BeginDisabled();
  bool ok = ImGui::Button(zivo_tr("OK"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  zivo_record_item("OK rename");
  if ((ok || enter || key == kZivoModalKeyAccept) && !empty) {
    confirm(d.text);
    d.open = false;
  }
  // Cancel or an accepted name both clear open, and the popup closes in that same frame.
  if (!d.open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Draws on the same line as the previous item until UNTIL passes on ImGui's clock.
void saved_note(const ZivoTheme* t, double until) {
  if (ImGui::GetTime() >= until) return;
  ImGui::SameLine();
  ImGui::TextColored(colour(t, kThemeHighlight), "%s", zivo_tr("Input Profile Saved!"));
  zivo_record_item("Input Profile Saved!");
}

// The player's connected pad still holds something: a capture on it waits for the release.
bool pad_held(const ZivoModel* m, int p) {
  int count = 0;
  const ZivoPadInfo* pads = zivo_pad_list(&count);
  const ZivoPadInfo* e = zivo_player_pad_entry(m, p, pads, count);
  return e && !zivo_pad_idle(e->instance_id);
}
void wait_if_held(ZivoModel* m, int p) {
  // Only while a pad capture is listening. A pad still holding an input then makes the capture
  // wait for the release, and the cell shows the release prompt.
  if (zivo_capture_listening(m) && m->capture_armed && pad_held(m, p)) m->capture_wait_release = 1;
}

// As many of the three psx columns as the card has room for (at least one): the groups then run
// on down the columns in their order, so that two columns hold twelve rows each.
int psx_columns(float column_w) {
  // A cell counts the padding on both sides. For example, 700 available with a 250 column and 4
  // padding gives 700 / 258, so 2 columns.
  float cell = column_w + ImGui::GetStyle().CellPadding.x * 2;
  int n = (int)(ImGui::GetContentRegionAvail().x / cell);
  return n < 1 ? 1 : n > 3 ? 3 : n;
}
int psx_cell_row(int cell, int columns) {
  // Cells fill across a table row, so the cell at column c of row j reads group index c*rows+j.
  // With 2 columns, rows is 12 and cell 5 gives k = 1*12+2 = 14, which is kPsxColumns[1][6], that
  // is 22. With 3 columns each table column is one group column.
  int rows = (24 + columns - 1) / columns;
  int k = (cell % columns) * rows + cell / columns;
  return kPsxColumns[k / 8][k % 8];
}

// One fixed-width column per fitted group column, each holding a name and a 140-wide button.
void psx_pad_table(ZivoModel* m, const ZivoTheme* t, int p, float name_w) {
  char heading[64];
  snprintf(heading, sizeof heading, zivo_tr("GAMEPAD BINDINGS - PLAYER %d"), p + 1);
  ImGui::TextColored(colour(t, kThemeHighlight), "%s", heading);
  zivo_record_item(heading);
  ImGui::Spacing();
  const PlayerInput& in = m->players[p];
  // An armed capture not in assist mode is a pad capture. The key table listens on the unarmed
  // case instead.
  bool listening = m->capture_active && m->capture_armed && !m->capture_assist;
  const int columns = psx_columns(name_w + 156);
  if (ImGui::BeginTable("psx_pad_binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int k = 0; k < columns; ++k) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, name_w + 156);
    for (int i = 0; i < 24; ++i) {
      int row = psx_cell_row(i, columns);
      ImGui::TableNextColumn();
      ImGui::PushID(row);
      const char* name = row_name(m, row);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", name);
      // Pads after the name so every button starts at NAME_W, with a gap of at least 6.
      ImGui::SameLine(0, std::max(6.0f, name_w - ImGui::CalcTextSize(name).x));
      bool here = listening && m->capture_button == row;
      const char* shown = in.pad_labels[row][0] ? in.pad_labels[row] : "(unbound)";
      if (here) shown = m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]";
      if (here) accent_colours(t);
      if (ImGui::Button(shown, ImVec2(140, 0))) {
        // The capture starts first, so the hold check sees it listening.
        zivo_capture_pad_begin(m, row);
        wait_if_held(m, p);
      }
      if (here) ImGui::PopStyleColor(4);
      // Each cell is recorded twice: with its shown value, and by name alone through the empty
      // second argument.
      record("bind %s = %s", name, shown);
      record("bind %s%s", name);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // No release wait here: the run starts on Up, which takes only the d-pad's Up, and a direction
  // already held when it starts is the player's answer for it.
  if (ImGui::Button(zivo_tr("Map All Bindings"))) zivo_capture_sequence_begin(m);
  zivo_record_item("Map All Bindings");
  ImGui::SameLine();
  if (ImGui::Button(zivo_tr("Reset to Defaults"))) zivo_binds_reset_player(m, p + 1);
  zivo_record_item("Reset to Defaults");
  right_align(120);
  if (ImGui::Button(zivo_tr("Save Profile"), ImVec2(120, 0))) {
    zivo_binds_psx_profile_save(m, p + 1);
    g_psx_pad_saved_until = ImGui::GetTime() + 2.5;
  }
  zivo_record_item("Save Profile");
  if (listening) {
    // The UTF-8 em dash marks a running Map All sequence in the status line.
    const char* suffix = m->capture_sequence ? " \xE2\x80\x94 Map All" : "";
    char status[160];
    if (m->capture_wait_release)
      snprintf(status, sizeof status, zivo_tr("Release Button (Esc cancels, Backspace unbinds)%s"), suffix);
    else
      snprintf(status, sizeof status, zivo_tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"),
               m->capture_button <= 23 ? row_name(m, m->capture_button) : "?", suffix);
    ImGui::TextColored(colour(t, kThemeWarn), "%s", status);
    record("status: %s%s", status);
  }
  // Unlike the n64 note, this one sits on its own line below the table.
  if (ImGui::GetTime() < g_psx_pad_saved_until) {
    ImGui::TextColored(colour(t, kThemeHighlight), "%s", zivo_tr("Input Profile Saved!"));
    zivo_record_item("Input Profile Saved!");
  }
}

// The same layout as the pad table, but each row has a primary and an alternate key button, 112
// wide each. Keys bound in more than one slot are flagged.
void psx_key_table(ZivoModel* m, const ZivoTheme* t, int p, float name_w) {
  char heading[64];
  snprintf(heading, sizeof heading, zivo_tr("KEYBOARD BINDINGS - PLAYER %d"), p + 1);
  ImGui::TextColored(colour(t, kThemeHighlight), "%s", heading);
  zivo_record_item(heading);
  const char* hint = zivo_tr("  (click to rebind, right-click to clear; yellow = bound more than once)");
  next_in_row(ImGui::CalcTextSize(hint).x);
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
  ImGui::TextWrapped("%s", hint);
  ImGui::PopStyleColor();
  ImGui::Spacing();
  const PlayerInput& in = m->players[p];
  // Slot 1 is the alternate binding and slot 0 the primary.
  auto key_text = [&](int row, int slot) { return slot ? in.key_labels_alt[row] : in.key_labels[row]; };
  // An empty label or "(unbound)" counts as unbound.
  auto bound = [&](const char* text) { return text[0] && strcmp(text, "(unbound)") != 0; };
  bool listening = m->capture_active && !m->capture_armed && !m->capture_assist;
  const int columns = psx_columns(name_w + 246);
  if (ImGui::BeginTable("psx_key_binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int k = 0; k < columns; ++k) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, name_w + 246);
    for (int i = 0; i < 24; ++i) {
      int row = psx_cell_row(i, columns);
      ImGui::TableNextColumn();
      ImGui::PushID(row);
      const char* name = row_name(m, row);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", name);
      ImGui::SameLine(0, std::max(6.0f, name_w - ImGui::CalcTextSize(name).x));
      for (int slot = 0; slot < 2; ++slot) {
        const char* text = key_text(row, slot);
        // Where else this key is bound (the player's 48 slots).
        char others[161] = "";
        // This counts every slot with the same text, the current one included. For example, "A" on
        // Up's primary and on Cross's alternate gives 2 at both, and each slot lists the other.
        // The loop does not run for an unbound slot, so its count stays 0.
        int uses = 0;
        for (int r = 0; r < 24 && bound(text); ++r)
          for (int s = 0; s < 2; ++s) {
            if (strcmp(key_text(r, s), text) != 0) continue;
            ++uses;
            if (r == row && s == slot) continue;
            buf_appendf(others, sizeof others, "%s%s %s", others[0] ? ", " : "", row_name(m, r),
                        zivo_tr(s ? "Alternate" : "Primary"));
          }
        bool here = listening && m->capture_button == row && m->capture_slot == slot;
        // A listening cell shows the prompt. An unbound alternate shows "-" and an unbound primary
        // shows "(unbound)".
        const char* shown = here ? "[ press... ]" : slot && !bound(text) ? "-" : bound(text) ? text : "(unbound)";
        if (slot) ImGui::SameLine(0, 6);
        ImGui::PushID(slot);
        // Records how many colours were pushed (0, 1 or 4) so that the pop below matches.
        // Listening wins over the duplicate warning, which wins over the dimmed empty alternate.
        int pushed = 0;
        if (here) {
          accent_colours(t);
          pushed = 4;
        } else if (uses > 1) {
          ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeWarn));
          pushed = 1;
        } else if (slot && !bound(text)) {
          ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
          pushed = 1;
        }
        if (ImGui::Button(shown, ImVec2(112, 0))) zivo_capture_key_slot_begin(m, row, slot);
        // A right-click clears only a bound slot, and never while any capture is listening. Key 0
        // is passed as the cleared value.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && bound(text) && !zivo_capture_listening(m))
          zivo_binds_set_key_slot(m, p + 1, row, slot, 0);
        if (ImGui::IsItemHovered() && !here) {
          const char* which = zivo_tr(slot ? "Alternate" : "Primary");
          char tip[400];
          if (others[0])
            snprintf(tip, sizeof tip,
                     zivo_tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear"),
                     which, text, others);
          else
            snprintf(tip, sizeof tip, zivo_tr("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear"),
                     which, text);
          ImGui::SetTooltip("%s", tip);
          char label[420];
          snprintf(label, sizeof label, "tooltip:%s", tip);
          zivo_record_item(label);
        }
        ImGui::PopStyleColor(pushed);
        char label[160];
        // " (twice)" is added for any count above one.
        snprintf(label, sizeof label, "bind %s %d = %s%s", name, slot, shown, uses > 1 ? " (twice)" : "");
        zivo_record_item(label);
        snprintf(label, sizeof label, "bind %s %d", name, slot);
        zivo_record_item(label);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(zivo_tr("Map All Bindings"))) zivo_capture_sequence_begin(m);
  zivo_record_item("Map All Bindings");
  ImGui::SameLine();
  if (ImGui::Button(zivo_tr("Reset to Defaults"))) zivo_binds_reset_player(m, p + 1);
  zivo_record_item("Reset to Defaults");
  right_align(120);
  if (ImGui::Button(zivo_tr("Save Profile"), ImVec2(120, 0))) {
    zivo_binds_psx_keys_save(m, p + 1);
    g_psx_keys_saved_until = ImGui::GetTime() + 2.5;
  }
  zivo_record_item("Save Profile");
  if (listening) {
    char status[192];
    // Slot 1 asks for an alternate key or mouse button, and slot 0 for a key.
    snprintf(status, sizeof status, zivo_tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
             zivo_tr(m->capture_slot == 1 ? "an alternate key / mouse button" : "a key"),
             row_name(m, m->capture_button), m->capture_sequence ? " \xE2\x80\x94 Map All" : "");
    ImGui::TextColored(colour(t, kThemeWarn), "%s", status);
    record("status: %s%s", status);
  }
  if (ImGui::GetTime() < g_psx_keys_saved_until) {
    ImGui::TextColored(colour(t, kThemeHighlight), "%s", zivo_tr("Input Profile Saved!"));
    zivo_record_item("Input Profile Saved!");
  }
}

// The gamepad rows of the families that keep their pads by device (n64 and psx): "Rename Gamepad"
// and the right-aligned "Delete Gamepad", disabled with the rest of the row without a device, and
// the rename dialog.
struct PadFamily {
  RenameDialog* rename;
  void (*rename_pad)(ZivoModel* m, int player, const char* name);
  void (*forget)(ZivoModel* m, int player);
  const char* delete_tip;  // none: no tooltip
};
// Only the n64 family carries a Delete tooltip.
const PadFamily kN64Pads = {&g_n64_rename, zivo_binds_n64_pad_rename, zivo_binds_n64_pad_forget,
                            "Forget this controller's saved mapping, name and deadzone."};
const PadFamily kPsxPads = {&g_psx_rename, zivo_binds_psx_pad_rename, zivo_binds_psx_pad_forget, nullptr};

// ENABLED only picks the recorded labels and gates the tooltip. The disabling itself is the
// caller's BeginDisabled around this call.
void rename_and_delete(ZivoModel* m, int p, bool enabled, const PadFamily& f) {
  next_in_row(zivo_button_width(zivo_tr("Rename Gamepad"), 0));
  if (ImGui::Button(zivo_tr("Rename Gamepad"))) {
    // The current display name is copied in before opening, so the field starts from it.
    text_copy(f.rename->text, sizeof f.rename->text, m->players[p].pad_display_name);
    f.rename->open = true;
  }
  zivo_record_item(enabled ? "Rename Gamepad" : "Rename Gamepad (disabled)");
  // Aligned by the width it is drawn at, so that the button ends at the right edge.
  float delete_w = zivo_button_width(zivo_tr("Delete Gamepad"), 130);
  right_align(delete_w);
  if (ImGui::Button(zivo_tr("Delete Gamepad"), ImVec2(delete_w, 0))) f.forget(m, p + 1);
  if (f.delete_tip && enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr(f.delete_tip));
  zivo_record_item(enabled ? "Delete Gamepad" : "Delete Gamepad (disabled)");
}

void family_rename_modal(ZivoModel* m, int p, const PadFamily& f) {
  rename_modal(*f.rename, [&](const char* name) { f.rename_pad(m, p + 1, name); });
}

}  // namespace

// The player index is clamped to 0..7. n64 gets Save Profile, rename, delete and the saved note.
// psx gets only rename and delete, because its profile saves sit under its binding tables. The
// note and the modal come after EndDisabled, so they are not inside the disabled scope.
void zivo_family_profile_rows(ZivoModel* m, const ZivoTheme* t, int p) {
  p = clampi(p, 0, 7);
  bool enabled = has_device(m, p);
  if (profile_is(m, "n64")) {
    next_in_row(zivo_button_width(zivo_tr("Save Profile"), 0));
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::Button(zivo_tr("Save Profile"))) {
      zivo_binds_n64_profile_save(m, p + 1);
      g_n64_saved_until = ImGui::GetTime() + 2.5;
    }
    if (enabled && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr("Store this controller's mapping, name and deadzone so it comes back next time it is selected"));
    zivo_record_item(enabled ? "Save Profile" : "Save Profile (disabled)");
    rename_and_delete(m, p, enabled, kN64Pads);
    if (!enabled) ImGui::EndDisabled();
    saved_note(t, g_n64_saved_until);
    family_rename_modal(m, p, kN64Pads);
  } else if (profile_is(m, "psx")) {
    if (!enabled) ImGui::BeginDisabled();
    rename_and_delete(m, p, enabled, kPsxPads);
    if (!enabled) ImGui::EndDisabled();
    family_rename_modal(m, p, kPsxPads);
  }
}

void zivo_psx_binding_tables(ZivoModel* m, const ZivoTheme* t, int p) {
  p = clampi(p, 0, 7);
  // The labels are refreshed every frame before drawing. NAME_W is the widest button name plus 20,
  // and never below 90.
  zivo_binds_refresh_labels(m, p + 1);
  float name_w = 90;
  for (int r = 0; r < 24; ++r) name_w = std::max(name_w, ImGui::CalcTextSize(row_name(m, r)).x + 20);
  if (has_device(m, p))
    psx_pad_table(m, t, p, name_w);
  else
    psx_key_table(m, t, p, name_w);
}

// Does nothing unless both gate flags are set. The port is clamped to 0..1. With a listed profile,
// only an id among its first eight kinds is stored, and any other id is ignored. Without a list, a
// keyboard port accepts only kind 2, and other values are clamped to 1..2. For example, 5 gives 2
// and 0 gives 1.
void zivo_set_controller_kind(ZivoModel* m, int p, int kind) {
  if (!m->gate_controller_kinds || !m->controller_kinds_from_profile) return;
  int port = clampi(p, 0, 1);
  const ZivoPlatformProfile* prof = m->profile;
  if (prof && prof->controller_kind_count > 0) {
    for (int k = 0; k < prof->controller_kind_count && k < 8; ++k)
      if (prof->controller_kinds[k].id == kind) m->settings.controller_kind[port] = kind;
    return;
  }
  if (m->settings.input_source[port] == 1 && kind != 2) return;  // a keyboard port is a D-Pad
  m->settings.controller_kind[port] = kind <= 0 ? 1 : kind > 2 ? 2 : kind;
}

// Up to eight choices from the profile's list, or Analog (1) and D-Pad (2) when the profile lists
// none.
void zivo_controller_kind_buttons(ZivoModel* m, const ZivoTheme* t, int p, float width) {
  struct Choice {
    int id;
    const char* label;
  } choices[8];
  int count = 0;
  const ZivoPlatformProfile* prof = m->profile;
  bool listed = prof && prof->controller_kind_count > 0;
  if (listed)
    for (int k = 0; k < prof->controller_kind_count && k < 8; ++k)
      choices[count++] = {prof->controller_kinds[k].id, prof->controller_kinds[k].name};
  else
    choices[count++] = {1, "Analog"}, choices[count++] = {2, "D-Pad"};
  int port = clampi(p, 0, 1);
  // The width is shared out with 4 between buttons. For example, 300 over two choices gives 148
  // each.
  float w = (width - (float)(count - 1) * 4) / (float)count;
  for (int k = 0; k < count; ++k) {
    if (k) ImGui::SameLine(0, 4);
    ImGui::PushID(k);
    bool current = m->settings.controller_kind[port] == choices[k].id;
    // Analog is disabled for a keyboard source without a list, matching the setter, which refuses
    // it there.
    bool disabled = !listed && choices[k].id == 1 && m->settings.input_source[p] == 1;
    if (current) {
      accent_colours(t);
    } else {
      ImGui::PushStyleColor(ImGuiCol_Button, colour(t, kThemeControl));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t, disabled ? kThemeControl : kThemeControlHover));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t, kThemeControl));
      ImGui::PushStyleColor(ImGuiCol_Text, colour(t, disabled ? kThemeTextDim : kThemeText));
    }
    if (disabled) ImGui::BeginDisabled();
    if (ImGui::Button(zivo_tr(choices[k].label), ImVec2(w, 28))) zivo_set_controller_kind(m, p, choices[k].id);
    if (disabled) ImGui::EndDisabled();
    // Both branches above push four colours.
    ImGui::PopStyleColor(4);
    record("kind %s%s", choices[k].label, current ? " (current)" : "");
    ImGui::PopID();
  }
}

// True when any enabled feature reports camera controls. It is false without a provider or its two
// callbacks, and features whose get call fails are skipped.
bool zivo_camera_section_shown(const ZivoModel* m) {
  const LauncherProvider* prov = m->mods;
  if (!prov || !prov->feature_count || !prov->feature_get) return false;
  int n = prov->feature_count(prov->user_data);
  for (int i = 0; i < n; ++i) {
    ProviderFeatureInfo f;
    // Zeroed first, so fields the provider leaves unset read as false.
    memset(&f, 0, sizeof f);
    if (!prov->feature_get(prov->user_data, i, &f)) continue;
    if (f.enabled && f.camera_controls) return true;
  }
  return false;
}

// Twelve camera actions, each with a keyboard button that starts a capture. Only the first four
// show a gamepad default, and the rest show "-". The labels are refreshed from the nes binds every
// frame.
void zivo_camera_section(ZivoModel* m, const ZivoTheme* t) {
  zivo_binds_nes_camera_labels(m);
  zivo_section_header(zivo_tr("3D CAMERA"));
  zivo_record_item("section 3D CAMERA");
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(zivo_tr("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                                 "keyboard actions use the numpad."));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Spacing();
  static const char* const kActions[12] = {"Look up",  "Look down", "Look left",       "Look right",
                                           "Roll left", "Roll right", "Zoom in",        "Zoom out",
                                           "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
  static const char* const kPad[4] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right"};
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(zivo_tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(zivo_tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(zivo_tr("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < 12; ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(zivo_tr(kActions[i]));
      ImGui::TableNextColumn();
      ImGui::PushID(i);
      // The row whose camera capture is active shows the prompt in the accent colours.
      bool here = m->capture_camera && m->capture_camera_row == i;
      const char* shown = here ? "[ press a key... ]" : m->camera_labels[i];
      if (here) accent_colours(t);
      // A width of -1 fills the Keyboard column.
      if (ImGui::Button(shown, ImVec2(-1, 0))) zivo_capture_camera_begin(m, i);
      if (here) ImGui::PopStyleColor(4);
      record("camera %s = %s", kActions[i], shown);
      record("camera %s%s", kActions[i]);
      ImGui::PopID();
      ImGui::TableNextColumn();
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", i < 4 ? zivo_tr(kPad[i]) : "-");
    }
    ImGui::EndTable();
  }
  // Resets only the camera bindings, not the player's other binds.
  if (ImGui::Button(zivo_tr("Reset Camera Bindings"))) zivo_binds_nes_camera_reset(m);
  zivo_record_item("Reset Camera Bindings");
  if (m->capture_camera) {
    ImGui::TextColored(colour(t, kThemeWarn), "%s", zivo_tr("Listening... (Esc cancels, Backspace unbinds)"));
    zivo_record_item("status: Listening... (Esc cancels, Backspace unbinds)");
  }
}
