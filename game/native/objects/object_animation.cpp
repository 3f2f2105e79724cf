// The animation patterns of the results screen's objects. Most of their state routines are
// copies of a few patterns that differ only in timing tables and constants: one body per
// pattern here, and each table routine passes its own constants (and the return bytes of its
// own call of the random routine, which the game's code pushes).
#include "game/native/objects/objects.h"
#include "native_routine_decls.h"

using namespace native_access;
using namespace object_fields;

namespace {
// A byte of a bank-$81 table, Y-indexed.
uint8_t table81(uint16_t table, uint8_t y) { return native_read8(0x810000 | (uint16_t)(table + y)); }
}  // namespace

// Reloads the current object and puts its state timer through A, so the flags match; true when the
// timer, which the update loop counts down, has reached zero. Callers after it may read fields
// directly.
bool native_object_timer_done() {
  load_current();
  const uint8_t t = fld(kStateTimer);
  lda_imm(t);
  return t == 0;
}

// Y indexes both tables: the state timer comes from delays+Y and the shown frame from frames+Y,
// which is also left in A.
void native_object_load_frame(uint16_t delays, uint16_t frames) {
  const uint8_t y = (uint8_t)NativeRegs.Y;
  set_fld(kStateTimer, table81(delays, y));
  const uint8_t f = table81(frames, y);
  lda_imm(f);
  set_fld(kShown, f);
}

// The pushed bank and return word act as the bytes of a JSL to $81:A304. The low byte of its
// result is masked to 6 bits, and $40 is added with carry clear, giving $40 to $7F; for example,
// $C5 becomes $05 + $40 = $45.
uint8_t native_object_random_delay(uint16_t ret) {
  native_push8(0x81);
  native_push16(ret);
  native_81_A304();
  NativeRegs.A &= 0xFF3F;
  NativeRegs.fc = 0;
  native_adc8(0x40);
  return (uint8_t)NativeRegs.A;
}

// The state changes at once, and the next wait starts at 64 to 127 frames.
void native_object_set_state(uint8_t state, uint16_t ret) {
  lda_imm(state);
  set_fld(kState, state);
  set_fld(kWaitTimer, native_object_random_delay(ret));
}

// While the wait timer runs, only the idle frame is shown. When it reaches zero, the state timer
// is set to `delay`, the repetition count to (random AND 3) + 1, so 1 to 4, the phase to 0, and
// the object moves to the next state.
void native_object_idle_state(uint8_t delay, uint8_t shown, uint8_t idleframe, uint16_t ret) {
  load_current();
  if (fld(kWaitTimer)) {
    lda_imm(idleframe);
    set_fld(kShown, idleframe);
    return;
  }
  lda_imm(delay);
  set_fld(kStateTimer, delay);
  native_push8(0x81);
  native_push16(ret);
  native_81_A304();
  lda_imm((uint8_t)((NativeRegs.A & 3) + 1));
  set_fld(kCount, (uint8_t)NativeRegs.A);
  set_fld(kPhase, 0);
  set_fld(kState, (uint8_t)(fld(kState) + 1));
  lda_imm(shown);
  set_fld(kShown, shown);
}

// Runs only when the state timer has expired. Mask 1 toggles the phase between 0 and 1, and any
// other mask steps it as (phase+1) AND mask. Each return to 0 uses one repetition. For example,
// mask 3 with count 2 runs 1,2,3,0,1,2,3,0, and then the object goes to `next` without loading a
// frame.
void native_object_blink_state(uint8_t mask, uint8_t next, uint16_t delays, uint16_t frames, uint16_t ret) {
  if (!native_object_timer_done()) return;
  const uint8_t f = fld(kPhase);
  const uint8_t n = mask == 1 ? (uint8_t)(f ^ 1) : (uint8_t)((f + 1) & mask);
  lda_imm(n);
  set_fld(kPhase, n);
  NativeRegs.Y = n;
  if (n == 0) {
    const uint8_t left = (uint8_t)(fld(kCount) - 1);
    set_fld(kCount, left);
    if (left == 0) {
      native_object_set_state(next, ret);
      return;
    }
  }
  native_object_load_frame(delays, frames);
}

// The phase runs 1,2,3 and then jumps to `restart` instead of 0. With restart 2, the loop is
// 2,3,2,3.
void native_object_cycle_frames(uint8_t restart, uint16_t delays, uint16_t frames) {
  load_current();
  if (fld(kStateTimer)) return;
  uint8_t f = (uint8_t)((fld(kPhase) + 1) & 3);
  if (f == 0) f = restart;
  lda_imm(f);
  set_fld(kPhase, f);
  NativeRegs.Y = f;
  native_object_load_frame(delays, frames);
}

