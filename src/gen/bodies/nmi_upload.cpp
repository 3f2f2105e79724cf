// $00:83D2 and its twin $80:83D2: the first of the NMI's video uploads, through DMA channel 0
// with the direct page on its registers: up to eight 256-byte tile blocks to VRAM $2000-$23FF
// (four slots of two), an optional block from bank $9B to VRAM $5A00, the palette when asked
// for, an optional block to a VRAM address the game chooses, and the sprite table every time.
// The VRAM blocks start through $824E of the key's own bank; the palette and the sprite table
// start by the body's own write to $420B.
//
// The bytes $83D3-$83DF decode two ways. With an 8-bit accumulator (the game's call) they set
// D to $4300 and VMAIN; with a 16-bit one they load two immediates, OR in a direct-page word and
// leave D as the caller had it, so every direct-page store lands in the caller's direct page
// while the absolute stores still reach the picture and DMA registers. From $83E0 on the two
// decodings are the same code.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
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

// Everything after the entry block, shared by both decodings: the entry block has just loaded
// the word $1E12 (Z from it) with a 16-bit accumulator and 8-bit index registers. `bank` is the
// key's bank; it picks the DMA start's key ($00:824E or $80:824E).
uint32_t upload_rest(CpuState* cpu, BodyFrame* fp, uint32_t bank) {
  BodyFrame& f = *fp;
  const RecompFunc* dma_start = bank ? GEN_ROW_80_824E : GEN_ROW_00_824E;
  const uint32_t at = bank << 16;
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
    KIT_GO(kit_jsr(cpu, at | (uint16_t)(s.first_head + 19), 0x824E, dma_start));
    // LDA # 3, STA abs 5, LDA # 3, STA dp 4, LDA abs 5, CLC 2, ADC # 3, JSR 6; X and Y stay
    KIT_GO(kit_block(cpu, s.second_head, 31));
    kit_lda16(cpu, (uint16_t)(s.vram + 0x100));
    st16_abs(cpu, 0x2116, cpu->A);
    kit_lda16(cpu, 0x0100);
    st16_dp(cpu, 0x05, cpu->A);
    kit_lda16(cpu, ld16_abs(cpu, s.source));
    cpu->C = 0;
    kit_adc16(cpu, 0x0200);
    KIT_GO(kit_jsr(cpu, at | (uint16_t)(s.second_head + 18), 0x824E, dma_start));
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
  KIT_GO(kit_jsr(cpu, at | 0x84B8, 0x824E, dma_start));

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
  KIT_GO(kit_jsr(cpu, at | 0x850C, 0x824E, dma_start));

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
  return kit_return(cpu, &f, 2, at | 0x8534);
}

// The game's decoding (8-bit accumulator at entry): D := $4300, VMAIN := $80, DMAP/BBAD :=
// $01/$18.
uint32_t upload_first(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x83D2));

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
  return upload_rest(cpu, &f, bank);
}

// The same bytes with a 16-bit accumulator at entry: PHD; LDA #$EB43; LDA #$5B00; REP #$10;
// LDA #$8D80; ORA $21,X; LDY #$1801; STY $00 (the caller's direct page); then as above.
uint32_t upload_second(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x83D2));

  // PHD 4, LDA # 3, LDA # 3, REP 3, LDA # 3, ORA dp,X 5, LDY # 3, STY dp 4, REP 3, SEP 3,
  // LDA abs 5, BNE 2
  KIT_GO(kit_block(cpu, 0x83D2, 41));
  kit_push16(cpu, cpu->D);
  kit_lda16(cpu, 0xEB43);
  kit_lda16(cpu, 0x5B00);
  kit_rep(cpu, 0x10);
  kit_lda16(cpu, 0x8D80);
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dpx(cpu, 0x21)));
  kit_ldy16(cpu, 0x1801);
  st16_dp(cpu, 0x00, cpu->Y);
  kit_rep(cpu, 0x20);
  kit_sep(cpu, 0x10);
  kit_lda16(cpu, ld16_abs(cpu, 0x1E12));
  return upload_rest(cpu, &f, bank);
}
}  // namespace

uint32_t bank_80_83D2_M1X1(CpuState* cpu) { return upload_first(cpu, "bank_80_83D2_M1X1", 0x80); }
uint32_t NmiVramUpload_M1X1(CpuState* cpu) { return upload_first(cpu, "NmiVramUpload_M1X1", 0x00); }
uint32_t NmiVramUpload_M1X0(CpuState* cpu) { return upload_first(cpu, "NmiVramUpload_M1X0", 0x00); }
uint32_t NmiVramUpload_M0X0(CpuState* cpu) { return upload_second(cpu, "NmiVramUpload_M0X0", 0x00); }
uint32_t NmiVramUpload_M0X1(CpuState* cpu) { return upload_second(cpu, "NmiVramUpload_M0X1", 0x00); }
