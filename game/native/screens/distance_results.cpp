// The distance run's result sequence (game mode $14, result steps 1-7) and its pieces of bank
// $81: once the bike has stopped the rider strikes four poses, then 32 frames apart the distance,
// the distance with its factor, the grade bonus and the total appear with a chime; the records
// blink with a fanfare and the mode starts again after 180 frames or a button. A button during
// the figures draws the ones still missing at once (the skip check, run every frame by the
// mode's handler).
//
// Every call pushes the return bytes of the game's own call (its last byte), so that a callee
// and the bridges see the stack the game's code leaves.
#include "game/native/screens/distance_results.h"

#include <initializer_list>

#include "game/native/displays/displays.h"
#include "game/native/wram_map.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// Work RAM of the sequence: direct-page offsets and data-bank addresses (the bank $7E mirror).
constexpr uint8_t dp(uint32_t addr24) { return (uint8_t)wram::offset(addr24); }
constexpr uint16_t abs16(uint32_t addr24) { return (uint16_t)wram::offset(addr24); }
constexpr uint8_t kModeTimer = dp(wram::mode_timer), kModeTimerB = dp(wram::mode_timer_b);
constexpr uint8_t kResultTimer = dp(wram::result_timer), kResultStep = dp(wram::result_step);
constexpr uint8_t kBlinkIndex = dp(wram::result_blink_index), kBlinkTimer = dp(wram::result_blink_timer);
constexpr uint8_t kRecordFlags = dp(wram::record_flags), kGameMode = dp(wram::game_mode);
constexpr uint8_t kPadHighNew = dp(wram::pad1_high_new), kPadLowNew = dp(wram::pad1_low_new);
constexpr uint16_t kCurrentResult = abs16(wram::current_result), kBestResult = abs16(wram::best_result);
constexpr uint16_t kBestTotal = abs16(wram::best_total), kResultRider = abs16(wram::result_rider);
constexpr uint16_t kTotalShown = abs16(wram::result_total_shown), kSkipped = abs16(wram::result_skipped);
constexpr uint16_t kRiderFrame0 = abs16(wram::rider_frame), kDigitRecord = abs16(wram::digit_text_record);
constexpr uint16_t kOamKeep = abs16(wram::oam_keep);
// ROM data: the four poses of step 1 and the grade bonus of each grade.
constexpr uint16_t kPoses = 0xE92F;
constexpr uint32_t kGradeBonus = 0x80F155;
// The figures' VRAM word addresses.
constexpr uint16_t kVramBestResult = 0x1856, kVramBestTotal = 0x1897, kVramDistance = 0x1932;
constexpr uint16_t kVramFactor = 0x1970, kVramBonus = 0x19B3, kVramTotal = 0x19F3, kVramDistanceLabel = 0x1927;
// The distance label of bank $81: 2 rows of 8 tiles.
constexpr uint16_t kDistanceLabel = 0xC82F, kDistanceLabelSize = 0x0208;

// INC/DEC of a direct-page byte with its flags.
uint8_t step_dp(uint8_t offset, int delta) {
  const uint8_t v = (uint8_t)(dpb(offset) + delta);
  set_dpb(offset, v);
  nz8(v);
  return v;
}
// REP #$20; LDA #v (16 bits).
void lda16(uint16_t v) {
  native_rep(0x20);
  NativeRegs.A = v;
  nz16(v);
}
// CMP (16 bits) of A against an operand.
void cmp16(uint16_t operand) {
  NativeRegs.fc = NativeRegs.A >= operand;
  nz16((uint16_t)(NativeRegs.A - operand));
}
uint16_t word_abs(uint16_t a) { return native_read16(db_addr(a)); }
// LDX #0, then the riders drawn: JSR $80:CA98, or JSL $80:CA89 from bank $81.
void riders(uint16_t ret, bool long_call) {
  NativeRegs.X = 0;
  nz8(0);
  if (long_call)
    jsl(0x81, ret, native_80_CA89);
  else
    jsr(ret, native_80_CA98);
}
// The same, then rider_frame of slot 0 = $19, the pose of steps 2-7.
void riders_and_pose(uint16_t ret, bool long_call) {
  riders(ret, long_call);
  sta_abs(kRiderFrame0, 0x19);
}
// The total t: DP $0C-$0D = current_result x its factor ($81:CA20 by JSL from `bank`), plus the
// grade bonus; leaves the 16-bit accumulator holding t.
uint16_t total_into_0c(uint8_t bank, uint16_t ret) {
  jsl(bank, ret, native_81_CA20);
  native_rep(0x20);
  NativeRegs.X = native_read8(db_addr(kResultRider));
  nz8((uint8_t)NativeRegs.X);
  NativeRegs.A = native_read8((kGradeBonus + NativeRegs.X) & 0xFFFFFF);
  NativeRegs.fc = 0;
  native_adc16(dpw(0x0C));
  set_dpw(0x0C, NativeRegs.A);
  return NativeRegs.A;
}
// DP $0F-$10 = the attribute word.
void attribute(uint16_t word) {
  lda16(word);
  set_dpw(0x0F, word);
}
// A 16-bit value drawn through $81:C8E1 at `vram` (attribute already in DP $0F).
void draw_halves(uint16_t vram, uint16_t value, uint8_t bank, uint16_t ret) {
  lda16(vram);
  set_dpw(0x00, vram);
  lda16(value);
  jsl(bank, ret, native_81_C8E1);
}
// The record at $03CF queued at `vram` through $80:B2DE (attribute already in DP $0F).
void queue_record(uint16_t vram, uint16_t ret) {
  lda16(vram);
  set_dpw(0x00, vram);
  lda16(kDigitRecord);
  set_dpw(0x02, kDigitRecord);
  native_sep(0x20);
  jsr(ret, native_80_B2DE);
}
// A 16-bit value into the record's five digits ($80:F15F by JSR; it leaves M = 1).
void five_digits(uint16_t value, uint16_t ret) {
  lda16(value);
  jsr(ret, native_80_F15F);
}
}  // namespace

