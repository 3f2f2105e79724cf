// $00:F266, the last set-up step of game mode $0C, the demonstration race: DP $7C = 7 and $154F = 1,
// the long call of $82:8BB4, the race's start bytes, $0936-$093D filled with $50 ... $C0, rider
// 0's entries, the BG3 registers, DP $75 = 1 (the handler runs from the next frame), the long call
// of $81:A0F4 and the call of $F3DD. The key's bank picks the callees' keys.
//
// With 16-bit index registers LDX #$A907 takes LDA #$C0's opcode, the bytes run on as CPY #$369D
// and ORA #$38 into the SBC at $F284, and the loop's DEX ends it at once. With a 16-bit
// accumulator LDA #$8507 takes STA $7C's opcode and the next instruction is JMP ($01A9,X), which
// the interpreter runs from its own address.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline void st8(CpuState* cpu, uint16_t a) { kit_wr8(cpu, kit_ea_abs(cpu, a), (uint8_t)cpu->A); }

#define QL_ROW(addr) (bank ? GEN_ROW_80_##addr : GEN_ROW_00_##addr)

uint32_t last_step_m1(CpuState* cpu, const char* name, uint32_t bank, bool x16) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xF266));
  // LDA # 2, STA dp 3, LDA # 2, STA abs 4, JSL 8
  KIT_GO(kit_block(cpu, 0xF266, 19));
  kit_lda8(cpu, 0x07);
  kit_wr8(cpu, dp(cpu, 0x7C), (uint8_t)cpu->A);
  kit_lda8(cpu, 0x01);
  st8(cpu, 0x154F);
  KIT_GO(kit_jsl(cpu, at | 0xF26F, 0x828BB4, GEN_ROW_82_8BB4));

  if (!x16) {
    // LDA # 2, STA dp 3, LDA # 2, STA abs 4, LDX # 2, LDA # 2
    KIT_GO(kit_block(cpu, 0xF273, 15));
    kit_lda8(cpu, 0x05);
    kit_wr8(cpu, dp(cpu, 0x54), (uint8_t)cpu->A);
    kit_lda8(cpu, 0xA0);
    st8(cpu, 0x0CD5);
    kit_ldx8(cpu, 0x07);
    kit_lda8(cpu, 0xC0);
    do {
      // STA abs,X 5, SEC 2, SBC # 2, DEX 2, BPL 2
      KIT_GO(kit_block(cpu, 0xF280, 13));
      kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), (uint8_t)cpu->A);
      cpu->C = 1;
      kit_sbc8(cpu, 0x10);
      kit_dex(cpu);
    } while (kit_taken(cpu, !cpu->N));
  } else {
    // LDA # 2, STA dp 3, LDA # 2, STA abs 4, LDX # 3, CPY # 3, ORA # 2
    KIT_GO(kit_block(cpu, 0xF273, 19));
    kit_lda8(cpu, 0x05);
    kit_wr8(cpu, dp(cpu, 0x54), (uint8_t)cpu->A);
    kit_lda8(cpu, 0xA0);
    st8(cpu, 0x0CD5);
    kit_ldx16(cpu, 0xA907);
    kit_cmp16(cpu, cpu->Y, 0x369D);
    kit_ora8(cpu, 0x38);
    for (;;) {
      KIT_GO(kit_block(cpu, 0xF284, 6));  // SBC # 2, DEX 2, BPL 2
      kit_sbc8(cpu, 0x10);
      kit_dex(cpu);
      if (!kit_taken(cpu, !cpu->N)) break;
      KIT_GO(kit_block(cpu, 0xF280, 7));  // STA abs,X 5, SEC 2
      kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0936, cpu->X), (uint8_t)cpu->A);
      cpu->C = 1;
    }
  }

  {
    // Eleven LDA # 2, thirteen STA abs 4, two STA dp 3, JSL 8
    KIT_GO(kit_block(cpu, 0xF289, 88));
    const struct {
      uint8_t value;
      uint16_t to[3];
    } stores[] = {{0x0E, {0x01F6}},         {0x08, {0x018E}}, {0x09, {0x0266}}, {0x38, {0x0196}},
                  {0x06, {0x01E6, 0x0236}}, {0x01, {0x019E, 0x01DE}}};
    for (const auto& s : stores) {
      kit_lda8(cpu, s.value);
      for (uint16_t a : s.to)
        if (a) st8(cpu, a);
    }
    kit_lda8(cpu, 0x01);
    st8(cpu, 0x08C4);
    kit_wr8(cpu, dp(cpu, 0x94), (uint8_t)cpu->A);
    kit_wr8(cpu, dp(cpu, 0x75), (uint8_t)cpu->A);
    kit_lda8(cpu, 0x01);
    st8(cpu, 0x1923);
    kit_lda8(cpu, 0x19);
    st8(cpu, 0x2109);
    kit_lda8(cpu, 0x01);
    st8(cpu, 0x210C);
    kit_lda8(cpu, 0x17);
    st8(cpu, 0x1905);
    KIT_GO(kit_jsl(cpu, at | 0xF2CA, 0x81A0F4, GEN_ROW_81_A0F4));
  }
  KIT_GO(kit_block(cpu, 0xF2CE, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, at | 0xF2CE, 0xF3DD, QL_ROW(F3DD)));
  KIT_GO(kit_block(cpu, 0xF2D1, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xF2D1);
}

// M0X0 and M0X1: LDA #$8507, then the interpreter from the JMP ($01A9,X), which this group's
// charge covers too (the interpreter charges it again when it runs it).
uint32_t last_step_m0(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xF266));
  KIT_GO(kit_block(cpu, 0xF266, 9));  // LDA # 3, JMP (abs,X) 6
  kit_lda16(cpu, 0x8507);
  return kit_jmp_ind_x(cpu, &f, 0xF269);
}
#undef QL_ROW
}  // namespace

uint32_t sub_80F266_M0X0(CpuState* cpu) { return last_step_m0(cpu, "sub_80F266_M0X0"); }
uint32_t sub_80F266_M0X1(CpuState* cpu) { return last_step_m0(cpu, "sub_80F266_M0X1"); }
uint32_t sub_80F266_M1X0(CpuState* cpu) { return last_step_m1(cpu, "sub_80F266_M1X0", 0x00, true); }
uint32_t sub_80F266_M1X1(CpuState* cpu) { return last_step_m1(cpu, "sub_80F266_M1X1", 0x00, false); }
uint32_t bank_80_F266_M1X1(CpuState* cpu) { return last_step_m1(cpu, "bank_80_F266_M1X1", 0x80, false); }
