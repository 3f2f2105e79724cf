/*
 * Draws and edits the options a mod provider exposes for its features and packages. Each row picks
 * an editor by option type (checkbox, choice combo, text, key/mouse binding, or integer slider or
 * field) and writes a changed value as text into a 128-byte buffer. That text goes to the
 * provider's setter, and a refusal is reported through zivo_mod_change_refused. A panel may call a
 * *_option_rows_begin function first so its rows share label and control columns, and then must
 * call zivo_mod_option_rows_end. Editing state is file-global and main-thread only: the text being
 * typed, integer drafts per widget, and a pending binding capture. The capture is filled by
 * zivo_mod_binding_capture_event from the SDL loop and taken by the binding editor on its next
 * draw.
 */
#include "launcher/ui/mod_options.h"

#include "launcher/core/entry.h"
#include "launcher/core/jobs.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Editing state shared by every row (main thread only).
char g_text_buffer[128];
// The ImGui ID of the text field being typed in, 0 when none. While it matches,
// zivo_mod_text_editor stops refilling the shared g_text_buffer from the option's value, so only
// one text field can be edited at a time.
ImGuiID g_text_editing = 0;
// An integer control's draft value and the option text it was seeded from; a different text from
// the provider reseeds the draft.
struct IntegerEdit {
  int64_t value;
  std::string from;
};
// Keyed by each integer control's ImGui ID; an entry is made the first time that control is drawn.
std::map<ImGuiID, IntegerEdit>& integer_edits() {
  static std::map<ImGuiID, IntegerEdit> edits;
  return edits;
}
// The binding slot waiting for input. WIDGET 0 means no capture; SLOT is 0 to 2; FRAME is the last
// frame its editor drew; WHEEL says whether wheel input may be taken. CAPTURED holds the input
// text left by zivo_mod_binding_capture_event.
struct BindingCapture {
  ImGuiID widget = 0;
  int slot = 0;
  int frame = 0;
  bool wheel = false;
  std::string captured;
};
BindingCapture g_capture;

// The columns every option row of one panel shares while a panel lays its rows out
// (zivo_mod_*_option_rows_begin): where the controls start, and whether the labels sit beside
// them or above.
struct OptionColumns {
  bool set = false;
  bool beside = false;
  float at = 0;
};
OptionColumns g_columns;

// TEXT with line breaks put in so that no line is wider than WIDTH: lines break at blanks; a word
// longer than a line breaks after a folder separator (a slash or a backslash), so that a file
// name is never cut inside (ImGui's own wrapping also breaks after a '.'); only a piece still too
// long for a line of its own is cut where the line ends.
std::string wrap_at_words(const char* text, float width) {
  std::string out;
  float line = 0;
  // Runs of blanks collapse to one and leading blanks are dropped; each newline in TEXT starts a
  // new line.
  const float blank = ImGui::CalcTextSize(" ").x;
  auto size = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
  auto new_line = [&] {
    out += '\n';
    line = 0;
  };
  // Puts one piece (no blanks in it) at the end of the current line, cutting it only when it is
  // too long for a line of its own.
  auto place = [&](const std::string& piece) {
    float w = size(piece);
    if (line > 0 && line + w > width) new_line();
    // After any needed break, a piece that fits is kept whole; only one wider than a whole line is
    // spread over as many lines as its characters need.
    if (w <= width || line > 0) {
      out += piece;
      line += w;
      return;
    }
    for (size_t i = 0; i < piece.size();) {
      // Continuation bytes have the form 10xxxxxx, so a cut never falls inside a multibyte
      // character.
      size_t n = 1;
      while (i + n < piece.size() && (piece[i + n] & 0xC0) == 0x80) ++n;  // one UTF-8 character
      std::string ch = piece.substr(i, n);
      float cw = size(ch);
      if (line > 0 && line + cw > width) new_line();
      out += ch;
      line += cw;
      i += n;
    }
  };
  for (const char* at = text; *at;) {
    if (*at == '\n') {
      new_line();
      ++at;
      continue;
    }
    if (*at == ' ') {
      ++at;
      continue;
    }
    const char* end = at;
    while (*end && *end != ' ' && *end != '\n') ++end;
    std::string word(at, end);
    float w = size(word);
    // A word joins the current line with one blank when it fits: width 100, blank 5, a line at 60
    // and a 30-wide word give 95.
    if (line > 0 && line + blank + w <= width) {
      out += ' ';
      out += word;
      line += blank + w;
    } else {
      if (line > 0) new_line();
      if (w <= width) {
        out += word;
        line = w;
      } else {
        // Pieces that end with a folder separator, as many on a line as fit.
        size_t from = 0;
        // A long path such as "C:/games/disc.bin" goes out as "C:/", "games/" and "disc.bin",
        // placed with no blanks between them.
        while (from < word.size()) {
          size_t sep = word.find_first_of("/\\", from);
          size_t to = sep == std::string::npos ? word.size() : sep + 1;
          place(word.substr(from, to - from));
          from = to;
        }
      }
    }
    at = end;
  }
  return out;
}

