// The distance run (game mode $14): its screen-register step, the first course columns, the
// handler with the end-minute check and the best values, the clock warning, the rising grade
// sign, the trail sprites, the run itself with its GO banner, the per-object call of the run's
// list and the camera step or roll-out. Entered with M = 1, X = 1, D = 0 and data bank $80.
//
// The return bytes each call pushes are the game's call sites; the run's routines are laid out
// from $80:E6D2 on, with the step table at $80:E739, the end minutes at $80:E749 and the warning
// minutes at $80:E76D between them.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint8_t kPad1High = 0x20, kModeHold = 0x50, kRunPaused = 0x54, kFrame = 0x63, kGameMode = 0x76;
constexpr uint8_t kSegment = 0x7C, kRaceEnd = 0x84, kObjectIndex = 0x85, kExtraGfx = 0x86, kModeTimer = 0x88;
constexpr uint8_t kSignTimer = 0x8E, kCamera = 0x9C, kBg23Scroll = 0xA0, kCountdownSign = 0xC3;
constexpr uint8_t kRunVariant = 0xC7, kClockAlt = 0xCA, kResultStep = 0xCD, kRiseArmed = 0xD2, kRiseY = 0xD3;
constexpr uint8_t kProduct = 0x0C;

constexpr uint16_t kBestResult = 0x1567, kCurrentResult = 0x1569, kResultRider = 0x156B, kBestTotal = 0x156D;
constexpr uint16_t kOamKeep = 0x1958, kTmShadow = 0x1905, kPlayerControls = 0x017E;
constexpr uint16_t kRiderSpeed = 0x0186, kScreenX = 0x0196, kScreenPage = 0x019E, kRiderY = 0x01B6;
constexpr uint16_t kVelLo = 0x01BE, kVelHi = 0x01C6, kSurfaceHeight = 0x01FE, kCellA = 0x0216;
constexpr uint16_t kAuxState = 0x08BC, kLaneSlot = 0x0958;
constexpr uint16_t kOam = 0x1600, kOamSize = 0x1820, kTrailPair = 0x16C0;

constexpr uint16_t kStepTable = 0xE739, kEndMinutes = 0xE749, kWarnMinutes = 0xE76D, kSignTiles = 0xE7BB;
constexpr uint16_t kGoTiles = 0xEBB6, kObjectList = 0xDFCF, kGradeBonus = 0xF155, kTrailPalettes = 0xAD33;
constexpr uint32_t kMinute = 0x7FFFFF, kFrameCount = 0x7FFFFA;

// The computed jump's site in the handler (JMP ($E739,X)) and in the per-object call
// (JMP ($0000)).
constexpr uint32_t kStepJumpSite = 0x80E6EE, kObjectJumpSite = 0x80EBCD;

// The run's per-object routines: the list has 20.
constexpr uint8_t kObjects = 20;

void sprite(uint8_t entry, uint8_t x, uint8_t y, uint8_t tile, uint8_t attr) {
  const uint16_t e = (uint16_t)(kOam + 4 * entry);
  wab(e, x);
  wab((uint16_t)(e + 1), y);
  wab((uint16_t)(e + 2), tile);
  wab((uint16_t)(e + 3), attr);
  wab((uint16_t)(kOamSize + entry), 2);
}

// The end of the mode at an end minute: the screen goes back to mode 4's layers and, when a
// grade was earned, the best distance and the best total (the grade's bonus plus the distance
// times its count of whole 200s) are kept. Ends with the jump to the mode change.
uint32_t end_of_mode() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(kGameMode, lda(4));
  wab(0x2109, lda(0x19));
  wab(0x210C, lda(0x01));
  wab(kTmShadow, lda(0x17));
  set_dpb(kExtraGfx, 0);
  set_dpb((uint8_t)(kExtraGfx + 1), 0);
  const uint8_t grade = lda(ab(kResultRider));
  cmp8(grade, 0xFF);
  if (grade != 0xFF) {
    native_rep(0x20);
    const uint16_t result = native_read16(db_addr(kCurrentResult));
    const uint16_t best = native_read16(db_addr(kBestResult));
    r.A = result;
    r.fc = result >= best;
    nz16((uint16_t)(result - best));
    if (result >= best) native_write16(db_addr(kBestResult), result);
    jsl80(0xE71F, native_81_CA20);
    set_x(ab(kResultRider));
    const uint16_t bonus = native_read16(abs_x(kGradeBonus)) & 0x00FF;
    r.A = bonus;
    r.fc = 0;
    native_adc16(dpw(kProduct));
    const uint16_t total = r.A, best_total = native_read16(db_addr(kBestTotal));
    r.fc = total >= best_total;
    nz16((uint16_t)(total - best_total));
    if (total >= best_total) native_write16(db_addr(kBestTotal), total);
    native_sep(0x20);
  }
  return native_80_8F17();
}

