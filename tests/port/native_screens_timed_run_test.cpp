// Game mode 9's routines through the routine table with the stack check on, on the timed run's
// synthetic image: expected values worked by hand from the routines' descriptions (the banner,
// the clock warning, the broadcast-end check with the handler's frame it ends, the animated
// tiles, the countdown signs, the roll-out after the goal and the run clock).
#include <string>
#include <vector>

#include "timed_run_fixture.h"

namespace {
using namespace timed_run;

struct NativeTimedRunTest : TimedRunFixture {
  void SetUp() override {
    TimedRunFixture::SetUp();
    boot(&kInfo);
    install_standins();
    memset(g_ram, 0, 0x20000);
  }
  // The routine at addr through the routine table, entered as the game enters it (8-bit
  // registers, D = 0, data bank $80); the stack must end `pull` bytes higher.
  void run(uint32_t addr, int pull = 2, uint8_t x = 0x5A) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0, NativeRegs.D = 0, NativeRegs.DB = 0x80, NativeRegs.X = x;
    native_sep(0x30);
    testing::internal::CaptureStderr();
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    log += testing::internal::GetCapturedStderr();
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
  }
  void word_set(uint32_t a, uint16_t v) {
    g_ram[a] = (uint8_t)v;
    g_ram[a + 1] = (uint8_t)(v >> 8);
  }
  std::vector<uint8_t> bytes(uint32_t a, size_t n) { return std::vector<uint8_t>(g_ram + a, g_ram + a + n); }
};

TEST_F(NativeTimedRunTest, BannerPutsFifteenLargeSpritesAndKeepsTheBuffer) {
  g_ram[0x1958] = 4;
  run(0x80D5FD);
  EXPECT_EQ(g_ram[0x1958], 5);
  for (int k = 0; k < 15; k++) {
    EXPECT_EQ(bytes(0x1700 + 4 * k, 4), (std::vector<uint8_t>{(uint8_t)(16 * k), 24, (uint8_t)k, 0x31})) << k;
    EXPECT_EQ(g_ram[0x1860 + k], 2) << k;
  }
  EXPECT_EQ(g_ram[0x1700 + 60], 0);  // entry 79 untouched
  EXPECT_EQ(g_ram[0x186F], 0);
}

