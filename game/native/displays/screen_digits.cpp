// The digit blocks of the screens around the races (bank $82): three-part times, five digits with
// a trailing zero, a digit string with blank leading zeros, three mapped digits and up to four
// markers. Each is a long call that fills its record and queues it through the long entry of the
// one-byte builder, $80:B2D6. Mapped digits come from the second digit set through $82:84B2.
#include <initializer_list>

#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// The return bytes of each routine's JSL to the builder.
constexpr uint16_t kRet8259 = 0x82E6, kRet82EA = 0x839C, kRet83A1 = 0x83DE, kRet83E2 = 0x8422, kRet8424 = 0x8467,
                   kRet846B = 0x84B0, kRet84EE = 0x8511;
// The return bytes of the JSL to the digit map in column order: six call sites for the time's
// digits, one in the five-digit loop and one for the trailing zero, one per mapped digit in place.
constexpr uint16_t kMap82EA[6] = {0x8306, 0x8318, 0x8332, 0x8344, 0x835E, 0x8370};
constexpr uint16_t kMap8424[6] = {0x843E, 0x843E, 0x843E, 0x843E, 0x843E, 0x8451};
constexpr uint16_t kMap846B[3] = {0x8477, 0x8487, 0x8497};

// The digit map ($82:84B2 by JSL): A = the tile of digit A (10 the blank).
uint8_t map_digit(uint8_t d, uint16_t ret) {
  lda_imm(d);
  jsl(0x82, ret, native_82_84B2);
  return (uint8_t)NativeRegs.A;
}
// LDA [$18],Y.
uint8_t lda_dp18(uint8_t y) {
  NativeRegs.Y = y;
  const uint32_t p = (uint32_t)dpb(0x1A) << 16 | dpw(0x18);
  const uint8_t v = native_read8((p + y) & 0xFFFFFF);
  lda_imm(v);
  return v;
}
void save_xy() {
  native_push8((uint8_t)NativeRegs.X);
  native_push8((uint8_t)NativeRegs.Y);
}
void restore_xy() {
  NativeRegs.Y = native_pull8();
  NativeRegs.X = native_pull8();
  nz8((uint8_t)NativeRegs.X);
}
void put(uint8_t width, uint8_t col, uint8_t upper, uint8_t lower) {
  sta_abs((uint16_t)(0x03D0 + col), upper);
  sta_abs((uint16_t)(0x03D0 + width + col), lower);
}
// DP $02-$03 = the record, DP $0F = attr, then the long builder.
void queue_03cf(uint8_t attr, uint16_t ret) {
  sta_dp16(0x02, 0x03CF);
  sta_dp(0x0F, attr);
  jsl(0x82, ret, native_80_B2D6);
}

// The three two-digit values of a time at [DP $18] as tiles, tens before ones: digit(d, column,
// leading) with leading set for a tens of 0 in the first value.
template <typename Digit>
void time_tiles(uint8_t out[8], Digit digit) {
  static constexpr uint8_t kCols[3][2] = {{0, 1}, {3, 4}, {6, 7}};
  for (uint8_t b = 0; b < 3; b++) {
    const Tens d = split_tens(lda_dp18(b));
    out[kCols[b][0]] = digit(d.tens, kCols[b][0], b == 0 && d.tens == 0);
    out[kCols[b][1]] = digit(d.ones, kCols[b][1], false);
  }
}
}  // namespace

uint32_t native_82_8259_body() {
  save_xy();
  uint8_t t[8] = {};
  time_tiles(t, [](uint8_t d, uint8_t, bool leading) { return leading ? (uint8_t)0x0C : d; });
  for (uint8_t c : {0, 1, 3, 4, 6, 7}) put(8, c, t[c], (uint8_t)(t[c] | 0x10));
  put(8, 2, 0x0A, 0x1A);
  put(8, 5, 0x0B, 0x1B);
  sta_abs(0x03CF, 0x28);
  queue_03cf(0x01, kRet8259);
  restore_xy();
  return native_rtl();
}

