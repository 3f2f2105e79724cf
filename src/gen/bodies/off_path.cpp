// Entries of bank $00 whose bytes the game never runs at these widths (a table word, a loop head
// taken with a 16-bit accumulator, the middle of a routine, the second byte of a long call): each
// body runs what its bytes decode to from the entry with the widths of its name, nothing more.
// Nothing generated calls them; only the entry table reaches them.
#include <utility>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }

// $00:8885, the word $2033 of a table and the two after it: AND ($20,S),Y; BIT $20,X; RTI, all with
// a 16-bit accumulator; the index width changes nothing.
uint32_t stack_relative_and_bit(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8885));
  KIT_GO(kit_block(cpu, 0x8885, 20));  // AND (sr,S),Y 8, BIT dp,X 5, RTI 7
  {
    const uint32_t at = kit_ea_sr_ind_y(cpu, 0x20);
    kit_and16(cpu, kit_rd16_sr_ind_y(cpu, at));  // N and Z of the 16-bit AND, A by the M flag
  }
  kit_bit16(cpu, kit_rd16(cpu, kit_ea_dpx(cpu, 0x20)));
  // RTI: the return address is skipped unread; the caller goes on as after a return.
  return kit_rti(cpu);
}

// $00:A009 with a 16-bit accumulator: the loop combining two masked copies of the word at
// $0850,X into $03D0,X, then three calls of $B2DE with their pointer and count arguments in the
// direct page. `x16`: the loop's reads are decoded with 16-bit index registers (their extra cycle
// in the charge), else 8-bit ones (one more cycle off the page).
uint32_t word_digits(CpuState* cpu, const char* name, bool x16) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xA009));
  auto read_0850 = [&] {
    return kit_rd16(cpu, x16 ? kit_ea_abs_idx(cpu, 0x0850, cpu->X) : kit_ea_abs_idx_read8(cpu, 0x0850, cpu->X));
  };
  do {
    // LDA abs,X 5 (+1 at X16), AND # 3, ASL A 2, STA dp 4, LDA abs,X, AND # 3, CLC 2, ADC dp 4,
    // STA abs,X 6, DEX 2, BPL 2
    KIT_GO(kit_block(cpu, 0xA009, x16 ? 40 : 38));
    kit_lda16(cpu, read_0850());
    kit_and16(cpu, 0x0A38);
    cpu_store_a(cpu, kit_asl16(cpu, cpu->A));
    kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
    kit_lda16(cpu, read_0850());
    kit_and16(cpu, 0x0A07);
    cpu->C = 0;
    kit_adc16(cpu, kit_rd16(cpu, dp(cpu, 0x00)));
    kit_wr16(cpu, kit_ea_abs_idx(cpu, 0x03D0, cpu->X), cpu->A);
    kit_dex(cpu);
  } while (kit_taken(cpu, !cpu->N));

  // LDA # 3, CMP long 6, LDA # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3, LDA # 2, STA dp 3, JSR 6
  KIT_GO(kit_block(cpu, 0xA021, 37));
  kit_lda16(cpu, 0x8D14);
  kit_cmp16(cpu, cpu->A, kit_rd16(cpu, 0x20C203));
  kit_lda16(cpu, 0x0871);
  kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
  kit_lda16(cpu, 0x03CF);
  kit_wr16(cpu, dp(cpu, 0x02), cpu->A);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, 0x07);
  kit_wr8(cpu, dp(cpu, 0x0F), (uint8_t)cpu->A);
  KIT_GO(kit_jsr(cpu, 0x00A038, 0xB2DE, GEN_ROW_00_B2DE));

  // The next two: a byte of the string first, then the arguments. LDA # 2, STA abs 4, REP 3,
  // LDA # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3, LDA # 2, STA dp 3, JSR 6
  static constexpr struct {
    uint16_t block, string;
    uint8_t first;
    uint16_t source;
    uint8_t count;
    uint32_t site;
  } kCalls[2] = {{0xA03B, 0x03D3, 0x14, 0x0875, 0x03, 0x00A052}, {0xA055, 0x03D7, 0x13, 0x0879, 0x0B, 0x00A06C}};
  for (const auto& c : kCalls) {
    KIT_GO(kit_block(cpu, c.block, 37));
    kit_lda8(cpu, c.first);
    kit_wr8(cpu, abs_(cpu, c.string), (uint8_t)cpu->A);
    kit_rep(cpu, 0x20);
    kit_lda16(cpu, c.source);
    kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
    kit_lda16(cpu, c.string);
    kit_wr16(cpu, dp(cpu, 0x02), cpu->A);
    kit_sep(cpu, 0x20);
    kit_lda8(cpu, c.count);
    kit_wr8(cpu, dp(cpu, 0x0F), (uint8_t)cpu->A);
    KIT_GO(kit_jsr(cpu, c.site, 0xB2DE, GEN_ROW_00_B2DE));
  }
  KIT_GO(kit_block(cpu, 0xA06F, 6));  // RTL 6
  return kit_return(cpu, &f, 3, 0x00A06F);
}

