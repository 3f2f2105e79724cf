// $82:8BD8 and $82:8BFE, with their twins in bank $02: a graphics set expanded from its
// compressed stream, into the palette buffer at $00:1C00 ($8BD8) or the buffer at $7E:4000
// ($8BFE). Both look the set's stream up in the three-byte table at DB:$96A9 and run one decoder
// from $8C27 on, here one inline function that both entries run with the same blocks, charges
// and resume addresses.
//
// Direct page: $00-$02 the output base, $03-$04 the run's length, $05 the header and then
// $05-$06 the run's end index, $08-$0A the source pointer. Y is the output index. A stream byte
// read advances the pointer; at $FFFF it goes on at $8000 of the next bank.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// The stream readers $8CC5 (one byte) and $8CD4 (two bytes, the first into B): their rows in the
// bank the decoder runs in.
inline const RecompFunc* read_one(uint32_t k) { return k >> 16 == 0x82 ? GEN_ROW_82_8CC5 : GEN_ROW_02_8CC5; }
inline const RecompFunc* read_two(uint32_t k) { return k >> 16 == 0x82 ? GEN_ROW_82_8CD4 : GEN_ROW_02_8CD4; }

inline uint8_t rd8_dp(CpuState* cpu, uint8_t off) { return kit_rd8(cpu, kit_ea_dp(cpu, off)); }
inline uint16_t rd16_dp(CpuState* cpu, uint8_t off) { return kit_rd16(cpu, kit_ea_dp(cpu, off)); }
inline void wr8_dp(CpuState* cpu, uint8_t off, uint8_t v) { kit_wr8(cpu, kit_ea_dp(cpu, off), v); }
inline void wr16_dp(CpuState* cpu, uint8_t off, uint16_t v) { kit_wr16(cpu, kit_ea_dp(cpu, off), v); }
inline void inc_dp(CpuState* cpu, uint8_t off) {
  const uint32_t a = kit_ea_dp(cpu, off);
  kit_wr8(cpu, a, kit_inc8(cpu, kit_rd8(cpu, a)));
}
// STA [$00],Y: the byte at output base + index.
inline void put_out(CpuState* cpu) { kit_wr8(cpu, kit_ea_dp_ind_long_y(cpu, 0x00), (uint8_t)cpu->A); }
inline void asl_a8(CpuState* cpu) { cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A)); }

