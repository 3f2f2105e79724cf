// $82:9182 and its twin $02:9182: a game mode's graphics. NMI and HDMA off, the two fixed VRAM
// areas filled through $82:818F, then for each row of the mode's upload list one set expanded
// into $7E:4000 and a slice of it sent to VRAM by DMA channel 0; last the mode's palette set
// expanded into $00:1C00 and asked for, the per-mode NMI bytes set, $1B00-$1B0F and
// $1B20-$1B2F cleared and NMITIMEN restored from its shadow.
//
// The routine is written for 8-bit registers; the other three variants decode the same bytes
// at their widths and differ only in the first block (the stack bytes and the data bank it
// leaves). From $919E on, where REP sets both widths, all four run the same blocks.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// The callees' rows of the entry table: the fill at $82:818F (a long call) and the two set
// expansions $8BFE and $8BD8 in the bank the loader runs in.

inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }
inline uint16_t rd16_abs(CpuState* cpu, uint16_t a) { return kit_rd16(cpu, abs_(cpu, a)); }
inline void wr16_abs(CpuState* cpu, uint16_t a, uint16_t v) { kit_wr16(cpu, abs_(cpu, a), v); }
inline void wr8_abs(CpuState* cpu, uint16_t a, uint8_t v) { kit_wr8(cpu, abs_(cpu, a), v); }
inline uint16_t rd16_y(CpuState* cpu, uint16_t a) { return kit_rd16(cpu, kit_ea_abs_idx(cpu, a, cpu->Y)); }
inline void add_y(CpuState* cpu, uint16_t n) {  // TYA, CLC, ADC #, TAY
  kit_tya(cpu);
  cpu->C = 0;
  kit_adc16(cpu, n);
  kit_tay(cpu);
}

// The first block at the entry widths: PHB, DB $82 (M1) or DB back (M0: LDA #$4882 swallows the
// PHA and PLB pulls the byte PHB pushed), X and Y pushed, the mode's byte to $1566, $4200,
// $190F and $420C cleared (16-bit stores in M0, reaching $4201, $1910 and $420D too).
template <int MF, int XF>
void first_block(CpuState* cpu) {
  kit_push8(cpu, cpu->DB);
  if (MF) {
    kit_lda8(cpu, 0x82);
    kit_push8(cpu, (uint8_t)cpu->A);
  } else {
    kit_lda16(cpu, 0x4882);
  }
  kit_plb(cpu);
  if (XF) {
    kit_push8(cpu, (uint8_t)cpu->X);
    kit_push8(cpu, (uint8_t)cpu->Y);
    kit_ldx8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x76)));
  } else {
    kit_push16(cpu, cpu->X);
    kit_push16(cpu, cpu->Y);
    kit_ldx16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x76)));
  }
  const uint32_t t = XF ? kit_ea_abs_idx_read8(cpu, 0x92A7, cpu->X) : kit_ea_abs_idx(cpu, 0x92A7, cpu->X);
  if (MF) {
    kit_lda8(cpu, kit_rd8(cpu, t));
    wr8_abs(cpu, 0x1566, (uint8_t)cpu->A);
    for (uint16_t a : {0x4200, 0x190F, 0x420C}) wr8_abs(cpu, a, 0);
  } else {
    kit_lda16(cpu, kit_rd16(cpu, t));
    wr16_abs(cpu, 0x1566, cpu->A);
    for (uint16_t a : {0x4200, 0x190F, 0x420C}) wr16_abs(cpu, a, 0);
  }
}

// PHB 3, LDA # 2/3, PHA 3 (M1), PLB 4, PHX and PHY 3/4 each, LDX dp 3/4, LDA abs,X 4-6,
// STA abs and three STZ abs 4/5 each, JSL 8.
constexpr uint32_t first_charge(int mf, int xf) { return mf ? (xf ? 49 : 53) : (xf ? 52 : 56); }

