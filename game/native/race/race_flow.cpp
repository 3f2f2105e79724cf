// A race from the start line to the next screen: a fallen rider's move back to its lane position,
// the riders' column advance, the second run's course positions, the computer riders' target
// speeds with the port's pace, the grading of the player's pace, the clock's carry, the bonus
// pop-up and the race end with the choice of the next game mode.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/race_options.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetCounterClear = 0xBBB3, kRetLaneSound = 0xBBBA;
constexpr uint16_t kLanePositions = 0xBACF, kFollowers = 0xBEB9, kTargetHigh = 0xBAEF, kTargetLow = 0xBAE7;
constexpr uint16_t kGradeFrames = 0xF715, kGrades = 0xF71D, kGradeZeros = 0xF725;
constexpr uint16_t kRetBlankUpper = 0x9046, kRetBlankLower = 0x9056, kRetMessage = 0x906C, kRetValue = 0x90EF;
constexpr uint16_t kBlankUpper = 0x90F5, kBlankLower = 0x9108, kMessage = 0x9113, kLapDigits = 0x9131;
constexpr uint16_t kRetNextMode = 0xAB80, kRetSwapMode = 0xAB7A, kRetDemoEnd = 0xAB9B;

inline uint16_t word_y(uint16_t base) { return native_read16(abs_y(base)); }
inline void set_word_y(uint16_t base, uint16_t v) { native_write16(abs_y(base), v); }

// DP $00-$01 = vram, DP $02-$03 = src in the data bank, DP $0F = $20; the long tile-block queue.
void queue_block(uint16_t vram, uint16_t src, uint16_t ret) {
  display_ops::sta_dp(0x0F, 0x20);
  display_ops::sta_dp16(0x00, vram);
  display_ops::sta_dp16(0x02, src);
  display_ops::jsl(0x82, ret, native_80_B2D6);
}
}  // namespace

uint32_t native_80_BB82_body() {
  const uint8_t x = rider();
  set_y((x && rx(0x01FE)) ? 4 : x);
  const uint8_t depth = rx(0x01F6), want = ry(kLanePositions);
  cmp8(depth, want);
  if (depth != want) {
    wx(0x01AE, lda(depth < want ? 1 : 0xFF));
    return native_rts();
  }
  wx(0x091C, lda(0));
  wx(0x01AE, 0);
  wx(0x01D6, (uint8_t)(rx(0x01D6) + 1));
  if (x == 0) {
    if (ab(0x0CE0)) wab(0x0990, 0);
    wab(0x0CE0, 0);
    wab(0x0CDF, 0);
    jsl80(kRetCounterClear, native_80_D21C);
    sound(0x80, kRetLaneSound);
  }
  set_dpb((uint8_t)(0x45 + x), lda(8));
  return native_rts();
}

uint32_t native_80_F755_body() {
  set_x(7);
  return native_riders_advance_columns();
}

uint32_t native_80_F757_body() { return native_riders_advance_columns(); }

uint32_t native_80_BD88_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(dpb(0x7D)) || !lda(dpb(0x92)) || lda(dpb(0x84))) return native_rts();
  for (int x = 7; x >= 0; x--) {
    r.X = (uint8_t)x;
    r.Y = (uint8_t)(2 * x);
    if (rx(0x01DE)) {
      const uint16_t screen = (uint16_t)(rx(0x019E) << 8 | rx(0x0196));
      set_word_y(0x085E, (uint16_t)(screen + dpw(0x9C) - 0x0100));
    } else {
      // An off-screen rival moves on at its own speed, the fraction kept.
      const uint16_t s = (uint16_t)(ry(0x015E) + word_y(0x0D01));
      native_write8(abs_y(0x015E), (uint8_t)s);
      set_word_y(0x085E, (uint16_t)(word_y(0x085E) + (s >> 8)));
    }
  }
  set_x(0xFF);
  return native_rts();
}

uint32_t native_80_BE66_body() {
  const uint8_t x = rider();
  bool from_table = true;
  uint8_t high = 3;
  if (!dpb(0x84)) {
    high = ry(kTargetHigh);
    if (native_read8(abs_x(kFollowers)) && !(rx(0x019E) & 2) && ab(0x01C6)) {
      // Riders 1-3 keep up with the player.
      wx(0x0236, ab(0x01C6));
      wx(0x022E, ab(0x01BE));
      const uint8_t page = rx(0x019E);
      if (page && rx(0x0196) >= 0x40) {
        from_table = true;
      } else {
        from_table = false;
        if (!(page && ab(0x0958) == ab(0x095B)) && rx(0x0236) < 4) wx(0x0236, (uint8_t)(rx(0x0236) + 1));
      }
    }
  }
  if (from_table) {
    wx(0x0236, lda(high));
    NativeRegs.Y = (uint8_t)((dpb((uint8_t)(0x2F + x)) & 0x0F));
    wx(0x022E, lda(ry(kTargetLow)));
  }
  native_rival_pace_scale();
  return native_rts();
}

