// The shortcut and input-option surfaces: the HOTKEYS page, the FAST FORWARD section and the assist
// shortcuts of the controller page, the assist tools screen and the INPUT page.
#include "launcher/core/capture.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"

#include "platform/sdl_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// D lets callers read descriptor fields without a null check. When the model has no descriptor it
// returns kNoOffers, a value-initialised descriptor, so every offer reads as false and every
// pointer as null.
const ZivoDescriptor kNoOffers{};
const ZivoDescriptor& D(const ZivoModel* m) { return m->descriptor ? *m->descriptor : kNoOffers; }

// Index i names hotkey i everywhere in this file: bit i of the visible mask, m->hotkey_labels[i]
// and the capture index. The English text is recorded as the item id and translated only for
// display.
const char* const kHotkeyNames[20] = {
    "Fullscreen",    "Reset",           "Pause",         "Pause (dimmed)",    "Fast-forward",
    "Window bigger", "Window smaller",  "Volume up",     "Volume down",       "FPS readout",
    "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
    "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save",   "Quick load"};

// Joins prefix and label into one recorded item id. snprintf truncates anything past 199
// characters instead of overflowing the buffer.
void record(const char* prefix, const char* label) {
  char text[200];
  snprintf(text, sizeof text, "%s%s", prefix, label);
  zivo_record_item(text);
}

// Checks both the profile and its id for null before comparing, so a model without a profile is
// never psx.
bool psx(const ZivoModel* m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }

// Returns 0 when the descriptor has no names array. Otherwise the count is clamped to 0..8, so the
// table loops never run a negative count or more than eight rows.
int assist_count(const ZivoModel* m) {
  const ZivoDescriptor& d = D(m);
  return d.assist_names ? std::clamp(d.assist_count, 0, 8) : 0;
}

// An empty label means nothing is bound, so the button shows "(unbound)" instead of a blank
// caption.
const char* hotkey_label(const ZivoModel* m, int i) {
  const char* l = m->hotkey_labels[i];
  return l[0] ? l : "(unbound)";
}

// Whether the controller column of the assist tables shows: always but on psx, where player 1 must
// play on a connected gamepad.
bool controller_column(const ZivoModel* m) {
  // Every profile other than psx shows the controller column without checking any device.
  if (!psx(m)) return true;
  const ZivoHostSettings& s = m->settings;
  // Player 1's source must be 2 before any device lookup. hidden_controller_note treats that value
  // as a gamepad source.
  if (s.input_source[0] != 2) return false;
  // Connected: a pad of player 1's instance, or player 1's device id among the pads' ids.
  int count = 0;
  // Pads are listed only when the game-controller subsystem was initialised. Otherwise ids stays
  // null, the loop is skipped and the result is false.
  SDL_JoystickID* ids = SDL_WasInit(SDL_INIT_GAMECONTROLLER) ? SDL_GetJoysticks(&count) : nullptr;
  bool connected = false;
  // The loop stops at the first match. Either test can set connected.
  for (int i = 0; ids && i < count && !connected; ++i) {
    if (ids[i] == m->players[0].pad_instance) connected = true;
    char guid[40];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    // An empty stored device id never matches a GUID string.
    if (s.device_id[0][0] && strcmp(s.device_id[0], guid) == 0) connected = true;
  }
  // Releases the array SDL allocated. ids may be null here when the subsystem was not initialised.
  SDL_free(ids);
  return connected;
}

// Scancode 0 or below is unbound. A positive scancode that SDL names with an empty string also
// shows "(unbound)".
std::string key_caption(int scancode) {
  const char* name = scancode > 0 ? SDL_GetScancodeName((SDL_Scancode)scancode) : "";
  return name && *name ? name : "(unbound)";
}

// On psx, codes 1..999 are single buttons. zivo_assist_chord_note says these fire with Select
// held, so the caption gets a "select + " prefix. For example, code 5 shows as "select + "
// followed by its label. Every other code shows its plain label.
std::string pad_caption(const ZivoModel* m, int code) {
  std::string label = zivo_pad_code_label(code);
  if (psx(m) && code >= 1 && code <= 999) return "select + " + label;
  return label;
}

