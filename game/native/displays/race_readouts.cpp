// Readouts of the race screen: rider 0's speed (odd frames), the race counter banner (even frames
// of the race mode) and the best lap queued at the race's set-up.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"
#include "runtime/call_stack.h"

using namespace display_ops;

namespace {
// The return bytes of the game's inner calls.
constexpr uint16_t kRet8CF0Random = 0x8D17, kRet8CF0Show = 0x8DC5, kRet9004Show = 0x90AA, kRetC68D = 0xC698;
constexpr uint16_t kNumericBanner = 0x90AC, kMilestoneBanner = 0x90D5, kBanners = 0x90FE;
}  // namespace

uint32_t native_82_8CF0_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!(dpb(0x63) & 1)) return native_rtl();
  const uint16_t v = (uint16_t)(native_read8(db_addr(0x01BE)) | native_read8(db_addr(0x01C6)) << 8);
  uint16_t shown = v;
  if (v == dpw(0xD0) && v) {
    // A held speed wavers in its last digit.
    jsl(0x82, kRet8CF0Random, native_81_A304);
    shown = (uint16_t)(v + (r.A & 1));
  }
  set_dpw(0xD0, v);
  if (dpb(0xC7) == 2 && native_read8(db_addr(0x1569)) == 0) shown = 0;
  uint8_t d[4] = {0, 0, 0, 0};
  static constexpr uint16_t kSteps[3] = {1000, 100, 10};
  for (int k = 0; k < 3; k++)
    while (shown >= kSteps[k]) {
      shown = (uint16_t)(shown - kSteps[k]);
      d[k]++;
    }
  d[3] = (uint8_t)shown;
  const bool th = d[0] != 0, hu = d[0] || d[1];
  const uint8_t upper[5] = {th ? d[0] : (uint8_t)0xFF, hu ? d[1] : (uint8_t)0xFF, d[2], 0xFF, d[3]};
  const uint8_t lower[5] = {th ? (uint8_t)(d[0] | 0x10) : (uint8_t)0xFF, hu ? (uint8_t)(d[1] | 0x10) : (uint8_t)0xFF,
                            (uint8_t)(d[2] | 0x10), 0x54, (uint8_t)(d[3] | 0x10)};
  sta_abs(0x03CF, 0x25);
  for (uint8_t k = 0; k < 5; k++) {
    sta_abs((uint16_t)(0x03D0 + k), upper[k]);
    sta_abs((uint16_t)(0x03D5 + k), lower[k]);
  }
  sta_dp(0x0F, 0x20);
  sta_dp16(0x00, 0x1B22);
  sta_dp16(0x02, 0x03CF);
  jsl(0x82, kRet8CF0Show, native_80_B2D6);
  return native_rtl();
}

uint32_t native_80_9004_body() {
  NativeRegisterFile& r = NativeRegs;
  if ((dpb(0x63) & 1) || dpb(0x76) != 3) return native_rts();
  const uint8_t counter = lda_abs(0x1542);
  if (counter >= 6) {
    const bool milestone = native_read8(db_addr(0x199A)) != 0;
    const uint16_t src = milestone ? kMilestoneBanner : kNumericBanner;
    for (r.X = 0; r.X < 41; r.X++) sta_abs((uint16_t)(0x03CF + r.X), native_read8(db_addr((uint16_t)(src + r.X))));
    uint8_t n = milestone ? native_read8(db_addr(0x199D)) : counter;
    uint8_t hundreds = 0;
    while (n >= 100) {
      n = (uint8_t)(n - 100);
      hundreds++;
    }
    const Tens t = split_tens(n);
    sta_abs(0x03DC, t.ones);
    sta_abs(0x03F0, (uint8_t)(t.ones | 0x10));
    sta_abs(0x03DA, t.tens);
    sta_abs(0x03EE, (uint8_t)(t.tens | 0x10));
    sta_abs(0x03D8, hundreds);
    sta_abs(0x03EC, (uint8_t)(hundreds | 0x10));
    sta_dp16(0x00, 0x1848);
    sta_dp16(0x02, 0x03CF);
    // Continues in the builder: its RTS returns to this routine's caller.
    return native_80_B38B();
  }
  // The prepared banner for the counter: 41 bytes each, found with the console's multiplier.
  native_write8(db_addr(0x4202), counter);
  lda_imm(41);
  native_write8(db_addr(0x4203), 41);
  // The four no-operations the product needs (two FastROM cycles each) in the native engine's clock.
  if (EngineMode) g_cpu.master_clock += 4 * 2 * 6;
  native_rep(0x20);
  r.A = (uint16_t)(native_read16(db_addr(0x4216)) + kBanners);
  nz16(r.A);
  set_dpw(0x02, r.A);
  r.A = 0x1848;
  set_dpw(0x00, r.A);
  native_sep(0x20);
  jsr(kRet9004Show, native_80_B38B);
  return native_rts();
}

uint32_t native_80_C68D_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  native_push8((uint8_t)r.Y);
  sta_dp16(0x00, 0x18D7);
  jsr(kRetC68D, native_80_C623);
  if (!dpb(0x84)) {
    // The race is not decided: its clock starts again from 0.
    for (uint16_t a = 0x03AE; a <= 0x03B0; a++) native_write8(db_addr(a), 0);
  }
  r.Y = native_pull8();
  r.X = native_pull8();
  nz8((uint8_t)r.X);
  return native_rtl();
}
