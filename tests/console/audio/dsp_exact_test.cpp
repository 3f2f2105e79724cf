// Known answers for the S-DSP, worked in the test from the hardware's documented behaviour (the
// rate table and its counter offsets, the 15-bit noise register, the pitch modulation formula,
// the 8-tap echo filter, the envelope steps and the Gaussian table's published entries), never
// from this code's tables or earlier output. Both engines must give the same answers, frame for
// frame: registers are written at the points where a write reaches both alike (see Rig::run_to).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "apu_test_util.h"
#include "dsp_test_rig.h"

namespace {

constexpr int kEngines[2] = {0, 1};  // per-sample, per-clock

// The documented envelope and noise rate table, and its counter offsets (0, 1040, 536 repeating
// from rate 1; rates 30 and 31 use 0).
constexpr int kPeriod[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                             192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                             16,  12,   10,   8,    6,    5,   4,   3,   2,   1};
int rate_offset(int rate) {
  if (rate == 0 || rate >= 30) return 0;
  const int cycle[3] = {0, 1040, 536};
  return cycle[(rate - 1) % 3];
}
// The counter is 0 for frame 0 and runs down from 30,719, one step per frame.
int counter_at(int frame) { return (30720 - frame % 30720) % 30720; }
bool rate_fires_at(int frame, int rate) {
  return rate != 0 && (counter_at(frame) + rate_offset(rate)) % kPeriod[rate] == 0;
}

int clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// The noise register the voices of each frame see: $4000 after reset, stepped (new bit 14 =
// bit 0 XOR bit 1, the rest shifted down) on each frame from 1 on where the rate fires.
std::vector<uint16_t> noise_series(int rate, int frames) {
  std::vector<uint16_t> out(frames);
  uint16_t n = 0x4000;
  for (int f = 0; f < frames; f++) {
    if (f > 0 && rate_fires_at(f, rate)) n = (uint16_t)((n >> 1) | (((n ^ (n >> 1)) & 1) << 14));
    out[f] = n;
  }
  return out;
}

// A voice's output from its 16-bit sample and envelope level (lowest bit cleared), and the
// main output of that one voice through VOL and MVOL with no echo.
int voice_output(int sample16, int env) { return ((sample16 * env) >> 11) & ~1; }
int main_output(int voice_out, int vol, int mvol) {
  int sum = clamp16((voice_out * vol) >> 7);
  return clamp16((int16_t)((sum * mvol) >> 7));
}

// The hardware's envelope for one voice, frame by frame: key-on starts a five-sample wait with
// the level held at 0, the envelope steps once on the last sample of the wait and then on every
// sample; the next level (and the mode change) is worked out every sample but only kept when
// the rate fires; release takes 8 each sample.
struct EnvModel {
  enum { kRelease, kAttack, kDecay, kSustain };
  int env = 0;
  int hidden = 0;
  int mode = kRelease;
  int wait = 0;
  void step(int frame, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
    if (mode == kRelease) {
      env = env - 8 < 0 ? 0 : env - 8;
      return;
    }
    int e = env, rate, data = adsr2;
    if (adsr1 & 0x80) {
      if (mode == kAttack) {
        rate = (adsr1 & 15) * 2 + 1;
        e += rate == 31 ? 1024 : 32;
      } else {
        e -= ((e - 1) >> 8) + 1;
        rate = mode == kDecay ? ((adsr1 >> 4) & 7) * 2 + 16 : adsr2 & 31;
      }
    } else {
      data = gain;
      if (!(gain & 0x80)) {
        e = gain * 16;
        rate = 31;
      } else {
        rate = gain & 31;
        switch (gain >> 5) {
          case 4: e -= 32; break;
          case 5: e -= ((e - 1) >> 8) + 1; break;
          case 6: e += 32; break;
          default: e += (unsigned)hidden < 0x600 ? 32 : 8; break;
        }
      }
    }
    if (mode == kDecay && (e >> 8) == (data >> 5)) mode = kSustain;
    hidden = e;
    if (e < 0 || e > 2047) {
      e = e < 0 ? 0 : 2047;
      if (mode == kAttack) mode = kDecay;
    }
    if (rate_fires_at(frame, rate)) env = e;
  }
  // One frame: `key_on` / `key_off` are true on the frame the poll takes them.
  void frame(int n, bool key_on, bool key_off, uint8_t adsr1, uint8_t adsr2, uint8_t gain) {
    if (wait) {
      env = 0;
      hidden = 0;
      wait--;
    }
    if (key_off) mode = kRelease;
    if (key_on) {
      wait = 5;
      mode = kAttack;
      return;
    }
    if (!wait) step(n, adsr1, adsr2, gain);
  }
};

// Voice 1 over a looping one-block sample at $0200 (directory $0100), full volumes, pitch
// $1000. FLG (out of reset, echo writes off) and KON are left to the caller.
void setup_voice1(Rig& rig, uint8_t adsr1, uint8_t adsr2, uint8_t gain, uint8_t brr_byte = 0x00) {
  rig.sample_data(constant_block(0xC3, brr_byte));
  rig.w(0x5D, 0x01);
  rig.w(0x0C, 0x7F);
  rig.w(0x1C, 0x7F);
  rig.w(0x10, 0x7F);
  rig.w(0x11, 0x50);
  rig.w(0x12, 0x00);
  rig.w(0x13, 0x10);
  rig.w(0x14, 0x00);
  rig.w(0x15, adsr1);
  rig.w(0x16, adsr2);
  rig.w(0x17, gain);
}

int engine_env(const Rig& rig, int voice) {
  return rig.d->per_clock ? rig.d->clock.voices[voice].env : rig.d->se.voices[voice].env;
}

const char* engine_name(bool per_clock) { return per_clock ? "per-clock" : "per-sample"; }

}  // namespace

