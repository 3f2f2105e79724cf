// The scene actors of game mode 4: the search for an actor by type, two states of the walking
// figure (type 0), the two palette fades it drives while it waits, its four-sprite drawer, the
// frame-list drawer of the other types, the facing chooser and the horizontal position step.
#include "game/native/objects/objects.h"
#include "game/native/objects/scene_actors.h"
#include "game/native/screens/screens.h"
#include "native_routine_decls.h"

using namespace native_access;
using namespace object_fields;

namespace {
// The fade range is the highest colour offset the table fade walks. The mode timer paces state 3's
// widening of that range.
constexpr uint16_t kFadeRange = 0x00B9, kModeTimer = 0x0088, kFrameCounter = 0x0063;
constexpr uint16_t kPaletteRequest = 0x1915;
constexpr uint16_t kOam = 0x1600, kOamSize = 0x1820;
// The figure's four sprites: OAM entries 124-127 and their size bytes.
constexpr uint16_t kFigureOam = 0x17F0, kFigureSize = 0x189C;
// The table fade's JSL from state 3.
constexpr uint16_t kRet98FFFade = 0x9921;
// The frame lists of types 0-9 (words, bank $81).
constexpr uint16_t kFrameLists = 0xADB7;

// Increments the palette request byte at $1915, with N and Z set from the new value as INC sets
// them. Both fades call this on every call, even on frames where they change no colour.
void request_palette() {
  const uint8_t v = (uint8_t)(native_read8(db_addr(kPaletteRequest)) + 1);
  native_write8(db_addr(kPaletteRequest), v);
  nz8(v);
}

// The fades work only on every eighth frame; the palette upload is asked for on every call.
bool fade_frame() {
  // A = the frame counter AND 7, so a fade steps only when the low three bits are 0. For example,
  // counter 16 steps, and 17 to 23 do not.
  const uint8_t f = (uint8_t)(native_read8(db_addr(kFrameCounter)) & 7);
  lda_imm(f);
  return f == 0;
}
}  // namespace

// Worked example: speed $9A adds $A0 to the fraction. The high nibble 9 becomes $F9 (-7), so the
// position moves by -7 plus the fraction's carry, and Y = $FF.
void native_actor_axis_step(uint16_t speed, uint16_t fraction, uint16_t position) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t v = fld(speed);
  set_a_low((uint8_t)(v << 4));
  r.fc = 0;
  native_adc8(fld(fraction));
  set_fld(fraction, (uint8_t)r.A);
  // The fraction's carry is held and restored before the whole-part addition, so a fraction
  // overflow adds one to the position.
  const uint8_t carry = r.fc;
  uint8_t whole = (uint8_t)(v >> 4);
  uint8_t sign = 0;
  if (whole >= 8) {
    whole |= 0xF0;
    sign = 0xFF;
  }
  r.Y = sign;
  set_a_low(whole);
  r.fc = carry;
  native_adc8(fld(position));
  set_fld(position, (uint8_t)r.A);
  // The high byte adds the sign plus the low byte's carry. For example, $00FF + 1 gives low 00
  // with carry, then high 00 + 00 + 1 = $01.
  set_a_low(sign);
  native_adc8(fld((uint16_t)(position + 1)));
  set_fld((uint16_t)(position + 1), (uint8_t)r.A);
}

// Searches slots 7 down to 0 (Y = $0E, $0C, ...) for the first whose type equals A. C and Z are
// set as CMP would set them. If no slot matches, Y ends at $FE with N set.
uint32_t native_81_9829_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t type = (uint8_t)r.A;
  uint8_t y = 0x0E;
  for (;;) {
    const uint8_t t = native_read8((db_addr(kType) + y) & 0xFFFFFF);
    r.fc = type >= t;
    nz8((uint8_t)(type - t));
    if (t == type) break;
    y = (uint8_t)(y - 2);
    nz8(y);
    if (y & 0x80) break;
  }
  r.Y = y;
  return native_rtl();
}

// The phase is a 16-bit countdown. Reaching 0 advances the state and restarts the phase at $D0, so
// each later state lasts 208 calls.
uint32_t native_81_98A0_body() {
  load_current();
  native_rep(0x20);
  const uint16_t left = (uint16_t)(fldw(kPhase) - 1);
  set_fldw(kPhase, left);
  nz16(left);
  if (left == 0) {
    const uint16_t state = (uint16_t)(fldw(kState) + 1);
    set_fldw(kState, state);
    NativeRegs.A = 0x00D0;
    set_fldw(kPhase, 0x00D0);
    nz16(0x00D0);
  }
  native_sep(0x20);
  return native_rts();
}

