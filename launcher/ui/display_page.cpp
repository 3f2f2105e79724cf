// The DISPLAY page: each row shown by the title's offer that gates it, in a full layout for titles
// with many display choices and a compact one otherwise.
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"
#include "mods/launcher_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// An empty descriptor for a model without one, so D always returns a reference and every offer
// reads as its zero default.
const ZivoDescriptor kNoOffers{};
const ZivoDescriptor& D(const ZivoModel* m) { return m->descriptor ? *m->descriptor : kNoOffers; }

ImVec4 dim(const ZivoTheme* t) { return zivo_theme_colour(t, kThemeTextDim); }
float small_gap(const ZivoTheme* t) { return t->metrics[1]; }

// Joins prefix and label into one recorded label; past 159 characters it is truncated.
void record(const char* prefix, const char* label) {
  char text[160];
  snprintf(text, sizeof text, "%s%s", prefix, label);
  zivo_record_item(text);
}

// Callback for zivo_widest_cycle_label: raises *out to the width of TEXT once translated.
void measure(const char* text, float* out) { *out = std::max(*out, ImGui::CalcTextSize(zivo_tr(text)).x); }

// A checkbox row bound to one 0/1 word; true when it was clicked.
bool checkbox_row(const char* label, const ZivoTheme* t, const char* id, int32_t* field, const char* tip = nullptr,
                  bool also_disabled = false) {
  // The control here is a checkbox, so the label row is laid out for a control one frame height
  // wide.
  zivo_row_label_help(label, t, ImGui::GetFrameHeight());
  bool v = *field != 0;
  bool clicked = ImGui::Checkbox(id, &v);
  // FIELD is written only on a click, and always as 0 or 1. A stored 5 shows as checked and stays
  // 5 until clicked.
  if (clicked) *field = v ? 1 : 0;
  record("ctl:", label);
  if (tip) zivo_item_tooltip(zivo_tr(tip), true, also_disabled);
  return clicked;
}

// A cycling button row: as wide as its widest caption, a click steps the value once.
void cycle_row(ZivoModel* m, const ZivoTheme* t, const char* label, const char* cycle, bool scope,
               const char* tip = nullptr, bool disabled = false, const char* caption_override = nullptr,
               bool tip_at_once = false) {
  // The button width comes from the widest caption over all the cycle's steps, so the button does
  // not change size as the value steps.
  const ZivoCycle* c = zivo_cycle_find(cycle);
  float widest = 0;
  zivo_widest_cycle_label(m, c->step, c->name, measure, &widest);
  float w = zivo_control_width(label, t, widest, false);
  zivo_row_label_help(label, t, w);
  char caption[256];
  c->name(m, caption, sizeof caption);
  // caption_override replaces the cycle's own caption text but keeps the same ID suffix.
  if (caption_override) snprintf(caption, sizeof caption, "%s", caption_override);
  // SCOPE pushes the cycle name as an ID, for rows whose labels could clash with other widgets.
  if (scope) ImGui::PushID(cycle);
  if (disabled) ImGui::BeginDisabled();
  char button[300];
  snprintf(button, sizeof button, "%s##%s", zivo_tr(caption), cycle);
  // The disabled check keeps a click from stepping the value even if the button reports one.
  if (ImGui::Button(button, ImVec2(w, 30)) && !disabled) c->step(m);
  if (disabled) ImGui::EndDisabled();
  record("ctl:", label);
  // tip_at_once inverts the tooltip's second flag. DISABLED is passed on, so the tip still shows
  // on a disabled button.
  if (tip) zivo_item_tooltip(zivo_tr(tip), !tip_at_once, disabled);
  if (scope) ImGui::PopID();
}

bool renderer_row_available(const ZivoModel* m) { return m->gate_renderer; }

