// Calls, jumps and returns of translated bodies, and the block move.
//
// A call or jump names its target's key and takes the function from that key's row of the
// entry table: `variants` is the row's four slots (M0X0, M0X1, M1X0, M1X1), fixed when the body
// is built; no table is searched at run time, but for the few calls that take the row of the
// table bound at the moment (kit_bound_row). An empty slot, or no row at all (null), sends the
// transfer to the interpreter as for any missing variant. Sites are 24-bit, with the bank of the
// body's own key.
#pragma once
#include <cstdint>

#include "runtime/call_stack.h"
#include "runtime/dispatch.h"
#include "runtime/interp_fallback.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "src/gen/kit/frame.h"
#include "src/gen/kit/ops.h"

// The variant index of the flag bytes at the moment of a transfer.
inline int kit_variant_index(const CpuState* cpu) { return (cpu->M & 1) << 1 | (cpu->Xf & 1); }
inline RecompFunc kit_variant(const CpuState* cpu, const RecompFunc* variants) {
  return variants ? variants[kit_variant_index(cpu)] : nullptr;
}

// The row of `key` in the entry table bound now (the program's own, or one a test binds with a
// row emptied so that the image's own code runs there), or null. For calls made once a frame or
// less, whose callee is a hand-written routine in the program and the image's code elsewhere.
inline const RecompFunc* kit_bound_row(uint32_t key) {
  const DispatchEntry* e = dispatch_lookup(key);
  return e ? e->variants : nullptr;
}

// After a call: 0 goes on at the return point (a new block); k > 0 pops the frame and gives
// k - 1.
inline uint32_t kit_after_call(uint32_t r) {
  if (r == 0) return kKitGoOn;
  call_stack_pop();
  return r - 1;
}

// JSR abs: the return address minus one (the JSR's last byte) pushed high byte first; the
// target lies in the running bank.
inline uint32_t kit_jsr(CpuState* cpu, uint32_t site, uint16_t target, const RecompFunc* variants) {
  const uint16_t ret = (uint16_t)(site + 2);
  kit_push8(cpu, (uint8_t)(ret >> 8));
  kit_push8(cpu, (uint8_t)ret);
  cpu->host_return_valid = 2;
  const RecompFunc fn = kit_variant(cpu, variants);
  const uint32_t r = fn ? fn(cpu) : interp_call(cpu, kit_pc(cpu, target), site, 2, nullptr);
  return kit_after_call(r);
}

// JSL long: PB, then the return address minus one. PB is the target's bank during the call and
// comes back afterwards, unless a yield is travelling out (the interpreter resumes in the
// callee's bank).
inline uint32_t kit_jsl(CpuState* cpu, uint32_t site, uint32_t target, const RecompFunc* variants) {
  const uint16_t ret = (uint16_t)(site + 3);
  kit_push8(cpu, cpu->PB);
  kit_push8(cpu, (uint8_t)(ret >> 8));
  kit_push8(cpu, (uint8_t)ret);
  cpu->host_return_valid = 3;
  const uint8_t saved_pb = cpu->PB;
  cpu->PB = (uint8_t)(target >> 16);
  const RecompFunc fn = kit_variant(cpu, variants);
  const uint32_t r = fn ? fn(cpu) : interp_call(cpu, target & 0xFFFFFF, site, 3, nullptr);
  if (!yield_pending()) cpu->PB = saved_pb;
  return kit_after_call(r);
}

// A tail jump into another entry (JMP or BRL to it, JML, or running on into it): `fn` is the
// target's variant for the widths the translation holds there, or null when it has none. The
// callee adopts this body's entry S and return kind, so its return checks against the first
// caller of the chain. The result passes through unchanged.
inline uint32_t kit_tail(CpuState* cpu, const BodyFrame* f, uint32_t site, uint32_t target, RecompFunc fn) {
  cpu->host_return_valid = f->entry_hrv;
  uint32_t r;
  if (fn) {
    tail_frame_pass(f->entry_s, f->entry_hrv);
    r = fn(cpu);
  } else {
    r = interp_tail_jump(cpu, target & 0xFFFFFF, site, f->entry_s, f->entry_hrv);
  }
  call_stack_pop();
  return r;
}
// JML long: the same after PB takes the target's bank.
inline uint32_t kit_jml(CpuState* cpu, const BodyFrame* f, uint32_t site, uint32_t target, RecompFunc fn) {
  cpu->PB = (uint8_t)(target >> 16);
  return kit_tail(cpu, f, site, target, fn);
}

// One target of a computed jump that the translation found.
struct KitJumpTarget {
  uint16_t pointer;
  const RecompFunc* variants;  // the target key's row, or null
};

// JMP (abs) with its target list: the pointer is read in bank 0. A listed pointer is a tail
// jump by the run-time variant (the interpreter takes a missing one, the frame still held); any
// other pointer gives the frame up first and continues in the interpreter.
inline uint32_t kit_jmp_ind(CpuState* cpu, const BodyFrame* f, uint32_t site, uint16_t operand,
                            const KitJumpTarget* targets, int count) {
  cpu->host_return_valid = f->entry_hrv;
  const uint16_t ptr = bus_read16(cpu, 0, operand);
  const uint32_t target = kit_pc(cpu, ptr);
  for (int i = 0; i < count; ++i)
    if (targets[i].pointer == ptr) return kit_tail(cpu, f, site, target, kit_variant(cpu, targets[i].variants));
  call_stack_pop();
  return interp_tail_jump(cpu, target, site, f->entry_s, f->entry_hrv);
}

