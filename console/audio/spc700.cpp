#include "console/audio/spc700.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/audio/apu.h"

namespace {

// Published base cycle counts; a taken conditional branch adds 2.
constexpr uint8_t kCycles[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,   // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,   // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,   // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,   // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,   // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,   // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,   // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,   // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,   // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,   // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,   // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,   // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,   // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,   // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,   // Fx
};

// The cycle inside each instruction on which its n-th bus access falls, from the hardware's
// published per-cycle behaviour. The hardware's other cycles are internal, or dummy reads this
// core does not make (they read nothing with side effects in plain RAM); timers, ports and the
// per-clock S-DSP are brought up to the cycle of each access, so a driver polling a timer in
// the middle of an instruction sees the count of that cycle. Accesses past the listed ones take
// their count as their cycle.
struct AccessCycles {
  uint8_t at[256][8];
  constexpr AccessCycles() : at() {
    constexpr uint8_t kList[256][8] = {
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 2}, {0, 1, 2, 3, 4, 5}, {0, 2, 3, 4, 6, 7},  // 0x
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4}, {0}, {0}, {0, 1, 2, 3}, {0, 1, 2, 4, 5},  // 1x
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 2}, {0, 1, 2, 4}, {0, 1},  // 2x
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4}, {0}, {0}, {0, 1, 2}, {0, 1, 2, 4, 5},  // 3x
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4},  // 4x
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 3}, {0, 1, 3, 4}, {0}, {0}, {0, 1, 2, 3}, {0, 1, 2},  // 5x
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 2}, {0, 1, 2, 3, 4}, {0, 3, 4},  // 6x
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3}, {0, 2, 3}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0}, {0}, {0, 1, 2}, {0, 3, 4, 5},  // 7x
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {0, 3}, {0, 1, 2, 3, 4},  // 8x
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0}, {0}, {0}, {0},  // 9x
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {0, 3}, {0, 3},  // Ax
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0}, {0}, {0}, {0, 2},  // Bx
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 2, 3}, {0, 1, 3, 4, 5, 6}, {0, 1}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {0, 3}, {0},  // Cx
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0, 1, 2, 4, 5}, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 5, 6}, {0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 3, 4}, {0}, {0}, {0, 1, 3, 5}, {0},  // Dx
    {0}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0, 2}, {0, 1, 3, 4, 5}, {0, 1}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1, 2, 3}, {0}, {0, 3}, {0},  // Ex
    {0, 1}, {0, 3, 4, 6, 7}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3}, {0, 1, 2, 4}, {0, 1, 2, 4}, {0, 1, 3, 4, 5}, {0, 1, 2}, {0, 1, 3}, {0, 1, 2, 3, 4}, {0, 1, 3}, {0}, {0}, {0, 1}, {0},  // Fx
    };
    // A list ends where its entries stop rising (the padding zeros).
    for (int op = 0; op < 256; op++) {
      int n = 1;
      while (n < 8 && kList[op][n] > kList[op][n - 1]) n++;
      for (int k = 0; k < 8; k++) at[op][k] = k < n ? kList[op][k] : (uint8_t)k;
    }
  }
};
constexpr AccessCycles kAccessCycles;

struct TraceRing {
  uint16_t pc[65536];
  uint8_t op[65536];
  uint32_t next;
  uint32_t count;
};
TraceRing* g_trace;
int g_trace_on = -1;

// The cycle of the access being made, and the count moves on.
__attribute__((always_inline)) inline uint8_t access_cycle(SpcCore* c) {
  uint8_t n = c->access_index++;
  return n < 8 ? kAccessCycles.at[c->opcode][n] : n;
}

uint8_t dry_read(SpcCore* c, uint16_t addr, uint8_t idx) {
  ApuState* apu = c->owner;
  if (!apu->flat_io_page) {
    if (addr >= 0xF4 && addr <= 0xF7) {
      if ((int)idx > c->latest_port_read) c->latest_port_read = (int8_t)idx;
      return apu->cpu_to_apu[addr - 0xF4];
    }
    if (addr >= 0xFD && addr <= 0xFF) return 0;
    // The S-DSP's registers as of the instruction's start (a held S-DSP may lag behind it).
    if (addr == 0xF3 && apu->dsp_per_clock) apu_dsp_sync(apu);
  }
  return apu_spc_read(apu, addr);
}

// Plain RAM: outside the I/O page and below the boot program's window.
inline bool plain_ram(uint16_t addr) { return (addr & 0xFFF0) != 0x00F0 && addr < 0xFFC0; }

uint8_t rd_slow(SpcCore* c, uint16_t addr, uint8_t idx);

__attribute__((always_inline)) inline uint8_t rd(SpcCore* c, uint16_t addr) {
  uint8_t idx = access_cycle(c);
  if (c->dry_run) return dry_read(c, addr, idx);
  c->last_access_index = idx;
  if (__builtin_expect(c->access_hook != nullptr, 0)) return rd_slow(c, addr, idx);
  if (__builtin_expect(c->owner->read_fast[addr >> 8], 1)) return c->owner->ram[addr];
  if (plain_ram(addr)) {
    apu_dsp_before_read(c->owner, addr, idx);
    return c->owner->ram[addr];
  }
  // Timer outputs are what driver wait loops poll: read them without the full bus decode.
  if (addr >= 0xFD && addr <= 0xFF && !c->owner->flat_io_page) return apu_read_timer_output(c->owner, addr - 0xFD, idx);
  return apu_spc_read(c->owner, addr);
}

// Reads with the access hook set: the same decode, then the hook.
__attribute__((noinline)) uint8_t rd_slow(SpcCore* c, uint16_t addr, uint8_t idx) {
  uint8_t v;
  if (plain_ram(addr)) {
    apu_dsp_before_read(c->owner, addr, idx);
    v = c->owner->ram[addr];
  } else if (addr >= 0xFD && addr <= 0xFF && !c->owner->flat_io_page) v = apu_read_timer_output(c->owner, addr - 0xFD, idx);
  else v = apu_spc_read(c->owner, addr);
  c->access_hook(c->access_ctx, addr, v, idx, 0);
  return v;
}

