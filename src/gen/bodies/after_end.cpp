// $00:9E9F and its twin $80:9E9F (the M1X1 body only), the handler of game mode $12 after the end of the game: a fade step while the
// countdown at DP $88 runs, the picture on BG3 scrolling one line every fourth frame with its rows
// queued through $B435, the second fade-in at position $0700, the stop at $0780, a wait of $01C0
// frames, then Start newly pressed hands over to the credits exit at $9F17. The key's bank picks
// the callees' keys; the two bodies differ only in the credits-exit variant the index width
// fixes.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline void st8_abs(CpuState* cpu, uint16_t a, uint8_t v) { kit_wr8(cpu, kit_ea_abs(cpu, a), v); }

struct Callees {
  const RecompFunc *receiver, *ramp, *colours, *rows, *credits;
};

uint32_t after_end(CpuState* cpu, const char* name, uint32_t bank, bool x8) {
  const Callees c = bank ? Callees{GEN_ROW_80_9FE1, GEN_ROW_80_9F76, GEN_ROW_80_9FB6, GEN_ROW_80_B435, GEN_ROW_80_9F17}
                         : Callees{GEN_ROW_00_9FE1, GEN_ROW_00_9F76, GEN_ROW_00_9FB6, GEN_ROW_00_B435, GEN_ROW_00_9F17};
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x9E9F));
  KIT_GO(kit_block(cpu, 0x9E9F, 6));  // JSR 6: the satellite receiver's poll
  KIT_GO(kit_jsr(cpu, at | 0x9E9F, 0x9FE1, c.receiver));

  KIT_GO(kit_block(cpu, 0x9EA2, 5));  // LDA dp 3, BEQ 2
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x88)));
  if (kit_taken(cpu, cpu->Z)) goto b9EC7;

  {
    // The fade step: DEC dp 5, DEC A 2, LSR A x4 8, STA dp 3, LDA # 2, SEC 2, SBC dp 3, STA abs 4,
    // LDA # 2, STA abs 4, STZ abs 4, INC abs 6, LDA # 2, STA abs 4
    KIT_GO(kit_block(cpu, 0x9EA6, 51));
    const uint32_t count = dp(cpu, 0x88);
    kit_wr8(cpu, count, kit_dec8(cpu, kit_rd8(cpu, count)));
    cpu_store_a(cpu, kit_dec8(cpu, (uint8_t)cpu->A));
    for (int i = 0; i < 4; ++i) cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
    kit_wr8(cpu, dp(cpu, 0x00), (uint8_t)cpu->A);
    kit_lda8(cpu, 0x0F);
    cpu->C = 1;
    kit_sbc8(cpu, kit_rd8(cpu, dp(cpu, 0x00)));
    st8_abs(cpu, 0x1903, (uint8_t)cpu->A);
    kit_lda8(cpu, 0x09);
    st8_abs(cpu, 0x1C00, (uint8_t)cpu->A);
    st8_abs(cpu, 0x1C01, 0);
    const uint32_t request = kit_ea_abs(cpu, 0x1915);
    kit_wr8(cpu, request, kit_inc8(cpu, kit_rd8(cpu, request)));
    kit_lda8(cpu, 0xFF);
    st8_abs(cpu, 0x0880, (uint8_t)cpu->A);
  }

b9EC7:
  KIT_GO(kit_block(cpu, 0x9EC7, 7));  // LDA dp 3, AND # 2, BNE 2
  kit_lda8(cpu, kit_rd8(cpu, dp(cpu, 0x63)));
  kit_and8(cpu, 0x03);
  if (kit_taken(cpu, !cpu->Z)) goto b9EF1;

  KIT_GO(kit_block(cpu, 0x9ECD, 6));  // JSR 6: the ramp
  KIT_GO(kit_jsr(cpu, at | 0x9ECD, 0x9F76, c.ramp));
  KIT_GO(kit_block(cpu, 0x9ED0, 6));  // JSR 6: the colour sequence
  KIT_GO(kit_jsr(cpu, at | 0x9ED0, 0x9FB6, c.colours));

  {
    // REP 3, INC dp 7, LDA dp 4, LDA dp 4 (the routine loads the position twice), CMP # 3, BNE 2
    KIT_GO(kit_block(cpu, 0x9ED3, 23));
    kit_rep(cpu, 0x20);
    const uint32_t pos = dp(cpu, 0xA6);
    kit_wr16(cpu, pos, kit_inc16(cpu, kit_rd16(cpu, pos)));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA6)));
    kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA6)));
    kit_cmp16(cpu, cpu->A, 0x0700);
    if (kit_taken(cpu, !cpu->Z)) goto b9EF1;
  }

  // The second fade-in: SEP 3, STZ abs 4, LDA # 2, STA dp 3, LDA # 2, STA abs 4, STZ abs 4
  KIT_GO(kit_block(cpu, 0x9EE0, 22));
  kit_sep(cpu, 0x20);
  st8_abs(cpu, 0x190F, 0);
  kit_lda8(cpu, 0xFF);
  kit_wr8(cpu, dp(cpu, 0x88), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x05);
  st8_abs(cpu, 0x1905, (uint8_t)cpu->A);
  st8_abs(cpu, 0x1903, 0);

