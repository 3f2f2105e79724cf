// The off-path decodings of bank $00 on their own image (tests/roms/vortle_offpath.s), entered
// from interpreted bank $00 code at their widths, against the interpreter on the same bytes and
// state; the rows of $8885, whose RTI no hardware run returns through, as a table worked by hand.
#include <algorithm>
#include <cstring>

#include "console/audio/apu_sync.h"
#include "console/video/ppu.h"
#include "gen_entries.h"
#include "runtime/interp_fallback.h"
#include "runtime/scheduler.h"
#include "block_cycles.h"
#include "service_rig.h"
#include "support/test_paths.h"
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

// The upload's M0X1 slot, which the 16-bit-accumulator decoding of $9DDA calls. Plainly the
// image's stand-in in the interpreter, as an empty slot sends it (the site from the return bytes
// the JSL pushed, so a call from bank $80's twin names its own bank); with g_upload_rti the
// game's bytes at that width as the translation runs them: LDA #$8DFF and an RTI that pulls P
// and skips the return address unread, so the caller goes on at the widths the pulled byte
// gives.
namespace {
bool g_upload_rti = false;
}
uint32_t bank_82_8593_M0X1(CpuState* cpu) {
  if (!g_upload_rti) {
    const uint16_t s = cpu->S;
    const uint32_t ret = (uint32_t)g_ram[(uint16_t)(s + 3)] << 16 | g_ram[(uint16_t)(s + 2)] << 8 | g_ram[(uint16_t)(s + 1)];
    return interp_call(cpu, 0x828593, (ret & 0xFF0000) | (uint16_t)(ret - 2), 3, nullptr);
  }
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_82_8593_M0X1", 0x8593));
  KIT_GO(kit_block(cpu, 0x8593, 10));  // LDA # 3, RTI 7
  kit_lda16(cpu, 0x8DFF);
  return kit_rti(cpu);
}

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

