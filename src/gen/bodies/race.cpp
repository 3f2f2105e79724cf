// $00:A9C1, the handler of game mode 3, the race: a sequencer of some forty calls in a fixed
// order that decides four things itself, from $0CD7 (the controller byte copied to rider 0),
// DP $84 (race over, tested twice), DP $7D (the field of rivals) and DP $AC (a finished lap).
// The key's bank picks the callees' keys.
//
// The 16-bit accumulator decoding loads and stores whole words at the five tests and the copy,
// one cycle more each. With 16-bit index registers the bytes at $A9C4 decode as LDX #$2007 (the
// JSR's opcode as its high byte) and EOR [$C0],Y, so the rider loop starts at $A9C9 and counts
// down from $2007.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
enum class Decoding { kM1X1, kM0X1, kM1X0 };

struct Step {
  uint16_t site;
  uint32_t target;  // bank:address for a JSL, the address for a JSR
  const RecompFunc* row;
  bool jsl;
};

#define QL_ROW(addr) (bank ? GEN_ROW_80_##addr : GEN_ROW_00_##addr)

uint32_t race(CpuState* cpu, const char* name, uint32_t bank, Decoding dec) {
  const uint32_t at = bank << 16;
  const bool wide = dec == Decoding::kM0X1;
  // The steps of a frame, in the handler's order.
  const Step sweep[] = {{0xA9D9, 0xBB3A, QL_ROW(BB3A), false},
                        {0xA9DC, 0xF786, QL_ROW(F786), false},
                        {0xA9DF, 0xFBF5, QL_ROW(FBF5), false}};
  const Step over[] = {{0xA9E6, 0xAB59, QL_ROW(AB59), false}, {0xA9E9, 0xC57E, QL_ROW(C57E), false}};
  const Step rivals[] = {{0xA9F6, 0xBD4F, QL_ROW(BD4F), false},
                         {0xA9F9, 0xCF32, QL_ROW(CF32), false},
                         {0xA9FC, 0xBF03, QL_ROW(BF03), false}};
  const Step racing[] = {{0xA9FF, 0xC3E1, QL_ROW(C3E1), false},
                         {0xAA02, 0xFE3A, QL_ROW(FE3A), false},
                         {0xAA05, 0xC776, QL_ROW(C776), false}};
  const Step riders[] = {
      {0xAA08, 0xC1F3, QL_ROW(C1F3), false},    {0xAA0B, 0xABC7, QL_ROW(ABC7), false},
      {0xAA0E, 0xFC5F, QL_ROW(FC5F), false},    {0xAA11, 0xF92F, QL_ROW(F92F), false},
      {0xAA14, 0xFD7E, QL_ROW(FD7E), false},    {0xAA17, 0x818A4D, GEN_ROW_81_8A4D, true},
      {0xAA1B, 0xAB46, QL_ROW(AB46), false},    {0xAA1E, 0xCA93, QL_ROW(CA93), false},
      {0xAA21, 0xCE5D, QL_ROW(CE5D), false},    {0xAA24, 0xBCBD, QL_ROW(BCBD), false},
      {0xAA27, 0xC290, QL_ROW(C290), false},    {0xAA2A, 0xAA94, QL_ROW(AA94), false},
      {0xAA2D, 0xCD34, QL_ROW(CD34), false},    {0xAA30, 0xF755, QL_ROW(F755), false},
      {0xAA33, 0xAF3F, QL_ROW(AF3F), false},    {0xAA36, 0xCF8B, QL_ROW(CF8B), false},
  };
  const Step displays[] = {
      {0xAA60, 0x80A66F, GEN_ROW_80_A66F, true}, {0xAA64, 0x80A76C, GEN_ROW_80_A76C, true},
      {0xAA68, 0x80D12B, GEN_ROW_80_D12B, true}, {0xAA6C, 0x8194B6, GEN_ROW_81_94B6, true},
      {0xAA70, 0x819538, GEN_ROW_81_9538, true}, {0xAA74, 0x81A1C8, GEN_ROW_81_A1C8, true},
      {0xAA78, 0x828CF0, GEN_ROW_82_8CF0, true}, {0xAA7C, 0x828DC7, GEN_ROW_82_8DC7, true},
      {0xAA80, 0x829028, GEN_ROW_82_9028, true}, {0xAA84, 0x81C724, GEN_ROW_81_C724, true},
  };
  auto call = [cpu, at](const Step& s) -> uint32_t {
    // JSR 6 or JSL 8, a block each
    KIT_GO(kit_block(cpu, s.site, s.jsl ? 8 : 6));
    if (s.jsl) return kit_jsl(cpu, at | s.site, s.target, s.row);
    return kit_jsr(cpu, at | s.site, (uint16_t)s.target, s.row);
  };
  // LDA dp (8 or 16 bits as decoded), for the tests of DP $84, $7D and $AC.
  auto load_dp = [cpu, wide](uint8_t off) {
    const uint32_t a = kit_ea_dp(cpu, off);
    if (wide) kit_lda16(cpu, kit_rd16(cpu, a));
    else kit_lda8(cpu, kit_rd8(cpu, a));
  };
  const uint32_t w = wide ? 1 : 0;  // the one cycle more of each word access

  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xA9C1));
  KIT_GO(call({0xA9C1, 0xAB34, QL_ROW(AB34), false}));

  // The rider loop: JSR $C057, JSR $C74F, DEX, BPL. The 16-bit index decoding enters it at the
  // call of $C74F.
  bool first_pass;
  if (dec == Decoding::kM1X0) {
    KIT_GO(kit_block(cpu, 0xA9C4, 9));  // LDX # 3, EOR [dp],Y 6
    kit_ldx16(cpu, 0x2007);
    kit_eor8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long_y(cpu, 0xC0)));
    first_pass = true;
  } else {
    KIT_GO(kit_block(cpu, 0xA9C4, 2));  // LDX # 2
    kit_ldx8(cpu, 0x07);
    first_pass = false;
  }
  do {
    if (!first_pass) KIT_GO(call({0xA9C6, 0xC057, QL_ROW(C057), false}));
    first_pass = false;
    KIT_GO(call({0xA9C9, 0xC74F, QL_ROW(C74F), false}));
    KIT_GO(kit_block(cpu, 0xA9CC, 4));  // DEX 2, BPL 2
    kit_dex(cpu);
  } while (kit_taken(cpu, !cpu->N));

  {
    // LDA abs 4, BNE 2: while $0CD7 is zero the controller byte goes to rider 0
    KIT_GO(kit_block(cpu, 0xA9CF, 6 + w));
    const uint32_t a = kit_ea_abs(cpu, 0x0CD7);
    if (wide) kit_lda16(cpu, kit_rd16(cpu, a));
    else kit_lda8(cpu, kit_rd8(cpu, a));
  }
  if (!kit_taken(cpu, !cpu->Z)) {
    KIT_GO(kit_block(cpu, 0xA9D4, 7 + 2 * w));  // LDA dp 3, STA abs 4
    const uint32_t src = kit_ea_dp(cpu, 0x20);
    const uint32_t dst = kit_ea_abs(cpu, 0x017E);
    if (wide) {
      kit_lda16(cpu, kit_rd16(cpu, src));
      kit_wr16(cpu, dst, cpu->A);
    } else {
      kit_lda8(cpu, kit_rd8(cpu, src));
      kit_wr8(cpu, dst, (uint8_t)cpu->A);
    }
  }
  for (const Step& s : sweep) KIT_GO(call(s));

  KIT_GO(kit_block(cpu, 0xA9E2, 5 + w));  // LDA dp 3, BEQ 2
  load_dp(0x84);
  if (!kit_taken(cpu, cpu->Z)) {
    // Race over: the end of the race, the clock; JMP $AA08
    for (const Step& s : over) KIT_GO(call(s));
    KIT_GO(kit_block(cpu, 0xA9EC, 3));
  } else {
    KIT_GO(call({0xA9EF, 0xC19B, QL_ROW(C19B), false}));
    KIT_GO(kit_block(cpu, 0xA9F2, 5 + w));  // LDA dp 3, BEQ 2
    load_dp(0x7D);
    if (!kit_taken(cpu, cpu->Z))
      for (const Step& s : rivals) KIT_GO(call(s));
    for (const Step& s : racing) KIT_GO(call(s));
  }
  for (const Step& s : riders) KIT_GO(call(s));

  KIT_GO(kit_block(cpu, 0xAA39, 5 + w));  // LDA dp 3, BEQ 2
  load_dp(0xAC);
  if (!kit_taken(cpu, cpu->Z)) {
    {
      // A lap finished: STZ dp 3, JSL 8, one block; the lap table, then the lap number
      KIT_GO(kit_block(cpu, 0xAA3D, 11 + w));
      const uint32_t lap = kit_ea_dp(cpu, 0xAC);
      if (wide) kit_wr16(cpu, lap, 0);
      else kit_wr8(cpu, lap, 0);
      KIT_GO(kit_jsl(cpu, at | 0xAA3F, 0x80C692, GEN_ROW_80_C692));
    }
    KIT_GO(call({0xAA43, 0x81CA37, GEN_ROW_81_CA37, true}));
    KIT_GO(kit_block(cpu, 0xAA47, 5 + w));  // LDA dp 3, BEQ 2
    load_dp(0x84);
    if (!kit_taken(cpu, cpu->Z)) {
      // The race over: the end block. REP 3, LDA # 3, STA dp 4, LDA # 3, STA dp 4, SEP 3,
      // LDA # 2, STA dp 3, JSR 6, one block; the direct-page stores take their extra cycles.
      KIT_GO(kit_block(cpu, 0xAA4B, 31));
      kit_rep(cpu, 0x20);
      kit_lda16(cpu, 0x1892);
      kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
      kit_lda16(cpu, 0xAA89);
      kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
      kit_sep(cpu, 0x20);
      kit_lda8(cpu, 0x24);
      kit_wr8(cpu, kit_ea_dp(cpu, 0x0F), (uint8_t)cpu->A);
      KIT_GO(kit_jsr(cpu, at | 0xAA5D, 0xB2DE, QL_ROW(B2DE)));
    }
  }
  for (const Step& s : displays) KIT_GO(call(s));
  KIT_GO(kit_block(cpu, 0xAA88, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xAA88);
}
#undef QL_ROW
}  // namespace

uint32_t Mode03_Race_M0X1(CpuState* cpu) { return race(cpu, "Mode03_Race_M0X1", 0x00, Decoding::kM0X1); }
uint32_t Mode03_Race_M1X0(CpuState* cpu) { return race(cpu, "Mode03_Race_M1X0", 0x00, Decoding::kM1X0); }
uint32_t Mode03_Race_M1X1(CpuState* cpu) { return race(cpu, "Mode03_Race_M1X1", 0x00, Decoding::kM1X1); }
uint32_t bank_80_A9C1_M1X1(CpuState* cpu) { return race(cpu, "bank_80_A9C1_M1X1", 0x80, Decoding::kM1X1); }
