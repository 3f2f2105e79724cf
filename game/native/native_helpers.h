// The instruction operations every hand-written routine shares: decimal-aware ADC and SBC, the
// P byte, REP and SEP, the stack, words, and the returns. Everything else a routine writes
// inline on NativeRegs, following the W65C816's width and flag rules:
// - with M = 1 accumulator operations read and write only the low byte of A and keep its high
//   byte; with X = 1 the index registers hold 0-255 and their high bytes stay 0; a 16-bit
//   memory operand is two byte accesses, low byte first;
// - every load, transfer, pull, logical operation, increment, decrement, shift, rotate, compare
//   and arithmetic operation sets N to its result's top bit and Z when the result is 0; stores,
//   pushes and jumps leave the flags alone;
// - CMP/CPX/CPY: C when the register is at least the operand (unsigned); shifts and rotates
//   move the bit shifted out into C, ROL/ROR shift the old C in; BIT sets Z from A AND operand
//   and, except BIT #, copies the operand's top two bits into N and V; TSB/TRB set Z from A AND
//   memory;
// - direct-page and stack operands lie in bank $00 at (D + offset) or (S + offset), wrapping at
//   16 bits; absolute operands in DB; indexed forms add the index over 24 bits.
#pragma once
#include <cstdint>

#include "port/native/native_layer.h"

// A(low) or A with the operand and C; binary or decimal by flag D. C, Z, N and V follow.
void native_adc8(uint8_t operand);
void native_adc16(uint16_t operand);
void native_sbc8(uint8_t operand);
void native_sbc16(uint16_t operand);

// All eight flags from a P byte (PLP, and the end of REP, SEP, RTI); X = 1 clears the high
// bytes of X and Y. A is never touched.
void native_set_p(uint8_t p);
void native_rep(uint8_t mask);
void native_sep(uint8_t mask);

// A push writes at S (bank $00) and then decrements S; a pull increments S and then reads.
inline void native_push8(uint8_t value) {
  native_write8(NativeRegs.S, value);
  NativeRegs.S = (uint16_t)(NativeRegs.S - 1);
}
inline uint8_t native_pull8() {
  NativeRegs.S = (uint16_t)(NativeRegs.S + 1);
  return native_read8(NativeRegs.S);
}
// High byte first, then the low byte.
void native_push16(uint16_t value);

// Little-endian words; the high byte at address + 1 over 24 bits ($7E:FFFF continues at $7F:0000).
uint16_t native_read16(uint32_t addr24);
void native_write16(uint32_t addr24, uint16_t value);

// RTS pulls two bytes, RTL three; each gives the last byte pulled, which the routine passes on
// as its own result. The bytes do not decide where execution continues.
uint32_t native_rts();
uint32_t native_rtl();

// The last computed jump that found no routine (nothing in the program reads it).
extern uint32_t native_unresolved_site;
extern uint32_t native_unresolved_target;
extern int native_unresolved_pending;
void native_note_unresolved_jump(uint32_t site, uint32_t target);
