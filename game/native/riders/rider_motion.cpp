// The shared pieces of the rider logic: pitch steps, the fall, the take-off and flight step, the
// ramp height below a segment start and the lane-buffer cell read. Each follows its stretch of
// the game's code instruction by instruction, so that the flags and registers it leaves are the
// game's.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace native_riders {
void sound(uint8_t cmd, uint16_t ret) {
  lda(cmd);
  jsl80(ret, native_82_862C);
}
uint8_t random_byte(uint16_t ret) {
  jsl80(ret, native_81_A304);
  return (uint8_t)NativeRegs.A;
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
  native_rider_knock_over();
}

void native_rider_knock_over() {
  NativeRegisterFile& r = NativeRegs;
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
  bool low = lda(dpb(0x96)) != 0;
  if (low) {
    cmp8(lda(ab(0x08EC)), ab(0x08DC));
    low = r.fc;
  }
  if (low) {
    cmp8(lda(dpb(0xC7)), 1);
    low = r.fz;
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
  // The item ring lies $180 on: REP #$30, CLC, TYA, ADC #$0180, TAY, SEP #$20, LDA ($03),Y,
  // SEP #$10, LDY $08 (N and Z from the column).
  const uint16_t at = (uint16_t)(r.Y + 0x0180);
  r.fc = r.fv = 0;
  r.A = (uint16_t)((at & 0xFF00) | native_read8((row + at) & 0xFFFFFF));
  set_y(dpb(0x08));
}

void native_rider_store_0206() { wx(0x0206, (uint8_t)NativeRegs.A); }

void native_rider_flags_and() {
  wx(0x017E, lda((uint8_t)(NativeRegs.A & rx(0x017E))));
}

void native_rider_flags_or() {
  lda((uint8_t)NativeRegs.Y);
  wx(0x017E, lda((uint8_t)(NativeRegs.A | rx(0x017E))));
}

namespace {
// One direction of the lane change; gives -1 when the lane is off the edge (the caller tries
// the other direction), else the RTS's result.
struct LaneDirection {
  int8_t step;
  uint8_t edge_ok_min, edge_ok_max;  // the new lane must lie in [min, max]
  uint16_t ret_test, ret_check, ret_retest;
  int8_t row_step;
  uint8_t retest_lane, retest_row;
  uint8_t request;
};
constexpr LaneDirection kTowardLower{-1, 1, 4, 0xAFF3, 0xB000, 0xB00E, 1, 3, 2, 0x01};
constexpr LaneDirection kTowardHigher{1, 1, 4, 0xB028, 0xB035, 0xB043, -1, 2, 3, 0xFF};

// From the neighbour check on: the lane decision's shortcut for a rider on a $0C cell enters here.
uint32_t lane_try_second_half(const LaneDirection& d) {
  NativeRegisterFile& r = NativeRegs;
  lda(rx(0x0958));
  set_dpb(0x02, lda((uint8_t)(r.A + d.row_step)));
  set_y(0);
  jsr(d.ret_check, native_80_B059);
  if (r.fc) return (int)native_rts();
  cmp8(lda(rx(0x08A4)), d.retest_lane);
  if (r.fz) {
    set_y(d.retest_row);
    jsr(d.ret_retest, native_80_B04E);
    // The cell plus the carry of the $1F test must come to 0: only $FF lets the change on, so
    // the whole routine (whose first test wants $1F in the same lane) never crosses here.
    native_adc8(0);
    if (!r.fz) return native_rts();
  }
  wx(0x01AE, lda(d.request));
  return native_rts();
}

int lane_try(const LaneDirection& d) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t lane = (uint8_t)(rx(0x08A4) + d.step);
  set_y(lane);
  cmp8(lane, d.step < 0 ? d.edge_ok_min : (uint8_t)(d.edge_ok_max + 1));
  if (d.step < 0 ? !r.fc : r.fc) return -1;
  jsr(d.ret_test, native_80_B04E);
  if (r.fc) return (int)native_rts();
  return (int)lane_try_second_half(d);
}
}  // namespace

uint32_t native_rider_lane_change(int toward_lower) {
  const LaneDirection& first = toward_lower ? kTowardLower : kTowardHigher;
  const LaneDirection& other = toward_lower ? kTowardHigher : kTowardLower;
  int result = lane_try(first);
  if (result < 0) result = lane_try(other);
  return (uint32_t)result;
}

uint32_t native_rider_lane_change_second_half(int toward_lower) {
  return lane_try_second_half(toward_lower ? kTowardLower : kTowardHigher);
}

