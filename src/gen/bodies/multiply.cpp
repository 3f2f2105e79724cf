// Bank $00's arithmetic and its $80 twins: the multiply $B9FA (word $60 times word $62 by four
// byte products of the console's 8 x 8 multiplier, the product at direct page $64-$67), the
// scaled product $B912 (bits 8-23 of word $60 times A) and the scale tables $B91E. The key's bank
// picks the callees' keys ($BA66, $B9FA, $B912).
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint8_t ld8_dp(CpuState* cpu, uint8_t off) { return kit_rd8(cpu, kit_ea_dp(cpu, off)); }
inline void st8_dp(CpuState* cpu, uint8_t off, uint8_t v) { kit_wr8(cpu, kit_ea_dp(cpu, off), v); }
inline uint8_t ld8_abs(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, kit_ea_abs(cpu, a)); }
inline void st8_abs(CpuState* cpu, uint16_t a, uint8_t v) { kit_wr8(cpu, kit_ea_abs(cpu, a), v); }
inline void st16_dp(CpuState* cpu, uint8_t off, uint16_t v) { kit_wr16(cpu, kit_ea_dp(cpu, off), v); }

// One partial product started: WRMPYA, then WRMPYB (the write that starts the multiplier).
inline void start_product(CpuState* cpu, uint8_t a_off, uint8_t b_off) {
  kit_lda8(cpu, ld8_dp(cpu, a_off));
  st8_abs(cpu, 0x4202, (uint8_t)cpu->A);
  kit_lda8(cpu, ld8_dp(cpu, b_off));
  st8_abs(cpu, 0x4203, (uint8_t)cpu->A);
}

// $B9FA with an 8-bit accumulator. The carry out of $BA3A's high-byte addition is dropped (the
// next block starts with CLC), so $67 falls one short whenever that addition overflows.
uint32_t multiply(CpuState* cpu, const char* name, uint32_t bank) {
  const RecompFunc* wait = bank ? GEN_ROW_80_BA66 : GEN_ROW_00_BA66;
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xB9FA));
  // LDA dp 3, STA abs 4, LDA dp 3, STA abs 4, JSR 6: P0 = $60 x $62
  KIT_GO(kit_block(cpu, 0xB9FA, 20));
  start_product(cpu, 0x60, 0x62);
  KIT_GO(kit_jsr(cpu, at | 0xBA04, 0xBA66, wait));
  // LDA abs 4, STA dp 3, LDA abs 4, STA dp 3, then P1 = $60 x $63 (14), JSR 6
  KIT_GO(kit_block(cpu, 0xBA07, 34));
  kit_lda8(cpu, ld8_abs(cpu, 0x4216));
  st8_dp(cpu, 0x64, (uint8_t)cpu->A);
  kit_lda8(cpu, ld8_abs(cpu, 0x4217));
  st8_dp(cpu, 0x65, (uint8_t)cpu->A);
  start_product(cpu, 0x60, 0x63);
  KIT_GO(kit_jsr(cpu, at | 0xBA1B, 0xBA66, wait));
  // LDA abs 4, CLC 2, ADC dp 3, STA dp 3, LDA abs 4, ADC # 2, STA dp 3, then P2 = $61 x $62
  KIT_GO(kit_block(cpu, 0xBA1E, 41));
  kit_lda8(cpu, ld8_abs(cpu, 0x4216));
  cpu->C = 0;
  kit_adc8(cpu, ld8_dp(cpu, 0x65));
  st8_dp(cpu, 0x65, (uint8_t)cpu->A);
  kit_lda8(cpu, ld8_abs(cpu, 0x4217));
  kit_adc8(cpu, 0x00);
  st8_dp(cpu, 0x66, (uint8_t)cpu->A);
  start_product(cpu, 0x61, 0x62);
  KIT_GO(kit_jsr(cpu, at | 0xBA37, 0xBA66, wait));
  // The same with ADC dp 3 for the high byte, then P3 = $61 x $63
  KIT_GO(kit_block(cpu, 0xBA3A, 42));
  kit_lda8(cpu, ld8_abs(cpu, 0x4216));
  cpu->C = 0;
  kit_adc8(cpu, ld8_dp(cpu, 0x65));
  st8_dp(cpu, 0x65, (uint8_t)cpu->A);
  kit_lda8(cpu, ld8_abs(cpu, 0x4217));
  kit_adc8(cpu, ld8_dp(cpu, 0x66));
  st8_dp(cpu, 0x66, (uint8_t)cpu->A);
  start_product(cpu, 0x61, 0x63);
  KIT_GO(kit_jsr(cpu, at | 0xBA53, 0xBA66, wait));
  // LDA abs 4, CLC 2, ADC dp 3, STA dp 3, LDA abs 4, ADC # 2, STA dp 3, RTS 6
  KIT_GO(kit_block(cpu, 0xBA56, 27));
  kit_lda8(cpu, ld8_abs(cpu, 0x4216));
  cpu->C = 0;
  kit_adc8(cpu, ld8_dp(cpu, 0x66));
  st8_dp(cpu, 0x66, (uint8_t)cpu->A);
  kit_lda8(cpu, ld8_abs(cpu, 0x4217));
  kit_adc8(cpu, 0x00);
  st8_dp(cpu, 0x67, (uint8_t)cpu->A);
  return kit_return(cpu, &f, 2, at | 0xBA65);
}

