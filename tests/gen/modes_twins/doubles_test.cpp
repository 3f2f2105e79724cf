// Bank $80's bodies with callees that do what the image's stand-ins cannot: test doubles fill
// the slots of $80:AB34 (returns with the X flag cleared when asked), $80:C290 (notes the
// variant it was called as), $80:CA93's M1X1 (counts its calls), $82:8BB4 (returns with M
// cleared when asked), $81:C1AE (yields when asked) and $80:BB45 (a translated caller of the
// long veneers) in this table only. Tables of cases, not comparisons: the interpreter could
// not follow a callee that changes the widths under the translation.
#include <algorithm>
#include <string>

#include "gen_entries.h"
#include "runtime/interp_fallback.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
bool g_clear_x = false, g_clear_m = false, g_yield = false;
int g_object_pass = 0;
std::string g_c290_as;
uint32_t g_host_target = 0, g_host_result = 0xFFFF;

// An RTS or RTL of a native callee: its return bytes dropped.
uint32_t back(CpuState* cpu, int k, uint8_t clear) {
  cpu->S = (uint16_t)(cpu->S + k);
  if (clear) {
    cpu_pack_p(cpu);
    cpu->P &= (uint8_t)~clear;
    cpu_unpack_p(cpu);
  }
  return 0;
}
uint32_t ab34(CpuState* cpu) { return back(cpu, 2, g_clear_x ? 0x10 : 0); }
uint32_t c290(CpuState* cpu, const char* as) {
  g_c290_as = as;
  return back(cpu, 2, 0);
}
uint32_t bb4(CpuState* cpu) { return back(cpu, 3, g_clear_m ? 0x20 : 0); }
bool g_past = false;
// With `g_past`: PLA three times and RTS, the callee's own return bytes dropped, so that its RTS
// lands where the veneer's would have: the veneer gets a count and returns without its RTS.
uint32_t c1ae_past(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_81_C1AE (test double, past)", 0xC1AE));
  cpu->S = (uint16_t)(cpu->S + 3);
  return kit_return(cpu, &f, 2, 0x81C1B1);
}
uint32_t c1ae(CpuState* cpu) {
  if (g_past) return c1ae_past(cpu);
  if (!g_yield) return interp_call(cpu, 0x81C1AE, 0x80B7EC, 3, nullptr);
  call_stack_push("bank_81_C1AE (test double)");
  return kit_yield(cpu, 0xC1AE);
}
// JSR $80:BB45 from interpreted code: a translated body whose JSL reaches a long veneer.
uint32_t host(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_80_BB45 (test double)", 0xBB45));
  if (g_host_target == 0x80B7EC) {
    g_host_result = kit_jsr(cpu, 0x80BB45, 0xB7EC, GEN_ROW_80_B7EC);
  } else {
    const RecompFunc* row = g_host_target == 0x80B2D6 ? GEN_ROW_80_B2D6 : GEN_ROW_80_B431;
    g_host_result = kit_jsl(cpu, 0x80BB45, g_host_target, row);
  }
  KIT_GO(g_host_result);
  return kit_return(cpu, &f, 2, 0x80BB49);
}
}  // namespace

