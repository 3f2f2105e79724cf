// The set-up steps of the title, rider-select, race, one-rider, text and end modes: display
// registers and their copies, the modes' timers and variables and the first tile blocks.
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kTitleBlocks[4] = {0x87ED, 0x879D, 0x884D, 0x888F};
constexpr uint16_t kWheelAngles = 0x8F64, kLineTables = 0xD782;

void word_at(uint16_t a, uint16_t v) { native_write16(db_addr(a), v); }
void timer(uint16_t frames) { set_dpw(0x88, frames); }
uint8_t minute() { return native_read8(0x7FFFFF); }

// A tile block through the pointer-source builder: VRAM word address, source in bank $80, size.
void pointer_block(uint16_t vram, uint16_t source, uint8_t tiles, uint8_t rows, uint16_t ret) {
  set_dpw(0x00, vram);
  set_dpw(0x02, source);
  set_dpb(0x04, 0x80);
  set_dpb(0x10, tiles);
  set_dpb(0x11, lda(rows));
  jsr(ret, native_80_B435);
}

// The line-table set through the window and HDMA reset (A = the set).
void line_tables(uint8_t set, uint16_t ret) {
  lda(set);
  jsl80(ret, native_81_A747);
}

void inc_abs(uint16_t a) {
  const uint8_t v = (uint8_t)(ab(a) + 1);
  wab(a, v);
  nz8(v);
}
void inc_dp(uint8_t off) {
  const uint8_t v = (uint8_t)(dpb(off) + 1);
  set_dpb(off, v);
  nz8(v);
}

// The two-row tile block of the one-byte builder at $03CF, attribute $20.
void text_block(uint16_t vram, uint16_t ret) {
  set_dpw(0x00, vram);
  set_dpw(0x02, 0x03CF);
  jsr(ret, native_80_B2DA);
}

// BG1 and BG2 maps, the main screen, both colour windows off and the two scroll channels; then
// BG3's map and the character bases.
void picture_screen(uint16_t ret_scroll, uint8_t bg3sc) {
  wab(0x2107, lda(0x01));
  wab(0x1900, 0x01);
  wab(0x2108, lda(0x09));
  wab(0x1905, lda(0x17));
  set_dpb(0x86, 0);
  set_dpb(0x87, 0);
  jsl80(ret_scroll, native_82_811D);
  wab(0x2109, lda(bg3sc));
  wab(0x210B, lda(0x44));
  wab(0x210C, lda(0x01));
}
}  // namespace

uint32_t native_80_8F69_body() {
  jsl80(0x8F6C, native_82_8E8E);
  for (int i = 0x1F; i >= 0; i--) wab((uint16_t)(0x0CD3 + i), 0);
  for (int i = 0x0B; i >= 0; i--) set_dpb((uint8_t)(0x7A + i), 0);
  set_x(0xFF);
  set_dpb(0x79, lda(1));
  set_dpb(0x7E, 1);
  return native_rts();
}

uint32_t native_80_86F8_body() {
  native_rep(0x20);
  timer(0x0384);
  native_sep(0x20);
  wab(0x2109, lda(0x19));
  wab(0x210C, lda(0x01));
  wab(0x1905, lda(0x17));
  set_dpb(0x90, lda(1));
  set_dpb(0x9A, lda(2));
  set_dpb(0x84, 2);
  sound(0x2D, 0x871F);
  sound(0x45, 0x8725);
  if (minute() < 4) pointer_block(0x06C5, kTitleBlocks[0], 24, 2, 0x8739);
  pointer_block(0x0726, kTitleBlocks[1], 20, 2, 0x8751);
  pointer_block(0x0573, kTitleBlocks[2], 11, 3, 0x8769);
  if (native_read8(0x81800C)) pointer_block(0x057B, kTitleBlocks[3], 2, 3, 0x8787);
  return native_rts();
}

