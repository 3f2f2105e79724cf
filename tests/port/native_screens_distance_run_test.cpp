// The distance run of game mode $14 through the routine table with the stack check on: expected
// values worked by hand from the mode's description. The callees that belong to other pieces of
// the program are recorders (their calls logged with A, X, Y and the return bytes).
#include <string>
#include <utility>

#include "console/video/ppu.h"
#include "native_riders_fixture.h"

namespace {

// The run's per-object list as the game's table at $80:DFCF holds it (object 11 through the entry
// $80:ECD8 of the far-background scroll).
constexpr uint16_t kObjectList[20] = {0xEBD0, 0xC057, 0xF78E, 0xFBF5, 0xEEBB, 0xABCD, 0xC391,
                                      0xF931, 0xCA98, 0xBCF3, 0xECF4, 0xECD8, 0xEF37, 0xBF5C,
                                      0xC0B4, 0xC09F, 0xED1D, 0xF757, 0xF02D, 0xF097};
// The handler's step table at $80:E739: the run, then the result sequence's seven steps.
constexpr uint16_t kSteps[8] = {0xE85B, 0xE8E5, 0xE933, 0xE93C, 0xE998, 0xE9FC, 0xEA01, 0xEA3E};
// The grade bonus bytes at $80:F155 and the end and warning minutes the test chooses.
constexpr uint8_t kBonus[6] = {0, 10, 20, 40, 80, 160};
constexpr uint8_t kEndMinutes[4] = {0x10, 0x20, 0x30, 0x3A};
constexpr uint8_t kWarnMinutes[4] = {0x1E, 0x2D, 0x37, 0x39};

template <size_t... I>
void install_list_recorders(std::index_sequence<I...>) {
  ((*native_routine_slot(0x800000u | kObjectList[I]) = rider_recorder<0x800000u | kObjectList[I], 2>), ...);
}
template <size_t... I>
void install_step_recorders(std::index_sequence<I...>) {
  ((*native_routine_slot(0x800000u | kSteps[I]) = rider_recorder<0x800000u | kSteps[I], 2>), ...);
}

// The factor routine's line: Y = $1569 div 200, at least 1; M = 1; RTS.
uint32_t factor_standin() {
  const uint16_t d = (uint16_t)(ram(0x1569) | ram(0x156A) << 8);
  NativeRegs.Y = d / 200 ? d / 200 : 1;
  native_sep(0x20);
  return native_rts();
}

struct NativeScreensDistanceRunTest : NativeRidersFixture {
  void more_tables() override {
    for (int k = 0; k < 20; k++) image.put16(0x80DFCF + 2 * k, kObjectList[k]);
    for (int k = 0; k < 8; k++) image.put16(0x80E739 + 2 * k, kSteps[k]);
    image.put(0x80E749, std::vector<uint8_t>(kEndMinutes, kEndMinutes + 4));
    image.put(0x80E76D, std::vector<uint8_t>(kWarnMinutes, kWarnMinutes + 4));
    image.put(0x80F155, std::vector<uint8_t>(kBonus, kBonus + 6));
    image.put(0x80E7BB, {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA});
    image.put(0x80EBB6, {0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA});
  }
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x81CA05) = factor_standin;
    *native_routine_slot(0x81C956) = rider_recorder<0x81C956, 3>;
    *native_routine_slot(0x80AB34) = rider_recorder<0x80AB34, 2>;
    *native_routine_slot(0x80BD0D) = rider_recorder<0x80BD0D, 2>;
    *native_routine_slot(0x828CF0) = rider_recorder<0x828CF0, 3>;
    *native_routine_slot(0x80F1D6) = rider_recorder<0x80F1D6, 3>;
    install_list_recorders(std::make_index_sequence<20>{});
    // Outside the run: the broadcast minute no end minute.
    ram(0x1FFFF) = 0x05;
  }
  uint16_t word(uint32_t a) const { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
  void word_set(uint32_t a, uint16_t v) {
    g_ram[a] = (uint8_t)v;
    g_ram[a + 1] = (uint8_t)(v >> 8);
  }
  uint32_t log_mark = 0;
  void mark() { log_mark = ppu_write_log_count(); }
  std::vector<std::pair<uint16_t, uint8_t>> register_writes() {
    static PpuWriteLogEntry entries[4096];
    const uint32_t n = ppu_write_log_query(0, entries, 4096, nullptr);
    const uint32_t fresh = ppu_write_log_count() - log_mark;
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (uint32_t k = n >= fresh ? n - fresh : 0; k < n; k++) out.push_back({entries[k].address, entries[k].value});
    return out;
  }
  std::vector<uint32_t> call_order() const {
    std::vector<uint32_t> out;
    for (const RiderCall& c : g_rider_calls) out.push_back(c.addr);
    return out;
  }
  // The four bytes of OAM entry n and its size byte.
  std::vector<uint8_t> oam(int n) const {
    return {g_ram[0x1600 + 4 * n], g_ram[0x1601 + 4 * n], g_ram[0x1602 + 4 * n], g_ram[0x1603 + 4 * n],
            g_ram[0x1820 + n]};
  }
};