// Value/caption pairs for the combos. Window scale and fullscreen values match their positions,
// while VSync lists Off, On, Adaptive and VRR as values 2, 1, 3, 4.
const ZivoChoice kWindowScales[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const ZivoChoice kFullscreen[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const ZivoChoice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};
const ZivoChoice kRunAhead[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

const char kRunAheadTip[] =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of depth\n"
    "costs one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\nwhere a "
    "peer's input cannot be predicted.";
const char kFrameBlendTip[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";

// When true, the window gets the Window size cycle; otherwise it gets the scale combo.
bool window_size_offered(const ZivoModel* m) { return D(m).offers_window_size || m->gate_output_width; }

void window_scale_row(ZivoModel* m, const ZivoTheme* t) {
  // A stored scale below 1 is shown and compared as 1, so a stored 0 reads as 1x and stays 0 until
  // another scale is picked. Picks are clamped to 1..6.
  int v = zivo_choice_combo("Window scale", t, "##window_scale", kWindowScales, 6, std::max(1, m->settings.window_scale));
  if (v != std::max(1, m->settings.window_scale)) m->settings.window_scale = std::clamp(v, 1, 6);
}

// Labels come from the model, or else from the profile, or else Software/OpenGL. Both fallbacks
// count as two entries. Null or empty names are left out of the width and the list.
void renderer_row(ZivoModel* m, const ZivoTheme* t) {
  int count = m->renderer_label_count;
  const char* const* names = m->renderer_labels;
  static const char* const kDefault[] = {"Software", "OpenGL"};
  if (!names || count < 1) {
    names = m->profile && m->profile->renderer_labels ? m->profile->renderer_labels : kDefault;
    count = 2;
  }
  float widest = 0;
  for (int j = 0; j < count; ++j)
    if (names[j] && *names[j]) widest = std::max(widest, ImGui::CalcTextSize(names[j]).x);
  float w = zivo_control_width("Renderer", t, widest, true);
  zivo_row_label_help("Renderer", t, w);
  int cur = m->settings.renderer_index;
  // The preview is empty when the stored index has no name in range.
  const char* preview = cur >= 0 && cur < count && names[cur] ? names[cur] : "";
  ImGui::SetNextItemWidth(w);
  bool open = ImGui::BeginCombo("##renderer", preview);
  record("ctl:", "Renderer");
  if (open) {
    for (int j = 0; j < count; ++j) {
      if (!names[j] || !*names[j]) continue;
      if (ImGui::Selectable(names[j], j == cur)) zivo_set_renderer(m, j);
      record("##renderer:", names[j]);
    }
    ImGui::EndCombo();
  }
  zivo_item_tooltip(preview, true);
  const char* note = D(m).renderer_note;
  if (note && *note) ImGui::TextColored(dim(t), "%s", zivo_tr(note));
}

// The combo lists the descriptor's named heights. The preview is the name whose value equals the
// setting, and it stays empty when none matches.
void internal_resolution_row(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  float widest = 0;
  const char* preview = "";
  for (int i = 0; i < d.resolution_count; ++i) {
    const char* name = d.resolution_names[i] ? d.resolution_names[i] : "";
    widest = std::max(widest, ImGui::CalcTextSize(name).x);
    // If several entries share the value, the last one becomes the preview.
    if (d.resolution_values[i] == m->settings.internal_resolution) preview = name;
  }
  float w = zivo_control_width("Internal resolution", t, widest, true);
  zivo_row_label_help("Internal resolution", t, w);
  ImGui::SetNextItemWidth(w);
  bool open = ImGui::BeginCombo("##internal_resolution", preview);
  record("ctl:", "Internal resolution");
  if (open) {
    for (int i = 0; i < d.resolution_count; ++i) {
      const char* name = d.resolution_names[i] ? d.resolution_names[i] : "";
      if (ImGui::Selectable(name, d.resolution_values[i] == m->settings.internal_resolution))
        m->settings.internal_resolution = d.resolution_values[i];
    }
    ImGui::EndCombo();
  }
  zivo_item_tooltip(zivo_tr("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                            "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                            "starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would "
                            "miss frames, then back up.\nNetplay: your view only; other players are unaffected."),
                    true);
  // The descriptor's own resolution note is shown wrapped, in the dim colour, below the combo.
  if (d.resolution_note && *d.resolution_note) {
    ImGui::PushStyleColor(ImGuiCol_Text, dim(t));
    ImGui::TextWrapped("%s", zivo_tr(d.resolution_note));
    ImGui::PopStyleColor();
  }
}

void scanline_rows(ZivoModel* m, const ZivoTheme* t) {
  ZivoHostSettings& s = m->settings;
  zivo_row_label("Scanlines", t, 0);
  bool on = s.scanlines != 0;
  if (ImGui::Checkbox("##scanlines", &on)) {
    s.scanlines = on ? 1 : 0;
    // Turning scanlines on with a strength of 0 sets 50, so the effect is visible at once.
    if (on && s.scanline_strength == 0) s.scanline_strength = 50;
  }
  record("ctl:", "Scanlines");
  zivo_item_tooltip(zivo_tr("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                            "scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall."),
                    true);
  // The strength slider is shown only while scanlines are on.
  if (!s.scanlines) return;
  zivo_row_label("Scanline strength", t, 0);
  // A stored strength outside 1..100 is shown as 50, and it is only written back, clamped, when
  // the slider moves.
  int v = s.scanline_strength >= 1 && s.scanline_strength <= 100 ? s.scanline_strength : 50;
  ImGui::PushID("scanline_strength");
  ImGui::SetNextItemWidth(150);
  if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%")) s.scanline_strength = std::clamp(v, 1, 100);
  ImGui::PopID();
}

void frame_interpolation_rows(ZivoModel* m, const ZivoTheme* t) {
  checkbox_row("Frame interpolation", t, "##fi", &m->settings.frame_interpolation);
  // The presentation target row appears only while frame interpolation is on.
  if (m->settings.frame_interpolation) cycle_row(m, t, "Presentation target", "presentation_target", false);
}

void vsync_row(ZivoModel* m, const ZivoTheme* t) {
  ZivoHostSettings& s = m->settings;
  float w = zivo_vsync_combo_width(m, t);
  zivo_row_label_help("VSync", t, w);
  int mode = s.vsync_setting;
  // Stored values other than 2, 3 and 4 are shown as On.
  const char* preview = mode == 2 ? "Off" : mode == 3 ? "Adaptive" : mode == 4 ? "VRR" : "On";
  ImGui::SetNextItemWidth(w);
  bool open = ImGui::BeginCombo("##vsync_mode", zivo_tr(preview));
  record("ctl:", "VSync");
  if (open) {
    // Only Off, On and Adaptive are offered unless the VRR gate is set.
    int n = m->gate_vsync_fourth ? 4 : 3;
    for (int i = 0; i < n; ++i) {
      if (ImGui::Selectable(zivo_tr(kVsync[i].text), kVsync[i].value == mode)) {
        int v = kVsync[i].value;
        // A pick is kept only if it is 1..3, or 4 with the VRR gate.
        if ((v >= 1 && v <= 3) || (v == 4 && m->gate_vsync_fourth)) s.vsync_setting = v;
      }
      record("##vsync_mode:", kVsync[i].text);
    }
    ImGui::EndCombo();
  }
  zivo_item_tooltip(
      zivo_tr("VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel — no "
              "tearing.\nOff: swap immediately — lowest display latency, may tear.\nAdaptive: vsync while the game "
              "keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the "
              "console's own rate either way, so Off does not run the game fast."),
      true);
}

void vsync_check_row(ZivoModel* m, const ZivoTheme* t) {
  zivo_row_label_help("VSync", t, ImGui::GetFrameHeight());
  bool on = m->settings.vsync_setting != 2;
  // The check is on for any value but 2. A click from 2 stores 1, and a click from any other
  // value, including Adaptive (3) or VRR (4), stores 2.
  if (ImGui::Checkbox("##vsync", &on)) m->settings.vsync_setting = m->settings.vsync_setting == 2 ? 1 : 2;
  record("ctl:", "VSync");
  zivo_item_tooltip(zivo_tr("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display "
                            "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either "
                            "way, so Off does not run the game fast."),
                    true);
}

void rewind_rows(ZivoModel* m, const ZivoTheme* t) {
  checkbox_row("Rewind", t, "##rewind_enabled", &m->settings.rewind_enabled,
               "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the "
               "stored history.");
  // With rewind off, its two cycle rows are still shown, but disabled.
  bool off = !m->settings.rewind_enabled;
  cycle_row(m, t, "Rewind buffer", "rewind_depth", true,
            "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more "
            "memory.\nTakes effect on the next launch.",
            off);
  cycle_row(m, t, "Rewind interval", "rewind_interval", true,
            "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer control when "
            "choosing a moment.\nTakes effect on the next launch.",
            off);
}

// The last component of a folder path (after its last '/' or '\').
const char* last_component(const char* path) {
  // Works for both slash kinds: "a/b\c" gives "c". A trailing separator gives an empty name.
  const char* name = path;
  for (const char* s = path; *s; ++s)
    if (*s == '/' || *s == '\\') name = s + 1;
  return name;
}

// The full-layout HD textures toggle. The pack folder is shown by its last name only, fitted to
// the remaining width, with the full path in the tooltip.
void hd_textures_row(ZivoModel* m, const ZivoTheme* t) {
  ZivoHostSettings& s = m->settings;
  bool on = s.hd_textures != 0;
  if (ImGui::Checkbox(zivo_tr("HD textures"), &on)) s.hd_textures = on ? 1 : 0;
  record("ctl:", "HD textures");
  ImGui::SameLine(0, 14);
  const char* shown = s.hd_pack_dir[0] ? last_component(s.hd_pack_dir) : zivo_tr("(none selected)");
  char fitted[192];
  snprintf(fitted, sizeof fitted, "%s", zivo_fit_text(shown, ImGui::GetContentRegionAvail().x).c_str());
  ImGui::TextColored(dim(t), "%s", fitted);
  if (s.hd_pack_dir[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.hd_pack_dir);
}

// The compact HD pack row. The full folder path is fitted into the width left after the 78-wide
// Browse button and the theme gap, but never below 50.
void hd_pack_row(ZivoModel* m, const ZivoTheme* t) {
  ZivoHostSettings& s = m->settings;
  bool on = s.hd_textures != 0;
  if (ImGui::Checkbox(zivo_tr("HD texture pack"), &on)) s.hd_textures = on ? 1 : 0;
  record("ctl:", "HD texture pack");
  ImGui::SameLine(0, 14);
  float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - small_gap(t));
  char fitted[192];
  snprintf(fitted, sizeof fitted, "%s", zivo_fit_text(s.hd_pack_dir[0] ? s.hd_pack_dir : zivo_tr("(not set)"), room).c_str());
  ImGui::TextColored(dim(t), "%s", fitted);
  // Browse is right-aligned in the window's content region, 78 wide.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78);
  if (ImGui::Button(zivo_tr("Browse##hd_pack"), ImVec2(78, 30)))
    zivo_request_select_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
      if (path) zivo_set_hd_pack_folder(m, path);
    });
  record("ctl:", "HD pack Browse");
}

void linear_filter_row(ZivoModel* m, const ZivoTheme* t) {
  // Turning linear filtering on clears sharp scaling when the filter-pair gate is set.
  if (checkbox_row("Linear filtering", t, "##filter", &m->settings.linear_filter) && m->settings.linear_filter &&
      m->gate_filter_pair)
    m->settings.sharp_scaling = 0;
}

void filter_rows(ZivoModel* m, const ZivoTheme* t, bool full) {
  // Only one filter row is shown. The filter-pair cycle comes first, then texture filtering (full
  // layout only), then the linear filter checkbox unless the descriptor hides it.
  if (m->gate_filter_pair)
    cycle_row(m, t, "Scaling filter", "scaling_filter", false);
  else if (full && m->gate_texture_filter)
    cycle_row(m, t, "Texture filtering", "texture_filter", false);
  else if (!D(m).hide_linear_filter)
    linear_filter_row(m, t);
}

void vsync_rows(ZivoModel* m, const ZivoTheme* t, bool full) {
  if (!m->gate_vsync) return;
  // A mod that forces VSync off replaces the whole row with its override notice.
  if (zivo_vsync_override_row(m, t)) return;
  if (full)
    vsync_row(m, t);
  else
    vsync_check_row(m, t);
}

// The order of the rows here is the order on the page. The render thread rows depend on the
// renderer choice made just above.
void full_layout(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  ZivoHostSettings& s = m->settings;
  if (window_size_offered(m))
    cycle_row(m, t, "Window size", "window_size", false);
  else
    window_scale_row(m, t);
  if (d.offers_integer_scaling) checkbox_row("Integer scaling", t, "##intscale", &s.integer_scaling);
  if (renderer_row_available(m)) renderer_row(m, t);
  zivo_render_thread_rows(m, t);
  // Named heights from the descriptor give the resolution combo; without them, the same gate gives
  // the plain Supersampling cycle.
  if (m->gate_supersampling && d.resolution_names && d.resolution_values && d.resolution_count >= 1)
    internal_resolution_row(m, t);
  else if (m->gate_supersampling)
    cycle_row(m, t, "Supersampling", "supersampling", true,
              "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
              "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  zivo_fullscreen_row(m, t);
  if (m->screen_layout_count >= 1) cycle_row(m, t, "Screen layout", "screen_layout", true);
  zivo_aspect_row(m, t);
  filter_rows(m, t, true);
  if (m->gate_frame_blend) checkbox_row("Frame blending", t, "##frame_blend", &s.frame_blend, kFrameBlendTip);
  if (d.offers_antialiasing) cycle_row(m, t, "Antialiasing", "antialiasing", true);
  if (m->gate_fmv_filter) {
    // When antialiasing is offered but off, the FMV row is disabled, shows "Nearest" and explains
    // why with an immediate tooltip.
    bool hard = d.offers_antialiasing && s.antialiasing == 0;
    cycle_row(m, t, "FMV filtering", "fmv_filter", true,
              hard ? "Antialiasing is off, so video is presented with hard pixels." : nullptr, hard,
              hard ? "Nearest" : nullptr, true);
  }
  if (d.offers_affine_smoothing) checkbox_row("Affine background smoothing", t, "##affine_filter", &s.affine_smoothing);
  if (m->gate_shader) zivo_shader_preset_rows(m, t, 0);
  if (m->gate_screen_model) cycle_row(m, t, "Screen model", "screen_model", false);
  if (d.offers_scanlines) scanline_rows(m, t);
  // Frame interpolation is offered only when the refresh gate is set and the renderer index is not
  // 0.
  if (m->gate_refresh && s.renderer_index != 0) frame_interpolation_rows(m, t);
  vsync_rows(m, t, true);
  if (d.offers_skip_fmv) checkbox_row("Skip FMVs", t, "##skipfmv", &s.skip_fmv);
  if (m->gate_rewind) rewind_rows(m, t);
  if (m->gate_run_ahead) zivo_run_ahead_row(m, t);
  if (d.offers_hd_textures) hd_textures_row(m, t);
}

// The compact page always has a window scale combo and a checkbox VSync, and it uses the HD pack
// row with Browse instead of the name-only toggle.
void compact_layout(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  ZivoHostSettings& s = m->settings;
  window_scale_row(m, t);
  zivo_render_thread_rows(m, t);
  zivo_fullscreen_row(m, t);
  if (m->screen_layout_count >= 1) cycle_row(m, t, "Screen layout", "screen_layout", true);
  zivo_aspect_row(m, t);
  if (d.offers_integer_scaling) checkbox_row("Integer scaling", t, "##intscale", &s.integer_scaling);
  filter_rows(m, t, false);
  if (d.offers_affine_smoothing) checkbox_row("Affine background smoothing", t, "##affine_filter", &s.affine_smoothing);
  if (m->gate_frame_blend) checkbox_row("Frame blending", t, "##frame_blend", &s.frame_blend, kFrameBlendTip);
  if (m->gate_run_ahead) zivo_run_ahead_row(m, t);
  vsync_rows(m, t, false);
  if (m->gate_shader) zivo_shader_preset_rows(m, t, 0);
  if (d.offers_hd_textures) hd_pack_row(m, t);
}

}  // namespace

// Chooses the full layout when any of these offers or gates are on; otherwise the compact layout
// is used.
bool zivo_display_full_layout(const ZivoModel* m) {
  const ZivoDescriptor& d = D(m);
  return window_size_offered(m) || renderer_row_available(m) || m->gate_supersampling || d.offers_antialiasing ||
         m->gate_texture_filter || m->gate_screen_model || d.offers_scanlines || m->gate_fmv_filter ||
         m->gate_refresh || d.offers_skip_fmv || m->gate_rewind;
}

// Adds the compact layout's own rows to the full-layout test, so a page with any display row at
// all counts as tall.
bool zivo_display_page_tall(const ZivoModel* m) {
  const ZivoDescriptor& d = D(m);
  return zivo_display_full_layout(m) || m->aspect_label_count >= 1 || m->allowed_aspect_mask || m->gate_shader ||
         m->gate_filter_pair || d.offers_affine_smoothing || m->gate_frame_blend || m->gate_vsync ||
         m->gate_run_ahead || m->screen_layout_count >= 1 || d.offers_integer_scaling || d.offers_hd_textures;
}

void zivo_display_page(ZivoModel* m, const ZivoTheme* t) {
  zivo_section_header(zivo_tr("DISPLAY"));
  zivo_record_item("section:DISPLAY");
  if (zivo_display_full_layout(m))
    full_layout(m, t);
  else
    compact_layout(m, t);
}

void zivo_fullscreen_row(ZivoModel* m, const ZivoTheme* t) {
  float widest = 0;
  for (const ZivoChoice& c : kFullscreen) widest = std::max(widest, ImGui::CalcTextSize(zivo_tr(c.text)).x);
  float w = zivo_control_width("Fullscreen", t, widest, true);
  zivo_row_label_help("Fullscreen", t, w);
  int mode = m->settings.fullscreen;
  // A negative stored mode is shown as Off, and any value above 2 as Exclusive. Picks are clamped
  // to 0..2.
  const char* preview = mode < 0 ? "Off" : kFullscreen[std::min(mode, 2)].text;
  ImGui::SetNextItemWidth(w);
  bool open = ImGui::BeginCombo("##fullscreen", zivo_tr(preview));
  record("ctl:", "Fullscreen");
  if (open) {
    for (const ZivoChoice& c : kFullscreen) {
      if (ImGui::Selectable(zivo_tr(c.text), c.value == mode)) m->settings.fullscreen = std::clamp(c.value, 0, 2);
      record("##fullscreen:", c.text);
    }
    ImGui::EndCombo();
  }
}

void zivo_aspect_row(ZivoModel* m, const ZivoTheme* t) {
  // Skipped when the model has neither aspect labels nor an allowed-aspect mask.
  if (m->aspect_label_count < 1 && !m->allowed_aspect_mask) return;
  const ZivoDescriptor& d = D(m);
  const char* label = d.display_option_label && *d.display_option_label ? d.display_option_label : "Aspect ratio";
  const ZivoCycle* c = zivo_cycle_find("aspect_ratio");
  float widest = 0;
  zivo_widest_cycle_label(m, c->step, c->name, measure, &widest);
  float w = zivo_control_width(label, t, widest, false);
  float placed = w;
  // The label row is laid out for the button plus the EXPERIMENTAL tag and its 8-pixel gap, which
  // is then drawn on the same line.
  if (d.aspect_experimental) placed += ImGui::CalcTextSize(zivo_tr("EXPERIMENTAL")).x + 8;
  zivo_row_label_help(label, t, placed);
  char caption[256];
  c->name(m, caption, sizeof caption);
  ImGui::PushID("aspect_ratio");
  char button[300];
  snprintf(button, sizeof button, "%s##aspect", zivo_tr(caption));
  if (ImGui::Button(button, ImVec2(w, 30))) c->step(m);
  record("ctl:", label);
  if (d.display_option_help) zivo_item_tooltip(zivo_tr(d.display_option_help), true);
  ImGui::PopID();
  if (d.aspect_experimental) {
    ImGui::SameLine(0, 8);
    ImGui::TextColored(zivo_theme_colour(t, kThemeWarn), "%s", zivo_tr("EXPERIMENTAL"));
  }
}

void zivo_render_thread_rows(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  // Shown only when the descriptor offers a render thread and renderer index 1 is chosen.
  if (!d.offers_render_thread || m->settings.renderer_index != 1) return;
  ZivoHostSettings& s = m->settings;
  checkbox_row("Render thread", t, "##render_thread", &s.render_thread,
               "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see "
               "stutter or glitches. Applies at next launch.");
  bool off = !s.render_thread;
  // Present thread and Smooth motion stay visible but disabled while Render thread is off, and
  // their tooltips still show because also_disabled is true.
  if (off) ImGui::BeginDisabled();
  checkbox_row("Present thread", t, "##present_thread", &s.present_thread,
               "Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds "
               "Render thread. Applies at next launch.",
               true);
  if (!d.hide_smooth_motion)
    checkbox_row("Smooth motion", t, "##frame_generation", &s.smooth_motion,
                 "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up to "
                 "one frame of delay. Needs Render thread. Applies at next launch.",
                 true);
  if (off) ImGui::EndDisabled();
}

void zivo_run_ahead_row(ZivoModel* m, const ZivoTheme* t) {
  int cur = m->settings.runahead_frames;
  int v = zivo_choice_combo("Run-ahead", t, "##run_ahead", kRunAhead, 5, cur);
  zivo_item_tooltip(zivo_tr(kRunAheadTip), true);
  // The value is stored only when it changes, clamped to 0..4 frames.
  if (v != cur) m->settings.runahead_frames = std::clamp(v, 0, 4);
}

// The width is taken from the widest caption that is actually offered, three or four of them, so
// the override row and the combo line up.
float zivo_vsync_combo_width(const ZivoModel* m, const ZivoTheme* t) {
  float widest = 0;
  int n = m->gate_vsync_fourth ? 4 : 3;
  for (int i = 0; i < n; ++i) widest = std::max(widest, ImGui::CalcTextSize(zivo_tr(kVsync[i].text)).x);
  return zivo_control_width("VSync", t, widest, true);
}

// Returns the name of the first enabled mod feature that turns VSync off, or its feature id when
// the name is empty. The result is capped at 127 characters, and an empty string means no
// override.
std::string zivo_mod_vsync_override(const ZivoModel* m) {
  const LauncherProvider* p = m->mods;
  if (!p || !p->feature_count || !p->feature_get) return "";
  int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; ++i) {
    ProviderFeatureInfo f;
    // Zeroed first, so any field the provider leaves unset reads as 0 or empty.
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f)) continue;
    if (f.enabled && f.vsync_off) {
      char name[128];
      snprintf(name, sizeof name, "%.127s", f.name[0] ? f.name : f.feature_id);
      return name;
    }
  }
  return "";
}

