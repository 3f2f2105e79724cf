// Game mode $01, the rider select screen: a wheel of portraits that Left and Right turn, A
// choosing the rider at rest in front (its sound set goes to the sound unit), B taking the choice
// back, a 30-second countdown and the broadcast clock bounding the screen. The wheel's layout
// (slot count, depth orders, tiles, resting angles, names) comes from the roster, which answers
// with the game's own tables on the five-rider wheel.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "game/native/screens/select_wheel.h"
#include "native_routine_decls.h"
#include "port/native/native_upload.h"
#include "port/roster.h"

namespace {
using namespace native_riders;

// Work RAM of the screen (bank $80's mirror of $7E:0000-$1FFF).
constexpr uint16_t kWheelAngle = 0x1554, kWheelSpeed = 0x1559, kWheelSlotX = 0x155A, kWheelSlotY = 0x155F;
constexpr uint16_t kFrontSlot = 0x1579, kPlayerRider = 0x154F, kConfirmed = 0x198B, kTurnDir = 0x198C;
constexpr uint16_t kSliding = 0x198D, kPortraitY = 0x198E, kSelectDelay = 0x198F, kSelectAux = 0x1E8B;
constexpr uint16_t kRandomBit = 0x1E91, kOam = 0x1600, kOamSize = 0x1820, kNameY = 0x1701;
constexpr uint16_t kTmShadow = 0x1905, kNmitimenShadow = 0x190E, kSoundRings = 0x1400;
constexpr uint8_t kHeld = 0x20, kHighNew = 0x21, kLowNew = 0x26, kFrameCounter = 0x63, kModeTimer = 0x88;
constexpr uint8_t kScrollHigh = 0x90, kGameMode = 0x76, kSegmentIndex = 0x7C, kSegmentHalf = 0x7D;
constexpr uint32_t kStadiumFlag = 0x81800C, kSkipFlag = 0x81800E;
constexpr uint32_t kMinute = 0x7FFFFF, kFrameCount = 0x7FFFFA;
// ROM tables of bank $80.
constexpr uint16_t kTurnSteps = 0x8BAA, kRestingY = 0x8D6A, kScheduleMinutes = 0x8E48;
constexpr uint16_t kCountdownVram = 0x1A8F, kCountdownRecord = 0x03CF;
constexpr uint8_t kSelectDelayFrames = 30;

// The return bytes of the screen's calls.
constexpr uint16_t kRetSlide = 0x89F3, kRetPauseWheel = 0x8A1B, kRetPauseRaise = 0x8A1E, kRetPauseHide = 0x8A21;
constexpr uint16_t kRetTakeBack = 0x8A5A, kRetWaitWheel = 0x8A6D, kRetWaitRaise = 0x8A70, kRetWaitHide = 0x8A73;
constexpr uint16_t kRetTurn = 0x8A84, kRetBrowseWheel = 0x8A88, kRetUpload = 0x8B03, kRetChosen = 0x8B0A;
constexpr uint16_t kRetCountdown = 0x8B16, kRetRandom = 0x8B1A, kRetClick = 0x8B93, kRetSlotPosition = 0x8BA3;
constexpr uint16_t kRetCountdownQueue = 0x8B73, kRetName = 0x8C8B, kRetEllipse = 0xA257;
constexpr uint16_t kRetSlideWheel = 0x8D87, kRetSlideRaise = 0x8D8A, kRetSlideHide = 0x8D8D;

uint8_t stadium_flag() { return native_read8(kStadiumFlag) ? 1 : 0; }

uint16_t mode_timer() { return dpw(kModeTimer); }
// DEC of the 16-bit countdown (REP #$20 ... SEP #$20); gives the new value.
uint16_t mode_timer_dec() {
  native_rep(0x20);
  const uint16_t t = (uint16_t)(mode_timer() - 1);
  NativeRegs.A = t;
  set_dpw(kModeTimer, t);
  nz16(t);
  native_sep(0x20);
  return t;
}
void mode_timer_set(uint16_t v) {
  native_rep(0x20);
  NativeRegs.A = v;
  nz16(v);
  set_dpw(kModeTimer, v);
  native_sep(0x20);
}

void clear_held() { set_dpb(kHeld, 0); }
void draw_wheel(uint16_t ret) { jsl80(ret, native_80_8BAE); }

// The portrait and its name at portrait_y, the other portraits hidden.
void raise_front(uint16_t ret_raise, uint16_t ret_hide) {
  jsr(ret_raise, native_80_8D38);
  jsr(ret_hide, native_80_8D28);
}

// Every frame's last work: the countdown, then a random bit for the rivals' pick.
uint32_t frame_tail() {
  jsr(kRetCountdown, native_80_8B26);
  native_push8(0x80);
  native_push16(kRetRandom);
  native_81_A304();
  wab(kRandomBit, lda((uint8_t)(NativeRegs.A & 1)));
  return native_rts();
}

// The end of the screen: the broadcast schedule's next mode. n counts the schedule minutes not
// above the clock's minute; the table holds an entry above every minute the clock reaches, and
// the count stops at 255 all the same.
uint32_t screen_end() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t minute = native_read8(kMinute);
  uint8_t n = 0;
  while (n < 0xFF && minute >= ab((uint16_t)(kScheduleMinutes + n))) n++;
  set_dpb(0x00, n);
  uint32_t target;
  if (n == 4) {
    set_dpb(kGameMode, lda(0x17));
    target = 0x808F17;
  } else {
    const uint8_t k = n > 4 ? (uint8_t)(n - 1) : n;
    set_dpb(kSegmentIndex, (uint8_t)(k >> 1));
    set_dpb(kSegmentHalf, lda((uint8_t)(k & 1)));
    if (k & 1) {
      target = 0x808F15;  // the segment card of the next race
    } else {
      set_dpb(kGameMode, lda(0x18));
      target = 0x808F17;
    }
  }
  // JMP: the new mode's RTS ends this handler.
  if (native_jump(target)) return r.A & 0xFF;
  return native_rts();
}

