// $00:97B9 and its twin $80:97B9, the only set-up step of game mode $0F, the end screen: the BG3 and character base
// registers, the saved best time and five-digit value drawn through $82:8259 and $82:83A1, the
// four segment times' frame counts turned into hundredths (the table at $C470) and summed into a
// total at $084D-$084F (copied to the fifth record at $0849-$084B after each), $82:8F6F to record
// new bests, then the end screen's start state and DP $75 incremented. The key's bank picks
// nothing here: every callee is a long call into bank $82.
//
// With 16-bit index registers LDX #$BC00 takes the loop's first byte and the bytes after it
// decode as AND, CPY, AND, EOR and a PHP that leaves a byte on the stack; the loop's end decodes
// as CPX #$900C, LDX $22, ADC long, ORA [$8D],Y and ORA $19 in place of the call of $82:8F6F and
// the store to $1905, so its RTS is a mismatched return.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }
inline void st8(CpuState* cpu, uint16_t a) { kit_wr8(cpu, abs_(cpu, a), (uint8_t)cpu->A); }
inline uint8_t ld8(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, abs_(cpu, a)); }

// ADC abs with the carry the routine's CLC gives, then the carry out (8 bits).
inline void add8(CpuState* cpu, uint16_t a) {
  cpu->C = 0;
  kit_adc8(cpu, ld8(cpu, a));
}

// The record loop's tail from $9813: a second carried out of the hundredths, the seconds, a
// minute carried, the minutes and the copy of the total. Gives the next step or an unwind.
uint32_t carries(CpuState* cpu, bool x16, bool from_9813) {
  if (from_9813) {
    // SBC # 2, STA abs 4, INC abs 6, BNE 2
    KIT_GO(kit_block(cpu, 0x9813, 14));
    kit_sbc8(cpu, 0x64);
    st8(cpu, 0x084F);
    const uint32_t s = abs_(cpu, 0x084E);
    kit_wr8(cpu, s, kit_inc8(cpu, kit_rd8(cpu, s)));
    if (!kit_taken(cpu, !cpu->Z)) {
      KIT_GO(kit_block(cpu, 0x981D, 6));  // INC abs 6
      const uint32_t m = abs_(cpu, 0x084D);
      kit_wr8(cpu, m, kit_inc8(cpu, kit_rd8(cpu, m)));
    }
  }
  // LDA abs,X 4 (5 with 16-bit index registers), CLC 2, ADC abs 4, STA abs 4, CMP # 2, BCC 2
  KIT_GO(kit_block(cpu, 0x9820, x16 ? 19 : 18));
  kit_lda8(cpu, kit_rd8(cpu, x16 ? kit_ea_abs_idx(cpu, 0x083E, cpu->X) : kit_ea_abs_idx_read8(cpu, 0x083E, cpu->X)));
  add8(cpu, 0x084E);
  st8(cpu, 0x084E);
  kit_cmp8(cpu, cpu->A, 0x3C);
  if (!kit_taken(cpu, !cpu->C)) {
    KIT_GO(kit_block(cpu, 0x982E, 12));  // SBC # 2, STA abs 4, INC abs 6
    kit_sbc8(cpu, 0x3C);
    st8(cpu, 0x084E);
    const uint32_t m = abs_(cpu, 0x084D);
    kit_wr8(cpu, m, kit_inc8(cpu, kit_rd8(cpu, m)));
  }
  return kKitGoOn;
}

// The minutes and the copy of the total, the start of block $9836 in both decodings.
void minutes(CpuState* cpu, bool x16) {
  kit_lda8(cpu, kit_rd8(cpu, x16 ? kit_ea_abs_idx(cpu, 0x083D, cpu->X) : kit_ea_abs_idx_read8(cpu, 0x083D, cpu->X)));
  add8(cpu, 0x084D);
  st8(cpu, 0x084D);
  kit_lda8(cpu, ld8(cpu, 0x084D));
  st8(cpu, 0x0849);
  kit_lda8(cpu, ld8(cpu, 0x084E));
  st8(cpu, 0x084A);
  kit_lda8(cpu, ld8(cpu, 0x084F));
  st8(cpu, 0x084B);
  kit_inx(cpu);
  kit_inx(cpu);
  kit_inx(cpu);
}

// INC $1923, INC $75, STZ $0450, STZ $044F, LDA #$20, STA $88, LDA #$D8, STA $A2, STZ $190D
void end_state(CpuState* cpu) {
  const uint32_t fade = abs_(cpu, 0x1923);
  kit_wr8(cpu, fade, kit_inc8(cpu, kit_rd8(cpu, fade)));
  const uint32_t phase = dp(cpu, 0x75);
  kit_wr8(cpu, phase, kit_inc8(cpu, kit_rd8(cpu, phase)));
  kit_wr8(cpu, abs_(cpu, 0x0450), 0);
  kit_wr8(cpu, abs_(cpu, 0x044F), 0);
  kit_lda8(cpu, 0x20);
  kit_wr8(cpu, dp(cpu, 0x88), (uint8_t)cpu->A);
  kit_lda8(cpu, 0xD8);
  kit_wr8(cpu, dp(cpu, 0xA2), (uint8_t)cpu->A);
  kit_wr8(cpu, abs_(cpu, 0x190D), 0);
}

