// Game mode 9's handler $00:D81B, entered by a JSR from interpreted bank $00 code at its four
// widths, against the interpreter on the same bytes and state. Its callees run the image's
// logging stand-ins in the interpreter on both sides, the command queue $82:862C and the tail
// jump's $8F15 included.
#include <vector>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
struct Nine {
  uint16_t count = 0;       // DP $88
  uint16_t halved = 0x0123;  // DP $9C
  uint16_t latch = 0;        // $00B6
  uint8_t a2 = 0x00, dp54 = 0, dp84 = 0;
};

Call nine(const std::string& what, uint8_t m, uint8_t x, Nine n, bool decimal = false) {
  Call k{what, 0x00D81B, false, m, x, 0x3344, x ? 0x0055 : 0x5000, 0x0003, 0, 0x00, [n] {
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
           // The 16-bit accumulator decoding's ORA [$0D],Y reads bank $7E; its ORA ($17,X) with
           // X = $A93C the byte at $1E10 that the image's word at $00:A953 names.
           w16(0x0D, 0x2468);
           g_ram[0x0F] = 0x7E;
           g_ram[0x1E10] = 0x81;
         },
         decimal};
  return k;
}

RecompFunc body_of(uint8_t m, uint8_t x) {
  if (m) return x ? sub_80D81B_M1X1 : sub_80D81B_M1X0;
  return x ? sub_80D81B_M0X1 : sub_80D81B_M0X0;
}

// Both sides, as `both`. The M0X1 decoding's CMP $AB3420,X reads unmapped space at every 8-bit X,
// where native code and the interpreter form different open-bus bytes: the flags it leaves are
// replaced at $D847 before the routine reads them, but the stand-in of $80:DF55 pushes them
// below S on entry (the callee's PHP after the JSL's three bytes). That dead stack byte is the
// only place they show, and it is left out of the comparison.
RoadEnd both9(RoadFixture* fx, const Call& c, RecompFunc want) {
  if (!(c.m == 0 && c.x == 1)) return both(fx, c, want);
  const RoadEntry k = entry(c);
  const RoadEnd interp = fx->run(k, false);
  RoadEnd body = fx->run(k, true);
  EXPECT_TRUE(road_body_run(c.routine) == want) << c.what;
  const uint16_t entry_s = c.s ? (uint16_t)(c.s - 2) : RoadFixture::kEntryS;
  body.ram[(uint16_t)(entry_s - 3)] = interp.ram[(uint16_t)(entry_s - 3)];
  road_expect_same(interp, body, c.what);
  return body;
}

std::vector<uint16_t> calls(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i) out.push_back(log_entry(e, i).routine);
  return out;
}

const std::pair<uint8_t, uint8_t> kWidths[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};

std::string width(uint8_t m, uint8_t x) { return std::string("M") + (char)('0' + m) + "X" + (char)('0' + x); }

using ModeNine = RoadFixture;

TEST_F(ModeNine, SetUpCallsAndTheBytesOfDpA2) {
  for (auto [m, x] : kWidths) {
    const std::string w = width(m, x);
    // Counter 2: no mark, the way back through $D896 and $D898.
    const RoadEnd e = both9(this, nine(w + " $A2 0", m, x, {2}), body_of(m, x));
    const std::vector<uint16_t> set_up =
        m ? std::vector<uint16_t>{0xD8EF, 0xF1D6, 0xDFB9, 0xAB34, 0xD914, 0xDF55}
          : std::vector<uint16_t>{0xD8EF, 0xF1D6, 0xD914, 0xDF55};
    EXPECT_EQ(calls(e), set_up) << w;
    EXPECT_EQ(r16(e, 0x88), 1) << w;
    EXPECT_EQ(e.ram[0xC3], 0x40) << w;
    EXPECT_EQ(r16(e, 0x8A), 0x1111) << w;
    if (m) {
      // (1 - v) and (v + $80) mod 256, and $10; A = $10 at the call of $DFB9.
      EXPECT_EQ(e.ram[0x0D14], 0x01) << w;
      EXPECT_EQ(e.ram[0x0D17], 0x80) << w;
      EXPECT_EQ(e.ram[0x0D1A], 0x10) << w;
      EXPECT_EQ(log_entry(e, 2).a & 0xFF, 0x10) << w;
      const RoadEnd v81 = both9(this, nine(w + " $A2 $81", m, x, {2, 0x0123, 0, 0x81}), body_of(m, x));
      EXPECT_EQ(v81.ram[0x0D14], 0x80) << w;
      EXPECT_EQ(v81.ram[0x0D17], 0x01) << w;
      // Decimal: the two additions in decimal, EOR and INC binary.
      both9(this, nine(w + " $A2 $19 decimal", m, x, {2, 0x0123, 0, 0x19}, true), body_of(m, x));
    } else {
      // Nothing stored; A at the call of $D914 is $8D11 OR the word at $B920.
      for (uint32_t a = 0x0D14; a < 0x0D1B; ++a) EXPECT_EQ(e.ram[a], 0) << w;
      const uint16_t b920 = (uint16_t)(rom[0x3920] | rom[0x3921] << 8);
      EXPECT_EQ(log_entry(e, 2).a, (uint16_t)(0x8D11 | b920)) << w;
      both9(this, nine(w + " decimal", m, x, {2, 0x0123, 0, 0x19}, true), body_of(m, x));
    }
  }
}

