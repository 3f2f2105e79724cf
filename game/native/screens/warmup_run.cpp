// Game mode $18, the warm-up run before the race: the set-up (course picture, rider 0 at the
// start, course load), the frame routine with its four states (wait for the start countdown,
// ride to the course's target point, pull away while the sound-port envelope runs, wait for the
// start minute), the start markers and countdown of this mode, the player's rider with its frame
// phases, and the sound-port steps.
#include "game/native/frame/kernel.h"
#include "game/native/objects/objects.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

using namespace native_riders;

namespace {
constexpr uint16_t kWarmupState = 0x197F, kTargetX = 0x1985, kWarmupFrames = 0x1981, kFlicker = 0x1987;
constexpr uint16_t kPort2Level = 0x198A, kWord1988 = 0x1988;
constexpr uint8_t kStartGiven = 0x92, kModeTimer = 0x88, kSegment = 0x7C, kCountdown = 0x3C;
constexpr uint16_t kVelLo = 0x01BE, kVelHi = 0x01C6, kScreenX = 0x0196, kScreenPage = 0x019E, kRiderY = 0x01B6;
constexpr uint16_t kRiderActive = 0x01DE, kControls = 0x017E, kSlowWait = 0x0056, kRiderFrame = 0x1961;
constexpr uint16_t kBodyX = 0x090C, kSpeed = 0x0186, kDrawOrder = 0x0950;
// Bank $81 tables of the mode.
constexpr uint32_t kStateTable = 0x81C2C1, kTargets = 0x81C2C9, kStartMinutes = 0x81C3A1, kMarkerLines = 0x81C461;
constexpr uint32_t kRestFrames = 0x81C469, kPhaseFrames = 0x81C46B, kPhaseLimits = 0x81C473;
constexpr uint32_t kPortLimits = 0x81C5FE, kPortSteps = 0x81C61F, kText = 0x81C315;
constexpr uint32_t kPoseFrames = 0x80CB58;
constexpr uint32_t kStadiumWord = 0x81800C, kFlowByte = 0x81800E;

// Return bytes of the calls (JSR within bank $81, JSL from bank $81).
constexpr uint16_t kRetC1AEQueue = 0xC278, kRetC1AEPalettes = 0xC294, kRetC1AELoad = 0xC298;
constexpr uint16_t kRetC29ARace = 0xC2A8, kRetC29AState = 0xC2BB, kRetC29AMessage = 0xC2BE;
constexpr uint32_t kSiteC29AState = 0x81C2B9, kSiteC608 = 0x81C61C;
constexpr uint16_t kRetC2D9Markers = 0xC32B, kRetC2D9Rider = 0xC32E;
constexpr uint16_t kRetC331Columns = 0xC340, kRetC331Step = 0xC343, kRetC331Markers = 0xC346,
                   kRetC331Riders = 0xC349, kRetC331Rider = 0xC34C, kRetC331Wait = 0xC35A, kRetC331Text = 0xC375,
                   kRetC331Sound = 0xC384, kRetC331Last = 0xC38F;
constexpr uint16_t kRetC393Rider = 0xC3A3;
constexpr uint16_t kRetC3B1End = 0xC3B8;
constexpr uint16_t kRetC483Control = 0xC49C, kRetC483Speed = 0xC4A0, kRetC483Move = 0xC4A3, kRetC483Draw = 0xC4C6,
                   kRetC483Clip = 0xC4CB, kRetC483Trail = 0xC52B, kRetC483Port = 0xC56C;
constexpr uint16_t kRetC5AASpeed = 0xC5AF, kRetC5AAStep = 0xC5B3;

inline uint8_t dp(uint8_t o) { return dpb(o); }
inline void set_dp(uint8_t o, uint8_t v) { set_dpb(o, lda(v)); }
inline void store(uint16_t a, uint8_t v) { wab(a, lda(v)); }
inline void store16(uint16_t a, uint16_t v) { native_write16(db_addr(a), v); }
inline uint16_t word(uint16_t a) { return native_read16(db_addr(a)); }

// JSL from bank $81.
void jsl81(uint16_t ret, uint32_t (*routine)()) {
  native_push8(0x81);
  native_push16(ret);
  routine();
}
// rider 0 pinned at the start of the screen.
void pin_rider() {
  store(kScreenX, 0x38);
  store(kRiderY, 0xB8);
}
void set_speed(uint8_t lo, uint8_t hi) {
  store(kVelLo, lo);
  store(kVelHi, hi);
}
// JSR (table,X) / JMP (table,X) in bank $81: a word naming no routine is noted and its two return
// bytes pulled, as the routine's RTS would have.
void call_table(uint32_t table24, uint8_t index2, uint16_t ret, uint32_t site) {
  const uint32_t target = 0x810000 | native_read16(table24 + index2);
  native_push16(ret);
  if (native_jump(target)) return;
  native_note_unresolved_jump(site, target);
  native_rts();
}
}  // namespace

