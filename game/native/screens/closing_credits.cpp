// The closing credits (game mode $12): the set-up step that loads the mode's sound program and
// prepares BG3, the backdrop and the brightness profile; the per-frame handler that rolls the
// credits up one line every fourth frame, feeds the next rows into the BG3 tile map, dims and
// fades the screen in again near the end, holds the last position for 448 frames and then lets
// Start leave the game; and its two periodic steps, the growing brightness profile and the slow
// backdrop colour cycle.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// Work RAM of the credits.
constexpr uint8_t kTimerDp = 0x88, kPauseDp = 0x8A, kRollDp = 0xA6, kDoneDp = 0xC1, kFrameDp = 0x63, kPadHighNewDp = 0x21;
constexpr uint16_t kInidisp = 0x1903, kTm = 0x1905, kHdmaen = 0x190F, kCgram = 0x1C00, kCgramRequest = 0x1915;
constexpr uint16_t kGradientLevel = 0x087E, kFadeIndex = 0x0880, kFadeDelay = 0x0882;
// The brightness byte of the profile's middle band (80 lines); the bands above and below it sit
// two bytes apart.
constexpr uint16_t kMiddleBand = 0x0471;
// The backdrop colours of the cycle.
constexpr uint32_t kBackdropColours = 0x9CD000;
// The roll's last position, where the profile is switched off first.
constexpr uint16_t kDimAt = 0x0700, kRollEnd = 0x0780, kPauseFrames = 0x01C0;

// The return bytes of the handler's calls.
constexpr uint16_t kRetPoll = 0x9EA1, kRetProfile = 0x9ECF, kRetBackdrop = 0x9ED2, kRetStrip = 0x9F74;
// The credits exit's BIOS jump.
constexpr uint32_t kExitSite = 0x809F3A;

void cmp16(uint16_t a, uint16_t operand) {
  NativeRegs.fc = a >= operand;
  nz16((uint16_t)(a - operand));
}
}  // namespace

uint32_t native_80_9DDA_body() {
  NativeRegisterFile& r = NativeRegs;
  native_write8(db_addr(0x4200), 0);
  r.X = 6;
  nz8(6);
  // The upload of sound program 6, the same as $82:8593's, in line.
  jsl(0x80, 0x9DE2, native_spc_upload_ipl);
  sta_abs(0x4200, lda_abs(0x190E));
  const uint8_t phase = (uint8_t)(dpb(0x75) + 1);
  set_dpb(0x75, phase);
  nz8(phase);
  sta_abs(0x2109, 0x32);
  sta_abs(0x210B, 0x44);
  sta_abs(0x210C, 0x01);
  native_rep(0x20);
  r.A = 0xFFFF;
  nz16(r.A);
  set_dpw(kRollDp, 0xFFFF);
  r.A = 0x0090;
  nz16(r.A);
  native_write16(db_addr(kCgram), 0x0090);
  r.A = 0x0020;
  nz16(r.A);
  native_write16(db_addr(kCgram + 1), 0x0020);
  native_sep(0x20);
  const uint8_t req = (uint8_t)(native_read8(db_addr(kCgramRequest)) + 1);
  native_write8(db_addr(kCgramRequest), req);
  nz8(req);
  sta_abs(0x2140, 0x10);
  // HDMA channel 7 on INIDISP from the profile at $0452.
  sta_abs(0x4370, 0x00);
  sta_abs(0x4371, 0x00);
  sta_abs(0x4372, 0x52);
  sta_abs(0x4373, 0x04);
  sta_abs(0x4374, 0x00);
  sta_abs(0x4377, 0x00);
  for (int x = 0x40; x >= 0; x--) {
    r.X = (uint16_t)x;
    sta_abs((uint16_t)(0x0452 + x), native_read8(0x800000 | (uint16_t)(0x9E5E + x)));
  }
  r.X = 0xFF;
  nz8(0xFF);
  sta_abs(kHdmaen, 0x80);
  sta_abs(kTm, 0x04);
  native_write8(db_addr(0x1906), 0);
  sta_abs(0x2105, 0x09);
  native_write8(db_addr(kGradientLevel), 0);
  native_write8(db_addr(kFadeIndex), 0);
  native_write8(db_addr(kFadeDelay), 0);
  set_dpb(kTimerDp, 0);
  return native_rts();
}

