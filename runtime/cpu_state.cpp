/*
 * Defines work RAM, resets a CpuState (stack at $01FF, emulation mode, 8-bit A and index
 * registers, IRQs masked) and packs its flag bytes into P.
 */
#include "runtime/cpu_state.h"

#include <cstring>

alignas(64) uint8_t g_ram[kRamSize];

void cpu_state_init(CpuState* s, uint8_t* ram) {
  memset(s, 0, sizeof *s);
  s->S = 0x01FF;
  s->P = 0x34;
  s->M = s->Xf = s->E = s->I = 1;
  s->ram = ram;
}

uint8_t cpu_state_pack_p(const CpuState* s) {
  return (uint8_t)(s->N << 7 | s->V << 6 | s->M << 5 | s->Xf << 4 | s->Df << 3 | s->I << 2 | s->Z << 1 | s->C);
}
