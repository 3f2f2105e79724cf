// With the continuous guest clock (the desktop host's setting; once on, on for the process, so
// this program runs alone) and the sound unit's guest mapping in place, the sound unit follows
// the master clock by itself: the interpreter's catch-up only notes the master clock and buys no
// budget, so no sound-unit time is bought twice. Before the mapping exists the budget drives it.
#include <string>
#include <vector>

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "frame_fixture.h"
#include "runtime/apu_glue.h"
#include "runtime/audio_output.h"
#include "runtime/host_glue.h"
#include "runtime/journals.h"

namespace {

using ContinuousClock = FrameFixture;

TEST_F(ContinuousClock, OnceTheGuestMappingExistsTheCatchUpBuysNoBudget) {
  apu_clock_elastic_enable();
  load("sync_echo");
  int frames_to_mapping = 0;
  while (!con->apu->guest_mapping_valid && frames_to_mapping < 30) {
    frame();
    frames_to_mapping++;
  }
  ASSERT_TRUE(con->apu->guest_mapping_valid);
  const uint64_t ticks = g_snes_globals.sound_catch_up_ticks;
  const uint64_t tick = con->apu->tick;
  frames(60);
  EXPECT_EQ(g_snes_globals.sound_catch_up_ticks, ticks);
  // The unit still kept to the guest clock: 17,088 ticks a frame, and the exchanges echo
  // ((i * 7 + 3) << 1 ^ $5A).
  EXPECT_GE(con->apu->tick - tick, 59u * 17088);
  EXPECT_LE(con->apu->tick - tick, 61u * 17088);
  ASSERT_GE(ram16(0x0002), 1);
  EXPECT_NE(ram16(0x0000), 1) << "an exchange echoed the wrong value";
  EXPECT_EQ(g_ram[0x1000], 0x5C);
}

}  // namespace

namespace {

// What a frame leaves, for the comparison below: work RAM, the console stream (sound RAM, the
// S-SMP, the S-DSP and its timers, the console record), the output ring, the port journal's
// events with their sample counts, and the audio statistics as the program installs them.
struct SoundFrame {
  std::vector<uint8_t> wram, stream, sound_out;
  std::vector<uint64_t> journal, stats;
};

std::vector<SoundFrame> run_sound(FrameFixture& t, const char* cart, int count, bool shortcuts) {
  frame_runtime_reset();
  runtime_set_game_info(generic_title_info());
  apu_set_dsp_batch(shortcuts);
  apu_set_parked_sync(shortcuts);
  interp_set_owed_ticks(shortcuts);
  std::vector<SoundFrame> out;
  t.load(cart);
  if (!t.con) return out;
  const ApuSyncLink saved = *runtime_apu_sync_link();
  journals_install();
  uint64_t seen = 0;
  apu_journal_snapshot(0, 0, nullptr, nullptr, &seen);
  std::vector<ApuJournalEntry> events(kApuJournalSize);
  for (int f = 0; f < count; f++) {
    t.frame((uint32_t)(f * 0x135) & 0xFFF);
    SoundFrame d;
    d.wram.assign(g_ram, g_ram + kRamSize);
    d.sound_out.resize(kDspOutputCopySize);
    dsp_capture_output(t.con->apu->sound_generator, d.sound_out.data());
    StateStream counter = state_stream_counter();
    snes_state(t.con, &counter);
    d.stream.resize(counter.position);
    StateStream w = state_stream_memory_writer(d.stream.data(), d.stream.size());
    snes_state(t.con, &w);
    uint64_t first = 0, total = 0;
    const uint32_t n = apu_journal_snapshot(seen, kApuJournalSize, events.data(), &first, &total);
    for (uint32_t i = 0; i < n; i++)
      d.journal.insert(d.journal.end(), {events[i].samples, events[i].kind, events[i].port, events[i].value});
    seen = total;
    const AudioStats& s = g_audio_stats;
    d.stats = {s.produced,     s.dropped,      s.drop_runs,     s.hiwater,       s.produced_cpu,
               s.events,       s.sync_ticks[0], s.sync_ticks[1], s.budget_steps, s.dsp_writes};
    out.push_back(std::move(d));
  }
  *runtime_apu_sync_link() = saved;
  runtime_apu_sync_install();
  audio_output_set_stats_hooks(nullptr);
  apu_set_dsp_batch(true);
  apu_set_parked_sync(true);
  interp_set_owed_ticks(true);
  return out;
}

// With the continuous clock and the statistics installed, as the desktop program runs, the held
// S-DSP, the parked unit's landings and the owed ticks are taken, and every frame ends as
// without them: the machine, the output ring, the port journal and the statistics.
TEST_F(ContinuousClock, SoundShortcutsWithStatisticsEndEveryFrameAsWithout) {
  apu_clock_elastic_enable();
  for (const char* cart : {"frame_cpu", "sync_echo", "desk_sound"}) {
    SCOPED_TRACE(cart);
    const uint64_t parked = apu_parked_syncs(), held = apu_dsp_batched_runs();
    std::vector<SoundFrame> fast = run_sound(*this, cart, 60, true);
    if (std::string(cart) == "frame_cpu") {
      EXPECT_GT(apu_parked_syncs(), parked) << "no parked catch-up was landed";
      EXPECT_GT(apu_dsp_batched_runs(), held) << "no run ended with the S-DSP held";
    }
    std::vector<SoundFrame> plain = run_sound(*this, cart, 60, false);
    ASSERT_EQ(fast.size(), 60u);
    ASSERT_EQ(plain.size(), 60u);
    EXPECT_GT(fast.back().stats[4], 0u) << "no sample was counted as a sync's";
    for (int f = 0; f < 60; f++) {
      SCOPED_TRACE(f);
      EXPECT_TRUE(fast[f].wram == plain[f].wram);
      EXPECT_TRUE(fast[f].sound_out == plain[f].sound_out);
      EXPECT_TRUE(fast[f].journal == plain[f].journal);
      EXPECT_EQ(fast[f].stats, plain[f].stats);
      ASSERT_TRUE(fast[f].stream == plain[f].stream);
    }
  }
}

}  // namespace
