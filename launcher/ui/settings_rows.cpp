// The labelled-row helpers of the settings pages and the value cycles of their cycling buttons.
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A null theme falls back to the active theme; gap_of and dim_of supply their own defaults if that
// is null as well.
const ZivoTheme* theme_of(const ZivoTheme* t) { return t ? t : zivo_active_theme(); }
float gap_of(const ZivoTheme* t) {
  t = theme_of(t);
  return t ? t->metrics[2] : 16;
}
ImVec4 dim_of(const ZivoTheme* t) {
  t = theme_of(t);
  return t ? zivo_theme_colour(t, kThemeTextDim) : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
}

// Records "row:<label>" with the untranslated label, cut to 159 characters.
void record_row(const char* label) {
  char text[160];
  snprintf(text, sizeof text, "row:%s", label);
  zivo_record_item(text);
}

struct Help {
  const char* label;
  const char* text;
};
// Looked up by exact match on the untranslated label; the help text is translated only when shown.
const Help kHelp[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync",
     "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

// --- value cycles ---------------------------------------------------------------------------

ZivoHostSettings& S(ZivoModel* m) { return m->settings; }
const ZivoHostSettings& S(const ZivoModel* m) { return m->settings; }

// The next value of a fixed cycle; a value outside it goes to OUTSIDE.
int32_t next_in(int32_t v, std::initializer_list<int32_t> cycle, int32_t outside) {
  const int32_t* b = cycle.begin();
  size_t n = cycle.size();
  for (size_t i = 0; i < n; ++i)
    if (b[i] == v) return b[(i + 1) % n];
  return outside;
}
bool in(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (x == v) return true;
  return false;
}
// COUNT must be positive; a count of 0 would yield -1.
int clamp_index(int v, int count) { return v < 0 ? 0 : (v >= count ? count - 1 : v); }
// A negative value goes to index 1 (or 0 when count is 1). For example, v = 5 with count 3 clamps
// to 2 and wraps to 0.
int next_index(int v, int count) { return v < 0 ? 1 % count : (clamp_index(v, count) + 1) % count; }

void window_size_step(ZivoModel* m) { S(m).window_width = next_in(S(m).window_width, {960, 1280, 1600, 1920}, 1280); }
void window_size_name(const ZivoModel* m, char* out, size_t n) {
  int w = S(m).window_width <= 0 ? 960 : S(m).window_width;
  int a = S(m).display_aspect;
  // The height follows the aspect: 0 or below is 4:3, 1 is 16:9, and anything else is 21:9. For
  // example, 1280 at 16:9 gives 720, and 1920 at 21:9 gives 17280 / 21 = 822 after integer
  // division.
  int h = a <= 0 ? w * 3 / 4 : a == 1 ? w * 9 / 16 : w * 9 / 21;
  snprintf(out, n, "%d \xC3\x97 %d", w, h);
}

void supersampling_step(ZivoModel* m) {
  int v = S(m).supersampling;
  // Cycles 1 → 2 → 3 → 4 → 1; 0 and below step to 2, and values above 4 step to 1, though the
  // caption shows them as 4x.
  S(m).supersampling = v <= 1 ? 2 : v == 2 ? 3 : v == 3 ? 4 : 1;
}
void supersampling_name(const ZivoModel* m, char* out, size_t n) {
  int v = S(m).supersampling;
  if (v <= 1)
    snprintf(out, n, "1x");
  else
    snprintf(out, n, "%dx", v > 4 ? 4 : v);
}

int layout_count(const ZivoModel* m) { return m->screen_layout_count; }
void screen_layout_step(ZivoModel* m) {
  // With no layouts the step does nothing and the caption reads "Default".
  if (layout_count(m) > 0) S(m).screen_layout = next_index(S(m).screen_layout, layout_count(m));
}
void screen_layout_name(const ZivoModel* m, char* out, size_t n) {
  const char* name = "Default";
  if (layout_count(m) > 0 && m->descriptor && m->descriptor->screen_layout_names)
    name = m->descriptor->screen_layout_names[clamp_index(S(m).screen_layout, layout_count(m))];
  snprintf(out, n, "%s", name ? name : "");
}

const char* const kAspectNames[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
bool aspect_locked(const ZivoModel* m) {
  const ZivoDescriptor* d = m->descriptor;
  // Locked only when the title offers an aspect lock, the lock is set and fullscreen is on;
  // stepping then leaves the aspect alone.
  return d && d->offers_aspect_lock && S(m).aspect_lock && S(m).fullscreen != 0;
}
void aspect_step(ZivoModel* m) {
  if (aspect_locked(m)) return;
  // Title-supplied labels are cycled through in full; allowed_aspect_mask applies only to the
  // three built-in ratios.
  if (m->aspect_label_count > 0) {
    S(m).display_aspect = next_index(S(m).display_aspect, m->aspect_label_count);
    return;
  }
  int v = clamp_index(S(m).display_aspect, 3);
  // Forward through the three, stopping at the first one the title allows; 4:3 always is.
  for (int k = 1; k <= 3; ++k) {
    int c = (v + k) % 3;
    // Bit 2 allows 16:9 and bit 4 allows 21:9. For example, from 4:3 with mask 4 the loop skips
    // 16:9 and lands on 21:9; with mask 0 it comes back round to 4:3.
    if (c == 0 || (c == 1 && (m->allowed_aspect_mask & 2)) || (c == 2 && (m->allowed_aspect_mask & 4))) {
      S(m).display_aspect = c;
      return;
    }
  }
}
void aspect_name(const ZivoModel* m, char* out, size_t n) {
  const char* name;
  if (m->aspect_label_count > 0)
    name = m->aspect_labels[clamp_index(S(m).display_aspect, m->aspect_label_count)];
  else
    name = kAspectNames[clamp_index(S(m).display_aspect, 3)];
  snprintf(out, n, "%s", name ? name : "");
}

// A three-state cycle: Nearest (both flags 0) → Linear → Sharp fractional → Nearest. Sharp clears
// the linear flag, so sharp_scaling alone decides the caption.
void scaling_filter_step(ZivoModel* m) {
  ZivoHostSettings& s = S(m);
  if (s.sharp_scaling) {
    s.sharp_scaling = 0;
    s.linear_filter = 0;
  } else if (s.linear_filter) {
    s.sharp_scaling = 1;
    s.linear_filter = 0;
  } else {
    s.linear_filter = 1;
  }
}
void scaling_filter_name(const ZivoModel* m, char* out, size_t n) {
  snprintf(out, n, "%s", S(m).sharp_scaling ? "Sharp fractional" : S(m).linear_filter ? "Linear" : "Nearest");
}

// Returns the position of the stored value in the title's filter list, or -1 when the value is not
// listed.
int texture_match(const ZivoModel* m) {
  for (int i = 0; i < m->texture_filter_count; ++i)
    if (m->texture_filter_values[i] == S(m).texture_filter) return i;
  return -1;
}
void texture_filter_step(ZivoModel* m) {
  if (m->texture_filter_count > 0) {
    int i = texture_match(m);
    // An unlisted stored value steps to the first listed value.
    S(m).texture_filter = m->texture_filter_values[i < 0 ? 0 : (i + 1) % m->texture_filter_count];
  } else {
    // Without a title list, the step toggles between 0 and 1.
    S(m).texture_filter = S(m).texture_filter ? 0 : 1;
  }
}
void texture_filter_name(const ZivoModel* m, char* out, size_t n) {
  if (m->texture_filter_count > 0) {
    int i = texture_match(m);
    const char* const* names = m->descriptor ? m->descriptor->texture_filter_names : nullptr;
    // An unlisted value is captioned with the first name.
    const char* name = names ? names[i < 0 ? 0 : i] : nullptr;
    snprintf(out, n, "%s", name ? name : "");
  } else {
    snprintf(out, n, "%s", S(m).texture_filter ? "Bilinear" : "Nearest");
  }
}

// Cycles 0, 2, 4, 8; any other value steps to 0 but is captioned "On".
void antialiasing_step(ZivoModel* m) { S(m).antialiasing = next_in(S(m).antialiasing, {0, 2, 4, 8}, 0); }
void antialiasing_name(const ZivoModel* m, char* out, size_t n) {
  int v = S(m).antialiasing;
  if (v == 0)
    snprintf(out, n, "Off");
  else if (in(v, {2, 4, 8}))
    snprintf(out, n, "%dx", v);
  else
    snprintf(out, n, "On");
}

void fmv_filter_step(ZivoModel* m) {
  int v = S(m).fmv_filter;
  // Cycles 1 → 2 → 3 → 4 → 1; a value outside 1..4 is treated as 4 and steps to 1. The caption
  // shows such a value as "Bicubic".
  if (v <= 0 || v > 4) v = 4;
  S(m).fmv_filter = v % 4 + 1;
}
void fmv_filter_name(const ZivoModel* m, char* out, size_t n) {
  int v = S(m).fmv_filter;
  snprintf(out, n, "%s", v == 1 ? "Nearest" : v == 2 ? "Bilinear" : v == 3 ? "Sharp" : "Bicubic");
}

const char* const kScreenModels[] = {"Raw", "CRT", "Composite", "Trinitron"};
// The profile's palette names replace the four built-in models when it has at least one.
int screen_model_count(const ZivoModel* m, const char* const** names) {
  if (m->profile && m->profile->palette_names && m->profile->palette_count >= 1) {
    *names = m->profile->palette_names;
    return m->profile->palette_count;
  }
  *names = kScreenModels;
  return 4;
}
void screen_model_step(ZivoModel* m) {
  const char* const* names;
  int count = screen_model_count(m, &names);
  S(m).screen_model = next_index(S(m).screen_model, count);
}
void screen_model_name(const ZivoModel* m, char* out, size_t n) {
  const char* const* names;
  int count = screen_model_count(m, &names);
  const char* name = names[clamp_index(S(m).screen_model, count)];
  snprintf(out, n, "%s", name ? name : "");
}

void present_target_step(ZivoModel* m) {
  // A value outside the cycle steps to 90; 0 is captioned as the display's own refresh rate.
  S(m).present_target = next_in(S(m).present_target, {0, 90, 120, 144, 165, 240}, 90);
}
void present_target_name(const ZivoModel* m, char* out, size_t n) {
  if (S(m).present_target == 0)
    snprintf(out, n, "Display refresh");
  else
    snprintf(out, n, "%d fps", S(m).present_target);
}

void rewind_depth_step(ZivoModel* m) { S(m).rewind_depth = next_in(S(m).rewind_depth, {50, 100, 150, 200}, 100); }
void rewind_depth_name(const ZivoModel* m, char* out, size_t n) {
  int v = S(m).rewind_depth;
  // An unlisted depth is captioned as 50, although stepping sends it to 100.
  snprintf(out, n, "%d", in(v, {50, 100, 150, 200}) ? v : 50);
}

void rewind_interval_step(ZivoModel* m) {
  S(m).rewind_interval = next_in(S(m).rewind_interval, {1, 4, 8, 12, 15, 30}, 30);
}
void rewind_interval_name(const ZivoModel* m, char* out, size_t n) {
  int v = S(m).rewind_interval;
  // An unlisted interval is captioned as 15, although stepping sends it to 30.
  snprintf(out, n, "%d", in(v, {1, 4, 8, 12, 15, 30}) ? v : 15);
}

// An unlisted rate steps to 32000; the caption prints whatever value is stored.
void sample_rate_step(ZivoModel* m) { S(m).audio_freq = next_in(S(m).audio_freq, {32040, 32000, 44100, 48000}, 32000); }
void sample_rate_name(const ZivoModel* m, char* out, size_t n) { snprintf(out, n, "%d Hz", S(m).audio_freq); }

void language_step(ZivoModel* m) {
  // With no languages the step does nothing; otherwise it wraps round after the last language.
  if (m->language_count > 0) S(m).language = (clamp_index(S(m).language, m->language_count) + 1) % m->language_count;
}
void language_name(const ZivoModel* m, char* out, size_t n) {
  const char* name = nullptr;
  if (m->language_count > 0 && m->descriptor && m->descriptor->language_names)
    name = m->descriptor->language_names[clamp_index(S(m).language, m->language_count)];
  snprintf(out, n, "%s", name ? name : "");
}

// Searched linearly by zivo_cycle_find; each id pairs the step and caption functions of one
// cycling row.
const ZivoCycle kCycles[] = {
    {"window_size", window_size_step, window_size_name},
    {"supersampling", supersampling_step, supersampling_name},
    {"screen_layout", screen_layout_step, screen_layout_name},
    {"aspect_ratio", aspect_step, aspect_name},
    {"scaling_filter", scaling_filter_step, scaling_filter_name},
    {"texture_filter", texture_filter_step, texture_filter_name},
    {"antialiasing", antialiasing_step, antialiasing_name},
    {"fmv_filter", fmv_filter_step, fmv_filter_name},
    {"screen_model", screen_model_step, screen_model_name},
    {"presentation_target", present_target_step, present_target_name},
    {"rewind_depth", rewind_depth_step, rewind_depth_name},
    {"rewind_interval", rewind_interval_step, rewind_interval_name},
    {"sample_rate", sample_rate_step, sample_rate_name},
    {"language", language_step, language_name},
};

// Measuring steps a copy of the whole model: one process-wide scratch record, never on the stack.
ZivoModel g_scratch;
// The captions already met during one measurement, up to 64 of them, each cut to 63 characters;
// shared by every call.
char g_seen[64][64];

}  // namespace

// Exact, case-sensitive match on the id; a null or unknown id gives null.
const ZivoCycle* zivo_cycle_find(const char* id) {
  if (!id) return nullptr;
  for (const ZivoCycle& c : kCycles)
    if (strcmp(c.id, id) == 0) return &c;
  return nullptr;
}

const char* zivo_row_help_text(const char* label) {
  if (!label) return nullptr;
  for (const Help& h : kHelp)
    if (strcmp(h.label, label) == 0) return h.text;
  return nullptr;
}

// With X > 0 the control's position depends only on where the label starts, not on the label's
// width. The recorded item uses the untranslated label.
void zivo_row_label(const char* label, const ZivoTheme* t, float x) {
  float start = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(dim_of(t), "%s", zivo_tr(label));
  record_row(label);
  if (x > 0) {
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosX(start + x);
  } else {
    ImGui::SameLine(0, gap_of(t));
  }
}

// Moves the cursor by the larger of the gap and (room − width). For example, with 500 px left and
// a 200 px control it moves 300, and with 150 px left it moves only the gap.
void zivo_row_label_help(const char* label, const ZivoTheme* t, float width) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(dim_of(t), "%s", zivo_tr(label));
  record_row(label);
  if (const char* help = zivo_row_help_text(label))
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr(help));
  ImGui::SameLine(0, 0);
  float room = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(gap_of(t), room - width));
}