TEST_F(ModeNine, HalvedWordsAndTheLatch) {
  const struct {
    uint16_t halved, latch, want_latch;
  } kRows[] = {{0x0A00, 0, 1}, {0x09FF, 0, 0}, {0x0A00, 7, 7}, {0x0000, 0x8000, 0x8000}};
  for (const auto& r : kRows) {
    const std::string what = "M1X1 $9C " + std::to_string(r.halved) + " latch " + std::to_string(r.latch);
    const RoadEnd e = both9(this, nine(what, 1, 1, {2, r.halved, r.latch}), sub_80D81B_M1X1);
    EXPECT_EQ(r16(e, 0x1B02), r.halved >> 1) << what;
    EXPECT_EQ(r16(e, 0x1B04), r.halved >> 1) << what;
    EXPECT_EQ(r16(e, 0x1B00), r.halved >> 5) << what;
    EXPECT_EQ(r16(e, 0x00B6), r.want_latch) << what;
  }
}

TEST_F(ModeNine, TheCountdownAndItsMarks) {
  for (auto [m, x] : kWidths) {
    const std::string w = width(m, x);
    const size_t set_up = m ? 6 : 4;
    for (uint16_t count : {181, 121, 61}) {
      const std::string what = w + " count " + std::to_string(count);
      const RoadEnd e = both9(this, nine(what, m, x, {count}), body_of(m, x));
      EXPECT_EQ(r16(e, 0x88), count - 1) << what;
      EXPECT_EQ(e.ram[0xC3], 0x41) << what;
      ASSERT_EQ((size_t)log_count(e), set_up + 1) << what;
      const LogEntry queued = log_entry(e, (int)set_up);
      EXPECT_EQ(queued.routine, 0x862C) << what;
      EXPECT_EQ(queued.a & 0xFF, 0x26) << what;
      EXPECT_EQ(queued.stacked[0], 0xAD) << what;  // the JSL at $D8AA
      EXPECT_EQ(queued.stacked[1], 0xD8) << what;
      int marked = 0;
      for (uint32_t a = 0x1700; a < 0x1740; ++a) marked += e.ram[a] == 0xF0;
      if (x) {
        EXPECT_EQ(marked, 16) << what;
        for (uint32_t a = 0x1701; a <= 0x173D; a += 4) EXPECT_EQ(e.ram[a], 0xF0) << what;
        EXPECT_EQ(e.x, 0xFC) << what;
      } else {
        // LDX #$A93C: four DEX give $A938, negative, so the loop never stores.
        EXPECT_EQ(marked, 0) << what;
        EXPECT_EQ(e.x, 0xA938) << what;
      }
    }
    // Counter 1: the count over, DP $8A = $0040, command $27.
    const RoadEnd one = both9(this, nine(w + " count 1", m, x, {1}), body_of(m, x));
    EXPECT_EQ(r16(one, 0x88), 0) << w;
    EXPECT_EQ(r16(one, 0x8A), 0x0040) << w;
    EXPECT_EQ(one.ram[0xC3], 0x41) << w;
    ASSERT_EQ((size_t)log_count(one), set_up + 1) << w;
    EXPECT_EQ(log_entry(one, (int)set_up).a & 0xFF, 0x27) << w;
    EXPECT_EQ(log_entry(one, (int)set_up).stacked[0], 0x93) << w;  // the JSL at $D890
    EXPECT_EQ(one.flags[6], 1) << w;
  }
}

