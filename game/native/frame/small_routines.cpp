// Three stretches of the game's code that table routines share: the step of one colour component
// of a palette word toward its target (the two fades of bank $81), the restart of the receiver's
// frame count when the received value changes, and the bonus multiplication by repeated
// addition.
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "game/native/screens/screens.h"

namespace {
using namespace native_access;

void step_word(uint32_t word24, uint16_t mask, uint16_t target, uint16_t step) {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t w = native_read16(word24);
  const uint16_t c = (uint16_t)(w & mask);
  r.A = c;
  // CMP #target
  r.fc = c >= target;
  nz16((uint16_t)(c - target));
  if (c == target) return;
  r.A = w;
  if (c < target) {
    r.fc = 0;
    native_adc16(step);
  } else {
    r.fc = 1;
    native_sbc16(step);
  }
  native_write16(word24, r.A);
}
}  // namespace

void native_colour_step_toward(uint16_t mask, uint16_t target, uint16_t step) {
  const NativeRegisterFile& r = NativeRegs;
  step_word((db_addr(0x1C38) + r.X) & 0xFFFFFF, mask, target, step);
}

void native_colour_step_toward_table(uint16_t mask, uint16_t table, uint16_t step) {
  const NativeRegisterFile& r = NativeRegs;
  const uint16_t target = native_read16((db_addr(table) + r.X) & 0xFFFFFF);
  step_word((db_addr(0x1C00) + r.X) & 0xFFFFFF, mask, target, step);
}

uint32_t native_sat_value_changed() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.A);
  native_rep(0x20);
  r.A = 0;
  nz16(0);
  native_write16(0x7FFFFA, 0);
  native_sep(0x20);
  // The poll goes on with X = 1 as its read index.
  r.X = 1;
  nz8(1);
  lda_imm(native_pull8());
  return native_rts();
}

uint32_t native_scale_by_200s() {
  NativeRegisterFile& r = NativeRegs;
  r.Y = (uint8_t)(r.Y - 1);
  native_rep(0x20);
  const uint16_t distance = native_read16(db_addr(0x1569));
  r.A = distance;
  for (;;) {
    set_dpw(0x0C, r.A);
    r.Y = (uint8_t)(r.Y - 1);
    nz8((uint8_t)r.Y);
    if (r.fn) break;
    r.fc = 0;
    native_adc16(distance);
  }
  native_set_p(native_pull8());
  return native_rtl();
}
