// The last set-up step of game mode $0C, $00:F266, entered by a JSR from interpreted bank $00 code
// at its four widths, against the interpreter on the same bytes and state. Its callees $82:8BB4,
// $81:A0F4 and $F3DD run the image's logging stand-ins in the interpreter on both sides.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
Call last_step(const std::string& what, uint8_t m, uint8_t x, uint16_t d = 0) {
  return {what, 0x00F266, false, m, x, 0x3344, 0x0055, 0x4000, d, 0x00, [] {
            for (uint32_t a = 0x0930; a < 0x0940; ++a) g_ram[a] = 0xA5;
            g_ram[0x75] = 0;
            g_ram[0x7C] = 0;
            g_ram[0x76] = 0x0C;
            // The 16-bit accumulator decoding's JMP ($01A9,X) with X = $55: the stand-in at $F3DD.
            w16(0x01A9 + 0x55, 0xF3DD);
          }};
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  if (m) return x ? sub_80F266_M1X1 : sub_80F266_M1X0;
  return x ? sub_80F266_M0X1 : sub_80F266_M0X0;
}

using LastStep = RoadFixture;

TEST_F(LastStep, EightBitAccumulatorDecodings) {
  for (uint8_t x : {1, 0}) {
    const std::string w = x ? "M1X1" : "M1X0";
    const RoadEnd e = both(this, last_step(w, 1, x), body_of(1, x));
    ASSERT_EQ(log_count(e), 3) << w;
    EXPECT_EQ(log_entry(e, 0).routine, 0x8BB4) << w;
    EXPECT_EQ(log_entry(e, 0).stacked[0], 0x72) << w;  // the JSL at $F26F
    EXPECT_EQ(log_entry(e, 0).stacked[1], 0xF2) << w;
    const LogEntry loader = log_entry(e, 1);
    EXPECT_EQ(loader.routine, 0xA0F4) << w;
    EXPECT_EQ(loader.stacked[0], 0xCD) << w;
    EXPECT_EQ(log_entry(e, 2).routine, 0xF3DD) << w;
    EXPECT_EQ(log_entry(e, 2).stacked[0], 0xD0) << w;
    EXPECT_EQ(loader.a & 0xFF, 0x17) << w;
    if (x) {
      EXPECT_EQ(loader.x, 0xFF) << w;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(e.ram[0x0936 + i], 0x50 + 0x10 * i) << w << " " << i;
    } else {
      // LDX #$A907: one DEX ends the loop, nothing stored.
      EXPECT_EQ(loader.x, 0xA906) << w;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(e.ram[0x0936 + i], 0xA5) << w << " " << i;
    }
    EXPECT_EQ(e.ram[0x7C], 7) << w;
    EXPECT_EQ(e.ram[0x154F], 1) << w;
    EXPECT_EQ(e.ram[0x54], 5) << w;
    EXPECT_EQ(e.ram[0x0CD5], 0xA0) << w;
    EXPECT_EQ(e.ram[0x01F6], 0x0E) << w;
    EXPECT_EQ(e.ram[0x018E], 0x08) << w;
    EXPECT_EQ(e.ram[0x0266], 0x09) << w;
    EXPECT_EQ(e.ram[0x0196], 0x38) << w;
    EXPECT_EQ(e.ram[0x01E6], 0x06) << w;
    EXPECT_EQ(e.ram[0x0236], 0x06) << w;
    EXPECT_EQ(e.ram[0x019E], 0x01) << w;
    EXPECT_EQ(e.ram[0x01DE], 0x01) << w;
    EXPECT_EQ(e.ram[0x08C4], 0x01) << w;
    EXPECT_EQ(e.ram[0x94], 0x01) << w;
    EXPECT_EQ(e.ram[0x75], 0x01) << w;
    EXPECT_EQ(e.ram[0x1923], 0x01) << w;
    EXPECT_EQ(e.ram[0x1905], 0x17) << w;
    // The direct page off its page: one cycle more for each of the four direct-page stores, and
    // five for each of the three stand-ins (their five direct-page loads).
    const RoadEnd off = both(this, last_step(w + " D $0001", 1, x, 0x0001), body_of(1, x));
    EXPECT_EQ(off.cycles, e.cycles + 4 + 3 * 5) << w;
  }
  // Decimal: the loop's SBC subtracts in decimal.
  Call decimal = last_step("M1X1 decimal", 1, 1);
  decimal.decimal = true;
  both(this, decimal, sub_80F266_M1X1);
}

TEST_F(LastStep, SixteenBitAccumulatorHandsOverAtTheJump) {
  // LDA #$8507, then the interpreter runs JMP ($01A9,X) and what follows; the group's charge
  // covers the jump, which the interpreter charges again: six cycles more than its run alone.
  for (uint8_t x : {1, 0}) {
    const Call c = last_step(x ? "M0X1" : "M0X0", 0, x);
    const RoadEntry k = entry(c);
    const RoadEnd interp = run(k, false);
    RoadEnd body = run(k, true);
    EXPECT_TRUE(road_body_run(0x00F266) == body_of(0, x)) << c.what;
    EXPECT_EQ(body.cycles, interp.cycles + 6) << c.what;
    body.cycles = interp.cycles;
    body.master_clock = interp.master_clock;
    road_expect_same(interp, body, c.what);
    ASSERT_EQ(log_count(body), 1) << c.what;
    EXPECT_EQ(log_entry(body, 0).routine, 0xF3DD) << c.what;
    EXPECT_EQ(log_entry(body, 0).a, 0x8507) << c.what;
    EXPECT_EQ(body.ram[0x7C], 0) << c.what;
  }
}

TEST_F(LastStep, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  EXPECT_EQ(sweep(this, last_step("M1X1", 1, 1), 7),
            (std::set<uint32_t>{0xF266, 0xF273, 0xF280, 0xF289, 0xF2CE, 0xF2D1}));
  EXPECT_EQ(sweep(this, last_step("M1X0", 1, 0), 7),
            (std::set<uint32_t>{0xF266, 0xF273, 0xF284, 0xF289, 0xF2CE, 0xF2D1}));
}
}  // namespace
