// The score digits and the distance run's last per-object steps: a 16-bit value as a two-row
// record of big digits ($80:F15F, long entry $80:F15B), the pending points added into the score
// ($80:FE68, long entry $80:FE64), the run variant's step ($80:F02D) with the wait for the bike to
// stop ($80:F048), and the column marker painted as the course scrolls ($80:F097).
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

constexpr uint16_t kDigitRecord = 0x03CF, kScore = 0x0CE5, kPending = 0x09AC;
constexpr uint8_t kRunVariant = 0xC7, kResultStep = 0xCD, kBlinkTimer = 0xCF, kMarkerState = 0x97;
constexpr uint8_t kMarkerVram = 0x98;
constexpr uint16_t kNextColumn = 0x0279;

inline uint8_t rd(uint16_t a) { return native_read8(db_addr(a)); }
inline void wr(uint16_t a, uint8_t v) { native_write8(db_addr(a), v); }
}  // namespace

uint32_t native_80_F15F_body() {
  NativeRegisterFile& r = NativeRegs;
  uint16_t v = r.A;
  // Each place by repeated subtraction, the count into its digit.
  static constexpr uint16_t kPlaces[3] = {10000, 1000, 100};
  for (int k = 0; k < 3; k++) {
    r.Y = 0;
    while (v >= kPlaces[k]) {
      v = (uint16_t)(v - kPlaces[k]);
      r.Y++;
    }
    r.fc = 0;
    wr((uint16_t)(0x03D0 + k), (uint8_t)r.Y);
  }
  r.A = v;
  native_sep(0x20);
  r.Y = 0;
  uint8_t low = (uint8_t)v;
  while (low >= 10) {
    low = (uint8_t)(low - 10);
    r.Y++;
  }
  wr(0x03D3, (uint8_t)r.Y);
  wr(0x03D4, low);
  // A fixed trailing zero: the number reads ten times the value.
  wr(0x03D5, 0);
  wr(0x03DB, 0x10);
  set_dpb(0x00, 0);
  for (r.Y = 0; r.Y < 5; r.Y++) {
    const uint8_t digit = rd((uint16_t)(0x03D0 + r.Y));
    if (!digit && !dpb(0x00)) {
      wr((uint16_t)(0x03D0 + r.Y), 0xFF);
      wr((uint16_t)(0x03D6 + r.Y), 0xFF);
    } else {
      wr((uint16_t)(0x03D6 + r.Y), (uint8_t)(digit | 0x10));
      set_dpb(0x00, (uint8_t)(dpb(0x00) + 1));
    }
  }
  r.fc = 1;  // CPY #5 ending the blanking loop
  lda_imm(0x26);
  wr(kDigitRecord, 0x26);
  return native_rts();
}

uint32_t native_80_F15B_body() {
  native_push16(0xF15D);
  native_80_F15F();
  return native_rtl();
}

uint32_t native_80_FE68_body() {
  NativeRegisterFile& r = NativeRegs;
  r.fc = 0;
  for (int x = 5; x >= 0; x--) {
    r.X = (uint16_t)x;
    const uint8_t d = (uint8_t)(rd((uint16_t)(kScore + x)) + rd((uint16_t)(kPending + x)) + r.fc);
    wr((uint16_t)(kScore + x), d);
    if (x > 0) {
      r.fc = d >= 10;
      if (r.fc) wr((uint16_t)(kScore + x), (uint8_t)(d - 10));
    }
  }
  for (int x = 0; x < 6; x++) wr((uint16_t)(kPending + x), 0);
  r.X = 0xFF;
  lda_imm(0);
  return native_rts();
}

uint32_t native_80_FE64_body() {
  native_push16(0xFE66);
  native_80_FE68();
  return native_rtl();
}

uint32_t native_80_F02D_body() {
  // A step the table names without a routine is noted by the jump; nothing else happens.
  if (native_jump_indexed(0x80F034, dpb(kRunVariant), 0x80F031)) return 1;
  return 0;
}

uint32_t native_80_F048_body() {
  // LDA, ORA, ORA; BNE
  const uint8_t moving = (uint8_t)(rd(0x01BE) | rd(0x01C6) | rd(0x01CE));
  lda_imm(moving);
  if (moving) return native_rts();
  set_dpb(kResultStep, 1);
  lda_imm(0x20);
  set_dpb(kBlinkTimer, 0x20);
  native_write8(0x7E0063, (uint8_t)(native_read8(0x7E0063) | 1));
  wr(0x01B6, 0xB0);
  return native_rts();
}

uint32_t native_80_F097_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t state = dpb(kMarkerState);
  if (!state) return native_rts();
  set_dpb(0x0F, 0x28);
  native_rep(0x20);
  const uint16_t c = (uint16_t)(rd(kNextColumn) + 11);
  const uint16_t vram = (uint16_t)(0x0B20 + ((((c & 0x20) ^ 0x20) << 5) | (c & 0x1F)));
  r.A = vram;
  set_dpw(0x00, vram);
  if (state == 1) {
    set_dpw(kMarkerVram, vram);
    set_dpw(0x02, 0xF0F1);
    native_sep(0x20);
    set_dpb(kMarkerState, 2);
  } else {
    if (vram == dpw(kMarkerVram)) {
      native_sep(0x20);
      return native_rts();
    }
    set_dpw(kMarkerVram, 0);
    set_dpw(0x02, 0xF0FC);
    native_sep(0x20);
  }
  native_push16(0xF0EF);
  native_80_B38B();
  native_sep(0x20);
  return native_rts();
}
