// The game-mode dispatcher $00:85A9, entered by a JSR from interpreted bank $00 code with DB $00,
// against the interpreter on the same bytes and state. The image's handlers and steps are
// logging stand-ins (those that end a set-up in the game do that much), its rebuilt set-up steps
// and mode handlers run as their bodies, and its mode graphics loader at $82:9182 in the
// interpreter on both sides.
#include <cstring>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
// The handler table at $B4F9 and the lists from $B55F, as the game's design gives them.
constexpr uint16_t kHandler[25] = {0x8603, 0x89D7, 0x889B, 0xA9C1, 0x95A2, 0xB55D, 0xB55D, 0xB55D, 0xB55D,
                                   0xD81B, 0xDD45, 0xB55D, 0xF2D2, 0x865A, 0x86E4, 0x98B2, 0x9D74, 0x9DBD,
                                   0x9E9F, 0xB7A0, 0xE6D2, 0xB736, 0x98B2, 0xB5F8, 0xB7F1};
const std::vector<uint16_t> kList[25] = {
    {0x8F69, 0x86F8, 0x89C8},
    {0x8F69, 0x8F26},
    {0x88BF},
    {0x8F9D, 0x8FA6, 0x91F4, 0x8FF1, 0xA859},
    {0x924C, 0x89C8},
    {0xB55D},
    {0xB55D},
    {0xB55D},
    {0xB55D},
    {0x8FA6, 0xD5D9, 0xD5FD, 0xD656, 0xD79D, 0x89C8},
    {0xD5D9, 0xDCE6, 0xD656, 0xDD2B, 0x89B4},
    {0xB55D},
    {0xF24D, 0x8F9D, 0x8FA6, 0x91F4, 0xF25B, 0xF266},
    {0x862A},
    {0x86E1},
    {0x97B9},
    {0x9D37},
    {0x9DA6},
    {0x9DDA},
    {0xB76A, 0x89C8},
    {0x8FA6, 0xE4A9, 0xE4CB, 0xE5B0, 0x89C8},
    {0xB65B, 0x89C8},
    {0x9C58},
    {0xB5C3},
    {0x91FC, 0xB7EC},
};
// Targets with a rebuilt routine in the image (not a stand-in: no log entry of their own).
bool rebuilt(uint16_t a) {
  for (uint16_t r : {0x8F69, 0x97B9, 0x9DDA, 0xF266, 0xB7EC, 0xA9C1, 0xD81B, 0xF2D2, 0x9E9F, 0xB55D})
    if (a == r) return true;
  return false;
}

// What the rebuilt handlers and steps need for a plain path (see their own tests).
void plain() {
  w16(0x0CE0, 0);
  w16(0x0D, 0);
  for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
  w16(0x01DE, 0);
  w16(0x0950, 2);
  w16(0x01E0, 0);
  g_ram[0xA8] = 0;
  g_ram[0x88] = 0;
  g_ram[0x63] = 1;
  w16(0xA6, 0x0123);
  w16(0xC1, 0);
  g_ram[kLog + 6] = 1;  // $F330: the demonstration over
  // The mode graphics loader's inputs: set 2 one byte long (set 0 lies under the log).
  g_ram[0x7D] = 1;
  g_ram[0x1FFFF] = 0x40;
  g_ram[0x1A000] = 0x00;
  g_ram[0x1A001] = 0x11;
  g_ram[0x1A002] = 0xFF;
}

struct State {
  uint8_t p75 = 0, p76 = 0, p77 = 0, p78 = 0, p50 = 0;
};

Call dispatch(const std::string& what, uint8_t m, State st, std::function<void()> more = {}) {
  Call c{what, 0x0085A9, false, m, 1, 0x3344, 0x0055, 0x0066, 0x0000, 0x00, [st, more] {
           plain();
           rig_responder_restart();
           g_ram[0x75] = st.p75;
           g_ram[0x76] = st.p76;
           g_ram[0x77] = st.p77;
           g_ram[0x78] = st.p78;
           g_ram[0x50] = st.p50;
           g_ram[0x51] = 0;
           if (more) more();
         }};
  return c;
}

RecompFunc body(uint8_t m) { return m ? RunGameModeScript_M1X1 : RunGameModeScript_M0X1; }

// Mode $12's step uploads a sound program: a responder answers the waits.
struct GameModeDispatch : RoadFixture {
  void SetUp() override {
    RoadFixture::SetUp();
    rig_responder_install(this);
  }
  void TearDown() override {
    rig_responder_remove();
    RoadFixture::TearDown();
  }
};

