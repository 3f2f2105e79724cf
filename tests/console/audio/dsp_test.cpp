// S-DSP: the Gaussian table, BRR decoding, envelopes, key-on, echo, FLG, the output ring, and
// both engines driven by an SPC700 program.
#include <gtest/gtest.h>

#include <vector>

#include "apu_test_util.h"
#include "dsp_test_rig.h"
#include "common/env.h"
#include "common/state_stream.h"


TEST(DspTables, GaussianTableKnownAnswers) {
  const int16_t* g = kDspGauss;
  for (int i = 0; i < 16; i++) EXPECT_EQ(g[i], 0) << i;
  EXPECT_EQ(g[16], 1);
  EXPECT_EQ(g[255], 370);
  EXPECT_EQ(g[256], 374);
  EXPECT_EQ(g[510], 1305);
  EXPECT_EQ(g[511], 1305);
  for (int i = 1; i < 512; i++) EXPECT_GE(g[i], g[i - 1]) << i;
  for (int p = 0; p < 256; p++) {
    int sum = g[255 - p] + g[511 - p] + g[256 + p] + g[p];
    EXPECT_NEAR(sum, 2048, 2) << "phase " << p;
  }
}

TEST(DspTables, RateCounterPeriods) {
  // Over one full turn of the counter every rate fires 30,720 / period times; rate 0 never.
  const int period[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                          192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                          16,  12,   10,   8,    6,    5,   4,   3,   2,   1};
  for (int rate = 0; rate < 32; rate++) {
    int fires = 0;
    for (int c = 0; c < 30720; c++) fires += dsp_rate_fires(c, rate);
    EXPECT_EQ(fires, rate ? 30720 / period[rate] : 0) << rate;
  }
  EXPECT_TRUE(dsp_rate_fires(1536 - 1040, 2));  // rate 2's offset
  EXPECT_FALSE(dsp_rate_fires(0, 2));
}

TEST(DspBrr, FiltersShiftsAndFifteenBitWrap) {
  struct Row {
    uint8_t header;
    uint8_t byte;  // both nibbles
    int prev1, prev2;
    int expect_first;
    const char* what;
  } rows[] = {
      {0xC0, 0x77, 0, 0, 14336, "shift 12, +7"},
      {0xC0, 0x88, 0, 0, -16384, "shift 12, -8"},
      {0x00, 0x11, 0, 0, 0, "shift 0, +1 halves to 0"},
      {0x00, 0xFF, 0, 0, -1, "shift 0, -1"},
      {0xD0, 0x77, 0, 0, 0, "shift 13, positive"},
      {0xE0, 0x99, 0, 0, -2048, "shift 14, negative"},
      {0xF0, 0x88, 0, 0, -2048, "shift 15, negative"},
      {0x04, 0x00, 1000, 500, 937, "filter 1"},
      {0x08, 0x00, 1000, 500, 1437, "filter 2"},
      {0x0C, 0x00, 1000, 500, 1389, "filter 3"},
      {0xC4, 0x77, 14336, 0, -4992, "filter 1 past 15 bits wraps"},
      {0xC8, 0x77, 16000, 0, -1, "filter 2 clamps to 16 bits, then keeps 15"},
  };
  for (const Row& r : rows) {
    Rig rig(false);
    rig.sample_data(constant_block(r.header, r.byte));
    DspVoice& v = rig.d->se.voices[0];
    v.prev1 = (int16_t)r.prev1;
    v.prev2 = (int16_t)r.prev2;
    v.brr_addr = 0x200;
    dsp_brr_decode_block(rig.d, 0, true);
    EXPECT_EQ(v.buf[3], r.expect_first) << r.what;
  }
}

TEST(DspBrr, EndAndLoopFlags) {
  // Block 0 ends with loop to block 1; block 1 ends without loop.
  Rig rig(false);
  std::vector<uint8_t> blocks = constant_block(0xC3, 0x11);
  std::vector<uint8_t> second = constant_block(0xC1, 0x22);
  blocks.insert(blocks.end(), second.begin(), second.end());
  rig.sample_data(blocks, 0x0209);
  rig.w(0x5D, 0x01);
  DspVoice& v = rig.d->se.voices[0];
  v.brr_addr = 0x200;
  v.env = 1000;
  v.env_state = 1;
  dsp_brr_decode_block(rig.d, 0, true);
  EXPECT_EQ(v.header & 3, 3);
  EXPECT_EQ(v.end_pending, 1);
  dsp_brr_decode_block(rig.d, 0, false);  // end + loop: jump to the loop address
  EXPECT_EQ(v.brr_addr, 0x0209);
  EXPECT_EQ(v.env, 1000);
  dsp_brr_decode_block(rig.d, 0, false);  // end without loop: release, silent
  EXPECT_EQ(v.env, 0);
  EXPECT_EQ(v.env_state, 0);
}