// A: the rider in front is taken, its portrait slides up and its sound set goes to the sound
// unit with the interrupts off and the command queues emptied, so that no command meets the
// unit while its program is replaced.
void choose() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(kScrollHigh, (uint8_t)(dpb(kScrollHigh) + 1));
  wab(kConfirmed, (uint8_t)(ab(kConfirmed) + 1));
  wab(kTmShadow, lda(0x15));
  wab(kSliding, (uint8_t)(ab(kSliding) + 1));
  wab(kSelectDelay, lda(kSelectDelayFrames));
  const int rider = port_select_slot_rider(ab(kFrontSlot));
  wab(kPlayerRider, lda((uint8_t)port_rider_character(rider)));
  port_set_extra_rider_choice(rider);
  wab(0x4200, 0);
  native_rep(0x20);
  for (uint16_t a = 0; a < 0x100; a = (uint16_t)(a + 2)) native_write16(db_addr((uint16_t)(kSoundRings + a)), 0);
  for (uint8_t d = 0x65; d <= 0x70; d = (uint8_t)(d + 2)) set_dpw(d, 0);
  native_sep(0x20);
  const uint32_t bank = port_rider_sound_bank(rider);
  if (bank) {
    native_spc_upload_from(bank);
  } else {
    set_x((uint8_t)(ab(kPlayerRider) + 1));
    jsl80(kRetUpload, native_82_8593);
  }
  sound(0x3F, kRetChosen);
  wab(0x4200, lda(ab(kNmitimenShadow)));
  (void)r;
}

// The sprite offset of sprite k of a slot whose sprites start at byte offset o.
uint16_t oam_at(uint16_t o, int k, int byte) { return (uint16_t)(kOam + o + 4 * k + byte); }

}  // namespace

uint8_t native_wheel_slot_angle(uint8_t slot) {
  if (slot < 5 && !port_roster_is_expanded()) return ab((uint16_t)(kWheelAngle + slot));
  return (uint8_t)(ab(kWheelAngle) + port_roster_wheel_angle(slot) - port_roster_wheel_angle(0));
}

