// $80:83D2: the first of the NMI's video uploads, through DMA channel 0 with the direct page on
// its registers: up to eight 256-byte tile blocks to VRAM $2000-$23FF (four slots of two), an
// optional block from bank $9B to VRAM $5A00, the palette when asked for, an optional block to a
// VRAM address the game chooses, and the sprite table every time. The VRAM blocks start through
// $80:824E; the palette and the sprite table start by the body's own write to $420B.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// $80:824E's row: only the variant the upload calls it at exists.
constexpr RecompFunc kDmaStart[4] = {nullptr, bank_80_824E_M0X1, nullptr, nullptr};

struct TileSlot {
  uint16_t first_head, second_head;
  uint16_t source, bank;  // work-RAM addresses of the source word and bank byte
  uint16_t vram;
};
constexpr TileSlot kSlots[4] = {
    {0x83F1, 0x8407, 0x1E12, 0x1550, 0x2000},
    {0x841C, 0x8432, 0x1E14, 0x1551, 0x2080},
    {0x8447, 0x845D, 0x1E16, 0x1552, 0x2200},
    {0x8472, 0x8488, 0x1E18, 0x1553, 0x2280},
};

inline void st16_abs(CpuState* cpu, uint16_t a, uint16_t v) { kit_wr16(cpu, kit_ea_abs(cpu, a), v); }
inline void st16_dp(CpuState* cpu, uint8_t off, uint16_t v) { kit_wr16(cpu, kit_ea_dp(cpu, off), v); }
inline uint16_t ld16_abs(CpuState* cpu, uint16_t a) { return kit_rd16(cpu, kit_ea_abs(cpu, a)); }
}  // namespace

uint32_t bank_80_83D2_M1X1(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_80_83D2_M1X1", 0x83D2));

  // PHD 4, LDA # 2, XBA 3, LDA # 2, TCD 2, REP 3, LDA # 2, STA abs 4, LDY # 3, STY dp 4, REP 3,
  // SEP 3, LDA abs 5, BNE 2
  KIT_GO(kit_block(cpu, 0x83D2, 42));
  kit_push16(cpu, cpu->D);
  kit_lda8(cpu, 0x43);
  kit_xba(cpu);
  kit_lda8(cpu, 0x00);
  kit_tcd(cpu);
  kit_rep(cpu, 0x10);
  kit_lda8(cpu, 0x80);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2115), (uint8_t)cpu->A);
  kit_ldy16(cpu, 0x1801);
  st16_dp(cpu, 0x00, cpu->Y);
  kit_rep(cpu, 0x20);
  kit_sep(cpu, 0x10);
  kit_lda16(cpu, ld16_abs(cpu, 0x1E12));
  if (kit_taken(cpu, !cpu->Z)) goto b83F1;

  KIT_GO(kit_block(cpu, 0x83EE, 3));  // JMP abs
  goto b849D;

b83F1:
  for (const TileSlot& s : kSlots) {
    // LDA # 3, STA abs 5, LDA # 3, STA dp 4, LDA abs 5, LDX abs 4, LDY # 2, JSR 6
    KIT_GO(kit_block(cpu, s.first_head, 32));
    kit_lda16(cpu, s.vram);
    st16_abs(cpu, 0x2116, cpu->A);
    kit_lda16(cpu, 0x0100);
    st16_dp(cpu, 0x05, cpu->A);
    kit_lda16(cpu, ld16_abs(cpu, s.source));
    kit_ldx8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, s.bank)));
    kit_ldy8(cpu, 0x01);
    KIT_GO(kit_jsr(cpu, 0x800000 | (uint16_t)(s.first_head + 19), 0x824E, kDmaStart));
    // LDA # 3, STA abs 5, LDA # 3, STA dp 4, LDA abs 5, CLC 2, ADC # 3, JSR 6; X and Y stay
    KIT_GO(kit_block(cpu, s.second_head, 31));
    kit_lda16(cpu, (uint16_t)(s.vram + 0x100));
    st16_abs(cpu, 0x2116, cpu->A);
    kit_lda16(cpu, 0x0100);
    st16_dp(cpu, 0x05, cpu->A);
    kit_lda16(cpu, ld16_abs(cpu, s.source));
    cpu->C = 0;
    kit_adc16(cpu, 0x0200);
    KIT_GO(kit_jsr(cpu, 0x800000 | (uint16_t)(s.second_head + 18), 0x824E, kDmaStart));
  }