inline void wr(SpcCore* c, uint16_t addr, uint8_t v) {
  uint8_t idx = access_cycle(c);
  if (c->dry_run) {
    if (!c->owner->flat_io_page && addr >= 0xF4 && addr <= 0xF7 && c->port_write_count < 4)
      c->port_writes[c->port_write_count++] = c->write_count;
    c->write_count++;
    return;
  }
  c->last_access_index = idx;
  if (__builtin_expect(c->access_hook != nullptr, 0)) c->access_hook(c->access_ctx, addr, v, idx, 1);
  apu_spc_write(c->owner, addr, v);
}

__attribute__((always_inline)) inline uint8_t fetch(SpcCore* c) { return rd(c, c->pc++); }
__attribute__((always_inline)) inline uint16_t fetch16(SpcCore* c) {
  uint16_t lo = fetch(c);
  return (uint16_t)(lo | (fetch(c) << 8));
}
__attribute__((always_inline)) inline uint16_t page(const SpcCore* c) { return c->p ? 0x100 : 0; }
__attribute__((always_inline)) inline uint16_t dp(SpcCore* c, uint8_t off) { return (uint16_t)(page(c) | off); }
__attribute__((always_inline)) inline uint16_t a_dp(SpcCore* c) { return dp(c, fetch(c)); }
__attribute__((always_inline)) inline uint16_t a_dpx(SpcCore* c) { return dp(c, (uint8_t)(fetch(c) + c->x)); }
__attribute__((always_inline)) inline uint16_t a_dpy(SpcCore* c) { return dp(c, (uint8_t)(fetch(c) + c->y)); }
__attribute__((always_inline)) inline uint16_t a_abs(SpcCore* c) { return fetch16(c); }
__attribute__((always_inline)) inline uint16_t a_absx(SpcCore* c) { return (uint16_t)(fetch16(c) + c->x); }
__attribute__((always_inline)) inline uint16_t a_absy(SpcCore* c) { return (uint16_t)(fetch16(c) + c->y); }
__attribute__((always_inline)) inline uint16_t a_ix(SpcCore* c) { return dp(c, c->x); }
inline uint16_t a_idx_x(SpcCore* c) {  // [dp+X]
  uint8_t d = (uint8_t)(fetch(c) + c->x);
  uint16_t lo = rd(c, dp(c, d));
  return (uint16_t)(lo | (rd(c, dp(c, (uint8_t)(d + 1))) << 8));
}
inline uint16_t a_idx_y(SpcCore* c) {  // [dp]+Y
  uint8_t d = fetch(c);
  uint16_t lo = rd(c, dp(c, d));
  uint16_t base = (uint16_t)(lo | (rd(c, dp(c, (uint8_t)(d + 1))) << 8));
  return (uint16_t)(base + c->y);
}

__attribute__((always_inline)) inline void nz(SpcCore* c, uint8_t v) {
  c->n = v >> 7;
  c->z = v == 0;
}
inline void push(SpcCore* c, uint8_t v) {
  wr(c, (uint16_t)(0x100 | c->sp), v);
  c->sp--;
}
inline uint8_t pop(SpcCore* c) {
  c->sp++;
  return rd(c, (uint16_t)(0x100 | c->sp));
}

inline uint8_t op_or(SpcCore* c, uint8_t a, uint8_t b) { uint8_t r = a | b; nz(c, r); return r; }
inline uint8_t op_and(SpcCore* c, uint8_t a, uint8_t b) { uint8_t r = a & b; nz(c, r); return r; }
inline uint8_t op_eor(SpcCore* c, uint8_t a, uint8_t b) { uint8_t r = a ^ b; nz(c, r); return r; }
inline uint8_t op_cmp(SpcCore* c, uint8_t a, uint8_t b) {
  int r = a - b;
  c->c = r >= 0;
  nz(c, (uint8_t)r);
  return a;
}
inline uint8_t op_adc(SpcCore* c, uint8_t a, uint8_t b) {
  int r = a + b + c->c;
  c->v = (~(a ^ b) & (a ^ r) & 0x80) != 0;
  c->h = ((a & 15) + (b & 15) + c->c) > 15;
  c->c = r > 255;
  nz(c, (uint8_t)r);
  return (uint8_t)r;
}
inline uint8_t op_sbc(SpcCore* c, uint8_t a, uint8_t b) { return op_adc(c, a, (uint8_t)~b); }
inline uint8_t op_asl(SpcCore* c, uint8_t v) { c->c = v >> 7; v = (uint8_t)(v << 1); nz(c, v); return v; }
inline uint8_t op_rol(SpcCore* c, uint8_t v) {
  uint8_t cin = c->c;
  c->c = v >> 7;
  v = (uint8_t)((v << 1) | cin);
  nz(c, v);
  return v;
}
inline uint8_t op_lsr(SpcCore* c, uint8_t v) { c->c = v & 1; v >>= 1; nz(c, v); return v; }
inline uint8_t op_ror(SpcCore* c, uint8_t v) {
  uint8_t cin = c->c;
  c->c = v & 1;
  v = (uint8_t)((v >> 1) | (cin << 7));
  nz(c, v);
  return v;
}
inline uint8_t op_inc(SpcCore* c, uint8_t v) { v++; nz(c, v); return v; }
inline uint8_t op_dec(SpcCore* c, uint8_t v) { v--; nz(c, v); return v; }

using AluFn = uint8_t (*)(SpcCore*, uint8_t, uint8_t);
constexpr AluFn kAlu[6] = {op_or, op_and, op_eor, op_cmp, op_adc, op_sbc};

__attribute__((always_inline)) inline void branch(SpcCore* c, bool take) {
  int8_t rel = (int8_t)fetch(c);
  if (take) {
    c->pc = (uint16_t)(c->pc + rel);
    c->cycles += 2;
  }
}

inline uint16_t read16_dp(SpcCore* c, uint8_t d) {
  uint16_t lo = rd(c, dp(c, d));
  return (uint16_t)(lo | (rd(c, dp(c, (uint8_t)(d + 1))) << 8));
}

