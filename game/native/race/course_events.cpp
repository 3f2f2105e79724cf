// The riders' course events of this share (end of an element, the tumble check, the finish line,
// side tracks, two ramp tops, the take-offs, the boost jump and the two pick-ups), the slope step
// and the shadows of airborne riders. Every handler runs with 8-bit registers, X = the rider and
// returns by RTS to the event dispatcher's caller.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kCourse = 0x7F4000, kColumnLog = 0x7F6000;
constexpr uint8_t kEmptyItem = 0x1F, kTakenItem = 0x16, kFreeCell = 0x80;
// Return bytes of the calls inside the handlers' own stretches of bank $80.
constexpr uint16_t kRetFinishGoal1 = 0xFE08, kRetFinishGoal2 = 0xFE0F, kRetFinishGoal3 = 0xFE16,
                   kRetFinishLap = 0xFE2A, kRetFinishPoints = 0xFE2E, kRetPickupLookup = 0xFA21,
                   kRetEffect = 0xFAC5, kRetPickupSound = 0xFADE, kRetPickup2Lookup = 0xFAE1,
                   kRetShadowLine = 0xFDAB, kRetPuffs = 0xFDD6;

void zero_x(uint16_t base) { wx(base, 0); }

// The ground offsets of a take-off from a side track or a take-off event.
void clear_ground_offsets() {
  wab(0x09C4, lda(0));
  wab(0x09C7, 0);
}

// Slot 0's lane look-up ($80:F8D3 by JSR): DP $03-$04 = the lane's surface ring, Y = the column,
// A = the item code under the rider.
void lane_lookup_slot0(uint16_t ret) {
  NativeRegs.X = 0;
  jsr(ret, native_80_F8D3);
}

// The item ring's byte under slot 0 after the look-up (16-bit index arithmetic).
uint32_t item_under_rider() {
  return ((uint32_t)NativeRegs.DB << 16) + (uint16_t)(dpw(0x03) + 0x0180 + (uint8_t)NativeRegs.Y);
}

}  // namespace

uint32_t native_80_FC53_body() {
  lda(0);
  zero_x(0x0226);
  zero_x(0x01A6);
  zero_x(0x0981);
  return native_rts();
}

uint32_t native_80_F90C_body() {
  if (lda(rx(0x01EE))) return native_rts();
  // Angles 7 and up (signed) ride on.
  if ((int8_t)(rx(0x01E6) - 7) >= 0) return native_rts();
  const uint8_t hi = rx(0x01C6);
  if (hi >= 3 || (hi == 2 && rx(0x01BE) >= 0x80)) wx(0x01CE, lda(0xFF));
  return native_rts();
}

uint32_t native_80_FDDE_body() {
  if (rider() != 0 || ab(0x03AC) != 0 || ab(0x0084) != 0) return native_rts();
  wab(0x03AC, lda(1));
  wab(0x005E, lda(0x1D));
  wab(0x00AC, 0x1D);
  if (ab(0x093F) == 0) {
    // The goal: the race ends, its three sounds, no lap flash and no lap points.
    wab(0x0084, lda(1));
    sound(0x2B, kRetFinishGoal1);
    sound(0x2D, kRetFinishGoal2);
    sound(0x80, kRetFinishGoal3);
    wab(0x005E, lda(0));
    return native_rts();
  }
  sound(ab(0x093F) == 1 ? 0x4A : 0x28, kRetFinishLap);
  jsl80(kRetFinishPoints, native_82_9159);
  native_sep(0x30);
  wab(0x00D4, lda(0x80));
  if (ab(0x007D) == 0) wab(0x1E87, (uint8_t)(ab(0x1E87) + 1));
  if (ab(0x0060) != 0) wab(0x005E, lda(0));
  return native_rts();
}

uint32_t native_80_FC35_body() {
  const uint8_t shift = lda(rx(0x020E));
  if (shift == 1) {
    wx(0x01FE, lda(0));
    clear_ground_offsets();
    return native_80_C0E3();
  }
  if (shift == 3) {
    wx(0x020E, lda(0));
    native_rider_store_0206();
  }
  return native_rts();
}

uint32_t native_80_F9F5_body() {
  wx(0x020E, lda(0));
  native_rider_store_0206();
  return native_rts();
}

uint32_t native_80_FBA9_body() {
  lda(0x10);
  return native_80_F94B();
}