b849D:
  KIT_GO(kit_block(cpu, 0x849D, 13));  // REP 3, SEP 3, LDA abs 5, BEQ 2
  kit_rep(cpu, 0x20);
  kit_sep(cpu, 0x10);
  kit_lda16(cpu, ld16_abs(cpu, 0x0086));
  if (kit_taken(cpu, cpu->Z)) goto b84BB;

  // LDA # 3, STA abs 5, LDA # 3, STA dp 4, LDA abs 5, LDX # 2, LDY # 2, JSR 6
  KIT_GO(kit_block(cpu, 0x84A6, 30));
  kit_lda16(cpu, 0x5A00);
  st16_abs(cpu, 0x2116, cpu->A);
  kit_lda16(cpu, 0x0200);
  st16_dp(cpu, 0x05, cpu->A);
  kit_lda16(cpu, ld16_abs(cpu, 0x0086));
  kit_ldx8(cpu, 0x9B);
  kit_ldy8(cpu, 0x01);
  KIT_GO(kit_jsr(cpu, 0x8084B8, 0x824E, kDmaStart));

b84BB:
  KIT_GO(kit_block(cpu, 0x84BB, 12));  // REP 3, SEP 3, LDA abs 4, BEQ 2
  kit_rep(cpu, 0x10);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x1915)));
  if (kit_taken(cpu, cpu->Z)) goto b84E2;

  // The palette: STZ abs 4, LDX # 3, STX dp 4, LDX # 3, STX dp 4, LDA # 2, STA dp 3, LDX # 3,
  // STX dp 4, LDA # 2, STA abs 4, STZ abs 4
  KIT_GO(kit_block(cpu, 0x84C4, 40));
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2121), 0);
  kit_ldx16(cpu, 0x2200);
  st16_dp(cpu, 0x00, cpu->X);
  kit_ldx16(cpu, 0x1C00);
  st16_dp(cpu, 0x02, cpu->X);
  kit_lda8(cpu, 0x00);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x04), (uint8_t)cpu->A);
  kit_ldx16(cpu, 0x0200);
  st16_dp(cpu, 0x05, cpu->X);
  kit_lda8(cpu, 0x01);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x420B), (uint8_t)cpu->A);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x1915), 0);

b84E2:
  KIT_GO(kit_block(cpu, 0x84E2, 6));  // LDA abs 4, BEQ 2
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x1E0C)));
  if (kit_taken(cpu, cpu->Z)) goto b850F;

  KIT_GO(kit_block(cpu, 0x84E7, 13));  // REP 3, SEP 3, LDA abs 5, BEQ 2
  kit_rep(cpu, 0x20);
  kit_sep(cpu, 0x10);
  kit_lda16(cpu, ld16_abs(cpu, 0x1E10));
  if (kit_taken(cpu, cpu->Z)) goto b850F;

  // The chosen-address transfer: LDY # 2, STY abs 4, LDA # 3, STA dp 4, LDA abs 5, STA abs 5,
  // LDA # 3, STA dp 4, LDA abs 5, LDX # 2, LDY # 2, JSR 6
  KIT_GO(kit_block(cpu, 0x84F0, 45));
  kit_ldy8(cpu, 0x80);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2115), (uint8_t)cpu->Y);
  kit_lda16(cpu, 0x1801);
  st16_dp(cpu, 0x00, cpu->A);
  kit_lda16(cpu, ld16_abs(cpu, 0x1E10));
  st16_abs(cpu, 0x2116, cpu->A);
  kit_lda16(cpu, 0x0200);
  st16_dp(cpu, 0x05, cpu->A);
  kit_lda16(cpu, ld16_abs(cpu, 0x1E0A));
  kit_ldx8(cpu, 0x9B);
  kit_ldy8(cpu, 0x01);
  KIT_GO(kit_jsr(cpu, 0x80850C, 0x824E, kDmaStart));

b850F:
  KIT_GO(kit_block(cpu, 0x850F, 6));  // REP 3, SEP 3
  kit_rep(cpu, 0x20);
  kit_sep(cpu, 0x10);

  // The sprite table and the return: STZ abs 5, LDA # 3, STA dp 4, LDA # 3, STA dp 4, STZ dp 4,
  // LDA # 3, STA dp 4, LDY # 2, STY abs 4, LDA # 3, STA dp 4, SEP 3, PLD 5, RTS 6
  KIT_GO(kit_block(cpu, 0x8513, 57));
  st16_abs(cpu, 0x2102, 0);
  kit_lda16(cpu, 0x0400);
  st16_dp(cpu, 0x00, cpu->A);
  kit_lda16(cpu, 0x1600);
  st16_dp(cpu, 0x02, cpu->A);
  st16_dp(cpu, 0x04, 0);
  kit_lda16(cpu, 0x0220);
  st16_dp(cpu, 0x05, cpu->A);
  kit_ldy8(cpu, 0x01);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x420B), (uint8_t)cpu->Y);
  kit_lda16(cpu, 0x1801);
  st16_dp(cpu, 0x00, cpu->A);
  kit_sep(cpu, 0x30);
  kit_pld(cpu);
  return kit_return(cpu, &f, 2, 0x808534);
}
