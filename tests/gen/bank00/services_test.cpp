// The service bodies of bank $00's slow-ROM half, each entered by a JSR or JSL from interpreted
// bank $00 code at its widths, against the interpreter on the same bytes and state. Their
// callees $B2DE, $B435, $BA66 and $81:C1AE have empty slots in this table: the interpreter runs
// the image's logging stand-ins (and the eight NOPs of $BA66) on both sides.
#include <set>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
using Services = RoadFixture;

// ---- $B2D6, $B431: JSR near, RTL ----

TEST_F(Services, LongVeneersCallTheirNearRoutine) {
  const struct {
    uint32_t key;
    uint16_t near;
    RecompFunc body;
  } kVeneers[] = {{0x00B2D6, 0xB2DE, sub_80B2D6_M1X1}, {0x00B431, 0xB435, sub_80B431_M1X1}};
  for (const auto& v : kVeneers) {
    const std::string name = "$" + std::to_string(v.key);
    auto dp = [] {
      for (uint32_t a = 0; a < 0x12; ++a) g_ram[a] = (uint8_t)(0x30 + a);
    };
    const RoadEnd e = both(this, {name + " M1X1", v.key, true, 1, 1, 0x12, 0x34, 0x56, 0, 0x00, dp}, v.body);
    ASSERT_EQ(log_count(e), 1) << name;
    const LogEntry l = log_entry(e, 0);
    EXPECT_EQ(l.routine, v.near);
    // The JSR's return bytes (its own last byte), then the JSL's low return byte.
    EXPECT_EQ(l.stacked[0], (uint8_t)(v.key + 2)) << name;
    EXPECT_EQ(l.stacked[1], (uint8_t)(v.key >> 8)) << name;
    EXPECT_EQ(l.stacked[2], 0x03) << name;  // $1F03, the JSL's last byte
    EXPECT_EQ(l.s, RoadFixture::kEntryS - 1 - 2) << name;
    EXPECT_EQ(l.dp[0], 0x30) << name;
    EXPECT_EQ(l.dp0e[3], 0x41) << name;
    // Back at the caller with everything the callee left: the stand-in leaves it all as it was.
    EXPECT_EQ(e.a, 0x12);
    EXPECT_EQ(e.x, 0x34);
    EXPECT_EQ(e.y, 0x56);
    EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
    // M or X clear: no translated variant, the interpreter runs it.
    both(this, {name + " M0X1", v.key, true, 0, 1}, nullptr);
    both(this, {name + " M1X0", v.key, true, 1, 0}, nullptr);
    both(this, {name + " M0X0", v.key, true, 0, 0}, nullptr);
    // A yield at each head; after the call only the RTL is left.
    const std::set<uint32_t> seen = sweep(this, {name + " M1X1", v.key, true, 1, 1}, 8);
    EXPECT_EQ(seen, (std::set<uint32_t>{v.key, v.key + 3})) << name;
  }
}

// ---- $B7EC: JSL $81:C1AE, RTS ----

TEST_F(Services, Bank81VeneerRestoresTheProgramBank) {
  const struct {
    uint8_t m, x;
    RecompFunc body;
  } kWidths[] = {{0, 0, sub_80B7EC_M0X0}, {1, 0, sub_80B7EC_M1X0}, {1, 1, sub_80B7EC_M1X1}};
  for (const auto& w : kWidths) {
    const std::string name = "$B7EC M" + std::to_string(w.m) + "X" + std::to_string(w.x);
    const RoadEnd e = both(this, {name, 0x00B7EC, false, w.m, w.x, 0x1234, 0x56, 0x78}, w.body);
    ASSERT_EQ(log_count(e), 1) << name;
    const LogEntry l = log_entry(e, 0);
    EXPECT_EQ(l.routine, 0xC1AE);
    // The JSL's return address $B7EF in the veneer's bank $00, low byte first.
    EXPECT_EQ(l.stacked[0], 0xEF) << name;
    EXPECT_EQ(l.stacked[1], 0xB7) << name;
    EXPECT_EQ(l.stacked[2], 0x00) << name;
    EXPECT_EQ(e.pb, 0x00) << name;
    // The callee comes back in other widths: the RTS is the same.
    for (uint8_t back : {0x01, 0x11, 0x21, 0x31})
      both(this, {name + " callee back in widths " + std::to_string(back), 0x00B7EC, false, w.m, w.x, 0x1234, 0x56,
                  0x78, 0, 0x00, [back] { g_ram[kLog + 2] = back; }},
           w.body);
  }
  both(this, {"$B7EC M0X1", 0x00B7EC, false, 0, 1}, nullptr);
  // A yield at each head, and nowhere else (the callee runs in the interpreter); after the call
  // only the RTS is left.
  const std::set<uint32_t> seen = sweep(this, {"$B7EC M1X1", 0x00B7EC, false, 1, 1}, 8);
  EXPECT_EQ(seen, (std::set<uint32_t>{0x00B7EC, 0x00B7F0}));
}