// Set-up of the mode, left by RTL: writes $09 to $2105 and $01 to $2107, runs the race start
// set-up, builds the course picture block at $03CF and passes it on, clears the mode timer, the
// warm-up state and several flags, requests a palette update, then starts the course load through
// the object call.
uint32_t native_81_C1AE_body() {
  NativeRegisterFile& r = NativeRegs;
  store(0x2105, 9);
  store(0x2107, 1);
  native_race_start_setup(1);
  // The course picture: 4 rows of 2 tiles from (segment x 2) OR $C0, attribute $19.
  store(0x03CF, 0x42);
  // A holds the attribute while the eight odd bytes $03D1-$03DF are filled; the tile bytes fill
  // the even ones between them.
  lda(0x19);
  for (uint16_t a = 0x03D1; a <= 0x03DF; a = (uint16_t)(a + 2)) wab(a, 0x19);
  uint8_t t = dp(kSegment);
  // Carry takes bit 7 as ASL would. Example: segment 3 gives $06 | $C0 = $C6.
  r.fc = t >> 7;
  t = (uint8_t)(t << 1);
  t = lda((uint8_t)(t | 0xC0));
  for (uint16_t row = 0; row < 4; row++) {
    if (row) {
      r.fc = 0;
      // A is the right tile of the row above here, so adding $0F puts the row 16 tiles on: segment
      // 3 gives $C6/$C7, $D6/$D7, $E6/$E7, $F6/$F7.
      native_adc8(0x0F);
    }
    wab((uint16_t)(0x03D0 + 4 * row), (uint8_t)r.A);
    set_a_low(lda((uint8_t)(r.A + 1)));
    wab((uint16_t)(0x03D2 + 4 * row), (uint8_t)r.A);
  }
  native_rep(0x20);
  // The block's arguments: $088D in DP $00, the block's address $03CF in DP $02, $18 in DP $0F.
  r.A = 0x088D;
  set_dpw(0x00, r.A);
  r.A = 0x03CF;
  set_dpw(0x02, r.A);
  nz16(r.A);
  native_sep(0x20);
  set_dp(0x0F, 0x18);
  jsl81(kRetC1AEQueue, native_80_B387);
  native_rep(0x20);
  set_dpw(kModeTimer, 0);
  store16(0x1C00, 0);
  native_sep(0x20);
  wab(0x0CD7, 0);
  wab(kWarmupState, 0);
  wab(0x0928, 0);
  wab(0x190D, 0);
  // The INC of $1915 is kept with its flags; the palette routine is called right after it.
  const uint8_t req = (uint8_t)(ab(0x1915) + 1);
  wab(0x1915, req);
  nz8(req);
  jsl81(kRetC1AEPalettes, native_82_899B);
  // The return bytes are pushed here by hand, so the object call's routine returns straight to
  // this routine's RTL.
  native_push8(0x81);
  native_push16(kRetC1AELoad);
  native_object_call(0x81A0F4, 3, native_81_A0F4);
  return native_rtl();
}

