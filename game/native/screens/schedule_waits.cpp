// The screens between races that wait on the broadcast schedule: game mode $13's countdown card
// that scrolls in and waits for a button, mode $15's wait for the clock's mark, and mode $17's
// countdown card that ends only at its segment's minute.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint8_t kModePhase = 0x75, kGameMode = 0x76, kModeStep = 0x77, kModeTimer = 0x88;
constexpr uint8_t kSegmentIndex = 0x7C, kSegmentHalf = 0x7D, kExtraGfx = 0x86, kBg3Vofs = 0xA6;
constexpr uint8_t kHighNew = 0x21, kLowNew = 0x26;
constexpr uint16_t kTmShadow = 0x1905, kCgadsubShadow = 0x190D, kFadeStep = 0x1923, kScheduleHold = 0x1991;
constexpr uint16_t kColdata = 0x2132;
constexpr uint32_t kMinute = 0x7FFFFF, kFrameCount = 0x7FFFFA;
// The minute at which mode $17 ends, by race pair.
constexpr uint16_t kEndMinutes = 0xB5F6;
// The card's scroll stops here and its sound starts when the countdown reaches kCardSound.
constexpr uint16_t kScrollRest = 0x0100, kCardSound = 0x06CC;
constexpr uint16_t kRetSound13 = 0xB7C2, kRetSound17 = 0xB62E;

// 16-bit DEC of a work-RAM word through the accumulator; gives the new value, M = 1 again.
uint16_t dec16_dp(uint8_t off) {
  native_rep(0x20);
  const uint16_t v = (uint16_t)(dpw(off) - 1);
  NativeRegs.A = v;
  nz16(v);
  set_dpw(off, v);
  native_sep(0x20);
  return v;
}

// JMP to a mode switch, whose RTS ends the handler.
uint32_t jump_to(uint32_t target) {
  if (native_jump(target)) return NativeRegs.A & 0xFF;
  return native_rts();
}

// The card scrolling in 4 lines a frame until BG3 rests at $0100; gives 1 once it rests.
bool scroll_card() {
  native_rep(0x20);
  const uint16_t v = dpw(kBg3Vofs);
  NativeRegs.A = v;
  nz16((uint16_t)(v - kScrollRest));
  NativeRegs.fc = v >= kScrollRest;
  if (v != kScrollRest) {
    NativeRegs.A = (uint16_t)(v + 4);
    set_dpw(kBg3Vofs, NativeRegs.A);
    nz16(NativeRegs.A);
    native_sep(0x20);
    return false;
  }
  native_sep(0x20);
  return true;
}
}  // namespace

uint32_t native_80_B7A0_body() {
  const uint16_t t = dec16_dp(kModeTimer);
  if (t == 0) return jump_to(0x808F15);
  if (t > kCardSound) {
    wab(kTmShadow, lda(0x17));
    return native_rts();
  }
  if (t == kCardSound) sound(0x34, kRetSound13);
  if (!scroll_card()) {
    wab(kTmShadow, lda(0x17));
    return native_rts();
  }
  wab(kCgadsubShadow, lda(0x41));
  wab(kColdata, lda(0xE0));
  if (lda((uint8_t)(dpb(kHighNew) | dpb(kLowNew)))) return jump_to(0x808F15);
  return native_rts();
}

uint32_t native_80_B736_body() {
  const uint16_t frames = (uint16_t)(native_read8(kFrameCount) | native_read8(kFrameCount + 1) << 8);
  if (frames < 0x0708) return native_rts();
  native_rep(0x20);
  NativeRegs.A = 0;
  set_dpw(kExtraGfx, 0);
  native_sep(0x20);
  if (native_read8(kMinute) < 40) {
    set_dpb(kGameMode, 0x18);
    set_dpb(kSegmentIndex, 2);
    set_dpb(kSegmentHalf, 0);
  } else {
    set_dpb(kGameMode, 0x10);
  }
  lda(0);
  return jump_to(0x808F17);
}

uint32_t native_80_B5F8_body() {
  native_rep(0x20);
  const uint16_t hold = native_read16(db_addr(kScheduleHold));
  native_sep(0x20);
  if (hold) {
    native_rep(0x20);
    NativeRegs.A = (uint16_t)(hold - 1);
    native_write16(db_addr(kScheduleHold), NativeRegs.A);
    nz16(NativeRegs.A);
    native_sep(0x20);
  } else if (native_read8(kMinute) >= ab((uint16_t)(kEndMinutes + (dpb(kSegmentIndex) >> 1)))) {
    set_dpb(kGameMode, lda(9));
    set_dpb(kModePhase, 0);
    set_dpb(kModeStep, 0);
    wab(kFadeStep, lda((uint8_t)(ab(kFadeStep) - 1)));
    return native_rts();
  }
  const uint16_t t = dec16_dp(kModeTimer);
  // The count runs on from $FFFF: only the clock ends this mode.
  if (t == 0 || t > kCardSound) return native_rts();
  if (t == kCardSound) sound(0x34, kRetSound17);
  if (scroll_card()) {
    wab(kCgadsubShadow, lda(0x42));
    wab(kColdata, lda(0xE0));
  }
  return native_rts();
}
