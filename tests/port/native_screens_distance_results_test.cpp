// The distance run's result sequence (game mode $14, result steps 1-7) worked by hand through the
// routine table with the stack check on, each frame also through the routine's bridge from the
// same state; and its pieces of bank $81 (the end of step 2, the skip check, the factor record
// and the factor) against the cartridge's code for them. Callees outside the sequence are logging
// stand-ins; the bonus multiplication, the digit conversion and the mode change run as built.
#include <string>

#include "distance_results_fixture.h"

namespace {
using namespace distance_results;

struct NativeScreensDistanceResults : Fixture {};

uint16_t word(uint32_t at) { return w16(g_ram, at); }

// Step 1 from the bike's stop (pose 0 for the 32 frames F02D set, then poses 1-3 for 8 frames
// each): on its last frame the total t = bonus + distance x max(1, distance div 200) is kept and
// the figures' timers start.
TEST_F(NativeScreensDistanceResults, StepOnePosesThenTheTotal) {
  struct Case {
    uint16_t distance;
    uint8_t grade;
    uint16_t total;
  };
  // 450 x 2 + 10; 150 x 1 + 5; 199 x 1 + 80.
  for (const Case& c : {Case{450, 2, 910}, Case{150, 0, 155}, Case{199, 5, 279}}) {
    SCOPED_TRACE(c.distance);
    state(c.distance, 0, 0, c.grade);
    g_ram[kResultStep] = 1;
    g_ram[kBlinkTimer] = 0x20;
    for (int f = 1; f <= 56; f++) {
      const std::vector<Call> got = step(0x80E8E5, "frame " + std::to_string(f));
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].routine, 0xCA98);
      EXPECT_EQ(got[0].ret, 0xE8E9);
      EXPECT_EQ(got[0].x, 0);
      const uint8_t pose = f < 32 ? 0x11 : f < 40 ? 0x12 : f < 48 ? 0x13 : 0x14;
      ASSERT_EQ(g_ram[kRiderFrame0], pose) << f;
      ASSERT_EQ(g_ram[kResultStep], f < 56 ? 1 : 2) << f;
    }
    EXPECT_EQ(g_ram[kBlinkIndex], 3);
    EXPECT_EQ(g_ram[kBlinkTimer], 8);
    EXPECT_EQ(word(kModeTimer), 0x0080);
    EXPECT_EQ(word(kModeTimerB), 0x0020);
    EXPECT_EQ(word(kResultTimer), 0x0020);
    EXPECT_EQ(word(kTotalShown), c.total);
  }
}

