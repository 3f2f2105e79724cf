// Shorthands the hand-written routines share for direct-page and data-bank addresses and for the
// accumulator's low byte, inline on NativeRegs. Routines bring them in with
// `using namespace native_access;` inside their own unnamed namespace.
#pragma once

#include <cstdint>

#include "port/native/native_layer.h"

namespace native_access {

inline uint16_t dp_addr(uint8_t offset) { return (uint16_t)(NativeRegs.D + offset); }
inline uint8_t dpb(uint8_t offset) { return native_read8(dp_addr(offset)); }
inline void set_dpb(uint8_t offset, uint8_t v) { native_write8(dp_addr(offset), v); }
inline uint16_t dpw(uint8_t offset) { return (uint16_t)(dpb(offset) | dpb((uint8_t)(offset + 1)) << 8); }
inline void set_dpw(uint8_t offset, uint16_t v) {
  set_dpb(offset, (uint8_t)v);
  set_dpb((uint8_t)(offset + 1), (uint8_t)(v >> 8));
}
// An absolute operand in the data bank.
inline uint32_t db_addr(uint16_t a) { return (uint32_t)NativeRegs.DB << 16 | a; }
inline void nz8(uint8_t v) {
  NativeRegs.fn = v >> 7;
  NativeRegs.fz = v == 0;
}
inline void nz16(uint16_t v) {
  NativeRegs.fn = v >> 15;
  NativeRegs.fz = v == 0;
}
inline void set_a_low(uint8_t v) { NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v); }
// LDA #v with M = 1.
inline void lda_imm(uint8_t v) {
  set_a_low(v);
  nz8(v);
}

}  // namespace native_access
