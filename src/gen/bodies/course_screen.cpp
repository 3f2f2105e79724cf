// $01:C1AE and its twin $81:C1AE, the screen before a course: background mode 9 and the BG1
// tile-map base, the fill of $0936-$093D from $C0 down by $10, the object start values, BG3's
// tile-map and character bases, the 2 x 4 tile picture of course dp $7C at $03CF queued for
// video memory ($80:B387), the five blocks of $82:899B, and the course load ($81:A0F4).
//
// Decoded with 8-bit A and 16-bit index registers the LDX takes LDA #$C0's opcode as its high
// byte, so the loop is left at its first DEX and nothing reaches $0936-$093D; from $C1CE on the
// stream is the same. With a 16-bit accumulator the bytes read as another stream: a block move
// of $8506 bytes from bank $A0 to bank $A9 and a few stores, up to a COP at $C1DC, where the
// interpreter takes over (and the COP's own vector with it).
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// From $C1CE on, for both 8-bit accumulator decodes.
uint32_t screen_rest(CpuState* cpu, const BodyFrame& f, uint32_t k) {
  // 226 cycles: 26 LDA # 2, 34 STA abs 4 but STZ abs 4 among them, 3 STA dp 3, LDA dp 3, ASL
  // 2, ORA # 2, 4 INC 2, 3 CLC 2, 3 ADC # 2, REP 3, 2 LDA #16 3, 2 STA dp16 4, SEP 3
  KIT_GO(kit_block(cpu, 0xC1CE, 226));
  const auto st = [cpu](uint16_t addr) { kit_wr8(cpu, kit_ea_abs(cpu, addr), (uint8_t)cpu->A); };
  kit_lda8(cpu, 0x0E);
  st(0x01F6);
  kit_lda8(cpu, 0x08);
  st(0x018E);
  kit_lda8(cpu, 0x09);
  st(0x0266);
  kit_lda8(cpu, 0x38);
  st(0x0196);
  kit_lda8(cpu, 0xB8);
  st(0x01B6);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x0904), 0);
  kit_lda8(cpu, 0x06);
  st(0x01E6);
  st(0x08B4);
  st(0x0236);
  kit_lda8(cpu, 0x01);
  st(0x019E);
  st(0x01DE);
  kit_lda8(cpu, 0x01);
  st(0x08C4);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x94), (uint8_t)cpu->A);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x75), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x01);
  st(0x1923);
  kit_lda8(cpu, 0x19);
  st(0x2109);
  kit_lda8(cpu, 0x01);
  st(0x210C);
  kit_lda8(cpu, 0x17);
  st(0x1905);
  kit_lda8(cpu, 0x42);
  st(0x03CF);
  kit_lda8(cpu, 0x19);
  for (uint16_t a = 0x03D1; a <= 0x03DF; a = (uint16_t)(a + 2)) st(a);
  // The picture's tiles: T = dp $7C * 2 | $C0, then + 1, + $0F, ... (ADC honours D)
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x7C)));
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_ora8(cpu, 0xC0);
  st(0x03D0);
  for (uint16_t a = 0x03D2;; a = (uint16_t)(a + 4)) {
    kit_lda8(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
    st(a);
    if (a == 0x03DE) break;
    cpu->C = 0;
    kit_adc8(cpu, 0x0F);
    st((uint16_t)(a + 2));
  }
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0x088D);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, 0x03CF);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, 0x18);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x0F), (uint8_t)cpu->A);
  KIT_GO(kit_jsl(cpu, k | 0xC275, 0x80B387, GEN_ROW_80_B387));

  // REP 3, STZ dp16 4, STZ abs16 5, SEP 3, 4 STZ abs 4, INC abs 6, JSL 8
  KIT_GO(kit_block(cpu, 0xC279, 45));
  kit_rep(cpu, 0x20);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x88), 0);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x1C00), 0);
  kit_sep(cpu, 0x20);
  for (uint16_t a : {0x0CD7, 0x197F, 0x0928, 0x190D}) kit_wr8(cpu, kit_ea_abs(cpu, a), 0);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x1915), kit_inc8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x1915))));
  KIT_GO(kit_jsl(cpu, k | 0xC291, 0x82899B, GEN_ROW_82_899B));

  // JSL 8: the course load, by the widths 899B left (no translation with M 0)
  KIT_GO(kit_block(cpu, 0xC295, 8));
  KIT_GO(kit_jsl(cpu, k | 0xC295, 0x81A0F4, GEN_ROW_81_A0F4));
  // RTL 6
  KIT_GO(kit_block(cpu, 0xC299, 6));
  return kit_return(cpu, &f, 3, k | 0xC299);
}

