// The kit_bodies cartridge's routines as translated bodies, written the way the generated tree
// writes them: one block per block of the routine, each block's charge the sum of its
// instructions' published cycle counts at the decoded widths (noted per instruction).
#include "kit_bodies.h"

#include <algorithm>

#include "src/gen/kit/kit.h"

namespace {
// One tally slot: the key a body reported through ran() and how many times that body has run since
// the last reset.
struct RunCount {
  uint32_t key;
  int runs;
};
// 32 slots, filled front to back, with key 0 marking a free slot. Slots are only freed all at once
// by kit_body_runs_reset, so every key already seen lies ahead of the first free slot.
RunCount g_runs[32];

// Counts one run of the body with this key. The scan stops at the key's own slot or, failing that,
// at the first free slot, which it claims. When all 32 slots hold other keys, the run goes
// uncounted.
void ran(uint32_t key) {
  for (RunCount& r : g_runs) {
    if (r.key == key || r.key == 0) {
      r.key = key;
      r.runs++;
      return;
    }
  }
}

// Width-generic forms for the two variants of the modes routine, whose bytes decode alike at
// both widths (it has no immediates).
template <bool W>
uint16_t rd(CpuState* cpu, uint32_t a) {
  // W is a template constant, so each instantiation keeps one branch. In modes, W true is the M0X0
  // variant and W false the M1X1 one, so one flag stands for both the accumulator and the index
  // widths.
  return W ? kit_rd16(cpu, a) : kit_rd8(cpu, a);
}
template <bool W>
void wr(CpuState* cpu, uint32_t a, uint16_t v) {
  if (W) kit_wr16(cpu, a, v);
  else kit_wr8(cpu, a, (uint8_t)v);
}
template <bool W>
void adc(CpuState* cpu, uint16_t v) {
  if (W) kit_adc16(cpu, v);
  else kit_adc8(cpu, (uint8_t)v);
}
template <bool W>
void eor(CpuState* cpu, uint16_t v) {
  if (W) kit_eor16(cpu, v);
  else kit_eor8(cpu, (uint8_t)v);
}
template <bool W>
void lda(CpuState* cpu, uint16_t v) {
  if (W) kit_lda16(cpu, v);
  else kit_lda8(cpu, (uint8_t)v);
}
template <bool W>
void ldx(CpuState* cpu, uint16_t v) {
  if (W) kit_ldx16(cpu, v);
  else kit_ldx8(cpu, (uint8_t)v);
}
template <bool W>
void ldy(CpuState* cpu, uint16_t v) {
  if (W) kit_ldy16(cpu, v);
  else kit_ldy8(cpu, (uint8_t)v);
}
// abs,X / abs,Y reads: the page-crossing cycle belongs to the 8-bit index form only.
template <bool W>
uint32_t abs_idx_read(CpuState* cpu, uint16_t addr, uint16_t index) {
  // Only reads go through here. The abs,X and abs,Y stores in modes call kit_ea_abs_idx at both
  // widths.
  return W ? kit_ea_abs_idx(cpu, addr, index) : kit_ea_abs_idx_read8(cpu, addr, index);
}

// Read-modify-write at an address: one read, one write.
inline void rmw8(CpuState* cpu, uint32_t a, uint8_t (*op)(CpuState*, uint8_t)) {
  // op gets the cpu as well as the byte, so it can set flags. Its result is written back to the
  // same address it was read from.
  kit_wr8(cpu, a, op(cpu, kit_rd8(cpu, a)));
}
inline void rmw16(CpuState* cpu, uint32_t a, uint16_t (*op)(CpuState*, uint16_t)) {
  kit_wr16(cpu, a, op(cpu, kit_rd16(cpu, a)));
}

// ---- $8100 ----
template <bool W>
uint32_t modes(CpuState* cpu) {
  ran(kModes);
  BodyFrame f;
  // The block charge below sums the noted groups: 68 + 52 + 25 + 6 + 6 = 157 at 8 bits, and 157 +
  // 33 + 3 = 193 for the 16-bit variant.
  KIT_GO(kit_prologue(cpu, &f, W ? "bank_00_8100_M0X0" : "bank_00_8100_M1X1", 0x8100));
  // 8-bit: reads 3 4 5 6 5 6 6 4 7 4 4 4 5 5 (68), stores 3 4 5 6 4 5 5 5 5 7 3 (52), index
  // stores and loads 3 3 4 4 3 4 4 (25), STA [dp],Y 6, RTS 6. 16-bit: +1 for each of the 33
  // accumulator and index accesses, +1 for each of the three indexed reads ((dp),Y, abs,X, abs,Y).
  KIT_GO(kit_block(cpu, 0x8100, W ? 157 + 33 + 3 : 157));
  lda<W>(cpu, rd<W>(cpu, kit_ea_dp(cpu, 0x10)));
  adc<W>(cpu, rd<W>(cpu, kit_ea_dpx(cpu, 0x11)));
  eor<W>(cpu, rd<W>(cpu, kit_ea_dp_ind(cpu, 0x50)));
  adc<W>(cpu, rd<W>(cpu, kit_ea_dp_ind_x(cpu, 0x52)));
  eor<W>(cpu, rd<W>(cpu, kit_ea_dp_ind_y(cpu, 0x54)));
  adc<W>(cpu, rd<W>(cpu, kit_ea_dp_ind_long(cpu, 0x58)));
  eor<W>(cpu, rd<W>(cpu, kit_ea_dp_ind_long_y(cpu, 0x5C)));
  adc<W>(cpu, rd<W>(cpu, kit_ea_sr(cpu, 0x03)));
  // This read does not go through rd<W>. The 16-bit form uses the dedicated stack-relative read,
  // and the 8-bit form a plain kit_rd8 at the same address.
  eor<W>(cpu, W ? kit_rd16_sr_ind_y(cpu, kit_ea_sr_ind_y(cpu, 0x05)) : kit_rd8(cpu, kit_ea_sr_ind_y(cpu, 0x05)));
  adc<W>(cpu, rd<W>(cpu, kit_ea_abs(cpu, 0x2345)));
  // Both indexed reads use base $B52B, once with X and once with Y, so with equal indexes they
  // read the same address.
  eor<W>(cpu, rd<W>(cpu, abs_idx_read<W>(cpu, 0xB52B, cpu->X)));
  adc<W>(cpu, rd<W>(cpu, abs_idx_read<W>(cpu, 0xB52B, cpu->Y)));
  // The long address is used as it stands, with no effective-address helper, so neither D nor DB
  // enters it.
  eor<W>(cpu, rd<W>(cpu, 0x7E2100));
  adc<W>(cpu, rd<W>(cpu, kit_ea_long_x(cpu, 0x7EFF80)));
  wr<W>(cpu, kit_ea_dp(cpu, 0x20), cpu->A);
  wr<W>(cpu, kit_ea_dpx(cpu, 0x21), cpu->A);
  wr<W>(cpu, kit_ea_dp_ind(cpu, 0x50), cpu->A);
  wr<W>(cpu, kit_ea_dp_ind_long(cpu, 0x58), cpu->A);
  wr<W>(cpu, kit_ea_abs(cpu, 0x2400), cpu->A);
  wr<W>(cpu, kit_ea_abs_idx(cpu, 0x2500, cpu->X), cpu->A);
  wr<W>(cpu, kit_ea_abs_idx(cpu, 0x2600, cpu->Y), cpu->A);
  wr<W>(cpu, 0x7E2700, cpu->A);
  wr<W>(cpu, kit_ea_long_x(cpu, 0x7EFFF0), cpu->A);
  if (W) kit_wr16_sr_ind_y(cpu, kit_ea_sr_ind_y(cpu, 0x07), cpu->A);
  else kit_wr8(cpu, kit_ea_sr_ind_y(cpu, 0x07), (uint8_t)cpu->A);
  // Stores a zero of the variant's width; this is the STZ counted last among the 8-bit stores.
  wr<W>(cpu, kit_ea_dp(cpu, 0x22), 0);
  // X and Y are stored at the same W as A, which holds because each variant has M equal to X.
  wr<W>(cpu, kit_ea_dp(cpu, 0x30), cpu->X);
  wr<W>(cpu, kit_ea_dp(cpu, 0x32), cpu->Y);
  wr<W>(cpu, kit_ea_dpy(cpu, 0x40), cpu->X);
  wr<W>(cpu, kit_ea_dpx(cpu, 0x41), cpu->Y);
  // Each load's index comes from the load before it: LDY uses the X just loaded from $36, and the
  // second LDX uses the Y just loaded.
  ldx<W>(cpu, rd<W>(cpu, kit_ea_dp(cpu, 0x36)));
  ldy<W>(cpu, rd<W>(cpu, kit_ea_dpx(cpu, 0x38)));
  ldx<W>(cpu, rd<W>(cpu, kit_ea_dpy(cpu, 0x3A)));
  wr<W>(cpu, kit_ea_dp_ind_long_y(cpu, 0x58), cpu->A);
  // 2 is the size of the return address the RTS pulls (far_body, reached by JSL, passes 3). $8150
  // is the address of the RTS itself.
  return kit_return(cpu, &f, 2, 0x008150);
}

// ---- $8300 (M0X0) ----
uint32_t arith(CpuState* cpu) {
  ran(kArith);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8300_M0X0", 0x8300));
  // The 8-bit part's groups, each the sum of its instructions' noted cycles, total 197.
  constexpr uint32_t k8 = 10 + 13 + 10 + 11 + 14 + 5 + 8 + 8 + 6 + 5 + 33 + 18 + 28 + 16 + 12;
  // The 16-bit groups total 261, the last 12 being LDX 4, TXS 2 and RTS 6. The block therefore
  // charges 2 + 4 + 3 + 197 + 3 + 261 = 470.
  constexpr uint32_t k16 = 13 + 16 + 13 + 14 + 19 + 6 + 10 + 10 + 7 + 6 + 45 + 20 + 37 + 18 + 15 + 12;
  // TSX 2, STX dp 4, SEP 3; the 8-bit part, REP 3; the 16-bit part through LDX, TXS and RTS.
  KIT_GO(kit_block(cpu, 0x8300, 2 + 4 + 3 + k8 + 3 + k16));
  // S goes to X and then to $70 while X is still 16-bit, so the closing LDX/TXS can put back the
  // full S. Without that restore, the 20 flag bytes pushed by the PHPs below, none of them pulled,
  // would sit above the return address at the RTS.
  kit_tsx(cpu);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x70), cpu->X);
  // From here M and X are 8-bit, matching the kit_*8 calls up to the REP. This SEP is charged as
  // the 3 after TSX and STX in the block sum.
  kit_sep(cpu, 0x30);
  // 8-bit
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x10)));  // 3
  // CLC, SEC, SED and CLD are written straight to the flag fields; only the width changes go
  // through kit_sep and kit_rep.
  cpu->C = 0;                                          // 2
  kit_adc8(cpu, 0x8B);                                 // 2
  kit_wr8(cpu, kit_ea_dp(cpu, 0x20), (uint8_t)cpu->A); // 3
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x11)));  // 3
  cpu->C = 1;                                          // 2
  kit_sbc8(cpu, 0x47);                                 // 2
  kit_php(cpu);                                        // 3
  kit_wr8(cpu, kit_ea_dp(cpu, 0x21), (uint8_t)cpu->A); // 3
  // With D set, the ADC and SBC up to the CLD run in decimal mode on the bytes from $12 and $13.
  cpu->Df = 1;                                         // 2
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x12)));  // 3
  kit_adc8(cpu, 0x8B);                                 // 2
  kit_wr8(cpu, kit_ea_dp(cpu, 0x22), (uint8_t)cpu->A); // 3
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x13)));  // 3
  kit_sbc8(cpu, 0x47);                                 // 2
  kit_wr8(cpu, kit_ea_dp(cpu, 0x23), (uint8_t)cpu->A); // 3
  kit_php(cpu);                                        // 3
  cpu->Df = 0;                                         // 2
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x14)));  // 3
  kit_and8(cpu, 0xF0);                                 // 2
  kit_ora8(cpu, 0x05);                                 // 2
  kit_eor8(cpu, 0xAA);                                 // 2
  kit_wr8(cpu, kit_ea_dp(cpu, 0x24), (uint8_t)cpu->A); // 3
  // One compare helper serves CMP, CPX and CPY; the register being compared is passed in.
  kit_cmp8(cpu, cpu->A, 0x40);                         // 2
  kit_php(cpu);                                        // 3
  kit_ldx8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x15)));  // 3
  kit_cmp8(cpu, cpu->X, 0x80);                         // 2
  kit_php(cpu);                                        // 3
  kit_ldy8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x16)));  // 3
  kit_cmp8(cpu, cpu->Y, 0x30);                         // 2
  kit_php(cpu);                                        // 3
  kit_bit8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x17)));  // 3
  kit_php(cpu);                                        // 3
  kit_bit_imm8(cpu, 0x81);                             // 2
  kit_php(cpu);                                        // 3
  rmw8(cpu, kit_ea_dp(cpu, 0x18), kit_asl8);           // 5 each
  rmw8(cpu, kit_ea_dp(cpu, 0x19), kit_lsr8);
  rmw8(cpu, kit_ea_dp(cpu, 0x1A), kit_rol8);
  rmw8(cpu, kit_ea_dp(cpu, 0x1B), kit_ror8);
  rmw8(cpu, kit_ea_dp(cpu, 0x1C), kit_inc8);
  rmw8(cpu, kit_ea_dp(cpu, 0x1D), kit_dec8);
  kit_php(cpu);                                        // 3
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x1E)));  // 3
  // The accumulator forms shift and step A itself, and each result is written back through
  // cpu_store_a.
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));    // 2 each
  cpu_store_a(cpu, kit_rol8(cpu, (uint8_t)cpu->A));
  cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
  cpu_store_a(cpu, kit_ror8(cpu, (uint8_t)cpu->A));
  cpu_store_a(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
  cpu_store_a(cpu, kit_dec8(cpu, (uint8_t)cpu->A));
  kit_wr8(cpu, kit_ea_dp(cpu, 0x25), (uint8_t)cpu->A); // 3
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x1F)));  // 3
  rmw8(cpu, kit_ea_dp(cpu, 0x26), kit_tsb8);           // 5
  rmw8(cpu, kit_ea_dp(cpu, 0x27), kit_trb8);           // 5
  rmw8(cpu, kit_ea_abs(cpu, 0x2800), kit_tsb8);        // 6
  rmw8(cpu, kit_ea_abs(cpu, 0x2801), kit_trb8);        // 6
  kit_php(cpu);                                        // 3
  kit_inx(cpu);                                        // 2 each
  kit_iny(cpu);
  kit_dex(cpu);
  kit_dey(cpu);
  kit_dey(cpu);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x28), (uint8_t)cpu->X); // 3
  kit_wr8(cpu, kit_ea_dp(cpu, 0x29), (uint8_t)cpu->Y); // 3
  kit_cmp8(cpu, cpu->A, kit_rd8(cpu, kit_ea_dp(cpu, 0x2A)));  // 3 each
  kit_cmp8(cpu, cpu->X, kit_rd8(cpu, kit_ea_dp(cpu, 0x2B)));
  kit_cmp8(cpu, cpu->Y, kit_rd8(cpu, kit_ea_dp(cpu, 0x2C)));
  kit_php(cpu);                                        // 3
  // Both M and X go back to 16 bits, so the second half repeats the first at 16-bit widths, with
  // its own operands and addresses.
  kit_rep(cpu, 0x30);
  // 16-bit
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x30)));  // 4
  cpu->C = 0;                                            // 2
  kit_adc16(cpu, 0x8B8B);                                // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x40), cpu->A);           // 4
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x32)));  // 4
  cpu->C = 1;                                            // 2
  kit_sbc16(cpu, 0x4747);                                // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x42), cpu->A);           // 4
  kit_php(cpu);                                          // 3
  cpu->Df = 1;                                           // 2
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x34)));  // 4
  kit_adc16(cpu, 0x1999);                                // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x44), cpu->A);           // 4
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x36)));  // 4
  kit_sbc16(cpu, 0x0477);                                // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x46), cpu->A);           // 4
  kit_php(cpu);                                          // 3
  cpu->Df = 0;                                           // 2
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x38)));  // 4
  kit_and16(cpu, 0xF0F0);                                // 3
  kit_ora16(cpu, 0x0505);                                // 3
  kit_eor16(cpu, 0xAAAA);                                // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x48), cpu->A);           // 4
  kit_cmp16(cpu, cpu->A, 0x4000);                        // 3
  kit_php(cpu);                                          // 3
  kit_ldx16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x3A)));  // 4
  kit_cmp16(cpu, cpu->X, 0x8000);                        // 3
  kit_php(cpu);                                          // 3
  kit_ldy16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x3C)));  // 4
  kit_cmp16(cpu, cpu->Y, 0x3000);                        // 3
  kit_php(cpu);                                          // 3
  kit_bit16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x3E)));  // 4
  kit_php(cpu);                                          // 3
  kit_bit_imm16(cpu, 0x8001);                            // 3
  kit_php(cpu);                                          // 3
  rmw16(cpu, kit_ea_dp(cpu, 0x50), kit_asl16);           // 7 each
  rmw16(cpu, kit_ea_dp(cpu, 0x52), kit_lsr16);
  rmw16(cpu, kit_ea_dp(cpu, 0x54), kit_rol16);
  rmw16(cpu, kit_ea_dp(cpu, 0x56), kit_ror16);
  rmw16(cpu, kit_ea_dp(cpu, 0x58), kit_inc16);
  rmw16(cpu, kit_ea_dp(cpu, 0x5A), kit_dec16);
  kit_php(cpu);                                          // 3
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x5C)));  // 4
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));              // 2 each
  cpu_store_a(cpu, kit_rol16(cpu, cpu->A));
  cpu_store_a(cpu, kit_lsr16(cpu, cpu->A));
  cpu_store_a(cpu, kit_ror16(cpu, cpu->A));
  cpu_store_a(cpu, kit_inc16(cpu, cpu->A));
  cpu_store_a(cpu, kit_dec16(cpu, cpu->A));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x5E), cpu->A);           // 4
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x60)));  // 4
  rmw16(cpu, kit_ea_dp(cpu, 0x62), kit_tsb16);           // 7
  rmw16(cpu, kit_ea_dp(cpu, 0x64), kit_trb16);           // 7
  rmw16(cpu, kit_ea_abs(cpu, 0x2A00), kit_tsb16);        // 8
  rmw16(cpu, kit_ea_abs(cpu, 0x2A02), kit_trb16);        // 8
  kit_php(cpu);                                          // 3
  kit_inx(cpu);                                          // 2 each
  kit_iny(cpu);
  kit_dex(cpu);
  kit_dey(cpu);
  kit_dey(cpu);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x66), cpu->X);           // 4
  kit_wr16(cpu, kit_ea_dp(cpu, 0x68), cpu->Y);           // 4
  kit_cmp16(cpu, cpu->A, kit_rd16(cpu, kit_ea_dp(cpu, 0x6A)));  // 4 each
  kit_cmp16(cpu, cpu->X, kit_rd16(cpu, kit_ea_dp(cpu, 0x6C)));
  kit_cmp16(cpu, cpu->Y, kit_rd16(cpu, kit_ea_dp(cpu, 0x6E)));
  kit_php(cpu);                                          // 3
  // Reloads the S saved at $70 before the first PHP. This drops all twenty flag bytes at once, so
  // the RTS finds the caller's return address.
  kit_ldx16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x70)));  // 4
  kit_txs(cpu);                                          // 2
  return kit_return(cpu, &f, 2, 0x0083F3);
}

