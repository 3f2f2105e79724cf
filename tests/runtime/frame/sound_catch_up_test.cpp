// The interpreter owes the sound unit its budget ticks between port accesses and runs them at
// the next point anything could see the unit; switched off (interp_set_owed_ticks) it runs them
// at every flush instead. Both ways must end in the same machine: work RAM, the registers and
// clocks, and the whole console stream (sound RAM, the S-SMP, the S-DSP and its timers, the
// console record) after every frame, and the synchronisation statistics hook must be told the
// same runs (their ticks and samples) either way.
#include <cstdint>

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "frame_fixture.h"
#include "runtime/apu_glue.h"
#include "runtime/interp_bus.h"

namespace {

uint64_t g_sync_ticks = 0, g_sync_samples = 0;
void count_syncs(int, uint64_t ticks, uint64_t samples) {
  g_sync_ticks += ticks;
  g_sync_samples += samples;
}

struct FrameDigest {
  std::vector<uint8_t> wram;
  std::vector<uint8_t> stream;
  CpuState cpu;
  uint64_t console_clock;
  uint64_t apu_tick;
  uint64_t sync_ticks, sync_samples;
};

struct SoundCatchUp : FrameFixture {
  std::vector<FrameDigest> run(const char* cart, int count, bool every_flush) {
    frame_runtime_reset();
    interp_set_owed_ticks(!every_flush);
    g_sync_ticks = g_sync_samples = 0;
    runtime_apu_sync_link()->sync_stats_add = count_syncs;
    std::vector<FrameDigest> out;
    load(cart);
    if (!con) return out;
    for (int f = 0; f < count; f++) {
      frame((uint32_t)(f * 0x135) & 0xFFF);
      FrameDigest d;
      d.wram.assign(g_ram, g_ram + kRamSize);
      d.cpu = g_cpu;
      d.cpu.ram = nullptr;
      d.console_clock = con->clock;
      d.apu_tick = con->apu ? con->apu->tick : 0;
      d.sync_ticks = g_sync_ticks;
      d.sync_samples = g_sync_samples;
      StateStream counter = state_stream_counter();
      snes_state(con, &counter);
      d.stream.resize(counter.position);
      StateStream w = state_stream_memory_writer(d.stream.data(), d.stream.size());
      snes_state(con, &w);
      EXPECT_FALSE(w.failed);
      out.push_back(std::move(d));
    }
    runtime_apu_sync_link()->sync_stats_add = nullptr;
    runtime_apu_sync_install();
    interp_set_owed_ticks(true);
    return out;
  }

  void compare(const char* cart, int count) {
    const uint64_t owing = interp_owing_notes();
    std::vector<FrameDigest> owed = run(cart, count, false);
    EXPECT_GT(interp_owing_notes(), owing) << "no ticks were ever owed";
    std::vector<FrameDigest> each = run(cart, count, true);
    ASSERT_FALSE(each.empty());
    EXPECT_GT(each.back().sync_samples, 0u) << "the hook never saw a sync make samples";
    ASSERT_EQ(owed.size(), (size_t)count);
    ASSERT_EQ(each.size(), (size_t)count);
    for (int f = 0; f < count; f++) {
      SCOPED_TRACE(f);
      EXPECT_EQ(owed[f].apu_tick, each[f].apu_tick);
      EXPECT_EQ(owed[f].sync_ticks, each[f].sync_ticks);
      EXPECT_EQ(owed[f].sync_samples, each[f].sync_samples);
      EXPECT_EQ(owed[f].console_clock, each[f].console_clock);
      const CpuState &a = owed[f].cpu, &b = each[f].cpu;
      EXPECT_TRUE(a.A == b.A && a.X == b.X && a.Y == b.Y && a.S == b.S && a.D == b.D && a.DB == b.DB && a.PB == b.PB &&
                  a.P == b.P && a.E == b.E && a.open_bus == b.open_bus);
      EXPECT_EQ(a.cycles, b.cycles);
      EXPECT_EQ(a.master_clock, b.master_clock);
      EXPECT_TRUE(owed[f].wram == each[f].wram);
      ASSERT_TRUE(owed[f].stream == each[f].stream);
    }
  }
};

TEST_F(SoundCatchUp, OwedTicksEndLikeTicksRunAtEveryFlush) {
  compare("frame_cpu", 90);
  compare("sync_echo", 240);
}

}  // namespace
