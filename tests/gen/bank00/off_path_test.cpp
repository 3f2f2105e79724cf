// The off-path decodings of bank $00 on their own image (tests/roms/vortle_offpath.s), entered
// from interpreted bank $00 code at their widths, against the interpreter on the same bytes and
// state; the rows of $8885, whose RTI no hardware run returns through, as a table worked by hand.
#include <algorithm>
#include <cstring>

#include "gen_entries.h"
#include "runtime/interp_fallback.h"
#include "runtime/scheduler.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

// The long calls' callees at the widths the bodies call them with: the image's routines in the
// interpreter, as an empty slot would send them, or, for the yield rows, a callee that yields at
// its entry (the interpreter then resumes there, in the callee's bank).
namespace {
bool g_callee_yields = false;
uint32_t callee(CpuState* cpu, const char* name, uint32_t key, uint32_t site) {
  if (!g_callee_yields) return interp_call(cpu, key, site, 3, nullptr);
  BodyFrame f;
  return kit_prologue(cpu, &f, name, (uint16_t)key, true);
}
}  // namespace
#define QL_CALLEE(key, site, v) \
  uint32_t key##_##v(CpuState* cpu) { return callee(cpu, #key "_" #v, site >> 32, site & 0xFFFFFF); }
#define QL_CALLEE4(key, at, site)                                                                                  \
  QL_CALLEE(key, ((uint64_t)at << 32 | site), M0X0)                                                               \
  QL_CALLEE(key, ((uint64_t)at << 32 | site), M0X1)                                                               \
  QL_CALLEE(key, ((uint64_t)at << 32 | site), M1X0)                                                               \
  QL_CALLEE(key, ((uint64_t)at << 32 | site), M1X1)
QL_CALLEE4(bank_80_B98E, 0x80B98E, 0x00A09F)
QL_CALLEE4(bank_82_862C, 0x82862C, 0x00C8C9)

namespace {
struct OffPath : RoadFixture {
  OffPath() { image = "vortle_offpath"; }
};

// Where the image's small callees keep their counts and take their inputs.
constexpr uint32_t kTotal = 0x19010;       // $7F:9010-9012, what $A113 puts in D+$10-$12
constexpr uint32_t kAdds = 0x19013;        // $7F:9013, calls of $A113
constexpr uint32_t kMultiplies = 0x19014;  // $7F:9014, calls of $B98E (word); D+$02 of each from $9016

// Runs both sides; the bytes `skip` names may differ (they receive open-bus reads, which the
// interpreter and native code form differently) and are compared nowhere else.
RoadEnd both_but(RoadFixture* fx, const Call& c, RecompFunc want, const std::vector<uint32_t>& skip) {
  const RoadEntry k = entry(c);
  RoadEnd interp = fx->run(k, false);
  RoadEnd body = fx->run(k, true);
  EXPECT_TRUE(road_body_run(c.routine) == want) << c.what;
  for (uint32_t a : skip) interp.ram[a] = body.ram[a];
  road_expect_same(interp, body, c.what);
  return body;
}

// ---- $00:8885: AND ($20,S),Y; BIT $20,X; RTI ----

// The AND's pointer at S + $20 names $0400; Y $0010 reads the word $F0F0 at $0410; the BIT reads
// D + $20 + X.
Call and_bit(const std::string& what, uint8_t x, uint16_t d) {
  Call c{what, 0x008885, false, 0, x, 0x3CC3, 0x0005, 0x0010, d, 0x00, [] {
           w16(0x01F0 + 0x20, 0x0400);
           w16(0x0410, 0xF0F0);
           w16(0x0025, 0xC000);
           w16(0x0026, 0xC000);
         }};
  c.s = 0x01F2;  // the body's entry S $01F0, under the caller's return bytes $1F, $02
  return c;
}

TEST_F(OffPath, StackRelativeAndBitAndRtiAsTheTableSays) {
  // What the WAI of the caller costs alone: the body's share is the rest less the JSR's 6.
  Call wait = and_bit("WAI", 0, 0);
  wait.caller = {0xCB};
  const uint64_t base = run(entry(wait), false).cycles;
  const struct {
    uint8_t x;
    uint16_t d;
    RecompFunc body;
    uint64_t cycles;
  } kRows[] = {{0, 0, bank_00_8885_M0X0, 20}, {1, 0, bank_00_8885_M0X1, 20}, {0, 1, bank_00_8885_M0X0, 21}};
  for (const auto& r : kRows) {
    const std::string what = "X " + std::to_string(r.x) + " D " + std::to_string(r.d);
    const RoadEnd e = run(entry(and_bit(what, r.x, r.d)), true);
    EXPECT_TRUE(road_body_run(0x008885) == r.body) << what;
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.a, 0x3CC3 & 0xF0F0) << what;
    // RTI: P from $00:01F1, the JSR's low return byte $02 (Z alone), S up by four.
    EXPECT_EQ(e.s, 0x01F4) << what;
    const uint8_t want[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};  // C Z V N I D M X E
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e.flags[i], want[i]) << what << " flag " << i;
    EXPECT_EQ(e.cycles - base - 6, r.cycles) << what;
  }
}

