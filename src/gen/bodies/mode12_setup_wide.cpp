// $00:9DDA, mode $12's set-up step, decoded with 16-bit index registers (M0X0 and M1X0): the LDX
// of the program number takes two bytes and swallows the long call's opcode, the call's operand
// reads as STA ($85,S),Y and BRL $AC92, and the stream runs on through code between the entries
// $AC0E and $ACD6 and, after JMP $AEDB, between $AE97 and $AF3F. One call ($AE93), five RTS, and
// a run into the entry $ACD6 that is a tail jump at the widths of this decoding. With an 8-bit
// accumulator the immediates are a byte shorter, so $ACB4, $AEFB and everything from $AF0F on
// decode otherwise: no PEA and PLP, a long call of the queue at $82:862C before the last RTS.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
template <bool M16>
inline void lda(CpuState* cpu, uint32_t from) {
  if (M16) kit_lda16(cpu, kit_rd16(cpu, from));
  else kit_lda8(cpu, kit_rd8(cpu, from));
}
template <bool M16>
inline void sta(CpuState* cpu, uint32_t to) {
  if (M16) kit_wr16(cpu, to, cpu->A);
  else kit_wr8(cpu, to, (uint8_t)cpu->A);
}
template <bool M16>
inline void cmp(CpuState* cpu, uint32_t from) {
  if (M16) kit_cmp16(cpu, cpu->A, kit_rd16(cpu, from));
  else kit_cmp8(cpu, cpu->A, kit_rd8(cpu, from));
}
// INC and DEC of a memory operand at the decoded width.
template <bool M16>
inline void step_mem(CpuState* cpu, uint32_t at, int step) {
  if (M16) kit_wr16(cpu, at, step > 0 ? kit_inc16(cpu, kit_rd16(cpu, at)) : kit_dec16(cpu, kit_rd16(cpu, at)));
  else kit_wr8(cpu, at, step > 0 ? kit_inc8(cpu, kit_rd8(cpu, at)) : kit_dec8(cpu, kit_rd8(cpu, at)));
}
// abs,X and abs,Y decoded with 16-bit index registers: their extra cycle is in the charges.
inline uint32_t ax(CpuState* cpu, uint16_t a) { return kit_ea_abs_idx(cpu, a, cpu->X); }
inline uint32_t ay(CpuState* cpu, uint16_t a) { return kit_ea_abs_idx(cpu, a, cpu->Y); }

template <bool M16>
uint32_t wide_index(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x9DDA));
  // STZ abs 5 (4), LDX # 3, STA (sr,S),Y 8 (7), BRL 4
  KIT_GO(kit_block(cpu, 0x9DDA, M16 ? 20 : 18));
  if (M16) kit_wr16(cpu, kit_ea_abs(cpu, 0x4200), 0x0000);
  else kit_wr8(cpu, kit_ea_abs(cpu, 0x4200), 0x00);
  kit_ldx16(cpu, 0x2206);
  {
    const uint32_t at = kit_ea_sr_ind_y(cpu, 0x85);
    if (M16) kit_wr16_sr_ind_y(cpu, at, cpu->A);
    else kit_wr8(cpu, at, (uint8_t)cpu->A);
  }

  KIT_GO(kit_block(cpu, 0xAC92, 7));  // LDY # 3, ASL A 2, BEQ 2
  kit_ldy16(cpu, 0xA504);
  if (M16) cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  else cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xAC98, 4));  // TAY 2, INY 2
    kit_tay(cpu);
    kit_iny(cpu);
  }
  KIT_GO(kit_block(cpu, 0xAC9A, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, 0x00AC9A, 0xAE93, GEN_ROW_00_AE93));

  KIT_GO(kit_block(cpu, 0xAC9D, M16 ? 8 : 7));  // LDA abs,X 6 (5), BEQ 2
  lda<M16>(cpu, ax(cpu, 0x01CE));
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xACA2, 6));  // RTS 6
    return kit_return(cpu, &f, 2, 0x00ACA2);
  }
  KIT_GO(kit_block(cpu, 0xACA3, M16 ? 8 : 7));  // LDA abs,X, BNE 2
  lda<M16>(cpu, ax(cpu, 0x01EE));
  if (kit_taken(cpu, !cpu->Z)) goto bACBB;
  KIT_GO(kit_block(cpu, 0xACA8, M16 ? 12 : 10));  // LDA abs,X, ORA dp 4 (3), BNE 2
  lda<M16>(cpu, ax(cpu, 0x0176));
  if (M16) kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x84)));
  else kit_ora8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x84)));
  if (kit_taken(cpu, !cpu->Z)) goto bACC4;
  KIT_GO(kit_block(cpu, 0xACAF, M16 ? 8 : 7));  // LDA abs,X, BNE 2
  lda<M16>(cpu, ax(cpu, 0x01C6));
  if (kit_taken(cpu, !cpu->Z)) goto bACBB;
  if (M16) {
    // LDA abs,X 6, CMP # 3, ORA # 3: C from the compare, Z clear from the ORA's $0AA5.
    KIT_GO(kit_block(cpu, 0xACB4, 12));
    lda<true>(cpu, ax(cpu, 0x01BE));
    kit_cmp16(cpu, cpu->A, 0x90A0);
    kit_ora16(cpu, 0x0AA5);
    goto bACBD;
  } else {
    KIT_GO(kit_block(cpu, 0xACB4, 9));  // LDA abs,X 5, CMP # 2, BCC 2
    lda<false>(cpu, ax(cpu, 0x01BE));
    kit_cmp8(cpu, cpu->A, 0xA0);
    if (kit_taken(cpu, !cpu->C)) goto bACC4;
  }
