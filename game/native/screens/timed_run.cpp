// Game mode 9, the timed course run: the banner sprites of its script, its handler ($80:D81B: the
// clock warning, the bands and the broadcast-end check, then the countdown signs and, once the
// countdown is over, the nineteen per-object routines of the list at $80:D234 each frame), and
// the run's own objects: the far background's scroll, the camera or the roll-out after the goal,
// and the 30-second clock. The clock warning, the broadcast-end check and the animated tiles are
// shared with the tally screen of mode $0A.
#include "game/native/screens/timed_run.h"

#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint8_t kPad1High = 0x20, kModeHold = 0x50, kRunPaused = 0x54, kFrameCounter = 0x63, kGameMode = 0x76,
                  kRaceEnd = 0x84, kObjectIndex = 0x85, kGfxSource = 0x86, kModeTimer = 0x88, kModeTimerB = 0x8A,
                  kFarPage = 0x91, kFarLow = 0x93, kCameraX = 0x9C, kCameraY = 0xA2, kRunSeconds = 0xB4,
                  kSecondFrames = 0xB5, kCountdownSign = 0xC3, kClockAltPalette = 0xCA;
constexpr uint16_t kCameraMark = 0x00B6, kPlayerControls = 0x017E, kSpeed0 = 0x0186, kScreenX0 = 0x0196,
                   kScreenPage0 = 0x019E, kFarFrac = 0x0994, kBandLines = 0x0D14, kBandHofs = 0x1B00,
                   kOamKeep = 0x1958, kRunResult = 0x1990;
constexpr uint32_t kMinute = 0x7FFFFF, kFrameCount = 0x7FFFFA;
// The run's ROM tables: the per-object list, the banner's tiles, x and y, the countdown signs.
constexpr uint16_t kObjectList = 0xD234, kBannerTile = 0xD629, kBannerX = 0xD638, kBannerY = 0xD647;
constexpr uint32_t kSignTable = 0x80D948;
constexpr uint8_t kObjectCount = 19;

// With M = 0: A and the flags of a load, a compare and LSR A.
void lda16(uint16_t v) {
  NativeRegs.A = v;
  nz16(v);
}
void cmp16(uint16_t operand) {
  NativeRegs.fc = NativeRegs.A >= operand;
  nz16((uint16_t)(NativeRegs.A - operand));
}
void lsr16() {
  NativeRegisterFile& r = NativeRegs;
  r.fc = r.A & 1;
  lda16((uint16_t)(r.A >> 1));
}
uint16_t abw(uint16_t a) { return native_read16(db_addr(a)); }
void set_abw(uint16_t a, uint16_t v) { native_write16(db_addr(a), v); }
// INC dp with M = 1.
void inc_dp(uint8_t offset) {
  const uint8_t v = (uint8_t)(dpb(offset) + 1);
  set_dpb(offset, v);
  nz8(v);
}

// The three line counts of the band table from the vertical camera's low byte v: 1 - v, v + $80
// and $10 (the additions decimal when D is set, as the game's ADC).
void band_line_counts() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t v = dpb(kCameraY);
  lda((uint8_t)(v ^ 0xFF));
  lda((uint8_t)(r.A + 1));
  r.fc = 0;
  native_adc8(0x01);
  wab(kBandLines, (uint8_t)r.A);
  lda(dpb(kCameraY));
  r.fc = 0;
  native_adc8(0x80);
  wab((uint16_t)(kBandLines + 3), (uint8_t)r.A);
  wab((uint16_t)(kBandLines + 6), lda(0x10));
}

// The band scroll words from the camera (16-bit accumulator from here on) and the one-way mark
// once word 1 reaches $0500.
void band_words() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  lda16(dpw(kCameraX));
  lsr16();
  set_abw((uint16_t)(kBandHofs + 2), r.A);
  set_abw((uint16_t)(kBandHofs + 4), r.A);
  for (int k = 0; k < 4; k++) lsr16();
  set_abw(kBandHofs, r.A);
  lda16(abw(kCameraMark));
  if (!r.fz) return;
  lda16(abw((uint16_t)(kBandHofs + 2)));
  cmp16(0x0500);
  if (!r.fc) return;
  const uint16_t mark = (uint16_t)(abw(kCameraMark) + 1);
  set_abw(kCameraMark, mark);
  nz16(mark);
}

// Hides the y bytes base + X for X = first, first - 4, ... down to 0 ($F0 each); X ends at $FC.
void hide_every_fourth(uint16_t base, uint8_t first) {
  NativeRegisterFile& r = NativeRegs;
  set_x(first);
  do {
    lda(0xF0);
    wx(base, 0xF0);
    r.X = (uint8_t)(r.X - 4);
    nz8((uint8_t)r.X);
  } while (!r.fn);
}