// Steps 2 to 5 last 32 frames each; the last frame of each chimes and draws its figure: the
// distance and its label (bank $81), the factor figure and the bonus figure (falling into their
// routines), the total and its label.
TEST_F(NativeScreensDistanceResults, StepsTwoToFiveAFigureEvery32Frames) {
  state(450, 300, 2000, 2);
  g_ram[kResultStep] = 2;
  g_ram[kResultTimer] = 0x20;
  struct Step {
    uint32_t entry;
    uint16_t riders, riders_ret, chime_ret, figure;
  };
  const Step steps[] = {{0x80E933, 0xCA89, 0xC7E5, 0xC7F4, 0xC8E1},
                        {0x80E93C, 0xCA98, 0xE940, 0xE94F, 0xE956},
                        {0x80E998, 0xCA98, 0xE99C, 0xE9AB, 0xE9B2},
                        {0x80E9FC, 0xCA89, 0xC854, 0xC863, 0xC883}};
  for (int s = 0; s < 4; s++) {
    const Step& st = steps[s];
    for (int f = 1; f <= 32; f++) {
      const std::vector<Call> got = step(st.entry, "step " + std::to_string(s + 2) + " frame " + std::to_string(f));
      ASSERT_GE(got.size(), 1u);
      EXPECT_EQ(got[0].routine, st.riders);
      EXPECT_EQ(got[0].ret, st.riders_ret);
      EXPECT_EQ(got[0].x, 0);
      EXPECT_EQ(g_ram[kRiderFrame0], 0x19);
      if (f < 32) {
        ASSERT_EQ(got.size(), 1u) << f;
        ASSERT_EQ(g_ram[kResultStep], s + 2);
        continue;
      }
      EXPECT_EQ(g_ram[kResultStep], s + 3);
      EXPECT_EQ(g_ram[kResultTimer], 0x20);
      ASSERT_GE(got.size(), 3u);
      EXPECT_EQ(got[1].routine, 0x862C);
      EXPECT_EQ(got[1].ret, st.chime_ret);
      EXPECT_EQ(got[1].a & 0xFF, 0x42);
      EXPECT_EQ(got[2].routine, st.figure);
      switch (s) {
        case 0:  // the distance at $1932 with attribute $20, then its label (2 x 8 at $81:C82F)
          ASSERT_EQ(got.size(), 4u);
          EXPECT_EQ(got[2].ret, 0xC80D);
          EXPECT_EQ(got[2].a, 450);
          EXPECT_EQ(got[2].dp00, 0x1932);
          EXPECT_EQ(got[2].dp0f, 0x20);
          EXPECT_EQ(got[3].routine, 0xB431);
          EXPECT_EQ(got[3].ret, 0xC828);
          EXPECT_EQ(got[3].dp00, 0x1927);
          EXPECT_EQ(got[3].dp02, 0xC82F);
          EXPECT_EQ(got[3].dp04, 0x81);
          EXPECT_EQ(got[3].dp10, 0x0208);
          break;
        case 1:
        case 2:  // the figure's routine ends the step with its RTS: the caller's return bytes
          ASSERT_EQ(got.size(), 3u);
          EXPECT_EQ(got[2].ret, 0x1234);
          break;
        case 3:  // the total, 450 x 2 + 10, in DP $0C-$0D; the queueing entry ends with its RTL
          ASSERT_EQ(got.size(), 3u);
          EXPECT_EQ(got[2].ret, 0xE9FF);
          EXPECT_EQ(word(0x0C), 910);
          break;
      }
    }
  }
}

// The two step routines of bank $81 entered on their own (as the game's long calls reach them):
// a frame of the wait returns with its RTL; the wait's last frame of step 2 goes on as the end
// of step 2, that of step 5 chimes, keeps the total 450 x 2 + 10 in DP $0C-$0D and falls into
// the total's queueing entry.
TEST_F(NativeScreensDistanceResults, BankEightyOneStepsOnTheirOwn) {
  struct Case {
    uint32_t entry;
    uint8_t step, timer;
    std::vector<uint16_t> routines;
  };
  const Case cases[] = {{0x81C7E0, 2, 2, {0xCA89}},
                        {0x81C7E0, 2, 1, {0xCA89, 0x862C, 0xC8E1, 0xB431}},
                        {0x81C84F, 5, 2, {0xCA89}},
                        {0x81C84F, 5, 1, {0xCA89, 0x862C, 0xC883}}};
  for (const Case& c : cases) {
    const std::string what = "entry " + std::to_string(c.entry) + " timer " + std::to_string(c.timer);
    state(450, 300, 2000, 2);
    g_ram[kResultStep] = c.step;
    g_ram[kResultTimer] = c.timer;
    const std::vector<Call> got = step(c.entry, what, 3);
    ASSERT_EQ(got.size(), c.routines.size()) << what;
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].routine, c.routines[i]) << what << " call " << i;
    EXPECT_EQ(got[0].ret, c.entry == 0x81C7E0 ? 0xC7E5 : 0xC854) << what;
    EXPECT_EQ(g_ram[kRiderFrame0], 0x19) << what;
    EXPECT_EQ(g_ram[kResultStep], c.timer == 1 ? c.step + 1 : c.step) << what;
    EXPECT_EQ(g_ram[kResultTimer], c.timer == 1 ? 0x20 : c.timer - 1) << what;
    if (c.entry == 0x81C84F && c.timer == 1) {
      EXPECT_EQ(word(0x0C), 910);
      EXPECT_EQ(got.back().ret, 0x1234);  // the queueing's RTL returns to the step's caller
    }
  }
}