// A voice that meets an end block without loop stops and sets its ENDX bit, in both engines.
TEST(DspBrr, EndBlockSetsEndxInBothEngines) {
  for (bool per_clock : {false, true}) {
    Rig rig(per_clock);
    rig.sample_data(constant_block(0xC1, 0x77));
    rig.voice0(0x00, 0x00, 0x7F);
    rig.w(0x7C, 0);
    rig.w(0x4C, 0x01);
    rig.sample(60);
    EXPECT_EQ(dsp_read(rig.d, 0x7C) & 1, 1) << (per_clock ? "per-clock" : "per-sample");
    EXPECT_EQ(rig.envx(), 0) << (per_clock ? "per-clock" : "per-sample");
    rig.w(0x7C, 0x55);  // any write clears ENDX
    EXPECT_EQ(dsp_read(rig.d, 0x7C), 0);
  }
}

TEST(DspEnvelope, GainModesAndRelease) {
  // Each row: GAIN value, starting level (set by direct GAIN), expected level after 4 samples.
  struct Row {
    uint8_t gain;
    int start, after4;
    const char* what;
  } rows[] = {
      {0x9F, 1024, 1024 - 4 * 32, "linear decrease"},
      {0xBF, 1024, 1008, "exponential decrease"},
      {0xDF, 1024, 1024 + 4 * 32, "linear increase"},
      {0xFF, 1472, 1536 + 2 * 8, "bent increase: +32 below 1536, then +8"},
      {0xDF, 2000, 2047, "increase clamps at 2047"},
      {0x9F, 40, 0, "decrease clamps at 0"},
  };
  for (const Row& r : rows) {
    Rig rig(false);
    rig.sample_data(constant_block(0xC3, 0x77));
    rig.voice0(0x00, 0x00, (uint8_t)(r.start / 16));
    rig.w(0x4C, 0x01);
    rig.sample(10);
    DspVoice& v = rig.d->se.voices[0];
    v.env = (int16_t)r.start;  // a level between the direct GAIN steps
    rig.w(0x07, r.gain);
    rig.sample(4);
    EXPECT_EQ(v.env, r.after4) << r.what;
  }
  // Release after key-off: 8 per sample.
  Rig rig(false);
  rig.sample_data(constant_block(0xC3, 0x77));
  rig.voice0(0x00, 0x00, 0x40);
  rig.w(0x4C, 0x01);
  rig.sample(10);
  EXPECT_EQ(rig.d->se.voices[0].env, 1024);
  rig.w(0x5C, 0x01);
  rig.sample(2);  // key-off is looked at every other sample
  int level = rig.d->se.voices[0].env;
  rig.sample(10);
  EXPECT_EQ(rig.d->se.voices[0].env, level - 80);
}

TEST(DspEnvelope, AdsrAttackDecaySustain) {
  for (bool per_clock : {false, true}) {
    const char* name = per_clock ? "per-clock" : "per-sample";
    Rig rig(per_clock);
    rig.sample_data(constant_block(0xC3, 0x77));
    // Attack 15 (+1,024 a sample), decay 7, sustain level 3 (boundary 1,024), sustain rate 0.
    rig.voice0(0xFF, 0x60, 0x00);
    rig.w(0x4C, 0x01);
    int peak = 0;
    for (int i = 0; i < 400; i++) {
      rig.sample();
      if (rig.envx() > peak) peak = rig.envx();
    }
    EXPECT_EQ(peak, 127) << name;  // attack reached the top
    // The decay stops in the sustain band just under the boundary and stays (sustain rate 0).
    EXPECT_GE(rig.envx(), 0x3C) << name;
    EXPECT_LE(rig.envx(), 0x40) << name;
    uint8_t held = rig.envx();
    rig.sample(200);
    EXPECT_EQ(rig.envx(), held) << name;
  }
}

// Linear increase through GAIN moves ENVX by 2 per sample in both engines.
TEST(DspEnvelope, LinearGainSlopeMatchesAcrossEngines) {
  for (bool per_clock : {false, true}) {
    Rig rig(per_clock);
    rig.sample_data(constant_block(0xC3, 0x77));
    rig.voice0(0x00, 0x00, 0x10);
    rig.w(0x4C, 0x01);
    rig.sample(12);
    rig.w(0x07, 0xDF);
    rig.sample(4);
    uint8_t a = rig.envx();
    rig.sample(10);
    EXPECT_EQ(rig.envx() - a, 20) << (per_clock ? "per-clock" : "per-sample");
  }
}

