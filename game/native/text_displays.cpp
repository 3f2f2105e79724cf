// The shared stretches of the game's text and number displays: the clock record, the count
// screen's tail, the lane bytes of a course sequence, the results list's reveal step, the tally
// head, the course-strip marker set-up and the results banner. Each runs the game's instructions
// of its stretch on the register file, with the return bytes of the game's own inner calls.
#include "game/native/displays.h"
#include "game/native/kernel.h"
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