TEST_F(OffPath, StackRelativeAndBitAndRtiEnteredWithOtherFlags) {
  // A caller whose flags no longer match: emulation mode pulls one byte less, an 8-bit
  // accumulator keeps its high byte. The rows enter the body as dispatch does, without a return
  // address.
  run(entry(and_bit("console", 0, 0)), true);
  const struct {
    uint8_t e, m;
    uint16_t s_after, a_after;
  } kRows[] = {{1, 0, 0x01F3, 0x30C0}, {0, 1, 0x01F4, 0x3CC0}};
  for (const auto& r : kRows) {
    g_cpu.E = r.e;
    g_cpu.M = r.m;
    g_cpu.Xf = 0;
    g_cpu.A = 0x3CC3;
    g_cpu.Y = 0x0010;
    g_cpu.X = 0x0005;
    g_cpu.D = 0;
    g_cpu.DB = 0;
    g_cpu.PB = 0;
    g_cpu.S = 0x01F0;
    g_cpu.host_return_valid = 0;
    w16(0x0210, 0x0400);
    w16(0x0410, 0xF0F0);
    g_ram[0x01F1] = 0x81;  // N and C
    EXPECT_EQ(bank_00_8885_M0X0(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.S, r.s_after) << (int)r.e;
    EXPECT_EQ(g_cpu.A, r.a_after) << (int)r.m;
    EXPECT_EQ(g_cpu.N, 1);
    EXPECT_EQ(g_cpu.C, 1);
    EXPECT_EQ(g_cpu.M, 0);
    EXPECT_EQ(RecompCallStack.depth, 0);
  }
}

// ---- $00:A009: the 16-bit loop head and its three calls of $B2DE ----

uint16_t combined(uint16_t w) { return (uint16_t)(((w & 0x0A38) << 1) + (w & 0x0A07)); }

Call loop_head(const std::string& what, uint8_t x, uint16_t xr, uint16_t d = 0) {
  return {what, 0x00A009, true, 0, x, 0x1111, xr, 0x2222, d, 0x00, [] {
            for (uint32_t i = 0; i < 0x140; ++i) g_ram[0x0850 + i] = (uint8_t)(0x13 * i + 0x2D);
            g_ram[0x03CF] = 0xEE;
          }};
}

TEST_F(OffPath, TheLoopHeadCombinesTheWordsDownwardAndCallsTheStringQueueThrice) {
  const RoadEnd e = both(this, loop_head("X 2", 0, 0x0002), bank_00_A009_M0X0);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.x, 0xFFFF);
  // $03D2 first, $03D0 last, each word over the one before: $03D0-$03D1 the last, $03D2 the high
  // byte of the middle one; $03D3 the string byte of the second call.
  auto src = [&](uint32_t i) { return (uint16_t)(e.ram[0x0850 + i] | e.ram[0x0851 + i] << 8); };
  EXPECT_EQ(r16(e, 0x03D0), combined(src(0)));
  EXPECT_EQ(e.ram[0x03D2], combined(src(1)) >> 8);
  EXPECT_EQ(e.ram[0x03D3], 0x14);
  EXPECT_EQ(e.ram[0x03D7], 0x13);
  EXPECT_EQ(e.ram[0x03CF], 0xEE);
  ASSERT_EQ(log_count(e), 3);
  const struct {
    uint16_t source, string;
    uint8_t count;
  } kCalls[3] = {{0x0871, 0x03CF, 0x07}, {0x0875, 0x03D3, 0x03}, {0x0879, 0x03D7, 0x0B}};
  for (int i = 0; i < 3; ++i) {
    const LogEntry l = log_entry(e, i);
    EXPECT_EQ(l.routine, 0xB2DE) << i;
    EXPECT_EQ(l.dp[0] | l.dp[1] << 8, kCalls[i].source) << i;
    EXPECT_EQ(l.dp[2] | l.dp[3] << 8, kCalls[i].string) << i;
    EXPECT_EQ(l.dp0e[1], kCalls[i].count) << i;
  }
  // 8-bit index registers: the reads at $0850 + X from $B0 on cross the page (the interpreter
  // charges them, so must the body); the direct page off its page.
  for (uint16_t xr : {0x00AF, 0x00B0, 0x00FF}) both(this, loop_head("X " + std::to_string(xr), 1, xr), bank_00_A009_M0X1);
  both(this, loop_head("D 1", 0, 0x0003, 0x0001), bank_00_A009_M0X0);
}

