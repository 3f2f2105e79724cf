// Start after the credits, from the runner's jump to the after-end handler on: the handler runs on
// into $80:9F17, whose wrappers fill their slots in this table with the port's own credits exit
// (a restart requested, M set, the caller's two return bytes dropped, 9 cycles). A table of
// cases, not a comparison: the game's own code from $9F17 is never run.
#include "gen_entries.h"
#include "port/game_hooks.h"
#include "runtime/call_stack.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
// The exit's wrappers entered, and S as each was entered (the call stack's push hook).
std::vector<std::pair<std::string, uint16_t>> g_exit_entries;
void note_entry(const char* name, int) {
  if (std::string(name).find("_9F17_") != std::string::npos) g_exit_entries.push_back({name, g_cpu.S});
}
}  // namespace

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
    g_exit_entries.clear();
    restart_request = 0;
    auto* kept = call_stack_wlog_push_hook;
    call_stack_wlog_push_hook = note_entry;
    const RoadEnd e = run(entry(credits_over(r.what, r.pressed, r.wait)), true);
    call_stack_wlog_push_hook = kept;
    EXPECT_TRUE(e.done) << r.what;
    EXPECT_TRUE(road_body_run(0x8085A9) == bank_80_85A9_M1X1) << r.what;
    EXPECT_EQ(g_exit_entries.size(), r.exits ? 1u : 0u) << r.what;
    EXPECT_EQ(restart_request, r.exits ? 1 : 0) << r.what;
    if (r.exits) {
      // The wrapper of the widths at $9F17 (M clear since $9EF1, X set); the exit found the main
      // loop's return bytes on top, passed down the chain with no RTS of the handler's, and
      // dropped them.
      ASSERT_EQ(g_exit_entries.size(), 1u) << r.what;
      EXPECT_EQ(g_exit_entries[0].first, "bank_80_9F17_M0X1") << r.what;
      EXPECT_EQ(g_exit_entries[0].second, kEntryS) << r.what;
    }
    // M set by the exit or by the SEP before the handler's RTS; the caller's WAI reached with S
    // as before its call.
    EXPECT_EQ(e.flags[6], 1) << r.what;
    EXPECT_EQ(e.s, kEntryS + 2) << r.what;
    EXPECT_EQ(r16(e, 0xA6), 0x0780) << r.what;
  }
}
}  // namespace
