// The mode machine's bank $80 bodies where the game's main loop reaches them: the game-mode
// script runner $80:85A9, the after-end handler $80:9E9F, the slot pass $80:CA93 and mode 9's
// handler $80:D81B, each entered by a JSR from interpreted bank $80 code with DB $80, against the
// interpreter on the same bytes and state. Every callee without a body of this table runs the
// image's logging stand-in or rebuilt routine in the interpreter on both sides. Last, each block
// of the assembled routines is summed with the shared decode tables against the body's charge.
#include <set>
#include <string>
#include <vector>

#include "block_cycles.h"
#include "gen_entries.h"
#include "runtime/call_stack.h"
#include "service_rig.h"

namespace {
// Every generated function entered, by name (the call stack's push hook).
std::vector<std::string> g_entered;
// The interpreter's own frames (interp@...) left out.
void note_entry(const char* name, int) {
  if (std::string(name).rfind("interp@", 0) != 0) g_entered.push_back(name);
}

// Both sides with the entered names of the body side kept.
RoadEnd both_noted(RoadFixture* fx, const Call& c, RecompFunc want) {
  const RoadEntry k = entry(c);
  const RoadEnd interp = fx->run(k, false);
  g_entered.clear();
  auto* kept = call_stack_wlog_push_hook;
  call_stack_wlog_push_hook = note_entry;
  const RoadEnd body = fx->run(k, true);
  call_stack_wlog_push_hook = kept;
  EXPECT_TRUE(road_body_run(c.routine) == want) << c.what << (want ? ": the body did not run" : ": a body ran");
  road_expect_same(interp, body, c.what);
  return body;
}

std::vector<uint16_t> calls(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i) out.push_back(log_entry(e, i).routine);
  return out;
}

std::set<uint32_t> in_range(const std::set<uint32_t>& seen, uint32_t from, uint32_t to) {
  std::set<uint32_t> out;
  for (uint32_t y : seen)
    if (y >= from && y <= to) out.insert(y);
  return out;
}

// ---------------------------------------------------------------- the runner

// What the rebuilt handlers and steps need for a plain path (see their own tests).
void plain() {
  w16(0x0CE0, 0);
  w16(0x0D, 0);
  for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
  w16(0x01DE, 0);
  w16(0x0950, 2);
  w16(0x01E0, 0);
  g_ram[0xA8] = 0;
  w16(0x88, 0);
  g_ram[0x63] = 1;
  w16(0xA6, 0x0123);
  w16(0xC1, 0);
  g_ram[0x54] = 1;      // mode 9 after its countdown: $1958 cleared only
  g_ram[kLog + 6] = 1;  // $F330: the demonstration over
  // The mode graphics loader's inputs: set 2 one byte long (set 0 lies under the log).
  g_ram[0x7D] = 1;
  g_ram[0x1FFFF] = 0x40;
  g_ram[0x1A000] = 0x00;
  g_ram[0x1A001] = 0x11;
  g_ram[0x1A002] = 0xFF;
}

struct Script {
  uint8_t p75 = 0, p76 = 0, p77 = 0, p50 = 0;
};

Call runner(const std::string& what, Script st, std::function<void()> more = {}) {
  return {what, 0x8085A9, false, 1, 1, 0x3344, 0x0055, 0x0066, 0x0000, 0x80, [st, more] {
            plain();
            rig_responder_restart();
            g_ram[0x75] = st.p75;
            g_ram[0x76] = st.p76;
            g_ram[0x77] = st.p77;
            g_ram[0x50] = st.p50;
            g_ram[0x78] = 0;
            g_ram[0x51] = 0;
            if (more) more();
          }};
}

// Mode $12's first step uploads a sound program: a responder answers the waits.
struct ModesRunner : RoadFixture {
  void SetUp() override {
    RoadFixture::SetUp();
    rig_responder_install(this);
  }
  void TearDown() override {
    rig_responder_remove();
    RoadFixture::TearDown();
  }
};