TEST(DspKeyOn, PerSampleDelayKeepsVoiceSilentFiveSamples) {
  Rig rig(false);
  rig.sample_data(constant_block(0xC3, 0x77));
  rig.voice0(0x00, 0x00, 0x7F);
  rig.d->regs[0x7C] = 0xFF;
  rig.w(0x4C, 0x01);
  rig.sample();  // the key-on is taken on this sample
  EXPECT_EQ(rig.d->kon_delay[0], 5);
  EXPECT_EQ(dsp_read(rig.d, 0x7C) & 1, 0);  // key-on clears the voice's ENDX bit
  for (int i = 0; i < 5; i++) {
    rig.sample();
    EXPECT_EQ(rig.d->se.voices[0].output, 0) << i;
  }
  rig.sample();
  EXPECT_NE(rig.d->se.voices[0].output, 0);
}

TEST(DspEcho, EdlZeroUsesFourBytesAtEsa) {
  for (bool per_clock : {false, true}) {
    const char* name = per_clock ? "per-clock" : "per-sample";
    Rig rig(per_clock);
    rig.sample_data(constant_block(0xC3, 0x77));
    rig.voice0(0x00, 0x00, 0x7F);
    rig.w(0x6C, 0x00);  // echo writes on
    rig.w(0x6D, 0x40);  // ESA $4000
    rig.w(0x7D, 0x00);
    rig.w(0x4D, 0x01);
    rig.w(0x0D, 0x40);
    rig.w(0x4C, 0x01);
    rig.sample(100);
    bool wrote = false;
    for (int a = 0x4000; a < 0x4004; a++) wrote |= rig.ram[a] != 0;
    EXPECT_TRUE(wrote) << name;
    for (int a = 0x4004; a < 0x4400; a++) ASSERT_EQ(rig.ram[a], 0) << name << " " << std::hex << a;
    for (int a = 0x3F00; a < 0x4000; a++) ASSERT_EQ(rig.ram[a], 0) << name << " " << std::hex << a;
  }
}

TEST(DspFlg, MuteWritesSilentFramesAndResetSilencesVoices) {
  for (bool per_clock : {false, true}) {
    const char* name = per_clock ? "per-clock" : "per-sample";
    Rig rig(per_clock);
    rig.sample_data(constant_block(0xC3, 0x77));
    rig.voice0(0x00, 0x00, 0x7F);
    rig.w(0x4C, 0x01);
    rig.sample(40);
    int16_t l, r;
    dsp_peek_sample(rig.d, dsp_samples_available(rig.d) - 1, &l, &r);
    EXPECT_NE(l, 0) << name;
    rig.w(0x6C, 0x60);  // mute
    uint32_t before = dsp_write_count(rig.d);
    rig.sample(10);
    EXPECT_EQ(dsp_write_count(rig.d), before + 10) << name;
    dsp_peek_sample(rig.d, dsp_samples_available(rig.d) - 1, &l, &r);
    EXPECT_EQ(l, 0) << name;
    EXPECT_EQ(r, 0) << name;
    EXPECT_NE(rig.envx(), 0) << name;
    rig.w(0x6C, 0xA0);  // reset: voices drop to silence
    rig.sample(3);
    EXPECT_EQ(rig.envx(), 0) << name;
  }
}

TEST(DspRing, FullRingDropsAndCountersStayConsistent) {
  Rig rig(false);
  rig.sample(kDspRingFrames + 5);
  EXPECT_EQ(dsp_samples_available(rig.d), kDspRingFrames);
  EXPECT_EQ(dsp_write_count(rig.d), kDspRingFrames);
  dsp_consume_samples(rig.d, 100);
  EXPECT_EQ(dsp_samples_available(rig.d), kDspRingFrames - 100);
  dsp_consume_samples(rig.d, 1u << 30);
  EXPECT_EQ(dsp_samples_available(rig.d), 0u);
  dsp_set_write_count(rig.d, 5);  // below the read counter: held at it
  EXPECT_EQ(dsp_write_count(rig.d), rig.d->read);
  rig.sample(3);
  std::vector<uint8_t> copy(kDspOutputCopySize);
  dsp_capture_output(rig.d, copy.data());
  Rig other(false);
  dsp_restore_output(other.d, copy.data());
  EXPECT_EQ(dsp_samples_available(other.d), 3u);
  EXPECT_EQ(dsp_write_count(nullptr), 0u);
  rig.d->output_suppressed = 1;
  rig.sample(2);
  EXPECT_EQ(dsp_samples_available(rig.d), 3u);
}

