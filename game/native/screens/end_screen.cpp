// The end screen of a broadcast (game mode $0F) and the result-code page (game mode $16): the two
// set-up steps and the eleven states the per-frame handler picks through the table at $80:98C8.
// The set-up totals the four segment times; the states reveal the times row by row, then the
// score, the record banners and the press-A prompts, and wait for Start, which leads to the
// closing credits. The three-digit entry, its confirmation and the result-code page stay
// reachable through the state table although no routine of the game selects them.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"
#include "port/game_hooks.h"

using namespace display_ops;

namespace {
// Work RAM of the end screen.
constexpr uint16_t kState = 0x0450, kIndex = 0x044F, kNextState = 0x0451, kTimer = 0x0088;
constexpr uint16_t kSegmentTimes = 0x083D, kTimeSum = 0x084D, kTotal = 0x0849;
constexpr uint16_t kNewBest = 0x085C, kNewHigh = 0x085D, kTimeDraw = 0x03AE, kScore = 0x0CE5;
constexpr uint16_t kEntryRecord = 0x156F, kEntryDigits = 0x1570, kFade = 0x1923;
constexpr uint8_t kBg2VofsDp = 0xA2, kPadHighNewDp = 0x21, kPadLowNewDp = 0x26;
constexpr uint8_t kUp = 0x08, kDown = 0x04, kStart = 0x10, kButtonA = 0x80;

// ROM tables of the end screen: the time rows' VRAM addresses, the cursor steps by the Left/Right
// bits, the hundredths map and the Stadium's one-tile mark.
constexpr uint16_t kTimeRows = 0x993F, kCursorSteps = 0x9C10, kHundredths = 0xC470, kStadiumMark = 0x9CCF;

// The return bytes of the calls, each routine's in the order its code makes them.
constexpr uint16_t kRet97B9Best = 0x97DD, kRet97B9High = 0x97F3, kRet97B9Check = 0x985C;
constexpr uint16_t kRet98DEDraw = 0x9925, kRet98DESound = 0x992B;
constexpr uint16_t kRet9949Draw = 0x9966;
constexpr uint16_t kRet997EStrip = 0x9992, kRet997EShow = 0x99B0, kRet997EBest = 0x99CA, kRet997ESound = 0x99D0;
constexpr uint16_t kRet99F0Strip = 0x9A04, kRet99F0Sound = 0x9A1A, kRet99F0High = 0x9A3A;
constexpr uint16_t kRet9A43Strip = 0x9A57, kRet9A43Sound5 = 0x9A75, kRet9A43Sound = 0x9A88, kRet9A43Show = 0x9AB1;
constexpr uint16_t kRet9ABFSound = 0x9AD7, kRet9ABFStrip = 0x9AEF;
constexpr uint16_t kRet9B0DSound = 0x9B20, kRet9B0DText = 0x9BA3, kRet9B0DStrip = 0x9C0C;
constexpr uint16_t kRet9C14Sound = 0x9C3D, kRet9C14Strip = 0x9C53;
constexpr uint16_t kRet9C79Code = 0x9C7C, kRet9C79Time = 0x9C9C, kRet9C79Count = 0x9CB2, kRet9C79Rest = 0x9CB6,
                   kRet9C79Mark = 0x9CCB;
constexpr uint16_t kRet9D0EStrip = 0x9D22;

uint8_t dec_abs(uint16_t a) {
  const uint8_t v = (uint8_t)(native_read8(db_addr(a)) - 1);
  native_write8(db_addr(a), v);
  nz8(v);
  return v;
}
uint8_t inc_abs(uint16_t a) {
  const uint8_t v = (uint8_t)(native_read8(db_addr(a)) + 1);
  native_write8(db_addr(a), v);
  nz8(v);
  return v;
}
// DEC dp (the low byte of mode_timer and the like).
uint8_t dec_dp(uint8_t offset) {
  const uint8_t v = (uint8_t)(dpb(offset) - 1);
  set_dpb(offset, v);
  nz8(v);
  return v;
}
// STZ abs.
void stz_abs(uint16_t a) { native_write8(db_addr(a), 0); }

void sound(uint8_t command, uint16_t ret) {
  lda_imm(command);
  jsl(0x80, ret, native_82_862C);
}
// One of the prepared strips of 32 tile words by 2 rows in bank $7E shown at VRAM $0300.
void show_strip(uint16_t source, uint16_t ret) {
  sta_dp16(0x00, 0x0300);
  sta_dp16(0x02, source);
  sta_dp(0x04, 0x7E);
  sta_dp16(0x10, 0x0220);
  jsr(ret, native_80_B435);
}
// A drawing routine of bank $82 for the record at bank:pointer, at VRAM word address vram.
void draw(uint32_t (*routine)(), uint16_t vram, uint8_t bank, uint16_t pointer, uint16_t ret) {
  sta_dp16(0x00, vram);
  sta_dp16(0x18, pointer);
  sta_dp(0x1A, bank);
  jsl(0x80, ret, routine);
}
// The stored best time and the stored high score, as the set-up first draws them.
void draw_stored_best(uint16_t ret) { draw(native_82_8259, 0x09D3, 0x11, 0x572C, ret); }
void draw_stored_high(uint16_t ret) { draw(native_82_83A1, 0x0A15, 0x11, 0x5730, ret); }

bool a_pressed() { return (dpb(kPadLowNewDp) & kButtonA) != 0; }
}  // namespace

