// The computer riders (slots 1-7) drive through the same control byte as the player: the throttle
// holds a cruising speed, the tilt buttons steer the bike's angle toward a target, a look-ahead
// over four course cells steers around ramps, and the lane decision of slots 1-3 changes lanes
// around the riders and cells ahead.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kControls = 0x017E, kVel = 0x01BE, kVelHi = 0x01C6, kTargetLo = 0x022E, kTargetHi = 0x0236;
constexpr uint16_t kAngle = 0x01E6, kRestAngle = 0x08B4, kTargetAngle = 0x0971, kLane = 0x08A4;
constexpr uint16_t kLaneSlot = 0x0958, kLaneStep = 0x01AE, kCellsAhead = 0x0884, kCellA = 0x0216;
constexpr uint16_t kCellB = 0x021E, kCourseState = 0x0176, kAir = 0x01EE, kTumble = 0x01CE;
constexpr uint16_t kRecovery = 0x01D6, kRejoin = 0x199E, kActive = 0x01DE, kScreenPage = 0x019E;
constexpr uint16_t kScreenX = 0x0196, kColumn = 0x0266, kAiOn = 0x092A;
constexpr uint8_t kRaceEnd = 0x84, kSlotInWork = 0x0F, kRandom = 0x2C;
constexpr uint8_t kClear = 0x1F;

// The return bytes of the pass's calls, as the game's code places them.
constexpr uint16_t kRetTilt = 0xAF56, kRetThrottle = 0xAF64, kRetLookAhead = 0xAF67, kRetPlan = 0xAF6E;
constexpr uint16_t kRetTarget = 0xAF78, kRetDecision = 0xAF80, kRetNeighbour = 0xAF9A, kRetRelease = 0xAFC4;
constexpr uint16_t kRetDirections = 0xB0B8, kRetCell = 0xB13C, kRetLower = 0xB149, kRetHigher = 0xB165;

bool ramp_code(uint8_t c) { return c == 0xC0 || c == 0xC1 || (c >= 0x70 && c <= 0x73); }

// The layer-2 course value of lane y at column c of the ring.
uint8_t course_value_at(uint8_t y, uint8_t c) {
  set_dpb(0x08, c);
  set_y(y);
  native_push16(kRetCell);
  native_lane_cell_read();
  native_rts();
  return (uint8_t)NativeRegs.A;
}
}  // namespace

uint32_t native_80_AF3F_body() {
  NativeRegisterFile& r = NativeRegs;
  for (uint8_t x = 1; x < 8; x++) {
    set_x(x);
    set_dpb(kSlotInWork, x);
    if (!rx(kActive) || rx(kTumble) || rx(kRecovery) || rx(kRejoin)) continue;
    jsr(kRetTilt, native_80_B0B6);
    r.X = dpb(kSlotInWork);
    if (rx(kAir)) {
      wx(kTargetAngle, lda(rx(kRestAngle)));
      continue;
    }
    jsr(kRetThrottle, native_80_B090);
    jsr(kRetLookAhead, native_80_B0EA);
    r.X = dpb(kSlotInWork);
    if ((uint8_t)r.A) continue;
    jsl80(kRetPlan, native_81_C75E);
    r.X = dpb(kSlotInWork);
    if (!ab(kAiOn)) continue;
    jsr(kRetTarget, native_80_B0D0);
    r.X = dpb(kSlotInWork);
    if (dpb(kRaceEnd)) continue;
    jsr(kRetDecision, native_80_AF87);
    r.X = dpb(kSlotInWork);
  }
  set_x(8);
  return native_rts();
}

uint32_t native_80_B0B6_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(kRetDirections, native_80_B0AD);
  const uint8_t target = lda(rx(kTargetAngle));
  if (!target) return native_rts();
  cmp8(target, rx(kAngle));
  if (r.fz) return native_rts();
  // Right lowers the angle, Left raises it.
  set_y(r.fc ? 2 : 1);
  native_rider_flags_or();
  return native_rts();
}

uint32_t native_80_B090_body() {
  const uint16_t speed = (uint16_t)(rx(kVelHi) << 8 | rx(kVel));
  const uint16_t target = (uint16_t)(rx(kTargetHi) << 8 | rx(kTargetLo));
  if (speed < target) {
    set_y(0x80);
    native_rider_flags_or();
    return native_rts();
  }
  return native_80_B0A4();
}

uint32_t native_80_B0A4_body() {
  if (!lda(rx(kVelHi))) return native_rts();
  lda(0x0F);
  native_rider_flags_and();
  return native_rts();
}

uint32_t native_80_B0AD_body() {
  lda(0xF0);
  native_rider_flags_and();
  return native_rts();
}

uint32_t native_80_AFE9_body() { return native_rider_lane_change(1); }
uint32_t native_80_B01E_body() { return native_rider_lane_change(0); }

uint32_t native_80_B051_body() {
  NativeRegisterFile& r = NativeRegs;
  cmp8((uint8_t)r.A, kClear);
  r.fc = !r.fz;
  return native_rts();
}

uint32_t native_80_B0EA_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  uint8_t seen = 0;
  for (uint8_t i = 0; i < 4; i++) {
    const uint8_t code = native_read8(db_addr((uint16_t)(kCellsAhead + 4 * x + i)));
    if (code >= 0x48 && code <= 0x4A) {
      // The bike's front goes up over these, and nothing further ahead counts.
      wx(kTargetAngle, 9);
      lda(0);
      return native_rts();
    }
    if (!ramp_code(code)) continue;
    seen = 1;
    const uint8_t column = (uint8_t)((rx(kColumn) + i + 1) & 0x3F);
    const uint8_t lane = rx(kLane);
    bool steered = false;
    for (int y = lane - 1; y >= 1 && !steered; y--) {
      if (course_value_at((uint8_t)y, column) == kClear) {
        r.X = x;
        jsr(kRetLower, native_80_AFE9);
        steered = true;
      }
      r.X = x;
    }
    for (int y = lane + 1; y <= 5 && !steered; y++) {
      if (course_value_at((uint8_t)y, column) == kClear) {
        r.X = x;
        jsr(kRetHigher, native_80_B01E);
        steered = true;
      }
      r.X = x;
    }
    break;
  }
  r.X = x;
  wx(kTargetAngle, rx(kCourseState) ? 0 : rx(kRestAngle));
  lda(seen);
  return native_rts();
}

uint32_t native_80_AF87_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  if (x == 0 || x >= 4 || rx(kScreenPage) != 1) return native_rts();
  set_dpb(0x02, rx(kLaneSlot));
  set_y(2);
  jsr(kRetNeighbour, native_80_B059);
  r.X = x;
  if (!r.fc) {
    if (rx(kLaneStep)) return native_rts();
    const uint8_t under = rx(kCellB);
    if (under == 0x0C) return native_rider_lane_change_second_half(rx(kLane) >= 3 ? 1 : 0);
    if (under == 0x1E) return native_rts();
    const uint8_t sx = rx(kScreenX);
    if (sx < 0x80 || sx >= 0xF0) return native_rts();
    return native_80_AFE9();
  }
  // Somebody just ahead in the same lane slot: off the throttle, and round them on open track.
  jsr(kRetRelease, native_80_B0A4);
  r.X = x;
  if (rx(kCellB) != kClear || rx(kScreenX) < 0x80) return native_rts();
  if (!(dpb((uint8_t)(kRandom + x)) & 1) || rx(kCellA) == 0xE6) return native_80_AFE9();
  return native_80_B01E();
}