// At one of the four end minutes the mode passes to $04 and a graded run's best values are kept:
// the total compared is the grade's bonus plus the distance times its count of whole 200s.
TEST_F(NativeScreensDistanceRunTest, EndMinuteKeepsTheBestValuesOfAGradedRun) {
  struct Case {
    int minute;
    uint8_t grade;
    uint16_t distance, best, best_total;
    uint16_t want_best, want_total;
  };
  const Case cases[] = {
      {0, 0xFF, 450, 0x1234, 0x5678, 0x1234, 0x5678},  // no grade: nothing kept
      {1, 1, 450, 449, 909, 450, 910},                 // 450 x 2 + 10
      {2, 1, 450, 451, 911, 451, 911},
      {3, 1, 450, 450, 910, 450, 910},  // equal values are kept as they are
      {0, 1, 150, 0, 0, 150, 160},      // 150 div 200 is 0: the factor 1
      {1, 5, 400, 0, 0, 400, 960},      // 400 x 2 + 160
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "minute " << c.minute << " grade " << (int)c.grade << " distance " << c.distance);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x1FFFF) = kEndMinutes[c.minute];
    ram(0x76) = 0x14, ram(0x75) = 1, ram(0x77) = 6;
    ram(0x86) = 0x34, ram(0x87) = 0x12;
    ram(0x156B) = c.grade;
    word_set(0x1569, c.distance);
    word_set(0x1567, c.best);
    word_set(0x156D, c.best_total);
    mark();
    run(0x80E6D2, 0);
    EXPECT_EQ(ram(0x76), 0x04);
    EXPECT_EQ(ram(0x75), 0);
    EXPECT_EQ(ram(0x77), 0);
    EXPECT_EQ(ram(0x1923), 0xFF);
    EXPECT_EQ(ram(0x1905), 0x17);
    EXPECT_EQ(word(0x86), 0);
    EXPECT_EQ(word(0x1567), c.want_best);
    EXPECT_EQ(word(0x156D), c.want_total);
    EXPECT_TRUE(NativeRegs.fm);
    const auto writes = register_writes();
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint8_t>{0x2109, 0x19}), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint8_t>{0x210C, 0x01}), writes.end());
    // Neither the sign, the skip check nor a step ran.
    EXPECT_TRUE(g_rider_calls.empty());
  }
}

// Any other minute: the grade sign, the clock warning and the skip check of bank $81 (a JSL), then
// the step of result_step through the table at $80:E739, whose RTS is the handler's.
TEST_F(NativeScreensDistanceRunTest, OtherMinutesRunTheStepOfTheResultStep) {
  install_step_recorders(std::make_index_sequence<8>{});
  for (uint8_t step = 0; step < 8; step++) {
    SCOPED_TRACE(testing::Message() << "step " << (int)step);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x1FFFF) = 0x11;
    ram(0xCD) = step;
    ram(0x76) = 0x14;
    run(0x80E6D2, 0);
    ASSERT_EQ(g_rider_calls.size(), 2u);
    EXPECT_EQ(g_rider_calls[0].addr, 0x81C956u);
    EXPECT_EQ(g_rider_calls[0].ret, 0xE6E9);
    EXPECT_EQ(g_rider_calls[1].addr, 0x800000u | kSteps[step]);
    EXPECT_EQ(g_rider_calls[1].ret, 0x1234);  // the dispatcher's caller
    EXPECT_EQ(g_rider_calls[1].x, 2 * step);
    EXPECT_EQ(ram(0x76), 0x14);
  }
}