// The noise voice plays the 15-bit register as its sample; the register steps when the FLG
// rate fires on the shared counter, with its documented offset.
TEST(DspExact, NoiseSequenceAndRate) {
  const int frames = 2600;
  for (int rate : {0x1F, 0x1D, 0x18, 0x0E}) {
    std::vector<uint16_t> noise = noise_series(rate, frames);
    for (int pc : kEngines) {
      SCOPED_TRACE(testing::Message() << engine_name(pc) << " rate " << rate);
      Rig rig(pc);
      setup_voice1(rig, 0x00, 0x00, 0x7F);
      rig.w(0x3D, 0x02);  // NON: voice 1
      rig.run_to(1);
      rig.w(0x6C, (uint8_t)(0x20 | rate));
      rig.w(0x4C, 0x02);  // taken at frame 2; level 2,032 from frame 8
      rig.run_to(frames);
      int bad = 0;
      for (int f = 0; f < frames && bad < 5; f++) {
        int env = f >= 8 ? 0x7F * 16 : 0;
        int out = voice_output((int16_t)(noise[f] * 2), env);
        int l, r;
        rig.frame((uint32_t)f, &l, &r);
        if (l != main_output(out, 0x7F, 0x7F) || r != main_output(out, 0x50, 0x7F)) {
          ADD_FAILURE() << "frame " << f << ": got " << l << "," << r << " want "
                        << main_output(out, 0x7F, 0x7F) << "," << main_output(out, 0x50, 0x7F);
          bad++;
        }
      }
    }
  }
}