// ---- step 1: the poses ----

uint32_t native_80_E8E5_body() {
  riders(0xE8E9, false);
  if (step_dp(kBlinkTimer, -1) == 0) {
    const uint8_t index = step_dp(kBlinkIndex, 1);
    NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | index);
    NativeRegs.fc = index >= 4;
    nz8((uint8_t)(index - 4));
    if (index == 4) {
      // The last pose holds while the figures come.
      sta_dp(kBlinkIndex, 3);
      step_dp(kResultStep, 1);
      lda16(0x0080);
      set_dpw(kModeTimer, 0x0080);
      lda16(0x0020);
      set_dpw(kModeTimerB, 0x0020);
      set_dpw(kResultTimer, 0x0020);
      const uint16_t t = total_into_0c(0x80, 0xE90D);
      native_write16(db_addr(kTotalShown), t);
      native_sep(0x20);
    }
    sta_dp(kBlinkTimer, 8);
  }
  NativeRegs.X = dpb(kBlinkIndex);
  nz8((uint8_t)NativeRegs.X);
  sta_abs(kRiderFrame0, native_read8(db_addr((uint16_t)(kPoses + NativeRegs.X))));
  return native_rts();
}

// ---- steps 2 to 5: a figure every 32 frames ----

uint32_t native_80_E933_body() {
  jsl(0x80, 0xE936, native_81_C7E0);
  return native_rts();
}

uint32_t native_80_E93C_body() {
  // The frame the wait ends falls into the factor figure, whose RTS ends the step.
  if (native_tally_step_head(0xE940)) return native_80_E956();
  return native_rts();
}

uint32_t native_80_E998_body() {
  if (native_tally_step_head(0xE99C)) return native_80_E9B2();
  return native_rts();
}

uint32_t native_80_E9FC_body() {
  jsl(0x80, 0xE9FF, native_81_C84F);
  return native_rts();
}

uint32_t native_81_C7E0_body() {
  riders_and_pose(0xC7E5, true);
  if (step_dp(kResultTimer, -1)) return native_rtl();
  return native_81_C7EF();
}

uint32_t native_81_C7EF_body() {
  lda_imm(0x42);
  jsl(0x81, 0xC7F4, native_82_862C);
  step_dp(kResultStep, 1);
  sta_dp(kResultTimer, 0x20);
  attribute(0x0020);
  draw_halves(kVramDistance, word_abs(kCurrentResult), 0x81, 0xC80D);
  lda16(kVramDistanceLabel);
  set_dpw(0x00, kVramDistanceLabel);
  lda16(kDistanceLabel);
  set_dpw(0x02, kDistanceLabel);
  lda16(kDistanceLabelSize);
  set_dpw(0x10, kDistanceLabelSize);
  native_sep(0x20);
  sta_dp(0x04, 0x81);
  jsl(0x81, 0xC828, native_80_B431);
  return native_rtl();
}

uint32_t native_81_C84F_body() {
  riders_and_pose(0xC854, true);
  if (step_dp(kResultTimer, -1)) return native_rtl();
  lda_imm(0x42);
  jsl(0x81, 0xC863, native_82_862C);
  step_dp(kResultStep, 1);
  sta_dp(kResultTimer, 0x20);
  total_into_0c(0x81, 0xC86D);
  jsl(0x81, 0xC882, native_80_F15B);
  // Falls into the total's queueing, the entry $81:C883, whose RTL ends the step.
  return native_81_C883();
}