void set_failure_status(ZivoModel* m) { zivo_mod_change_refused(m); }

// Shown only for options with a description, and also over disabled (read-only) controls; wrapped
// at 420 pixels.
void tooltip_for(const ProviderOptionInfo* o) {
  if (!o->description[0] || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
  ImGui::TextUnformatted(o->description);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// A combo of width W showing PREVIEW whole: on one line as ImGui's own when it fits, otherwise in
// a frame as tall as the preview wrapped to the room left of the arrow. True while the list is
// open (end it with EndCombo).
bool choice_combo(const char* id_text, const char* preview, float w) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float arrow = ImGui::GetFrameHeight();
  float room = w - arrow - style.FramePadding.x * 2;
  ImGui::SetNextItemWidth(w);
  // A preview that fits uses ImGui's own combo unchanged.
  if (ImGui::CalcTextSize(preview).x <= room) return ImGui::BeginCombo(id_text, preview);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // A collapsed or hidden window draws nothing.
  if (window->SkipItems) return false;
  const ImGuiID id = window->GetID(id_text);
  const std::string lines = wrap_at_words(preview, room);
  ImVec2 text = ImGui::CalcTextSize(lines.c_str());
  const ImVec2 at = window->DC.CursorPos;
  // The frame is as tall as the wrapped preview plus the vertical padding on both sides.
  const ImRect bb(at, ImVec2(at.x + w, at.y + text.y + style.FramePadding.y * 2));
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id)) return false;
  bool hovered = false, held = false;
  bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  // The popup ID is built the way ImGui's own combo builds it, so BeginComboPopup and EndCombo
  // treat this control like a normal combo.
  const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, id);
  bool popup_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  // A click, or a keyboard or pad activation, opens the list.
  if ((pressed || g.NavActivateId == id) && !popup_open) {
    ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
    popup_open = true;
  }
  // The value area stops one frame height short of the right edge, leaving a square for the arrow.
  const float value_x2 = std::max(bb.Min.x, bb.Max.x - arrow);
  ImGui::RenderNavHighlight(bb, id);
  window->DrawList->AddRectFilled(bb.Min, ImVec2(value_x2, bb.Max.y),
                                  ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                                  style.FrameRounding, ImDrawFlags_RoundCornersLeft);
  window->DrawList->AddRectFilled(ImVec2(value_x2, bb.Min.y), bb.Max,
                                  ImGui::GetColorU32(popup_open || hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                                  style.FrameRounding, ImDrawFlags_RoundCornersRight);
  ImGui::RenderArrow(window->DrawList, ImVec2(value_x2 + style.FramePadding.y, bb.Min.y + style.FramePadding.y),
                     ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 1.0f);
  ImGui::RenderFrameBorder(bb.Min, bb.Max, style.FrameRounding);
  ImGui::RenderText(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y), lines.c_str(), nullptr,
                    false);
  if (!popup_open) return false;
  // Places the list under the frame; a true result must be ended with EndCombo.
  return ImGui::BeginComboPopup(popup_id, bb, ImGuiComboFlags_None);
}

// The width a choice row's combo wants: as wide as its longest value, so that the chosen one is
// read whole, and at least 230. PREVIEW (when given) gets the chosen value's label.
template <typename ChoiceGet>
float combo_want(const ProviderOptionInfo* o, ChoiceGet choice, std::string* preview = nullptr) {
  std::string shown_value = o->value;
  float widest = 0;
  for (int i = 0; i < o->choice_count; ++i) {
    ProviderChoiceInfo c;
    memset(&c, 0, sizeof c);
    if (!choice(i, &c)) continue;
    const char* shown = c.label[0] ? c.label : c.value;
    widest = std::max(widest, ImGui::CalcTextSize(shown).x);
    // The first choice whose value matches names the preview; with no match the raw value is
    // shown.
    if (strcmp(c.value, o->value) == 0 && shown_value == o->value) shown_value = shown;
  }
  widest = std::max(widest, ImGui::CalcTextSize(shown_value.c_str()).x);
  if (preview) *preview = shown_value;
  // Example: widest label 300, padding 4 each side and frame height 19 give ceil(300 + 8 + 19) =
  // 327. With those sizes, any widest text under 203 ends at the 230 floor.
  return std::max(230.0f, std::ceil(widest + ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFrameHeight()));
}

