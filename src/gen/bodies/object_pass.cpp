// $00:CA93 and its twin $80:CA93 (the M1X1 body only): the ordered pass over the eight objects. With 8-bit index registers it is JSR $CE1F
// (the objects sorted into the list at $0950), LDX #$07 and a run on into the loop at $CA98, an
// entry of its own. With 16-bit index registers LDX #$8607 takes the loop's first byte, and the
// bytes after it decode as another stream through the loop's bytes, with its own call of $CAE5,
// up to the BPL back to $CA98 and the RTS at $CAE4. The key's bank picks the callees' keys; the
// run-on always takes $CA98's variant of the body's own widths.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline uint16_t rd16_abs_x(CpuState* cpu, uint16_t a) { return kit_rd16(cpu, kit_ea_abs_idx(cpu, a, cpu->X)); }
inline uint8_t rd8_abs_x(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, kit_ea_abs_idx(cpu, a, cpu->X)); }

struct Rows {
  const RecompFunc *sort, *loop, *step;
};
Rows rows(uint32_t bank) {
  return bank ? Rows{GEN_ROW_80_CE1F, GEN_ROW_80_CA98, GEN_ROW_80_CAE5}
              : Rows{GEN_ROW_00_CE1F, GEN_ROW_00_CA98, GEN_ROW_00_CAE5};
}

// M0X1 and M1X1: the call, LDX #$07, the run-on.
uint32_t pass_x8(CpuState* cpu, const char* name, uint32_t bank, int variant) {
  const Rows r = rows(bank);
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xCA93));
  KIT_GO(kit_block(cpu, 0xCA93, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xCA93, 0xCE1F, r.sort));
  KIT_GO(kit_block(cpu, 0xCA96, 2));  // LDX # 2
  kit_ldx8(cpu, 0x07);
  return kit_tail(cpu, &f, at | 0xCA98, kit_pc(cpu, 0xCA98), r.loop[variant]);
}

// M0X0: 16-bit accumulator and index registers.
uint32_t pass_m0x0(CpuState* cpu, const char* name, uint32_t bank) {
  const Rows r = rows(bank);
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xCA93));
  KIT_GO(kit_block(cpu, 0xCA93, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xCA93, 0xCE1F, r.sort));

  // LDX # 3, ORA abs 5, TSX 2, STA dp 4, LDA abs 5, ASL A 2, ASL A 2, ORA abs,X 6, TAY 2,
  // LDA abs,X 6, TAX 2, LDA abs,X 6, BEQ 2
  KIT_GO(kit_block(cpu, 0xCA96, 47));
  kit_ldx16(cpu, 0x8607);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0xC7BD)));
  kit_tsx(cpu);
  kit_wr16(cpu, dp(cpu, 0x04), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x0CE0)));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  kit_ora16(cpu, rd16_abs_x(cpu, 0x0950));
  kit_tay(cpu);
  kit_lda16(cpu, rd16_abs_x(cpu, 0x0950));
  kit_tax(cpu);
  kit_lda16(cpu, rd16_abs_x(cpu, 0x01DE));
  if (kit_taken(cpu, cpu->Z)) goto bCAD2;

  KIT_GO(kit_block(cpu, 0xCAB1, 17));  // LDA abs,X 6, STA dp 4, LDA abs 5, BEQ 2
  kit_lda16(cpu, rd16_abs_x(cpu, 0xBAD7));
  kit_wr16(cpu, dp(cpu, 0x0B), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x0CE0)));
  if (kit_taken(cpu, cpu->Z)) goto bCACF;

  {
    // LDA dp 4, CMP # 3, ASL abs 8, BNE 2: the branch tests the shifted word
    KIT_GO(kit_block(cpu, 0xCABB, 17));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x76)));
    kit_cmp16(cpu, cpu->A, 0xD003);
    const uint32_t e0 = kit_ea_abs(cpu, 0x00E0);
    kit_wr16(cpu, e0, kit_asl16(cpu, kit_rd16(cpu, e0)));
    if (kit_taken(cpu, !cpu->Z)) goto bCACF;
  }
  {
    // LDA dp 4, AND # 3, TSB dp 7, ORA dp 4, PHD 4: the pushed D stays on the stack
    KIT_GO(kit_block(cpu, 0xCAC5, 22));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x63)));
    kit_and16(cpu, 0xD002);
    const uint32_t a9 = dp(cpu, 0xA9);
    kit_wr16(cpu, a9, kit_tsb16(cpu, kit_rd16(cpu, a9)));
    kit_ora16(cpu, kit_rd16(cpu, dp(cpu, 0x85)));
    kit_push16(cpu, cpu->D);
  }
bCACF:
  KIT_GO(kit_block(cpu, 0xCACF, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xCACF, 0xCAE5, r.step));