TEST_F(ModesRunner, AReadyModeTailJumpsToItsHandler) {
  const struct {
    uint8_t mode;
    uint16_t handler;
    const char* body;  // the handler's body, or null: the image's code in the interpreter
  } kRows[] = {
      {0x00, 0x8603, nullptr},  // a wrapper key without a built slot: its stand-in
      {0x03, 0xA9C1, nullptr},
      {0x09, 0xD81B, "bank_80_D81B_M1X1"},
      {0x0C, 0xF2D2, nullptr},
      {0x12, 0x9E9F, "bank_80_9E9F_M1X1"},
  };
  for (const auto& r : kRows) {
    const std::string what = "mode " + std::to_string(r.mode);
    const RoadEnd e = both_noted(this, runner(what, {1, r.mode, 7}), bank_80_85A9_M1X1);
    // The handler's own RTS went straight back to the main loop's caller: its WAI, S restored.
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.s, kEntryS + 2) << what;
    EXPECT_EQ(e.pb, 0x80) << what;
    EXPECT_EQ(e.ram[0x77], 7) << what;
    ASSERT_GE(g_entered.size(), 1u) << what;
    EXPECT_EQ(g_entered[0], "bank_80_85A9_M1X1") << what;
    if (r.body) {
      ASSERT_GE(g_entered.size(), 2u) << what;
      EXPECT_EQ(g_entered[1], r.body) << what;
    }
    if (r.mode == 0) {
      // The stand-in saw the main loop's return bytes: the runner had passed its frame on.
      ASSERT_EQ(log_count(e), 1) << what;
      EXPECT_EQ(r16(e, 0x00), r.handler) << what;
      EXPECT_EQ(log_entry(e, 0).routine, 0x8603) << what;
      EXPECT_EQ(log_entry(e, 0).s, kEntryS) << what;
      EXPECT_EQ(log_entry(e, 0).stacked[0], 0x02) << what;
      EXPECT_EQ(log_entry(e, 0).stacked[1], 0x1F) << what;
    }
  }
}

TEST_F(ModesRunner, AHeldScriptWritesNothing) {
  const RoadEnd e = both(this, runner("$50 held", {0, 3, 0, 1}, [] {
                           w16(0x00, 0xBEEF);
                           w16(0x02, 0xCAFE);
                         }),
                         bank_80_85A9_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.ram[0x77], 0);
  EXPECT_EQ(log_count(e), 0);
  EXPECT_EQ(e.a & 0xFF, 1);  // A holds the byte of $50
  EXPECT_EQ(r16(e, 0x00), 0xBEEF);
  EXPECT_EQ(r16(e, 0x02), 0xCAFE);
}

TEST_F(ModesRunner, TheFirstStepIsTheCommonInitialisation) {
  // Mode $01: the image's display set-up has an empty list for it.
  const RoadEnd e = both(this, runner("$77 0", {0, 1, 0, 0}, [] {
                           g_ram[0x008F] = 0x5A;
                           g_ram[0x0816] = 0xA5;
                         }),
                         bank_80_85A9_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.ram[0x77], 1);
  // $B2CD first, called from $85EA: its return bytes $85 $EC.
  ASSERT_GE(log_count(e), 1);
  EXPECT_EQ(log_entry(e, 0).routine, 0xB2CD);
  EXPECT_EQ(log_entry(e, 0).stacked[0], 0xEC);
  EXPECT_EQ(log_entry(e, 0).stacked[1], 0x85);
  // The long call's bytes stay below the caller's: PB $80, $85, $F0.
  EXPECT_EQ(e.ram[kEntryS], 0x80);
  EXPECT_EQ(e.ram[kEntryS - 1], 0x85);
  EXPECT_EQ(e.ram[kEntryS - 2], 0xF0);
  for (uint32_t a = 0x0090; a <= 0x0815; ++a) ASSERT_EQ(e.ram[a], 0) << a;
  EXPECT_EQ(e.ram[0x008F], 0x5A);
  EXPECT_EQ(e.ram[0x0816], 0xA5);
  EXPECT_EQ(e.x, 0x8F);
  EXPECT_EQ(e.flags[4], 1);  // the X flag set again
  EXPECT_EQ(e.flags[0], 1);  // C from the last CPX
}

