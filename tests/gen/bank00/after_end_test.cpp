// Game mode $12's handler $00:9E9F, entered by a JSR from interpreted bank $00 code at M1X1 and
// M1X0, against the interpreter on the same bytes and state. Its callees $9FE1, $9F76, $9FB6 and
// $B435 run the image's logging stand-ins in the interpreter on both sides.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
struct Frame {
  uint8_t fade = 0;        // DP $88
  uint8_t frame = 0;       // DP $63
  uint16_t position = 0;   // DP $A6
  uint16_t end = 0;        // DP $C1
  uint16_t wait = 0;       // DP $8A
  uint8_t pressed = 0;     // DP $21
};

Call after_end(const std::string& what, uint8_t x, Frame in, bool decimal = false) {
  return {what, 0x009E9F, false, 1, x, 0x3344, 0x1234, 0x0056, 0, 0x00,
          [in] {
            g_ram[0x88] = in.fade;
            g_ram[0x63] = in.frame;
            w16(0xA6, in.position);
            w16(0xC1, in.end);
            w16(0x8A, in.wait);
            w16(0x21, in.pressed);
            g_ram[0x1915] = 0x40;
          },
          decimal};
}

RecompFunc body_of(uint8_t x) { return x ? Mode12_AfterEnd_M1X1 : Mode12_AfterEnd_M1X0; }

using AfterEnd = RoadFixture;

TEST_F(AfterEnd, FadeStepSetsTheBrightness) {
  const struct {
    uint8_t fade, left, brightness;
  } kRows[] = {{0x10, 0x0F, 0x0F}, {0x01, 0x00, 0x0F}, {0xFF, 0xFE, 0x00}, {0x40, 0x3F, 0x0C}};
  for (uint8_t x : {1, 0}) {
    for (const auto& r : kRows) {
      const std::string what = "DP $88 = " + std::to_string(r.fade) + (x ? " M1X1" : " M1X0");
      const RoadEnd e = both(this, after_end(what, x, {r.fade, 1, 0x0200}), body_of(x));
      EXPECT_EQ(e.ram[0x88], r.left) << what;
      EXPECT_EQ(e.ram[0x1903], r.brightness) << what;
      EXPECT_EQ(e.ram[0x1C00], 0x09) << what;
      EXPECT_EQ(e.ram[0x1C01], 0x00) << what;
      EXPECT_EQ(e.ram[0x1915], 0x41) << what;
      EXPECT_EQ(e.ram[0x0880], 0xFF) << what;
    }
    // The decimal flag: 15 - 3 in decimal is the same byte, $F - $F borrows differently.
    both(this, after_end("fade, decimal flag", x, {0x40, 0, 0x0200}, true), body_of(x));
    both(this, after_end("rows, decimal flag", x, {0, 0, 0x0123}, true), body_of(x));
    // No fade: those places are left alone.
    const RoadEnd none = both(this, after_end("DP $88 = 0", x, {0, 1, 0x0200}), body_of(x));
    EXPECT_EQ(none.ram[0x1915], 0x40);
  }
}

