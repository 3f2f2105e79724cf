// $00:D81B and its twin $80:D81B (the M1X1 body only), the handler of game mode 9: six set-up calls with three bytes from DP $A2 between
// them; the halved words of DP $9C, the latch at $00B6 and the countdown at DP $88 with its marks
// at 180, 120, 60 (sixteen bytes $F0, command $26) and 0 (DP $8A = $0040, command $27); once the
// count is over, the way DP $54 and $84 choose: return, nineteen calls of $D968 with ten bytes
// $F0, or the tail jump to $8F15. The key's bank picks the callees' keys.
//
// The routine switches the accumulator to 16 bits itself at $D847 and never the index width, so
// the decodings differ in three places only: with a 16-bit accumulator $D822-$D83F read
// otherwise (no stores, two calls fewer); with 16-bit index registers the LDX at $D899 and at
// $D8D5 take one byte more, so the $F0 loops run otherwise.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }

#define QL_ROW(addr) (bank ? GEN_ROW_80_##addr : GEN_ROW_00_##addr)

uint32_t mode09(CpuState* cpu, const char* name, uint32_t bank, bool m16, bool x16) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xD81B));
  KIT_GO(kit_block(cpu, 0xD81B, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xD81B, 0xD8EF, QL_ROW(D8EF)));
  KIT_GO(kit_block(cpu, 0xD81E, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, at | 0xD81E, 0x80F1D6, GEN_ROW_80_F1D6));

  if (!m16) {
    // LDA dp 3, EOR # 2, INC A 2, CLC 2, ADC # 2, STA abs 4, LDA dp 3, CLC 2, ADC # 2, STA abs 4,
    // LDA # 2, STA abs 4, JSR 6
    KIT_GO(kit_block(cpu, 0xD822, 38));
    kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0xA2)));
    kit_eor8(cpu, 0xFF);
    cpu_store_a(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
    cpu->C = 0;
    kit_adc8(cpu, 0x01);
    kit_wr8(cpu, abs_(cpu, 0x0D14), (uint8_t)cpu->A);
    kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0xA2)));
    cpu->C = 0;
    kit_adc8(cpu, 0x80);
    kit_wr8(cpu, abs_(cpu, 0x0D17), (uint8_t)cpu->A);
    kit_lda8(cpu, 0x10);
    kit_wr8(cpu, abs_(cpu, 0x0D1A), (uint8_t)cpu->A);
    KIT_GO(kit_jsr(cpu, at | 0xD83A, 0xDFB9, QL_ROW(DFB9)));
    KIT_GO(kit_block(cpu, 0xD83D, 6));  // JSR 6
    KIT_GO(kit_jsr(cpu, at | 0xD83D, 0xAB34, QL_ROW(AB34)));
    KIT_GO(kit_block(cpu, 0xD840, 6));  // JSR 6
    KIT_GO(kit_jsr(cpu, at | 0xD840, 0xD914, QL_ROW(D914)));
  } else {
    // LDA dp 4, EOR # 3, CLC 2, ADC # 3, TRB dp 7, LDA dp 4, CLC 2, ADC # 3, ORA [dp],Y 7,
    // LDA # 3, INC A 2, ORA abs 5, CMP long,X 6, JSR 6: the word ORA [$0D],Y reads is replaced at
    // once, and the call sees the flags of the compare.
    KIT_GO(kit_block(cpu, 0xD822, 57));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA2)));
    kit_eor16(cpu, 0x1AFF);
    cpu->C = 0;
    kit_adc16(cpu, 0x8D01);
    const uint32_t mask = dp(cpu, 0x0D);
    kit_wr16(cpu, mask, kit_trb16(cpu, kit_rd16(cpu, mask)));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA2)));
    cpu->C = 0;
    kit_adc16(cpu, 0x8D80);
    kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp_ind_long_y(cpu, 0x0D)));
    kit_lda16(cpu, 0x8D10);
    cpu_store_a(cpu, kit_inc16(cpu, cpu->A));
    kit_ora16(cpu, kit_rd16(cpu, abs_(cpu, 0xB920)));
    kit_cmp16(cpu, cpu->A, kit_rd16(cpu, kit_ea_long_x(cpu, 0xAB3420)));
    KIT_GO(kit_jsr(cpu, at | 0xD840, 0xD914, QL_ROW(D914)));
  }
  KIT_GO(kit_block(cpu, 0xD843, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, at | 0xD843, 0x80DF55, GEN_ROW_80_DF55));

  {
    // REP 3, LDA dp 4, LSR A 2, STA abs 5, STA abs 5, LSR A x4 8, STA abs 5, LDA abs 5, BEQ 2
    KIT_GO(kit_block(cpu, 0xD847, 39));
    kit_rep(cpu, 0x20);
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x9C)));
    cpu_store_a(cpu, kit_lsr16(cpu, cpu->A));
    kit_wr16(cpu, abs_(cpu, 0x1B02), cpu->A);
    kit_wr16(cpu, abs_(cpu, 0x1B04), cpu->A);
    for (int i = 0; i < 4; ++i) cpu_store_a(cpu, kit_lsr16(cpu, cpu->A));
    kit_wr16(cpu, abs_(cpu, 0x1B00), cpu->A);
    kit_lda16(cpu, kit_rd16(cpu, abs_(cpu, 0x00B6)));
  }
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xD85E, 3));  // BRA 3: the latch is set already
  } else {
    KIT_GO(kit_block(cpu, 0xD860, 10));  // LDA abs 5, CMP # 3, BCC 2
    kit_lda16(cpu, kit_rd16(cpu, abs_(cpu, 0x1B02)));
    kit_cmp16(cpu, cpu->A, 0x0500);
    if (!kit_taken(cpu, !cpu->C)) {
      KIT_GO(kit_block(cpu, 0xD868, 8));  // INC abs 8
      const uint32_t latch = abs_(cpu, 0x00B6);
      kit_wr16(cpu, latch, kit_inc16(cpu, kit_rd16(cpu, latch)));
    }
  }

  KIT_GO(kit_block(cpu, 0xD86B, 6));  // LDA dp 4, BEQ 2
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x88)));
  if (kit_taken(cpu, cpu->Z)) goto bD8B1;

  {
    bool mark;
    {
      // DEC dp 7, LDA dp 4, CMP # 3, BEQ 2
      KIT_GO(kit_block(cpu, 0xD86F, 16));
      const uint32_t count = dp(cpu, 0x88);
      kit_wr16(cpu, count, kit_dec16(cpu, kit_rd16(cpu, count)));
      kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x88)));
      kit_cmp16(cpu, cpu->A, 0x00B4);
      mark = kit_taken(cpu, cpu->Z);
    }
    // CMP # 3, BEQ 2 for the marks 120 and 60
    const uint16_t further[2][2] = {{0xD878, 0x0078}, {0xD87D, 0x003C}};
    for (const auto& at_mark : further) {
      if (mark) break;
      KIT_GO(kit_block(cpu, at_mark[0], 5));
      kit_cmp16(cpu, cpu->A, at_mark[1]);
      mark = kit_taken(cpu, cpu->Z);
    }
    if (!mark) {
      KIT_GO(kit_block(cpu, 0xD882, 5));  // CMP # 3, BNE 2
      kit_cmp16(cpu, cpu->A, 0x0000);
      if (kit_taken(cpu, !cpu->Z)) {
        KIT_GO(kit_block(cpu, 0xD896, 3));  // SEP 3
        kit_sep(cpu, 0x20);
      } else {
        // The count over: LDA # 3, STA dp 4, SEP 3, LDA # 2, JSL 8
        KIT_GO(kit_block(cpu, 0xD887, 20));
        kit_lda16(cpu, 0x0040);
        kit_wr16(cpu, dp(cpu, 0x8A), cpu->A);
        kit_sep(cpu, 0x20);
        kit_lda8(cpu, 0x27);
        KIT_GO(kit_jsl(cpu, at | 0xD890, 0x82862C, GEN_ROW_82_862C));
        KIT_GO(kit_block(cpu, 0xD894, 8));  // INC dp 5, SEP 3
        const uint32_t marks = dp(cpu, 0xC3);
        kit_wr8(cpu, marks, kit_inc8(cpu, kit_rd8(cpu, marks)));
        kit_sep(cpu, 0x20);
      }
      KIT_GO(kit_block(cpu, 0xD898, 6));  // RTS 6
      return kit_return(cpu, &f, 2, at | 0xD898);
    }

    // A mark at 180, 120 or 60.
    if (!x16) {
      KIT_GO(kit_block(cpu, 0xD899, 5));  // SEP 3, LDX # 2
      kit_sep(cpu, 0x20);
      kit_ldx8(cpu, 0x3C);
      do {
        // LDA # 2, STA abs,X 5, DEX x4 8, BPL 2
        KIT_GO(kit_block(cpu, 0xD89D, 17));
        kit_lda8(cpu, 0xF0);
        kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x1701, cpu->X), (uint8_t)cpu->A);
        for (int i = 0; i < 4; ++i) kit_dex(cpu);
      } while (kit_taken(cpu, !cpu->N));
    } else {
      // SEP 3, LDX # 3, BEQ 2: the 16-bit immediate's flags never branch.
      KIT_GO(kit_block(cpu, 0xD899, 8));
      kit_sep(cpu, 0x20);
      kit_ldx16(cpu, 0xA93C);
      KIT_GO(kit_block(cpu, 0xD8A0, 6));  // ORA (dp,X) 6
      kit_ora8(cpu, kit_rd8(cpu, kit_ea_dp_ind_x(cpu, 0x17)));
      for (;;) {
        KIT_GO(kit_block(cpu, 0xD8A2, 10));  // DEX x4 8, BPL 2
        for (int i = 0; i < 4; ++i) kit_dex(cpu);
        if (!kit_taken(cpu, !cpu->N)) break;
        KIT_GO(kit_block(cpu, 0xD89D, 7));  // LDA # 2, STA abs,X 5
        kit_lda8(cpu, 0xF0);
        kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x1701, cpu->X), (uint8_t)cpu->A);
      }
    }
    KIT_GO(kit_block(cpu, 0xD8A8, 10));  // LDA # 2, JSL 8
    kit_lda8(cpu, 0x26);
    KIT_GO(kit_jsl(cpu, at | 0xD8AA, 0x82862C, GEN_ROW_82_862C));
    KIT_GO(kit_block(cpu, 0xD8AE, 11));  // INC dp 5, RTS 6
    const uint32_t marks = dp(cpu, 0xC3);
    kit_wr8(cpu, marks, kit_inc8(cpu, kit_rd8(cpu, marks)));
    return kit_return(cpu, &f, 2, at | 0xD8B0);
  }

