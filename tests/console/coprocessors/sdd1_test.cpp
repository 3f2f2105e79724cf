// The S-DD1 on its own: the decompressor against hand-worked streams and against a test-only
// compressor for every bit-plane type and context selector, the registers, the ROM windows,
// decompression through an armed DMA channel and through CPU reads, and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/state_stream.h"
#include "console/coprocessors/sdd1.h"
#include "support/sdd1_encoder.h"

namespace {

TEST(Sdd1Decoder, RunCountTableStartsAsPublished) {
  // Index 1 followed by k bits: the first entries of the table, worked out by hand.
  const uint8_t first16[16] = {0x00, 0x00, 0x01, 0x00, 0x03, 0x01, 0x02, 0x00,
                               0x07, 0x03, 0x05, 0x01, 0x06, 0x02, 0x04, 0x00};
  for (int i = 0; i < 16; i++) EXPECT_EQ(sdd1_run_count((uint8_t)i), first16[i]) << i;
  EXPECT_EQ(sdd1_run_count(0x80), 0x7F);  // 1 then seven 0s: the longest run
  EXPECT_EQ(sdd1_run_count(0xFF), 0x00);
  EXPECT_EQ(sdd1_run_count(0x81), 0x3F);  // 1 then 0000001
}

TEST(Sdd1Decoder, HandWorkedStreams) {
  // Zero code words only: every run is most-probable symbols, which start as 0.
  for (uint8_t head : {0x00, 0x40, 0x80, 0xC0, 0x10, 0x30}) {
    const uint8_t in[8] = {head, 0, 0, 0, 0, 0, 0, 0};
    uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    sdd1_decompress_bytes(in, sizeof in, out, 16);
    for (uint8_t b : out) EXPECT_EQ(b, 0) << (int)head;
  }
  // Type 3, selector 0, stream 1000...: bit 0 of byte 0 is a less-probable symbol of context 0
  // (which flips its most-probable symbol to 1 and moves to state 25); bits 1, 3, 5 and 7 come
  // from context 16, still 0; bits 2, 4 and 6 from context 0, now 1. Byte 0 is $55.
  const uint8_t in[8] = {0xC8, 0, 0, 0, 0, 0, 0, 0};
  uint8_t out[1];
  sdd1_decompress_bytes(in, sizeof in, out, 1);
  EXPECT_EQ(out[0], 0x55);
}

// One stream per bit-plane type, traced by hand, selector 2 (context from the plane's previous bit
// and its bits 7 and 8 back, i.e. the row above): the code stream is 1 then zeros. The 1 is a
// code-number-0 word with run-count entry 1 (no most-probable symbols before the less-probable
// one), so the first decoded bit (plane 0, context 0, state 0) is 1 and flips context 0's
// most-probable symbol to 1. Every later code word is 0, a run of most-probable symbols only, so
// every later bit is its context's most-probable symbol: 1 exactly when the context is 0, that is
// an even plane whose previous bit and bits 7 and 8 back are all 0. Plane 0 then reads, row by
// row (most significant bit first): $AA $01 $54 $02 $A8 $05 $50 $0A, and $A0 for row 8; a plane
// seen for the first time starts the same way, and odd planes (contexts 16-31) stay 0.
TEST(Sdd1Decoder, HandTracedStreamForEachBitPlaneType) {
  const uint8_t rows[9] = {0xAA, 0x01, 0x54, 0x02, 0xA8, 0x05, 0x50, 0x0A, 0xA0};
  // Types 0-2 give byte pairs: row r of the even plane, then the odd plane's (0).
  auto pairs = [&](std::vector<uint8_t>* out, int first_row, int count) {
    for (int r = first_row; r < first_row + count; r++) {
      out->push_back(rows[r]);
      out->push_back(0);
    }
  };
  std::vector<uint8_t> type0, type1, type2;
  pairs(&type0, 0, 9);  // planes 0 and 1 throughout: row 8 follows row 7
  for (int k = 0; k < 4; k++) pairs(&type1, 0, 8);  // planes 0/1, 2/3, 4/5, 6/7, 128 bits each
  pairs(&type1, 8, 1);                              // back to planes 0/1, at row 8
  for (int k = 0; k < 2; k++) pairs(&type2, 0, 8);  // planes 0/1, then 2/3
  pairs(&type2, 8, 1);                              // back to planes 0/1
  // Type 3: bit p of byte n is plane p's bit n; planes 0, 2, 4 and 6 each run the plane-0
  // sequence one bit per byte (1 0 1 0 1 0 1 0, 0 0 0 0 0 0 0 1), the odd planes stay 0.
  const std::vector<uint8_t> type3 = {0x55, 0, 0x55, 0, 0x55, 0, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0x55};
  const struct {
    uint8_t head;
    const std::vector<uint8_t>& want;
  } cases[] = {{0x28, type0}, {0x68, type1}, {0xA8, type2}, {0xE8, type3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "head $" << std::hex << (int)c.head);
    const uint8_t in[4] = {c.head, 0, 0, 0};
    std::vector<uint8_t> out(c.want.size(), 0xEE);
    sdd1_decompress_bytes(in, sizeof in, out.data(), (uint32_t)out.size());
    EXPECT_EQ(out, c.want);
  }
}

std::vector<uint8_t> sample_data(size_t n, uint32_t seed) {
  // Tile-like bytes: long stretches of a few values with some noise, like 2- to 8-bit graphics.
  std::vector<uint8_t> d(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    const uint8_t base = (uint8_t)((i / 16) % 3 == 0 ? 0x00 : (i / 32) % 2 ? 0xF0 : 0x3C);
    d[i] = (x >> 24) % 7 == 0 ? (uint8_t)(x >> 16) : base;
  }
  return d;
}

TEST(Sdd1Decoder, EncoderRoundTripsForEveryTypeAndSelector) {
  for (int type = 0; type < 4; type++)
    for (int selector = 0; selector < 4; selector++)
      for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(1024)}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " selector " << selector << " bytes " << n);
        const std::vector<uint8_t> plain = sample_data(n, (uint32_t)(type * 4 + selector + n));
        const std::vector<uint8_t> packed = sdd1enc::compress(plain, type, selector);
        std::vector<uint8_t> out(n, 0xEE);
        const uint32_t used = sdd1_decompress_bytes(packed.data(), packed.size(), out.data(), (uint32_t)n);
        EXPECT_EQ(out, plain);
        EXPECT_LE(used, packed.size());
        if (n == 1024) EXPECT_LT(packed.size(), plain.size());  // the data does compress
      }
}