template <int MF, int XF>
uint32_t mode_graphics(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  const RecompFunc* expand = bank == 0x82 ? GEN_ROW_82_8BFE : GEN_ROW_02_8BFE;
  const RecompFunc* palette = bank == 0x82 ? GEN_ROW_82_8BD8 : GEN_ROW_02_8BD8;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x9182));
  KIT_GO(kit_block(cpu, 0x9182, first_charge(MF, XF)));
  first_block<MF, XF>(cpu);
  KIT_GO(kit_jsl(cpu, k | 0x919A, 0x82818F, GEN_ROW_82_818F));

  // REP 3, LDA abs 5, AND # 3, ASL 2, TAX 2, LDY abs,X 6, LDA abs 5, AND # 3, CMP # 3, BEQ 2
  KIT_GO(kit_block(cpu, 0x919E, 34));
  kit_rep(cpu, 0x30);
  kit_lda16(cpu, rd16_abs(cpu, 0x0076));
  kit_and16(cpu, 0x00FF);
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  kit_tax(cpu);
  kit_ldy16(cpu, kit_rd16(cpu, kit_ea_abs_idx(cpu, 0x92F1, cpu->X)));
  kit_lda16(cpu, rd16_abs(cpu, 0x0076));
  kit_and16(cpu, 0x00FF);
  kit_cmp16(cpu, cpu->A, 4);
  if (kit_taken(cpu, cpu->Z)) goto b91F0;

  KIT_GO(kit_block(cpu, 0x91B6, 5));  // CMP # 3, BEQ 2
  kit_cmp16(cpu, cpu->A, 9);
  if (kit_taken(cpu, cpu->Z)) goto b91D8;

  KIT_GO(kit_block(cpu, 0x91BB, 5));  // CMP # 3, BNE 2
  kit_cmp16(cpu, cpu->A, 10);
  if (kit_taken(cpu, !cpu->Z)) goto b91FE;

  // Mode 10: SEP 3, LDA long 5, REP 3, AND # 3, CMP # 3, BCS 2
  KIT_GO(kit_block(cpu, 0x91C0, 19));
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFFF));
  kit_rep(cpu, 0x20);
  kit_and16(cpu, 0x00FF);
  kit_cmp16(cpu, cpu->A, 0x28);
  if (kit_taken(cpu, cpu->C)) goto b91FE;
  KIT_GO(kit_block(cpu, 0x91D0, 12));  // TYA 2, CLC 2, ADC # 3, TAY 2, BRA 3
  add_y(cpu, 0x24);
  goto b91FE;

b91D8:
  KIT_GO(kit_block(cpu, 0x91D8, 19));  // mode 9: as mode 10
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFFF));
  kit_rep(cpu, 0x20);
  kit_and16(cpu, 0x00FF);
  kit_cmp16(cpu, cpu->A, 0x28);
  if (kit_taken(cpu, cpu->C)) goto b91FE;
  KIT_GO(kit_block(cpu, 0x91E8, 12));
  add_y(cpu, 0x2C);
  goto b91FE;

b91F0:
  KIT_GO(kit_block(cpu, 0x91F0, 10));  // mode 4: LDA abs 5, AND # 3, BNE 2
  kit_lda16(cpu, rd16_abs(cpu, 0x007D));
  kit_and16(cpu, 0x00FF);
  if (kit_taken(cpu, !cpu->Z)) goto b91FE;
  KIT_GO(kit_block(cpu, 0x91F8, 9));  // TYA 2, CLC 2, ADC # 3, TAY 2
  add_y(cpu, 0x24);