// The warning minute of the Stadium's course from frame 1,800 of that minute on.
TEST_F(NativeScreensDistanceRunTest, ClockWarningFromFrame1800OfTheCoursesMinute) {
  struct Case {
    uint8_t segment, minute;
    uint16_t frames;
    uint8_t want;
  };
  const Case cases[] = {{2, 0x37, 0x0707, 0}, {2, 0x37, 0x0708, 1}, {2, 0x37, 0x0E4B, 1},
                        {0, 0x37, 0x0708, 0}, {0, 0x1E, 0x0708, 1}, {3, 0x38, 0x0800, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "segment " << (int)c.segment << " minute " << std::hex << (int)c.minute
                                    << " frames " << c.frames);
    ram(0xCA) = 0;
    ram(0x7C) = c.segment;
    ram(0x1FFFF) = c.minute;
    word_set(0x1FFFA, c.frames);
    run(0x80E74D, 0);
    EXPECT_EQ(ram(0xCA), c.want);
  }
}

// Once the distance is measured the sign rises one line a frame from $9F to $7F, then stays for
// 64 frames and is no longer drawn; before that nothing is drawn. A run without a grade shows
// grade 0's sign.
TEST_F(NativeScreensDistanceRunTest, GradeSignRisesFromBelowThenStays64Frames) {
  for (uint8_t variant : {0, 1}) {
    ram(0xC7) = variant;
    ram(0x156B) = 0xFF;
    ram(0x1701) = 0x55;
    for (int f = 0; f < 5; f++) run(0x80E771, 0);
    EXPECT_EQ(ram(0x1701), 0x55);
    EXPECT_EQ(ram(0xD2), 0);
    EXPECT_EQ(ram(0x156B), 0xFF);
  }
  ram(0xC7) = 2;
  std::vector<uint8_t> lines;
  for (int f = 0; f < 120; f++) {
    ram(0x1701) = 0x55;
    run(0x80E771, 0);
    if (ram(0x1701) != 0x55) lines.push_back(ram(0x1701));
  }
  EXPECT_EQ(ram(0x156B), 0);
  ASSERT_EQ(lines.size(), 33u + 64u);
  for (int k = 0; k <= 32; k++) EXPECT_EQ(lines[k], 0x9F - k) << k;
  for (size_t k = 33; k < lines.size(); k++) EXPECT_EQ(lines[k], 0x7F) << k;
  EXPECT_EQ(oam(64), (std::vector<uint8_t>{0x38, 0x55, 0xA0, 0x21, 2}));

  // A grade of 3 keeps its own tile.
  memset(g_ram, 0, 0x2000);
  ram(0xC7) = 2;
  ram(0x156B) = 3;
  run(0x80E771, 0);
  EXPECT_EQ(oam(64), (std::vector<uint8_t>{0x38, 0x9F, 0xA6, 0x21, 2}));
  EXPECT_EQ(ram(0xD2), 1);
  EXPECT_EQ(ram(0x8E), 0x40);
}

