// Jumps, flight and landings: the ground line under each rider, the flight step, the boost
// launch of ramp command 19 and the landing check, where the bike's pitch must lie inside the
// window of the ramp's landing type or the rider falls.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetGroundF931 = 0xF938, kRetGroundBF5C = 0xBF66, kRetLandSound = 0xBF83,
                   kRetBoostSound = 0xFB66;

// The take-off at $80:C0BD: the fall velocity's high byte starts at 0.
void take_off_level() {
  lda(0);
  native_rider_arc_start();
}
}  // namespace

uint32_t native_80_F92F_body() {
  set_x(7);
  return native_80_F931_body();
}

uint32_t native_80_F931_body() {
  NativeRegisterFile& r = NativeRegs;
  do {
    if (!lda(rx(0x01EE))) {
      // The ground line: $0CD5 less the ramp height, the lane offset, the elevation and 8.
      jsr(kRetGroundF931, native_80_C046);
      wx(0x01B6, (uint8_t)r.A);
    }
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

uint32_t native_80_C0B4_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t state = lda(rx(0x01EE));
  if (state == 0) return native_rts();
  if (state != 2) {
    take_off_level();
    return native_rts();
  }
  // Holding the down bit skips the flight step one frame in eight.
  if ((rx(0x017E) & 1) && dpb(0x7F) == 0) {
    lda(0);
    return native_rts();
  }
  native_rider_arc_step();
  (void)r;
  return native_rts();
}

uint32_t native_80_FB58_body() {
  if (lda(rx(0x01EE))) return native_rts();
  if (!lda(rx(0x01CE))) {
    if (rider() == 0) sound(0x3B, kRetBoostSound);
    const uint8_t high = rx(0x01C6);
    if (high < 4)
      wx(0x01C6, (uint8_t)(high + 1));
    else
      wx(0x01BE, lda(0xC0));
  }
  take_off_level();
  return native_rts();
}

uint32_t native_80_BF5C_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(rx(0x01EE))) return native_rts();
  jsr(kRetGroundBF5C, native_80_C046);
  // The landing line takes the ground line's borrow into the elevation's subtraction.
  native_sbc8(ab(0x09C4));
  const uint8_t line = (uint8_t)r.A;
  cmp8(line, rx(0x01B6));
  if (r.fc) return native_rts();
  if (lda(rx(0x0904))) return native_rts();
  if (!lda(rx(0x08AC))) return native_rts();

  // Touch-down.
  if (rider() == 0) {
    sound(0x21, kRetLandSound);
    if (dpb(0xC7)) {
      set_dpb(0xC7, 2);
      if (ab(0x156B) & 0x80) {
        set_y(ab(0x1961));
        wab(0x156B, lda(ry(0xC036)));
      }
    }
  }
  wx(0x01EE, 0);
  wx(0x08AC, 0);
  wab(0x09C7, lda(ab(0x09C4)));
  const auto land = [&]() {
    wx(0x01B6, lda((uint8_t)(line - 1)));
    return native_rts();
  };
  if (rx(0x01CE)) return land();
  if (dpb(0x84)) {
    // After the race a landing only levels the bike.
    if (!lda(rx(0x01A6))) wx(0x01E6, lda(6));
    return native_rts();
  }
  set_y(rx(0x08F4));
  wx(0x08F4, 0);
  if (r.Y) return land();  // the touch-down after a bounce never checks the pitch
  uint8_t k = rx(0x01A6);
  const uint8_t hi = rx(0x01C6);
  if (hi < 2 || (hi == 2 && rx(0x01BE) < 0x80)) k = (uint8_t)(k + 8);
  set_y(k);
  const uint8_t pitch = rx(0x01E6);
  if (pitch < ry(0xBA73) || pitch >= ry(0xBA83)) {
    native_rider_fall();
    return native_rts();
  }
  if (rx(0x08B4) != pitch && !rx(0x01A6) && !rx(0x0226)) {
    wx(0x08CC, 4);
    wx(0x08F4, 2);
    wx(0x01EE, 1);
  }
  return land();
}
