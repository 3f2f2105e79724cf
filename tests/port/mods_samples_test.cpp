// BRR samples replaced by the init hook's pass from .brr files and WAV recordings, and the
// encoder checked against the S-DSP's own decoder (console/audio) as the oracle.
#include "port/mods_folder.h"
#include "port/sample_replace.h"

#include <random>

#include "console/audio/dsp.h"
#include "tests/port/mods_test_support.h"

namespace {

using namespace mods_test;

// A slot of three blocks at $88:8000 (offset $40000): headers loop, loop, loop + end.
struct PortModsSamples : ModsFixture {
  static constexpr uint32_t kSlot = 0x40000;
  void SetUp() override {
    ModsFixture::SetUp();
    make_image();
    for (int k = 0; k < 3; ++k) {
      img.bytes[kSlot + k * 9] = (uint8_t)(0xB0 | 0x02 | (k == 2 ? 1 : 0));
      for (int i = 1; i < 9; ++i) img.bytes[kSlot + k * 9 + i] = 0x37;
    }
    // A one-block slot at $89:8000 (offset $48000).
    img.bytes[0x48000] = 0x03;
  }
  std::string sound(const std::string& name) { return root + "/m/sound/" + name; }
};

TEST_F(PortModsSamples, BrrFilesOfTheSlotsSizeOnly) {
  std::string exact(27, '\0');
  for (int i = 0; i < 27; ++i) exact[i] = (char)(i * 7 + 1);
  // Its own headers, which keep the slot three blocks long for the files after it.
  exact[0] = exact[9] = '\xB2';
  exact[18] = '\xB3';
  write(sound("888000_exact.brr"), exact);
  write(sound("888000_long.BRR"), exact + "x");
  write(sound("888000_short.brr"), exact.substr(0, 26));
  start();
  EXPECT_EQ(at(kSlot, 27), std::vector<uint8_t>(exact.begin(), exact.end())) << log;
  EXPECT_TRUE(logged("mods: 888000_long.BRR: 28 bytes, the slot holds 27; not used")) << log;
  EXPECT_TRUE(logged("mods: 888000_short.brr: 26 bytes, the slot holds 27; not used")) << log;
}

// A silent recording: zero data, shift 0 and filter 0, with the old loop and end flags.
TEST_F(PortModsSamples, SilentWavKeepsOnlyTheFlags) {
  write_wav(sound("888000_silence.wav"), std::vector<int16_t>(500, 0));
  start();
  std::vector<uint8_t> want(27, 0);
  want[0] = 0x02;
  want[9] = 0x02;
  want[18] = 0x03;
  EXPECT_EQ(at(kSlot, 27), want) << log;
  EXPECT_TRUE(logged("mods: 888000_silence.wav: 500 source samples fitted to 48 (3 BRR blocks)")) << log;
}

// The first block is always filter 0; a one-sample recording fills the whole slot with its value
// (decoded within the encoder's 4-bit steps); a slot ending in its first block takes 16 samples.
TEST_F(PortModsSamples, WavFitsTheSlot) {
  std::vector<int16_t> tone(300);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (int16_t)(12000 * sin(i * 0.3));
  write_wav(sound("888000_tone.wav"), tone);
  write_wav(root + "/n/sound/898000_one.wav", {1000});
  start();
  EXPECT_EQ(image()[kSlot] & 0x0C, 0) << log;
  EXPECT_EQ(image()[kSlot + 18] & 3, 3);
  EXPECT_TRUE(logged("mods: 898000_one.wav: 1 source samples fitted to 16 (1 BRR blocks)")) << log;
  int16_t wanted[16], decoded[16];
  for (int16_t& w : wanted) w = 1000;
  int p1 = 0, p2 = 0;
  const uint8_t* block = image() + 0x48000;
  port_brr_block_error(block + 1, block[0] >> 4, block[0] >> 2 & 3, &p1, &p2, wanted, decoded);
  for (int16_t d : decoded) EXPECT_NEAR(d, 1000, 64);
  EXPECT_EQ(block[0] & 3, 3);
}

// No slot: an address in a bank's lower half, one past the image, and 8,191 blocks without an
// end flag ($8A:8000, offset $50000, zero headers) are refused.
TEST_F(PortModsSamples, NoSampleThere) {
  for (uint32_t o = 0x50000; o < 0x50000 + 8192 * 9; ++o) img.bytes[o] = 0;
  img.bytes[0x50000 + 8191 * 9] = 0x01;  // the end flag in the 8,192nd block: too late
  write_wav(sound("004000_low.wav"), {1, 2});
  write_wav(sound("FF8000_far.wav"), {1, 2});
  write_wav(sound("8A8000_endless.wav"), {1, 2});
  start();
  EXPECT_TRUE(logged("mods: 004000_low.wav: no BRR sample at $004000")) << log;
  EXPECT_TRUE(logged("mods: FF8000_far.wav: no BRR sample at $FF8000")) << log;
  EXPECT_TRUE(logged("mods: 8A8000_endless.wav: no BRR sample at $8A8000")) << log;
  EXPECT_FALSE(logged("change(s) applied")) << log;
}

// The S-DSP's decoder as the oracle: for random blocks and states, decoding in the S-DSP (which
// keeps 15-bit samples; the output is twice them) gives the samples port_brr_block_error decodes,
// and the kept header of an encoded block has the least error of all its candidates (13 for a
// first block, 52 otherwise).
TEST(PortModsBrr, EncoderAgainstTheDspDecoder) {
  std::mt19937 rng(1234);
  std::vector<uint8_t> ram(65536, 0);
  DspState* dsp = dsp_create(ram.data());
  for (int round = 0; round < 400; ++round) {
    uint8_t block[9];
    for (uint8_t& b : block) b = (uint8_t)rng();
    int p1 = (int)(rng() % 32768) - 16384, p2 = (int)(rng() % 32768) - 16384;
    memcpy(&ram[0x300], block, 9);
    DspVoice& v = dsp->se.voices[0];
    v.brr_addr = 0x300;
    v.prev1 = (int16_t)p1;
    v.prev2 = (int16_t)p2;
    dsp_brr_decode_block(dsp, 0, true);
    int16_t wanted[16] = {}, decoded[16];
    int a = p1, b = p2;
    port_brr_block_error(block + 1, block[0] >> 4, block[0] >> 2 & 3, &a, &b, wanted, decoded);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(decoded[i], 2 * v.buf[3 + i]) << round << " " << i;
    EXPECT_EQ(a, v.prev1);
    EXPECT_EQ(b, v.prev2);

    int16_t target[16];
    for (int16_t& t : target) t = (int16_t)(rng() % 40000 - 20000);
    bool first = round % 4 == 0;
    uint8_t out[9];
    int e1 = p1, e2 = p2;
    port_brr_encode_block(target, &e1, &e2, first, 2, out);
    EXPECT_EQ(out[0] & 3, 2);
    if (first) EXPECT_EQ(out[0] & 0x0C, 0);
    int k1 = p1, k2 = p2;
    uint64_t kept = port_brr_block_error(out + 1, out[0] >> 4, out[0] >> 2 & 3, &k1, &k2, target, nullptr);
    EXPECT_EQ(k1, e1);
    EXPECT_EQ(k2, e2);
    // Every candidate, encoded the way the encoder does and decoded by the S-DSP.
    for (int filter = 0; filter < (first ? 1 : 4); ++filter) {
      for (int shift = 0; shift <= 12; ++shift) {
        uint8_t cand[9] = {(uint8_t)(shift << 4 | filter << 2)};
        int c1 = p1, c2 = p2;
        for (int i = 0; i < 16; ++i) {
          int pred = filter == 1 ? c1 + ((-c1) >> 4)
                     : filter == 2 ? c1 * 2 + ((-c1 * 3) >> 5) - c2 + (c2 >> 4)
                     : filter == 3 ? c1 * 2 + ((-c1 * 13) >> 6) - c2 + ((c2 * 3) >> 4)
                                   : 0;
          int r = target[i] / 2 - pred;
          long n = shift == 0 ? 2L * r : std::lround(2.0 * r / (1 << shift));
          n = n < -8 ? -8 : n > 7 ? 7 : n;
          int s = (((int)n * (1 << shift)) >> 1) + pred;
          s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
          s = (int16_t)(uint16_t)(s << 1) >> 1;
          c2 = c1;
          c1 = s;
          cand[1 + i / 2] |= (uint8_t)((n & 15) << (i & 1 ? 0 : 4));
        }
        memcpy(&ram[0x300], cand, 9);
        v.brr_addr = 0x300;
        v.prev1 = (int16_t)p1;
        v.prev2 = (int16_t)p2;
        dsp_brr_decode_block(dsp, 0, true);
        uint64_t error = 0;
        for (int i = 0; i < 16; ++i) {
          int64_t d = 2 * v.buf[3 + i] - target[i];
          error += (uint64_t)(d * d);
        }
        EXPECT_LE(kept, error) << round << " filter " << filter << " shift " << shift;
      }
    }
  }
  dsp_destroy(dsp);
}

}  // namespace