// Frame routine. When the flow byte is set and DP $21 has bit 4 set, the run ends at once through
// C3B1 and nothing else runs. Otherwise the data bank is set to $81 over a saved copy, the mode
// timer counts up, the state routine runs, then C6B4 runs and the bank is restored.
uint32_t native_81_C29A_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t flow = native_read8(kFlowByte);
  lda(flow);
  if (flow) {
    const uint8_t pressed = dp(0x21);
    lda(pressed);
    r.fz = (pressed & 0x10) == 0;
    if (pressed & 0x10) {
      jsr(kRetC29ARace, native_81_C3B1);
      return native_rtl();
    }
  }
  native_push8(r.DB);
  native_push8(0x81);
  r.DB = native_pull8();
  nz8(r.DB);
  native_rep(0x20);
  const uint16_t timer = (uint16_t)(dpw(kModeTimer) + 1);
  set_dpw(kModeTimer, timer);
  nz16(timer);
  native_sep(0x20);
  const uint8_t state = lda(ab(kWarmupState));
  // The state is doubled into a word index as ASL does, with carry taking bit 7.
  r.fc = state >> 7;
  const uint8_t index = (uint8_t)(state << 1);
  lda(index);
  set_x(index);
  call_table(kStateTable, index, kRetC29AState, kSiteC29AState);
  jsr(kRetC29AMessage, native_81_C6B4);
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

// State 0. Once the start word at DP $92 is nonzero, the target comes from the segment's slot, 4
// words further on for the stadium. Example: segment 2 with the stadium word set reads the word at
// kTargets+12. Speed $0500 and state 1 follow. Markers and rider run every frame either way.
uint32_t native_81_C2D9_body() {
  if (dpw(kStartGiven)) {
    uint8_t x = (uint8_t)(dp(kSegment) << 1);
    if (native_read16(kStadiumWord)) x = (uint8_t)(x + 8);
    set_x(x);
    store16(kTargetX, native_read16(kTargets + x));
    set_speed(0, 5);
    store(kWarmupState, 1);
  }
  jsr(kRetC2D9Markers, native_81_C3BA);
  jsr(kRetC2D9Rider, native_81_C483);
  return native_rts();
}

// State 1. While the word at DP $9C is below the target the course scrolls and the rider rides.
// After that only the rider runs until the mode timer reaches $0654 (1620 frames); then, in one
// frame, the text, slow speed, sound $45, port level $30 and state 2 are set.
uint32_t native_81_C331_body() {
  NativeRegisterFile& r = NativeRegs;
  if (dpw(0x9C) < word(kTargetX)) {
    jsl81(kRetC331Columns, native_81_8A4D);
    jsr(kRetC331Step, native_81_C5AA);
    jsr(kRetC331Markers, native_81_C3BA);
    jsr(kRetC331Riders, native_80_F755);
    jsr(kRetC331Rider, native_81_C483);
    return native_rts();
  }
  if (dpw(kModeTimer) < 0x0654) {
    jsr(kRetC331Wait, native_81_C483);
    return native_rts();
  }
  store16(kWarmupFrames, 0);
  store16(kWord1988, 0);
  // The 2 x 7-tile text at VRAM $194D.
  native_rep(0x20);
  set_dpw(0x00, 0x194D);
  // DP $02-$04 hold the 24-bit text source $81:C315; the size $0207 goes into both DP $10 and A.
  set_dpw(0x02, (uint16_t)kText);
  set_dpw(0x10, 0x0207);
  r.A = 0x0207;
  native_sep(0x20);
  set_dp(0x04, 0x81);
  jsl81(kRetC331Text, native_80_B431);
  set_speed(0x80, 0);
  store(kSlowWait, 3);
  lda(0x45);
  jsl81(kRetC331Sound, native_82_862C);
  store(kPort2Level, 0x30);
  store(kWarmupState, 2);
  jsr(kRetC331Last, native_81_C483);
  return native_rts();
}

// State 2 lasts while the port level is nonzero; from $30, twelve steps of C64E's minus 4 bring it
// to 0.
uint32_t native_81_C393_body() {
  if (lda(ab(kPort2Level)) == 0) {
    store(kWarmupState, 3);
    return native_rts();
  }
  jsr(kRetC393Rider, native_81_C483);
  return native_rts();
}

