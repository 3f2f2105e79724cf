// Small routines of bank $81: the select wheel's ellipse (an angle and a radius turned into two
// offsets on the console's multiplier, and one slot placed from them), the colour-gradient
// backdrop presets, the empty routine, the race's bonus sprite and two per-rider checks of the
// race. Each follows the game's code instruction by instruction, so the registers and flags it
// leaves are the game's.
#include <initializer_list>

#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/roster.h"

namespace {
using namespace native_riders;

constexpr uint16_t kWRMPYA = 0x4202, kWRMPYB = 0x4203, kRDMPYL = 0x4216, kRDMPYH = 0x4217;

// JSL from bank $81 with the game's return bytes.
uint32_t jsl81(uint16_t ret, uint32_t (*routine)()) { return display_ops::jsl(0x81, ret, routine); }

// WRMPYB = the table's byte for angle t, then the product's high byte rounded by bit 7 of its
// low byte (ASL of the low byte, ADC #0 onto the high byte).
uint8_t rounded_product(uint32_t table24, uint8_t t) {
  NativeRegisterFile& r = NativeRegs;
  wab(kWRMPYB, lda(native_read8(table24 + t)));
  const uint8_t low = lda(ab(kRDMPYL));
  r.fc = low >> 7;
  nz8((uint8_t)(low << 1));
  lda(ab(kRDMPYH));
  native_adc8(0);
  return (uint8_t)r.A;
}

// The 16-bit word at DP off negated: REP #$20, LDA, EOR #$FFFF, INC, STA, SEP #$20.
void negate_dp_word(uint8_t off) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  const uint16_t v = (uint16_t)(~dpw(off) + 1);
  r.A = v;
  nz16(v);
  set_dpw(off, v);
  native_sep(0x20);
}

// One preset's block copy with 16-bit registers: X = the source offset at table `offsets`[2p],
// Y = 0 up to the length at `lengths`[2p] (kept on the stack while it runs), three sources into
// three destinations. Ends with the length pulled (A = it), X = offset + length, Y = length.
void preset_copy(uint16_t two_p, uint16_t lengths, uint16_t offsets, const uint16_t (&src)[3],
                 const uint16_t (&dst)[3]) {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t n = native_read16(db_addr((uint16_t)(lengths + two_p)));
  native_push16(n);
  r.X = native_read16(db_addr((uint16_t)(offsets + two_p)));
  r.Y = 0;
  for (;;) {
    r.A = r.Y;
    r.fc = r.Y >= n;
    nz16((uint16_t)(r.Y - n));
    if (r.fc) break;
    native_sep(0x20);
    for (int k = 0; k < 3; k++) {
      lda(native_read8(db_addr((uint16_t)(src[k] + r.X))));
      native_write8(((uint32_t)db_addr(dst[k]) + r.Y) & 0xFFFFFF, (uint8_t)r.A);
    }
    native_rep(0x20);
    r.X = (uint16_t)(r.X + 1);
    r.Y = (uint16_t)(r.Y + 1);
    nz16(r.Y);
  }
  r.A = native_pull16();
  nz16(r.A);
}

// LDA abs,X; CMP #a: equal to a? (flags of the compare)
bool cell_is(uint32_t addr24, uint8_t v) {
  lda(native_read8(addr24));
  cmp8((uint8_t)NativeRegs.A, v);
  return NativeRegs.fz;
}

}  // namespace

uint32_t native_81_A29C_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t t = (uint8_t)r.X;
  native_push8(t);
  wab(kWRMPYA, lda(dpb(0x08)));
  // A quarter of the vertical swing: the wheel is an ellipse four times wider than tall.
  const uint8_t m = rounded_product(0x81A427, t);
  r.fc = m >> 1 & 1;
  lda((uint8_t)(m >> 2));
  set_dpb(0x00, (uint8_t)r.A);
  set_dpb(0x01, 0);
  set_dpb(0x02, lda(native_read8(0x81A527 + t)));
  if (r.fz) negate_dp_word(0x00);
  set_dpb(0x04, rounded_product(0x81A327, t));
  set_dpb(0x05, 0);
  set_dpb(0x06, lda(native_read8(0x81A627 + t)));
  if (!r.fz) negate_dp_word(0x04);
  set_x(native_pull8());
  return native_rtl();
}

uint32_t native_81_A24B_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  set_dpb(0x08, lda(0x40));
  set_x(lda(rx(0x1554)));
  jsl81(0xA257, native_81_A29C);
  set_x(native_pull8());
  lda(dpb(0x04));
  r.fc = 0;
  native_adc8(0x68);
  wx(0x155A, (uint8_t)r.A);
  lda(dpb(0x00));
  r.fc = 0;
  native_adc8(0x50);
  wx(0x155F, (uint8_t)r.A);
  cmp8((uint8_t)r.X, 0);
  if (r.X != 0) return native_rtl();
  // The roster knows the resting angles (five riders or six); the flags a resting-angle test
  // leaves are not the routine's result.
  if (!port_roster_wheel_stop(lda(ab(0x1554)))) return native_rtl();
  if (!lda(ab(0x1559))) return native_rtl();
  lda((uint8_t)(dpb(0x20) & 3));
  cmp8((uint8_t)r.A, ab(0x198C));
  if (r.fz) return native_rtl();
  // Holding a direction other than the one that started the turn stops the wheel here.
  lda(0x41);
  jsl81(0xA297, native_82_862C);
  wab(0x1559, 0);
  return native_rtl();
}