// ---- $8500 (M0X0) ----
uint32_t stack_ops(CpuState* cpu) {
  ran(kStackOps);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8500_M0X0", 0x8500));
  // Group sums: 42 + 39 + 34 + 13 + 36 + 24 + 14 + 12 + 26 + 22 = 262. The first group is the ten
  // pushes through PER; the last is SEP, PHP, PLA, STA, REP and RTS.
  KIT_GO(kit_block(cpu, 0x8500, 42 + 39 + 34 + 13 + 36 + 24 + 14 + 12 + 26 + 22));
  // These pushes add 17 bytes, and 3 more follow at 8 bits. The pulls below take back exactly 20,
  // so the RTS sees the stack the body entered with.
  kit_push16(cpu, cpu->A);  // PHA 4
  kit_push16(cpu, cpu->X);  // PHX 4
  kit_push16(cpu, cpu->Y);  // PHY 4
  kit_push8(cpu, cpu->DB);  // PHB 3
  kit_push16(cpu, cpu->D);  // PHD 4
  kit_push8(cpu, cpu->PB);  // PHK 3
  kit_php(cpu);             // 3
  kit_push16(cpu, 0x1234);  // PEA 5
  kit_pei(cpu, 0x10);       // 6
  kit_push16(cpu, 0x850F);  // PER 6: the address after it plus its displacement
  kit_sep(cpu, 0x30);       // 3
  // At 8 bits A, X and Y push one byte each. Pulled back in the same register order, A gets Y's
  // old low byte and Y gets A's, while X gets its own.
  kit_push8(cpu, (uint8_t)cpu->A);  // PHA, PHX, PHY 3 each
  kit_push8(cpu, (uint8_t)cpu->X);
  kit_push8(cpu, (uint8_t)cpu->Y);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x12)));  // 3
  // XBA moves the byte loaded from $12 into B before the PLA overwrites the low byte.
  kit_xba(cpu);                                        // 3
  kit_pla8(cpu);                                       // PLA, PLX, PLY 4 each
  kit_plx8(cpu);
  kit_ply8(cpu);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x20), (uint8_t)cpu->A);  // 3 each
  kit_wr8(cpu, kit_ea_dp(cpu, 0x21), (uint8_t)cpu->X);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x22), (uint8_t)cpu->Y);
  kit_rep(cpu, 0x30);                                   // 3
  // At 16 bits the three PLAs take the last three words pushed: the PER value $850F goes to $24,
  // the word PEI read at $10 to $26, and $1234 to $28.
  kit_pla16(cpu);                                       // 5
  kit_wr16(cpu, kit_ea_dp(cpu, 0x24), cpu->A);          // 4
  kit_pla16(cpu);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x26), cpu->A);
  kit_pla16(cpu);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x28), cpu->A);
  // PLP takes the P saved before the first SEP, with M and X clear, so the widths stay 16-bit. The
  // SEP #$20 after it lets the PLA take just the one byte PHK pushed.
  kit_plp(cpu);                                         // 4
  kit_sep(cpu, 0x20);                                   // 3
  kit_pla8(cpu);                                        // 4
  kit_wr8(cpu, kit_ea_dp(cpu, 0x2A), (uint8_t)cpu->A);  // 3
  kit_rep(cpu, 0x20);                                   // 3
  // PLD, PLB, PLY, PLX and PLA undo the first five pushes in reverse, restoring D, DB and the
  // entry A, X and Y before they are stored.
  kit_pld(cpu);                                         // 5
  kit_plb(cpu);                                         // 4
  kit_ply16(cpu);                                       // 5
  kit_plx16(cpu);                                       // 5
  kit_pla16(cpu);                                       // 5
  kit_wr16(cpu, kit_ea_dp(cpu, 0x2C), cpu->A);          // 4 each
  kit_wr16(cpu, kit_ea_dp(cpu, 0x2E), cpu->X);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x30), cpu->Y);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x32)));  // 4
  // After each of the TSX/TXS, TSC/TCS and TDC/TCD pairs, S and D hold what they held before,
  // since each pair moves a value back where it came from.
  kit_tax(cpu);                                         // 2 each
  kit_tay(cpu);
  kit_txy(cpu);
  kit_tyx(cpu);
  kit_tsx(cpu);
  kit_txs(cpu);
  kit_tsc(cpu);
  kit_tcs(cpu);
  kit_tdc(cpu);
  kit_tcd(cpu);
  // With X 8-bit, TAX and TAY take only A's low byte; on the 65816, setting X clears the high
  // bytes of X and Y.
  kit_sep(cpu, 0x10);  // 3
  kit_tax(cpu);        // 2 each
  kit_tay(cpu);
  kit_txa(cpu);
  kit_tya(cpu);
  kit_rep(cpu, 0x10);  // 3
  kit_wr16(cpu, kit_ea_dp(cpu, 0x34), cpu->X);  // 4 each
  kit_wr16(cpu, kit_ea_dp(cpu, 0x36), cpu->Y);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x38), cpu->A);
  cpu->C = 1;  // SEC, CLV, SEI, CLI, SED, CLD, CLC, SEI 2 each
  cpu->V = 0;
  cpu->I = 1;
  cpu->I = 0;
  cpu->Df = 1;
  cpu->Df = 0;
  cpu->C = 0;
  cpu->I = 1;
  // CLC then XCE swaps C with E: E becomes 0, so the body stays native, and C takes the old E.
  cpu->C = 0;          // CLC 2
  kit_xce(cpu);        // 2
  kit_sep(cpu, 0xC3);  // 3
  kit_rep(cpu, 0x41);  // 3
  kit_sep(cpu, 0x20);  // 3
  kit_php(cpu);        // 3
  kit_pla8(cpu);       // 4
  kit_wr8(cpu, kit_ea_dp(cpu, 0x3A), (uint8_t)cpu->A);  // 3
  kit_rep(cpu, 0x20);  // 3
  return kit_return(cpu, &f, 2, 0x00856E);
}

