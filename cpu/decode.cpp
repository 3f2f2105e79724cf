// Opcode table, base cycles, lengths and the one-line disassembler.
#include "cpu/decode.h"

#include <cstdio>

// Interrupts follow the silicon. Native mode: entry, BRK and COP push PB, PC and P, use the
// native vectors and take one cycle more than in emulation mode; RTI pulls P, PC and PB.
// Emulation mode: entry, BRK and COP push PC and P only and use the emulation vectors ($FFFA
// NMI, $FFFE IRQ and BRK, $FFF4 COP); RTI pulls P and PC only. A hardware interrupt pushes bit
// 4 clear in emulation mode, BRK and COP push it set. Entry costs 8 cycles native, 7 emulation.
//
// Where this core departs from the silicon, on purpose. Generated code and the hand-written
// routines were built against these rules, so the interpreter keeps them; the tests expect them.
//
//  1. No page wrapping in emulation mode. Direct-page addresses are D + operand + index modulo
//     $10000 in bank 0, and the pointer bytes of (dp), (dp,x), (dp),y, [dp] and [dp],y lie at
//     consecutive addresses modulo $10000, also when E = 1 (where the silicon keeps some of these
//     accesses inside one page). The stack is held in page 1 byte by byte in emulation mode for
//     every instruction, including those the silicon lets run over page 1 (PEA, PEI, PER, PHD,
//     PLD, PLB, JSL, RTL, JSR (abs,x)).
//  2. A taken conditional branch costs one extra cycle and nothing more: no page-crossing
//     cycle, also not in emulation mode.
//  3. MVN and MVP cost their table value, 7 cycles, for every byte moved (each byte is one
//     execution of the instruction).
//  4. No dummy accesses: read-modify-write instructions write the result once (a 16-bit one
//     high byte first), and there are no idle-cycle reads.
const uint8_t lle_cycle_table[256] = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

namespace {
constexpr uint8_t M = kLleCycM16;
constexpr uint8_t R = kLleCycRmw16;
constexpr uint8_t X = kLleCycX16;
constexpr uint8_t D = kLleCycDp;
constexpr uint8_t I = kLleCycIndexRead;
constexpr uint8_t B = kLleCycBranch;
constexpr uint8_t N = kLleCycNative;
}  // namespace

