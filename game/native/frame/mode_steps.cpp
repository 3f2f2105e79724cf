// Game-mode steps and the timed modes of bank $80's first half: the init steps that end a mode's
// init phase ($80:89C8, $80:86E1) or clear the play state ($80:8FA6), the long-callable mode end
// ($80:8F10), and the per-frame handlers of the intro wait (mode $00, $80:8603), the title wait
// (mode $0E, $80:86E4), the segment results (mode $04, $80:95A2) and the waits before the end
// screen (modes $10 and $11, $80:9D74, with mode $11's init $80:9DA6).
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"
#include "port/stadium.h"

namespace {
using namespace native_access;

constexpr uint8_t kModePhase = 0x75, kGameMode = 0x76, kModeStep = 0x77, kPhaseBegin = 0x79;
constexpr uint8_t kSegmentIndex = 0x7C, kSegmentHalf = 0x7D, kModeTimer = 0x88, kModeTimerB = 0x8A;
constexpr uint8_t kPad1HighNew = 0x21;
constexpr uint16_t kFadeStep = 0x1923, kTally0A = 0x1E87, kTmShadow = 0x1905, kCgadsubShadow = 0x190D;
constexpr uint32_t kSkipFlag = 0x81800E, kBroadcastMinute = 0x7FFFFF;

inline void set_b(uint16_t a, uint8_t v) {
  lda_imm(v);
  native_write8(db_addr(a), v);
}
inline void stz(uint16_t a) { native_write8(db_addr(a), 0); }
// DEC of a 16-bit direct-page word; gives the result.
uint16_t dec16_dp(uint8_t dp) {
  const uint16_t v = (uint16_t)(dpw(dp) - 1);
  set_dpw(dp, v);
  nz16(v);
  return v;
}
void dec8_abs(uint16_t a) {
  const uint8_t v = (uint8_t)(native_read8(db_addr(a)) - 1);
  native_write8(db_addr(a), v);
  nz8(v);
}
// The skip flag of the ROM lets Start end the timed screens early.
bool start_skips() { return native_read8(kSkipFlag) && (dpb(kPad1HighNew) & 0x10); }
bool minute_four_or_later() {
  const uint8_t m = native_read8(kBroadcastMinute);
  NativeRegs.fc = m >= 4;
  nz8((uint8_t)(m - 4));
  return m >= 4;
}
// A new mode from its first init step with a fade-out: phase and step 0, the fade step down.
void end_with_fade_out() {
  set_dpb(kModePhase, 0);
  set_dpb(kModeStep, 0);
  dec8_abs(kFadeStep);
}
}  // namespace

uint32_t native_80_89C8_body() {
  set_dpb(kPhaseBegin, 1);
  set_dpb(kModePhase, 1);
  set_dpb(kModeStep, 0);
  set_b(kFadeStep, 1);
  return native_rts();
}

uint32_t native_80_86E1_body() {
  const uint8_t v = (uint8_t)(dpb(kModePhase) + 1);
  set_dpb(kModePhase, v);
  nz8(v);
  return native_rts();
}

uint32_t native_80_8F10_body() {
  native_push16(0x8F12);
  native_80_8F17();
  return native_rtl();
}

uint32_t native_80_8603_body() {
  if (!start_skips() && !minute_four_or_later()) {
    native_rep(0x20);
    const uint16_t left = dec16_dp(kModeTimer);
    native_sep(0x20);
    if (left) return native_rts();
  }
  // The title mode from its step 1: no work-RAM clear, no fade.
  lda_imm(0x0E);
  set_dpb(kGameMode, 0x0E);
  set_dpb(kModePhase, 0);
  set_dpb(kModeStep, 1);
  return native_rts();
}

uint32_t native_80_86E4_body() {
  if (minute_four_or_later()) {
    lda_imm(0x0C);
    set_dpb(kGameMode, 0x0C);
    end_with_fade_out();
  }
  return native_rts();
}

uint32_t native_80_8FA6_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x10);
  for (r.X = 0x0884; r.X < 0x09B2; r.X++) stz(r.X);
  lda_imm(0);
  set_dpw(0x00, 0x09B2);
  for (int y = 0x0321; y >= 0; y--) native_write8(db_addr((uint16_t)(0x09B2 + y)), 0);
  native_sep(0x10);
  for (int x = 3; x >= 0; x--) set_dpb((uint8_t)(0x80 + x), 0);
  set_dpb(0x84, 0);
  lda_imm(0x2D);
  native_push8(0x80);
  native_push16(0x8FCF);
  native_sfx_request();
  native_rep(0x10);
  lda_imm(0);
  set_dpw(0x00, 0x197A);
  for (int y = 0x85; y >= 0; y--) native_write8(db_addr((uint16_t)(0x197A + y)), 0);
  r.Y = 0xFFFF;
  native_sep(0x10);
  return native_rts();
}

uint32_t native_80_95A2_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!dpb(kSegmentHalf)) return native_results_reveal_step();
  native_push8(0x80);
  native_push16(0x95AC);
  if (EngineMode)
    native_81_97E8();
  else
    native_call_long(0x8197E8, 3);
  r.X = dpb(kSegmentIndex);
  native_rep(0x20);
  const uint16_t left = dec16_dp(kModeTimerB);
  bool end = left == 0;
  if (!end) {
    // The two rows of the segment result, each drawn once on its frame.
    if (left == 1260) {
      native_push16(0x95BE);
      native_80_9608();
    } else if (left == 1140) {
      native_push16(0x95C8);
      native_80_96E0();
    }
  }
  native_sep(0x20);
  if (!end && !start_skips()) return native_rts();
  end_with_fade_out();
  const uint8_t segment = (uint8_t)r.X;
  if (port_stadium_branch_test(segment, segment == 3 || segment == 1)) {
    set_dpb(kGameMode, 0x17);
    const uint8_t tally = (uint8_t)(native_read8(db_addr(kTally0A)) - 10);
    set_b(kTally0A, tally);
  } else {
    set_dpb(kSegmentHalf, 0);
    set_dpb(kSegmentIndex, (uint8_t)(dpb(kSegmentIndex) + 1));
    set_dpb(kGameMode, 0x18);
    set_b(kTmShadow, 0x15);
  }
  return native_rts();
}

uint32_t native_80_9D74_body() {
  native_rep(0x20);
  const uint16_t left = dec16_dp(kModeTimer);
  native_sep(0x20);
  if (!left) {
    lda_imm(0x0F);
    set_dpb(kGameMode, 0x0F);
    end_with_fade_out();
    set_dpw(kModeTimer, 32);
  }
  return native_rts();
}

uint32_t native_80_9DA6_body() {
  const uint8_t fade = (uint8_t)(native_read8(db_addr(kFadeStep)) + 1);
  native_write8(db_addr(kFadeStep), fade);
  set_dpb(kModePhase, (uint8_t)(dpb(kModePhase) + 1));
  set_dpw(kModeTimer, 900);
  set_b(kTmShadow, 0x11);
  stz(kCgadsubShadow);
  return native_rts();
}