// ---- $8700 (M1X1) and its callees ----
uint32_t sub_body(CpuState* cpu);
uint32_t far_body(CpuState* cpu);
// Each row has four variant slots. These bodies put their M1X1 forms in slot 3 and their M0X0
// forms in slot 0, as their frame names show.
const RecompFunc kSubBodyRow[4] = {nullptr, nullptr, nullptr, sub_body};
const RecompFunc kFarBodyRow[4] = {nullptr, nullptr, nullptr, far_body};

uint32_t control(CpuState* cpu) {
  ran(kControl);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8700_M1X1", 0x8700));
  // LDX #$05 2, STZ $20 3.
  KIT_GO(kit_block(cpu, 0x8700, 2 + 3));
  kit_ldx8(cpu, 0x05);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x20), 0);
// Each pass charges LDA dp,X 4, CLC 2, ADC 3, STA 3, DEX 2 and the branch 2. X runs 5 down to 0,
// so six passes add $15 down to $10 into $20 with 8-bit wrap. The DEX after 0 gives $FF, N is set,
// and BPL falls through.
loop:
  KIT_GO(kit_block(cpu, 0x8704, 4 + 2 + 3 + 3 + 2 + 2));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dpx(cpu, 0x10)));
  cpu->C = 0;
  kit_adc8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x20)));
  kit_wr8(cpu, kit_ea_dp(cpu, 0x20), (uint8_t)cpu->A);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) goto loop;  // BPL
  // LDA $20 3 and BEQ 2. A zero sum branches to the INC $21 at $8714; any other value takes the
  // BRA at $8712 past it.
  KIT_GO(kit_block(cpu, 0x870E, 3 + 2));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x20)));
  if (kit_taken(cpu, cpu->Z)) goto skip;  // BEQ
  KIT_GO(kit_block(cpu, 0x8712, 3));    // BRA
  goto over;
