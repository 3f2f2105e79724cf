// $00:85A9, the game-mode dispatcher the main loop calls once a frame: with DP $75 set, the
// running mode's handler from the word table at $B4F9; otherwise, unless DP $50 holds the script,
// DP $77 counts one step on and either the common initialisation runs (DP $77 was 0, or $81 and
// up) or entry DP $77 - 1 of the mode's set-up list, whose address the word table at $B52B gives.
// The common initialisation: forced blank ($B2CD), the mode's display set-up ($82:9182), then
// $0090-$0815 cleared from the top down with 16-bit index registers.
//
// Two bodies: 8-bit registers (M1X1) and a 16-bit accumulator (M0X1), where the loads and stores
// up to the long call move words (DP $02 and DP $04 take a following table byte, DP $77-$78 count
// as a word). The long call returns with an 8-bit accumulator, so both go on alike after it.
// Both jumps reach every handler and step the tables hold directly, by the variant the widths
// pick from the target's row; a pointer outside the lists goes to the interpreter.
//
// $80:85A9, the same routine where the game's main loop calls it (the JSR at $80:818B), has the
// M1X1 body only: one code with the slow-bank key's, the key's bank choosing the sites and the
// handlers', steps' and forced blank's keys.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// The 20 distinct handlers of $B4F9, the targets of the jump at $85BC, in each bank's keys.
const KitJumpTarget kHandlers00[20] = {
    {0x8603, GEN_ROW_00_8603}, {0x89D7, GEN_ROW_00_89D7}, {0x889B, GEN_ROW_00_889B}, {0xA9C1, GEN_ROW_00_A9C1},
    {0x95A2, GEN_ROW_00_95A2}, {0xB55D, GEN_ROW_00_B55D}, {0xD81B, GEN_ROW_00_D81B}, {0xDD45, GEN_ROW_00_DD45},
    {0xF2D2, GEN_ROW_00_F2D2}, {0x865A, GEN_ROW_00_865A}, {0x86E4, GEN_ROW_00_86E4}, {0x98B2, GEN_ROW_00_98B2},
    {0x9D74, GEN_ROW_00_9D74}, {0x9DBD, GEN_ROW_00_9DBD}, {0x9E9F, GEN_ROW_00_9E9F}, {0xB7A0, GEN_ROW_00_B7A0},
    {0xE6D2, GEN_ROW_00_E6D2}, {0xB736, GEN_ROW_00_B736}, {0xB5F8, GEN_ROW_00_B5F8}, {0xB7F1, GEN_ROW_00_B7F1},
};
const KitJumpTarget kHandlers80[20] = {
    {0x8603, GEN_ROW_80_8603}, {0x89D7, GEN_ROW_80_89D7}, {0x889B, GEN_ROW_80_889B}, {0xA9C1, GEN_ROW_80_A9C1},
    {0x95A2, GEN_ROW_80_95A2}, {0xB55D, GEN_ROW_80_B55D}, {0xD81B, GEN_ROW_80_D81B}, {0xDD45, GEN_ROW_80_DD45},
    {0xF2D2, GEN_ROW_80_F2D2}, {0x865A, GEN_ROW_80_865A}, {0x86E4, GEN_ROW_80_86E4}, {0x98B2, GEN_ROW_80_98B2},
    {0x9D74, GEN_ROW_80_9D74}, {0x9DBD, GEN_ROW_80_9DBD}, {0x9E9F, GEN_ROW_80_9E9F}, {0xB7A0, GEN_ROW_80_B7A0},
    {0xE6D2, GEN_ROW_80_E6D2}, {0xB736, GEN_ROW_80_B736}, {0xB5F8, GEN_ROW_80_B5F8}, {0xB7F1, GEN_ROW_80_B7F1},
};