// ---- $00:A09B: the weighted digit sum from the thousands step on ----

Call digit_sum(const std::string& what, uint8_t m, uint8_t x, uint8_t t0, uint8_t t1, uint8_t t2) {
  return {what, 0x00A09B, true, m, x, 0x03E8, 0x0044, 0x0055, 0x0000, 0x00, [=] {
            g_ram[kTotal] = t0;
            g_ram[kTotal + 1] = t1;
            g_ram[kTotal + 2] = t2;
            g_ram[kAdds] = 0;
            w16(kMultiplies, 0);
            g_ram[0x0854] = 0x77;
            g_ram[0x03] = 0x5B;
          }};
}
// D + $00-$01 and D + $04 take the open-bus reads of $11:5732-5734.
const std::vector<uint32_t> kOpenBus = {0x00, 0x01, 0x04};

TEST_F(OffPath, TheDigitSumSpreadsTheTotalsDigits) {
  const RoadEnd e = both_but(this, digit_sum("M0X1", 0, 1, 0x34, 0x12, 0x01), bank_00_A09B_M0X1, kOpenBus);
  EXPECT_TRUE(e.done);
  const uint8_t want[6] = {0x01, 0x02, 0x03, 0x04, 0x77, 0x10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.ram[0x0850 + i], want[i]) << i;
  EXPECT_EQ(e.ram[kAdds], 4);
  EXPECT_EQ(r16(e, kMultiplies), 3);
  // The multipliers each call found: 1000, 100, 10.
  EXPECT_EQ(r16(e, kMultiplies + 2), 0x03E8);
  EXPECT_EQ(r16(e, kMultiplies + 4), 100);
  EXPECT_EQ(r16(e, kMultiplies + 6), 10);
  EXPECT_EQ(e.flags[6], 1);  // M
  // An 8-bit accumulator stores only the low byte of the weight: D + $03 keeps $5B.
  const RoadEnd m1 = both_but(this, digit_sum("M1X0", 1, 0, 0x98, 0x76, 0x00), bank_00_A09B_M1X0, kOpenBus);
  EXPECT_EQ(r16(m1, kMultiplies + 2), 0x5BE8);
  const uint8_t want1[6] = {0x07, 0x06, 0x09, 0x08, 0x77, 0x00};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m1.ram[0x0850 + i], want1[i]) << i;
  Call d1 = digit_sum("M0X1 D 1", 0, 1, 0x34, 0x12, 0x01);
  d1.d = 0x0001;
  both_but(this, d1, bank_00_A09B_M0X1, {0x01, 0x02, 0x05});
}

// A deadline at every block head and inside the callees: each yield finishes in the interpreter
// as the straight run does. Gives the yield places.
std::set<uint32_t> sweep_but(RoadFixture* fx, const Call& c, uint64_t step, const std::vector<uint32_t>& skip) {
  const RoadEntry k = entry(c);
  const RoadEnd straight = fx->run(k, false);
  fx->run(k, true);
  const uint64_t to = fx->end_clock;
  std::set<uint32_t> seen;
  for (uint64_t deadline = 1; deadline < to; deadline += step) {
    RoadEnd e = fx->run(k, true, deadline);
    for (uint32_t y : fx->yields) seen.insert(y);
    for (uint32_t a : skip) e.ram[a] = straight.ram[a];
    road_expect_same(straight, e, c.what + " deadline " + std::to_string(deadline));
    if (::testing::Test::HasFailure()) break;
  }
  return seen;
}

TEST_F(OffPath, TheDigitSumYieldsAtItsBlocksAndInsideItsCallees) {
  for (uint8_t m : {0, 1}) {
    const std::set<uint32_t> seen = sweep_but(this, digit_sum("sweep", m, (uint8_t)(m ^ 1), 0x34, 0x12, 0x01), 11, kOpenBus);
    std::set<uint32_t> heads;
    for (uint32_t y : seen)
      if (y >= 0x00A09B && y <= 0x00A112) heads.insert(y);
    EXPECT_EQ(heads, (std::set<uint32_t>{0xA09B, 0xA0A3, 0xA0A6, 0xA0BC, 0xA0BF, 0xA0D5, 0xA0D8, 0xA0E7})) << (int)m;
  }
  // The multiply yielding at its entry: the count passes out through the body, the interpreter
  // resumes in the callee's bank $80 and ends as the straight run.
  for (uint8_t m : {0, 1}) {
    const Call c = digit_sum("multiply yields", m, (uint8_t)(m ^ 1), 0x34, 0x12, 0x01);
    const RoadEnd straight = run(entry(c), false);
    g_callee_yields = true;
    RoadEnd e = run(entry(c), true);
    g_callee_yields = false;
    EXPECT_NE(std::find(resumes.begin(), resumes.end(), 0x80B98Eu), resumes.end()) << (int)m;
    for (uint32_t a : kOpenBus) e.ram[a] = straight.ram[a];
    road_expect_same(straight, e, "multiply yields");
  }
}