skip:
  KIT_GO(kit_block(cpu, 0x8714, 5));
  rmw8(cpu, kit_ea_dp(cpu, 0x21), kit_inc8);
over:
  // The BRL at $8716 lands on $871A, so the NOP at $8719 is never charged.
  KIT_GO(kit_block(cpu, 0x8716, 4));  // BRL over the NOP
  KIT_GO(kit_block(cpu, 0x871A, 2 + 2));
  // BCC is taken when A < $40, so $22 is incremented only for a sum of $40 or more.
  kit_cmp8(cpu, cpu->A, 0x40);
  if (kit_taken(cpu, !cpu->C)) goto c1;  // BCC
  KIT_GO(kit_block(cpu, 0x871E, 5));
  rmw8(cpu, kit_ea_dp(cpu, 0x22), kit_inc8);
c1:
  KIT_GO(kit_block(cpu, 0x8720, 3 + 2));
  // BIT sets V and N from bits 6 and 7 of $23. When V is clear, the INC at $8724 sets N from the
  // new $24, so BMI then tests that value instead of bit 7 of $23.
  kit_bit8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x23)));
  if (kit_taken(cpu, cpu->V)) goto c2;  // BVS
  KIT_GO(kit_block(cpu, 0x8724, 5));
  rmw8(cpu, kit_ea_dp(cpu, 0x24), kit_inc8);