// The decoder from its loop head $8C27 to the RTS at $8BFD (M = 1, X = 0 on the way in).
inline uint32_t expand_stream(CpuState* cpu, BodyFrame* f, uint32_t k) {
b8C27:
  KIT_GO(kit_block(cpu, 0x8C27, 10));  // LDA [dp] 6, CMP # 2, BEQ 2
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long(cpu, 0x08)));
  kit_cmp8(cpu, cpu->A, 0xFF);
  if (kit_taken(cpu, cpu->Z)) goto b8BFA;

  KIT_GO(kit_block(cpu, 0x8C2D, 8));  // LDX dp 4, INX 2, BNE 2
  kit_ldx16(cpu, rd16_dp(cpu, 0x08));
  kit_inx(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b8C37;

  KIT_GO(kit_block(cpu, 0x8C32, 8));  // LDX # 3, INC dp 5
  kit_ldx16(cpu, 0x8000);
  inc_dp(cpu, 0x0A);

b8C37:
  KIT_GO(kit_block(cpu, 0x8C37, 11));  // STX dp 4, STA dp 3, CMP # 2, BCS 2
  wr16_dp(cpu, 0x08, cpu->X);
  wr8_dp(cpu, 0x05, (uint8_t)cpu->A);
  kit_cmp8(cpu, cpu->A, 0xE0);
  if (kit_taken(cpu, cpu->C)) goto b8C4B;

  // Short header: AND # 2, PHA 3, LDA dp 3, REP 3, AND # 3, BRA 3
  KIT_GO(kit_block(cpu, 0x8C3F, 17));
  kit_and8(cpu, 0xE0);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_lda8(cpu, rd8_dp(cpu, 0x05));
  kit_rep(cpu, 0x21);
  kit_and16(cpu, 0x001F);
  goto b8C5B;

b8C4B:
  // Long header: ASL 2 x3, AND # 2, PHA 3, LDA dp 3, AND # 2, XBA 3, JSR 6
  KIT_GO(kit_block(cpu, 0x8C4B, 25));
  asl_a8(cpu);
  asl_a8(cpu);
  asl_a8(cpu);
  kit_and8(cpu, 0xE0);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_lda8(cpu, rd8_dp(cpu, 0x05));
  kit_and8(cpu, 0x03);
  kit_xba(cpu);
  KIT_GO(kit_jsr(cpu, k | 0x8C56, 0x8CC5, read_one(k)));

  KIT_GO(kit_block(cpu, 0x8C59, 3));  // REP 3
  kit_rep(cpu, 0x21);

b8C5B:
  // INC A 2, STA dp 4, TYA 2, ADC dp 4, STA dp 4, SEP 3, PLA 4, BEQ 2
  KIT_GO(kit_block(cpu, 0x8C5B, 25));
  cpu_store_a(cpu, kit_inc16(cpu, cpu->A));
  wr16_dp(cpu, 0x03, cpu->A);
  kit_tya(cpu);
  kit_adc16(cpu, rd16_dp(cpu, 0x03));
  wr16_dp(cpu, 0x05, cpu->A);
  kit_sep(cpu, 0x20);
  kit_pla8(cpu);
  if (kit_taken(cpu, cpu->Z)) goto b8C7E;

  KIT_GO(kit_block(cpu, 0x8C68, 2));  // BMI 2
  if (kit_taken(cpu, cpu->N)) goto b8CB1;

  KIT_GO(kit_block(cpu, 0x8C6A, 4));  // ASL 2, BPL 2
  asl_a8(cpu);
  if (kit_taken(cpu, !cpu->N)) goto b8C95;

  KIT_GO(kit_block(cpu, 0x8C6D, 4));  // ASL 2, BPL 2
  asl_a8(cpu);
  if (kit_taken(cpu, !cpu->N)) goto b8CA2;

  // Rising fill.
  KIT_GO(kit_block(cpu, 0x8C70, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, k | 0x8C70, 0x8CC5, read_one(k)));
  KIT_GO(kit_block(cpu, 0x8C73, 4));  // LDX dp 4
  kit_ldx16(cpu, rd16_dp(cpu, 0x03));
b8C75:
  KIT_GO(kit_block(cpu, 0x8C75, 14));  // STA [dp],Y 6, INC 2, INY 2, DEX 2, BNE 2
  put_out(cpu);
  cpu_store_a(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
  kit_iny(cpu);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b8C75;
  KIT_GO(kit_block(cpu, 0x8C7C, 3));  // BRA 3
  goto b8C27;

b8C7E:
  // Literal bytes.
  KIT_GO(kit_block(cpu, 0x8C7E, 4));  // LDX dp 4
  kit_ldx16(cpu, rd16_dp(cpu, 0x08));
b8C80:
  KIT_GO(kit_block(cpu, 0x8C80, 10));  // LDA [dp] 6, INX 2, BNE 2
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long(cpu, 0x08)));
  kit_inx(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b8C8A;
  KIT_GO(kit_block(cpu, 0x8C85, 8));  // LDX # 3, INC dp 5
  kit_ldx16(cpu, 0x8000);
  inc_dp(cpu, 0x0A);
b8C8A:
  KIT_GO(kit_block(cpu, 0x8C8A, 18));  // STX dp 4, STA [dp],Y 6, INY 2, CPY dp 4, BNE 2
  wr16_dp(cpu, 0x08, cpu->X);
  put_out(cpu);
  kit_iny(cpu);
  kit_cmp16(cpu, cpu->Y, rd16_dp(cpu, 0x05));
  if (kit_taken(cpu, !cpu->Z)) goto b8C80;
  KIT_GO(kit_block(cpu, 0x8C93, 3));  // BRA 3
  goto b8C27;

b8C95:
  // One byte, L times.
  KIT_GO(kit_block(cpu, 0x8C95, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, k | 0x8C95, 0x8CC5, read_one(k)));
  KIT_GO(kit_block(cpu, 0x8C98, 4));  // LDX dp 4
  kit_ldx16(cpu, rd16_dp(cpu, 0x03));
b8C9A:
  KIT_GO(kit_block(cpu, 0x8C9A, 12));  // STA [dp],Y 6, INY 2, DEX 2, BNE 2
  put_out(cpu);
  kit_iny(cpu);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b8C9A;
  KIT_GO(kit_block(cpu, 0x8CA0, 3));  // BRA 3
  goto b8C27;

b8CA2:
  // Two bytes in turn, the first first.
  KIT_GO(kit_block(cpu, 0x8CA2, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, k | 0x8CA2, 0x8CD4, read_two(k)));
  KIT_GO(kit_block(cpu, 0x8CA5, 4));  // LDX dp 4
  kit_ldx16(cpu, rd16_dp(cpu, 0x03));
b8CA7:
  KIT_GO(kit_block(cpu, 0x8CA7, 15));  // XBA 3, STA [dp],Y 6, INY 2, DEX 2, BNE 2
  kit_xba(cpu);
  put_out(cpu);
  kit_iny(cpu);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b8CA7;
  KIT_GO(kit_block(cpu, 0x8CAE, 3));  // JMP 3
  goto b8C27;

b8CB1:
  // A copy from earlier output, byte by byte, so that an overlap repeats.
  KIT_GO(kit_block(cpu, 0x8CB1, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, k | 0x8CB1, 0x8CD4, read_two(k)));
  KIT_GO(kit_block(cpu, 0x8CB4, 2));  // TAX 2
  kit_tax(cpu);
b8CB5:
  // PHY 4, TXY 2, LDA [dp],Y 6, PLY 5, STA [dp],Y 6, INX 2, INY 2, CPY dp 4, BNE 2
  KIT_GO(kit_block(cpu, 0x8CB5, 33));
  kit_push16(cpu, cpu->Y);
  kit_txy(cpu);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long_y(cpu, 0x00)));
  kit_ply16(cpu);
  put_out(cpu);
  kit_inx(cpu);
  kit_iny(cpu);
  kit_cmp16(cpu, cpu->Y, rd16_dp(cpu, 0x05));
  if (kit_taken(cpu, !cpu->Z)) goto b8CB5;
  KIT_GO(kit_block(cpu, 0x8CC2, 3));  // JMP 3
  goto b8C27;