// ---- $B9FA: the multiply ----

struct Product {
  uint16_t a, b;
  uint8_t bytes[4];  // $64-$67, worked by hand (bits 24-31 one short when $BA3A's sum overflows)
  // The same with the decimal flag set, where every add stays within decimal digits (else none).
  bool has_decimal;
  uint8_t decimal[4];
};
constexpr Product kProducts[] = {
    {0xFFFF, 0xFFFF, {0x01, 0x00, 0xFE, 0xFE}, false, {}},
    {0x1234, 0x5678, {0x60, 0x00, 0x26, 0x06}, false, {}},
    {0x0100, 0x00C0, {0x00, 0xC0, 0x00, 0x00}, false, {}},
    {0x8000, 0x8000, {0x00, 0x00, 0x00, 0x40}, false, {}},
    // $09 x $01 = $09 at $64; $65 = $00 + $09 (low x high) = $09, then + $01 (high x low) = $0A,
    // or decimal $10; $66 = $01 (high x high); $67 = 0.
    {0x0109, 0x0101, {0x09, 0x0A, 0x01, 0x00}, true, {0x09, 0x10, 0x01, 0x00}},
};

// Entered with the carry set, the first add still starts from a clear carry (its CLC); with the
// decimal flag set, the adds are decimal ones, as the game's code would make them.
TEST_F(Services, MultiplyStoresTheFourBytes) {
  for (const Product& p : kProducts) {
    for (uint16_t d : {0x0000, 0x1B00, 0x1B01}) {
      for (bool decimal : {false, true}) {
        for (bool carry : {false, true}) {
          const std::string name = "$B9FA " + std::to_string(p.a) + " x " + std::to_string(p.b) + " D " +
                                   std::to_string(d) + (decimal ? " decimal" : "") + (carry ? " carry" : "");
          Call call{name, 0x00B9FA, false, 1, 0, 0, 0x1234, 0x0042, d, 0x00,
                    [p, d] {
                      w16(d + 0x60u, p.a);
                      w16(d + 0x62u, p.b);
                    },
                    decimal};
          call.carry = carry;
          const RoadEnd e = both(this, call, sub_80B9FA_M1X0);
          const uint8_t* want = decimal ? (p.has_decimal ? p.decimal : nullptr) : p.bytes;
          if (want)
            for (int i = 0; i < 4; ++i) EXPECT_EQ(e.ram[d + 0x64u + i], want[i]) << name << " byte " << i;
        }
      }
    }
  }
  for (auto [m, x] : {std::pair{0, 0}, {0, 1}, {1, 1}})
    both(this, {"$B9FA other widths", 0x00B9FA, false, (uint8_t)m, (uint8_t)x}, nullptr);
  // A yield at each head; a product pending at a head is read by the resumed code.
  const std::set<uint32_t> seen = sweep(this, {"$B9FA", 0x00B9FA, false, 1, 0, 0, 0, 0, 0, 0x00, [] {
                                                 w16(0x60, 0x1234);
                                                 w16(0x62, 0x5678);
                                               }},
                                        8);
  EXPECT_EQ(seen, (std::set<uint32_t>{0x00B9FA, 0x00BA07, 0x00BA1E, 0x00BA3A, 0x00BA56}));
}

// ---- $B912: the scaled product ----

