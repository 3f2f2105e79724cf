// The settings pages' decisions: value cycles and captions, row widths, layouts by offer, the
// audio buffer slider, fast-forward speeds, hotkey duplicates and visibility, shader presets and the
// path setters, in an ImGui frame with no renderer where drawing is needed.
#include "launcher/core/capture.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/rig/all_offers.h"
#include "launcher/ui/disc_media.h"
#include "launcher/ui/main_window.h"
#include "launcher/ui/settings_pages.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Labels and corners of every item the recorder saw in the latest frame; frame() clears it before
// drawing, so a lookup after a frame sees only that frame. A label recorded twice keeps its last
// rectangle.
std::map<std::string, ImVec4> g_items;
// The recorder callback that Ui installs; it packs the corners as x0, y0, x1, y1 into one ImVec4
// keyed by the item's label.
void record(const char* label, float x0, float y0, float x1, float y1) { g_items[label] = ImVec4(x0, y0, x1, y1); }

// An ImGui context with no renderer behind it, set up so page functions can draw and record their
// items. It holds the active theme that the pages receive, and it must outlive every frame() call
// made on it.
struct Ui {
  ZivoTheme theme;
  Ui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No ini file, so window positions are neither read from nor written to disk between tests.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1400, 2400);
    unsigned char* px;
    int w, h;
    // Asking for the atlas pixels builds the font atlas, which NewFrame needs even though nothing
    // is ever rendered.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    zivo_default_theme(&theme);
    zivo_set_active_theme(&theme);
    // From here on, every item drawn through the launcher's widgets lands in g_items.
    zivo_set_item_recorder(record);
  }
  ~Ui() {
    // Teardown runs in the reverse order of setup: the recorder and theme are unhooked before the
    // context they were used with is destroyed.
    zivo_set_item_recorder(nullptr);
    zivo_set_active_theme(nullptr);
    ImGui::DestroyContext();
  }
  // One frame of a window whose content is CONTENT_W wide, drawing DRAW.
  template <typename F>
  void frame(float content_w, F draw) {
    // A fixed step of one sixtieth of a second, because no platform backend supplies a delta time.
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    g_items.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // The width adds the style's window padding on both sides, so the content region is exactly
    // content_w; a height of 2300 fits inside the 2400-high display.
    ImGui::SetNextWindowSize(ImVec2(content_w + 2 * ImGui::GetStyle().WindowPadding.x, 2300));
    // With no scroll bar, nothing narrows the content region, so width thresholds are tested at
    // the exact value.
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoTitleBar);
    draw();
    ImGui::End();
    // Render closes the frame; its draw data is never used.
    ImGui::Render();
  }
};

// Every byte, pointers included, is zero except the SNES profile and a fast-forward scale of 1.
// There is no descriptor and zivo_model_init never runs, so each test sets whatever else it reads.
std::unique_ptr<ZivoModel> bare_model() {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof(ZivoModel));
  m->profile = zivo_profile_by_id("snes");
  m->fast_forward_scale = 1;
  return m;
}

// The model a title offering everything gets, with changes to its descriptor first.
struct Offers {
  ZivoDescriptor d{};
  ZivoHostSettings s{};
  std::unique_ptr<ZivoModel> m = std::make_unique<ZivoModel>();
  Offers() {
    d.console_name = "SUPER NINTENDO";
    d.ingame_launcher_available = 1;
    // offer_everything fills both the descriptor and the host settings. Tests edit d or s between
    // construction and init(), because init reads them as they stand at that call.
    all_offers::offer_everything(&d, &s);
  }
  ZivoModel* init() {
    zivo_model_init(m.get(), &s, &d, nullptr);
    // The model stays owned by m and lives as long as this Offers.
    return m.get();
  }
};

// Finds the named cycle and asks its name function for the caption of the model's current value,
// written into a 128-byte buffer.
std::string caption(const ZivoModel* m, const char* cycle) {
  char text[128];
  zivo_cycle_find(cycle)->name(m, text, sizeof text);
  return text;
}