b8BFA:
  // SEP 3, the unnamed 2-cycle byte at $8BFC, RTS 6
  KIT_GO(kit_block(cpu, 0x8BFA, 11));
  kit_sep(cpu, 0x10);
  return kit_return(cpu, f, 2, k | 0x8BFD);
}

// $8BD8: set A, only its low byte counting, into $00:1C00.
uint32_t expand_to_palette(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8BD8));
  // ASL 2, CLC 2, ADC dp 3, TAY 2, three LDA abs,Y 4 and STA dp 3, three LDA # 2 and STA dp 3,
  // BRA 3
  KIT_GO(kit_block(cpu, 0x8BD8, 48));
  asl_a8(cpu);
  cpu->C = 0;
  kit_adc8(cpu, rd8_dp(cpu, 0x00));
  kit_tay(cpu);
  for (uint8_t i = 0; i < 3; ++i) {
    kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, (uint16_t)(0x96A9 + i), cpu->Y)));
    wr8_dp(cpu, (uint8_t)(0x08 + i), (uint8_t)cpu->A);
  }
  const uint8_t base[3] = {0x00, 0x1C, 0x00};
  for (uint8_t i = 0; i < 3; ++i) {
    kit_lda8(cpu, base[i]);
    wr8_dp(cpu, i, (uint8_t)cpu->A);
  }
  KIT_GO(kit_block(cpu, 0x8C22, 6));  // REP 3, LDY # 3
  kit_rep(cpu, 0x10);
  kit_ldy16(cpu, 0x0000);
  return expand_stream(cpu, &f, k);
}

// $8BFE: set C, all 16 bits, into $7E:4000.
uint32_t expand_to_buffer(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8BFE));
  // REP 3, ASL 2, CLC 2, ADC dp 4, TAY 2, SEP 3, three LDA abs,Y 5 and STA dp 3, three LDA # 2
  // and STA dp 3, REP 3, LDY # 3; it runs on into the loop head
  KIT_GO(kit_block(cpu, 0x8BFE, 61));
  kit_rep(cpu, 0x30);
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu->C = 0;
  kit_adc16(cpu, rd16_dp(cpu, 0x00));
  kit_tay(cpu);
  kit_sep(cpu, 0x20);
  for (uint8_t i = 0; i < 3; ++i) {
    kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx(cpu, (uint16_t)(0x96A9 + i), cpu->Y)));
    wr8_dp(cpu, (uint8_t)(0x08 + i), (uint8_t)cpu->A);
  }
  const uint8_t base[3] = {0x00, 0x40, 0x7E};
  for (uint8_t i = 0; i < 3; ++i) {
    kit_lda8(cpu, base[i]);
    wr8_dp(cpu, i, (uint8_t)cpu->A);
  }
  kit_rep(cpu, 0x10);
  kit_ldy16(cpu, 0x0000);
  return expand_stream(cpu, &f, k);
}
}  // namespace

uint32_t bank_82_8BD8_M1X1(CpuState* cpu) { return expand_to_palette(cpu, "bank_82_8BD8_M1X1", 0x82); }
uint32_t sub_828BD8_M1X1(CpuState* cpu) { return expand_to_palette(cpu, "sub_828BD8_M1X1", 0x02); }
uint32_t bank_82_8BFE_M1X1(CpuState* cpu) { return expand_to_buffer(cpu, "bank_82_8BFE_M1X1", 0x82); }
uint32_t sub_828BFE_M1X1(CpuState* cpu) { return expand_to_buffer(cpu, "sub_828BFE_M1X1", 0x02); }