TEST_F(ModesRunner, LaterStepsReachTheirBodiesDirectly) {
  const struct {
    uint8_t mode, p77;
    uint16_t step;
    const char* body;  // null: no bank $80 body in this table, the interpreter runs the step
  } kRows[] = {
      {0x00, 1, 0x8F69, "bank_80_8F69_M1X1"},
      {0x0F, 1, 0x97B9, "bank_80_97B9_M1X1"},
      {0x12, 1, 0x9DDA, "bank_80_9DDA_M1X1"},
      {0x18, 2, 0xB7EC, "bank_80_B7EC_M1X1"},
      {0x0C, 6, 0xF266, "bank_80_F266_M1X1"},
      {0x03, 5, 0xA859, nullptr},  // no generated function in any table: interp_tail_jump
      {0x09, 2, 0xD5D9, nullptr},  // a wrapper key's stand-in
  };
  for (const auto& r : kRows) {
    char what[48];
    std::snprintf(what, sizeof what, "mode %02X step %d ($%04X)", r.mode, r.p77, r.step);
    const RoadEnd e = both_noted(this, runner(what, {0, r.mode, r.p77}), bank_80_85A9_M1X1);
    EXPECT_TRUE(e.done) << what;
    if (r.body) {
      ASSERT_GE(g_entered.size(), 2u) << what;
      EXPECT_EQ(g_entered[1], r.body) << what;
    } else {
      EXPECT_EQ(g_entered.size(), 1u) << what;
    }
    if (r.step == 0xD5D9) {
      ASSERT_GE(log_count(e), 1) << what;
      EXPECT_EQ(log_entry(e, 0).routine, 0xD5D9) << what;
      EXPECT_EQ(r16(e, 0x00), r.step) << what;
      EXPECT_EQ(log_entry(e, 0).stacked[0], 0x02) << what;
      EXPECT_EQ(log_entry(e, 0).stacked[1], 0x1F) << what;
      EXPECT_EQ(e.ram[0x77], 3) << what;
    }
  }
}