// The GO banner's six sprites, entries 5 down to 0, while the banner's frames last.
void go_banner() {
  if (!lda(dpb(kCountdownSign))) return;
  const uint8_t left = (uint8_t)(dpb(kSignTimer) - 1);
  set_dpb(kSignTimer, left);
  nz8(left);
  if (!left) set_dpb(kCountdownSign, 0);
  for (int x = 5; x >= 0; x--) {
    set_x((uint8_t)x);
    sprite((uint8_t)x, (uint8_t)(16 * x + 0x50), 0x50, ab((uint16_t)(kGoTiles + x)), 0x31);
  }
}

// The grade sign rises from below one line a frame to line $7F and then stays for the frames of
// the sign timer's low byte.
void grade_sign() {
  if (lda(dpb(kRunVariant)) != 2) return;
  if (!dpb(kRiseArmed)) {
    if (ab(kResultRider) & 0x80) wab(kResultRider, 0);
    set_dpb(kRiseArmed, 1);
    set_dpb(kRiseY, 0xA0);
    set_dpb(kSignTimer, lda(0x40));
  }
  const uint8_t y = lda(dpb(kRiseY));
  cmp8(y, 0x80);
  if (y >= 0x80) {
    set_dpb(kRiseY, (uint8_t)(y - 1));
  } else {
    const uint8_t left = lda(dpb(kSignTimer));
    if (!left) return;
    set_dpb(kSignTimer, (uint8_t)(left - 1));
  }
  set_x(ab(kResultRider));
  sprite(64, 0x38, dpb(kRiseY), ab((uint16_t)(kSignTiles + NativeRegs.X)), 0x21);
}

// The trail sprites of rider X in the pair at OAM $16C0 + Y, drawn only while the rider moves on
// the ground of the visible page, clear of the screen's left edge.
void trail_sprites() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(rx(kAuxState))) return;
  if (!lda((uint8_t)(rx(kVelLo) | rx(kVelHi)))) return;
  if (lda(rx(kSurfaceHeight))) return;
  cmp8(lda(rx(kScreenPage)), 1);
  if (rx(kScreenPage) != 1) return;
  const uint8_t sx = lda(rx(kScreenX));
  cmp8(sx, 0x10);
  if (sx < 0x10) return;
  jsr(0xE7E3, native_80_E835);
  const uint16_t pair = (uint16_t)(kTrailPair + (uint8_t)r.Y);
  if (dpb(kFrame) & 0x04) {
    wab((uint16_t)(pair + 2), 0xF0);
    wab((uint16_t)(pair + 6), 0xE0);
  }
  uint8_t palette = 0x0A;
  if (rx(kLaneSlot)) {
    palette = ab((uint16_t)(kTrailPalettes + rx(kCellA)));
    if (!palette) {
      wab((uint16_t)(pair + 1), 0xF0);
      wab((uint16_t)(pair + 5), 0xF0);
    }
  }
  const uint8_t attr = lda((uint8_t)((rx(kRiderY) < 0x58 ? 0x0E : palette) | 0x61));
  wab((uint16_t)(pair + 3), attr);
  wab((uint16_t)(pair + 7), attr);
  if (!lda(rx(kVelHi))) wab((uint16_t)(pair + 5), 0xF8);
}

// The run's countdown to GO (a sound 64 frames before it), then the per-object pass; ends the
// run with the mode's restart once the bike has rolled off. Gives the routine's result.
uint32_t run_step() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(dpb(kRunVariant)) == 2) {
    set_x(0);
    set_y(5);
    jsr(0xE867, native_80_AE93);
    wab(kAuxState, lda(1));
    wab(kCellA, lda(0x35));
    set_x(0);
    set_y(0);
    jsr(0xE878, native_80_E7C1);
  }
  jsr(0xE87B, native_80_AB34);
  jsr(0xE87E, native_80_EB83);
  native_rep(0x20);
  r.A = (uint16_t)(dpw(kCamera) >> 1);
  set_dpw(kBg23Scroll, r.A);
  const uint16_t timer = dpw(kModeTimer);
  r.A = timer;
  nz16(timer);
  if (timer) {
    if (timer == 0x0040) {
      r.A = 0x0026;
      jsl80(0xE895, native_82_862C);
    }
    const uint16_t left = (uint16_t)(dpw(kModeTimer) - 1);
    set_dpw(kModeTimer, left);
    nz16(left);
    if (left) {
      native_sep(0x20);
      return native_rts();
    }
    r.A = 0x0080;
    set_dpw(kSignTimer, 0x0080);
    native_sep(0x20);
    sound(0x27, 0xE8A9);
    set_dpb(kCountdownSign, (uint8_t)(dpb(kCountdownSign) + 1));
    wab(kOamKeep, 0);
  }
  native_sep(0x20);
  if (lda(dpb(kRunPaused))) return native_rts();
  const uint8_t end = lda(dpb(kRaceEnd));
  if (end && !(end & 1)) {
    set_dpb(kModeHold, lda(2));
    set_dpb(kObjectIndex, 0);
    return native_80_8F17();
  }
  wab(kPlayerControls, lda(dpb(kPad1High)));
  set_dpb(kObjectIndex, 0);
  uint8_t k;
  do {
    jsr(0xE8D0, native_80_EBBC);
    k = (uint8_t)(dpb(kObjectIndex) + 1);
    set_dpb(kObjectIndex, k);
    cmp8(lda(k), kObjects);
  } while (k != kObjects);
  jsl80(0xE8DC, native_82_8CF0);
  jsl80(0xE8E0, native_80_F1D6);
  return native_rts();
}
}  // namespace

