// The status byte and the accumulator write that every translated body shares.
//
// The flag bytes of CpuState are the flags; the packed P is only a byte-sized picture of them,
// rebuilt where an instruction needs the whole byte (REP, SEP, PHP) and read back where one
// replaces it (REP, SEP, PLP, RTI). Nothing in a body reads a flag from P.
#pragma once
#include <cstdint>

#include "cpu/alu65816.h"
#include "runtime/cpu_state.h"

// P from the flag bytes; a flag byte that is not 0 gives a 1 bit. Only P is written.
inline void cpu_pack_p(CpuState* cpu) {
  cpu->P = alu_pack_p(cpu->N, cpu->V, cpu->M, cpu->Xf, cpu->Df, cpu->I, cpu->Z, cpu->C);
}

// The flag bytes from P (0 or 1 each). With the X bit set the index registers lose their high
// bytes; A keeps its high byte whatever M becomes, and E, S and P stay as they are.
inline void cpu_unpack_p(CpuState* cpu) {
  const uint8_t p = cpu->P;
  cpu->N = p >> 7 & 1;
  cpu->V = p >> 6 & 1;
  cpu->M = p >> 5 & 1;
  cpu->Xf = p >> 4 & 1;
  cpu->Df = p >> 3 & 1;
  cpu->I = p >> 2 & 1;
  cpu->Z = p >> 1 & 1;
  cpu->C = p & 1;
  if (p & 0x10) {
    cpu->X &= 0x00FF;
    cpu->Y &= 0x00FF;
  }
}

// Every write to A: with the M flag byte set only the low byte changes (B stays); clear, A
// takes the whole value (an 8-bit result zero-extended).
inline void cpu_store_a(CpuState* cpu, uint16_t value) {
  cpu->A = cpu->M ? (uint16_t)((cpu->A & 0xFF00) | (value & 0x00FF)) : value;
}
