// The end screen's set-up step $00:97B9, entered by a JSR from interpreted bank $00 code at M1X1
// and M1X0, against the interpreter on the same bytes and state. Its callees $82:8259, $82:83A1
// and $82:8F6F run the image's logging stand-ins in the interpreter on both sides.
#include <array>

#include "gen_entries.h"
#include "service_rig.h"

namespace {
using Record = std::array<uint8_t, 3>;  // minutes, seconds, frames

Call end_screen(const std::string& what, uint8_t x, std::array<Record, 4> records) {
  return {what, 0x0097B9, false, 1, x, 0x3344, 0x0055, 0x0123, 0, 0x00, [records] {
            for (int r = 0; r < 4; ++r)
              for (int i = 0; i < 3; ++i) g_ram[0x083D + 3 * r + i] = records[r][i];
            for (uint32_t a = 0x0849; a < 0x0850; ++a) g_ram[a] = 0xA5;
            g_ram[0x75] = 0;
            g_ram[0x1923] = 0;
            g_ram[0x1905] = 0x11;
            // The 16-bit index decoding's operands: CPY $9D, LDX $22, ORA [$8D],Y (bank $7E).
            w16(0x9D, 0x0100);
            w16(0x22, 0x1357);
            w16(0x8D, 0x2000);
            g_ram[0x8F] = 0x7E;
            // The 16-bit index decoding's RTS pulls the PHP's byte and the low byte of the
            // caller's return address ($1F02): it lands in $0200-$0300, all WAI.
            for (uint32_t a = 0x0200; a <= 0x0300; ++a) g_ram[a] = 0xCB;
          }};
}

const std::array<Record, 4> kSame = {Record{1, 2, 30}, Record{1, 2, 30}, Record{1, 2, 30}, Record{1, 2, 30}};

using EndScreen = RoadFixture;

TEST_F(EndScreen, FourRecordsAndTheirTotal) {
  const RoadEnd e = both(this, end_screen("M1X1 1:02.30 x 4", 1, kSame), sub_8097B9_M1X1);
  // 30 frames are 50 hundredths; the total 4:10.00 in both places.
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(e.ram[0x083D + 3 * r], 1) << r;
    EXPECT_EQ(e.ram[0x083E + 3 * r], 2) << r;
    EXPECT_EQ(e.ram[0x083F + 3 * r], 50) << r;
  }
  for (uint32_t base : {0x084Du, 0x0849u}) {
    EXPECT_EQ(e.ram[base], 4) << base;
    EXPECT_EQ(e.ram[base + 1], 10) << base;
    EXPECT_EQ(e.ram[base + 2], 0) << base;
  }
  EXPECT_EQ(e.ram[0x1905], 0x17);
  EXPECT_EQ(e.ram[0x1923], 1);
  EXPECT_EQ(e.ram[0x75], 1);
  EXPECT_EQ(e.ram[0x88], 0x20);
  EXPECT_EQ(e.ram[0xA2], 0xD8);
  // The three long calls with their return bytes; the draws' pointers.
  ASSERT_EQ(log_count(e), 3);
  const uint16_t want[3][2] = {{0x8259, 0x97DD}, {0x83A1, 0x97F3}, {0x8F6F, 0x985C}};
  for (int i = 0; i < 3; ++i) {
    const LogEntry l = log_entry(e, i);
    EXPECT_EQ(l.routine, want[i][0]) << i;
    EXPECT_EQ(l.stacked[0] | l.stacked[1] << 8, want[i][1]) << i;
  }
  EXPECT_EQ(log_entry(e, 0).dp[0] | log_entry(e, 0).dp[1] << 8, 0x09D3);
  EXPECT_EQ(log_entry(e, 1).dp[0] | log_entry(e, 1).dp[1] << 8, 0x0A15);
  // Carries: 59 frames are 98 hundredths; seconds past 60; decimal arithmetic.
  const std::array<Record, 4> carry = {Record{0, 59, 59}, Record{2, 59, 59}, Record{0, 30, 1}, Record{9, 0, 0}};
  both(this, end_screen("M1X1 carries", 1, carry), sub_8097B9_M1X1);
  Call decimal = end_screen("M1X1 decimal", 1, carry);
  decimal.decimal = true;
  both(this, decimal, sub_8097B9_M1X1);
}

TEST_F(EndScreen, FrameCountsPastTheTable) {
  // 60 reads $C4AC, the next table's first byte; $90 reads $C500 and takes the page crossing.
  const Record zero{0, 0, 0};
  const RoadEnd sixty = both(this, end_screen("M1X1 count 60", 1, {Record{0, 0, 60}, zero, zero, zero}), sub_8097B9_M1X1);
  const RoadEnd past = both(this, end_screen("M1X1 count $90", 1, {Record{0, 0, 0x90}, zero, zero, zero}), sub_8097B9_M1X1);
  EXPECT_EQ(sixty.ram[0x083F], rom[0x44AC]);
  EXPECT_EQ(past.ram[0x083F], rom[0x4500]);
  EXPECT_EQ(past.cycles, sixty.cycles + 1);
}

TEST_F(EndScreen, AFirstCalleeResultEndsTheBody) {
  Call c = end_screen("M1X1 first callee past", 1, kSame);
  c.jsl = true;
  const auto setup = c.setup;
  c.setup = [setup] {
    setup();
    g_ram[kLog + 3] = 3;
  };
  const RoadEnd e = both(this, c, sub_8097B9_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(log_count(e), 1);
  EXPECT_EQ(e.ram[0x083F], 30);
  EXPECT_EQ(e.ram[0x0849], 0xA5);
}

TEST_F(EndScreen, SixteenBitIndexDecoding) {
  // The same registers and two draws, then no loop, no call of $82:8F6F and no store to $1905;
  // the PHP's byte makes the RTS a mismatched return, finished in the interpreter at $02xx.
  for (uint16_t y : {0x0055, 0x0300}) {
    Call c = end_screen("M1X0 Y " + std::to_string(y), 0, kSame);
    c.y = y;
    const RoadEnd e = both(this, c, sub_8097B9_M1X0);
    EXPECT_EQ(log_count(e), 2);
    EXPECT_EQ(e.ram[0x1905], 0x11);
    EXPECT_EQ(e.ram[0x083F], 30);
    EXPECT_EQ(e.ram[0x75], 1);
  }
}

TEST_F(EndScreen, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  // $981D, the minute carried by a seconds byte wrapping to 0, needs a seconds byte of $FF
  // there, which no run of the loop leaves.
  const std::array<Record, 4> carry = {Record{0, 59, 59}, Record{2, 59, 59}, Record{0, 30, 1}, Record{9, 0, 0}};
  EXPECT_EQ(sweep(this, end_screen("M1X1", 1, carry), 7),
            (std::set<uint32_t>{0x97B9, 0x97DE, 0x97F4, 0x97FF, 0x9813, 0x9820, 0x982E, 0x9836, 0x9859, 0x985D}));
  // In the 16-bit index decoding A's low byte after the EOR is 100 or more here: on into $9813.
  EXPECT_EQ(sweep(this, end_screen("M1X0", 0, kSame), 7),
            (std::set<uint32_t>{0x97B9, 0x97DE, 0x97F4, 0x9813, 0x9820, 0x9836}));
}
}  // namespace
