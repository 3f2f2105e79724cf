// The race results screen of game mode 4: its set-up (the course's best lap kept, the course,
// rider, place, best time, points and score drawn), the two redraws that add the place bonus and
// the value $156D to the score, the object state that counts the bonus into the score a hundred
// points at a time and then brings on the winner's figure, and the celebration object that
// launches small objects.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/objects/objects.h"
#include "native_routine_decls.h"
#include "port/roster.h"

using namespace display_ops;

namespace {
// The return bytes of the inner calls, each routine's in the order its code makes them.
constexpr uint16_t kRet924CScroll = 0x9270, kRet924CLabel = 0x9286, kRet924CPreset = 0x92A3, kRet924CSound = 0x92C9;
constexpr uint16_t kRet924CRecord = 0x9330, kRet924CNames = 0x9334, kRet924CCourse = 0x935E, kRet924CPlaces = 0x9361;
constexpr uint16_t kRet924CPlace1 = 0x9372, kRet924CBest = 0x937B, kRet924CPlace2 = 0x938E, kRet924CTimeOver = 0x939F;
constexpr uint16_t kRet924CPoints = 0x93A2, kRet924CDifference = 0x93A5, kRet924CDistance = 0x93A8;
constexpr uint16_t kRet924CValue = 0x93B0, kRet924CValueShow = 0x93BF, kRet924CScore = 0x93D3, kRet924CBonus = 0x9447;
constexpr uint16_t kRet9608Place = 0x961C, kRet9608TimeOver = 0x962D, kRet9608Bonus = 0x96AE;
constexpr uint16_t kRet96E0Value = 0x96E5, kRet96E0Show = 0x96F4, kRet96E0Again = 0x96FC;
constexpr uint16_t kRet9926Sound = 0x9941, kRet9926Bonus = 0x9978, kRet9926Add = 0x9985, kRet9926Score = 0x998D;
constexpr uint16_t kRet9926Find7 = 0x99C3, kRet9926FindWinner = 0x99E5;
constexpr uint16_t kRetB9DBSound = 0xB9F0, kRetB9DBTimer = 0xBA0C, kRetB9DBCreate = 0xBA1B, kRetB9DBX = 0xBA24,
                   kRetB9DBLaunch = 0xBA33, kRetB9DBY = 0xBA3A;

constexpr uint16_t kBonusTens = 0x944A, kBonusOnes = 0x9452, kBonusHundreds = 0x945A, kLabels = 0x92B8,
                   kTimeOver = 0x9462, kRecords = 0xA598;
constexpr uint16_t kPlace = 0x086E, kPosition = 0x085E, kRider = 0x154F, kRow = 0x03CF;

void sound(uint8_t command, uint8_t bank, uint16_t ret) {
  lda_imm(command);
  jsl(bank, ret, native_82_862C);
}
// The JSR of a text queue entry with DP $00 = vram and DP $02 = string.
void queue(uint32_t (*entry)(), uint16_t vram, uint16_t string, uint16_t ret) {
  sta_dp16(0x00, vram);
  sta_dp16(0x02, string);
  jsr(ret, entry);
}
// The race position block at vram with attribute attr, or the time-over text when the race
// ended by time.
void place_or_time_over(uint16_t block_vram, uint16_t text_vram, uint8_t attr, uint16_t ret_block,
                        uint16_t ret_text) {
  sta_dp(0x0F, attr);
  native_rep(0x20);
  const uint16_t position = native_read16(db_addr(kPosition));
  nz16(position);
  native_sep(0x20);
  if (position) {
    sta_dp16(0x00, block_vram);
    jsr(ret_block, native_80_CF9D);
  } else {
    queue(native_80_B2DE, text_vram, kTimeOver, ret_text);
  }
}
// The place bonus row at $03CF: tens (blank when 0), ones, 0, 0, 0 and the row below OR $10; for
// places past the table only the last 0 shows. Gives the digits that count (0 for a blank).
display_ops::Tens bonus_row(bool any_place) {
  const uint8_t p = (uint8_t)(lda_abs(kPlace) - 1);
  uint8_t tens = 0, ones = 0;
  uint8_t shown[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0};
  if (p < 7) {
    tens = native_read8(0x800000 | (uint16_t)(kBonusTens + p));
    ones = native_read8(0x800000 | (uint16_t)(kBonusOnes + p));
    shown[0] = tens ? tens : 0xFF;
    shown[1] = ones;
    shown[2] = shown[3] = 0;
  }
  (void)any_place;
  sta_abs(kRow, 0x25);
  for (uint8_t k = 0; k < 5; k++) {
    sta_abs((uint16_t)(kRow + 1 + k), shown[k]);
    sta_abs((uint16_t)(kRow + 6 + k), (uint8_t)(shown[k] | 0x10));
  }
  return {tens, ones};
}
// $156D as five digits and a trailing 0 in the row at $03CF (M = 0 on entry; leaves M = 1).
void format_value(uint16_t ret) {
  native_rep(0x20);
  NativeRegs.A = native_read16(db_addr(0x156D));
  nz16(NativeRegs.A);
  jsr(ret, native_80_F15F);
}
}  // namespace

