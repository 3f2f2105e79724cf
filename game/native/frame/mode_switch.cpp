// Game-mode switching and the screen fade: a handler done with its mode restarts it ($80:8F17) or
// moves on to the next ($80:8F15), both starting a fade-out; while WRAM $1923 (the signed fade
// step) is nonzero the main loop runs one fade step ($82:8698) a frame instead of the mode work.
#include <initializer_list>

#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;
inline void stz_dp(uint8_t offset) { native_write8(dp_addr(offset), 0); }
inline void stz_abs(uint16_t a) { native_write8(db_addr(a), 0); }

constexpr uint16_t kInidisp = 0x1903, kFadeStep = 0x1923;
// The return bytes of the fade step's JSL to the sound-command queue (its own code in bank $82).
constexpr uint16_t kFadeQueueReturn = 0x86B6;
}  // namespace

uint32_t native_80_8F17_body() {
  stz_abs(0x2143);  // sound port 3
  stz_dp(0x75);
  stz_dp(0x77);
  lda_imm(0xFF);
  native_write8(db_addr(kFadeStep), 0xFF);
  return native_rts();
}

uint32_t native_80_8F15_body() {
  const uint8_t mode = (uint8_t)(native_read8(dp_addr(0x76)) + 1);
  native_write8(dp_addr(0x76), mode);
  nz8(mode);
  // Falls into the restart: no return bytes of its own.
  return native_80_8F17();
}

uint32_t native_82_8698_body() {
  NativeRegisterFile& r = NativeRegs;
  // The forced-blank bit is dropped here: a fade-in's first step also ends the blanking.
  lda_imm(native_read8(db_addr(kInidisp)) & 0x0F);
  r.fc = 0;
  native_adc8(native_read8(db_addr(kFadeStep)));
  const uint8_t b = (uint8_t)r.A;
  if (b & 0x80) {
    // Fade-out finished: blank the screen and clear the sound and display state.
    for (uint8_t dp : {0x9A, 0x9B, 0x9C, 0x9D}) stz_dp(dp);
    stz_abs(0x1958);
    stz_abs(0x1E0C);
    lda_imm(0x80);
    native_push8(0x82);
    native_push16(kFadeQueueReturn);
    native_82_862C();
    lda_imm(1);
    native_write8(db_addr(0x1E84), 1);
    lda_imm(0x80);
    native_write8(db_addr(kInidisp), 0x80);
    stz_abs(0x2142);
    for (uint16_t a : {0x1961, 0x1962, 0x1963, 0x1964}) stz_abs(a);
    stz_dp(0xCA);
    stz_dp(0x86);
    stz_dp(0x87);
    stz_abs(0x1E0C);
    stz_abs(kFadeStep);
    lda_imm(0x80);
    native_write8(db_addr(kInidisp), 0x80);
  } else if (r.fc = b >= 15, nz8((uint8_t)(b - 15)), b >= 15) {  // CMP #$0F
    stz_abs(kFadeStep);
    lda_imm(0x0F);
    native_write8(db_addr(kInidisp), 0x0F);
  } else {
    native_write8(db_addr(kInidisp), b);
  }
  return native_rtl();
}
