// $82:8593 and its twin $02:8593: one of the seven sound programs sent to the sound unit through
// the four ports, in the boot program's protocol. X picks the set from the three 7-byte tables at
// $82:857E (low), $8585 (high) and $858C (bank); a set is blocks of length, sound-RAM address and
// data, ended by a block of length 0 whose address is where the program starts.
//
// The waits keep no bound, as the game's: the frame watchdog ends a silent unit. Inside a
// scheduler slice the body yields at its entry, so that the interpreter, not a native wait,
// holds the slice.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint8_t port8(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, kit_ea_abs(cpu, a)); }

// [$00],Y at the decoded width.
inline uint32_t set_byte(CpuState* cpu) { return kit_ea_dp_ind_long_y(cpu, 0x00); }

uint32_t upload(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8593, true));

  // LDA # 2, STA abs 4, three LDA long,X 5 and STA dp 3, STZ abs 4, PHB 3, LDA # 2, PHA 3,
  // PLB 4, PHP 3, REP 3, LDY # 3, LDA # 3
  KIT_GO(kit_block(cpu, 0x8593, 58));
  kit_lda8(cpu, 0xFF);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2140), (uint8_t)cpu->A);
  for (uint8_t i = 0; i < 3; ++i) {
    kit_lda8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x82857E + 7u * i)));
    kit_wr8(cpu, kit_ea_dp(cpu, i), (uint8_t)cpu->A);
  }
  kit_wr8(cpu, kit_ea_abs(cpu, 0x1978), 0);
  kit_push8(cpu, cpu->DB);
  kit_lda8(cpu, 0x00);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_plb(cpu);
  kit_php(cpu);
  kit_rep(cpu, 0x30);
  kit_ldy16(cpu, 0x0000);
  kit_lda16(cpu, 0xBBAA);

b85BB:  // the ready signature: CMP abs 5, BNE 2
  KIT_GO(kit_block(cpu, 0x85BB, 7));
  kit_cmp16(cpu, cpu->A, kit_rd16(cpu, kit_ea_abs(cpu, 0x2140)));
  if (kit_taken(cpu, !cpu->Z)) goto b85BB;

  KIT_GO(kit_block(cpu, 0x85C0, 8));  // SEP 3, LDA # 2, BRA 3
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, 0xCC);
  goto b85F6;

b85C6:  // a block's first byte as index 0: LDA [dp],Y 6, INY 2, XBA 3, LDA # 2, BRA 3
  KIT_GO(kit_block(cpu, 0x85C6, 16));
  kit_lda8(cpu, kit_rd8(cpu, set_byte(cpu)));
  kit_iny(cpu);
  kit_xba(cpu);
  kit_lda8(cpu, 0x00);
  goto b85E3;

b85CE:  // the next byte: XBA 3, LDA [dp],Y 6, INY 2, CPY # 3, BNE 2
  KIT_GO(kit_block(cpu, 0x85CE, 16));
  kit_xba(cpu);
  kit_lda8(cpu, kit_rd8(cpu, set_byte(cpu)));
  kit_iny(cpu);
  kit_cmp16(cpu, cpu->Y, 0x8000);
  if (kit_taken(cpu, !cpu->Z)) goto b85DC;
  KIT_GO(kit_block(cpu, 0x85D7, 8));  // the next bank: LDY # 3, INC dp 5
  kit_ldy16(cpu, 0x0000);
  {
    const uint32_t a = kit_ea_dp(cpu, 0x02);
    kit_wr8(cpu, a, kit_inc8(cpu, kit_rd8(cpu, a)));
  }
b85DC:
  KIT_GO(kit_block(cpu, 0x85DC, 3));  // XBA 3
  kit_xba(cpu);
b85DD:  // the previous index echoed: CMP abs 4, BNE 2
  KIT_GO(kit_block(cpu, 0x85DD, 6));
  kit_cmp8(cpu, cpu->A, port8(cpu, 0x2140));
  if (kit_taken(cpu, !cpu->Z)) goto b85DD;
  KIT_GO(kit_block(cpu, 0x85E2, 2));  // INC A 2
  cpu_store_a(cpu, kit_inc8(cpu, (uint8_t)cpu->A));