// The trail sprites of a rider: only while it moves on the ground of the visible page at screen
// x $10 or more; the tiles swap every 4 frames, the palette follows the course cell, and a rider
// without whole-pixel speed shows only the first sprite.
TEST_F(NativeScreensDistanceRunTest, TrailSpritesFollowTheRidersMotionAndCell) {
  struct Case {
    const char* what;
    uint8_t slot, pair;
    uint8_t aux, vel_lo, vel_hi, surface, page, sx, y, lane_slot, cell, frame;
    bool drawn;
    uint8_t tile1, tile2, attr, y1, y2;
  };
  const Case cases[] = {
      {"moving", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x60, 0, 0, 0, true, 0xE0, 0xF0, 0x6B, 0x70, 0x68},
      {"at $10", 3, 8, 1, 0, 1, 0, 1, 0x10, 0x60, 0, 0, 0, true, 0xE0, 0xF0, 0x6B, 0x70, 0x68},
      {"at $0F", 3, 8, 1, 0, 1, 0, 1, 0x0F, 0x60, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"no aux state", 0, 0, 0, 0, 1, 0, 1, 0x40, 0x60, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"standing", 0, 0, 1, 0, 0, 0, 1, 0x40, 0x60, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"in the air", 0, 0, 1, 0, 1, 4, 1, 0x40, 0x60, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"page 2", 0, 0, 1, 0, 1, 0, 2, 0x40, 0x60, 0, 0, 0, false, 0, 0, 0, 0, 0},
      {"frame bit 2", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x60, 0, 0, 0x04, true, 0xF0, 0xE0, 0x6B, 0x70, 0x68},
      {"high on the screen", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x57, 0, 0, 0, true, 0xE0, 0xF0, 0x6F, 0x67, 0x5F},
      {"cell palette", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x60, 1, 0xB9, 0, true, 0xE0, 0xF0, 0x61, 0x70, 0x68},
      {"rough cell", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x60, 1, 0x35, 0, true, 0xE0, 0xF0, 0x6F, 0x70, 0x68},
      {"cell without palette", 0, 0, 1, 0, 1, 0, 1, 0x40, 0x60, 1, 0x00, 0, true, 0xE0, 0xF0, 0x61, 0xF0, 0xF0},
      {"fraction only", 0, 0, 1, 5, 0, 0, 1, 0x40, 0x60, 0, 0, 0, true, 0xE0, 0xF0, 0x6B, 0x70, 0xF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    for (int k = 0; k < 16; k++) ram(0x16C0 + k) = 0x55;
    const uint8_t x = c.slot;
    ram(0x08BC + x) = c.aux, ram(0x01BE + x) = c.vel_lo, ram(0x01C6 + x) = c.vel_hi;
    ram(0x01FE + x) = c.surface, ram(0x019E + x) = c.page, ram(0x0196 + x) = c.sx, ram(0x01B6 + x) = c.y;
    ram(0x0958 + x) = c.lane_slot, ram(0x0216 + x) = c.cell, ram(0x63) = c.frame;
    run(0x80E7C1, x, c.pair);
    const uint16_t p = (uint16_t)(0x16C0 + c.pair);
    if (!c.drawn) {
      for (int k = 0; k < 16; k++) EXPECT_EQ(ram(0x16C0 + k), 0x55) << k;
      continue;
    }
    EXPECT_EQ(std::vector<uint8_t>(g_ram + p, g_ram + p + 8),
              (std::vector<uint8_t>{(uint8_t)(c.sx + 0x1F), c.y1, c.tile1, c.attr, (uint8_t)(c.sx + 0x27), c.y2,
                                    c.tile2, c.attr}));
    EXPECT_EQ(NativeRegs.X, x);
  }
}

// The run's countdown: a sound 64 frames before GO, then GO (the banner's 128 frames, its sound)
// and the per-object pass in the same frame; the far layer's scroll is half the camera's.
TEST_F(NativeScreensDistanceRunTest, CountdownSoundsThenGoRunsTheObjectsInTheSameFrame) {
  word_set(0x9C, 0x1235);
  word_set(0x88, 0x0041);
  run(0x80E85B, 0);
  EXPECT_EQ(word(0x88), 0x0040);
  EXPECT_EQ(word(0xA0), 0x091A);
  EXPECT_TRUE(sounds().empty());
  EXPECT_TRUE(NativeRegs.fm);

  g_rider_calls.clear();
  run(0x80E85B, 0);
  EXPECT_EQ(word(0x88), 0x003F);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x26}));
  EXPECT_EQ(calls_to(0x82862C)[0].ret, 0xE895);
  EXPECT_EQ(call_order(), (std::vector<uint32_t>{0x80AB34, 0x82862C}));
  EXPECT_TRUE(NativeRegs.fm);

  // The last countdown frame: GO and the run.
  g_rider_calls.clear();
  word_set(0x88, 0x0001);
  ram(0x1958) = 1;
  ram(0x20) = 0x81;
  ram(0xC3) = 0;
  run(0x80E85B, 0);
  EXPECT_EQ(word(0x88), 0);
  EXPECT_EQ(word(0x8E), 0x0080);
  EXPECT_EQ(ram(0xC3), 1);
  EXPECT_EQ(ram(0x1958), 0);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x27}));
  EXPECT_EQ(ram(0x017E), 0x81);
  EXPECT_EQ(ram(0x85), 20);
  std::vector<uint32_t> want = {0x80AB34, 0x82862C};
  for (uint16_t a : kObjectList) want.push_back(0x800000u | a);
  want.push_back(0x828CF0);
  want.push_back(0x80F1D6);
  EXPECT_EQ(call_order(), want);
  // Each object's routine entered with X = 0 and Y = twice its index plus one, returning to the run.
  for (size_t k = 0; k < 20; k++) {
    const RiderCall& c = g_rider_calls[2 + k];
    EXPECT_EQ(c.x, 0) << k;
    EXPECT_EQ(c.y, 2 * k + 1) << k;
    EXPECT_EQ(c.ret, 0xE8D0) << k;
  }
  EXPECT_EQ(calls_to(0x828CF0)[0].ret, 0xE8DC);
  EXPECT_EQ(calls_to(0x80F1D6)[0].ret, 0xE8E0);
}