bACBB:
  if (M16) {
    KIT_GO(kit_block(cpu, 0xACBB, 4));  // LDA dp 4
    lda<true>(cpu, kit_ea_dp(cpu, 0x0A));
  bACBD:
    KIT_GO(kit_block(cpu, 0xACBD, 2));  // BEQ 2, a block of its own: two streams meet here
    if (kit_taken(cpu, cpu->Z)) goto bACC4;
  } else {
    KIT_GO(kit_block(cpu, 0xACBB, 5));  // LDA dp 3, BEQ 2
    lda<false>(cpu, kit_ea_dp(cpu, 0x0A));
    if (kit_taken(cpu, cpu->Z)) goto bACC4;
  }
  KIT_GO(kit_block(cpu, 0xACBF, M16 ? 7 : 6));  // STA dp 4 (3), JMP 3
  sta<M16>(cpu, kit_ea_dp(cpu, 0x00));
  goto bAEDB;

bACC4:
  KIT_GO(kit_block(cpu, 0xACC4, M16 ? 8 : 7));  // LDA abs,X, BNE 2
  lda<M16>(cpu, ax(cpu, 0x01EE));
  if (kit_taken(cpu, !cpu->Z)) goto bAD26;
  KIT_GO(kit_block(cpu, 0xACC9, M16 ? 14 : 12));  // LDA abs,X, CMP abs,X, BEQ 2
  lda<M16>(cpu, ax(cpu, 0x08B4));
  cmp<M16>(cpu, ax(cpu, 0x01E6));
  if (kit_taken(cpu, cpu->Z)) goto bAD26;
  KIT_GO(kit_block(cpu, 0xACD1, M16 ? 8 : 7));  // LDY # 3, STA sr,S 5 (4)
  kit_ldy16(cpu, 0x4C05);
  sta<M16>(cpu, kit_ea_sr(cpu, 0xC0));
  // The stream runs on into the entry $ACD6, at this decoding's widths.
  return kit_tail(cpu, &f, 0x00ACD6, 0x00ACD6, GEN_ROW_00_ACD6[M16 ? 0 : 2]);

bAD26:
  KIT_GO(kit_block(cpu, 0xAD26, 6));  // RTS 6
  return kit_return(cpu, &f, 2, 0x00AD26);

