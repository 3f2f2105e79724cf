// The background actors of game mode 4's scene: the speed vector that points an actor at its
// target, the start states of the waiting figures, the rising type-9 actor and its end
// animation, the swinging type-8 actor, and the walking type-7 figure's rest and walk. The
// actor loop calls each state routine with the data bank at $81 (whose low 8K mirrors work RAM),
// so the slot arrays are read and written there.
#include "game/native/objects/background_actors.h"

#include "game/native/objects/objects.h"
#include "native_routine_decls.h"
#include "port/roster.h"

using namespace native_access;
using namespace object_fields;

namespace {
// The return bytes of the calls the routines make (JSL each).
constexpr uint16_t kRetA053Vector = 0xA056;
constexpr uint16_t kRetB8F4Step = 0xB909, kRetB8F4Sound = 0xB927;
// $81:B96C's two searches by type (the routine's own stretch $81:B9B3-$B9CC) and its random byte.
constexpr uint16_t kRetB96CFind9 = 0xB9B9, kRetB96CFind0 = 0xB9C6, kRetB96CRandom = 0xB9D1;

constexpr uint16_t kFrameCounter = 0x0063;
constexpr uint16_t kEndFrames = 0xB94D, kEndTimers = 0xB955;
constexpr uint16_t kWalkFrames = 0xC156;
constexpr uint16_t kSlot5Type = 0x0309, kRacePlace = 0x086E, kPlayerRider = 0x154F;

uint8_t table81(uint16_t table, uint8_t y) { return native_read8(0x810000 | (uint16_t)(table + y)); }

void jsl81(uint16_t ret, uint32_t target24, uint32_t (*routine)()) {
  native_push8(0x81);
  native_push16(ret);
  native_object_call(target24, 3, routine);
}

// A type's highest slot (the search by type) loses its active mark; no slot of it, nothing.
void free_by_type(uint8_t type, uint16_t ret) {
  lda_imm(type);
  jsl81(ret, 0x819829, native_81_9829);
  const uint8_t y = (uint8_t)NativeRegs.Y;
  if (y & 0x80) return;
  lda_imm(0);
  set_slot_b(kActive, y, 0);
}
}  // namespace

void native_actor_advance_when_ready(uint8_t t, uint8_t f1, uint8_t f2) {
  load_current();
  if (fld(kWaitTimer)) {
    lda_imm(f2);
    set_fld(kShown, f2);
    return;
  }
  set_fld(kStateTimer, t);
  set_fld(kPhase, 0);
  set_fld(kState, (uint8_t)(fld(kState) + 1));
  lda_imm(f1);
  set_fld(kShown, f1);
}

// --- motion: the speed vector toward the target ---

uint32_t native_81_A065_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t n = (uint8_t)r.A;
  set_dpb(0x0A, n);
  if (n == 0) {
    lda_imm(0);
    set_dpb(0x00, 0);
    return native_rtl();
  }
  native_push8((uint8_t)r.X);
  native_push8((uint8_t)r.Y);
  const uint16_t dy = (uint16_t)(native_read16(db_addr(kTargetY)) - fldw(kPosY));
  const uint16_t dx = (uint16_t)(native_read16(db_addr(kTargetX)) - fldw(kPosX));
  const bool up = dy & 0x8000, left = dx & 0x8000;
  const uint16_t ay = up ? (uint16_t)-dy : dy, ax = left ? (uint16_t)-dx : dx;
  // On a tie the horizontal axis is the major one.
  const bool vertical = ay > ax;
  const uint16_t major = vertical ? ay : ax, minor = vertical ? ax : ay;
  // n passes of a 16-bit accumulator: floor(n x minor / major), or n when the target is reached.
  uint16_t sum = 0, count = 0;
  for (unsigned pass = 0; pass < n; pass++) {
    sum = (uint16_t)(sum + minor);
    if (sum >= major) {
      sum = (uint16_t)(sum - major);
      count++;
    }
  }
  uint8_t vy = vertical ? n : (uint8_t)count, vx = vertical ? (uint8_t)count : n;
  if (up) vy = (uint8_t)-vy;
  if (left) vx = (uint8_t)-vx;
  set_dpb(0x00, vy);
  set_dpb(0x0A, vx);
  lda_imm(vx);
  r.Y = native_pull8();
  r.X = native_pull8();
  return native_rtl();
}

uint32_t native_81_A053_body() {
  native_push8(0x81);
  native_push16(kRetA053Vector);
  native_81_A065();
  const uint8_t vy = dpb(0x00), vx = dpb(0x0A);
  set_fld(kSpeedY, vy);
  lda_imm(vx);
  set_fld(kSpeedX, vx);
  return native_rtl();
}

// --- type 9: rise and slow down, then the end animation ---