TEST_F(GameModeDispatch, TheFirstStepIsTheCommonInitialisation) {
  // Mode $01: the image's display set-up has an empty list for it.
  for (uint8_t p77 : {0x00, 0x81}) {
    const std::string what = "DP $77 " + std::to_string(p77);
    const RoadEnd e = both(this, dispatch(what, 1, {0, 1, p77, 0, 0}), RunGameModeScript_M1X1);
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.ram[0x77], (uint8_t)(p77 + 1)) << what;
    // $B2CD first, called from $85EA (its return bytes $85 $EC).
    ASSERT_GE(log_count(e), 1) << what;
    const LogEntry l = log_entry(e, 0);
    EXPECT_EQ(l.routine, 0xB2CD) << what;
    EXPECT_EQ(l.stacked[0], 0xEC) << what;
    EXPECT_EQ(l.stacked[1], 0x85) << what;
    // The long call's bytes stay on the stack below the caller's: PB, $85, $F0.
    EXPECT_EQ(e.ram[kEntryS], 0x00) << what;
    EXPECT_EQ(e.ram[kEntryS - 1], 0x85) << what;
    EXPECT_EQ(e.ram[kEntryS - 2], 0xF0) << what;
    // $0090-$0815 cleared from the top, its neighbours kept; X stops at $8F, C set by the CPX.
    for (uint32_t a = 0x0090; a <= 0x0815; ++a) ASSERT_EQ(e.ram[a], 0) << what << " " << a;
    EXPECT_NE(e.ram[0x008F], 0) << what;
    EXPECT_NE(e.ram[0x0816], 0) << what;
    EXPECT_EQ(e.x, 0x8F) << what;
    EXPECT_EQ(e.flags[4], 1) << what;  // the X flag
    EXPECT_EQ(e.flags[0], 1) << what;  // C
  }
}

TEST_F(GameModeDispatch, EachListEntryRunsItsStep) {
  for (int mode = 0; mode < 25; ++mode) {
    for (size_t k = 0; k < kList[mode].size(); ++k) {
      const uint16_t step = kList[mode][k];
      char what[64];
      std::snprintf(what, sizeof what, "mode %02X entry %zu ($%04X)", mode, k, step);
      const RoadEnd e = both(this, dispatch(what, 1, {0, (uint8_t)mode, (uint8_t)(k + 1), 0, 0}), RunGameModeScript_M1X1);
      EXPECT_TRUE(e.done) << what;
      if (!rebuilt(step)) {
        ASSERT_GE(log_count(e), 1) << what;
        EXPECT_EQ(log_entry(e, 0).routine, step) << what;
        // The step's return goes to the main loop's caller: the dispatcher's frame was passed on.
        EXPECT_EQ(log_entry(e, 0).stacked[0], 0x02) << what;
        EXPECT_EQ(log_entry(e, 0).stacked[1], 0x1F) << what;
      }
    }
  }
}

TEST_F(GameModeDispatch, TheRunningModeGoesToItsHandler) {
  for (int mode = 0; mode < 25; ++mode) {
    char what[32];
    std::snprintf(what, sizeof what, "mode %02X handler", mode);
    const RoadEnd e = both(this, dispatch(what, 1, {1, (uint8_t)mode, 0x07, 0, 0}), RunGameModeScript_M1X1);
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.ram[0x77], 0x07) << what;
    if (!rebuilt(kHandler[mode])) {
      ASSERT_GE(log_count(e), 1) << what;
      EXPECT_EQ(log_entry(e, 0).routine, kHandler[mode]) << what;
    }
  }
}

TEST_F(GameModeDispatch, AHeldScriptWritesNothing) {
  const RoadEnd e = both(this, dispatch("DP $50 held", 1, {0, 3, 0, 0, 1}), RunGameModeScript_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.ram[0x77], 0);
  EXPECT_EQ(log_count(e), 0);
}

