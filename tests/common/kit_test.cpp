/*
 * Checks the kit's cartridge images: the smoke cartridge's header and checksum, and how SynthImage
 * maps bus addresses to file offsets.
 */
#include <gtest/gtest.h>

#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

uint16_t rd16(const std::vector<uint8_t>& b, size_t o) { return b[o] | b[o + 1] << 8; }

// The kit's assembled cartridge carries a header whose checksum pair matches its bytes.
TEST(CartridgeKit, AssembledCartridgeHasAValidHeader) {
  std::vector<uint8_t> img = test_read_file(test_cart_path("smoke"));
  ASSERT_EQ(img.size(), 128u * 1024);
  EXPECT_EQ(img[0x7FD5], 0x20);
  EXPECT_EQ(img[0x7FD7], 0x07);
  uint32_t sum = 0;
  for (uint8_t b : img) sum += b;
  EXPECT_EQ(rd16(img, 0x7FDE), sum & 0xFFFF);
  // The word at $7FDE is the low 16 bits of the sum of all bytes, and the word at $7FDC is its
  // bitwise inverse, so XOR-ing them gives 0xFFFF.
  EXPECT_EQ(rd16(img, 0x7FDC) ^ rd16(img, 0x7FDE), 0xFFFF);
  EXPECT_GE(rd16(img, 0x7FFC), 0x8000);  // reset vector into ROM
}

TEST(CartridgeKit, SyntheticImagePlacesByBusAddress) {
  SynthImage lo = SynthImage::make(SynthImage::kLoRom, 0x40000);
  // LoROM bank $02, offset $8010 maps to 2 × 0x8000 + 0x10 = 0x10010.
  lo.put16(0x028010, 0xBEEF);
  EXPECT_EQ(rd16(lo.bytes, 0x10010), 0xBEEF);
  SynthImage hi = SynthImage::make(SynthImage::kHiRom, 0x40000);
  hi.put8(0xC12345, 0x5A);
  // HiROM bank $C1, offset $2345 maps to 0x10000 + 0x2345 = 0x12345.
  EXPECT_EQ(hi.bytes[0x12345], 0x5A);
  EXPECT_EQ(hi.bytes[0xFFD5], 0x21);
  hi.fix_checksum();
  uint32_t sum = 0;
  for (uint8_t b : hi.bytes) sum += b;
  EXPECT_EQ(rd16(hi.bytes, 0xFFDE), sum & 0xFFFF);
  EXPECT_EQ(hi.with_copier_header().size(), hi.bytes.size() + 512);
}

}  // namespace