// The width the control of a row that takes the label column wants, or 0 for the kinds that lay
// out their own label (a checkbox, an input binding).
template <typename ChoiceGet>
float row_want(const ProviderOptionInfo* o, ChoiceGet choice) {
  // Types 0 (checkbox) and 4 (binding) draw their own labels, and type 1 measures its choices.
  // Every other type is a text or integer control at 230.
  switch (o->type) {
    case 0:
    case 4:
      return 0;
    case 1:
      return combo_want(o, choice);
    default:
      return 230;
  }
}

// Sets the columns of the panel whose rows follow from their widest label and widest control:
// every control starts 260 pixels in, or earlier (but never over a label) when the widest would
// not fit there. The labels sit beside the controls when the panel is at least 490 wide, every
// label fits in 240 and the controls keep at least 230 (a wider value wraps inside its combo);
// otherwise every label is above its control.
void columns_for(float widest_label, float widest_want) {
  float free_w = ImGui::GetContentRegionAvail().x;
  g_columns.set = true;
  // Example: 600 free, widest label 150 and widest control 400 give at = min(260, max(170, 200)) =
  // 200. Beside holds since 600 ≥ 490, 150 ≤ 240 and 600 − 200 = 400 ≥ 230.
  g_columns.at = std::min(260.0f, std::max(widest_label + 20, free_w - widest_want));
  g_columns.beside = free_w >= 490 && widest_label <= 240 && free_w - g_columns.at >= 230;
}

// The columns of a panel of COUNT option rows: GET fills row I's option, CHOICE one of its
// choices by index.
template <typename OptionGet, typename ChoiceGet>
void option_rows_begin(int count, OptionGet get, ChoiceGet choice) {
  float label = 0, want = 0;
  for (int i = 0; i < count; ++i) {
    ProviderOptionInfo o;
    memset(&o, 0, sizeof o);
    if (!get(i, &o)) continue;
    // Binds the current option so CHOICE receives it with each index.
    float w = row_want(&o, [&](int k, ProviderChoiceInfo* c) { return choice(o, k, c); });
    // Checkbox and binding rows widen neither the label column nor the control column.
    if (w <= 0) continue;
    label = std::max(label, ImGui::CalcTextSize(o.label).x);
    want = std::max(want, w);
  }
  columns_for(label, want);
}

