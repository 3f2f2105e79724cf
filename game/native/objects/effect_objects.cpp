// The race's four effect objects around the player's bike: the per-frame loop over their slots,
// the start of the collected-item sequence, the sparkle pair, the item sequence's four steps and
// the fixed-point velocity step (4 bits whole pixels, 4 bits sixteenths) they move by. Slot k's
// fields lie at byte offset X = 2k of each array; the Y axis 8 bytes after the X axis.
#include "game/native/displays/displays.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kX = 0x0106, kY = 0x010E, kState = 0x0116, kTile = 0x011E, kTimer = 0x0126,
                   kSubstate = 0x012E, kY2 = 0x0136, kVx = 0x013E, kVy = 0x0146, kXFrac = 0x014E;
// Return bytes of the item sequence's velocity steps inside its own stretch.
constexpr uint16_t kRetStepX = 0x961E, kRetStepY = 0x9623;

uint8_t slot_offset() { return (uint8_t)NativeRegs.X; }
uint8_t f(uint16_t base) { return rx(base); }
void set_f(uint16_t base, uint8_t v) { wx(base, v); }
// Decrements a field; gives the new value.
uint8_t dec_f(uint16_t base) {
  const uint8_t v = (uint8_t)(f(base) - 1);
  set_f(base, v);
  nz8(v);
  return v;
}
// Sprite entry `entry` + k of the slot: X, Y, tile, attribute.
void sprite(uint16_t entry_base, uint8_t x, uint8_t y, uint8_t tile, uint8_t attr) {
  const uint16_t at = (uint16_t)(entry_base + 2 * slot_offset());
  wab(at, x);
  wab((uint16_t)(at + 1), y);
  wab((uint16_t)(at + 2), tile);
  wab((uint16_t)(at + 3), attr);
}
void large_sprite() { wab((uint16_t)(0x1824 + slot_offset() / 2), 2); }

// The drawing of the item sequence's rise and hang: the spin frame, frame 0 while the upward
// velocity has run down to $F0 or beyond.
void draw_item() {
  const uint8_t frame = f(kVy) >= 0xF0 ? 0 : f(kTile);
  sprite(0x1610, f(kX), f(kY), native_read8(0x81966F + frame), native_read8(0x819673 + frame));
  large_sprite();
}

// The handlers start with TYX.
void slot_from_y() { set_x((uint8_t)NativeRegs.Y); }

}  // namespace

uint32_t native_81_9538_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  for (int k = 3; k >= 0; k--) {
    set_x((uint8_t)(2 * k));
    const uint8_t state = lda(rx(kState));
    r.fc = state >> 7;
    lda((uint8_t)(state << 1));
    set_y((uint8_t)r.X);
    native_push8((uint8_t)r.X);
    set_x((uint8_t)r.A);
    native_push16(0x9544);
    const uint16_t handler = native_read16(0x81954C + r.X);
    // The state's handler ends with its RTS to $81:9544.
    if (!native_call_long(0x810000 | handler, 2)) native_rts();
    set_x(native_pull8());
  }
  set_x(native_pull8());
  return native_rtl();
}

uint32_t native_81_973F_body() {
  NativeRegisterFile& r = NativeRegs;
  lda((uint8_t)r.X);
  r.fc = 0;
  native_adc8(8);
  set_x((uint8_t)r.A);
  return native_81_9744_body();
}

uint32_t native_81_9744_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t v = rx(kVx);
  set_dpb(0x01, lda((uint8_t)(v << 4)));
  uint8_t whole = lda((uint8_t)(v >> 4));
  cmp8(whole, 0x08);
  if (r.fc) whole = lda((uint8_t)(whole | 0xF0));
  set_dpb(0x00, whole);
  set_dpb(0x02, 0);
  if (lda(dpb(0x00)) & 0x80) set_dpb(0x02, lda(0xFF));
  // The fraction first; its carry joins both the 16-bit position and the result.
  lda(rx(kXFrac));
  r.fc = 0;
  native_adc8(dpb(0x01));
  wx(kXFrac, (uint8_t)r.A);
  const uint8_t c = r.fc;
  lda(rx(kX));
  native_adc8(dpb(0x00));
  wx(kX, (uint8_t)r.A);
  lda(rx((uint16_t)(kX + 1)));
  native_adc8(dpb(0x02));
  wx((uint16_t)(kX + 1), (uint8_t)r.A);
  r.fc = c;
  lda(dpb(0x00));
  native_adc8(0);
  return native_rtl();
}