bD8B1:
  // SEP 3, STZ abs 4, LDA dp 3, BNE 2
  KIT_GO(kit_block(cpu, 0xD8B1, 12));
  kit_sep(cpu, 0x20);
  kit_wr8(cpu, abs_(cpu, 0x1958), 0);
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x54)));
  if (kit_taken(cpu, !cpu->Z)) goto bD8E3;

  KIT_GO(kit_block(cpu, 0xD8BA, 5));  // LDA dp 3, BEQ 2
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x84)));
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xD8BE, 4));  // LSR A 2, BCC 2
    cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
    if (kit_taken(cpu, !cpu->C)) {
      // LDA # 2, STA dp 3, LDA # 2, STA dp 3, JMP 3: on into $8F15 by this decoding's widths
      KIT_GO(kit_block(cpu, 0xD8E4, 13));
      kit_lda8(cpu, 0x02);
      kit_wr8(cpu, dp(cpu, 0x50), (uint8_t)cpu->A);
      kit_lda8(cpu, 0x00);
      kit_wr8(cpu, dp(cpu, 0x85), (uint8_t)cpu->A);
      return kit_tail(cpu, &f, at | 0xD8EC, kit_pc(cpu, 0x8F15), QL_ROW(8F15)[x16 ? kVariantM1X0 : kVariantM1X1]);
    }
  }

  {
    // LDA dp 3, STA abs 4, LDA # 2, STA dp 3
    KIT_GO(kit_block(cpu, 0xD8C1, 12));
    kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x20)));
    kit_wr8(cpu, abs_(cpu, 0x017E), (uint8_t)cpu->A);
    kit_lda8(cpu, 0x00);
    kit_wr8(cpu, dp(cpu, 0x85), (uint8_t)cpu->A);
  }
  do {
    KIT_GO(kit_block(cpu, 0xD8CA, 6));  // JSR 6
    KIT_GO(kit_jsr(cpu, at | 0xD8CA, 0xD968, QL_ROW(D968)));
    // INC dp 5, LDA dp 3, CMP # 2, BCC 2
    KIT_GO(kit_block(cpu, 0xD8CD, 12));
    const uint32_t index = dp(cpu, 0x85);
    kit_wr8(cpu, index, kit_inc8(cpu, kit_rd8(cpu, index)));
    kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x85)));
    kit_cmp8(cpu, cpu->A, 0x13);
  } while (kit_taken(cpu, !cpu->C));

  if (!x16) {
    KIT_GO(kit_block(cpu, 0xD8D5, 2));  // LDX # 2
    kit_ldx8(cpu, 0x09);
    do {
      // TXA 2, ASL A x2 4, TAY 2, LDA # 2, STA abs,Y 5, DEX 2, BPL 2
      KIT_GO(kit_block(cpu, 0xD8D7, 19));
      kit_txa(cpu);
      cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
      cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
      kit_tay(cpu);
      kit_lda8(cpu, 0xF0);
      kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x16C1, cpu->Y), (uint8_t)cpu->A);
      kit_dex(cpu);
    } while (kit_taken(cpu, !cpu->N));
  } else {
    KIT_GO(kit_block(cpu, 0xD8D5, 3));  // LDX # 3
    kit_ldx16(cpu, 0x8A09);
    for (;;) {
      // ASL A x2 4, TAY 2, LDA # 2, STA abs,Y 5, DEX 2, BPL 2
      KIT_GO(kit_block(cpu, 0xD8D8, 17));
      cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
      cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
      kit_tay(cpu);
      kit_lda8(cpu, 0xF0);
      kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x16C1, cpu->Y), (uint8_t)cpu->A);
      kit_dex(cpu);
      if (!kit_taken(cpu, !cpu->N)) break;
      KIT_GO(kit_block(cpu, 0xD8D7, 2));  // TXA 2
      kit_txa(cpu);
    }
  }

bD8E3:
  KIT_GO(kit_block(cpu, 0xD8E3, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xD8E3);
}
#undef QL_ROW
}  // namespace

uint32_t sub_80D81B_M0X0(CpuState* cpu) { return mode09(cpu, "sub_80D81B_M0X0", 0x00, true, true); }
uint32_t sub_80D81B_M0X1(CpuState* cpu) { return mode09(cpu, "sub_80D81B_M0X1", 0x00, true, false); }
uint32_t sub_80D81B_M1X0(CpuState* cpu) { return mode09(cpu, "sub_80D81B_M1X0", 0x00, false, true); }
uint32_t sub_80D81B_M1X1(CpuState* cpu) { return mode09(cpu, "sub_80D81B_M1X1", 0x00, false, false); }
uint32_t bank_80_D81B_M1X1(CpuState* cpu) { return mode09(cpu, "bank_80_D81B_M1X1", 0x80, false, false); }