// ---- step 6: the record blink and the result board ----

uint32_t native_80_EA01_body() {
  const uint8_t timer = dpb(kModeTimer);
  nz8(timer);
  if (timer) {
    const uint8_t v = step_dp(kModeTimer, -1);
    const uint8_t skipped = native_read8(db_addr(kSkipped));
    nz8(skipped);
    if (skipped) {
      sta_dp(kModeTimerB, 0x24);
    } else {
      lda_imm(v);
      NativeRegs.fc = 0;  // the second LSR shifts out a clear bit
      sta_dp(kModeTimerB, (uint8_t)(((v & 0x10) >> 2) | 0x20));
    }
  } else {
    // The last frame: the distance becomes the best when it is at least the best.
    lda16(word_abs(kCurrentResult));
    cmp16(word_abs(kBestResult));
    if (NativeRegs.fc) native_write16(db_addr(kBestResult), NativeRegs.A);
    native_sep(0x20);
    sta_dp(kModeTimerB, 0x20);
    step_dp(kResultStep, 1);
  }
  riders_and_pose(0xEA35, false);
  // The board's RTS ends the step.
  return native_80_EA68();
}

uint32_t native_80_EA68_body() {
  set_dpb(kRecordFlags, 0);
  attribute(0x0020);
  draw_halves(kVramBestResult, word_abs(kBestResult), 0x80, 0xEA7C);

  // The best total: on the sequence's last frame the larger of the total and the stored best.
  attribute(0x0020);
  lda16(dpw(kModeTimer));
  uint16_t best_total;
  if (NativeRegs.A == 0) {
    total_into_0c(0x80, 0xEA8F);
    cmp16(word_abs(kBestTotal));
    if (!NativeRegs.fc) {
      NativeRegs.A = word_abs(kBestTotal);
      nz16(NativeRegs.A);
    }
    best_total = NativeRegs.A;
  } else {
    best_total = word_abs(kBestTotal);
  }
  draw_halves(kVramBestTotal, best_total, 0x80, 0xEAB5);

  // The distance, highlighted when it beats the best.
  lda16(word_abs(kBestResult));
  cmp16(word_abs(kCurrentResult));
  if (!NativeRegs.fc) {
    attribute(dpw(kModeTimerB));
    native_sep(0x20);
    step_dp(kRecordFlags, 1);
  } else {
    attribute(0x0020);
  }
  draw_halves(kVramDistance, word_abs(kCurrentResult), 0x80, 0xEADD);

  // The distance with its factor.
  five_digits(word_abs(kCurrentResult), 0xEAE5);
  jsl(0x80, 0xEAE9, native_81_C9A7);
  attribute(0x0020);
  queue_record(kVramFactor, 0xEAFF);

  // The grade bonus.
  native_rep(0x20);
  NativeRegs.X = native_read8(db_addr(kResultRider));
  nz8((uint8_t)NativeRegs.X);
  five_digits(native_read8((kGradeBonus + NativeRegs.X) & 0xFFFFFF), 0xEB10);
  attribute(0x0020);
  queue_record(kVramBonus, 0xEB2A);

  // The total, highlighted when it beats the best total.
  const uint16_t t = total_into_0c(0x80, 0xEB2E);
  lda16(word_abs(kBestTotal));
  cmp16(t);
  if (!NativeRegs.fc) {
    attribute(dpw(kModeTimerB));
    native_sep(0x20);
    step_dp(kRecordFlags, 1);
  } else {
    attribute(0x0020);
  }
  five_digits(dpw(0x0C), 0xEB4F);
  queue_record(kVramTotal, 0xEB60);

  // The fanfare on the first frame of step 6 when a record was found.
  const uint16_t first = native_read8(db_addr(kSkipped)) ? 0x003B : 0x007F;
  lda16(dpw(kModeTimer));
  cmp16(first);
  native_sep(0x20);
  if (!NativeRegs.fz) return native_rts();
  const uint8_t flags = dpb(kRecordFlags);
  nz8(flags);
  if (!flags) return native_rts();
  lda_imm(0x43);
  jsl(0x80, 0xEB81, native_82_862C);
  return native_rts();
}

// ---- step 7: the closing wait ----