c2:
  KIT_GO(kit_block(cpu, 0x8726, 2));
  if (kit_taken(cpu, cpu->N)) goto c3;  // BMI
  KIT_GO(kit_block(cpu, 0x8728, 5));
  rmw8(cpu, kit_ea_dp(cpu, 0x24), kit_dec8);
c3:
  // Each JSR is charged 6 and each JSL 8, in the block that ends with the call; the last block's 6
  // is the RTS.
  KIT_GO(kit_block(cpu, 0x872A, 6));
  KIT_GO(kit_jsr(cpu, 0x00872A, 0x8780, kSubBodyRow));
  KIT_GO(kit_block(cpu, 0x872D, 6));
  // No row is passed here or for the JSL to $01:8020, so these two calls have no body in this
  // file.
  KIT_GO(kit_jsr(cpu, 0x00872D, 0x87A0, nullptr));
  KIT_GO(kit_block(cpu, 0x8730, 8));
  KIT_GO(kit_jsl(cpu, 0x008730, 0x018000, kFarBodyRow));
  KIT_GO(kit_block(cpu, 0x8734, 8));
  KIT_GO(kit_jsl(cpu, 0x008734, 0x018020, nullptr));
  KIT_GO(kit_block(cpu, 0x8738, 6));
  return kit_return(cpu, &f, 2, 0x008738);
}

