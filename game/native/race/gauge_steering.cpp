// The player's gauge (it rises while a throttle button is held; full, it holds the player back
// for a while), the riders' sideways moves between the lanes with the player's direction input,
// the take-off values and the course cells that act on the player.
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kGaugeTargets = 0xBB1B, kGaugeRates = 0xBB17, kGaugeTiles = 0xCE17, kLaneLines = 0xF6AB,
                   kLanePositions = 0xBACF;
constexpr uint16_t kRetPenaltySound1 = 0xCDA9, kRetPenaltySound2 = 0xCDAE, kRetWarnOn = 0xCDC4, kRetWarnOff = 0xCDD1,
                   kRetPenaltyEnd = 0xC1B1, kRetTakeOffSound = 0xC16F, kRetResetSound1 = 0xFB48,
                   kRetResetSound2 = 0xFB4D, kRetSteerSound = 0xFCF5, kRetTakeOff = 0xFCB3, kRetItemSound = 0xFA55,
                   kRetItemCell = 0xFA5D;
constexpr uint16_t kItemLanes = 0xFAB0, kItemCodes = 0xFAA9, kItemB7 = 0xFA39;

// Draws four sprites from OAM $17FC down to $17F0, 8 pixels apart, with tiles from the gauge
// table's row 4 × $0CE0. A sprite gets Y $C7 only when its X + 8 reaches $70, otherwise $F0. For
// example, with gauge 5 the start is $5D: the first sprite's $65 is below $70 so it gets $F0,
// while the third's $75 gives $C7. With $0CE0 set the start is fixed at $78, so all four get $C7.
void gauge_draw() {
  const uint8_t special = ab(0x0CE0);
  const uint8_t x0 = special ? 0x78 : (uint8_t)(ab(0x0990) + 0x58);
  for (uint8_t k = 0; k < 4; k++) {
    const uint16_t e = (uint16_t)(0x17F0 + 12 - 4 * k);
    const uint8_t x = (uint8_t)(x0 + 8 * k);
    wab(e, x);
    wab((uint16_t)(e + 1), (uint8_t)(x + 8) >= 0x70 ? 0xC7 : 0xF0);
    wab((uint16_t)(e + 2), ab((uint16_t)(kGaugeTiles + (uint8_t)(4 * special) + k)));
    wab((uint16_t)(e + 3), lda(0x2F));
  }
}
}  // namespace

// DP $01 is $FF in every case except during a penalty, when it alternates between $FF and 1 with
// bit 0 of DP $60. The gauge only moves in the last branch.
uint32_t native_80_CD34_body() {
  if (dpb(0x84) || ab(0x0CE0)) {
    set_dpb(0x01, 0xFF);
  } else if (ab(0x0940)) {
    set_dpb(0x01, (dpb(0x60) & 1) ? 0xFF : 1);
  } else {
    const uint8_t b = (uint8_t)(ab(0x017E) & 0xC0);
    // Picks the table row. No throttle bits gives 0, and any bits before the start (DP $92 zero)
    // give 2. After the start, bit 6 alone gives 1, bit 7 alone gives 2 and both give 3.
    const uint8_t y = !b ? 0 : !dpb(0x92) ? 2 : (uint8_t)((b >> 7) * 2 + ((b >> 6) & 1));
    uint8_t t = ab(0x0990);
    const uint8_t target = ab((uint16_t)(kGaugeTargets + y));
    // $098F is a fraction byte, and the gauge rises by one only when the rate carries out of it.
    // For example, $F0 + $20 = $110 stores $10 and adds 1.
    if (t < target) {
      const unsigned f = ab(0x098F) + ab((uint16_t)(kGaugeRates + y));
      wab(0x098F, (uint8_t)f);
      if (f > 0xFF) t++;
    } else if (t > target) {
      // Falling subtracts 11 from the fraction, and a borrow takes one step off, never below 0.
      const int f = ab(0x098F) - 11;
      wab(0x098F, (uint8_t)f);
      if (f < 0 && t) t--;
    }
    wab(0x0990, t);
    // This fires once, because from the next call $0940 is nonzero and the penalty branch above is
    // taken instead.
    if (t >= 32) {
      // Full: the penalty holds the player back for t slow ticks.
      set_dpb(0x60, t);
      wab(0x0940, t);
      sound(0x2E, kRetPenaltySound1);
      sound(0x3E, kRetPenaltySound2);
    }
    // DP $AA records that the warning sound is on, so its start and stop sounds play once per
    // change.
    if (t >= 26 && y == 1) {
      if (!dpb(0xAA)) {
        sound(0x2C, kRetWarnOn);
        set_dpb(0xAA, 0x2C);
      }
    } else if (dpb(0xAA)) {
      sound(0x2D, kRetWarnOff);
      set_dpb(0xAA, 0);
    }
    set_dpb(0x01, 0xFF);
  }
  gauge_draw();
  return native_rts();
}

