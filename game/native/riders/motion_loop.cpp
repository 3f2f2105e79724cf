// The race's per-frame rider motion loop with its second scroll accumulator, the placement of a
// rider back into the race, rider 0's fixed place on one screen, and five of the ramp commands
// that shape a slope's height.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetDistance = 0xBCCA, kRetLanding = 0xBCCD, kRetFlight = 0xBCD0, kRetCountdown = 0xBCD3,
                   kRetScroll = 0xBCD8, kRetOthers = 0xBCDB;
constexpr uint16_t kRetRandomDepth = 0xBDDF, kRetCellFar = 0xBE1D, kRetCellNear = 0xBE2E, kRetTargetSpeed = 0xBE4D,
                   kRetRandomBoost = 0xBE51;
constexpr uint16_t kDepths = 0xBAF2, kPlaceColumns = 0xBB00;

}  // namespace

uint32_t native_80_BCBD_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda(dpb(0x92))) return native_rts();
  set_x(7);
  do {
    jsr(kRetDistance, native_80_BCF3);
    jsr(kRetLanding, native_80_BF5C);
    jsr(kRetFlight, native_80_C0B4);
    jsr(kRetCountdown, native_80_C09F);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  jsr(kRetScroll, native_80_BD0D);
  jsr(kRetOthers, native_80_BD22);
  // The second scroll accumulator moves at the player's distance s: $0994 takes
  // (s AND 7) x 32 OR s / 16, DP $93 takes s and the carry; its own carry flips DP $91.
  const uint8_t s = ab(0x0186);
  lda((uint8_t)(((s & 7) << 5) | (s >> 4)));
  r.fc = 0;
  native_adc8(ab(0x0994));
  wab(0x0994, (uint8_t)r.A);
  lda(dpb(0x93));
  native_adc8(s);
  set_dpb(0x93, (uint8_t)r.A);
  if (r.fc) set_dpb(0x91, lda((uint8_t)(dpb(0x91) ^ 1)));
  return native_rts();
}

uint32_t native_80_BDDC_body() {
  NativeRegisterFile& r = NativeRegs;
  set_y((uint8_t)(random_byte(kRetRandomDepth) & 3));
  wx(0x01F6, lda(ry(kDepths)));
  const uint8_t page = rx(0x019E);
  wx(0x0196, lda(page == 0 ? 0xA0 : 0x40));
  wx(0x01E6, lda(6));
  set_y(page);
  wx(0x0266, lda((uint8_t)((ab(0x0266) + ry(kPlaceColumns)) & 0x3F)));
  wx(0x018E, lda(ab(0x018E)));
  if (page) {
    // Ahead of the player only on open ground: the far row decides, and a ramp kind in the
    // near row sets the command state.
    set_y(5);
    jsr(kRetCellFar, native_80_F8D6);
    const uint8_t far = dpb(0x10);
    if (far != 0xE4) {
      if (far < 0x3B || far >= 0x93) {
        lda(0);
        return native_rts();
      }
      set_y(2);
      jsr(kRetCellNear, native_80_F8D6);
      if ((uint8_t)r.A == 0xE6) {
        if (rx(0x01F6) >= 0x20) {
          wx(0x01FE, 0x30);
          wx(0x020E, lda(1));
        } else {
          wx(0x020E, lda(3));
        }
      }
    }
  }
  set_y(rx(0x019E));
  jsr(kRetTargetSpeed, native_80_BE66);
  if (!(random_byte(kRetRandomBoost) & 0x3F)) wx(0x01C6, lda((uint8_t)((rx(0x019E) ^ 2) << 1)));
  set_dpb(0x3B, 0x10);
  wx(0x01DE, lda(1));
  return native_rts();
}

uint32_t native_80_F3AD_body() {
  set_x(7);
  wab(0x092A, lda(7));
  wx(0x019E, 0);
  return native_80_BDDC();
}

uint32_t native_81_C56E_body() {
  wab(0x0196, lda(0x38));
  wab(0x01B6, lda(0xB8));
  return native_rts();
}

// Command 4 (and 25): half the segment step as the height, the threshold $80.
uint32_t native_80_F940_body() {
  wx(0x0246, lda(0x80));
  lda(5);
  jsr(0xF949, native_80_F9C2);
  NativeRegisterFile& r = NativeRegs;
  r.fc = r.A & 1;
  lda((uint8_t)((uint8_t)r.A >> 1));
  return native_80_F94B();
}

// Command 5: the height falls by half the segment step.
uint32_t native_80_F952_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(2);
  jsr(0xF956, native_80_F9C2);
  r.fc = r.A & 1;
  lda((uint8_t)((uint8_t)r.A >> 1));
  native_rider_lane_offset();
  return native_rts();
}

// Command 2: the segment step as the height, the threshold $60.
uint32_t native_80_F95B_body() {
  lda(6);
  jsr(0xF95F, native_80_F9C2);
  jsr(0xF962, native_80_F94B);
  wx(0x0246, lda(0x60));
  return native_rts();
}

// Command 26: the player's speed up by $40 to at most $0340, then a falling slope.
uint32_t native_80_F97A_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(1);
  jsr(0xF97E, native_80_F9C2);
  const uint8_t step = (uint8_t)r.A;
  uint32_t sp = (uint32_t)(ab(0x01BE) | ab(0x01C6) << 8) + 0x40;
  if (sp > 0x0340) sp = 0x0340;
  wab(0x01BE, (uint8_t)sp);
  wab(0x01C6, (uint8_t)(sp >> 8));
  lda(step);
  native_rider_lane_offset();
  return native_rts();
}

// Command 12: rough ground that slows the rider; over the player's slow cells the gauge is held
// at $1200.
uint32_t native_80_FBAE_body() {
  NativeRegisterFile& r = NativeRegs;
  if (rx(0x01EE)) return native_rts();
  const uint8_t state = rx(0x020E);
  if (state && !(state & 2)) return native_rts();
  const uint16_t y = r.Y;
  wx(0x08BC, lda(1));
  set_y(rx(0x017E) & 0x40 ? 5 : 6);
  jsr(0xFBC8, native_80_AE97);
  if (rider() == 0) {
    set_y(rx(0x0216));
    if (ry(0xAD33) == 1 && native_read16(db_addr(0x098F)) > 0x1200) native_write16(db_addr(0x098F), 0x1200);
  }
  r.Y = y;
  return native_rts();
}