// Mirrors the two false returns of controller_column. With source 2 the pad is only disconnected;
// otherwise the source itself must change.
void hidden_controller_note(const ZivoModel* m, const ZivoTheme* t) {
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s",
                     zivo_tr(m->settings.input_source[0] == 2
                                 ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                 : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
}

// Drawn only while an assist key or button capture is running, so the Esc/Backspace hint appears
// only when it applies.
void listening_note(const ZivoModel* m, const ZivoTheme* t) {
  if (zivo_capture_assist_active(m))
    ImGui::TextColored(zivo_theme_colour(t, kThemeWarn), "%s", zivo_tr("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

// Any index outside 0..19 yields "?" instead of reading past the table.
const char* zivo_hotkey_name(int index) { return index >= 0 && index < 20 ? kHotkeyNames[index] : "?"; }

// Without a profile the mask is 2047, which sets bits 0 through 10 for the first eleven names.
// gate_solar adds bits 11..13, the three solar entries. An in-game launcher adds bit 16, "Open
// launcher". For example, no profile plus gate_solar gives bits 0..13.
uint32_t zivo_hotkey_visible_mask(const ZivoModel* m) {
  uint32_t mask = m->profile ? m->profile->hotkey_mask : 2047;
  if (m->gate_solar) mask |= 7u << 11;
  if (D(m).ingame_launcher_available) mask |= 1u << 16;
  return mask;
}

// Allows one column per 280 pixels, from 1 to 3. For example, 200 px gives 0, clamped to 1; 700 px
// gives 2; 1000 px gives 3, clamped to 3.
int zivo_hotkey_columns(float width) { return std::clamp((int)(width / 280), 1, 3); }

// Returns the lowest visible index whose label equals this one, or -1. Empty and "(unbound)"
// labels are never duplicates, and hidden hotkeys are ignored.
int zivo_hotkey_duplicate_of(const ZivoModel* m, int index) {
  uint32_t mask = zivo_hotkey_visible_mask(m);
  const char* mine = m->hotkey_labels[index];
  if (!mine[0] || strcmp(mine, "(unbound)") == 0) return -1;
  for (int j = 0; j < 20; ++j)
    if (j != index && (mask & (1u << j)) && strcmp(m->hotkey_labels[j], mine) == 0) return j;
  return -1;
}

void zivo_hotkeys_page(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("HOTKEYS"));
  zivo_record_item("section:HOTKEYS");
  uint32_t mask = zivo_hotkey_visible_mask(m);
  // w is the widest translated visible name. Each name is later padded to w + 16 so all buttons
  // start at one x.
  float w = 0;
  for (int i = 0; i < 20; ++i)
    if (mask & (1u << i)) w = std::max(w, ImGui::CalcTextSize(zivo_tr(kHotkeyNames[i])).x);
  int columns = zivo_hotkey_columns(ImGui::GetContentRegionAvail().x);
  char cols[32];
  // A false BeginTable returns at once, because EndTable may only follow a successful BeginTable.
  // The column record is skipped too.
  if (!ImGui::BeginTable("hk", columns)) return;
  int listening = zivo_capture_listening_hotkey(m);
  for (int i = 0; i < 20; ++i) {
    if (!(mask & (1u << i))) continue;
    ImGui::TableNextColumn();
    ImGui::PushID(i);
    const char* name = zivo_tr(kHotkeyNames[i]);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s", name);
    // The gap is w + 16 minus this name's width. For example, with w = 120 and a 70 px name, the
    // gap is 66 px.
    ImGui::SameLine(0, w + 16 - ImGui::CalcTextSize(name).x);
    bool clicked;
    if (listening == i) {
      ImGui::PushStyleColor(ImGuiCol_Button, zivo_theme_colour(t, kThemeAccent));
      clicked = ImGui::Button(zivo_tr("[ press... ]"), ImVec2(zivo_button_width(zivo_tr("[ press... ]"), 130), 0));
      ImGui::PopStyleColor();
    } else {
      int other = zivo_hotkey_duplicate_of(m, i);
      // The warning colour is pushed only for a duplicate, and popped under the same test so the
      // style stack stays balanced.
      if (other >= 0) ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeWarn));
      clicked = ImGui::Button(hotkey_label(m, i), ImVec2(130, 0));
      if (other >= 0) {
        ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip(zivo_tr("Also assigned to %s"), zivo_tr(kHotkeyNames[other]));
      }
    }
    // Records the untranslated name so the item id does not change with the language.
    record("hotkey:", kHotkeyNames[i]);
    // Starts a capture for this hotkey. While it runs, zivo_capture_listening_hotkey returns i and
    // the accent "[ press... ]" button replaces the label.
    if (clicked) zivo_capture_hotkey(m, i);
    ImGui::PopID();
  }
  ImGui::EndTable();
  snprintf(cols, sizeof cols, "hk columns:%d", columns);
  zivo_record_item(cols);
}

// Non-finite input is dropped. Otherwise the speed is clamped to min/max divided by scale and
// stored as a rounded integer in scale units. For example, with scale 10, min 10 and max 50, an
// input of 2.34 stays in 1..5 and stores lround(23.4) = 23.
void zivo_fast_forward_set_speed(ZivoModel* m, float v) {
  if (!std::isfinite(v)) return;
  float scale = (float)m->fast_forward_scale;
  float lo = m->fast_forward_min / scale, hi = m->fast_forward_max / scale;
  v = std::clamp(v, lo, hi);
  m->settings.fast_forward_speed = (int32_t)std::lround(scale * v);
}

// Stores scale times the multiplier with no clamp. For example, times 3 with scale 10 stores 30.
void zivo_fast_forward_preset(ZivoModel* m, int times) { m->settings.fast_forward_speed = m->fast_forward_scale * times; }

void zivo_fast_forward_section(ZivoModel* m) {
  // A scale below 2 leaves no fractional steps, so the section is skipped.
  // zivo_assist_tools_screen shows an integer slider instead when the scale is 1 or less.
  if (m->fast_forward_scale < 2) return;
  // A titled separator (1.86 has none): the title, then the line.
  ImGui::TextUnformatted(zivo_tr("FAST FORWARD"));
  record("section:", "FAST FORWARD");
  ImGui::Separator();
  float scale = (float)m->fast_forward_scale;
  // v is the speed as a multiplier, so the widgets edit 3.0 rather than a raw 30.
  float v = m->settings.fast_forward_speed / scale;
  float lo = m->fast_forward_min / scale, hi = m->fast_forward_max / scale;
  // The slider and the input box edit the same v. One call to zivo_fast_forward_set_speed then
  // validates and stores it.
  bool changed = false;
  ImGui::SetNextItemWidth(220);
  changed |= ImGui::SliderFloat("##ff_slider", &v, lo, hi, "%.1fx");
  record("ctl:", "ff slider");
  zivo_item_tooltip(zivo_tr("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains "
                            "at the original speed."),
                    false);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  changed |= ImGui::InputFloat(zivo_tr("Speed"), &v, 0.1f, 1.0f, "%.1f");
  record("ctl:", "ff speed");
  zivo_item_tooltip(zivo_tr("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC."), false);
  if (changed) zivo_fast_forward_set_speed(m, v);
  // Presets are 2x through 5x. Their labels, such as "5x", fit the 8-byte buffer.
  for (int n = 2; n <= 5; ++n) {
    ImGui::SameLine();
    char label[8];
    snprintf(label, sizeof label, "%dx", n);
    if (ImGui::Button(label)) zivo_fast_forward_preset(m, n);
    record("ff preset:", label);
    zivo_item_tooltip(zivo_tr("Select this fast-forward speed preset."), false);
  }
  static const char* const kModes[] = {"Hold", "Toggle"};
  // Any stored mode other than 1 is shown as Hold. Choosing an entry always writes 0 or 1.
  int mode = m->settings.fast_forward_mode == 1 ? 1 : 0;
  if (ImGui::BeginCombo(zivo_tr("Shortcut mode"), zivo_tr(kModes[mode]))) {
    for (int i = 0; i < 2; ++i)
      if (ImGui::Selectable(zivo_tr(kModes[i]), i == mode)) m->settings.fast_forward_mode = i;
    ImGui::EndCombo();
  }
  zivo_item_tooltip(zivo_tr("Hold: fast-forward while pressed. Toggle: press once to start and again to stop."), false);
  ImGui::TextWrapped("%s", zivo_tr("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                                   "Fast-forward Toggle always switches on/off independently."));
}

void zivo_assist_chord_note(ZivoModel* m, const ZivoTheme* t) {
  // The note applies only to psx, where single-button codes 1..999 need Select held.
  if (!psx(m)) return;
  for (int i = 0; i < assist_count(m); ++i) {
    int code = m->settings.assist_pad_codes[i];
    // The note is drawn once, as soon as any assist pad code is a single button. It is not drawn
    // once per row.
    if (code >= 1 && code <= 999) {
      ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s",
                         zivo_tr("Single-button shortcuts fire with Select held; capture two buttons together for a "
                                 "chord without Select."));
      return;
    }
  }
}

void zivo_assist_shortcuts_section(ZivoModel* m, const ZivoTheme* t) {
  bool offered = D(m).offers_assist_tools;
  ImGui::TextColored(zivo_theme_colour(t, kThemeHighlight), "%s", zivo_tr(offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
  zivo_record_item(offered ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
  ImGui::SameLine();
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s",
                     zivo_tr(offered ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
  zivo_fast_forward_section(m);
  // Shows or hides the Controller column. The column count passed to BeginTable must match the
  // number of TableSetupColumn calls below.
  bool c = controller_column(m);
  int n = assist_count(m);
  if (ImGui::BeginTable("controller_assist_binds", 2 + (c ? 1 : 0),
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(zivo_tr("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn(zivo_tr("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    if (c) ImGui::TableSetupColumn(zivo_tr("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; ++i) {
      // Each row's ID, with the nested "key" and "pad" IDs, keeps buttons with the same caption
      // distinct. Two "(unbound)" buttons are an example.
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      // assist_names is non-null here, because n is positive only when assist_count found a names
      // array. A null entry shows as an empty name.
      const char* name = D(m).assist_names[i];
      ImGui::TextUnformatted(zivo_tr(name ? name : ""));
      ImGui::TableSetColumnIndex(1);
      ImGui::PushID("key");
      std::string k = zivo_capture_listening_assist(m, i, 0) ? zivo_tr("[ key... ]")
                                                              : key_caption(m->settings.assist_key_codes[i]);
      // A width of -FLT_MIN makes the button fill the rest of its column.
      if (ImGui::Button(k.c_str(), ImVec2(-FLT_MIN, 0))) zivo_capture_assist_key(m, i, 0);
      ImGui::PopID();
      if (c) {
        ImGui::TableSetColumnIndex(2);
        ImGui::PushID("pad");
        std::string p = zivo_capture_listening_assist(m, i, 1) ? zivo_tr("[ button... ]")
                                                                : pad_caption(m, m->settings.assist_pad_codes[i]);
        if (ImGui::Button(p.c_str(), ImVec2(-FLT_MIN, 0))) zivo_capture_assist_key(m, i, 1);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // Exactly one note follows the table. It is the chord hint when controllers show, or the reason
  // they are hidden.
  if (c)
    zivo_assist_chord_note(m, t);
  else
    hidden_controller_note(m, t);
  listening_note(m, t);
}

// Each array is copied only when the descriptor supplies defaults for it. The copy spans the whole
// settings array, so a default array must be at least that long.
void zivo_reset_assist_keys(ZivoModel* m) {
  const ZivoDescriptor& d = D(m);
  if (d.assist_default_keys) memcpy(m->settings.assist_key_codes, d.assist_default_keys, sizeof m->settings.assist_key_codes);
  if (d.assist_default_pads) memcpy(m->settings.assist_pad_codes, d.assist_default_pads, sizeof m->settings.assist_pad_codes);
}

void zivo_assist_controls_table(ZivoModel* m, const ZivoTheme* t, const char* table_id, int row_limit, bool with_reset) {
  int count = assist_count(m);
  // With no assist rows nothing is drawn, not even the heading.
  if (count < 1) return;
  bool offered = D(m).offers_assist_tools;
  ImGui::TextColored(zivo_theme_colour(t, kThemeHighlight), "%s", zivo_tr(offered ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s",
                     zivo_tr(offered ? "Global controls; they only operate while Assist Tools is enabled."
                                     : "Press a controller button or chord."));
  bool c = controller_column(m);
  // row_limit counts only from 1 to count - 1. Anything else shows every row. For example, with
  // count 5, a limit of 3 shows 3 rows, while 0, 5 or 9 shows all 5.
  int n = row_limit >= 1 && row_limit <= count - 1 ? row_limit : count;
  if (ImGui::BeginTable(table_id, 2 + (c ? 1 : 0), ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(zivo_tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
    ImGui::TableSetupColumn(zivo_tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
    if (c) ImGui::TableSetupColumn(zivo_tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; ++i) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      const char* name = D(m).assist_names[i];
      ImGui::TextUnformatted(zivo_tr(name ? name : ""));
      ImGui::TableSetColumnIndex(1);
      ImGui::PushID("key");
      std::string k = zivo_capture_listening_assist(m, i, 0) ? zivo_tr("[ press a key... ]")
                                                              : key_caption(m->settings.assist_key_codes[i]);
      if (ImGui::Button(k.c_str(), ImVec2(170, 0))) zivo_capture_assist_key(m, i, 0);
      ImGui::PopID();
      if (c) {
        ImGui::TableSetColumnIndex(2);
        ImGui::PushID("pad");
        std::string p = zivo_capture_listening_assist(m, i, 1) ? zivo_tr("[ press a button... ]")
                                                                : pad_caption(m, m->settings.assist_pad_codes[i]);
        if (ImGui::Button(p.c_str(), ImVec2(170, 0))) zivo_capture_assist_key(m, i, 1);
        ImGui::PopID();
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (c)
    zivo_assist_chord_note(m, t);
  else
    hidden_controller_note(m, t);
  if (with_reset) {
    // After resetting the settings arrays, each key code is passed through
    // zivo_binds_set_assist_key for all count rows. Pad codes are only copied into the settings.
    if (ImGui::Button(zivo_tr(offered ? "Reset Assist Controls" : "Reset Host Shortcuts"))) {
      zivo_reset_assist_keys(m);
      for (int i = 0; i < count; ++i) zivo_binds_set_assist_key(m, i, m->settings.assist_key_codes[i]);
    }
    record("ctl:", "Reset assist");
  }
  listening_note(m, t);
}

void zivo_assist_tools_screen(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  // Opens a child that must be closed by the zivo_end_growing_child call at the end. No early
  // return sits between the two calls.
  zivo_begin_growing_child("assist_tools_page", 0, true);
  zivo_section_header(zivo_tr("ASSIST TOOLS / CHEATS"));
  zivo_record_item("section:ASSIST TOOLS / CHEATS");
  bool on = m->settings.assist_tools != 0;
  // Settings are written only when the checkbox reports a change, and always as 0 or 1.
  if (ImGui::Checkbox(zivo_tr("Enable Assist Tools / Cheats"), &on)) m->settings.assist_tools = on ? 1 : 0;
  record("ctl:", "Enable Assist Tools / Cheats");
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(t, kThemeTextDim));
  // A missing or empty descriptor text falls back to the generic translated description.
  ImGui::TextWrapped("%s", d.assist_description && *d.assist_description
                               ? zivo_tr(d.assist_description)
                               : zivo_tr("This optional host mode enables game-specific convenience features. The "
                                         "game window should disclose when it is active."));
  ImGui::PopStyleColor();
  // Applies when the scale is 1 or less, so the fractional FAST FORWARD section is skipped. The
  // range must also be non-empty. The slider then writes the raw integer speed directly.
  if (m->fast_forward_scale <= 1 && m->fast_forward_min < m->fast_forward_max) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextColored(zivo_theme_colour(t, kThemeHighlight), "%s", zivo_tr("FAST-FORWARD SPEED"));
    ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s",
                       zivo_tr("Target emulation speed while Fast-forward is held or latched."));
    ImGui::SetNextItemWidth(360);
    ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_speed, m->fast_forward_min,
                     m->fast_forward_max, "%dx");
    record("ctl:", "assist fast-forward speed");
  }
  if (d.offers_assist_table) {
    ImGui::Dummy(ImVec2(0, 8));
    // A row limit of 0 shows every row, with the reset button.
    zivo_assist_controls_table(m, t, "assist_binds", 0, true);
  }
  zivo_end_growing_child();
}

bool zivo_input_page_visible(const ZivoModel* m) {
  // These are the same two conditions under which zivo_input_page draws anything: multitap seats
  // on psx or the virtual stylus.
  return (psx(m) && m->player_count > 2) || D(m).offers_virtual_stylus;
}

void zivo_input_toggle_multitap(ZivoModel* m) {
  m->settings.multitap = m->settings.multitap ? 0 : 1;
  // Turning multitap off moves a controller_player above 1 back to 1.
  if (!m->settings.multitap && m->controller_player > 1) m->controller_player = 1;
}

// Negative means off and any value of 0 or more means on. A toggle writes 1 or -1, so a stored 0
// reads as on and toggles to -1.
void zivo_input_toggle_stylus(ZivoModel* m) { m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1; }

void zivo_input_page(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  zivo_section_header(zivo_tr("INPUT"));
  zivo_record_item("section:INPUT");
  bool drew = false;
  bool seats = psx(m) && m->player_count > 2;
  // Shows a tooltip after the delayed hover test, wrapped to 320 px from the cursor.
  auto tip = [](const char* text) {
    if (zivo_item_hovered_delayed()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
      ImGui::TextUnformatted(zivo_tr(text));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  };
  if (seats) {
    bool on = m->settings.multitap != 0;
    if (ImGui::Checkbox(zivo_tr("Multitap"), &on)) zivo_input_toggle_multitap(m);
    record("ctl:", "Multitap");
    tip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
        "Netplay lobbies with 3 or more players always use multitap.");
    drew = true;
  }
  // With seats, the analog hack row also needs gated controller kinds or a default kind other than
  // 2.
  bool kinds = m->gate_controller_kinds || m->default_controller_kind != 2;
  if (seats && kinds) {
    // A spacer goes only between rows, so the first drawn control has none above it.
    if (drew) ImGui::Dummy(ImVec2(0, t->metrics[1]));
    bool on = m->settings.multitap_analog != 0;
    if (ImGui::Checkbox(zivo_tr("Multitap analog (hack)"), &on)) m->settings.multitap_analog = on ? 1 : 0;
    record("ctl:", "Multitap analog (hack)");
    tip("Allow DualShock sticks on multitap tap seats (not faithful — many titles expect digital taps). Saved to "
        "game.toml / settings. Netplay hosts can enforce this for the lobby.");
    drew = true;
  }
  if (d.offers_virtual_stylus) {
    if (drew) ImGui::Dummy(ImVec2(0, t->metrics[1]));
    bool on = m->settings.virtual_stylus >= 0;
    if (ImGui::Checkbox(zivo_tr("Virtual Stylus"), &on)) zivo_input_toggle_stylus(m);
    record("ctl:", "Virtual Stylus");
  }
}