uint32_t native_82_82EA_body() {
  save_xy();
  push_set_db(0x82);
  static constexpr uint8_t kSlot[8] = {0, 1, 0, 2, 3, 0, 4, 5};
  uint8_t t[8] = {};
  // The blank of the mapped set stands for the leading zero: it is mapped from 10.
  time_tiles(t, [](uint8_t d, uint8_t col, bool leading) {
    return map_digit(leading ? 10 : d, kMap82EA[kSlot[col]]);
  });
  for (uint8_t c : {0, 1, 3, 4, 6, 7}) put(8, c, t[c], (uint8_t)(t[c] + 0x20));
  put(8, 2, 0x56, 0x76);
  put(8, 5, 0x58, 0x78);
  sta_abs(0x03CF, 0x28);
  queue_03cf(0x10, kRet82EA);
  pull_db();
  restore_xy();
  return native_rtl();
}

uint32_t native_82_83A1_body() {
  save_xy();
  bool seen = false;
  for (uint8_t y = 0; y < 5; y++) {
    uint8_t d = lda_dp18(y);
    if (d) seen = true;
    if (!seen) d = 0x0C;
    put(6, y, d, (uint8_t)(d | 0x10));
  }
  put(6, 5, 0x00, 0x10);
  sta_abs(0x03CF, 0x26);
  queue_03cf(0x01, kRet83A1);
  restore_xy();
  return native_rtl();
}

uint32_t native_82_8424_body() {
  save_xy();
  bool seen = false;
  for (uint8_t y = 0; y < 5; y++) {
    const uint8_t d = lda_dp18(y);
    if (d) seen = true;
    const uint8_t m = map_digit(seen ? d : 10, kMap8424[y]);
    sta_abs((uint16_t)(0x03D0 + y), (uint8_t)(m + 0x10));
  }
  sta_abs(0x03D5, (uint8_t)(map_digit(0, kMap8424[5]) + 0x10));
  sta_abs(0x03CF, 0x16);
  queue_03cf(0x10, kRet8424);
  restore_xy();
  return native_rtl();
}

uint32_t native_82_83E2_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t n = (uint8_t)(r.Y + 1);
  const uint16_t src = dpw(0x02);
  for (uint8_t k = 0; k < n; k++) {
    const uint8_t d = native_read8(db_addr((uint16_t)(src + k)));
    put(n, k, d, (uint8_t)(d | 0x10));
  }
  sta_abs(0x03CF, (uint8_t)(0x20 | n));
  for (r.X = 0; r.X + 1 < n; r.X++) {
    if (lda_abs((uint16_t)(0x03D0 + r.X))) break;
    put(n, (uint8_t)r.X, 0xFF, 0xFF);
  }
  sta_dp16(0x02, 0x03CF);
  jsl(0x82, kRet83E2, native_80_B2D6);
  return native_rtl();
}

uint32_t native_82_846B_body() {
  sta_dp16(0x00, 0x08F9);
  for (uint8_t k = 0; k < 3; k++) {
    const uint8_t m = map_digit(lda_abs((uint16_t)(0x1570 + k)), kMap846B[k]);
    sta_abs((uint16_t)(0x1570 + k), m);
    sta_abs((uint16_t)(0x1573 + k), (uint8_t)(m + 0x20));
  }
  sta_dp16(0x02, 0x156F);
  sta_dp(0x0F, 0x10);
  jsl(0x82, kRet846B, native_80_B2D6);
  return native_rtl();
}

uint32_t native_82_84EE_body() {
  NativeRegisterFile& r = NativeRegs;
  push_set_db(0x82);
  for (int y = 3; y >= 0; y--) {
    r.Y = (uint8_t)y;
    if (!lda_abs((uint16_t)(0x1E8D + y))) continue;
    native_push8((uint8_t)y);
    r.X = (uint8_t)(2 * y);
    native_rep(0x20);
    sta_dp16(0x00, native_read16(db_addr((uint16_t)(0x851D + r.X))));
    sta_dp16(0x02, 0x8518);
    sta_dp(0x0F, 0x2C);
    jsl(0x82, kRet84EE, native_80_B2D6);
    r.Y = native_pull8();
  }
  r.Y = 0xFF;
  nz8(0xFF);
  pull_db();
  return native_rtl();
}
