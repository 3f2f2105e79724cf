// The riders' speed and where it takes them: acceleration and braking once every eight frames per
// rider, the whole pixels of this frame's step, the other riders' screen positions against the
// camera, lanes and lane slots from the depth across the track, the engine note, the coast timer,
// the alongside flags and one step of the crash recovery.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kVel = 0x01BE, kVelHi = 0x01C6, kStepFrac = 0x0914, kSpeed = 0x0186;
constexpr uint16_t kScreenX = 0x0196, kScreenPage = 0x019E, kDepth = 0x01F6, kLane = 0x08A4;
constexpr uint16_t kLaneSlot = 0x0958, kLaneShift = 0x020E, kControls = 0x017E, kCoast = 0x08CC;
constexpr uint16_t kAir = 0x01EE, kCourseState = 0x0176, kBodyX = 0x090C, kBodyDepth = 0x0979;
constexpr uint16_t kAlongside = 0x092D, kRecovery = 0x01D6, kActive = 0x01DE, kOverheated = 0x0940;
constexpr uint8_t kTickSlot = 0x7F, kGameMode = 0x76, kCameraPage = 0x9D, kObjectIndex = 0x85;
constexpr uint8_t kWait = 0x3D, kSlowWait = 0x56;
// Bank $80 tables: acceleration (the start of a race, and after it), top speeds of the player,
// braking, the speed below which no braking applies, the lane slots' depth thresholds.
constexpr uint16_t kAccel = 0xB864, kAccelStart = 0xB86D, kTopFrac = 0xB883, kTopWhole = 0xB886;
constexpr uint16_t kBrake = 0xB876, kBrakeFloor = 0xB881, kSlotDepths = 0xBB35;

void set_speed(uint16_t v) {
  wx(kVel, (uint8_t)v);
  wx(kVelHi, (uint8_t)(v >> 8));
}
}  // namespace

uint32_t native_80_AE33_body() {
  if (rider() == dpb(kTickSlot)) {
    const bool start = dpb(kGameMode) == 3 && dpb(kCameraPage) < 2;
    const uint16_t speed = (uint16_t)(rx(kVelHi) << 8 | rx(kVel));
    const uint16_t faster = (uint16_t)(speed + ry(start ? kAccelStart : kAccel));
    set_speed(faster);
    if (rider() == 0) {
      const uint8_t top_whole = ry(kTopWhole), top_frac = ry(kTopFrac);
      const uint8_t hi = (uint8_t)(faster >> 8), lo = (uint8_t)faster;
      if (hi > top_whole || (hi == top_whole && lo >= top_frac)) set_speed((uint16_t)(top_whole << 8 | top_frac));
    }
  }
  // A rider far behind the camera catches up at a fixed speed, slower while the player flies.
  if (lda(rx(kScreenPage)) & 0x80) set_speed(ab(kAir) ? 0x0480 : 0x0580);
  return native_rts();
}

uint32_t native_80_AE93_body() {
  if (rider() != dpb(kTickSlot)) return native_rts();
  return native_80_AE97();
}

uint32_t native_80_AE97_body() {
  const uint8_t x = rider();
  if (!rx(kVelHi) && rx(kVel) < ab((uint16_t)(kBrakeFloor + (rx(kAir) >> 1)))) return native_rts();
  if (ab(kCourseState) == 0x18 && dpb(kObjectIndex)) return native_rts();
  // Computer riders keep their speed until the camera has left the start behind.
  if (dpb(kCameraPage) < 2 && x != 0) return native_rts();
  const uint8_t brake = ry(kBrake);
  const uint8_t lo = rx(kVel);
  if (lo >= brake) {
    wx(kVel, lda((uint8_t)(lo - brake)));
  } else if (rx(kVelHi)) {
    wx(kVel, (uint8_t)(lo - brake));
    wx(kVelHi, lda((uint8_t)(rx(kVelHi) - 1)));
  } else {
    // The speed stops at 0 rather than wrapping.
    wx(kVel, lda(0));
  }
  return native_rts();
}