// Each time the mode timer is found at 0, the fade range grows by 8 and the timer restarts at $C0.
// It is decremented on that same call, leaving $BF. A range of 22 or more advances the state
// instead, skipping the fade. For example, from 6 the range goes to 14, then 22, then the state
// advances.
uint32_t native_81_98FF_body() {
  load_current();
  const uint8_t timer = native_read8(db_addr(kModeTimer));
  lda_imm(timer);
  if (timer == 0) {
    const uint8_t range = native_read8(db_addr(kFadeRange));
    if (range >= 22) {
      set_fld(kState, (uint8_t)(fld(kState) + 1));
      nz8(fld(kState));
      return native_rts();
    }
    native_write8(db_addr(kFadeRange), (uint8_t)(range + 8));
    native_write8(db_addr(kModeTimer), 0xC0);
  }
  native_write8(db_addr(kModeTimer), (uint8_t)(native_read8(db_addr(kModeTimer)) - 1));
  // The fade's JSL return bytes $81:9921 are pushed before the call. X is reloaded afterwards
  // because the fade leaves X = $FE.
  native_push8(0x81);
  native_push16(kRet98FFFade);
  native_object_call(0x819A9B, 3, native_81_9A9B);
  load_current();
  return native_rts();
}

// Every eighth frame, colour offsets 6, 4, 2 and 0 each step their three 5-bit channel masks
// toward the fixed values given, one channel unit per step.
uint32_t native_81_9A27_body() {
  NativeRegisterFile& r = NativeRegs;
  if (fade_frame()) {
    native_rep(0x20);
    for (int x = 6; x >= 0; x -= 2) {
      r.X = (uint16_t)x;
      native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
      native_colour_step_toward(0x03E0, 0x0160, 0x0020);
      native_colour_step_toward(0x001F, 0x0009, 0x0001);
    }
    r.X = 0xFE;
    native_sep(0x20);
  }
  request_palette();
  return native_rtl();
}

uint32_t native_81_9A9B_body() {
  NativeRegisterFile& r = NativeRegs;
  if (fade_frame()) {
    native_rep(0x20);
    // Walks from the fade range down by 2 and skips every offset that is a multiple of 8. For
    // example, a range of 14 steps offsets 14, 12, 10, 6, 4 and 2, toward the bank $81 tables at
    // $9B15, $9B2D and $9B45.
    for (int x = native_read8(db_addr(kFadeRange)); x >= 0; x -= 2) {
      if ((x & 7) == 0) continue;
      r.X = (uint16_t)x;
      native_colour_step_toward_table(0x7C00, 0x9B15, 0x0400);
      native_colour_step_toward_table(0x03E0, 0x9B2D, 0x0020);
      native_colour_step_toward_table(0x001F, 0x9B45, 0x0001);
    }
    r.X = 0xFE;
    native_sep(0x20);
  }
  request_palette();
  return native_rtl();
}

// Draws a 2×2 block of tiles DD, DE, ED, EE at (x - 10, y + 6) into OAM entries 124-127. The high
// byte of that X picks the clipping. On page 0 the figure is on screen. On page $FF, offsets below
// $E9 are all hidden. From $E9 to $F0 only the right column shows, and from $F1 up all four show.
// Both $FF cases use size 3, as page 0 uses 2. For example, x = 4 gives $FFFA, so all four sprites
// show with size 3. Other pages hide all four. The size is left in dp $04 and in A.
uint32_t native_81_9DE4_body() {
  load_current();
  const uint16_t p = (uint16_t)(fldw(kPosX) - 10);
  const uint16_t q = (uint16_t)(fldw(kPosY) + 6);
  set_dpw(0x00, p);
  set_dpw(0x02, q);
  const uint8_t px = (uint8_t)p, qy = (uint8_t)q;
  auto entry = [](int e) { return (uint16_t)(kFigureOam + 4 * (e - 124)); };
  const uint8_t tiles[4] = {0xDD, 0xDE, 0xED, 0xEE};
  for (int e = 124; e < 128; e++) {
    const int col = (e - 124) & 1, row = (e - 124) >> 1;
    native_write8(db_addr(entry(e)), (uint8_t)(px + 8 * col));
    native_write8(db_addr((uint16_t)(entry(e) + 1)), (uint8_t)(qy + 8 * row));
    native_write8(db_addr((uint16_t)(entry(e) + 2)), tiles[e - 124]);
    native_write8(db_addr((uint16_t)(entry(e) + 3)), 0x2C);
  }
  auto hide = [&](int e) { native_write8(db_addr((uint16_t)(entry(e) + 1)), 0xF0); };
  auto size = [&](int e, uint8_t s) { native_write8(db_addr((uint16_t)(kFigureSize + e - 124)), s); };
  uint8_t s = 2;
  set_dpb(0x04, s);
  const uint8_t page = (uint8_t)(p >> 8);
  if (page == 0) {
    if (px < 0xF0) {
      for (int e = 124; e < 128; e++) size(e, s);
    } else {
      // The right column would wrap to the screen's left edge.
      hide(125), hide(127);
      size(124, s), size(126, s);
    }
  } else if (page == 0xFF) {
    if (px < 0xE9) {
      for (int e = 124; e < 128; e++) hide(e);
    } else {
      s = 3;
      set_dpb(0x04, s);
      if (px >= 0xF1) {
        for (int e = 124; e < 128; e++) size(e, s);
      } else {
        hide(124), hide(126);
        size(125, s), size(127, s);
      }
    }
  } else {
    for (int e = 124; e < 128; e++) hide(e);
  }
  lda_imm(s);
  return native_rts();
}