void native_wheel_slot_sprites(uint8_t slot, uint8_t front, uint8_t stadium) {
  NativeRegisterFile& r = NativeRegs;
  uint8_t x, y;
  if (slot > 4 || port_roster_is_expanded()) {
    // A slot without a stored position: placed on the wheel's ellipse from its angle.
    native_push8((uint8_t)r.X);
    native_push8((uint8_t)r.Y);
    set_dpb(0x08, lda(0x40));
    set_x(native_wheel_slot_angle(slot));
    native_push8(0x81);
    native_push16(kRetEllipse);
    native_81_A29C();
    r.Y = native_pull8();
    r.X = native_pull8();
    x = (uint8_t)(dpb(0x04) + 0x68);
    y = (uint8_t)(dpb(0x00) + 0x50);
  } else {
    x = ab((uint16_t)(kWheelSlotX + slot));
    y = ab((uint16_t)(kWheelSlotY + slot));
  }
  const uint8_t top = (uint8_t)(y - 16);
  set_dpb(0x04, x);
  set_dpb(0x00, top);
  set_dpb(0x10, slot);
  const uint16_t o = (uint16_t)port_roster_wheel_order(front, slot);
  native_push8(slot);
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) {
      wab(oam_at(o, 3 * row + col, 0), (uint8_t)(x + 16 * col));
      wab(oam_at(o, 3 * row + col, 1), (uint8_t)(top + 16 * row));
    }
  int tile = 0, turning = 0, resting = 0;
  port_roster_wheel_params(stadium, slot, &tile, &turning, &resting);
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) wab(oam_at(o, 3 * row + col, 2), (uint8_t)(tile + 2 * col + 0x20 * row));
  uint8_t attr;
  if ((dpb(kHeld) & 3) || native_wheel_slot_angle(slot)) {
    attr = (uint8_t)(turning | 0x28);
  } else {
    // At rest in front with no turn held: the name shows.
    set_x(slot);
    jsl80(kRetName, native_80_8DBA);
    attr = (uint8_t)(resting | turning);
  }
  for (int k = 0; k < 9; k++) wab(oam_at(o, k, 3), attr);
  for (int k = 0; k < 9; k++) wab((uint16_t)(kOamSize + o / 4 + k), 2);
  lda(2);
  r.X = native_pull8();
  set_y((uint8_t)(o / 4));
}

uint32_t native_80_89D7_body() {
  NativeRegisterFile& r = NativeRegs;
  if (native_read8(kSkipFlag) && (dpb(kHighNew) & 0x10)) return screen_end();

  if (ab(kSliding)) {
    clear_held();
    jsr(kRetSlide, native_80_8D6C);
    return frame_tail();
  }

  if (ab(kSelectDelay)) {
    // The pause after a choice or a take-back: the countdown cannot run out here.
    const uint16_t t = mode_timer_dec();
    if (t == 0 || (t & 0x8000 && t != 0x8000)) mode_timer_set(1);
    wab(kSelectDelay, (uint8_t)(ab(kSelectDelay) - 1));
    clear_held();
    draw_wheel(kRetPauseWheel);
    if (lda(ab(kConfirmed))) raise_front(kRetPauseRaise, kRetPauseHide);
    return native_rts();
  }

  if (ab(kConfirmed)) {
    const uint8_t minute = native_read8(kMinute);
    const uint16_t frames = (uint16_t)(native_read8(kFrameCount) | native_read8(kFrameCount + 1) << 8);
    if (minute > 6 || (minute == 6 && frames >= 1800)) return screen_end();
    if (mode_timer_dec() == 0) return screen_end();
    if (dpb(kHighNew) & 0x80) {
      // B: the choice taken back, the portrait slides down.
      sound(0x3D, kRetTakeBack);
      wab(kSelectDelay, lda(kSelectDelayFrames));
      wab(kConfirmed, 0);
      wab(kSliding, (uint8_t)(ab(kSliding) + 1));
    }
    clear_held();
    draw_wheel(kRetWaitWheel);
    raise_front(kRetWaitRaise, kRetWaitHide);
    return frame_tail();
  }

  // Browsing.
  if (mode_timer() == 1) clear_held();  // no turn starts on the last frame
  set_dpb(0x1F, lda(ab(kSelectAux)));
  jsl80(kRetTurn, native_80_8B75);
  draw_wheel(kRetBrowseWheel);
  if (mode_timer_dec() == 0) {
    // Time is up: the rider in front is taken once a name shows (the main loop hides every
    // sprite before the handler runs, so a Y of $F0 means no slot rests in front this frame).
    if (ab(kNameY) == 0xF0) {
      set_dpb(kModeTimer, lda(1));
      return frame_tail();
    }
    choose();
    return frame_tail();
  }
  if ((dpb(kLowNew) & 0x80) && !ab(kWheelSpeed)) choose();
  (void)r;
  return frame_tail();
}