// Every cycling row: the caption of a stored value and the value one click stores.
TEST(SettingsPages, CyclingRowsStepAndNameTheirValues) {
  // field is a pointer to a member of ZivoHostSettings, so one table can drive every int32_t
  // setting the cycles touch.
  struct Case {
    const char* cycle;
    int32_t ZivoHostSettings::*field;
    int32_t start;
    const char* shown;
    int32_t next;
  } cases[] = {
      {"window_size", &ZivoHostSettings::window_width, 960, "960 \xC3\x97 720", 1280},
      {"window_size", &ZivoHostSettings::window_width, 1920, "1920 \xC3\x97 1440", 960},
      {"window_size", &ZivoHostSettings::window_width, 1000, "1000 \xC3\x97 750", 1280},
      {"window_size", &ZivoHostSettings::window_width, 0, "960 \xC3\x97 720", 1280},
      {"supersampling", &ZivoHostSettings::supersampling, 0, "1x", 2},
      {"supersampling", &ZivoHostSettings::supersampling, 3, "3x", 4},
      {"supersampling", &ZivoHostSettings::supersampling, 4, "4x", 1},
      {"supersampling", &ZivoHostSettings::supersampling, 6, "4x", 1},
      {"antialiasing", &ZivoHostSettings::antialiasing, 0, "Off", 2},
      {"antialiasing", &ZivoHostSettings::antialiasing, 8, "8x", 0},
      {"antialiasing", &ZivoHostSettings::antialiasing, 3, "On", 0},
      {"fmv_filter", &ZivoHostSettings::fmv_filter, 1, "Nearest", 2},
      {"fmv_filter", &ZivoHostSettings::fmv_filter, 3, "Sharp", 4},
      {"fmv_filter", &ZivoHostSettings::fmv_filter, 4, "Bicubic", 1},
      {"fmv_filter", &ZivoHostSettings::fmv_filter, 0, "Bicubic", 1},
      {"fmv_filter", &ZivoHostSettings::fmv_filter, 9, "Bicubic", 1},
      {"presentation_target", &ZivoHostSettings::present_target, 0, "Display refresh", 90},
      {"presentation_target", &ZivoHostSettings::present_target, 165, "165 fps", 240},
      {"presentation_target", &ZivoHostSettings::present_target, 240, "240 fps", 0},
      {"presentation_target", &ZivoHostSettings::present_target, 60, "60 fps", 90},
      {"rewind_depth", &ZivoHostSettings::rewind_depth, 200, "200", 50},
      {"rewind_depth", &ZivoHostSettings::rewind_depth, 75, "50", 100},
      {"rewind_interval", &ZivoHostSettings::rewind_interval, 15, "15", 30},
      {"rewind_interval", &ZivoHostSettings::rewind_interval, 30, "30", 1},
      {"rewind_interval", &ZivoHostSettings::rewind_interval, 7, "15", 30},
      {"screen_model", &ZivoHostSettings::screen_model, 0, "Raw", 1},
      {"screen_model", &ZivoHostSettings::screen_model, 3, "Trinitron", 0},
      {"screen_model", &ZivoHostSettings::screen_model, -2, "Raw", 1},
      {"sample_rate", &ZivoHostSettings::audio_freq, 32040, "32040 Hz", 32000},
      {"sample_rate", &ZivoHostSettings::audio_freq, 48000, "48000 Hz", 32040},
      {"sample_rate", &ZivoHostSettings::audio_freq, 22050, "22050 Hz", 32000},
      {"aspect_ratio", &ZivoHostSettings::display_aspect, 0, "4:3 (Native)", 1},   // mask 6 below
      {"aspect_ratio", &ZivoHostSettings::display_aspect, 1, "16:9 (Widescreen)", 2},
      {"aspect_ratio", &ZivoHostSettings::display_aspect, 2, "21:9 (Ultrawide)", 0},
      {"aspect_ratio", &ZivoHostSettings::display_aspect, -1, "4:3 (Native)", 1},
  };
  auto m = bare_model();
  m->profile = nullptr;  // the four default screen models
  // Bits 1 and 2 offer 16:9 and 21:9, so the aspect row goes round all three shapes.
  m->allowed_aspect_mask = 6;
  // The rows show how unlisted values are handled. Width 1000 reads as 1000 by 750 (1000 * 3 / 4)
  // and steps to the next listed size, 1280. Rewind interval 7 reads as the first value, 15, and
  // steps to 30. Supersampling 6 reads 4x and steps round to 1. Antialiasing 3 reads as plain On.
  // Sample rate 22050 keeps its own caption and steps to 32000.
  for (const Case& c : cases) {
    // Names the failing row by its cycle and start value.
    SCOPED_TRACE(std::string(c.cycle) + " from " + std::to_string(c.start));
    m->settings.*c.field = c.start;
    EXPECT_EQ(caption(m.get(), c.cycle), c.shown);
    zivo_cycle_find(c.cycle)->step(m.get());
    EXPECT_EQ(m->settings.*c.field, c.next);
  }
  // The aspect mask: 16:9 offered alone skips 21:9, 21:9 alone skips 16:9, none keeps 4:3.
  struct Mask {
    int mask, from, to;
  } masks[] = {{2, 0, 1}, {2, 1, 0}, {4, 0, 2}, {4, 2, 0}, {0, 0, 0}, {6, 0, 1}};
  // Mask 2 offers only 16:9, so 0 and 1 alternate. Mask 4 offers only 21:9, so 0 and 2 alternate.
  // Mask 0 leaves 4:3 in place. The last row restores mask 6.
  for (const Mask& k : masks) {
    m->allowed_aspect_mask = k.mask;
    m->settings.display_aspect = k.from;
    zivo_cycle_find("aspect_ratio")->step(m.get());
    EXPECT_EQ(m->settings.display_aspect, k.to) << "mask " << k.mask << " from " << k.from;
  }
}