// The regular families: arithmetic block, TCALL, SET1/CLR1, BBS/BBC.
void execute_family(SpcCore* c, uint8_t op) {
  uint8_t col = op & 15, row = op >> 4;
  // The arithmetic block: OR, AND, EOR, CMP, ADC, SBC over the eight addressing forms.
  if (row < 0xC && (row & 1) == 0 && col >= 4 && col <= 9) {
    AluFn f = kAlu[row >> 1];
    bool is_cmp = row == 6;
    switch (col) {
      case 4: c->a = f(c, c->a, rd(c, a_dp(c))); return;
      case 5: c->a = f(c, c->a, rd(c, a_abs(c))); return;
      case 6: c->a = f(c, c->a, rd(c, a_ix(c))); return;
      case 7: c->a = f(c, c->a, rd(c, a_idx_x(c))); return;
      case 8: c->a = f(c, c->a, fetch(c)); return;
      case 9: {  // dp,dp: the source operand and byte, then the destination operand and byte
        uint8_t s = rd(c, a_dp(c));
        uint16_t da = a_dp(c);
        uint8_t r = f(c, rd(c, da), s);
        if (!is_cmp) wr(c, da, r);
        return;
      }
    }
  }
  if (row < 0xC && (row & 1) == 1 && col >= 4 && col <= 9) {
    AluFn f = kAlu[row >> 1];
    bool is_cmp = row == 7;
    switch (col) {
      case 4: c->a = f(c, c->a, rd(c, a_dpx(c))); return;
      case 5: c->a = f(c, c->a, rd(c, a_absx(c))); return;
      case 6: c->a = f(c, c->a, rd(c, a_absy(c))); return;
      case 7: c->a = f(c, c->a, rd(c, a_idx_y(c))); return;
      case 8: {  // dp,#imm
        uint8_t imm = fetch(c);
        uint16_t da = a_dp(c);
        uint8_t r = f(c, rd(c, da), imm);
        if (!is_cmp) wr(c, da, r);
        return;
      }
      case 9: {  // (X),(Y)
        uint8_t s = rd(c, dp(c, c->y));
        uint16_t da = dp(c, c->x);
        uint8_t r = f(c, rd(c, da), s);
        if (!is_cmp) wr(c, da, r);
        return;
      }
    }
  }
  if (col == 1) {  // TCALL n
    uint16_t vec = (uint16_t)(0xFFDE - 2 * row);
    push(c, (uint8_t)(c->pc >> 8));
    push(c, (uint8_t)c->pc);
    uint16_t lo = rd(c, vec);
    c->pc = (uint16_t)(lo | (rd(c, (uint16_t)(vec + 1)) << 8));
    return;
  }
  if (col == 2) {  // SET1 / CLR1 dp.bit
    uint16_t da = a_dp(c);
    uint8_t bit = (uint8_t)(1 << (row >> 1));
    uint8_t v = rd(c, da);
    wr(c, da, (row & 1) ? (uint8_t)(v & ~bit) : (uint8_t)(v | bit));
    return;
  }
  if (col == 3) {  // BBS / BBC dp.bit,rel
    uint8_t v = rd(c, a_dp(c));
    bool set = (v >> (row >> 1)) & 1;
    branch(c, (row & 1) ? !set : set);
    return;
  }
}