uint32_t native_80_8B26_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = mode_timer();
  native_write16(db_addr(0x4204), r.A);
  native_sep(0x20);
  wab(0x4206, lda(60));
  const uint8_t seconds = lda(ab(0x4214));
  const uint8_t units = native_split_tens(seconds, (uint16_t)(kCountdownRecord + 1));
  wab((uint16_t)(kCountdownRecord + 2), units);
  const uint8_t tens = ab((uint16_t)(kCountdownRecord + 1));
  wab(kCountdownRecord, 0x22);
  wab((uint16_t)(kCountdownRecord + 3), (uint8_t)(tens | 0x10));
  wab((uint16_t)(kCountdownRecord + 4), lda((uint8_t)(units | 0x10)));
  native_rep(0x20);
  set_dpw(0x00, kCountdownVram);
  r.A = kCountdownRecord;
  set_dpw(0x02, kCountdownRecord);
  native_sep(0x20);
  jsr(kRetCountdownQueue, native_80_B2DA);
  return native_rts();
}

uint32_t native_80_8B75_body() {
  NativeRegisterFile& r = NativeRegs;
  bool turning = true;
  if (!ab(kWheelSpeed)) {
    const uint8_t d = lda((uint8_t)(dpb(kHeld) & 3));
    if (d) {
      wab(kTurnDir, d);
      wab(kWheelSpeed, lda(ab((uint16_t)(kTurnSteps + d))));
    } else {
      turning = false;
    }
  }
  // The turning click every fourth frame.
  if (turning && !(dpb(kFrameCounter) & 3)) sound(0x40, kRetClick);
  for (int s = 4; s >= 0; s--) {
    set_x((uint8_t)s);
    wx(kWheelAngle, lda((uint8_t)(rx(kWheelAngle) + ab(kWheelSpeed))));
    jsl80(kRetSlotPosition, native_81_A24B);
  }
  (void)r;
  return native_rtl();
}

uint32_t native_80_8BAE_body() {
  const uint8_t front = (uint8_t)port_roster_wheel_slot(ab(kWheelAngle));
  wab(kFrontSlot, front);
  const uint8_t f = stadium_flag();
  for (int n = port_rider_count() - 1; n >= 5; n--) native_wheel_slot_sprites((uint8_t)n, front, f);
  for (int n = 4; n >= 0; n--) native_wheel_slot_sprites((uint8_t)n, front, f);
  set_x(0xFF);
  return native_rtl();
}

uint32_t native_80_8DBA_body() {
  const uint8_t slot = (uint8_t)NativeRegs.X;
  const int row = port_roster_wheel_row(stadium_flag(), slot);
  for (int i = 0; i < 6; i++) {
    const uint16_t at = (uint16_t)(kOam + 4 * (64 + i));
    wab(at, (uint8_t)(0x68 + 8 * i));
    wab((uint16_t)(at + 1), 0x84);
    wab((uint16_t)(at + 2), (uint8_t)(row * 16 + 6 + i));
    wab((uint16_t)(at + 3), 0x21);
    wab((uint16_t)(kOamSize + 64 + i), 0);
  }
  lda(0);
  return native_rtl();
}

uint32_t native_80_8D28_body() {
  const int end = port_rider_count() * 36 + 1;
  lda(0xF0);
  for (int off = 37; off < end; off += 4) wab((uint16_t)(kOam + off), 0xF0);
  return native_rts();
}

uint32_t native_80_8D38_body() {
  uint8_t y = lda(ab(kPortraitY));
  for (int row = 0; row < 3; row++) {
    for (int k = 0; k < 3; k++) wab((uint16_t)(kOam + 4 * (3 * row + k) + 1), y);
    y = (uint8_t)(y + 16);
  }
  y = lda((uint8_t)(y + 4));
  for (int i = 0; i < 6; i++) wab((uint16_t)(kOam + 4 * (64 + i) + 1), y);
  return native_rts();
}

uint32_t native_80_8D6C_body() {
  const uint8_t confirmed = ab(kConfirmed);
  // With a chosen rider the countdown runs three times as fast while the portrait rises.
  uint16_t t = 0;
  for (int k = 0; k < (confirmed ? 3 : 1); k++) t = mode_timer_dec();
  if (t & 0x8000) mode_timer_set(1);
  draw_wheel(kRetSlideWheel);
  raise_front(kRetSlideRaise, kRetSlideHide);
  const uint8_t y = ab(kPortraitY);
  const uint8_t now = (uint8_t)(ab(kConfirmed) == 1 ? y - 1 : y + 1);
  wab(kPortraitY, now);
  const uint8_t c = ab(kConfirmed);
  if (now == ab((uint16_t)(kRestingY + c))) {
    if (!c) {
      set_dpb(kScrollHigh, 0);
      wab(kTmShadow, 0x17);
    }
    wab(kSliding, 0);
  }
  lda(now);
  return native_rts();
}