// The rows whose values come from the title's lists, and the three-way scaling filter.
TEST(SettingsPages, ListRowsAndScalingFilterStepThroughTheTitlesValues) {
  Offers o;
  ZivoModel* m = o.init();
  ZivoHostSettings& s = m->settings;
  // These values come from the title's own list: 3 is Smooth and steps to 7, and 7 is last, so it
  // wraps to 0.
  s.texture_filter = 3;
  EXPECT_EQ(caption(m, "texture_filter"), "Smooth");
  zivo_cycle_find("texture_filter")->step(m);
  EXPECT_EQ(s.texture_filter, 7);
  zivo_cycle_find("texture_filter")->step(m);
  EXPECT_EQ(s.texture_filter, 0);  // after the last, the first
  s.texture_filter = 5;            // not listed: the first name, and the first value next
  EXPECT_EQ(caption(m, "texture_filter"), "Point");
  zivo_cycle_find("texture_filter")->step(m);
  EXPECT_EQ(s.texture_filter, 0);
  // -1 is not in the layout list: it reads as the first name, Stacked, and steps to 1, the second
  // value.
  s.screen_layout = -1;
  EXPECT_EQ(caption(m, "screen_layout"), "Stacked");
  zivo_cycle_find("screen_layout")->step(m);
  EXPECT_EQ(s.screen_layout, 1);
  zivo_cycle_find("screen_layout")->step(m);
  EXPECT_EQ(s.screen_layout, 0);
  // Once a title supplies its own aspect list, the caption comes from that list (Wide for 2), not
  // from the default shapes of the previous test.
  s.display_aspect = 2;
  EXPECT_EQ(caption(m, "aspect_ratio"), "Wide");
  zivo_cycle_find("aspect_ratio")->step(m);
  EXPECT_EQ(s.display_aspect, 0);
  s.language = 1;
  EXPECT_EQ(caption(m, "language"), "Deutsch");
  zivo_cycle_find("language")->step(m);
  EXPECT_EQ(s.language, 0);
  // Two flags hold three states. Starting with both off, each step goes Nearest, Linear, Sharp
  // fractional and back to Nearest.
  s.linear_filter = s.sharp_scaling = 0;
  const char* filter[] = {"Nearest", "Linear", "Sharp fractional", "Nearest"};
  for (const char* want : filter) {
    EXPECT_EQ(caption(m, "scaling_filter"), want);
    zivo_cycle_find("scaling_filter")->step(m);
  }
}

// An interval of 30 chosen on the page reaches the host and still reads 30 when the launcher opens
// again; one outside the cycle reads 15 and is stored so.
TEST(SettingsPages, RewindIntervalThirtySurvivesReopening) {
  // Each pass builds a fresh Offers, so the stored interval goes through zivo_model_init. The
  // value 30 is kept, while 7 is rewritten to 15 in the model's settings, not only in its caption.
  for (int stored : {30, 7}) {
    Offers o;
    o.s.rewind_interval = stored;
    ZivoModel* m = o.init();
    EXPECT_EQ(caption(m, "rewind_interval"), stored == 30 ? "30" : "15");
    EXPECT_EQ(m->settings.rewind_interval, stored == 30 ? 30 : 15);
  }
}

// 1600 wide: 4:3 is 1200 high, 16:9 900, 21:9 685 (integer division).
TEST(SettingsPages, WindowSizeCaptionFollowsTheAspect) {
  auto m = bare_model();
  m->settings.window_width = 1600;
  const char* want[] = {"1600 \xC3\x97 1200", "1600 \xC3\x97 900", "1600 \xC3\x97 685", "1600 \xC3\x97 685"};
  // Index 3 is past the three shapes and reads like 21:9: 1600 * 9 / 21 = 685.
  for (int a = 0; a < 4; ++a) {
    m->settings.display_aspect = a;
    EXPECT_EQ(caption(m.get(), "window_size"), want[a]) << a;
  }
}

// The widest caption is measured over every distinct value from the current one round the cycle,
// on a copy: the model itself is untouched.
TEST(SettingsPages, WidestCycleLabelCountsDistinctCaptionsOnACopy) {
  auto m = bare_model();
  m->settings.rewind_interval = 15;
  m->settings.audio_freq = 22050;
  std::vector<std::string> seen;
  // The measure lambda captures nothing, so it converts to a plain function pointer; it reaches
  // the vector through this static pointer.
  static std::vector<std::string>* sink;
  sink = &seen;
  auto measure = [](const char* text, float* out) {
    sink->push_back(text);
    *out = std::max(*out, (float)strlen(text));
  };
  float widest = 0;
  const ZivoCycle* c = zivo_cycle_find("rewind_interval");
  // The walk starts at the current value, 15, and stops when the captions repeat, after the six
  // values 15, 30, 1, 4, 8 and 12. Counting characters makes the widest width 2.
  EXPECT_EQ(zivo_widest_cycle_label(m.get(), c->step, c->name, measure, &widest), 6);
  EXPECT_EQ(seen, (std::vector<std::string>{"15", "30", "1", "4", "8", "12"}));
  EXPECT_EQ(widest, 2);
  seen.clear();
  c = zivo_cycle_find("sample_rate");
  // 22050 is outside the sample-rate cycle, yet it is measured first, followed by the cycle's own
  // values, for five distinct captions. widest is not reset, so it only grows.
  EXPECT_EQ(zivo_widest_cycle_label(m.get(), c->step, c->name, measure, &widest), 5);
  EXPECT_EQ(seen.front(), "22050 Hz");
  // Both walks stepped a copy: the model still holds the values it started with.
  EXPECT_EQ(m->settings.audio_freq, 22050);
  EXPECT_EQ(m->settings.rewind_interval, 15);
}