TEST_F(Services, ScaledProductGivesBits8To23) {
  const struct {
    uint16_t w60, a, want;
  } kRows[] = {{0x0100, 0x00C0, 0x00C0}, {0x1234, 0x5678, 0x2600}, {0x8000, 0x8000, 0x0000}, {0xFFFF, 0xFFFF, 0xFE00}};
  for (const auto& r : kRows) {
    const std::string name = "$B912 " + std::to_string(r.w60) + " x " + std::to_string(r.a);
    const uint16_t w60 = r.w60;
    const RoadEnd e = both(this, {name, 0x00B912, false, 0, 0, r.a, 0x1234, 0x4321, 0, 0x00, [w60] { w16(0x60, w60); }},
                           sub_80B912_M0X0);
    EXPECT_EQ(e.a, r.want) << name;
    EXPECT_EQ(r16(e, 0x62), r.a) << name;
    EXPECT_EQ(e.flags[6], 0) << name;
  }
  for (auto [m, x] : {std::pair{0, 1}, {1, 0}, {1, 1}})
    both(this, {"$B912 other widths", 0x00B912, false, (uint8_t)m, (uint8_t)x, 0x00C0}, nullptr);
}

// ---- $B91E: the scale tables ----

Call tables(const std::string& what, uint16_t base, uint16_t first, uint16_t second, uint16_t d = 0x1B00) {
  return {what, 0x00B91E, false, 1, 1, 0, 0, 0, d, 0x00, [base, first, second] {
            w16(0x009C, base);
            w16(0x009E, first);
            w16(0x00A2, second);
            // $6C and $6E from an earlier run.
            w16(0x1B6C, 0x1111);
            w16(0x1B6E, 0x2222);
          }};
}

TEST_F(Services, ScaleTablesCopyTheFractions) {
  // $009C = $0100, both index tables from their start (offsets 0, 2 and 0, 2, 4, 6).
  const RoadEnd e = both(this, tables("$B91E from 0", 0x0100, 0, 0), sub_80B91E_M1X1);
  EXPECT_EQ(r16(e, 0x1000), 0x00C0);  // index 0: $68 = $0100 x $C0 >> 8
  EXPECT_EQ(r16(e, 0x1002), 0x0100);  // index 2: $6A = $0100
  const uint16_t second[4] = {0x0060, 0x0080, 0x00B0, 0x00E0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r16(e, 0x1200 + 2u * i), second[i % 4]) << i;
  EXPECT_EQ(e.y, 0);
  EXPECT_EQ(e.flags[6], 1);
  EXPECT_EQ(e.flags[7], 1);
  // Odd offsets (from $100 on), another direct page, a start past the bank ($82:9DB3 + $7000 is
  // $83:0DB3, work RAM), and the index tables' far ends.
  both(this, tables("$B91E odd offsets", 0x1234, 0x100, 0x100), sub_80B91E_M1X1);
  both(this, tables("$B91E D = 0", 0x0100, 0, 0, 0x0000), sub_80B91E_M1X1);
  both(this, tables("$B91E D = $1B01", 0x0100, 0, 0, 0x1B01), sub_80B91E_M1X1);
  both(this, tables("$B91E $009E = $7000", 0x0100, 0x7000, 0x40), sub_80B91E_M1X1);
  for (auto [m, x] : {std::pair{0, 0}, {0, 1}, {1, 0}})
    both(this, {"$B91E other widths", 0x00B91E, false, (uint8_t)m, (uint8_t)x}, nullptr);
}

TEST_F(Services, ScaleTablesYieldAtEveryHead) {
  const Call c = tables("$B91E", 0x0100, 0, 0);
  // The straight run's length, and where the first loop hands over to the second.
  run(entry(c), true);
  const uint64_t end = end_clock;
  uint64_t between = 0;
  for (uint64_t t = 1; t < end && !between; t += 4096) {
    run(entry(c), true, t);
    if (!yields.empty() && yields.back() == 0x00B973) between = t;
  }
  ASSERT_NE(between, 0u);
  // Fine sweeps over the calls before the first loop, the calls between the loops and the end;
  // the smallest block is 9 cycles of 8 master cycles.
  std::set<uint32_t> seen = sweep(this, c, 24, 1, 6000);
  for (uint32_t y : sweep(this, c, 24, between > 12000 ? between - 12000 : 1, between)) seen.insert(y);
  for (uint32_t y : sweep(this, c, 24, end - 1500, end)) seen.insert(y);
  const std::set<uint32_t> want = {0x00B91E, 0x00B92D, 0x00B935, 0x00B94D, 0x00B953, 0x00B95B, 0x00B963,
                                   0x00B96B, 0x00B973, 0x00B98B, 0x00B912, 0x00B919, 0x00B9FA, 0x00BA07,
                                   0x00BA1E, 0x00BA3A, 0x00BA56};
  EXPECT_EQ(seen, want);
}