// One frame of the countdown (M = 0, `mode_timer` nonzero): the marks at 180, 120 and 60 hide
// the banner again (entries 64-79) and show the next sign, 0 shows GO for 64 frames.
uint32_t countdown_step() {
  NativeRegisterFile& r = NativeRegs;
  set_dpw(kModeTimer, (uint16_t)(dpw(kModeTimer) - 1));
  lda16(dpw(kModeTimer));
  cmp16(180);
  if (!r.fz) cmp16(120);
  if (!r.fz) cmp16(60);
  if (r.fz) {
    native_sep(0x20);
    hide_every_fourth(0x1701, 0x3C);
    sound(0x26, 0xD8AD);
    inc_dp(kCountdownSign);
    return native_rts();
  }
  cmp16(0);
  if (r.fz) {
    lda16(0x0040);
    set_dpw(kModeTimerB, 0x0040);
    native_sep(0x20);
    sound(0x27, 0xD893);
    inc_dp(kCountdownSign);
  }
  native_sep(0x20);
  return native_rts();
}

// The run once the countdown is over: the end of the run, or the nineteen objects and the
// clearing of entries 48-57.
uint32_t run_step() {
  NativeRegisterFile& r = NativeRegs;
  native_sep(0x20);
  wab(kOamKeep, 0);
  if (lda(dpb(kRunPaused))) return native_rts();
  const uint8_t end = lda(dpb(kRaceEnd));
  if (end) {
    r.fc = end & 1;
    lda((uint8_t)(end >> 1));
    if (!r.fc) {
      // The run is over: the tally screen's script starts once the slow timer has run down;
      // the next mode's RTS is the handler's.
      set_dpb(kModeHold, lda(0x02));
      set_dpb(kObjectIndex, lda(0x00));
      return native_80_8F15();
    }
  }
  wab(kPlayerControls, lda(dpb(kPad1High)));
  set_dpb(kObjectIndex, lda(0x00));
  do {
    jsr(0xD8CC, native_80_D968);
    inc_dp(kObjectIndex);
    cmp8(lda(dpb(kObjectIndex)), kObjectCount);
  } while (!r.fc);
  set_x(9);
  do {
    // TXA; ASL A; ASL A; TAY
    uint8_t a = (uint8_t)r.X;
    r.fc = a >> 7;
    a = (uint8_t)(a << 1);
    r.fc = a >> 7;
    a = (uint8_t)(a << 1);
    set_a_low(a);
    set_y(a);
    lda(0xF0);
    native_write8(abs_y(0x16C1), 0xF0);
    r.X = (uint8_t)(r.X - 1);
    nz8((uint8_t)r.X);
  } while (!r.fn);
  return native_rts();
}
}  // namespace

uint32_t native_far_scroll_step() {
  NativeRegisterFile& r = NativeRegs;
  uint8_t a = lda(ab(kSpeed0));
  for (int k = 0; k < 4; k++) {
    r.fc = a >> 7;
    a = (uint8_t)(a << 1);
  }
  lda_imm(a);
  native_adc8(ab(kFarFrac));
  wab(kFarFrac, (uint8_t)r.A);
  lda(dpb(kFarLow));
  native_adc8(0x00);
  set_dpb(kFarLow, (uint8_t)r.A);
  if (r.fc) {
    lda((uint8_t)(dpb(kFarPage) ^ 0x01));
    set_dpb(kFarPage, (uint8_t)r.A);
  }
  return native_rts();
}

uint32_t native_80_DA0E_body() { return native_far_scroll_step(); }

uint32_t native_80_D5FD_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t keep = (uint8_t)(ab(kOamKeep) + 1);
  wab(kOamKeep, keep);
  nz8(keep);
  set_x(14);
  do {
    const uint16_t entry = (uint16_t)(0x1700 + 4 * r.X);
    wab(entry, lda(rx(kBannerX)));
    wab((uint16_t)(entry + 1), lda(rx(kBannerY)));
    r.fc = 1;
    lda(rx(kBannerTile));
    native_sbc8(0x60);
    wab((uint16_t)(entry + 2), (uint8_t)r.A);
    wab((uint16_t)(entry + 3), lda(0x31));
    wx(0x1860, lda(0x02));  // `oam_size_bytes`[64 + X]: a large sprite
    r.X = (uint8_t)(r.X - 1);
    nz8((uint8_t)r.X);
  } while (!r.fn);
  return native_rts();
}