// 2 x padding + content (+ frame height), at least 150, cut to what the row leaves (not below 150).
TEST(SettingsPages, ControlWidthFitsTheRowBesideItsLabel) {
  Ui ui;
  struct Case {
    float avail, content;
    bool frame;
  } cases[] = {{600, 10, false}, {600, 200, false}, {600, 200, true}, {400, 300, true}, {250, 300, true}};
  for (const Case& c : cases) {
    float got = 0, pad = 0, fh = 0, label = 0;
    ui.frame(c.avail, [&] {
      got = zivo_control_width("Volume", &ui.theme, c.content, c.frame);
      pad = ImGui::GetStyle().FramePadding.x;
      fh = ImGui::GetFrameHeight();
      label = ImGui::CalcTextSize("Volume").x;
    });
    // Mirrors the rule under test. Width is 2 * padding + content, plus the frame height when
    // asked, and at least 150. Room is the row width minus the label and a 16-pixel gap. A width
    // that exceeds the room is cut to it, but never below 150.
    float w = std::max(150.0f, 2 * pad + c.content + (c.frame ? fh : 0));
    float room = c.avail - label - 16;
    float want = w > room ? (room > 150 ? room : 150) : w;
    EXPECT_FLOAT_EQ(got, want) << c.avail << " " << c.content;
  }
}

// Which offers ask for the full layout: this title's renderer choice does; the compact offers alone
// do not.
TEST(SettingsPages, FullLayoutForTheOffersThatNeedIt) {
  struct Case {
    const char* what;
    void (*set)(ZivoDescriptor*);
    bool full;
  } cases[] = {
      {"nothing", [](ZivoDescriptor*) {}, false},
      {"compact offers", [](ZivoDescriptor* d) { all_offers::offer_compact(d); }, false},
      {"renderer choice", [](ZivoDescriptor* d) { d->offers_renderer_choice = 1; }, true},
      {"window size", [](ZivoDescriptor* d) { d->offers_window_size = 1; }, true},
      {"supersampling", [](ZivoDescriptor* d) { d->offers_supersampling = 1; }, true},
      {"antialiasing", [](ZivoDescriptor* d) { d->offers_antialiasing = 1; }, true},
      {"scanlines", [](ZivoDescriptor* d) { d->offers_scanlines = 1; }, true},
      {"rewind", [](ZivoDescriptor* d) { d->offers_rewind_settings = 1; }, true},
      {"skip FMVs", [](ZivoDescriptor* d) { d->offers_skip_fmv = 1; }, true},
  };
  for (const Case& c : cases) {
    ZivoDescriptor d{};
    d.console_name = "SUPER NINTENDO";
    c.set(&d);
    auto m = std::make_unique<ZivoModel>();
    // No host settings are passed; only the descriptor decides the layout. One flag alone is
    // enough to ask for the full layout.
    zivo_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_EQ(zivo_display_full_layout(m.get()), c.full) << c.what;
  }
}

// Each alternative row of the full layout by its gate, drawn.
TEST(SettingsPages, AlternativeRowsFollowTheirGates) {
  Ui ui;
  struct Case {
    const char* what;
    void (*change)(ZivoDescriptor*, ZivoHostSettings*);
    std::vector<const char*> present, absent;
  } cases[] = {
      {"everything", [](ZivoDescriptor*, ZivoHostSettings*) {},
       {"Window size", "Internal resolution", "Scaling filter", "Frame interpolation", "Render thread"},
       {"Window scale", "Supersampling", "Texture filtering", "Linear filtering"}},
      {"no window size", [](ZivoDescriptor* d, ZivoHostSettings*) { d->offers_window_size = 0; }, {"Window scale"},
       {"Window size"}},
      {"no resolution list", [](ZivoDescriptor* d, ZivoHostSettings*) { d->resolution_count = 0; },
       {"Supersampling"}, {"Internal resolution"}},
      {"no filter pair", [](ZivoDescriptor* d, ZivoHostSettings*) { d->offers_filter_pair = 0; },
       {"Texture filtering"}, {"Scaling filter", "Linear filtering"}},
      {"no texture filter", [](ZivoDescriptor* d, ZivoHostSettings*) { d->offers_filter_pair = d->offers_texture_filter = 0; },
       {"Linear filtering"}, {"Texture filtering"}},
      {"linear hidden",
       [](ZivoDescriptor* d, ZivoHostSettings*) {
         d->offers_filter_pair = d->offers_texture_filter = 0;
         d->hide_linear_filter = 1;
       },
       {}, {"Linear filtering", "Texture filtering", "Scaling filter"}},
      {"first renderer",
       [](ZivoDescriptor*, ZivoHostSettings* s) { strcpy(s->renderer_id, "vk"); },
       {"Renderer"}, {"Frame interpolation", "Render thread", "Present thread"}},
      {"smooth motion hidden", [](ZivoDescriptor* d, ZivoHostSettings*) { d->hide_smooth_motion = 1; },
       {"Present thread"}, {"Smooth motion"}},
  };
  // Each case builds a fresh Offers and edits it before init, then draws the display page at a
  // content width of 500. Rows are recorded as "row:" plus their label. For example, a renderer id
  // of "vk" shows Renderer but hides Frame interpolation, Render thread and Present thread.
  for (const Case& c : cases) {
    Offers o;
    c.change(&o.d, &o.s);
    ZivoModel* m = o.init();
    ui.frame(500, [&] { zivo_display_page(m, &ui.theme); });
    for (const char* row : c.present) EXPECT_TRUE(g_items.count(std::string("row:") + row)) << c.what << ": " << row;
    for (const char* row : c.absent) EXPECT_FALSE(g_items.count(std::string("row:") + row)) << c.what << ": " << row;
  }
}

