// Whole samples with every voice silent run in a form that skips the voices' output and envelope
// work, and runs of them in which no voice moves its pitch counter in a form that works only the
// echo unit, the counter and noise and the output ring. Against the reference (both switched
// off: every sample in full) the per-clock S-DSP must end identical after every run: its saved state (registers, both engines' blocks,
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
  // The steady form on in the fast unit too (the program's path); off, the fast unit runs the
  // silent form alone, as its own tests want.
  bool steady;
  explicit Pair(const std::vector<uint8_t>& image, bool with_steady = false)
      : fast(image), plain(image), steady(with_steady) {}
  void write(int reg, uint8_t v) {
    dsp_write(fast.d, reg, v);
    dsp_write(plain.d, reg, v);
  }
  void run(uint32_t clocks) {
    dsp_set_silent_skip(true);
    dsp_set_steady_skip(steady);
    dsp_clocks(fast.d, clocks);
    dsp_set_silent_skip(false);
    dsp_set_steady_skip(false);
    dsp_clocks(plain.d, clocks);
    dsp_set_silent_skip(true);
    dsp_set_steady_skip(true);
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
        case 6: p.write((int)(r(8) << 4 | (2 + r(2))), (uint8_t)(r(3) ? 0 : rng())); break;  // pitch, often 0
        case 7: p.write((int)(r(8) << 4 | (8 + r(2))), (uint8_t)rng()); break;  // ENVX, OUTX by the program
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

// The steady form over each echo set-up it tells apart: echo writes on (the echo runs in full,
// feeding back into sound RAM), echo writes off with the echo reaching the output, and the quiet
// forms (muted, echo volumes 0, every tap 0), with noise stepping or not. Two voices sound, are
// released and have their pitch set to 0 (one mid-block, so it decodes once more); then runs of
// every length, with the program's own ENVX, OUTX and ENDX writes and echo moves in between.
TEST(SteadySkip, EveryEchoSetUpEndsAsEverySampleInFull) {
  struct Case {
    const char* what;
    uint8_t flg, evol, fir0, fir7;
    bool output_heard;  // the ring must hold non-zero frames: the echo's output mattered
  };
  const Case cases[] = {
      {"echo writes on, feedback", 0x00, 0x40, 0x50, 0x20, true},
      {"echo writes off, echo heard", 0x20, 0x40, 0x50, 0x20, true},
      {"echo writes off, muted", 0x60, 0x40, 0x50, 0x20, false},
      {"echo writes off, echo volumes 0", 0x20, 0x00, 0x50, 0x20, false},
      {"echo writes off, every tap 0", 0x20, 0x40, 0x00, 0x00, false},
      {"echo writes off, the newest tap alone", 0x20, 0x40, 0x00, 0x20, true},
      {"echo writes off, muted, noise stepping", 0x7C, 0x40, 0x50, 0x20, false},
      {"echo writes on, noise stepping, wrapping sums", 0x1F, 0x7F, 0x7F, 0x7F, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::mt19937 rng(7);
    auto r = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::vector<uint8_t> image(65536);
    for (auto& b : image) b = (uint8_t)rng();
    // Directory at $0100: source 0 a looping block of a full-scale square at $0200.
    image[0x100] = 0x00;
    image[0x101] = 0x02;
    image[0x102] = 0x00;
    image[0x103] = 0x02;
    image[0x200] = 0xB3;
    for (int i = 1; i < 9; i++) image[0x200 + i] = 0x77;
    Pair p(image, true);
    const uint8_t setup[][2] = {{0x6C, 0x20}, {0x5D, 0x01}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x2C, k.evol},
                                {0x3C, (uint8_t)(0x100 - k.evol)}, {0x0D, 0x60}, {0x0F, k.fir0}, {0x7F, k.fir7},
                                {0x6D, 0x80}, {0x7D, 0x02}, {0x4D, 0x03}, {0x00, 0x7F}, {0x01, 0x7F}, {0x03, 0x10},
                                {0x04, 0x00}, {0x07, 0x7F}, {0x10, 0x60}, {0x11, 0x60}, {0x12, 0x34}, {0x13, 0x08},
                                {0x14, 0x00}, {0x17, 0x40}, {0x5C, 0x00}, {0x4C, 0x03}};
    for (const auto& w : setup) p.write(w[0], w[1]);
    p.run(32 * 30 + 3);
    p.write(0x5C, 0x03);  // released: 0x7F0 runs down to 0 in 254 samples
    p.run(32 * 300 + 11);
    p.write(0x02, 0);
    p.write(0x03, 0xC0);  // the top bits are not part of the pitch
    p.write(0x12, 0);
    p.write(0x13, 0);
    p.write(0x6C, k.flg);
    p.expect_same("released");
    const uint64_t steady = dsp_steady_samples();
    for (int step = 0; step < 40; step++) {
      switch (r(8)) {
        case 0: p.write((int)(r(8) << 4 | (8 + r(2))), (uint8_t)rng()); break;  // ENVX, OUTX by the program
        case 1: p.write(0x7C, (uint8_t)rng()); break;                          // ENDX cleared
        case 2: p.write(0x6D, (uint8_t)rng()); break;                          // the echo moves
        case 3: p.write(0x7D, (uint8_t)r(16)); break;
        default: break;
      }
      uint32_t n = r(4) == 0 ? 1 + r(100) : 32 * (1 + r(400)) + r(32);
      p.run(n);
      p.expect_same("after a run");
      if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(dsp_steady_samples(), steady + 1000) << "the steady form was never taken";
    bool heard = false;
    for (uint32_t i = 0; i < kDspRingFrames; i++) heard |= p.fast.d->ring[i][0] != 0 || p.fast.d->ring[i][1] != 0;
    if (k.output_heard) {
      EXPECT_TRUE(heard) << "the echo never reached the output";
    }
  }
}

// Seeded hostile set-ups with every pitch 0: random RAM and registers, echo anywhere, voices
// keyed (they stay at the start of their first block) and released, soft resets, the program
// writing the read-outs, and runs of any length from any clock.
TEST(SteadySkip, SeededHostileSetUpsEndAsEverySampleInFull) {
  const uint64_t steady = dsp_steady_samples();
  for (uint32_t seed = 1; seed <= 16; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed * 977);
    auto r = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::vector<uint8_t> image(65536);
    for (auto& b : image) b = (uint8_t)rng();
    Pair p(image, true);
    for (int reg = 0; reg < 128; reg++) {
      uint8_t v = (uint8_t)rng();
      if ((reg & 15) == 2) v = 0;
      if ((reg & 15) == 3) v &= 0xC0;
      if (reg != 0x4C) p.write(reg, v);
    }
    for (int step = 0; step < 50; step++) {
      switch (r(10)) {
        case 0: p.write(0x4C, (uint8_t)rng()); break;
        case 1: p.write(0x4C, 0); break;
        case 2: p.write(0x5C, 0xFF); break;
        case 3: p.write(0x6C, (uint8_t)((r(4) == 0 ? 0x80 : 0) | r(0x80))); break;
        case 4: p.write((int)(r(8) << 4 | (8 + r(2))), (uint8_t)rng()); break;
        case 5: p.write(0x7C, (uint8_t)rng()); break;
        case 6: p.write((int)(r(8) << 4 | 0xF), (uint8_t)(r(2) ? 0 : rng())); break;  // a tap
        case 7: p.write((int)(r(4) << 4 | 0xC), (uint8_t)(r(2) ? 0 : rng())); break;  // volumes, KON, KOFF
        case 8: p.write((int)(r(3) << 4 | 0x5D), (uint8_t)rng()); break;              // DIR, ESA, EDL
        default: break;
      }
      uint32_t n = r(3) == 0 ? 1 + r(70) : 32 * (1 + r(300)) + r(32);
      p.run(n);
      p.expect_same("after a run");
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_GT(dsp_steady_samples(), steady) << "no sample ran steady";
}

}  // namespace
