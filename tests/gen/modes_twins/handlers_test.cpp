// Bank $80's handlers of game modes 3 (the race, $80:A9C1) and $0C ($80:F2D2) and mode $0C's last
// set-up step ($80:F266), entered by a JSR from interpreted bank $80 code, against the
// interpreter on the same bytes and state. Their callees run the image's logging stand-ins in
// the interpreter on both sides (the one at $F330 returns the carry the test names), and so does
// the object pass $80:CA93, whose slot is empty in this table.
#include <vector>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
// The object pass at $CA93 on its plain path: no object's byte at $0CE0, its loop counter at DP
// $0D zero, every list entry object 0, whose byte at $01DE is 0, and DP $A8 not $16.
void plain_object_pass() {
  w16(0x0CE0, 0);
  w16(0x0D, 0);
  for (uint32_t a = 0x0950; a < 0x0958; ++a) g_ram[a] = 0;
  for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
  g_ram[0x01DE] = g_ram[0x01DF] = 0;
  g_ram[0xA8] = 0;
}

// The calls the stand-ins logged, less the object loop's ($CAE5).
std::vector<uint16_t> calls(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i)
    if (log_entry(e, i).routine != 0xCAE5) out.push_back(log_entry(e, i).routine);
  return out;
}

int index_of(const RoadEnd& e, uint16_t routine) {
  for (int i = 0; i < log_count(e); ++i)
    if (log_entry(e, i).routine == routine) return i;
  return -1;
}

// ---- $80:A9C1, the race ----

struct Race {
  bool cd7, over, rivals, lap;  // $0CD7, DP $84, DP $7D, DP $AC not zero
};

Call race(const std::string& what, Race r) {
  return {what, 0x80A9C1, false, 1, 1, 0x1234, 0x0055, 0x0003, 0, 0x80, [r] {
            g_ram[0x0CD7] = r.cd7 ? 0x40 : 0;
            g_ram[0x84] = r.over ? 0x02 : 0;
            g_ram[0x7D] = r.rivals ? 0x80 : 0;
            g_ram[0xAC] = r.lap ? 0x01 : 0;
            g_ram[0x20] = 0x5A;
            g_ram[0x017E] = 0x66;
            for (uint32_t a = 0; a < 0x10; ++a) g_ram[a] = (uint8_t)(0x90 + a);
            plain_object_pass();
          }};
}

// The race's call list, written from the handler's steps: the rider loop's eight pairs, the
// sweep, the race-over pair or the racing steps (the rivals' three only with DP $7D), the
// riders' sixteen (the object pass shows as its first callee $CE1F), the lap's two and the end
// block's queue call, the displays' ten.
std::vector<uint16_t> want_race(const Race& r) {
  std::vector<uint16_t> w = {0xAB34};
  for (int i = 0; i < 8; ++i) w.insert(w.end(), {0xC057, 0xC74F});
  w.insert(w.end(), {0xBB3A, 0xF786, 0xFBF5});
  if (r.over) {
    w.insert(w.end(), {0xAB59, 0xC57E});
  } else {
    w.push_back(0xC19B);
    if (r.rivals) w.insert(w.end(), {0xBD4F, 0xCF32, 0xBF03});
    w.insert(w.end(), {0xC3E1, 0xFE3A, 0xC776});
  }
  w.insert(w.end(), {0xC1F3, 0xABC7, 0xFC5F, 0xF92F, 0xFD7E, 0x8A4D, 0xAB46, 0xCE1F, 0xCE5D, 0xBCBD, 0xC290, 0xAA94,
                     0xCD34, 0xF755, 0xAF3F, 0xCF8B});
  if (r.lap) {
    w.insert(w.end(), {0xC692, 0xCA37});
    if (r.over) w.push_back(0xB2DE);
  }
  w.insert(w.end(), {0xA66F, 0xA76C, 0xD12B, 0x94B6, 0x9538, 0xA1C8, 0x8CF0, 0x8DC7, 0x9028, 0xC724});
  return w;
}