// The kinds every row shares; CHOICE fills one choice record by index.
template <typename ChoiceGet>
bool edit_value(const ProviderOptionInfo* o, char out[128], bool audio, ChoiceGet choice) {
  // OUT is written only when this returns true; the callers seed it with the current value.
  switch (o->type) {
    case 0: {
      // Only the exact text "true" reads as ticked; the box writes back "true" or "false".
      bool on = strcmp(o->value, "true") == 0;
      if (ImGui::Checkbox(o->label, &on)) {
        snprintf(out, 128, "%s", on ? "true" : "false");
        return true;
      }
      return false;
    }
    case 1: {
      std::string preview;
      // The label takes its column first, and the returned width for the combo is at most what the
      // longest choice wants.
      float w = zivo_mod_option_label(o->label, combo_want(o, choice, &preview));
      bool changed = false;
      bool open = choice_combo("##choice", preview.c_str(), w);
      // One record per combo under the option's label; each choice is also recorded while the list
      // is open.
      zivo_record_item(("option:" + std::string(o->label)).c_str());
      if (open) {
        for (int i = 0; i < o->choice_count; ++i) {
          ProviderChoiceInfo c;
          memset(&c, 0, sizeof c);
          if (!choice(i, &c)) continue;
          bool selected = strcmp(c.value, o->value) == 0;
          ImGui::PushID(i);
          bool picked = ImGui::Selectable(c.label, selected);
          zivo_record_item(("choice:" + std::string(c.label)).c_str());
          if (picked) {
            snprintf(out, 128, "%s", c.value);
            changed = true;
          }
          // Keyboard and pad navigation start on the chosen value when the list opens.
          if (selected) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      return changed;
    }
    case 3:
      return zivo_mod_text_editor(o, out);
    case 4:
      return zivo_mod_binding_editor(o, out);
    // Every other type, type 2 included, is edited as an integer.
    default:
      return zivo_mod_integer_editor(o, out, audio);
  }
}

}  // namespace

// Empty or missing text, text the number does not fill to its end, and values out of long long
// range all read as MIN; the rest is clamped into [MIN, MAX]. So "12abc" gives MIN, and "500" with
// MAX 180 gives 180.
int64_t zivo_mod_integer_value(const char* text, int64_t min, int64_t max) {
  errno = 0;
  char* end = nullptr;
  long long v = text && *text ? strtoll(text, &end, 10) : 0;
  int64_t value = (!text || !*text || errno == ERANGE || (end && *end)) ? min : (int64_t)v;
  if (value > max) value = max;
  if (value < min) value = min;
  return value;
}

// Clamps, then rounds down onto the grid MIN + k × STEP: MIN 20, STEP 5 and 47 give 47 − (27 mod
// 5) = 45. The difference is taken unsigned so a very wide range does not overflow. A STEP below 1
// counts as 1.
int64_t zivo_mod_integer_on_grid(int64_t value, int64_t min, int64_t max, int64_t step) {
  if (step < 1) step = 1;
  if (value > max) value = max;
  if (value < min) value = min;
  return value - (int64_t)(((uint64_t)value - (uint64_t)min) % (uint64_t)step);
}

// Counts the tens in SCALE by repeated division: 1 gives 0, 100 gives 2 and 1000 gives 3.
int zivo_mod_scale_decimals(int64_t scale) {
  int n = 0;
  for (; scale > 1; scale /= 10) ++n;
  return n;
}

// Drops trailing "none" slots but keeps slot 0. {"key:4", "none", "none"} gives "key:4", and
// {"none", "none", "mouse:1"} gives "none,none,mouse:1".
std::string zivo_mod_binding_join(const std::string slots[3]) {
  int last = 2;
  while (last > 0 && slots[last] == "none") --last;
  std::string out = slots[0];
  for (int i = 1; i <= last; ++i) out += "," + slots[i];
  return out;
}

// Turns a stored binding into its button text; anything not recognised is shown as stored.
std::string zivo_mod_binding_label(const std::string& s) {
  if (s.empty() || s == "none") return "Add...";
  if (s == "wheel:up") return "Wheel up";
  if (s == "wheel:down") return "Wheel down";
  if (s.rfind("mouse:", 0) == 0) {
    static const char* const kNames[] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
    int n = atoi(s.c_str() + 6);
    // Only a single digit 1 to 5 names a mouse button, so "mouse:12" stays raw.
    if (n >= 1 && n <= 5 && s.size() == 7) return kNames[n - 1];
  }
  if (s.rfind("key:", 0) == 0) {
    char* end = nullptr;
    long n = strtol(s.c_str() + 4, &end, 10);
    // Text that is entirely a scancode from 1 to 511 takes SDL's key name.
    if (end && !*end && n >= 1 && n <= 511) return SDL_GetScancodeName((SDL_Scancode)n);
  }
  return s;
}

// Writes LABEL beside or above the control, then sets the next item's width to WANT, cut to the
// room left and never under 1, and returns that width.
float zivo_mod_option_label(const char* label, float want) {
  float free_w = ImGui::GetContentRegionAvail().x;
  float start = ImGui::GetCursorPosX();
  float label_w = ImGui::CalcTextSize(label).x;
  // Beside the label, 260 pixels in; a control too wide for that starts earlier so that it keeps
  // its whole width, as long as the label still fits before it. Otherwise the label takes a line
  // of its own.
  float at = free_w - 260 >= std::min(want, free_w) ? 260 : free_w - want;
  // Example: 600 free and want 230 keep the control at 260. 500 free and want 300 give 500 − 300 =
  // 200, and the label sits beside only if it is at most 180 wide.
  bool beside = free_w >= 490 && label_w <= 240 && label_w + 20 <= at;
  // Inside a panel that laid out its rows, every row takes the panel's columns.
  if (g_columns.set) at = g_columns.at, beside = g_columns.beside;
  if (beside) {
    ImGui::PushTextWrapPos(start + at - 20);
    ImGui::TextWrapped("%s", label);
    ImGui::PopTextWrapPos();
    ImGui::SameLine(start + at);
  } else {
    ImGui::TextWrapped("%s", label);
  }
  // The width is measured after the label, so it is the room left on the control's line.
  float w = ImGui::GetContentRegionAvail().x;
  w = w > want ? want : (w < 1 ? 1 : w);
  ImGui::SetNextItemWidth(w);
  return w;
}

// Draws an integer option's label and one control: the audio buffer slider, a plain slider, a
// scaled decimal slider or a stepping field. A draft value is committed to OUT, snapped to the
// option's grid, only when editing ends.
bool zivo_mod_integer_editor(const ProviderOptionInfo* o, char out[128], bool audio) {
  zivo_mod_option_label(o->label);
  int64_t value = zivo_mod_integer_value(o->value, o->min, o->max);
  // The low-latency audio target (20 to 180 in steps of 5) uses the shared audio buffer slider,
  // and every change it reports is written at once.
  if (audio && o->min == 20 && o->max == 180 && o->step == 5) {
    int v = (int)value;
    if (!zivo_audio_buffer_slider("##audio_buffer", &v)) return false;
    snprintf(out, 128, "%d", v);
    return true;
  }
  ImGuiID id = ImGui::GetID("##integer");
  IntegerEdit& edit = integer_edits()[id];
  // A new value from the provider replaces any draft left from earlier editing.
  if (edit.from != o->value) {
    edit.value = value;
    edit.from = o->value;
  }
  int64_t step = o->step > 1 ? o->step : 1;
  bool changed = false;
  bool step_field = true;
  if (o->slider && o->display_scale < 2) {
    // ImGui's 64-bit slider takes only ranges within half the type's span, so a wider range falls
    // back to the stepping field.
    if (o->min >= -(int64_t(1) << 62) && o->max <= (int64_t(1) << 62) - 1) {
      changed = ImGui::SliderScalar("##integer", ImGuiDataType_S64, &edit.value, &o->min, &o->max, "%lld");
      step_field = false;
    }
  } else if (o->slider) {
    const int64_t limit = (int64_t(1) << 53) - 1;
    // Bounds within 2^53 − 1 keep every integer in range exact as a double.
    if (o->min >= -limit && o->max <= limit) {
      double scale = (double)o->display_scale;
      double lo = o->min / scale, hi = o->max / scale, v = edit.value / scale;
      char format[16];
      snprintf(format, sizeof format, "%%.%df", zivo_mod_scale_decimals(o->display_scale));
      if (ImGui::SliderScalar("##integer", ImGuiDataType_Double, &v, &lo, &hi, format, ImGuiSliderFlags_AlwaysClamp)) {
        // Scaled back and rounded to the nearest integer.
        edit.value = (int64_t)std::llround(v * scale);
        changed = true;
      }
      step_field = false;
    }
  }
  if (step_field) changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &edit.value, &step, nullptr, "%lld");
  char record[200];
  snprintf(record, sizeof record, "option:%s", o->label);
  zivo_record_item(record);
  // Commits when editing ended after a change, or when a change left the control inactive in the
  // same frame.
  if (!(ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive()))) return false;
  // The committed value is clamped and snapped, then becomes the draft with its text as the new
  // seed, so the next frame does not reseed it.
  int64_t committed = zivo_mod_integer_on_grid(edit.value, o->min, o->max, step);
  snprintf(out, 128, "%lld", (long long)committed);
  edit.value = committed;
  edit.from = out;
  return true;
}

