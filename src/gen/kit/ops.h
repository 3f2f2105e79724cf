// Instruction families at the decoded widths (8 or 16 in the names), register writes with the
// run-time width rules, the stack and the status instructions.
//
// The decoded width fixes the operation and its flag results; the register write still
// consults the flag bytes: A through cpu_store_a, X and Y cut to 8 bits (high byte 0) while the
// X flag byte is set. The arithmetic is the one ALU header every executor of guest code shares.
#pragma once
#include <cstdint>

#include "runtime/bus.h"
#include "cpu/alu65816.h"
#include "runtime/cpu_state.h"
#include "src/gen/kit/addressing.h"
#include "src/gen/kit/status.h"

inline void kit_nz8(CpuState* cpu, uint32_t r) {
  cpu->N = alu_n8(r);
  cpu->Z = alu_z8(r);
}
inline void kit_nz16(CpuState* cpu, uint32_t r) {
  cpu->N = alu_n16(r);
  cpu->Z = alu_z16(r);
}
inline void kit_flags(CpuState* cpu, const AluFlags& f) {
  cpu->C = f.c;
  cpu->Z = f.z;
  cpu->V = f.v;
  cpu->N = f.n;
}

// ---- register writes ----
inline void kit_set_x(CpuState* cpu, uint16_t v) { cpu->X = cpu->Xf ? (uint16_t)(v & 0xFF) : v; }
inline void kit_set_y(CpuState* cpu, uint16_t v) { cpu->Y = cpu->Xf ? (uint16_t)(v & 0xFF) : v; }

// ---- loads: N and Z of the decoded width ----
inline void kit_lda8(CpuState* cpu, uint8_t v) {
  cpu_store_a(cpu, v);
  kit_nz8(cpu, v);
}
inline void kit_lda16(CpuState* cpu, uint16_t v) {
  cpu_store_a(cpu, v);
  kit_nz16(cpu, v);
}
inline void kit_ldx8(CpuState* cpu, uint8_t v) {
  cpu->X = v;
  kit_nz8(cpu, v);
}
inline void kit_ldx16(CpuState* cpu, uint16_t v) {
  kit_set_x(cpu, v);
  kit_nz16(cpu, v);
}
inline void kit_ldy8(CpuState* cpu, uint8_t v) {
  cpu->Y = v;
  kit_nz8(cpu, v);
}
inline void kit_ldy16(CpuState* cpu, uint16_t v) {
  kit_set_y(cpu, v);
  kit_nz16(cpu, v);
}

// ---- logic and arithmetic on A ----
inline void kit_ora8(CpuState* cpu, uint8_t v) { kit_lda8(cpu, (uint8_t)(cpu->A | v)); }
inline void kit_ora16(CpuState* cpu, uint16_t v) { kit_lda16(cpu, (uint16_t)(cpu->A | v)); }
inline void kit_and8(CpuState* cpu, uint8_t v) { kit_lda8(cpu, (uint8_t)(cpu->A & v)); }
inline void kit_and16(CpuState* cpu, uint16_t v) { kit_lda16(cpu, (uint16_t)(cpu->A & v)); }
inline void kit_eor8(CpuState* cpu, uint8_t v) { kit_lda8(cpu, (uint8_t)(cpu->A ^ v)); }
inline void kit_eor16(CpuState* cpu, uint16_t v) { kit_lda16(cpu, (uint16_t)(cpu->A ^ v)); }
// ADC and SBC take the decimal path whenever the D flag byte is set at run time.
inline void kit_adc8(CpuState* cpu, uint8_t v) {
  AluFlags f;
  cpu_store_a(cpu, alu_adc8(cpu->A, v, cpu->C, cpu->Df, &f));
  kit_flags(cpu, f);
}
inline void kit_adc16(CpuState* cpu, uint16_t v) {
  AluFlags f;
  cpu_store_a(cpu, alu_adc16(cpu->A, v, cpu->C, cpu->Df, &f));
  kit_flags(cpu, f);
}
inline void kit_sbc8(CpuState* cpu, uint8_t v) {
  AluFlags f;
  cpu_store_a(cpu, alu_sbc8(cpu->A, v, cpu->C, cpu->Df, &f));
  kit_flags(cpu, f);
}
inline void kit_sbc16(CpuState* cpu, uint16_t v) {
  AluFlags f;
  cpu_store_a(cpu, alu_sbc16(cpu->A, v, cpu->C, cpu->Df, &f));
  kit_flags(cpu, f);
}
// CMP, CPX, CPY: at the decoded width whatever the flag bytes say.
inline void kit_cmp8(CpuState* cpu, uint16_t reg, uint8_t v) {
  AluFlags f;
  alu_cmp8(reg, v, &f);
  cpu->C = f.c;
  cpu->Z = f.z;
  cpu->N = f.n;
}
inline void kit_cmp16(CpuState* cpu, uint16_t reg, uint16_t v) {
  AluFlags f;
  alu_cmp16(reg, v, &f);
  cpu->C = f.c;
  cpu->Z = f.z;
  cpu->N = f.n;
}
// BIT from memory sets N, V and Z; BIT # only Z.
inline void kit_bit8(CpuState* cpu, uint8_t v) {
  AluFlags f;
  alu_bit8(cpu->A, v, &f);
  cpu->Z = f.z;
  cpu->N = f.n;
  cpu->V = f.v;
}
inline void kit_bit16(CpuState* cpu, uint16_t v) {
  AluFlags f;
  alu_bit16(cpu->A, v, &f);
  cpu->Z = f.z;
  cpu->N = f.n;
  cpu->V = f.v;
}
inline void kit_bit_imm8(CpuState* cpu, uint8_t v) { cpu->Z = alu_z8(cpu->A & v); }
inline void kit_bit_imm16(CpuState* cpu, uint16_t v) { cpu->Z = alu_z16(cpu->A & v); }