// $00:A09B, from the store of the weight 1000 to the end: the three multiplies and four adds of
// the weighted digit sum, then two decimal digits of each of the total's bytes $11 and $10 and a
// sixteen out of bit 0 of $12 spread over $0850-$0855. `m16`: the first store moves a word.
uint32_t digit_sum(CpuState* cpu, const char* name, bool m16) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xA09B));
  KIT_GO(kit_block(cpu, 0xA09B, m16 ? 15 : 14));  // STA dp 4 (3 at M1), SEP 3, JSL 8
  if (m16) kit_wr16(cpu, dp(cpu, 0x02), cpu->A);
  else kit_wr8(cpu, dp(cpu, 0x02), (uint8_t)cpu->A);
  kit_sep(cpu, 0x20);
  KIT_GO(kit_jsl(cpu, 0x00A09F, 0x80B98E, GEN_ROW_80_B98E));
  KIT_GO(kit_block(cpu, 0xA0A3, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, 0x00A0A3, 0xA113, GEN_ROW_00_A113));

  // The hundreds and the tens: the byte (a word read, its high byte masked off) times the
  // weight. REP 3, LDA long 6, AND # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3, JSL 8
  static constexpr struct {
    uint16_t block;
    uint16_t digit;
    uint16_t weight;
    uint16_t jsl, add;
  } kSteps[2] = {{0xA0A6, 0x5732, 100, 0xA0B8, 0xA0BC}, {0xA0BF, 0x5733, 10, 0xA0D1, 0xA0D5}};
  for (const auto& s : kSteps) {
    KIT_GO(kit_block(cpu, s.block, 34));
    kit_rep(cpu, 0x20);
    kit_lda16(cpu, kit_rd16(cpu, 0x110000u | s.digit));
    kit_and16(cpu, 0x00FF);
    kit_wr16(cpu, dp(cpu, 0x00), cpu->A);
    kit_lda16(cpu, s.weight);
    kit_wr16(cpu, dp(cpu, 0x02), cpu->A);
    kit_sep(cpu, 0x20);
    KIT_GO(kit_jsl(cpu, s.jsl, 0x80B98E, GEN_ROW_80_B98E));
    KIT_GO(kit_block(cpu, s.add, 6));  // JSR 6
    KIT_GO(kit_jsr(cpu, s.add, 0xA113, GEN_ROW_00_A113));
  }

  // The ones go into the product as they are: LDA long 5, STA dp 3, three STZ dp 3, JSR 6.
  KIT_GO(kit_block(cpu, 0xA0D8, 23));
  kit_lda8(cpu, kit_rd8(cpu, 0x115734));
  kit_wr8(cpu, dp(cpu, 0x04), (uint8_t)cpu->A);
  for (uint8_t off : {0x05, 0x06, 0x07}) kit_wr8(cpu, dp(cpu, off), 0x00);
  KIT_GO(kit_jsr(cpu, 0x00A0E4, 0xA113, GEN_ROW_00_A113));

  // LDA dp 3, ASL A 2 x4, AND # 2, STA abs 4; LDA dp 3, LSR A 2 x4, STA abs 4; LDA dp 3, AND # 2,
  // STA abs 4; the same for $10; RTL 6
  KIT_GO(kit_block(cpu, 0xA0E7, 71));
  auto lda_dp = [&](uint8_t off) { kit_lda8(cpu, kit_rd8(cpu, dp(cpu, off))); };
  auto sta = [&](uint16_t a) { kit_wr8(cpu, abs_(cpu, a), (uint8_t)cpu->A); };
  lda_dp(0x12);
  for (int i = 0; i < 4; ++i) cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_and8(cpu, 0x1E);
  sta(0x0855);
  for (const auto& d : {std::pair<uint8_t, uint16_t>{0x11, 0x0850}, {0x10, 0x0852}}) {
    lda_dp(d.first);
    for (int i = 0; i < 4; ++i) cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
    sta(d.second);
    lda_dp(d.first);
    kit_and8(cpu, 0x0F);
    sta((uint16_t)(d.second + 1));
  }
  return kit_return(cpu, &f, 3, 0x00A112);
}
}  // namespace