// Voice 1 with PMON: each sample its pitch is scaled by voice 0's output of that sample,
// pitch + ((output >> 5) x pitch >> 10). Voice 0 plays noise, so the pitch changes every sample.
TEST(DspExact, PitchModulationFollowsThePreviousVoice) {
  const int frames = 700;
  const int pitch = 0x0C35;
  std::vector<uint16_t> noise = noise_series(0x1E, frames);
  for (int pc : kEngines) {
    SCOPED_TRACE(engine_name(pc));
    Rig rig(pc);
    setup_voice1(rig, 0x00, 0x00, 0x7F, 0x35);
    rig.w(0x12, (uint8_t)pitch);
    rig.w(0x13, (uint8_t)(pitch >> 8));
    rig.w(0x00, 0x00);  // voice 0 only drives the modulation
    rig.w(0x01, 0x00);
    rig.w(0x07, 0x7F);
    rig.w(0x3D, 0x01);  // NON: voice 0
    rig.w(0x2D, 0x02);  // PMON: voice 1
    rig.run_to(1);
    rig.w(0x6C, 0x20 | 0x1E);
    rig.w(0x4C, 0x03);
    auto position = [&]() -> int {
      return pc ? rig.d->clock.voices[1].interp_pos : rig.d->se.voices[1].position;
    };
    rig.run_to(10);
    int prev = position();
    int distinct_steps = 0, last_step = -1;
    for (int f = 10; f < frames; f++) {
      rig.run_to(f + 1);
      int now = position();
      int step = pc ? now - (prev & 0x3FFF) : (now - prev) & 0xFFFF;
      int t0 = voice_output((int16_t)(noise[f] * 2), 0x7F * 16);
      int want = pitch + (((t0 >> 5) * pitch) >> 10);
      ASSERT_EQ(step, want) << "frame " << f;
      distinct_steps += step != last_step;
      last_step = step;
      prev = now;
    }
    EXPECT_GT(distinct_steps, 100);  // the modulation really moved the pitch
  }
}

// Eight taps over the delayed samples: FIR0 on the oldest, FIR7 on the newest; the first seven
// products (each >> 6) summed and wrapped to 16 bits, the eighth added with a clamp, the lowest
// bit cleared. Taps are not symmetric, the buffer's first half is quiet (so the order shows)
// and its second half loud (so the wrap and the clamp show). Feedback is written back.
TEST(DspExact, EchoFirOrderWrapClampAndFeedback) {
  const int8_t fir[8] = {127, -128, 96, -70, 45, 30, -100, 110};
  const int8_t evol[2] = {127, -128};
  const int8_t efb = 0x5A;
  const int frames = 1300;
  std::vector<uint8_t> buffer(2048);
  uint32_t seed = 12345;
  for (int i = 0; i < 1024; i++) {
    seed = seed * 1103515245u + 12345u;
    int v = (int)((seed >> 8) & 0xFFFF) - 32768;
    if (i < 512) v /= 16;  // quiet first half
    buffer[i * 2] = (uint8_t)v;
    buffer[i * 2 + 1] = (uint8_t)(v >> 8);
  }
  // The model: its own copy of the buffer, the eight-entry history, frame by frame.
  std::vector<int> want_l(frames), want_r(frames);
  std::vector<uint8_t> model = buffer;
  int hist[8][2] = {};
  int wraps = 0, clamps = 0;
  for (int n = 0; n < frames; n++) {
    int ptr = (n % 512) * 4;  // EDL 1: 512 frames of 4 bytes at ESA $00
    int fb[2];
    for (int ch = 0; ch < 2; ch++) {
      int word = (int16_t)(model[ptr + ch * 2] | (model[ptr + ch * 2 + 1] << 8));
      hist[n & 7][ch] = word >> 1;
      int sum = 0;
      for (int t = 0; t < 7; t++) sum += (hist[(n - 7 + t) & 7][ch] * fir[t]) >> 6;
      wraps += sum != (int16_t)sum;
      sum = (int16_t)sum;
      sum += (hist[n & 7][ch] * fir[7]) >> 6;
      clamps += sum != clamp16(sum);
      int filtered = clamp16(sum) & ~1;
      int out = clamp16((int16_t)((filtered * evol[ch]) >> 7));
      (ch ? want_r : want_l)[n] = out;
      fb[ch] = clamp16((int16_t)((filtered * efb) >> 7)) & ~1;
    }
    for (int ch = 0; ch < 2; ch++) {
      model[ptr + ch * 2] = (uint8_t)fb[ch];
      model[ptr + ch * 2 + 1] = (uint8_t)(fb[ch] >> 8);
    }
  }
  ASSERT_GT(wraps, 20) << "the loud half must wrap the seven-tap sum";
  ASSERT_GT(clamps, 20) << "and reach the clamp";

  for (int pc : kEngines) {
    SCOPED_TRACE(engine_name(pc));
    Rig rig(pc);
    memcpy(rig.ram.data(), buffer.data(), buffer.size());
    rig.w(0x6C, 0x00);  // out of reset, echo writes on
    rig.w(0x6D, 0x00);
    rig.w(0x7D, 0x01);
    rig.w(0x2C, (uint8_t)evol[0]);
    rig.w(0x3C, (uint8_t)evol[1]);
    rig.w(0x0D, (uint8_t)efb);
    rig.w(0x0C, 0x7F);
    rig.w(0x1C, 0x7F);
    for (int t = 0; t < 8; t++) rig.w(t * 16 + 0x0F, (uint8_t)fir[t]);
    rig.run_to(frames);
    int bad = 0;
    for (int n = 0; n < frames && bad < 5; n++) {
      int l, r;
      rig.frame((uint32_t)n, &l, &r);
      if (l != want_l[n] || r != want_r[n]) {
        ADD_FAILURE() << "frame " << n << ": got " << l << "," << r << " want " << want_l[n] << "," << want_r[n];
        bad++;
      }
    }
    // The per-clock engine writes frame n's feedback at clocks 29 and 30, after the stop point.
    if (pc) rig.sample(1);
    for (int i = 0; i < 2048 && bad < 5; i++)
      if (rig.ram[i] != model[i]) {
        ADD_FAILURE() << "echo buffer byte " << i;
        bad++;
      }
  }
}