// After GO: paused, the pass is skipped; a run over (race_end_state even, not 0) restarts the
// mode's script; 1 and 3 go on running the objects.
TEST_F(NativeScreensDistanceRunTest, RunEndsOnAnEvenEndStateAndPausesWithoutObjects) {
  struct Case {
    uint8_t paused, end;
    bool objects, restart;
  };
  const Case cases[] = {{1, 0, false, false}, {0, 0, true, false}, {0, 1, true, false},
                        {0, 2, false, true},  {0, 3, true, false}, {0, 4, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "paused " << (int)c.paused << " end " << (int)c.end);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x54) = c.paused, ram(0x84) = c.end, ram(0x85) = 7;
    ram(0x76) = 0x14, ram(0x75) = 1, ram(0x77) = 6;
    run(0x80E85B, 0);
    EXPECT_EQ(calls_to(0x80EBD0).size(), c.objects ? 1u : 0u);
    EXPECT_EQ(calls_to(0x828CF0).size(), c.objects ? 1u : 0u);
    EXPECT_EQ(ram(0x50), c.restart ? 2 : 0);
    EXPECT_EQ(ram(0x75), c.restart ? 0 : 1);
    EXPECT_EQ(ram(0x77), c.restart ? 0 : 6);
    EXPECT_EQ(ram(0x76), 0x14);
    EXPECT_EQ(ram(0x85), c.restart ? 0 : c.objects ? 20 : 7);
  }
}

// Once measured, the player's bike slows (deceleration index 5) and shows its trail on the rough
// cell $35.
TEST_F(NativeScreensDistanceRunTest, MeasuredRunSlowsThePlayersBikeWithItsTrail) {
  ram(0xC7) = 2;
  ram(0x01C6) = 1, ram(0x019E) = 1, ram(0x0196) = 0x50, ram(0x01B6) = 0x70, ram(0x0958) = 1;
  ram(0x54) = 1;
  run(0x80E85B, 0);
  const auto slow = calls_to(0x80AE93);
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_EQ(slow[0].x, 0);
  EXPECT_EQ(slow[0].y, 5);
  EXPECT_EQ(slow[0].ret, 0xE867);
  EXPECT_EQ(ram(0x08BC), 1);
  EXPECT_EQ(ram(0x0216), 0x35);
  // Cell $35's palette $0E, rider line $70 at or below $58.
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x16C0, g_ram + 0x16C8),
            (std::vector<uint8_t>{0x6F, 0x80, 0xE0, 0x6F, 0x77, 0x78, 0xF0, 0x6F}));
}

// The GO banner: six large sprites in entries 0-5 while its frames last; the last frame still
// draws it. X comes back as it was.
TEST_F(NativeScreensDistanceRunTest, GoBannerDrawsSixSpritesWhileItsFramesLast) {
  ram(0xC3) = 0;
  ram(0x8E) = 5;
  run(0x80EB83, 0x37);
  EXPECT_EQ(ram(0x8E), 5);
  EXPECT_EQ(oam(0), (std::vector<uint8_t>{0, 0, 0, 0, 0}));

  ram(0xC3) = 1;
  run(0x80EB83, 0x37);
  EXPECT_EQ(ram(0x8E), 4);
  EXPECT_EQ(ram(0xC3), 1);
  EXPECT_EQ(NativeRegs.X, 0x37);
  for (int k = 0; k < 6; k++)
    EXPECT_EQ(oam(k), (std::vector<uint8_t>{(uint8_t)(0x50 + 16 * k), 0x50, (uint8_t)(0xC0 + 2 * k), 0x31, 2})) << k;
  EXPECT_EQ(oam(6), (std::vector<uint8_t>{0, 0, 0, 0, 0}));

  memset(g_ram, 0, 0x2000);
  ram(0xC3) = 1;
  ram(0x8E) = 1;
  run(0x80EB83, 0);
  EXPECT_EQ(ram(0xC3), 0);
  EXPECT_EQ(oam(5), (std::vector<uint8_t>{0xA0, 0x50, 0xCA, 0x31, 2}));
}