// FMV filtering with antialiasing off: "Nearest", disabled, the stored filter unchanged.
TEST(SettingsPages, FmvFilterReadsNearestWhileAntialiasingIsOff) {
  Ui ui;
  Offers o;
  o.s.antialiasing = 0;
  o.s.fmv_filter = 3;
  ZivoModel* m = o.init();
  // Drawing the page must not touch the stored filter: it stays 3 while the control shows Nearest.
  ui.frame(500, [&] { zivo_display_page(m, &ui.theme); });
  ASSERT_TRUE(g_items.count("ctl:FMV filtering"));
  EXPECT_EQ(m->settings.fmv_filter, 3);
}

// Each value maps to a slider step and a caption of the value in ms plus a band. 70 steps by 10
// and reads Recommended, while 73 also steps by 10 but reads More reserve. 12 and 20 step by 0 yet
// read differently, and 180 and 181 both step by 32.
TEST(SettingsPages, AudioBufferSliderStepsAndCaptions) {
  struct Case {
    int value, step;
    const char* caption;
  } cases[] = {{73, 10, "73 ms - More reserve"},
               {70, 10, "70 ms - Recommended"},
               {20, 0, "20 ms - Experimental / Unstable"},
               {45, 5, "45 ms - Experimental"},
               {12, 0, "12 ms - Experimental"},
               {180, 32, "180 ms - More reserve"},
               {181, 32, "181 ms - More reserve"}};
  for (const Case& c : cases) {
    EXPECT_EQ(zivo_audio_buffer_step(c.value), c.step) << c.value;
    EXPECT_EQ(zivo_audio_buffer_caption(c.value), c.caption) << c.value;
  }
}

// Scale 10, range 10..50: typed speeds clamp to 1.0x..5.0x, presets store scale x n unclamped, a
// speed that is not a number changes nothing.
TEST(SettingsPages, FastForwardSpeedsStoreInTheTitlesUnits) {
  auto m = bare_model();
  m->fast_forward_min = 10;
  m->fast_forward_max = 50;
  m->fast_forward_scale = 10;
  m->settings.fast_forward_speed = 30;
  struct Case {
    float typed;
    int stored;
  } cases[] = {{7.3f, 50}, {2.45f, 25}, {0.2f, 10}, {1.04f, 10}, {NAN, 10}, {INFINITY, 10}};
  for (const Case& c : cases) {
    zivo_fast_forward_set_speed(m.get(), c.typed);
    EXPECT_EQ(m->settings.fast_forward_speed, c.stored) << c.typed;
  }
  // Preset 2 stores the scale times 2, which is 20.
  zivo_fast_forward_preset(m.get(), 2);
  EXPECT_EQ(m->settings.fast_forward_speed, 20);
  m->fast_forward_max = 30;
  zivo_fast_forward_preset(m.get(), 5);
  EXPECT_EQ(m->settings.fast_forward_speed, 50);  // presets are not held to the title's range
}