bAEDB:
  KIT_GO(kit_block(cpu, 0xAEDB, M16 ? 7 : 6));  // LDA dp,X 5 (4), BNE 2
  lda<M16>(cpu, kit_ea_dpx(cpu, 0x45));
  if (kit_taken(cpu, !cpu->Z)) goto bAEFA;
  // LDA abs,X, LSR A 2, TAY 2, LDA abs,Y, STA dp,X 5 (4), LSR dp 7 (5), BCC 2
  KIT_GO(kit_block(cpu, 0xAEDF, M16 ? 30 : 25));
  lda<M16>(cpu, ax(cpu, 0x01EE));
  if (M16) cpu_store_a(cpu, kit_lsr16(cpu, cpu->A));
  else cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
  kit_tay(cpu);
  lda<M16>(cpu, ay(cpu, 0xB889));
  sta<M16>(cpu, kit_ea_dpx(cpu, 0x45));
  {
    const uint32_t at = kit_ea_dp(cpu, 0x00);
    if (M16) kit_wr16(cpu, at, kit_lsr16(cpu, kit_rd16(cpu, at)));
    else kit_wr8(cpu, at, kit_lsr8(cpu, kit_rd8(cpu, at)));
  }
  if (kit_taken(cpu, !cpu->C)) goto bAEFB;
  KIT_GO(kit_block(cpu, 0xAEED, M16 ? 14 : 12));  // LDA abs,X, CMP abs,Y, BEQ 2
  lda<M16>(cpu, ax(cpu, 0x01E6));
  cmp<M16>(cpu, ay(cpu, 0xB87D));
  if (kit_taken(cpu, cpu->Z)) goto bAEFA;
  KIT_GO(kit_block(cpu, 0xAEF5, 2));  // BCC 2
  if (kit_taken(cpu, !cpu->C)) goto bAF0B;
  KIT_GO(kit_block(cpu, 0xAEF7, M16 ? 9 : 7));  // DEC abs,X
  step_mem<M16>(cpu, ax(cpu, 0x01E6), -1);
bAEFA:
  KIT_GO(kit_block(cpu, 0xAEFA, 6));  // RTS 6
  return kit_return(cpu, &f, 2, 0x00AEFA);

bAEFB:
  if (M16) {
    // LDA abs,X 6, AND # 3, PEA 5, INC dp 7, CMP abs,Y 6, BCS 2
    KIT_GO(kit_block(cpu, 0xAEFB, 29));
    lda<true>(cpu, ax(cpu, 0x08F4));
    kit_and16(cpu, 0x9D02);
    kit_push16(cpu, 0xBD08);
    step_mem<true>(cpu, kit_ea_dp(cpu, 0x01), 1);
    cmp<true>(cpu, ay(cpu, 0xB87F));
  } else {
    // LDA abs,X 5, AND # 2, STA abs,X 5, LDA abs,X 5, CMP abs,Y 5, BCS 2
    KIT_GO(kit_block(cpu, 0xAEFB, 24));
    lda<false>(cpu, ax(cpu, 0x08F4));
    kit_and8(cpu, 0x02);
    sta<false>(cpu, ax(cpu, 0x08F4));
    lda<false>(cpu, ax(cpu, 0x01E6));
    cmp<false>(cpu, ay(cpu, 0xB87F));
  }
  if (kit_taken(cpu, cpu->C)) goto bAF0F;
bAF0B:
  KIT_GO(kit_block(cpu, 0xAF0B, M16 ? 15 : 13));  // INC abs,X 9 (7), RTS 6
  step_mem<M16>(cpu, ax(cpu, 0x01E6), 1);
  return kit_return(cpu, &f, 2, 0x00AF0E);