uint32_t bank_00_8885_M0X0(CpuState* cpu) { return stack_relative_and_bit(cpu, "bank_00_8885_M0X0"); }
uint32_t bank_00_8885_M0X1(CpuState* cpu) { return stack_relative_and_bit(cpu, "bank_00_8885_M0X1"); }
uint32_t bank_00_A009_M0X0(CpuState* cpu) { return word_digits(cpu, "bank_00_A009_M0X0", true); }
uint32_t bank_00_A009_M0X1(CpuState* cpu) { return word_digits(cpu, "bank_00_A009_M0X1", false); }
uint32_t bank_00_A09B_M0X1(CpuState* cpu) { return digit_sum(cpu, "bank_00_A09B_M0X1", true); }
uint32_t bank_00_A09B_M1X0(CpuState* cpu) { return digit_sum(cpu, "bank_00_A09B_M1X0", false); }

// $00:C8BD, the operand of the game's JSL $82:862C at $C8BC read as code with an 8-bit
// accumulator and 16-bit index registers: BIT $8286; PLY (the caller's return address); TYA;
// $05 unless the pulled word was 0; + $24; the same long call; CPX #$D000; then a COP, which the
// interpreter runs with what follows.
uint32_t bank_00_C8BD_M1X0(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_C8BD_M1X0", 0xC8BD));
  KIT_GO(kit_block(cpu, 0xC8BD, 13));  // BIT abs 4, PLY 5, TYA 2, BEQ 2
  kit_bit8(cpu, kit_rd8(cpu, abs_(cpu, 0x8286)));
  cpu->Y = kit_pull16(cpu);  // a pull keeps the decoded width's value as it is
  kit_nz16(cpu, cpu->Y);
  kit_tya(cpu);
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xC8C4, 2));  // LDA # 2
    kit_lda8(cpu, 0x05);
  }
  KIT_GO(kit_block(cpu, 0xC8C6, 12));  // CLC 2, ADC # 2, JSL 8
  cpu->C = 0;
  kit_adc8(cpu, 0x24);
  KIT_GO(kit_jsl(cpu, 0x00C8C9, 0x82862C, GEN_ROW_82_862C));
  // CPX # 3 and the decoded run after it, which the interpreter runs: COP 8, ORA (dp,X) 6,
  // CPY # 3, ORA sr,S 4, BRL 4.
  KIT_GO(kit_block(cpu, 0xC8CD, 28));
  kit_cmp16(cpu, cpu->X, 0xD000);
  return kit_hand_over(cpu, &f, 0x00C8D0);
}
