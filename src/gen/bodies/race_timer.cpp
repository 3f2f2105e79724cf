// $00:C5B0 and its $80 twin: the race timer as a two-row tile record at $03CF-$03DD (minutes, a
// separator, the seconds' digits, a separator, the hundredths' digits; below them the same OR $10
// and $FF under the separators), then on to the record queue at $B2DE by a tail jump. The index
// width decides how much of $03B0 and of the doubled words the lookups use.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint16_t ld16_abs(CpuState* cpu, uint16_t a) { return kit_rd16(cpu, kit_ea_abs(cpu, a)); }
inline void st16_abs(CpuState* cpu, uint16_t a, uint16_t v) { kit_wr16(cpu, kit_ea_abs(cpu, a), v); }
inline void st8_abs(CpuState* cpu, uint16_t a, uint8_t v) { kit_wr8(cpu, kit_ea_abs(cpu, a), v); }

// LDA abs,X: with 8-bit index registers a page crossing costs its cycle as it happens; the
// 16-bit form has it in the block charge.
inline uint16_t ld16_abs_x(CpuState* cpu, uint16_t a, bool x8) {
  return kit_rd16(cpu, x8 ? kit_ea_abs_idx_read8(cpu, a, cpu->X) : kit_ea_abs_idx(cpu, a, cpu->X));
}

uint32_t race_timer(CpuState* cpu, const char* name, uint32_t bank, bool x8) {
  const RecompFunc* queue = bank ? GEN_ROW_80_B2DE : GEN_ROW_00_B2DE;
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xC5B0));
  // The whole routine is one block: no yield falls between the record's first and last store.
  KIT_GO(kit_block(cpu, 0xC5B0, x8 ? 149 : 153));
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0x03CF);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
  // The hundredths' digits from the frames.
  if (x8) kit_ldx8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x03B0)));
  else kit_ldx16(cpu, ld16_abs(cpu, 0x03B0));
  kit_lda16(cpu, ld16_abs_x(cpu, 0xC470, x8));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  kit_tax(cpu);
  kit_lda16(cpu, ld16_abs_x(cpu, 0xC4AC, x8));
  st16_abs(cpu, 0x03D5, cpu->A);
  // The seconds' digits.
  kit_lda16(cpu, ld16_abs(cpu, 0x03AF));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  kit_tax(cpu);
  kit_lda16(cpu, ld16_abs_x(cpu, 0xC4AC, x8));
  st16_abs(cpu, 0x03D2, cpu->A);
  // The minutes and the record's shape byte.
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x03AE)));
  st8_abs(cpu, 0x03D0, (uint8_t)cpu->A);
  kit_lda8(cpu, 0x27);
  st8_abs(cpu, 0x03CF, (uint8_t)cpu->A);
  // The separators and the lower row.
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, ld16_abs(cpu, 0x03D0));
  kit_and16(cpu, 0x00FF);
  kit_ora16(cpu, 0x4700);
  st16_abs(cpu, 0x03D0, cpu->A);
  kit_ora16(cpu, 0xFF10);
  st16_abs(cpu, 0x03D7, cpu->A);
  kit_lda16(cpu, ld16_abs(cpu, 0x03D2));
  kit_ora16(cpu, 0x1010);
  st16_abs(cpu, 0x03D9, cpu->A);
  kit_lda16(cpu, ld16_abs(cpu, 0x03D4));
  kit_and16(cpu, 0xFF00);
  kit_ora16(cpu, 0x0048);
  st16_abs(cpu, 0x03D4, cpu->A);
  kit_ora16(cpu, 0x10FF);
  st16_abs(cpu, 0x03DB, cpu->A);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs(cpu, 0x03D6)));
  kit_ora8(cpu, 0x10);
  st8_abs(cpu, 0x03DD, (uint8_t)cpu->A);
  // JMP $B2DE in the body's own widths (M is set here and X is as it came in), in the bank it
  // runs in.
  return kit_tail(cpu, &f, at | 0xC616, kit_pc(cpu, 0xB2DE), queue[x8 ? kVariantM1X1 : kVariantM1X0]);
}
}  // namespace

uint32_t sub_80C5B0_M1X0(CpuState* cpu) { return race_timer(cpu, "sub_80C5B0_M1X0", 0x00, false); }
uint32_t sub_80C5B0_M1X1(CpuState* cpu) { return race_timer(cpu, "sub_80C5B0_M1X1", 0x00, true); }
uint32_t bank_80_C5B0_M1X0(CpuState* cpu) { return race_timer(cpu, "bank_80_C5B0_M1X0", 0x80, false); }
uint32_t bank_80_C5B0_M1X1(CpuState* cpu) { return race_timer(cpu, "bank_80_C5B0_M1X1", 0x80, true); }