uint32_t native_80_9E9F_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(kRetPoll, native_80_9FE1);

  // The fade-in: brightness rises a step every 16 frames as the timer falls.
  const uint8_t timer = dpb(kTimerDp);
  lda_imm(timer);
  if (timer) {
    set_dpb(kTimerDp, (uint8_t)(timer - 1));
    const uint8_t steps = (uint8_t)((uint8_t)(timer - 1) >> 4);
    r.fc = (uint8_t)(timer - 1) >> 3 & 1;
    set_dpb(0x00, steps);
    lda_imm(0x0F);
    r.fc = 1;
    native_sbc8(steps);
    native_write8(db_addr(kInidisp), (uint8_t)r.A);
    sta_abs(kCgram, 0x09);
    native_write8(db_addr(kCgram + 1), 0);
    const uint8_t req = (uint8_t)(native_read8(db_addr(kCgramRequest)) + 1);
    native_write8(db_addr(kCgramRequest), req);
    nz8(req);
    sta_abs(kFadeIndex, 0xFF);
  }

  // Every fourth frame the profile and backdrop steps and one line of roll.
  const uint8_t phase = dpb(kFrameDp) & 0x03;
  lda_imm(phase);
  if (!phase) {
    jsr(kRetProfile, native_80_9F76);
    jsr(kRetBackdrop, native_80_9FB6);
    native_rep(0x20);
    const uint16_t roll = (uint16_t)(dpw(kRollDp) + 1);
    set_dpw(kRollDp, roll);
    r.A = roll;
    cmp16(roll, kDimAt);
    if (roll == kDimAt) {
      native_sep(0x20);
      native_write8(db_addr(kHdmaen), 0);
      sta_dp(kTimerDp, 0xFF);
      sta_abs(kTm, 0x05);
      native_write8(db_addr(kInidisp), 0);
    }
  }

  native_rep(0x20);
  r.A = dpw(kDoneDp);
  nz16(r.A);
  if (!r.A) {
    const uint16_t roll = dpw(kRollDp);
    r.A = roll;
    cmp16(roll, kRollEnd);
    // The game's own test: the next strip is queued unless the position lies in $0780-$877F
    // (a signed and an unsigned branch), so the $FFFF the set-up leaves rolls on.
    if (r.fn || !r.fc) {
      const uint16_t source = (uint16_t)(((roll & 0xFFF8) << 3) + 0x4B00);
      r.A = (uint16_t)((roll & 0xFFF8) << 3);
      r.fc = 0;
      native_adc16(0x4B00);
      set_dpw(0x02, source);
      native_sep(0x20);
      sta_dp(0x04, 0x7E);
      native_rep(0x20);
      r.A = 0x0220;
      nz16(r.A);
      set_dpw(0x10, 0x0220);
      r.A = (uint16_t)(native_read16(db_addr(0x00A6)));
      r.fc = 0;
      native_adc16(0x00E0);
      r.A = (uint16_t)((r.A & 0x01F8) << 2);
      r.fc = 0;
      native_adc16(0x3000);
      set_dpw(0x00, r.A);
      native_sep(0x20);
      jsr(kRetStrip, native_80_B435);
      return native_rts();
    }
    const uint16_t done = (uint16_t)(dpw(kDoneDp) + 1);
    set_dpw(kDoneDp, done);
    r.A = kPauseFrames;
    nz16(r.A);
    set_dpw(kPauseDp, kPauseFrames);
  }

  // The roll has ended: the position held, the pause, then Start.
  r.A = kRollEnd;
  set_dpw(kRollDp, kRollEnd);
  r.A = dpw(kPauseDp);
  nz16(r.A);
  if (r.A) {
    const uint16_t left = (uint16_t)(r.A - 1);
    set_dpw(kPauseDp, left);
    nz16(left);
  } else {
    r.A = dpw(kPadHighNewDp) & 0x0010;
    nz16(r.A);
    if (r.A) return native_bios_exit(kExitSite);
  }
  native_sep(0x20);
  return native_rts();
}

// One step of the brightness profile: the middle band one brighter, the bands above and below
// one darker each step away from it.
uint32_t native_80_9F76_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t level = lda_abs(kGradientLevel);
  r.fc = level >= 15;
  nz8((uint8_t)(level - 15));
  if (level == 15) return native_rts();
  native_write8(db_addr(kGradientLevel), (uint8_t)(level + 1));
  native_write8(db_addr(kMiddleBand), level);
  uint8_t value = level;
  for (uint8_t j = 1; j <= 15; j++) {
    value = (uint8_t)(level - j);
    r.X = j;
    if (!value) break;
    native_write8(db_addr((uint16_t)(kMiddleBand - 2 * j)), value);
    native_write8(db_addr((uint16_t)(kMiddleBand + 2 * j)), value);
  }
  lda_imm(value);
  return native_rts();
}

// One step of the backdrop colour cycle: a new colour every 14 steps until the index is $FF.
uint32_t native_80_9FB6_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t index = lda_abs(kFadeIndex);
  if (index != 0xFF && !native_read8(db_addr(kFadeDelay))) {
    r.X = index;
    native_write16(db_addr(kCgram), native_read16((kBackdropColours + index) & 0xFFFFFF));
    const uint8_t req = (uint8_t)(native_read8(db_addr(kCgramRequest)) + 1);
    native_write8(db_addr(kCgramRequest), req);
    sta_abs(kFadeIndex, (uint8_t)(index + 2));
    sta_abs(kFadeDelay, 14);
  }
  const uint8_t delay = (uint8_t)(native_read8(db_addr(kFadeDelay)) - 1);
  native_write8(db_addr(kFadeDelay), delay);
  nz8(delay);
  return native_rts();
}