uint32_t native_80_BCF3_body() {
  wx(kSpeed, lda(rx(kVelHi)));
  const unsigned sum = rx(kStepFrac) + rx(kVel);
  wx(kStepFrac, (uint8_t)sum);
  if (sum > 0xFF) wx(kSpeed, (uint8_t)(rx(kSpeed) + 1));
  return native_rts();
}

uint32_t native_80_BCEF_body() {
  jsr(0xBCF1, native_80_BCF3);
  return native_rtl();
}

uint32_t native_80_BD22_body() {
  const uint8_t camera_step = ab(kSpeed);
  for (uint8_t x = 7; x >= 1; x--) {
    set_x(x);
    if (!rx(kActive)) continue;
    unsigned pos = (unsigned)(rx(kScreenPage) << 8 | rx(kScreenX));
    pos = (pos + rx(kSpeed) - camera_step) & 0xFFFF;
    wx(kScreenX, (uint8_t)pos);
    wx(kScreenPage, (uint8_t)(pos >> 8));
    wx(kBodyX, (uint8_t)(rx(kBodyX) - camera_step));
  }
  set_x(0);
  return native_rts();
}

uint32_t native_80_AB34_body() {
  const uint16_t speed = (uint16_t)(ab(kVelHi) << 8 | ab(kVel));
  wab(0x2142, lda((uint8_t)(speed >> 3)));
  return native_rts();
}

uint32_t native_80_B178_body() {
  for (int x = 7; x >= 0; x--) {
    NativeRegs.X = (uint8_t)x;
    const uint8_t v = (uint8_t)(rx(kDepth) - 0x10);
    uint8_t lane = 5;
    if (!(v & 0x80)) {
      // One lane nearer 0 for every eight depth units past $10.
      int k = 0;
      do {
        lane--;
        k++;
      } while (lane > 0 && (int)v - 8 * k >= 0);
    }
    wx(kLane, lane);
  }
  set_x(0xFF);
  return native_rts();
}

uint32_t native_80_C74F_body() {
  uint8_t slot = 0;
  if (!rx(kRecovery)) {
    for (uint8_t i = 0; i < 5; i++) {
      if ((uint8_t)(rx(kDepth) - ab((uint16_t)(kSlotDepths + i))) & 0x80) {
        slot = i;
        break;
      }
    }
    if (slot && rx(kLaneShift) == 1) slot = (uint8_t)(slot + 2);
  }
  wx(kLaneSlot, lda(slot));
  return native_rts();
}

uint32_t native_80_BCA9_body() {
  const unsigned a = rx(kBodyX) - rx(kScreenX);
  const unsigned borrow = a > 0xFF ? 1 : 0;
  uint8_t d = (uint8_t)(a - 8 - borrow);
  d = (uint8_t)(d << 1);
  const unsigned sum = (unsigned)d + rx(kDepth);
  wx(kBodyDepth, lda((uint8_t)(sum + 4 + (sum > 0xFF ? 1 : 0))));
  return native_rts();
}

uint32_t native_80_C09F_body() {
  if (rx(kCoast)) {
    wx(kCoast, (uint8_t)(rx(kCoast) - 1));
    if (rx(kControls) & 0xC0) wx(kCoast, 0);
  }
  return native_rts();
}

uint32_t native_80_C38B_body() {
  for (uint8_t x = 7; x >= 1; x--) {
    set_x(x);
    if (!(rx(kScreenPage) & 1)) continue;
    const uint8_t sx = rx(kScreenX);
    if (sx >= 0x30 && sx < 0x40)
      wx(kAlongside, 1);
    else if (rx(kAlongside))
      wx(kAlongside, 0);
  }
  set_x(0);
  return native_rts();
}

uint32_t native_80_BC41_body() {
  const uint8_t x = rider();
  if (dpb((uint8_t)(kSlowWait + x))) return native_rts();
  if (x == 0) {
    if (ab(kOverheated)) return native_rts();
  } else {
    set_dpb((uint8_t)(kWait + x), (uint8_t)(8 * x + 0x1C));
  }
  wx(kRecovery, lda((uint8_t)(rx(kRecovery) + 1)));
  return native_rts();
}