// INC $30 5 and RTS 6; $8782 is the RTS.
uint32_t sub_body(CpuState* cpu) {
  ran(kSubBody);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8780_M1X1", 0x8780));
  KIT_GO(kit_block(cpu, 0x8780, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x30), kit_inc8);
  return kit_return(cpu, &f, 2, 0x008782);
}

// Bank $01 routine reached by JSL. It returns with 3, the size of the return address RTL pulls.
uint32_t far_body(CpuState* cpu) {
  ran(kFarBody);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_01_8000_M1X1", 0x8000));
  KIT_GO(kit_block(cpu, 0x8000, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x32), kit_inc8);
  return kit_return(cpu, &f, 3, 0x018002);
}

// ---- $8900 JML, $8A00 run-on (M1X1) ----
uint32_t jml_target(CpuState* cpu) {
  ran(kJmlTarget);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_01_8040_M1X1", 0x8040));
  KIT_GO(kit_block(cpu, 0x8040, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x34), kit_inc8);
  return kit_return(cpu, &f, 3, 0x018042);
}

// Stores the byte from $10 to $34 and JMLs to $01:8040, whose body increments $34: if $10 holds
// $41, $34 ends at $42. The block's 4 is the JML. A JML pushes nothing, so the target's return
// pulls whatever address was on the stack when jumper was entered.
uint32_t jumper(CpuState* cpu) {
  ran(kJumper);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8900_M1X1", 0x8900));
  KIT_GO(kit_block(cpu, 0x8900, 3 + 3 + 4));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x10)));
  kit_wr8(cpu, kit_ea_dp(cpu, 0x34), (uint8_t)cpu->A);
  return kit_jml(cpu, &f, 0x008904, 0x018040, jml_target);
}

// Also an entry of its own, with its own row, so it can be dispatched to directly. Its RTS at
// $8A07 ends both that path and run_on's.
uint32_t run_on_target(CpuState* cpu) {
  ran(kRunOnTarget);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8A05_M1X1", 0x8A05));
  KIT_GO(kit_block(cpu, 0x8A05, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x35), kit_asl8);
  return kit_return(cpu, &f, 2, 0x008A07);
}

// No RTS: LDA $10, INC A and STA $35 end at $8A05, where run_on_target's ASL $35 doubles the byte.
// So $35 = ($10 + 1) * 2 mod 256; for $10 = $20 that is $42.
uint32_t run_on(CpuState* cpu) {
  ran(kRunOn);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8A00_M1X1", 0x8A00));
  KIT_GO(kit_block(cpu, 0x8A00, 3 + 2 + 3));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x10)));
  cpu_store_a(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
  kit_wr8(cpu, kit_ea_dp(cpu, 0x35), (uint8_t)cpu->A);
  // The straight path reaches the next entry: a tail jump with no block head between.
  return kit_tail(cpu, &f, 0x008A05, 0x008A05, run_on_target);
}