// Step 6: 129 frames from $80, 61 after a skip (mode_timer $3C); the record figures alternate
// $20/$24 every 16 frames, or stay $24 after a skip; the fanfare on the first frame only when a
// record is found; the distance becomes the best on the last frame.
TEST_F(NativeScreensDistanceResults, StepSixBlinksAndLasts129FramesOr61AfterASkip) {
  struct Case {
    uint8_t skipped, timer;
    uint16_t distance, best;
    int frames;
    bool fanfare;
  };
  for (const Case& c : {Case{0, 0x80, 450, 300, 129, true}, Case{1, 0x3C, 450, 300, 61, true},
                        Case{0, 0x80, 300, 450, 129, false}, Case{0, 0x80, 450, 450, 129, false}}) {
    SCOPED_TRACE("skipped " + std::to_string(c.skipped) + " distance " + std::to_string(c.distance));
    state(c.distance, c.best, 2000, 2);
    g_ram[kResultStep] = 6;
    g_ram[kModeTimer] = c.timer;
    g_ram[kModeTimerB] = 0x20;
    g_ram[kSkipped] = c.skipped;
    int frames = 0, fanfares = 0, fanfare_frame = 0;
    while (g_ram[kResultStep] == 6 && frames < 400) {
      const std::vector<Call> got = step(0x80EA01, "frame " + std::to_string(frames + 1));
      frames++;
      EXPECT_EQ(got[0].routine, 0xCA98);
      EXPECT_EQ(got[0].ret, 0xEA35);
      for (const Call& k : got)
        if (k.routine == 0x862C && (k.a & 0xFF) == 0x43) fanfares++, fanfare_frame = frames;
      if (g_ram[kResultStep] == 6) {
        const uint8_t v = g_ram[kModeTimer];
        const uint8_t want = c.skipped ? 0x24 : (uint8_t)(((v & 0x10) >> 2) | 0x20);
        ASSERT_EQ(g_ram[kModeTimerB], want) << frames;
      }
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(g_ram[kResultStep], 7);
    EXPECT_EQ(g_ram[kModeTimerB], 0x20);
    EXPECT_EQ(word(kModeTimer), 0);
    EXPECT_EQ(fanfares, c.fanfare ? 1 : 0);
    if (c.fanfare) {
      EXPECT_EQ(fanfare_frame, 1);
    }
    EXPECT_EQ(word(kBest), c.distance >= c.best ? c.distance : c.best);
    EXPECT_EQ(word(kBestTotal), 2000);  // never stored here
  }
}

// The result board, one frame: where and with which attribute each figure goes, the records it
// counts and the fanfare test.
TEST_F(NativeScreensDistanceResults, ResultBoardFiguresAndHighlights) {
  struct Case {
    const char* what;
    uint16_t distance, best, best_total, timer;
    uint8_t skipped;
    uint16_t shown_best_total;
    uint8_t distance_attr, total_attr, records;
    bool fanfare;
  };
  const Case cases[] = {
      // Both records on step 6's first frame: highlighted with mode_timer_b's $24, fanfare.
      {"both records", 450, 300, 500, 0x7F, 0, 500, 0x24, 0x24, 2, true},
      // Equal values are no records.
      {"equal", 450, 450, 910, 0x7F, 0, 910, 0x20, 0x20, 0, false},
      // A record one frame later: no fanfare.
      {"second frame", 450, 300, 500, 0x7E, 0, 500, 0x24, 0x24, 2, false},
      // After a skip the first frame is $3B.
      {"skipped", 450, 300, 2000, 0x3B, 1, 2000, 0x24, 0x20, 1, true},
      // The last frame shows the larger of the total and the stored best total.
      {"last frame, total larger", 450, 300, 500, 0x00, 0, 910, 0x24, 0x24, 2, false},
      {"last frame, best larger", 450, 300, 2000, 0x00, 0, 2000, 0x24, 0x20, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state(c.distance, c.best, c.best_total, 2);
    put16(kModeTimer, c.timer);
    put16(kModeTimerB, 0x0024);
    g_ram[kSkipped] = c.skipped;
    g_ram[kRecordFlags] = 0x77;
    const std::vector<Call> got = step(0x80EA68, c.what);
    std::vector<Call> figures;
    for (const Call& k : got)
      if (k.routine == 0xC8E1 || k.routine == 0xB2DE) figures.push_back(k);
    ASSERT_EQ(figures.size(), 6u);
    const struct {
      uint16_t routine, vram;
      uint8_t attr;
      int value;
    } want[] = {{0xC8E1, 0x1856, 0x20, c.best},
                {0xC8E1, 0x1897, 0x20, c.shown_best_total},
                {0xC8E1, 0x1932, c.distance_attr, c.distance},
                {0xB2DE, 0x1970, 0x20, -1},
                {0xB2DE, 0x19B3, 0x20, -1},
                {0xB2DE, 0x19F3, c.total_attr, -1}};
    for (int i = 0; i < 6; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(figures[i].routine, want[i].routine);
      EXPECT_EQ(figures[i].dp00, want[i].vram);
      EXPECT_EQ(figures[i].dp0f, want[i].attr);
      if (want[i].value >= 0) {
        EXPECT_EQ(figures[i].a, want[i].value);
      }
      if (want[i].routine == 0xB2DE) {
        EXPECT_EQ(figures[i].dp02, 0x03CF);
      }
    }
    EXPECT_EQ(g_ram[kRecordFlags], c.records);
    EXPECT_EQ(word(0x0C), 910);  // the total is left in DP $0C-$0D
    int fanfares = 0;
    for (const Call& k : got) fanfares += k.routine == 0x862C && (k.a & 0xFF) == 0x43;
    EXPECT_EQ(fanfares, c.fanfare ? 1 : 0);
    EXPECT_EQ(word(kBestTotal), c.best_total);
  }
}

// Step 7: the mode's script starts again after 180 frames, or on the frame a button is newly
// pressed.
TEST_F(NativeScreensDistanceResults, StepSevenRestartsAfter180FramesOrAButton) {
  struct Case {
    uint8_t high, low;
    int frames;
  };
  for (const Case& c : {Case{0, 0, 180}, Case{0x80, 0, 1}, Case{0, 0x10, 1}}) {
    SCOPED_TRACE(c.frames);
    state(450, 300, 2000, 2);
    g_ram[kResultStep] = 7;
    g_ram[0x76] = 0x14;
    g_ram[0x75] = 1;
    g_ram[0x77] = 5;
    g_ram[0x1958] = 3;
    g_ram[0x21] = c.high;
    g_ram[0x26] = c.low;
    int frames = 0;
    while (g_ram[0x75] == 1 && frames < 300) {
      const std::vector<Call> got = step(0x80EA3E, "frame " + std::to_string(frames + 1));
      frames++;
      EXPECT_EQ(got[0].routine, 0xCA98);
      EXPECT_EQ(got[0].ret, 0xEA42);
      EXPECT_EQ(g_ram[kRiderFrame0], 0x19);
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(word(kModeTimer), c.frames);
    EXPECT_EQ(g_ram[0x76], 0x14);
    EXPECT_EQ(g_ram[0x77], 0);
    EXPECT_EQ(g_ram[0x1923], 0xFF);
    EXPECT_EQ(g_ram[0x1958], 4);
  }
}

// ---- the pieces of bank $81 against the cartridge's code ----

// The skip check at every step, with and without a button: from steps 2-5 it draws the figures
// not yet drawn (from step 2 the distance with its chime, the factor figure, the bonus figure;
// always the total) and leaves step 5 with two frames to go.
TEST_F(NativeScreensDistanceResults, SkipCheckFromEachStep) {
  pull = 3;
  for (int s : {0, 1, 2, 3, 4, 5, 6, 7, 0x80, 0xFF}) {
    for (auto [high, low] : {std::pair{0, 0}, {0x80, 0}, {0, 0x40}}) {
      const std::string what = "step " + std::to_string(s) + " pads " + std::to_string(high) + "/" + std::to_string(low);
      state(450, 300, 2000, 2);
      g_ram[kResultStep] = (uint8_t)s;
      g_ram[kResultTimer] = 0x11;
      put16(kModeTimer, 0x0077);
      g_ram[0x21] = (uint8_t)high;
      g_ram[0x26] = (uint8_t)low;
      const End e = check(0x81C956, 0x5A, 0, 0, what);
      std::vector<uint16_t> want;
      const bool skip = (high | low) && s >= 2 && s <= 5;
      if (skip) {
        if (s == 2) want = {0x862C, 0xC8E1, 0xB431};
        if (s <= 3) want.push_back(0xE938);
        if (s <= 4) want.push_back(0xE994);
        want.push_back(0xC883);
      }
      const std::vector<Call> got = calls(e.wram);
      ASSERT_EQ(got.size(), want.size()) << what;
      for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i].routine, want[i]) << what << " call " << i;
      if (skip) {
        const uint16_t rets[] = {0xC97B, 0xC97F, 0xC983};
        for (size_t i = 0; i < 3 && i < got.size(); i++) {
          EXPECT_EQ(got[got.size() - 1 - i].ret, rets[2 - i]) << what;
        }
      }
      EXPECT_EQ(e.wram[kResultStep], skip ? 5 : s) << what;
      EXPECT_EQ(e.wram[kResultTimer], skip ? 2 : 0x11) << what;
      EXPECT_EQ(e.wram[kModeTimer], skip ? 0x3C : 0x77) << what;
      EXPECT_EQ(e.wram[kSkipped], skip ? 1 : 0) << what;
      if (HasFailure()) return;
    }
  }
}

// The end of step 2 on its own: chime (return $81:C7F4), step, timer, the distance and label.
TEST_F(NativeScreensDistanceResults, StepTwoEndAgainstTheCartridge) {
  pull = 3;
  for (uint16_t d : {0, 1, 450, 0xFFFF}) {
    state(d, 0, 0, 0);
    g_ram[kResultStep] = 2;
    const End e = check(0x81C7EF, 0, 0, 0, "distance " + std::to_string(d));
    const std::vector<Call> got = calls(e.wram);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].ret, 0xC7F4);
    EXPECT_EQ(got[1].a, d);
    EXPECT_EQ(e.wram[kResultStep], 3);
    EXPECT_EQ(e.wram[kResultTimer], 0x20);
  }
}