// Text edits go through the shared 128-byte buffer, so a value longer than 127 bytes is cut. The
// text is committed only when the field loses focus after an edit.
bool zivo_mod_text_editor(const ProviderOptionInfo* o, char out[128]) {
  zivo_mod_option_label(o->label);
  ImGuiID id = ImGui::GetID("##text");
  if (g_text_editing != id) snprintf(g_text_buffer, sizeof g_text_buffer, "%s", o->value);
  ImGui::InputText("##text", g_text_buffer, 128);
  if (ImGui::IsItemActivated()) g_text_editing = id;
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    snprintf(out, 128, "%s", g_text_buffer);
    g_text_editing = 0;
    return true;
  }
  // Leaving without an edit releases the buffer, so it refills from the option's value.
  if (ImGui::IsItemDeactivated() && g_text_editing == id) g_text_editing = 0;
  return false;
}

// Shows the label, three slot buttons starting 260 pixels in (this editor ignores panel columns),
// and Reset. Clicking a slot starts a capture for it. The input arrives through
// zivo_mod_binding_capture_event and is written into that slot the next time this editor draws.
bool zivo_mod_binding_editor(const ProviderOptionInfo* o, char out[128]) {
  int frame = ImGui::GetFrameCount();
  // A capture is dropped if its editor was not drawn in the previous frame or the window has no
  // keyboard focus.
  if (g_capture.widget && (frame - g_capture.frame > 1 || !SDL_GetKeyboardFocus())) zivo_mod_binding_capture_clear();
  ImGuiID id = ImGui::GetID("##binding");
  // Splits the stored value into up to three comma-separated slots, empty ones as "none".
  // "key:4,,mouse:1" gives key:4, none, mouse:1, and anything after a third comma is ignored.
  std::string slots[3] = {"none", "none", "none"};
  {
    std::string v = o->value;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
      size_t comma = v.find(',', at);
      slots[i] = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (slots[i].empty()) slots[i] = "none";
      if (comma == std::string::npos) {
        for (int k = i + 1; k < 3; ++k) slots[k] = "none";
        break;
      }
      at = comma + 1;
    }
  }
  bool changed = false;
  // Refreshing FRAME keeps the capture alive while its editor stays on screen.
  if (g_capture.widget == id) {
    g_capture.frame = frame;
    if (!g_capture.captured.empty()) {
      slots[g_capture.slot] = g_capture.captured;
      zivo_mod_binding_capture_clear();
      changed = true;
    }
  }
  ImGui::TextUnformatted(o->label);
  ImGui::SameLine(ImGui::GetWindowContentRegionMin().x + 260);
  for (int i = 0; i < 3; ++i) {
    ImGui::PushID(i);
    bool capturing = g_capture.widget == id && g_capture.slot == i;
    std::string text = capturing ? "Press..." : zivo_mod_binding_label(slots[i]);
    bool pressed = ImGui::Button(text.c_str(), ImVec2(120, 0));
    zivo_record_item(("binding:" + std::string(o->label) + " " + std::to_string(i + 1) + ": " + text).c_str());
    // A click clears any other capture first, so only one slot waits at a time.
    if (pressed) {
      zivo_mod_binding_capture_clear();
      g_capture.widget = id;
      g_capture.slot = i;
      g_capture.wheel = o->wheel_allowed != 0;
      g_capture.frame = frame;
    }
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip(zivo_tr("%s\nClick to rebind; right-click to clear. Escape cancels.%s"), text.c_str(),
                        o->wheel_allowed ? zivo_tr(" Wheel input is allowed.") : "");
      // Right-click clears the slot, except while that slot is waiting for input.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !capturing) {
        slots[i] = "none";
        changed = true;
      }
    }
    ImGui::PopID();
    ImGui::SameLine();
  }
  // Reset writes the option's default and returns at once, discarding other slot changes from this
  // frame.
  if (ImGui::SmallButton(zivo_tr("Reset"))) {
    zivo_mod_binding_capture_clear();
    snprintf(out, 128, "%s", o->default_value);
    return true;
  }
  if (!changed) return false;
  snprintf(out, 128, "%s", zivo_mod_binding_join(slots).c_str());
  return true;
}