bCAD2:
  // CPX # 3, ORA # 3, CMP # 3, ORA sr,S 5, ORA (sr,S),Y 8, LDX dp 4, DEX 2, BPL 2
  KIT_GO(kit_block(cpu, 0xCAD2, 30));
  kit_cmp16(cpu, cpu->X, 0xD000);
  kit_ora16(cpu, 0xA8A5);
  kit_cmp16(cpu, cpu->A, 0xD016);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_sr(cpu, 0x20)));
  kit_ora16(cpu, kit_rd16_sr_ind_y(cpu, kit_ea_sr_ind_y(cpu, 0xD0)));
  kit_ldx16(cpu, kit_rd16(cpu, dp(cpu, 0x0D)));
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) return kit_tail(cpu, &f, at | 0xCAE2, kit_pc(cpu, 0xCA98), r.loop[kVariantM0X0]);
  KIT_GO(kit_block(cpu, 0xCAE4, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xCAE4);
}

// M1X0: 8-bit accumulator, 16-bit index registers.
uint32_t pass_m1x0(CpuState* cpu, const char* name, uint32_t bank) {
  const Rows r = rows(bank);
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xCA93));
  KIT_GO(kit_block(cpu, 0xCA93, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xCA93, 0xCE1F, r.sort));

  // LDX # 3, ORA abs 4, TSX 2, STA dp 3, LDA abs 4, ASL A 2, ASL A 2, ORA abs,X 5, TAY 2,
  // LDA abs,X 5, TAX 2, LDA abs,X 5, BEQ 2; TAY and TAX take B with the 8-bit result
  KIT_GO(kit_block(cpu, 0xCA96, 41));
  kit_ldx16(cpu, 0x8607);
  kit_ora8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0xC7BD)));
  kit_tsx(cpu);
  kit_wr8(cpu, dp(cpu, 0x04), (uint8_t)cpu->A);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x0CE0)));
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_ora8(cpu, rd8_abs_x(cpu, 0x0950));
  kit_tay(cpu);
  kit_lda8(cpu, rd8_abs_x(cpu, 0x0950));
  kit_tax(cpu);
  kit_lda8(cpu, rd8_abs_x(cpu, 0x01DE));
  if (kit_taken(cpu, cpu->Z)) goto bCAD2;

  KIT_GO(kit_block(cpu, 0xCAB1, 14));  // LDA abs,X 5, STA dp 3, LDA abs 4, BEQ 2
  kit_lda8(cpu, rd8_abs_x(cpu, 0xBAD7));
  kit_wr8(cpu, dp(cpu, 0x0B), (uint8_t)cpu->A);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x0CE0)));
  if (kit_taken(cpu, cpu->Z)) goto bCACF;

  KIT_GO(kit_block(cpu, 0xCABB, 7));  // LDA dp 3, CMP # 2, BNE 2
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x76)));
  kit_cmp8(cpu, cpu->A, 0x03);
  if (kit_taken(cpu, !cpu->Z)) goto bCACF;

  KIT_GO(kit_block(cpu, 0xCAC1, 12));  // CPX # 3, ASL A 2, LDA dp 3, AND # 2, BNE 2
  kit_cmp16(cpu, cpu->X, 0xD000);
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x63)));
  kit_and8(cpu, 0x02);
  if (kit_taken(cpu, !cpu->Z)) goto bCACF;

  KIT_GO(kit_block(cpu, 0xCACB, 5));  // LDA # 2, STA dp 3
  kit_lda8(cpu, 0x05);
  kit_wr8(cpu, dp(cpu, 0x0B), (uint8_t)cpu->A);
bCACF:
  KIT_GO(kit_block(cpu, 0xCACF, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xCACF, 0xCAE5, r.step));
bCAD2:
  // CPX # 3, ORA # 2, TAY 2, CMP # 2, BNE 2: ORA #$A5 sets bit 0 and $16 has it clear, so the
  // branch is always taken.
  KIT_GO(kit_block(cpu, 0xCAD2, 11));
  kit_cmp16(cpu, cpu->X, 0xD000);
  kit_ora8(cpu, 0xA5);
  kit_tay(cpu);
  kit_cmp8(cpu, cpu->A, 0x16);
  if (!kit_taken(cpu, !cpu->Z)) return kit_hand_over(cpu, &f, 0xCADC);

  KIT_GO(kit_block(cpu, 0xCADF, 8));  // LDX dp 4, DEX 2, BPL 2
  kit_ldx16(cpu, kit_rd16(cpu, dp(cpu, 0x0D)));
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) return kit_tail(cpu, &f, at | 0xCAE2, kit_pc(cpu, 0xCA98), r.loop[kVariantM1X0]);
  KIT_GO(kit_block(cpu, 0xCAE4, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xCAE4);
}
}  // namespace

uint32_t sub_80CA93_M0X0(CpuState* cpu) { return pass_m0x0(cpu, "sub_80CA93_M0X0", 0x00); }
uint32_t sub_80CA93_M0X1(CpuState* cpu) { return pass_x8(cpu, "sub_80CA93_M0X1", 0x00, kVariantM0X1); }
uint32_t sub_80CA93_M1X0(CpuState* cpu) { return pass_m1x0(cpu, "sub_80CA93_M1X0", 0x00); }
uint32_t sub_80CA93_M1X1(CpuState* cpu) { return pass_x8(cpu, "sub_80CA93_M1X1", 0x00, kVariantM1X1); }
uint32_t bank_80_CA93_M1X1(CpuState* cpu) { return pass_x8(cpu, "bank_80_CA93_M1X1", 0x80, kVariantM1X1); }
