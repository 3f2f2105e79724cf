// Course loading's translated bodies against the interpreter on the game-shaped image's bytes.
// $01:86BD is a lone RTS: after a JSR the ordinary return; after a JSL (as the game's one caller
// names it) the RTS goes on at the return address in the current bank through the entry table's
// jump, S two above the body's entry S and the caller's bank byte left on the stack.
#include <algorithm>

#include "gen_entries.h"
#include "road_fixture.h"
#include "runtime/dispatch.h"

namespace {
using CourseLoad = RoadFixture;

// Whether the dispatch log holds a jump to `to` made at the return site `site`.
bool jumped(uint32_t to, uint32_t site) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  for (uint32_t i = log.total - shown; i < log.total; ++i) {
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    if (ev.pc24 == to && ev.source_pc24 == site) return true;
  }
  return false;
}

TEST_F(CourseLoad, TheLoneRtsReturnsAsTheInterpreter) {
  struct Widths {
    uint8_t m, x;
  };
  for (const Widths w : {Widths{0, 0}, Widths{0, 1}, Widths{1, 0}}) {
    for (bool long_call : {false, true}) {
      const std::string what = std::string(long_call ? "JSL" : "JSR") + " M" + std::to_string(w.m) + " X" +
                               std::to_string(w.x);
      RoadEntry k{what, 0x0186BD, w.m, w.x, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0, nullptr};
      if (long_call) k.caller = {0x22, 0xBD, 0x86, 0x01, 0xCB};  // JSL $01:86BD; WAI at $1F04
      const RoadEnd interp = run(k, false);
      const RoadEnd body = run(k, true);
      EXPECT_EQ(road_bodies_entered(0x0186BD), 1) << what;
      road_expect_same(interp, body, what);
      if (long_call) {
        // Entry S is kEntryS - 1 (three bytes below the caller's S): the RTS leaves S two above
        // it, the caller's bank byte still stacked, and went on at $01:1F04 by a jump.
        EXPECT_EQ(body.s, RoadFixture::kEntryS + 1) << what;
        EXPECT_EQ(body.ram[RoadFixture::kEntryS + 2], 0x01) << what;
        EXPECT_TRUE(jumped(0x011F04, 0x0186BD)) << what;
      } else {
        EXPECT_EQ(body.s, RoadFixture::kEntryS + 2) << what;
        EXPECT_FALSE(jumped(0x011F03, 0x0186BD)) << what;
      }
    }
  }
}
}  // namespace