// Example: with frame padding 8, content 100 and frame height 20, the width is 136, which is
// raised to 150. If the row then leaves only 120 beside the label, the result is still 150. With
// content 400 and 300 left, the result is 300.
float zivo_control_width(const char* label, const ZivoTheme* t, float content, bool with_frame) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float w = 2 * style.FramePadding.x + content + (with_frame ? ImGui::GetFrameHeight() : 0);
  w = std::max(w, 150.0f);
  float r = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(zivo_tr(label)).x - gap_of(t);
  if (w > r) return r > 150 ? r : 150;
  return w;
}

int zivo_choice_combo(const char* label, const ZivoTheme* t, const char* id, const ZivoChoice* choices, int count,
                      int current) {
  // The widest translated caption sets the combo's width. The preview is the last choice equal to
  // CURRENT, or empty when none matches.
  float widest = 0;
  const char* preview = "";
  for (int i = 0; i < count; ++i) {
    widest = std::max(widest, ImGui::CalcTextSize(zivo_tr(choices[i].text)).x);
    if (choices[i].value == current) preview = zivo_tr(choices[i].text);
  }
  float w = zivo_control_width(label, t, widest, true);
  zivo_row_label_help(label, t, w);
  ImGui::SetNextItemWidth(w);
  // Stays CURRENT unless a choice is clicked in this frame's open popup.
  int result = current;
  bool open = ImGui::BeginCombo(id, preview);
  char name[160];
  snprintf(name, sizeof name, "ctl:%s", label);
  zivo_record_item(name);
  if (open) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(zivo_tr(choices[i].text), choices[i].value == current)) result = choices[i].value;
      // Records "<id>:<untranslated text>" for each choice shown.
      snprintf(name, sizeof name, "%s:%s", id, choices[i].text);
      zivo_record_item(name);
    }
    ImGui::EndCombo();
  }
  return result;
}

int zivo_widest_cycle_label(const ZivoModel* m, ZivoCycleStep step, ZivoCycleName name, ZivoCycleMeasure measure,
                            float* out) {
  // The whole model is copied into g_scratch, so stepping never changes the caller's settings.
  memcpy(&g_scratch, m, sizeof g_scratch);
  int seen = 0;
  // Stops at the first caption already seen or after 64 rounds, which matches g_seen's 64 slots.
  // For example, antialiasing from 0 gives Off, 2x, 4x, 8x and then Off again, so it returns 4.
  // MEASURE is called once for each distinct caption.
  for (int round = 0; round < 64; ++round) {
    char text[256] = "";
    if (name) name(&g_scratch, text, sizeof text);
    bool repeated = false;
    // Compares only the first 63 characters, since that is all each g_seen slot keeps.
    for (int i = 0; i < seen && !repeated; ++i) repeated = strncmp(g_seen[i], text, 63) == 0;
    if (repeated) break;
    snprintf(g_seen[seen++], sizeof g_seen[0], "%.63s", text);
    if (measure) measure(text, out);
    if (step) step(&g_scratch);
  }
  return seen;
}