// The 37 distinct set-up steps of the lists, the targets of the jump at $85E7. $A859 has no
// generated function in either bank: its row sends it to the interpreter.
const KitJumpTarget kSteps00[37] = {
    {0x862A, GEN_ROW_00_862A}, {0x86E1, GEN_ROW_00_86E1}, {0x86F8, GEN_ROW_00_86F8}, {0x88BF, GEN_ROW_00_88BF},
    {0x89B4, GEN_ROW_00_89B4}, {0x89C8, GEN_ROW_00_89C8}, {0x8F26, GEN_ROW_00_8F26}, {0x8F69, GEN_ROW_00_8F69},
    {0x8F9D, GEN_ROW_00_8F9D}, {0x8FA6, GEN_ROW_00_8FA6}, {0x8FF1, GEN_ROW_00_8FF1}, {0x91F4, GEN_ROW_00_91F4},
    {0x91FC, GEN_ROW_00_91FC}, {0x924C, GEN_ROW_00_924C}, {0x97B9, GEN_ROW_00_97B9}, {0x9C58, GEN_ROW_00_9C58},
    {0x9D37, GEN_ROW_00_9D37}, {0x9DA6, GEN_ROW_00_9DA6}, {0x9DDA, GEN_ROW_00_9DDA}, {0xA859, GEN_ROW_00_A859},
    {0xB55D, GEN_ROW_00_B55D}, {0xB5C3, GEN_ROW_00_B5C3}, {0xB65B, GEN_ROW_00_B65B}, {0xB76A, GEN_ROW_00_B76A},
    {0xB7EC, GEN_ROW_00_B7EC}, {0xD5D9, GEN_ROW_00_D5D9}, {0xD5FD, GEN_ROW_00_D5FD}, {0xD656, GEN_ROW_00_D656},
    {0xD79D, GEN_ROW_00_D79D}, {0xDCE6, GEN_ROW_00_DCE6}, {0xDD2B, GEN_ROW_00_DD2B}, {0xE4A9, GEN_ROW_00_E4A9},
    {0xE4CB, GEN_ROW_00_E4CB}, {0xE5B0, GEN_ROW_00_E5B0}, {0xF24D, GEN_ROW_00_F24D}, {0xF25B, GEN_ROW_00_F25B},
    {0xF266, GEN_ROW_00_F266},
};
const KitJumpTarget kSteps80[37] = {
    {0x862A, GEN_ROW_80_862A}, {0x86E1, GEN_ROW_80_86E1}, {0x86F8, GEN_ROW_80_86F8}, {0x88BF, GEN_ROW_80_88BF},
    {0x89B4, GEN_ROW_80_89B4}, {0x89C8, GEN_ROW_80_89C8}, {0x8F26, GEN_ROW_80_8F26}, {0x8F69, GEN_ROW_80_8F69},
    {0x8F9D, GEN_ROW_80_8F9D}, {0x8FA6, GEN_ROW_80_8FA6}, {0x8FF1, GEN_ROW_80_8FF1}, {0x91F4, GEN_ROW_80_91F4},
    {0x91FC, GEN_ROW_80_91FC}, {0x924C, GEN_ROW_80_924C}, {0x97B9, GEN_ROW_80_97B9}, {0x9C58, GEN_ROW_80_9C58},
    {0x9D37, GEN_ROW_80_9D37}, {0x9DA6, GEN_ROW_80_9DA6}, {0x9DDA, GEN_ROW_80_9DDA}, {0xA859, GEN_ROW_80_A859},
    {0xB55D, GEN_ROW_80_B55D}, {0xB5C3, GEN_ROW_80_B5C3}, {0xB65B, GEN_ROW_80_B65B}, {0xB76A, GEN_ROW_80_B76A},
    {0xB7EC, GEN_ROW_80_B7EC}, {0xD5D9, GEN_ROW_80_D5D9}, {0xD5FD, GEN_ROW_80_D5FD}, {0xD656, GEN_ROW_80_D656},
    {0xD79D, GEN_ROW_80_D79D}, {0xDCE6, GEN_ROW_80_DCE6}, {0xDD2B, GEN_ROW_80_DD2B}, {0xE4A9, GEN_ROW_80_E4A9},
    {0xE4CB, GEN_ROW_80_E4CB}, {0xE5B0, GEN_ROW_80_E5B0}, {0xF24D, GEN_ROW_80_F24D}, {0xF25B, GEN_ROW_80_F25B},
    {0xF266, GEN_ROW_80_F266},
};