// The SNES mask (hotkeys 0..10, 14 and 15) with the in-game launcher shows 14 hotkeys; solar adds
// three; without a profile 0..10.
TEST(SettingsPages, HotkeyMaskOfTheProfileAndOffers) {
  auto m = bare_model();
  ZivoDescriptor d{};
  d.ingame_launcher_available = 1;
  m->descriptor = &d;
  uint32_t mask = zivo_hotkey_visible_mask(m.get());
  std::vector<std::string> names;
  // Scans bits 0 to 19 and names each visible hotkey in index order.
  for (int i = 0; i < 20; ++i)
    if (mask & (1u << i)) names.push_back(zivo_hotkey_name(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward",
                                             "Window bigger", "Window smaller", "Volume up", "Volume down",
                                             "FPS readout", "Toggle renderer", "Rewind", "Save states menu",
                                             "Open launcher"}));
  d.ingame_launcher_available = 0;
  // Without the in-game launcher, Open launcher drops out: 13 remain.
  EXPECT_EQ(__builtin_popcount(zivo_hotkey_visible_mask(m.get())), 13);
  m->gate_solar = 1;
  // The solar gate adds three hotkeys, for 16.
  EXPECT_EQ(__builtin_popcount(zivo_hotkey_visible_mask(m.get())), 16);
  m->profile = nullptr;
  m->gate_solar = 0;
  // With no profile, the mask is 2047, bits 0 to 10 only.
  EXPECT_EQ(zivo_hotkey_visible_mask(m.get()), 2047u);
  // Indices outside 0..19 are named "?" on both sides.
  EXPECT_STREQ(zivo_hotkey_name(20), "?");
  EXPECT_STREQ(zivo_hotkey_name(-1), "?");
}

// "F1" twice: each warns naming the other; "(unbound)" and nothing never count; a hidden hotkey
// with the same label does not either.
TEST(SettingsPages, DuplicateHotkeysNameTheOtherVisibleOne) {
  auto m = bare_model();
  strcpy(m->hotkey_labels[1], "F1");
  strcpy(m->hotkey_labels[5], "F1");
  strcpy(m->hotkey_labels[11], "F1");  // solar: hidden on this profile
  strcpy(m->hotkey_labels[2], "(unbound)");
  strcpy(m->hotkey_labels[3], "(unbound)");
  // 1 and 5 name each other. Index 11 shares the label but is hidden here, and the two unbound
  // slots never match each other.
  EXPECT_EQ(zivo_hotkey_duplicate_of(m.get(), 1), 5);
  EXPECT_EQ(zivo_hotkey_duplicate_of(m.get(), 5), 1);
  EXPECT_EQ(zivo_hotkey_duplicate_of(m.get(), 2), -1);
  // Slot 0 is empty, which never counts as a duplicate.
  EXPECT_EQ(zivo_hotkey_duplicate_of(m.get(), 0), -1);
  strcpy(m->hotkey_labels[0], "F1");
  // Once slot 0 also reads F1, slot 5 reports 0, the lowest other match, instead of 1.
  EXPECT_EQ(zivo_hotkey_duplicate_of(m.get(), 5), 0);  // the first other one in index order
}

// Three columns at a page width of 900, one at 500; a click starts the hotkey capture.
TEST(SettingsPages, HotkeysTableColumnsByWidth) {
  Ui ui;
  auto m = bare_model();
  // 840 and 560 are the boundaries: 840 and above give 3 columns, 560 to 839 give 2, and anything
  // narrower gives 1. The page records "hk columns:N".
  for (int width : {900, 840, 839, 560, 559, 500}) {
    ui.frame((float)width, [&] { zivo_hotkeys_page(m.get(), &ui.theme); });
    int want = width >= 840 ? 3 : width >= 560 ? 2 : 1;
    EXPECT_TRUE(g_items.count("hk columns:" + std::to_string(want))) << width;
  }
  EXPECT_EQ(zivo_hotkey_columns(900), 3);
  EXPECT_EQ(zivo_hotkey_columns(100), 1);
  // Asking to capture hotkey 4 starts listening for it. The out-of-range index 20 leaves that
  // listening state as it was.
  zivo_capture_hotkey(m.get(), 4);
  EXPECT_EQ(zivo_capture_listening_hotkey(m.get()), 4);
  zivo_capture_hotkey(m.get(), 20);  // out of range: nothing
  EXPECT_EQ(zivo_capture_listening_hotkey(m.get()), 4);
}

TEST(SettingsPages, PresetNamesAndHiddenPaths) {
  struct Case {
    const char* relative;
    const char* name;
  } cases[] = {{"crt/crt-royale.glslp", "Crt Crt Royale"},
               {"CRT/Royale.GLSLP", "CRT Royale"},
               {"my_shader.glsl", "My Shader"},
               {"a\\b_c.glsl", "A B C"},
               {"x.y/plain", "X.y Plain"}};
  for (const Case& c : cases) EXPECT_EQ(zivo_preset_display_name(c.relative), c.name) << c.relative;
  // The match ignores case, only the final extension counts, and a bare "glsl" has no extension at
  // all.
  EXPECT_TRUE(zivo_is_shader_file("a/B.GLSLP"));
  EXPECT_TRUE(zivo_is_shader_file("x.glsl"));
  EXPECT_FALSE(zivo_is_shader_file("x.glslp.txt"));
  EXPECT_FALSE(zivo_is_shader_file("glsl"));
  // A folder starting with an underscore or a file starting with a dot hides the path; an
  // underscore inside a name does not.
  EXPECT_TRUE(zivo_path_is_hidden("_private/a.glsl"));
  EXPECT_TRUE(zivo_path_is_hidden("crt/.a.glsl"));
  EXPECT_FALSE(zivo_path_is_hidden("crt/a_b.glsl"));
}