using Handlers80 = RoadFixture;

TEST_F(Handlers80, RaceCallsInTheListsOrderForEveryMix) {
  for (int mix = 0; mix < 16; ++mix) {
    const Race r{(mix & 1) != 0, (mix & 2) != 0, (mix & 4) != 0, (mix & 8) != 0};
    const std::string what = "$80:A9C1 $0CD7 " + std::to_string(r.cd7) + " $84 " + std::to_string(r.over) + " $7D " +
                             std::to_string(r.rivals) + " $AC " + std::to_string(r.lap);
    const RoadEnd e = both(this, race(what, r), bank_80_A9C1_M1X1);
    EXPECT_EQ(calls(e), want_race(r)) << what;
    // $017E takes DP $20 only while $0CD7 is zero.
    EXPECT_EQ(e.ram[0x017E], r.cd7 ? 0x66 : 0x5A) << what;
    EXPECT_EQ(e.ram[0xAC], 0) << what;
    // The calls made from bank $80's code: the first JSR's return bytes, the JSL's bank.
    EXPECT_EQ(log_entry(e, 0).stacked[0], 0xC3) << what;
    EXPECT_EQ(log_entry(e, 0).stacked[1], 0xA9) << what;
    const LogEntry script = log_entry(e, index_of(e, 0x8A4D));
    EXPECT_EQ(script.stacked[2], 0x80) << what;
    const int queue = index_of(e, 0xB2DE);
    if (queue >= 0) {
      // The end block's inputs at $B2DE: VRAM word $1892, the description at $AA89, attribute $24.
      const LogEntry l = log_entry(e, queue);
      EXPECT_EQ(l.dp[0] | l.dp[1] << 8, 0x1892) << what;
      EXPECT_EQ(l.dp[2] | l.dp[3] << 8, 0xAA89) << what;
      EXPECT_EQ(l.dp0e[1], 0x24) << what;
    } else {
      // Without it direct page $00-$03 and $0F keep their values.
      EXPECT_EQ(e.ram[0x00], 0x90) << what;
      EXPECT_EQ(e.ram[0x03], 0x93) << what;
      EXPECT_EQ(e.ram[0x0F], 0x9F) << what;
    }
    EXPECT_EQ(e.pb, 0x80) << what;
  }
}

TEST_F(Handlers80, RaceYieldsAtEveryHeadAndAtTheLoopWithTheRiderLeft) {
  std::set<uint32_t> seen;
  for (const Race& r : {Race{false, false, true, true}, Race{true, true, false, true}}) {
    const Call c = race("$80:A9C1 sweep", r);
    for (uint32_t y : sweep(this, c, 3, 1, 400)) seen.insert(y);
    for (uint32_t y : sweep(this, c, 37)) seen.insert(y);
  }
  std::erase_if(seen, [](uint32_t a) { return a < 0x80A9C1 || a > 0x80AA88; });
  // Every head of the list: the object pass, in the interpreter through `interp_call`, returns
  // to the body by its RTS.
  std::set<uint32_t> want;
  for (uint16_t a : {0xA9C1, 0xA9C4, 0xA9C6, 0xA9C9, 0xA9CC, 0xA9CF, 0xA9D4, 0xA9D9, 0xA9DC, 0xA9DF, 0xA9E2,
                     0xA9E6, 0xA9E9, 0xA9EC, 0xA9EF, 0xA9F2, 0xA9F6, 0xA9F9, 0xA9FC, 0xA9FF, 0xAA02, 0xAA05,
                     0xAA08, 0xAA0B, 0xAA0E, 0xAA11, 0xAA14, 0xAA17, 0xAA1B, 0xAA1E, 0xAA21, 0xAA24, 0xAA27,
                     0xAA2A, 0xAA2D, 0xAA30, 0xAA33, 0xAA36, 0xAA39, 0xAA3D, 0xAA43, 0xAA47, 0xAA4B, 0xAA60,
                     0xAA64, 0xAA68, 0xAA6C, 0xAA70, 0xAA74, 0xAA78, 0xAA7C, 0xAA80, 0xAA84, 0xAA88})
    want.insert(0x800000u | a);
  std::string missing, extra;
  for (uint32_t a : want)
    if (!seen.count(a)) missing += " " + std::to_string(a);
  for (uint32_t a : seen)
    if (!want.count(a)) extra += " " + std::to_string(a);
  EXPECT_TRUE(missing.empty() && extra.empty()) << "missing" << missing << "; not in the list" << extra;

  // A deadline at the loop head: the yield leaves the interpreter the rider X of the pass to
  // come, 4 after the third pass; one slice only, so the end is the moment of the yield.
  RoadEntry k = entry(race("$80:A9C1 loop", {}));
  k.one_slice = true;
  std::set<int> passes;
  for (uint64_t d = 1; d < 200000; d += 37) {
    const RoadEnd e = run(k, true, d);
    if (yields.empty()) continue;
    if (yields.front() == 0x80A9C6) {
      // The passes made: the rider calls of $C057 logged so far.
      int made = 0;
      for (int i = 0; i < log_count(e); ++i) made += log_entry(e, i).routine == 0xC057;
      passes.insert(made);
      EXPECT_EQ(e.x, 7 - made) << made << " passes";
    }
    if (yields.front() >= 0x80A9CF && yields.front() <= 0x80AA88) break;
  }
  EXPECT_TRUE(passes.count(3));
}