uint32_t native_81_C3A5_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(dp(kSegment));
  // Carry is set when the byte at $7F:FFFF is at least the segment's start minute. Until then the
  // state only waits; after that C3B1 ends the run as a tail call.
  const uint8_t minute = lda(native_read8(0x7FFFFF));
  cmp8(minute, native_read8(kStartMinutes + (uint8_t)r.X));
  if (!r.fc) return native_rts();
  return native_81_C3B1();
}

uint32_t native_81_C3B1_body() {
  set_dp(0x76, 3);
  jsl81(kRetC3B1End, native_80_8F10);
  return native_rts();
}

// Countdown value 1 marks the start: the first time it raises DP $C3 and sets DP $8A to $40, and
// each time it sets the start flag and countdown 2. Before the start, a countdown whose low nibble
// is 0 writes 1 to $2142. Once the start is given, any other value returns before drawing.
uint32_t native_81_C3BA_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t count = lda(dp(kCountdown));
  if (count == 1) {
    if (!lda(dp(kStartGiven))) {
      set_dpb(0xC3, (uint8_t)(dp(0xC3) + 1));
      set_dp(0x8A, 0x40);
    }
    set_dp(kStartGiven, 1);
    set_dp(kCountdown, 2);
  } else {
    if (lda(dp(kStartGiven))) return native_rts();
    if ((count & 0x0F) == 0) store(0x2142, 1);
  }
  const uint8_t left = dp(kCountdown);
  // The tile follows the countdown: $10 and up gives $E1, 8 to $0F gives $E2, below 8 gives $E3; a
  // countdown of $0C draws $E2.
  const uint8_t t = left >= 0x10 ? 0xE1 : left >= 8 ? 0xE2 : 0xE3;
  for (int m = 7; m >= 0; m--) {
    r.Y = (uint8_t)m;
    if (ry(0x025E)) continue;
    const uint8_t d = (uint8_t)(ry(0x0936) - dp(0x9A));
    // A marker whose distance from DP $9A has wrapped to $F0 or more is flagged in $025E+m and
    // never drawn again.
    if (d >= 0xF0) {
      native_write8(abs_y(0x025E), 1);
      continue;
    }
    // Two 4-byte sprite entries per marker: the second is 8 lines lower, with tile bit 4 set.
    const uint16_t e = (uint16_t)(0x17A0 + 8 * m);
    const uint8_t line = native_read8(kMarkerLines + m);
    wab(e, d);
    wab((uint16_t)(e + 1), line);
    wab((uint16_t)(e + 2), t);
    wab((uint16_t)(e + 3), 0x3F);
    wab((uint16_t)(e + 4), d);
    wab((uint16_t)(e + 5), (uint8_t)(line + 8));
    wab((uint16_t)(e + 6), (uint8_t)(t | 0x10));
    wab((uint16_t)(e + 7), 0x3F);
    wab((uint16_t)(0x1820 + 104 + 2 * m), 0);
  }
  set_y(0xFF);
  if (lda(dp(0x54))) set_dp(kCountdown, 0xB5);
  return native_rts();
}

