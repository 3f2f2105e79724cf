// The course grid around the riders (six rows of 64 columns, a layer-1 cell for the surface and
// a layer-2 cell for obstacles and ramp starts) and the three ramp commands that shape a slope:
// a falling slope, a steep rising one, and a steep falling one that ends in a take-off.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetCellsLookup = 0xB1A1, kRetProfileStep = 0xF78B, kRetProfileStepLast = 0xF78D;

uint32_t cell_lookup() {
  set_dpb(0x08, lda(rx(0x0266)));
  native_lane_cell_read();
  return native_rts();
}
}  // namespace

uint32_t native_80_F8D3_body() {
  set_y(rx(0x08A4));
  return cell_lookup();
}

uint32_t native_80_F8D6_body() { return cell_lookup(); }

uint32_t native_80_B04E_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(0xB050, native_80_F8D6);
  cmp8((uint8_t)r.A, 0x1F);
  r.fc = !r.fz;
  return native_rts();
}

uint32_t native_80_B194_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(7);
  do {
    jsr(kRetCellsLookup, native_80_F8D3);
    wx(0x021E, (uint8_t)r.A);
    wx(0x0216, lda(dpb(0x10)));
    // The rider's column and the three ahead, wrapping at the ring's 64 columns.
    set_dpb(0x0B, (uint8_t)(rider() << 2));
    const uint32_t row = (uint32_t)r.DB << 16 | dpw(0x03);
    for (uint8_t k = 0; k < 4; k++) {
      set_dpb(0x0C, (uint8_t)((rx(0x0266) + k) & 0x3F));
      set_y(dpb(0x0C));
      const uint8_t cell = native_read8((row + r.Y) & 0xFFFFFF);
      native_write8(db_addr((uint16_t)(0x0884 + dpb(0x0B) + k)), lda(cell));
    }
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

uint32_t native_80_F786_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(7);
  do {
    jsr(kRetProfileStep, native_80_F78E);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fz);
  jsr(kRetProfileStepLast, native_80_F78E);
  return native_rts();
}

uint32_t native_80_F969_body() {
  lda(1);
  jsr(0xF96D, native_80_F9C2);
  native_rider_lane_offset();
  return native_rts();
}

uint32_t native_80_F9A5_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(4);
  jsr(0xF9A9, native_80_F9C2);
  uint8_t a = (uint8_t)r.A;
  r.fc = a >> 7;
  a = lda((uint8_t)(a << 1));
  if (rx(0x0206)) {
    r.fc = 0;
    native_adc8(0x10);
  }
  jsr(0xF9B5, native_80_F94B);
  wx(0x0246, lda(0x40));
  return native_rts();
}

uint32_t native_80_F9D0_body() {
  NativeRegisterFile& r = NativeRegs;
  cmp8(lda(rx(0x020E)), 1);
  if (r.fz) return native_rts();  // not even the landing type while the state is 1
  lda(3);
  jsr(0xF9DB, native_80_F9C2);
  uint8_t a = (uint8_t)r.A;
  r.fc = a >> 7;
  lda((uint8_t)(a << 1));
  native_rider_lane_offset();
  cmp8(lda(rx(0x020E)), 4);
  if (!r.fz) return native_rts();
  jsr(0xF9EC, native_80_C0E3);
  wx(0x020E, lda(2));
  wx(0x08AC, (uint8_t)r.A);
  return native_rts();
}