void zivo_mod_binding_capture_clear() { g_capture = BindingCapture{}; }

// Fed every SDL event. While a capture waits it swallows key and mouse input (returning true) so
// the press does not reach the rest of the UI; other events pass on.
bool zivo_mod_binding_capture_event(const SDL_Event* e) {
  if (!g_capture.widget || !e) return false;
  switch (e->type) {
    case SDL_KEYDOWN: {
      // Key repeats are passed on, so holding a key neither rebinds nor is swallowed.
      if (e->key.repeat) return false;
      // 27 is SDL's Escape key code; it cancels the capture.
      if (e->key.keysym.sym == 27) {
        zivo_mod_binding_capture_clear();
      } else {
        int code = (int)e->key.keysym.scancode;
        if (code >= 1 && code <= 511) g_capture.captured = "key:" + std::to_string(code);
      }
      return true;
    }
    // Releases are swallowed so the release of the captured input does not reach the UI either.
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP:
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e->button.button >= 1 && e->button.button <= 5) g_capture.captured = "mouse:" + std::to_string(e->button.button);
      return true;
    case SDL_MOUSEWHEEL: {
      if (g_capture.wheel && e->wheel.y != 0) {
        // With a flipped wheel the sign is reversed, so the stored direction matches the user's
        // motion. Wheel events are swallowed even when wheel input is not allowed.
        int amount = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        g_capture.captured = amount > 0 ? "wheel:up" : "wheel:down";
      }
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The feature's diagnostics about this option (key "option:" and its id), drawn in the warning
// colour beside the control when the row has room, else under it.
void option_notes(const LauncherProvider* p, const ProviderFeatureInfo* f, const ProviderOptionInfo* o) {
  if (!p || !p->diagnostic_count || !p->diagnostic_get) return;
  int n = p->diagnostic_count(p->user_data, f->package_id, f->feature_id);
  std::string key = std::string("option:") + o->id;
  // The control's left edge in window coordinates, scroll included, so a note moved to a new line
  // can start under it.
  float control_x = ImGui::GetItemRectMin().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
  for (int i = 0; i < n; ++i) {
    ProviderDiagnosticInfo d;
    memset(&d, 0, sizeof d);
    // Only diagnostics whose key is "option:" plus this option's id belong here.
    if (!p->diagnostic_get(p->user_data, f->package_id, f->feature_id, i, &d) || key != d.key) continue;
    ImGui::SameLine();
    // With less than 240 pixels left on the line, the note moves under the control.
    if (ImGui::GetContentRegionAvail().x < 240) {
      ImGui::NewLine();
      ImGui::SetCursorPosX(control_x);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, zivo_theme_colour(zivo_active_theme(), kThemeWarn));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(d.message);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    zivo_record_item((std::string("note:") + d.message).c_str());
  }
}

}  // namespace

// Draws one feature option row. OUT starts as the current value, and read-only options are drawn
// disabled and never sent. A change the provider refuses, or cannot take for lack of a setter,
// sets the refusal status.
void zivo_mod_draw_option(ZivoModel* m, const ProviderFeatureInfo* f, const ProviderOptionInfo* o) {
  const LauncherProvider* p = m->mods;
  ImGui::PushID(o->id);
  char out[128];
  snprintf(out, sizeof out, "%s", o->value);
  ImGui::BeginDisabled(o->read_only != 0);
  // Only the low-latency audio feature's target_ms option gets the audio slider.
  bool audio = strcmp(f->package_id, "psx.audio.low-latency") == 0 && strcmp(f->feature_id, "low-latency-audio") == 0 &&
               strcmp(o->id, "target_ms") == 0;
  bool changed = edit_value(o, out, audio, [&](int i, ProviderChoiceInfo* c) {
    return p && p->feature_choice_get && p->feature_choice_get(p->user_data, f->package_id, f->feature_id, o->id, i, c);
  });
  ImGui::EndDisabled();
  // Drawn after EndDisabled; the tooltip still shows over a disabled control.
  tooltip_for(o);
  option_notes(p, f, o);
  if (changed && !o->read_only &&
      !(p && p->feature_set_option && p->feature_set_option(p->user_data, f->package_id, f->feature_id, o->id, out)))
    set_failure_status(m);
  ImGui::PopID();
}

// The package-level counterpart: no read-only handling, no diagnostics and no audio slider.
void zivo_mod_draw_package_option(ZivoModel* m, const ProviderPackageInfo* pkg, const ProviderOptionInfo* o) {
  const LauncherProvider* p = m->mods;
  ImGui::PushID(o->id);
  char out[128];
  snprintf(out, sizeof out, "%s", o->value);
  bool changed = edit_value(o, out, false, [&](int i, ProviderChoiceInfo* c) {
    return p && p->choice_get && p->choice_get(p->user_data, pkg->id, o->id, i, c);
  });
  tooltip_for(o);
  if (changed && !(p && p->set_option && p->set_option(p->user_data, pkg->id, o->id, out))) set_failure_status(m);
  ImGui::PopID();
}

void zivo_mod_feature_option_rows_begin(ZivoModel* m, const ProviderFeatureInfo* f) {
  const LauncherProvider* p = m->mods;
  // Without an option getter the panel is laid out from no rows, so controls start at 260, or at
  // the panel's width when it is narrower.
  option_rows_begin(
      p && p->feature_option_get ? f->option_count : 0,
      [&](int i, ProviderOptionInfo* o) {
        return p->feature_option_get(p->user_data, f->package_id, f->feature_id, i, o);
      },
      [&](const ProviderOptionInfo& o, int k, ProviderChoiceInfo* c) {
        return p->feature_choice_get && p->feature_choice_get(p->user_data, f->package_id, f->feature_id, o.id, k, c);
      });
}

void zivo_mod_package_option_rows_begin(ZivoModel* m, const ProviderPackageInfo* pkg) {
  const LauncherProvider* p = m->mods;
  option_rows_begin(
      p && p->option_get ? pkg->option_count : 0,
      [&](int i, ProviderOptionInfo* o) { return p->option_get(p->user_data, pkg->id, i, o); },
      [&](const ProviderOptionInfo& o, int k, ProviderChoiceInfo* c) {
        return p->choice_get && p->choice_get(p->user_data, pkg->id, o.id, k, c);
      });
}

// Must follow every rows_begin call; until then each zivo_mod_option_label uses the panel's
// columns.
void zivo_mod_option_rows_end() { g_columns = OptionColumns{}; }

// Both the "directory" and "folder" formats mean a folder picker.
bool zivo_mod_resource_is_folder(const ProviderResourceInfo* r) {
  return strcmp(r->format, "directory") == 0 || strcmp(r->format, "folder") == 0;
}

// Asks the player for a resource's file, filtered by its comma-separated patterns, or for its
// folder. An importing resource starts an import job; any other is set on the provider and
// reported in the status line. DONE gets the path (null when cancelled) and whether the path was
// set, which is false after an import start.
void zivo_mod_request_resource_file(ZivoModel* m, const char* package_id, const char* feature_id,
                                    const ProviderResourceInfo* r, ZivoResourceDone done) {
  const LauncherProvider* p = m->mods;
  if (!p || !p->feature_resource_set_path) return;
  std::vector<std::string> patterns;
  std::string list = r->file_patterns;
  // Empty pieces, as in "*.bin,,*.cue", are dropped.
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    std::string piece = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!piece.empty()) patterns.push_back(piece);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  bool import = r->import_content && p->resource_import;
  std::string package = package_id, feature = feature_id, resource = r->id, label = r->label;
  // Everything the answer needs is captured by value, so it does not depend on R or the caller's
  // strings.
  auto answer = [m, p, package, feature, resource, label, import, done](const char* path) {
    bool ok = false;
    if (path && import) {
      zivo_start_resource_import(m, package.c_str(), feature.c_str(), resource.c_str(), path);
    } else if (path) {
      ok = p->feature_resource_set_path(p->user_data, package.c_str(), feature.c_str(), resource.c_str(), path) != 0;
      if (ok)
        snprintf(m->mods_status, sizeof m->mods_status, zivo_tr("%s verified. Changes apply on PLAY."), label.c_str());
      else
        zivo_mod_change_refused(m);
    }
    if (done) done(path, ok);
  };
  if (zivo_mod_resource_is_folder(r))
    zivo_request_select_folder(m, r->label, answer);
  else
    zivo_request_open_file(m, r->label, patterns, r->file_description[0] ? r->file_description : nullptr, answer);
}

