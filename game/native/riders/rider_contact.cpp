// Jumps, crashes and contact between riders: the take-off and the vertical step of a jump, the
// tumble pass every third frame, which rider goes down when two touch in one lane slot (and the
// player's counted knock-overs toward the bonus), the scripted fallen rider of slot 3 and the
// player running into its body.
#include <algorithm>

#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/roster.h"

namespace {
using namespace native_riders;

constexpr uint16_t kVel = 0x01BE, kVelHi = 0x01C6, kScreenX = 0x0196, kScreenPage = 0x019E;
constexpr uint16_t kActive = 0x01DE, kLaneSlot = 0x0958, kTumble = 0x01CE, kOverheated = 0x0940;
constexpr uint16_t kAir = 0x01EE, kY = 0x01B6, kDepth = 0x01F6, kBodyX = 0x090C, kBodyDepth = 0x0979;
constexpr uint16_t kRecovery = 0x01D6, kFallen = 0x08C4, kLaneStep = 0x01AE, kCycle = 0x091C;
constexpr uint16_t kFallFrac = 0x08E4, kFall = 0x08EC, kGravity = 0x08FC, kLaunch = 0x08DC, kAboveTop = 0x0904;
constexpr uint16_t kPickups = 0x0CDF, kBonus = 0x0CE0, kHeat = 0x0990, kRandomBit = 0x1E91, kPlayerRider = 0x154F;
constexpr uint16_t kFallenRequest = 0x092C, kTumblePhase = 0x0998;
constexpr uint8_t kFrameCounter = 0x63, kSpecialHit = 0x5F;
constexpr uint32_t kStadiumVariant = 0x81800C;

// Return bytes of the calls as the game's code places them.
constexpr uint16_t kRetCapNear = 0xC7E1, kRetCapHeight = 0xC7C4, kRetCapFar = 0xC7EC, kRetCrashX = 0xC82B;
constexpr uint16_t kRetPlayerExtra = 0xC832, kRetPickup = 0xC865, kRetAward = 0xC868, kRetBonus1 = 0xC877;
constexpr uint16_t kRetBonus2 = 0xC882, kRetRiderSound = 0xC8B6, kRetCrashY = 0xC8C5, kRetPlace = 0xBF3A;
constexpr uint16_t kRetGround = 0xC9D5;

uint8_t capped(uint16_t ret, uint32_t (*add)(), uint8_t a) {
  set_a_low(a);
  jsr(ret, add);
  return (uint8_t)NativeRegs.A;
}

// One touching pair: rider x behind or level with rider y in the same lane slot.
enum class Contact { None, FirstAlone, Both, SecondAlone };

Contact contact_of(uint8_t x, uint8_t y) {
  const uint8_t xa = native_read8(db_addr((uint16_t)(kScreenX + x)));
  const uint8_t xb = native_read8(db_addr((uint16_t)(kScreenX + y)));
  if (xa < xb) {
    if (capped(kRetCapNear, native_80_C990, xa) >= xb) return Contact::Both;
    if (capped(kRetCapFar, native_80_C989, xa) >= xb) return Contact::FirstAlone;
    return Contact::None;
  }
  if (capped(kRetCapNear, native_80_C990, xb) >= xa) return Contact::Both;
  if (capped(kRetCapFar, native_80_C989, xb) >= xa) return Contact::SecondAlone;
  return Contact::None;
}

// Rider y goes down, struck by rider x; the player earns a knock-over when it struck and stays up.
void knock_down_second(uint8_t x, uint8_t y) {
  NativeRegisterFile& r = NativeRegs;
  if (x == 0 && y == 7) set_dpb(kSpecialHit, 0x10);
  const uint16_t player_speed = (uint16_t)(ab(kVelHi) << 8 | ab(kVel));
  if (x == 0 && !ab(kTumble) && player_speed) {
    const uint8_t count = (uint8_t)(ab(kPickups) + 1);
    wab(kPickups, count);
    sound(0x29, kRetPickup);
    r.X = x, r.Y = y;
    jsl80(kRetAward, native_80_D08A);
    r.X = x, r.Y = y;
    if (ab(kPickups) == 5) {
      sound(0x2D, kRetBonus1);
      wab(kBonus, 1);
      sound(0x01, kRetBonus2);
      wab(kHeat, 0x20);
    } else if (ab(kPickups) > 5) {
      wab(kPickups, 6);
    }
  }
  wab((uint16_t)(kTumble + y), 0xFF);
  // The struck rider's voice, by the player's character and the slot struck.
  const uint8_t voice = port_rider_attr_byte(native_read8(kStadiumVariant) != 0 ? 1 : 0, ab(kRandomBit) != 0 ? 1 : 0,
                                             ab(kPlayerRider), y);
  if (voice) sound(voice, kRetRiderSound);
  r.X = x, r.Y = y;
  native_rider_crash_sound(y, kRetCrashY);
  r.X = x, r.Y = y;
}
}  // namespace