uint32_t native_80_D8EF_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t minute = lda(native_read8(kMinute));
  cmp8(minute, 0x1E);
  if (!r.fz) cmp8(minute, 0x37);
  if (r.fz) {
    native_rep(0x20);
    lda16(native_read16(kFrameCount));
    cmp16(0x0708);
    native_sep(0x20);
    if (r.fc) set_dpb(kClockAltPalette, lda(0x01));
  }
  return native_rts();
}

uint32_t native_80_DFB9_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t minute = lda(native_read8(kMinute));
  cmp8(minute, 0x38);
  if (!r.fz) cmp8(minute, 0x1F);
  if (!r.fz) return native_rts();
  // The broadcast slot is over: the check drops its own return bytes, so that the restart's RTS
  // ends its caller's frame as well.
  set_dpb(kGameMode, lda(0x15));
  lda(native_pull8());
  lda(native_pull8());
  if (native_jump(0x808F17)) return r.A & 0xFF;
  native_note_unresolved_jump(0x80DFB9, 0x808F17);
  return native_rts();
}

uint32_t native_80_DF55_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  lda16((uint16_t)(dpw(kFrameCounter) & 0x0030));
  for (int k = 0; k < 5; k++) {
    r.fc = r.A >> 15;
    lda16((uint16_t)(r.A << 1));
  }
  r.fc = 0;
  native_adc16(0xE000);
  set_dpw(kGfxSource, r.A);
  native_sep(0x20);
  return native_rtl();
}

uint32_t native_80_D914_body() {
  native_countdown_sprites(kSignTable);
  return native_rts();
}

uint32_t native_80_D968_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t k = lda(dpb(kObjectIndex));
  r.fc = k >> 7;
  lda((uint8_t)(k << 1));
  set_y((uint8_t)r.A);
  set_dpb(0x00, lda(ry(kObjectList)));
  set_dpb(0x01, lda(ry((uint16_t)(kObjectList + 1))));
  set_x(0);
  // JMP ($0000): the pointer in bank $00 (direct page while D = 0), the target in bank $80.
  const uint32_t target = 0x800000u | native_read16(0x000000);
  if (native_jump(target)) return r.A & 0xFF;
  native_note_unresolved_jump(0x80D968, target);
  return native_rts();
}

uint32_t native_80_DA2A_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(dpb(kRaceEnd))) return native_80_BD0D();
  lda(ab(kScreenX0));
  r.fc = 0;
  native_adc8(ab(kSpeed0));
  wab(kScreenX0, (uint8_t)r.A);
  cmp8((uint8_t)r.A, 0xF0);
  if (!r.fc) {
    // Short of the screen's edge: the bike rolls on, and the far background stands still.
    wab(kSpeed0, 0);
    return native_rts();
  }
  set_dpb(kRaceEnd, lda(0x02));
  wab(kScreenPage0, 0x02);
  sound(0x2D, 0xDA4B);
  jsr(0xDA4E, native_80_D7AB);
  return native_rts();
}

uint32_t native_80_DA55_body() {
  NativeRegisterFile& r = NativeRegs;
  uint8_t v = (uint8_t)(dpb(kSecondFrames) - 1);
  set_dpb(kSecondFrames, v);
  nz8(v);
  if (r.fz) {
    set_dpb(kSecondFrames, lda(60));
    v = (uint8_t)(dpb(kRunSeconds) - 1);
    set_dpb(kRunSeconds, v);
    nz8(v);
    if (r.fz) {
      // Time is up; a goal already reached keeps its result.
      set_dpb(kRaceEnd, lda(0x02));
      if (!lda(ab(kRunResult))) wab(kRunResult, lda(0x02));
      sound(0x2D, 0xDA72);
    }
  }
  jsr(0xDA75, native_80_D7AB);
  return native_rts();
}

uint32_t native_80_D81B_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(0xD81D, native_80_D8EF);
  jsl80(0xD821, native_80_F1D6);
  band_line_counts();
  // The broadcast-end check takes the handler's frame with it when it changes the mode: the
  // stack is then two bytes above where the call left it, and nothing else runs.
  const uint16_t s = r.S;
  const uint32_t ended = jsr(0xD83C, native_80_DFB9);
  if (r.S != s) return ended;
  jsr(0xD83F, native_80_AB34);
  jsr(0xD842, native_80_D914);
  jsl80(0xD846, native_80_DF55);
  band_words();
  lda16(dpw(kModeTimer));
  if (!r.fz) return countdown_step();
  return run_step();
}