// A hand-assembled driver keys on voice 0 (direct GAIN $7F, volumes $40/$30, main $7F) over a
// square wave of +7 and -7 at shift 12. The settled levels follow by hand: the interpolated
// sample is 14 x (sum of the phase-0 taps, 2,049); x 2,032 >> 11; x VOL >> 7; x MVOL >> 7.
TEST(DspKnownAnswer, DriverFirstFramesFromBothEngines) {
  const int16_t hi_l = 14118, hi_r = 10588, lo_l = -14120, lo_r = -10591;
  struct Frame {
    int16_t l, r;
  };
  std::vector<Frame> per_sample = {{2576, 1931}, {11569, 8676}};
  for (int i = 0; i < 14; i++) per_sample.push_back({hi_l, hi_r});
  per_sample.push_back({8964, 6723});
  per_sample.push_back({-9021, -6766});
  for (int i = 0; i < 14; i++) per_sample.push_back({lo_l, lo_r});
  per_sample.push_back({-8966, -6725});
  per_sample.push_back({9019, 6764});
  for (int i = 0; i < 14; i++) per_sample.push_back({hi_l, hi_r});
  // The per-clock engine decodes ahead during the key-on wait, so it starts without the ramp.
  std::vector<Frame> per_clock(per_sample.begin() + 2, per_sample.end());
  for (bool clock_engine : {false, true}) {
    const char* name = clock_engine ? "per-clock" : "per-sample";
    ApuState* apu = apu_create();
    apu->sound_generator->per_clock = clock_engine;
    apu->dsp_per_clock = clock_engine;
    apu_reset(apu);
    apu_test_load_driver(apu, 0x01, false, true);
    apu_run(apu, 32 * 200);
    DspState* d = apu->sound_generator;
    ASSERT_EQ(dsp_samples_available(d), 200u) << name;
    uint32_t first = 0;
    int16_t l = 0, r = 0;
    while (first < 200) {
      dsp_peek_sample(d, first, &l, &r);
      if (l || r) break;
      first++;
    }
    EXPECT_EQ(first, 84u) << name;
    const std::vector<Frame>& want = clock_engine ? per_clock : per_sample;
    for (size_t i = 0; i < want.size(); i++) {
      dsp_peek_sample(d, first + (uint32_t)i, &l, &r);
      EXPECT_EQ(l, want[i].l) << name << " frame " << i;
      EXPECT_EQ(r, want[i].r) << name << " frame " << i;
    }
    apu_destroy(apu);
  }
}

// The per-clock S-DSP runs lazily inside long runs; a run tick by tick keeps it in step with
// every tick. A program that reads the echo buffer while echo writes go on and rewrites the
// sample the voices are playing must see and produce exactly the same either way.
TEST(DspLazyClock, LongRunsMatchTickByTick) {
  const std::vector<uint8_t> reader = {
      0x55, 0x00, 0x80,  // 0214 eor a,$8000+x   the echo buffer, 512 bytes read without writing
      0x55, 0x00, 0x81,  // 0217 eor a,$8100+x
      0x3D,              // 021A inc x
      0xD0, 0xF7,        // 021B bne $0214
      0xD6, 0x00, 0x06,  // 021D mov $0600+y,a   keep the signature of the pass
      0xFC,              // 0220 inc y
      0xAC, 0x05, 0x05,  // 0221 inc $0505       change the sample being played
      0x2F, 0xEE,        // 0224 bra $0214
  };

  ApuState* units[2];
  for (int i = 0; i < 2; i++) {
    units[i] = apu_create();
    apu_reset(units[i]);
    apu_test_load_driver(units[i], 0xFF, true, false);
    memcpy(units[i]->ram + 0x214, reader.data(), reader.size());
  }
  const uint64_t total = 32 * 3000;
  for (uint64_t done = 0; done < total; done += 1000) apu_run(units[0], 1000);
  for (uint64_t t = 0; t < total; t++) apu_tick(units[1]);
  EXPECT_EQ(units[0]->tick, units[1]->tick);
  EXPECT_EQ(memcmp(units[0]->ram, units[1]->ram, sizeof(units[0]->ram)), 0);
  DspState* a = units[0]->sound_generator;
  DspState* b = units[1]->sound_generator;
  ASSERT_EQ(dsp_write_count(a), dsp_write_count(b));
  bool varied = false;
  for (uint32_t i = 0; i < dsp_samples_available(a); i++) {
    int16_t la, ra, lb, rb;
    dsp_peek_sample(a, i, &la, &ra);
    dsp_peek_sample(b, i, &lb, &rb);
    ASSERT_EQ(la, lb) << i;
    ASSERT_EQ(ra, rb) << i;
    varied |= la != 0;
  }
  EXPECT_TRUE(varied);
  bool read_echo = false;  // the program really read echo output
  for (int i = 0; i < 256; i++) read_echo |= units[0]->ram[0x0600 + i] != 0;
  EXPECT_TRUE(read_echo);
  EXPECT_EQ(memcmp(&a->clock, &b->clock, sizeof(a->clock)), 0);
  for (ApuState* u : units) apu_destroy(u);
}

