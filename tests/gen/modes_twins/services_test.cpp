// Bank $80's call veneers, multiply, scaled product, scale tables and race timer, each entered
// from interpreted bank $80 code at its widths, against the interpreter on the same bytes and
// state. Their callees $B2DE, $B435, $BA66 and $81:C1AE have empty slots in this table: the
// interpreter runs the image's logging stand-ins (and the eight NOPs of $BA66) on both sides.
#include <set>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
using Twins = RoadFixture;

// ---- $80:B2D6, $80:B431: JSR near, RTL ----

TEST_F(Twins, LongVeneersAtBothIndexWidths) {
  const struct {
    uint32_t key;
    uint16_t near;
    RecompFunc bodies[2];  // X clear, X set
  } kVeneers[] = {{0x80B2D6, 0xB2DE, {bank_80_B2D6_M1X0, bank_80_B2D6_M1X1}},
                  {0x80B431, 0xB435, {bank_80_B431_M1X0, bank_80_B431_M1X1}}};
  for (const auto& v : kVeneers) {
    for (uint8_t x : {0, 1}) {
      const std::string name = "$" + std::to_string(v.key) + " M1X" + std::to_string(x);
      auto dp = [] {
        for (uint32_t a = 0; a < 0x12; ++a) g_ram[a] = (uint8_t)(0x30 + a);
      };
      const RoadEnd e = both(this, {name, v.key, true, 1, x, 0x12, 0x34, 0x56, 0, 0x80, dp}, v.bodies[x]);
      ASSERT_EQ(log_count(e), 1) << name;
      const LogEntry l = log_entry(e, 0);
      EXPECT_EQ(l.routine, v.near) << name;
      // The JSR's return bytes (its own last byte), then the low byte of the caller's JSL.
      EXPECT_EQ(l.stacked[0], (uint8_t)(v.key + 2)) << name;
      EXPECT_EQ(l.stacked[1], (uint8_t)(v.key >> 8)) << name;
      EXPECT_EQ(l.stacked[2], 0x03) << name;
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << name;
      EXPECT_EQ(e.pb, 0x80) << name;
      // A yield at each head; after the call only the RTL is left, in bank $80.
      const std::set<uint32_t> seen = sweep(this, {name, v.key, true, 1, x}, 8);
      EXPECT_EQ(seen, (std::set<uint32_t>{v.key, v.key + 3})) << name;
    }
    // M clear: no variant, the interpreter runs it.
    both(this, {"M0X1", v.key, true, 0, 1}, nullptr);
    both(this, {"M0X0", v.key, true, 0, 0}, nullptr);
  }
}

// ---- $80:B7EC: JSL $81:C1AE, RTS ----

TEST_F(Twins, Bank81VeneerComesBackToBank80) {
  const RoadEnd e = both(this, {"$80:B7EC", 0x80B7EC, false, 1, 1, 0x1234, 0x56, 0x78, 0, 0x80}, bank_80_B7EC_M1X1);
  ASSERT_EQ(log_count(e), 1);
  const LogEntry l = log_entry(e, 0);
  EXPECT_EQ(l.routine, 0xC1AE);
  EXPECT_EQ(l.stacked[0], 0xEF);  // PB:$B7EF, low byte first
  EXPECT_EQ(l.stacked[1], 0xB7);
  EXPECT_EQ(l.stacked[2], 0x80);
  EXPECT_EQ(e.pb, 0x80);
  // The callee comes back in other widths: the RTS is the same.
  for (uint8_t back : {0x01, 0x11, 0x21})
    both(this, {"callee back in widths " + std::to_string(back), 0x80B7EC, false, 1, 1, 0x1234, 0x56, 0x78, 0, 0x80,
                [back] { g_ram[kLog + 2] = back; }},
         bank_80_B7EC_M1X1);
  for (auto [m, x] : {std::pair{0, 0}, {0, 1}, {1, 0}})
    both(this, {"$80:B7EC other widths", 0x80B7EC, false, (uint8_t)m, (uint8_t)x}, nullptr);
  EXPECT_EQ(sweep(this, {"$80:B7EC", 0x80B7EC, false, 1, 1}, 8), (std::set<uint32_t>{0x80B7EC, 0x80B7F0}));
}

