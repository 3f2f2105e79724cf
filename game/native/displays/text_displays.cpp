// The shared stretches of the game's text and number displays: the clock record, the count
// screen's tail, the lane bytes of a course sequence, the results list's reveal step, the tally
// head, the course-strip marker set-up and the results banner. Each runs the game's instructions
// of its stretch on the register file, with the return bytes of the game's own inner calls.
#include <initializer_list>

#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// LDA abs / STA abs with M = 0 (words through the data bank).
uint16_t lda16(uint16_t a) {
  const uint16_t v = native_read16(db_addr(a));
  NativeRegs.A = v;
  nz16(v);
  return v;
}
void sta16(uint16_t a, uint16_t v) {
  NativeRegs.A = v;
  native_write16(db_addr(a), v);
}
// A = v (16-bit) with its flags, as AND/ORA leave them.
void a16(uint16_t v) {
  NativeRegs.A = v;
  nz16(v);
}
// X = the doubled low byte of a word (ASL A; AND #$00FF; TAX with 8-bit index registers).
void tax_doubled(uint16_t word) {
  NativeRegisterFile& r = NativeRegs;
  r.fc = word >> 15;
  a16((uint16_t)((uint16_t)(word << 1) & 0x00FF));
  r.X = r.A & 0xFF;
  nz16(r.A);
}
}  // namespace

void native_build_triple_tile_string(uint16_t minutes, uint16_t seconds, uint16_t frames, bool add) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  a16(0x03CF);
  set_dpw(0x02, 0x03CF);
  // Hundredths of the frames, then their two digit tiles.
  r.X = native_read8(db_addr(frames));
  nz8((uint8_t)r.X);
  tax_doubled(lda16((uint16_t)(0xC470 + r.X)));
  sta16(0x03D5, lda16((uint16_t)(0xC4AC + r.X)));
  tax_doubled(lda16(seconds));
  sta16(0x03D2, lda16((uint16_t)(0xC4AC + r.X)));
  native_sep(0x20);
  sta_abs(0x03D0, lda_abs(minutes));
  sta_abs(0x03CF, 0x27);
  native_rep(0x20);
  a16((uint16_t)((lda16(0x03D0) & 0x00FF) | 0x4700));
  sta16(0x03D0, r.A);
  a16((uint16_t)(r.A | 0xFF10));
  sta16(0x03D7, r.A);
  a16((uint16_t)(lda16(0x03D2) | 0x1010));
  sta16(0x03D9, r.A);
  a16((uint16_t)((lda16(0x03D4) & 0xFF00) | 0x0048));
  sta16(0x03D4, r.A);
  a16((uint16_t)(r.A | 0x10FF));
  sta16(0x03DB, r.A);
  native_sep(0x20);
  lda_abs(0x03D6);
  if (add) {
    r.fc = 0;
    native_adc8(0x10);
  } else {
    lda_imm((uint8_t)(r.A | 0x10));
  }
  native_write8(db_addr(0x03DD), (uint8_t)r.A);
}

namespace {
// CMP/CPX/CPY: C when the register is at least the operand, N and Z from the difference.
void cmp8(uint8_t reg, uint8_t operand) {
  NativeRegs.fc = reg >= operand;
  nz8((uint8_t)(reg - operand));
}
// INC/DEC of a byte in the data bank or the direct page, with its flags.
uint8_t step_abs(uint16_t a, int delta) {
  const uint8_t v = (uint8_t)(native_read8(db_addr(a)) + delta);
  native_write8(db_addr(a), v);
  nz8(v);
  return v;
}
uint8_t step_dp(uint8_t offset, int delta) {
  const uint8_t v = (uint8_t)(dpb(offset) + delta);
  set_dpb(offset, v);
  nz8(v);
  return v;
}
// STA abs of A's low byte (no flags).
void sta_a(uint16_t a) { native_write8(db_addr(a), (uint8_t)NativeRegs.A); }
}  // namespace

