// The resampler (priming, rate clamp, fades, underruns), the back-pressure wait with a fake
// ring and clock, the resync, the volume scale and the WAV drain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/emulator_lock.h"
#include "console/audio/apu_test_util.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/audio_output.h"
#include "runtime/host_glue.h"
#include "support/test_paths.h"

namespace {

// A ring of known frames: frame j holds (j * 10, -j * 10) modulo the 16-bit range.
DspState* fake_ring() {
  static DspState* d = (DspState*)calloc(1, sizeof(DspState));
  memset(d, 0, sizeof *d);
  return d;
}

void fill(DspState* d, uint32_t frames, int16_t value = 1000) {
  for (uint32_t i = 0; i < frames; i++) {
    int16_t* slot = d->ring[(d->written + i) & (kDspRingFrames - 1)];
    slot[0] = value;
    slot[1] = (int16_t)-value;
  }
  d->written += frames;
}

struct Resampler : ::testing::Test {
  DspState* ring = fake_ring();
  void SetUp() override {
    g_resampler = ResamplerState{1, -1.0, 0.0, 1, 0, 0, 0, 0};
    audio_output_rate_set(32040.0);
  }
  void TearDown() override { audio_output_rate_set(32040.0); }
};

uint32_t g_primings, g_underflows, g_missing;
void on_priming(uint32_t) { g_primings++; }
void on_underflow(uint32_t, uint32_t missing) {
  g_underflows++;
  g_missing = missing;
}

TEST_F(Resampler, PrimesUntil2136FramesThenFadesIn) {
  AudioOutputStatsHooks hooks{on_priming, on_underflow};
  audio_output_set_stats_hooks(&hooks);
  g_primings = 0;
  fill(ring, 2135);
  int16_t block[2 * 128];
  audio_resample(ring, block, 128);
  for (int16_t s : block) EXPECT_EQ(s, 0);
  EXPECT_EQ(g_primings, 1u);
  EXPECT_EQ(dsp_samples_available(ring), 2135u);  // nothing consumed
  fill(ring, 1);
  audio_resample(ring, block, 128);
  EXPECT_EQ(g_primings, 1u);
  for (int i = 0; i < 128; i++) {
    int g = i < 64 ? i : 64;
    EXPECT_EQ(block[2 * i], 1000 * g / 64) << i;
    EXPECT_EQ(block[2 * i + 1], -1000 * g / 64) << i;
  }
  EXPECT_EQ(dsp_samples_available(ring), 2136u - 128u);  // one frame a frame at 32,040 Hz
  audio_output_set_stats_hooks(nullptr);
}

TEST_F(Resampler, RateFollowsTheFillWithinItsClamp) {
  const struct {
    uint32_t waiting;
    double rate;
    double source;  // source frames a 1,000-frame block steps over
  } cases[] = {
      {2136, 32040.0, 1000},  // exactly the priming fill: the plain rate ratio
      {2350, 32040.0, 1005},  // 1.005 at and above 2,350
      {4000, 32040.0, 1005},
      {1922, 32040.0, 995},   // 0.995 at and below 1,922
      {1500, 32040.0, 995},
      {2136, 48000.0, 667.5},  // 1,000 x 32,040 / 48,000
      {2136, 16020.0, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waiting);
    memset(ring, 0, sizeof *ring);
    fill(ring, c.waiting);
    // Playing, the smoothing settled at the fill (a step towards an equal fill keeps it).
    g_resampler = ResamplerState{0, (double)c.waiting, 0.0, 0, 0, 0, 0, 0};
    audio_output_rate_set(c.rate);
    std::vector<int16_t> block(2 * 1000);
    audio_resample(ring, block.data(), 1000);
    EXPECT_NEAR(ring->read + g_resampler.fraction, c.source, 1e-6);
    EXPECT_FALSE(g_resampler.priming);  // no underrun
  }
}

TEST_F(Resampler, UnderrunMidBlockFadesFromTheLastFrame) {
  AudioOutputStatsHooks hooks{on_priming, on_underflow};
  audio_output_set_stats_hooks(&hooks);
  g_underflows = 0;
  g_resampler = ResamplerState{0, 2136.0, 0.0, 0, 0, 0, 0, 0};
  fill(ring, 50, 6400);
  int16_t block[2 * 200];
  audio_resample(ring, block, 200);
  // 50 frames wait: frames 0..48 have a next frame to interpolate towards.
  const int produced = 49;
  for (int i = 0; i < produced; i++) EXPECT_EQ(block[2 * i], 6400);
  for (int i = 0; i < 64; i++) EXPECT_EQ(block[2 * (produced + i)], 6400 * (63 - i) / 64) << i;
  for (int i = produced + 64; i < 200; i++) EXPECT_EQ(block[2 * i], 0);
  EXPECT_EQ(g_underflows, 1u);
  EXPECT_EQ(g_missing, 200u - produced);
  EXPECT_TRUE(g_resampler.priming);
  EXPECT_EQ(g_resampler.last_left, 0);
  audio_output_set_stats_hooks(nullptr);
}

TEST_F(Resampler, ResetFadesOutBeforePlayingEvenWithAFullRing) {
  g_resampler = ResamplerState{0, 2136.0, 0.0, 0, 0, 0, 0, 0};
  fill(ring, 4000, 3200);
  int16_t block[2 * 16];
  audio_resample(ring, block, 16);
  EXPECT_EQ(block[30], 3200);
  resampler_reset();
  uint32_t waiting = dsp_samples_available(ring);
  int16_t fade[2 * 64];
  audio_resample(ring, fade, 64);  // the fade-out runs down first
  EXPECT_EQ(fade[0], 3200 * 63 / 64);
  EXPECT_EQ(fade[2 * 63], 0);
  EXPECT_EQ(dsp_samples_available(ring), waiting);
  audio_resample(ring, block, 16);  // then priming ends and the fade-in starts
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[2], 3200 / 64);
}