// ---- $C5B0: the race timer ----

Call timer(const std::string& what, uint8_t x, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t above = 0,
           bool past = false) {
  return {what, 0x00C5B0, false, 1, x, 0x5555, 0x00, 0x77, 0, 0x00, [=] {
            g_ram[0x03AE] = minutes;
            g_ram[0x03AF] = seconds;
            g_ram[0x03B0] = frames;
            g_ram[0x03B1] = above;
            g_ram[0x0F] = 0x20;
            g_ram[kLog + 3] = past ? 2 : 0;
          },
          false, past ? nested_call(0x00C5B0, false) : std::vector<uint8_t>{}};
}

TEST_F(Services, RaceTimerBuildsItsRecord) {
  const RoadEnd e = both(this, timer("1:05.30", 1, 1, 5, 30), sub_80C5B0_M1X1);
  const uint8_t want[15] = {0x27, 0x01, 0x47, 0x00, 0x05, 0x48, 0x05, 0x00, 0x11, 0xFF, 0x10, 0x15, 0xFF, 0x15, 0x10};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(e.ram[0x03CF + i], want[i]) << i;
  // On to the queue at $B2DE with the record's address in direct page $02, by a jump: the queue
  // returns to the timer's caller.
  ASSERT_EQ(log_count(e), 1);
  const LogEntry l = log_entry(e, 0);
  EXPECT_EQ(l.routine, 0xB2DE);
  EXPECT_EQ(l.dp[2] | l.dp[3] << 8, 0x03CF);
  EXPECT_EQ(l.stacked[0], 0x02);  // the caller's JSR at $1F00
  EXPECT_EQ(l.stacked[1], 0x1F);
  // 59/59: the two digit reads cross a page (X = 196 and 118), the hundredths read does not;
  // 0:00.00 crosses none.
  const RoadEnd zero = both(this, timer("0:00.00", 1, 0, 0, 0), sub_80C5B0_M1X1);
  const RoadEnd late = both(this, timer("0:59.59", 1, 0, 59, 59), sub_80C5B0_M1X1);
  EXPECT_EQ(late.cycles, zero.cycles + 2);
  EXPECT_EQ(late.ram[0x03D5], 9);  // 98 hundredths
  EXPECT_EQ(late.ram[0x03D6], 8);
  // 16-bit index registers: the word $03B0-$03B1 and the doubled words in full, so the table
  // word's high byte (the next entry) takes part. The rows keep every read on ROM: frames 0
  // read $0200 at $C470 and the digits at $C8AC; with $03B1 = 1 the word at $C570 + frames
  // ($0809, $0909) sends the digit read to $D4BE or $D6BE.
  both(this, timer("M1X0 3:07.00", 0, 3, 7, 0), sub_80C5B0_M1X0);
  for (uint8_t frames : {0, 2}) {
    const RoadEnd wide = both(this, timer("M1X0, $03B1 = 1", 0, 2, 5, frames, 0x01), sub_80C5B0_M1X0);
    EXPECT_EQ(wide.ram[0x03D5], 0xFF);
    EXPECT_EQ(wide.ram[0x03D6], 0xFF);
  }
  // The queue's result passes through unchanged: a queue that returns past the timer's caller.
  both(this, timer("queue returns past", 1, 1, 5, 30, 0, true), sub_80C5B0_M1X1);
  both(this, timer("queue returns past, M1X0", 0, 1, 5, 0, 0, true), sub_80C5B0_M1X0);
  for (uint8_t x : {0, 1}) {
    Call c = timer("M0 entry", x, 1, 5, 30);
    c.m = 0;
    both(this, c, nullptr);
  }
  // $80:C5B0 through the mirror: the jump to the queue stays in bank $80.
  Call twin = timer("$80:C5B0", 1, 1, 5, 30);
  twin.routine = 0x80C5B0;
  const RoadEnd mirrored = both(this, twin, sub_80C5B0_M1X1);
  EXPECT_EQ(mirrored.pb, 0x80);
  EXPECT_EQ(log_count(mirrored), 1);
  // The one block: a deadline yields at $C5B0 before any store, or not at all.
  const std::set<uint32_t> seen = sweep(this, timer("1:05.30", 1, 1, 5, 30), 8);
  EXPECT_EQ(seen, std::set<uint32_t>{0x00C5B0});
}
}  // namespace