// Walks the feature's resources from FIRST and asks for the first required one with no path yet,
// one request at a time. A verified choice continues from the next index and a cancel writes a
// reminder to the status line. A refused path or an import ends the chain.
void zivo_mod_pick_next_resource(ZivoModel* m, const std::string& package_id, const std::string& feature_id,
                                 int first) {
  const LauncherProvider* p = m->mods;
  if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path) return;
  int n = p->feature_resource_count(p->user_data, package_id.c_str(), feature_id.c_str());
  for (int i = first; i < n; ++i) {
    ProviderResourceInfo r;
    memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user_data, package_id.c_str(), feature_id.c_str(), i, &r)) continue;
    // Optional resources and ones that already have a path are skipped.
    if (!r.required || r.path[0]) continue;
    std::string label = r.label;
    zivo_mod_request_resource_file(m, package_id.c_str(), feature_id.c_str(), &r,
                                   [m, package_id, feature_id, i, label](const char* path, bool ok) {
                                     if (ok)
                                       zivo_mod_pick_next_resource(m, package_id, feature_id, i + 1);
                                     else if (!path)
                                       snprintf(m->mods_status, sizeof m->mods_status,
                                                zivo_tr("%s not selected. Select it under Files before PLAY."),
                                                label.c_str());
                                   });
    return;
  }
}
