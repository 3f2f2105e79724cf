// The computer riders' sprites at the screen's edges: each rider is four large sprites in two
// columns in its race slot's OAM entries; a column past an edge is hidden or pushed over it, and
// a rider far behind the screen shows a small marker at the left edge in its track row, blinking
// faster as it comes closer.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/object_sprite_hook.h"

void (*native_object_sprite_hook)() = port_object_sprite_hook;

namespace {
using namespace native_riders;

constexpr uint16_t kOam = 0x1600, kOamHigh = 0x1820, kSlotOffsets = 0xBAC7, kMarkerRows = 0xCF2D;
constexpr uint16_t kRetClip = 0xCE8A;

// Entry k (0-3) of the slot at OAM offset o.
void hide(uint8_t o, uint8_t k) { wab((uint16_t)(kOam + o + 4 * k + 1), 0xF0); }
void high_bits(uint8_t o, uint8_t k, uint8_t v) { wab((uint16_t)(kOamHigh + o / 4 + k), v); }

uint32_t clip_exit() {
  native_object_sprite_hook();
  return native_rts();
}
}  // namespace

uint32_t native_80_CE96_body() {
  const uint8_t o = dpb(0x07);
  const uint8_t page = rx(0x019E);
  const uint8_t x = rx(0x0196);
  if (page == 1) {
    // The right column past the right edge.
    if (x >= 0xF0) {
      hide(o, 1);
      hide(o, 3);
    }
    return clip_exit();
  }
  if (page != 0) {
    for (uint8_t k = 0; k < 4; k++) hide(o, k);
    return clip_exit();
  }
  if (x >= 0xF0) {
    // The left column hangs over the left edge: X bit 8 with the large size.
    high_bits(o, 0, 3);
    high_bits(o, 2, 3);
    return clip_exit();
  }
  if (x >= 0xE1) {
    hide(o, 0);
    hide(o, 2);
    high_bits(o, 1, 3);
    high_bits(o, 3, 3);
    return clip_exit();
  }
  if (x >= 0x80) {
    const uint8_t frame = dpb(0x63);
    const bool shown = x < 0xA0 || (x < 0xC0 ? (frame & 0x08) : (frame & 0x04));
    if (shown) {
      const uint16_t m = (uint16_t)(kOam + 0x100 + o);
      wab(m, 8);
      set_y(rx(0x0958));
      wab((uint16_t)(m + 1), lda(ry(kMarkerRows)));
      wab((uint16_t)(m + 2), 0x88);
      wab((uint16_t)(m + 3), 0x21);
      wab((uint16_t)(kOamHigh + (0x100 + o) / 4), 2);
    }
  }
  for (uint8_t k = 0; k < 4; k++) hide(o, k);
  return clip_exit();
}

uint32_t native_80_CE5D_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int slot = 7; slot >= 0; slot--) {
    set_dpb(0x05, (uint8_t)slot);
    set_y((uint8_t)slot);
    set_x(ry(0x0950));
    if (!r.X) continue;
    set_dpb(0x07, lda(ry(kSlotOffsets)));
    // A rider in the middle of the screen.
    if (rx(0x019E) == 1 && rx(0x0196) >= 0x70 && rx(0x0196) < 0x90) wab(0x092A, 1);
    jsr(kRetClip, native_80_CE96);
  }
  return native_rts();
}

uint32_t native_80_CE8C_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  lda(0x80);
  native_push8(0x80);
  r.DB = native_pull8();
  jsr(0xCE93, native_80_CE96);
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}
