// The boot set-up at $82:805F and its twin $02:805F (8-bit A and index registers), entered by a
// JSL as the reset code enters it, against the interpreter; its callees run in the interpreter.
#include <set>

#include "road_fixture.h"

namespace {
constexpr uint16_t kStack = 0x1FF0;  // above the cleared $0000-$1E7F, as the reset code has it

RoadEntry boot(uint32_t key, uint16_t d) {
  RoadEntry e{"boot set-up $" + std::to_string(key >> 16) + " D=" + std::to_string(d), key, 1, 1, 0x3344, 0x55, 0x66,
              d, 0x80, 0, {}};
  e.caller = {0x22, (uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), 0xCB};  // JSL; WAI
  e.s = kStack;
  return e;
}

using BootSetup = RoadFixture;

TEST_F(BootSetup, EndsAsInTheInterpreter) {
  for (uint32_t key : {0x82805Fu, 0x02805Fu}) {
    for (uint16_t d : {0x0000, 0x0001}) {
      const RoadEntry k = boot(key, d);
      const RoadEnd interp = run(k, false);
      const RoadEnd body = run(k, true);
      EXPECT_EQ(road_bodies_entered(key), 1) << k.what << ": the body did not run";
      road_expect_same(interp, body, k.what);
    }
  }
}

// What the routine leaves, worked from its description: work RAM zero but for $7E:1E80-$1FFF and
// $7F:FFE0-$FFFF (left as they were, the stack's bytes aside), the list's position word 2 at
// $7F:0000 and the shadow bytes; D and S as the caller had them.
TEST_F(BootSetup, ClearsWorkRamAndSetsTheShadows) {
  const RoadEnd before = run(boot(0x82805F, 0), false);  // for the untouched ranges' pattern
  const RoadEnd e = run(boot(0x82805F, 0), true);
  std::vector<uint8_t> want(before.ram.size(), 0);
  for (uint32_t i = 0x1E80; i < 0x2000; ++i) want[i] = before.ram[i];
  for (uint32_t i = 0x1FFE0; i < 0x20000; ++i) want[i] = before.ram[i];
  want[0x10000] = 0x02;
  want[0x1900] = 0x01;
  want[0x1904] = 0x09;
  want[0x1905] = 0x16;
  want[0x1912] = 0x20;
  want[0x1913] = 0x40;
  want[0x1914] = 0x80;
  for (uint32_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(e.ram[i], want[i]) << "work RAM offset $" << std::hex << i;
    if (HasFailure()) return;
  }
  // The routine's own register writes in order (the fills run past two journal flips, which
  // leave only the writes after them in the journal: those of $82:8180 are gone).
  const std::vector<uint32_t> writes = {
      0x210101, 0x210509, 0x210600, 0x210701, 0x210809, 0x210A00, 0x210919,  // BG mode, tile maps
      0x210B44, 0x210C01, 0x212C16, 0x212D00, 0x212E00, 0x212F00, 0x212300,  // layers, windows
      0x212400, 0x212500, 0x213000, 0x213100, 0x2132E0, 0x213300, 0x420C00,  // colour math, HDMA
  };
  EXPECT_EQ(e.register_writes, writes);
  EXPECT_EQ(e.d, 0);
  EXPECT_EQ(e.s, kStack);
  EXPECT_EQ(e.flags[6], 1);  // M set again
}

// D = $0001: each of the body's three direct-page stores and the fill routine's direct-page read
// of the count (three calls) cost one cycle more; D comes back.
TEST_F(BootSetup, DirectPageOffItsPageCostsSixCyclesMore) {
  const RoadEnd on_page = run(boot(0x82805F, 0), true);
  const RoadEnd off_page = run(boot(0x82805F, 1), true);
  EXPECT_EQ(off_page.cycles - on_page.cycles, 6u);
  EXPECT_EQ(off_page.d, 1);
}

// A deadline swept across the run (every 24 master clocks: the shortest block, a JSL, spans at
// least 48): the body yields at each of its block heads in turn, and the interpreter finishing
// from there ends as the straight run.
TEST_F(BootSetup, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  const RoadEntry k = boot(0x82805F, 0);
  const RoadEnd straight = run(k, false);
  run(k, true);
  const uint64_t last = end_clock;
  std::set<uint32_t> seen;
  for (uint64_t deadline = 1; deadline <= last; deadline += 24) {
    const RoadEnd e = run(k, true, deadline);
    for (uint32_t y : yields) seen.insert(y);
    road_expect_same(straight, e, "deadline " + std::to_string(deadline));
    if (HasFailure()) return;
  }
  for (uint32_t head : {0x82805Fu, 0x828063u, 0x828073u, 0x828081u, 0x82808Fu, 0x828119u})
    EXPECT_TRUE(seen.count(head)) << std::hex << head;
}
}  // namespace