// ---- $80:F2D2, mode $0C's handler ----

Call mode0c(const std::string& what, bool over) {
  return {what, 0x80F2D2, false, 1, 1, 0x00, 0x0055, 0x0003, 0, 0x80, [over] {
            g_ram[kLog + 6] = over ? 1 : 0;
            plain_object_pass();
          }};
}

TEST_F(Handlers80, Mode0CSkipsExactlyTheRaceStepsOnTheCarry) {
  for (bool over : {false, true}) {
    const RoadEnd e = both(this, mode0c(over ? "$80:F2D2 over" : "$80:F2D2 playing", over), bank_80_F2D2_M1X1);
    // Written from the handler's list: $F2E3-$F316 are the rider loop and the race steps.
    std::vector<uint16_t> want = {0xAB34, 0xF330};
    if (!over) {
      for (int r = 7; r >= 0; --r) want.insert(want.end(), {0xC057, 0xC74F});
      want.insert(want.end(), {0xBB3A, 0xF786, 0xFBF5, 0xC19B, 0xC776, 0xC1F3, 0xABC7, 0xFC5F, 0xF92F, 0xFD7E,
                               0x8A4D, 0xCE1F, 0xCE5D, 0xBCBD});
    }
    want.insert(want.end(), {0xC290, 0xF32D, 0xF755, 0xAF3F, 0xF3DD, 0x9538});
    EXPECT_EQ(calls(e), want) << over;
    for (uint32_t a = 0x2C; a <= 0x33; ++a) EXPECT_EQ(e.ram[a], 0xFF) << over;
    EXPECT_EQ(e.pb, 0x80);
  }
  both(this, [] {
    Call c = mode0c("$80:F2D2 M0X0", false);
    c.m = 0;
    c.x = 0;
    c.s = 0x0F02;
    return c;
  }(), nullptr);
  std::set<uint32_t> seen;
  for (bool over : {false, true}) {
    for (uint32_t y : sweep(this, mode0c("$80:F2D2 sweep", over), 15, 1, 6000)) seen.insert(y);
    for (uint32_t y : sweep(this, mode0c("$80:F2D2 sweep", over), 31)) seen.insert(y);
  }
  std::set<uint32_t> want;
  for (uint16_t a : {0xF2D2, 0xF2D5, 0xF2D9, 0xF2DE, 0xF2E1, 0xF2E3, 0xF2E5, 0xF2E8, 0xF2EB, 0xF2EE, 0xF2F1, 0xF2F4,
                     0xF2F7, 0xF2FA, 0xF2FD, 0xF300, 0xF303, 0xF306, 0xF309, 0xF30C, 0xF310, 0xF319, 0xF31C, 0xF31F,
                     0xF322, 0xF325, 0xF328, 0xF32C, 0xF313, 0xF316})
    want.insert(0x800000u | a);
  EXPECT_EQ(seen, want);
}