// ---- shifts, increments, TSB/TRB: the value in, the result out (memory or A) ----
inline uint8_t kit_asl8(CpuState* cpu, uint8_t v) { uint8_t r = alu_asl8(v, &cpu->C); kit_nz8(cpu, r); return r; }
inline uint16_t kit_asl16(CpuState* cpu, uint16_t v) { uint16_t r = alu_asl16(v, &cpu->C); kit_nz16(cpu, r); return r; }
inline uint8_t kit_lsr8(CpuState* cpu, uint8_t v) { uint8_t r = alu_lsr8(v, &cpu->C); kit_nz8(cpu, r); return r; }
inline uint16_t kit_lsr16(CpuState* cpu, uint16_t v) { uint16_t r = alu_lsr16(v, &cpu->C); kit_nz16(cpu, r); return r; }
inline uint8_t kit_rol8(CpuState* cpu, uint8_t v) { uint8_t r = alu_rol8(v, &cpu->C); kit_nz8(cpu, r); return r; }
inline uint16_t kit_rol16(CpuState* cpu, uint16_t v) { uint16_t r = alu_rol16(v, &cpu->C); kit_nz16(cpu, r); return r; }
inline uint8_t kit_ror8(CpuState* cpu, uint8_t v) { uint8_t r = alu_ror8(v, &cpu->C); kit_nz8(cpu, r); return r; }
inline uint16_t kit_ror16(CpuState* cpu, uint16_t v) { uint16_t r = alu_ror16(v, &cpu->C); kit_nz16(cpu, r); return r; }
inline uint8_t kit_inc8(CpuState* cpu, uint8_t v) { uint8_t r = (uint8_t)(v + 1); kit_nz8(cpu, r); return r; }
inline uint16_t kit_inc16(CpuState* cpu, uint16_t v) { uint16_t r = (uint16_t)(v + 1); kit_nz16(cpu, r); return r; }
inline uint8_t kit_dec8(CpuState* cpu, uint8_t v) { uint8_t r = (uint8_t)(v - 1); kit_nz8(cpu, r); return r; }
inline uint16_t kit_dec16(CpuState* cpu, uint16_t v) { uint16_t r = (uint16_t)(v - 1); kit_nz16(cpu, r); return r; }
inline uint8_t kit_tsb8(CpuState* cpu, uint8_t v) { return alu_tsb8(cpu->A, v, &cpu->Z); }
inline uint16_t kit_tsb16(CpuState* cpu, uint16_t v) { return alu_tsb16(cpu->A, v, &cpu->Z); }
inline uint8_t kit_trb8(CpuState* cpu, uint8_t v) { return alu_trb8(cpu->A, v, &cpu->Z); }
inline uint16_t kit_trb16(CpuState* cpu, uint16_t v) { return alu_trb16(cpu->A, v, &cpu->Z); }

// INX, INY, DEX, DEY: 8 or 16 bits by the X flag byte at run time.
inline uint16_t kit_index_step(CpuState* cpu, uint16_t v, int step) {
  if (cpu->Xf) {
    const uint8_t r = (uint8_t)(v + step);
    kit_nz8(cpu, r);
    return r;
  }
  const uint16_t r = (uint16_t)(v + step);
  kit_nz16(cpu, r);
  return r;
}
inline void kit_inx(CpuState* cpu) { cpu->X = kit_index_step(cpu, cpu->X, 1); }
inline void kit_iny(CpuState* cpu) { cpu->Y = kit_index_step(cpu, cpu->Y, 1); }
inline void kit_dex(CpuState* cpu) { cpu->X = kit_index_step(cpu, cpu->X, -1); }
inline void kit_dey(CpuState* cpu) { cpu->Y = kit_index_step(cpu, cpu->Y, -1); }