uint32_t native_record_and_show_count() {
  NativeRegisterFile& r = NativeRegs;
  // The best count so far.
  cmp8(lda_abs(0x09C5), native_read8(db_addr(0x1E88)));
  if (r.fc) sta_a(0x1E88);
  const uint8_t shown = lda_abs(0x1E87);
  bool show = true;
  if (!(shown & 0x80)) {
    cmp8(shown, 10);
    show = !r.fc;
  }
  if (show) {
    sta_dp16(0x00, 0x1950);
    sta_dp16(0x02, 0xDF26);
    jsr(0xDE8C, native_80_B2DA);
    sta_dp16(0x00, 0x1956);
    sta_dp16(0x02, 0x03CF);
    sta_abs(0x03D0, 0x01);
    lda_imm(0x00);
    for (uint16_t a = 0x03D1; a <= 0x03D4; a++) sta_a(a);
    sta_abs(0x03D5, 0x11);
    lda_imm(0x10);
    for (uint16_t a = 0x03D6; a <= 0x03D9; a++) sta_a(a);
    cmp8(lda_abs(0x09C5), native_read8(db_addr(0x09C9)));
    if (!r.fz) {
      // A count other than the one shown: its two digits, the tens blank when 0 and the ones
      // too when the count is 0.
      lda_imm(0xFF);
      sta_a(0x03D0);
      sta_a(0x03D5);
      lda_abs(0x09C5);
      r.X = 0;
      nz8(0);
      for (;;) {
        cmp8((uint8_t)r.A, 10);
        if (!r.fc) break;
        r.fc = 1;
        native_sbc8(10);
        r.X = (uint8_t)(r.X + 1);
        nz8((uint8_t)r.X);
      }
      sta_a(0x03D2);
      lda_imm((uint8_t)(r.A | 0x10));
      sta_a(0x03D7);
      lda_imm((uint8_t)r.X);
      sta_a(0x03D1);
      lda_imm((uint8_t)(r.A | 0x10));
      sta_a(0x03D6);
      cmp8((uint8_t)r.X, 0);
      if (r.fz) {
        lda_imm(0xFF);
        sta_a(0x03D1);
        sta_a(0x03D6);
        cmp8(lda_abs(0x03D7), 0x10);
        if (r.fz) {
          lda_imm(0xFF);
          for (uint16_t a : {0x03D2, 0x03D3, 0x03D7, 0x03D8}) sta_a(a);
        }
      }
    }
    sta_abs(0x03CF, 0x25);
    jsr(0xDF19, native_80_B2DA);
  }
  // The next script step runs next frame.
  sta_dp16(0x88, 0x0180);
  step_dp(0x77, 1);
  return native_rts();
}

uint32_t native_results_reveal_step() {
  NativeRegisterFile& r = NativeRegs;
  auto end_mode = [&] {
    sta_dp(0x76, 0x02);
    set_dpb(0x75, 0);
    set_dpb(0x77, 0);
    step_abs(0x1923, -1);  // a fade-out begins
    step_dp(0x7D, 1);
    return native_rts();
  };
  auto last = [&] {
    lda_imm(0x43);
    jsl(0x80, 0x97A3, native_82_862C);
    return native_rts();
  };
  r.X = dpb(0x7C);
  nz8((uint8_t)r.X);
  native_rep(0x20);
  const uint16_t timer = (uint16_t)(dpw(0x8A) - 1);
  set_dpw(0x8A, timer);
  nz16(timer);
  native_sep(0x20);  // Z still from the 16-bit decrement
  if (r.fz) return end_mode();
  lda_imm(native_read8(0x81800E));
  if (r.A & 0xFF) {
    lda_imm((uint8_t)(dpb(0x21) & 0x10));  // Start newly pressed on controller 1
    if (r.A & 0xFF) return end_mode();
  }
  if (step_abs(0x0088, -1)) return native_rts();
  sta_abs(0x0088, 0x20);
  cmp8(lda_abs(0x044F), 10);
  if (r.fc) {
    jsr(0x973C, native_80_A457);
    return native_rts();
  }
  // Entry n of the list: X = 2n, Y = 3n.
  const uint8_t n = lda_abs(0x044F);
  r.fc = n >> 7;
  lda_imm((uint8_t)(n << 1));
  r.X = r.A & 0xFF;
  native_adc8(native_read8(db_addr(0x044F)));
  r.Y = r.A & 0xFF;
  nz8((uint8_t)r.Y);
  const uint32_t entry = db_addr(0x0819) + r.Y;
  lda_imm((uint8_t)(native_read8(entry) + 1));
  if (r.fz) {
    // An empty entry: the first ends the list at once, a later one ends it after this step.
    if (lda_abs(0x044F)) {
      sta_abs(0x044F, 0x09);
    } else {
      sta_abs(0x044F, 0x0A);
      sta_dp(0x88, 0x01);
      return native_rts();
    }
  } else {
    native_rep(0x20);
    r.A = native_read16(entry);
    nz16(r.A);
    native_write16(db_addr(0x03AE), r.A);
    native_sep(0x20);
    sta_abs(0x03B0, native_read8(entry + 2));
    lda_imm(0x42);
    jsl(0x80, 0x9770, native_82_862C);
    native_rep(0x20);
    r.A = native_read16(db_addr(0x97A5) + r.X);
    nz16(r.A);
    set_dpw(0x00, r.A);
    native_sep(0x20);
    jsr(0x977C, native_80_C58D);
  }
  step_abs(0x044F, 1);
  cmp8(lda_abs(0x044F), 10);
  if (r.fz) return last();
  return native_rts();
}

