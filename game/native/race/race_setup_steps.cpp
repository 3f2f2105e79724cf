// Set-up steps of the race modes: the race data reset (places, an empty course grid, a few
// sprite and rider defaults), the demonstration race's first step and the power-on defaults.
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;
constexpr uint16_t kRetPlaceDisplay = 0x920F;
}  // namespace

uint32_t native_80_91FC_body() {
  NativeRegisterFile& r = NativeRegs;
  // In a race with the field the place starts at 8; otherwise no place is kept.
  wab(0x086E, lda((uint8_t)(dpb(0x7D) << 3)));
  for (uint16_t a = 0x086F; a <= 0x0876; a++) wab(a, 0);
  jsr(kRetPlaceDisplay, native_80_CF8B);
  // Both layers of all six rows of the course grid: the empty cell.
  for (uint16_t a = 0x09D3; a <= 0x0C92; a++) wab(a, 0x3B);
  wab(0x1600, 0xF7);
  wab(0x1601, 0xBF);
  wab(0x1602, 0xFF);
  wab(0x0276, 0x34);
  wab(0x0277, 0x14);
  wab(0x0278, 5);
  wab(0x0279, lda(0x0A));
  (void)r;
  return native_rts();
}

uint32_t native_80_F24D_body() {
  set_dpb(0x7C, lda(0));
  set_dpb(0x7D, 0);
  set_dpb(0x7E, 0);
  // A race the game plays by itself: the controller is not copied to rider 0.
  wab(0x0CD7, lda(0x0F));
  return native_rts();
}

uint32_t native_82_84C5_body() {
  set_dpb(0x2C, lda(0x0F));
  wab(0x1903, lda(0x80));  // INIDISP copy: forced blank
  set_dpb(0x9A, 0);
  for (uint8_t k = 0; k < 4; k++) wab((uint16_t)(0x1959 + k), (uint8_t)(k + 1));
  for (uint16_t a = 0x1E8D; a <= 0x1E90; a++) wab(a, 0);
  lda(0);
  return native_rtl();
}

namespace {
// The pop-up slot clear ($80:D228) and the pop-up update ($80:D12B) return long: the step
// reaches both by JSL, which leaves the step's last byte directly before the off-screen speeds.
constexpr uint16_t kRetGroundHeights = 0xA8D0, kRetSortDraw = 0xA8D3, kRetBestLapShow = 0xA8F4, kRetLapRow = 0xA900,
                   kRetCourseData = 0xA904, kRetCountersClear = 0xA908, kRetLapFlags = 0xA92C,
                   kRetShuffleRandom1 = 0xA94A, kRetShuffleRandom2 = 0xA951, kRetBanner = 0xA9A6,
                   kRetPalettes = 0xA9AA;
constexpr uint16_t kStartLanes = 0xB854, kStartColumns = 0xB84C, kStartScreenX = 0xB85C, kOffScreenSpeeds = 0xA9B1;

}  // namespace

uint32_t native_80_A859_body() {
  NativeRegisterFile& r = NativeRegs;
  const bool field = dpb(0x7D) != 0;
  wab(0x1923, lda(1));
  set_dpb(0x75, (uint8_t)(dpb(0x75) + 1));
  if (!dpb(0x54)) set_dpb(0x54, 5);
  wab(0x0CD5, lda(0xA0));
  for (int x = 7; x >= 0; x--) wab((uint16_t)(0x0936 + x), (uint8_t)(0x50 + 0x10 * x));
  wab(0x098B, 0xFF);
  set_dpb(0x94, 1);
  wab(0x08C4, 1);
  wab(0x098C, lda(2));
  // The riders' start values: the player alone in a race of kind 0.
  for (int x = field ? 7 : 0; x >= 0; x--) {
    r.X = (uint8_t)x;
    wx(0x01F6, ab((uint16_t)(kStartLanes + x)));
    wx(0x0266, ab((uint16_t)(kStartColumns + x)));
    wx(0x0196, ab((uint16_t)(kStartScreenX + x)));
    wx(0x018E, 8);
    wx(0x01E6, 6);
    wx(0x0236, 6);
    wx(0x019E, 1);
    wx(0x01DE, 1);
    wx(0x022E, (uint8_t)(dpb((uint8_t)(0x2D + x)) >> 1));
  }
  // The loop leaves X = $FF: DP $2D,X reads $012C, which picks the rider that starts slower.
  set_x(0xFF);
  uint8_t k = (uint8_t)(native_read8(db_addr(0x012C)) & 3);
  if (!k) k = 2;
  wab((uint16_t)(0x0236 + k), (uint8_t)(ab((uint16_t)(0x0236 + k)) >> 1));
  jsr(kRetGroundHeights, native_80_F92F);
  jsr(kRetSortDraw, native_80_CA93);
  if (!field) {
    wab(0x083A, 4);
    wab(0x083B, 0);
    wab(0x083C, 0);
    for (int i = 0; i < 6; i++) wab((uint16_t)(0x1549 + i), ab((uint16_t)(0x0CE5 + i)));
  }
  wab(0x084C, lda(0));
  jsl80(kRetBestLapShow, native_80_C68D);
  set_dpw(0x00, 0x1897);
  jsr(kRetLapRow, native_80_C5B0);
  native_push8(0x80);
  native_push16(kRetCourseData);
  if (EngineMode)
    native_81_A0F4();
  else
    native_call_long(0x81A0F4, 3);
  jsl80(kRetCountersClear, native_80_D228);
  if (!field) {
    wab(0x0CE0, 0);
    wab(0x0CDF, 0);
    wab(0x1540, 0);
    wab(0x1541, 0);
  }
  if (ab(0x0CE0)) wab(0x0990, 0x20);
  for (uint16_t a = 0x0819; a <= 0x0836; a++) wab(a, 0xFF);
  wab(0x190D, 0);
  jsl80(kRetLapFlags, native_80_D12B);
  native_start_line_sprite_loop(0xE1);
  set_dpb(0xA6, 4);
  for (int i = 0; i < 16; i++) wab((uint16_t)(0x0D01 + i), ab((uint16_t)(kOffScreenSpeeds + i)));
  // The eight speeds (even offsets) change places at random; their $02 high bytes stay.
  for (int n = 0; n < 16; n++) {
    const uint8_t y = (uint8_t)(random_byte(kRetShuffleRandom1) & 0x0E);
    const uint8_t x = (uint8_t)(random_byte(kRetShuffleRandom2) & 0x0E);
    const uint8_t a = ab((uint16_t)(0x0D01 + x)), b = ab((uint16_t)(0x0D01 + y));
    wab((uint16_t)(0x0D01 + x), b);
    wab((uint16_t)(0x0D01 + y), a);
    r.X = x;
    r.Y = y;
  }
  if (!field)
    for (uint16_t a = 0x1542; a <= 0x1548; a++) wab(a, 0);
  jsr(kRetBanner, native_80_9004);
  jsl80(kRetPalettes, native_82_899B);
  wab(0x1905, lda(0x17));
  return native_rts();
}
