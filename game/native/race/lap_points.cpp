// The lap-time display ($82:8DC7): the time of the lap just completed blinks under the total-time
// display every 16 frames of its countdown, then the total time is redrawn; and the lap points
// ($82:9159) from the table at $82:9131 added into the score.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

constexpr uint8_t kBlink = 0xCB;
constexpr uint16_t kLapNumber = 0x0928, kLapTimes = 0x0819, kRecord = 0x03CF, kPending = 0x09AC;
constexpr uint32_t kHundredths = 0x80C470, kLapPoints = 0x829131;

inline void wr(uint16_t a, uint8_t v) { native_write8(db_addr(a), v); }
}  // namespace

uint32_t native_82_8DC7_body() {
  NativeRegisterFile& r = NativeRegs;
  uint8_t blink = dpb(kBlink);
  lda_imm(blink);
  if (!blink) return native_rtl();
  blink = (uint8_t)(blink - 1);
  set_dpb(kBlink, blink);
  if (!blink) {
    set_dpw(0x00, 0x18D7);
    native_push16(0x8DD8);
    native_80_C619();
  }
  blink = dpb(kBlink);
  if (blink & 0x0F) return native_rtl();
  if (!(blink & 0x10)) {
    for (int k = 0; k < 16; k++) wr((uint16_t)(kRecord + k), 0xFF);
  } else {
    const uint8_t lap = (uint8_t)(native_read8(db_addr(kLapNumber)) - 2);
    set_dpb(0x00, lap);
    r.X = (uint8_t)(3 * lap);
    const uint16_t at = (uint16_t)(kLapTimes + r.X);
    const uint8_t frames = native_read8(db_addr((uint16_t)(at + 2)));
    const display_ops::Tens h = display_ops::split_tens(native_read8(kHundredths + frames));
    wr(0x03D5, h.tens);
    wr(0x03DC, (uint8_t)(h.tens + 0x10));
    wr(0x03D6, h.ones);
    wr(0x03DD, (uint8_t)(h.ones + 0x10));
    // A seconds byte of 100 or more gives a tens of 10 or more, written as it is.
    const display_ops::Tens s = display_ops::split_tens(native_read8(db_addr((uint16_t)(at + 1))));
    wr(0x03D2, s.tens);
    wr(0x03D9, (uint8_t)(s.tens + 0x10));
    wr(0x03D3, s.ones);
    wr(0x03DA, (uint8_t)(s.ones + 0x10));
    const uint8_t minutes = native_read8(db_addr(at));
    wr(0x03D0, minutes);
    wr(0x03D7, (uint8_t)(minutes + 0x10));
    wr(0x03D8, 0xFF);
    wr(0x03DB, 0xFF);
    wr(0x03D1, 0x47);
    wr(0x03D4, 0x48);
  }
  set_dpw(0x00, 0x1897);
  set_dpw(0x02, kRecord);
  wr(kRecord, 0x27);
  lda_imm(0x20);
  set_dpb(0x0F, 0x20);
  native_push8(0x82);
  native_push16(0x8E4B);
  native_80_B2D6();
  return native_rtl();
}

uint32_t native_82_9159_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  native_push8((uint8_t)r.X);
  const uint8_t lap = (uint8_t)(native_read8(0x7E0000 | kLapNumber) - 2);
  set_dpb(0x00, lap);
  for (int k = 0; k < 3; k++)
    native_write8(0x7E0000 | (uint16_t)(kPending + 1 + k), native_read8(kLapPoints + 4u * lap + k));
  native_push8(0x82);
  native_push16(0x917A);
  native_80_FE64();
  r.X = native_pull8();
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}