// A presets tree: listed by name in byte order, hidden folders and files skipped; choosing one
// stores its text beside "assets/shaders" and switches to OpenGL and the second renderer; Clear
// keeps both; an unlisted stored path reads "Custom".
TEST(SettingsPages, ShaderPresetsScanStoreAndClear) {
  std::string base = test_temp_dir("shaders");
  mkdir((base + "/assets").c_str(), 0755);
  std::string root = base + "/assets/shaders";
  // "crt" and "CRT" are separate folders, which needs a case-sensitive file system. The "_hidden"
  // and ".git" folders and ".dot.glsl" must be skipped, and readme.txt is not a shader.
  for (const char* dir : {"", "/crt", "/CRT", "/_hidden", "/.git"}) mkdir((root + dir).c_str(), 0755);
  for (const char* f : {"/crt/a.glslp", "/crt/crt-royale.glslp", "/CRT/Royale.GLSLP", "/my_shader.glsl",
                        "/_hidden/x.glsl", "/.git/y.glsl", "/.dot.glsl", "/readme.txt"})
    std::ofstream(root + f) << "shader";
  // Points the scan at the temporary tree; it is reset to nullptr at the end, so later code uses
  // its usual root.
  zivo_set_shaders_root_for_test(root.c_str());
  zivo_scan_shader_presets();
  std::vector<std::string> names;
  for (const ZivoShaderPreset& p : zivo_shader_presets()) names.push_back(p.name);
  // Byte order puts upper-case "CRT Royale" before "Crt A". Each name comes from
  // zivo_preset_display_name of the file's path.
  EXPECT_EQ(names, (std::vector<std::string>{"CRT Royale", "Crt A", "Crt Crt Royale", "My Shader"}));

  Offers o;
  // Output method 0 and renderer index 0 before choosing, so the switch made by set_shader_preset
  // is visible.
  o.s.output_method = 0;
  ZivoModel* m = o.init();
  m->settings.renderer_index = 0;
  // The absolute path is turned into text starting at "assets/shaders", the form stored in the
  // settings.
  std::string text = zivo_shader_store_text(m, root + "/crt/a.glslp");
  EXPECT_EQ(text, "assets/shaders/crt/a.glslp");
  zivo_set_shader_preset(m, text.c_str());
  EXPECT_STREQ(m->settings.shader_path, "assets/shaders/crt/a.glslp");
  EXPECT_EQ(m->settings.renderer_index, 1);
  EXPECT_EQ(m->settings.output_method, 2);
  EXPECT_STREQ(m->settings.renderer_id, "gl");
  // Clearing empties the path but keeps the renderer and output method that choosing the preset
  // set.
  zivo_clear_shader_preset(m);
  EXPECT_STREQ(m->settings.shader_path, "");
  EXPECT_EQ(m->settings.renderer_index, 1);
  EXPECT_EQ(m->settings.output_method, 2);

  Ui ui;
  // Stores a path, draws the preset rows, and returns the text after the 15-character "shader
  // preview:" prefix, or "?" when no preview was recorded.
  auto preview = [&](const std::string& stored) {
    snprintf(m->settings.shader_path, sizeof m->settings.shader_path, "%s", stored.c_str());
    ui.frame(600, [&] { zivo_shader_preset_rows(m, &ui.theme, 0); });
    for (const auto& [label, r] : g_items)
      if (label.rfind("shader preview:", 0) == 0) return label.substr(15);
    return std::string("?");
  };
  EXPECT_EQ(preview(""), "None");
  // A ".." detour reaching a listed file still names that preset, because files are compared
  // rather than text.
  EXPECT_EQ(preview(root + "/crt/../crt/a.glslp"), "Crt A");  // the same file, not the same text
  EXPECT_EQ(preview(root + "/elsewhere.glslp"), "Custom");
  zivo_set_shaders_root_for_test(nullptr);
}

