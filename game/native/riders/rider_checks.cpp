// The computer riders' search for a rider beside them, the refresh of their target speed, and
// the pose a rider sprite is drawn with.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;
constexpr uint16_t kWindows = 0xB88B;
constexpr uint16_t kRetTargetSpeed = 0xB0F2;
}  // namespace

uint32_t native_80_B059_body() {
  NativeRegisterFile& r = NativeRegs;
  // The window [DP $01, DP $00) of screen positions around the asking rider.
  const uint8_t offset = native_read8(db_addr((uint16_t)(kWindows + 2 * (uint8_t)r.Y)));
  const uint8_t width = native_read8(db_addr((uint16_t)(kWindows + 2 * (uint8_t)r.Y + 1)));
  // Example: screen X $50 with offset $10 and width $20 gives hi $60 and lo $40, so a rider at $48
  // counts.
  const uint8_t hi = (uint8_t)(rx(0x0196) + offset);
  const uint8_t lo = (uint8_t)(hi - width);
  set_dpb(0x00, hi);
  set_dpb(0x01, lo);
  // The scan starts at the slot in DP $7E, skips the slot in DP $0F, and takes only riders on page
  // 1 whose nonzero lane row equals DP $02; the first match sets carry.
  for (set_y(dpb(0x7E)); r.Y < 8; set_y((uint8_t)(r.Y + 1))) {
    if (r.Y == dpb(0x0F)) continue;
    if (ry(0x019E) != 1) continue;
    const uint8_t row = ry(0x0958);
    if (!row || row != dpb(0x02)) continue;
    const uint8_t pos = ry(0x0196);
    if (pos >= lo && pos < hi) {
      r.fc = 1;
      return native_rts();
    }
  }
  r.fc = 0;
  return native_rts();
}

// Slot 7 always refreshes its target speed with entry 0; other slots refresh only when bit 4 of
// their screen X is set and DP $2E+slot is at least $C0, using entry 1 exactly at $C0.
uint32_t native_80_B0D0_body() {
  if (rider() == 7) {
    set_y(0);
    jsr(kRetTargetSpeed, native_80_BE66);
    return native_rts();
  }
  const uint8_t v = dpb((uint8_t)(0x2E + rider()));
  if ((rx(0x0196) & 0x10) && v >= 0xC0) {
    set_y(v == 0xC0 ? 1 : 0);
    jsr(kRetTargetSpeed, native_80_BE66);
  }
  return native_rts();
}

// Returns the pose in A and leaves DP $0E at 0, at 1 after the standstill case, or at 2 for the
// after-race pitch $0A; the first matching case wins.
uint32_t native_80_CB78_body() {
  set_dpb(0x0E, 0);
  const uint8_t x = rider();
  const uint8_t pitch = rx(0x01E6);
  const uint8_t recovery = rx(0x01D6);
  uint8_t pose;
  if (recovery != 0 && recovery != 5) {
    const uint8_t timer = dpb((uint8_t)(0x56 + x));
    // During recovery the pose is the DP $56 timer less one, or 6 or 2 once the timer is zero,
    // with bit 4 set: timer 3 gives $12.
    pose = (uint8_t)((timer ? timer - 1 : rx(0x099E) ? 6 : 2) | 0x10);
  } else if (dpb(0x84) == 1 && pitch == 0x0A) {
    pose = 0x0A;
    set_dpb(0x0E, 2);
  } else if (rx(0x01CE) || rx(0x01EE)) {
    pose = pitch;
  } else if (rx(0x0176) && rx(0x0176) != 0x0D) {
    pose = pitch;
  } else if (!rx(0x01BE) && !rx(0x01C6)) {
    pose = pitch;
    set_dpb(0x0E, 1);
  } else if (pitch != 6) {
    pose = pitch;
  } else if (const uint8_t move = rx(0x01AE)) {
    pose = move & 0x80 ? 0x15 : 0x14;
  } else {
    pose = dpb(0x63) & 0x02 ? 0x13 : 6;
  }
  lda(pose);
  return native_rts();
}
