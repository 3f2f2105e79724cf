// The AUDIO page: sample rate, volume, output device, high-quality SPU, MSU-1 music with its
// folder, the launcher language, and the audio buffer that a mod package's option holds.
#include "launcher/core/entry.h"
#include "launcher/core/mod_ops.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/pages.h"
#include "launcher/ui/settings_pages.h"
#include "launcher/ui/widgets.h"
#include "mods/launcher_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The empty descriptor stands in when the model has none, so the rows read zero counts, null names
// and no offers instead of following a null pointer.
const ZivoDescriptor kNoOffers{};
const ZivoDescriptor& D(const ZivoModel* m) { return m->descriptor ? *m->descriptor : kNoOffers; }

// Joins prefix and label into a 200-byte buffer; a longer result is cut short before it reaches
// zivo_record_item.
void record(const char* prefix, const char* label) {
  char text[200];
  snprintf(text, sizeof text, "%s%s", prefix, label);
  zivo_record_item(text);
}

// Callback for zivo_widest_cycle_label: keeps in *out the widest translated caption seen so far.
void measure(const char* text, float* out) { *out = std::max(*out, ImGui::CalcTextSize(zivo_tr(text)).x); }

void sample_rate_row(ZivoModel* m, const ZivoTheme* t) {
  const ZivoCycle* c = zivo_cycle_find("sample_rate");
  float widest = 0;
  // The button width comes from the widest caption the cycle reports, so the button keeps one size
  // as the rate is stepped through.
  zivo_widest_cycle_label(m, c->step, c->name, measure, &widest);
  float w = zivo_control_width("Sample rate", t, widest, false);
  zivo_row_label_help("Sample rate", t, w);
  char caption[64];
  c->name(m, caption, sizeof caption);
  char button[96];
  // The "##sample_rate" suffix gives the button a fixed ImGui ID while its visible caption
  // changes.
  snprintf(button, sizeof button, "%s##sample_rate", caption);
  if (ImGui::Button(button, ImVec2(w, 30))) c->step(m);
  record("ctl:", "Sample rate");
  zivo_item_tooltip(zivo_tr("Choose the host audio output sample rate. Game and music speed stay unchanged."), false);
}

void volume_row(ZivoModel* m, const ZivoTheme* t) {
  ZivoHostSettings& s = m->settings;
  zivo_row_label_help("Volume", t, 150);
  // Scopes the "-" and "+" labels so their IDs cannot collide with other buttons of the same text.
  ImGui::PushID("vol");
  // Steps of 5 clamped to 0..100: from 3, a press gives -2, which is clamped to 0.
  if (ImGui::Button("-", ImVec2(32, 30))) s.volume = std::clamp(s.volume - 5, 0, 100);
  record("", "Volume -");
  ImGui::SameLine(0, 6);
  char text[32];
  // The percent sign goes in as an argument so it needs no escaping in the format.
  snprintf(text, sizeof text, "%d%s", s.volume, "%");
  ImVec2 at = ImGui::GetCursorPos();
  float tw = ImGui::CalcTextSize(text).x;
  // Centres the value in a 74-wide slot: a 30-wide text starts 22 to the right of the slot.
  ImGui::SetCursorPos(ImVec2(at.x + (74 - tw) / 2, at.y));
  ImGui::TextUnformatted(text);
  record("Volume value:", text);
  ImGui::SameLine(0, 0);
  // The "+" button sits at a fixed x past the slot and a 6 gap, so it does not shift as the
  // number's width changes.
  ImGui::SetCursorPos(ImVec2(at.x + 74 + 6, at.y));
  if (ImGui::Button("+", ImVec2(32, 30))) s.volume = std::clamp(s.volume + 5, 0, 100);
  record("", "Volume +");
  zivo_item_tooltip(zivo_tr("Adjust the game's output volume."), false);
  ImGui::PopID();
}