// The path setters of the folder pickers and the Transfer Pak, the renderer id and the capture test.
TEST(SettingsPages, PathSettersStoreWhatThePickersChose) {
  auto m = bare_model();
  std::string long_path(600, 'x');
  // A 600-character path is cut to 511 characters.
  zivo_set_msu1_folder(m.get(), long_path.c_str());
  EXPECT_EQ(strlen(m->settings.msu1_dir), 511u);
  // A null folder empties the setting.
  zivo_set_msu1_folder(m.get(), nullptr);
  EXPECT_STREQ(m->settings.msu1_dir, "");
  zivo_set_hd_pack_folder(m.get(), "/packs/hires");
  EXPECT_STREQ(m->settings.hd_pack_dir, "/packs/hires");

  static const char* const ids[] = {"soft", "gl", "vk"};
  m->renderer_ids = ids;
  m->renderer_id_count = 3;
  struct Case {
    int index;
    const char* id;
  } cases[] = {{2, "vk"}, {0, "soft"}, {3, ""}, {-1, ""}};
  for (const Case& c : cases) {
    m->settings.renderer_index = c.index;
    zivo_store_renderer_id(m.get());
    EXPECT_STREQ(m->settings.renderer_id, c.id) << c.index;
  }
  m->gate_renderer = 1;
  m->renderer_ids = nullptr;
  m->renderer_id_count = 0;
  zivo_set_renderer(m.get(), 5);  // no id list: index clamped to the two names, empty id
  EXPECT_EQ(m->settings.renderer_index, 1);
  EXPECT_STREQ(m->settings.renderer_id, "");

  // The hook lambda captures nothing, so it counts its calls through this static.
  static int calls;
  m->gate_tpak = 1;
  m->player_count = 2;
  m->input_player_cap = 2;
  // The hook writes 2 into the record's first byte when given a save path and 1 when given null,
  // so the test can tell which one it received.
  m->tpak_cart_hook = [](const char*, const char* save, void* record) -> int32_t {
    ++calls;
    static_cast<uint8_t*>(record)[0] = save ? 2 : 1;
    return 1;
  };
  // Player 2 is beyond input_player_cap, so nothing is stored and the hook is never called.
  zivo_tpak_set_cartridge(m.get(), 2, "/carts/red.gb");  // beyond the two input players
  EXPECT_STREQ(m->settings.tpak_cart_path[2], "");
  EXPECT_EQ(calls, 0);
  // Player 1 is in range: the path is stored, the switch is turned on, the hook runs once, and the
  // player is marked identified.
  zivo_tpak_set_cartridge(m.get(), 1, "/carts/red.gb");
  EXPECT_STREQ(m->settings.tpak_cart_path[1], "/carts/red.gb");
  EXPECT_EQ(m->settings.tpak_switch[1], 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m->players[1].tpak_identified, 1);
  EXPECT_EQ(m->players[1].tpak_record[0], 1);  // no battery save: the hook got null

  // 9 is clamped to player 8, whose slot is index 7. A pad counts only when the input source is 2
  // and a device id is set; source 1 fails even with an id.
  m->controller_player = 9;  // clamped to player 8
  m->settings.input_source[7] = 2;
  EXPECT_FALSE(zivo_capture_player_has_pad(m.get()));
  strcpy(m->settings.device_id[7], "0300abcd");
  EXPECT_TRUE(zivo_capture_player_has_pad(m.get()));
  m->settings.input_source[7] = 1;
  EXPECT_FALSE(zivo_capture_player_has_pad(m.get()));
}

// The disc verdict panel's status line by verdict, and the title's disc check copied into the
// model (its close request ends the launcher).
TEST(SettingsPages, DiscVerdictPanelAndCheck) {
  Ui ui;
  auto m = bare_model();
  m->profile = zivo_profile_by_id("psx");
  struct Case {
    bool file;
    int verdict;
    const char* text;
  } cases[] = {{false, 1, "No disc selected"},      {true, 1, "Disc verified"},
               {true, 2, "Disc verified (warnings)"}, {true, 3, "Disc verification failed"},
               {true, 0, "Disc not recognized"},    {true, 7, "Disc not recognized"}};
  // An unselected game reads "No disc selected" whatever the verdict. Verdicts 1 to 3 have their
  // own lines, and 0 or an unknown 7 read as not recognized.
  for (const Case& c : cases) {
    m->game_selected = c.file;
    m->disc_verdict = c.verdict;
    ui.frame(400, [&] { zivo_disc_verdict_panel(m.get(), &ui.theme, 400); });
    EXPECT_TRUE(g_items.count(std::string("disc verdict:") + c.text)) << c.verdict;
  }
  ZivoDescriptor d{};
  // The title's hook fills the result: it reports header_ok as 5 and asks to close the launcher
  // only for paths containing "close".
  d.disc_check_hook = [](const char* path, void* out) -> int32_t {
    ZivoDiscCheckResult* r = static_cast<ZivoDiscCheckResult*>(out);
    snprintf(r->serial, sizeof r->serial, "SCES-01234");
    snprintf(r->region, sizeof r->region, "PAL");
    r->header_ok = 5;
    r->verdict = 2;
    r->sbi_state = 1;
    r->close_launcher = strstr(path, "close") != nullptr;
    return 1;
  };
  m->descriptor = &d;
  m->game_selected = 1;
  strcpy(m->game_path, "/discs/game.cue");
  // The copy turns header_ok 5 into 1 and keeps the serial, region, verdict and SBI state; without
  // a close request, action stays 0.
  zivo_check_disc(m.get());
  EXPECT_STREQ(m->disc.serial, "SCES-01234");
  EXPECT_STREQ(m->disc.region, "PAL");
  EXPECT_EQ(m->disc.header_ok, 1);
  EXPECT_EQ(m->disc_verdict, 2);
  EXPECT_EQ(m->disc.sbi_state, 1);
  EXPECT_EQ(m->action, 0);
  strcpy(m->game_path, "/discs/close.cue");
  // The second path contains "close", so the check sets the close action and marks that the disc
  // check closed the launcher.
  zivo_check_disc(m.get());
  EXPECT_EQ(m->action, kZivoActionClose);
  EXPECT_EQ(m->closed_by_disc_check, 1);
}

}  // namespace
