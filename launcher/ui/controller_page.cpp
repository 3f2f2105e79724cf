/*
 * Draws the controller page in two forms: a compact card for the selected player tab, with an
 * optional Transfer Pak panel, and a full configuration page for one player. The page is built
 * with ImGui in immediate mode, so each frame the drawing functions read the model and call its
 * setters only when a widget reports a change. File-scope state lasts across frames: the selected
 * tab, the rename buffer and its open flag, and the auto-map progress. Each drawn item is also
 * reported through zivo_record_item. The binding table starts captures through the zivo_capture_*
 * calls, and auto-map advances by at most one row per frame.
 */
#include "launcher/ui/controller_page.h"
#include "launcher/ui/pages.h"

#include "host/config/text_helpers.h"
#include "launcher/core/capture.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/binds_psx.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/pad_slots.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/controller_families.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/widgets.h"
#include "platform/sdl_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Index of the player tab shown on the card; zivo_controller_card resets it to 0 whenever it falls
// outside the visible player count.
int g_selected_tab;
// Editing buffer for the rename modal, filled from the pad's display name when Rename is pressed;
// the flag below keeps the modal open from frame to frame.
char g_snes_rename[64];
bool g_snes_rename_open;
// Auto-map progress: g_auto_next is the next table position to capture, and -1 for both values
// means no run is in progress.
int g_auto_next = -1, g_auto_player = -1;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
ImVec4 colour(const ZivoTheme* t, int role) { return zivo_theme_colour(t, role); }
// False when no profile is loaded or its id is null, so callers never compare against a null id.
bool profile_is(const ZivoModel* m, const char* id) {
  return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
// With a profile, rows below its button_count take the profile's names. Otherwise the index falls
// back to the fixed twelve-name list, and "?" is used beyond that.
const char* row_name(const ZivoModel* m, int row) {
  if (m->profile && row >= 0 && row < m->profile->button_count) return m->profile->buttons[row].name;
  static const char* const kSnes[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
  return row >= 0 && row < 12 ? kSnes[row] : "?";
}

// The fixed table order of the profile (columns, rows, row index per cell), or false.
bool layout_of(const ZivoModel* m, int* columns, int* rows, const int** index) {
  // Only the snes profile has a fixed order: 3 columns by 4 rows with an identity index, so the
  // order comes from how positions are read rather than from the table's contents.
  static const int kSnesLayout[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  if (!profile_is(m, "snes")) return false;
  *columns = 3;
  *rows = 4;
  *index = kSnesLayout;
  return true;
}
// Row shown at table position POS (the layout's reading order when it fits R rows).
int row_at(const ZivoModel* m, int pos, int r) {
  // Reads the layout column by column: with 3 columns and 4 rows, position 1 is index[0 + 1*4] =
  // row 4, and position 3 is index[1 + 0] = row 1. The first table line therefore shows rows 0, 4
  // and 8, and each column runs down in sequence. Without a fixed layout, or when its size does
  // not equal R, the position is the row.
  int cols, rows;
  const int* index;
  if (layout_of(m, &cols, &rows, &index) && cols * rows == r) return index[pos / cols + (pos % cols) * rows];
  return pos;
}

// The row in table cell POS when the bindings table has COLUMNS columns: the profile's fixed
// order runs down its columns, so that fewer columns than the order's own keep its sequence
// (-1 for an empty cell at the end of the last column).
int cell_row(const ZivoModel* m, int pos, int r, int columns) {
  int cols, rows;
  const int* index;
  if (!layout_of(m, &cols, &rows, &index) || cols * rows != r) return pos;
  if (columns == cols) return row_at(m, pos, r);
  // per is the column height rounded up, and k is the cell's place in column-major order. For
  // example, with 12 rows in 2 columns, per is 6: position 1 gives k = 6 and position 2 gives k =
  // 1. The index expression then reduces to index[k].
  int per = (r + columns - 1) / columns, k = (pos % columns) * per + pos / columns;
  return k < r ? index[k / rows * rows + k % rows] : -1;
}

// The combined text is truncated by snprintf to 159 characters before it is recorded.
void record(const char* prefix, const char* text) {
  char label[160];
  snprintf(label, sizeof label, "%s%s", prefix, text);
  zivo_record_item(label);
}

// Pushes exactly four colours, so every caller pops 4 after the accented button.
void accent_button_colours(const ZivoTheme* t) {
  ImGui::PushStyleColor(ImGuiCol_Button, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t, kThemeAccent));
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeOnAccent));
}

// Families whose binding table has a gamepad column (psx draws its own tables).
bool binds_pads(const ZivoModel* m) { return profile_is(m, "snes") || profile_is(m, "n64") || profile_is(m, "genesis"); }

// The player is in pad mode only when their source is a gamepad (2) and either the family's table
// has a pad column or raw codes are in use for a non-psx profile.
bool pad_mode(const ZivoModel* m, int p) {
  bool raw = m->gate_raw_codes && !profile_is(m, "psx");
  return (raw || binds_pads(m)) && m->settings.input_source[p] == 2;
}

// The pad of a pad-mode player that still holds something (auto-map waits for it).
bool pad_busy(const ZivoModel* m, int p) {
  // A player who is not in pad mode never counts as busy, so auto-map runs without waiting for
  // them.
  if (!pad_mode(m, p)) return false;
  int count = 0;
  const ZivoPadInfo* pads = zivo_pad_list(&count);
  const ZivoPadInfo* e = zivo_player_pad_entry(m, p, pads, count);
  return e && !zivo_pad_idle(e->instance_id);
}

// id holds the device GUID text. instance is the connected pad's instance id, or 0 when the device
// is disconnected, and label is the name shown in the source menu.
struct Candidate {
  char id[40];
  char label[64];
  uint32_t instance;
  bool connected;
};