uint32_t native_results_banner() {
  jsr(0x96B3, native_80_FE68);
  lda_imm(0x43);
  jsl(0x80, 0x96B9, native_82_862C);
  sta_dp16(0x02, 0x0CE5);
  sta_dp16(0x00, 0x1B16);
  sta_dp(0x0F, 0x20);
  NativeRegs.Y = 5;
  nz8(5);
  jsl(0x80, 0x96D1, native_82_83E2);
  return native_rts();
}

uint32_t native_fill_lane_bytes(uint16_t lowtab, uint16_t hightab, uint16_t ret) {
  NativeRegisterFile& r = NativeRegs;
  r.X = native_read8(db_addr(0x027D));
  nz8((uint8_t)r.X);
  sta_dp(0x09, native_read8(db_addr(lowtab) + r.X));
  sta_dp(0x0A, native_read8(db_addr(hightab) + r.X));
  set_dpb(0x0E, 0);
  do {
    r.Y = dpb(0x0E);
    jsr(ret, native_80_F901);  // the lane buffer pointer DP $03-$04 for lane Y
    r.Y = native_read8(db_addr(0x09C3));
    const uint8_t v = native_read8(db_addr(dpw(0x09)) + r.Y);
    lda_imm(v);
    step_abs(0x09C3, 1);
    r.Y = dpb(0x0F);
    native_write8(db_addr(dpw(0x03)) + r.Y, v);
    set_dpb(0x10, v);
    if (step_dp(0x0E, 1) == 3) {
      // The third byte also fills its column of the second layer, an empty cell for 0.
      lda_imm(dpb(0x10) ? dpb(0x10) : 0x3B);
      for (uint16_t row = 0x0B53; row <= 0x0C93; row = (uint16_t)(row + 0x40)) native_write8(db_addr(row) + r.Y, (uint8_t)r.A);
    }
    cmp8(dpb(0x0E), 4);
  } while (!r.fz);
  return native_rts();
}

int native_tally_step_head(uint16_t ret) {
  NativeRegisterFile& r = NativeRegs;
  r.X = 0;
  nz8(0);
  jsr(ret, native_80_CA98);
  sta_abs(0x1961, 0x19);
  if (step_dp(0x8C, -1)) return 0;
  lda_imm(0x42);
  jsl(0x80, (uint16_t)(ret + 15), native_82_862C);
  step_dp(0xCD, 1);
  sta_dp(0x8C, 0x20);
  return 1;
}

void native_text_cursor_setup_dp(uint8_t dpindex, uint16_t postab, uint16_t tab1, uint16_t tab2) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  const uint16_t v = (uint16_t)(native_read16(db_addr(0x0266)) - dpw(0x10));
  const uint16_t vram = (uint16_t)(((v & 0x20) << 5) + (v & 0x1F) + native_read16(db_addr(postab) + r.X));
  r.A = vram;
  nz16(vram);
  set_dpw(0x00, vram);
  r.A = 0x0018;
  nz16(0x0018);
  set_dpw(0x02, 0x0018);
  native_sep(0x20);
  r.X = dpb(dpindex);
  nz8((uint8_t)r.X);
  sta_dp(0x18, 0x21);
  sta_dp(0x19, native_read8(db_addr(tab1) + r.X));
  sta_dp(0x1A, native_read8(db_addr(tab2) + r.X));
  sta_dp(0x0F, 0x08);
}

void native_text_cursor_setup(uint16_t tab1, uint16_t tab2) { native_text_cursor_setup_dp(0xB7, 0xA84F, tab1, tab2); }