uint32_t native_80_8F26_body() {
  wab(0x1E8B, 0);
  for (int i = 0; i < 5; i++) wab((uint16_t)(0x1554 + i), lda(ab((uint16_t)(kWheelAngles + i))));
  inc_dp(0x75);
  wab(0x1923, lda(1));
  wab(0x2107, 0x01);
  set_dpb(0x20, 0);
  set_dpb(0x24, 0);
  wab(0x198E, lda(0x50));
  jsr(0x8F47, native_80_89D7);
  native_rep(0x20);
  timer(0x0708);
  native_write16(0x7F4000, 0);
  native_sep(0x20);
  line_tables(0, 0x8F5E);
  return native_rts();
}

uint32_t native_80_91F4_body() {
  if (!lda(ab(0x0CD7))) jsr(0x91FB, native_80_A4DA);
  // Falls into the race data reset, whose RTS ends the step.
  return native_80_91FC();
}

uint32_t native_80_D656_body() {
  NativeRegisterFile& r = NativeRegs;
  jsl80(0xD659, native_82_899B);
  for (int i = 0x3F; i >= 0; i--) {
    wab((uint16_t)(0x09D3 + i), 0xFC);
    for (uint16_t row : {0x0A13, 0x0A53, 0x0A93}) wab((uint16_t)(row + i), 0);
    for (uint16_t row : {0x0B53, 0x0B93, 0x0BD3, 0x0C13, 0x0C53, 0x0C93}) wab((uint16_t)(row + i), 0x3B);
  }
  wab(0x0276, 0x34);
  wab(0x0279, 0x0A);
  wab(0x0278, 0x05);
  wab(0x0277, 0x74);
  wab(0x018E, 8);
  wab(0x0266, 9);
  wab(0x0196, 0x30);
  wab(0x01E6, 6);
  wab(0x019E, 1);
  wab(0x01DE, 1);
  wab(0x0958, 1);
  set_dpb(0x94, 2);
  wab(0x1905, lda(0x17));
  line_tables(minute() < 40 ? 3 : 1, 0xD6BE);
  set_x(0);
  wab(0x0CD5, lda(0xB0));
  wab(0x01B6, 0xB0);
  jsr(0xD6CE, native_80_CA98);
  wab(0x0CD5, lda(0xB8));
  wab(0x01B6, 0xB8);
  for (int i = 0; i < 21; i++) wab((uint16_t)(0x0D11 + i), ab((uint16_t)(kLineTables + i)));
  // HDMA channels 7, 6 and 5 on $210F, $2110 and $2108 (7 and 6 indirect), their tables just
  // copied to bank $00.
  const struct {
    uint16_t regs;
    uint8_t mode, bbus;
    uint16_t table;
  } channels[] = {{0x4370, 0x42, 0x0F, 0x0D11}, {0x4360, 0x42, 0x10, 0x0D18}, {0x4350, 0x40, 0x08, 0x0D1F}};
  for (const auto& c : channels) {
    wab(c.regs, c.mode);
    wab((uint16_t)(c.regs + 1), c.bbus);
    wab((uint16_t)(c.regs + 2), (uint8_t)c.table);
    wab((uint16_t)(c.regs + 3), (uint8_t)(c.table >> 8));
    wab((uint16_t)(c.regs + 4), 0x00);
    wab((uint16_t)(c.regs + 7), 0x00);
  }
  native_rep(0x20);
  set_dpw(0x9E, 0x0100);
  set_dpw(0xA2, 0x0100);
  timer(0x012C);
  for (uint16_t a : {0x1B00, 0x1B02, 0x1B04, 0x1B06, 0x1B20}) word_at(a, 0);
  r.A = 0x006E;
  word_at(0x1B22, r.A);
  native_sep(0x20);
  wab(0x1B40, lda(0x43));
  wab(0x1B41, 0x43);
  wab(0x190F, lda(0x9C));
  return native_rts();
}