// psx: the devices of the pad store, then the player's own device, then every other connected pad.
int psx_candidates(const ZivoModel* m, int p, const ZivoPadInfo* pads, int count, Candidate* out) {
  // Candidates are de-duplicated by id and capped at 32, the size of the caller's array. Because
  // stored devices are added first, their names win over the live pad names added later.
  int n = 0;
  auto listed = [&](const char* id) {
    for (int k = 0; k < n; ++k)
      if (strcmp(out[k].id, id) == 0) return true;
    return false;
  };
  auto connected = [&](const char* id) -> const ZivoPadInfo* {
    for (int k = 0; k < count; ++k)
      if (id[0] && strcmp(pads[k].guid, id) == 0) return &pads[k];
    return nullptr;
  };
  auto add = [&](const char* id, const char* label) {
    if (n >= 32 || listed(id)) return;
    Candidate& c = out[n++];
    text_copy(c.id, sizeof c.id, id);
    const ZivoPadInfo* pad = connected(id);
    c.connected = pad != nullptr;
    c.instance = pad ? pad->instance_id : 0;
    // An empty label or the generic "Gamepad" is shown as "Controller".
    text_copy(c.label, sizeof c.label, label && label[0] && strcmp(label, "Gamepad") != 0 ? label : "Controller");
  };
  int stored = zivo_binds_psx_store_device_count();
  for (int k = 0; k < stored; ++k) {
    char id[40], name[64];
    if (!zivo_binds_psx_store_device_get(k, id, sizeof id, name, sizeof name)) continue;
    const ZivoPadInfo* pad = connected(id);
    // A connected stored device that has no saved profile takes its live pad name, unless that
    // name is empty or generic.
    if (pad && !zivo_binds_psx_store_has_profile(id) && pad->name[0] && strcmp(pad->name, "Gamepad") != 0)
      text_copy(name, sizeof name, pad->name);
    add(id, name);
  }
  if (m->settings.device_id[p][0]) add(m->settings.device_id[p], m->players[p].pad_display_name);
  for (int k = 0; k < count; ++k) add(pads[k].guid, pads[k].name);
  return n;
}

int pad_candidates(const ZivoPadInfo* pads, int count, Candidate* out) {
  // Lists one entry per connected pad. When several pads share a GUID, the later ones are
  // numbered, so the second becomes "Name (2)". The %.56s precision leaves room for that suffix
  // within the 64-byte label.
  int n = 0;
  for (int k = 0; k < count && n < 32; ++k) {
    Candidate& c = out[n++];
    text_copy(c.id, sizeof c.id, pads[k].guid);
    c.instance = pads[k].instance_id;
    c.connected = true;
    const char* name = pads[k].name[0] && strcmp(pads[k].name, "Gamepad") != 0 ? pads[k].name : "Controller";
    int same = 0;
    for (int j = 0; j < k; ++j) same += strcmp(pads[j].guid, pads[k].guid) == 0;
    if (same)
      snprintf(c.label, sizeof c.label, "%.56s (%d)", name, same + 1);
    else
      text_copy(c.label, sizeof c.label, name);
  }
  return n;
}

void input_source_menu(ZivoModel* m, int p) {
  // Menu order: None, then Keyboard (split into Keyboard + Mouse and Keyboard for player 1 when
  // mouse support is gated on), then the gamepad candidates.
  const ZivoHostSettings& s = m->settings;
  if (ImGui::Selectable(zivo_tr("None"), s.input_source[p] == 0)) zivo_set_player_input_source(m, p, 0, 0, nullptr, nullptr);
  zivo_record_item("source None");
  if (p == 0 && m->gate_mouse) {
    if (ImGui::Selectable(zivo_tr("Keyboard + Mouse"), s.input_source[0] == 1 && s.mouse_enabled)) zivo_set_player1_keyboard(m, true);
    zivo_record_item("source Keyboard + Mouse");
    if (ImGui::Selectable(zivo_tr("Keyboard"), s.input_source[0] == 1 && !s.mouse_enabled)) zivo_set_player1_keyboard(m, false);
    zivo_record_item("source Keyboard");
  } else {
    if (ImGui::Selectable(zivo_tr("Keyboard"), s.input_source[p] == 1)) zivo_set_player_input_source(m, p, 1, 0, nullptr, nullptr);
    zivo_record_item("source Keyboard");
  }
  int count = 0;
  const ZivoPadInfo* pads = zivo_pad_list(&count);
  Candidate list[32];
  bool psx = profile_is(m, "psx");
  int n = psx ? psx_candidates(m, p, pads, count, list) : pad_candidates(pads, count, list);
  int visible = zivo_visible_player_count(m);
  for (int k = 0; k < n; ++k) {
    const Candidate& c = list[k];
    // psx devices are told apart by their GUID text, other pads by the connected instance.
    auto uses = [&](int j) {
      if (s.input_source[j] != 2) return false;
      // For connected non-psx pads, pad_number stores the instance id plus one, so 0 means no pad.
      // Disconnected devices and all psx devices are compared by device_id instead.
      if (!psx && c.connected) return s.pad_number[j] == (int32_t)c.instance + 1;
      return strcmp(s.device_id[j], c.id) == 0;
    };
    bool mine = uses(p);
    bool other = false;
    // A device held by any other visible player is drawn disabled, so two players cannot pick the
    // same pad.
    for (int j = 0; j < visible; ++j)
      if (j != p && uses(j)) other = true;
    ImGui::PushID(k);
    if (other) ImGui::BeginDisabled();
    char text[96];
    if (c.connected)
      text_copy(text, sizeof text, c.label);
    else
      snprintf(text, sizeof text, "%s %s", c.label, zivo_tr("(disconnected)"));
    if (ImGui::Selectable(text, mine)) {
      // After the source is set, the family hooks and the label refresh take the player number as
      // 1-based (p + 1).
      zivo_set_player_input_source(m, p, 2, (int32_t)c.instance, c.label, c.id);
      if (psx) zivo_binds_psx_pad_chosen(m, p);
      if (profile_is(m, "snes")) zivo_binds_snes_pad_chosen(m, p + 1);
      zivo_binds_refresh_labels(m, p + 1);
    }
    if (other) ImGui::EndDisabled();
    char item[128];
    snprintf(item, sizeof item, "%s%s", text, other ? " (disabled)" : "");
    record("source ", item);
    ImGui::PopID();
  }
  // With no candidates at all, a disabled placeholder line tells the user that no gamepad is
  // connected.
  if (n == 0) {
    ImGui::BeginDisabled();
    ImGui::Selectable(zivo_tr("(no gamepad connected)"), false);
    ImGui::EndDisabled();
  }
}

void source_combo(ZivoModel* m, int p, const char* id, float width) {
  char preview[80];
  // The preview is the current source label and is recorded every frame, whether or not the combo
  // is open.
  zivo_input_source_label(m, p, preview, sizeof preview);
  ImGui::SetNextItemWidth(width);
  bool open = ImGui::BeginCombo(id, preview);
  record("source: ", preview);
  if (open) {
    input_source_menu(m, p);
    ImGui::EndCombo();
  }
}

