// $01:86BD: a lone RTS, in the three width states the game reaches it with. Entered by a JSR it
// is the ordinary return; the game's one caller names it with a JSL, so the RTS pulls two of the
// three bytes and goes on at the return address in the current bank, leaving the caller's bank
// byte on the stack (the return check's jump with S = entry S + 2).
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t lone_rts(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x86BD));
  KIT_GO(kit_block(cpu, 0x86BD, 6));  // RTS 6
  return kit_return(cpu, &f, 2, 0x0186BD);
}
}  // namespace

uint32_t bank_01_86BD_M0X0(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M0X0"); }
uint32_t bank_01_86BD_M0X1(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M0X1"); }
uint32_t bank_01_86BD_M1X0(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M1X0"); }

// $01:A18B and its twin $81:A18B, the course load's last part, entered by a jump from the
// expansion with an 8-bit accumulator, 16-bit index registers, DB $7F and the caller's DB on
// the stack. On a course of kind 3 (direct page $76) it walks a random count of cells from
// $7F:4000, starting again at cell 1 after a separator ($09) and going on to the first cell
// holding $80, and writes $8B or $8C there; then 8-bit index registers, DB pulled, RTL. The
// three random bytes come from $81:A304 whichever bank the body runs in.
namespace {
uint32_t course_post(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xA18B));

  // LDA dp 3, CMP # 2, BNE 2
  KIT_GO(kit_block(cpu, 0xA18B, 7));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_dp(cpu, 0x76)));
  kit_cmp8(cpu, cpu->A, 0x03);
  if (kit_taken(cpu, !cpu->Z)) goto bA1C4;

  KIT_GO(kit_block(cpu, 0xA191, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, k | 0xA191, 0x81A304, GEN_ROW_81_A304));
  KIT_GO(kit_block(cpu, 0xA195, 13));  // AND # 2, XBA 3, JSL 8
  kit_and8(cpu, 0x03);
  kit_xba(cpu);
  KIT_GO(kit_jsl(cpu, k | 0xA198, 0x81A304, GEN_ROW_81_A304));
  KIT_GO(kit_block(cpu, 0xA19C, 5));  // TAY 2, LDX # 3
  kit_tay(cpu);
  kit_ldx16(cpu, 0x0000);

bA1A0:  // the walk: LDA long,X 5, CMP # 2, BNE 2
  KIT_GO(kit_block(cpu, 0xA1A0, 9));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x7F4000)));
  kit_cmp8(cpu, cpu->A, 0x09);
  if (kit_taken(cpu, !cpu->Z)) goto bA1AB;
  KIT_GO(kit_block(cpu, 0xA1A8, 3));  // a separator: LDX # 3
  kit_ldx16(cpu, 0x0000);
bA1AB:  // INX 2, DEY 2, BNE 2
  KIT_GO(kit_block(cpu, 0xA1AB, 6));
  kit_inx(cpu);
  kit_dey(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto bA1A0;
  KIT_GO(kit_block(cpu, 0xA1AF, 4));  // CMP # 2, BEQ 2
  kit_cmp8(cpu, cpu->A, 0x80);
  if (kit_taken(cpu, cpu->Z)) goto bA1B7;
  KIT_GO(kit_block(cpu, 0xA1B3, 7));  // one cell more: INX 2, INY 2, BRA 3
  kit_inx(cpu);
  kit_iny(cpu);
  goto bA1A0;

bA1B7:
  KIT_GO(kit_block(cpu, 0xA1B7, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, k | 0xA1B7, 0x81A304, GEN_ROW_81_A304));
  KIT_GO(kit_block(cpu, 0xA1BB, 11));  // AND # 2, CLC 2, ADC # 2, STA long,X 5
  kit_and8(cpu, 0x01);
  cpu->C = 0;
  kit_adc8(cpu, 0x8B);
  kit_wr8(cpu, kit_ea_long_x(cpu, 0x7F3FFF), (uint8_t)cpu->A);

bA1C4:  // SEP 3, PLB 4, RTL 6
  KIT_GO(kit_block(cpu, 0xA1C4, 13));
  kit_sep(cpu, 0x10);
  kit_plb(cpu);
  return kit_return(cpu, &f, 3, k | 0xA1C7, true);
}
}  // namespace