// ---- $8B00 JMP ($0060) (M1X1) ----
uint32_t jmp_listed(CpuState* cpu) {
  // One of the two listed targets of the JMP ($0060) at $8B00, with only an M1X1 form.
  ran(kJmpListed);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8B10_M1X1", 0x8B10));
  KIT_GO(kit_block(cpu, 0x8B10, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x36), kit_inc8);
  return kit_return(cpu, &f, 2, 0x008B12);
}
// The 16-bit decoding of $8B20, the only variant of that key.
uint32_t jmp_listed_other_width(CpuState* cpu) {
  // INC $37 is 16-bit here, 7 cycles, and touches both $37 and $38.
  ran(kJmpListedOtherWidth);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8B20_M0X0", 0x8B20));
  KIT_GO(kit_block(cpu, 0x8B20, 7 + 6));
  rmw16(cpu, kit_ea_dp(cpu, 0x37), kit_inc16);
  return kit_return(cpu, &f, 2, 0x008B22);
}
const RecompFunc kJmpListedRow[4] = {nullptr, nullptr, nullptr, jmp_listed};
const RecompFunc kJmpListedOtherRow[4] = {jmp_listed_other_width, nullptr, nullptr, nullptr};
// The targets kit_jmp_ind is given for the pointer at $0060. $8B20's row holds only a slot-0 form,
// so at the jumper's M1X1 widths it has nothing in slot 3.
const KitJumpTarget kJmpTargets[] = {{0x8B10, kJmpListedRow}, {0x8B20, kJmpListedOtherRow}};

uint32_t jmp_ind(CpuState* cpu) {
  ran(kJmpInd);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8B00_M1X1", 0x8B00));
  // The block's 5 is the JMP ($0060) itself; the 2 passed below is the length of kJmpTargets.
  KIT_GO(kit_block(cpu, 0x8B00, 5));
  return kit_jmp_ind(cpu, &f, 0x008B00, 0x0060, kJmpTargets, 2);
}

// ---- $8C00 MVN, MVP (M0X0) ----
uint32_t mover(CpuState* cpu) {
  ran(kMover);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8C00_M0X0", 0x8C00));
  // Each block charges three 16-bit immediate loads at 3 each and 7 for the move instruction.
  KIT_GO(kit_block(cpu, 0x8C00, 3 + 3 + 3 + 7));
  kit_ldx16(cpu, 0x2000);
  kit_ldy16(cpu, 0x2800);
  // A = $3F moves A + 1 = 64 bytes. X and Y step up from $2000 and $2800, so offsets $2000-$203F
  // map to $2800-$283F.
  kit_lda16(cpu, 0x003F);
  KIT_GO(kit_move(cpu, 0x8C09, 0x7F, 0x7E, +1));
  KIT_GO(kit_block(cpu, 0x8C0C, 3 + 3 + 3 + 7));
  kit_ldx16(cpu, 0x20FF);
  kit_ldy16(cpu, 0x29FF);
  // The descending move: A = $1F moves 32 bytes while X and Y step down from $20FF and $29FF,
  // covering $20E0-$20FF and $29E0-$29FF. The banks are the first move's, swapped.
  kit_lda16(cpu, 0x001F);
  KIT_GO(kit_move(cpu, 0x8C15, 0x7E, 0x7F, -1));
  KIT_GO(kit_block(cpu, 0x8C18, 6));
  return kit_return(cpu, &f, 2, 0x008C18);
}

// ---- $8D00 RTI (M0X0) ----
uint32_t rti_out(CpuState* cpu) {
  ran(kRtiOut);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8D00_M0X0", 0x8D00));
  KIT_GO(kit_block(cpu, 0x8D00, 5 + 2 + 5 + 3 + 3 + 7));
  // Adds 1 to the word at 1,S, then PHP. The RTI pulls that P, then the incremented word as PC,
  // then the next byte as PB. If the top three bytes were a JSL's return address, the RTI lands
  // where an RTL would, with M and X clear from the saved P, so the SEP lasts only until the RTI.
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_sr(cpu, 0x01)));
  cpu_store_a(cpu, kit_inc16(cpu, cpu->A));
  kit_wr16(cpu, kit_ea_sr(cpu, 0x01), cpu->A);
  kit_php(cpu);
  kit_sep(cpu, 0x30);
  return kit_rti(cpu);
}

// ---- $8E00 a dropped return address, $8F00 a pushed one (M1X1) ----
uint32_t dropper(CpuState* cpu) {
  ran(kDropper);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8E10_M1X1", 0x8E10));
  KIT_GO(kit_block(cpu, 0x8E10, 4 + 4 + 2 + 3 + 6));
  // The two 8-bit PLAs pull the return address the JSR at $8E00 pushed. The RTS then pulls the
  // address below it, outer_drop's own return, so the INC $39 at $8E03 is not reached. A then
  // holds $77, which is stored to $3A.
  kit_pla8(cpu);
  kit_pla8(cpu);
  kit_lda8(cpu, 0x77);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x3A), (uint8_t)cpu->A);
  return kit_return(cpu, &f, 2, 0x008E16);
}
const RecompFunc kDropperRow[4] = {nullptr, nullptr, nullptr, dropper};

uint32_t outer_drop(CpuState* cpu) {
  ran(kOuterDrop);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8E00_M1X1", 0x8E00));
  KIT_GO(kit_block(cpu, 0x8E00, 6));
  KIT_GO(kit_jsr(cpu, 0x008E00, 0x8E10, kDropperRow));
  // Reached only when the callee returns to $8E03; INC $39 5 and RTS 6.
  KIT_GO(kit_block(cpu, 0x8E03, 5 + 6));
  rmw8(cpu, kit_ea_dp(cpu, 0x39), kit_inc8);
  return kit_return(cpu, &f, 2, 0x008E05);
}