// ---- $80:B9FA: the multiply ----

TEST_F(Twins, MultiplyDropsTheMiddleCarry) {
  // Worked by hand: $FFFF x $FFFF = $FFFE0001, whose middle sum carries once more than the
  // routine keeps; $1234 x $0100 = $00123400.
  const struct {
    uint16_t a, b;
    uint8_t bytes[4];
  } kRows[] = {{0xFFFF, 0xFFFF, {0x01, 0x00, 0xFE, 0xFE}}, {0x1234, 0x0100, {0x00, 0x34, 0x12, 0x00}}};
  for (const auto& p : kRows) {
    for (uint8_t x : {0, 1}) {
      for (uint16_t d : {0x0000, 0x1B00, 0x1B01}) {
        for (bool decimal : {false, true}) {
          const std::string name = "$80:B9FA " + std::to_string(p.a) + " x " + std::to_string(p.b) + " X" +
                                   std::to_string(x) + " D " + std::to_string(d) + (decimal ? " decimal" : "");
          const RoadEnd e = both(this, {name, 0x80B9FA, false, 1, x, 0, 0x1234, 0x0042, d, 0x80,
                                        [p, d] {
                                          w16(d + 0x60u, p.a);
                                          w16(d + 0x62u, p.b);
                                        },
                                        decimal},
                                 x ? bank_80_B9FA_M1X1 : bank_80_B9FA_M1X0);
          if (!decimal) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(e.ram[d + 0x64u + i], p.bytes[i]) << name << " byte " << i;
          }
        }
      }
    }
  }
  for (auto [m, x] : {std::pair{0, 0}, {0, 1}})
    both(this, {"$80:B9FA M0", 0x80B9FA, false, (uint8_t)m, (uint8_t)x}, nullptr);
  for (uint8_t x : {0, 1}) {
    const std::set<uint32_t> seen = sweep(this, {"$80:B9FA", 0x80B9FA, false, 1, x, 0, 0, 0, 0, 0x80, [] {
                                                   w16(0x60, 0x1234);
                                                   w16(0x62, 0x5678);
                                                 }},
                                          8);
    EXPECT_EQ(seen, (std::set<uint32_t>{0x80B9FA, 0x80BA07, 0x80BA1E, 0x80BA3A, 0x80BA56})) << (int)x;
  }
}

// ---- $80:B912: the scaled product ----

TEST_F(Twins, ScaledProductAtBothIndexWidths) {
  // Bits 8-23 of the product, by hand: $0100 x $0180 = $018000, $0200 x $00C0 = $018000.
  const struct {
    uint16_t w60, a, want;
  } kRows[] = {{0x0100, 0x0180, 0x0180}, {0x0200, 0x00C0, 0x0180}};
  for (const auto& r : kRows) {
    for (uint8_t x : {0, 1}) {
      const std::string name = "$80:B912 " + std::to_string(r.w60) + " x " + std::to_string(r.a) + " X" +
                               std::to_string(x);
      const uint16_t w60 = r.w60;
      const RoadEnd e = both(this, {name, 0x80B912, false, 0, x, r.a, 0x12, 0x43, 0, 0x80, [w60] { w16(0x60, w60); }},
                             x ? bank_80_B912_M0X1 : bank_80_B912_M0X0);
      EXPECT_EQ(e.a, r.want) << name;
      EXPECT_EQ(e.flags[6], 0) << name;
      const std::set<uint32_t> seen = sweep(this, {name, 0x80B912, false, 0, x, r.a, 0x12, 0x43, 0, 0x80,
                                                   [w60] { w16(0x60, w60); }},
                                            8);
      EXPECT_EQ(seen, (std::set<uint32_t>{0x80B912, 0x80B919, 0x80B9FA, 0x80BA07, 0x80BA1E, 0x80BA3A, 0x80BA56}))
          << name;
    }
  }
  for (auto [m, x] : {std::pair{1, 0}, {1, 1}})
    both(this, {"$80:B912 M1", 0x80B912, false, (uint8_t)m, (uint8_t)x, 0x00C0}, nullptr);
}