// ---- $00:9DDA with 16-bit index registers (M0X0, M1X0) ----
namespace {
constexpr uint32_t kAe93X = 0x19020;  // $7F:9020, the X the $AE93 stand-in leaves

// The work RAM the wide decodings read for the slot X = 2: each row names the bytes its path
// needs, all others 0. S at the call $1D00: S + $85 and S + $C0 in work RAM, the pointer at
// S + $85 naming $0300.
struct Wide {
  std::string what;
  uint8_t m;
  uint16_t a = 0x1234, x_after = 0x0002;
  uint8_t ce = 0, ee = 0, e176 = 0, c6 = 0, be = 0, b4 = 0, e6 = 0;
  uint16_t f4 = 0;  // a word: the 16-bit decoding compares it, ANDed with $9D02, at $AEFB
  uint8_t e17e = 0, dp45 = 0;
  uint16_t dp0a = 0;
  uint16_t d = 0;
  bool decimal = false;
  RecompFunc body() const { return m ? sub_809DDA_M1X0 : sub_809DDA_M0X0; }
};

Call wide(const Wide& w) {
  Call c{w.what, 0x009DDA, false, w.m, 0, w.a, 0x0077, 0x0040, w.d, 0x00, [w] {
           w16(kAe93X, w.x_after);
           const uint16_t x = w.x_after;
           for (uint16_t base : {0x01CE, 0x01EE, 0x0176, 0x01C6, 0x01BE, 0x08B4, 0x01E6, 0x08F4, 0x017E})
             w16(base + x, 0);
           g_ram[0x01CE + x] = w.ce;
           g_ram[0x01EE + x] = w.ee;
           g_ram[0x0176 + x] = w.e176;
           g_ram[0x01C6 + x] = w.c6;
           g_ram[0x01BE + x] = w.be;
           g_ram[0x08B4 + x] = w.b4;
           g_ram[0x01E6 + x] = w.e6;
           w16(0x08F4 + x, w.f4);
           g_ram[0x017E + x] = w.e17e;
           const uint16_t d = w.d;
           w16((uint16_t)(d + 0x45 + x), w.dp45);
           w16((uint16_t)(d + 0x0A), w.dp0a);
           w16((uint16_t)(d + 0x84), 0);
           w16(0x1CFE + 0x85, 0x0300);
           // After the 16-bit decoding's PEA and PLP one byte stays above the caller's return
           // address: its last RTS lands at $02BE, where SEP #$20, PLA and JMP $1F03 end the run.
           const uint8_t tail[] = {0xE2, 0x20, 0x68, 0x4C, 0x03, 0x1F};
           for (uint32_t i = 0; i < sizeof tail; ++i) g_ram[0x02BE + i] = tail[i];
         }};
  c.s = 0x1D00;
  c.decimal = w.decimal;
  return c;
}

TEST_F(OffPath, TheWideDecodingsReachEveryExit) {
  const Wide kRows[] = {
      // $01CE + X set: the RTS at $ACA2.
      {"RTS $ACA2", 0, 0x1234, 2, 1},
      {"RTS $ACA2 M1", 1, 0x1234, 2, 1},
      // $01EE + X set, DP $0A clear: through $ACBB and $ACC4 to the RTS at $AD26.
      {"RTS $AD26", 0, 0x1234, 2, 0, 4},
      {"RTS $AD26 M1", 1, 0x1234, 2, 0, 4},
      // DP $0A set: $ACBF, $AEDB, and DP $45 + X set: the RTS at $AEFA.
      {"RTS $AEFA", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 7, 0x0102},
      {"RTS $AEFA M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 7, 0x0102},
      // DP $45 + X clear and DP $0A even: $AEFB; $01E6 + X below the $B87F + 2 word: $AF0B.
      {"RTS $AF0E", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x00, 0, 0, 0, 0x0102},
      {"RTS $AF0E M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x00, 0, 0, 0, 0x0102},
      // $01E6 + X at or above it: $AF0F, then $01EE + X set: the RTS at $AF3E.
      {"RTS $AF3E", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"RTS $AF3E M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      // DP $0A odd: $AEED compares $01E6 + X with $B87D + 2 ($0007): equal, below, above.
      {"$AEED equal", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x07, 0, 0, 0, 0x0103},
      {"$AEED below", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x0103},
      {"$AEED above", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x09, 0, 0, 0, 0x0103},
      {"$AEED equal M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x07, 0, 0, 0, 0x0103},
      {"$AEED below M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x0103},
      {"$AEED above M1", 1, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x09, 0, 0, 0, 0x0103},
      // $01EE + X clear, $01C6 + X set: $AF1B with D's low byte 0 and not, slot 0 and not.
      {"$AF1B", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"$AF1B D 1", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102, 1},
      {"$AF1B slot 0", 0, 0x1234, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"$AF1B decimal", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102, 0, true},
      // The tail jump into $ACD6: $0176 + X set, $08B4 + X not $01E6 + X.
      {"tail $ACD6", 0, 0x1234, 2, 0, 0, 5, 0, 0, 3},
      {"tail $ACD6 M1", 1, 0x1234, 2, 0, 0, 5, 0, 0, 3},
      // $01BE + X below $A0 goes to $ACC4, from $A0 to $ACBB (M1); at 16 bits CMP and ORA fall
      // into $ACBD.
      {"$01BE below $A0", 1, 0x1234, 2, 0, 0, 0, 0, 0x9F, 3},
      {"$01BE from $A0", 1, 0x1234, 2, 0, 0, 0, 0, 0xA0, 3, 0, 0, 0, 0, 0x0102},
      {"$01BE 16", 0, 0x1234, 2, 0, 0, 0, 0, 0xA0, 3, 0, 0, 0, 0, 0x0102},
  };
  for (const Wide& w : kRows) {
    const RoadEnd e = both(this, wide(w), w.body());
    EXPECT_TRUE(e.done) << w.what;
  }
}

TEST_F(OffPath, TheWideDecodingsShiftTheAccumulatorIntoY) {
  // A $0000 or $8000 shifts to zero: Y $A504 at the call; anything else the shifted value + 1.
  const struct {
    uint8_t m;
    uint16_t a, y;
  } kRows[] = {{0, 0x0000, 0xA504}, {0, 0x8000, 0xA504}, {0, 0x1234, 0x2469}, {1, 0x1280, 0xA504}, {1, 0x1234, 0x1269}};
  for (const auto& r : kRows) {
    Wide w{"Y", r.m, r.a, 2, 1};
    const RoadEnd e = both(this, wide(w), w.body());
    ASSERT_GE(log_count(e), 1);
    EXPECT_EQ(log_entry(e, 0).routine, 0xAE93);
    EXPECT_EQ(log_entry(e, 0).y, r.y) << std::hex << r.a;
  }
  // The PLP leaves D set: the ADC #$2224 adds in decimal.
  Wide w{"$AF1B", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102};
  const RoadEnd e = both(this, wide(w), w.body());
  EXPECT_EQ(e.flags[5], 1);
}

TEST_F(OffPath, TheEightBitAccumulatorsQueueByteFollowsTheSlotsLowByte) {
  // B clear, so that TAY makes Y the table index alone. X $0100: TXA at 8 bits gives 0, the BEQ goes to $AF37 and the queue gets $24; a slot
  // with a low byte, $29; with the decimal flag the same.
  const struct {
    uint16_t x;
    bool decimal;
    uint8_t queued;
  } kRows[] = {{0x0100, false, 0x24}, {0x0002, false, 0x29}, {0x0100, true, 0x24}, {0x0002, true, 0x29}};
  for (const auto& r : kRows) {
    Wide w{"queue", 1, 0x0034, r.x, 0, 0, 0, 1, 0, 0, 0x0C, 0, 0xC0, 0, 0x0102, 0, r.decimal};
    const RoadEnd e = both(this, wide(w), w.body());
    int found = 0;
    for (int i = 0; i < log_count(e); ++i)
      if (log_entry(e, i).routine == 0x862C) {
        found++;
        EXPECT_EQ(log_entry(e, i).a & 0xFF, r.queued) << std::hex << r.x;
      }
    EXPECT_EQ(found, 1) << std::hex << r.x;
  }
}

TEST_F(OffPath, TheWideDecodingsYieldAtEachBlockHead) {
  std::set<uint32_t> seen;
  const Wide kPaths[] = {
      {"a", 0, 0x1234, 2, 1},
      {"b", 0, 0x1234, 2, 0, 4},
      {"e", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"f", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"g", 0, 0x1234, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102},
      {"h", 0, 0x1234, 2, 0, 0, 5, 0, 0, 3},
      {"i", 0, 0x0000, 2, 0, 0, 0, 0, 0xA0, 3, 0, 0, 0, 0, 0x0102},
      {"k", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x0103},
      {"l", 0, 0x1234, 2, 0, 4, 0, 0, 0, 0, 0x09, 0, 0, 0, 0x0103},
      {"m", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0x0C, 0, 0xC0, 0, 0x0102},
  };
  for (uint8_t m : {0, 1}) {
    std::set<uint32_t> own;
    for (Wide w : kPaths) {
      // An 8-bit accumulator keeps B, which TAY copies into the 16-bit Y: 0 here, so that the
      // tables' first bytes are read.
      w.m = m;
      if (m) w.a &= 0x00FF;
      // Finer than the shortest block (2 cycles of 8 clocks).
      for (uint32_t y : sweep(this, wide(w), 13)) own.insert(y);
    }
    std::set<uint32_t> heads;
    for (uint32_t y : own)
      if ((y >= 0x009DDA && y <= 0x009DE3) || (y >= 0x00AC92 && y <= 0x00AF3E)) heads.insert(y);
    // 31 each: the entry and 30 block heads.
    std::set<uint32_t> want = {0x9DDA, 0xAC92, 0xAC98, 0xAC9A, 0xAC9D, 0xACA2, 0xACA3, 0xACA8, 0xACAF, 0xACB4,
                               0xACBB, 0xACBF, 0xACC4, 0xACC9, 0xACD1, 0xAD26, 0xAEDB, 0xAEDF, 0xAEED, 0xAEF5,
                               0xAEF7, 0xAEFA, 0xAEFB, 0xAF0B, 0xAF0F, 0xAF1B, 0xAF35, 0xAF37, 0xAF3E};
    if (m) want.insert({0xAF16, 0xAF29});
    else want.insert({0xACBD, 0xAF38});
    EXPECT_EQ(want.size(), 31u);
    EXPECT_EQ(heads, want) << (int)m;
  }
}
}  // namespace

// ---- $00:9DDA with a 16-bit accumulator (M0X1), the upload a stand-in returning by RTL ----
namespace {
// Pages 0 and 1 filled with $10: the move rewrites page 0 from itself, the pointers at
// D + X + $A9 and D + X + $8D (X as the move leaves it) name $1010 in bank $8D, work RAM.
Call wide_accumulator(const std::string& what, uint16_t d = 0) {
  Call c{what, 0x009DDA, false, 0, 1, 0x4321, 0x0055, 0x0066, d, 0x00, [] {
           for (uint32_t a = 0; a < 0x200; ++a) g_ram[a] = 0x10;
           w16(0x190E, 0x4281);
         }};
  c.s = 0x1D00;
  return c;
}

TEST_F(OffPath, TheSixteenBitAccumulatorMovesIntoBankEightyDAndGoesOnAtE04) {
  for (uint16_t d : {0x0000, 0x0001}) {
    const std::string what = "D " + std::to_string(d);
    const RoadEnd e = both(this, wide_accumulator(what, d), sub_809DDA_M0X1);
    EXPECT_TRUE(e.done) << what;
    // The upload's stand-in first, the IRQ stub's handler by its RTS (no log), then the shared
    // tail in bank $8D: DB $8D, the stores of the step's own part there ($8D:1C00 is work RAM).
    ASSERT_GE(log_count(e), 1) << what;
    EXPECT_EQ(log_entry(e, 0).routine, 0x8593) << what;
    EXPECT_EQ(e.db, 0x8D) << what;
    EXPECT_EQ(e.ram[0x1C01], 0x20) << what;
    EXPECT_EQ(e.ram[0x1C02], 0x00) << what;
    EXPECT_EQ(e.x, 0xFF) << what;
  }
}
}  // namespace

// ---- $00:9DDA at M0X1 on the game's own path: the upload returns by RTI ----
namespace {
// The pulled P $E2 leaves M 1 and X 0, so the step goes on with A $8DFF kept but for its low
// byte, a move of $8D33 + 1 bytes stepping 16-bit X (from 6) and Y down from bank $0B into bank
// $8D, and the IRQ vector stub's M1X0 slot. DB $7E at entry puts the step's stores before the
// move in work RAM. The test's D $8E00 puts the (dp,X) pointers at $8E00 + $72D2 (X after the
// move) + $A9 and + $8D, $017B and $015F, above the page the move writes ($0000-$00FF with Y from
// $00FF), and INC $75 and STZ $88 in ROM. The RTI dropped one byte more than the JSL pushed: the
// step's RTS pulls the caller's high return byte and the byte above it, all three $1F, so it
// lands at $1F20, where the caller's return bytes also point.
constexpr uint16_t kXAfterMove = 0x72D2;  // $0006 - $8D34

void upload_rti_memory(uint16_t subtrahend) {
  for (uint32_t i = 0; i < 7; ++i) g_ram[i] = (uint8_t)(0xA0 + i);
  g_ram[0x1E7E] = g_ram[0x1E7F] = g_ram[0x1E80] = 0x1F;
  g_ram[0x2105] = 0x5A;
  w16(0x190E, 0x4281);
  w16(0x017B, 0x0300);  // AND ($A9,X): $8D:0300
  w16(0x015F, 0x0310);  // ORA ($8D,X): $8D:0310
  w16(0x0300, 0x7730);
  w16(0x0310, 0x6605);
  w16(0x1957, subtrahend);  // SBC $A9A685,X: $AA:1957
}

// Which of the IRQ vector stub's bodies the handler runs under: the image's handler reads sound
// port 0, and the innermost stub frame on the call stack then is the one that jumped to it.
const char* g_irq_stub = nullptr;
uint8_t note_irq_stub(uint16_t, uint8_t value) {
  for (int i = RecompCallStack.depth - 1; i >= 0; --i)
    if (RecompCallStack.name[i] && std::strncmp(RecompCallStack.name[i], "I_IRQ_", 6) == 0) {
      g_irq_stub = RecompCallStack.name[i];
      break;
    }
  return value;
}

// The step called as a native caller outside any slice calls it (the JSR's return bytes on the
// stack, PB $80: the FastROM twin's bank, to which the handler's RTS also leaves PB), so the IRQ
// handler runs as a call in the interpreter and the step goes on natively after it.
struct Direct {
  uint32_t result;
  uint64_t cycles;
};
Direct call_upload_rti(RoadFixture* fx, uint16_t y, uint16_t subtrahend) {
  if (!fx->console) {
    fx->console = snes_create(g_ram);
    EXPECT_TRUE(snes_load(fx->console, fx->rom.data(), fx->rom.size()));
  }
  native_runtime_reset();
  snes_reset(fx->console, true);
  bus_attach_console(fx->console);
  cpu_state_init(&g_cpu, g_ram);
  fx->bind_tree();
  for (uint32_t i = 0; i < kRamSize; ++i) g_ram[i] = (uint8_t)(i * 7 + 0x5A);
  for (uint32_t a = kLog; a < kLog + 0x810; ++a) g_ram[a] = 0;
  upload_rti_memory(subtrahend);
  g_cpu.E = 0;
  g_cpu.M = 0;
  g_cpu.Xf = 1;
  g_cpu.I = 1;
  g_cpu.C = 1;
  g_cpu.A = 0x1234;
  g_cpu.X = 0x55;
  g_cpu.Y = y;
  g_cpu.D = 0x8E00;
  g_cpu.DB = 0x7E;
  g_cpu.PB = 0x80;
  g_cpu.S = 0x1E7D;
  g_cpu.host_return_valid = 2;
  deadline_set(0);
  g_irq_stub = nullptr;
  g_apu_port_read_hook = note_irq_stub;
  g_upload_rti = true;
  const uint64_t before = g_cpu.cycles;
  const uint32_t r = sub_809DDA_M0X1(&g_cpu);
  g_upload_rti = false;
  g_apu_port_read_hook = nullptr;
  return {r, g_cpu.cycles - before};
}

TEST_F(OffPath, TheSixteenBitAccumulatorOnTheGamesPathGoesOnAtTheWidthsTheRtiPulled) {
  const struct {
    uint16_t y;
    uint16_t subtrahend;
    uint8_t low;  // A's low byte after the SBC: $FF35 - subtrahend - 1 (the pulled P has C 0)
  } kRows[] = {
      // Y from $00FF, the hardware's 8-bit index at entry: the move's first 256 bytes fill page 0.
      // $0100 leaves the carry set (the BCC falls through), $FFFF clears it (taken).
      {0x00FF, 0x0100, 0x34},
      {0x00FF, 0xFFFF, 0x35},
      // Y from $FFFF: every byte goes to bank $8D's ROM half or the unmapped $72CC-$7FFF.
      {0xFFFF, 0x0100, 0x34},
  };
  uint64_t cycles[3] = {};
  for (int r = 0; r < 3; ++r) {
    const auto& row = kRows[r];
    const std::string what = "Y " + std::to_string(row.y) + " SBC " + std::to_string(row.subtrahend);
    const Direct d = call_upload_rti(this, row.y, row.subtrahend);
    cycles[r] = d.cycles;
    EXPECT_EQ(d.result, 0u) << what;
    EXPECT_EQ(RecompCallStack.depth, 0) << what;
    EXPECT_EQ(g_ram[kLog] | g_ram[kLog + 1], 0) << what << ": the image's upload stand-in ran";
    // The store at $4200 in bank $7E: the low byte from $190E, then A's high byte $8D.
    EXPECT_EQ(g_ram[0x4200], 0x81) << what;
    EXPECT_EQ(g_ram[0x4201], 0x8D) << what;
    // The widths the RTI pulled, to the end: M 1, X 0; A's high byte as the move left it ($FF).
    EXPECT_EQ(g_cpu.M, 1) << what;
    EXPECT_EQ(g_cpu.Xf, 0) << what;
    EXPECT_EQ(g_cpu.A, 0xFF09) << what;
    EXPECT_STREQ(g_irq_stub, "I_IRQ_M1X0") << what;
    // The move: $8D34 = 36,148 bytes with Y stepped as a 16-bit register (X is reloaded
    // afterwards and ends the copy loop at $FFFF, stepped 16-bit too).
    EXPECT_EQ(g_cpu.Y, (uint16_t)(row.y - 36148)) << what;
    EXPECT_EQ(g_cpu.X, 0xFFFF) << what;
    EXPECT_EQ(g_cpu.DB, 0x8D) << what;
    if (row.y == 0x00FF) {
      // Page 0 from the top: $0B:0006 down to $0B:0000 (work RAM as it was) into $00FF-$00F9,
      // then $0B:FFFF down to $0B:FF07 (the image's bytes) into $00F8-$0000.
      for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(g_ram[0x00F9 + i], 0xA0 + i) << what << " $" << std::hex << 0xF9 + i;
      for (uint32_t j = 0; j < 249; ++j) EXPECT_EQ(g_ram[j], (uint8_t)(37 * j + 11)) << what << " $" << std::hex << j;
    } else {
      for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(g_ram[i], 0xA0 + i) << what;
      for (uint32_t j = 7; j < 0x100; ++j) EXPECT_EQ(g_ram[j], (uint8_t)(j * 7 + 0x5A)) << what << " $" << std::hex << j;
    }
    // From $9E04 on in bank $8D: the word A at $1C00, then $FF20 at $1C01 (only LDA's low byte
    // lands), the copy from $8D:9E5E, BG mode 1 with BG3 priority to the register.
    EXPECT_EQ(g_ram[0x1C00], row.low) << what;
    EXPECT_EQ(g_ram[0x1C01], 0x20) << what;
    EXPECT_EQ(g_ram[0x1C02], 0xFF) << what;
    for (uint32_t i = 0; i < 65; ++i) EXPECT_EQ(g_ram[0x0452 + i], (uint8_t)(11 * i + 3)) << what << " " << i;
    EXPECT_EQ(g_ram[0x2105], 0x5A) << what << ": $2105 in bank $7E";
    EXPECT_EQ(console->ppu->r.bgmode, 0x09) << what;
    // The RTI pulled P and dropped three more bytes: the RTS took two $1F, S ends at $1E80.
    EXPECT_EQ(g_cpu.S, 0x1E80) << what;
  }
  // The BCC reaches $9E04 either way; taken it costs one cycle more.
  EXPECT_EQ(cycles[1], cycles[0] + 1);
}

TEST_F(OffPath, TheSixteenBitAccumulatorsMoveYieldsAtItselfWithTheCountExact) {
  // Inside a slice, as the interpreted caller runs it; the caller's JSR at $1F00 and a WAI at
  // $1F20 for the RTS that lands there.
  Call c{"mid-move", 0x009DDA, false, 0, 1, 0x1234, 0x0055, 0x00FF, 0x8E00, 0x7E, [] { upload_rti_memory(0x0100); }};
  c.caller = {0x20, 0xDA, 0x9D, 0xCB};
  c.caller.resize(0x20, 0xEA);
  c.caller.push_back(0xCB);
  g_upload_rti = true;
  const RoadEnd straight = run(entry(c), true);
  EXPECT_TRUE(road_body_run(0x009DDA) == sub_809DDA_M0X1);
  const uint64_t to = end_clock;
  // The move is nearly all of the run: each of these deadlines falls inside it. The interpreter
  // resumes the MVP at $9DF1 with 16-bit index registers and ends the move where the body would;
  // then, with the 8-bit accumulator in force, it decodes $9DF4 on its own way and stops at the
  // BRK it finds at $9E09 (the image's handler waits), X and Y as the move left them.
  for (uint64_t deadline : {to / 4, to / 2, to * 3 / 4}) {
    const std::string what = "deadline " + std::to_string(deadline);
    const RoadEnd e = run(entry(c), true, deadline);
    EXPECT_EQ(yields, std::vector<uint32_t>{0x009DF1}) << what;
    EXPECT_TRUE(e.done) << what;
    EXPECT_EQ(e.x, kXAfterMove) << what;
    EXPECT_EQ(e.y, (uint16_t)(0x00FF - 36148)) << what;
    EXPECT_EQ(e.db, 0x8D) << what;
    for (uint32_t a = 0; a < 0x100; ++a) EXPECT_EQ(e.ram[a], straight.ram[a]) << what << " $" << std::hex << a;
    if (::testing::Test::HasFailure()) break;
  }
  g_upload_rti = false;
}
}  // namespace

// ---- $00:9DDA at M0X1 with the RTL stand-in: a deadline at each block head and inside the move ----
namespace {
TEST_F(OffPath, TheSixteenBitAccumulatorYieldsAtEachResumeAddress) {
  const Call c = wide_accumulator("sweep");
  run(entry(c), true);
  const uint64_t to = end_clock;
  // Fine over the entry, the call and the start of the move, then deadlines all through the
  // move's 44,340 bytes and what follows: each finishes in the interpreter as the straight run,
  // cycles included.
  std::set<uint32_t> seen = sweep(this, c, 23, 1, 4000);
  for (uint32_t y : sweep(this, c, to / 9, to / 9, to)) seen.insert(y);
  std::set<uint32_t> heads;
  for (uint32_t y : seen)
    if ((y & 0xFFFF) >= 0x9DDA && (y & 0xFFFF) <= 0x9E5D) heads.insert(y);
  // The IRQ vector stub's jump into the handler, which has no body, hands the rest of the step
  // to the interpreter inside a slice (it resumes at $80:B88F): $9DFE, $9E04, $9E37 and $9E40
  // are yield points of native runs outside a slice only, where no deadline fires.
  EXPECT_EQ(heads, (std::set<uint32_t>{0x009DDA, 0x009DE3, 0x009DF1}));
  EXPECT_NE(std::find(resumes.begin(), resumes.end(), 0x80B88Fu), resumes.end());
}
}  // namespace

// Outside a slice the IRQ handler runs as a call, and the step goes on natively after it: the
// body called as a native caller would call it (bank $80's twin, as dispatch retries it, so that
// the handler's RTS leaves PB where the step started), against the interpreter's run of the same
// bytes from an interpreted JSR. The body's end: everything the fixture's comparison holds but
// the picture-register order, and its cycles less the caller's JSR and WAI.
TEST_F(OffPath, TheSixteenBitAccumulatorsTailOutsideASliceEndsAsTheInterpreter) {
  Call wait = wide_accumulator("WAI");
  wait.routine = 0x809DDA;
  wait.caller = {0xCB};
  const uint64_t base = run(entry(wait), false).cycles;
  for (uint16_t d : {0x0000, 0x0001}) {
    Call c = wide_accumulator("outside a slice, D " + std::to_string(d), d);
    c.routine = 0x809DDA;
    const RoadEntry k = entry(c);
    const RoadEnd interp = run(k, false);
    // The state after the caller's JSR: its return bytes $1F02 under S.
    native_runtime_reset();
    snes_reset(console, true);
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    bind_tree();
    for (uint32_t i = 0; i < kRamSize; ++i) g_ram[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A);
    std::copy(k.caller.begin(), k.caller.end(), &g_ram[kCaller]);
    k.setup(console);
    g_cpu.E = 0;
    g_cpu.M = 0;
    g_cpu.Xf = 1;
    g_cpu.I = 1;
    g_cpu.C = 0;
    g_cpu.A = k.a;
    g_cpu.X = k.xr & 0xFF;
    g_cpu.Y = k.y & 0xFF;
    g_cpu.D = d;
    g_cpu.DB = k.db;
    g_cpu.PB = 0x80;
    g_cpu.S = (uint16_t)(k.s - 2);
    g_ram[k.s] = 0x1F;
    g_ram[(uint16_t)(k.s - 1)] = 0x02;
    g_cpu.host_return_valid = 2;
    deadline_set(0);
    const uint64_t before = g_cpu.cycles;
    EXPECT_EQ(sub_809DDA_M0X1(&g_cpu), 0u) << c.what;
    RoadEnd e = interp;
    e.ram.assign(g_ram, g_ram + kRamSize);
    e.a = g_cpu.A;
    e.x = g_cpu.X;
    e.y = g_cpu.Y;
    e.s = g_cpu.S;
    e.d = g_cpu.D;
    e.db = g_cpu.DB;
    e.pb = g_cpu.PB;
    const uint8_t fl[9] = {g_cpu.C, g_cpu.Z, g_cpu.V, g_cpu.N, g_cpu.I, g_cpu.Df, g_cpu.M, g_cpu.Xf, g_cpu.E};
    std::copy(fl, fl + 9, e.flags);
    for (int i = 0; i < 0x80; ++i) e.dma[i] = snes_read(console, 0x004300 + (uint32_t)i);
    e.cycles = base + 6 + (g_cpu.cycles - before);
    road_expect_same(interp, e, c.what);
    // The tail ran natively in bank $8D: the word at $1C00 and the copy of bank $8D's table.
    EXPECT_EQ(e.db, 0x8D) << c.what;
    for (uint32_t i = 0; i < 65; ++i) EXPECT_EQ(e.ram[0x0452 + i], (uint8_t)(11 * i + 3)) << c.what << " " << i;
  }
}

// ---- $80:9DDA at the widths bank $80 has no body for: the mirror retry ----
namespace {
TEST_F(OffPath, BankEightysStepReachesTheWideDecodingsWithItsBank) {
  struct Row {
    std::string what;
    Call c;
    RecompFunc body;
    uint16_t callee;  // the long call's stand-in, whose log shows the bank the JSL pushed
  };
  Call m0x1 = wide_accumulator("$80:9DDA M0X1");
  Call m1x0 = wide(Wide{"$80:9DDA M1X0", 1, 0x0034, 0x0002, 0, 0, 0, 1, 0, 0, 0x0C, 0, 0xC0, 0, 0x0102});
  Call m0x0 = wide(Wide{"$80:9DDA M0X0", 0, 0x1234, 2, 0, 0, 0, 1, 0, 0, 0xFF, 0x9D02, 0xC0, 0, 0x0102});
  const Row kRows[] = {{m0x1.what, m0x1, sub_809DDA_M0X1, 0x8593},
                       {m1x0.what, m1x0, sub_809DDA_M1X0, 0x862C},
                       {m0x0.what, m0x0, sub_809DDA_M0X0, 0}};
  for (Row r : kRows) {
    r.c.routine = 0x809DDA;
    const RoadEnd e = both(this, r.c, r.body);
    EXPECT_TRUE(e.done) << r.what;
    EXPECT_EQ(e.pb, 0x80) << r.what;
    int calls = 0;
    for (int i = 0; i < log_count(e); ++i) {
      const LogEntry l = log_entry(e, i);
      if (!r.callee || l.routine != r.callee) continue;
      calls++;
      EXPECT_EQ(l.stacked[2], 0x80) << r.what << ": the bank the JSL pushed";
    }
    EXPECT_EQ(calls, r.callee ? 1 : 0) << r.what;
    // Yields at the body's own block heads name bank $80.
    std::set<uint32_t> heads;
    for (uint32_t y : sweep(this, r.c, 97, 1, 3000)) {
      const uint16_t a = (uint16_t)y;
      if ((a >= 0x9DDA && a <= 0x9E5D) || (a >= 0xAC92 && a <= 0xAF3E)) heads.insert(y);
    }
    EXPECT_FALSE(heads.empty()) << r.what;
    for (uint32_t y : heads) EXPECT_EQ(y >> 16, 0x80u) << r.what << std::hex << " yield at " << y;
  }
}
}  // namespace

// ---- every block's charge from the image's bytes through the shared decode tables ----
namespace {
TEST(OffPathBlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_offpath"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const ChargedBlock blocks[] = {
      {"$8885 M0X0", 0x808885, 0x80888A, 0, 0, 20},
      {"$8885 M0X1", 0x808885, 0x80888A, 0, 1, 20},
      {"$A009 M0X0", 0x80A009, 0x80A021, 0, 0, 40},
      {"$A009 M0X1", 0x80A009, 0x80A021, 0, 1, 38},
      {"$A021", 0x80A021, 0x80A03B, 0, 0, 37},
      {"$A03B", 0x80A03B, 0x80A055, 1, 0, 37},
      {"$A055", 0x80A055, 0x80A06F, 1, 0, 37},
      {"$A06F", 0x80A06F, 0x80A070, 1, 0, 6},
      {"$A09B M0X1", 0x80A09B, 0x80A0A3, 0, 1, 15},
      {"$A09B M1X0", 0x80A09B, 0x80A0A3, 1, 0, 14},
      {"$A0A3", 0x80A0A3, 0x80A0A6, 1, 1, 6},
      {"$A0A6", 0x80A0A6, 0x80A0BC, 1, 1, 34},
      {"$A0BC", 0x80A0BC, 0x80A0BF, 1, 1, 6},
      {"$A0BF", 0x80A0BF, 0x80A0D5, 1, 1, 34},
      {"$A0D5", 0x80A0D5, 0x80A0D8, 1, 1, 6},
      {"$A0D8", 0x80A0D8, 0x80A0E7, 1, 1, 23},
      {"$A0E7", 0x80A0E7, 0x80A113, 1, 1, 71},
      {"$C8BD", 0x80C8BD, 0x80C8C4, 1, 0, 13},
      {"$C8C4", 0x80C8C4, 0x80C8C6, 1, 0, 2},
      {"$C8C6", 0x80C8C6, 0x80C8CD, 1, 0, 12},
      {"$C8CD, COP to BRL included", 0x80C8CD, 0x80C8DC, 1, 0, 28},
      // $9DDA with a 16-bit accumulator: the block $9DE3's 58 cycles in the two parts the body
      // charges, up to the move's first byte and after the move.
      {"$9DDA M0X1", 0x809DDA, 0x809DE3, 0, 1, 15},
      {"$9DE3 M0X1 to the move", 0x809DE3, 0x809DF4, 0, 1, 30},
      {"$9DE3 M0X1 after the move", 0x809DF4, 0x809DFE, 0, 1, 28},
      {"$9DFE M0X1", 0x809DFE, 0x809E04, 0, 1, 8},
      {"$9E04 M0X1", 0x809E04, 0x809E37, 0, 1, 66},
      {"$9E37 M0X1", 0x809E37, 0x809E40, 1, 1, 13},
      {"$9E40 M0X1", 0x809E40, 0x809E5E, 1, 1, 43},
      // With 16-bit index registers, A 16-bit (M0X0) and 8-bit (M1X0).
      {"$9DDA M0X0", 0x809DDA, 0x809DE5, 0, 0, 20},
      {"$AC92 M0X0", 0x80AC92, 0x80AC98, 0, 0, 7},
      {"$AC98 M0X0", 0x80AC98, 0x80AC9A, 0, 0, 4},
      {"$AC9A M0X0", 0x80AC9A, 0x80AC9D, 0, 0, 6},
      {"$AC9D M0X0", 0x80AC9D, 0x80ACA2, 0, 0, 8},
      {"$ACA2 M0X0", 0x80ACA2, 0x80ACA3, 0, 0, 6},
      {"$ACA3 M0X0", 0x80ACA3, 0x80ACA8, 0, 0, 8},
      {"$ACA8 M0X0", 0x80ACA8, 0x80ACAF, 0, 0, 12},
      {"$ACAF M0X0", 0x80ACAF, 0x80ACB4, 0, 0, 8},
      {"$ACB4 M0X0", 0x80ACB4, 0x80ACBD, 0, 0, 12},
      {"$ACBB M0X0", 0x80ACBB, 0x80ACBD, 0, 0, 4},
      {"$ACBD M0X0", 0x80ACBD, 0x80ACBF, 0, 0, 2},
      {"$ACBF M0X0", 0x80ACBF, 0x80ACC4, 0, 0, 7},
      {"$ACC4 M0X0", 0x80ACC4, 0x80ACC9, 0, 0, 8},
      {"$ACC9 M0X0", 0x80ACC9, 0x80ACD1, 0, 0, 14},
      {"$ACD1 M0X0", 0x80ACD1, 0x80ACD6, 0, 0, 8},
      {"$AD26 M0X0", 0x80AD26, 0x80AD27, 0, 0, 6},
      {"$AEDB M0X0", 0x80AEDB, 0x80AEDF, 0, 0, 7},
      {"$AEDF M0X0", 0x80AEDF, 0x80AEED, 0, 0, 30},
      {"$AEED M0X0", 0x80AEED, 0x80AEF5, 0, 0, 14},
      {"$AEF5 M0X0", 0x80AEF5, 0x80AEF7, 0, 0, 2},
      {"$AEF7 M0X0", 0x80AEF7, 0x80AEFA, 0, 0, 9},
      {"$AEFA M0X0", 0x80AEFA, 0x80AEFB, 0, 0, 6},
      {"$AEFB M0X0", 0x80AEFB, 0x80AF0B, 0, 0, 29},
      {"$AF0B M0X0", 0x80AF0B, 0x80AF0F, 0, 0, 15},
      {"$AF0F M0X0", 0x80AF0F, 0x80AF1B, 0, 0, 21},
      {"$AF1B M0X0", 0x80AF1B, 0x80AF35, 0, 0, 57},
      {"$AF35 M0X0", 0x80AF35, 0x80AF38, 0, 0, 3},
      {"$AF37 M0X0", 0x80AF37, 0x80AF38, 0, 0, 2},
      {"$AF38 M0X0", 0x80AF38, 0x80AF3E, 0, 0, 8},
      {"$AF3E M0X0", 0x80AF3E, 0x80AF3F, 0, 0, 6},
      {"$9DDA M1X0", 0x809DDA, 0x809DE5, 1, 0, 18},
      {"$AC92 M1X0", 0x80AC92, 0x80AC98, 1, 0, 7},
      {"$AC98 M1X0", 0x80AC98, 0x80AC9A, 1, 0, 4},
      {"$AC9A M1X0", 0x80AC9A, 0x80AC9D, 1, 0, 6},
      {"$AC9D M1X0", 0x80AC9D, 0x80ACA2, 1, 0, 7},
      {"$ACA2 M1X0", 0x80ACA2, 0x80ACA3, 1, 0, 6},
      {"$ACA3 M1X0", 0x80ACA3, 0x80ACA8, 1, 0, 7},
      {"$ACA8 M1X0", 0x80ACA8, 0x80ACAF, 1, 0, 10},
      {"$ACAF M1X0", 0x80ACAF, 0x80ACB4, 1, 0, 7},
      {"$ACB4 M1X0", 0x80ACB4, 0x80ACBB, 1, 0, 9},
      {"$ACBB M1X0", 0x80ACBB, 0x80ACBF, 1, 0, 5},
      {"$ACBF M1X0", 0x80ACBF, 0x80ACC4, 1, 0, 6},
      {"$ACC4 M1X0", 0x80ACC4, 0x80ACC9, 1, 0, 7},
      {"$ACC9 M1X0", 0x80ACC9, 0x80ACD1, 1, 0, 12},
      {"$ACD1 M1X0", 0x80ACD1, 0x80ACD6, 1, 0, 7},
      {"$AD26 M1X0", 0x80AD26, 0x80AD27, 1, 0, 6},
      {"$AEDB M1X0", 0x80AEDB, 0x80AEDF, 1, 0, 6},
      {"$AEDF M1X0", 0x80AEDF, 0x80AEED, 1, 0, 25},
      {"$AEED M1X0", 0x80AEED, 0x80AEF5, 1, 0, 12},
      {"$AEF5 M1X0", 0x80AEF5, 0x80AEF7, 1, 0, 2},
      {"$AEF7 M1X0", 0x80AEF7, 0x80AEFA, 1, 0, 7},
      {"$AEFA M1X0", 0x80AEFA, 0x80AEFB, 1, 0, 6},
      {"$AEFB M1X0", 0x80AEFB, 0x80AF0B, 1, 0, 24},
      {"$AF0B M1X0", 0x80AF0B, 0x80AF0F, 1, 0, 13},
      {"$AF0F M1X0", 0x80AF0F, 0x80AF16, 1, 0, 9},
      {"$AF16 M1X0", 0x80AF16, 0x80AF1B, 1, 0, 7},
      {"$AF1B M1X0", 0x80AF1B, 0x80AF29, 1, 0, 22},
      {"$AF29 M1X0", 0x80AF29, 0x80AF35, 1, 0, 17},
      {"$AF35 M1X0", 0x80AF35, 0x80AF37, 1, 0, 2},
      {"$AF37 M1X0", 0x80AF37, 0x80AF3E, 1, 0, 12},
      {"$AF3E M1X0", 0x80AF3E, 0x80AF3F, 1, 0, 6},
  };
  expect_block_charges(rom, blocks);
}
}  // namespace
