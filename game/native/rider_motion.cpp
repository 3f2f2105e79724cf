// The shared pieces of the rider logic: pitch steps, the fall, the take-off and flight step, the
// ramp height below a segment start and the lane-buffer cell read. Each follows its stretch of
// the game's code instruction by instruction, so that the flags and registers it leaves are the
// game's.
#include "game/native/riders.h"
#include "native_routine_decls.h"

namespace native_riders {
void sound(uint8_t cmd, uint16_t ret) {
  lda(cmd);
  jsl80(ret, native_82_862C);
}
}  // namespace native_riders

namespace {
using namespace native_riders;

// INC/DEC abs,X with the flags of the result.
void inc_x(uint16_t base) {
  const uint8_t v = (uint8_t)(rx(base) + 1);
  wx(base, v);
  nz8(v);
}
void dec_x(uint16_t base) {
  const uint8_t v = (uint8_t)(rx(base) - 1);
  wx(base, v);
  nz8(v);
}
}  // namespace

void native_rider_pitch_step() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(dpb((uint8_t)(0x45 + rider())))) return;
  uint8_t a = rx(0x01EE);
  r.fc = a & 1;
  a >>= 1;
  lda(a);
  set_y(a);
  set_dpb((uint8_t)(0x45 + rider()), lda(ry(0xB889)));
  const uint8_t bits = dpb(0x00);
  set_dpb(0x00, (uint8_t)(bits >> 1));
  r.fc = bits & 1;
  nz8((uint8_t)(bits >> 1));
  if (r.fc) {
    // The down bit: one step toward the level pitch of the ground or the air.
    cmp8(lda(rx(0x01E6)), ry(0xB87D));
    if (r.fz) return;
    if (!r.fc) {
      inc_x(0x01E6);
      return;
    }
    dec_x(0x01E6);
    return;
  }
  wx(0x08F4, lda((uint8_t)(rx(0x08F4) & 2)));
  cmp8(lda(rx(0x01E6)), ry(0xB87F));
  if (!r.fc) {
    inc_x(0x01E6);
    return;
  }
  // Past the free range only a throttled wheelie on the ground lifts the front further, and at
  // 13 the rider goes over backwards.
  if (!lda((uint8_t)(rx(0x017E) & 0xC0))) return;
  if (lda(rx(0x01EE))) return;
  inc_x(0x01E6);
  set_dpb((uint8_t)(0x45 + rider()), lda(0x0D));
  cmp8(lda(rx(0x01E6)), 0x0D);
  if (!r.fc) return;
  wx(0x01CE, lda(1));
  set_dpb((uint8_t)(0x3D + rider()), lda(0x0A));
  lda(0x24);
  cmp8(rider(), 0);
  if (!r.fz) lda(0x29);
  jsl80(0xAF3D, native_82_862C);
}

void native_rider_pitch_toward() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(0x00, (uint8_t)r.A);
  if (lda(dpb((uint8_t)(0x45 + rider())))) return;
  set_dpb((uint8_t)(0x45 + rider()), (uint8_t)r.Y);
  cmp8(lda(rx(0x01E6)), dpb(0x00));
  if (r.fz) return;
  if (r.fc)
    dec_x(0x01E6);
  else
    inc_x(0x01E6);
}

void native_rider_fall() {
  NativeRegisterFile& r = NativeRegs;
  cmp8(rider(), 0);
  if (r.fz) sound(0x3D, 0xBFE4);
  set_dpb((uint8_t)(0x3D + rider()), lda(0x0A));
  wx(0x01CE, lda(0xFF));
  lda(0x24);
  cmp8(rider(), 0);
  if (!r.fz) lda(0x29);
  set_dpb(0x10, (uint8_t)r.A);
  cmp8(lda(rx(0x019E)), 1);
  if (!r.fz) return;
  lda(dpb(0x10));
  jsl80(0xC004, native_82_862C);
}

void native_rider_arc_start() {
  wx(0x08EC, (uint8_t)NativeRegs.A);
  jsr(0xC0EB, native_80_C131);
  native_rider_arc_step();
}

void native_rider_arc_step() {
  NativeRegisterFile& r = NativeRegs;
  set_y(lda((uint8_t)(rx(0x017E) & 3)));
  // The player's reduced gravity near the top of a long jump.
  bool low = dpb(0x96) != 0;
  if (low) {
    cmp8(lda(ab(0x08EC)), ab(0x08DC));
    low = r.fc && dpb(0xC7) == 1;
  }
  wx(0x08FC, lda(low ? 0x26 : ry(0xBA6F)));
  set_dpb(0x01, lda(rx(0x01B6)));
  jsr(0xC122, native_80_C173);
  wx(0x01B6, (uint8_t)r.A);
  if (lda(rx(0x0226))) return;
  wx(0x08AC, lda(1));
}

void native_rider_lane_offset() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(0x00, (uint8_t)r.A);
  lda(rx(0x026E));
  r.fc = 1;
  native_sbc8(dpb(0x00));
  wx(0x01FE, (uint8_t)r.A);
}

void native_lane_cell_read() {
  NativeRegisterFile& r = NativeRegs;
  jsr(0xF8DD, native_80_F901);
  set_dpb(0x07, (uint8_t)r.Y);
  set_y(dpb(0x08));
  const uint32_t row = (uint32_t)r.DB << 16 | dpw(0x03);
  set_dpb(0x10, lda(native_read8((row + r.Y) & 0xFFFFFF)));
  lda(native_read8((row + r.Y + 0x0180) & 0xFFFFFF));
}

void native_rider_store_0206() { wx(0x0206, (uint8_t)NativeRegs.A); }