// $B912 with 16-bit registers: STA $62, SEP #$20, JSR $B9FA; REP #$20, LDA $65, RTS.
uint32_t scaled_product(CpuState* cpu, const char* name, uint32_t bank) {
  const RecompFunc* mul = bank ? GEN_ROW_80_B9FA : GEN_ROW_00_B9FA;
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xB912));
  KIT_GO(kit_block(cpu, 0xB912, 13));  // STA dp 4, SEP 3, JSR 6
  st16_dp(cpu, 0x62, cpu->A);
  kit_sep(cpu, 0x20);
  KIT_GO(kit_jsr(cpu, at | 0xB916, 0xB9FA, mul));
  KIT_GO(kit_block(cpu, 0xB919, 13));  // REP 3, LDA dp 4, RTS 6
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x65)));
  return kit_return(cpu, &f, 2, at | 0xB91D);
}

// One pass of a table loop: the word at $1B68 + (index byte at table + X) to dest + Y. PHY and
// PLY keep Y across the pass.
inline void table_pass(CpuState* cpu, uint32_t table, uint16_t dest) {
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, table)));
  kit_push16(cpu, cpu->Y);
  kit_and16(cpu, 0x00FF);
  kit_tay(cpu);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs_idx(cpu, 0x1B68, cpu->Y)));
  kit_ply16(cpu);
  kit_wr16(cpu, kit_ea_abs_idx(cpu, dest, cpu->Y), cpu->A);
  kit_inx(cpu);
  kit_iny(cpu);
  kit_iny(cpu);
  kit_cmp16(cpu, cpu->Y, 0x0200);
}

// $B91E, entered with 8-bit registers.
uint32_t scale_tables(CpuState* cpu, const char* name, uint32_t bank) {
  const RecompFunc* product = bank ? GEN_ROW_80_B912 : GEN_ROW_00_B912;
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xB91E));
  // REP 3, LDA abs 5, STA dp 4, STA dp 4, LDA # 3, JSR 6
  KIT_GO(kit_block(cpu, 0xB91E, 25));
  kit_rep(cpu, 0x30);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x009C)));
  st16_dp(cpu, 0x60, cpu->A);
  st16_dp(cpu, 0x6A, cpu->A);
  kit_lda16(cpu, 0x00C0);
  KIT_GO(kit_jsr(cpu, at | 0xB92A, 0xB912, product));
  // STA dp 4, LDX abs 5, LDY # 3
  KIT_GO(kit_block(cpu, 0xB92D, 12));
  st16_dp(cpu, 0x68, cpu->A);
  kit_ldx16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x009E)));
  kit_ldy16(cpu, 0x0000);
  // LDA long,X 6, PHY 4, AND # 3, TAY 2, LDA abs,Y 6, PLY 5, STA abs,Y 6, INX 2, INY 2, INY 2,
  // CPY # 3, BCC 2
b935:
  KIT_GO(kit_block(cpu, 0xB935, 43));
  table_pass(cpu, 0x829DB3, 0x1000);
  if (kit_taken(cpu, !cpu->C)) goto b935;

  KIT_GO(kit_block(cpu, 0xB94D, 9));  // LDA # 3, JSR 6
  kit_lda16(cpu, 0x0060);
  KIT_GO(kit_jsr(cpu, at | 0xB950, 0xB912, product));
  // Each: STA dp 4, LDA # 3, JSR 6
  constexpr struct {
    uint16_t head;
    uint8_t store;
    uint16_t factor;
  } kFractions[3] = {{0xB953, 0x68, 0x0080}, {0xB95B, 0x6A, 0x00B0}, {0xB963, 0x6C, 0x00E0}};
  for (const auto& s : kFractions) {
    KIT_GO(kit_block(cpu, s.head, 13));
    st16_dp(cpu, s.store, cpu->A);
    kit_lda16(cpu, s.factor);
    KIT_GO(kit_jsr(cpu, at | (uint16_t)(s.head + 5), 0xB912, product));
  }
  // STA dp 4, LDX abs 5, LDY # 3
  KIT_GO(kit_block(cpu, 0xB96B, 12));
  st16_dp(cpu, 0x6E, cpu->A);
  kit_ldx16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x00A2)));
  kit_ldy16(cpu, 0x0000);
b973:
  KIT_GO(kit_block(cpu, 0xB973, 43));
  table_pass(cpu, 0x829FB3, 0x1200);
  if (kit_taken(cpu, !cpu->C)) goto b973;

  KIT_GO(kit_block(cpu, 0xB98B, 9));  // SEP 3, RTS 6
  kit_sep(cpu, 0x30);
  return kit_return(cpu, &f, 2, at | 0xB98D);
}
}  // namespace

uint32_t sub_80B9FA_M1X0(CpuState* cpu) { return multiply(cpu, "sub_80B9FA_M1X0", 0x00); }
uint32_t sub_80B912_M0X0(CpuState* cpu) { return scaled_product(cpu, "sub_80B912_M0X0", 0x00); }
uint32_t sub_80B91E_M1X1(CpuState* cpu) { return scale_tables(cpu, "sub_80B91E_M1X1", 0x00); }
// Bank $80 has the multiply at both index widths and the scaled product at both (the code never
// touches X but through the tables' loop, which $B91E runs with 16-bit registers).
uint32_t bank_80_B9FA_M1X0(CpuState* cpu) { return multiply(cpu, "bank_80_B9FA_M1X0", 0x80); }
uint32_t bank_80_B9FA_M1X1(CpuState* cpu) { return multiply(cpu, "bank_80_B9FA_M1X1", 0x80); }
uint32_t bank_80_B912_M0X0(CpuState* cpu) { return scaled_product(cpu, "bank_80_B912_M0X0", 0x80); }
uint32_t bank_80_B912_M0X1(CpuState* cpu) { return scaled_product(cpu, "bank_80_B912_M0X1", 0x80); }
uint32_t bank_80_B91E_M1X1(CpuState* cpu) { return scale_tables(cpu, "bank_80_B91E_M1X1", 0x80); }