__attribute__((always_inline)) inline void execute(SpcCore* c, uint8_t op) {
  uint8_t col = op & 15, row = op >> 4;
  switch (op) {
    case 0x00: return;  // NOP
    case 0x10: branch(c, !c->n); return;
    case 0x30: branch(c, c->n); return;
    case 0x50: branch(c, !c->v); return;
    case 0x70: branch(c, c->v); return;
    case 0x90: branch(c, !c->c); return;
    case 0xB0: branch(c, c->c); return;
    case 0xD0: branch(c, !c->z); return;
    case 0xF0: branch(c, c->z); return;
    case 0x2F: branch(c, true); c->cycles -= 2; return;  // BRA: no extra cycles, base counts it
    case 0x20: c->p = 0; return;
    case 0x40: c->p = 1; return;
    case 0x60: c->c = 0; return;
    case 0x80: c->c = 1; return;
    case 0xA0: c->i = 1; return;
    case 0xC0: c->i = 0; return;
    case 0xE0: c->v = 0; c->h = 0; return;
    case 0xED: c->c ^= 1; return;

    // Bit operations on a 13-bit absolute address with a 3-bit bit number.
    case 0x0A: case 0x2A: case 0x4A: case 0x6A: case 0x8A: case 0xAA: {
      uint16_t w = fetch16(c);
      uint8_t bit = (rd(c, w & 0x1FFF) >> (w >> 13)) & 1;
      switch (op) {
        case 0x0A: c->c |= bit; break;
        case 0x2A: c->c |= bit ^ 1; break;
        case 0x4A: c->c &= bit; break;
        case 0x6A: c->c &= bit ^ 1; break;
        case 0x8A: c->c ^= bit; break;
        default: c->c = bit; break;
      }
      return;
    }
    case 0xCA: case 0xEA: {
      uint16_t w = fetch16(c);
      uint16_t addr = w & 0x1FFF;
      uint8_t mask = (uint8_t)(1 << (w >> 13));
      uint8_t v = rd(c, addr);
      if (op == 0xEA) v ^= mask;
      else v = c->c ? (uint8_t)(v | mask) : (uint8_t)(v & ~mask);
      wr(c, addr, v);
      return;
    }

    // 16-bit direct-page operations.
    case 0x1A: case 0x3A: {  // DECW / INCW
      uint8_t d = fetch(c);
      uint16_t lo_a = dp(c, d), hi_a = dp(c, (uint8_t)(d + 1));
      uint16_t v = rd(c, lo_a);
      v = (uint16_t)(v + (op == 0x3A ? 1 : -1));
      wr(c, lo_a, (uint8_t)v);
      uint16_t w = (uint16_t)(((rd(c, hi_a) << 8) + v) & 0xFFFF);
      wr(c, hi_a, (uint8_t)(w >> 8));
      c->n = w >> 15;
      c->z = w == 0;
      return;
    }
    case 0x5A: {  // CMPW YA,dp
      uint16_t m = read16_dp(c, fetch(c));
      uint16_t ya = (uint16_t)((c->y << 8) | c->a);
      int r = ya - m;
      c->c = r >= 0;
      c->n = ((uint16_t)r) >> 15;
      c->z = (uint16_t)r == 0;
      return;
    }
    case 0x7A: case 0x9A: {  // ADDW / SUBW YA,dp
      uint16_t m = read16_dp(c, fetch(c));
      uint8_t lo = (uint8_t)m, hi = (uint8_t)(m >> 8);
      if (op == 0x7A) {
        c->c = 0;
        c->a = op_adc(c, c->a, lo);
        c->y = op_adc(c, c->y, hi);
      } else {
        c->c = 1;
        c->a = op_sbc(c, c->a, lo);
        c->y = op_sbc(c, c->y, hi);
      }
      c->z = (c->a | c->y) == 0;
      return;
    }
    case 0xBA: {  // MOVW YA,dp
      uint16_t m = read16_dp(c, fetch(c));
      c->a = (uint8_t)m;
      c->y = (uint8_t)(m >> 8);
      c->n = c->y >> 7;
      c->z = m == 0;
      return;
    }
    case 0xDA: {  // MOVW dp,YA: the low byte is read once before the writes
      uint8_t d = fetch(c);
      uint16_t lo_a = dp(c, d);
      rd(c, lo_a);
      wr(c, lo_a, c->a);
      wr(c, dp(c, (uint8_t)(d + 1)), c->y);
      return;
    }
    case 0xFA: {  // MOV dp,dp: no read of the destination
      uint8_t v = rd(c, a_dp(c));
      wr(c, a_dp(c), v);
      return;
    }

    // Shifts, rotates, increments and decrements.
    case 0x0B: case 0x2B: case 0x4B: case 0x6B: case 0x8B: case 0xAB:
    case 0x1B: case 0x3B: case 0x5B: case 0x7B: case 0x9B: case 0xBB:
    case 0x0C: case 0x2C: case 0x4C: case 0x6C: case 0x8C: case 0xAC: {
      uint16_t addr = col == 0xC ? a_abs(c) : (row & 1) ? a_dpx(c) : a_dp(c);
      uint8_t v = rd(c, addr);
      switch (row >> 1) {
        case 0: v = op_asl(c, v); break;
        case 1: v = op_rol(c, v); break;
        case 2: v = op_lsr(c, v); break;
        case 3: v = op_ror(c, v); break;
        case 4: v = op_dec(c, v); break;
        default: v = op_inc(c, v); break;
      }
      wr(c, addr, v);
      return;
    }
    case 0x1C: c->a = op_asl(c, c->a); return;
    case 0x3C: c->a = op_rol(c, c->a); return;
    case 0x5C: c->a = op_lsr(c, c->a); return;
    case 0x7C: c->a = op_ror(c, c->a); return;
    case 0x9C: c->a = op_dec(c, c->a); return;
    case 0xBC: c->a = op_inc(c, c->a); return;
    case 0xDC: c->y = op_dec(c, c->y); return;
    case 0xFC: c->y = op_inc(c, c->y); return;
    case 0x1D: c->x = op_dec(c, c->x); return;
    case 0x3D: c->x = op_inc(c, c->x); return;

    // Register moves and the stack.
    case 0x5D: c->x = c->a; nz(c, c->x); return;
    case 0x7D: c->a = c->x; nz(c, c->a); return;
    case 0xDD: c->a = c->y; nz(c, c->a); return;
    case 0xFD: c->y = c->a; nz(c, c->y); return;
    case 0x9D: c->x = c->sp; nz(c, c->x); return;
    case 0xBD: c->sp = c->x; return;
    case 0x8D: c->y = fetch(c); nz(c, c->y); return;
    case 0xCD: c->x = fetch(c); nz(c, c->x); return;
    case 0xE8: c->a = fetch(c); nz(c, c->a); return;
    case 0x0D: push(c, spc_get_psw(c)); return;
    case 0x2D: push(c, c->a); return;
    case 0x4D: push(c, c->x); return;
    case 0x6D: push(c, c->y); return;
    case 0x8E: spc_set_psw(c, pop(c)); return;
    case 0xAE: c->a = pop(c); return;
    case 0xCE: c->x = pop(c); return;
    case 0xEE: c->y = pop(c); return;

    // Compares of X and Y.
    case 0xC8: op_cmp(c, c->x, fetch(c)); return;
    case 0xAD: op_cmp(c, c->y, fetch(c)); return;
    case 0x1E: op_cmp(c, c->x, rd(c, a_abs(c))); return;
    case 0x3E: op_cmp(c, c->x, rd(c, a_dp(c))); return;
    case 0x5E: op_cmp(c, c->y, rd(c, a_abs(c))); return;
    case 0x7E: op_cmp(c, c->y, rd(c, a_dp(c))); return;

    // Loads.
    case 0xE4: c->a = rd(c, a_dp(c)); nz(c, c->a); return;
    case 0xE5: c->a = rd(c, a_abs(c)); nz(c, c->a); return;
    case 0xE6: c->a = rd(c, a_ix(c)); nz(c, c->a); return;
    case 0xE7: c->a = rd(c, a_idx_x(c)); nz(c, c->a); return;
    case 0xF4: c->a = rd(c, a_dpx(c)); nz(c, c->a); return;
    case 0xF5: c->a = rd(c, a_absx(c)); nz(c, c->a); return;
    case 0xF6: c->a = rd(c, a_absy(c)); nz(c, c->a); return;
    case 0xF7: c->a = rd(c, a_idx_y(c)); nz(c, c->a); return;
    case 0xBF: c->a = rd(c, a_ix(c)); c->x++; nz(c, c->a); return;
    case 0xE9: c->x = rd(c, a_abs(c)); nz(c, c->x); return;
    case 0xF8: c->x = rd(c, a_dp(c)); nz(c, c->x); return;
    case 0xF9: c->x = rd(c, a_dpy(c)); nz(c, c->x); return;
    case 0xEB: c->y = rd(c, a_dp(c)); nz(c, c->y); return;
    case 0xEC: c->y = rd(c, a_abs(c)); nz(c, c->y); return;
    case 0xFB: c->y = rd(c, a_dpx(c)); nz(c, c->y); return;

    // Stores: the destination is read once first.
    case 0xC4: case 0xC5: case 0xC6: case 0xC7: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
    case 0xC9: case 0xD8: case 0xD9: case 0xCB: case 0xDB: case 0xCC: {
      uint16_t addr;
      uint8_t v;
      switch (op) {
        case 0xC4: addr = a_dp(c); v = c->a; break;
        case 0xC5: addr = a_abs(c); v = c->a; break;
        case 0xC6: addr = a_ix(c); v = c->a; break;
        case 0xC7: addr = a_idx_x(c); v = c->a; break;
        case 0xD4: addr = a_dpx(c); v = c->a; break;
        case 0xD5: addr = a_absx(c); v = c->a; break;
        case 0xD6: addr = a_absy(c); v = c->a; break;
        case 0xD7: addr = a_idx_y(c); v = c->a; break;
        case 0xC9: addr = a_abs(c); v = c->x; break;
        case 0xD8: addr = a_dp(c); v = c->x; break;
        case 0xD9: addr = a_dpy(c); v = c->x; break;
        case 0xCB: addr = a_dp(c); v = c->y; break;
        case 0xDB: addr = a_dpx(c); v = c->y; break;
        default: addr = a_abs(c); v = c->y; break;
      }
      rd(c, addr);
      wr(c, addr, v);
      return;
    }
    case 0x8F: {  // MOV dp,#imm
      uint8_t imm = fetch(c);
      uint16_t addr = a_dp(c);
      rd(c, addr);
      wr(c, addr, imm);
      return;
    }
    case 0xAF: wr(c, a_ix(c), c->a); c->x++; return;  // MOV (X)+,A: no read

    // Test-and-set/clear, compare-and-branch, decrement-and-branch.
    case 0x0E: case 0x4E: {
      uint16_t addr = a_abs(c);
      uint8_t v = rd(c, addr);
      // The console reads the operand a second time before the write: a timer output read
      // there is cleared again. The first read's value is the one tested and written back.
      rd(c, addr);
      nz(c, (uint8_t)(c->a - v));
      wr(c, addr, op == 0x0E ? (uint8_t)(v | c->a) : (uint8_t)(v & ~c->a));
      return;
    }
    case 0x2E: { uint8_t v = rd(c, a_dp(c)); branch(c, v != c->a); return; }
    case 0xDE: { uint8_t v = rd(c, a_dpx(c)); branch(c, v != c->a); return; }
    case 0x6E: {
      uint16_t addr = a_dp(c);
      uint8_t v = (uint8_t)(rd(c, addr) - 1);
      wr(c, addr, v);
      branch(c, v != 0);
      return;
    }
    case 0xFE: c->y--; branch(c, c->y != 0); return;

    // Jumps, calls and returns.
    case 0x5F: c->pc = a_abs(c); return;
    case 0x1F: {
      uint16_t ptr = a_absx(c);
      uint16_t lo = rd(c, ptr);
      c->pc = (uint16_t)(lo | (rd(c, (uint16_t)(ptr + 1)) << 8));
      return;
    }
    case 0x3F: {
      uint16_t target = a_abs(c);
      push(c, (uint8_t)(c->pc >> 8));
      push(c, (uint8_t)c->pc);
      c->pc = target;
      return;
    }
    case 0x4F: {
      uint8_t u = fetch(c);
      push(c, (uint8_t)(c->pc >> 8));
      push(c, (uint8_t)c->pc);
      c->pc = (uint16_t)(0xFF00 | u);
      return;
    }
    case 0x6F: {
      uint16_t lo = pop(c);
      c->pc = (uint16_t)(lo | (pop(c) << 8));
      return;
    }
    case 0x7F: {
      spc_set_psw(c, pop(c));
      uint16_t lo = pop(c);
      c->pc = (uint16_t)(lo | (pop(c) << 8));
      return;
    }
    case 0x0F: {  // BRK
      push(c, (uint8_t)(c->pc >> 8));
      push(c, (uint8_t)c->pc);
      push(c, spc_get_psw(c));
      c->i = 0;
      c->b = 1;
      uint16_t lo = rd(c, 0xFFDE);
      c->pc = (uint16_t)(lo | (rd(c, 0xFFDF) << 8));
      return;
    }

    // Arithmetic on A and YA.
    case 0x9F: c->a = (uint8_t)((c->a >> 4) | (c->a << 4)); nz(c, c->a); return;
    case 0xCF: {
      uint16_t r = (uint16_t)(c->y * c->a);
      c->a = (uint8_t)r;
      c->y = (uint8_t)(r >> 8);
      nz(c, c->y);
      return;
    }
    case 0x9E: {  // DIV YA,X
      uint16_t ya = (uint16_t)((c->y << 8) | c->a);
      uint8_t old_y = c->y, old_a = c->a;
      c->h = (old_y & 15) >= (c->x & 15);
      if (c->x) {
        unsigned q = ya / c->x, r = ya % c->x;
        c->v = q > 255;
        c->a = (uint8_t)q;
        c->y = (uint8_t)r;
      } else {
        c->v = 1;  // the quotient of a division by zero counts as above 255
        c->a = 0xFF;
        c->y = old_a;
      }
      nz(c, c->a);
      return;
    }
    case 0xDF: {  // DAA
      if (c->c || c->a > 0x99) {
        c->a = (uint8_t)(c->a + 0x60);
        c->c = 1;
      }
      if (c->h || (c->a & 15) > 9) c->a = (uint8_t)(c->a + 6);
      nz(c, c->a);
      return;
    }
    case 0xBE: {  // DAS
      if (!c->c || c->a > 0x99) {
        c->a = (uint8_t)(c->a - 0x60);
        c->c = 0;
      }
      if (!c->h || (c->a & 15) > 9) c->a = (uint8_t)(c->a - 6);
      nz(c, c->a);
      return;
    }

    case 0xEF: case 0xFF: c->halted = 1; return;  // SLEEP, STOP
    default: execute_family(c, op); return;
  }
}

