// Start after the credits, from the runner's jump to the after-end handler on: the handler runs on
// into $80:9F17, whose wrappers fill their slots in this table with a recording stand-in for the
// port's credits exit. It does what the port's exit does to the CPU record (a restart requested,
// M set, the caller's two return bytes dropped, 9 cycles) and notes which wrapper called it. A
// table of cases, not a comparison: the game's own code from $9F17 is never run.
#include "gen_entries.h"
#include "runtime/call_stack.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
int g_exits = 0;
std::string g_exit_wrapper;
int g_restart_request = 0;
uint16_t g_exit_s = 0;
}  // namespace

uint32_t port_credits_exit(CpuState* cpu) {
  g_exits++;
  g_exit_wrapper = last_recomp_func ? last_recomp_func : "";
  g_restart_request = 1;
  g_exit_s = cpu->S;
  cpu_pack_p(cpu);
  cpu->P |= 0x20;
  cpu_unpack_p(cpu);
  cpu->S = (uint16_t)(cpu->S + 2);
  kit_charge(cpu, 9);
  return 0;
}

namespace {
using ModesCreditsExit = RoadFixture;

// The main loop's call of the runner with mode $12 ready, the credits at their end and waited.
Call credits_over(const std::string& what, uint16_t pressed, uint16_t wait) {
  return {what, 0x8085A9, false, 1, 1, 0x3344, 0x0034, 0x0056, 0, 0x80, [pressed, wait] {
            g_ram[0x75] = 1;
            g_ram[0x76] = 0x12;
            g_ram[0x88] = 0;
            g_ram[0x63] = 1;
            w16(0xA6, 0x0780);
            w16(0xC1, 1);
            w16(0x8A, wait);
            w16(0x21, pressed);
          }};
}

TEST_F(ModesCreditsExit, StartAfterTheWaitLeavesThroughTheExit) {
  const struct {
    const char* what;
    uint16_t pressed, wait;
    bool exits;
  } kRows[] = {
      {"Start newly pressed after the wait", 0x0010, 0, true},
      {"no Start", 0x0000, 0, false},
      {"Start during the wait", 0x0010, 1, false},
      {"pad 2's Start", 0x1000, 0, false},
  };
  for (const auto& r : kRows) {
    g_exits = 0;
    g_exit_wrapper.clear();
    g_restart_request = 0;
    const RoadEnd e = run(entry(credits_over(r.what, r.pressed, r.wait)), true);
    EXPECT_TRUE(e.done) << r.what;
    EXPECT_TRUE(road_body_run(0x8085A9) == bank_80_85A9_M1X1) << r.what;
    EXPECT_EQ(g_exits, r.exits ? 1 : 0) << r.what;
    EXPECT_EQ(g_restart_request, r.exits ? 1 : 0) << r.what;
    if (r.exits) {
      // The wrapper of the widths at $9F17 (M clear since $9EF1, X set); the exit found the main
      // loop's return bytes on top, passed down the chain with no RTS of the handler's, and
      // dropped them.
      EXPECT_EQ(g_exit_wrapper, "bank_80_9F17_M0X1") << r.what;
      EXPECT_EQ(g_exit_s, kEntryS) << r.what;
    }
    // M set by the exit or by the SEP before the handler's RTS; the caller's WAI reached with S
    // as before its call.
    EXPECT_EQ(e.flags[6], 1) << r.what;
    EXPECT_EQ(e.s, kEntryS + 2) << r.what;
    EXPECT_EQ(r16(e, 0xA6), 0x0780) << r.what;
  }
}
}  // namespace