uint32_t CourseLoadPost_M1X0(CpuState* cpu) { return course_post(cpu, "CourseLoadPost_M1X0", 0x01); }
uint32_t bank_81_A18B_M1X0(CpuState* cpu) { return course_post(cpu, "bank_81_A18B_M1X0", 0x81); }

// $01:A0F4 and its twin $81:A0F4, the course load's head. Its first instruction makes A and the
// index registers 16-bit whatever the caller's widths, so one code serves every name. A course
// present (word at $7F:4000) and kept (dp $7D) returns at once with 8-bit registers; otherwise
// the 4 KiB buffer is cleared, X takes the course's table offset ($0010 for the extra course at
// $0CD7, else twice (4 x the set word at $81:800C + dp $7C)) and the routine runs on into the
// expansion at $A130 with the head's frame handed on. Where the expansion's row has no function
// for 16-bit registers the interpreter runs the game's own expansion from there.
namespace {
uint32_t course_head(CpuState* cpu, const char* name, uint32_t bank, const RecompFunc* expansion) {
  const uint32_t k = bank << 16;
  const RecompFunc expand = expansion ? expansion[kVariantM0X0] : nullptr;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xA0F4));

  // REP 3, LDA long 6, BEQ 2
  KIT_GO(kit_block(cpu, 0xA0F4, 11));
  kit_rep(cpu, 0x30);
  kit_lda16(cpu, kit_rd16(cpu, 0x7F4000));
  if (kit_taken(cpu, cpu->Z)) goto bA106;
  // LDA dp 4, AND # 3, BEQ 2
  KIT_GO(kit_block(cpu, 0xA0FC, 9));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x7D)));
  kit_and16(cpu, 0x00FF);
  if (kit_taken(cpu, cpu->Z)) goto bA106;
  // The course is kept: SEP 3, RTL 6
  KIT_GO(kit_block(cpu, 0xA103, 9));
  kit_sep(cpu, 0x30);
  return kit_return(cpu, &f, 3, k | 0xA105);

bA106:  // LDX # 3, LDA # 3
  KIT_GO(kit_block(cpu, 0xA106, 6));
  kit_ldx16(cpu, 0x0FFE);
  kit_lda16(cpu, 0x0000);
bA10C:  // STA long,X 6, DEX 2, DEX 2, BPL 2: 2,048 words from $7F:4FFE down
  KIT_GO(kit_block(cpu, 0xA10C, 12));
  kit_wr16(cpu, kit_ea_long_x(cpu, 0x7F4000), cpu->A);
  kit_dex(cpu);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) goto bA10C;
  // LDA abs 5, BEQ 2
  KIT_GO(kit_block(cpu, 0xA114, 7));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x0CD7)));
  if (kit_taken(cpu, cpu->Z)) goto bA11E;
  // The extra course: LDX # 3, BRA 3
  KIT_GO(kit_block(cpu, 0xA119, 6));
  kit_ldx16(cpu, 0x0010);
  return kit_tail(cpu, &f, k | 0xA11C, k | 0xA130, expand);

bA11E:  // LDA dp 4, AND # 3, STA dp 4, LDA long 6, ASL 2, ASL 2, CLC 2, ADC dp 4, ASL 2, TAX 2
  KIT_GO(kit_block(cpu, 0xA11E, 31));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x7C)));
  kit_and16(cpu, 0x00FF);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, 0x81800C));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  cpu->C = 0;
  kit_adc16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x00)));
  cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
  kit_tax(cpu);
  return kit_tail(cpu, &f, k | 0xA130, k | 0xA130, expand);
}
}  // namespace

uint32_t sub_81A0F4_M1X1(CpuState* cpu) { return course_head(cpu, "sub_81A0F4_M1X1", 0x01, GEN_ROW_01_A130); }
uint32_t bank_81_A0F4_M1X0(CpuState* cpu) { return course_head(cpu, "bank_81_A0F4_M1X0", 0x81, GEN_ROW_81_A130); }
uint32_t bank_81_A0F4_M1X1(CpuState* cpu) { return course_head(cpu, "bank_81_A0F4_M1X1", 0x81, GEN_ROW_81_A130); }
