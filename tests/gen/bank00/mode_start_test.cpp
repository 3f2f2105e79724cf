// The start-up reset $00:8F69, entered by a JSR from interpreted bank $00 code at its four
// widths, against the interpreter on the same bytes and state. Its callee $82:8E8E runs the
// image's logging stand-in, which returns with 8-bit registers as the game's routine does.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
Call start(const std::string& what, uint8_t m, uint8_t x, uint16_t d = 0, bool jsl = false) {
  return {what, 0x008F69, jsl, m, x, 0x3344, 0x0055, 0x0077, d, 0x00, [] {
            for (uint32_t a = 0x0CD0; a < 0x0CF8; ++a) g_ram[a] = 0xA5;
            for (uint32_t a = 0x0070; a < 0x0090; ++a) g_ram[a] = 0x5A;
            for (uint32_t a = 0x0170; a < 0x0190; ++a) g_ram[a] = 0x5A;
          }};
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  if (m) return x ? sub_808F69_M1X1 : sub_808F69_M1X0;
  return x ? sub_808F69_M0X1 : sub_808F69_M0X0;
}

// The callee's stand-in alone, called by a JSL from the same place with the same state: what
// the body's run costs beyond its own charges (the caller's call and WAI included in both).
uint64_t callee_cycles(RoadFixture* fx, uint8_t m, uint8_t x, uint16_t d) {
  Call c = start("$82:8E8E alone", m, x, d, true);
  c.routine = 0x828E8E;
  return fx->run(entry(c), false).cycles;
}

using ModeStart = RoadFixture;

TEST_F(ModeStart, TheSameStoresAndOwnCyclesAtEveryWidth) {
  for (uint16_t d : {0x0000, 0x0001}) {
    for (auto [m, x] : {std::pair<uint8_t, uint8_t>{1, 1}, {1, 0}, {0, 1}, {0, 0}}) {
      const std::string what = "M" + std::to_string(m) + "X" + std::to_string(x) + " D " + std::to_string(d);
      const RoadEnd e = both(this, start(what, m, x, d), body_of(m, x));
      for (uint32_t a = 0x0CD3; a <= 0x0CF2; ++a) EXPECT_EQ(e.ram[a], 0) << what << " " << a;
      EXPECT_EQ(e.ram[0x0CD2], 0xA5) << what;
      EXPECT_EQ(e.ram[0x0CF3], 0xA5) << what;
      // $7A-$85 cleared (both through DB and, with D = 0, the direct page), $79 and $7E set.
      for (uint32_t a = 0x7A; a <= 0x85; ++a)
        EXPECT_EQ(e.ram[a], a == d + 0x79u || a == d + 0x7Eu ? 1 : 0) << what << " " << a;
      EXPECT_EQ(e.ram[0x79], d ? 0x5A : 1) << what;
      EXPECT_EQ(e.ram[0x86], 0x5A) << what;
      EXPECT_EQ(e.a & 0xFF, 0x0F) << what;
      EXPECT_EQ(e.y, 0xFF) << what;
      EXPECT_EQ(e.flags[6], 1) << what;
      EXPECT_EQ(e.flags[7], 1) << what;
      // The caller's JSR (6) against the stand-in's JSL (8): 477 own cycles, three more with
      // the direct page off its page.
      const uint64_t own = e.cycles - 6 - (callee_cycles(this, m, x, d) - 8);
      EXPECT_EQ(own, d ? 480u : 477u) << what;
      // The long call's return bytes.
      ASSERT_EQ(log_count(e), 1) << what;
      const LogEntry l = log_entry(e, 0);
      EXPECT_EQ(l.routine, 0x8E8E) << what;
      EXPECT_EQ(l.stacked[0], 0x6C) << what;
      EXPECT_EQ(l.stacked[1], 0x8F) << what;
      EXPECT_EQ(l.stacked[2], 0x00) << what;
    }
  }
}

TEST_F(ModeStart, ACalleeResultEndsTheBodyBeforeAnyStore) {
  // The stand-in drops its own three return bytes: it returns to the caller's long call, past the
  // body, which returns the count less one and stores nothing.
  Call c = start("M1X1 callee past", 1, 1, 0, true);
  c.setup = [] {
    for (uint32_t a = 0x0CD0; a < 0x0CF8; ++a) g_ram[a] = 0xA5;
    g_ram[kLog + 3] = 3;
  };
  const RoadEnd e = both(this, c, sub_808F69_M1X1);
  EXPECT_TRUE(e.done);
  for (uint32_t a = 0x0CD0; a < 0x0CF8; ++a) EXPECT_EQ(e.ram[a], 0xA5) << a;
}

TEST_F(ModeStart, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen;
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{1, 1}, {0, 0}})
    for (uint32_t y : sweep(this, start("sweep", m, x), 7)) seen.insert(y);
  EXPECT_EQ(seen, (std::set<uint32_t>{0x8F69, 0x8F6D, 0x8F71, 0x8F77, 0x8F79, 0x8F7F}));
}
}  // namespace
