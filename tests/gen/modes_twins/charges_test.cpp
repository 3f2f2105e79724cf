// Bank $80's race, mode $0C and service bodies: their routines in the assembled image decoded
// with the shared decode tables at each body's widths; every block's cycle sum (base cycles, D on
// page 0) equals the charge the body makes at its head, as the blocks' lists give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "block_cycles.h"
#include "support/test_paths.h"

namespace {
struct Block {
  uint16_t head;
  int charge;
};
struct Body {
  const char* name;
  int mf, xf;
  std::vector<Block> blocks;  // in address order; each ends at the next head
  uint16_t end;               // the byte after the last block
};

TEST(ModesTwinCharges, EveryBlockSumsToItsCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const std::vector<Body> bodies = {
      {"bank_80_A9C1_M1X1", 1, 1,
       {{0xA9C1, 6}, {0xA9C4, 2}, {0xA9C6, 6}, {0xA9C9, 6}, {0xA9CC, 4}, {0xA9CF, 6}, {0xA9D4, 7}, {0xA9D9, 6},
        {0xA9DC, 6}, {0xA9DF, 6}, {0xA9E2, 5}, {0xA9E6, 6}, {0xA9E9, 6}, {0xA9EC, 3}, {0xA9EF, 6}, {0xA9F2, 5},
        {0xA9F6, 6}, {0xA9F9, 6}, {0xA9FC, 6}, {0xA9FF, 6}, {0xAA02, 6}, {0xAA05, 6}, {0xAA08, 6}, {0xAA0B, 6},
        {0xAA0E, 6}, {0xAA11, 6}, {0xAA14, 6}, {0xAA17, 8}, {0xAA1B, 6}, {0xAA1E, 6}, {0xAA21, 6}, {0xAA24, 6},
        {0xAA27, 6}, {0xAA2A, 6}, {0xAA2D, 6}, {0xAA30, 6}, {0xAA33, 6}, {0xAA36, 6}, {0xAA39, 5}, {0xAA3D, 11},
        {0xAA43, 8}, {0xAA47, 5}, {0xAA4B, 31}, {0xAA60, 8}, {0xAA64, 8}, {0xAA68, 8}, {0xAA6C, 8}, {0xAA70, 8},
        {0xAA74, 8}, {0xAA78, 8}, {0xAA7C, 8}, {0xAA80, 8}, {0xAA84, 8}, {0xAA88, 6}},
       0xAA89},
      {"bank_80_F2D2_M1X1", 1, 1,
       {{0xF2D2, 6}, {0xF2D5, 4}, {0xF2D9, 8}, {0xF2DE, 6}, {0xF2E1, 2}, {0xF2E3, 2}, {0xF2E5, 6}, {0xF2E8, 6},
        {0xF2EB, 4}, {0xF2EE, 6}, {0xF2F1, 6}, {0xF2F4, 6}, {0xF2F7, 6}, {0xF2FA, 6}, {0xF2FD, 6}, {0xF300, 6},
        {0xF303, 6}, {0xF306, 6}, {0xF309, 6}, {0xF30C, 8}, {0xF310, 6}, {0xF313, 6}, {0xF316, 6}, {0xF319, 6},
        {0xF31C, 6}, {0xF31F, 6}, {0xF322, 6}, {0xF325, 6}, {0xF328, 8}, {0xF32C, 6}},
       0xF32D},
      {"bank_80_F266_M1X1", 1, 1,
       {{0xF266, 19}, {0xF273, 15}, {0xF280, 13}, {0xF289, 88}, {0xF2CE, 6}, {0xF2D1, 6}},
       0xF2D2},
      {"bank_80_B2D6_M1X0", 1, 0, {{0xB2D6, 6}, {0xB2D9, 6}}, 0xB2DA},
      {"bank_80_B2D6_M1X1", 1, 1, {{0xB2D6, 6}, {0xB2D9, 6}}, 0xB2DA},
      {"bank_80_B431_M1X0", 1, 0, {{0xB431, 6}, {0xB434, 6}}, 0xB435},
      {"bank_80_B431_M1X1", 1, 1, {{0xB431, 6}, {0xB434, 6}}, 0xB435},
      {"bank_80_B7EC_M1X1", 1, 1, {{0xB7EC, 8}, {0xB7F0, 6}}, 0xB7F1},
      {"bank_80_B9FA_M1X0", 1, 0, {{0xB9FA, 20}, {0xBA07, 34}, {0xBA1E, 41}, {0xBA3A, 42}, {0xBA56, 27}}, 0xBA66},
      {"bank_80_B9FA_M1X1", 1, 1, {{0xB9FA, 20}, {0xBA07, 34}, {0xBA1E, 41}, {0xBA3A, 42}, {0xBA56, 27}}, 0xBA66},
      // The JSR at $B916 returns with M set by the SEP before it.
      {"bank_80_B912_M0X0", 0, 0, {{0xB912, 13}, {0xB919, 13}}, 0xB91E},
      {"bank_80_B912_M0X1", 0, 1, {{0xB912, 13}, {0xB919, 13}}, 0xB91E},
      {"bank_80_C5B0_M1X0", 1, 0, {{0xC5B0, 153}}, 0xC619},
      {"bank_80_C5B0_M1X1", 1, 1, {{0xC5B0, 149}}, 0xC619},
  };
  for (const Body& b : bodies) {
    int mf = b.mf, xf = b.xf;
    for (size_t i = 0; i < b.blocks.size(); ++i) {
      const uint16_t head = b.blocks[i].head;
      const uint16_t end = i + 1 < b.blocks.size() ? b.blocks[i + 1].head : b.end;
      // A block after a call of $B9FA from $B912 starts with the widths the SEP before the call set.
      if (std::string(b.name).starts_with("bank_80_B912") && head == 0xB919) mf = 1;
      EXPECT_EQ(block_cycles(rom, 0x800000u | head, 0x800000u | end, mf, xf), b.blocks[i].charge)
          << b.name << " $" << std::hex << head;
    }
  }
  // The scale tables: 16-bit registers from the REP at $B91E on.
  const Block tables[] = {{0xB92D, 12}, {0xB935, 43}, {0xB94D, 9}, {0xB953, 13}, {0xB95B, 13},
                          {0xB963, 13}, {0xB96B, 12}, {0xB973, 43}, {0xB98B, 9}};
  EXPECT_EQ(block_cycles(rom, 0x80B91E, 0x80B92D, 1, 1), 25);
  for (size_t i = 0; i < std::size(tables); ++i) {
    const uint16_t end = i + 1 < std::size(tables) ? tables[i + 1].head : 0xB98E;
    EXPECT_EQ(block_cycles(rom, 0x800000u | tables[i].head, 0x800000u | end, 0, 0), tables[i].charge)
        << "bank_80_B91E_M1X1 $" << std::hex << tables[i].head;
  }
}
}  // namespace