inline bool trace_on() { return g_trace_on == 1; }

}  // namespace

uint8_t spc_get_psw(const SpcCore* c) {
  return (uint8_t)((c->n << 7) | (c->v << 6) | (c->p << 5) | (c->b << 4) | (c->h << 3) | (c->i << 2) |
                   (c->z << 1) | c->c);
}

void spc_set_psw(SpcCore* c, uint8_t psw) {
  c->n = (psw >> 7) & 1;
  c->v = (psw >> 6) & 1;
  c->p = (psw >> 5) & 1;
  c->b = (psw >> 4) & 1;
  c->h = (psw >> 3) & 1;
  c->i = (psw >> 2) & 1;
  c->z = (psw >> 1) & 1;
  c->c = psw & 1;
}

int spc_base_cycles(uint8_t opcode) { return kCycles[opcode]; }

SpcCore* spc_create(ApuState* owner) {
  if (g_trace_on < 0) g_trace_on = env_present("QUARTZLINE_SPC_TRACE") ? 1 : 0;
  // The trace ring is made once, here, so stepping never allocates.
  if (g_trace_on == 1 && !g_trace) g_trace = (TraceRing*)calloc(1, sizeof(TraceRing));
  SpcCore* c = (SpcCore*)calloc(1, sizeof(SpcCore));
  c->owner = owner;
  c->latest_port_read = -1;
  return c;
}