// The four stores of the first block and its loads, 8-bit A.
void screen_start(CpuState* cpu) {
  kit_lda8(cpu, 0x09);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2105), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x01);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2107), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x05);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x54), (uint8_t)cpu->A);
  kit_lda8(cpu, 0xA0);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x0CD5), (uint8_t)cpu->A);
}

uint32_t screen_m1x1(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xC1AE));
  // 4 LDA # 2, 3 STA abs 4, STA dp 3, LDX # 2, LDA # 2
  KIT_GO(kit_block(cpu, 0xC1AE, 27));
  screen_start(cpu);
  kit_ldx8(cpu, 0x07);
  kit_lda8(cpu, 0xC0);
bC1C5:  // STA abs,X 5, SEC 2, SBC # 2, DEX 2, BPL 2
  KIT_GO(kit_block(cpu, 0xC1C5, 13));
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), (uint8_t)cpu->A);
  cpu->C = 1;
  kit_sbc8(cpu, 0x10);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) goto bC1C5;
  return screen_rest(cpu, f, bank << 16);
}

uint32_t screen_m1x0(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xC1AE));
  // the first block's 23 cycles, LDX #16 3, CPY #16 3, ORA # 2
  KIT_GO(kit_block(cpu, 0xC1AE, 31));
  screen_start(cpu);
  kit_ldx16(cpu, 0xA907);
  kit_cmp16(cpu, cpu->Y, 0x369D);
  kit_ora8(cpu, 0x38);
bC1C9:  // SBC # 2, DEX 2, BPL 2: X is $A906, the loop is left at once
  KIT_GO(kit_block(cpu, 0xC1C9, 6));
  kit_sbc8(cpu, 0x10);
  kit_dex(cpu);
  if (!kit_taken(cpu, !cpu->N)) return screen_rest(cpu, f, bank << 16);
  // STA abs,X 5, SEC 2
  KIT_GO(kit_block(cpu, 0xC1C5, 7));
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), (uint8_t)cpu->A);
  cpu->C = 1;
  goto bC1C9;
}

// The block move of both 16-bit accumulator decodes: LDA #$8505, then MVN to bank $A9 from
// bank $A0 at $C1BB. Its first byte's 7 cycles are in the charge before it; a passed deadline
// between bytes yields at the move. What follows the move is charged after it, so that an
// interpreter resuming the move does not find it paid already.
uint32_t screen_move(CpuState* cpu) {
  kit_lda16(cpu, 0x8505);
  return kit_move(cpu, 0xC1BB, 0xA9, 0xA0, 1);
}

uint32_t screen_m0x1(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xC1AE));
  // 45 in all: LDA #16 3, ORA dp16 4, LDA #16 3, ORA [dp]16 7, LDA #16 3, MVN 7; then STA
  // abs16 5, LDX # 2, LDA #16 3, ROL dp,X 16 8
  KIT_GO(kit_block(cpu, 0xC1AE, 27));
  kit_lda16(cpu, 0x8D09);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x21)));
  kit_lda16(cpu, 0x8D01);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp_ind_long(cpu, 0x21)));
  KIT_GO(screen_move(cpu));
  kit_charge(cpu, 18);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x0CD5), cpu->A);
  kit_ldx8(cpu, 0x07);
  kit_lda16(cpu, 0x9DC0);
  {
    const uint32_t a = kit_ea_dpx(cpu, 0x09);
    kit_wr16(cpu, a, kit_rol16(cpu, kit_rd16(cpu, a)));
  }