constexpr LleOpInfo lle_op_info[256] = {
    {"brk", kLleImm8, N},  // 00
    {"ora", kLleDpIndX, M|D},  // 01
    {"cop", kLleImm8, N},  // 02
    {"ora", kLleSr, M},  // 03
    {"tsb", kLleDp, R|D},  // 04
    {"ora", kLleDp, M|D},  // 05
    {"asl", kLleDp, R|D},  // 06
    {"ora", kLleDpIndLong, M|D},  // 07
    {"php", kLleImplied, 0},  // 08
    {"ora", kLleImmM, M},  // 09
    {"asl", kLleAccumulator, 0},  // 0A
    {"phd", kLleImplied, 0},  // 0B
    {"tsb", kLleAbs, R},  // 0C
    {"ora", kLleAbs, M},  // 0D
    {"asl", kLleAbs, R},  // 0E
    {"ora", kLleLong, M},  // 0F
    {"bpl", kLleRel8, B},  // 10
    {"ora", kLleDpIndY, M|D|I},  // 11
    {"ora", kLleDpInd, M|D},  // 12
    {"ora", kLleSrIndY, M},  // 13
    {"trb", kLleDp, R|D},  // 14
    {"ora", kLleDpX, M|D},  // 15
    {"asl", kLleDpX, R|D},  // 16
    {"ora", kLleDpIndLongY, M|D},  // 17
    {"clc", kLleImplied, 0},  // 18
    {"ora", kLleAbsY, M|I},  // 19
    {"inc", kLleAccumulator, 0},  // 1A
    {"tcs", kLleImplied, 0},  // 1B
    {"trb", kLleAbs, R},  // 1C
    {"ora", kLleAbsX, M|I},  // 1D
    {"asl", kLleAbsX, R},  // 1E
    {"ora", kLleLongX, M},  // 1F
    {"jsr", kLleAbs, 0},  // 20
    {"and", kLleDpIndX, M|D},  // 21
    {"jsl", kLleLong, 0},  // 22
    {"and", kLleSr, M},  // 23
    {"bit", kLleDp, M|D},  // 24
    {"and", kLleDp, M|D},  // 25
    {"rol", kLleDp, R|D},  // 26
    {"and", kLleDpIndLong, M|D},  // 27
    {"plp", kLleImplied, 0},  // 28
    {"and", kLleImmM, M},  // 29
    {"rol", kLleAccumulator, 0},  // 2A
    {"pld", kLleImplied, 0},  // 2B
    {"bit", kLleAbs, M},  // 2C
    {"and", kLleAbs, M},  // 2D
    {"rol", kLleAbs, R},  // 2E
    {"and", kLleLong, M},  // 2F
    {"bmi", kLleRel8, B},  // 30
    {"and", kLleDpIndY, M|D|I},  // 31
    {"and", kLleDpInd, M|D},  // 32
    {"and", kLleSrIndY, M},  // 33
    {"bit", kLleDpX, M|D},  // 34
    {"and", kLleDpX, M|D},  // 35
    {"rol", kLleDpX, R|D},  // 36
    {"and", kLleDpIndLongY, M|D},  // 37
    {"sec", kLleImplied, 0},  // 38
    {"and", kLleAbsY, M|I},  // 39
    {"dec", kLleAccumulator, 0},  // 3A
    {"tsc", kLleImplied, 0},  // 3B
    {"bit", kLleAbsX, M|I},  // 3C
    {"and", kLleAbsX, M|I},  // 3D
    {"rol", kLleAbsX, R},  // 3E
    {"and", kLleLongX, M},  // 3F
    {"rti", kLleImplied, N},  // 40
    {"eor", kLleDpIndX, M|D},  // 41
    {"wdm", kLleByte, 0},  // 42
    {"eor", kLleSr, M},  // 43
    {"mvp", kLleBlockMove, 0},  // 44
    {"eor", kLleDp, M|D},  // 45
    {"lsr", kLleDp, R|D},  // 46
    {"eor", kLleDpIndLong, M|D},  // 47
    {"pha", kLleImplied, M},  // 48
    {"eor", kLleImmM, M},  // 49
    {"lsr", kLleAccumulator, 0},  // 4A
    {"phk", kLleImplied, 0},  // 4B
    {"jmp", kLleAbs, 0},  // 4C
    {"eor", kLleAbs, M},  // 4D
    {"lsr", kLleAbs, R},  // 4E
    {"eor", kLleLong, M},  // 4F
    {"bvc", kLleRel8, B},  // 50
    {"eor", kLleDpIndY, M|D|I},  // 51
    {"eor", kLleDpInd, M|D},  // 52
    {"eor", kLleSrIndY, M},  // 53
    {"mvn", kLleBlockMove, 0},  // 54
    {"eor", kLleDpX, M|D},  // 55
    {"lsr", kLleDpX, R|D},  // 56
    {"eor", kLleDpIndLongY, M|D},  // 57
    {"cli", kLleImplied, 0},  // 58
    {"eor", kLleAbsY, M|I},  // 59
    {"phy", kLleImplied, X},  // 5A
    {"tcd", kLleImplied, 0},  // 5B
    {"jml", kLleLong, 0},  // 5C
    {"eor", kLleAbsX, M|I},  // 5D
    {"lsr", kLleAbsX, R},  // 5E
    {"eor", kLleLongX, M},  // 5F
    {"rts", kLleImplied, 0},  // 60
    {"adc", kLleDpIndX, M|D},  // 61
    {"per", kLleRel16, 0},  // 62
    {"adc", kLleSr, M},  // 63
    {"stz", kLleDp, M|D},  // 64
    {"adc", kLleDp, M|D},  // 65
    {"ror", kLleDp, R|D},  // 66
    {"adc", kLleDpIndLong, M|D},  // 67
    {"pla", kLleImplied, M},  // 68
    {"adc", kLleImmM, M},  // 69
    {"ror", kLleAccumulator, 0},  // 6A
    {"rtl", kLleImplied, 0},  // 6B
    {"jmp", kLleAbsInd, 0},  // 6C
    {"adc", kLleAbs, M},  // 6D
    {"ror", kLleAbs, R},  // 6E
    {"adc", kLleLong, M},  // 6F
    {"bvs", kLleRel8, B},  // 70
    {"adc", kLleDpIndY, M|D|I},  // 71
    {"adc", kLleDpInd, M|D},  // 72
    {"adc", kLleSrIndY, M},  // 73
    {"stz", kLleDpX, M|D},  // 74
    {"adc", kLleDpX, M|D},  // 75
    {"ror", kLleDpX, R|D},  // 76
    {"adc", kLleDpIndLongY, M|D},  // 77
    {"sei", kLleImplied, 0},  // 78
    {"adc", kLleAbsY, M|I},  // 79
    {"ply", kLleImplied, X},  // 7A
    {"tdc", kLleImplied, 0},  // 7B
    {"jmp", kLleAbsIndX, 0},  // 7C
    {"adc", kLleAbsX, M|I},  // 7D
    {"ror", kLleAbsX, R},  // 7E
    {"adc", kLleLongX, M},  // 7F
    {"bra", kLleRel8, 0},  // 80
    {"sta", kLleDpIndX, M|D},  // 81
    {"brl", kLleRel16, 0},  // 82
    {"sta", kLleSr, M},  // 83
    {"sty", kLleDp, X|D},  // 84
    {"sta", kLleDp, M|D},  // 85
    {"stx", kLleDp, X|D},  // 86
    {"sta", kLleDpIndLong, M|D},  // 87
    {"dey", kLleImplied, 0},  // 88
    {"bit", kLleImmM, M},  // 89
    {"txa", kLleImplied, 0},  // 8A
    {"phb", kLleImplied, 0},  // 8B
    {"sty", kLleAbs, X},  // 8C
    {"sta", kLleAbs, M},  // 8D
    {"stx", kLleAbs, X},  // 8E
    {"sta", kLleLong, M},  // 8F
    {"bcc", kLleRel8, B},  // 90
    {"sta", kLleDpIndY, M|D},  // 91
    {"sta", kLleDpInd, M|D},  // 92
    {"sta", kLleSrIndY, M},  // 93
    {"sty", kLleDpX, X|D},  // 94
    {"sta", kLleDpX, M|D},  // 95
    {"stx", kLleDpY, X|D},  // 96
    {"sta", kLleDpIndLongY, M|D},  // 97
    {"tya", kLleImplied, 0},  // 98
    {"sta", kLleAbsY, M},  // 99
    {"txs", kLleImplied, 0},  // 9A
    {"txy", kLleImplied, 0},  // 9B
    {"stz", kLleAbs, M},  // 9C
    {"sta", kLleAbsX, M},  // 9D
    {"stz", kLleAbsX, M},  // 9E
    {"sta", kLleLongX, M},  // 9F
    {"ldy", kLleImmX, X},  // A0
    {"lda", kLleDpIndX, M|D},  // A1
    {"ldx", kLleImmX, X},  // A2
    {"lda", kLleSr, M},  // A3
    {"ldy", kLleDp, X|D},  // A4
    {"lda", kLleDp, M|D},  // A5
    {"ldx", kLleDp, X|D},  // A6
    {"lda", kLleDpIndLong, M|D},  // A7
    {"tay", kLleImplied, 0},  // A8
    {"lda", kLleImmM, M},  // A9
    {"tax", kLleImplied, 0},  // AA
    {"plb", kLleImplied, 0},  // AB
    {"ldy", kLleAbs, X},  // AC
    {"lda", kLleAbs, M},  // AD
    {"ldx", kLleAbs, X},  // AE
    {"lda", kLleLong, M},  // AF
    {"bcs", kLleRel8, B},  // B0
    {"lda", kLleDpIndY, M|D|I},  // B1
    {"lda", kLleDpInd, M|D},  // B2
    {"lda", kLleSrIndY, M},  // B3
    {"ldy", kLleDpX, X|D},  // B4
    {"lda", kLleDpX, M|D},  // B5
    {"ldx", kLleDpY, X|D},  // B6
    {"lda", kLleDpIndLongY, M|D},  // B7
    {"clv", kLleImplied, 0},  // B8
    {"lda", kLleAbsY, M|I},  // B9
    {"tsx", kLleImplied, 0},  // BA
    {"tyx", kLleImplied, 0},  // BB
    {"ldy", kLleAbsX, X|I},  // BC
    {"lda", kLleAbsX, M|I},  // BD
    {"ldx", kLleAbsY, X|I},  // BE
    {"lda", kLleLongX, M},  // BF
    {"cpy", kLleImmX, X},  // C0
    {"cmp", kLleDpIndX, M|D},  // C1
    {"rep", kLleImm8, 0},  // C2
    {"cmp", kLleSr, M},  // C3
    {"cpy", kLleDp, X|D},  // C4
    {"cmp", kLleDp, M|D},  // C5
    {"dec", kLleDp, R|D},  // C6
    {"cmp", kLleDpIndLong, M|D},  // C7
    {"iny", kLleImplied, 0},  // C8
    {"cmp", kLleImmM, M},  // C9
    {"dex", kLleImplied, 0},  // CA
    {"wai", kLleImplied, 0},  // CB
    {"cpy", kLleAbs, X},  // CC
    {"cmp", kLleAbs, M},  // CD
    {"dec", kLleAbs, R},  // CE
    {"cmp", kLleLong, M},  // CF
    {"bne", kLleRel8, B},  // D0
    {"cmp", kLleDpIndY, M|D|I},  // D1
    {"cmp", kLleDpInd, M|D},  // D2
    {"cmp", kLleSrIndY, M},  // D3
    {"pei", kLleDpInd, D},  // D4
    {"cmp", kLleDpX, M|D},  // D5
    {"dec", kLleDpX, R|D},  // D6
    {"cmp", kLleDpIndLongY, M|D},  // D7
    {"cld", kLleImplied, 0},  // D8
    {"cmp", kLleAbsY, M|I},  // D9
    {"phx", kLleImplied, X},  // DA
    {"stp", kLleImplied, 0},  // DB
    {"jml", kLleAbsIndLong, 0},  // DC
    {"cmp", kLleAbsX, M|I},  // DD
    {"dec", kLleAbsX, R},  // DE
    {"cmp", kLleLongX, M},  // DF
    {"cpx", kLleImmX, X},  // E0
    {"sbc", kLleDpIndX, M|D},  // E1
    {"sep", kLleImm8, 0},  // E2
    {"sbc", kLleSr, M},  // E3
    {"cpx", kLleDp, X|D},  // E4
    {"sbc", kLleDp, M|D},  // E5
    {"inc", kLleDp, R|D},  // E6
    {"sbc", kLleDpIndLong, M|D},  // E7
    {"inx", kLleImplied, 0},  // E8
    {"sbc", kLleImmM, M},  // E9
    {"nop", kLleImplied, 0},  // EA
    {"xba", kLleImplied, 0},  // EB
    {"cpx", kLleAbs, X},  // EC
    {"sbc", kLleAbs, M},  // ED
    {"inc", kLleAbs, R},  // EE
    {"sbc", kLleLong, M},  // EF
    {"beq", kLleRel8, B},  // F0
    {"sbc", kLleDpIndY, M|D|I},  // F1
    {"sbc", kLleDpInd, M|D},  // F2
    {"sbc", kLleSrIndY, M},  // F3
    {"pea", kLleImm16, 0},  // F4
    {"sbc", kLleDpX, M|D},  // F5
    {"inc", kLleDpX, R|D},  // F6
    {"sbc", kLleDpIndLongY, M|D},  // F7
    {"sed", kLleImplied, 0},  // F8
    {"sbc", kLleAbsY, M|I},  // F9
    {"plx", kLleImplied, X},  // FA
    {"xce", kLleImplied, 0},  // FB
    {"jsr", kLleAbsIndX, 0},  // FC
    {"sbc", kLleAbsX, M|I},  // FD
    {"inc", kLleAbsX, R},  // FE
    {"sbc", kLleLongX, M},  // FF
};

