// Whole samples with every voice silent run in a form that skips the voices' output and envelope
// work. Against the reference (dsp_set_silent_skip(false): every sample in full) the per-clock
// S-DSP must end identical after every run: its saved state (registers, both engines' blocks,
// the output ring) and its sound RAM (echo writes). Over seeded hostile set-ups: random RAM and
// registers, voices keyed on and off, released to silence and soft-reset, pitches that keep
// silent voices decoding, echo on and off, ENDX/ENVX/OUTX written by the program, runs of every
// length starting at any clock, and mixing sums out of range as a loaded state could hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/state_stream.h"
#include "console/audio/dsp.h"

namespace {

struct Unit {
  std::vector<uint8_t> ram;
  DspState* d;
  explicit Unit(const std::vector<uint8_t>& image) : ram(image) {
    d = dsp_create(ram.data());
    d->per_clock = 1;
    dsp_reset(d);
  }
  ~Unit() { dsp_destroy(d); }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  std::vector<uint8_t> snapshot() const {
    StateStream counter = state_stream_counter();
    dsp_state(d, &counter);
    std::vector<uint8_t> buf(counter.position + kDspOutputCopySize);
    StateStream w = state_stream_memory_writer(buf.data(), counter.position);
    dsp_state(d, &w);
    EXPECT_FALSE(w.failed);
    dsp_capture_output(d, buf.data() + counter.position);
    return buf;
  }
};

struct Pair {
  Unit fast, plain;
  explicit Pair(const std::vector<uint8_t>& image) : fast(image), plain(image) {}
  void write(int reg, uint8_t v) {
    dsp_write(fast.d, reg, v);
    dsp_write(plain.d, reg, v);
  }
  void run(uint32_t clocks) {
    dsp_set_silent_skip(true);
    dsp_clocks(fast.d, clocks);
    dsp_set_silent_skip(false);
    dsp_clocks(plain.d, clocks);
    dsp_set_silent_skip(true);
  }
  void expect_same(const char* what) const {
    ASSERT_TRUE(fast.snapshot() == plain.snapshot()) << what;
    ASSERT_TRUE(fast.ram == plain.ram) << what;
  }
};

TEST(SilentSkip, AfterResetAndAWholeReleaseEveryRunEndsAsEverySampleInFull) {
  std::vector<uint8_t> image(65536, 0);
  // Directory entry 0 at $0100: a looping block of a full-scale square at $0200.
  image[0x101] = 0x02;
  image[0x103] = 0x02;
  image[0x200] = 0xB3;  // range 11, no filter, end and loop
  for (int k = 1; k < 9; k++) image[0x200 + k] = 0x77;
  Pair p(image);
  const uint64_t silent = dsp_silent_samples();
  p.run(32 * 200 + 5);  // reset state: silent from the start
  p.expect_same("after reset");
  EXPECT_GT(dsp_silent_samples(), silent + 150);
  // Voice 0 and 3 at full volume, direct gain, keyed on; echo on over $8000.
  const uint8_t setup[][2] = {{0x6C, 0x00}, {0x5D, 0x01}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x2C, 0x40}, {0x3C, 0x40},
                              {0x0D, 0x50}, {0x0F, 0x40}, {0x6D, 0x80}, {0x7D, 0x01}, {0x4D, 0x09}, {0x00, 0x7F},
                              {0x01, 0x7F}, {0x03, 0x10}, {0x07, 0x7F}, {0x30, 0x60}, {0x33, 0x08}, {0x37, 0x40},
                              {0x4C, 0x09}};
  for (const auto& w : setup) p.write(w[0], w[1]);
  p.run(32 * 40 + 17);
  p.expect_same("keyed on");
  // Key off: the release runs down from full level to 0 over 256 samples, then silence while the
  // voices keep decoding and the echo keeps feeding back.
  p.write(0x5C, 0x09);
  const uint64_t before_release = dsp_silent_samples();
  for (int i = 0; i < 40; i++) {
    p.run(32 * 9 + (uint32_t)i);
    p.expect_same("released");
  }
  EXPECT_GT(dsp_silent_samples(), before_release + 50) << "the released voices were never silent";
}

TEST(SilentSkip, SeededHostileSetUpsEndAsEverySampleInFull) {
  const uint64_t silent = dsp_silent_samples();
  for (uint32_t seed = 1; seed <= 24; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto r = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::vector<uint8_t> image(65536);
    for (auto& b : image) b = (uint8_t)rng();
    Pair p(image);
    // Random registers, but the key-on left to the script below.
    for (int reg = 0; reg < 128; reg++)
      if (reg != 0x4C) p.write(reg, (uint8_t)rng());
    // A loaded state may hold mixing sums the engine never makes itself.
    if (seed % 4 == 0) {
      const int32_t odd[] = {40000, -40000, 32767, -32768};
      for (Unit* u : {&p.fast, &p.plain}) {
        u->d->clock.t_main_out[0] = odd[seed / 4 % 4];
        u->d->clock.t_echo_out[1] = odd[(seed / 4 + 1) % 4];
      }
    }
    for (int step = 0; step < 60; step++) {
      switch (r(12)) {
        case 0: p.write(0x4C, (uint8_t)(1u << r(8))); break;           // one voice keyed on
        case 1: p.write(0x4C, (uint8_t)rng()); break;                  // several
        case 2: p.write(0x4C, 0); break;
        case 3: p.write(0x5C, 0xFF); break;                            // every voice released
        case 4: p.write(0x5C, 0); break;
        case 5: p.write(0x6C, (uint8_t)(r(2) ? 0x80 : 0) | (uint8_t)r(0x80)); break;  // soft reset, echo, noise
        case 6: p.write((int)(r(8) << 4 | 2 + r(2)), (uint8_t)(r(3) ? 0 : rng())); break;  // pitch, often 0
        case 7: p.write((int)(r(8) << 4 | 8 + r(2)), (uint8_t)rng()); break;  // ENVX, OUTX by the program
        case 8: p.write(0x7C, (uint8_t)rng()); break;                  // ENDX cleared
        case 9: p.write((int)r(128), (uint8_t)rng()); break;
        case 10: p.write((int)(r(8) << 4 | 7), (uint8_t)(r(2) ? 0 : rng())); break;  // gain to 0 or other
        default: break;
      }
      // Runs from a few clocks to a few hundred samples, so they start and end at any clock.
      uint32_t n = r(3) == 0 ? 1 + r(40) : 32 * (1 + r(300)) + r(32);
      p.run(n);
      p.expect_same("after a run");
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_GT(dsp_silent_samples(), silent) << "no sample ran silent";
}

}  // namespace
