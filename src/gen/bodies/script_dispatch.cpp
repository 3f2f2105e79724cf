// $00:F850 and its twin $80:F850: the script command dispatcher. The command number in A
// selects a handler address from the word table at $F6DF; the address goes to direct page
// $00/$01 and JMP ($0000) follows it. The handler ends with its own RTS, straight back to the
// dispatcher's caller, so the jump is a tail jump. One block at every width.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// The 26 distinct handlers of the table (entries 4 and 25 share $F940), listed once; each
// comes with its key's row in the bank the dispatcher runs in: a filled slot is entered, an
// empty one runs in the interpreter, the frame still held.
#define QL_TARGET(bank, addr) {0x##addr, GEN_ROW_##bank##_##addr}
#define QL_HANDLERS(bank) \
  QL_TARGET(bank, FC53), QL_TARGET(bank, FB53), QL_TARGET(bank, F95B), QL_TARGET(bank, F969), \
  QL_TARGET(bank, F940), QL_TARGET(bank, F952), QL_TARGET(bank, FC03), QL_TARGET(bank, F90C), \
  QL_TARGET(bank, FDDE), QL_TARGET(bank, F9A5), QL_TARGET(bank, F9D0), QL_TARGET(bank, FB9A), \
  QL_TARGET(bank, FBAE), QL_TARGET(bank, FC35), QL_TARGET(bank, F9F5), QL_TARGET(bank, F9FE), \
  QL_TARGET(bank, FBA9), QL_TARGET(bank, FA0E), QL_TARGET(bank, FB25), QL_TARGET(bank, FB58), \
  QL_TARGET(bank, FBA4), QL_TARGET(bank, FC41), QL_TARGET(bank, FB60), QL_TARGET(bank, FA40), \
  QL_TARGET(bank, FAB7), QL_TARGET(bank, F97A)
const KitJumpTarget kHandlers00[26] = {QL_HANDLERS(00)};
const KitJumpTarget kHandlers80[26] = {QL_HANDLERS(80)};
#undef QL_HANDLERS
#undef QL_TARGET

// M: 16-bit accumulator; X: 16-bit index registers (the decoded widths).
template <bool M16, bool X16>
uint32_t script_dispatch(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xF850));
  // ASL A 2, TAY 2, LDA abs,Y 4, STA dp 3, LDA abs,Y 4, STA dp 3, JMP (abs) 5; a 16-bit
  // accumulator adds one to each load and store, 16-bit index registers one to each load.
  KIT_GO(kit_block(cpu, 0xF850, 23 + (M16 ? 4 : 0) + (X16 ? 2 : 0)));
  if (M16) cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  else cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_tay(cpu);
  for (uint16_t k = 0; k < 2; ++k) {
    const uint16_t base = (uint16_t)(0xF6DF + k);
    const uint32_t from = X16 ? kit_ea_abs_idx(cpu, base, cpu->Y) : kit_ea_abs_idx_read8(cpu, base, cpu->Y);
    if (M16) {
      kit_lda16(cpu, kit_rd16(cpu, from));
      kit_wr16(cpu, kit_ea_dp(cpu, (uint8_t)k), cpu->A);
    } else {
      kit_lda8(cpu, kit_rd8(cpu, from));
      kit_wr8(cpu, kit_ea_dp(cpu, (uint8_t)k), (uint8_t)cpu->A);
    }
  }
  return kit_jmp_ind(cpu, &f, bank << 16 | 0xF85C, 0x0000, bank ? kHandlers80 : kHandlers00, 26);
}
}  // namespace

uint32_t sub_80F850_M0X0(CpuState* cpu) { return script_dispatch<true, true>(cpu, "sub_80F850_M0X0", 0x00); }
uint32_t sub_80F850_M0X1(CpuState* cpu) { return script_dispatch<true, false>(cpu, "sub_80F850_M0X1", 0x00); }
uint32_t sub_80F850_M1X0(CpuState* cpu) { return script_dispatch<false, true>(cpu, "sub_80F850_M1X0", 0x00); }
uint32_t sub_80F850_M1X1(CpuState* cpu) { return script_dispatch<false, false>(cpu, "sub_80F850_M1X1", 0x00); }
uint32_t bank_80_F850_M1X1(CpuState* cpu) { return script_dispatch<false, false>(cpu, "bank_80_F850_M1X1", 0x80); }