uint32_t native_81_A747_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  const uint8_t p = (uint8_t)r.A;
  native_push8(p);
  native_push8(lda(0x81));
  r.DB = native_pull8();
  nz8(r.DB);
  wab(0x420C, 0);
  for (uint16_t a : {0x190F, 0x190A, 0x190B, 0x1907, 0x1908, 0x1909, 0x190C}) wab(a, 0);
  wab(0x190D, lda(0x20));
  lda(native_pull8());
  cmp8(p, 0xFF);
  if (p != 0xFF) {
    native_rep(0x30);
    const uint16_t two_p = (uint16_t)((r.A & 0xFF) << 1);
    r.A = two_p;
    nz16(two_p);
    native_push16(two_p);
    r.Y = two_p;
    preset_copy(two_p, 0xA737, 0xA727, {0xA812, 0xA905, 0xA9F8}, {0x0692, 0x0712, 0x0792});
    r.A = native_read16(NativeRegs.S + 1u);
    r.Y = r.A;
    preset_copy(two_p, 0xA73F, 0xA72F, {0xAAEB, 0xAB4B, 0xABAB}, {0x0452, 0x0512, 0x05D2});
    r.A = native_pull16();
    nz16(r.A);
    native_sep(0x30);
    // Channels 2-4 feed COLDATA one byte a line from the tables just copied.
    lda(0x40);
    for (uint16_t c : {0x4320, 0x4330, 0x4340}) wab(c, 0x40);
    lda(0x32);
    for (uint16_t c : {0x4321, 0x4331, 0x4341}) wab(c, 0x32);
    const uint16_t table[3] = {0x0692, 0x0712, 0x0792};
    for (int k = 0; k < 3; k++) {
      wab((uint16_t)(0x4322 + 0x10 * k), lda((uint8_t)table[k]));
      wab((uint16_t)(0x4323 + 0x10 * k), lda((uint8_t)(table[k] >> 8)));
    }
    for (uint16_t c : {0x4324, 0x4334, 0x4344, 0x4327, 0x4337, 0x4347}) wab(c, 0);
    wab(0x0812, lda(0x01));
    wab(0x190F, lda(0x1C));
    wab(0x1C00, 0);
    wab(0x1C01, 0);
    const uint8_t req = (uint8_t)(ab(0x1915) + 1);
    wab(0x1915, req);
    nz8(req);
  }
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

uint32_t native_81_AC0B_body() { return native_rtl(); }

uint32_t native_81_C6F9_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t total = lda(ab(0x1542));
  cmp8(total, 100);
  if (total != 100) {
    cmp8(total, 200);
    if (total != 200) return native_rtl();
  }
  wab(0x199D, total);
  lda(0x01);
  wab(0x09AD, 0x01);
  wab(0x199A, 0x01);
  wab(0x199B, lda(0x40));
  lda(ab(0x01B6));
  r.fc = 1;
  native_sbc8(0x10);
  wab(0x199C, (uint8_t)r.A);
  lda(0x2B);
  jsl81(0xC722, native_82_862C);
  return native_rtl();
}

uint32_t native_81_C724_body() {
  if (!lda(ab(0x199A))) return native_rtl();
  if (!lda(ab(0x199B))) {
    wab(0x199A, 0);
    return native_rtl();
  }
  const uint8_t timer = lda(ab(0x199B));
  cmp8(timer, 0x20);
  if (NativeRegs.fc) {
    // Rising for the first 32 frames.
    const uint8_t y = (uint8_t)(ab(0x199C) - 1);
    wab(0x199C, y);
    nz8(y);
  }
  const uint8_t left = (uint8_t)(ab(0x199B) - 1);
  wab(0x199B, left);
  nz8(left);
  native_push16(0xC741);
  native_81_C743();
  return native_rtl();
}

uint32_t native_81_C743_body() {
  wab(0x1610, lda(0x38));
  wab(0x1611, lda(ab(0x199C)));
  wab(0x1612, lda(0x8E));
  wab(0x1613, lda(0x2D));
  wab(0x1824, lda(0x02));
  return native_rts();
}

uint32_t native_81_C75E_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(rx(0x01AE))) return native_rtl();
  lda((uint8_t)r.X);
  lda((uint8_t)(r.A << 2));
  r.fc = (uint8_t)r.X >> 6 & 1;
  set_y((uint8_t)r.A);
  const uint8_t lane = lda(rx(0x08A4));
  struct Rule {
    uint8_t ahead, cell, step;
  };
  Rule rule;
  if (lane == 0) {
    rule = {0x65, 0x6A, 0xFF};
  } else {
    cmp8(lane, 2);
    if (lane == 2) {
      rule = {0x67, 0x68, 0xFF};
    } else {
      cmp8(lane, 3);
      if (lane == 3) {
        rule = {0x35, 0x6A, 0x01};
      } else {
        cmp8(lane, 5);
        if (lane != 5) return native_rtl();
        rule = {0x37, 0x68, 0x01};
      }
    }
  }
  // The fourth course cell ahead, or the cell under the rider, asks for the lane step.
  if (!cell_is(abs_y(0x0887), rule.ahead) && !cell_is(abs_x(0x0216), rule.cell)) return native_rtl();
  wx(0x01AE, lda(rule.step));
  return native_rtl();
}

uint32_t native_81_C7C3_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!cell_is(abs_x(0x021E), 0x1F)) return native_rtl();
  const uint8_t a = lda(rx(0x0216));
  cmp8(a, 0x3B);
  if (!r.fc) return native_rtl();
  cmp8(a, 0x3E);
  if (r.fc) return native_rtl();
  wx(0x020E, 0);
  wx(0x08BC, 0);
  return native_rtl();
}
