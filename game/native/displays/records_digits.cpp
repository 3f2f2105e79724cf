// The course event pointer of the race's event script, and the records screen's best-time digits:
// the three saved best-time bytes in the save area ($11:572C-$572E) split into tens and ones and
// merged into the record code's characters $0854-$0859.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

uint32_t native_81_8A42_body() {
  NativeRegisterFile& r = NativeRegs;
  sta_dp(0x05, native_read8(0x818010 + r.X));
  sta_dp(0x06, native_read8(0x818040 + r.X));
  return native_rtl();
}

uint32_t native_80_A129_body() {
  for (uint8_t i = 0; i < 3; i++)
    native_or_decimal_digits(native_read8(0x11572C + i), (uint16_t)(0x0854 + 2 * i), (uint16_t)(0x0855 + 2 * i));
  return native_rtl();
}