void device_row(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  ZivoHostSettings& s = m->settings;
  zivo_row_label("Output device", t, 0);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  // An empty device name means the system default.
  const char* preview = s.audio_device[0] ? s.audio_device : zivo_tr("(system default)");
  bool open = ImGui::BeginCombo("##audiodev", preview);
  record("ctl:", "Output device");
  if (open) {
    // Choosing the default clears the stored name.
    if (ImGui::Selectable(zivo_tr("(system default)"), !s.audio_device[0])) s.audio_device[0] = 0;
    for (int i = 0; i < d.audio_device_count; ++i) {
      const char* name = d.audio_device_names[i];
      // Null or empty names are not listed.
      if (!name || !*name) continue;
      // The index as ID keeps two devices with the same name distinct.
      ImGui::PushID(i);
      if (ImGui::Selectable(name, strcmp(name, s.audio_device) == 0))
        snprintf(s.audio_device, sizeof s.audio_device, "%.127s", name);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void msu1_row(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  ZivoHostSettings& s = m->settings;
  bool on = s.msu1_enabled != 0;
  if (ImGui::Checkbox(zivo_tr("Enable MSU-1 music"), &on) && m->gate_msu1) s.msu1_enabled = on ? 1 : 0;
  record("ctl:", "Enable MSU-1 music");
  if (d.msu1_help && *d.msu1_help) {
    ImGui::SameLine(0, 6);
    ImGui::TextColored(zivo_theme_colour(t, kThemeAccent), "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
      ImGui::TextUnformatted(zivo_tr(d.msu1_help));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0, 14);
  // Width left for the folder text: what remains after the 78-wide Browse button and a theme
  // metric, never below 50.
  float room = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - t->metrics[1]);
  char fitted[192];
  // The path is shortened to fit the room, then copied into a 192-byte buffer, which may cut it
  // further.
  snprintf(fitted, sizeof fitted, "%s", zivo_fit_text(s.msu1_dir[0] ? s.msu1_dir : zivo_tr("(not set)"), room).c_str());
  ImGui::TextColored(zivo_theme_colour(t, kThemeTextDim), "%s", fitted);
  // Places the Browse button against the right edge of the content region.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78);
  if (ImGui::Button(zivo_tr("Browse##msu1"), ImVec2(78, 30)))
    zivo_request_select_folder(m, "Select MSU-1 music folder", [m](const char* path) {
      if (path) zivo_set_msu1_folder(m, path);
    });
  record("ctl:", "MSU-1 Browse");
}

void language_rows(ZivoModel* m, const ZivoTheme* t) {
  ImGui::Dummy(ImVec2(0, 6));
  zivo_section_header(zivo_tr("LOCALIZATION"));
  const ZivoCycle* c = zivo_cycle_find("language");
  float widest = 0;
  zivo_widest_cycle_label(m, c->step, c->name, measure, &widest);
  float w = zivo_control_width("Language", t, widest, false);
  zivo_row_label_help("Language", t, w);
  char caption[160];
  c->name(m, caption, sizeof caption);
  char button[200];
  snprintf(button, sizeof button, "%s##language", caption);
  if (ImGui::Button(button, ImVec2(w, 30))) c->step(m);
  record("ctl:", "Language");
}

}  // namespace

// True when any optional row (high-quality SPU, device list, language) is present, or when the
// settings are laid out in one column.
bool zivo_audio_page_tall(const ZivoModel* m) {
  const ZivoDescriptor& d = D(m);
  return d.offers_hq_spu || (d.audio_device_names && d.audio_device_count >= 1) || m->language_count >= 1 ||
         !zivo_settings_two_columns();
}

void zivo_audio_page(ZivoModel* m, const ZivoTheme* t) {
  const ZivoDescriptor& d = D(m);
  zivo_section_header(zivo_tr("AUDIO"));
  zivo_record_item("section:AUDIO");
  // A profile marked no_sample_rate hides the sample-rate row.
  if (!(m->profile && m->profile->no_sample_rate)) sample_rate_row(m, t);
  volume_row(m, t);
  if (d.audio_device_names && d.audio_device_count >= 1) device_row(m, t);
  if (d.offers_hq_spu) {
    zivo_row_label_help("High-quality SPU", t, ImGui::GetFrameHeight());
    bool on = m->settings.hq_spu != 0;
    if (ImGui::Checkbox("##spuhq", &on)) m->settings.hq_spu = on ? 1 : 0;
    record("ctl:", "High-quality SPU");
    zivo_item_tooltip(zivo_tr("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the "
                              "full original mix; other unsupported mixes fall back after verification. No extra "
                              "delay is added."),
                      false);
  }
  if (m->gate_msu1) msu1_row(m, t);
  if (m->language_count >= 1) language_rows(m, t);
  zivo_audio_buffer_row(m, t);
}

// Milliseconds to slider index 0..32, rounding down: 70 gives 10, 72 also gives 10, 180 gives 32;
// values up to 19 give 0 and values from 181 give 32.
int zivo_audio_buffer_step(int v) {
  if (v <= 19) return 0;
  if (v >= 181) return 32;
  return (v - 20) / 5;
}

// Tags: 20 is "Experimental / Unstable", 70 "Recommended", 21..69 and anything below 20
// "Experimental", anything above 70 "More reserve".
std::string zivo_audio_buffer_caption(int v) {
  const char* tag;
  if (v <= 19)
    tag = "Experimental";
  else if (v >= 181)
    tag = "More reserve";
  else if (v == 20)
    tag = "Experimental / Unstable";
  else if (v == 70)
    tag = "Recommended";
  else if (v > 70)
    tag = "More reserve";
  else
    tag = "Experimental";
  char text[96];
  snprintf(text, sizeof text, "%d ms - %s", v, zivo_tr(tag));
  return text;
}

bool zivo_audio_buffer_slider(const char* id, int* value) {
  int index = zivo_audio_buffer_step(*value);
  std::string caption = zivo_audio_buffer_caption(*value);
  bool changed = false;
  ImGui::PushID(id);
  if (ImGui::SliderInt("##slider", &index, 0, 32, caption.c_str(),
                       ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
    *value = index * 5 + 20;
    changed = true;
  }
  record("ctl:", "Audio Buffer");
  zivo_item_tooltip(zivo_tr("20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. Below "
                            "70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. This is not "
                            "measured speaker latency."),
                    false, true);
  ImGui::SameLine();
  if (ImGui::SmallButton(zivo_tr("Reset to Defaults"))) {
    *value = 70;
    changed = true;
  }
  zivo_item_tooltip(zivo_tr("Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
                            "unchanged."),
                    false, true);
  ImGui::PopID();
  return changed;
}

void zivo_audio_buffer_row(ZivoModel* m, const ZivoTheme* t) {
  const LauncherProvider* p = m->mods;
  // Draws nothing unless the provider supplies all four callbacks it uses.
  if (!p || !p->feature_count || !p->feature_get || !p->feature_option_get || !p->feature_set_option) return;
  int n = p->feature_count(p->user_data);
  ProviderFeatureInfo f;
  bool found = false;
  // The loop stops at the first feature that is this package's low-latency feature and is visible;
  // f keeps that feature for the code below.
  for (int i = 0; i < n && !found; ++i) {
    // Zeroed before each call, so fields that feature_get leaves unset read as empty.
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f)) continue;
    // Usable: the mods screen lists it (the provider returns it and it is not hidden while off).
    found = strcmp(f.package_id, "psx.audio.low-latency") == 0 && strcmp(f.feature_id, "low-latency-audio") == 0 &&
            !(f.hidden_unless_on && !f.enabled);
  }
  if (!found) return;
  ImGui::PushID("audio_buffer_settings");
  // While options cannot be edited or the feature is off, the row is still drawn but disabled.
  bool editable = zivo_mod_options_editable(m) && f.enabled;
  if (!editable) ImGui::BeginDisabled();
  for (int i = 0; i < f.option_count; ++i) {
    ProviderOptionInfo o;
    memset(&o, 0, sizeof o);
    if (!p->feature_option_get(p->user_data, f.package_id, f.feature_id, i, &o)) continue;
    // Only a target_ms option with range 20..180 and step 5 matches the slider's fixed mapping;
    // any other option is skipped.
    if (strcmp(o.id, "target_ms") != 0 || o.min != 20 || o.max != 180 || o.step != 5) continue;
    if (o.read_only) ImGui::BeginDisabled();
    zivo_row_label_help("Audio Buffer", t, 150);
    // A value that is not a number reads as 0, which the slider shows at index 0 with the caption
    // "0 ms - Experimental".
    int v = atoi(o.value);
    // A read-only option is drawn disabled, and any change to it is never written back.
    if (zivo_audio_buffer_slider("##buffer", &v) && !o.read_only) {
      char text[24];
      snprintf(text, sizeof text, "%d", v);
      // The value is sent as decimal text. On failure, the provider's own error (or a generic
      // message if it gives none) goes into mods_status and is shown.
      if (!p->feature_set_option(p->user_data, f.package_id, f.feature_id, o.id, text)) {
        const char* why = p->error ? p->error(p->user_data) : nullptr;
        snprintf(m->mods_status, sizeof m->mods_status, "%s", why && *why ? why : zivo_tr("The mod operation failed."));
        zivo_write_failure_show(m->mods_status);
      }
    }
    if (o.read_only) ImGui::EndDisabled();
  }
  ImGui::TextDisabled("%s", zivo_tr("Applies at next game start."));
  if (!editable) ImGui::EndDisabled();
  ImGui::PopID();
}