uint32_t native_80_D79D_body() {
  inc_abs(0x1958);
  set_dpb(0xB4, lda(30));
  set_dpb(0xB5, lda(1));
  wab(0x1990, 0);
  // Falls into the countdown display, whose RTS ends the step.
  return native_80_D7AB();
}

uint32_t native_80_DD2B_body() {
  inc_abs(0x1E95);
  line_tables(minute() < 40 ? 3 : 2, 0xDD3E);
  set_dpb(0x3A, lda(0x20));
  return native_rts();
}

uint32_t native_80_89B4_body() {
  for (uint8_t off : {0x9E, 0x9F, 0xA2, 0xA3, 0x9B}) set_dpb(off, 0);
  native_push8(0x80);
  native_push16(0x89C1);
  native_81_AC0B();
  sound(0x03, 0x89C7);
  // Falls into the usual last step.
  return native_80_89C8();
}

uint32_t native_80_9D37_body() {
  picture_screen(0x9D4F, 0x2B);
  inc_abs(0x1923);
  inc_dp(0x75);
  native_rep(0x20);
  timer(0x0708);
  native_sep(0x20);
  wab(0x190D, lda(0xE3));
  return native_rts();
}

uint32_t native_80_B76A_body() {
  sound(0x02, 0xB76F);
  wab(0x1578, lda(0));
  wab(0x156B, 0);
  wab(0x0CE0, 0);
  native_rep(0x20);
  for (uint16_t a : {0x1567, 0x1569, 0x156D}) word_at(a, 0);
  timer(0x0708);
  native_sep(0x20);
  wab(0x1905, lda(0x15));
  wab(0x1905, lda(0x13));
  wab(0x2109, lda(0x1A));
  wab(0x210C, lda(0x02));
  return native_rts();
}

uint32_t native_80_B65B_body() {
  picture_screen(0xB677, 0x1A);
  // The single digit of the counter $1E95: one tile over two rows.
  const uint8_t count = ab(0x1E95);
  wab(0x03CF, 0x21);
  wab(0x03D0, count);
  wab(0x03D1, (uint8_t)(count | 0x10));
  text_block(0x1957, 0xB69A);
  const uint8_t h = ab(0x1E92), t = ab(0x1E93), o = ab(0x1E94);
  if (h | t | o) {
    const uint8_t ones = (uint8_t)(o % 10);
    const uint8_t tens_sum = (uint8_t)(t + o / 10);
    const uint8_t tens = (uint8_t)(tens_sum % 10);
    // The hundreds take the tens' carry and are not reduced.
    const uint8_t hundreds = (uint8_t)(h + tens_sum / 10);
    uint8_t row[4] = {hundreds, tens, ones, 0};
    uint8_t low[4] = {(uint8_t)(hundreds | 0x10), (uint8_t)(tens | 0x10), (uint8_t)(ones | 0x10), 0x10};
    if (!hundreds) {
      row[0] = low[0] = 0xFF;
      if (!tens) row[1] = low[1] = 0xFF;
    }
    wab(0x03CF, 0x24);
    for (int k = 0; k < 4; k++) {
      wab((uint16_t)(0x03D0 + k), row[k]);
      wab((uint16_t)(0x03D4 + k), low[k]);
    }
    text_block(0x19B3, 0xB70C);
  }
  wab(0x190D, lda(0x41));
  wab(0x2132, lda(0xE0));
  sound(0x03, 0xB72D);
  return native_rts();
}

uint32_t native_80_B5C3_body() {
  sound(0x02, 0xB5C8);
  for (uint16_t a = 0x1E92; a <= 0x1E95; a++) wab(a, 0);
  native_rep(0x20);
  timer(0x0708);
  word_at(0x1991, 0x0258);
  native_sep(0x20);
  wab(0x2109, lda(0x1A));
  wab(0x210C, lda(0x02));
  wab(0x1905, lda(0x06));
  // JMP to the usual last step.
  return native_80_89C8();
}