uint32_t native_81_B8F4_body() {
  load_current();
  if ((dpb(kFrameCounter) & 3) == 0) {
    const uint8_t f = (uint8_t)((fld(kShown) + 1) & 1);
    lda_imm(f);
    set_fld(kShown, f);
  }
  jsl81(kRetB8F4Step, 0x81A025, native_81_A025);
  // The upward speed decays by a sixteenth each frame; at 0 the actor is at rest.
  const uint8_t vy = (uint8_t)(fld(kSpeedY) + 1);
  set_fld(kSpeedY, vy);
  nz8(vy);
  if (vy == 0) {
    set_fld(kState, (uint8_t)(fld(kState) + 1));
    set_fld(kShown, 2);
    set_fld(kPhase, 0);
    lda_imm(4);
    set_fld(kStateTimer, 4);
    lda_imm(0x49);
    native_push8(0x81);
    native_push16(kRetB8F4Sound);
    native_82_862C();
  }
  return native_rts();
}

uint32_t native_81_B929_body() {
  load_current();
  if (fld(kStateTimer)) return native_rts();
  const uint8_t step = (uint8_t)(fld(kPhase) + 1);
  set_fld(kPhase, step);
  NativeRegs.Y = step;
  if (step == 8) {
    lda_imm(0);
    set_fld(kActive, 0);
    return native_rts();
  }
  set_fld(kShown, table81(kEndFrames, step));
  const uint8_t t = table81(kEndTimers, step);
  lda_imm(t);
  set_fld(kStateTimer, t);
  return native_rts();
}

// --- type 8: swing sideways and rise ---

uint32_t native_81_B96C_body() {
  NativeRegisterFile& r = NativeRegs;
  load_current();
  if (dpb(kFrameCounter) & 3) return native_rts();
  native_rep(0x20);
  set_fldw(kPosX, (uint16_t)(fldw(kPosX) + fldw(kPhase)));
  const uint16_t left = (uint16_t)(fldw(kCount) - 1);
  set_fldw(kCount, left);
  if (left == 0) {
    set_fldw(kCount, 8);
    set_fldw(kPhase, (uint16_t)-fldw(kPhase));
  }
  native_sep(0x20);
  // The low byte alone: the swing never starts below line 256.
  const uint8_t y = (uint8_t)(fld(kPosY) - 1);
  set_fld(kPosY, y);
  lda_imm(y);
  if (y >= 0x48) return native_rts();
  native_rep(0x20);
  set_fldw(kPosX, 0x00F0);
  set_fldw(kPosY, 0x00F0);
  native_sep(0x20);
  set_fld(kState, (uint8_t)(fld(kState) + 1));
  free_by_type(9, kRetB96CFind9);
  free_by_type(0, kRetB96CFind0);
  native_push8(0x81);
  native_push16(kRetB96CRandom);
  native_81_A304();
  r.A &= 0xFF7F;
  r.fc = 0;
  native_adc8(0x80);
  set_fld(kStateTimer, (uint8_t)r.A);
  return native_rts();
}

// --- the start states of types 1-5 ---

uint32_t native_81_BAC3_body() {
  native_actor_advance_when_ready(8, 6, 0);
  return native_rts();
}
uint32_t native_81_BB23_body() {
  native_actor_advance_when_ready(0x20, 3, 0);
  return native_rts();
}
uint32_t native_81_BC60_body() {
  native_actor_advance_when_ready(0x15, 3, 4);
  return native_rts();
}
uint32_t native_81_BD38_body() {
  native_actor_advance_when_ready(8, 6, 5);
  return native_rts();
}
uint32_t native_81_BD92_body() {
  native_actor_advance_when_ready(0x80, 2, 0);
  return native_rts();
}
uint32_t native_81_BED8_body() {
  native_actor_advance_when_ready(9, 3, 0);
  return native_rts();
}
uint32_t native_81_BFB0_body() {
  native_actor_advance_when_ready(0xC0, 4, 0);
  return native_rts();
}

// --- type 7: rest and the walk to the stop line ---

uint32_t native_81_C011_body() {
  load_current();
  lda_imm(0);
  set_fld(kShown, 0);
  return native_rts();
}

uint32_t native_81_C0F6_body() {
  NativeRegisterFile& r = NativeRegs;
  load_current();
  if (!fld(kStateTimer)) {
    set_fld(kPhase, (uint8_t)(fld(kPhase) ^ 1));
    set_fld(kStateTimer, 8);
    const uint8_t x = (uint8_t)(fld(kPosX) - 1);
    set_fld(kPosX, x);
    const uint8_t stop = native_read8(db_addr(kSlot5Type)) == 4 ? 0x95 : 0x90;
    if (x < stop) {
      // The race slot in first place, the highest that holds place 1. With none the game would
      // read past the rider's row; slot 0 keeps the choice inside it.
      uint8_t s = 0;
      for (int k = 7; k >= 0; k--)
        if (native_read8(db_addr((uint16_t)(kRacePlace + 2 * k))) == 1) {
          s = (uint8_t)k;
          break;
        }
      r.Y = s;
      const uint8_t next = port_rider_byte8(native_read8(db_addr(kPlayerRider)), s);
      lda_imm(next);
      set_fld(kState, next);
      set_fld(kStateTimer, 0x40);
    }
  }
  r.Y = fld(kPhase);
  const uint8_t f = table81(kWalkFrames, (uint8_t)r.Y);
  lda_imm(f);
  set_fld(kShown, f);
  return native_rts();
}
