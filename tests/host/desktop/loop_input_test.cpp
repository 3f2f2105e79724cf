// The loop's input pieces: pad gestures, the input word, and the host's switch lookup.
#include "host/config/config_ini.h"
#include "host/play/fps_counter.h"
#include "host/input/gamepads.h"
#include "host/config/host_env.h"
#include "host/input/hotkeys.h"
#include "host/input/keybinds.h"
#include "host/loop/main_loop.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PadGesture, ParsingFallsBackOrDisables) {
  struct Case {
    const char* setting;
    bool enabled;
    uint16_t snes;
    uint32_t raw;
  } const cases[] = {
      {"", true, 0x4, 0x100},             // the default Select+R3
      {"Start + L + R", true, 0xC08, 0},  // spaces and '+' both separate
      {"back+l3", true, 0x4, 0x80},
      {"a", true, 0x4, 0x100},            // a single button is not usable: the default applies
      {"a+turbo", true, 0x4, 0x100},      // an unknown name: the default applies
      {"None", false, 0, 0},
  };
  for (const Case& c : cases) {
    PadGesture g;
    pad_gesture_parse(&g, c.setting, "Select+R3", "rewind", "RewindGesture");
    EXPECT_EQ(g.enabled, c.enabled) << c.setting;
    EXPECT_EQ(g.snes_mask, c.snes) << c.setting;
    EXPECT_EQ(g.raw_mask, c.raw) << c.setting;
  }
}

TEST(PadGesture, FiresOnceUntilTheHoldBreaks) {
  PadGesture g;
  pad_gesture_parse(&g, "select+r3", "Select+R3", "rewind", "RewindGesture");
  EXPECT_FALSE(pad_gesture_fire(&g, 0x4, 0));      // the stick click is missing
  EXPECT_TRUE(pad_gesture_fire(&g, 0x4, 0x100));
  EXPECT_FALSE(pad_gesture_fire(&g, 0x104, 0x100));  // still held (with more): no repeat
  EXPECT_FALSE(pad_gesture_fire(&g, 0x0, 0x100));    // released
  EXPECT_TRUE(pad_gesture_fire(&g, 0x4, 0x100));     // pressed again
  PadGesture off;
  pad_gesture_parse(&off, "none", "Select+R3", "rewind", "RewindGesture");
  EXPECT_FALSE(pad_gesture_fire(&off, 0xFFF, 0xFFFFFFFF));
}

// A stick left off-centre keeps its direction bits; pressing a direction on the keyboard clears
// them for that player only (player 1 uses the arrow keys of keybinds.ini's defaults here).
TEST(InputWord, AKeyboardDirectionClearsThatPlayersStick) {
  config_reset_defaults();
  keybinds_set_defaults();
  g_config.source[0] = 1;
  g_config.source[1] = 2;
  gamepads_reset_slots();
  g_pad_slots[0].instance_id = 7;
  g_pad_slots[0].player = 0;
  g_pad_slots[0].stick_dir = 0x40;  // left
  g_pad_slots[1].instance_id = 8;
  g_pad_slots[1].player = 1;
  g_pad_slots[1].stick_dir = 0x10;  // up
  uint8_t keys[SDL_NUM_SCANCODES] = {};
  keys[SDL_SCANCODE_X] = 1;  // a button, not a direction: the stick stays
  keyboard_clears_sticks(keys);
  EXPECT_EQ(pad_stick_bits(0), 0x40);
  keys[SDL_SCANCODE_RIGHT] = 1;
  keyboard_clears_sticks(keys);
  EXPECT_EQ(pad_stick_bits(0), 0);
  EXPECT_EQ(pad_stick_bits(1), 0x10);  // player 2 plays on the gamepad
  // A [KeyMap] pad binding's direction of player 2 clears player 2's stick.
  g_pad_words.keyboard12 = 0x20u << 12;
  keyboard_clears_sticks(nullptr);
  EXPECT_EQ(pad_stick_bits(1), 0);
  g_pad_words.keyboard12 = 0;
  gamepads_reset_slots();
}

// The counter line, by hand: a 1,000-tick clock; 16 ticks a frame is 62.5 frames per second.
TEST(FpsCounter, MeasuresTheLastFramesAndNamesTurbo) {
  overlay_turbo_set(false);
  overlay_fps_set(true);
  overlay_fps_sample_at(1000, 1000);  // the first reading only starts the measurement
  EXPECT_STREQ(overlay_counter_text(), "0 FPS");
  overlay_fps_sample_at(1016, 1000);
  EXPECT_EQ(overlay_fps_shown(), 63);  // 62.5 rounded: the average of the samples so far
  EXPECT_STREQ(overlay_counter_text(), "63 FPS");
  overlay_turbo_set(true);
  EXPECT_STREQ(overlay_counter_text(), "63 FPS  TURBO");
  overlay_fps_toggle();
  EXPECT_STREQ(overlay_counter_text(), "TURBO");
  overlay_turbo_set(false);
  EXPECT_STREQ(overlay_counter_text(), "");
  // Switching on again starts afresh: 32 frames of 25 ticks (40 per second), then 64 of 20 ticks
  // (50 per second) fill the ring of 64 and push the older ones out.
  overlay_fps_set(true);
  uint64_t t = 5000;
  overlay_fps_sample_at(t, 1000);
  for (int i = 0; i < 32; ++i) overlay_fps_sample_at(t += 25, 1000);
  EXPECT_EQ(overlay_fps_shown(), 40);
  for (int i = 0; i < 64; ++i) overlay_fps_sample_at(t += 20, 1000);
  EXPECT_EQ(overlay_fps_shown(), 50);
  EXPECT_STREQ(overlay_counter_text(), "50 FPS");
  overlay_fps_sample_at(t, 1000);  // the clock did not move: no sample
  EXPECT_EQ(overlay_fps_shown(), 50);
  overlay_fps_set(false);
}

TEST(InputWord, PlayersAndPresenceBits) {
  struct Case {
    uint32_t pad, script;
    uint8_t p2_stick;
    bool p1, p2;
    uint32_t want;
  } const cases[] = {
      {0x100, 0, 0, true, false, 0x40000100},
      {0x8000, 0x8, 0x10, false, true, 0x80018008},
      {0, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host_input_word(c.pad, c.p2_stick, c.script, c.p1, c.p2), c.want);
}

TEST(HostEnv, FrameworkPrefixThenTitlePrefixEmptyCountsAsUnset) {
  host_env_set_prefix("MYGAME");
  setenv("QUARTZLINE_DESK_T1", "", 1);
  setenv("MYGAME_DESK_T1", "title", 1);
  EXPECT_STREQ(host_getenv("DESK_T1"), "title");
  setenv("QUARTZLINE_DESK_T1", "framework", 1);
  EXPECT_STREQ(host_getenv("DESK_T1"), "framework");
  EXPECT_EQ(host_getenv("DESK_T2"), nullptr);
  setenv("QUARTZLINE_DESK_T2", "0x10", 1);
  EXPECT_EQ(host_getenv_long("DESK_T2", -1, true), 16);
  EXPECT_EQ(host_getenv_long("DESK_T2", -1, false), 0);
  EXPECT_EQ(host_getenv_long("DESK_T3", -1, false), -1);
  host_env_set_prefix(nullptr);
  setenv("QUARTZLINE_DESK_T1", "", 1);
  EXPECT_EQ(host_getenv("DESK_T1"), nullptr);
}

}  // namespace