void native_rider_crash_sound(uint8_t slot, uint16_t ret) { sound(slot == 0 ? 0x24 : 0x29, ret); }

uint32_t native_tumble_pass() { return native_riders_recover_step(1); }

uint32_t native_80_C0E3_body() {
  lda(rx(kVelHi));
  native_rider_arc_start();
  return native_rts();
}

uint32_t native_80_C173_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(rx(kFallFrac));
  native_adc8(rx(kGravity));
  wx(kFallFrac, (uint8_t)r.A);
  lda(rx(kFall));
  native_adc8(0);
  wx(kFall, (uint8_t)r.A);
  native_adc8(dpb(0x01));
  if (r.fc) {
    // Coming back down past line 255: the rider is on the screen again.
    const uint8_t top = rx(kAboveTop);
    wx(kAboveTop, (uint8_t)(top >> 1));
  }
  r.fc = 1;
  native_sbc8(rx(kLaunch));
  set_dpb(0x01, (uint8_t)r.A);
  if (!r.fc) {
    // Past line 0 going up.
    wx(kAboveTop, lda(1));
    lda(dpb(0x01));
  }
  return native_rts();
}

uint32_t native_80_C1F3_body() {
  if ((dpb(kFrameCounter) & 3) != ab(kTumblePhase)) return native_rts();
  wab(kTumblePhase, (uint8_t)((ab(kTumblePhase) - 1) & 3));
  set_x(7);
  return native_tumble_pass();
}

uint32_t native_80_C776_body() {
  NativeRegisterFile& r = NativeRegs;
  for (uint8_t x = 0; x < 7; x++) {
    for (uint8_t y = (uint8_t)(x + 1); y < 8; y++) {
      r.X = x, r.Y = y;
      const auto b = [](uint16_t base, uint8_t slot) { return native_read8(db_addr((uint16_t)(base + slot))); };
      // Rider x's own conditions end its turn.
      if (!b(kActive, x) || b(kScreenPage, x) != 1 || !b(kLaneSlot, x) || b(kTumble, x) || b(kOverheated, x)) break;
      if (!b(kActive, y) || b(kScreenPage, y) != 1 || b(kLaneSlot, y) != b(kLaneSlot, x) || b(kTumble, y)) continue;
      if (b(kAir, x) || b(kAir, y)) {
        const uint8_t h = std::min(b(kY, x), b(kY, y)), high = std::max(b(kY, x), b(kY, y));
        if (capped(kRetCapHeight, native_80_C989, h) < high) continue;
      }
      const Contact c = contact_of(x, y);
      r.X = x, r.Y = y;
      if (c == Contact::None) continue;
      if (c == Contact::FirstAlone || c == Contact::Both) {
        native_rider_crash_sound(x, kRetCrashX);
        if (c == Contact::FirstAlone && x == 0) sound(0x3D, kRetPlayerExtra);
        wab((uint16_t)(kTumble + x), 0xFF);
        r.X = x, r.Y = y;
      }
      if (c == Contact::Both || c == Contact::SecondAlone) knock_down_second(x, y);
    }
  }
  set_x(7);
  set_y(8);
  return native_rts();
}

uint32_t native_80_BF03_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(ab(kFallenRequest))) return native_rts();
  const uint8_t page7 = ab(kScreenPage + 7);
  if (page7 & 1) return native_rts();
  if (!(page7 & 2) && ab(kScreenX + 7) >= 0xEA) return native_rts();
  wab(kFallenRequest, 0);
  wab(kScreenPage + 3, 2);
  set_x(3);
  set_y(1);
  jsr(kRetPlace, native_80_BDDC);
  if (!(uint8_t)r.A) return native_rts();
  set_x(3);
  wx(kVelHi, 0);
  wx(kY, 0x92);
  wx(kFallen, lda(0x92));
  native_rider_knock_over();
  return native_rts();
}

uint32_t native_80_C997_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(0);
  if (ab(kRecovery) || ab(kOverheated)) return native_rts();
  if (ab(kScreenPage + 3) != 1 || !ab(kFallen + 3)) return native_rts();
  const uint8_t d = (uint8_t)(ab(kDepth) - 3), body_depth = ab(kBodyDepth + 3);
  if (!(d < body_depth && body_depth <= (uint8_t)(d + 7))) return native_rts();
  const uint8_t s = ab(kScreenX), body_x = ab(kBodyX + 3);
  if (!(s < body_x && body_x <= (uint8_t)(s + 0x12))) return native_rts();
  set_x(0);
  jsr(kRetGround, native_80_C046);
  const uint8_t g = (uint8_t)((uint8_t)r.A - 8);
  if (!(g < ab(kY))) {
    lda(0);
    return native_rts();
  }
  // The player runs into the body: the player tumbles, the fallen rider gets up.
  wab(kTumble, 0xFF);
  wab(kLaneStep + 3, 0);
  wab(kRecovery + 3, 1);
  wab(kCycle + 3, 2);
  lda(1);
  return native_rts();
}