TEST_F(ModesRunner, AnUnlistedPointerEndsInTheInterpreter) {
  // With D = $0100 the handler's address goes to $0100-$0101 while the jump reads $0000: there
  // the test's own address, an RTS at $80:1F20.
  Call c = runner("unlisted", {}, [] {
    g_ram[0x0175] = 1;
    g_ram[0x0176] = 3;
    w16(0x0000, 0x1F20);
  });
  c.d = 0x0100;
  c.caller = call_bytes(0x0085A9, false);
  c.caller.resize(0x20, 0xEA);
  c.caller.push_back(0x60);
  const RoadEnd e = both(this, c, bank_80_85A9_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(log_count(e), 0);
  EXPECT_EQ(r16(e, 0x0100), 0xA9C1);
}

TEST_F(ModesRunner, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (Script st : {Script{1, 0, 0, 0}, Script{0, 3, 0, 1}, Script{0, 9, 2, 0}})
    for (uint32_t y : sweep(this, runner("sweep", st), 7, 1, 700)) seen.insert(y);
  for (uint32_t y : sweep(this, runner("sweep init", {0, 1, 0, 0}), 7, 1, 600)) seen.insert(y);
  // The clearing loop, one pass in the middle, and its end.
  for (uint32_t y : sweep(this, runner("sweep loop", {0, 1, 0, 0}), 4999)) seen.insert(y);
  for (uint32_t y : sweep(this, runner("sweep loop end", {0, 1, 0, 0}), 7, end_clock - 500, end_clock)) seen.insert(y);
  EXPECT_EQ(in_range(seen, 0x8085A9, 0x808602),
            (std::set<uint32_t>{0x8085A9, 0x8085AD, 0x8085BF, 0x8085C3, 0x8085D6, 0x8085DB, 0x8085EA, 0x8085ED,
                                0x8085F1, 0x8085F8, 0x808600, 0x808602}));
}

TEST_F(ModesRunner, ADeadlineInTheClearingLoopResumesThere) {
  const Call c = runner("loop", {0, 1, 0, 0});
  const RoadEnd straight = run(entry(c), true);
  const uint64_t whole = end_clock;
  const RoadEnd e = run(entry(c), true, whole / 2);
  ASSERT_EQ(yields.size(), 1u);
  EXPECT_EQ(yields[0], 0x8085F8u);
  road_expect_same(straight, e, "loop");
}

// ---------------------------------------------------------------- the after-end handler

struct Credits {
  uint8_t fade = 0;        // DP $88
  uint8_t frame = 0;       // DP $63
  uint16_t position = 0;   // DP $A6
  uint16_t end = 0;        // DP $C1
  uint16_t wait = 0;       // DP $8A
  uint16_t pressed = 0;    // DP $21-$22
};

Call credits(const std::string& what, Credits in) {
  return {what, 0x809E9F, false, 1, 1, 0x3344, 0x0034, 0x0056, 0, 0x80, [in] {
            g_ram[0x88] = in.fade;
            g_ram[0x63] = in.frame;
            w16(0xA6, in.position);
            w16(0xC1, in.end);
            w16(0x8A, in.wait);
            w16(0x21, in.pressed);
            g_ram[0x1915] = 0x40;
            g_ram[0x1903] = 0x77;
            g_ram[0x1905] = 0x77;
            g_ram[0x190F] = 0x77;
          }};
}

using ModesCredits = RoadFixture;

TEST_F(ModesCredits, TheFadeStep) {
  const struct {
    uint8_t fade, left, brightness;
  } kRows[] = {{0xFF, 0xFE, 0x00}, {0x10, 0x0F, 0x0F}, {0x01, 0x00, 0x0F}};
  for (const auto& r : kRows) {
    const std::string what = "$88 " + std::to_string(r.fade);
    const RoadEnd e = both(this, credits(what, {r.fade, 1, 0x0200}), bank_80_9E9F_M1X1);
    EXPECT_EQ(e.ram[0x88], r.left) << what;
    EXPECT_EQ(e.ram[0x1903], r.brightness) << what;
    EXPECT_EQ(e.ram[0x1C00], 0x09) << what;
    EXPECT_EQ(e.ram[0x1C01], 0x00) << what;
    EXPECT_EQ(e.ram[0x1915], 0x41) << what;
    EXPECT_EQ(e.ram[0x0880], 0xFF) << what;
  }
}

TEST_F(ModesCredits, ScrollRowsAndTheEnd) {
  // Low bits of $63 set: no $9F76, $9FB6 or scroll, the rows still copied.
  RoadEnd e = both(this, credits("$63 3", {0, 3, 0x0123}), bank_80_9E9F_M1X1);
  EXPECT_EQ(r16(e, 0xA6), 0x0123);
  EXPECT_EQ(calls(e), (std::vector<uint16_t>{0x9FE1, 0xB435}));
  // $06FF to $0700: the second fade-in starts, and the rows for $0700 come from $7E:4B00 +
  // $0700 x 8 = $7E:8300 to VRAM $3000 + (($0700 + $E0) AND $1F8) x 4 = $3780.
  e = both(this, credits("$06FF", {0, 0, 0x06FF}), bank_80_9E9F_M1X1);
  EXPECT_EQ(r16(e, 0xA6), 0x0700);
  EXPECT_EQ(e.ram[0x88], 0xFF);
  EXPECT_EQ(e.ram[0x190F], 0x00);
  EXPECT_EQ(e.ram[0x1905], 0x05);
  EXPECT_EQ(e.ram[0x1903], 0x00);
  ASSERT_EQ(calls(e), (std::vector<uint16_t>{0x9FE1, 0x9F76, 0x9FB6, 0xB435}));
  LogEntry rows = log_entry(e, 3);
  EXPECT_EQ(rows.dp[2] | rows.dp[3] << 8 | rows.dp[4] << 16, 0x7E8300);
  EXPECT_EQ(rows.dp[0] | rows.dp[1] << 8, 0x3780);
  EXPECT_EQ(rows.dp0e[2], 0x20);
  EXPECT_EQ(rows.dp0e[3], 0x02);
  // Position $20 (no scroll): $7E:4B00 + $100 = $7E:4C00 to $3000 + $100 x 4 = $3400.
  e = both(this, credits("position $20", {0, 1, 0x0020}), bank_80_9E9F_M1X1);
  rows = log_entry(e, 1);
  EXPECT_EQ(rows.dp[2] | rows.dp[3] << 8 | rows.dp[4] << 16, 0x7E4C00);
  EXPECT_EQ(rows.dp[0] | rows.dp[1] << 8, 0x3400);
  // The first run at $0780: the end flag 1, the wait $01C0 counted once to $01BF, no rows.
  e = both(this, credits("$0780", {0, 1, 0x0780}), bank_80_9E9F_M1X1);
  EXPECT_EQ(r16(e, 0xC1), 1);
  EXPECT_EQ(r16(e, 0x8A), 0x01BF);
  EXPECT_EQ(calls(e), (std::vector<uint16_t>{0x9FE1}));
  // The end flag set: the position back to $0780 whatever it held.
  e = both(this, credits("$C1 set", {0, 1, 0x1234, 1, 5}), bank_80_9E9F_M1X1);
  EXPECT_EQ(r16(e, 0xA6), 0x0780);
  EXPECT_EQ(r16(e, 0x8A), 4);
  // Start held but not new, pressed before the wait is over, or on pad 2: nothing.
  for (auto [what, in] : {std::pair<const char*, Credits>{"Start early", {0, 1, 0x0780, 1, 3, 0x0010}},
                          {"not new", {0, 1, 0x0780, 1, 0, 0x0000}},
                          {"pad 2", {0, 1, 0x0780, 1, 0, 0x1000}}}) {
    e = both(this, credits(what, in), bank_80_9E9F_M1X1);
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(calls(e), (std::vector<uint16_t>{0x9FE1})) << what;
    EXPECT_EQ(e.s, kEntryS + 2) << what;
    EXPECT_EQ(e.flags[6], 1) << what;
  }
}

TEST_F(ModesCredits, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (const Call& c : {credits("fade and rows", {0x20, 0, 0x0123}), credits("$06FF", {0, 0, 0x06FF}),
                        credits("$077F", {0, 0, 0x077F}), credits("waiting", {0, 1, 0x0780, 1, 3}),
                        credits("no Start", {0, 1, 0x0780, 1, 0, 0}),
                        credits("Start", {0, 1, 0x0780, 1, 0, 0x10})})
    for (uint32_t y : sweep(this, c, 15)) seen.insert(y);
  std::set<uint32_t> want;
  for (uint16_t a : {0x9E9F, 0x9EA2, 0x9EA6, 0x9EC7, 0x9ECD, 0x9ED0, 0x9ED3, 0x9EE0, 0x9EF1, 0x9EF3, 0x9EF7, 0x9EFE,
                     0x9F00, 0x9F07, 0x9F10, 0x9F3E, 0x9F40, 0x9F43, 0x9F75})
    want.insert(0x800000u | a);
  EXPECT_EQ(in_range(seen, 0x809E9F, 0x809F75), want);
}

// ---------------------------------------------------------------- the slot pass and mode 9

using ModesSlots = RoadFixture;

TEST_F(ModesSlots, TheSlotPassHandsSevenToItsLoop) {
  for (uint16_t xr : {0x00, 0x55, 0xFF}) {
    Call c{"X " + std::to_string(xr), 0x80CA93, false, 1, 1, 0x0000, xr, 0x0000, 0, 0x80, [] {
             w16(0x0950, 2);
             w16(0x01DE + 2, 0);  // the slot absent: the loop calls nothing
             g_ram[0xA8] = 0;
           }};
    c.s = 0x0F02;
    const RoadEnd e = both(this, c, bank_80_CA93_M1X1);
    ASSERT_GE(log_count(e), 1) << c.what;
    EXPECT_EQ(log_entry(e, 0).routine, 0xCE1F) << c.what;
    EXPECT_EQ(log_entry(e, 0).stacked[0], 0x95) << c.what;
    EXPECT_EQ(log_entry(e, 0).stacked[1], 0xCA) << c.what;
    // The loop's RTS returns to the caller of the pass.
    EXPECT_TRUE(e.done) << c.what;
    EXPECT_EQ(e.s, 0x0F02) << c.what;
  }
  Call c{"sweep", 0x80CA93, false, 1, 1, 0, 0x55, 0, 0, 0x80, [] {
           w16(0x0950, 2);
           w16(0x01DE + 2, 0);
           g_ram[0xA8] = 0;
         }};
  c.s = 0x0F02;
  EXPECT_EQ(in_range(sweep(this, c, 5, 1, 400), 0x80CA93, 0x80CA97), (std::set<uint32_t>{0x80CA93, 0x80CA96}));
}

struct Nine {
  uint16_t count = 0;        // DP $88
  uint16_t halved = 0x0123;  // DP $9C
  uint16_t latch = 0;        // $00B6
  uint8_t a2 = 0x00, dp54 = 0, dp84 = 0;
};

Call nine(const std::string& what, Nine n) {
  return {what, 0x80D81B, false, 1, 1, 0x3344, 0x0055, 0x0003, 0, 0x80, [n] {
            w16(0x88, n.count);
            w16(0x9C, n.halved);
            w16(0x00B6, n.latch);
            w16(0xA2, n.a2);
            g_ram[0x54] = n.dp54;
            g_ram[0x84] = n.dp84;
            g_ram[0xC3] = 0x40;
            w16(0x8A, 0x1111);
            g_ram[0x20] = 0x5A;
            w16(0x017E, 0x9966);
            g_ram[0x1958] = 0x77;
            g_ram[0x50] = 0x33;
            g_ram[0x85] = 0x44;
            for (uint32_t a = 0x1700; a < 0x1740; ++a) g_ram[a] = 0;
            for (uint32_t a = 0x16C0; a < 0x1720; ++a) g_ram[a] = 0;
            for (uint32_t a = 0x0D14; a < 0x0D1B; ++a) g_ram[a] = 0;
          }};
}

const std::vector<uint16_t> kNineSetUp = {0xD8EF, 0xF1D6, 0xDFB9, 0xAB34, 0xD914, 0xDF55};

using ModesNine = RoadFixture;

TEST_F(ModesNine, SetUpBytesWordsAndTheLatch) {
  // $A2 = 5: $0D14 = 1 - 5 = $FC, $0D17 = $85, $0D1A = $10; the long calls push PB $80.
  RoadEnd e = both(this, nine("$A2 5", {2, 0x0A00, 0, 0x05}), bank_80_D81B_M1X1);
  EXPECT_EQ(calls(e), kNineSetUp);
  EXPECT_EQ(e.ram[0x0D14], 0xFC);
  EXPECT_EQ(e.ram[0x0D17], 0x85);
  EXPECT_EQ(e.ram[0x0D1A], 0x10);
  EXPECT_EQ(log_entry(e, 1).stacked[2], 0x80);
  EXPECT_EQ(log_entry(e, 1).stacked[1], 0xD8);
  EXPECT_EQ(log_entry(e, 1).stacked[0], 0x21);
  // $9C = $0A00: $1B02 = $1B04 = $0500, $1B00 = $0050, the latch 1; once only.
  EXPECT_EQ(r16(e, 0x1B02), 0x0500);
  EXPECT_EQ(r16(e, 0x1B04), 0x0500);
  EXPECT_EQ(r16(e, 0x1B00), 0x0050);
  EXPECT_EQ(r16(e, 0x00B6), 1);
  e = both(this, nine("latch set", {2, 0x0A00, 1}), bank_80_D81B_M1X1);
  EXPECT_EQ(r16(e, 0x00B6), 1);
  e = both(this, nine("below $0500", {2, 0x09FF}), bank_80_D81B_M1X1);
  EXPECT_EQ(r16(e, 0x00B6), 0);
}

TEST_F(ModesNine, TheCountdown) {
  for (uint16_t count : {0x00B5, 0x0079, 0x003D}) {
    const std::string what = "tick from " + std::to_string(count);
    const RoadEnd e = both(this, nine(what, {count}), bank_80_D81B_M1X1);
    EXPECT_EQ(r16(e, 0x88), count - 1) << what;
    for (uint32_t a = 0x1700; a < 0x1740; ++a) EXPECT_EQ(e.ram[a], (a - 0x1701) % 4 == 0 ? 0xF0 : 0) << what << a;
    std::vector<uint16_t> want = kNineSetUp;
    want.push_back(0x862C);
    ASSERT_EQ(calls(e), want) << what;
    EXPECT_EQ(log_entry(e, 6).a & 0xFF, 0x26) << what;
    EXPECT_EQ(log_entry(e, 6).stacked[0], 0xAD) << what;  // the JSL at $D8AA
    EXPECT_EQ(e.ram[0xC3], 0x41) << what;
    EXPECT_EQ(r16(e, 0x8A), 0x1111) << what;
    EXPECT_TRUE(e.done) << what;
  }
  RoadEnd e = both(this, nine("count 1", {1}), bank_80_D81B_M1X1);
  EXPECT_EQ(r16(e, 0x88), 0);
  EXPECT_EQ(r16(e, 0x8A), 0x0040);
  EXPECT_EQ(e.ram[0xC3], 0x41);
  ASSERT_EQ(log_count(e), 7);
  EXPECT_EQ(log_entry(e, 6).a & 0xFF, 0x27);
  EXPECT_EQ(log_entry(e, 6).stacked[0], 0x93);  // the JSL at $D890
  EXPECT_EQ(e.ram[0x1958], 0x77);               // nothing after the countdown
  EXPECT_EQ(e.flags[6], 1);
  e = both(this, nine("count $50", {0x0050}), bank_80_D81B_M1X1);
  EXPECT_EQ(r16(e, 0x88), 0x004F);
  EXPECT_EQ(calls(e), kNineSetUp);
  EXPECT_EQ(e.ram[0xC3], 0x40);
  EXPECT_EQ(e.ram[0x1958], 0x77);
  EXPECT_EQ(e.flags[6], 1);
}

TEST_F(ModesNine, AfterTheCountdown) {
  RoadEnd e = both(this, nine("$54 set", {0, 0x0123, 0, 0, 1}), bank_80_D81B_M1X1);
  EXPECT_EQ(e.ram[0x1958], 0);
  EXPECT_EQ(r16(e, 0x017E), 0x9966);
  EXPECT_EQ(e.ram[0x85], 0x44);
  EXPECT_EQ(calls(e), kNineSetUp);
  for (uint8_t dp84 : {0, 3}) {
    const std::string what = "$84 " + std::to_string(dp84);
    e = both(this, nine(what, {0, 0x0123, 0, 0, 0, dp84}), bank_80_D81B_M1X1);
    EXPECT_EQ(e.ram[0x017E], 0x5A) << what;
    EXPECT_EQ(e.ram[0x85], 19) << what;
    ASSERT_EQ(log_count(e), 6 + 19) << what;
    for (int i = 0; i < 19; ++i) EXPECT_EQ(log_entry(e, 6 + i).routine, 0xD968) << what;
    for (uint32_t a = 0x16C0; a < 0x1720; ++a)
      EXPECT_EQ(e.ram[a], a >= 0x16C1 && a <= 0x16E5 && (a - 0x16C1) % 4 == 0 ? 0xF0 : 0) << what << a;
  }
  // $84 = 2: $50 = 2, $85 = 0, on into $8F15 (its stand-in), whose RTS is the handler's.
  e = both(this, nine("$84 2", {0, 0x0123, 0, 0, 0, 2}), bank_80_D81B_M1X1);
  EXPECT_EQ(e.ram[0x50], 2);
  EXPECT_EQ(e.ram[0x85], 0);
  std::vector<uint16_t> want = kNineSetUp;
  want.push_back(0x8F15);
  ASSERT_EQ(calls(e), want);
  EXPECT_EQ(log_entry(e, 6).stacked[0], 0x02);
  EXPECT_EQ(log_entry(e, 6).stacked[1], 0x1F);
  EXPECT_TRUE(e.done);
}

TEST_F(ModesNine, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (const Nine& n : {Nine{0x00B5, 0x0A00}, Nine{1}, Nine{2, 0x0A00, 3}, Nine{0}, Nine{0, 0x0123, 0, 0, 0, 2}})
    for (uint32_t y : sweep(this, nine("count " + std::to_string(n.count), n), 19)) seen.insert(y);
  std::set<uint32_t> want;
  for (uint16_t a : {0xD81B, 0xD81E, 0xD822, 0xD83D, 0xD840, 0xD843, 0xD847, 0xD85E, 0xD860, 0xD868, 0xD86B,
                     0xD86F, 0xD878, 0xD87D, 0xD882, 0xD887, 0xD894, 0xD896, 0xD898, 0xD899, 0xD89D, 0xD8A8,
                     0xD8AE, 0xD8B1, 0xD8BA, 0xD8BE, 0xD8C1, 0xD8CA, 0xD8CD, 0xD8D5, 0xD8D7, 0xD8E3, 0xD8E4})
    want.insert(0x800000u | a);
  EXPECT_EQ(in_range(seen, 0x80D81B, 0x80D8EE), want);
}

// ---------------------------------------------------------------- the blocks' charges

using ModesCharges = RoadFixture;

TEST_F(ModesCharges, EveryBlockSumsToTheBodysCharge) {
  struct Block {
    uint32_t at, end;
    int mf, xf, charge;
  };
  // The widths at each head as the body enters it; the charges as the bodies make them.
  const Block blocks[] = {
      // the runner
      {0x8085A9, 0x8085AD, 1, 1, 5}, {0x8085AD, 0x8085BF, 1, 1, 28}, {0x8085BF, 0x8085C3, 1, 1, 5},
      {0x8085C3, 0x8085D6, 1, 1, 28}, {0x8085D6, 0x8085DB, 1, 1, 9}, {0x8085DB, 0x8085EA, 1, 1, 29},
      {0x8085EA, 0x8085ED, 1, 1, 6}, {0x8085ED, 0x8085F1, 1, 1, 8}, {0x8085F1, 0x8085F8, 1, 1, 8},
      {0x8085F8, 0x808600, 1, 0, 11}, {0x808600, 0x808602, 1, 0, 3}, {0x808602, 0x808603, 1, 1, 6},
      // the after-end handler
      {0x809E9F, 0x809EA2, 1, 1, 6}, {0x809EA2, 0x809EA6, 1, 1, 5}, {0x809EA6, 0x809EC7, 1, 1, 51},
      {0x809EC7, 0x809ECD, 1, 1, 7}, {0x809ECD, 0x809ED0, 1, 1, 6}, {0x809ED0, 0x809ED3, 1, 1, 6},
      {0x809ED3, 0x809EE0, 1, 1, 23}, {0x809EE0, 0x809EF1, 0, 1, 22}, {0x809EF1, 0x809EF3, 1, 1, 3},
      {0x809EF3, 0x809EF7, 0, 1, 6}, {0x809EF7, 0x809EFE, 0, 1, 9}, {0x809EFE, 0x809F00, 0, 1, 2},
      {0x809F00, 0x809F07, 0, 1, 14}, {0x809F07, 0x809F10, 0, 1, 13}, {0x809F10, 0x809F17, 0, 1, 9},
      {0x809F3E, 0x809F40, 0, 1, 7}, {0x809F40, 0x809F43, 0, 1, 9}, {0x809F43, 0x809F75, 0, 1, 75},
      {0x809F75, 0x809F76, 1, 1, 6},
      // the slot pass
      {0x80CA93, 0x80CA96, 1, 1, 6}, {0x80CA96, 0x80CA98, 1, 1, 2},
      // mode 9's handler
      {0x80D81B, 0x80D81E, 1, 1, 6}, {0x80D81E, 0x80D822, 1, 1, 8}, {0x80D822, 0x80D83D, 1, 1, 38},
      {0x80D83D, 0x80D840, 1, 1, 6}, {0x80D840, 0x80D843, 1, 1, 6}, {0x80D843, 0x80D847, 1, 1, 8},
      {0x80D847, 0x80D85E, 1, 1, 39}, {0x80D85E, 0x80D860, 0, 1, 3}, {0x80D860, 0x80D868, 0, 1, 10},
      {0x80D868, 0x80D86B, 0, 1, 8}, {0x80D86B, 0x80D86F, 0, 1, 6}, {0x80D86F, 0x80D878, 0, 1, 16},
      {0x80D878, 0x80D87D, 0, 1, 5}, {0x80D87D, 0x80D882, 0, 1, 5}, {0x80D882, 0x80D887, 0, 1, 5},
      {0x80D887, 0x80D894, 0, 1, 20}, {0x80D894, 0x80D898, 1, 1, 8}, {0x80D896, 0x80D898, 0, 1, 3},
      {0x80D898, 0x80D899, 1, 1, 6}, {0x80D899, 0x80D89D, 0, 1, 5}, {0x80D89D, 0x80D8A8, 1, 1, 17},
      {0x80D8A8, 0x80D8AE, 1, 1, 10}, {0x80D8AE, 0x80D8B1, 1, 1, 11}, {0x80D8B1, 0x80D8BA, 0, 1, 12},
      {0x80D8BA, 0x80D8BE, 1, 1, 5}, {0x80D8BE, 0x80D8C1, 1, 1, 4}, {0x80D8C1, 0x80D8CA, 1, 1, 12},
      {0x80D8CA, 0x80D8CD, 1, 1, 6}, {0x80D8CD, 0x80D8D5, 1, 1, 12}, {0x80D8D5, 0x80D8D7, 1, 1, 2},
      {0x80D8D7, 0x80D8E3, 1, 1, 19}, {0x80D8E3, 0x80D8E4, 1, 1, 6}, {0x80D8E4, 0x80D8EF, 1, 1, 13},
  };
  for (const Block& b : blocks)
    EXPECT_EQ(block_cycles(rom, b.at, b.end, b.mf, b.xf), b.charge) << std::hex << b.at;
}
}  // namespace