// ---- Back-pressure ----

uint64_t g_clock = 0;
uint32_t g_sleeps = 0;
uint32_t g_drain_per_ms = 0;
DspState* g_ring = nullptr;
uint64_t fake_now() { return g_clock; }
void fake_sleep(uint32_t ms) {
  g_clock += ms;
  g_sleeps++;
  uint32_t waiting = g_ring->written - g_ring->read;
  g_ring->read += g_drain_per_ms < waiting ? g_drain_per_ms : waiting;
}
DspState* fake_source() { return g_ring; }

struct Backpressure : ::testing::Test {
  void SetUp() override {
    g_ring = fake_ring();
    g_clock = 1000;
    g_sleeps = 0;
    g_drain_per_ms = 0;
    audio_set_clock(fake_now, fake_sleep);
    audio_backpressure_set_ring_source(fake_source);
    EmulatorLockThreadState* ts = emulator_lock_thread_state();
    ts->backpressure_gave_up = 0;
    ts->audio_pacing = 1;
    host_deferred_set(audio_backpressure_wait);
  }
  void TearDown() override {
    emulator_lock_thread_state()->audio_pacing = 0;
    host_deferred_set(nullptr);
    host_deferred_set_suppressed(false);
    audio_set_clock(nullptr, nullptr);
    audio_backpressure_set_ring_source(nullptr);
  }
  void queue(uint32_t frames) { g_ring->written = g_ring->read + frames; }
};

TEST_F(Backpressure, WaitsOnlyAbove4096Frames) {
  queue(4096);
  host_deferred_run();  // the way the outermost unlock runs it
  EXPECT_EQ(g_sleeps, 0u);
  queue(4097);
  g_drain_per_ms = 1;
  host_deferred_run();
  EXPECT_EQ(g_sleeps, 1u);
  EXPECT_EQ(emulator_lock_thread_state()->backpressure_gave_up, 0);
}

TEST_F(Backpressure, AStalledDeviceCostsOneGiveUpThenNothingUntilItMoves) {
  queue(8000);
  emulator_lock();
  emulator_unlock();  // the outermost unlock of a pacing thread runs the wait
  EXPECT_EQ(g_sleeps, 250u);
  EXPECT_EQ(emulator_lock_thread_state()->backpressure_gave_up, 1);
  g_sleeps = 0;
  emulator_lock();
  emulator_unlock();
  EXPECT_EQ(g_sleeps, 0u);  // still stalled: no wait at all
  g_ring->read += 10;       // the device consumed: waiting resumes
  queue(8000);
  host_deferred_run();
  EXPECT_EQ(g_sleeps, 250u);
}

TEST_F(Backpressure, NestedUnlocksRunAheadAndOtherThreadsNeverWait) {
  queue(8000);
  emulator_lock();
  emulator_lock();
  emulator_unlock();  // depth 2 -> 1
  EXPECT_EQ(g_sleeps, 0u);
  host_deferred_set_suppressed(true);  // run-ahead's look-ahead frames
  emulator_unlock();
  EXPECT_EQ(g_sleeps, 0u);
  host_deferred_set_suppressed(false);
  emulator_lock_thread_state()->audio_pacing = 0;  // a thread that does not pace
  audio_backpressure_wait();
  EXPECT_EQ(g_sleeps, 0u);
}