uint32_t bank_80_AB34_M0X0(CpuState* cpu) { return ab34(cpu); }
uint32_t bank_80_AB34_M0X1(CpuState* cpu) { return ab34(cpu); }
uint32_t bank_80_AB34_M1X0(CpuState* cpu) { return ab34(cpu); }
uint32_t bank_80_AB34_M1X1(CpuState* cpu) { return ab34(cpu); }
uint32_t bank_80_C290_M0X0(CpuState* cpu) { return c290(cpu, "M0X0"); }
uint32_t bank_80_C290_M0X1(CpuState* cpu) { return c290(cpu, "M0X1"); }
uint32_t bank_80_C290_M1X0(CpuState* cpu) { return c290(cpu, "M1X0"); }
uint32_t bank_80_C290_M1X1(CpuState* cpu) { return c290(cpu, "M1X1"); }
uint32_t bank_80_CA93_M1X1(CpuState* cpu) {
  g_object_pass++;
  return back(cpu, 2, 0);
}
uint32_t bank_82_8BB4_M0X0(CpuState* cpu) { return bb4(cpu); }
uint32_t bank_82_8BB4_M0X1(CpuState* cpu) { return bb4(cpu); }
uint32_t bank_82_8BB4_M1X0(CpuState* cpu) { return bb4(cpu); }
uint32_t bank_82_8BB4_M1X1(CpuState* cpu) { return bb4(cpu); }
uint32_t bank_81_C1AE_M0X0(CpuState* cpu) { return c1ae(cpu); }
uint32_t bank_81_C1AE_M0X1(CpuState* cpu) { return c1ae(cpu); }
uint32_t bank_81_C1AE_M1X0(CpuState* cpu) { return c1ae(cpu); }
uint32_t bank_81_C1AE_M1X1(CpuState* cpu) { return c1ae(cpu); }
uint32_t bank_80_BB45_M0X0(CpuState* cpu) { return host(cpu); }
uint32_t bank_80_BB45_M0X1(CpuState* cpu) { return host(cpu); }
uint32_t bank_80_BB45_M1X0(CpuState* cpu) { return host(cpu); }
uint32_t bank_80_BB45_M1X1(CpuState* cpu) { return host(cpu); }

