// Effective addresses of the 65816's addressing modes, as 24-bit values (bank << 16 | address),
// and the accesses through the native bus.
//
// A direct-page helper charges the extra cycle of a direct page off its page before the access
// (once per instruction: a read-modify-write asks for its address once). A 16-bit access is one
// word access at the address: its second byte lies at address + 1 in the same bank.
#pragma once
#include <cstdint>

#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "src/gen/kit/frame.h"

inline uint8_t kit_rd8(CpuState* cpu, uint32_t a) { return bus_read8(cpu, (uint8_t)(a >> 16), (uint16_t)a); }
inline uint16_t kit_rd16(CpuState* cpu, uint32_t a) { return bus_read16(cpu, (uint8_t)(a >> 16), (uint16_t)a); }
inline void kit_wr8(CpuState* cpu, uint32_t a, uint8_t v) { bus_write8(cpu, (uint8_t)(a >> 16), (uint16_t)a, v); }
inline void kit_wr16(CpuState* cpu, uint32_t a, uint16_t v) {
  bus_write16(cpu, (uint8_t)(a >> 16), (uint16_t)a, v);
}

// The extra cycle of a direct-page instruction while D's low byte is not 0.
inline void kit_dp_extra(CpuState* cpu) {
  if (cpu->D & 0xFF) kit_extra(cpu);
}

// dp, dp,X, dp,Y: bank 0, D + operand (+ index), wrapping at 16 bits.
inline uint32_t kit_ea_dp(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  return (uint16_t)(cpu->D + off);
}
inline uint32_t kit_ea_dpx(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  return (uint16_t)(cpu->D + off + cpu->X);
}
inline uint32_t kit_ea_dpy(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  return (uint16_t)(cpu->D + off + cpu->Y);
}
// (dp): the word at D + operand in bank 0 points into the data bank.
inline uint32_t kit_ea_dp_ind(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  return (uint32_t)cpu->DB << 16 | bus_read16(cpu, 0, (uint16_t)(cpu->D + off));
}
// (dp,X)
inline uint32_t kit_ea_dp_ind_x(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  return (uint32_t)cpu->DB << 16 | bus_read16(cpu, 0, (uint16_t)(cpu->D + off + cpu->X));
}
// (dp),Y: DB:pointer + Y over 24 bits. No page-crossing cycle: the 16-bit index form's extra
// read cycle is in the block charge.
inline uint32_t kit_ea_dp_ind_y(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  const uint16_t p = bus_read16(cpu, 0, (uint16_t)(cpu->D + off));
  return (((uint32_t)cpu->DB << 16 | p) + cpu->Y) & 0xFFFFFF;
}
// [dp]: the word at D + operand, the bank byte at D + operand + 2.
inline uint32_t kit_ea_dp_ind_long(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  const uint16_t at = (uint16_t)(cpu->D + off);
  const uint16_t w = bus_read16(cpu, 0, at);
  return (uint32_t)bus_read8(cpu, 0, (uint16_t)(at + 2)) << 16 | w;
}
// [dp],Y: the pointer is read twice, bank byte then word each time; the bank of the second
// read and the word of the first make the pointer, Y is added over 24 bits.
inline uint32_t kit_ea_dp_ind_long_y(CpuState* cpu, uint8_t off) {
  kit_dp_extra(cpu);
  const uint16_t at = (uint16_t)(cpu->D + off);
  (void)bus_read8(cpu, 0, (uint16_t)(at + 2));
  const uint16_t w = bus_read16(cpu, 0, at);
  const uint8_t bank = bus_read8(cpu, 0, (uint16_t)(at + 2));
  (void)bus_read16(cpu, 0, at);
  return (((uint32_t)bank << 16 | w) + cpu->Y) & 0xFFFFFF;
}
// sr,S: bank 0, S + operand.
inline uint32_t kit_ea_sr(CpuState* cpu, uint8_t off) { return (uint16_t)(cpu->S + off); }
// (sr,S),Y: the word at S + operand points into the data bank; Y is added over 24 bits.
inline uint32_t kit_ea_sr_ind_y(CpuState* cpu, uint8_t off) {
  const uint16_t p = bus_read16(cpu, 0, (uint16_t)(cpu->S + off));
  return (((uint32_t)cpu->DB << 16 | p) + cpu->Y) & 0xFFFFFF;
}
// A 16-bit access through (sr,S),Y is the one that does not stay in its bank: at a low word of
// $FFFF it splits into two byte accesses, the second at $0000 of the next bank.
inline uint16_t kit_rd16_sr_ind_y(CpuState* cpu, uint32_t a) {
  if ((a & 0xFFFF) != 0xFFFF) return kit_rd16(cpu, a);
  const uint8_t lo = kit_rd8(cpu, a);
  return (uint16_t)(lo | kit_rd8(cpu, (a + 1) & 0xFFFFFF) << 8);
}
inline void kit_wr16_sr_ind_y(CpuState* cpu, uint32_t a, uint16_t v) {
  if ((a & 0xFFFF) != 0xFFFF) return kit_wr16(cpu, a, v);
  kit_wr8(cpu, a, (uint8_t)v);
  kit_wr8(cpu, (a + 1) & 0xFFFFFF, (uint8_t)(v >> 8));
}
// abs: DB:operand.
inline uint32_t kit_ea_abs(CpuState* cpu, uint16_t addr) { return (uint32_t)cpu->DB << 16 | addr; }
// abs,X and abs,Y: DB:operand + index, the carry going into the bank. Stores, read-modify-write
// instructions and reads decoded with 16-bit index registers take no run-time extra (the last
// have theirs in the block charge).
inline uint32_t kit_ea_abs_idx(CpuState* cpu, uint16_t addr, uint16_t index) {
  return (((uint32_t)cpu->DB << 16 | addr) + index) & 0xFFFFFF;
}
// The same for a read decoded with 8-bit index registers: one cycle more when the index moves
// the address into another page.
inline uint32_t kit_ea_abs_idx_read8(CpuState* cpu, uint16_t addr, uint16_t index) {
  if ((addr & 0xFF) + index > 0xFF) kit_extra(cpu);
  return kit_ea_abs_idx(cpu, addr, index);
}
// long,X: the operand + X over 24 bits.
inline uint32_t kit_ea_long_x(CpuState* cpu, uint32_t addr24) { return (addr24 + cpu->X) & 0xFFFFFF; }