TEST_F(AfterEnd, ScrollAndRows) {
  for (uint8_t x : {1, 0}) {
    const std::string w = x ? " M1X1" : " M1X0";
    // DP $63 = 1: no ramp, no colour step, no scroll; the rows for the position all the same.
    RoadEnd e = both(this, after_end("DP $63 = 1" + w, x, {0, 1, 0x0123}), body_of(x));
    EXPECT_EQ(r16(e, 0xA6), 0x0123);
    ASSERT_EQ(log_count(e), 2);
    EXPECT_EQ(log_entry(e, 0).routine, 0x9FE1);
    EXPECT_EQ(log_entry(e, 1).routine, 0xB435);
    // $0123 moves to $0124 on a fourth frame; rows from $7E:4B00 + $0120 x 8 = $7E:5400 to the
    // tilemap row 28 rows on in the ring of 64: ($0204 / 8) mod 64 = 0, VRAM (($0204 AND $1F8) x
    // 4) + $3000 = $3000, 32 tiles by 2 rows.
    e = both(this, after_end("$0123" + w, x, {0, 0, 0x0123}), body_of(x));
    EXPECT_EQ(r16(e, 0xA6), 0x0124);
    ASSERT_EQ(log_count(e), 4);
    const uint16_t order[4] = {0x9FE1, 0x9F76, 0x9FB6, 0xB435};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(log_entry(e, i).routine, order[i]);
    const LogEntry rows = log_entry(e, 3);
    EXPECT_EQ(rows.dp[2] | rows.dp[3] << 8 | rows.dp[4] << 16, 0x7E5400);
    EXPECT_EQ(rows.dp[0] | rows.dp[1] << 8, 0x3000);
    EXPECT_EQ(rows.dp0e[2], 0x20);
    EXPECT_EQ(rows.dp0e[3], 0x02);
    // Position 0 (a row with DP $63 = 1): from $7E:4B00 to VRAM (($00E0 AND $1F8) x 4) + $3000 =
    // $3380.
    e = both(this, after_end("position 0" + w, x, {0, 1, 0x0000}), body_of(x));
    EXPECT_EQ(log_entry(e, 1).dp[2] | log_entry(e, 1).dp[3] << 8, 0x4B00);
    EXPECT_EQ(log_entry(e, 1).dp[0] | log_entry(e, 1).dp[1] << 8, 0x3380);
    // $06FF to $0700: the second fade-in starts.
    e = both(this, after_end("$06FF" + w, x, {0, 0, 0x06FF}), body_of(x));
    EXPECT_EQ(r16(e, 0xA6), 0x0700);
    EXPECT_EQ(e.ram[0x88], 0xFF);
    EXPECT_EQ(e.ram[0x1905], 0x05);
    EXPECT_EQ(e.ram[0x1903], 0x00);
    EXPECT_EQ(e.ram[0x190F], 0x00);
    // $077F to $0780: the end, the wait loaded and counted once, no rows.
    e = both(this, after_end("$077F" + w, x, {0, 0, 0x077F}), body_of(x));
    EXPECT_EQ(r16(e, 0xA6), 0x0780);
    EXPECT_EQ(r16(e, 0xC1), 1);
    EXPECT_EQ(r16(e, 0x8A), 0x01BF);
    EXPECT_EQ(log_count(e), 3);
    // The end flag set: the position held at $0780 whatever it was; the wait counted down.
    e = both(this, after_end("held" + w, x, {0, 1, 0x1234, 1, 5}), body_of(x));
    EXPECT_EQ(r16(e, 0xA6), 0x0780);
    EXPECT_EQ(r16(e, 0x8A), 4);
    // The wait over, Start not newly pressed (or only pad 2's): the RTS at $9F42.
    e = both(this, after_end("no Start" + w, x, {0, 1, 0x0780, 1, 0, 0x00}), body_of(x));
    EXPECT_EQ(log_count(e), 1);
    // Start newly pressed: the routine runs on into $9F17 (here the image's stand-in, in the
    // interpreter) with the handler's own return bytes on the stack, and no RTS of its own.
    e = both(this, after_end("Start" + w, x, {0, 1, 0x0780, 1, 0, 0x10}), body_of(x));
    ASSERT_EQ(log_count(e), 2);
    EXPECT_EQ(log_entry(e, 1).routine, 0x9F17);
    EXPECT_EQ(log_entry(e, 1).s, RoadFixture::kEntryS);
    EXPECT_EQ(log_entry(e, 1).stacked[0], 0x02);
    EXPECT_EQ(log_entry(e, 1).stacked[1], 0x1F);
    EXPECT_EQ(e.flags[6], 0);  // M clear since $9EF1
    Call pad2 = after_end("pad 2's Start" + w, x, {0, 1, 0x0780, 1, 0, 0x00});
    const auto base = pad2.setup;
    pad2.setup = [base] {
      base();
      g_ram[0x22] = 0x10;
    };
    both(this, pad2, body_of(x));
  }
  // M = 0: no body; the interpreter runs it.
  for (uint8_t x : {0, 1}) {
    Call c = after_end("M0", x, {0, 1, 0x0123});
    c.m = 0;
    both(this, c, nullptr);
  }
}

TEST_F(AfterEnd, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (const Call& c : {after_end("fade and rows", 1, {0x20, 0, 0x0123}), after_end("$06FF", 0, {0, 0, 0x06FF}),
                        after_end("$077F", 1, {0, 0, 0x077F}), after_end("waiting", 1, {0, 1, 0x0780, 1, 3}),
                        after_end("no Start", 0, {0, 1, 0x0780, 1, 0, 0}),
                        after_end("Start", 1, {0, 1, 0x0780, 1, 0, 0x10})})
    for (uint32_t y : sweep(this, c, 15)) seen.insert(y);  // the shortest block: 2 cycles
  std::set<uint32_t> want;
  for (uint16_t a : {0x9E9F, 0x9EA2, 0x9EA6, 0x9EC7, 0x9ECD, 0x9ED0, 0x9ED3, 0x9EE0, 0x9EF1, 0x9EF3, 0x9EF7, 0x9EFE,
                     0x9F00, 0x9F07, 0x9F10, 0x9F3E, 0x9F40, 0x9F43, 0x9F75})
    want.insert(a);
  EXPECT_EQ(seen, want);
}
}  // namespace
