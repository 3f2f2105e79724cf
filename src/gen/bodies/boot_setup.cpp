// $82:805F and its twin $02:805F: the boot set-up, entered once from the reset code with 8-bit A
// and index registers. Blanks the screen, clears work RAM by DMA in three ranges, sets the video
// transfer list's position word, programs the picture registers through a direct page moved to
// $2100 (with their shadow copies written right after three of them), clears and sets the
// shadow block at $1907-$1914, turns HDMA off and sets up HDMA channels 6 and 7.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t boot_setup(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x805F));
  // The forced blank through its row: the program's wrappers hand it to the hand-written one.
  KIT_GO(kit_block(cpu, 0x805F, 8));  // JSL
  KIT_GO(kit_jsl(cpu, k | 0x805F, 0x828180, kit_bound_row(0x828180)));

  // The three fills, through the fill's row: byte count to dp $00, start address in A, bank in Y.
  KIT_GO(kit_block(cpu, 0x8063, 23));  // REP 3, LDA # 3, STA dp 4, LDA # 3, LDY # 2, JSL 8
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0xE000);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, 0x2000);
  kit_ldy8(cpu, 0x7E);
  KIT_GO(kit_jsl(cpu, k | 0x806F, 0x828232, kit_bound_row(0x828232)));

  KIT_GO(kit_block(cpu, 0x8073, 20));  // LDA # 3, STA dp 4, LDA # 3, LDY # 2, JSL 8
  kit_lda16(cpu, 0xFFE0);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, 0x0000);
  kit_ldy8(cpu, 0x7F);
  KIT_GO(kit_jsl(cpu, k | 0x807D, 0x828232, kit_bound_row(0x828232)));

  KIT_GO(kit_block(cpu, 0x8081, 20));
  kit_lda16(cpu, 0x1E80);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, 0x0000);
  kit_ldy8(cpu, 0x00);
  KIT_GO(kit_jsl(cpu, k | 0x808B, 0x828232, kit_bound_row(0x828232)));

  // The register set-up: REP 3, LDA # 3, STA long 6, PHD 4, LDA # 3, TCD 2, SEP 3 (24); the
  // direct-page part, 20 stores of 3, 3 absolute shadow stores of 4 and 9 LDA # of 2 (90); the
  // shadow block, 15 absolute stores of 4 and 3 LDA # of 2 (66); the JSL 8. 188 in all.
  KIT_GO(kit_block(cpu, 0x808F, 188));
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0x0002);
  kit_wr16(cpu, 0x7F0000, cpu->A);
  kit_push16(cpu, cpu->D);
  kit_lda16(cpu, 0x2100);
  kit_tcd(cpu);
  kit_sep(cpu, 0x20);
  // With D = $2100 (its low byte 0) the direct-page stores reach $21xx in bank $00.
  auto lda = [cpu](uint8_t v) { kit_lda8(cpu, v); };
  auto sta = [cpu](uint8_t off) { kit_wr8(cpu, kit_ea_dp(cpu, off), (uint8_t)cpu->A); };
  auto stz = [cpu](uint8_t off) { kit_wr8(cpu, kit_ea_dp(cpu, off), 0); };
  auto sta_abs = [cpu](uint16_t a) { kit_wr8(cpu, kit_ea_abs(cpu, a), (uint8_t)cpu->A); };
  auto stz_abs = [cpu](uint16_t a) { kit_wr8(cpu, kit_ea_abs(cpu, a), 0); };
  lda(0x01), sta(0x01);
  lda(0x09), sta(0x05), sta_abs(0x1904);
  stz(0x06);
  lda(0x01), sta(0x07), sta_abs(0x1900);
  lda(0x09), sta(0x08);
  stz(0x0A);
  lda(0x19), sta(0x09);
  lda(0x44), sta(0x0B);
  lda(0x01), sta(0x0C);
  lda(0x16), sta(0x2C), sta_abs(0x1905);
  for (uint8_t off : {0x2D, 0x2E, 0x2F, 0x23, 0x24, 0x25, 0x30, 0x31}) stz(off);
  lda(0xE0), sta(0x32);
  stz(0x33);
  for (uint16_t a : {0x1907, 0x1908, 0x1909, 0x190A, 0x190B, 0x190C, 0x190D, 0x190F, 0x1910, 0x1911}) stz_abs(a);
  lda(0x20), sta_abs(0x1912);
  lda(0x40), sta_abs(0x1913);
  lda(0x80), sta_abs(0x1914);
  stz_abs(0x420C);
  stz_abs(0x190F);
  KIT_GO(kit_jsl(cpu, k | 0x8115, 0x82811D, GEN_ROW_82_811D));

  KIT_GO(kit_block(cpu, 0x8119, 14));  // PLD 5, SEP 3, RTL 6
  kit_pld(cpu);
  kit_sep(cpu, 0x20);
  return kit_return(cpu, &f, 3, k | 0x811C);
}
}  // namespace

uint32_t bank_82_805F_M1X1(CpuState* cpu) { return boot_setup(cpu, "bank_82_805F_M1X1", 0x82); }
uint32_t sub_82805F_M1X1(CpuState* cpu) { return boot_setup(cpu, "sub_82805F_M1X1", 0x02); }