uint32_t end_screen(CpuState* cpu, const char* name, uint32_t bank, bool x16) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x97B9));
  {
    // LDA # 2, STA abs 4 (three times), REP 3, LDA # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3,
    // LDA # 2, STA dp 3, JSL 8
    KIT_GO(kit_block(cpu, 0x97B9, 51));
    kit_lda8(cpu, 0x19);
    st8(cpu, 0x2109);
    kit_lda8(cpu, 0x44);
    st8(cpu, 0x210B);
    kit_lda8(cpu, 0x01);
    st8(cpu, 0x210C);
    kit_rep(cpu, 0x20);
    kit_lda16(cpu, 0x09D3);
    kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
    kit_lda16(cpu, 0x572C);
    kit_wr16(cpu, dp(cpu, 0x18), cpu->A);
    kit_sep(cpu, 0x20);
    kit_lda8(cpu, 0x11);
    kit_wr8(cpu, dp(cpu, 0x1A), (uint8_t)cpu->A);
    KIT_GO(kit_jsl(cpu, at | 0x97DA, 0x828259, GEN_ROW_82_8259));
  }
  {
    // REP 3, LDA # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3, LDA # 2, STA dp 3, JSL 8
    KIT_GO(kit_block(cpu, 0x97DE, 33));
    kit_rep(cpu, 0x20);
    kit_lda16(cpu, 0x0A15);
    kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
    kit_lda16(cpu, 0x5730);
    kit_wr16(cpu, dp(cpu, 0x18), cpu->A);
    kit_sep(cpu, 0x20);
    kit_lda8(cpu, 0x11);
    kit_wr8(cpu, dp(cpu, 0x1A), (uint8_t)cpu->A);
    KIT_GO(kit_jsl(cpu, at | 0x97F0, 0x8283A1, GEN_ROW_82_83A1));
  }

  if (!x16) {
    KIT_GO(kit_block(cpu, 0x97F4, 14));  // STZ abs 4 (three times), LDX # 2
    for (uint16_t a : {0x084D, 0x084E, 0x084F}) kit_wr8(cpu, abs_(cpu, a), 0);
    kit_ldx8(cpu, 0x00);
    do {
      // LDY abs,X 4, LDA abs,Y 4, STA abs,X 5, CLC 2, ADC abs 4, STA abs 4, CMP # 2, BCC 2: the
      // record's frames to hundredths, added to the total's
      KIT_GO(kit_block(cpu, 0x97FF, 27));
      kit_ldy8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x083F, cpu->X)));
      kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0xC470, cpu->Y)));
      kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x083F, cpu->X), (uint8_t)cpu->A);
      add8(cpu, 0x084F);
      st8(cpu, 0x084F);
      kit_cmp8(cpu, cpu->A, 0x64);
      KIT_GO(carries(cpu, false, !kit_taken(cpu, !cpu->C)));
      // LDA abs,X 4, CLC 2, ADC abs 4, STA abs 4, LDA abs 4, STA abs 4 (three times), INX x3 6,
      // CPX # 2, BCC 2
      KIT_GO(kit_block(cpu, 0x9836, 48));
      minutes(cpu, false);
      kit_cmp8(cpu, cpu->X, 0x0C);
    } while (kit_taken(cpu, !cpu->C));
    KIT_GO(kit_block(cpu, 0x9859, 8));  // JSL 8
    KIT_GO(kit_jsl(cpu, at | 0x9859, 0x828F6F, GEN_ROW_82_8F6F));
    // LDA # 2, STA abs 4, the end state (INC abs 6 x1, INC dp 5, STZ abs 4 x2, LDA # 2, STA dp 3,
    // LDA # 2, STA dp 3, STZ abs 4), RTS 6
    KIT_GO(kit_block(cpu, 0x985D, 45));
    kit_lda8(cpu, 0x17);
    st8(cpu, 0x1905);
    end_state(cpu);
    return kit_return(cpu, &f, 2, at | 0x9878);
  }

  {
    // STZ abs 4 (three times), LDX # 3, AND long,X 5, CPY dp 4, AND long,X 5, EOR long 5, PHP 3,
    // CMP # 2, BCC 2
    KIT_GO(kit_block(cpu, 0x97F4, 41));
    for (uint16_t a : {0x084D, 0x084E, 0x084F}) kit_wr8(cpu, abs_(cpu, a), 0);
    kit_ldx16(cpu, 0xBC00);
    kit_and8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x70B908)));
    kit_cmp16(cpu, cpu->Y, kit_rd16(cpu, dp(cpu, 0x9D)));
    kit_and8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x6D1808)));
    kit_eor8(cpu, kit_rd8(cpu, 0x4F8D08));
    kit_php(cpu);
    kit_cmp8(cpu, cpu->A, 0x64);
  }
  KIT_GO(carries(cpu, true, !kit_taken(cpu, !cpu->C)));
  // LDA abs,X 5, CLC 2, ADC abs 4, STA abs 4, LDA abs 4, STA abs 4 (three times), INX x3 6,
  // CPX # 3, LDX dp 4, ADC long 5, ORA [dp],Y 6, ORA dp 3, the end state, RTS 6
  KIT_GO(kit_block(cpu, 0x9836, 105));
  minutes(cpu, true);
  kit_cmp16(cpu, cpu->X, 0x900C);
  kit_ldx16(cpu, kit_rd16(cpu, dp(cpu, 0x22)));
  kit_adc8(cpu, kit_rd8(cpu, 0xA9828F));
  kit_ora8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long_y(cpu, 0x8D)));
  kit_ora8(cpu, kit_rd8(cpu, dp(cpu, 0x19)));
  end_state(cpu);
  return kit_return(cpu, &f, 2, at | 0x9878);
}
}  // namespace

uint32_t sub_8097B9_M1X0(CpuState* cpu) { return end_screen(cpu, "sub_8097B9_M1X0", 0x00, true); }
uint32_t sub_8097B9_M1X1(CpuState* cpu) { return end_screen(cpu, "sub_8097B9_M1X1", 0x00, false); }
uint32_t bank_80_97B9_M1X1(CpuState* cpu) { return end_screen(cpu, "bank_80_97B9_M1X1", 0x80, false); }