// A 4 MiB image: block m of 1 MiB holds m in its first byte; a compressed block at $10000.
struct Board {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x400000);
  Sdd1State* s;
  std::vector<uint8_t> plain = sample_data(4096, 7);
  Board() {
    for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 13 + (i >> 20));
    const std::vector<uint8_t> packed = sdd1enc::compress(plain, 1, 2);
    std::memcpy(rom.data() + 0x10000, packed.data(), packed.size());
    s = sdd1_create(rom.data(), (uint32_t)rom.size());
  }
  ~Board() { sdd1_destroy(s); }
};

TEST(Sdd1Board, RegistersReadBack) {
  Board b;
  sdd1_write(b.s, 0x4804, 0xFF);
  EXPECT_EQ(sdd1_read(b.s, 0x4804), 0x8F);
  sdd1_write(b.s, 0x4800, 0x12);
  sdd1_write(b.s, 0x4801, 0x34);
  EXPECT_EQ(sdd1_read(b.s, 0x4800), 0x12);
  EXPECT_EQ(sdd1_read(b.s, 0x4801), 0x34);
  sdd1_write(b.s, 0x4802, 0x55);
  sdd1_write(b.s, 0x4803, 0x55);
  EXPECT_EQ(sdd1_read(b.s, 0x4802), 0);
  EXPECT_EQ(sdd1_read(b.s, 0x4803), 0);
  sdd1_write(b.s, 0x4808, 0x77);  // bit 3: ignored and reads 0
  EXPECT_EQ(sdd1_read(b.s, 0x4808), 0);
  EXPECT_EQ(sdd1_read(b.s, 0x480C), 0);
  EXPECT_EQ(sdd1_read(b.s, 0x4800), 0x12);
}

