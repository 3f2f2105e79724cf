// $00:8F69 and its twin $80:8F69, the first set-up step of game modes $00 and $01: the long call of $82:8E8E (the data
// block's check), then $0CD3-$0CF2 and $007A-$0085 cleared from the top down, DP $7C and $007B
// cleared once more, DP $79 and $7E set to 1, A = $0F. The callee's only exit is SEP #$30, RTL,
// so everything after the call is one 8-bit translation whatever the entry widths; the four
// bodies differ only in their names and the callee variant the flags pick.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }

uint32_t mode_start(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8F69));
  KIT_GO(kit_block(cpu, 0x8F69, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, at | 0x8F69, 0x828E8E, GEN_ROW_82_8E8E));

  KIT_GO(kit_block(cpu, 0x8F6D, 4));  // LDY # 2, LDA # 2
  kit_ldy8(cpu, 0x1F);
  kit_lda8(cpu, 0x00);
  do {
    KIT_GO(kit_block(cpu, 0x8F71, 9));  // STA abs,Y 5, DEY 2, BPL 2
    kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0CD3, cpu->Y), (uint8_t)cpu->A);
    kit_dey(cpu);
  } while (kit_taken(cpu, !cpu->N));

  KIT_GO(kit_block(cpu, 0x8F77, 2));  // LDY # 2
  kit_ldy8(cpu, 0x0B);
  do {
    KIT_GO(kit_block(cpu, 0x8F79, 9));  // STA abs,Y 5, DEY 2, BPL 2
    kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x007A, cpu->Y), (uint8_t)cpu->A);
    kit_dey(cpu);
  } while (kit_taken(cpu, !cpu->N));

  // STA dp 3, STA abs 4, LDA # 2, STA dp 3, STA dp 3, LDA # 2 (replaced at once), LDA # 2, RTS 6
  KIT_GO(kit_block(cpu, 0x8F7F, 25));
  kit_wr8(cpu, dp(cpu, 0x7C), (uint8_t)cpu->A);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x007B), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x01);
  kit_wr8(cpu, dp(cpu, 0x79), (uint8_t)cpu->A);
  kit_wr8(cpu, dp(cpu, 0x7E), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x80);
  kit_lda8(cpu, 0x0F);
  return kit_return(cpu, &f, 2, at | 0x8F8E);
}
}  // namespace

uint32_t sub_808F69_M0X0(CpuState* cpu) { return mode_start(cpu, "sub_808F69_M0X0", 0x00); }
uint32_t sub_808F69_M0X1(CpuState* cpu) { return mode_start(cpu, "sub_808F69_M0X1", 0x00); }
uint32_t sub_808F69_M1X0(CpuState* cpu) { return mode_start(cpu, "sub_808F69_M1X0", 0x00); }
uint32_t sub_808F69_M1X1(CpuState* cpu) { return mode_start(cpu, "sub_808F69_M1X1", 0x00); }
uint32_t bank_80_8F69_M1X1(CpuState* cpu) { return mode_start(cpu, "bank_80_8F69_M1X1", 0x80); }