// A computed jump without targets (JMP (abs,X)): the interpreter runs it from the site. The
// block's charge stops before the jump: the interpreter charges it when it runs it.
inline uint32_t kit_jmp_ind_x(CpuState* cpu, const BodyFrame* f, uint32_t site) {
  call_stack_pop();
  return interp_dispatch(cpu, kit_pc(cpu, (uint16_t)site), site, f->entry_s, f->entry_hrv, 1);
}

// An instruction the translation does not carry (COP): the interpreter runs it and what
// follows, and charges it; the block's charge stops before it.
inline uint32_t kit_hand_over(CpuState* cpu, const BodyFrame* f, uint32_t site) {
  call_stack_pop();
  return interp_tail_jump(cpu, kit_pc(cpu, (uint16_t)site), site, f->entry_s, f->entry_hrv);
}

// RTS (k = 2) and RTL (k = 3) with the return check: the ordinary return to the native caller
// costs three comparisons; every other case ends in an ancestor's return, the entry table, the
// interpreter or a yield.
// A body entered by a jump that pulled a byte its jumper had stacked (after_pull) hands a jump
// S as it stands after its own pulls, not entry S + k, which would leave one byte too many.
inline uint32_t kit_return(CpuState* cpu, const BodyFrame* f, int k, uint32_t site, bool after_pull = false) {
  const uint16_t s0 = cpu->S;
  const uint8_t lo = kit_pull8(cpu);
  const uint8_t hi = kit_pull8(cpu);
  const uint8_t bank = k == 3 ? kit_pull8(cpu) : cpu->PB;
  const uint32_t t = (uint32_t)bank << 16 | (uint16_t)((hi << 8 | lo) + 1);
  const uint16_t s1 = cpu->S;
  const uint16_t e = f->entry_s;
  const uint16_t ek = after_pull && f->entry_hrv == 0 ? s1 : (uint16_t)(e + k);
  const bool kind_ok = f->entry_hrv == k;
  const bool above = (int16_t)(uint16_t)(s0 - e) > 0;  // s0 above e
  const bool below = (int16_t)(uint16_t)(e - s0) > 0;  // s0 below e
  if (s0 == e) {
    call_stack_pop();
    if (kind_ok && t == f->expected_return) return 0;
    if (kind_ok && !dispatch_has_body(cpu, t)) return interp_return(cpu, t, site);
    return dispatch_jump(cpu, t, ek, site);
  }
  const int r = return_frame_search(s0);
  if (r >= 0) {
    call_stack_pop();
    return (uint32_t)r;
  }
  if (kind_ok && t == f->expected_return && above) {
    call_stack_pop();
    return 0;
  }
  if (return_escapes_bounce(s0, s1)) {
    call_stack_pop_yield();
    return scheduler_yield(cpu, t);
  }
  // The bouncer test reads the call stack with this body's frame still on it.
  const bool to_bouncer = (above || below) && returns_to_bouncer();
  call_stack_pop();
  if (to_bouncer) return interp_return(cpu, t, site);
  if (!below) return dispatch_jump(cpu, t, ek, site);
  if ((int16_t)(uint16_t)(s1 - e) > 0) return interp_return(cpu, t, site);
  if (dispatch_has_body(cpu, t)) return dispatch_jump(cpu, t, ek, site);
  return interp_goto(cpu, t, site, ek);
}

// RTI: P pulled and unpacked, the return address skipped unread (PB too in native mode); no
// check, the caller goes on.
inline uint32_t kit_rti(CpuState* cpu) {
  kit_plp(cpu);
  cpu->S = (uint16_t)(cpu->S + (cpu->E ? 2 : 3));
  call_stack_pop();
  return 0;
}

// MVN (step +1) and MVP (step -1) at `at`: DB takes the destination bank; one byte per step
// until A wraps to $FFFF. The first byte's 7 cycles are in the block charge; before each further
// byte a passed deadline yields at the move itself, the registers showing the progress. The move
// ends its block: the interpreter that resumes it charges what follows, so the block's charge
// must not have covered it already.
inline uint32_t kit_move(CpuState* cpu, uint16_t at, uint8_t dst, uint8_t src, int step) {
  cpu->DB = dst;
  for (;;) {
    bus_write8(cpu, dst, cpu->Y, bus_read8(cpu, src, cpu->X));
    kit_set_x(cpu, (uint16_t)(cpu->X + step));
    kit_set_y(cpu, (uint16_t)(cpu->Y + step));
    cpu->A = (uint16_t)(cpu->A - 1);
    if (cpu->A == 0xFFFF) return kKitGoOn;
    if (deadline_reached(cpu)) return kit_yield(cpu, at);
    kit_extra(cpu, 7);
  }
}
