// The tally screen after a timed run (game mode $0A): the run's tally turned into points before
// anything is shown, the handler with its four steps, the count-up with its tick, the pause, and
// the full-bonus text. Steps 1 and 2 end in the count screen's shared tail, which shows the
// points and moves on to the wait of step 3.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kCourseTally = 0x09C5, kTallyShown = 0x09C6, kTallyTarget = 0x09C9, kRunResult = 0x1990,
                   kPending10000 = 0x09AD, kPending1000 = 0x09AE, kPending100 = 0x09AF, kFullBonuses = 0x1E92,
                   kTensSum = 0x1E93, kUnitsSum = 0x1E94;
constexpr uint8_t kScreenDelay = 0x3A, kModeStep = 0x77, kModeTimer = 0x88, kPadHighNew = 0x21, kPadLowNew = 0x26,
                  kNumber = 0x10;

// Return bytes of the calls inside the mode's stretch of bank $80.
constexpr uint16_t kRetClockWarning = 0xDD47, kRetBroadcastEnd = 0xDD4A, kRetTileSource = 0xDD4E,
                   kRetEmptyLong = 0xDD52, kRetAddPoints = 0xDD29, kRetSkipDraw = 0xDDFF, kRetSkipBonus = 0xDE0C,
                   kRetTick = 0xDE35, kRetBonusText = 0xDE4D;
constexpr uint32_t kStepTable = 0x80DD5F, kStepJumpSite = 0x80DD59;

bool tally_meets_target() {
  cmp8(lda(ab(kCourseTally)), ab(kTallyTarget));
  return NativeRegs.fz;
}
// The 8-bit sum at `a` += v (CLC; ADC).
void add_to(uint16_t a, uint8_t v) {
  lda(v);
  NativeRegs.fc = 0;
  native_adc8(ab(a));
  wab(a, (uint8_t)NativeRegs.A);
}
}  // namespace

uint32_t native_80_DCE6_body() {
  NativeRegisterFile& r = NativeRegs;
  // A run whose clock ran out ($1990 = 2 or more) keeps no tally.
  const uint8_t result = ab(kRunResult);
  r.fc = result & 1;
  lda((uint8_t)(result >> 1));
  if (r.A & 0xFF) wab(kCourseTally, 0);
  set_dpb(0x00, 0);
  if (tally_meets_target()) {
    wab(kPending10000, lda(1));
    const uint8_t n = (uint8_t)(ab(kFullBonuses) + 1);
    wab(kFullBonuses, n);
    nz8(n);
  } else {
    // The tens counted in DP $00, the units left in A.
    for (;;) {
      cmp8((uint8_t)r.A, 10);
      if (!r.fc) break;
      native_sbc8(10);
      set_dpb(0x00, (uint8_t)(dpb(0x00) + 1));
      nz8(dpb(0x00));
    }
    const uint8_t units = (uint8_t)r.A;
    wab(kPending100, units);
    add_to(kUnitsSum, units);
    const uint8_t tens = lda(dpb(0x00));
    wab(kPending1000, tens);
    add_to(kTensSum, tens);
  }
  jsr(kRetAddPoints, native_80_FE68);
  return native_rts();
}

uint32_t native_80_DD45_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(kRetClockWarning, native_80_D8EF);
  // The broadcast-end check that switches to mode $15 returns through the restart of the mode,
  // pulling this handler's own return bytes too: the frame ends here.
  const uint16_t s = r.S;
  const uint32_t ended = jsr(kRetBroadcastEnd, native_80_DFB9);
  if (r.S != s) return ended;
  jsl80(kRetTileSource, native_80_DF55);  // a long routine: its RTL takes three bytes
  jsl80(kRetEmptyLong, native_81_AC0B);
  if (lda(dpb(kScreenDelay))) return native_rts();
  if (native_jump_indexed(kStepTable, dpb(kModeStep), kStepJumpSite)) return r.A & 0xFF;
  return native_rts();
}

uint32_t native_80_DDEF_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda((uint8_t)(dpb(kPadHighNew) | dpb(kPadLowNew)))) {
    // A button shows the final count at once and passes over the pause.
    const uint8_t tally = lda(ab(kCourseTally));
    wab(kTallyShown, tally);
    set_dpb(kNumber, tally);
    jsr(kRetSkipDraw, native_80_DDAE);
    set_dpb(kModeStep, (uint8_t)(dpb(kModeStep) + 1));
    if (tally_meets_target()) jsr(kRetSkipBonus, native_80_DE3D);
    return native_record_and_show_count();
  }
  const uint8_t timer = (uint8_t)(dpb(kModeTimer) - 1);
  set_dpb(kModeTimer, timer);
  nz8(timer);
  if (timer) return native_rts();
  cmp8(lda(ab(kTallyShown)), ab(kCourseTally));
  if (r.fz) {
    set_dpb(kModeStep, (uint8_t)(dpb(kModeStep) + 1));
    set_dpb(kModeTimer, lda(0x40));
    if (tally_meets_target()) return native_80_DE3D();
    return native_rts();
  }
  const uint8_t shown = (uint8_t)(ab(kTallyShown) + 1);
  wab(kTallyShown, lda(shown));
  set_dpb(kNumber, shown);
  lda(0x44);
  jsl80(kRetTick, native_82_862C);
  set_dpb(kModeTimer, lda(4));
  return native_80_DDAE();
}

uint32_t native_80_DE3D_body() {
  native_rep(0x20);
  NativeRegs.A = 0x18F4;
  set_dpw(0x00, 0x18F4);
  NativeRegs.A = 0xDE4F;
  nz16(0xDE4F);
  set_dpw(0x02, 0xDE4F);
  native_sep(0x20);
  jsr(kRetBonusText, native_80_B2DA);
  return native_rts();
}

uint32_t native_80_DE5E_body() {
  const uint8_t timer = (uint8_t)(dpb(kModeTimer) - 1);
  set_dpb(kModeTimer, timer);
  nz8(timer);
  if (timer) return native_rts();
  return native_record_and_show_count();
}