TEST_F(ModeNine, AfterTheCountdown) {
  for (auto [m, x] : kWidths) {
    const std::string w = width(m, x);
    const size_t set_up = m ? 6 : 4;
    // DP $54 not zero: only $1958 cleared.
    const RoadEnd held = both9(this, nine(w + " $54 1", m, x, {0, 0x0123, 0, 0, 1}), body_of(m, x));
    EXPECT_EQ(held.ram[0x1958], 0) << w;
    EXPECT_EQ(r16(held, 0x017E), 0x9966) << w;
    EXPECT_EQ(held.ram[0x85], 0x44) << w;
    EXPECT_EQ((size_t)log_count(held), set_up) << w;
    // DP $84 0 or odd: nineteen calls of $D968 with $85 = 0 ... 18, then the $F0 bytes.
    for (uint8_t dp84 : {0, 3}) {
      const std::string what = w + " $84 " + std::to_string(dp84);
      const RoadEnd e = both9(this, nine(what, m, x, {0, 0x0123, 0, 0, 0, dp84}), body_of(m, x));
      EXPECT_EQ(e.ram[0x017E], 0x5A) << what;
      EXPECT_EQ(e.ram[0x85], 19) << what;
      ASSERT_EQ((size_t)log_count(e), set_up + 19) << what;
      for (int i = 0; i < 19; ++i) EXPECT_EQ(log_entry(e, (int)set_up + i).routine, 0xD968) << what;
      int marked = 0;
      for (uint32_t a = 0x16C0; a < 0x1720; ++a) marked += e.ram[a] == 0xF0;
      if (x) {
        EXPECT_EQ(marked, 10) << what;
        for (uint32_t a = 0x16C1; a <= 0x16E5; a += 4) EXPECT_EQ(e.ram[a], 0xF0) << what;
        EXPECT_EQ(e.x, 0xFF) << what;
      } else {
        // One byte, at $16C1 + Y with Y = $4C and the accumulator's high byte 0.
        EXPECT_EQ(marked, 1) << what;
        EXPECT_EQ(e.ram[0x16C1 + 0x4C], 0xF0) << what;
        EXPECT_EQ(e.y, 0x004C) << what;
      }
    }
    // DP $84 = 2: $50 = 2, $85 = 0, on into $8F15, whose return is the handler's.
    const RoadEnd e = both9(this, nine(w + " $84 2", m, x, {0, 0x0123, 0, 0, 0, 2}), body_of(m, x));
    EXPECT_EQ(e.ram[0x50], 2) << w;
    EXPECT_EQ(e.ram[0x85], 0) << w;
    EXPECT_EQ(r16(e, 0x017E), 0x9966) << w;
    ASSERT_EQ((size_t)log_count(e), set_up + 1) << w;
    EXPECT_EQ(log_entry(e, (int)set_up).routine, 0x8F15) << w;
    EXPECT_TRUE(e.done) << w;
  }
}

TEST_F(ModeNine, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  const struct {
    uint8_t m, x;
    std::vector<Nine> rows;
    std::set<uint32_t> want;
  } kRows[] = {
      {1, 1, {{181, 0x0A00}, {1}, {2, 0x0A00, 3}, {0}, {0, 0x0123, 0, 0, 0, 2}},
       {0xD81B, 0xD81E, 0xD822, 0xD83D, 0xD840, 0xD843, 0xD847, 0xD85E, 0xD860, 0xD868, 0xD86B, 0xD86F, 0xD878,
        0xD87D, 0xD882, 0xD887, 0xD894, 0xD896, 0xD898, 0xD899, 0xD89D, 0xD8A8, 0xD8AE, 0xD8B1, 0xD8BA, 0xD8BE,
        0xD8C1, 0xD8CA, 0xD8CD, 0xD8D5, 0xD8D7, 0xD8E3, 0xD8E4}},
      {0, 0, {{181, 0x0A00}, {1}, {2, 0x0A00, 3}, {0}, {0, 0x0123, 0, 0, 0, 2}},
       {0xD81B, 0xD81E, 0xD822, 0xD843, 0xD847, 0xD85E, 0xD860, 0xD868, 0xD86B, 0xD86F, 0xD878, 0xD87D, 0xD882,
        0xD887, 0xD894, 0xD896, 0xD898, 0xD899, 0xD8A0, 0xD8A2, 0xD8A8, 0xD8AE, 0xD8B1, 0xD8BA, 0xD8BE, 0xD8C1,
        0xD8CA, 0xD8CD, 0xD8D5, 0xD8D8, 0xD8E3, 0xD8E4}},
  };
  for (const auto& r : kRows) {
    std::set<uint32_t> seen;
    for (const Nine& n : r.rows) {
      const Call c = nine(width(r.m, r.x) + " count " + std::to_string(n.count), r.m, r.x, n);
      for (uint32_t y : sweep(this, c, 19)) seen.insert((uint16_t)y);
    }
    EXPECT_EQ(seen, r.want) << width(r.m, r.x);
  }
}

TEST_F(ModeNine, TheBankEightyTwinReachesTheseBodiesWithItsBank) {
  // $80:D81B has only its M1X1 body: the other three widths retry in the mirror bank.
  for (auto [m, x] : {std::pair<uint8_t, uint8_t>{0, 0}, {0, 1}, {1, 0}}) {
    Call c = nine("$80:D81B " + width(m, x), m, x, {181});
    c.routine = 0x80D81B;
    const RoadEnd e = both9(this, c, body_of(m, x));
    EXPECT_EQ(e.pb, 0x80) << c.what;
    // The JSL at $D81E pushes the running bank.
    ASSERT_GE(log_count(e), 2) << c.what;
    EXPECT_EQ(log_entry(e, 1).stacked[2], 0x80) << c.what;
    if (m == 0 && x == 1) continue;
    const std::set<uint32_t> seen = sweep(this, c, 97);
    ASSERT_FALSE(seen.empty()) << c.what;
    for (uint32_t y : seen) EXPECT_EQ(y >> 16, 0x80u) << c.what;
  }
}
}  // namespace