// ---- $00:C8BD: the operand of a long call decoded with 16-bit index registers ----

Call long_call_operand(const std::string& what, bool decimal, uint16_t xr = 0x1234) {
  Call c{what, 0x00C8BD, false, 1, 0, 0x7700, xr, 0x0000, 0x0000, 0x00, [] {}};
  c.decimal = decimal;
  return c;
}

TEST_F(OffPath, TheLongCallsOperandQueuesTwentyNineOrTwentyFour) {
  // The caller's JSR left its return word $1F02: not 0, so LDA #$05 and $05 + $24.
  for (bool decimal : {false, true}) {
    const std::string what = decimal ? "decimal" : "binary";
    const RoadEntry k = entry(long_call_operand(what, decimal));
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_TRUE(road_body_run(0x00C8BD) == bank_00_C8BD_M1X0) << what;
    EXPECT_TRUE(body.done) << what;
    ASSERT_GE(log_count(body), 1) << what;
    EXPECT_EQ(log_entry(body, 0).routine, 0x862C) << what;
    EXPECT_EQ(log_entry(body, 0).a & 0xFF, 0x29) << what;
    EXPECT_EQ(log_entry(body, 0).y, 0x1F02) << what;
    // The decoded run from the COP on is charged twice: in the block and by the interpreter.
    EXPECT_EQ(body.cycles, interp.cycles + 25) << what;
    RoadEnd same = body;
    same.cycles = interp.cycles;
    same.master_clock = interp.master_clock;
    road_expect_same(interp, same, what);
  }
}

TEST_F(OffPath, TheLongCallsOperandWithAPulledZero) {
  // The caller jumps to a JSL at $7E:FFFD whose last operand byte wraps to $7E:0000: its return
  // word is $0000, the BEQ is taken and $24 goes to the queue.
  for (bool decimal : {false, true}) {
    Call c = long_call_operand(decimal ? "zero decimal" : "zero", decimal);
    // BRA over the WAI at $1F03 (where the BRL ends), then JML $7E:FFFD.
    c.caller = {0x80, 0x03, 0xEA, 0xCB, 0xEA, 0x5C, 0xFD, 0xFF, 0x7E};
    c.setup = [] {
      g_ram[0xFFFD] = 0x22;  // JSL $00:C8BD, its bank byte at $7E:0000
      g_ram[0xFFFE] = 0xBD;
      g_ram[0xFFFF] = 0xC8;
      g_ram[0x0000] = 0x00;
    };
    const RoadEntry k = entry(c);
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_TRUE(road_body_run(0x00C8BD) == bank_00_C8BD_M1X0) << c.what;
    EXPECT_TRUE(body.done) << c.what;
    ASSERT_GE(log_count(body), 1) << c.what;
    EXPECT_EQ(log_entry(body, 0).a & 0xFF, 0x24) << c.what;
    EXPECT_EQ(log_entry(body, 0).y, 0x0000) << c.what;
    EXPECT_EQ(body.cycles, interp.cycles + 25) << c.what;
  }
}

TEST_F(OffPath, TheLongCallsOperandYieldsAndKeepsTheCalleesBank) {
  // A deadline at each head and inside $82:862C: the interpreter finishes as the straight run,
  // with the decoded run after the COP charged twice only where the body reached its block.
  const RoadEntry k = entry(long_call_operand("sweep", false));
  const RoadEnd straight = run(k, false);
  run(k, true);
  const uint64_t to = end_clock;
  std::set<uint32_t> heads;
  for (uint64_t deadline = 1; deadline < to; deadline += 7) {
    RoadEnd e = run(k, true, deadline);
    for (uint32_t y : yields)
      if (y >= 0x00C8BD && y <= 0x00C8DB) heads.insert(y);
    const std::string what = "deadline " + std::to_string(deadline);
    EXPECT_TRUE(e.cycles == straight.cycles || e.cycles == straight.cycles + 25) << what;
    e.cycles = straight.cycles;
    road_expect_same(straight, e, what);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(heads, (std::set<uint32_t>{0xC8BD, 0xC8C4, 0xC8C6, 0xC8CD}));
  // The queue's routine yielding at its entry: PB stays $82 for the interpreter, which runs the
  // rest once, as the straight run.
  g_callee_yields = true;
  const RoadEnd e = run(k, true);
  g_callee_yields = false;
  EXPECT_NE(std::find(resumes.begin(), resumes.end(), 0x82862Cu), resumes.end());
  road_expect_same(straight, e, "the queue yields");
}
}  // namespace