uint32_t native_80_E4A9_body() {
  wab(0x09C2, lda((uint8_t)(dpb(kObjectIndex) >> 2)));
  wab(0x2107, lda(0x03));
  wab(0x1900, 0x03);
  wab(0x2108, lda(0x43));
  wab(0x210B, lda(0x55));
  wab(kSurfaceHeight, lda(0x30));
  wab(kOamKeep, 0);
  return native_rts();
}

uint32_t native_80_E6AB_body() {
  for (int x = 6; x >= 0; x--) {
    set_x((uint8_t)x);
    wab((uint16_t)(0x09D3 + x), 0x4C);
    wab((uint16_t)(0x09D3 + 6 + x), 0x4B);
    wab((uint16_t)(0x0A53 + 6 + x), 0x18);
    for (int row = 0; row < 6; row++) wab((uint16_t)(0x0B53 + 64 * row + 6 + x), 0x18);
  }
  lda(0x18);
  set_x(0xFF);
  return native_rts();
}

uint32_t native_80_E6D2_body() {
  const uint8_t minute = native_read8(kMinute);
  for (int x = 3; x >= 0; x--) {
    set_x((uint8_t)x);
    lda(minute);
    if (minute == ab((uint16_t)(kEndMinutes + x))) return end_of_mode();
  }
  jsr(0xE6E2, native_80_E771);
  jsr(0xE6E5, native_80_E74D);
  jsl80(0xE6E9, native_81_C956);
  if (native_jump_indexed(0x800000 | kStepTable, dpb(kResultStep), kStepJumpSite)) return 1;
  // A step the table names without a routine: the dispatcher's caller gets its return bytes back.
  native_rts();
  return 0;
}

uint32_t native_80_E74D_body() {
  set_x(dpb(kSegment));
  const uint8_t minute = lda(native_read8(kMinute));
  if (minute == ab((uint16_t)(kWarnMinutes + NativeRegs.X))) {
    const uint16_t frames = native_read16(kFrameCount);
    NativeRegs.fc = frames >= 0x0708;
    if (frames >= 0x0708) set_dpb(kClockAlt, lda(1));
  }
  return native_rts();
}

uint32_t native_80_E771_body() {
  grade_sign();
  return native_rts();
}

uint32_t native_80_E7C1_body() {
  trail_sprites();
  return native_rts();
}

uint32_t native_80_E85B_body() { return run_step(); }

uint32_t native_80_EB83_body() {
  const uint8_t x = (uint8_t)NativeRegs.X;
  native_push8(x);
  go_banner();
  NativeRegs.X = native_pull8();
  nz8((uint8_t)NativeRegs.X);
  return native_rts();
}

// Y = 2 x object_index + 1 after the two table bytes are read; X = 0; the routine's RTS returns
// to this routine's caller.
uint32_t native_80_EBBC_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t index = lda(dpb(kObjectIndex));
  r.fc = index >> 7;
  set_y(lda((uint8_t)(index << 1)));
  set_dpb(0x00, lda(ry(kObjectList)));
  set_y((uint8_t)(r.Y + 1));
  set_dpb(0x01, lda(ry(kObjectList)));
  set_x(0);
  const uint32_t target = 0x800000 | native_read16(0x000000);
  if (native_jump(target)) return 1;
  native_note_unresolved_jump(kObjectJumpSite, target);
  native_rts();
  return 0;
}

uint32_t native_80_ECF4_body() {
  if (!lda(dpb(kRaceEnd))) return native_80_BD0D();
  NativeRegisterFile& r = NativeRegs;
  set_a_low(ab(kScreenX));
  r.fc = 0;
  native_adc8(ab(kRiderSpeed));
  const uint8_t x = (uint8_t)r.A;
  wab(kScreenX, x);
  cmp8(x, 0xF0);
  if (x >= 0xF0) {
    set_dpb(kRaceEnd, lda(2));
    wab(kScreenPage, 2);
    sound(0x2D, 0xED15);
    return native_rts();
  }
  wab(kRiderSpeed, 0);
  return native_rts();
}