TEST_F(NativeTimedRunTest, ClockWarningFromFrame1800OfMinutes1EAnd37) {
  struct Case {
    uint8_t minute;
    uint16_t count;
    uint8_t warn;
  };
  for (const Case& c : {Case{0x37, 0x0707, 0}, Case{0x37, 0x0708, 1}, Case{0x1E, 0x0708, 1}, Case{0x1E, 0x0E4B, 1},
                        Case{0x1E, 0x0000, 0}, Case{0x1F, 0x0708, 0}, Case{0x38, 0x0900, 0}, Case{0x36, 0x0708, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << "minute $" << (int)c.minute << " count $" << c.count);
    g_ram[0xCA] = 0;
    g_ram[0x1FFFF] = c.minute;
    word_set(0x1FFFA, c.count);
    run(0x80D8EF);
    EXPECT_EQ(g_ram[0xCA], c.warn);
  }
}

TEST_F(NativeTimedRunTest, BroadcastEndCheckLeavesForMode15AtMinutes1FAnd38) {
  for (uint8_t minute : {0x1E, 0x1F, 0x37, 0x38, 0x39}) {
    SCOPED_TRACE(testing::Message() << std::hex << "minute $" << (int)minute);
    g_ram[0x76] = 0x09, g_ram[0x75] = 1, g_ram[0x77] = 6, g_ram[0x1923] = 0;
    g_ram[0x1FFFF] = minute;
    const bool over = minute == 0x1F || minute == 0x38;
    // The check's own two bytes, then its caller's two: the mode restart's RTS takes both.
    run(0x80DFB9, over ? 4 : 2);
    EXPECT_EQ(g_ram[0x76], over ? 0x15 : 0x09);
    EXPECT_EQ(g_ram[0x75], over ? 0 : 1);
    EXPECT_EQ(g_ram[0x77], over ? 0 : 6);
    EXPECT_EQ(g_ram[0x1923], over ? 0xFF : 0);
  }
}

TEST_F(NativeTimedRunTest, AnimatedTilesStepEvery16Frames) {
  const std::pair<uint8_t, uint16_t> kCases[] = {{0x00, 0xE000}, {0x0F, 0xE000}, {0x10, 0xE200}, {0x20, 0xE400},
                                                 {0x30, 0xE600}, {0x3F, 0xE600}, {0x40, 0xE000}, {0xF7, 0xE600}};
  for (const auto& [frame, source] : kCases) {
    g_ram[0x63] = frame, g_ram[0x64] = 0xFF;
    run(0x80DF55, 3);
    EXPECT_EQ(w16(0x86), source) << (int)frame;
    EXPECT_EQ(NativeRegs.fm, 1);
  }
}

TEST_F(NativeTimedRunTest, CountdownSignDrawsTheStageAndGoWhileItsFramesLast) {
  // Sign 0: nothing.
  g_ram[0xC3] = 0;
  run(0x80D914, 2, 0x33);
  EXPECT_EQ(bytes(0x16A0, 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(NativeRegs.X, 0x33);
  // Sign 2: its two entries, large.
  g_ram[0xC3] = 2;
  run(0x80D914, 2, 0x33);
  EXPECT_EQ(bytes(0x16A0, 8), std::vector<uint8_t>(kSigns.begin() + 8, kSigns.begin() + 16));
  EXPECT_EQ(g_ram[0x1848], 2);
  EXPECT_EQ(g_ram[0x1849], 2);
  EXPECT_EQ(NativeRegs.X, 0x33);
  // GO with 1 frame left: drawn, the count at 0; then no more.
  g_ram[0xC3] = 4, g_ram[0x8A] = 1;
  run(0x80D914);
  EXPECT_EQ(bytes(0x16A0, 8), std::vector<uint8_t>(kSigns.begin() + 24, kSigns.end()));
  EXPECT_EQ(g_ram[0x8A], 0);
  memset(g_ram + 0x16A0, 0, 8);
  run(0x80D914);
  EXPECT_EQ(bytes(0x16A0, 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(g_ram[0x8A], 0);
}

// The scroll before the goal, the roll-out after it: the bike moves by its speed until its screen
// x reaches $F0, and the speed is dropped each frame it does not (the far background stands).
TEST_F(NativeTimedRunTest, RollOutAfterTheGoalEndsAtTheScreensEdge) {
  struct Case {
    uint8_t x, speed, x_after, speed_after, end_after, page_after, sound;
  };
  constexpr Case kCases[] = {
      {0xE0, 0x0F, 0xEF, 0x00, 1, 1, 0x00},
      {0xE0, 0x10, 0xF0, 0x10, 2, 2, 0x2D},
      {0xEF, 0x30, 0x1F, 0x00, 1, 1, 0x00},  // the 8-bit sum wraps: short of the edge
      {0x30, 0x00, 0x30, 0x00, 1, 1, 0x00},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x $" << (int)c.x << " speed $" << (int)c.speed);
    memset(g_ram, 0, 0x20000);
    g_ram[0x84] = 1, g_ram[0x0196] = c.x, g_ram[0x0186] = c.speed, g_ram[0x019E] = 1, g_ram[0xB4] = 12;
    word_set(0x9C, 0x0345);
    run(0x80DA2A);
    EXPECT_EQ(g_ram[0x0196], c.x_after);
    EXPECT_EQ(g_ram[0x0186], c.speed_after);
    EXPECT_EQ(g_ram[0x84], c.end_after);
    EXPECT_EQ(g_ram[0x019E], c.page_after);
    EXPECT_EQ(g_ram[0x71], c.sound);
    EXPECT_EQ(w16(0x9C), 0x0345);  // the camera stays
    EXPECT_EQ(w16(0x10000) != 0, c.end_after == 2);  // the clock drawn when the run ends
  }
  // Before the goal: the camera step, by the speed.
  memset(g_ram, 0, 0x20000);
  g_ram[0x0196] = 0x40, g_ram[0x0186] = 0x06;
  word_set(0x9C, 0x0140);
  g_ram[0x9A] = 0x40;  // the scroll register's copy the step adds to
  run(0x80DA2A);
  EXPECT_EQ(w16(0x9C), 0x0146);
  EXPECT_EQ(g_ram[0x0196], 0x40);
  EXPECT_EQ(g_ram[0x84], 0);
}

TEST_F(NativeTimedRunTest, RunClockCountsSecondsAndEndsTheRunAtZero) {
  struct Case {
    const char* what;
    uint8_t seconds, frames, result, end;
    uint8_t seconds_after, frames_after, result_after, end_after, sound;
  };
  constexpr Case kCases[] = {
      {"within a second", 12, 30, 0, 0, 12, 29, 0, 0, 0x00},
      {"a second gone", 12, 1, 0, 0, 11, 60, 0, 0, 0x00},
      {"time is up", 1, 1, 0, 0, 0, 60, 2, 2, 0x2D},
      {"time is up after the goal: the goal's result stays", 1, 1, 1, 1, 0, 60, 1, 2, 0x2D},
      {"the goal with a second left: rolling on", 1, 40, 1, 1, 1, 39, 1, 1, 0x00},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x20000);
    g_ram[0xB4] = c.seconds, g_ram[0xB5] = c.frames, g_ram[0x1990] = c.result, g_ram[0x84] = c.end;
    run(0x80DA55);
    EXPECT_EQ(g_ram[0xB4], c.seconds_after);
    EXPECT_EQ(g_ram[0xB5], c.frames_after);
    EXPECT_EQ(g_ram[0x1990], c.result_after);
    EXPECT_EQ(g_ram[0x84], c.end_after);
    EXPECT_EQ(g_ram[0x71], c.sound);
    // The clock is drawn every frame: one record in the text queue, the seconds' two digits last.
    EXPECT_NE(w16(0x10000), 0);
  }
}

// The handler with its real callees: a broadcast slot's end leaves at once (neither the countdown
// nor the band words move), the first mark of the countdown does nothing of the run, and the end
// of the run passes to the tally screen with the slow timer set.
TEST_F(NativeTimedRunTest, HandlerLeavesAtTheSlotsEndAndPassesToTheTallyScreen) {
  auto setup = [&](uint16_t timer, uint8_t minute) {
    memset(g_ram, 0, 0x20000);
    g_ram[0x76] = 0x09, g_ram[0x75] = 1, g_ram[0x77] = 6;
    word_set(0x88, timer);
    word_set(0x9C, 0x0A00);
    word_set(0xA2, 0x0100);
    g_ram[0x1FFFF] = minute;
    g_ram[0x1958] = 1;
    g_ram[0xB4] = 30, g_ram[0xB5] = 5;
  };
  // Minute $1F in the countdown: mode $15, the handler's own return bytes taken by the restart.
  setup(181, 0x1F);
  run(0x80D81B);
  EXPECT_EQ(g_ram[0x76], 0x15);
  EXPECT_EQ(w16(0x88), 181);
  EXPECT_EQ(w16(0x1B02), 0);
  EXPECT_EQ(g_ram[0xC3], 0);
  // 181: the first sign, nothing of the run.
  setup(181, 0x10);
  run(0x80D81B);
  EXPECT_EQ(w16(0x88), 180);
  EXPECT_EQ(g_ram[0xC3], 1);
  EXPECT_EQ(g_ram[0x71], 0x26);
  for (int n = 0; n < 16; n++) EXPECT_EQ(g_ram[0x1701 + 4 * n], 0xF0) << n;
  EXPECT_EQ(w16(0x1B02), 0x0500);
  EXPECT_EQ(w16(0x1B00), 0x0050);
  EXPECT_EQ(w16(0xB6), 1);
  EXPECT_EQ(g_ram[0xB5], 5);  // no clock
  EXPECT_EQ(g_ram[0x1958], 1);
  // The band line counts from the vertical camera's low byte v as its step left it.
  const uint8_t v = g_ram[0xA2];
  EXPECT_EQ(g_ram[0x0D14], (uint8_t)(1 - v));
  EXPECT_EQ(g_ram[0x0D17], (uint8_t)(v + 0x80));
  EXPECT_EQ(g_ram[0x0D1A], 0x10);
  // 1: GO.
  setup(1, 0x10);
  run(0x80D81B);
  EXPECT_EQ(w16(0x88), 0);
  EXPECT_EQ(w16(0x8A), 0x40);
  EXPECT_EQ(g_ram[0xC3], 1);
  EXPECT_EQ(g_ram[0x71], 0x27);
  // The run over: the tally screen next, its script held by the slow timer.
  setup(0, 0x10);
  g_ram[0x84] = 2, g_ram[0x85] = 7;
  run(0x80D81B);
  EXPECT_EQ(g_ram[0x76], 0x0A);
  EXPECT_EQ(g_ram[0x50], 2);
  EXPECT_EQ(g_ram[0x85], 0);
  EXPECT_EQ(g_ram[0x75], 0);
  EXPECT_EQ(g_ram[0x1958], 0);
  EXPECT_EQ(g_ram[0xB5], 5);  // no object ran
}

}  // namespace