// The factor: 0, 1 and 199 give 1 (a count of 0 becomes 1), 200 gives 1 with remainder 0, 399
// 1 with remainder 199, 400 gives 2; the factor record places it after the first row's digits
// and blanks the figure around a factor 0 for the distance 0.
TEST_F(NativeScreensDistanceResults, FactorAndFactorRecordForEdgeDistances) {
  struct Case {
    uint16_t distance;
    uint8_t factor;
    uint16_t remainder;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {199, 1, 199}, {200, 1, 0}, {399, 1, 199}, {400, 2, 0}, {1399, 6, 199}};
  for (const Case& c : cases) {
    const std::string what = "distance " + std::to_string(c.distance);
    pull = 2;
    state(c.distance, 0, 0, 0);
    const End f = check(0x81CA05, 0x33, 0x44, 0x55, what + " factor");
    EXPECT_EQ(f.regs.y, c.factor) << what;
    EXPECT_EQ(f.regs.a, (uint8_t)c.remainder) << what;
    EXPECT_EQ(f.regs.m, 1) << what;

    pull = 3;
    state(c.distance, 0, 0, 0);
    g_ram[0x03CF] = 0x26;
    for (int k = 1; k <= 12; k++) g_ram[0x03CF + k] = (uint8_t)(0x30 + k);
    const End e = check(0x81C9A7, 0, 0, 0, what + " record");
    const uint8_t* r = e.wram.data() + 0x03CF;
    EXPECT_EQ(r[0], 0x29) << what;
    for (int k = 1; k <= 5; k++) EXPECT_EQ(r[k], 0x30 + k) << what << " byte " << k;
    for (int k = 10; k <= 14; k++) EXPECT_EQ(r[k], 0x30 + k - 3) << what << " byte " << k;
    if (c.distance) {
      EXPECT_EQ(r[6], 0x36);
      EXPECT_EQ(r[15], 0x3C);
      const uint8_t want[] = {0x4B, 0x4C, c.factor};
      for (int k = 0; k < 3; k++) EXPECT_EQ(r[7 + k], want[k]) << what;
      const uint8_t low[] = {0x5B, 0x5C, (uint8_t)(c.factor + 0x10)};
      for (int k = 0; k < 3; k++) EXPECT_EQ(r[16 + k], low[k]) << what;
    } else {
      for (int k : {6, 7, 8, 15, 16, 17}) EXPECT_EQ(r[k], 0xFF) << "byte " << k;
      EXPECT_EQ(r[9], 0);
      EXPECT_EQ(r[18], 0x10);
    }
  }
}

