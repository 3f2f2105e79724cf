// A small kit for hand-written RecompFunc stand-ins in tests, following the calling contract of
// translated bodies: prologue with frame adoption and expected return, yield points at block
// heads, block charges, the call sequence and the full return check.
#pragma once
#include <cstdint>

#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_fallback.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

// Per-call frame state: S at entry (or an adopted frame's S), the return kind (2 for JSR, 3 for
// JSL), and, for those kinds, the return target read from the stack.
struct KitFrame {
  uint16_t entry_s;
  uint8_t kind;
  bool has_expected;
  uint32_t expected;
};

// N takes bit 15, and Z is set only for zero.
inline void kit_nz16(CpuState* cpu, uint16_t v) {
  cpu->N = (uint8_t)(v >> 15);
  cpu->Z = v == 0;
}
// S points at the next free byte: write first, then decrement. kit_pull8 undoes this in the
// reverse order.
inline void kit_push8(CpuState* cpu, uint8_t v) {
  bus_write8(cpu, 0, cpu->S, v);
  cpu->S--;
}
inline uint8_t kit_pull8(CpuState* cpu) {
  cpu->S++;
  return bus_read8(cpu, 0, cpu->S);
}
// Marks where the instruction began on the master clock, then advances that clock by 8 for each
// CPU cycle charged.
inline void kit_charge(CpuState* cpu, uint32_t cycles) {
  cpu->instr_master_clock = cpu->master_clock;
  cpu->cycles += cycles;
  cpu->master_clock += 8ull * cycles;
}
inline uint32_t kit_pb(const CpuState* cpu, uint16_t addr) { return (uint32_t)cpu->PB << 16 | addr; }

// False when the body must return *result at once (it yielded at entry).
inline bool kit_prologue(CpuState* cpu, const char* name, uint16_t entry, KitFrame* f, uint32_t* result) {
  // The name is set and pushed before the deadline check, so a yield at entry pops a frame that
  // exists.
  last_recomp_func = name;
  call_stack_push(name);
  if (deadline_reached(cpu)) {
    call_stack_pop_yield();
    *result = scheduler_yield(cpu, kit_pb(cpu, entry));
    return false;
  }
  f->entry_s = cpu->S;
  f->kind = cpu->host_return_valid;
  // A pending tail frame can replace both the entry S and the kind, and the kind is written back
  // to the CPU.
  if (tail_frame_adopt(&f->entry_s, &f->kind)) cpu->host_return_valid = f->kind;
  f->has_expected = false;
  // The bytes above S are the pushed return: lo at S+1, hi at S+2, and for a long call the bank at
  // S+3. For example, a JSR at $8000 pushes $8002, so the expected target is $8003. The +1 wraps
  // within 16 bits and does not carry into the bank.
  if (f->kind == 2 || f->kind == 3) {
    uint8_t lo = bus_read8(cpu, 0, (uint16_t)(f->entry_s + 1));
    uint8_t hi = bus_read8(cpu, 0, (uint16_t)(f->entry_s + 2));
    uint8_t bank = f->kind == 3 ? bus_read8(cpu, 0, (uint16_t)(f->entry_s + 3)) : cpu->PB;
    f->expected = (uint32_t)bank << 16 | (uint16_t)((hi << 8 | lo) + 1);
    f->has_expected = true;
  }
  // Records this frame's entry S in the top call-stack slot, for the return-frame search.
  if (RecompCallStack.depth >= 1) RecompCallStack.entry_s[RecompCallStack.depth - 1] = f->entry_s;
  return true;
}

inline bool kit_yield_point(CpuState* cpu, uint16_t block, bool force, uint32_t* result) {
  WatchdogCheck();
  // Yields at this block's address when the deadline has passed, or when forced while a bounce
  // owner is active.
  if (deadline_reached(cpu) || (force && bounce_owner_depth > 0)) {
    call_stack_pop_yield();
    *result = scheduler_yield(cpu, kit_pb(cpu, block));
    return false;
  }
  return true;
}

