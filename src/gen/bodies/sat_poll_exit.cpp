// $81:F959, the satellite receiver poll's common exit, entered by the poll's long jump (from
// $81:F8C5 with 8-bit registers, or reached with a 16-bit accumulator) with the poll's P and its
// caller's return bytes stacked. It keeps the count of polls without new data at $7F:FFFA (X 1:
// new data, the count written back as it was); at $0E4C the count runs out: dp $B8 and
// $7F:FFFF advance, $7F:FFFC and the count are cleared, and at the 60th run-out $80 goes to the
// receiver's $2197 unless $7F:FFF9 is $11. Its first instruction makes A 16-bit, so one code
// serves both entry widths. The PLP before the RTL pulls a byte the poll stacked, so a return
// that finds no frame to land on goes on with S as it stands after the pull.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t poll_exit(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xF959));
  // REP 3, LDA long 6, CPX # 2, BNE 2
  KIT_GO(kit_block(cpu, 0xF959, 13));
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, kit_rd16(cpu, 0x7FFFFA));
  kit_cmp8(cpu, cpu->X, 0x00);
  if (kit_taken(cpu, !cpu->Z)) goto bF993;
  // INC 2, CMP #16 3, BNE 2
  KIT_GO(kit_block(cpu, 0xF963, 7));
  cpu_store_a(cpu, kit_inc16(cpu, cpu->A));
  kit_cmp16(cpu, cpu->A, 0x0E4C);
  if (kit_taken(cpu, !cpu->Z)) goto bF993;
  // SEP 3, INC dp 5, LDA long 5, INC 2, STA long 5, CMP # 2, BNE 2
  KIT_GO(kit_block(cpu, 0xF969, 24));
  kit_sep(cpu, 0x20);
  {
    const uint32_t a = kit_ea_dp(cpu, 0xB8);
    kit_wr8(cpu, a, kit_inc8(cpu, kit_rd8(cpu, a)));
  }
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFFF));
  kit_lda8(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
  kit_wr8(cpu, 0x7FFFFF, (uint8_t)cpu->A);
  kit_cmp8(cpu, cpu->A, 0x3C);
  if (kit_taken(cpu, !cpu->Z)) goto bF987;
  // LDA long 5, CMP # 2, BEQ 2
  KIT_GO(kit_block(cpu, 0xF97A, 9));
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFF9));
  kit_cmp8(cpu, cpu->A, 0x11);
  if (kit_taken(cpu, cpu->Z)) goto bF987;
  // LDA # 2, STA abs 4
  KIT_GO(kit_block(cpu, 0xF982, 6));
  kit_lda8(cpu, 0x80);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2197), (uint8_t)cpu->A);
bF987:  // REP 3, LDA #16 3, STA long 6, LDA #16 3
  KIT_GO(kit_block(cpu, 0xF987, 15));
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0x0000);
  kit_wr16(cpu, 0x7FFFFC, cpu->A);
  kit_lda16(cpu, 0x0000);
bF993:  // STA long 6, PLP 4, RTL 6
  KIT_GO(kit_block(cpu, 0xF993, 16));
  kit_wr16(cpu, 0x7FFFFA, cpu->A);
  kit_plp(cpu);
  return kit_return(cpu, &f, 3, 0x81F998, true);
}
}  // namespace

uint32_t bank_81_F959_M0X1(CpuState* cpu) { return poll_exit(cpu, "bank_81_F959_M0X1"); }
uint32_t bank_81_F959_M1X1(CpuState* cpu) { return poll_exit(cpu, "bank_81_F959_M1X1"); }