// With no ring source set the check reads the attached console's sound unit, whose S-DSP a frame
// in progress holds back: the frames its owed clocks will put out count toward the threshold just
// as if it had been brought up to date, and the check itself leaves it where it was.
TEST_F(Backpressure, FramesTheHeldBackDspOwesCountTowardTheThreshold) {
  audio_backpressure_set_ring_source(nullptr);
  ApuState* apu = apu_create();
  apu_reset(apu);
  apu_test_start(apu, 0x200, {0x2F, 0xFE});  // bra $
  SnesConsole console{};
  console.apu = apu;
  bus_attach_console(&console);
  DspState* d = apu->sound_generator;
  // 4,090 frames waiting, and the held S-DSP 10 frames' clocks behind: over the threshold only once
  // those are counted.
  d->written = d->read + 4090;
  apu_dsp_hold(apu);
  apu_run(apu, 32 * 10);
  ASSERT_NE(apu->dsp_done, apu->phase);
  const uint32_t done = apu->dsp_done;
  host_deferred_run();
  EXPECT_EQ(g_sleeps, 250u) << "nothing consumes: the wait gives up after 250 ms";
  EXPECT_EQ(apu->dsp_done, done) << "the check ran the S-DSP";
  // Brought up to date the ring holds those frames, and a level at the threshold does not wait.
  apu_dsp_sync(apu);
  EXPECT_GT(d->written - d->read, 4096u);
  d->read = d->written - 4086;
  apu_run(apu, 32 * 10);
  emulator_lock_thread_state()->backpressure_gave_up = 0;
  g_sleeps = 0;
  host_deferred_run();
  EXPECT_EQ(g_sleeps, 0u);
  apu->dsp_held = 0;
  bus_attach_console(nullptr);
  apu_destroy(apu);
}

uint32_t g_refills, g_clears;
void on_refill() { g_refills++; }
void on_clear() { g_clears++; }

TEST_F(Backpressure, ResyncResetsTheDeviceAndRunsTheWait) {
  AudioDeviceHooks hooks{on_refill, on_clear};
  audio_set_device_hooks(&hooks);
  g_refills = g_clears = 0;
  queue(4097);
  g_drain_per_ms = 100;
  audio_resync();
  EXPECT_EQ(g_refills, 1u);
  EXPECT_EQ(g_clears, 1u);
  EXPECT_EQ(g_sleeps, 1u);
  audio_set_device_hooks(nullptr);
}

TEST(AudioVolume, ScaleClampsAndApplies) {
  audio_volume_scale_set(200);
  EXPECT_EQ(audio_volume_scale(), 128);
  int16_t s[2] = {1000, -1000};
  audio_apply_volume(s, 2);
  EXPECT_EQ(s[0], 1000);
  audio_volume_scale_set(64);
  audio_apply_volume(s, 2);
  EXPECT_EQ(s[0], 500);
  EXPECT_EQ(s[1], -500);
  audio_volume_scale_set(128);
}

TEST(AudioWav, DrainsTheRingIntoAStereoFile) {
  DspState* d = fake_ring();
  fill(d, 534, 1234);
  std::string path = test_temp_dir("wav") + "/out.wav";
  WavWriter w{};
  ASSERT_TRUE(wav_open(&w, path.c_str()));
  EXPECT_EQ(wav_drain_ring(&w, d), 534u);
  EXPECT_EQ(dsp_samples_available(d), 0u);
  fill(d, 100, -5);
  EXPECT_EQ(wav_drain_ring(&w, d), 100u);
  ASSERT_TRUE(wav_close(&w));
  std::vector<uint8_t> bytes = test_read_file(path);
  ASSERT_EQ(bytes.size(), 44u + 634u * 4);
  auto u32 = [&](size_t at) { return (uint32_t)(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
  EXPECT_EQ(memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(u32(4), 36u + 634u * 4);
  EXPECT_EQ(u32(24), 32040u);
  EXPECT_EQ(u32(40), 634u * 4);
  EXPECT_EQ((int16_t)(bytes[44] | bytes[45] << 8), 1234);
  EXPECT_EQ((int16_t)(bytes[46] | bytes[47] << 8), -1234);
  EXPECT_EQ((int16_t)(bytes[44 + 534 * 4] | bytes[45 + 534 * 4] << 8), -5);
}

}  // namespace