// JSR (long_call false) or JSL to target; fn is the target's M0X0 body. False when the caller
// must return *result at once.
inline bool kit_call(CpuState* cpu, RecompFunc fn, uint32_t target, uint16_t site, bool long_call, uint32_t* result) {
  // The pushed value is the address of the call's last byte, which kit_return's +1 turns into the
  // next instruction.
  uint16_t ret = (uint16_t)(site + (long_call ? 3 : 2));
  // Pushed bank, hi, lo, so kit_return pulls lo, hi, bank.
  if (long_call) kit_push8(cpu, cpu->PB);
  kit_push8(cpu, (uint8_t)(ret >> 8));
  kit_push8(cpu, (uint8_t)ret);
  uint8_t kind = long_call ? 3 : 2;
  cpu->host_return_valid = kind;
  uint8_t saved_pb = cpu->PB;
  if (long_call) cpu->PB = (uint8_t)(target >> 16);
  // fn is the M0X0 body, so it runs only when both width flags are clear; any other widths go
  // through the interpreter.
  bool widths_ok = !cpu->M && !cpu->Xf;
  uint32_t r = (fn && widths_ok) ? fn(cpu) : interp_call(cpu, target, site, kind, nullptr);
  // When a yield is pending, PB keeps the callee's bank rather than the saved one.
  if (long_call && !yield_pending()) cpu->PB = saved_pb;
  // A nonzero result means frames are unwinding. This frame pops itself and hands r - 1 to its
  // caller, so each level takes one off the count.
  if (r != 0) {
    call_stack_pop();
    *result = r - 1;
    return false;
  }
  return true;
}

// RTS (k = 2) or RTL (k = 3) with the return check of translated bodies.
inline uint32_t kit_return(CpuState* cpu, const KitFrame* f, int k, uint16_t site) {
  // Wrapping comparisons: the signed 16-bit difference decides order across the $FFFF to $0000
  // boundary.
  auto above = [](uint16_t a, uint16_t b) { return (int16_t)(uint16_t)(a - b) > 0; };
  auto below = [](uint16_t a, uint16_t b) { return (int16_t)(uint16_t)(a - b) < 0; };
  uint16_t s0 = cpu->S;
  uint8_t lo = kit_pull8(cpu), hi = kit_pull8(cpu);
  uint8_t bank = k == 3 ? kit_pull8(cpu) : cpu->PB;
  uint32_t t = (uint32_t)bank << 16 | (uint16_t)((hi << 8 | lo) + 1);
  uint16_t s1 = cpu->S;
  uint16_t e = f->entry_s;
  // ek is the S that popping a k-byte return from the entry frame would leave.
  uint16_t ek = (uint16_t)(e + k);
  bool kind_ok = f->kind == k;
  // A balanced return of the matching kind. If the target is the one the caller pushed, returning
  // 0 resumes the caller natively; otherwise it jumps, or interprets when the target has no body.
  if (kind_ok && s0 == e) {
    call_stack_pop();
    if (f->has_expected && t == f->expected) return 0;
    if (!dispatch_has_body(cpu, t)) return interp_return(cpu, t, site);
    return dispatch_jump(cpu, t, ek, site);
  }
  if (!kind_ok && s0 == e) {
    call_stack_pop();
    return dispatch_jump(cpu, t, ek, site);
  }
  // A non-negative result is the unwind count of an outer frame whose entry S matches s0.
  int r = return_frame_search(s0);
  if (r >= 0) {
    call_stack_pop();
    return (uint32_t)r;
  }
  // Right target with S above the entry, meaning extra bytes were pulled; still treated as a
  // normal return.
  if (kind_ok && f->has_expected && t == f->expected && above(s0, e)) {
    call_stack_pop();
    return 0;
  }
  if (return_escapes_bounce(s0, s1)) {
    call_stack_pop_yield();
    return scheduler_yield(cpu, t);
  }
  // Skips the exact-entry case and a distance of exactly half the 16-bit range.
  if (s0 != e && (uint16_t)(s0 - e) != 0x8000 && returns_to_bouncer()) {
    call_stack_pop();
    return interp_return(cpu, t, site);
  }
  call_stack_pop();
  // The remaining cases are ordered by where S sits relative to the entry before and after the
  // pull.
  if (!below(s0, e)) return dispatch_jump(cpu, t, ek, site);
  if (above(s1, e)) return interp_return(cpu, t, site);
  if (dispatch_has_body(cpu, t)) return dispatch_jump(cpu, t, ek, site);
  return interp_goto(cpu, t, site, ek);
}