// Player rider. Only state 2 runs control, speed and movement; other states, and any frame with a
// slow wait, pin the rider. The frame is chosen after drawing: from the rest table by state, a
// pose while waiting, otherwise the phase of the frame counter.
uint32_t native_81_C483_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t state = ab(kWarmupState);
  if (state == 2) {
    store(kRiderActive, 1);
    store(kControls, 0x80);
    set_x(0);
    jsl81(kRetC483Control, native_80_AC04);
    set_x(0);
    jsl81(kRetC483Speed, native_80_BCEF);
    jsr(kRetC483Move, native_81_C5B5);
  } else {
    pin_rider();
  }
  const uint8_t wait = ab(kSlowWait);
  if (wait) pin_rider();
  store(kDrawOrder, 0);
  set_x(0);
  jsl81(kRetC483Draw, native_80_CA89);
  set_y(0);
  jsr(kRetC483Clip, native_81_C5D7);
  if (state != 2) {
    store(kRiderFrame, native_read8(kRestFrames + state));
    return native_rts();
  }
  if (wait) {
    if (wait == 1) {
      store(kRiderFrame, 1);
    } else {
      // Example: wait 3 gives pose $12, written to DP $A8 and looked up in the pose table.
      const uint8_t pose = (uint8_t)((wait - 1) | 0x10);
      set_dp(0xA8, pose);
      store(kRiderFrame, native_read8(kPoseFrames + pose));
    }
    return native_rts();
  }
  const uint16_t frames = (uint16_t)(word(kWarmupFrames) + 1);
  store16(kWarmupFrames, frames);
  int phase = 0;
  while (phase < 8 && frames >= native_read16(kPhaseLimits + 2 * phase)) phase++;
  if (phase == 8) {
    set_speed(0, 5);
  } else {
    // Phase 0 alternates frames with bit 0 of DP $63.
    store(kRiderFrame, phase == 0 ? (uint8_t)(dp(0x63) & 1) : native_read8(kPhaseFrames + phase));
    set_speed(0x80, 0);
    if (ab(kScreenPage) < 2) {
      set_x(0);
      set_y(0);
      lda(ab(kScreenX));
      jsl81(kRetC483Trail, native_80_CD0A);
      const uint8_t flick = (uint8_t)(ab(kFlicker) + 1);
      wab(kFlicker, flick);
      // The flicker counter runs 1, 2, 3, where 3 resets it to 0, and the two entries get
      // different bytes on the first two counts.
      if (flick == 1) {
        wab(0x16C2, 0xF0);
        wab(0x16C6, 0xE0);
      } else if (flick == 2) {
        wab(0x16C1, 0xF0);
        wab(0x16C5, 0xF0);
      } else if (flick == 3) {
        wab(kFlicker, 0);
      }
      wab(0x16C3, 0x2F);
      wab(0x16C7, lda(0x2F));
    }
  }
  // The sound-port step runs on each moving frame of state 2, including phase 8.
  jsr(kRetC483Port, native_81_C608);
  (void)r;
  return native_rts();
}

uint32_t native_81_C5AA_body() {
  set_x(0);
  jsl81(kRetC5AASpeed, native_80_BCEF);
  jsl81(kRetC5AAStep, native_80_BD09);
  return native_rts();
}

// Screen x moves on by the speed with its carry into the page: $FE plus 4 gives $02 and page plus
// 1. The body x moves back by the speed with no borrow kept.
uint32_t native_81_C5B5_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t speed = ab(kSpeed);
  lda(ab(kScreenX));
  r.fc = 0;
  native_adc8(speed);
  wab(kScreenX, (uint8_t)r.A);
  if (r.fc) wab(kScreenPage, (uint8_t)(ab(kScreenPage) + 1));
  lda(ab(kBodyX));
  r.fc = 1;
  native_sbc8(speed);
  wab(kBodyX, (uint8_t)r.A);
  return native_rts();
}

// The step counts the five limit words the frame count has reached. Its doubled value indexes the
// step table, and the target's RTS returns into C483.
uint32_t native_81_C608_body() {
  const uint16_t frames = word(kWarmupFrames);
  uint8_t step = 0;
  while (step < 5 && frames >= native_read16(kPortLimits + 2 * step)) step++;
  const uint8_t index = (uint8_t)(step << 1);
  set_x(index);
  const uint32_t target = 0x810000 | native_read16(kPortSteps + index);
  if (native_jump(target)) return 1;
  native_note_unresolved_jump(kSiteC608, target);
  return native_rts();
}

uint32_t native_81_C64E_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t level = lda(ab(kPort2Level));
  // A level of 0 stays 0; only a nonzero level is lowered, by 4, before port 2 is sent.
  if (level) {
    r.fc = 1;
    native_sbc8(4);
    wab(kPort2Level, (uint8_t)r.A);
  }
  return native_apu_port2_send();
}
