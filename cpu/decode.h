// 65816 decoding as data: what each opcode is, how long it is and what it costs at given
// register widths. The interpreter core, the disassembler used by diagnostics and the tests
// share these tables; nothing here executes anything.
#pragma once
#include <cstddef>
#include <cstdint>

enum LleMode : uint8_t {
  kLleImplied = 0,    // no operand
  kLleAccumulator,    // "a"
  kLleImmM,           // #imm, one byte when M = 1, two when M = 0
  kLleImmX,           // #imm, one byte when X = 1, two when X = 0
  kLleImm8,           // #imm, always one byte (REP, SEP, BRK and COP signatures)
  kLleByte,           // one operand byte without addressing meaning (WDM)
  kLleDp,             // dp
  kLleDpX,            // dp,x
  kLleDpY,            // dp,y
  kLleDpInd,          // (dp)
  kLleDpIndX,         // (dp,x)
  kLleDpIndY,         // (dp),y
  kLleDpIndLong,      // [dp]
  kLleDpIndLongY,     // [dp],y
  kLleSr,             // sr,s
  kLleSrIndY,         // (sr,s),y
  kLleAbs,            // abs (data bank, or program bank for JMP and JSR)
  kLleAbsX,           // abs,x
  kLleAbsY,           // abs,y
  kLleAbsInd,         // (abs)
  kLleAbsIndX,        // (abs,x)
  kLleAbsIndLong,     // [abs]
  kLleLong,           // long
  kLleLongX,          // long,x
  kLleRel8,           // 8-bit branch displacement
  kLleRel16,          // 16-bit branch displacement (BRL, PER)
  kLleBlockMove,      // destination bank, source bank
  kLleImm16,          // a 16-bit operand word without width rule (PEA)
  kLleModeCount
};

// Cycle rules that apply to an opcode on top of its base value in lle_cycle_table.
enum LleCycleRule : uint8_t {
  kLleCycM16 = 0x01,       // +1 with a 16-bit accumulator or memory operand (M = 0)
  kLleCycRmw16 = 0x02,     // +2 with a 16-bit read-modify-write memory operand (M = 0)
  kLleCycX16 = 0x04,       // +1 with 16-bit index registers (X = 0)
  kLleCycDp = 0x08,        // +1 when the low byte of D is not 0
  kLleCycIndexRead = 0x10, // +1 when X = 0, or when the index moves the base into another page
  kLleCycBranch = 0x20,    // +1 when the conditional branch is taken
  kLleCycAlways = 0x40,    // +1 always (no opcode today)
  kLleCycNative = 0x80,    // +1 in native mode (BRK, COP, RTI)
};

struct LleOpInfo {
  char mnemonic[4];  // lower case, three letters
  uint8_t mode;      // LleMode
  uint8_t rules;     // LleCycleRule bits
};

extern const LleOpInfo lle_op_info[256];

// Base CPU cycles of each opcode; the extra-cycle rules add to these.
extern const uint8_t lle_cycle_table[256];

// Length in bytes of an instruction of this addressing mode at the given M and X widths
// (1 = 8-bit).
constexpr int lle_mode_length(uint8_t mode, int mf, int xf) {
  switch (mode) {
    case kLleImplied:
    case kLleAccumulator:
      return 1;
    case kLleImmM:
      return mf ? 2 : 3;
    case kLleImmX:
      return xf ? 2 : 3;
    case kLleImm8:
    case kLleByte:
    case kLleDp:
    case kLleDpX:
    case kLleDpY:
    case kLleDpInd:
    case kLleDpIndX:
    case kLleDpIndY:
    case kLleDpIndLong:
    case kLleDpIndLongY:
    case kLleSr:
    case kLleSrIndY:
    case kLleRel8:
      return 2;
    case kLleLong:
    case kLleLongX:
      return 4;
    default:  // absolute forms, 16-bit displacements, block moves, PEA
      return 3;
  }
}

// lle_mode_length of every opcode at the four width pairs, row (M ? 2 : 0) | (X ? 1 : 0).
struct LleLengthTable {
  uint8_t at[4][256];
};
extern const LleLengthTable lle_op_lengths;

// Length in bytes of the instruction at the given M and X widths (1 = 8-bit). Inline and read
// from the table: the interpreter asks once per step, and a switch over the addressing modes
// there costs a mispredicted jump on most steps.
inline int lle_op_length(uint8_t opcode, int mf, int xf) {
  return lle_op_lengths.at[(mf ? 2 : 0) | (xf ? 1 : 0)][opcode];
}

// Cycles of one execution that follow from the opcode and the processor state alone: the base
// value plus every rule except the two that depend on the data (a taken branch, an index that
// crosses a page with 8-bit index registers). An MVN or MVP execution moves one byte.
int lle_op_cycles(uint8_t opcode, int mf, int xf, int e, int dp_low_nonzero);

// One line of disassembly of the instruction whose bytes start at `bytes` (at least four bytes
// readable) and whose opcode sits at the 24-bit address pc24, for the given widths. Writes
// "lda #$1234", "bne $8012" and so on into out (always terminated) and returns the length.
int lle_disasm(char* out, size_t cap, uint32_t pc24, const uint8_t* bytes, int mf, int xf);