TEST_F(GameModeDispatch, AnUnlistedPointerEndsInTheInterpreter) {
  // With D = $0100 the handler's address goes to $0100-$0101, while the jump reads $0000: there
  // the test's own address, an RTS at $00:1F20.
  Call c = dispatch("unlisted", 1, {}, [] {
    g_ram[0x0175] = 1;
    g_ram[0x0176] = 3;
    w16(0x0000, 0x1F20);
  });
  c.d = 0x0100;
  c.caller = call_bytes(0x0085A9, false);
  c.caller.resize(0x20, 0xEA);
  c.caller.push_back(0x60);
  const RoadEnd e = both(this, c, RunGameModeScript_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(log_count(e), 0);
  EXPECT_EQ(r16(e, 0x0100), 0xA9C1);
}

TEST_F(GameModeDispatch, ASixteenBitAccumulatorReadsWords) {
  // The word DP $75-$76 not 0 with DP $75 = 0: mode $02's handler.
  RoadEnd e = both(this, dispatch("M0X1 mode 2", 0, {0, 2, 0, 0, 0}), RunGameModeScript_M0X1);
  ASSERT_GE(log_count(e), 1);
  EXPECT_EQ(log_entry(e, 0).routine, 0x889B);
  // The word stores: DP $02 takes the handler table's next byte (mode $03's handler, $A9C1).
  EXPECT_EQ(r16(e, 0x00), 0x889B);
  EXPECT_EQ(e.ram[0x02], 0xC1);
  // Steps with a 16-bit accumulator: a stand-in, and targets without an M0X1 variant (the
  // after-end handler, $97B9, $B7EC) in the interpreter.
  // DP $77-$78 counts as a word; DP $04 takes the list table's next byte (mode $01's list at
  // $B565) and DP $02 the list's (the next step, $89C8).
  e = both(this, dispatch("M0X1 step", 0, {0, 0, 2, 0x12, 0}), RunGameModeScript_M0X1);
  ASSERT_GE(log_count(e), 1);
  EXPECT_EQ(log_entry(e, 0).routine, 0x86F8);
  EXPECT_EQ(r16(e, 0x77), 0x1203);
  EXPECT_EQ(r16(e, 0x00), 0x86F8);
  EXPECT_EQ(r16(e, 0x02), 0xB5C8);
  EXPECT_EQ(e.ram[0x04], 0x65);
  // The word's carry: DP $77 = $FF counts into DP $78, while the 8-bit Y it loaded ($FF, one
  // less $FE) sends the call to the common initialisation (mode $00: the word DP $75-$76 is 0).
  // The forced blank's stand-in drops its own return bytes and so returns to the dispatcher's
  // caller: the display set-up of mode $00 (whose graphics sets the log covers) stays out.
  e = both(this, dispatch("M0X1 $77 carry", 0, {0, 0, 0xFF, 0x12, 0}, [] { g_ram[kLog + 3] = 2; }),
           RunGameModeScript_M0X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(r16(e, 0x77), 0x1300);
  ASSERT_GE(log_count(e), 1);
  EXPECT_EQ(log_entry(e, 0).routine, 0xB2CD);
  for (auto [what, st] : {std::pair<const char*, State>{"M0X1 $9E9F", {1, 0x12, 0, 0, 0}},
                          {"M0X1 $97B9", {0, 0x0F, 1, 0, 0}},
                          {"M0X1 $B7EC", {0, 0x18, 2, 0, 0}}}) {
    // DP $76 = 0 would make the word 0: the modes chosen here are not.
    e = both(this, dispatch(what, 0, st), RunGameModeScript_M0X1);
    EXPECT_TRUE(e.done) << what;
  }
}

TEST_F(GameModeDispatch, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (uint8_t m : {1, 0}) {
    // The handler, the held script, a list entry: the short paths, finer than their shortest
    // block (3 cycles of 8 clocks).
    for (State st : {State{1, 3, 0, 0, 0}, State{0, 3, 0, 0, 1}, State{0, 3, 2, 0, 0}})
      for (uint32_t y : sweep(this, dispatch("sweep", m, st), 7, 1, 700)) seen.insert(y);
    // The common initialisation: its head blocks closely, the clearing loop sparsely.
    for (uint32_t y : sweep(this, dispatch("sweep init", m, {0, 1, 0, 0, 0}), 7, 1, 600)) seen.insert(y);
    for (uint32_t y : sweep(this, dispatch("sweep init", m, {0, 1, 0, 0, 0}), 4999)) seen.insert(y);
    for (uint32_t y : sweep(this, dispatch("sweep loop end", m, {0, 1, 0, 0, 0}), 7, end_clock - 500, end_clock)) seen.insert(y);
  }
  // The handler's own heads are its own test's.
  std::erase_if(seen, [](uint32_t y) { return y < 0x85A9 || y > 0x8602; });
  EXPECT_EQ(seen, (std::set<uint32_t>{0x85A9, 0x85AD, 0x85BF, 0x85C3, 0x85D6, 0x85DB, 0x85EA, 0x85ED, 0x85F1,
                                      0x85F8, 0x8600, 0x8602}));
}

TEST_F(GameModeDispatch, ADeadlineInTheClearingLoopResumesThereWithItsIndex) {
  const Call c = dispatch("loop", 1, {0, 1, 0, 0, 0});
  const RoadEnd straight = run(entry(c), true);
  const uint64_t whole = end_clock;
  // Half-way through the run, well inside the loop.
  const RoadEnd e = run(entry(c), true, whole / 2);
  ASSERT_EQ(yields.size(), 1u);
  EXPECT_EQ(yields[0], 0x0085F8u);
  road_expect_same(straight, e, "loop");
}

TEST_F(GameModeDispatch, TheBankEightyKeyReachesTheM0X1BodyByItsMirror) {
  Call c = dispatch("$80:85A9 M0X1", 0, {0, 0, 2, 0, 0});
  c.routine = 0x8085A9;
  c.s = 0x0F02;
  const RoadEnd e = both(this, c, RunGameModeScript_M0X1);
  EXPECT_EQ(e.pb, 0x80);
  ASSERT_GE(log_count(e), 1);
  EXPECT_EQ(log_entry(e, 0).routine, 0x86F8);
  const std::set<uint32_t> seen = sweep(this, c, 3, 1, 400);
  ASSERT_FALSE(seen.empty());
  for (uint32_t y : seen) EXPECT_EQ(y >> 16, 0x80u);
}
}  // namespace
