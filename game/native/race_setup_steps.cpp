// Set-up steps of the race modes: the race data reset (places, an empty course grid, a few
// sprite and rider defaults), the demonstration race's first step and the power-on defaults.
#include "game/native/kernel.h"
#include "game/native/riders.h"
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