uint32_t native_80_EA3E_body() {
  riders_and_pose(0xEA42, false);
  native_rep(0x20);
  const uint16_t count = (uint16_t)(dpw(kModeTimer) + 1);
  set_dpw(kModeTimer, count);
  NativeRegs.A = count;
  cmp16(0x00B4);
  native_sep(0x20);
  if (!NativeRegs.fz) {
    const uint8_t pressed = (uint8_t)(dpb(kPadHighNew) | dpb(kPadLowNew));
    lda_imm(pressed);
    if (!pressed) return native_rts();
  }
  // The mode's script starts again; its RTS ends the handler.
  sta_dp(kGameMode, 0x14);
  const uint8_t keep = (uint8_t)(native_read8(db_addr(kOamKeep)) + 1);
  native_write8(db_addr(kOamKeep), keep);
  nz8(keep);
  return native_80_8F17();
}

// ---- the skip check ----

uint32_t native_81_C956_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t pressed = (uint8_t)(dpb(kPadHighNew) | dpb(kPadLowNew));
  lda_imm(pressed);
  if (!pressed) return native_rtl();
  const uint8_t step = dpb(kResultStep);
  lda_imm(step);
  r.fc = step >= 2;
  nz8((uint8_t)(step - 2));
  if (r.fn) return native_rtl();
  r.fc = step >= 6;
  nz8((uint8_t)(step - 6));
  if (r.fc) return native_rtl();
  // The step picks where the chain of figures is entered: compares with 3, then with 5.
  r.fc = step >= 3;
  nz8((uint8_t)(step - 3));
  if (step > 3) {
    r.fc = step >= 5;
    nz8((uint8_t)(step - 5));
  }
  // The figures not yet drawn, each through its long entry, from the step's own on.
  if (step <= 2) jsl(0x81, 0xC977, native_81_C7EF);
  if (step <= 3) jsl(0x81, 0xC97B, native_80_E938);
  if (step <= 4) jsl(0x81, 0xC97F, native_80_E994);
  jsl(0x81, 0xC983, native_81_C883);
  native_sep(0x20);
  sta_dp(kResultStep, 5);
  sta_dp(kResultTimer, 2);
  sta_dp(kModeTimer, 0x3C);
  sta_abs(kSkipped, 1);
  return native_rtl();
}

// ---- the factor record and the factor ----

uint32_t native_81_C9A7_body() {
  NativeRegisterFile& r = NativeRegs;
  // Bytes 12 down to 7 move up three places: the second row makes room for the factor.
  r.X = 0x0C;
  do {
    const uint8_t v = native_read8(db_addr((uint16_t)(kDigitRecord + r.X)));
    lda_imm(v);
    native_write8((uint32_t)0x7E0000 + kDigitRecord + 3 + r.X, v);
    r.X = (uint8_t)(r.X - 1);
    r.fc = (uint8_t)r.X >= 7;
    nz8((uint8_t)(r.X - 7));
  } while (r.fc);
  jsr(0xC9B7, native_81_CA05);
  const uint8_t q = (uint8_t)r.Y;
  sta_abs((uint16_t)(kDigitRecord + 7), 0x4B);
  sta_abs((uint16_t)(kDigitRecord + 8), 0x4C);
  native_write8(db_addr((uint16_t)(kDigitRecord + 9)), q);
  sta_abs((uint16_t)(kDigitRecord + 16), 0x5B);
  sta_abs((uint16_t)(kDigitRecord + 17), 0x5C);
  lda_imm(q);
  r.fc = 0;
  native_adc8(0x10);
  native_write8(db_addr((uint16_t)(kDigitRecord + 18)), (uint8_t)r.A);
  sta_abs(kDigitRecord, 0x29);
  native_rep(0x20);
  const uint16_t distance = word_abs(kCurrentResult);
  r.A = distance;
  nz16(distance);
  native_sep(0x20);
  if (distance) return native_rtl();
  // No distance: blanks around a factor digit 0.
  for (uint16_t k : {6, 7, 8, 15, 16, 17}) sta_abs((uint16_t)(kDigitRecord + k), 0xFF);
  native_write8(db_addr((uint16_t)(kDigitRecord + 9)), 0);
  sta_abs((uint16_t)(kDigitRecord + 18), 0x10);
  return native_rtl();
}

uint32_t native_result_factor() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = word_abs(kCurrentResult);
  nz16(r.A);
  r.Y = 0;
  nz8(0);
  for (;;) {
    cmp16(0x00C8);
    if (!r.fc) break;
    native_sbc16(0x00C8);
    r.Y = (uint8_t)(r.Y + 1);
    nz8((uint8_t)r.Y);
  }
  r.fc = 1;
  nz8((uint8_t)r.Y);
  if (r.Y == 0) {
    r.Y = 1;
    nz8(1);
  }
  native_sep(0x20);
  return native_rts();
}

uint32_t native_81_CA05_body() { return native_result_factor(); }
