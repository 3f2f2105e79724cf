// The record code's step for the value of $1570-$1572 (three decimal digits): the number's ten
// low bits spread two at a time over bits 4-5 of the first five characters $0850-$0854; and the
// long entry of the one-byte-per-tile block builder.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// The return bytes of the JSR to the 32-bit add for the ones digit.
constexpr uint16_t kRetOnesAdd = 0xA1BF;

// LDA $dp; shifted; AND #$30; ORA abs; STA abs.
void or_pair(uint8_t byte, int shift, uint16_t to) {
  const uint8_t v = (uint8_t)(shift >= 0 ? byte << shift : byte >> -shift);
  lda_imm((uint8_t)((v & 0x30) | native_read8(db_addr(to))));
  native_write8(db_addr(to), (uint8_t)NativeRegs.A);
}
}  // namespace

uint32_t native_80_A17E_body() {
  native_rep(0x20);
  NativeRegs.A = 0;
  nz16(0);
  set_dpw(0x10, 0);
  set_dpw(0x12, 0);
  native_sep(0x20);
  native_accumulate_weighted_byte(native_read8(db_addr(0x1570)), 100, 0xA196);
  native_accumulate_weighted_byte(native_read8(db_addr(0x1571)), 10, 0xA1AE);
  sta_dp(0x04, native_read8(db_addr(0x1572)));
  set_dpb(0x05, 0);
  set_dpb(0x06, 0);
  set_dpb(0x07, 0);
  jsr(kRetOnesAdd, native_80_A113);
  const uint8_t lo = dpb(0x10), hi = dpb(0x11);
  or_pair(lo, 4, 0x0854);   // bits 0-1
  or_pair(lo, 2, 0x0853);   // bits 2-3
  or_pair(lo, 0, 0x0852);   // bits 4-5
  or_pair(lo, -2, 0x0851);  // bits 6-7
  or_pair(hi, 4, 0x0850);   // bits 8-9
  return native_rtl();
}

uint32_t native_80_B2D6_body() {
  jsr(0xB2D8, native_80_B2DE);
  return native_rtl();
}