namespace {
// The tables the bodies read, as the image holds them at their addresses: the timer's
// hundredths of n sixtieths ((10n + 3) / 6) and the digits of 0-99, the handlers of the modes
// these bodies serve, and mode $0C's set-up list ending in its last step.
TEST(ModesTwinCharges, TheImageHoldsTheTablesTheBodiesRead) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  ASSERT_EQ(rom.size(), 0x100000u);
  auto byte = [&rom](uint32_t a) { return rom[(a >> 16 & 0x7F) * 0x8000 + (a & 0x7FFF)]; };
  auto word = [&](uint32_t a) { return (uint16_t)(byte(a) | byte(a + 1) << 8); };
  for (int n = 0; n < 60; ++n) EXPECT_EQ(byte(0x80C470 + n), (10 * n + 3) / 6) << n;
  for (int n = 0; n < 100; ++n) {
    EXPECT_EQ(byte(0x80C4AC + 2 * n), n / 10) << n;
    EXPECT_EQ(byte(0x80C4AD + 2 * n), n % 10) << n;
  }
  EXPECT_EQ(word(0x80B4F9 + 2 * 0x03), 0xA9C1);
  EXPECT_EQ(word(0x80B4F9 + 2 * 0x0C), 0xF2D2);
  const uint16_t list0c = word(0x80B52B + 2 * 0x0C);
  EXPECT_EQ(word(0x800000u | (uint16_t)(list0c + 10)), 0xF266);
  const uint16_t list18 = word(0x80B52B + 2 * 0x18);
  EXPECT_EQ(word(0x800000u | (uint16_t)(list18 + 2)), 0xB7EC);
  // The first 256 index bytes of each scale table: offsets 0/2 and 0/2/4/6.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(byte(0x829DB3 + i), (i % 2) * 2) << i;
    EXPECT_EQ(byte(0x829FB3 + i), (i % 4) * 2) << i;
  }
}
}  // namespace