void spc_destroy(SpcCore* core) { free(core); }

void spc_reset(SpcCore* c) {
  ApuState* owner = c->owner;
  memset(c, 0, sizeof(*c));
  c->owner = owner;
  c->latest_port_read = -1;
  uint16_t lo = apu_spc_read(owner, 0xFFFE);
  c->pc = (uint16_t)(lo | (apu_spc_read(owner, 0xFFFF) << 8));
}

namespace {

__attribute__((always_inline)) inline int step(SpcCore* c) {
  if (c->halted) return 1;
  c->cycles = 0;
  c->access_index = 0;
  c->last_access_index = 0;
  c->instruction_pc = c->pc;
  // The opcode is looked at once uncounted so the access fix-ups know which instruction runs;
  // from plain RAM the counted fetch reads the same byte without side effects.
  uint8_t op;
  if ((c->owner->read_fast[c->pc >> 8] || plain_ram(c->pc)) && !c->access_hook) {
    if (!c->owner->read_fast[c->pc >> 8]) apu_dsp_before_read(c->owner, c->pc, 0);
    op = c->opcode = c->owner->ram[c->pc];
    c->access_index = 1;
    c->pc++;
  } else {
    c->opcode = apu_spc_read(c->owner, c->pc);
    op = fetch(c);
  }
  if (trace_on()) {
    g_trace->pc[g_trace->next] = c->instruction_pc;
    g_trace->op[g_trace->next] = op;
    g_trace->next = (g_trace->next + 1) & 65535;
    if (g_trace->count < 65536) g_trace->count++;
  }
  c->cycles = kCycles[op];
  execute(c, op);
  if (c->halted && trace_on()) {
    const char* name = op == 0xEF ? "SLEEP" : op == 0xFF ? "STOP" : "other";
    fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", c->instruction_pc, op,
            name, g_trace->count);
    uint32_t start = (g_trace->next - g_trace->count) & 65535;
    for (uint32_t k = 0; k < g_trace->count; k++) {
      uint32_t i = (start + k) & 65535;
      fprintf(stderr, "[spc] %04x: %02x\n", g_trace->pc[i], g_trace->op[i]);
    }
    g_trace->count = 0;
  }
  return c->cycles;
}

}  // namespace

int spc_step(SpcCore* c) { return step(c); }

