// The race's clock, place, lap, score and number displays, and the stored clock, countdown and
// value readouts of the screens around the race. Each fills a tile record in WRAM (most of them
// the number block at $03CF) and hands it to a queue builder: $80:B2DE (one byte per tile, the
// attribute in DP $0F), its entries $80:B2DA (attribute $20) and $80:B2D6 (long), or the two-byte
// builder $80:B431; the rows reach VRAM in the next vertical blank.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// The return bytes of the game's calls into the builders (the JSR or JSL ending each routine's
// code, where the next routine's entry follows).
constexpr uint16_t kRetC5B0 = 0xC617, kRetC619 = 0xC620, kRetC623 = 0xC68B;
constexpr uint16_t kRetD7AB = 0xD819, kRetDDAE = 0xDDED, kRetCF9D = 0xD011, kRetFF0C = 0xFF4A, kRetFEFC = 0xFEFE;
constexpr uint16_t kRetB208Ramp = 0xB210, kRetB208Pace = 0xB223, kRetB208Score = 0xB226, kRetB208Show = 0xB229;
constexpr uint16_t kRetC6B4 = 0xC6F7, kRetC883Number = 0xC898, kRetC883Caption = 0xC8B3, kRetC8E1 = 0xC954;

// A two-row digit pair at $03CF + 1 + col (row 2 `width` bytes later).
void put_digit(uint8_t width, uint8_t col, uint8_t tile) {
  sta_abs((uint16_t)(0x03D0 + col), tile);
  sta_abs((uint16_t)(0x03D0 + width + col), (uint8_t)(tile | 0x10));
}
void put_pair(uint8_t width, uint8_t col, uint8_t upper, uint8_t lower) {
  sta_abs((uint16_t)(0x03D0 + col), upper);
  sta_abs((uint16_t)(0x03D0 + width + col), lower);
}
// DP $02-$04 = bank:src, DP $10 = width, DP $11 = rows: the pointer builder's inputs.
void pointer_block(uint16_t vram, uint8_t bank, uint16_t src, uint8_t width, uint8_t rows) {
  sta_dp16(0x00, vram);
  sta_dp16(0x02, src);
  sta_dp(0x04, bank);
  sta_dp(0x10, width);
  sta_dp(0x11, rows);
}
}  // namespace

// ---- the race clock and the stored clock ----

uint32_t native_80_C57E_body() {
  sta_dp16(0x00, 0x1897);
  lda_imm(dpb(0x84));
  if (!(NativeRegs.A & 0xFF)) {
    const uint8_t f = (uint8_t)(native_read8(db_addr(0x03B0)) + 1);
    native_write8(db_addr(0x03B0), f);
    nz8(f);
  }
  // Falls into the carry and redraw; its RTS returns to this routine's caller.
  return native_80_C58D();
}

uint32_t native_80_C5B0_body() {
  native_build_triple_tile_string(0x03AE, 0x03AF, 0x03B0, false);
  jsr(kRetC5B0, native_80_B2DE);
  return native_rts();
}

uint32_t native_80_C623_body() {
  native_build_triple_tile_string(0x083A, 0x083B, 0x083C, true);
  jsr(kRetC623, native_80_B2DA);
  return native_rts();
}

uint32_t native_80_C619_body() {
  push_set_db(0x80);
  jsr(kRetC619, native_80_C623);
  pull_db();
  return native_rtl();
}

// ---- countdown and two-digit values ----

uint32_t native_80_D7AB_body() {
  static constexpr uint8_t kLabel[5] = {0x2D, 0x22, 0x26, 0x0E, 0x46};
  sta_dp16(0x00, 0x184D);
  sta_dp16(0x02, 0x03CF);
  sta_abs(0x03CF, 0x27);
  for (uint8_t k = 0; k < 5; k++) put_digit(7, k, kLabel[k]);
  const Tens d = split_tens(dpb(0xB4));
  put_digit(7, 5, d.tens);
  put_digit(7, 6, d.ones);
  sta_dp(0x0F, 0x20);
  jsr(kRetD7AB, native_80_B2DE);
  return native_rts();
}

uint32_t native_80_DDAE_body() {
  sta_dp16(0x00, 0x18B9);
  sta_dp16(0x02, 0x03CF);
  sta_abs(0x03CF, 0x22);
  const Tens d = split_tens(dpb(0x10));
  if (d.tens)
    put_digit(2, 0, d.tens);
  else
    put_pair(2, 0, 0xFF, 0xFF);
  put_digit(2, 1, d.ones);
  jsr(kRetDDAE, native_80_B2DA);
  return native_rts();
}

// ---- the player's place ----

uint32_t native_80_CF8B_body() {
  if (!lda_abs(0x086E)) return native_rts();
  sta_dp16(0x00, 0x185A);
  sta_dp(0x0F, 0x20);
  // Falls into the block at the address just set.
  return native_80_CF9D();
}

uint32_t native_80_CF9D_body() {
  const uint8_t p2 = (uint8_t)(2 * (lda_abs(0x086E) - 1));
  NativeRegs.X = (uint8_t)(2 * p2);  // four suffix tiles per place
  const uint32_t suffix = db_addr((uint16_t)(0xCFE2 + NativeRegs.X));
  sta_abs(0x0CF8, 0x24);
  sta_abs(0x0CF9, (uint8_t)(0x60 + p2));
  sta_abs(0x0CFA, (uint8_t)(0x61 + p2));
  sta_abs(0x0CFB, native_read8(suffix));
  sta_abs(0x0CFC, native_read8(suffix + 1));
  sta_abs(0x0CFD, (uint8_t)(0x70 + p2));
  sta_abs(0x0CFE, (uint8_t)(0x71 + p2));
  sta_abs(0x0CFF, native_read8(suffix + 2));
  sta_abs(0x0D00, native_read8(suffix + 3));
  sta_dp16(0x02, 0x0CF8);
  jsr(kRetCF9D, native_80_B2DE);
  return native_rts();
}