// Object 10: the camera step while the run goes on; after it the bike rolls off to screen x $F0,
// which ends the run with a sound; below that its speed is taken away.
TEST_F(NativeScreensDistanceRunTest, CameraStepOrRollOutToTheScreensEdge) {
  *native_routine_slot(0x80ECF4) = native_80_ECF4_body;
  ram(0x84) = 0;
  run(0x80ECF4, 0);
  ASSERT_EQ(calls_to(0x80BD0D).size(), 1u);
  EXPECT_EQ(calls_to(0x80BD0D)[0].ret, 0x1234);  // a jump: the camera step's RTS is object 10's

  struct Case {
    uint8_t sx, speed;
    uint8_t want_sx, want_speed, want_end, want_page;
    bool sound;
  };
  const Case cases[] = {{0xE0, 0x08, 0xE8, 0x00, 1, 1, false},
                        {0xE8, 0x08, 0xF0, 0x08, 2, 2, true},
                        {0xEF, 0x10, 0xFF, 0x10, 2, 2, true},
                        {0xF8, 0x10, 0x08, 0x00, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x " << (int)c.sx << " speed " << (int)c.speed);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x84) = 1, ram(0x0196) = c.sx, ram(0x0186) = c.speed, ram(0x019E) = 1;
    run(0x80ECF4, 0);
    EXPECT_EQ(ram(0x0196), c.want_sx);
    EXPECT_EQ(ram(0x0186), c.want_speed);
    EXPECT_EQ(ram(0x84), c.want_end);
    EXPECT_EQ(ram(0x019E), c.want_page);
    EXPECT_EQ(sounds(), c.sound ? std::vector<uint8_t>{0x2D} : std::vector<uint8_t>{});
    EXPECT_TRUE(calls_to(0x80BD0D).empty());
  }
}

// The mode's screen-register step and the first course columns of the set-up.
TEST_F(NativeScreensDistanceRunTest, ScreenStepAndFirstColumns) {
  ram(0x85) = 0x0B;
  ram(0x1958) = 3;
  mark();
  run(0x80E4A9, 0);
  EXPECT_EQ(ram(0x09C2), 0x02);
  EXPECT_EQ(ram(0x1900), 0x03);
  EXPECT_EQ(ram(0x01FE), 0x30);
  EXPECT_EQ(ram(0x1958), 0);
  const auto writes = register_writes();
  for (auto w : {std::pair<uint16_t, uint8_t>{0x2107, 0x03}, {0x2108, 0x43}, {0x210B, 0x55}})
    EXPECT_NE(std::find(writes.begin(), writes.end(), w), writes.end()) << std::hex << w.first;

  for (int k = 0; k < 0x200; k++) ram(0x09D3 + k) = 0x77;
  for (int k = 0; k < 0x180; k++) ram(0x0B53 + k) = 0x77;
  run(0x80E6AB, 0);
  for (int c = 0; c < 16; c++) {
    SCOPED_TRACE(c);
    const bool run_up = c < 6, ramp = c >= 6 && c <= 12;
    EXPECT_EQ(ram(0x09D3 + c), run_up ? 0x4C : ramp ? 0x4B : 0x77);
    EXPECT_EQ(ram(0x0A13 + c), 0x77);  // ring 1 untouched
    EXPECT_EQ(ram(0x0A53 + c), ramp ? 0x18 : 0x77);
    for (int row = 0; row < 6; row++) EXPECT_EQ(ram(0x0B53 + 64 * row + c), ramp ? 0x18 : 0x77) << row;
  }
}

}  // namespace
