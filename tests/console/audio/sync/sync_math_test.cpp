// Frame-boundary and stamp arithmetic of the synchronisation, and the budget's growth rules,
// with the CPU side's clocks and the host clock driven by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "sync_harness.h"

namespace {

uint64_t g_master = 0;
uint32_t g_frame = 0;
uint64_t g_touch = 0;
uint64_t g_now = 0;
bool g_continuous = false;

bool continuous() { return g_continuous; }
uint64_t now_ms() { return g_now; }

struct SyncMath : ::testing::Test {
  ApuState* apu = nullptr;
  void SetUp() override {
    sync_reset_globals(false);
    g_master = g_touch = g_now = 0;
    g_frame = 0;
    g_continuous = false;
    ApuSyncLink link{};
    link.master_clock = &g_master;
    link.frame_counter = &g_frame;
    link.touch_count = &g_touch;
    link.continuous_clock = continuous;
    link.now_ms = now_ms;
    apu_sync_set_link(&link);
    apu = apu_create();
    apu_reset(apu);
  }
  void TearDown() override {
    apu_destroy(apu);
    apu_sync_set_link(nullptr);
    sync_reset_globals(false);
  }
};

uint64_t convert(uint64_t b) { return (b / 21477270) * 2050560 + ((b % 21477270) * 2050560) / 21477270; }

TEST_F(SyncMath, ContinuousBoundaryAdvancesAtLeastOneFrame) {
  g_continuous = true;
  const struct {
    uint64_t frame_cycles;
    uint64_t advance;
  } cases[] = {
      {100000, 17088},                     // a short frame still moves a whole frame on
      {357368, 17088},
      {357368 * 3 / 2, 17088 * 3 / 2},     // a long one by its elapsed share
      {400000, 400000ull * 17088 / 357368},
  };
  uint64_t base = 0;
  for (const auto& c : cases) {
    apu_sync_frame_start();
    g_master += c.frame_cycles;
    g_frame++;
    apu_sync_frame_boundary(nullptr);
    EXPECT_EQ(g_apu_sync.last_frame_advance, c.advance) << c.frame_cycles;
    base += c.advance;
    EXPECT_EQ(g_apu_sync.boundary_guest_time, base);
  }
  EXPECT_DOUBLE_EQ(apu_frame_tick_ratio(), (double)cases[3].advance / 17088.0);
}

TEST_F(SyncMath, GuestClockFromFrameAndShare) {
  g_frame = 5;
  g_master = 1000000;
  apu_sync_frame_start();
  const struct {
    uint64_t into;
    uint64_t expect;
  } cases[] = {
      {0, 5 * 17088},
      {357368 / 2, 5 * 17088 + 8544},
      {357367, 5 * 17088 + 357367ull * 17088 / 357368},
      {900000, 5 * 17088 + 357367ull * 17088 / 357368},  // an overlong frame stops at its end
  };
  for (const auto& c : cases) {
    g_master = 1000000 + c.into;
    EXPECT_EQ(apu_guest_clock(), c.expect) << c.into;
  }
  g_continuous = true;  // continuous: from the frame's base, no cap
  g_master = 1000000 + 900000;
  EXPECT_EQ(apu_guest_clock(), 900000ull * 17088 / 357368);
}

TEST_F(SyncMath, MasterClockWriteLandsJustAfterTheRead) {
  for (uint64_t m : {0ull, 1ull, 21477269ull, 21477270ull, 123456789ull}) {
    apu->tick = convert(m) / 2;  // the unit stands where a read at m syncs to: no re-basing
    g_apu_sync.drift = 0;
    g_master = m;
    uint64_t read = apu_port_clock_target(apu);
    uint64_t write = apu_master_write_stamp(apu, 0x2140);
    EXPECT_EQ(read, convert(m) / 2) << m;
    EXPECT_EQ(write, (convert(m + 4) + 3) / 2) << m;
    EXPECT_GE(write - read, 1u);
    EXPECT_LE(write - read, 2u);
  }
}

TEST_F(SyncMath, FarTargetsRebaseTheDrift) {
  g_master = 21477270;  // 1,025,280 ticks of console time
  apu->tick = 2000000;  // the unit is far ahead (a state load)
  EXPECT_EQ(apu_port_clock_target(apu), 2000000u);
  EXPECT_EQ(g_apu_sync.drift, 1025280 - 2000000);
  g_master += 21477270 / 1025280 * 100;  // later targets follow from there
  uint64_t t = apu_port_clock_target(apu);
  EXPECT_GT(t, 2000000u);
  EXPECT_LT(t, 2000000u + 200);
  apu->tick = 0;  // far behind: more than 4,194,304 ahead also re-bases
  g_master = 21477270ull * 10;
  EXPECT_EQ(apu_port_clock_target(apu), 0u);
}

TEST_F(SyncMath, BudgetGrowsFromTouchesAndAStalledConsumer) {
  double budget = 0;
  g_touch = 256 * 7;  // seven native port accesses
  g_now = 100;
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 7 * 256.0 * 2 / 7);  // no previous update yet: no allowance
  budget = 0;
  g_now = 110;  // the consumer never moved: 1,024 ticks a millisecond
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 10 * 1024.0);
  budget = 0;
  g_now = 1110;  // at most 32 ms worth per update
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 32768.0);
  // A consumer that moved within the last 250 ms stops the allowance.
  apu->sound_generator->read = 10;
  budget = 0;
  g_now = 1120;
  apu_budget_update(apu, &budget);
  g_now = 1369;
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 0.0);
  g_now = 1370;  // 250 ms without a move: stalled again
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 1024.0);
}

