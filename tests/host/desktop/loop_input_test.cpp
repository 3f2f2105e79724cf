// The loop's input pieces: pad gestures, the input word, and the host's switch lookup.
#include "host/host_env.h"
#include "host/main_loop.h"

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