// FLG bit 5 is read at clock 28 for the left echo write (clock 29) and again at clock 29 for the
// right one (clock 30). A 4-byte echo buffer at $1000 (ESA $10, EDL 0) holding $4000/$4000, with
// FIR7 and EFB 127, decays by ((w >> 1) x 127 >> 6 AND ~1) x 127 >> 7 AND ~1 a sample: sample 0
// still works at the reset echo start $0000, so after samples 1-19 both words are 12,128 and
// sample 20 would write 11,938. FLG = $20 written after clock `after` of sample 20 stops the
// writes that read it later.
TEST(DspExact, EchoWritesReadFlgForEachChannel) {
  struct Row {
    int after;
    int left, right;
  } rows[] = {{27, 12128, 12128}, {28, 11938, 12128}, {29, 11938, 11938}};
  for (const Row& row : rows) {
    Rig rig(true);
    rig.ram[0x1001] = 0x40;
    rig.ram[0x1003] = 0x40;
    rig.w(0x6C, 0x00);
    rig.w(0x6D, 0x10);
    rig.w(0x7D, 0x00);
    rig.w(0x7F, 127);
    rig.w(0x0D, 127);
    rig.sample(20);
    auto word = [&](int a) { return (int16_t)(rig.ram[a] | (rig.ram[a + 1] << 8)); };
    EXPECT_EQ(word(0x1000), 12128);
    EXPECT_EQ(word(0x1002), 12128);
    for (int c = 0; c <= row.after; c++) rig.clock();
    rig.w(0x6C, 0x20);
    for (int c = row.after + 1; c < 32; c++) rig.clock();
    EXPECT_EQ(word(0x1000), row.left) << "FLG written after clock " << row.after;
    EXPECT_EQ(word(0x1002), row.right) << "FLG written after clock " << row.after;
  }
}