// What the key's bank decides: the sites' bank and the keys of the handlers, steps and forced
// blank.
struct Keys {
  uint32_t at;
  const KitJumpTarget *handlers, *steps;
  const RecompFunc* blank;
};
Keys keys(uint32_t bank) {
  return bank ? Keys{0x800000, kHandlers80, kSteps80, GEN_ROW_80_B2CD}
              : Keys{0x000000, kHandlers00, kSteps00, GEN_ROW_00_B2CD};
}

// LDA at the accumulator's decoded width.
template <bool M16>
inline void lda(CpuState* cpu, uint32_t from) {
  if (M16) kit_lda16(cpu, kit_rd16(cpu, from));
  else kit_lda8(cpu, kit_rd8(cpu, from));
}
// STA dp at the accumulator's decoded width.
template <bool M16>
inline void sta_dp(CpuState* cpu, uint8_t off) {
  if (M16) kit_wr16(cpu, kit_ea_dp(cpu, off), cpu->A);
  else kit_wr8(cpu, kit_ea_dp(cpu, off), (uint8_t)cpu->A);
}
// ASL A at the decoded width.
template <bool M16>
inline void asl_a(CpuState* cpu) {
  if (M16) cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  else cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
}

// M16: the accumulator decoded 16-bit up to the long call; the index registers are 8-bit.
template <bool M16>
uint32_t run_game_mode_script(CpuState* cpu, const char* name, uint32_t bank) {
  const Keys k = keys(bank);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x85A9));
  KIT_GO(kit_block(cpu, 0x85A9, M16 ? 6 : 5));  // LDA dp 3, BEQ 2
  lda<M16>(cpu, kit_ea_dp(cpu, 0x75));
  if (!kit_taken(cpu, cpu->Z)) {
    // LDA dp 3, ASL A 2, TAY 2, LDA abs,Y 4, STA dp 3, INY 2, LDA abs,Y 4, STA dp 3, JMP (abs) 5;
    // a 16-bit accumulator adds one to each of the five loads and stores.
    KIT_GO(kit_block(cpu, 0x85AD, M16 ? 33 : 28));
    lda<M16>(cpu, kit_ea_dp(cpu, 0x76));
    asl_a<M16>(cpu);
    kit_tay(cpu);
    lda<M16>(cpu, kit_ea_abs_idx_read8(cpu, 0xB4F9, cpu->Y));
    sta_dp<M16>(cpu, 0x00);
    kit_iny(cpu);
    lda<M16>(cpu, kit_ea_abs_idx_read8(cpu, 0xB4F9, cpu->Y));
    sta_dp<M16>(cpu, 0x01);
    return kit_jmp_ind(cpu, &f, k.at | 0x85BC, 0x0000, k.handlers, 20);
  }

  KIT_GO(kit_block(cpu, 0x85BF, M16 ? 6 : 5));  // LDA dp 3, BNE 2
  lda<M16>(cpu, kit_ea_dp(cpu, 0x50));
  if (kit_taken(cpu, !cpu->Z)) {
    KIT_GO(kit_block(cpu, 0x8602, 6));  // RTS 6
    return kit_return(cpu, &f, 2, k.at | 0x8602);
  }

  // LDA dp 3, ASL A 2, TAX 2, LDA abs,X 4, STA dp 3, INX 2, LDA abs,X 4, STA dp 3, LDY dp 3,
  // BNE 2 (to the next instruction: taken or not, the same place).
  KIT_GO(kit_block(cpu, 0x85C3, M16 ? 33 : 28));
  lda<M16>(cpu, kit_ea_dp(cpu, 0x76));
  asl_a<M16>(cpu);
  kit_tax(cpu);
  lda<M16>(cpu, kit_ea_abs_idx_read8(cpu, 0xB52B, cpu->X));
  sta_dp<M16>(cpu, 0x02);
  kit_inx(cpu);
  lda<M16>(cpu, kit_ea_abs_idx_read8(cpu, 0xB52B, cpu->X));
  sta_dp<M16>(cpu, 0x03);
  kit_ldy8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x77)));
  kit_taken(cpu, !cpu->Z);

  KIT_GO(kit_block(cpu, 0x85D6, M16 ? 11 : 9));  // INC dp 5 (7), DEY 2, BMI 2
  {
    const uint32_t at = kit_ea_dp(cpu, 0x77);
    if (M16) kit_wr16(cpu, at, kit_inc16(cpu, kit_rd16(cpu, at)));
    else kit_wr8(cpu, at, kit_inc8(cpu, kit_rd8(cpu, at)));
  }
  kit_dey(cpu);
  if (!kit_taken(cpu, cpu->N)) {
    // TYA 2, ASL A 2, TAY 2, LDA (dp),Y 5, STA dp 3, INY 2, LDA (dp),Y 5, STA dp 3, JMP (abs) 5;
    // a 16-bit accumulator adds one to each of the four loads and stores.
    KIT_GO(kit_block(cpu, 0x85DB, M16 ? 33 : 29));
    kit_tya(cpu);
    asl_a<M16>(cpu);
    kit_tay(cpu);
    lda<M16>(cpu, kit_ea_dp_ind_y(cpu, 0x02));
    sta_dp<M16>(cpu, 0x00);
    kit_iny(cpu);
    lda<M16>(cpu, kit_ea_dp_ind_y(cpu, 0x02));
    sta_dp<M16>(cpu, 0x01);
    return kit_jmp_ind(cpu, &f, k.at | 0x85E7, 0x0000, k.steps, 37);
  }

  // The common initialisation.
  KIT_GO(kit_block(cpu, 0x85EA, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, k.at | 0x85EA, 0xB2CD, k.blank));
  KIT_GO(kit_block(cpu, 0x85ED, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, k.at | 0x85ED, 0x829182, GEN_ROW_82_9182));
  KIT_GO(kit_block(cpu, 0x85F1, 8));  // REP 3, LDA # 2, LDX # 3
  kit_rep(cpu, 0x10);
  kit_lda8(cpu, 0x00);
  kit_ldx16(cpu, 0x0815);
  do {
    KIT_GO(kit_block(cpu, 0x85F8, 11));  // STA dp,X 4, DEX 2, CPX # 3, BNE 2
    kit_wr8(cpu, kit_ea_dpx(cpu, 0x00), (uint8_t)cpu->A);
    kit_dex(cpu);
    kit_cmp16(cpu, cpu->X, 0x008F);
  } while (kit_taken(cpu, !cpu->Z));
  if (M16) {
    KIT_GO(kit_block(cpu, 0x8600, 9));  // SEP 3 and RTS 6, one group
    kit_sep(cpu, 0x10);
  } else {
    KIT_GO(kit_block(cpu, 0x8600, 3));  // SEP 3
    kit_sep(cpu, 0x10);
    KIT_GO(kit_block(cpu, 0x8602, 6));  // RTS 6
  }
  return kit_return(cpu, &f, 2, k.at | 0x8602);
}
}  // namespace

uint32_t RunGameModeScript_M0X1(CpuState* cpu) {
  return run_game_mode_script<true>(cpu, "RunGameModeScript_M0X1", 0x00);
}
uint32_t RunGameModeScript_M1X1(CpuState* cpu) {
  return run_game_mode_script<false>(cpu, "RunGameModeScript_M1X1", 0x00);
}
uint32_t bank_80_85A9_M1X1(CpuState* cpu) {
  return run_game_mode_script<false>(cpu, "bank_80_85A9_M1X1", 0x80);
}
