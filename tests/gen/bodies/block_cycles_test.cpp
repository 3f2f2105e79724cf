// The assembled routines decoded with the shared decode tables at each body's widths: every
// block's cycle sum (base cycles, D on page 0) equals the charge its body makes at its head.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/cpu65816/decode.h"
#include "support/test_paths.h"

namespace {
// The sum over one block, from `at` (a 24-bit LoROM address) through the first instruction whose
// opcode is `last` (the block's transfer out), the widths following REP and SEP.
int block_cycles(const std::vector<uint8_t>& rom, uint32_t at, uint8_t last, int mf, int xf) {
  auto byte = [&rom](uint32_t a) { return rom[(a >> 16 & 0x7F) * 0x8000 + (a & 0x7FFF)]; };
  int sum = 0;
  for (uint32_t pc = at;;) {
    const uint8_t op = byte(pc);
    sum += lle_op_cycles(op, mf, xf, 0, 0);
    if (op == last) return sum;
    if (op == 0xC2 || op == 0xE2) {  // REP, SEP
      const uint8_t bits = byte(pc + 1);
      if (bits & 0x20) mf = op == 0xE2;
      if (bits & 0x10) xf = op == 0xE2;
    }
    pc += (uint32_t)lle_op_length(op, mf, xf);
  }
}

TEST(BlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  ASSERT_EQ(rom.size(), 0x100000u);
  const struct {
    const char* body;
    uint32_t at;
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
      {"boot set-up $805F", 0x82805F, 0x22, 1, 1, 8},
      {"boot set-up $8063", 0x828063, 0x22, 1, 1, 23},
      {"boot set-up $8073", 0x828073, 0x22, 0, 1, 20},
      {"boot set-up $8081", 0x828081, 0x22, 0, 1, 20},
      {"boot set-up $808F", 0x82808F, 0x22, 0, 1, 188},
      {"boot set-up $8119", 0x828119, 0x6B, 0, 1, 14},
  };
  for (const auto& b : blocks) EXPECT_EQ(block_cycles(rom, b.at, b.last, b.mf, b.xf), b.charge) << b.body;
}
}  // namespace
