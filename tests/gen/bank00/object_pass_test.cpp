// The ordered pass over the eight objects $00:CA93 in its four widths, entered by a JSR from
// interpreted bank $00 code, against the interpreter on the same bytes and state. $CE1F and
// $CAE5 run the image's logging stand-ins; $CA98, where the pass runs on, runs in the
// interpreter on both sides.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
struct Objects {
  uint16_t listed = 2;    // the word at $0950 + S, and at $0950
  uint16_t present = 1;   // the word at $01DE + that
  uint16_t e0 = 0;        // $0CE0
  uint16_t mode = 0;      // DP $76
  uint16_t frame = 0;     // DP $63
  uint16_t shift = 1;     // $00E0
  uint16_t counter = 0;   // DP $0D: the loop counter LDX $0D loads
};

// S = $0F02 at the call, $0F00 in the body: the reads at $0950 + S and S + $D0 stay in work RAM.
Call pass(const std::string& what, uint8_t m, uint8_t x, Objects o, uint16_t d = 0) {
  Call c{what, 0x00CA93, false, m, x, 0x0000, 0x0055, 0x0000, d, 0x00, [o, d] {
           w16(0x0950 + 0x0F00, o.listed);
           w16(0x0950, o.listed);
           w16(0x01DE + o.listed, o.present);
           w16(0x0CE0, o.e0);
           w16(d + 0x76u, o.mode);
           w16(d + 0x63u, o.frame);
           w16(0x00E0, o.shift);
           w16(d + 0x0Du, o.counter);
           w16(0x0F00 + 0xD0, 0x0400);  // the pointer of ORA ($D0,S),Y
           g_ram[0xA8] = 0;             // keeps the loop at $CA98 off its call of $D013
         }};
  c.s = 0x0F02;
  return c;
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  static const RecompFunc kBodies[4] = {sub_80CA93_M0X0, sub_80CA93_M0X1, sub_80CA93_M1X0, sub_80CA93_M1X1};
  return kBodies[m << 1 | x];
}

using ObjectPass = RoadFixture;

TEST_F(ObjectPass, EightBitIndexRunsOnIntoTheLoop) {
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{1, 1}, {0, 1}}) {
    const std::string w = m ? "M1X1" : "M0X1";
    // X as it was makes no difference: the loop starts from 7.
    for (uint16_t xr : {0x00, 0x55}) {
      Call c = pass(w + " X " + std::to_string(xr), m, x, {});
      c.xr = xr;
      const RoadEnd e = both(this, c, body_of(m, x));
      ASSERT_GE(log_count(e), 1);
      EXPECT_EQ(log_entry(e, 0).routine, 0xCE1F);
      EXPECT_EQ(log_entry(e, 0).stacked[0], 0x95);
      EXPECT_EQ(log_entry(e, 0).stacked[1], 0xCA);
    }
  }
}

TEST_F(ObjectPass, SixteenBitIndexDecodings) {
  const struct {
    const char* what;
    Objects o;
    bool calls_step;  // $CAE5 called
  } kRows[] = {
      {"$01DE + X zero", {2, 0}, false},
      {"$01DE + X set, $0CE0 zero", {2, 1, 0}, true},
      {"$0CE0 set, DP $76 not 3", {2, 1, 1, 4}, true},
      {"$0CE0 set, DP $76 = 3, DP $63 bit 1", {2, 1, 1, 3, 2}, true},
      {"$0CE0 set, DP $76 = 3, DP $63 bit 1 clear", {2, 1, 1, 3, 0}, true},
      {"loop counter 1: on into $CA98", {2, 0, 0, 0, 0, 1, 1}, false},
  };
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 0}}) {
    const std::string w = m ? "M1X0 " : "M0X0 ";
    for (const auto& r : kRows) {
      const RoadEnd e = both(this, pass(w + r.what, m, x, r.o), body_of(m, x));
      ASSERT_GE(log_count(e), 1) << w << r.what;
      EXPECT_EQ(log_entry(e, 0).routine, 0xCE1F) << w << r.what;
      if (r.o.counter == 0) {
        EXPECT_EQ(log_count(e), r.calls_step ? 2 : 1) << w << r.what;
        if (r.calls_step) {
          EXPECT_EQ(log_entry(e, 1).routine, 0xCAE5);
          EXPECT_EQ(log_entry(e, 1).stacked[0], 0xD1);
          EXPECT_EQ(log_entry(e, 1).stacked[1], 0xCA);
        }
      }
    }
  }
  // M0X0 with the shifted word at $00E0 zero: the path through PHD, whose RTS pulls the pushed D
  // ($1F02, so the return lands on the caller's WAI at $1F03) and finishes in the interpreter.
  both(this, pass("M0X0 PHD path", 0, 0, {2, 1, 1, 0, 0, 0x8000}, 0x1F02), sub_80CA93_M0X0);
}

TEST_F(ObjectPass, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> x8;
  for (uint32_t y : sweep(this, pass("M1X1", 1, 1, {}), 8, 1, 4000)) x8.insert(y);
  EXPECT_TRUE(x8.count(0xCA93) && x8.count(0xCA96));
  std::set<uint32_t> m0x0, m1x0;
  for (const Objects& o : {Objects{2, 0}, Objects{2, 1, 1, 4}, Objects{2, 1, 1, 3, 0}}) {
    // The X0 decodings' shortest block is 5 cycles of 8 master cycles.
    for (uint32_t y : sweep(this, pass("M0X0", 0, 0, o), 37)) m0x0.insert(y);
    for (uint32_t y : sweep(this, pass("M1X0", 1, 0, o), 37)) m1x0.insert(y);
  }
  for (uint32_t y : sweep(this, pass("M0X0 PHD path", 0, 0, {2, 1, 1, 0, 0, 0x8000}, 0x1F02), 37)) m0x0.insert(y);
  EXPECT_EQ(m0x0, (std::set<uint32_t>{0xCA93, 0xCA96, 0xCAB1, 0xCABB, 0xCAC5, 0xCACF, 0xCAD2, 0xCAE4}));
  EXPECT_EQ(m1x0, (std::set<uint32_t>{0xCA93, 0xCA96, 0xCAB1, 0xCABB, 0xCAC1, 0xCACB, 0xCACF, 0xCAD2, 0xCADF, 0xCAE4}));
}
}  // namespace