uint32_t native_80_F32D_body() { return native_80_CD34(); }

// At 8 the penalty ends and the gauge restarts at 5. Above 8 slot 0's speed byte is set only while
// it is stopped and not recovering. A timer from 1 to 7, or 0 with $0940 still set, does nothing
// here.
uint32_t native_80_C19B_body() {
  const uint8_t timer = lda(dpb(0x60));
  if (!timer && !ab(0x0940)) return native_rts();
  if (timer == 8) {
    wab(0x0940, 0);
    sound(0x2D, kRetPenaltyEnd);
    wab(0x0990, 5);
    wab(0x08CC, 5);
    if (!ab(0x01D6)) wab(0x01D6, 5);
    return native_rts();
  }
  if (timer < 8) return native_rts();
  if (!ab(0x01C6) && !ab(0x01CE) && !ab(0x01D6)) {
    if (ab(0x0176)) {
      wab(0x01BE, 0xC0);
    } else {
      wab(0x01BE, 0);
      // The step toward the lane is 1 unless slot 0 is already at its lane position.
      wab(0x01AE, ab(0x01F6) == ab(kLanePositions) ? 0 : 1);
    }
  }
  native_race_periodic();
  return native_rts();
}

uint32_t native_80_FE3A_body() {
  if (lda(dpb(0x84)) || lda(dpb(0x60))) set_dpb(0x5E, 0);
  return native_rts();
}

// Before the start, $092D is latched once a throttle button is held, unless DP $54 or DP $84 is
// set.
uint32_t native_80_ABC7_body() {
  if (lda(dpb(0x92))) {
    set_x(7);
    return native_80_ABCD();
  }
  if (!dpb(0x54) && (ab(0x017E) & 0xC0) && !(ab(0x092D) | dpb(0x84))) wab(0x092D, lda(1));
  return native_rts();
}

// Lift is the 16-bit speed + $AF, halved when $08F4 is 2. For example, $0230 gives $02DF, then
// $016F, which stores $6F and $01.
uint32_t native_80_C131_body() {
  wx(0x01EE, lda(2));
  wx(0x08E4, lda(0x0F));
  uint16_t lift = (uint16_t)((rx(0x01C6) << 8 | rx(0x01BE)) + 0xAF);
  if (rx(0x08F4) == 2) lift >>= 1;
  wx(0x08D4, (uint8_t)lift);
  wx(0x08DC, (uint8_t)(lift >> 8));
  if (rider() == 0) {
    wab(0x09C7, 0);
    sound(0x20, kRetTakeOffSound);
  }
  return native_rts();
}

uint32_t native_80_FB9A_body() {
  wx(0x0206, lda(2));
  wx(0x0246, lda(1));
  lda(0x30);
  // Continues in the ramp height store; its RTS returns to the command's caller.
  return native_80_F94B();
}

// Only an unpenalised slot 0 on the ground, with $0CE0 clear, gets here. The sounds play only
// while $1979 is zero, and $1979 is then set to $30.
uint32_t native_80_FB25_body() {
  if (rider() || ab(0x0940) || dpb(0x60) || ab(0x01EE) || ab(0x0CE0)) return native_rts();
  wab(0x0990, lda(8));
  if (!ab(0x1979)) {
    wab(0x1979, 0x30);
    sound(0x30, kRetResetSound1);
    sound(0x2D, kRetResetSound2);
    set_dpb(0xAA, 0);
  }
  return native_rts();
}