// ---- transfers: the width of the destination's flag byte at run time ----
inline void kit_to_a(CpuState* cpu, uint16_t v) {
  cpu_store_a(cpu, v);
  if (cpu->M) kit_nz8(cpu, v);
  else kit_nz16(cpu, v);
}
inline uint16_t kit_to_index(CpuState* cpu, uint16_t v) {
  if (cpu->Xf) {
    kit_nz8(cpu, v);
    return (uint16_t)(v & 0xFF);
  }
  kit_nz16(cpu, v);
  return v;
}
inline void kit_tax(CpuState* cpu) { cpu->X = kit_to_index(cpu, cpu->A); }
inline void kit_tay(CpuState* cpu) { cpu->Y = kit_to_index(cpu, cpu->A); }
inline void kit_txy(CpuState* cpu) { cpu->Y = kit_to_index(cpu, cpu->X); }
inline void kit_tyx(CpuState* cpu) { cpu->X = kit_to_index(cpu, cpu->Y); }
inline void kit_tsx(CpuState* cpu) { cpu->X = kit_to_index(cpu, cpu->S); }
inline void kit_txa(CpuState* cpu) { kit_to_a(cpu, cpu->X); }
inline void kit_tya(CpuState* cpu) { kit_to_a(cpu, cpu->Y); }
// TXS: S takes all of X (S is never confined to page 1 here); no flags.
inline void kit_txs(CpuState* cpu) { cpu->S = cpu->X; }
// TCS, TSC, TCD, TDC move 16 bits whatever M says.
inline void kit_tcs(CpuState* cpu) { cpu->S = cpu->A; }
inline void kit_tsc(CpuState* cpu) {
  cpu->A = cpu->S;
  kit_nz16(cpu, cpu->A);
}
inline void kit_tcd(CpuState* cpu) {
  cpu->D = cpu->A;
  kit_nz16(cpu, cpu->D);
}
inline void kit_tdc(CpuState* cpu) {
  cpu->A = cpu->D;
  kit_nz16(cpu, cpu->A);
}
// XBA: the bytes of A swap; N and Z from the new low byte.
inline void kit_xba(CpuState* cpu) {
  cpu->A = (uint16_t)(cpu->A >> 8 | cpu->A << 8);
  kit_nz8(cpu, cpu->A);
}

// ---- stack: bank 0; a byte push writes at S then lowers S, a pull raises S then reads ----
inline void kit_push8(CpuState* cpu, uint8_t v) {
  bus_write8(cpu, 0, cpu->S, v);
  cpu->S = (uint16_t)(cpu->S - 1);
}
inline uint8_t kit_pull8(CpuState* cpu) {
  cpu->S = (uint16_t)(cpu->S + 1);
  return bus_read8(cpu, 0, cpu->S);
}
// A word is one 16-bit access: low byte at S - 1, high byte at S.
inline void kit_push16(CpuState* cpu, uint16_t v) {
  bus_write16(cpu, 0, (uint16_t)(cpu->S - 1), v);
  cpu->S = (uint16_t)(cpu->S - 2);
}
inline uint16_t kit_pull16(CpuState* cpu) {
  const uint16_t v = bus_read16(cpu, 0, (uint16_t)(cpu->S + 1));
  cpu->S = (uint16_t)(cpu->S + 2);
  return v;
}
inline void kit_pla8(CpuState* cpu) { kit_lda8(cpu, kit_pull8(cpu)); }
inline void kit_pla16(CpuState* cpu) { kit_lda16(cpu, kit_pull16(cpu)); }
inline void kit_plx8(CpuState* cpu) { kit_ldx8(cpu, kit_pull8(cpu)); }
inline void kit_plx16(CpuState* cpu) { kit_ldx16(cpu, kit_pull16(cpu)); }
inline void kit_ply8(CpuState* cpu) { kit_ldy8(cpu, kit_pull8(cpu)); }
inline void kit_ply16(CpuState* cpu) { kit_ldy16(cpu, kit_pull16(cpu)); }
inline void kit_plb(CpuState* cpu) {
  cpu->DB = kit_pull8(cpu);
  kit_nz8(cpu, cpu->DB);
}
inline void kit_pld(CpuState* cpu) {
  cpu->D = kit_pull16(cpu);
  kit_nz16(cpu, cpu->D);
}
// PEI: the word at D + operand (a direct-page instruction).
inline void kit_pei(CpuState* cpu, uint8_t off) { kit_push16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, off))); }

// ---- status ----
inline void kit_php(CpuState* cpu) {
  cpu_pack_p(cpu);
  kit_push8(cpu, cpu->P);
}
inline void kit_plp(CpuState* cpu) {
  cpu->P = kit_pull8(cpu);
  cpu_unpack_p(cpu);
}
inline void kit_rep(CpuState* cpu, uint8_t imm) {
  cpu_pack_p(cpu);
  cpu->P = (uint8_t)(cpu->P & ~imm);
  cpu_unpack_p(cpu);
}
inline void kit_sep(CpuState* cpu, uint8_t imm) {
  cpu_pack_p(cpu);
  cpu->P = (uint8_t)(cpu->P | imm);
  cpu_unpack_p(cpu);
}
// XCE swaps C and E. Entering emulation mode sets M and X (the index high bytes go) and
// rebuilds P; S stays as it is.
inline void kit_xce(CpuState* cpu) {
  const uint8_t c = cpu->C;
  cpu->C = cpu->E ? 1 : 0;
  cpu->E = c ? 1 : 0;
  if (cpu->E) {
    cpu->M = 1;
    cpu->Xf = 1;
    cpu->X &= 0x00FF;
    cpu->Y &= 0x00FF;
    cpu_pack_p(cpu);
  }
}
