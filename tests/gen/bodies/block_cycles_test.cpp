// The assembled routines decoded with the shared decode tables at each body's widths: every
// block's cycle sum (base cycles, D on page 0) equals the charge its body makes at its head.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/cpu65816/decode.h"
#include "support/test_paths.h"

namespace {
// The sum over one block from `at` up to `end` (24-bit LoROM addresses), the widths following
// REP and SEP.
int block_cycles(const std::vector<uint8_t>& rom, uint32_t at, uint32_t end, int mf, int xf) {
  // Maps a LoROM address to its image offset: the bank's low seven bits pick a 32 KiB chunk and
  // the low fifteen bits the byte in it, so $82:8593 reads rom[0x10593], and $02:805F and $82:805F
  // read the same byte.
  auto byte = [&rom](uint32_t a) { return rom[(a >> 16 & 0x7F) * 0x8000 + (a & 0x7FFF)]; };
  // Addresses must stay in banks $00-$1F (or their $80-$9F mirrors) for the 1 MiB image checked
  // below; the table's rows use only banks $80 and $82.
  int sum = 0;
  // The walk advances by whole instructions and stops once pc reaches or passes `end`, so `end`
  // must fall on an instruction boundary; an instruction straddling it is still counted.
  for (uint32_t pc = at; pc < end;) {
    const uint8_t op = byte(pc);
    // Each instruction is charged at the widths in force before it runs, including a REP or SEP
    // itself.
    sum += lle_op_cycles(op, mf, xf, 0, 0);
    // Only REP and SEP change the widths here; a PLP or XCE that changes them is not followed, so
    // a row's head widths must hold until the next REP or SEP.
    if (op == 0xC2 || op == 0xE2) {  // REP, SEP
      // The operand byte holds the flag bits; bit $20 is M (accumulator width) and bit $10 is X
      // (index width).
      const uint8_t bits = byte(pc + 1);
      // SEP sets a chosen flag to 1 (8-bit) and REP clears it to 0 (16-bit); a bit left out of the
      // operand keeps its width. With SEP #$30 both become 1; with REP #$10 only xf becomes 0.
      if (bits & 0x20) mf = op == 0xE2;
      if (bits & 0x10) xf = op == 0xE2;
    }
    // The length is read after the widths change, which cannot alter a REP or SEP, whose operand
    // is always one byte, but does make every later immediate operand take its new width.
    pc += (uint32_t)lle_op_length(op, mf, xf);
  }
  // With an empty range (at == end) the sum is 0.
  return sum;
}

// Each row names a block by its start, end and the widths at its head, and checks the decoded
// base-cycle sum against the charge written for that body.
TEST(BlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  // Fails at once if the image is not exactly 1 MiB, so the offsets computed by the byte lambda
  // stay inside the vector.
  ASSERT_EQ(rom.size(), 0x100000u);
  // Rows that repeat one range at different widths, as the four dispatcher rows do ($80:F850-$F85F
  // giving 29, 27, 25 and 23), check that the width-dependent costs of the same bytes differ as
  // the body's charges do; the single-byte step between them comes from lle_op_cycles at each mf
  // and xf.
  const struct {
    const char* body;
    uint32_t at, end;
    int mf, xf;
    int charge;
  } blocks[] = {
      {"DMA start M0X1", 0x80824E, 0x808256, 0, 1, 17},
      {"dispatcher M0X0", 0x80F850, 0x80F85F, 0, 0, 29},
      {"dispatcher M0X1", 0x80F850, 0x80F85F, 0, 1, 27},
      {"dispatcher M1X0", 0x80F850, 0x80F85F, 1, 0, 25},
      {"dispatcher M1X1", 0x80F850, 0x80F85F, 1, 1, 23},
      {"NMI stub", 0x80FFA1, 0x80FFA5, 1, 1, 4},
      {"reset stub", 0x80FFA5, 0x80FFA9, 1, 1, 4},
      {"IRQ stub", 0x80FFA9, 0x80FFAD, 1, 1, 4},
      {"boot set-up $805F", 0x82805F, 0x828063, 1, 1, 8},
      {"boot set-up $8063", 0x828063, 0x828073, 1, 1, 23},
      {"boot set-up $8073", 0x828073, 0x828081, 0, 1, 20},
      {"boot set-up $8081", 0x828081, 0x82808F, 0, 1, 20},
      {"boot set-up $808F", 0x82808F, 0x828119, 0, 1, 188},
      {"boot set-up $8119", 0x828119, 0x82811D, 0, 1, 14},
      {"handler $8256", 0x808256, 0x808269, 1, 1, 43},
      {"handler $8269", 0x808269, 0x80826E, 0, 0, 6},
      {"handler $826E", 0x80826E, 0x808271, 0, 0, 3},
      {"handler $8271", 0x808271, 0x808286, 0, 0, 28},
      {"handler $8286", 0x808286, 0x808289, 1, 1, 3},
      {"handler $8289", 0x808289, 0x80828C, 1, 1, 6},
      {"handler $828C", 0x80828C, 0x808290, 1, 1, 8},
      {"handler $8290", 0x808290, 0x808294, 1, 1, 5},
      {"handler $8294", 0x808294, 0x8082AA, 1, 1, 31},
      {"handler $82AA", 0x8082AA, 0x8082C1, 1, 1, 32},
      {"handler $82C1", 0x8082C1, 0x8082E9, 1, 1, 56},
      {"handler $82E9", 0x8082E9, 0x8082ED, 1, 1, 5},
      {"handler $82ED", 0x8082ED, 0x8082F1, 1, 1, 5},
      {"handler $82F1", 0x8082F1, 0x808301, 1, 1, 21},
      {"handler $8301", 0x808301, 0x80830F, 1, 1, 18},
      {"handler $830F", 0x80830F, 0x80833F, 1, 1, 64},
      {"mailbox 0 compare", 0x80833F, 0x808344, 1, 1, 6},
      {"mailbox 0 acknowledge", 0x808344, 0x80834F, 1, 1, 15},
      {"mailbox 0 fetch", 0x80834F, 0x808356, 1, 1, 9},
      {"mailbox 0 clear", 0x808356, 0x808359, 1, 1, 5},
      {"mailbox 0 send", 0x808359, 0x80835E, 1, 1, 7},
      {"mailbox 1 head", 0x80835E, 0x808362, 1, 1, 5},
      {"mailbox 1 compare", 0x808362, 0x808367, 1, 1, 6},
      {"mailbox 1 acknowledge", 0x808367, 0x808372, 1, 1, 15},
      {"mailbox 1 fetch", 0x808372, 0x808379, 1, 1, 9},
      {"mailbox 1 clear", 0x808379, 0x80837C, 1, 1, 5},
      {"mailbox 1 send", 0x80837C, 0x808381, 1, 1, 7},
      {"mailbox 2 head", 0x808381, 0x808385, 1, 1, 5},
      {"mailbox 2 compare", 0x808385, 0x80838A, 1, 1, 6},
      {"mailbox 2 acknowledge", 0x80838A, 0x808395, 1, 1, 15},
      {"mailbox 2 fetch", 0x808395, 0x80839C, 1, 1, 9},
      {"mailbox 2 clear", 0x80839C, 0x80839F, 1, 1, 5},
      {"mailbox 2 send", 0x80839F, 0x8083A4, 1, 1, 7},
      {"mailbox 3 head", 0x8083A4, 0x8083A8, 1, 1, 5},
      {"mailbox 3 compare", 0x8083A8, 0x8083AD, 1, 1, 6},
      {"mailbox 3 acknowledge", 0x8083AD, 0x8083B8, 1, 1, 15},
      {"mailbox 3 fetch", 0x8083B8, 0x8083BF, 1, 1, 9},
      {"mailbox 3 clear", 0x8083BF, 0x8083C2, 1, 1, 5},
      {"mailbox 3 send", 0x8083C2, 0x8083C7, 1, 1, 7},
      {"handler $83C7", 0x8083C7, 0x8083D2, 1, 1, 40},
      {"upload $83D2", 0x8083D2, 0x8083EE, 1, 1, 42},
      {"upload $83EE", 0x8083EE, 0x8083F1, 0, 1, 3},
      {"upload $83F1", 0x8083F1, 0x808407, 0, 1, 32},
      {"upload $8407", 0x808407, 0x80841C, 0, 1, 31},
      {"upload $841C", 0x80841C, 0x808432, 0, 1, 32},
      {"upload $8432", 0x808432, 0x808447, 0, 1, 31},
      {"upload $8447", 0x808447, 0x80845D, 0, 1, 32},
      {"upload $845D", 0x80845D, 0x808472, 0, 1, 31},
      {"upload $8472", 0x808472, 0x808488, 0, 1, 32},
      {"upload $8488", 0x808488, 0x80849D, 0, 1, 31},
      {"upload $849D", 0x80849D, 0x8084A6, 0, 1, 13},
      {"upload $84A6", 0x8084A6, 0x8084BB, 0, 1, 30},
      {"upload $84BB", 0x8084BB, 0x8084C4, 0, 1, 12},
      {"upload $84C4", 0x8084C4, 0x8084E2, 1, 0, 40},
      {"upload $84E2", 0x8084E2, 0x8084E7, 1, 0, 6},
      {"upload $84E7", 0x8084E7, 0x8084F0, 1, 0, 13},
      {"upload $84F0", 0x8084F0, 0x80850F, 0, 1, 45},
      {"upload $850F", 0x80850F, 0x808513, 1, 0, 6},
      {"upload $8513", 0x808513, 0x808535, 0, 1, 57},
      {"set expansion $8BD8 entry", 0x828BD8, 0x828BFA, 1, 1, 48},
      {"set expansion $8BFE entry", 0x828BFE, 0x828C27, 1, 1, 61},
      {"set expansion $8BD8 $8C22", 0x828C22, 0x828C27, 1, 1, 6},
      {"set expansion $8C27", 0x828C27, 0x828C2D, 1, 0, 10},
      {"set expansion $8C2D", 0x828C2D, 0x828C32, 1, 0, 8},
      {"set expansion $8C32", 0x828C32, 0x828C37, 1, 0, 8},
      {"set expansion $8C37", 0x828C37, 0x828C3F, 1, 0, 11},
      {"set expansion $8C3F", 0x828C3F, 0x828C4B, 1, 0, 17},
      {"set expansion $8C4B", 0x828C4B, 0x828C59, 1, 0, 25},
      {"set expansion $8C59", 0x828C59, 0x828C5B, 1, 0, 3},
      {"set expansion $8C5B", 0x828C5B, 0x828C68, 0, 0, 25},
      {"set expansion $8C68", 0x828C68, 0x828C6A, 1, 0, 2},
      {"set expansion $8C6A", 0x828C6A, 0x828C6D, 1, 0, 4},
      {"set expansion $8C6D", 0x828C6D, 0x828C70, 1, 0, 4},
      {"set expansion $8C70", 0x828C70, 0x828C73, 1, 0, 6},
      {"set expansion $8C73", 0x828C73, 0x828C75, 1, 0, 4},
      {"set expansion $8C75", 0x828C75, 0x828C7C, 1, 0, 14},
      {"set expansion $8C7C", 0x828C7C, 0x828C7E, 1, 0, 3},
      {"set expansion $8C7E", 0x828C7E, 0x828C80, 1, 0, 4},
      {"set expansion $8C80", 0x828C80, 0x828C85, 1, 0, 10},
      {"set expansion $8C85", 0x828C85, 0x828C8A, 1, 0, 8},
      {"set expansion $8C8A", 0x828C8A, 0x828C93, 1, 0, 18},
      {"set expansion $8C93", 0x828C93, 0x828C95, 1, 0, 3},
      {"set expansion $8C95", 0x828C95, 0x828C98, 1, 0, 6},
      {"set expansion $8C98", 0x828C98, 0x828C9A, 1, 0, 4},
      {"set expansion $8C9A", 0x828C9A, 0x828CA0, 1, 0, 12},
      {"set expansion $8CA0", 0x828CA0, 0x828CA2, 1, 0, 3},
      {"set expansion $8CA2", 0x828CA2, 0x828CA5, 1, 0, 6},
      {"set expansion $8CA5", 0x828CA5, 0x828CA7, 1, 0, 4},
      {"set expansion $8CA7", 0x828CA7, 0x828CAE, 1, 0, 15},
      {"set expansion $8CAE", 0x828CAE, 0x828CB1, 1, 0, 3},
      {"set expansion $8CB1", 0x828CB1, 0x828CB4, 1, 0, 6},
      {"set expansion $8CB4", 0x828CB4, 0x828CB5, 1, 0, 2},
      {"set expansion $8CB5", 0x828CB5, 0x828CC2, 1, 0, 33},
      {"set expansion $8CC2", 0x828CC2, 0x828CC5, 1, 0, 3},
      {"set expansion $8BFA", 0x828BFA, 0x828BFE, 1, 0, 11},
      {"mode graphics M1X1 $9182", 0x829182, 0x82919E, 1, 1, 49},
      {"mode graphics M1X0 $9182", 0x829182, 0x82919E, 1, 0, 53},
      {"mode graphics M0X1 $9182", 0x829182, 0x82919E, 0, 1, 52},
      {"mode graphics M0X0 $9182", 0x829182, 0x82919E, 0, 0, 56},
      {"mode graphics $919E", 0x82919E, 0x8291B6, 0, 0, 34},
      {"mode graphics $91B6", 0x8291B6, 0x8291BB, 0, 0, 5},
      {"mode graphics $91BB", 0x8291BB, 0x8291C0, 0, 0, 5},
      {"mode graphics $91C0", 0x8291C0, 0x8291D0, 0, 0, 19},
      {"mode graphics $91D0", 0x8291D0, 0x8291D8, 0, 0, 12},
      {"mode graphics $91D8", 0x8291D8, 0x8291E8, 0, 0, 19},
      {"mode graphics $91E8", 0x8291E8, 0x8291F0, 0, 0, 12},
      {"mode graphics $91F0", 0x8291F0, 0x8291F8, 0, 0, 10},
      {"mode graphics $91F8", 0x8291F8, 0x8291FE, 0, 0, 9},
      {"mode graphics $91FE", 0x8291FE, 0x829206, 0, 0, 11},
      {"mode graphics $9206", 0x829206, 0x829220, 0, 0, 50},
      {"mode graphics $9220", 0x829220, 0x82925C, 0, 1, 97},
      {"mode graphics $925C", 0x82925C, 0x829268, 0, 0, 23},
      {"mode graphics $9268", 0x829268, 0x82927B, 1, 1, 27},
      {"mode graphics $927B", 0x82927B, 0x829284, 1, 1, 14},
      {"mode graphics $9284", 0x829284, 0x82928E, 1, 1, 26},
      {"sound upload $8593", 0x828593, 0x8285BB, 1, 1, 58},
      {"sound upload $85BB", 0x8285BB, 0x8285C0, 0, 0, 7},
      {"sound upload $85C0", 0x8285C0, 0x8285C6, 0, 0, 8},
      {"sound upload $85C6", 0x8285C6, 0x8285CE, 1, 0, 16},
      {"sound upload $85CE", 0x8285CE, 0x8285D7, 1, 0, 16},
      {"sound upload $85D7", 0x8285D7, 0x8285DC, 1, 0, 8},
      {"sound upload $85DC", 0x8285DC, 0x8285DD, 1, 0, 3},
      {"sound upload $85DD", 0x8285DD, 0x8285E2, 1, 0, 6},
      {"sound upload $85E2", 0x8285E2, 0x8285E3, 1, 0, 2},
      {"sound upload $85E3", 0x8285E3, 0x8285ED, 1, 0, 15},
      {"sound upload $85ED", 0x8285ED, 0x8285F2, 1, 0, 6},
      {"sound upload $85F2", 0x8285F2, 0x8285F6, 1, 0, 4},
      {"sound upload $85F6", 0x8285F6, 0x828616, 1, 0, 59},
      {"sound upload $8616", 0x828616, 0x82861B, 1, 0, 6},
      {"sound upload $861B", 0x82861B, 0x82861D, 1, 0, 2},
      {"sound upload $861D", 0x82861D, 0x82862C, 1, 0, 30},
      {"sound upload M0X1", 0x828593, 0x828597, 0, 1, 10},
  };
  // EXPECT rather than ASSERT, so every row is checked and each mismatch names its body.
  for (const auto& b : blocks) EXPECT_EQ(block_cycles(rom, b.at, b.end, b.mf, b.xf), b.charge) << b.body;
}
}  // namespace