uint32_t native_80_924C_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t course = dpb(0x7C);
  for (uint8_t k = 0; k < 3; k++)
    sta_abs((uint16_t)(0x083D + 3 * course + k), native_read8(db_addr((uint16_t)(0x083A + k))));
  sta_dp16(0x8A, 0x0708);
  if (!dpb(0x7D)) {
    sta_abs(0x1E0C, 0);
    jsl(0x80, kRet924CScroll, native_82_811D);
    queue(native_80_B2DA, 0x1893, (uint16_t)(kLabels + 5 * course), kRet924CLabel);
    sta_dp(0x88, 0x40);
    sta_abs(0x044F, 0);
    sta_dp(0xA6, 0xFC);
    sta_dp(0xA4, 4);
    lda_imm(0);
    native_push8(0x80);
    native_push16(kRet924CPreset);
    native_object_call(0x81A747, 3, native_81_A747);
    return native_rts();
  }
  sound(0x03, 0x80, kRet924CSound);
  sta_abs(0x2107, 1);
  sta_abs(0x1900, 1);
  sta_abs(0x2108, 9);
  sta_abs(0x210B, 0x44);
  sta_abs(0x1905, 6);
  sta_abs(0x190D, 0);
  sta_abs(0x1C00, 0);
  sta_abs(0x1C01, 0);
  sta_abs(0x1915, (uint8_t)(lda_abs(0x1915) + 1));
  sta_abs(0x1E0C, 1);

  // The rider's name record: 15 bytes a rider from the console's multiplier, in the second set
  // when the image's flag asks for it; a rider the port added has its own record.
  const uint8_t rider = lda_abs(kRider);
  sta_abs(0x4202, 15);
  sta_abs(0x4203, rider);
  const uint8_t flag = native_read8(0x81800C) != 0;
  native_rep(0x20);
  uint16_t record = (uint16_t)(native_read16(db_addr(0x4216)) + kRecords + (flag ? 0x4B : 0));
  native_sep(0x20);
  const uint32_t at = port_rider_data_address(flag, rider, record);
  native_push8(r.DB);
  r.DB = (uint8_t)(at >> 16);
  queue(native_80_B2DA, 0x1844, (uint16_t)at, kRet924CRecord);
  r.DB = native_pull8();
  jsl(0x80, kRet924CNames, native_82_84EE);

  // The course number in big digits.
  sta_abs(kRow, 0x22);
  const uint8_t c2 = (uint8_t)(2 * course);
  sta_abs(0x03D0, (uint8_t)(c2 + 0x60));
  sta_abs(0x03D1, (uint8_t)(c2 + 0x61));
  sta_abs(0x03D2, (uint8_t)(c2 + 0x70));
  sta_abs(0x03D3, (uint8_t)(c2 + 0x71));
  queue(native_80_B2DA, 0x1854, kRow, kRet924CCourse);

  native_push16(kRet924CPlaces);
  native_object_call(0x80CF5D, 2, native_80_CF5D);
  native_rep(0x20);
  const bool placed = native_read16(db_addr(kPosition)) != 0;
  native_sep(0x20);
  if (placed) {
    sta_dp(0x0F, 0x20);
    sta_dp16(0x00, 0x1858);
    jsr(kRet924CPlace1, native_80_CF9D);
  }
  sta_dp16(0x00, 0x1915);
  jsr(kRet924CBest, native_80_C623);
  place_or_time_over(0x1A08, 0x1A04, 0x24, kRet924CPlace2, kRet924CTimeOver);

  jsr(kRet924CPoints, native_80_9471);
  jsr(kRet924CDifference, native_80_9567);
  jsr(kRet924CDistance, native_80_F07E);
  format_value(kRet924CValue);
  sta_dp(0x0F, 0x24);
  queue(native_80_B2DE, 0x1AB6, kRow, kRet924CValueShow);
  sta_dp16(0x02, 0x0CE5);
  sta_dp16(0x00, 0x1B16);
  sta_dp(0x0F, 0x20);
  r.Y = 5;
  jsl(0x80, kRet924CScore, native_82_83E2);

  const uint8_t p = (uint8_t)(lda_abs(kPlace) - 1);
  if (p < 7) {
    bonus_row(false);
    sta_dp(0xBA, native_read8(0x800000 | (uint16_t)(kBonusHundreds + p)));
    sta_dp(0x0F, 0x24);
    queue(native_80_B2DE, 0x1A17, kRow, kRet924CBonus);
  }
  return native_rts();
}

uint32_t native_80_9608_body() {
  native_sep(0x20);
  place_or_time_over(0x1A08, 0x1A04, 0x20, kRet9608Place, kRet9608TimeOver);
  const Tens d = bonus_row(true);
  sta_dp(0x0F, 0x20);
  queue(native_80_B2DE, 0x1A17, kRow, kRet9608Bonus);
  sta_abs(0x09AD, d.tens);
  sta_abs(0x09AE, d.ones);
  return native_results_banner();
}

