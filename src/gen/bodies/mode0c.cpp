// $00:F2D2, the handler of game mode $0C, the demonstration race: the riders' bytes at DP
// $2C-$33 set to $FF, the input playback $F330 (carry set: the demonstration is over), the rider
// loop and the race steps, then the closing steps in every frame. The key's bank picks the
// callees' keys.
//
// The bytes $F2D5-$F2DD and $F2E3-$F2E7 decode three ways. With M = 0 (X = 1) the first stretch is
// LDX #$07, LDA #$95FF, BIT $10CA, XCE; with X = 0 (M = 1) it is LDX #$A907, SBC $CA2C95,X and a
// loop whose store runs at most once, and the second stretch is LDX #$2007, EOR [$C0],Y, so the
// rider loop counts down from $2007.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
enum class Decoding { kM1X1, kM0X1, kM1X0 };

struct Step {
  uint16_t site, target;
  const RecompFunc* row;
  bool jsl;  // JSL to bank $81
};

#define QL_ROW(addr) (bank ? GEN_ROW_80_##addr : GEN_ROW_00_##addr)

uint32_t mode0c(CpuState* cpu, const char* name, uint32_t bank, Decoding dec) {
  const uint32_t at = bank << 16;
  // The race steps after the rider loop, and the closing steps of every frame.
  const Step race[] = {
      {0xF2EE, 0xBB3A, QL_ROW(BB3A), false}, {0xF2F1, 0xF786, QL_ROW(F786), false},
      {0xF2F4, 0xFBF5, QL_ROW(FBF5), false}, {0xF2F7, 0xC19B, QL_ROW(C19B), false},
      {0xF2FA, 0xC776, QL_ROW(C776), false}, {0xF2FD, 0xC1F3, QL_ROW(C1F3), false},
      {0xF300, 0xABC7, QL_ROW(ABC7), false}, {0xF303, 0xFC5F, QL_ROW(FC5F), false},
      {0xF306, 0xF92F, QL_ROW(F92F), false}, {0xF309, 0xFD7E, QL_ROW(FD7E), false},
      {0xF30C, 0x8A4D, GEN_ROW_81_8A4D, true}, {0xF310, 0xCA93, QL_ROW(CA93), false},
      {0xF313, 0xCE5D, QL_ROW(CE5D), false},  {0xF316, 0xBCBD, QL_ROW(BCBD), false},
  };
  const Step closing[] = {
      {0xF319, 0xC290, QL_ROW(C290), false}, {0xF31C, 0xF32D, QL_ROW(F32D), false},
      {0xF31F, 0xF755, QL_ROW(F755), false}, {0xF322, 0xAF3F, QL_ROW(AF3F), false},
      {0xF325, 0xF3DD, QL_ROW(F3DD), false}, {0xF328, 0x9538, GEN_ROW_81_9538, true},
  };
  auto call = [cpu, at](const Step& s) -> uint32_t {
    // JSR 6 or JSL 8, a block each
    KIT_GO(kit_block(cpu, s.site, s.jsl ? 8 : 6));
    if (s.jsl) return kit_jsl(cpu, at | s.site, 0x810000 | s.target, s.row);
    return kit_jsr(cpu, at | s.site, s.target, s.row);
  };

  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xF2D2));
  KIT_GO(call({0xF2D2, 0xAB34, QL_ROW(AB34), false}));

  switch (dec) {
    case Decoding::kM1X1:
      KIT_GO(kit_block(cpu, 0xF2D5, 4));  // LDX # 2, LDA # 2
      kit_ldx8(cpu, 0x07);
      kit_lda8(cpu, 0xFF);
      do {
        KIT_GO(kit_block(cpu, 0xF2D9, 8));  // STA dp,X 4, DEX 2, BPL 2
        kit_wr8(cpu, kit_ea_dpx(cpu, 0x2C), (uint8_t)cpu->A);
        kit_dex(cpu);
      } while (kit_taken(cpu, !cpu->N));
      KIT_GO(call({0xF2DE, 0xF330, QL_ROW(F330), false}));
      break;
    case Decoding::kM0X1:
      // LDX # 2, LDA # 3, BIT abs 5, XCE 2, JSR 6: one block up to the call of $F330, which takes
      // the variant of the widths XCE leaves.
      KIT_GO(kit_block(cpu, 0xF2D5, 18));
      kit_ldx8(cpu, 0x07);
      kit_lda16(cpu, 0x95FF);
      kit_bit16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x10CA)));
      kit_xce(cpu);
      KIT_GO(kit_jsr(cpu, at | 0xF2DE, 0xF330, QL_ROW(F330)));
      break;
    case Decoding::kM1X0:
      KIT_GO(kit_block(cpu, 0xF2D5, 8));  // LDX # 3, SBC long,X 5
      kit_ldx16(cpu, 0xA907);
      kit_sbc8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0xCA2C95)));
      for (;;) {
        KIT_GO(kit_block(cpu, 0xF2DC, 2));  // BPL 2
        if (!kit_taken(cpu, !cpu->N)) break;
        KIT_GO(kit_block(cpu, 0xF2D9, 6));  // STA dp,X 4, DEX 2
        kit_wr8(cpu, kit_ea_dpx(cpu, 0x2C), (uint8_t)cpu->A);
        kit_dex(cpu);
      }
      KIT_GO(call({0xF2DE, 0xF330, QL_ROW(F330), false}));
      break;
  }

  KIT_GO(kit_block(cpu, 0xF2E1, 2));  // BCS 2: the demonstration over, only the closing steps
  if (!kit_taken(cpu, cpu->C)) {
    bool first_pass = true;
    if (dec == Decoding::kM1X0) {
      KIT_GO(kit_block(cpu, 0xF2E3, 9));  // LDX # 3, EOR [dp],Y 6
      kit_ldx16(cpu, 0x2007);
      kit_eor8(cpu, kit_rd8(cpu, kit_ea_dp_ind_long_y(cpu, 0xC0)));
    } else {
      KIT_GO(kit_block(cpu, 0xF2E3, 2));  // LDX # 2
      kit_ldx8(cpu, 0x07);
      first_pass = false;
    }
    // The rider loop: JSR $C057 (not on the 16-bit decoding's first pass), JSR $C74F, DEX, BPL.
    do {
      if (!first_pass) KIT_GO(call({0xF2E5, 0xC057, QL_ROW(C057), false}));
      first_pass = false;
      KIT_GO(call({0xF2E8, 0xC74F, QL_ROW(C74F), false}));
      KIT_GO(kit_block(cpu, 0xF2EB, 4));  // DEX 2, BPL 2
      kit_dex(cpu);
    } while (kit_taken(cpu, !cpu->N));
    for (const Step& s : race) KIT_GO(call(s));
  }
  for (const Step& s : closing) KIT_GO(call(s));
  KIT_GO(kit_block(cpu, 0xF32C, 6));  // RTS 6
  return kit_return(cpu, &f, 2, at | 0xF32C);
}
#undef QL_ROW
}  // namespace

uint32_t Mode0C_M0X1(CpuState* cpu) { return mode0c(cpu, "Mode0C_M0X1", 0x00, Decoding::kM0X1); }
uint32_t Mode0C_M1X0(CpuState* cpu) { return mode0c(cpu, "Mode0C_M1X0", 0x00, Decoding::kM1X0); }
uint32_t Mode0C_M1X1(CpuState* cpu) { return mode0c(cpu, "Mode0C_M1X1", 0x00, Decoding::kM1X1); }
uint32_t bank_80_F2D2_M1X1(CpuState* cpu) { return mode0c(cpu, "bank_80_F2D2_M1X1", 0x80, Decoding::kM1X1); }