uint32_t native_80_97B9_body() {
  NativeRegisterFile& r = NativeRegs;
  sta_abs(0x2109, 0x19);
  sta_abs(0x210B, 0x44);
  sta_abs(0x210C, 0x01);
  native_rep(0x20);
  r.A = 0x09D3;
  set_dpw(0x00, 0x09D3);
  r.A = 0x572C;
  nz16(r.A);
  set_dpw(0x18, 0x572C);
  native_sep(0x20);
  sta_dp(0x1A, 0x11);
  jsl(0x80, kRet97B9Best, native_82_8259);
  native_rep(0x20);
  r.A = 0x0A15;
  set_dpw(0x00, 0x0A15);
  r.A = 0x5730;
  nz16(r.A);
  set_dpw(0x18, 0x5730);
  native_sep(0x20);
  sta_dp(0x1A, 0x11);
  jsl(0x80, kRet97B9High, native_82_83A1);

  // The four segment times to hundredths, added up as minutes, seconds and hundredths.
  stz_abs(kTimeSum);
  stz_abs(kTimeSum + 1);
  stz_abs(kTimeSum + 2);
  r.X = 0;
  nz8(0);
  do {
    const uint8_t x = (uint8_t)r.X;
    r.Y = native_read8(db_addr((uint16_t)(kSegmentTimes + 2 + x)));
    nz8((uint8_t)r.Y);
    const uint8_t h = lda_abs((uint16_t)(kHundredths + r.Y));
    native_write8(db_addr((uint16_t)(kSegmentTimes + 2 + x)), h);
    r.fc = 0;
    native_adc8(native_read8(db_addr(kTimeSum + 2)));
    native_write8(db_addr(kTimeSum + 2), (uint8_t)r.A);
    r.fc = (uint8_t)r.A >= 0x64;
    nz8((uint8_t)((uint8_t)r.A - 0x64));
    if (r.fc) {
      native_sbc8(0x64);
      native_write8(db_addr(kTimeSum + 2), (uint8_t)r.A);
      if (inc_abs(kTimeSum + 1) == 0) inc_abs(kTimeSum);
    }
    lda_abs((uint16_t)(kSegmentTimes + 1 + x));
    r.fc = 0;
    native_adc8(native_read8(db_addr(kTimeSum + 1)));
    native_write8(db_addr(kTimeSum + 1), (uint8_t)r.A);
    r.fc = (uint8_t)r.A >= 0x3C;
    nz8((uint8_t)((uint8_t)r.A - 0x3C));
    if (r.fc) {
      native_sbc8(0x3C);
      native_write8(db_addr(kTimeSum + 1), (uint8_t)r.A);
      inc_abs(kTimeSum);
    }
    lda_abs((uint16_t)(kSegmentTimes + x));
    r.fc = 0;
    native_adc8(native_read8(db_addr(kTimeSum)));
    native_write8(db_addr(kTimeSum), (uint8_t)r.A);
    for (uint16_t k = 0; k < 3; k++) sta_abs((uint16_t)(kTotal + k), lda_abs((uint16_t)(kTimeSum + k)));
    r.X = (uint8_t)(x + 3);
    r.fc = (uint8_t)r.X >= 0x0C;
    nz8((uint8_t)((uint8_t)r.X - 0x0C));
  } while (!r.fc);
  jsl(0x80, kRet97B9Check, native_82_8F6F);

  sta_abs(0x1905, 0x17);
  inc_abs(kFade);
  inc_abs(0x0075);
  stz_abs(kState);
  stz_abs(kIndex);
  sta_dp(0x88, 0x20);
  sta_dp(kBg2VofsDp, 0xD8);
  stz_abs(0x190D);
  return native_rts();
}

uint32_t native_80_9C58_body() {
  sta_abs(kState, 8);
  sta_abs(0x1905, 2);
  sta_abs(0x1906, 2);
  sta_abs(0x2105, 0x25);
  sta_dp(0x79, 1);
  sta_dp(0x75, 1);
  set_dpb(0x77, 0);
  sta_dp(kBg2VofsDp, 8);
  return native_rts();
}

