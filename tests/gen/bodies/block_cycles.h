// The cycle sum of one block of an assembled routine, decoded with the shared decode tables.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/decode.h"

// The sum over one block from `at` up to `end` (24-bit LoROM addresses of a 1 MiB image), the
// widths following REP and SEP (base cycles, D on page 0).
inline int block_cycles(const std::vector<uint8_t>& rom, uint32_t at, uint32_t end, int mf, int xf) {
  auto byte = [&rom](uint32_t a) { return rom[(a >> 16 & 0x7F) * 0x8000 + (a & 0x7FFF)]; };
  int sum = 0;
  for (uint32_t pc = at; pc < end;) {
    const uint8_t op = byte(pc);
    sum += lle_op_cycles(op, mf, xf, 0, 0);
    if (op == 0xC2 || op == 0xE2) {  // REP, SEP
      const uint8_t bits = byte(pc + 1);
      if (bits & 0x20) mf = op == 0xE2;
      if (bits & 0x10) xf = op == 0xE2;
    }
    pc += (uint32_t)lle_op_length(op, mf, xf);
  }
  return sum;
}

// One block of a body: where it starts and ends, the widths at its head, the charge the body makes.
struct ChargedBlock {
  const char* body;
  uint32_t at, end;
  int mf, xf;
  int charge;
};

// Every block's sum equals its body's charge.
template <size_t N>
void expect_block_charges(const std::vector<uint8_t>& rom, const ChargedBlock (&blocks)[N]) {
  for (const ChargedBlock& b : blocks) EXPECT_EQ(block_cycles(rom, b.at, b.end, b.mf, b.xf), b.charge) << b.body;
}
