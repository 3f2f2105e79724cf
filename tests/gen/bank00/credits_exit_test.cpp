// The after-end handler's hand-over to the credits exit at $00:9F17, whose wrappers fill their
// slots in this table with the port's own exit (a restart requested, M set, the caller's two
// return bytes dropped, 9 cycles). A table of cases, not a comparison: the game's own code from
// $9F17 is never run.
#include "gen_entries.h"
#include "port/game_hooks.h"
#include "runtime/call_stack.h"
#include "service_rig.h"
#include "src/gen/kit/kit.h"

namespace {
// The exit's wrappers entered (the call stack's push hook).
std::vector<std::string> g_exit_wrappers;
void note_entry(const char* name, int) {
  if (std::string(name).rfind("CreditsExit_", 0) == 0) g_exit_wrappers.push_back(name);
}
}  // namespace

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
      g_exit_wrappers.clear();
      restart_request = 0;
      auto* kept = call_stack_wlog_push_hook;
      call_stack_wlog_push_hook = note_entry;
      const RoadEnd e = run(entry(frame(what, r.x, pressed)), true);
      call_stack_wlog_push_hook = kept;
      EXPECT_TRUE(e.done) << what;
      EXPECT_TRUE(road_body_run(0x009E9F) == (r.x ? Mode12_AfterEnd_M1X1 : Mode12_AfterEnd_M1X0)) << what;
      if (pressed) {
        // The wrapper of the widths the handler holds at $9F17 (M clear, X as entered) ran the
        // port's exit once; the handler's return bytes went with it, and M is set.
        ASSERT_EQ(g_exit_wrappers.size(), 1u) << what;
        EXPECT_EQ(g_exit_wrappers[0], r.wrapper) << what;
        EXPECT_EQ(restart_request, 1) << what;
        EXPECT_EQ(e.flags[6], 1) << what;
      } else {
        // The RTS at $9F42: no exit, M set by the SEP before it.
        EXPECT_TRUE(g_exit_wrappers.empty()) << what;
        EXPECT_EQ(restart_request, 0) << what;
        EXPECT_EQ(e.flags[6], 1) << what;
      }
      // Either way the caller's WAI is reached with S as before its JSR.
      EXPECT_EQ(e.s, RoadFixture::kEntryS + 2) << what;
    }
  }
}
}  // namespace