TEST_F(SyncMath, TouchFactorFromTheEnvironment) {
  setenv("QUARTZLINE_APU_TOUCH_CYCLES", "512", 1);
  env_cache_clear_for_tests();
  apu_sync_settings_reload();
  double budget = 0;
  g_touch = 256;
  apu_budget_update(apu, &budget);
  EXPECT_DOUBLE_EQ(budget, 512.0 * 2 / 7);
  unsetenv("QUARTZLINE_APU_TOUCH_CYCLES");
  env_cache_clear_for_tests();
}

TEST_F(SyncMath, ModesAndWhereAWriteLands) {
  double budget = 0;
  // Budget mode: the write reaches the port at once, after the budget update.
  EXPECT_EQ(apu_sync_mode(), kApuSyncBudget);
  EXPECT_TRUE(apu_port_write_prepare(apu, &budget));
  apu_port_write_land(apu, 0x2141, 0x42);
  EXPECT_EQ(apu->cpu_to_apu[1], 0x42);
  EXPECT_EQ(apu_pending_port_writes(apu), 0u);
  // Guest clock: queued at the guest time.
  apu_sync_frame_start();
  EXPECT_EQ(apu_sync_mode(), kApuSyncGuest);
  EXPECT_FALSE(apu_port_write_prepare(apu, &budget));
  apu_port_write_land(apu, 0x2142, 0x43);
  EXPECT_EQ(apu_pending_port_writes(apu), 1u);
  EXPECT_EQ(apu->cpu_to_apu[2], 0);
  // A sync at a later guest time runs the unit up to it and the write lands.
  g_master += 357368 / 4;
  EXPECT_FALSE(apu_sync_port(apu, &budget, 0x2140));
  EXPECT_EQ(apu->cpu_to_apu[2], 0x43);
  // Up to it, or short of it by less than an instruction where the boot program's next port
  // access would fall past it.
  const uint64_t goal = 357368ull / 4 * 17088 / 357368;
  EXPECT_LE(apu->tick, goal);
  EXPECT_GT(apu->tick + 16, goal);
  EXPECT_EQ(g_apu_sync.timeouts, 0u);
  // The clock reset goes back to budget mode.
  apu_sync_clocks_reset();
  EXPECT_EQ(apu_sync_mode(), kApuSyncBudget);
}

}  // namespace