uint32_t native_80_96E0_body() {
  format_value(kRet96E0Value);
  sta_dp(0x0F, 0x20);
  queue(native_80_B2DE, 0x1AB6, kRow, kRet96E0Show);
  format_value(kRet96E0Again);
  // The four lower digits as numbers: a leading blank counts 0.
  for (uint8_t k = 0; k < 4; k++) {
    const uint8_t d = lda_abs((uint16_t)(0x03D1 + k));
    sta_abs((uint16_t)(0x09AD + k), d == 0xFF ? 0 : d);
  }
  return native_results_banner();
}

uint32_t native_81_9926_body() {
  using namespace object_fields;
  NativeRegisterFile& r = NativeRegs;
  if (dpb(0x88)) {
    set_dpb(0x88, (uint8_t)(dpb(0x88) - 1));
    return native_rts();
  }
  const uint8_t left = dpb(0xBA);
  if (left) {
    set_dpb(0xBA, (uint8_t)(left - 1));
    sound(0x44, 0x81, kRet9926Sound);
    // The remaining bonus over the row left from the bonus display (header and two zeros kept).
    const Tens d = split_tens((uint8_t)(left - 1));
    uint8_t shown[4] = {0xFF, d.tens ? d.tens : (uint8_t)0xFF, d.ones, 0};
    if (left - 1 == 0) shown[2] = shown[3] = 0xFF;
    for (uint8_t k = 0; k < 3 + (left - 1 == 0); k++) {
      sta_abs((uint16_t)(0x03D0 + k), shown[k]);
      sta_abs((uint16_t)(0x03D5 + k), (uint8_t)(shown[k] | 0x10));
    }
    sta_dp(0x0F, 0x28);
    queue(native_80_B2DE, 0x1CB6, kRow, kRet9926Bonus);
    sta_dp(0x88, 4);
    sta_abs(0x09AF, 1);
    jsl(0x81, kRet9926Add, native_80_FE64);
    set_dpb(0x00, (uint8_t)(dpb(0x00) - 1));
    sta_dp16(0x02, 0x0CE5);
    sta_dp(0x0F, 0x28);
    jsl(0x81, kRet9926Score, native_80_FEFC);
  } else {
    uint8_t w = 0x7F;
    for (int k = 7; k >= 0; k--)
      if (native_read8(db_addr((uint16_t)(kPlace + 2 * k))) == 1) {
        w = (uint8_t)k;
        break;
      }
    const uint8_t i = (uint8_t)(8 * lda_abs(kRider) + w);
    lda_imm(7);
    native_push8(0x81);
    native_push16(kRet9926Find7);
    native_object_call(0x819829, 3, native_81_9829);
    const uint8_t y7 = (uint8_t)r.Y;
    set_slot_b(kState, y7, 3);
    set_slot_b(kStateTimer, y7, 0x10);
    load_current();
    set_fld(kState, 5);
    lda_imm(native_read8(0x819A06 + i));
    native_push8(0x81);
    native_push16(kRet9926FindWinner);
    native_object_call(0x819829, 3, native_81_9829);
    const uint8_t yw = (uint8_t)r.Y;
    set_slot_b(kState, yw, 4);
    set_slot_b(kStateTimer, yw, 0xFF);
    set_slot_b(kWaitTimer, yw, 0xFF);
  }
  set_dpb(0x88, (uint8_t)(dpb(0x88) - 1));
  load_current();
  return native_rts();
}

uint32_t native_81_B9DB_body() {
  using namespace object_fields;
  NativeRegisterFile& r = NativeRegs;
  load_current();
  if (lda_abs(kPlace) >= 4) {
    if (fld(kLaunched)) return native_rts();
  } else if (!dpw(0x8A) && !fld(kLaunched)) {
    sound(0x2B, 0x81, kRetB9DBSound);
    load_current();
  }
  set_dpw(0x8A, (uint16_t)(dpw(0x8A) + 1));
  // Only in the even blocks of 256 frames, and when this object's timer has run out.
  if ((dpb(0x8B) & 1) || fld(kStateTimer)) return native_rts();
  set_fld(kLaunched, (uint8_t)(fld(kLaunched) + 1));
  native_push8(0x81);
  native_push16(kRetB9DBTimer);
  native_81_A304();
  load_current();
  set_fld(kStateTimer, (uint8_t)((r.A & 0x3F) + 0x20));
  r.Y = 9;
  native_push8(0x81);
  native_push16(kRetB9DBCreate);
  native_81_9788();
  if (r.fc) {
    load_current();
    return native_rts();
  }
  const uint8_t n = dpb(0x0E);
  native_push8(0x81);
  native_push16(kRetB9DBX);
  native_81_A304();
  set_slot_b(kPosX, n, (uint8_t)((r.A & 0x7F) + 0x40));
  set_slot_b(kPosY, n, 0xD0);
  sound(0x48, 0x81, kRetB9DBLaunch);
  native_push8(0x81);
  native_push16(kRetB9DBY);
  native_81_A304();
  set_slot_b(kSpeedY, n, (uint8_t)((r.A & 0x0F) + 0xB6));
  load_current();
  return native_rts();
}