bAF0F:
  if (M16) {
    // LDA abs,X 6, AND # 3, PLP 4, LDA abs,X 6, BNE 2. The PLP changes the flag bytes; what
    // follows keeps this decoding's widths.
    KIT_GO(kit_block(cpu, 0xAF0F, 21));
    lda<true>(cpu, ax(cpu, 0x017E));
    kit_and16(cpu, 0xF0C0);
    kit_plp(cpu);
    lda<true>(cpu, ax(cpu, 0x01EE));
    if (kit_taken(cpu, !cpu->Z)) goto bAF3E;
    // INC abs,X 9, LDA # 3, EOR dp 4, INC dp 7, CMP # 3, ORA dp,X 5, ORA (dp,X) 7, DEC abs 8,
    // ASL A 2, STA dp,X 5, TXA 2, BEQ 2
    KIT_GO(kit_block(cpu, 0xAF1B, 57));
    step_mem<true>(cpu, ax(cpu, 0x01E6), 1);
    kit_lda16(cpu, 0x950D);
    kit_eor16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0xBD)));
    step_mem<true>(cpu, kit_ea_dp(cpu, 0x01), 1);
    kit_cmp16(cpu, cpu->A, 0x900D);
    kit_ora16(cpu, kit_rd16(cpu, kit_ea_dpx(cpu, 0xA9)));
    kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp_ind_x(cpu, 0x9D)));
    step_mem<true>(cpu, kit_ea_abs(cpu, 0xA901), -1);
    cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
    sta<true>(cpu, kit_ea_dpx(cpu, 0x3D));
    kit_txa(cpu);
    if (!kit_taken(cpu, cpu->Z)) {
      // LDA #$1805 ends where the CLC begins: the two streams meet at $AF38.
      KIT_GO(kit_block(cpu, 0xAF35, 3));
      kit_lda16(cpu, 0x1805);
    } else {
      KIT_GO(kit_block(cpu, 0xAF37, 2));  // CLC 2
      cpu->C = 0;
    }
    KIT_GO(kit_block(cpu, 0xAF38, 8));  // ADC # 3, BIT abs 5
    kit_adc16(cpu, 0x2224);
    kit_bit16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x8286)));
  } else {
    KIT_GO(kit_block(cpu, 0xAF0F, 9));  // LDA abs,X 5, AND # 2, BEQ 2
    lda<false>(cpu, ax(cpu, 0x017E));
    kit_and8(cpu, 0xC0);
    if (kit_taken(cpu, cpu->Z)) goto bAF3E;
    KIT_GO(kit_block(cpu, 0xAF16, 7));  // LDA abs,X 5, BNE 2
    lda<false>(cpu, ax(cpu, 0x01EE));
    if (kit_taken(cpu, !cpu->Z)) goto bAF3E;
    // INC abs,X 7, LDA # 2, STA dp,X 4, LDA abs,X 5, CMP # 2, BCC 2
    KIT_GO(kit_block(cpu, 0xAF1B, 22));
    step_mem<false>(cpu, ax(cpu, 0x01E6), 1);
    kit_lda8(cpu, 0x0D);
    sta<false>(cpu, kit_ea_dpx(cpu, 0x45));
    lda<false>(cpu, ax(cpu, 0x01E6));
    kit_cmp8(cpu, cpu->A, 0x0D);
    if (kit_taken(cpu, !cpu->C)) goto bAF3E;
    // LDA # 2, STA abs,X 6, LDA # 2, STA dp,X 4, TXA 2, BEQ 2
    KIT_GO(kit_block(cpu, 0xAF29, 17));
    kit_lda8(cpu, 0x01);
    sta<false>(cpu, ax(cpu, 0x01CE));
    kit_lda8(cpu, 0x0A);
    sta<false>(cpu, kit_ea_dpx(cpu, 0x3D));
    kit_txa(cpu);
    if (!kit_taken(cpu, cpu->Z)) {
      KIT_GO(kit_block(cpu, 0xAF35, 2));  // LDA # 2
      kit_lda8(cpu, 0x05);
    }
    KIT_GO(kit_block(cpu, 0xAF37, 12));  // CLC 2, ADC # 2, JSL 8
    cpu->C = 0;
    kit_adc8(cpu, 0x24);
    KIT_GO(kit_jsl(cpu, 0x00AF3A, 0x82862C, GEN_ROW_82_862C));
  }
bAF3E:
  KIT_GO(kit_block(cpu, 0xAF3E, 6));  // RTS 6
  return kit_return(cpu, &f, 2, 0x00AF3E);
}
}  // namespace

uint32_t sub_809DDA_M0X0(CpuState* cpu) { return wide_index<true>(cpu, "sub_809DDA_M0X0"); }
uint32_t sub_809DDA_M1X0(CpuState* cpu) { return wide_index<false>(cpu, "sub_809DDA_M1X0"); }