// State 0: one time row every 32 frames, the five times in turn.
uint32_t native_80_98DE_body() {
  NativeRegisterFile& r = NativeRegs;
  if (dec_dp(0x88)) return native_rts();
  sta_dp(0x88, 0x20);
  const uint8_t i = lda_abs(kIndex);
  r.X = (uint8_t)(3 * i);
  for (uint16_t k = 0; k < 3; k++)
    sta_abs((uint16_t)(kTimeDraw + k), native_read8(db_addr((uint16_t)(kSegmentTimes + 3 * i + k))));
  const uint16_t vram = native_read16(0x800000 | (uint16_t)(kTimeRows + 2 * i));
  draw(native_82_8259, vram, 0x00, kTimeDraw, kRet98DEDraw);
  sound(0x42, kRet98DESound);
  if (inc_abs(kIndex) != 5) return native_rts();
  if (lda_abs(kNewBest)) {
    sta_abs(kState, 2);
  } else {
    sta_abs(kState, 4);
    sta_abs(kNextState, 1);
  }
  return native_rts();
}

// State 1: the score.
uint32_t native_80_9949_body() {
  if (dec_dp(0x88)) return native_rts();
  draw(native_82_83A1, 0x0975, 0x00, kScore, kRet9949Draw);
  sta_dp(0x88, 0x20);
  if (lda_abs(kNewHigh)) {
    sta_abs(kState, 3);
  } else {
    sta_abs(kState, 4);
    sta_abs(kNextState, 5);
  }
  return native_rts();
}

namespace {
// The pause of states 2, 3 and 4: the state's strip on the frame the timer runs out; gives true
// once the timer is 0 (that frame too), when the state waits for A.
bool strip_after_pause(uint16_t strip, uint16_t ret) {
  if (dpb(0x88)) {
    if (dec_dp(0x88)) return false;
    show_strip(strip, ret);
  }
  return true;
}
}  // namespace

// State 2: the new best time's banner; A redraws the stored best time, which the record check
// has just replaced.
uint32_t native_80_997E_body() {
  if (!strip_after_pause(0x5800, kRet997EStrip) || !a_pressed()) return native_rts();
  sta_abs(kState, 1);
  sta_dp(0x88, 0x20);
  show_strip(0x5980, kRet997EShow);
  draw_stored_best(kRet997EBest);
  sound(0x43, kRet997ESound);
  return native_rts();
}

// State 3: the new high score's banner.
uint32_t native_80_99F0_body() {
  if (!strip_after_pause(0x5880, kRet99F0Strip) || !a_pressed()) return native_rts();
  sta_dp(0x88, 0x20);
  sound(0x43, kRet99F0Sound);
  sta_abs(kState, 10);
  draw_stored_high(kRet99F0High);
  return native_rts();
}

// State 4: the press-A prompt, followed by the state it was given (the score, or the closing
// message in place of the entry page).
uint32_t native_80_9A43_body() {
  if (!strip_after_pause(0x5900, kRet9A43Strip) || !a_pressed()) return native_rts();
  const uint8_t next = lda_abs(kNextState);
  if (next == 5) {
    sta_dp(0x88, 0x20);
    sound(0x43, kRet9A43Sound5);
    sta_abs(kState, 10);
    return native_rts();
  }
  sound(0x43, kRet9A43Sound);
  sta_abs(kState, lda_abs(kNextState));
  sta_dp(0x88, 0x20);
  show_strip(0x5980, kRet9A43Show);
  return native_rts();
}

// State 5: BG2 slides up two lines a frame to the entry page.
uint32_t native_80_9ABF_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  uint16_t v = dpw(kBg2VofsDp);
  for (int k = 0; k < 2; k++) {
    v = (uint16_t)(v + 1);
    set_dpw(kBg2VofsDp, v);
  }
  r.A = v;
  r.fc = v >= 0x0140;
  nz16((uint16_t)(v - 0x0140));
  native_sep(0x20);
  if (!r.fc) return native_rts();
  sound(0x2D, kRet9ABFSound);
  sta_abs(kState, 6);
  show_strip(0x5A00, kRet9ABFStrip);
  stz_abs(kEntryDigits);
  stz_abs(kEntryDigits + 1);
  sta_abs(kEntryDigits + 2, 1);
  stz_abs(kEntryRecord);
  stz_abs(kIndex);
  return native_rts();
}

