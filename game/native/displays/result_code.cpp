// The result code's fields from the save record: the five score digits as a binary sum
// ($80:A070), the record's flag bytes ($80:A36B) and the check value ($80:A39C); and the race
// text queued unless the run is over ($80:A650).
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

constexpr uint32_t kResultCode = 0x7E0850;
constexpr uint32_t kRecord = 0x110000;  // the save record's bank (its bytes at $11:5700-$57FF)
}  // namespace

uint32_t native_80_A070_body() {
  NativeRegisterFile& r = NativeRegs;
  set_dpw(0x10, 0);
  set_dpw(0x12, 0);
  static constexpr uint16_t kWeights[4] = {10000, 1000, 100, 10};
  static constexpr uint16_t kSites[4] = {0xA085, 0xA096, 0xA0A7, 0xA0B8};
  for (int k = 0; k < 4; k++)
    native_accumulate_weighted_byte(native_read8(kRecord | (uint16_t)(0x5730 + k)), kWeights[k], kSites[k]);
  // The units digit, weight 1: a 32-bit add of the byte.
  uint32_t sum = (uint32_t)dpw(0x10) | (uint32_t)dpw(0x12) << 16;
  sum += native_read8(kRecord | 0x5734);
  set_dpw(0x10, (uint16_t)sum);
  set_dpw(0x12, (uint16_t)(sum >> 16));
  native_write8(kResultCode + 0, (uint8_t)((sum >> 12) & 0x0F));
  native_write8(kResultCode + 1, (uint8_t)((sum >> 8) & 0x0F));
  native_write8(kResultCode + 2, (uint8_t)((sum >> 4) & 0x0F));
  native_write8(kResultCode + 3, (uint8_t)(sum & 0x0F));
  native_write8(kResultCode + 5, (uint8_t)(((sum >> 16) & 1) << 4));
  r.fc = 0;
  return native_rtl();
}

uint32_t native_80_A36B_body() {
  auto rec = [](uint16_t a) { return native_read8(kRecord | a); };
  auto or_into = [](uint32_t at, uint8_t v) {
    const uint8_t b = (uint8_t)(native_read8(at) | v);
    native_write8(at, b);
    lda_imm(b);
  };
  or_into(kResultCode + 6, (uint8_t)(rec(0x5719) | rec(0x571D)));
  or_into(kResultCode + 7, (uint8_t)(rec(0x571A) | rec(0x571E)));
  or_into(kResultCode + 8, (uint8_t)(rec(0x571B) | rec(0x571F)));
  or_into(kResultCode + 9, (uint8_t)((uint8_t)(rec(0x5716) << 4) | rec(0x571C)));
  return native_rtl();
}

uint32_t native_80_A39C_body() {
  uint8_t count = 0;
  for (uint32_t k = 0; k < 10; k++) count = (uint8_t)(count + __builtin_popcount(native_read8(kResultCode + k) & 0x3F));
  lda_imm(count & 0x3F);
  native_write8(kResultCode + 10, (uint8_t)(count & 0x3F));
  return native_rtl();
}

uint32_t native_80_A650_body() {
  // LDA $84; BEQ
  const uint8_t over = native_read8(0x7E0084);
  lda_imm(over);
  if (over) return native_rts();
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = 0x1892;
  set_dpw(0x00, 0x1892);
  r.A = 0xA666;
  nz16(0xA666);
  set_dpw(0x02, 0xA666);
  native_sep(0x20);
  // Continues in the two-byte queue; its RTS returns to this routine's caller.
  return (uint32_t)native_jump(0x80B38B);
}