// ---- $80:B91E: the scale tables ----

Call tables(const std::string& what, uint16_t base, uint16_t first, uint16_t second) {
  return {what, 0x80B91E, false, 1, 1, 0, 0, 0, 0x1B00, 0x80, [base, first, second] {
            w16(0x009C, base);
            w16(0x009E, first);
            w16(0x00A2, second);
            w16(0x1B6C, 0x1111);
            w16(0x1B6E, 0x2222);
            // Around the two tables: what lies outside them stays.
            w16(0x0FFE, 0xA5A5);
            w16(0x1400, 0x5A5A);
          }};
}

TEST_F(Twins, ScaleTablesWriteExactlyTheirTables) {
  // $009C = $0100: D+$68 is $C0 in the first loop (offset 0), D+$6A is $0100 (offset 2); in the
  // second the offsets 0, 2, 4, 6 pick $60, $80, $B0 and $E0.
  const RoadEnd e = both(this, tables("$80:B91E from 0", 0x0100, 0, 0), bank_80_B91E_M1X1);
  EXPECT_EQ(r16(e, 0x1000), 0x00C0);
  EXPECT_EQ(r16(e, 0x1002), 0x0100);
  const uint16_t second[4] = {0x0060, 0x0080, 0x00B0, 0x00E0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r16(e, 0x1200 + 2u * i), second[i % 4]) << i;
  // The four scaled values stay, D+$60 keeps the word.
  EXPECT_EQ(r16(e, 0x1B68), 0x0060);
  EXPECT_EQ(r16(e, 0x1B6A), 0x0080);
  EXPECT_EQ(r16(e, 0x1B6C), 0x00B0);
  EXPECT_EQ(r16(e, 0x1B6E), 0x00E0);
  EXPECT_EQ(r16(e, 0x1B60), 0x0100);
  EXPECT_EQ(r16(e, 0x0FFE), 0xA5A5);
  EXPECT_EQ(r16(e, 0x1400), 0x5A5A);
  EXPECT_EQ(e.y, 0);  // SEP #$30 cleared Y's high byte after 256 passes ($0200)
  EXPECT_EQ(e.flags[6], 1);
  EXPECT_EQ(e.flags[7], 1);
  // $009E = $7000: the first pass reads its index at $82:9DB3 + $7000 = $83:0DB3, work RAM's
  // $0DB3 in this LoROM map, whose 4 picks D+$6C ($1111 from the earlier run) and the next 6
  // D+$6E; the sum runs on into bank $83 (X = $FFFF reads ROM at $83:9DB2 on both sides).
  Call far = tables("$80:B91E $009E = $7000", 0x0100, 0x7000, 0x40);
  const auto plain = far.setup;
  far.setup = [plain] {
    plain();
    g_ram[0x0DB3] = 4;
    g_ram[0x0DB4] = 6;
  };
  const RoadEnd f = both(this, far, bank_80_B91E_M1X1);
  EXPECT_EQ(r16(f, 0x1000), 0x1111);
  EXPECT_EQ(r16(f, 0x1002), 0x2222);
  both(this, tables("$80:B91E $009E = $FFFF", 0x0100, 0xFFFF, 0), bank_80_B91E_M1X1);
  both(this, tables("$80:B91E odd offsets", 0x1234, 0x100, 0x100), bank_80_B91E_M1X1);
  for (auto [m, x] : {std::pair{0, 0}, {0, 1}, {1, 0}})
    both(this, {"$80:B91E other widths", 0x80B91E, false, (uint8_t)m, (uint8_t)x}, nullptr);
}