TEST(Sdd1Board, RomWindows) {
  Board b;
  EXPECT_EQ(sdd1_hirom_offset(b.s, 0xC01234), 0x001234);
  EXPECT_EQ(sdd1_hirom_offset(b.s, 0xD01234), 0x101234);
  EXPECT_EQ(sdd1_hirom_offset(b.s, 0xFFFFFF), 0x3FFFFF);
  sdd1_write(b.s, 0x4806, 0x02);  // $E0-$EF show megabyte 2
  EXPECT_EQ(sdd1_hirom_offset(b.s, 0xE00005), 0x200005);
  EXPECT_EQ(sdd1_rom_read(b.s, 0xE00000), b.rom[0x200000]);
  sdd1_write(b.s, 0x4807, 0x0C);  // beyond the ROM: no byte
  EXPECT_EQ(sdd1_hirom_offset(b.s, 0xF00000), -1);
  EXPECT_EQ(sdd1_rom_read(b.s, 0xF00000), 0);
  // LoROM side: banks $20-$3F and $A0-$BF fold onto $00-$1F when $4805/$4807 bit 7 is set.
  EXPECT_EQ(sdd1_lorom_offset(b.s, 0x21, 0x8000), 0x108000);
  sdd1_write(b.s, 0x4805, 0x81);
  EXPECT_EQ(sdd1_lorom_offset(b.s, 0x21, 0x8000), 0x008000);
  EXPECT_EQ(sdd1_lorom_offset(b.s, 0xA1, 0x8000), 0x108000);
  EXPECT_EQ(sdd1_lorom_offset(b.s, 0x00, 0x7FFF), -1);
  EXPECT_EQ(sdd1_read(b.s, 0x4805), 0x81);
}

TEST(Sdd1Board, ArmedDmaChannelsDecompress) {
  Board b;
  // Without $4800 the channel is not armed: the DMA reads plain ROM.
  sdd1_write(b.s, 0x4801, 0x04);
  sdd1_dma_arm(b.s, 2, 0xC10000, 16);
  EXPECT_FALSE(sdd1_dma_armed(b.s, 2));
  sdd1_write(b.s, 0x4800, 0x04);
  sdd1_dma_arm(b.s, 2, 0xC10000, 0);  // count 0: 65,536 bytes
  ASSERT_TRUE(sdd1_dma_armed(b.s, 2));
  std::vector<uint8_t> got;
  while (sdd1_dma_armed(b.s, 2)) got.push_back(sdd1_dma_next(b.s, 2));
  ASSERT_EQ(got.size(), 65536u);
  EXPECT_TRUE(std::equal(b.plain.begin(), b.plain.end(), got.begin()));
  EXPECT_EQ(sdd1_read(b.s, 0x4801), 0x00);  // the channel's bit clears after the transfer
  EXPECT_EQ(sdd1_dma_next(b.s, 2), 0);
}

TEST(Sdd1Board, CpuReadsAtTheShadowedAddressDecompress) {
  Board b;
  // Channel 5's A address and count as a DMA set-up would write them.
  sdd1_note_dma_register(b.s, 0x4352, 0x00);
  sdd1_note_dma_register(b.s, 0x4353, 0x00);
  sdd1_note_dma_register(b.s, 0x4354, 0xC1);
  sdd1_note_dma_register(b.s, 0x4355, 0x20);
  sdd1_note_dma_register(b.s, 0x4356, 0x00);
  sdd1_write(b.s, 0x4800, 0x20);
  sdd1_write(b.s, 0x4801, 0x20);
  uint8_t v = 0;
  // Another address: no stream byte (the cartridge gives the plain byte).
  EXPECT_FALSE(sdd1_cpu_read_stream(b.s, 0xC18000, &v));
  for (int i = 0; i < 32; i++) {
    ASSERT_TRUE(sdd1_cpu_read_stream(b.s, 0xC10000, &v)) << i;
    EXPECT_EQ(v, b.plain[i]) << i;
  }
  EXPECT_EQ(sdd1_read(b.s, 0x4801), 0x00);
  EXPECT_FALSE(sdd1_cpu_read_stream(b.s, 0xC10000, &v));
}

TEST(Sdd1Board, StoredFormKeepsRegistersAndChannels) {
  Board b;
  sdd1_write(b.s, 0x4800, 0x01);
  sdd1_write(b.s, 0x4801, 0x01);
  sdd1_write(b.s, 0x4807, 0x83);
  sdd1_dma_arm(b.s, 0, 0xC10000, 100);
  std::vector<uint8_t> buf(kSdd1StateSize);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  sdd1_state(b.s, &w);
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, (uint64_t)kSdd1StateSize);
  Board c;
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  sdd1_state(c.s, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(sdd1_read(c.s, 0x4807), 0x83);
  ASSERT_TRUE(sdd1_dma_armed(c.s, 0));
  for (int i = 0; i < 100; i++) EXPECT_EQ(sdd1_dma_next(c.s, 0), b.plain[i]) << i;
  // A bank register beyond its bits is damage.
  buf[5] = 0xFF;
  Board d;
  StateStream bad = state_stream_memory_reader(buf.data(), buf.size());
  sdd1_state(d.s, &bad);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(sdd1_read(d.s, 0x4807), 0x03);
}

}  // namespace