// The shown frame is taken from frames+phase every frame, even while the timer runs.
void native_object_animate_spawn(uint8_t limit, uint16_t delays, uint8_t spawnframe, uint8_t yoff, uint16_t frames,
                                 uint16_t ret) {
  NativeRegisterFile& r = NativeRegs;
  load_current();
  if (!fld(kStateTimer)) {
    const uint8_t f = (uint8_t)(fld(kPhase) + 1);
    // When the phase reaches `limit`, the object moves to state 4 with timer 8, and no frame is
    // written this frame.
    if (f >= limit) {
      set_fld(kState, 4);
      set_fld(kStateTimer, 8);
      lda_imm(0);
      set_fld(kPhase, 0);
      return;
    }
    set_fld(kPhase, f);
    set_fld(kStateTimer, table81(delays, f));
    // Creates a type-8 object at (X-$16, Y-yoff) through $81:9788 and starts it at phase 1 with
    // count 4, in the slot that routine leaves in $0E. Y is saved around the call.
    if (f == spawnframe) {
      native_push8((uint8_t)r.Y);
      native_rep(0x20);
      set_dpw(0x00, (uint16_t)(fldw(kPosX) - 0x0016));
      set_dpw(0x02, (uint16_t)(fldw(kPosY) - yoff));
      native_sep(0x20);
      r.Y = 8;
      native_push8(0x81);
      native_push16(ret);
      native_81_9788();
      const uint8_t child = dpb(0x0E);
      set_slot_b(kPhase, child, 1);
      set_slot_b(kCount, child, 4);
      r.Y = native_pull8();
    }
  }
  r.Y = fld(kPhase);
  const uint8_t shown = table81(frames, (uint8_t)r.Y);
  lda_imm(shown);
  set_fld(kShown, shown);
}

// --- the table routines that are one pattern with their constants ---

uint32_t native_81_BA63_body() {
  native_object_idle_state(0x20, 1, 0, 0xBA73);
  return native_rts();
}
uint32_t native_81_BB97_body() {
  native_object_idle_state(0x10, 1, 0, 0xBBA7);
  return native_rts();
}
uint32_t native_81_BBF7_body() {
  native_object_idle_state(0x16, 9, 9, 0xBC07);
  return native_rts();
}
uint32_t native_81_BCD8_body() {
  native_object_idle_state(0x0A, 1, 0, 0xBCE8);
  return native_rts();
}
uint32_t native_81_BDF3_body() {
  native_object_idle_state(0x09, 1, 0, 0xBE03);
  return native_rts();
}
uint32_t native_81_BF4B_body() {
  native_object_idle_state(0x10, 1, 0, 0xBF5B);
  return native_rts();
}

uint32_t native_81_BA8A_body() {
  native_object_blink_state(1, 0, 0xBABF, 0xBAC1, 0xBAA8);
  return native_rts();
}
uint32_t native_81_BBBE_body() {
  native_object_blink_state(1, 0, 0xBBF3, 0xBBF5, 0xBBDC);
  return native_rts();
}
uint32_t native_81_BC20_body() {
  // Unlike the others, the blink here returns to state 2.
  native_object_blink_state(3, 2, 0xBC58, 0xBC5C, 0xBC41);
  return native_rts();
}
uint32_t native_81_BCFF_body() {
  native_object_blink_state(1, 0, 0xBD34, 0xBD36, 0xBD1D);
  return native_rts();
}
uint32_t native_81_BE1A_body() {
  native_object_blink_state(1, 0, 0xBE4F, 0xBE51, 0xBE38);
  return native_rts();
}
uint32_t native_81_BF72_body() {
  native_object_blink_state(3, 0, 0xBFA8, 0xBFAC, 0xBF91);
  return native_rts();
}

uint32_t native_81_BDAF_body() {
  native_object_cycle_frames(1, 0xBDD4, 0xBDD8);
  return native_rts();
}
uint32_t native_81_BFCD_body() {
  // Restart 2 makes this one loop over phases 2 and 3 only.
  native_object_cycle_frames(2, 0xBFF4, 0xBFF8);
  return native_rts();
}

uint32_t native_81_C018_body() {
  native_object_animate_spawn(4, 0xC081, 2, 0x1C, 0xC07D, 0xC055);
  return native_rts();
}
uint32_t native_81_C085_body() {
  native_object_animate_spawn(6, 0xC0F0, 3, 0x18, 0xC0EA, 0xC0C2);
  return native_rts();
}