namespace {
// One rider of the recovery loop; the middle entry starts at the tumble step.
void recover_one(bool middle) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  if (!middle) {
    if (!lda(rx(0x01CE))) return;
    set_y(4);
    cmp8(x, 0);
    if (x == 0 && !lda(ab(0x0CD7))) {
      wab(0x092D, lda(0));
      if (!lda(dpb(0x7F))) sound(0x25, 0xC21A);
      lda((uint8_t)(dpb(0x2F) & 3));
      set_y((uint8_t)r.A);
    }
    wx(0x0948, lda((uint8_t)r.Y));
    if (!lda(rx(0x01C6))) {
      bool tumbling = lda((uint8_t)(rx(0x01EE) | rx(0x0176))) != 0;
      if (!tumbling) {
        cmp8(x, 0);
        if (x == 0) {
          cmp8(lda(ab(0x021E)), 0x14);
          tumbling = r.fz;
        }
      }
      if (tumbling) {
        wx(0x01BE, lda(0x88));
      } else {
        // The bike has come to rest: the rider starts its recovery.
        lda(0);
        wx(0x01BE, 0);
        wx(0x0186, 0);
        wx(0x01CE, 0);
        wx(0x01E6, lda(6));
        lda(rx(0x0196));
        r.fc = 0;
        native_adc8(8);
        wx(0x090C, (uint8_t)r.A);
        jsr(0xC25E, native_80_BCA9);
        wx(0x091C, lda(2));
        wx(0x01D6, lda(1));
        cmp8(x, 0);
        if (x == 0) sound(0x3E, 0xC272);
        return;
      }
    }
  }
  // The bike still tumbles: it turns by its fall state once the fall timer has run out.
  if (lda(dpb((uint8_t)(0x3D + x)))) return;
  lda(rx(0x01E6));
  r.fc = 0;
  native_adc8(rx(0x01CE));
  wx(0x01E6, lda((uint8_t)(r.A & 0x0F)));
}
}  // namespace

uint32_t native_riders_recover_step(int from_start) {
  NativeRegisterFile& r = NativeRegs;
  bool middle = !from_start;
  do {
    recover_one(middle);
    middle = false;
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

uint32_t native_riders_advance_columns() {
  NativeRegisterFile& r = NativeRegs;
  do {
    if (lda(rx(0x0186))) {
      lda(rx(0x018E));
      r.fc = 1;
      native_sbc8(rx(0x0186));
      if (!r.fz && !r.fn) {
        wx(0x018E, (uint8_t)r.A);
      } else {
        r.fc = 0;
        native_adc8(8);
        wx(0x018E, (uint8_t)r.A);
        inc_x(0x0266);
        wx(0x0266, lda((uint8_t)(rx(0x0266) & 0x3F)));
      }
    }
    wx(0x0246, lda(0));
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

void native_riders_update_pair(uint16_t ret1, uint16_t ret2) {
  NativeRegisterFile& r = NativeRegs;
  set_x(7);
  do {
    jsr(ret1, native_80_C057);
    jsr(ret2, native_80_C74F);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
}

void native_track_slot_lookup() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x30);
  r.fc = 1;
  r.A = dpw(0xAE);
  native_sbc16(native_read16(db_addr(0x0054)));
  if (r.fn) {
    r.fc = 0;
    native_adc16(dpw(0xB0));
  }
  r.X = r.A;
  nz16(r.X);
  r.A = native_read16((0x7F6000 + r.X) & 0xFFFFFF);
  const uint16_t before = native_read16((0x7F5FFE + r.X) & 0xFFFFFF);
  r.fc = r.A >= before;
  nz16((uint16_t)(r.A - before));
  if (r.A != before) {
    r.A = (uint16_t)(r.A - 1);
    nz16(r.A);
  }
  r.X = r.A;
  nz16(r.X);
  r.A = (uint16_t)(native_read16(db_addr(0x08A4)) & 0x00FF);
  r.Y = r.A;
  nz16(r.Y);
  native_sep(0x20);
}

void native_lane_cell_offset(uint16_t ret) {
  NativeRegisterFile& r = NativeRegs;
  set_y(rx(0x08A4));
  jsr(ret, native_80_F8D6);
  native_rep(0x30);
  r.fc = 0;
  r.A = r.Y;
  native_adc16(0x0180);
  r.Y = r.A;
  nz16(r.Y);
  native_sep(0x20);
}