// The factor entered with a 16-bit accumulator (its row $81:CA05.01), as the bonus
// multiplication calls it from either width: the cartridge, the routine table and the bridge
// end alike, with the count in Y and the remainder in the whole accumulator.
TEST_F(NativeScreensDistanceResults, FactorFromA16BitAccumulator) {
  for (uint16_t d : {0, 1, 199, 200, 399, 400, 0xFFFF}) {
    SCOPED_TRACE(d);
    state(d, 0, 0, 0);
    save();
    enter_cpu(0x81CA05, 0, 0, 0);
    g_cpu.M = 0;
    g_cpu.A = 0xBEEF;
    interp_goto(&g_cpu, 0x81CA05, 0x81CA05, g_cpu.S);
    const Regs game = cpu_regs();
    const uint16_t game_a = g_cpu.A;
    const std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);

    std::copy(saved.begin(), saved.end(), g_ram);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = entry_s, NativeRegs.D = 0, NativeRegs.DB = 0x80;
    native_sep(0x10);
    native_rep(0x20);
    NativeRegs.A = 0xBEEF;
    (*native_routine_slot(0x81CA05))();
    const NativeRegisterFile& r = NativeRegs;
    const Regs native = {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
    compare_regs(native, game);
    EXPECT_EQ(r.A, game_a);
    EXPECT_EQ(0, memcmp(g_ram, game_wram.data(), 0x1F00));

    std::copy(saved.begin(), saved.end(), g_ram);
    enter_cpu(0x81CA05, 0, 0, 0);
    g_cpu.M = 0;
    g_cpu.A = 0xBEEF;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == 0x81CA05) b.bridge(&g_cpu);
    compare_regs(cpu_regs(), game);
    EXPECT_EQ(g_cpu.A, game_a);

    // The count is an 8-bit index register: 65,535 holds 327 whole 200s, which wraps to 71.
    EXPECT_EQ(game.y, (uint8_t)(d >= 400 ? d / 200 : 1));
    EXPECT_EQ(game_a, d % 200);
    EXPECT_EQ(game.m, 1);
  }
}

}  // namespace