void player_tabs(ZivoModel* m, const ZivoTheme* t, int n) {
  // Each tab takes an equal share of the width, minus the 4-pixel gaps, capped at 120. For
  // example, 400 pixels and 4 tabs give (400 - 12) / 4 = 97.
  float w = std::min(120.0f, (ImGui::GetContentRegionAvail().x - (float)(n - 1) * 4) / (float)n);
  for (int i = 0; i < n; ++i) {
    if (i) ImGui::SameLine(0, 4);
    bool sel = i == g_selected_tab;
    int pushed = 4;
    if (sel) {
      accent_button_colours(t);
    } else {
      ImGui::PushStyleColor(ImGuiCol_Button, colour(t, kThemeControl));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(t, kThemeControlHover));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(t, kThemeAccent));
      // An unassigned player's tab label is drawn dim.
      ImGui::PushStyleColor(ImGuiCol_Text, colour(t, m->settings.input_source[i] ? kThemeText : kThemeTextDim));
    }
    char label[48];
    // The ### part keeps each tab's ImGui id fixed while the translated word changes.
    snprintf(label, sizeof label, "%s %d###ptab%d", zivo_tr("PLAYER"), i + 1, i);
    if (ImGui::Button(label, ImVec2(w, 30))) g_selected_tab = i;
    ImGui::PopStyleColor(pushed);
    char name[24];
    snprintf(name, sizeof name, "tab %d", i + 1);
    zivo_record_item(name);
  }
}

}  // namespace

// ---- the controller pak --------------------------------------------------------------------

// The theme of the page drawing a player heading.
static const ZivoTheme* g_heading_theme;

int zivo_pak_kind(const ZivoModel* m, int p) {
  // Players outside the input player count always report 0 (None).
  if (p < 0 || p >= zivo_input_player_count(m)) return 0;
  int32_t sw = m->settings.tpak_switch[p];
  // A positive switch forces Transfer Pak on and a negative one forces None. A zero switch defers
  // to whether a cart path is set.
  return sw > 0 || (sw == 0 && m->settings.tpak_cart_path[p][0]) ? 1 : 0;
}