// The hardware product (shown + 1) × count × 4 − 4, added to the type's frame list, points at the
// last 4-byte record (dx, dy, tile, flags) of the shown frame. For example, shown 1 with count 3
// gives list + 20. Records and OAM entries are walked backwards from offset slot × 32. A record
// with flags bit 5 set writes nothing but still uses an entry. Bit 4 becomes the size bit, and
// bits 4-5 are replaced by the sprite base's attribute byte.
uint32_t native_81_9E9F_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t slot = load_current();
  set_dpw(0x00, native_read16(0x810000 | (uint16_t)(kFrameLists + 2 * fld(kType))));
  const uint8_t count = fld((uint16_t)(kSpriteBase + 1));
  native_write8(db_addr(0x4202), (uint8_t)(fld(kShown) + 1));
  native_write8(db_addr(0x4203), (uint8_t)(count << 2));
  native_rep(0x30);
  uint16_t y = (uint16_t)(native_read16(db_addr(0x4216)) - 4 + dpw(0x00));
  set_dpw(0x00, fldw((uint16_t)(kSpriteBase + 1)));
  set_dpw(0x04, fldw(kPosX));
  set_dpw(0x0E, fldw(kSpriteBase));
  set_dpw(0x06, fldw(kPosY));
  uint16_t x = (uint16_t)(slot * 32);
  native_sep(0x20);
  for (uint8_t n = dpb(0x00); n; n--) {
    // A frame with more sprites than the slot's entries would write below the sprite table:
    // those sprites are left out.
    if (x & 0x8000) break;
    const uint8_t f = native_read8(db_addr((uint16_t)(y + 3)));
    if (!(f & 0x20)) {
      native_write8(db_addr((uint16_t)(kOam + x)), (uint8_t)(native_read8(db_addr(y)) + dpb(0x04)));
      native_write8(db_addr((uint16_t)(kOam + x + 1)),
                    (uint8_t)(native_read8(db_addr((uint16_t)(y + 1))) + dpb(0x06)));
      native_write8(db_addr((uint16_t)(kOam + x + 2)), native_read8(db_addr((uint16_t)(y + 2))));
      native_write8(db_addr((uint16_t)(kOam + x + 3)), (uint8_t)((f & 0xCF) | dpb(0x0E)));
      native_write8(db_addr((uint16_t)(kOamSize + (x >> 2))), (uint8_t)((f & 0x10) >> 3));
    }
    x = (uint16_t)(x - 4);
    y = (uint16_t)(y - 4);
  }
  r.Y = y;
  r.X = x;
  native_sep(0x10);
  return native_rts();
}

// The larger speed magnitude sets the heading: vertical gives 0 for negative vy and 1 otherwise,
// horizontal gives 2 for negative vx and 3 otherwise. Equal magnitudes keep the old heading. For
// example, vx = $FD and vy = 2 give magnitudes 3 and 2, so the heading is 2.
uint32_t native_81_9FCE_body() {
  const uint8_t vx = fld(kSpeedX), vy = fld(kSpeedY);
  const uint8_t h = (vx & 0x80) ? 2 : 3, v = (vy & 0x80) ? 0 : 1;
  const uint8_t a = (vx & 0x80) ? (uint8_t)-vx : vx, b = (vy & 0x80) ? (uint8_t)-vy : vy;
  set_dpb(0x00, a);
  set_dpb(0x02, b);
  NativeRegs.fc = b >= a;
  nz8((uint8_t)(b - a));
  if (b > a)
    set_fld(kHeading, v);
  else if (b < a)
    set_fld(kHeading, h);
  lda_imm(b);
  return native_rtl();
}

// The horizontal step, using the X arrays.
uint32_t native_81_9FF7_body() {
  native_actor_axis_step(kSpeedX, kFracX, kPosX);
  return native_rtl();
}

// The vertical step, using the Y arrays.
uint32_t native_81_A025_body() {
  native_actor_axis_step(kSpeedY, kFracY, kPosY);
  return native_rtl();
}