uint32_t native_80_FE93_body() {
  if (lda(ab(0x0CD7)) || !lda(dpb(0x92)) || lda(dpb(0x84))) return native_rts();
  const uint8_t count = (uint8_t)(ab(0x0995) + 1);
  wab(0x0995, count);
  if (count >= 70) {
    wab(0x0995, 0);
    wab(0x0996, lda(0));
    return native_rts();
  }
  uint8_t sum = (uint8_t)(ab(0x0996) + ab(0x0186));
  wab(0x0996, sum);
  if (sum < 60) return native_rts();
  wab(0x0996, (uint8_t)(sum - 60));
  uint8_t k = 1;
  while (k < 7 && count >= ab((uint16_t)(kGradeFrames + k))) k++;
  set_y(k);
  if (dpb(0x7D)) {
    wab(0x09B0, ry(kGrades));
    wab(0x09B1, ry(kGradeZeros));
  }
  wab(0x0995, 0);
  wab(0x0996, lda(0));
  return native_rts();
}

uint32_t native_80_C58D_body() {
  display_ops::sta_dp(0x0F, 0x20);
  if (ab(0x03B0) >= 60) {
    const uint8_t seconds = (uint8_t)(ab(0x03AF) + 1);
    wab(0x03AF, seconds);
    if (seconds >= 60) {
      wab(0x03AE, (uint8_t)(ab(0x03AE) + 1));
      wab(0x03AF, 0);
    }
    wab(0x03B0, 0);
  }
  if (lda(dpb(0xCB))) return native_rts();
  // Falls into the lap-time row's build and queue; its RTS returns to this routine's caller.
  return native_80_C5B0();
}

uint32_t native_82_9028_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  const uint8_t t = dpb(0xD4);
  if (t) {
    const uint8_t left = (uint8_t)(t - 1);
    set_dpb(0xD4, left);
    nz8(left);
    if (left == 0) {
      queue_block(0x1935, kBlankUpper, kRetBlankUpper);
      queue_block(0x1977, kBlankLower, kRetBlankLower);
    } else if (left == 0x7E) {
      queue_block(0x1935, kMessage, kRetMessage);
      const uint16_t at = (uint16_t)(kLapDigits + 4 * (uint8_t)(ab(0x0928) - 2));
      for (int i = 0; i < 4; i++) {
        const uint8_t d = ab((uint16_t)(at + i));
        wab((uint16_t)(0x03D0 + i), d);
        wab((uint16_t)(0x03D5 + i), (uint8_t)(d | 0x10));
      }
      wab(0x03D4, 0);
      wab(0x03D9, 0x10);
      wab(0x03CF, 0x25);
      // Leading zero columns blank, the third never.
      for (int i = 0; i < 2 && ab((uint16_t)(0x03D0 + i)) == 0; i++) {
        wab((uint16_t)(0x03D0 + i), 0xFF);
        wab((uint16_t)(0x03D5 + i), 0xFF);
      }
      queue_block(0x1977, 0x03CF, kRetValue);
    }
  }
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

uint32_t native_80_AB59_body() {
  if (!dpb(0x52)) set_dpb(0x52, 16);
  if (dpb(0x52) != 1) {
    wab(0x092D, lda(0));
    wab(0x0940, 0);
    set_dpb(0x60, 0);
    return native_rts();
  }
  set_dpb(0x52, lda(1));
  if (port_rivals_swap_active()) {
    set_dpb(0x76, lda(0x13));
    jsr(kRetSwapMode, native_80_8F17);
  } else {
    jsr(kRetNextMode, native_80_8F15);
    set_dpb(0x86, lda(0));
    set_dpb(0x87, 0);
  }
  if (lda(ab(0x0CD7))) {
    // A race the game played by itself goes back to mode 0.
    for (uint8_t a = 0x38; a <= 0x63; a++) set_dpb(a, 0);
    set_dpb(0x76, 0);
    set_dpb(0x79, lda((uint8_t)(dpb(0x79) + 1)));
    jsr(kRetDemoEnd, native_80_8F17);
  }
  return native_rts();
}
