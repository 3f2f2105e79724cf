// Game mode 2, the card before each race segment: the segment chosen from the broadcast minute,
// the card's picture and race-number glyph, then the wait for the segment's starting minute.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kSegmentEnds = 0x88B7, kSegmentStarts = 0x88AF, kCardSources = 0x89AA, kGlyphVram = 0x89B0;
// The return bytes of the set-up step's four calls.
constexpr uint16_t kRetScreenOff = 0x88C8, kRetDmaStart = 0x891F, kRetGlyph = 0x8974, kRetScroll = 0x89A8;

uint8_t minute() { return native_read8(0x7FFFFF); }
}  // namespace

uint32_t native_80_88BF_body() {
  NativeRegisterFile& r = NativeRegs;
  wab(0x190D, 0);
  wab(0x4200, 0);  // no NMI and no joypad reading during the transfer
  jsl80(kRetScreenOff, native_82_8180);
  // The segment: the first whose end is past the minute; a minute of 99 or more (the debug
  // controls) gives 8, as the game's bounded search does.
  const uint8_t m = minute();
  uint8_t n = 0;
  while (n < 8 && m >= ab((uint16_t)(kSegmentEnds + n))) n++;
  set_dpb(0x7C, (uint8_t)(n >> 1));
  set_dpb(0x7D, lda((uint8_t)(n & 1)));

  // The card's tilemap image: 256 bytes by DMA channel 0 to VRAM $00C0.
  const uint16_t d = r.D;
  r.D = 0x4300;
  wab(0x2115, lda(0x80));
  set_dpb(0x00, lda(0x01));
  set_dpb(0x01, lda(0x18));
  native_rep(0x20);
  wab(0x2116, 0xC0);
  wab(0x2117, 0x00);
  set_dpb(0x05, 0x00);
  set_dpb(0x06, 0x01);
  const uint16_t entry = (uint16_t)(kCardSources + 3 * (native_read8(0x00007D) & 1));
  r.X = ab((uint16_t)(entry + 2));
  r.Y = 1;
  r.A = native_read16(db_addr(entry));
  nz16(r.A);
  jsr(kRetDmaStart, native_80_824E);
  native_sep(0x20);
  r.D = d;

  wab(0x4200, lda(ab(0x190E)));
  set_dpb(0x75, lda(1));
  const uint8_t fade = (uint8_t)(ab(0x1923) + 1);
  wab(0x1923, fade);
  nz8(fade);

  // The race-number glyph: 4 rows of 2 tiles from 2 x race + $10, one tile row $10 apart.
  const uint8_t b = (uint8_t)(2 * dpb(0x7C) + 0x10);
  wab(0x03CF, 0x42);
  for (int row = 0; row < 4; row++) {
    wab((uint16_t)(0x03D0 + 2 * row), (uint8_t)(b + 0x10 * row));
    wab((uint16_t)(0x03D1 + 2 * row), (uint8_t)(b + 0x10 * row + 1));
  }
  set_dpw(0x00, native_read16(db_addr((uint16_t)(kGlyphVram + 2 * (dpb(0x7D) & 1)))));
  set_dpw(0x02, 0x03CF);
  set_dpb(0x0F, lda(0x18));
  jsr(kRetGlyph, native_80_B2DE);

  wab(0x2101, lda(0x01));
  wab(0x2105, lda(0x09));
  wab(0x1904, 0x09);
  wab(0x2106, lda(0x00));
  wab(0x2107, lda(0x01));
  wab(0x1900, 0x01);
  wab(0x2108, lda(0x09));
  wab(0x210A, lda(0x00));
  wab(0x2109, lda(0x19));
  wab(0x210B, lda(0x44));
  wab(0x210C, lda(0x01));
  wab(0x1905, lda(0x17));
  set_dpb(0x86, 0);
  set_dpb(0x87, 0);
  jsl80(kRetScroll, native_82_811D);
  return native_rts();
}

uint32_t native_80_889B_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(lda((uint8_t)(2 * dpb(0x7C) + dpb(0x7D))));
  const uint8_t start = ab((uint16_t)(kSegmentStarts + r.X));
  cmp8(minute(), start);
  // JMP $8F15: the next mode's RTS ends this handler.
  if (r.fc) return native_80_8F15();
  return native_rts();
}
