// The quiescence check against a plain reference: a ring of the last 64 states searched slot by
// slot for the earliest live sighting. Long pseudo-random runs over a small state space (so
// that states repeat, with and without the bus counts moving, with progress resetting the step
// count) must give the same answer at every step.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/lle_cpu.h"
#include "runtime/interp_bus.h"
#include "runtime/wait_loops.h"

namespace {

struct RefEntry {
  bool used;
  uint16_t a, x, y, sp, pc, dp;
  uint8_t pb, db, flags[9];
  uint64_t writes, reads, stamp;
  uint32_t repeat;
};

struct RefRing {
  RefEntry e[64];
};

bool ref_same(const RefEntry& r, const LleCpu& c, uint64_t writes, uint64_t reads) {
  const uint8_t f[9] = {c.c, c.z, c.v, c.n, c.i, c.d, c.mf, c.xf, c.e};
  return r.a == c.a && r.x == c.x && r.y == c.y && r.sp == c.sp && r.pc == c.pc && r.dp == c.dp && r.pb == c.pb &&
         r.db == c.db && std::memcmp(r.flags, f, 9) == 0 && r.writes == writes && r.reads == reads;
}

bool ref_check(RefRing* ring, const LleCpu& c, uint64_t ssp) {
  const uint64_t writes = g_interp_bus.bus_write_count, reads = g_interp_bus.volatile_read_count;
  uint32_t repeat = 0;
  for (const RefEntry& r : ring->e) {
    if (!r.used || r.stamp == 0 || ssp - r.stamp > 256 || !ref_same(r, c, writes, reads)) continue;
    repeat = r.repeat + 1;
    break;
  }
  if (repeat >= 2) return true;
  RefEntry& d = ring->e[ssp % 64];
  d.used = true;
  d.a = c.a, d.x = c.x, d.y = c.y, d.sp = c.sp, d.pc = c.pc, d.dp = c.dp, d.pb = c.pb, d.db = c.db;
  const uint8_t f[9] = {c.c, c.z, c.v, c.n, c.i, c.d, c.mf, c.xf, c.e};
  std::memcpy(d.flags, f, 9);
  d.writes = writes;
  d.reads = reads;
  d.stamp = ssp;
  d.repeat = repeat;
  return false;
}

uint32_t next(uint64_t* s) {
  *s = *s * 6364136223846793005ull + 1442695040888963407ull;
  return (uint32_t)(*s >> 33);
}

TEST(Quiescence, MatchesTheReferenceRing) {
  for (uint64_t seed = 1; seed <= 40; seed++) {
    interp_bus_reset_for_tests();
    QuiescentRing ring;
    quiescent_reset(&ring);
    RefRing ref;
    std::memset(&ref, 0, sizeof ref);
    LleCpu c;
    std::memset(&c, 0, sizeof c);
    uint64_t s = seed, ssp = 0;
    int fired = 0;
    // Few distinct states: loops of a handful of addresses and register values.
    const uint32_t spread = 2 + seed % 7;
    for (int step = 0; step < 20000; step++) {
      c.pc = (uint16_t)(0x8000 + next(&s) % spread);
      c.pb = (uint8_t)(next(&s) % 64 == 0 ? 0x81 : 0x80);
      c.a = (uint16_t)(next(&s) % (seed % 3 + 1));
      c.c = (uint8_t)(next(&s) % 2);
      c.x = (uint16_t)(next(&s) % 97 == 0 ? 1 : 0);
      uint32_t r = next(&s) % 100;
      if (r < 2) g_interp_bus.bus_write_count++;
      else if (r < 4) g_interp_bus.volatile_read_count++;
      bool want = ref_check(&ref, c, ssp);
      bool got = quiescent_check(&ring, &c, ssp);
      ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
      if (got) {
        fired++;
        // A fired check ends a slice: a new run starts with fresh rings.
        quiescent_reset(&ring);
        std::memset(&ref, 0, sizeof ref);
        ssp = 0;
        continue;
      }
      ssp = next(&s) % 50 == 0 ? 1 : ssp + 1;  // progress restarts the count, as in a slice
    }
    EXPECT_GT(fired, 0) << "seed " << seed;
  }
  interp_bus_reset_for_tests();
}

}  // namespace