// ADSR and every GAIN mode, frame by frame against the model, with the level read from the
// engine and ENVX showing the level of the frame's output.
TEST(DspExact, EnvelopeTimingOfAdsrAndGain) {
  struct Case {
    uint8_t adsr1, adsr2, gain, gain_later;
    int frames;
    const char* what;
  } cases[] = {
      {0xEC, 0x7A, 0x00, 0x00, 2600, "ADSR: attack 12, decay 6, sustain level 3, sustain rate 26"},
      {0x9F, 0xC0, 0x00, 0x00, 1600, "ADSR: attack 15, decay 1, sustain level 6, sustain rate 0"},
      {0x00, 0x00, 0x40, 0x9B, 1000, "GAIN linear decrease, rate 27"},
      {0x00, 0x00, 0x40, 0xB9, 1500, "GAIN exponential decrease, rate 25"},
      {0x00, 0x00, 0x40, 0xDD, 500, "GAIN linear increase, rate 29"},
      {0x00, 0x00, 0x40, 0xFC, 900, "GAIN bent increase, rate 28"},
      {0x00, 0x00, 0x7F, 0x7F, 700, "direct GAIN, then key-off at frame 301"},
  };
  const int switch_at = 101, key_off_at = 301;
  for (const Case& c : cases) {
    bool key_off = c.gain == 0x7F;
    // The model: key-on taken at frame 2, GAIN changed from `switch_at`, key-off written at
    // frame 301 (odd) and taken at the poll of frame 302.
    std::vector<int> want(c.frames);
    EnvModel m;
    for (int n = 0; n < c.frames; n++) {
      uint8_t gain = n >= switch_at ? c.gain_later : c.gain;
      m.frame(n, n == 2, key_off && n == key_off_at + 1, c.adsr1, c.adsr2, gain);
      want[n] = m.env;
    }
    for (int pc : kEngines) {
      SCOPED_TRACE(testing::Message() << engine_name(pc) << ": " << c.what);
      Rig rig(pc);
      setup_voice1(rig, c.adsr1, c.adsr2, c.gain, 0x22);
      rig.run_to(1);
      rig.w(0x6C, 0x20);
      rig.w(0x4C, 0x02);
      for (int n = 1; n < c.frames; n++) {
        if (n == switch_at) rig.w(0x17, c.gain_later);
        if (key_off && n == key_off_at) rig.w(0x5C, 0x02);
        rig.run_to(n + 1);
        ASSERT_EQ(engine_env(rig, 1), want[n]) << "level after frame " << n;
        ASSERT_EQ(dsp_read(rig.d, 0x18), want[n - 1] >> 4) << "ENVX after frame " << n;
      }
    }
  }
}

// Key-on and key-off are polled every other sample: a write on either of two neighbouring
// samples is taken on the same (even) frame, and the voice then waits five samples.
TEST(DspExact, KeyOnAndKeyOffArePolledEveryOtherSample) {
  for (int pc : kEngines) {
    for (int written = 3; written <= 8; written++) {
      SCOPED_TRACE(testing::Message() << engine_name(pc) << " key-on written at " << written);
      Rig rig(pc);
      setup_voice1(rig, 0x00, 0x00, 0x7F);
      rig.w(0x6C, 0x20);
      rig.run_to(written);
      rig.w(0x4C, 0x02);
      int taken = (written + 1) & ~1;
      rig.run_to(taken + 5);  // frames up to taken + 4: still waiting
      EXPECT_EQ(engine_env(rig, 1), 0);
      rig.run_to(taken + 6);  // the wait's last sample steps the envelope
      EXPECT_EQ(engine_env(rig, 1), 0x7F * 16);
      int at = taken + 20 + (written & 1);
      rig.run_to(at);
      rig.w(0x5C, 0x02);
      int off = (at + 1) & ~1;
      rig.run_to(off);  // frames before the poll keep the level
      EXPECT_EQ(engine_env(rig, 1), 0x7F * 16);
      rig.run_to(off + 3);  // released on the polled frame: 8 less each sample
      EXPECT_EQ(engine_env(rig, 1), 0x7F * 16 - 3 * 8);
    }
  }
}

