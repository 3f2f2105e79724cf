// The game's arithmetic sequences over the console's 8 x 8-bit multiplier, and the two shared
// table routines they call ($80:B55D, which only returns, and $80:A113, the 32-bit add).
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

const MulReturnSet kMulReturns_80_B98E = {{0xB99A, 0xB9B1, 0xB9CD, 0xB9E9}};
const MulReturnSet kMulReturns_80_B9FA = {{0xBA06, 0xBA1D, 0xBA39, 0xBA55}};

namespace {
using namespace native_access;
constexpr uint32_t kWRMPYA = 0x4202, kWRMPYB = 0x4203, kRDMPYL = 0x4216, kRDMPYH = 0x4217;

// LDA with M = 1.
inline uint8_t lda(uint32_t addr24) {
  const uint8_t v = native_read8(addr24);
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
  nz8(v);
  return v;
}
inline void sta(uint32_t addr24) { native_write8(addr24, (uint8_t)NativeRegs.A); }
inline void adc_mem(uint32_t addr24) { native_adc8(native_read8(addr24)); }
}  // namespace

uint32_t native_80_B55D_body() { return native_rts(); }

uint32_t native_80_A113_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = native_read16(dp_addr(0x04));
  r.fc = 0;
  native_adc16(native_read16(dp_addr(0x10)));
  native_write16(dp_addr(0x10), r.A);
  r.A = native_read16(dp_addr(0x12));
  native_adc16(native_read16(dp_addr(0x06)));
  native_write16(dp_addr(0x12), r.A);
  native_sep(0x20);
  return native_rts();
}

void native_hw_mul8_start(uint8_t a, uint8_t b, uint16_t ret) {
  lda_imm(a);
  sta(db_addr(kWRMPYA));
  lda_imm(b);
  sta(db_addr(kWRMPYB));
  native_push16(ret);
  native_80_B55D();
}

void native_mul16_dp(uint8_t f1, uint8_t f2, uint8_t r, const MulReturnSet& returns) {
  NativeRegisterFile& R = NativeRegs;
  auto dp = [](uint8_t off) { return (uint32_t)dp_addr(off); };
  auto dpb = [](uint8_t off) { return native_read8(dp_addr(off)); };
  // low x low
  native_hw_mul8_start(dpb(f1), dpb(f2), returns.ret[0]);
  lda(db_addr(kRDMPYL));
  sta(dp(r));
  lda(db_addr(kRDMPYH));
  sta(dp(r + 1));
  // low x high
  native_hw_mul8_start(dpb(f1), dpb(f2 + 1), returns.ret[1]);
  lda(dp(r + 1));
  R.fc = 0;
  adc_mem(db_addr(kRDMPYL));
  sta(dp(r + 1));
  lda(db_addr(kRDMPYH));
  native_adc8(0);
  sta(dp(r + 2));
  // high x low
  native_hw_mul8_start(dpb(f1 + 1), dpb(f2), returns.ret[2]);
  lda(dp(r + 1));
  R.fc = 0;
  adc_mem(db_addr(kRDMPYL));
  sta(dp(r + 1));
  lda(dp(r + 2));
  adc_mem(db_addr(kRDMPYH));
  sta(dp(r + 2));
  // The carry out of the third byte belongs in the top byte: keeping it makes the product exact
  // for every pair of factors (dropping it would lose $1000000 whenever the middle partial sums
  // pass 16 bits).
  const uint8_t middle_carry = R.fc;
  // high x high
  native_hw_mul8_start(dpb(f1 + 1), dpb(f2 + 1), returns.ret[3]);
  lda(dp(r + 2));
  R.fc = 0;
  adc_mem(db_addr(kRDMPYL));
  sta(dp(r + 2));
  lda(db_addr(kRDMPYH));
  native_adc8(middle_carry);
  sta(dp(r + 3));
}

void native_accumulate_weighted_byte(uint8_t value, uint16_t weight, uint16_t site) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = value;
  native_write16(dp_addr(0x00), r.A);
  r.A = weight;
  r.fn = weight >> 15;
  r.fz = weight == 0;
  native_write16(dp_addr(0x02), r.A);
  native_sep(0x20);
  // JSL $80:B98E
  native_push8(0x80);
  native_push16(site);
  native_mul16_dp(0x00, 0x02, 0x04, kMulReturns_80_B98E);
  native_rtl();
  // JSR $80:A113
  native_push16((uint16_t)(site + 3));
  native_80_A113();
}

void native_or_decimal_digits(uint8_t value, uint16_t tens, uint16_t ones) {
  NativeRegisterFile& r = NativeRegs;
  r.Y = 0;
  lda_imm(value);
  for (;;) {
    // CMP #10; BCC
    const uint8_t a = (uint8_t)r.A;
    r.fc = a >= 10;
    nz8((uint8_t)(a - 10));
    if (!r.fc) break;
    native_sbc8(10);
    r.Y = (uint16_t)((r.Y + 1) & 0xFF);
    nz8((uint8_t)r.Y);
  }
  lda_imm((uint8_t)(r.A | native_read8(db_addr(ones))));
  sta(db_addr(ones));
  lda_imm((uint8_t)(r.Y | native_read8(db_addr(tens))));
  sta(db_addr(tens));
}
