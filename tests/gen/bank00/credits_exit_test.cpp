// The after-end handler's hand-over to the credits exit at $00:9F17, whose wrappers fill their
// slots in this table with a recording stand-in for the port's delegate: it does what the port's
// credits exit does to the CPU record (a restart requested, M set, the caller's two return bytes
// dropped, 9 cycles) and notes which wrapper called it. A table of cases, not a comparison: the
// game's own code from $9F17 is never run.
#include "gen_entries.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
int g_exits = 0;
std::string g_exit_wrapper;
bool g_restart = false;
}  // namespace

uint32_t port_credits_exit(CpuState* cpu) {
  g_exits++;
  g_exit_wrapper = last_recomp_func ? last_recomp_func : "";
  g_restart = true;
  cpu_pack_p(cpu);
  cpu->P |= 0x20;
  cpu_unpack_p(cpu);
  cpu->S = (uint16_t)(cpu->S + 2);
  kit_charge(cpu, 9);
  return 0;
}

namespace {
using CreditsExit = RoadFixture;

Call frame(const std::string& what, uint8_t x, uint8_t pressed) {
  return {what, 0x009E9F, false, 1, x, 0x3344, 0x1234, 0x0056, 0, 0x00, [pressed] {
            g_ram[0x88] = 0;
            g_ram[0x63] = 1;
            w16(0xA6, 0x0780);
            w16(0xC1, 1);
            w16(0x8A, 0);
            w16(0x21, pressed);
          }};
}

TEST_F(CreditsExit, StartAfterTheWaitLeavesThroughTheCreditsExit) {
  const struct {
    uint8_t x;
    const char* wrapper;
  } kRows[] = {{1, "CreditsExit_M0X1"}, {0, "CreditsExit_M0X0"}};
  for (const auto& r : kRows) {
    for (uint8_t pressed : {0x10, 0x00}) {
      const std::string what = std::string(r.wrapper) + (pressed ? ", Start" : ", no Start");
      g_exits = 0;
      g_exit_wrapper.clear();
      g_restart = false;
      const RoadEnd e = run(entry(frame(what, r.x, pressed)), true);
      EXPECT_TRUE(e.done) << what;
      EXPECT_TRUE(road_body_run(0x009E9F) == (r.x ? Mode12_AfterEnd_M1X1 : Mode12_AfterEnd_M1X0)) << what;
      if (pressed) {
        // The wrapper of the widths the handler holds at $9F17 (M clear, X as entered) ran the
        // port's exit once; the handler's return bytes went with it, and M is set.
        EXPECT_EQ(g_exits, 1) << what;
        EXPECT_EQ(g_exit_wrapper, r.wrapper) << what;
        EXPECT_TRUE(g_restart) << what;
        EXPECT_EQ(e.flags[6], 1) << what;
      } else {
        // The RTS at $9F42: no exit, M set by the SEP before it.
        EXPECT_EQ(g_exits, 0) << what;
        EXPECT_FALSE(g_restart) << what;
        EXPECT_EQ(e.flags[6], 1) << what;
      }
      // Either way the caller's WAI is reached with S as before its JSR.
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << what;
    }
  }
}
}  // namespace