uint32_t native_81_93FE_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  const uint8_t x = (uint8_t)r.X;
  native_push8(x);
  r.DB = 0x81;
  // Slot 0 whatever it holds: the item jumps up and to the left out of the course.
  wab(kX, lda(ab(0x0196)));
  wab(kY, lda(ab(0x01B6)));
  wab(kTile, 0);
  wab(kState, lda(3));
  wab(kVx, lda(0xF8));
  wab(kVy, lda(0xD0));
  wab(kTimer, lda(3));
  wab(kSubstate, 0);
  wab(0x09AD, lda(1));
  set_x(native_pull8());
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

uint32_t native_81_9592_body() {
  slot_from_y();
  const uint8_t moved = ab(0x0186);
  set_f(kX, (uint8_t)(f(kX) - moved));
  set_f(kSubstate, (uint8_t)(f(kSubstate) - moved));
  if ((ab(0x0063) & 3) == 0 && dec_f(kTile) == 0xAF) {
    set_f(kState, lda(0));
    return native_rts();
  }
  // Hidden while the player tumbles or after the race, but still moving and ageing.
  if (ab(0x01CE) != 0 || ab(0x0084) != 0) return native_rts();
  sprite(0x1610, f(kX), f(kY), f(kTile), 0x2D);
  sprite(0x17E0, f(kSubstate), f(kY2), f(kTile), 0x2D);
  return native_rts();
}

uint32_t native_81_9604_body() {
  slot_from_y();
  if (dec_f(kTimer) == 0) {
    set_f(kTile, lda((uint8_t)((f(kTile) + 1) & 3)));
    set_f(kTimer, lda(4));
  }
  const uint8_t x = slot_offset();
  display_ops::jsl(0x81, kRetStepX, native_81_9744);
  NativeRegs.X = x;
  display_ops::jsl(0x81, kRetStepY, native_81_973F);
  NativeRegs.X = x;
  draw_item();
  const uint8_t vy = (uint8_t)(f(kVy) + 1);
  set_f(kVy, vy);
  if (vy == 0) {
    // The upward velocity has run out: hang.
    set_f(kSubstate, 3);
    set_f(kTimer, 0x20);
    set_f(kTile, 0);
  }
  return native_rts();
}

uint32_t native_81_9677_body() {
  slot_from_y();
  sprite(0x1610, f(kX), f(kY), native_read8(0x8196BF + f(kTile)), 0x2B);
  large_sprite();
  if (dec_f(kTimer) == 0) {
    set_f(kTimer, 4);
    const uint8_t t = (uint8_t)(f(kTile) + 1);
    set_f(kTile, t);
    if (t == 3) {
      set_f(kSubstate, (uint8_t)(f(kSubstate) + 1));
      set_f(kTimer, 0x40);
    }
  }
  return native_rts();
}

uint32_t native_81_96C2_body() {
  slot_from_y();
  const uint8_t t = dec_f(kTimer);
  if (t == 0) set_f(kState, 0);
  // One pixel up every second frame.
  if (t & 1) set_f(kY, (uint8_t)(f(kY) - 1));
  sprite(0x1610, f(kX), f(kY), 0x8E, 0x2D);
  large_sprite();
  return native_rts();
}

uint32_t native_81_96F7_body() {
  slot_from_y();
  draw_item();
  if (dec_f(kTimer) == 0) {
    set_f(kSubstate, 1);
    set_f(kTimer, 4);
    set_f(kTile, 0);
  }
  return native_rts();
}
