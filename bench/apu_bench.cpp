// Ten seconds of sound: the SPC700 runs a small driver that keys on all eight voices over a
// looping BRR sample with echo on, and the S-DSP fills the output ring, drained as the host's
// audio path would. Prints the speed against real time for each S-DSP engine.
#include <time.h>

#include <cstdio>

#include "tests/console/audio/apu_test_util.h"

namespace {

double run_seconds(bool per_clock, double seconds, uint32_t* frames_out, long* checksum) {
  ApuState* apu = apu_create();
  apu->sound_generator->per_clock = per_clock;
  apu->dsp_per_clock = per_clock;
  apu_reset(apu);
  apu_test_load_driver(apu, 0xFF, true, false);
  const uint64_t total = (uint64_t)(seconds * kApuTicksPerSecond);
  const uint64_t slice = kApuTicksPerGuestFrame;
  uint32_t frames = 0;
  long sum = 0;
  // Thread CPU time, best of several runs: the figure stays meaningful on a busy machine.
  timespec t0, t1;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  for (uint64_t done = 0; done < total; done += slice) {
    apu_run(apu, slice);
    DspState* d = apu->sound_generator;
    uint32_t n = dsp_samples_available(d);
    for (uint32_t i = 0; i < n; i += 64) {
      int16_t l, r;
      dsp_peek_sample(d, i, &l, &r);
      sum += l - r;
    }
    dsp_consume_samples(d, n);
    frames += n;
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  double elapsed = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-9;
  apu_destroy(apu);
  *frames_out = frames;
  *checksum = sum;
  return elapsed;
}

}  // namespace

int main() {
  const double seconds = 10.0;
  for (bool per_clock : {true, false}) {
    uint32_t frames = 0;
    long checksum = 0;
    run_seconds(per_clock, 1.0, &frames, &checksum);  // warm up
    double best = 1e9;
    for (int i = 0; i < 9; i++) {
      double t = run_seconds(per_clock, seconds, &frames, &checksum);
      if (t < best) best = t;
    }
    printf("bench_apu %-10s engine: %.0f s of sound in %.3f s of CPU time = %.0fx real time (%u frames, checksum %ld)\n",
           per_clock ? "per-clock" : "per-sample", seconds, best, seconds / best, frames, checksum);
  }
  return 0;
}