TEST_F(Twins, ScaleTablesYieldAtEveryHead) {
  const Call c = tables("$80:B91E", 0x0100, 0, 0);
  run(entry(c), true);
  const uint64_t end = end_clock;
  uint64_t between = 0;
  for (uint64_t t = 1; t < end && !between; t += 4096) {
    run(entry(c), true, t);
    if (!yields.empty() && yields.back() == 0x80B973) between = t;
  }
  ASSERT_NE(between, 0u);
  std::set<uint32_t> seen = sweep(this, c, 24, 1, 6000);
  for (uint32_t y : sweep(this, c, 24, between > 12000 ? between - 12000 : 1, between)) seen.insert(y);
  for (uint32_t y : sweep(this, c, 24, end - 1500, end)) seen.insert(y);
  const std::set<uint32_t> want = {0x80B91E, 0x80B92D, 0x80B935, 0x80B94D, 0x80B953, 0x80B95B, 0x80B963,
                                   0x80B96B, 0x80B973, 0x80B98B, 0x80B912, 0x80B919, 0x80B9FA, 0x80BA07,
                                   0x80BA1E, 0x80BA3A, 0x80BA56};
  EXPECT_EQ(seen, want);
}

// ---- $80:C5B0: the race timer ----

Call timer(const std::string& what, uint8_t x, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t above = 0) {
  return {what, 0x80C5B0, false, 1, x, 0x5555, 0x00, 0x77, 0, 0x80, [=] {
            g_ram[0x03AE] = minutes;
            g_ram[0x03AF] = seconds;
            g_ram[0x03B0] = frames;
            g_ram[0x03B1] = above;
            g_ram[0x0F] = 0x20;
          }};
}

TEST_F(Twins, RaceTimerBuildsItsRecordAndJumpsToTheQueue) {
  // 1:23 and 30 sixtieths: 50 hundredths; the second row is the first's digits + $10, $FF under
  // the marks.
  const RoadEnd e = both(this, timer("1:23.30", 1, 1, 23, 30), bank_80_C5B0_M1X1);
  const uint8_t want[15] = {0x27, 0x01, 0x47, 0x02, 0x03, 0x48, 0x05, 0x00, 0x11, 0xFF, 0x12, 0x13, 0xFF, 0x15, 0x10};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(e.ram[0x03CF + i], want[i]) << i;
  ASSERT_EQ(log_count(e), 1);
  const LogEntry l = log_entry(e, 0);
  EXPECT_EQ(l.routine, 0xB2DE);
  EXPECT_EQ(l.dp[2] | l.dp[3] << 8, 0x03CF);
  // Reached by a jump: the queue returns to the timer's caller (its JSR at $80:1F00).
  EXPECT_EQ(l.stacked[0], 0x02);
  EXPECT_EQ(l.stacked[1], 0x1F);
  EXPECT_EQ(e.pb, 0x80);
  // 16-bit index registers: $03B1 not zero sends the hundredths' lookup past the digit table
  // (the word at $C570 + frames is its index); both sides read the same bytes there.
  both(this, timer("M1X0 3:07.00", 0, 3, 7, 0), bank_80_C5B0_M1X0);
  for (uint8_t frames : {0, 2}) {
    const RoadEnd wide = both(this, timer("M1X0, $03B1 = 1", 0, 2, 5, frames, 0x01), bank_80_C5B0_M1X0);
    EXPECT_EQ(wide.ram[0x03D5], 0xFF);
    EXPECT_EQ(wide.ram[0x03D6], 0xFF);
  }
  for (uint8_t x : {0, 1}) {
    Call c = timer("M0", x, 1, 5, 30);
    c.m = 0;
    both(this, c, nullptr);
  }
  EXPECT_EQ(sweep(this, timer("1:23.30", 1, 1, 23, 30), 8), std::set<uint32_t>{0x80C5B0});
  EXPECT_EQ(sweep(this, timer("M1X0 3:07.00", 0, 3, 7, 0), 8), std::set<uint32_t>{0x80C5B0});
}
}  // namespace
