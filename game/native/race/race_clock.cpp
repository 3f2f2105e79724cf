// The race clock with its digits and time limits, the player's place, the lap table with the
// best lap, and the engine sound of the closest opponent fed to the sound unit.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
constexpr uint16_t kRetClockShow = 0xC437, kRetTimeUpSound = 0xC466;
constexpr uint16_t kRetLapRow = 0xC6D2, kRetBestRow = 0xC6D7;
constexpr uint16_t kHundredths = 0xC470, kDigitPairs = 0xC4AC, kClosingMinutes = 0xC468;
constexpr uint32_t kReceiverMinute = 0x7FFFFF, kReceiverFrames = 0x7FFFFA;

// Rider k's course position word; rider 0 is the player.
uint16_t pos(uint8_t k) { return native_read16(db_addr((uint16_t)(0x085E + 2 * k))); }

// Zeroes pos(0)'s word, sets DP $84 to 2, which the place and lap routines test, and plays sound
// $2D.
void time_up() {
  native_write16(db_addr(0x085E), 0);
  sta_dp(0x84, 2);
  lda_imm(0x2D);
  jsl(0x80, kRetTimeUpSound, native_82_862C);
}
}  // namespace

uint32_t native_80_C3E1_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!lda_abs(0x0092)) return native_rts();
  uint8_t frames = (uint8_t)(dpb(0x82) + 1), seconds = dpb(0x81), minutes = dpb(0x80);
  // Frames wrap at 60 into seconds, seconds at 60 into minutes: 0:59:59 plus one frame gives
  // 1:00:00.
  if (frames >= 60) {
    frames = 0;
    if (++seconds >= 60) {
      seconds = 0;
      minutes++;
    }
  }
  set_dpb(0x82, frames);
  set_dpb(0x81, seconds);
  set_dpb(0x80, minutes);
  // The frame count goes through the $C470 table to an index into the two-byte digit pairs; the
  // seconds index the pairs directly.
  const uint8_t f = native_read8(db_addr((uint16_t)(kHundredths + frames)));
  native_write16(db_addr(0x09B8), native_read16(db_addr((uint16_t)(kDigitPairs + 2 * f))));
  native_write16(db_addr(0x09B5), native_read16(db_addr((uint16_t)(kDigitPairs + 2 * seconds))));
  sta_abs(0x09B3, minutes);
  // Display bytes $09B3-$09B9 are copied to $09BB-$09C1; X ends at 7.
  for (r.X = 0; r.X < 7; r.X++) sta_abs((uint16_t)(0x09BB + r.X), native_read8(db_addr((uint16_t)(0x09B3 + r.X))));
  jsr(kRetClockShow, native_80_C57E);
  // The course's time slot closes at its minute of the receiver clock; the race itself lasts at
  // most four minutes.
  r.X = (uint8_t)(2 * dpb(0x7C) + dpb(0x7D));
  const uint8_t closing = lda_abs((uint16_t)(kClosingMinutes + r.X));
  const uint8_t now = native_read8(kReceiverMinute);
  if (closing < now) {
    time_up();
    return native_rts();
  }
  if (closing == now && native_read16(kReceiverFrames) >= 0x0708) sta_dp(0xCA, 1);
  if (dpb(0x80) >= 4) time_up();
  return native_rts();
}

uint32_t native_80_CF32_body() {
  NativeRegisterFile& r = NativeRegs;
  // Only a kept place, in a race that runs and is not over.
  if (!lda_abs(0x086E) || lda_abs(0x0084) || !lda_abs(0x0092)) return native_rts();
  const uint16_t me = pos(0);
  // Counts down from 8 per rival with a smaller position word, so a tie ranks ahead; e.g. five
  // smaller gives place 3.
  uint8_t place = 8;
  for (r.X = 7; r.X >= 1; r.X--)
    if (pos((uint8_t)r.X) < me) place--;
  sta_abs(0x086E, place);
  return native_rts();
}

uint32_t native_80_C692_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  native_push8((uint8_t)r.Y);
  sta_dp(0xCB, 0xFF);
  sta_dp(0xCC, 0);
  // Lap number minus 2 picks a three-byte slot (minutes, seconds, frames) for the running time at
  // $03AE.
  const uint16_t slot = (uint16_t)(0x0819 + 3 * (uint8_t)(native_read8(db_addr(0x0928)) - 2));
  uint8_t lap[3];
  for (int i = 0; i < 3; i++) {
    lap[i] = native_read8(db_addr((uint16_t)(0x03AE + i)));
    native_write8(db_addr((uint16_t)(slot + i)), lap[i]);
  }
  bool better = false;
  // Compared from minutes down; the first differing byte decides, and an equal time is no new
  // best.
  for (int i = 0; i < 3; i++) {
    const uint8_t best = native_read8(db_addr((uint16_t)(0x083A + i)));
    if (best != lap[i]) {
      better = best > lap[i];
      break;
    }
  }
  sta_dp16(0x00, 0x18D7);
  sta_dp(0x0F, 0x24);
  if (better) {
    for (int i = 0; i < 3; i++) native_write8(db_addr((uint16_t)(0x083A + i)), lap[i]);
    sta_abs(0x084C, (uint8_t)(native_read8(db_addr(0x0928)) - 1));
    jsr(kRetLapRow, native_80_C5B0);
  } else {
    jsr(kRetBestRow, native_80_C623);
  }
  if (!dpb(0x84))
    for (uint16_t a = 0x03AE; a <= 0x03B0; a++) native_write8(db_addr(a), 0);
  r.Y = native_pull8();
  r.X = native_pull8();
  nz8((uint8_t)r.X);
  return native_rtl();
}

uint32_t native_81_A1C8_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda_abs(0x1923)) return native_rtl();
  const uint16_t me = pos(0);
  uint16_t dist[8] = {};
  for (uint8_t k = 7; k >= 1; k--) {
    const uint16_t d = (uint16_t)(pos(k) - me);
    dist[k] = d;
    // Scratch: the distances' absolute values at DP $10 + 2k.
    const uint16_t a = (d & 0x8000) ? (uint16_t)-d : d;
    set_dpw((uint8_t)(0x10 + 2 * k), a);
  }
  uint8_t n = 7;
  // Scanned from 6 down with <=, so on equal distances the lowest index wins.
  for (uint8_t k = 6; k >= 1; k--)
    if (dpw((uint8_t)(0x10 + 2 * k)) <= dpw((uint8_t)(0x10 + 2 * n))) n = k;
  // Only the distance's low byte is halved, then negated for a rival behind; e.g. $0134 gives $1A,
  // or $E6 behind.
  uint8_t port1 = (uint8_t)((dpw((uint8_t)(0x10 + 2 * n)) & 0xFF) >> 1);
  if (dist[n] & 0x8000) port1 = (uint8_t)-port1;
  sta_abs(0x2141, port1);
  const uint16_t gap = (uint16_t)(pos(n) - dpw(0x9C));
  const uint16_t gap_abs = (gap & 0x8000) ? (uint16_t)-gap : gap;
  uint8_t port3 = 0;
  // The rival's speed / 8 only within $80 of DP $9C, else 0; X returns the rival's index.
  if (gap_abs < 0x80) {
    const uint16_t speed = (uint16_t)(native_read8(db_addr((uint16_t)(0x01BE + n))) |
                                      native_read8(db_addr((uint16_t)(0x01C6 + n))) << 8);
    port3 = (uint8_t)(speed >> 3);
  }
  sta_abs(0x2143, port3);
  r.X = n;
  return native_rtl();
}
