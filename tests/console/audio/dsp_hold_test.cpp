// The S-DSP held back across runs (apu_dsp_hold) against a unit that brings it up to date at the
// end of every run: the sample count the port journal takes at an event must not tell them apart.
// The journal reads the count with the S-DSP brought to the latest run's end
// (apu_dsp_sync_to_run_end), which is where the unit without the hold has it: a port read does
// not bring the S-DSP forward, so a read a sample or more into a run finds the samples of the run
// so far not yet made.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "apu_test_util.h"

namespace {

// The samples one unit has made, and its port reads as the journal takes them: a read is an
// event when its value differs from the port's previous read, stamped with the sample count.
struct Journal {
  ApuState* apu = nullptr;
  uint64_t samples = 0;
  uint8_t last[4] = {0, 0, 0, 0};
  std::vector<std::tuple<int, uint8_t, uint64_t>> events;
};
Journal* g_journal = nullptr;

void count_sample(int16_t, int16_t, bool, uint32_t) {
  if (g_journal) g_journal->samples++;
}

void journal_read(int port, uint8_t value) {
  Journal* j = g_journal;
  if (!j || j->last[port & 3] == value) return;
  j->last[port & 3] = value;
  apu_dsp_sync_to_run_end(j->apu);
  j->events.push_back({port, value, j->samples});
}

ApuState* make_unit() {
  ApuState* apu = apu_create();
  apu->sound_generator->per_clock = 1;
  apu->dsp_per_clock = 1;
  apu_reset(apu);
  return apu;
}

// A program that reads port 0 every 40 to 50 ticks and writes nothing (a write brings the S-DSP
// to its own cycle), against port values changed between runs of 1 to 300 ticks: reads land at
// every distance from the run's start, past one sample boundary or several.
TEST(DspHold, PortReadsMidRunTakeTheSampleCountOfTheRunsStart) {
  const ApuJournalHooks hooks = {nullptr, journal_read, nullptr, nullptr, count_sample, nullptr};
  apu_set_journal_hooks(&hooks);
  const std::vector<uint8_t> program = {
      0x8D, 0x08,  // 0200 mov y,#8
      0xFE, 0xFE,  // 0202 dbnz y,$0202
      0xE4, 0xF4,  // 0204 mov a,$F4
      0x2F, 0xF8,  // 0206 bra $0200
  };
  Journal held, plain;
  held.apu = make_unit();
  plain.apu = make_unit();
  for (Journal* j : {&held, &plain}) apu_test_start(j->apu, 0x0200, program);
  apu_dsp_hold(held.apu);
  ASSERT_TRUE(held.apu->dsp_held) << "the hold is switched off";
  uint32_t seed = 12345;
  for (int run = 0; run < 400; run++) {
    seed = seed * 1103515245u + 12345u;
    const uint64_t n = 1 + (seed >> 8) % 300;
    for (Journal* j : {&held, &plain}) {
      apu_write_port(j->apu, 0, (uint8_t)run);
      g_journal = j;
      apu_run(j->apu, n);
      g_journal = nullptr;
    }
  }
  EXPECT_GT(plain.events.size(), 300u);
  EXPECT_EQ(held.events, plain.events);
  // Released, the held unit has made every sample the other made.
  g_journal = &held;
  apu_dsp_release(held.apu);
  g_journal = nullptr;
  apu_set_journal_hooks(nullptr);
  EXPECT_EQ(held.samples, plain.samples);
  apu_destroy(held.apu);
  apu_destroy(plain.apu);
}

}  // namespace