void zivo_player_heading(int player, const char* text) {
  char heading[96];
  snprintf(heading, sizeof heading, "%s %d - %s", zivo_tr("PLAYER"), player + 1, zivo_tr(text));
  // Only the ASCII bytes a to z are upper-cased, so UTF-8 sequences in translated text pass
  // through unchanged.
  for (char* c = heading; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
  ImVec2 at = ImGui::GetCursorScreenPos();
  float font = ImGui::GetFontSize();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Falls back to the style's text colour when no page has set a heading theme.
  ImU32 c = g_heading_theme ? ImGui::GetColorU32(colour(g_heading_theme, kThemeHighlight)) : ImGui::GetColorU32(ImGuiCol_Text);
  dl->AddRectFilled(ImVec2(at.x, at.y + 0.12f * font), ImVec2(at.x + 3, at.y + 0.9f * font), c, 1.5f);
  float x = at.x + 10;
  for (const char* ch = heading; *ch;) {
    const char* next = ch + 1;
    while (*next && ((unsigned char)*next & 0xC0) == 0x80) ++next;  // one UTF-8 character at a time
    dl->AddText(ImVec2(x, at.y), c, ch, next);
    // Each character advances by its own width plus 2.2 pixels of letter spacing, and the Dummy
    // below reserves exactly the width that was drawn.
    x += ImGui::CalcTextSize(ch, next).x + 2.2f;
    ch = next;
  }
  ImGui::Dummy(ImVec2(x - at.x, font));
  ImGui::Spacing();
  zivo_record_item(heading);
}

void zivo_pak_kind_combo(ZivoModel* m, int p, float width) {
  static const char* const kKinds[2] = {"None", "Transfer Pak"};
  int kind = zivo_pak_kind(m, p);
  ImGui::PushID("pak");
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##pakkind", zivo_tr(kKinds[kind]))) {
    for (int k = 0; k < 2; ++k) {
      // Choosing the kind already in use does nothing; only a change calls zivo_tpak_toggle, which
      // flips between the two kinds.
      if (ImGui::Selectable(zivo_tr(kKinds[k]), kind == k) && k != kind) zivo_tpak_toggle(m, p);
      char item[48];
      snprintf(item, sizeof item, "pak item %s", kKinds[k]);
      zivo_record_item(item);
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  char label[48];
  // Both the items and the summary are recorded with the untranslated kind names.
  snprintf(label, sizeof label, "pak %d: %s", p + 1, kKinds[kind]);
  zivo_record_item(label);
}

void zivo_pak_panel(ZivoModel* m, const ZivoTheme* t, int p, float width) {
  if (zivo_pak_kind(m, p) != 1) return;  // "None" has no panel
  char id[16];
  // The outer child is transparent and sets the panel's width; the inner bordered child draws the
  // visible frame.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  snprintf(id, sizeof id, "pk%d", p);
  zivo_begin_growing_child(id, width, false);
  ImGui::PopStyleColor();
  snprintf(id, sizeof id, "pak%d", p);
  zivo_begin_growing_child(id, 0, true);
  // Set before the heading so that zivo_player_heading draws it in this page's highlight colour.
  g_heading_theme = t;
  zivo_player_heading(p, "Transfer Pak");
  zivo_tpak_panel(m, t, p);
  zivo_end_growing_child();
  zivo_end_growing_child();
}

namespace {

void player_card(ZivoModel* m, const ZivoTheme* t, int p, float width) {
  char id[16];
  snprintf(id, sizeof id, "player%d", p);
  zivo_begin_growing_child(id, width, true);
  char heading[48];
  snprintf(heading, sizeof heading, "%s %d", zivo_tr("PLAYER"), p + 1);
  zivo_section_header(heading);
  // No pad pictures ship: the picture's box stays empty unless the assets folder holds one.
  float avail = ImGui::GetContentRegionAvail().x;
  // Centres the 120-pixel picture box and never shifts it left when the card is narrower.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 120) / 2));
  if (const ZivoTexture* pad = zivo_pad_picture())
    zivo_image_fit(pad, 120, 78);
  else
    ImGui::Dummy(ImVec2(120, 78));
  ImGui::Dummy(ImVec2(0, 6));
  // Kind buttons appear on the card only when kinds are gated on and come from the profile.
  if (m->gate_controller_kinds && m->controller_kinds_from_profile) {
    zivo_controller_kind_buttons(m, t, p, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, 6));
  }
  source_combo(m, p, "##src", ImGui::GetContentRegionAvail().x);
  ImGui::Dummy(ImVec2(0, 4));
  // The Configure button and the status marker each take half of the row, less the 8-pixel gap
  // between them.
  float half = (ImGui::GetContentRegionAvail().x - 8) / 2;
  if (ImGui::Button(zivo_tr("Configure"), ImVec2(half, 32))) zivo_open_controller_config(m, p);
  zivo_record_item("Configure");
  ImGui::SameLine(0, 8);
  bool on = m->settings.input_source[p] != 0;
  const char* word = zivo_tr(on ? "connected" : "not assigned");
  ImVec2 at = ImGui::GetCursorScreenPos();
  float text_w = ImGui::CalcTextSize(word).x;
  // Centres the dot (10 pixels), its 8-pixel gap and the word inside that half. cy sits at 16,
  // half of the 32-pixel row height.
  float x = at.x + std::max(0.0f, (half - (10 + 8 + text_w)) / 2);
  float cy = at.y + 16;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImU32 c = ImGui::GetColorU32(colour(t, on ? kThemeOk : kThemeTextDim));
  if (on)
    dl->AddCircleFilled(ImVec2(x + 5, cy), 5, c);
  else
    dl->AddCircle(ImVec2(x + 5, cy), 5, c, 0, 1.5f);
  dl->AddText(ImVec2(x + 18, cy - ImGui::GetFontSize() / 2), c, word);
  // Reserves the half-width area that the draw-list marker used, so the layout advances past it.
  ImGui::Dummy(ImVec2(half, 32));
  record("state: ", on ? "connected" : "not assigned");
  if (p < zivo_input_player_count(m)) {
    ImGui::Dummy(ImVec2(0, 6));
    zivo_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
  }
  zivo_end_growing_child();
}

void label_row(const ZivoTheme* t, const char* label) {
  // Aligns the dim label with framed widgets, then leaves the theme's gap before the widget on the
  // same line.
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr(label));
  ImGui::SameLine(0, t->metrics[2]);
}

void rename_modal(ZivoModel* m, int p) {
  // Opens the popup once, centred on the viewport, when the flag is raised and the popup is not
  // already open.
  if (g_snes_rename_open && !ImGui::IsPopupOpen("Rename Controller")) {
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup("Rename Controller");
  }
  if (!ImGui::BeginPopupModal("Rename Controller", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(zivo_tr("Display name for this controller:"));
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText("##snes_rename_pad", g_snes_rename, sizeof g_snes_rename, ImGuiInputTextFlags_EnterReturnsTrue);
  zivo_record_item("##snes_rename_pad");
  ImGui::Spacing();
  const ZivoModalKey key = zivo_modal_key();  // Enter in the field is the field's own
  // Either the Cancel button or the modal's cancel key clears the flag, and the popup then closes
  // below in this same frame.
  if (ImGui::Button(zivo_tr("Cancel"), ImVec2(120, 0)) || key == kZivoModalKeyCancel) g_snes_rename_open = false;
  zivo_record_item("Cancel rename");
  ImGui::SameLine();
  bool empty = !g_snes_rename[0];
  if (empty) ImGui::BeginDisabled();
  bool ok = ImGui::Button(zivo_tr("OK"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  zivo_record_item("OK rename");
  // Accepting by the button, by Enter in the field or by the modal's accept key renames the pad,
  // but only while the name is not empty.
  if ((ok || enter || key == kZivoModalKeyAccept) && !empty) {
    zivo_binds_snes_pad_rename(m, p + 1, g_snes_rename);
    g_snes_rename_open = false;
  }
  if (!g_snes_rename_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void source_section(ZivoModel* m, const ZivoTheme* t, int p) {
  char heading[64];
  snprintf(heading, sizeof heading, "%s %d", zivo_tr("CONTROLLER - PLAYER"), p + 1);
  ImGui::TextColored(colour(t, kThemeHighlight), "%s", heading);
  ImGui::Spacing();
  label_row(t, "Input source");
  source_combo(m, p, "##csrc", 200);
  if (profile_is(m, "snes")) {
    // The snes profile buttons are enabled only for a gamepad source that has a device id.
    bool enabled = m->settings.input_source[p] == 2 && m->settings.device_id[p][0];
    ImGui::SameLine();
    // Each button moves to a new line when it would overrun the window's content edge.
    if (ImGui::GetCursorPosX() + zivo_button_width(zivo_tr("Save Profile"), 0) > ImGui::GetWindowContentRegionMax().x)
      ImGui::NewLine();
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::Button(zivo_tr("Save Profile"))) zivo_binds_snes_profile_save(m, p + 1);
    if (enabled && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr("Store this controller's mapping, name and deadzone so it comes back next time it is selected"));
    zivo_record_item(enabled ? "Save Profile" : "Save Profile (disabled)");
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() + zivo_button_width(zivo_tr("Rename"), 0) > ImGui::GetWindowContentRegionMax().x)
      ImGui::NewLine();
    if (ImGui::Button(zivo_tr("Rename"))) {
      text_copy(g_snes_rename, sizeof g_snes_rename, m->players[p].pad_display_name);
      g_snes_rename_open = true;
    }
    zivo_record_item(enabled ? "Rename" : "Rename (disabled)");
    // Right-aligned on this line, or on the next where this one has no room left for it.
    float delete_width = zivo_button_width(zivo_tr("Delete Profile"), 130);
    float right = ImGui::GetWindowContentRegionMax().x - delete_width;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() > right) ImGui::NewLine();
    // The cursor moves right only when there is room; otherwise the button stays where it already
    // is.
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    if (ImGui::Button(zivo_tr("Delete Profile"), ImVec2(delete_width, 0))) zivo_binds_snes_profile_delete(m, p + 1);
    if (enabled && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", zivo_tr("Forget this controller's saved profile. The mapping in use is not changed."));
    zivo_record_item(enabled ? "Delete Profile" : "Delete Profile (disabled)");
    if (!enabled) ImGui::EndDisabled();
    rename_modal(m, p);
  }
  // The n64 and psx rows follow here. For other profiles the call draws nothing.
  zivo_family_profile_rows(m, t, p);
  label_row(t, "Deadzone");
  int dz = m->settings.deadzone_percent[p];
  // The slider spans 0 to 50 while the value is at most 50, otherwise 0 to 100. For example, 30
  // gives 0..50 and 70 gives 0..100, so a large value set elsewhere stays reachable.
  int top = dz <= 50 ? 50 : 100;
  ImGui::SetNextItemWidth(240);
  if (ImGui::SliderInt("##dz", &dz, 0, top, "%d%%", ImGuiSliderFlags_AlwaysClamp)) zivo_set_deadzone(m, p, dz);
  char dz_label[24];
  snprintf(dz_label, sizeof dz_label, "deadzone 0..%d", top);
  zivo_record_item(dz_label);
}

void mouse_section(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("MOUSE"));
  zivo_record_item("section MOUSE");
  ZivoHostSettings& s = m->settings;
  label_row(t, "Sensitivity");
  float sens = s.mouse_sensitivity;
  ImGui::SetNextItemWidth(200);
  // The slider's range matches the clamp in zivo_set_mouse_sensitivity.
  if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) zivo_set_mouse_sensitivity(m, sens);
  bool ix = s.mouse_invert_x != 0, iy = s.mouse_invert_y != 0;
  if (ImGui::Checkbox(zivo_tr("Invert X"), &ix)) zivo_toggle_mouse_invert_x(m);
  if (ImGui::Checkbox(zivo_tr("Invert Y"), &iy)) zivo_toggle_mouse_invert_y(m);
  static const char* const kRows[3] = {"Left click", "Right click", "Middle click"};
  // Each click maps to a profile button index or -1. With no profile there are no buttons, so
  // every preview reads None.
  int buttons = m->profile ? m->profile->button_count : 0;
  for (int b = 0; b < 3; ++b) {
    ImGui::PushID(b);
    label_row(t, kRows[b]);
    int bound = s.mouse_click[b];
    // A stored index outside the profile's buttons is shown as None.
    const char* preview = bound >= 0 && bound < buttons ? m->profile->buttons[bound].name : zivo_tr("None");
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##mbtn", preview)) {
      if (ImGui::Selectable(zivo_tr("None"), bound < 0)) zivo_set_mouse_button(m, b, -1);
      for (int r = 0; r < buttons; ++r)
        if (ImGui::Selectable(m->profile->buttons[r].name, bound == r)) zivo_set_mouse_button(m, b, r);
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
}

void motion_section(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("MOTION"));
  zivo_record_item("section MOTION");
  label_row(t, "Gyro sensitivity");
  float sens = m->settings.gyro_sensitivity;
  ImGui::SetNextItemWidth(200);
  if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) zivo_set_gyro_sensitivity(m, sens);
  int count = 0;
  const ZivoPadInfo* pads = zivo_pad_list(&count);
  // The motion meter always follows player 1's pad, and the reading is 0 when that pad has no
  // gyro.
  const ZivoPadInfo* e = zivo_player_pad_entry(m, 0, pads, count);
  float reading = e && e->has_gyro ? e->gyro_rate : 0.0f;
  float out = zivo_gyro_meter_output(reading, m->settings.gyro_sensitivity);
  ImGui::Spacing();
  ImGui::TextUnformatted(e ? (e->has_gyro ? e->name : zivo_tr("Selected controller has no gyro sensor"))
                           : zivo_tr("No gyro controller detected"));
  float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26;
  ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + h);
  ImGui::InvisibleButton("##gyro_meter", ImVec2(w, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto col = [&](int role) { return ImGui::GetColorU32(colour(t, role)); };
  // The meter is a track of at most 360 pixels with a thick centre line and thin ticks at ±20 %
  // and ±40 % of its width.
  dl->AddRectFilled(a, b, col(kThemeControl), t->metrics[4]);
  dl->AddRect(a, b, col(kThemeBorder), t->metrics[4], 0, 1);
  float cx = a.x + w / 2;
  for (int k = -2; k <= 2; ++k)
    dl->AddLine(ImVec2(cx + k * w * 0.2f, a.y + 7), ImVec2(cx + k * w * 0.2f, b.y - 7), col(k ? kThemeBorder : kThemeTextDim),
                k ? 1.0f : 2.0f);
  // Full output reaches the track's edge. For example, an output of 768 on a 360-pixel track puts
  // the needle 90 pixels right of centre.
  float nx = cx + w * (out / 1536) * 0.5f;
  // The accent bar spans from the centre to the needle and is drawn only for a non-zero output.
  // The needle is drawn in the ok colour when a gyro is present and the warn colour otherwise.
  if (out != 0) dl->AddRectFilled(ImVec2(std::min(cx, nx), a.y + 9), ImVec2(std::max(cx, nx), b.y - 9), col(kThemeAccent), 3);
  dl->AddLine(ImVec2(nx, a.y + 3), ImVec2(nx, b.y - 3), col(e && e->has_gyro ? kThemeOk : kThemeWarn), 3);
  ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", out, reading);
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, kThemeTextDim));
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(
      zivo_tr("A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback."));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void binding_table(ZivoModel* m, const ZivoTheme* t, int p) {
  // In raw mode (any profile but psx), each row has one key code and one pad code from settings.
  // Otherwise the labels come from the player's bindings, with up to keys_per_button key slots,
  // never fewer than one.
  bool raw = m->gate_raw_codes && !profile_is(m, "psx");
  int keys = raw ? 1 : std::max(1, m->profile ? m->profile->keys_per_button : 1);
  bool pads = pad_mode(m, p);
  // Labels are refreshed every frame before they are measured and drawn.
  zivo_binds_refresh_all_labels(m);
  bool any_pad = raw || binds_pads(m);
  char heading[64];
  snprintf(heading, sizeof heading, zivo_tr(any_pad ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d"), p + 1);
  ImGui::TextColored(colour(t, kThemeHighlight), "%s", heading);
  zivo_record_item(heading);
  ImGui::Spacing();
  int r = zivo_player_button_count(m, p);
  float w = 70;
  // The name column is at least 70 pixels, or the longest row name plus 20.
  for (int i = 0; i < r; ++i) w = std::max(w, ImGui::CalcTextSize(row_name(m, i)).x + 20);
  const PlayerInput& in = m->players[p];
  // Every key or pad button is as wide as the longest text it may show (its binding, "(unbound)"
  // or the capture prompt), so that each is read whole; a column holds the name and its buttons.
  const bool pad_column = pads && keys == 1;
  // The minimum button width is 118 pixels for two key slots and 160 for a single button.
  float bw = zivo_button_width(pad_column ? "[ press a button... ]" : "[ press a key... ]", keys >= 2 ? 118 : 160);
  bw = std::max(bw, zivo_button_width("(unbound)", 0));
  char text[96];
  for (int i = 0; i < r; ++i) {
    if (pad_column) {
      if (raw) zivo_pad_binding_label(m->settings.pad_codes[p][i], text, sizeof text);
      bw = std::max(bw, zivo_button_width(raw ? text : in.pad_labels[i], 0));
    } else if (raw) {
      int sc = m->settings.key_codes[p][i];
      // Scancodes outside SDL's range measure as empty text.
      const char* n = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
      bw = std::max(bw, zivo_button_width(n ? n : "", 0));
    } else {
      bw = std::max(bw, zivo_button_width(in.key_labels[i], 0));
      if (keys >= 2) bw = std::max(bw, zivo_button_width(in.key_labels_alt[i], 0));
    }
  }
  // This is one cell's content width. For example, with w = 70 and bw = 120, two slots give 70 +
  // 120 + 6 + 120 = 316.
  float c = keys >= 2 ? w + bw + 6 + bw : w + bw;
  int cols, rows;
  const int* index;
  // As many columns as the card has room for; a fixed order keeps at most its own count.
  int fit = clampi((int)(ImGui::GetContentRegionAvail().x / (c + 16 + ImGui::GetStyle().CellPadding.x * 2)), 1, 4);
  bool fixed = layout_of(m, &cols, &rows, &index) && cols * rows == r;
  int columns = fixed ? std::min(cols, fit) : fit;
  // A fixed order rounds the cells up to full columns, and cell_row marks the extra cells -1.
  // Otherwise there is one cell per row, in row order.
  int cells = fixed ? columns * ((r + columns - 1) / columns) : r;
  // Assist captures do not highlight the table.
  bool listening = m->capture_active && !m->capture_assist;
  if (r > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int k = 0; k < columns; ++k) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, c + 16);
    for (int pos = 0; pos < cells; ++pos) {
      int row = cell_row(m, pos, r, columns);
      ImGui::TableNextColumn();
      // TableNextColumn has already advanced, so an empty trailing cell keeps the grid aligned.
      if (row < 0) continue;
      ImGui::PushID(row);
      const char* name = row_name(m, row);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(colour(t, kThemeTextDim), "%s", name);
      ImGui::SameLine(0, std::max(6.0f, w - ImGui::CalcTextSize(name).x));
      const char* shown;
      bool here;
      if (pads && keys == 1) {
        ImGui::PushID("pad");
        // capture_armed marks a pad capture, so only the pad column lights up for it; key captures
        // check for its absence.
        here = listening && m->capture_armed && m->capture_button == row;
        if (raw) {
          zivo_pad_binding_label(m->settings.pad_codes[p][row], text, sizeof text);
          shown = text;
        } else {
          shown = in.pad_labels[row][0] ? in.pad_labels[row] : "(unbound)";
        }
        if (here) shown = "[ press a button... ]";
        if (here) accent_button_colours(t);
        if (ImGui::Button(shown, ImVec2(bw, 0))) zivo_capture_pad_begin(m, row);
        if (here) ImGui::PopStyleColor(4);
        ImGui::PopID();
      } else if (keys >= 2) {
        // Primary and alternate keys side by side.
        shown = in.key_labels[row][0] ? in.key_labels[row] : "(unbound)";
        for (int slot = 0; slot < 2; ++slot) {
          const char* text_of = slot ? (in.key_labels_alt[row][0] ? in.key_labels_alt[row] : "(unbound)") : shown;
          bool at = listening && !m->capture_armed && m->capture_button == row && m->capture_slot == slot;
          if (at) text_of = "[ press a key... ]";
          if (slot) ImGui::SameLine(0, 6);
          ImGui::PushID(slot);
          if (at) accent_button_colours(t);
          if (ImGui::Button(text_of, ImVec2(bw, 0))) zivo_capture_key_slot_begin(m, row, slot);
          if (at) ImGui::PopStyleColor(4);
          ImGui::PopID();
          char slot_label[128];
          snprintf(slot_label, sizeof slot_label, "bind %s %d = %s", name, slot, text_of);
          zivo_record_item(slot_label);
        }
      } else {
        here = listening && !m->capture_armed && m->capture_button == row;
        if (raw) {
          int sc = m->settings.key_codes[p][row];
          const char* n = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
          text_copy(text, sizeof text, n && *n ? n : "(unbound)");
          shown = text;
        } else {
          shown = in.key_labels[row][0] ? in.key_labels[row] : "(unbound)";
        }
        if (here) shown = "[ press a key... ]";
        if (here) accent_button_colours(t);
        if (ImGui::Button(shown, ImVec2(bw, 0))) zivo_capture_key_begin(m, row);
        if (here) ImGui::PopStyleColor(4);
      }
      char label[128];
      snprintf(label, sizeof label, "bind %s = %s", name, shown);
      zivo_record_item(label);
      // Each binding is recorded twice: once with its shown value and once by name alone.
      snprintf(label, sizeof label, "bind %s", name);
      zivo_record_item(label);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  // Auto-map: one run per player, a capture per row in table order.
  bool running = g_auto_next >= 0 && g_auto_player == p;
  // Each frame, auto-map handles at most one step, and only while no capture is listening.
  if (running) {
    bool capture = zivo_capture_listening(m);
    // Escape cancels the run only between captures, because a capture that is listening handles
    // Esc itself.
    if (!capture && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
      g_auto_next = g_auto_player = -1;
      running = false;
    } else if (!capture && !pad_busy(m, p)) {
      if (g_auto_next < r) {
        // Rows follow the table's reading order from row_at, so on snes the run goes down each
        // column in turn.
        int row = row_at(m, g_auto_next, r);
        if (pads)
          zivo_capture_pad_begin(m, row);
        else
          zivo_capture_key_begin(m, row);
        ++g_auto_next;
      } else {
        g_auto_next = g_auto_player = -1;
        running = false;
      }
    }
  }
  if (running) {
    if (ImGui::Button(zivo_tr("Cancel Auto Map"))) g_auto_next = g_auto_player = -1;
    zivo_record_item("Cancel Auto Map");
  } else {
    if (ImGui::Button(zivo_tr("Auto Map All"))) {
      g_auto_next = 0;
      g_auto_player = p;
    }
    zivo_record_item("Auto Map All");
  }
  ImGui::SameLine();
  if (ImGui::Button(zivo_tr("Reset to Defaults"))) {
    if (raw)
      zivo_raw_codes_reset(m, p);
    else
      zivo_binds_reset_player(m, p + 1);
  }
  zivo_record_item("Reset to Defaults");
  char status[128] = "";
  int role = kThemeWarn;
  // This message shows only between pad captures, while the controller still reports input.
  if (running && pads && !zivo_capture_listening(m) && pad_busy(m, p)) {
    snprintf(status, sizeof status, "%s", zivo_tr("Auto Map - release the controller to continue"));
  } else if (running) {
    // g_auto_next was already advanced when the capture started, so the row being captured is one
    // behind. For example, with g_auto_next at 3, "3/12" names the row at position 2. Before the
    // first step, position 0 is shown.
    int at = g_auto_next - 1;
    int row = row_at(m, at >= 0 && at < r ? at : 0, r);
    snprintf(status, sizeof status, zivo_tr("Auto Map %d/%d - press %s%s"), g_auto_next, r, row_name(m, row),
             pads ? zivo_tr(" on the controller") : "");
    role = kThemeAccent;
  } else if (zivo_capture_listening(m)) {
    snprintf(status, sizeof status, "%s", zivo_tr("Listening... (Esc cancels, Backspace unbinds)"));
  }
  if (status[0]) {
    ImGui::TextColored(colour(t, role), "%s", status);
    record("status: ", status);
  }
}

void zapper_section(ZivoModel* m, const ZivoTheme* t) {
  ImGui::TextColored(colour(t, kThemeAccent), "%s", zivo_tr("ZAPPER (LIGHT GUN)"));
  zivo_record_item("section ZAPPER");
  ImGui::Spacing();
  ImGui::TextColored(colour(t, kThemeTextDim), "%s", zivo_tr("The mouse is the Zapper: move to aim, left-click to fire."));
  ImGui::Dummy(ImVec2(0, 4));
  bool mouse = m->zapper_mouse_on, crosshair = m->zapper_crosshair_on;
  if (ImGui::Checkbox(zivo_tr("Mouse acts as the Zapper"), &mouse)) zivo_toggle_zapper_mouse(m);
  zivo_record_item("Mouse acts as the Zapper");
  if (ImGui::Checkbox(zivo_tr("Show crosshair (hides the OS cursor)"), &crosshair)) zivo_toggle_zapper_crosshair(m);
  zivo_record_item("Show crosshair (hides the OS cursor)");
}

void zapper_store(ZivoModel* m) {
  // In raw mode the flags go to settings as 1 or -1; otherwise they are written to keybinds.ini
  // through the NES binds service.
  if (m->gate_raw_codes) {
    m->settings.zapper_mouse = m->zapper_mouse_on ? 1 : -1;
    m->settings.zapper_crosshair = m->zapper_crosshair_on ? 1 : -1;
  } else {
    zivo_binds_nes_zapper_set(zivo_binds_file_path("keybinds.ini"), m->zapper_mouse_on, m->zapper_crosshair_on);
  }
}

}  // namespace

void zivo_toggle_zapper_mouse(ZivoModel* m) {
  // Without the zapper gate, the toggle changes nothing and stores nothing.
  if (!m->gate_zapper) return;
  m->zapper_mouse_on = !m->zapper_mouse_on;
  zapper_store(m);
}

void zivo_toggle_zapper_crosshair(ZivoModel* m) {
  if (!m->gate_zapper) return;
  m->zapper_crosshair_on = !m->zapper_crosshair_on;
  zapper_store(m);
}

// ---- queries and setters -------------------------------------------------------------------

int zivo_visible_player_count(const ZivoModel* m) {
  // player_count is clamped to 1..8, and psx without the multitap shows at most 2 players.
  int n = m->player_count <= 0 ? 1 : m->player_count > 8 ? 8 : m->player_count;
  if (n >= 3 && profile_is(m, "psx") && !m->settings.multitap) n = 2;
  return n;
}

void zivo_input_source_label(const ZivoModel* m, int p, char* out, size_t capacity) {
  p = clampi(p, 0, 7);
  // Both the player and the source are clamped, so bad settings still produce a label.
  int source = clampi(m->settings.input_source[p], 0, 2);
  const char* text = "None";
  if (source == 2) {
    const char* name = m->players[p].pad_display_name;
    // A gamepad shows its display name, unless that name is empty or the generic "Gamepad". It
    // then falls back to the device id, and finally to "Gamepad".
    if (name[0] && strcmp(name, "Gamepad") != 0)
      text = name;
    else
      text = m->settings.device_id[p][0] ? m->settings.device_id[p] : "Gamepad";
  } else if (source == 1) {
    text = p == 0 && m->gate_mouse && m->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
  }
  // Device names are used as they are; only the fixed words go through zivo_tr.
  snprintf(out, capacity, "%s", source == 2 ? text : zivo_tr(text));
}

void zivo_open_controller_config(ZivoModel* m, int player) {
  zivo_set_screen(m, 2);
  // The player is clamped to the 8 settings slots.
  m->controller_player = clampi(player, 0, 7);
}

void zivo_set_deadzone(ZivoModel* m, int p, int value) { m->settings.deadzone_percent[clampi(p, 0, 7)] = clampi(value, 0, 100); }
void zivo_set_mouse_sensitivity(ZivoModel* m, float v) { m->settings.mouse_sensitivity = std::min(0.5f, std::max(0.01f, v)); }
void zivo_set_gyro_sensitivity(ZivoModel* m, float v) {
  if (m->gate_gyro) m->settings.gyro_sensitivity = std::min(4.0f, std::max(0.25f, v));
}
void zivo_set_mouse_button(ZivoModel* m, int button, int row) {
  // A button index outside 0..2 is ignored, and any negative row is stored as -1.
  if (button >= 0 && button <= 2) m->settings.mouse_click[button] = row < 0 ? -1 : row;
}
void zivo_toggle_mouse_invert_x(ZivoModel* m) { m->settings.mouse_invert_x = !m->settings.mouse_invert_x; }
void zivo_toggle_mouse_invert_y(ZivoModel* m) { m->settings.mouse_invert_y = !m->settings.mouse_invert_y; }

void zivo_set_player1_keyboard(ZivoModel* m, bool with_mouse) {
  // Only player 1 can take keyboard with the mouse, and only when mouse support is gated on.
  if (!m->gate_mouse) return;
  ZivoHostSettings& s = m->settings;
  s.input_source[0] = 1;
  // All pad identity fields are cleared, so zivo_player_pad_entry finds no pad for player 1
  // afterwards.
  s.pad_number[0] = 0;
  m->players[0].pad_instance = 0;
  m->players[0].pad_display_name[0] = 0;
  s.device_id[0][0] = 0;
  // Without profile kinds, the kind is set to 2, from the fallback kinds the kind buttons offer.
  if (m->gate_controller_kinds && !(m->profile && m->profile->controller_kind_count > 0)) s.controller_kind[0] = 2;
  s.mouse_enabled = with_mouse ? 1 : 0;
}

float zivo_gyro_meter_output(float reading, float sensitivity) {
  // The sign is inverted and the value is scaled by 128 and the sensitivity, then clamped to
  // ±1536. For example, 2 rad/s at 1.0 gives -256, while 10 rad/s at 4.0 gives -5120, clamped to
  // -1536.
  float v = -reading * 128 * sensitivity;
  return v < -1536 ? -1536 : v > 1536 ? 1536 : v;
}

const ZivoPadInfo* zivo_player_pad_entry(const ZivoModel* m, int p, const ZivoPadInfo* pads, int count) {
  p = clampi(p, 0, 7);
  if (m->settings.input_source[p] != 2 || !pads) return nullptr;
  // Matches either the stored instance id plus one or the stored GUID. The first pad in list order
  // that matches is returned.
  for (int k = 0; k < count; ++k)
    if ((m->settings.pad_number[p] && (int32_t)pads[k].instance_id + 1 == m->settings.pad_number[p]) ||
        (m->settings.device_id[p][0] && strcmp(pads[k].guid, m->settings.device_id[p]) == 0))
      return &pads[k];
  return nullptr;
}

void zivo_auto_map_state(int* next, int* player) {
  // A null output pointer is skipped.
  if (next) *next = g_auto_next;
  if (player) *player = g_auto_player;
}

// ---- the two faces -------------------------------------------------------------------------

void zivo_controller_card(ZivoModel* m, const ZivoTheme* t) {
  // The card shows nothing when the tpak gate is set.
  if (m->gate_tpak) return;
  int n = clampi(zivo_visible_player_count(m), 1, 8);
  if (g_selected_tab < 0 || g_selected_tab >= n) g_selected_tab = 0;
  if (n > 1) {
    player_tabs(m, t, n);
    ImGui::Dummy(ImVec2(0, t->metrics[1]));
  }
  int p = g_selected_tab;
  float w = ImGui::GetContentRegionAvail().x;
  float g = t->metrics[2];
  bool input_player = p < zivo_input_player_count(m);
  // The pak panel sits beside the card when the width holds two cards and the gap (600 pixels plus
  // the gap), and below it otherwise.
  bool side = input_player && w >= g + 600;
  bool panel = input_player && zivo_pak_kind(m, p) == 1;
  float card_w = side ? (w - g) / 2 : w;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // The outer child narrows to one card's width only when the panel sits beside it.
  zivo_begin_growing_child("pc", side && panel ? card_w : w, false);
  ImGui::PopStyleColor();
  player_card(m, t, p, card_w);
  zivo_end_growing_child();
  if (!panel) return;
  if (side)
    ImGui::SameLine(0, g);
  else
    ImGui::Dummy(ImVec2(0, g));
  zivo_pak_panel(m, t, p, card_w);
}

void zivo_controller_config_page(ZivoModel* m, const ZivoTheme* t) {
  // The player is clamped, and PushID keeps each player's widget ids apart.
  int p = clampi(m->controller_player, 0, 7);
  // A psx gamepad with a device id but no display name triggers a refresh of the psx pad names
  // before the source label is drawn.
  if (profile_is(m, "psx") && m->settings.input_source[p] == 2 && m->settings.device_id[p][0] &&
      !m->players[p].pad_display_name[0])
    zivo_binds_psx_pad_names_refresh(m);
  ImGui::PushID(p);
  zivo_begin_growing_child("cfg_src", 0, true);
  source_section(m, t, p);
  zivo_end_growing_child();
  // The pak section appears only for players within the input player count.
  if (p < zivo_input_player_count(m)) {
    zivo_begin_growing_child("cfg_pak", 0, true);
    zivo_section_header(zivo_tr("CONTROLLER PAK"));
    zivo_record_item("section CONTROLLER PAK");
    zivo_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
    if (zivo_pak_kind(m, p) == 1) {
      ImGui::Dummy(ImVec2(0, 8));
      zivo_tpak_panel(m, t, p);
    }
    zivo_end_growing_child();
  }
  // The mouse section appears for keyboard sources only, and motion and camera only for player 1.
  if (m->gate_mouse && m->settings.input_source[p] == 1) {
    zivo_begin_growing_child("cfg_mouse", 0, true);
    mouse_section(m, t);
    zivo_end_growing_child();
  }
  if (p == 0 && m->gate_gyro) {
    zivo_begin_growing_child("cfg_motion", 0, true);
    motion_section(m, t);
    zivo_end_growing_child();
  }
  if (p == 0 && zivo_camera_section_shown(m)) {
    zivo_begin_growing_child("cfg_camera", 0, true);
    zivo_camera_section(m, t);
    zivo_end_growing_child();
  }
  // Hiding the bindings also hides the zapper section.
  if (!m->hide_bindings) {
    zivo_begin_growing_child("cfg_binds", 0, true);
    if (profile_is(m, "psx"))
      zivo_psx_binding_tables(m, t, p);
    else
      binding_table(m, t, p);
    zivo_end_growing_child();
    if (m->gate_zapper) {
      zivo_begin_growing_child("cfg_zapper", 0, true);
      zapper_section(m, t);
      zivo_end_growing_child();
    }
  }
  if (m->assist_count > 0) {
    zivo_begin_growing_child("cfg_assist_binds", 0, true);
    zivo_assist_shortcuts_section(m, t);
    zivo_end_growing_child();
  }
  ImGui::PopID();
}
