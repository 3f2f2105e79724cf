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

TEST(BlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_shape"));
  ASSERT_EQ(rom.size(), 0x100000u);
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
      {"upload $83D2, 16-bit A, M0X0", 0x8083D2, 0x8083EE, 0, 0, 41},
      {"upload $83D2, 16-bit A, M0X1", 0x8083D2, 0x8083EE, 0, 1, 41},
      {"veneer $B2D6", 0x80B2D6, 0x80B2D9, 1, 1, 6},
      {"veneer $B2D9", 0x80B2D9, 0x80B2DA, 1, 1, 6},
      {"veneer $B431", 0x80B431, 0x80B434, 1, 1, 6},
      {"veneer $B434", 0x80B434, 0x80B435, 1, 1, 6},
      {"veneer $B7EC M0X0", 0x80B7EC, 0x80B7F0, 0, 0, 8},
      {"veneer $B7EC M1X0", 0x80B7EC, 0x80B7F0, 1, 0, 8},
      {"veneer $B7EC M1X1", 0x80B7EC, 0x80B7F0, 1, 1, 8},
      {"veneer $B7F0", 0x80B7F0, 0x80B7F1, 1, 1, 6},
      {"multiply $B9FA", 0x80B9FA, 0x80BA07, 1, 0, 20},
      {"multiply $BA07", 0x80BA07, 0x80BA1E, 1, 0, 34},
      {"multiply $BA1E", 0x80BA1E, 0x80BA3A, 1, 0, 41},
      {"multiply $BA3A", 0x80BA3A, 0x80BA56, 1, 0, 42},
      {"multiply $BA56", 0x80BA56, 0x80BA66, 1, 0, 27},
      {"product $B912", 0x80B912, 0x80B919, 0, 0, 13},
      {"product $B919", 0x80B919, 0x80B91E, 1, 0, 13},
      {"tables $B91E", 0x80B91E, 0x80B92D, 1, 1, 25},
      {"tables $B92D", 0x80B92D, 0x80B935, 0, 0, 12},
      {"tables $B935", 0x80B935, 0x80B94D, 0, 0, 43},
      {"tables $B94D", 0x80B94D, 0x80B953, 0, 0, 9},
      {"tables $B953", 0x80B953, 0x80B95B, 0, 0, 13},
      {"tables $B95B", 0x80B95B, 0x80B963, 0, 0, 13},
      {"tables $B963", 0x80B963, 0x80B96B, 0, 0, 13},
      {"tables $B96B", 0x80B96B, 0x80B973, 0, 0, 12},
      {"tables $B973", 0x80B973, 0x80B98B, 0, 0, 43},
      {"tables $B98B", 0x80B98B, 0x80B98E, 0, 0, 9},
      {"timer $C5B0 M1X1", 0x80C5B0, 0x80C619, 1, 1, 149},
      {"timer $C5B0 M1X0", 0x80C5B0, 0x80C619, 1, 0, 153},
      {"after-end $9E9F", 0x809E9F, 0x809EA2, 1, 1, 6},
      {"after-end $9EA2", 0x809EA2, 0x809EA6, 1, 1, 5},
      {"after-end $9EA6", 0x809EA6, 0x809EC7, 1, 1, 51},
      {"after-end $9EC7", 0x809EC7, 0x809ECD, 1, 1, 7},
      {"after-end $9ECD", 0x809ECD, 0x809ED0, 1, 1, 6},
      {"after-end $9ED0", 0x809ED0, 0x809ED3, 1, 1, 6},
      {"after-end $9ED3", 0x809ED3, 0x809EE0, 1, 1, 23},
      {"after-end $9EE0", 0x809EE0, 0x809EF1, 0, 1, 22},
      {"after-end $9EF1", 0x809EF1, 0x809EF3, 1, 1, 3},
      {"after-end $9EF3", 0x809EF3, 0x809EF7, 0, 1, 6},
      {"after-end $9EF7", 0x809EF7, 0x809EFE, 0, 1, 9},
      {"after-end $9EFE", 0x809EFE, 0x809F00, 0, 1, 2},
      {"after-end $9F00", 0x809F00, 0x809F07, 0, 1, 14},
      {"after-end $9F07", 0x809F07, 0x809F10, 0, 1, 13},
      {"after-end $9F10", 0x809F10, 0x809F17, 0, 1, 9},
      {"after-end $9F3E", 0x809F3E, 0x809F40, 0, 1, 7},
      {"after-end $9F40", 0x809F40, 0x809F43, 0, 1, 9},
      {"after-end $9F43", 0x809F43, 0x809F75, 0, 1, 75},
      {"after-end $9F43 X0", 0x809F43, 0x809F75, 0, 0, 75},
      {"after-end $9F75", 0x809F75, 0x809F76, 1, 1, 6},
      {"mode $0C $F2D2", 0x80F2D2, 0x80F2D5, 1, 1, 6},
      {"mode $0C $F2D5", 0x80F2D5, 0x80F2D9, 1, 1, 4},
      {"mode $0C $F2D9", 0x80F2D9, 0x80F2DE, 1, 1, 8},
      {"mode $0C $F2DE", 0x80F2DE, 0x80F2E1, 1, 1, 6},
      {"mode $0C $F2E1", 0x80F2E1, 0x80F2E3, 1, 1, 2},
      {"mode $0C $F2E3", 0x80F2E3, 0x80F2E5, 1, 1, 2},
      {"mode $0C $F2E5", 0x80F2E5, 0x80F2E8, 1, 1, 6},
      {"mode $0C $F2E8", 0x80F2E8, 0x80F2EB, 1, 1, 6},
      {"mode $0C $F2EB", 0x80F2EB, 0x80F2EE, 1, 1, 4},
      {"mode $0C $F2EE", 0x80F2EE, 0x80F2F1, 1, 1, 6},
      {"mode $0C $F30C", 0x80F30C, 0x80F310, 1, 1, 8},
      {"mode $0C $F310", 0x80F310, 0x80F313, 1, 1, 6},
      {"mode $0C $F328", 0x80F328, 0x80F32C, 1, 1, 8},
      {"mode $0C $F32C", 0x80F32C, 0x80F32D, 1, 1, 6},
      {"object pass $CA93", 0x80CA93, 0x80CA96, 1, 1, 6},
      {"object pass $CA96", 0x80CA96, 0x80CA98, 1, 1, 2},
      {"object pass $CA96 M0X0", 0x80CA96, 0x80CAB1, 0, 0, 47},
      {"object pass $CAB1 M0X0", 0x80CAB1, 0x80CABB, 0, 0, 17},
      {"object pass $CABB M0X0", 0x80CABB, 0x80CAC5, 0, 0, 17},
      {"object pass $CAC5 M0X0", 0x80CAC5, 0x80CACF, 0, 0, 22},
      {"object pass $CACF M0X0", 0x80CACF, 0x80CAD2, 0, 0, 6},
      {"object pass $CAD2 M0X0", 0x80CAD2, 0x80CAE4, 0, 0, 30},
      {"object pass $CAE4 M0X0", 0x80CAE4, 0x80CAE5, 0, 0, 6},
      {"object pass $CA96 M1X0", 0x80CA96, 0x80CAB1, 1, 0, 41},
      {"object pass $CAB1 M1X0", 0x80CAB1, 0x80CABB, 1, 0, 14},
      {"object pass $CABB M1X0", 0x80CABB, 0x80CAC1, 1, 0, 7},
      {"object pass $CAC1 M1X0", 0x80CAC1, 0x80CACB, 1, 0, 12},
      {"object pass $CACB M1X0", 0x80CACB, 0x80CACF, 1, 0, 5},
      {"object pass $CAD2 M1X0", 0x80CAD2, 0x80CADC, 1, 0, 11},
      {"object pass $CADF M1X0", 0x80CADF, 0x80CAE4, 1, 0, 8},
      {"mode $0C $F2D5 M0X1", 0x80F2D5, 0x80F2E1, 0, 1, 18},
      {"mode $0C $F2D5 M1X0", 0x80F2D5, 0x80F2DC, 1, 0, 8},
      {"mode $0C $F2DC M1X0", 0x80F2DC, 0x80F2DE, 1, 0, 2},
      {"mode $0C $F2D9 M1X0", 0x80F2D9, 0x80F2DC, 1, 0, 6},
      {"mode $0C $F2E3 M1X0", 0x80F2E3, 0x80F2E8, 1, 0, 9},
  };
  for (const auto& b : blocks) EXPECT_EQ(block_cycles(rom, b.at, b.end, b.mf, b.xf), b.charge) << b.body;
}
}  // namespace
