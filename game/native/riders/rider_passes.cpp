// The race handler's passes over the eight riders: the drawing order by depth, each rider's
// target pitch, the rivals coming into view in a race with the field, rider 0's speed level and
// the centre flag of one drawing slot.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetSort = 0xCA95, kRetPositions = 0xBD51, kRetPlace = 0xBD7F;
// The slot routine's long call of the clipping step (JSL at $81:C5F9, its RTS at $C5FD before the
// table at $C5FE): the step returns with RTL, so the bank byte is pushed too.
constexpr uint16_t kRetClip = 0xC5FC;
constexpr uint16_t kLandingPitches = 0xBA92;
constexpr uint32_t kSlotPositions = 0x81C5CF;
}  // namespace

uint32_t native_80_CA93_body() {
  jsr(kRetSort, native_80_CE1F);
  set_x(7);
  // Continues in the draw pass; its return ends this routine.
  return native_80_CA98();
}

uint32_t native_80_CE1F_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int x = 7; x >= 0; x--) {
    wab((uint16_t)(0x0950 + x), (uint8_t)x);
    set_dpb((uint8_t)x, ab((uint16_t)(0x01F6 + x)));
  }
  if (ab(0x08C7)) set_dpb(0x03, ab(0x097C));
  for (uint8_t n = 7; n >= 1; n--) {
    set_dpb(0x0D, n);
    for (uint8_t i = 0; i < n; i++) {
      const uint8_t a = ab((uint16_t)(0x0950 + i)), b = ab((uint16_t)(0x0950 + i + 1));
      // Equal keys swap too.
      if (dpb(a) >= dpb(b)) {
        wab((uint16_t)(0x0950 + i), b);
        wab((uint16_t)(0x0950 + i + 1), a);
      }
    }
  }
  set_dpb(0x0D, 0);
  r.X = 0xFF;
  return native_rts();
}

uint32_t native_80_C057_body() {
  const uint8_t x = rider();
  uint8_t pitch;
  if (dpb(0x84) == 1 && x == 0 && !ab(0x01CE) && !ab(0x01D6) && !ab(0x0176))
    pitch = 0x0A;
  else {
    set_y(rx(0x01A6));
    pitch = ry(kLandingPitches);
  }
  if (rx(0x020E) == 1) pitch = 6;
  wx(0x08B4, lda(pitch));
  return native_rts();
}

uint32_t native_80_BD4F_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(kRetPositions, native_80_BD88);
  for (uint8_t x = 7; x >= 1; x--) {
    r.X = x;
    r.Y = (uint8_t)(2 * x);
    if (rx(0x01DE)) continue;
    const uint16_t at = native_read16(abs_y(0x085E));
    const uint16_t view = dpw(0x9C);
    const uint16_t ahead = (uint16_t)(view + 0x0170), behind = (uint16_t)(view - 0x00A0);
    const bool enters = ahead >= at || (!(behind & 0x8000) && behind >= at);
    if (enters && !dpb(0x84)) {
      native_push8((uint8_t)r.Y);
      jsr(kRetPlace, native_80_BDDC);
      r.Y = native_pull8();
      r.X = x;
    }
  }
  set_x(0);
  set_y(0);
  return native_rts();
}

uint32_t native_80_C391_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(0);
  if (!ab(0x092D) || (dpb(0x7F) & 1)) return native_rts();
  const uint16_t speed = (uint16_t)(ab(0x01C6) << 8 | ab(0x01BE));
  const uint8_t v = (uint8_t)(speed >> 3);
  const uint8_t d = ab(0x01EE) ? 4 : 2;
  const uint8_t dividend = (uint8_t)(v - 2);
  set_dpb(0x00, dividend);
  set_dpb(0x01, d);
  uint8_t level = 1;
  if (!(dividend & 0x80)) {
    // Subtractions counted while the signed remainder stays non-negative.
    uint8_t q = 0, rest = dividend;
    while (!((uint8_t)(rest - d) & 0x80)) {
      rest = (uint8_t)(rest - d);
      q++;
    }
    level = q ? q : 1;
  }
  if (level >= 0x2F) level = (dpb(0x63) & 0x08) ? 0x2F : 0x2E;
  if (!(ab(0x017E) & 0x80)) level |= 0x80;
  set_dpb(0x0F, level);
  r.X = level;
  nz8(level);
  return native_rts();
}

uint32_t native_81_C5D7_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t y = (uint8_t)r.Y;
  set_dpb(0x05, y);
  set_x(ab((uint16_t)(0x0950 + y)));
  set_dpb(0x07, native_read8(kSlotPositions + y));
  if (rx(0x019E) == 1 && rx(0x0196) >= 0x70 && rx(0x0196) < 0x90) wab(0x092A, 1);
  native_push8(0x81);
  jsr(kRetClip, native_80_CE8C);
  return native_rts();
}