// Draws a disabled combo fixed at Off and names the mod. It returns true so the caller skips the
// normal VSync row.
bool zivo_vsync_override_row(ZivoModel* m, const ZivoTheme* t) {
  std::string feature = zivo_mod_vsync_override(m);
  if (feature.empty()) return false;
  float w = zivo_vsync_combo_width(m, t);
  zivo_row_label_help("VSync", t, w);
  ImGui::BeginDisabled();
  ImGui::SetNextItemWidth(w);
  if (ImGui::BeginCombo("##vsync_overridden", zivo_tr("Off"))) ImGui::EndCombo();
  ImGui::EndDisabled();
  record("ctl:", "VSync (overridden)");
  ImGui::PushStyleColor(ImGuiCol_Text, dim(t));
  ImGui::TextWrapped("%s %s", zivo_tr("Off while this mod is on:"), feature.c_str());
  ImGui::PopStyleColor();
  record("vsync override:", feature.c_str());
  return true;
}

void zivo_set_renderer(ZivoModel* m, int index) {
  if (!m->gate_renderer) return;
  // The valid range comes from the renderer ids, or else the labels, or else 2. With 3 ids, index
  // 5 is stored as 2, and the matching id is then saved.
  int count = m->renderer_id_count > 0 ? m->renderer_id_count : m->renderer_label_count > 0 ? m->renderer_label_count : 2;
  m->settings.renderer_index = std::clamp(index, 0, count - 1);
  zivo_store_renderer_id(m);
}