// ---- the score ----

uint32_t native_80_FF0C_body() {
  NativeRegisterFile& r = NativeRegs;
  sta_abs(0x0CEB, 0x26);
  bool shown = false;
  for (r.X = 0; r.X < 6; r.X++) {
    uint8_t d = lda_abs((uint16_t)(0x0CE5 + r.X));
    // Zeros before the first nonzero digit are blank; the last digit always shows.
    if (d || r.X == 5) shown = true;
    if (!shown) d = 0xFF;
    sta_abs((uint16_t)(0x0CEC + r.X), d);
    sta_abs((uint16_t)(0x0CF2 + r.X), (uint8_t)(d | 0x10));
  }
  nz8((uint8_t)r.X);
  sta_dp16(0x02, 0x0CEB);
  jsr(kRetFF0C, native_80_B2DE);
  return native_rts();
}

uint32_t native_80_FF00_body() {
  sta_dp16(0x00, 0x1B38);
  sta_dp(0x0F, 0x20);
  return native_80_FF0C();
}

uint32_t native_80_FEFC_body() {
  jsr(kRetFEFC, native_80_FF0C);
  return native_rtl();
}

uint32_t native_80_B208_body() {
  sta_dp(0x7F, (uint8_t)(dpb(0x63) & 7));
  jsr(kRetB208Ramp, native_80_B194);
  lda_imm((uint8_t)(native_read8(db_addr(0x0CD7)) | native_read8(db_addr(0x1923))));
  if (NativeRegs.A & 0xFF) return native_rts();
  const uint8_t mode = dpb(0x76);
  NativeRegs.fc = mode >= 9;
  nz8((uint8_t)(mode - 9));
  if (mode >= 9) return native_rts();
  jsr(kRetB208Pace, native_80_FE93);
  jsr(kRetB208Score, native_80_FE68);
  jsr(kRetB208Show, native_80_FF00);
  return native_rts();
}

// ---- bank $81: lap glyph, blinking message, caption and half-step value ----

uint32_t native_81_CA37_body() {
  NativeRegisterFile& r = NativeRegs;
  r.X = native_read8(db_addr(0x0928));
  nz8((uint8_t)r.X);
  if (r.X == 5 && dpb(0x7D)) {
    pointer_block(0x1892, 0x81, 0xCA81, 4, 2);
    // A jump into the builder: its RTL returns to this routine's caller.
    return native_80_B431();
  }
  const uint8_t t = native_read8(0x81CA75 + (uint8_t)(r.X - 1));
  sta_abs(0x0CF8, 0x22);
  sta_abs(0x0CF9, t);
  sta_abs(0x0CFA, (uint8_t)(t + 1));
  sta_abs(0x0CFB, (uint8_t)(t + 0x10));
  sta_abs(0x0CFC, (uint8_t)(t + 0x11));
  sta_dp16(0x00, 0x1894);
  sta_dp16(0x02, 0x0CF8);
  sta_dp(0x0F, 0x24);
  return native_80_B2D6();
}

uint32_t native_81_C6B4_body() {
  uint16_t block;
  const uint16_t held = dpw(0x9C);
  if (held && held >= native_read16(db_addr(0x1985))) {
    // A held message shows only in the first two of every sixteen steps.
    if ((native_read8(db_addr(0x197F)) & 0x0F) >= 2) {
      native_sep(0x20);
      return native_rts();
    }
    block = 0xC688;
  } else {
    NativeRegs.X = (uint8_t)(dpb(0x63) >> 4 & 2);
    block = native_read16(0x81C6B0 + NativeRegs.X);
  }
  pointer_block(0x194B, 0x81, block, 10, 2);
  jsl(0x81, kRetC6B4, native_80_B431);
  native_sep(0x20);
  return native_rts();
}

uint32_t native_81_C883_body() {
  sta_dp16(0x00, 0x19F3);
  sta_dp16(0x02, 0x03CF);
  sta_dp(0x0F, 0x20);
  jsl(0x81, kRetC883Number, native_80_B2D6);
  pointer_block(0x19E7, 0x81, 0xC8B5, 11, 2);
  jsl(0x81, kRetC883Caption, native_80_B431);
  return native_rtl();
}

uint32_t native_81_C8E1_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t v = r.A;
  set_dpw(0x04, v);
  uint16_t w = (uint16_t)(v >> 1);
  uint8_t h = 0, t = 0;
  while (w >= 100) {
    w = (uint16_t)(w - 100);
    h++;
  }
  while (w >= 10) {
    w = (uint16_t)(w - 10);
    t++;
  }
  const uint8_t ones = (uint8_t)w, half = (uint8_t)((v & 1) * 5);
  native_sep(0x20);
  sta_abs(0x03CF, 0x27);
  put_digit(7, 0, h);
  put_digit(7, 1, t);
  put_pair(7, 2, 0xFF, 0xA6);
  put_digit(7, 3, ones);
  put_digit(7, 4, half);
  put_pair(7, 5, 0xFF, 0xA4);
  put_pair(7, 6, 0xFF, 0xA6);
  sta_dp16(0x02, 0x03CF);
  jsl(0x81, kRetC8E1, native_80_B2D6);
  native_sep(0x20);
  return native_rtl();
}