uint32_t native_80_FA40_body() {
  NativeRegisterFile& r = NativeRegs;
  if (rider() == 0 && !ab(0x01EE)) {
    const uint8_t lane = ab(0x08A4);
    if (ab((uint16_t)(kItemLanes + lane))) {
      sound(0x32, kRetItemSound);
      wab(0x1979, lda(1));
      // The rider's layer-2 cell: the item is taken off the grid and off the course buffer.
      native_lane_cell_offset(kRetItemCell);
      // This is a 24-bit address with wrap-around. Only a cell holding $15 is cleared to $12 and
      // mirrored in the course buffer.
      const uint32_t cell = (((uint32_t)r.DB << 16 | dpw(0x03)) + r.Y) & 0xFFFFFF;
      if (native_read8(cell) == 0x15) {
        native_write8(cell, lda(0x12));
        native_track_slot_lookup();
        native_write8((0x7F4000 + r.X) & 0xFFFFFF, lda(ab((uint16_t)(kItemCodes + lane))));
        set_dpb(0xB7, lda(ab((uint16_t)(kItemB7 + lane))));
      }
      native_sep(0x10);
      set_x(0);
    }
  }
  // Ends as the gauge-reset cell, which finds the item marker set.
  return native_80_FB25();
}

// Each rider adds its step $01AE to depth $01F6, except under script $14, or $15 while not
// recovering. A forced move ($199E) runs until the depth equals $19A6. Landing on any of the eight
// lane lines stops the step.
uint32_t native_80_FC5F_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int xi = 7; xi >= 0; xi--) {
    r.X = (uint8_t)xi;
    const uint8_t script = rx(0x0176);
    if (!(script == 0x14 || (script == 0x15 && rx(0x01D6) == 0))) wx(0x01F6, (uint8_t)(rx(0x01F6) + rx(0x01AE)));
    uint8_t depth = rx(0x01F6);
    if (rx(0x199E)) {
      if (depth == rx(0x19A6)) {
        wx(0x199E, 0);
        wx(0x01AE, 0);
      }
      continue;
    }
    bool on_line = false;
    for (uint8_t k = 0; k < 8; k++) on_line |= depth == ab((uint16_t)(kLaneLines + k));
    if (on_line) {
      wx(0x01AE, 0);
      continue;
    }
    const uint8_t state = rx(0x020E);
    if (state == 1 && depth < 0x20) {
      wx(0x020E, 4);
      if (script == 0 || script == 0x12 || script == 0x10 || script == 0x0D) {
        wx(0x01FE, 0);
        lda(rx(0x01C6));
        jsr(kRetTakeOff, native_80_C0E3);
        r.X = (uint8_t)xi;
        wx(0x020E, 3);
      }
      continue;
    }
    // States other than 0, 1 and 3 drift back one depth per frame at $20 and beyond.
    if (state != 0 && state != 1 && state != 3 && depth >= 0x20) wx(0x01F6, --depth);
    bool reverse = false;
    // Depth is clamped to $39 at the far edge and raised at the near edge. There it becomes 7 when
    // not recovering and 1 in recovery state 1; any other state keeps the depth. Slot 0 always
    // turns back, others only with no recovery and no penalty.
    if (depth >= 0x3A) {
      wx(0x01F6, depth = 0x39);
      reverse = !rx(0x01D6) && !rx(0x0940);
    } else if (depth >= 8) {
      continue;
    } else {
      const uint8_t recovery = rx(0x01D6);
      if (recovery == 0) depth = 7;
      else if (recovery < 2) depth = 1;
      wx(0x01F6, depth);
      reverse = xi == 0 || (!rx(0x01D6) && !rx(0x0940));
    }
    if (reverse) {
      const uint8_t step = rx(0x01AE);
      // Reversal maps 1 to $FF and anything else to 1.
      wx(0x01AE, step == 1 ? 0xFF : 1);
    }
  }
  // The player's direction input.
  r.X = 0;
  if (!dpb(0x92) || ab(0x01CE) || ab(0x0940)) return native_rts();
  const uint8_t recovery = ab(0x01D6);
  if (recovery != 0 && recovery != 5) return native_rts();
  // While airborne, input counts once per jump, only when $08F4 is 2, which is then moved on to 3.
  if (ab(0x01EE)) {
    if (ab(0x08F4) != 2) return native_rts();
    wab(0x08F4, 3);
  }
  const uint8_t c = ab(0x017E);
  // Bit 2 wins when both direction bits are set.
  if (c & 0x04)
    wab(0x01AE, lda(0xFF));
  else if (c & 0x08)
    wab(0x01AE, lda(1));
  else
    return native_rts();
  // The steer sound plays on a new press in DP $21, or else on every fourth frame by DP $63.
  if ((dpb(0x21) & 0x0C) || !(dpb(0x63) & 3)) sound(0x22, kRetSteerSound);
  return native_rts();
}
