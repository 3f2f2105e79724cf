// The control step of every rider: throttle, rough ground and flight turn into acceleration or
// deceleration, the direction bits tilt the bike, and a wheelie held past its limit throws the
// rider off. Speed itself changes only in the accelerate and decelerate routines ($80:AE33,
// $80:AE93), which step one rider a frame.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

// Return bytes of the calls inside the one-rider step and the rider loop.
constexpr uint16_t kRetAccelerate = 0xAC9B, kRetDecelerate = 0xACA1, kRetSurface = 0xAC56,
                   kRetStartSound = 0xAC43, kRetRoughSound = 0xACF3, kRetStep = 0xABE6;

uint16_t speed() { return (uint16_t)(rx(0x01BE) | rx(0x01C6) << 8); }

// Steps 10-12: the pitch, after the speed.
uint32_t pitch_part() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(rx(0x01CE))) return native_rts();
  const uint8_t bits = dpb(0x0A);
  bool honoured = false;
  if (bits) {
    if (rx(0x01EE)) {
      honoured = true;
    } else if (!rx(0x0176) && !dpb(0x84)) {
      honoured = rx(0x01C6) != 0 || rx(0x01BE) >= 0xA0;
    }
  }
  if (honoured) {
    set_dpb(0x00, bits);
    native_rider_pitch_step();
    return native_rts();
  }
  // Settling toward the rider's rest pitch happens on the ground only.
  if (rx(0x01EE)) return native_rts();
  cmp8(lda(rx(0x08B4)), rx(0x01E6));
  if (r.fz) return native_rts();
  set_y(5);
  native_rider_pitch_toward();
  return native_rts();
}

uint32_t accelerate(uint8_t index) {
  set_y(index);
  jsr(kRetAccelerate, native_80_AE33);
  return pitch_part();
}
uint32_t decelerate(uint8_t index) {
  set_y(index);
  jsr(kRetDecelerate, native_80_AE93);
  return pitch_part();
}
// Rider 0 is held at the cap of its acceleration entry and pushed back under it with the next
// deceleration entry.
uint32_t cap_check(uint8_t index) {
  set_y(index);
  const uint16_t cap = (uint16_t)(ry(0xB883) | ry(0xB886) << 8);
  const uint16_t s = speed();
  if (s < cap) return accelerate(index);
  if (s == cap) return pitch_part();
  return decelerate((uint8_t)(index + 1));
}
}  // namespace

uint32_t native_80_AC0E_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  set_dpb(0x0A, lda((uint8_t)(rx(0x017E) & 3)));
  set_y(0);
  if (rx(0x08CC) || rx(0x01CE) || rx(0x199E)) return decelerate(0);
  const uint8_t recovery = rx(0x01D6);
  if (recovery != 0 && recovery != 5) return decelerate(0);
  if (x == 0 && dpb(0x84)) return cap_check(2);
  if (rx(0x01EE)) {
    const uint8_t bits = dpb(0x0A);
    return decelerate(bits == 0 ? 4 : (uint8_t)(bits + 1));
  }
  if (!(rx(0x017E) & 0xC0)) return decelerate(0);
  set_dpb(0x00, x);
  if (x == 0 && speed() == 0 && (dpb(0x21) & 0xC0)) sound(0x3F, kRetStartSound);
  // Bit 7 held picks the rider's own acceleration entry, bit 6 alone the next one.
  if (!(rx(0x017E) & 0x80)) set_dpb(0x00, (uint8_t)(x + 1));
  jsr(kRetSurface, native_80_ACD6);
  if (r.fz || rx(0x020E) || rx(0x01C6) == 0) {
    const uint8_t index = dpb(0x00);
    return x == 0 ? cap_check(index) : accelerate(index);
  }
  // Rough ground at speed: the deceleration entry is the cell code the surface check left in Y.
  return decelerate((uint8_t)r.Y);
}

uint32_t native_80_ACD6_body() {
  NativeRegisterFile& r = NativeRegs;
  set_y(rx(0x0216));
  const uint8_t entry = ry(0xAD33);
  const uint8_t row = rx(0x0958);
  const bool rough = entry != 0 || (rx(0x020E) == 3 && row >= 3) || row == 0;
  if (!rough) {
    if (rx(0x08BC) != 1) wx(0x08BC, 0);
    lda(0);
    r.fz = 1;
    return native_rts();
  }
  if (rx(0x08BC) != 1) {
    // Rough ground under a rider on the screen's line makes its own sound in game mode 9.
    if (dpb(0x76) == 9 && (entry & 0x80) && ab(0x08BC) == 0 && ab(0x01B6) == 0xB0) {
      const uint16_t y = r.Y;
      sound(0x46, kRetRoughSound);
      r.Y = y;
    }
    wx(0x08BC, 2);
  }
  // The player still accelerates off a standstill on rough ground.
  lda(rider() == 0 ? (uint8_t)(rx(0x01BE) | rx(0x01C6)) : 1);
  return native_rts();
}

uint32_t native_80_ABCD_body() {
  NativeRegisterFile& r = NativeRegs;
  for (;;) {
    if (lda(rx(0x01DE))) {
      const uint8_t recovery = rx(0x01D6);
      if (recovery != 5 && (recovery | rx(0x01CE) | rx(0x0940))) wx(0x017E, 0);
      jsr(kRetStep, native_80_AC0E);
    }
    set_x((uint8_t)(r.X - 1));
    if (r.fn) break;
  }
  if (!dpb(0x54) && (ab(0x017E) & 0xC0) && !(ab(0x092D) | dpb(0x84))) wab(0x092D, lda(1));
  return native_rts();
}

uint32_t native_80_AC04_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  lda(0x80);
  native_push8(0x80);
  r.DB = native_pull8();
  jsr(0xAC0B, native_80_AC0E);
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}