// ---- $80:F266, mode $0C's last set-up step ----

Call last_step(const std::string& what, uint16_t d = 0) {
  return {what, 0x80F266, false, 1, 1, 0x3344, 0x0055, 0x4000, d, 0x80, [] {
            for (uint32_t a = 0x0930; a < 0x0940; ++a) g_ram[a] = 0xA5;
            g_ram[0x75] = 0;
            g_ram[0x7C] = 0;
          }};
}

TEST_F(Handlers80, LastStepSetsTheModesBytesAndHandsOverToTheHandler) {
  const RoadEnd e = both(this, last_step("$80:F266"), bank_80_F266_M1X1);
  ASSERT_EQ(calls(e), (std::vector<uint16_t>{0x8BB4, 0xA0F4, 0xF3DD}));
  // The long calls made from bank $80: $82:8BB4 from $F26F, $81:A0F4 from $F2CA; then $F3DD.
  EXPECT_EQ(log_entry(e, 0).stacked[0], 0x72);
  EXPECT_EQ(log_entry(e, 0).stacked[2], 0x80);
  EXPECT_EQ(log_entry(e, 1).stacked[0], 0xCD);
  EXPECT_EQ(log_entry(e, 1).stacked[2], 0x80);
  EXPECT_EQ(log_entry(e, 2).stacked[0], 0xD0);
  // The course loader sees everything stored before it: A holds the last value, $17.
  EXPECT_EQ(log_entry(e, 1).a & 0xFF, 0x17);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e.ram[0x0936 + i], 0x50 + 0x10 * i) << i;
  EXPECT_EQ(e.ram[0x0935], 0xA5);
  EXPECT_EQ(e.ram[0x093E], 0xA5);
  const struct {
    uint16_t at;
    uint8_t value;
  } kStores[] = {{0x7C, 7},      {0x154F, 1},    {0x54, 5},      {0x0CD5, 0xA0}, {0x01F6, 0x0E}, {0x018E, 0x08},
                 {0x0266, 0x09}, {0x0196, 0x38}, {0x01E6, 0x06}, {0x0236, 0x06}, {0x019E, 0x01}, {0x01DE, 0x01},
                 {0x08C4, 0x01}, {0x94, 0x01},   {0x75, 0x01},   {0x1923, 0x01}, {0x1905, 0x17}};
  for (const auto& s : kStores) EXPECT_EQ(e.ram[s.at], s.value) << s.at;
  // BG3's registers in the order the step writes them: $2109, then $210C.
  std::vector<uint32_t> bg3;
  for (uint32_t w : e.register_writes)
    if (w >> 8 == 0x2109 || w >> 8 == 0x210C) bg3.push_back(w);
  EXPECT_EQ(bg3, (std::vector<uint32_t>{0x210919, 0x210C01}));
  // The direct page off its page: one cycle more for each of the four direct-page stores.
  const RoadEnd off = both(this, last_step("$80:F266 D $0001", 0x0001), bank_80_F266_M1X1);
  EXPECT_EQ(off.cycles, e.cycles + 4 + 3 * 5);
  Call decimal = last_step("$80:F266 decimal");
  decimal.decimal = true;
  both(this, decimal, bank_80_F266_M1X1);
  EXPECT_EQ(sweep(this, last_step("$80:F266"), 7),
            (std::set<uint32_t>{0x80F266, 0x80F273, 0x80F280, 0x80F289, 0x80F2CE, 0x80F2D1}));
}
}  // namespace
