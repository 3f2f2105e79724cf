// The bank-$81 veneer $00:B7EC with a native callee at $81:C1AE that yields: the yield travels out
// through the veneer, which leaves PB at $81 and performs no RTS of its own; the interpreter
// resumes at $81:C1AE and finishes as the straight run does. The callee's four variants here are
// test doubles filled into this table only; with `yield` off they do what an empty slot does.
#include <algorithm>

#include "gen_entries.h"
#include "runtime/interp_fallback.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
bool g_yield = false;

uint32_t c1ae_double(CpuState* cpu) {
  if (!g_yield) return interp_call(cpu, 0x81C1AE, 0x00B7EC, 3, nullptr);
  call_stack_push("bank_81_C1AE (test double)");
  return kit_yield(cpu, 0xC1AE);
}
}  // namespace

uint32_t bank_81_C1AE_M0X0(CpuState* cpu) { return c1ae_double(cpu); }
uint32_t bank_81_C1AE_M0X1(CpuState* cpu) { return c1ae_double(cpu); }
uint32_t bank_81_C1AE_M1X0(CpuState* cpu) { return c1ae_double(cpu); }
uint32_t bank_81_C1AE_M1X1(CpuState* cpu) { return c1ae_double(cpu); }

namespace {
using CalleeYield = RoadFixture;

TEST_F(CalleeYield, TheVeneerLeavesPbAtTheCalleesBankAndNoRts) {
  const struct {
    uint8_t m, x;
    RecompFunc body;
  } kWidths[] = {{0, 0, sub_80B7EC_M0X0}, {1, 0, sub_80B7EC_M1X0}, {1, 1, sub_80B7EC_M1X1}};
  for (const auto& w : kWidths) {
    const std::string name = "$B7EC M" + std::to_string(w.m) + "X" + std::to_string(w.x);
    for (bool yield : {false, true}) {
      g_yield = yield;
      const RoadEnd e = both(this, {name + (yield ? " callee yields" : ""), 0x00B7EC, false, w.m, w.x, 0x1234, 0x56, 0x78},
                             w.body);
      // The stand-in ran once either way, in the interpreter, and the veneer's RTS returned.
      EXPECT_EQ(log_count(e), 1) << name;
      EXPECT_EQ(e.pb, 0x00) << name;
      // With the yield the interpreter resumed at the callee in bank $81: the veneer restored
      // no PB.
      const bool resumed = std::find(resumes.begin(), resumes.end(), 0x81C1AEu) != resumes.end();
      EXPECT_EQ(resumed, yield) << name;
    }
  }
  g_yield = false;
}
}  // namespace