// State 6: the three-digit entry: Up and Down change the digit under the cursor, Left and Right
// move the cursor round, 000 is never left standing, Start asks for confirmation.
uint32_t native_80_9B0D_body() {
  NativeRegisterFile& r = NativeRegs;
  r.X = lda_abs(kIndex);
  r.Y = 1;
  const uint8_t high = dpb(kPadHighNewDp);
  if (high & (kUp | kDown)) {
    sound(0x33, kRet9B0DSound);
    const uint16_t at = (uint16_t)(kEntryDigits + r.X);
    if (high & kUp) {
      uint8_t d = (uint8_t)(native_read8(db_addr(at)) + 1);
      if (d == 10) d = 0;
      sta_abs(at, d);
    } else {
      r.Y = 9;
      uint8_t d = (uint8_t)(native_read8(db_addr(at)) - 1);
      if (d & 0x80) d = 9;
      sta_abs(at, d);
    }
  }
  if (high & 0x03) {
    r.X = high & 0x03;
    uint8_t i = (uint8_t)(lda_abs(kIndex) + native_read8(0x800000 | (uint16_t)(kCursorSteps + r.X)));
    if (i & 0x80)
      i = 2;
    else if (i >= 3)
      i = 0;
    sta_abs(kIndex, i);
  }
  if (!native_read8(db_addr(kEntryDigits)) && !native_read8(db_addr(kEntryDigits + 1)) &&
      !native_read8(db_addr(kEntryDigits + 2)))
    sta_abs(kEntryDigits + 2, (uint8_t)(r.X == 2 ? r.Y : 1));

  sta_abs(kEntryRecord, 0x23);
  for (uint16_t k = 0; k < 3; k++)
    sta_abs((uint16_t)(kEntryDigits + 3 + k), (uint8_t)(native_read8(db_addr((uint16_t)(kEntryDigits + k))) | 0x10));
  sta_dp(0x0F, 1);
  sta_dp16(0x00, 0x0B0F);
  sta_dp16(0x02, kEntryRecord);
  jsr(kRet9B0DText, native_80_B2DE);

  // The cursor: two arrow sprites above and below the digit, bobbing with the frame counter.
  const uint8_t x = (uint8_t)(lda_abs(kIndex) * 8 + 0x78);
  const uint8_t b = (uint8_t)((dpb(0x63) & 0x18) >> 3);
  sta_abs(0x1600, x);
  sta_abs(0x1601, (uint8_t)(0x8E + b));
  sta_abs(0x1602, 0xFE);
  sta_abs(0x1603, 0x21);
  sta_abs(0x1604, x);
  sta_abs(0x1605, (uint8_t)(0x78 - b));
  sta_abs(0x1606, 0xFE);
  sta_abs(0x1607, 0xA1);
  stz_abs(0x1820);
  stz_abs(0x1821);

  if (dpb(kPadHighNewDp) & kStart) {
    sta_abs(kState, 7);
    show_strip(0x5A80, kRet9B0DStrip);
  }
  return native_rts();
}

// State 7: A (or any low-byte button with B) confirms and starts the result-code page; B alone
// returns to the entry with the digits kept.
uint32_t native_80_9C14_body() {
  const uint8_t low = dpb(kPadLowNewDp);
  if (!((low | dpb(kPadHighNewDp)) & 0x80)) return native_rts();
  if (low) {
    dec_abs(kFade);
    sta_abs(kState, 8);
    sound(0x45, kRet9C14Sound);
    sta_dp(0x76, 0x16);
    set_dpb(0x75, 0);
    set_dpb(0x77, 0);
    return native_rts();
  }
  show_strip(0x5A00, kRet9C14Strip);
  sta_abs(kState, 6);
  return native_rts();
}

// State 8: the result code and the rest of its page, with the Stadium's mark.
uint32_t native_80_9C79_body() {
  jsl(0x80, kRet9C79Code, native_80_9FF3);
  inc_abs(kFade);
  sta_abs(kState, 9);
  draw(native_82_82EA, 0x0895, 0x11, 0x572C, kRet9C79Time);
  draw(native_82_8424, 0x08D6, 0x11, 0x5730, kRet9C79Count);
  jsl(0x80, kRet9C79Rest, native_82_846B);
  if (native_read8(0x81800C)) {
    sta_dp(0x0F, 0x18);
    sta_dp16(0x00, 0x092B);
    sta_dp16(0x02, kStadiumMark);
    jsr(kRet9C79Mark, native_80_B2DE);
  }
  return native_rts();
}

// State 9: Start leads to the closing credits, or without the Stadium into the receiver's BIOS;
// the port decides first.
uint32_t native_80_9CD1_body() {
  if (const int taken = native_end_screen_hook()) return (uint32_t)taken;
  if (!(dpb(kPadHighNewDp) & kStart)) return native_rts();
  if (!native_read8(0x81800C)) return native_bios_exit(0x809CFE);
  sta_dp(0x76, 0x12);
  set_dpb(0x75, 0);
  set_dpb(0x77, 0);
  dec_abs(kFade);
  return native_rts();
}

// State 10: the closing message after a pause, then the wait for Start.
uint32_t native_80_9D0E_body() {
  if (dec_dp(0x88)) return native_rts();
  show_strip(0x5B00, kRet9D0EStrip);
  sta_abs(kState, 9);
  return native_rts();
}