uint32_t pusher(CpuState* cpu) {
  ran(kPusher);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8F00_M1X1", 0x8F00));
  KIT_GO(kit_block(cpu, 0x8F00, 5 + 6));
  // PEA $8F0F leaves a word the RTS pulls as its return address, so control goes on at $8F10 in
  // bank $00 and the caller's return address stays on the stack.
  kit_push16(cpu, 0x8F0F);
  return kit_return(cpu, &f, 2, 0x008F03);
}

// ---- $9000 JMP (abs,X), $9100 COP (M1X1): the block's charge stops before the instruction
// the interpreter takes over, which charges it when it runs it ----
uint32_t jmp_ind_x(CpuState* cpu) {
  ran(kJmpIndX);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_9000_M1X1", 0x9000));
  KIT_GO(kit_block(cpu, 0x9000, 2));
  // Only LDX #$02 is charged. The JMP (abs,X) at $9002 is the interpreter's, and it indexes its
  // table with X = 2.
  kit_ldx8(cpu, 0x02);
  return kit_jmp_ind_x(cpu, &f, 0x009002);
}

uint32_t cop_out(CpuState* cpu) {
  ran(kCopOut);
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_9100_M1X1", 0x9100));
  KIT_GO(kit_block(cpu, 0x9100, 2));
  // LDA #$01 2; kit_hand_over gives $9102, the COP, to the interpreter.
  kit_lda8(cpu, 0x01);
  return kit_hand_over(cpu, &f, 0x009102);
}

// modes<true> is the M0X0 form in slot 0 and modes<false> the M1X1 form in slot 3; every other
// routine has one form.
const RecompFunc kModesRow[4] = {modes<true>, nullptr, nullptr, modes<false>};
const RecompFunc kArithRow[4] = {arith, nullptr, nullptr, nullptr};
const RecompFunc kStackOpsRow[4] = {stack_ops, nullptr, nullptr, nullptr};
const RecompFunc kControlRow[4] = {nullptr, nullptr, nullptr, control};
const RecompFunc kJumperRow[4] = {nullptr, nullptr, nullptr, jumper};
const RecompFunc kRunOnRow[4] = {nullptr, nullptr, nullptr, run_on};
const RecompFunc kRunOnTargetRow[4] = {nullptr, nullptr, nullptr, run_on_target};
const RecompFunc kJmpIndRow[4] = {nullptr, nullptr, nullptr, jmp_ind};
const RecompFunc kMoverRow[4] = {mover, nullptr, nullptr, nullptr};
const RecompFunc kRtiOutRow[4] = {rti_out, nullptr, nullptr, nullptr};
const RecompFunc kOuterDropRow[4] = {nullptr, nullptr, nullptr, outer_drop};
const RecompFunc kPusherRow[4] = {nullptr, nullptr, nullptr, pusher};
const RecompFunc kJmlTargetRow[4] = {nullptr, nullptr, nullptr, jml_target};
const RecompFunc kJmpIndXRow[4] = {nullptr, nullptr, nullptr, jmp_ind_x};
const RecompFunc kCopOutRow[4] = {nullptr, nullptr, nullptr, cop_out};
}  // namespace

// Keys paired with their variant rows, not sorted by key. The callee rows above serve both the
// calls and this table, so each body has a single row.
const KitRow kKitRows[] = {
    {kModes, kModesRow},           {kArith, kArithRow},
    {kStackOps, kStackOpsRow},     {kControl, kControlRow},
    {kSubBody, kSubBodyRow},       {kJumper, kJumperRow},
    {kRunOn, kRunOnRow},           {kRunOnTarget, kRunOnTargetRow},
    {kJmpInd, kJmpIndRow},         {kJmpListed, kJmpListedRow},
    {kJmpListedOtherWidth, kJmpListedOtherRow}, {kMover, kMoverRow},
    {kRtiOut, kRtiOutRow},         {kOuterDrop, kOuterDropRow},
    {kDropper, kDropperRow},       {kPusher, kPusherRow},
    {kFarBody, kFarBodyRow},       {kJmlTarget, kJmlTargetRow},
    {kJmpIndX, kJmpIndXRow},       {kCopOut, kCopOutRow},
};
const int kKitRowCount = (int)(sizeof kKitRows / sizeof kKitRows[0]);

// Copies the rows, sorts them by key, and makes one DispatchEntry per row with its four variants
// copied out and a trailing 0. The result is in ascending key order whatever the order of
// kKitRows.
std::vector<DispatchEntry> kit_entry_table() {
  std::vector<KitRow> rows(kKitRows, kKitRows + kKitRowCount);
  std::sort(rows.begin(), rows.end(), [](const KitRow& a, const KitRow& b) { return a.key < b.key; });
  std::vector<DispatchEntry> entries;
  for (const KitRow& row : rows) {
    const RecompFunc* v = row.variants;
    entries.push_back(DispatchEntry{row.key, {v[0], v[1], v[2], v[3]}, 0});
  }
  return entries;
}

// Returns the runs of the body with this key since the last reset, or 0 for a key that never ran.
int kit_body_runs(uint32_t key) {
  for (const RunCount& r : g_runs)
    if (r.key == key) return r.runs;
  return 0;
}
// Clears every slot to key 0, the free mark ran() looks for, so counting restarts from empty.
void kit_body_runs_reset() {
  for (RunCount& r : g_runs) r = RunCount{0, 0};
}