uint32_t native_80_FBA4_body() {
  lda(0x30);
  return native_80_F94B();
}

uint32_t native_80_FC41_body() {
  clear_ground_offsets();
  return native_80_C0E3();
}

uint32_t native_80_F96E_body() {
  native_rider_lane_offset();
  return native_rts();
}

uint32_t native_80_FA0E_body() {
  NativeRegisterFile& r = NativeRegs;
  if (rider() != 0 || rx(0x01EE) != 0 || ab(0x0084) != 0) return native_rts();
  const uint8_t x = rider();
  lane_lookup_slot0(kRetPickupLookup);
  native_write8(item_under_rider(), lda(kEmptyItem));
  r.X = x;
  wab(0x00B2, lda(native_read8(0x80FA39 + ab(0x08A4))));
  return native_rts();
}

uint32_t native_80_FAB7_body() {
  NativeRegisterFile& r = NativeRegs;
  if (rider() != 0 || rx(0x01EE) != 0) return native_rts();
  const uint8_t x = rider();
  jsl80(kRetEffect, native_81_93FE);
  native_sep(0x30);
  r.X = x;
  wab((uint16_t)(0x1E8D + ab(0x007C)), lda(1));
  const uint8_t lane = ab(0x08A4);
  if (native_read8(0x80FB1E + lane) != 0) {
    sound(0x47, kRetPickupSound);
    lane_lookup_slot0(kRetPickup2Lookup);
    if ((uint8_t)r.A == kTakenItem) {
      native_write8(item_under_rider(), lda(kEmptyItem));
      // The course cell of the column 42 columns back in the column log (a lap back when the
      // log has just started again).
      native_rep(0x30);
      int32_t i = (int32_t)native_read16(0x7E00AE) - 0x54;
      if (i < 0) i += native_read16(0x7E00B0);
      const uint16_t at = (uint16_t)i;
      uint16_t e = native_read16(kColumnLog + at);
      if (e != native_read16(kColumnLog + (uint16_t)(at - 2))) e = (uint16_t)(e - 1);
      // Only a cell inside the course buffer is marked free.
      if (e < 0x1000) native_write8(kCourse + e, kFreeCell);
      r.A = e;
    }
  }
  r.X = x;
  native_sep(0x30);
  return native_rts();
}

uint32_t native_80_FB60_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(rx(0x01EE))) return native_rts();
  const uint8_t d = ab(0x0076) == 0x14 ? 0xFF : 0x80;
  // Slot 0's speed, whichever rider crossed the boost.
  unsigned lo = native_read8(0x7E01BE) + d;
  unsigned hi = native_read8(0x7E01C6) + 1 + (lo >> 8);
  lo &= 0xFF;
  hi &= 0xFF;
  if (hi > 7 || (hi == 7 && lo >= 0x30)) hi = 7, lo = 0x30;
  native_write8(0x7E01BE, (uint8_t)lo);
  native_write8(0x7E01C6, (uint8_t)hi);
  r.fc = 0;
  lda(0);
  native_rider_arc_start();
  return native_rts();
}

uint32_t native_80_FD7E_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int slot = 7; slot >= 0; slot--) {
    r.X = (uint8_t)slot;
    r.Y = (uint8_t)(4 * slot);
    const uint16_t pos = (uint16_t)(rx(0x019E) << 8 | rx(0x0196));
    if (pos >= 0x00F6 && pos <= 0x01F3 && rx(0x01EE) != 0) {
      const uint16_t oam = (uint16_t)(0x16A0 + 4 * slot);
      lda(0xB6);
      jsr(kRetShadowLine, native_80_C049);
      native_sep(0x30);
      wab((uint16_t)(oam + 1), (uint8_t)r.A);
      r.X = (uint8_t)slot;
      wab(oam, (uint8_t)(rx(0x0196) + 0x0A));
      wab((uint16_t)(oam + 2), native_read8(0x80F6CC + rx(0x0981)));
      wab((uint16_t)(oam + 3), 0x2F);
      wab((uint16_t)(0x1820 + 40 + slot), 2);
    }
    r.X = (uint8_t)slot;
    r.Y = (uint8_t)(4 * slot);
    jsr(kRetPuffs, native_80_CC18);
    native_sep(0x30);
  }
  return native_rts();
}