namespace {

bool g_spin_skip = true;
uint64_t g_spin_ticks = 0;
bool g_spin_recall = true;
uint64_t g_spin_recalls = 0;
uint64_t g_spin_tails = 0;

// Length of an instruction that reads one direct-page byte and sets flags or a register from it
// alone (MOV A/X/Y,dp; CMP A/X/Y,dp; CMP dp,#imm), with where its direct-page offset sits; 0 for
// any other opcode.
int spin_read_length(uint8_t op, int* dp_at) {
  switch (op) {
    case 0xE4: case 0xF8: case 0xEB: case 0x64: case 0x3E: case 0x7E: *dp_at = 1; return 2;
    case 0x78: *dp_at = 2; return 3;  // the immediate comes first
    default: return 0;
  }
}

inline bool conditional_branch(uint8_t op) { return (op & 0x1F) == 0x10; }  // BPL BMI BVC BVS BCC BCS BNE BEQ

// A driver's wait loop: the instruction at `at` reads one byte and the conditional branch right
// after it has just gone back to `at`. When every byte the turn reads (both instructions and the
// data) keeps its value while the unit runs on its own and reading it has no other effect, each
// further turn leaves registers, flags and every field of the core exactly as this one did: only
// the count moves.
bool spin_turn(SpcCore* c, uint16_t at, uint8_t read_op, uint16_t branch_at, uint16_t* data_out, int* len_out) {
  if (!g_spin_skip || c->access_hook || c->halted || trace_on() || !conditional_branch(c->opcode)) return false;
  int dp_at = 0;
  int len = spin_read_length(read_op, &dp_at);
  if (!len || c->pc != at || (uint16_t)(at + len) != branch_at) return false;
  const ApuState* apu = c->owner;
  if (apu->queue_head != apu->queue_tail || apu->predicting) return false;
  for (int k = 0; k < len + 2; k++)
    if (!apu_read_is_still(apu, (uint16_t)(at + k))) return false;
  const uint16_t data = (uint16_t)((c->p ? 0x100 : 0) | apu_peek(apu, (uint16_t)(at + dp_at)));
  *data_out = data;
  *len_out = len;
  return apu_read_is_still(apu, data);
}

// The byte a still address gives (apu_read_is_still): a CPU port's, or RAM's and the boot
// program's.
inline uint8_t still_value(const ApuState* apu, uint16_t addr) {
  if ((addr & 0xFFF0) == 0x00F0 && !apu->flat_io_page) return apu->cpu_to_apu[(addr - 0xF4) & 3];
  return apu_peek(apu, addr);
}

// The wait loop last counted whole is remembered in the core (SpcSpinMemo) with the core as it
// stood at the end of one of its turns. The unit is caught up in short runs, and each run used
// to interpret a turn of the loop before it could count the rest whole. A run that finds the
// core exactly so again (every register, flag and field), the loop's bytes and the byte it reads
// unchanged and still, and (for a port) that byte what the SPC700's last read of the port gave,
// is at the end of a turn of the same loop whose further turns repeat it: they are counted whole
// at once.
constexpr size_t kSpinImageSize = offsetof(SpcCore, port_write_count) + 1;  // every field before the hook
static_assert(kSpinImageSize <= sizeof(SpcSpinMemo::image), "spin memo image");

void spin_remember(SpcCore* c, uint16_t at, int len, uint16_t data, uint32_t turn) {
  SpcSpinMemo& m = c->spin_memo;
  const ApuState* apu = c->owner;
  // The same loop found again exactly so: what was seen of its read still holds.
  const bool same = m.turn == turn && m.at == at && m.len == len && m.data == data &&
                    m.data_value == still_value(apu, data) && memcmp(m.image, c, kSpinImageSize) == 0;
  const uint8_t seen = same ? m.after_read_seen : 0;
  memcpy(m.image, c, kSpinImageSize);
  m.at = at;
  m.data = data;
  m.len = (uint8_t)len;
  for (int k = 0; k < len + 2; k++) m.code[k] = apu_peek(apu, (uint16_t)(at + k));
  m.data_value = still_value(apu, data);
  m.turn = turn;
  m.after_read_seen = seen;
  if (!same) m.dry_seen = 0;
}

// The cycles of the loop's read (the rest of the turn is the branch's, the count the image at a
// turn's end holds).
inline uint32_t spin_read_cycles(const SpcSpinMemo& m) {
  return m.turn - m.image[offsetof(SpcCore, cycles)];
}

// Where the core stands in the remembered loop (see SpcSpinMemo): 1 at the end of a turn, 2
// between its read and its branch (once the read has been seen), else 0.
int spin_recalled(const SpcCore* c, bool predicting_too = false) {
  const SpcSpinMemo& m = c->spin_memo;
  if (!m.turn || !g_spin_recall || !g_spin_skip || c->access_hook || c->halted || trace_on()) return 0;
  int where = 0;
  if (c->pc == m.at && memcmp(c, m.image, kSpinImageSize) == 0) where = 1;
  else if (m.after_read_seen && c->pc == (uint16_t)(m.at + m.len) && memcmp(c, m.after_read, kSpinImageSize) == 0)
    where = 2;
  if (!where) return 0;
  const ApuState* apu = c->owner;
  if (apu->queue_head != apu->queue_tail || (apu->predicting && !predicting_too)) return 0;
  for (int k = 0; k < m.len + 2; k++) {
    const uint16_t a = (uint16_t)(m.at + k);
    if (!apu_read_is_still(apu, a) || apu_peek(apu, a) != m.code[k]) return 0;
  }
  if (!apu_read_is_still(apu, m.data) || still_value(apu, m.data) != m.data_value) return 0;
  if ((m.data & 0xFFF0) == 0x00F0 && !apu->flat_io_page && apu->port_seen[(m.data - 0xF4) & 3] != m.data_value)
    return 0;
  return where;
}

}  // namespace

void spc_set_spin_skip(bool on) { g_spin_skip = on; }
void spc_set_spin_recall(bool on) { g_spin_recall = on; }
uint64_t spc_spin_recalls() { return g_spin_recalls + g_spin_tails; }
uint64_t spc_spin_ticks() { return g_spin_ticks; }

uint64_t spc_run_lazy(SpcCore* c, uint64_t n, uint32_t* cycles_left) {
  ApuState* apu = c->owner;
  uint32_t left = *cycles_left;
  uint64_t done = 0;
  // The instruction run just before: where it started, its opcode and its cycles.
  uint16_t prev_op_at = 0;
  uint8_t prev_op = 0;
  uint32_t prev_cycles = 0;
  uint32_t turn = 0;  // cycles of a wait loop's turn just completed (see spin_turn), else 0
  bool at_turn_end = false;  // the core stands at the end of a turn of the remembered loop
  bool first = true;         // no instruction boundary met yet in this run
  while (done < n) {
    if (left == 0) {
      if (first) {
        // The run's first boundary: inside the loop counted before?
        first = false;
        const int where = spin_recalled(c);
        if (where) g_spin_recalls++;
        if (where == 1) {
          turn = c->spin_memo.turn;
        } else if (where == 2) {
          // The branch leaves the core as at every turn's end; then whole turns.
          const SpcSpinMemo& m = c->spin_memo;
          memcpy(c, m.image, kSpinImageSize);
          left = m.turn - spin_read_cycles(m);
          turn = m.turn;
          prev_op_at = (uint16_t)(m.at + m.len);
          prev_op = m.code[m.len];
          prev_cycles = left;
          goto consume;
        }
      }
      if (turn) {
        // Whole turns of the loop at once, exactly as many as would have run to completion.
        const uint64_t whole = (uint64_t)turn * ((n - done) / turn);
        apu->dsp_lagging = 1;
        apu->phase += (uint32_t)whole;
        apu->tick += whole;
        done += whole;
        g_spin_ticks += whole;
        turn = 0;
        if (done == n) break;
        SpcSpinMemo& m = c->spin_memo;
        at_turn_end = g_spin_recall && c->pc == m.at && memcmp(c, m.image, kSpinImageSize) == 0;
        if (at_turn_end && m.after_read_seen) {
          // The part of a turn left: the read leaves the core as it did in the turn seen (its
          // port read repeats the value the last one gave; a RAM read has no effect), and the
          // branch as at every turn's end.
          const uint32_t rest = (uint32_t)(n - done), read = spin_read_cycles(m);
          if (rest <= read) {
            memcpy(c, m.after_read, kSpinImageSize);
            left = read - rest;
          } else {
            left = m.turn - rest;
          }
          apu->dsp_lagging = 1;
          apu->phase += rest;
          apu->tick += rest;
          done = n;
          g_spin_tails++;
          break;
        }
      }
      const uint16_t at = c->pc;
      left = (uint32_t)step(c);
      if (at_turn_end) {
        // The loop's read, run from a turn's end: how it leaves the core, for the runs to come.
        SpcSpinMemo& m = c->spin_memo;
        if (left == spin_read_cycles(m)) {
          memcpy(m.after_read, c, kSpinImageSize);
          m.after_read_seen = 1;
        }
        at_turn_end = false;
      }
      uint16_t data = 0;
      int len = 0;
      if (prev_cycles && spin_turn(c, prev_op_at, prev_op, at, &data, &len)) {
        turn = prev_cycles + left;
        spin_remember(c, prev_op_at, len, data, turn);
      }
      prev_op_at = at;
      prev_op = c->opcode;
      prev_cycles = left;
    }
  consume:
    uint32_t k = left;
    if (k > n - done) k = (uint32_t)(n - done);
    apu->dsp_lagging = 1;
    apu->phase += k;
    apu->tick += k;
    left -= k;
    done += k;
  }
  *cycles_left = left;
  return done;
}

