// The small arithmetic routines many game routines share: the two 16 x 16-bit multiplies
// ($80:B98E, $80:B9FA), the byte divide ($80:C741), the capped adds ($80:C989, $80:C990), the
// per-frame step of the 96-bit random register ($80:B4CE), a rider's ground line ($80:C046,
// $80:C049) and the two long-call trampolines of game mode $18 ($80:B7EC, $80:B7F1).
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

constexpr uint16_t kRandomState = 0x002C;  // 12 bytes, the most significant first
constexpr uint16_t kGroundLine = 0x0CD5, kSurfaceHeight = 0x01FE, kDepth = 0x01F6, kGroundOffset = 0x09C7;

inline uint8_t lda8(uint32_t addr24) {
  const uint8_t v = native_read8(addr24);
  lda_imm(v);
  return v;
}
// CMP #v, BCS: A at least v leaves A as it is with the carry set; else ADC #add (carry clear).
uint32_t capped_add(uint8_t add) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t a = (uint8_t)r.A;
  r.fc = a >= 0xE7;
  nz8((uint8_t)(a - 0xE7));
  if (!r.fc) native_adc8(add);
  return native_rts();
}
}  // namespace

uint32_t native_80_B98E_body() {
  native_mul16_dp(0x00, 0x02, 0x04, kMulReturns_80_B98E);
  return native_rtl();
}

uint32_t native_80_B9FA_body() {
  native_mul16_dp(0x60, 0x62, 0x64, kMulReturns_80_B9FA);
  return native_rts();
}

uint32_t native_80_C741_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t divisor = (uint8_t)r.X;
  set_dpb(0x0F, divisor);
  r.X = 0;
  r.fc = 1;
  // The loop ends on a result with its top bit set, so a divisor of 0 would never end it: the
  // game never passes one, and here it ends after 256 turns as the quotient's byte wraps.
  for (int turn = 0; turn < 256; turn++) {
    r.X = (uint8_t)(r.X + 1);
    native_sbc8(dpb(0x0F));
    if ((uint8_t)r.A & 0x80) break;
  }
  r.X = (uint8_t)(r.X - 1);
  native_adc8(dpb(0x0F));
  return native_rts();
}

uint32_t native_80_C989_body() { return capped_add(20); }
uint32_t native_80_C990_body() { return capped_add(2); }

uint32_t native_80_B4CE_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t top = native_read8(db_addr(kRandomState));
  lda_imm(top & 0x02);
  native_write8(db_addr(0x0000), (uint8_t)(top & 0x02));
  const uint8_t fresh = (uint8_t)(((top ^ native_read8(db_addr(kRandomState + 1))) >> 1) & 1);
  r.fc = fresh;
  for (uint16_t k = 0; k < 12; k++) {
    const uint32_t at = db_addr((uint16_t)(kRandomState + k));
    const uint8_t v = native_read8(at);
    const uint8_t rotated = (uint8_t)(v >> 1 | r.fc << 7);
    r.fc = v & 1;
    native_write8(at, rotated);
    nz8(rotated);
  }
  return native_rts();
}

uint32_t native_80_C049_body() {
  NativeRegisterFile& r = NativeRegs;
  r.fc = 1;
  native_sbc8(native_read8(db_addr((uint16_t)(kSurfaceHeight + (uint8_t)r.X))));
  native_sbc8(native_read8(db_addr((uint16_t)(kDepth + (uint8_t)r.X))));
  native_sbc8(native_read8(db_addr(kGroundOffset)));
  r.fc = 1;
  native_sbc8(8);
  return native_rts();
}

uint32_t native_80_C046_body() {
  lda8(db_addr(kGroundLine));
  return native_80_C049_body();
}

uint32_t native_80_B7EC_body() {
  native_push8(0x80);
  native_push16(0xB7EF);
  if (EngineMode)
    native_81_C1AE();
  else
    native_call_long(0x81C1AE, 3);
  return native_rts();
}

uint32_t native_80_B7F1_body() {
  native_push8(0x80);
  native_push16(0xB7F4);
  native_81_C29A();
  return native_rts();
}