namespace {
constexpr LleLengthTable make_lengths() {
  LleLengthTable t{};
  for (int w = 0; w < 4; w++)
    for (int op = 0; op < 256; op++) t.at[w][op] = (uint8_t)lle_mode_length(lle_op_info[op].mode, w >> 1, w & 1);
  return t;
}
}  // namespace
// Worked out at compile time, so that it is in place before any code runs.
constexpr LleLengthTable lle_op_lengths = make_lengths();

int lle_op_cycles(uint8_t opcode, int mf, int xf, int e, int dp_low_nonzero) {
  const uint8_t r = lle_op_info[opcode].rules;
  int n = lle_cycle_table[opcode];
  if ((r & kLleCycM16) && !mf) n += 1;
  if ((r & kLleCycRmw16) && !mf) n += 2;
  if ((r & kLleCycX16) && !xf) n += 1;
  if ((r & kLleCycDp) && dp_low_nonzero) n += 1;
  if ((r & kLleCycIndexRead) && !xf) n += 1;
  if (r & kLleCycAlways) n += 1;
  if ((r & kLleCycNative) && !e) n += 1;
  return n;
}

int lle_disasm(char* out, size_t cap, uint32_t pc24, const uint8_t* b, int mf, int xf) {
  const LleOpInfo& op = lle_op_info[b[0]];
  const int len = lle_op_length(b[0], mf, xf);
  const unsigned b1 = b[1], w = b[1] | (b[2] << 8), l = w | (b[3] << 16);
  const uint32_t bank = pc24 & 0xFF0000u;
  const char* m = op.mnemonic;
  if (!out || cap == 0) return len;
  switch (op.mode) {
    case kLleImplied: snprintf(out, cap, "%s", m); break;
    case kLleAccumulator: snprintf(out, cap, "%s a", m); break;
    case kLleImmM:
    case kLleImmX:
      if (len == 3) snprintf(out, cap, "%s #$%04x", m, w);
      else snprintf(out, cap, "%s #$%02x", m, b1);
      break;
    case kLleImm8: snprintf(out, cap, "%s #$%02x", m, b1); break;
    case kLleByte:
    case kLleDp: snprintf(out, cap, "%s $%02x", m, b1); break;
    case kLleDpX: snprintf(out, cap, "%s $%02x,x", m, b1); break;
    case kLleDpY: snprintf(out, cap, "%s $%02x,y", m, b1); break;
    case kLleDpInd: snprintf(out, cap, "%s ($%02x)", m, b1); break;
    case kLleDpIndX: snprintf(out, cap, "%s ($%02x,x)", m, b1); break;
    case kLleDpIndY: snprintf(out, cap, "%s ($%02x),y", m, b1); break;
    case kLleDpIndLong: snprintf(out, cap, "%s [$%02x]", m, b1); break;
    case kLleDpIndLongY: snprintf(out, cap, "%s [$%02x],y", m, b1); break;
    case kLleSr: snprintf(out, cap, "%s $%02x,s", m, b1); break;
    case kLleSrIndY: snprintf(out, cap, "%s ($%02x,s),y", m, b1); break;
    case kLleAbs:
    case kLleImm16: snprintf(out, cap, "%s $%04x", m, w); break;
    case kLleAbsX: snprintf(out, cap, "%s $%04x,x", m, w); break;
    case kLleAbsY: snprintf(out, cap, "%s $%04x,y", m, w); break;
    case kLleAbsInd: snprintf(out, cap, "%s ($%04x)", m, w); break;
    case kLleAbsIndX: snprintf(out, cap, "%s ($%04x,x)", m, w); break;
    case kLleAbsIndLong: snprintf(out, cap, "%s [$%04x]", m, w); break;
    case kLleLong: snprintf(out, cap, "%s $%06x", m, l); break;
    case kLleLongX: snprintf(out, cap, "%s $%06x,x", m, l); break;
    case kLleRel8: {
      const uint32_t target = bank | ((pc24 + 2 + int8_t(b1)) & 0xFFFFu);
      snprintf(out, cap, "%s $%06x", m, target);
      break;
    }
    case kLleRel16: {
      const uint32_t target = bank | ((pc24 + 3 + int16_t(w)) & 0xFFFFu);
      snprintf(out, cap, "%s $%06x", m, target);
      break;
    }
    case kLleBlockMove:  // source bank first, as the assembler takes it; the bytes hold it second
      snprintf(out, cap, "%s #$%02x,#$%02x", m, b[2], b1);
      break;
    default: snprintf(out, cap, "%s ?", m); break;
  }
  return len;
}