int spc_step_predicting(SpcCore* c) {
  // One instruction at a time (the caller looks at each before it starts), but inside the
  // remembered loop each leaves the core as it did before: the read's port read repeats the value
  // the last one gave, and no port write can be waiting.
  const int where = spin_recalled(c, true);
  SpcSpinMemo& m = c->spin_memo;
  if (where == 1 && m.after_read_seen) {
    memcpy(c, m.after_read, kSpinImageSize);
    g_spin_tails++;
    return (int)spin_read_cycles(m);
  }
  if (where == 2) {
    memcpy(c, m.image, kSpinImageSize);
    g_spin_tails++;
    return (int)(m.turn - spin_read_cycles(m));
  }
  const int cycles = step(c);
  if (where == 1 && (uint32_t)cycles == spin_read_cycles(m)) {
    memcpy(m.after_read, c, kSpinImageSize);
    m.after_read_seen = 1;
  }
  return cycles;
}

int spc_dry_run_predicting(SpcCore* c) {
  // Inside the remembered loop the next instruction's dry run gives what it gave there before.
  const int where = spin_recalled(c, true);
  SpcSpinMemo& m = c->spin_memo;
  if (where && (m.dry_seen >> (where - 1) & 1)) {
    g_spin_tails++;
    return m.dry[where - 1];
  }
  const int k = spc_dry_run(c);
  if (where) {
    m.dry[where - 1] = (int8_t)k;
    m.dry_seen |= (uint8_t)(1 << (where - 1));
  }
  return k;
}

bool spc_parked_loop(const SpcCore* c, uint32_t cycles_left, SpcParkedLoop* out) {
  const int where = spin_recalled(c);
  const SpcSpinMemo& m = c->spin_memo;
  if (!where || !m.after_read_seen || (m.dry_seen & 3) != 3) return false;
  const uint32_t read = spin_read_cycles(m);
  if (read == 0 || read >= m.turn) return false;
  // A run never leaves an instruction started with none of its cycles gone.
  if (where == 1) {
    if (cycles_left >= m.turn - read) return false;
    out->offset = cycles_left ? m.turn - cycles_left : 0;
  } else {
    if (cycles_left >= read) return false;
    out->offset = read - cycles_left;
  }
  out->turn = m.turn;
  out->read = read;
  out->dry[0] = m.dry[0];
  out->dry[1] = m.dry[1];
  return true;
}

int spc_dry_run(SpcCore* c) {
  if (c->halted) return -1;
  SpcCore saved = *c;
  c->dry_run = 1;
  c->latest_port_read = -1;
  c->access_index = 0;
  c->write_count = 0;
  c->port_write_count = 0;
  c->opcode = apu_spc_read(c->owner, c->pc);
  c->access_index = 0;
  uint8_t op = fetch(c);
  c->cycles = kCycles[op];
  execute(c, op);
  int cycles = c->cycles;
  int result = c->latest_port_read;
  if (result >= cycles) result = cycles - 1;
  for (int i = 0; i < c->port_write_count; i++) {
    int at = c->port_writes[i] + cycles - c->write_count;
    if (at > result) result = at;
  }
  *c = saved;
  return result;
}

void spc_state(SpcCore* c, StateStream* s) {
  uint8_t regs[15] = {c->a, c->x, c->y, c->sp, (uint8_t)c->pc, (uint8_t)(c->pc >> 8), c->c, c->z,
                      c->v, c->n, c->i, c->h, c->p, c->b, c->halted};
  uint8_t tail[7] = {c->cycles, c->access_index, c->spare, (uint8_t)c->instruction_pc,
                     (uint8_t)(c->instruction_pc >> 8), c->opcode, c->last_access_index};
  s->transfer(s, regs, sizeof(regs));
  s->transfer(s, tail, sizeof(tail));
  if (state_stream_reading(s) && s->kind != kStateStreamDry && !s->failed) {
    c->a = regs[0]; c->x = regs[1]; c->y = regs[2]; c->sp = regs[3];
    c->pc = (uint16_t)(regs[4] | (regs[5] << 8));
    c->c = regs[6] & 1; c->z = regs[7] & 1; c->v = regs[8] & 1; c->n = regs[9] & 1;
    c->i = regs[10] & 1; c->h = regs[11] & 1; c->p = regs[12] & 1; c->b = regs[13] & 1;
    c->halted = regs[14];
    c->cycles = tail[0]; c->access_index = tail[1]; c->spare = tail[2];
    c->instruction_pc = (uint16_t)(tail[3] | (tail[4] << 8));
    c->opcode = tail[5]; c->last_access_index = tail[6];
  }
}