b85E3:  // byte and index out together: REP 3, STA abs 5, SEP 3, DEX 2, BNE 2
  KIT_GO(kit_block(cpu, 0x85E3, 15));
  kit_rep(cpu, 0x20);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x2140), cpu->A);
  kit_sep(cpu, 0x20);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto b85CE;
b85ED:  // the last index echoed: CMP abs 4, BNE 2
  KIT_GO(kit_block(cpu, 0x85ED, 6));
  kit_cmp8(cpu, cpu->A, port8(cpu, 0x2140));
  if (kit_taken(cpu, !cpu->Z)) goto b85ED;
b85F2:  // the next kick, never 0: ADC # 2, BEQ 2
  KIT_GO(kit_block(cpu, 0x85F2, 4));
  kit_adc8(cpu, 0x03);
  if (kit_taken(cpu, cpu->Z)) goto b85F2;

b85F6:
  // A block header: PHA 3, REP 3, LDA [dp],Y 7, INY 2 x2, TAX 2, LDA [dp],Y 7, INY 2 x2,
  // STA abs 5, SEP 3, CPX # 3, LDA # 2, ROL 2, STA abs 4, ADC # 2, PLA 4, STA abs 4
  KIT_GO(kit_block(cpu, 0x85F6, 59));
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, kit_rd16(cpu, set_byte(cpu)));
  kit_iny(cpu);
  kit_iny(cpu);
  kit_tax(cpu);
  kit_lda16(cpu, kit_rd16(cpu, set_byte(cpu)));
  kit_iny(cpu);
  kit_iny(cpu);
  kit_wr16(cpu, kit_ea_abs(cpu, 0x2142), cpu->A);
  kit_sep(cpu, 0x20);
  kit_cmp16(cpu, cpu->X, 0x0001);
  kit_lda8(cpu, 0x00);
  cpu_store_a(cpu, kit_rol8(cpu, (uint8_t)cpu->A));
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2141), (uint8_t)cpu->A);
  kit_adc8(cpu, 0x7F);
  kit_pla8(cpu);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x2140), (uint8_t)cpu->A);
b8616:  // the kick echoed: CMP abs 4, BNE 2
  KIT_GO(kit_block(cpu, 0x8616, 6));
  kit_cmp8(cpu, cpu->A, port8(cpu, 0x2140));
  if (kit_taken(cpu, !cpu->Z)) goto b8616;
  KIT_GO(kit_block(cpu, 0x861B, 2));  // BVS 2
  if (kit_taken(cpu, cpu->V == 1)) goto b85C6;

  // The start address is out: STZ abs 4 x4, PLP 4, PLB 4, RTL 6
  KIT_GO(kit_block(cpu, 0x861D, 30));
  for (uint16_t p : {0x2140, 0x2141, 0x2142, 0x2143}) kit_wr8(cpu, kit_ea_abs(cpu, p), 0);
  kit_plp(cpu);
  kit_plb(cpu);
  return kit_return(cpu, &f, 3, k | 0x862B);
}

// The same bytes with a 16-bit accumulator: LDA #$8DFF 3, RTI 7.
uint32_t upload_wide(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8593));
  KIT_GO(kit_block(cpu, 0x8593, 10));
  kit_lda16(cpu, 0x8DFF);
  return kit_rti(cpu);
}
}  // namespace

uint32_t bank_82_8593_M1X1(CpuState* cpu) { return upload(cpu, "bank_82_8593_M1X1", 0x82); }
uint32_t sub_828593_M1X1(CpuState* cpu) { return upload(cpu, "sub_828593_M1X1", 0x02); }
uint32_t bank_82_8593_M0X1(CpuState* cpu) { return upload_wide(cpu, "bank_82_8593_M0X1"); }