// A block of the most negative samples (-16,384, shift 12, nibble 8) at phase 0: the three
// older products (published table entries 370, 1,305 and 374, each product >> 11 on the 16-bit
// sample -32,768) sum to -32,784, which wraps in the hardware's 16-bit adder to 32,752 before the
// newest product (entry 0, which is 0) is added; the clamp then leaves it. The voice plays a
// loud positive level where a clamping adder would give the most negative one.
TEST(DspExact, GaussianSumWrapsAtPhaseZero) {
  const int s = -32768;
  int sum = ((370 * s) >> 11) + ((1305 * s) >> 11) + ((374 * s) >> 11);
  ASSERT_EQ(sum, -32784);
  int interp = clamp16((int16_t)sum + ((0 * s) >> 11)) & ~1;
  ASSERT_EQ(interp, 32752);
  int out = voice_output(interp, 0x7F * 16);
  for (int pc : kEngines) {
    SCOPED_TRACE(engine_name(pc));
    Rig rig(pc);
    setup_voice1(rig, 0x00, 0x00, 0x7F, 0x88);
    rig.ram[0x200] = 0xC3;  // shift 12, filter 0, end + loop onto itself
    rig.run_to(1);
    rig.w(0x6C, 0x20);
    rig.w(0x4C, 0x02);
    rig.run_to(200);
    for (int f = 40; f < 200; f++) {
      int l, r;
      rig.frame((uint32_t)f, &l, &r);
      ASSERT_EQ(l, main_output(out, 0x7F, 0x7F)) << "frame " << f;
      ASSERT_EQ(r, main_output(out, 0x50, 0x7F)) << "frame " << f;
    }
  }
}

// The same noise answer through the sound unit: an SPC700 program writes the registers (the
// noise rate first) and the unit runs; the frame the rate took hold is found by search, and
// from the voice's first sound on every frame must be the model's.
TEST(DspExact, NoiseThroughTheSoundUnit) {
  const int frames = 3000, rate = 0x1C;
  for (int pc : kEngines) {
    SCOPED_TRACE(engine_name(pc));
    ApuState* apu = apu_create();
    apu->sound_generator->per_clock = (uint8_t)pc;
    apu->dsp_per_clock = (uint8_t)pc;
    apu_reset(apu);
    apu_test_load_sample(apu);
    std::vector<uint8_t> t;
    auto reg = [&](uint8_t r, uint8_t v) {
      t.push_back(r);
      t.push_back(v);
    };
    reg(0x6C, 0x20 | rate);
    for (auto [r, v] : std::vector<std::pair<uint8_t, uint8_t>>{
             {0x0C, 0x7F}, {0x1C, 0x7F}, {0x5D, 0x04}, {0x00, 0x7F}, {0x01, 0x50}, {0x02, 0x00},
             {0x03, 0x10}, {0x04, 0x00}, {0x05, 0x00}, {0x07, 0x7F}, {0x3D, 0x01}, {0x4C, 0x01}})
      reg(r, v);
    t.push_back(0xFF);
    memcpy(apu->ram + 0x300, t.data(), t.size());
    apu_test_start(apu, 0x200, apu_test_driver_code());
    apu->ram[0x214] = 0x2F;  // after the table: bra $
    apu->ram[0x215] = 0xFE;
    apu_run(apu, 32ull * frames);
    DspState* d = apu->sound_generator;
    ASSERT_EQ(dsp_samples_available(d), (uint32_t)frames);
    int first = 0;
    for (; first < frames; first++) {
      int16_t l, r;
      dsp_peek_sample(d, (uint32_t)first, &l, &r);
      if (l || r) break;
    }
    ASSERT_LT(first, 40);
    int matched_at = -1;
    for (int w = 1; w <= first && matched_at < 0; w++) {
      uint16_t n = 0x4000;
      bool all = true;
      for (int f = 1; f < frames && all; f++) {
        if (f >= w && rate_fires_at(f, rate)) n = (uint16_t)((n >> 1) | (((n ^ (n >> 1)) & 1) << 14));
        if (f <= first) continue;
        int out = voice_output((int16_t)(n * 2), 0x7F * 16);
        int16_t l, r;
        dsp_peek_sample(d, (uint32_t)f, &l, &r);
        all = l == main_output(out, 0x7F, 0x7F) && r == main_output(out, 0x50, 0x7F);
      }
      if (all) matched_at = w;
    }
    EXPECT_GT(matched_at, 0) << "no start frame makes the output the model's";
    apu_destroy(apu);
  }
}