b91FE:
  KIT_GO(kit_block(cpu, 0x91FE, 11));  // LDA abs,Y 6, CMP # 3, BEQ 2
  kit_lda16(cpu, rd16_y(cpu, 0x9323));
  kit_cmp16(cpu, cpu->A, 0xFFFF);
  if (kit_taken(cpu, cpu->Z)) goto b925C;

  // One row: three STA abs 5 and LDA abs,Y 6, STA dp 4, PHY 4, SEP 3, JSR 6
  KIT_GO(kit_block(cpu, 0x9206, 50));
  wr16_abs(cpu, 0x0102, cpu->A);
  kit_lda16(cpu, rd16_y(cpu, 0x9325));
  wr16_abs(cpu, 0x0100, cpu->A);
  kit_lda16(cpu, rd16_y(cpu, 0x9327));
  wr16_abs(cpu, 0x0104, cpu->A);
  kit_lda16(cpu, rd16_y(cpu, 0x9329));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_push16(cpu, cpu->Y);
  kit_sep(cpu, 0x30);
  KIT_GO(kit_jsr(cpu, k | 0x921D, 0x8BFE, expand));

  // The slice to VRAM: REP 3, PHD 4, LDA # 3, TCD 2, LDY # 2, STY abs 4, LDA # 3, STA dp 4,
  // LDA abs 5, STA abs 5, LDA abs 5, STA dp 4, LDA # 3, CLC 2, ADC abs 5, LDX # 2, SEP 3, LDY # 2,
  // STA dp 4, STX dp 3, STY abs 4, PLD 5, REP 3, PLY 5, TYA 2, CLC 2, ADC # 3, TAY 2, BRA 3
  KIT_GO(kit_block(cpu, 0x9220, 97));
  kit_rep(cpu, 0x20);
  kit_push16(cpu, cpu->D);
  kit_lda16(cpu, 0x4300);
  kit_tcd(cpu);
  kit_ldy8(cpu, 0x80);
  wr8_abs(cpu, 0x2115, (uint8_t)cpu->Y);
  kit_lda16(cpu, 0x1801);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, rd16_abs(cpu, 0x0102));
  wr16_abs(cpu, 0x2116, cpu->A);
  kit_lda16(cpu, rd16_abs(cpu, 0x0100));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x05), cpu->A);
  kit_lda16(cpu, 0x4000);
  cpu->C = 0;
  kit_adc16(cpu, rd16_abs(cpu, 0x0104));
  kit_ldx8(cpu, 0x7E);
  kit_sep(cpu, 0x10);
  kit_ldy8(cpu, 0x01);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x04), (uint8_t)cpu->X);
  wr8_abs(cpu, 0x420B, (uint8_t)cpu->Y);
  kit_pld(cpu);
  kit_rep(cpu, 0x10);
  kit_ply16(cpu);
  add_y(cpu, 0x08);
  goto b91FE;

b925C:
  // The palette set: INY 2 x2, LDA abs,Y 6, STA dp 4, SEP 3, JSR 6
  KIT_GO(kit_block(cpu, 0x925C, 23));
  kit_iny(cpu);
  kit_iny(cpu);
  kit_lda16(cpu, rd16_y(cpu, 0x9323));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_sep(cpu, 0x30);
  KIT_GO(kit_jsr(cpu, k | 0x9265, 0x8BD8, palette));

  // INC abs 6, LDY dp 3, LDA abs,Y 4, STA abs 4, LDA abs,Y 4, STA abs 4, LDX # 2
  KIT_GO(kit_block(cpu, 0x9268, 27));
  {
    const uint32_t a = abs_(cpu, 0x1915);
    kit_wr8(cpu, a, kit_inc8(cpu, kit_rd8(cpu, a)));
  }
  kit_ldy8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x76)));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x92D9, cpu->Y)));
  wr8_abs(cpu, 0x190F, (uint8_t)cpu->A);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x92C0, cpu->Y)));
  wr8_abs(cpu, 0x1E0C, (uint8_t)cpu->A);
  kit_ldx8(cpu, 0x0F);

b927B:
  KIT_GO(kit_block(cpu, 0x927B, 14));  // STZ abs,X 5 x2, DEX 2, BPL 2
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x1B00, cpu->X), 0);
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x1B20, cpu->X), 0);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) goto b927B;

  // LDA abs 4, STA abs 4, PLY 4, PLX 4, PLB 4, RTL 6
  KIT_GO(kit_block(cpu, 0x9284, 26));
  kit_lda8(cpu, kit_rd8(cpu, abs_(cpu, 0x190E)));
  wr8_abs(cpu, 0x4200, (uint8_t)cpu->A);
  kit_ply8(cpu);
  kit_plx8(cpu);
  kit_plb(cpu);
  return kit_return(cpu, &f, 3, k | 0x928D);
}
}  // namespace

uint32_t bank_82_9182_M0X0(CpuState* cpu) { return mode_graphics<0, 0>(cpu, "bank_82_9182_M0X0", 0x82); }
uint32_t bank_82_9182_M0X1(CpuState* cpu) { return mode_graphics<0, 1>(cpu, "bank_82_9182_M0X1", 0x82); }
uint32_t bank_82_9182_M1X0(CpuState* cpu) { return mode_graphics<1, 0>(cpu, "bank_82_9182_M1X0", 0x82); }
uint32_t bank_82_9182_M1X1(CpuState* cpu) { return mode_graphics<1, 1>(cpu, "bank_82_9182_M1X1", 0x82); }
uint32_t sub_829182_M1X1(CpuState* cpu) { return mode_graphics<1, 1>(cpu, "sub_829182_M1X1", 0x02); }