bC1C8:  // SEC 2, SBC #16 3, BPL 2
  KIT_GO(kit_block(cpu, 0xC1C8, 7));
  cpu->C = 1;
  kit_sbc16(cpu, 0xCA10);
  if (kit_taken(cpu, !cpu->N)) {
    // STA abs,X 16 6
    KIT_GO(kit_block(cpu, 0xC1C5, 6));
    kit_wr16(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), cpu->A);
    goto bC1C8;
  }
  // LDA #16, INC dp,X 16, LDA #16, STX abs, ORA #16, then the COP: charged as far as the branch
  // at $C23F of this decode, as the table of charges has it
  KIT_GO(kit_block(cpu, 0xC1CE, 204));
  kit_lda16(cpu, 0x8D0E);
  {
    const uint32_t a = kit_ea_dpx(cpu, 0x01);
    kit_wr16(cpu, a, kit_inc16(cpu, kit_rd16(cpu, a)));
  }
  kit_lda16(cpu, 0x8D08);
  kit_wr8(cpu, kit_ea_abs(cpu, 0xA901), (uint8_t)cpu->X);
  kit_ora16(cpu, 0x668D);
  return kit_hand_over(cpu, &f, 0xC1DC);
}

uint32_t screen_m0x0(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xC1AE));
  // LDA #16 3, ORA dp16 4, LDA #16 3
  KIT_GO(kit_block(cpu, 0xC1AE, 10));
  kit_lda16(cpu, 0x8D09);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x21)));
  kit_lda16(cpu, 0x8D01);
  // 33 in all: ORA [dp]16 7, LDA #16 3, MVN 7; then STA abs16 5, LDX #16 3, CPY #16 3, ORA #16
  // 3, BPL 2 (never taken: the OR leaves N set)
  KIT_GO(kit_block(cpu, 0xC1B6, 17));
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp_ind_long(cpu, 0x21)));
  KIT_GO(screen_move(cpu));
  kit_charge(cpu, 16);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x0CD5), cpu->A);
  kit_ldx16(cpu, 0xA907);
  kit_cmp16(cpu, cpu->Y, 0x369D);
  kit_ora16(cpu, 0xE938);
bC1CC:  // BPL 2
  KIT_GO(kit_block(cpu, 0xC1CC, 2));
  if (kit_taken(cpu, !cpu->N)) {
    // STA abs,X 16 6, SEC 2, SBC #16 3
    KIT_GO(kit_block(cpu, 0xC1C5, 11));
    kit_wr16(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), cpu->A);
    cpu->C = 1;
    kit_sbc16(cpu, 0xCA10);
    goto bC1CC;
  }
  // As the 8-bit index decode, with STX storing a word; charged as far as $C23F
  KIT_GO(kit_block(cpu, 0xC1CE, 207));
  kit_lda16(cpu, 0x8D0E);
  {
    const uint32_t a = kit_ea_dpx(cpu, 0x01);
    kit_wr16(cpu, a, kit_inc16(cpu, kit_rd16(cpu, a)));
  }
  kit_lda16(cpu, 0x8D08);
  kit_wr16(cpu, kit_ea_abs(cpu, 0xA901), cpu->X);
  kit_ora16(cpu, 0x668D);
  return kit_hand_over(cpu, &f, 0xC1DC);
}
}  // namespace

uint32_t sub_81C1AE_M1X1(CpuState* cpu) { return screen_m1x1(cpu, "sub_81C1AE_M1X1", 0x01); }
uint32_t bank_81_C1AE_M1X1(CpuState* cpu) { return screen_m1x1(cpu, "bank_81_C1AE_M1X1", 0x81); }
uint32_t bank_81_C1AE_M1X0(CpuState* cpu) { return screen_m1x0(cpu, "bank_81_C1AE_M1X0", 0x81); }
uint32_t bank_81_C1AE_M0X1(CpuState* cpu) { return screen_m0x1(cpu, "bank_81_C1AE_M0X1"); }
uint32_t bank_81_C1AE_M0X0(CpuState* cpu) { return screen_m0x0(cpu, "bank_81_C1AE_M0X0"); }