// The per-sample engine's tuning knobs: where in an end block ENDX is set, and local rate counts
// in place of the shared counter.
TEST(DspPerSampleKnobs, EndxPointAndLocalRateCounts) {
  auto first_endx_sample = [](const char* endx_at) {
    if (endx_at) setenv("QUARTZLINE_DSP_ENDX_AT", endx_at, 1);
    else unsetenv("QUARTZLINE_DSP_ENDX_AT");
    env_cache_clear_for_tests();
    Rig rig(false);
    std::vector<uint8_t> blocks = constant_block(0xC0, 0x11);
    std::vector<uint8_t> end = constant_block(0xC3, 0x22);
    blocks.insert(blocks.end(), end.begin(), end.end());
    rig.sample_data(blocks);
    rig.voice0(0x00, 0x00, 0x7F);
    rig.w(0x7C, 0);
    rig.w(0x4C, 0x01);
    for (int i = 0; i < 200; i++) {
      rig.sample();
      if (dsp_read(rig.d, 0x7C) & 1) return i;
    }
    return -1;
  };
  int at4 = first_endx_sample(nullptr);
  ASSERT_GT(at4, 0);
  EXPECT_EQ(first_endx_sample("0"), at4 - 4);
  EXPECT_EQ(first_endx_sample("-1"), at4 + 12);  // when the block after the end block is decoded
  unsetenv("QUARTZLINE_DSP_ENDX_AT");

  setenv("QUARTZLINE_DSP_GLOBAL_COUNTER", "0", 1);
  env_cache_clear_for_tests();
  {
    Rig rig(false);
    rig.sample_data(constant_block(0xC3, 0x77));
    rig.voice0(0x00, 0x00, 0xDC);  // linear increase, rate 28: every 4 samples
    rig.w(0x4C, 0x01);
    rig.sample(6);  // key-on taken, then the 5-sample wait, whose last sample steps once
    DspVoice& v = rig.d->se.voices[0];
    rig.sample(2);  // the local count reaches 3
    EXPECT_EQ(v.env, 0);
    rig.sample(1);
    EXPECT_EQ(v.env, 32);
    rig.sample(8);
    EXPECT_EQ(v.env, 96);
  }
  unsetenv("QUARTZLINE_DSP_GLOBAL_COUNTER");
  env_cache_clear_for_tests();
}

// An installed shadow mixer sees the per-sample engine's main pair and may replace it; the
// per-clock engine never calls it.
namespace {
int g_shadow_calls;
void* shadow_create() { return &g_shadow_calls; }
void shadow_destroy(void*) {}
void shadow_step(void*, DspState*, int* l, int* r) {
  g_shadow_calls++;
  *l = 1234;
  *r = -1234;
}
}  // namespace

TEST(DspShadowHook, ReplacesThePerSampleMainPair) {
  DspShadowHooks hooks{shadow_create, shadow_destroy, shadow_step};
  dsp_set_shadow_hooks(&hooks);
  for (bool per_clock : {false, true}) {
    g_shadow_calls = 0;
    Rig rig(per_clock);
    rig.w(0x6C, 0x20);
    rig.sample(3);
    int16_t l, r;
    dsp_peek_sample(rig.d, 2, &l, &r);
    EXPECT_EQ(g_shadow_calls, per_clock ? 0 : 3);
    EXPECT_EQ(l, per_clock ? 0 : 1234);
    EXPECT_EQ(r, per_clock ? 0 : -1234);
  }
  dsp_set_shadow_hooks(nullptr);
}