b9EF1:
  // Reached with M = 1 or 0: the REP is a block of its own, so $9EF3 always has 16 bits.
  KIT_GO(kit_block(cpu, 0x9EF1, 3));
  kit_rep(cpu, 0x20);

  KIT_GO(kit_block(cpu, 0x9EF3, 6));  // LDA dp 4, BNE 2
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xC1)));
  if (kit_taken(cpu, !cpu->Z)) goto b9F07;

  KIT_GO(kit_block(cpu, 0x9EF7, 9));  // LDA dp 4, CMP # 3, BMI 2
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA6)));
  kit_cmp16(cpu, cpu->A, 0x0780);
  if (kit_taken(cpu, cpu->N)) goto b9F43;
  KIT_GO(kit_block(cpu, 0x9EFE, 2));  // BCC 2
  if (kit_taken(cpu, !cpu->C)) goto b9F43;

  {
    // The end reached: INC dp 7, LDA # 3, STA dp 4
    KIT_GO(kit_block(cpu, 0x9F00, 14));
    const uint32_t end = dp(cpu, 0xC1);
    kit_wr16(cpu, end, kit_inc16(cpu, kit_rd16(cpu, end)));
    kit_lda16(cpu, 0x01C0);
    kit_wr16(cpu, dp(cpu, 0x8A), cpu->A);
  }

b9F07:
  KIT_GO(kit_block(cpu, 0x9F07, 13));  // LDA # 3, STA dp 4, LDA dp 4, BNE 2
  kit_lda16(cpu, 0x0780);
  kit_wr16(cpu, dp(cpu, 0xA6), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x8A)));
  if (kit_taken(cpu, !cpu->Z)) goto b9F3E;

  KIT_GO(kit_block(cpu, 0x9F10, 9));  // LDA dp 4, AND # 3, BEQ 2
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0x21)));
  kit_and16(cpu, 0x0010);
  if (kit_taken(cpu, cpu->Z)) goto b9F40;
  // Start newly pressed: the routine runs on into $9F17, the credits exit, with no deadline
  // check between; its variant is the widths held here (M clear since $9EF1, X as entered).
  return kit_tail(cpu, &f, at | 0x9F17, kit_pc(cpu, 0x9F17), c.credits[x8 ? kVariantM0X1 : kVariantM0X0]);

b9F3E:
  {
    KIT_GO(kit_block(cpu, 0x9F3E, 7));  // DEC dp 7: the wait
    const uint32_t wait = dp(cpu, 0x8A);
    kit_wr16(cpu, wait, kit_dec16(cpu, kit_rd16(cpu, wait)));
  }
b9F40:
  KIT_GO(kit_block(cpu, 0x9F40, 9));  // SEP 3, RTS 6
  kit_sep(cpu, 0x20);
  return kit_return(cpu, &f, 2, at | 0x9F42);

b9F43:
  // The two picture rows for the position, 28 rows ahead in the tilemap ring: LDA dp 4, AND # 3,
  // ASL A x3 6, CLC 2, ADC # 3, STA dp 4, SEP 3, LDA # 2, STA dp 3, REP 3, LDA # 3, STA dp 4,
  // LDA abs 5, CLC 2, ADC # 3, AND # 3, ASL A x2 4, CLC 2, ADC # 3, STA dp 4, SEP 3, JSR 6
  KIT_GO(kit_block(cpu, 0x9F43, 75));
  kit_lda16(cpu, kit_rd16(cpu, dp(cpu, 0xA6)));
  kit_and16(cpu, 0xFFF8);
  for (int i = 0; i < 3; ++i) cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu->C = 0;
  kit_adc16(cpu, 0x4B00);
  kit_wr16(cpu, dp(cpu, 0x02), cpu->A);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, 0x7E);
  kit_wr8(cpu, dp(cpu, 0x04), (uint8_t)cpu->A);
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0x0220);
  kit_wr16(cpu, dp(cpu, 0x10), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x00A6)));
  cpu->C = 0;
  kit_adc16(cpu, 0x00E0);
  kit_and16(cpu, 0x01F8);
  for (int i = 0; i < 2; ++i) cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu->C = 0;
  kit_adc16(cpu, 0x3000);
  kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
  kit_sep(cpu, 0x20);
  KIT_GO(kit_jsr(cpu, at | 0x9F72, 0xB435, c.rows));
  KIT_GO(kit_block(cpu, 0x9F75, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0x9F75);
}
}  // namespace

uint32_t Mode12_AfterEnd_M1X1(CpuState* cpu) { return after_end(cpu, "Mode12_AfterEnd_M1X1", 0x00, true); }
uint32_t Mode12_AfterEnd_M1X0(CpuState* cpu) { return after_end(cpu, "Mode12_AfterEnd_M1X0", 0x00, false); }
uint32_t bank_80_9E9F_M1X1(CpuState* cpu) { return after_end(cpu, "bank_80_9E9F_M1X1", 0x80, true); }