namespace {
using TwinDoubles = RoadFixture;

std::vector<uint16_t> routines(const RoadEnd& e) {
  std::vector<uint16_t> out;
  for (int i = 0; i < log_count(e); ++i) out.push_back(log_entry(e, i).routine);
  return out;
}

TEST_F(TwinDoubles, RaceCallsByTheWidthsTheCalleesLeave) {
  for (bool clear : {false, true}) {
    g_clear_x = clear;
    g_object_pass = 0;
    g_c290_as.clear();
    // The object pass's plain path at both index widths (its 16-bit decoding reads $0950 + S).
    Call c{clear ? "$80:A9C1, X cleared by $AB34" : "$80:A9C1", 0x80A9C1, false, 1, 1, 0, 0, 0, 0, 0x80, [] {
             w16(0x0CE0, 0);
             w16(0x0D, 0);
             for (uint32_t a = 0x1840; a < 0x1860; ++a) g_ram[a] = 0;
             g_ram[0x01DE] = g_ram[0x01DF] = 0;
             g_ram[0xA8] = 0;
             g_ram[0x84] = g_ram[0x7D] = g_ram[0xAC] = 0;
           }};
    c.s = 0x0F02;
    const RoadEnd e = run(entry(c), true);
    EXPECT_TRUE(e.done) << c.what;
    EXPECT_TRUE(road_body_run(0x80A9C1) == bank_80_A9C1_M1X1) << c.what;
    // A later call takes the variant of the widths the first callee left.
    EXPECT_EQ(g_c290_as, clear ? "M1X0" : "M1X1") << c.what;
    // $80:CA93 has its body for M1X1 only: with X clear the interpreter runs the image's pass,
    // whose first call $CE1F sees the return bytes of the JSR at $AA1E under its own.
    EXPECT_EQ(g_object_pass, clear ? 0 : 1) << c.what;
    const std::vector<uint16_t> log = routines(e);
    const auto pass = std::find(log.begin(), log.end(), 0xCE1F);
    EXPECT_EQ(pass != log.end(), clear) << c.what;
    if (pass != log.end()) {
      const LogEntry l = log_entry(e, (int)(pass - log.begin()));
      EXPECT_EQ(l.stacked[2], 0x20) << c.what;  // $AA20, the JSR's last byte
    }
    // The rider loop ran its eight passes with the 16-bit DEX too.
    EXPECT_EQ(std::count(log.begin(), log.end(), 0xC057), 8) << c.what;
  }
  g_clear_x = false;
}

TEST_F(TwinDoubles, LastStepWithMClearCallsTheCourseLoaderThroughTheInterpreter) {
  for (bool clear : {false, true}) {
    g_clear_m = clear;
    const Call c{clear ? "$80:F266, M cleared by $82:8BB4" : "$80:F266", 0x80F266, false, 1, 1, 0, 0x55, 0, 0, 0x80,
                 [] { g_ram[0x75] = 0; }};
    const RoadEnd e = run(entry(c), true);
    EXPECT_TRUE(e.done) << c.what;
    EXPECT_TRUE(road_body_run(0x80F266) == bank_80_F266_M1X1) << c.what;
    // $81:A0F4 (the image's stand-in, in the interpreter either way here) with the return
    // address PB:$F2CD, then $F3DD from $F2CE, then the step's RTS.
    ASSERT_EQ(routines(e), (std::vector<uint16_t>{0xA0F4, 0xF3DD})) << c.what;
    EXPECT_EQ(log_entry(e, 0).stacked[0], 0xCD) << c.what;
    EXPECT_EQ(log_entry(e, 0).stacked[1], 0xF2) << c.what;
    EXPECT_EQ(log_entry(e, 0).stacked[2], 0x80) << c.what;
    EXPECT_EQ(log_entry(e, 1).stacked[0], 0xD0) << c.what;
    EXPECT_EQ(e.ram[0x75], 1) << c.what;
    EXPECT_EQ(e.flags[6], clear ? 0 : 1) << c.what;
    EXPECT_EQ(e.pb, 0x80) << c.what;
    EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << c.what;
  }
  g_clear_m = false;
}

TEST_F(TwinDoubles, Bank81VeneerLeavesPbAtTheCalleesBankOnlyOnAYield) {
  for (bool yield : {false, true}) {
    g_yield = yield;
    const std::string what = yield ? "$80:B7EC, callee yields" : "$80:B7EC";
    const RoadEnd e = both(this, {what, 0x80B7EC, false, 1, 1, 0x1234, 0x56, 0x78, 0, 0x80}, bank_80_B7EC_M1X1);
    EXPECT_EQ(log_count(e), 1) << what;
    EXPECT_EQ(e.pb, 0x80) << what;
    // With the yield the interpreter resumed at the callee in bank $81 and ran the veneer's RTS
    // itself.
    const bool resumed = std::find(resumes.begin(), resumes.end(), 0x81C1AEu) != resumes.end();
    EXPECT_EQ(resumed, yield) << what;
  }
  g_yield = false;
  // A callee whose RTS returns past the veneer, to the veneer's translated caller: the veneer
  // takes PB back to $80 before it passes the count on, and its caller goes on there (were PB
  // left at $81, the caller's RTS would land in bank $81).
  g_past = true;
  g_host_target = 0x80B7EC;
  g_host_result = 0xFFFF;
  const RoadEnd e = run(entry({"$80:B7EC past", 0x80BB45, false, 1, 1, 0, 0, 0, 0, 0x80}), true);
  g_past = false;
  EXPECT_TRUE(e.done);
  EXPECT_EQ(g_host_result, kKitGoOn);
  EXPECT_EQ(e.pb, 0x80);
  EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
}

TEST_F(TwinDoubles, LongVeneersReturnZeroToATranslatedCaller) {
  for (uint32_t target : {0x80B2D6u, 0x80B431u}) {
    for (uint8_t x : {0, 1}) {
      g_host_target = target;
      g_host_result = 0xFFFF;
      const std::string what = "JSL $" + std::to_string(target) + " X" + std::to_string(x);
      const RoadEnd e = run(entry({what, 0x80BB45, false, 1, x, 0, 0, 0, 0, 0x80}), true);
      EXPECT_TRUE(e.done) << what;
      // The veneer's 0: the caller goes on at its return point.
      EXPECT_EQ(g_host_result, kKitGoOn) << what;
      ASSERT_EQ(log_count(e), 1) << what;
      EXPECT_EQ(log_entry(e, 0).routine, target == 0x80B2D6 ? 0xB2DE : 0xB435) << what;
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << what;
      EXPECT_EQ(e.pb, 0x80) << what;
    }
  }
}
}  // namespace
