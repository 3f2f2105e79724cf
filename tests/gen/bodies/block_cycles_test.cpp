// The assembled routines decoded with the shared decode tables at each body's widths: every
// block's cycle sum (base cycles, D on page 0) equals the charge its body makes at its head.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/cpu65816/decode.h"
#include "support/test_paths.h"

namespace {
// The sum over one block of bank $00 code, from `at` through the instruction whose opcode is
// `last` (the block's transfer out).
int block_cycles(const std::vector<uint8_t>& rom, uint16_t at, uint8_t last, int mf, int xf) {
  int sum = 0;
  for (uint32_t pc = at;;) {
    const uint8_t op = rom[pc - 0x8000];
    sum += lle_op_cycles(op, mf, xf, 0, 0);
    if (op == last) return sum;
    pc += (uint32_t)lle_op_length(op, mf, xf);
  }
}

TEST(BlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const struct {
    const char* body;
    uint16_t at;
    uint8_t last;
    int mf, xf;
    int charge;
  } blocks[] = {
      {"DMA start M0X1", 0x824E, 0x60, 0, 1, 17},
      {"dispatcher M0X0", 0xF850, 0x6C, 0, 0, 29},
      {"dispatcher M0X1", 0xF850, 0x6C, 0, 1, 27},
      {"dispatcher M1X0", 0xF850, 0x6C, 1, 0, 25},
      {"dispatcher M1X1", 0xF850, 0x6C, 1, 1, 23},
      {"NMI stub", 0xFFA1, 0x5C, 1, 1, 4},
      {"reset stub", 0xFFA5, 0x5C, 1, 1, 4},
      {"IRQ stub", 0xFFA9, 0x5C, 1, 1, 4},
  };
  for (const auto& b : blocks) EXPECT_EQ(block_cycles(rom, b.at, b.last, b.mf, b.xf), b.charge) << b.body;
}
}  // namespace
