// The modes' short set-up steps (forced blank, the two scroll channels, background maps and
// character bases, the first blocks of the race and of mode $0A), the view advance, the
// scroll-table offsets from rider 0's height and the scaled product of the scroll tables.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

// The block's two addresses for the tile-block queue: VRAM word address and descriptor.
void block_at(uint16_t vram, uint16_t descriptor) {
  set_dpw(0x00, vram);
  set_dpw(0x02, descriptor);
}

// One HDMA channel on a horizontal scroll register: indirect, one register written twice.
void scroll_channel(uint16_t regs, uint8_t bbus, uint16_t table) {
  wab(regs, lda(0x42));
  wab((uint16_t)(regs + 1), lda(bbus));
  wab((uint16_t)(regs + 2), lda((uint8_t)table));
  wab((uint16_t)(regs + 3), lda((uint8_t)(table >> 8)));
  wab((uint16_t)(regs + 4), lda(0x82));
  wab((uint16_t)(regs + 7), lda(0x00));
}
}  // namespace

uint32_t native_80_B2CD_body() {
  wab(0x2100, lda(0x80));
  wab(0x1903, 0x80);
  return native_rts();
}

uint32_t native_82_811D_body() {
  scroll_channel(0x4370, 0x0F, 0x815A);
  scroll_channel(0x4360, 0x0D, 0x8176);
  return native_rtl();
}

uint32_t native_80_8F9D_body() {
  jsl80(0x8FA0, native_82_811D);
  set_dpb(0x95, lda(1));
  return native_rts();
}

uint32_t native_80_8FF1_body() {
  wab(0x0928, lda(1));
  jsr(0x8FF8, native_80_A650);
  jsl80(0x8FFC, native_81_CA37);
  jsr(0x8FFF, native_80_A62E);
  wab(0x0928, 0);
  return native_rts();
}

uint32_t native_80_F25B_body() {
  wab(0x2105, lda(0x09));
  wab(0x2107, lda(0x01));
  return native_rts();
}

uint32_t native_80_D5D9_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t v = dpb(0x85);
  r.fc = v >> 1 & 1;
  lda((uint8_t)(v >> 2));
  wab(0x09C2, (uint8_t)r.A);
  wab(0x2107, lda(0x03));
  wab(0x1900, 0x03);
  wab(0x2108, lda(0x43));
  wab(0x210B, lda(0x55));
  wab(0x2109, lda(0x1A));
  wab(0x210C, lda(0x01));
  return native_rts();
}

uint32_t native_80_DD67_body() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(0x88, lda(0x10));
  native_rep(0x20);
  block_at(0x18B6, 0xDD98);
  native_sep(0x20);
  jsr(0xDD7B, native_80_B2DA);
  native_rep(0x20);
  block_at(0x0090, 0xDD9D);
  native_sep(0x20);
  set_dpb(0x0F, lda(0x08));
  jsr(0xDD90, native_80_B2DE);
  const uint8_t step = (uint8_t)(dpb(0x77) + 1);
  set_dpb(0x77, step);
  nz8(step);
  set_dpb(0x10, 0);
  // JMP $DDAE: the two digits' RTS ends this routine.
  if (native_jump(0x80DDAE)) return r.A & 0xFF;
  return native_rts();
}

uint32_t native_80_BD0D_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(dpb(0x9A));
  r.fc = 0;
  native_adc8(ab(0x0186));
  set_dpb(0x9A, (uint8_t)r.A);
  set_dpb(0x9C, (uint8_t)r.A);
  if (r.fc) {
    // Each 256-pixel step: the page flag flips and the position's high byte rises.
    set_dpb(0x90, lda((uint8_t)(dpb(0x90) ^ 1)));
    const uint8_t page = (uint8_t)(dpb(0x9D) + 1);
    set_dpb(0x9D, page);
    nz8(page);
  }
  return native_rts();
}

uint32_t native_80_BD09_body() {
  jsr(0xBD0B, native_80_BD0D);
  return native_rtl();
}

uint32_t native_80_F1D6_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  const uint16_t h = (uint16_t)(((1 - ab(0x0904)) & 0xFF) << 8 | ab(0x01B6));
  if (h >= 0x0130) {
    r.A = 0x0100;
    set_dpw(0x9E, 0x0100);
    set_dpw(0xA2, 0x0100);
    native_sep(0x20);
    set_dpb(0x9B, lda(0));
    return native_rtl();
  }
  const uint16_t d = (uint16_t)(h - 0x0130);
  const uint16_t first = (uint16_t)(d + 0x0100);
  set_dpw(0x9E, first);
  r.A = (uint16_t)((d >> 1) + 0x8100);
  nz16(r.A);
  set_dpw(0xA2, r.A);
  native_sep(0x20);
  set_dpb(0x9B, lda((uint8_t)first));
  return native_rtl();
}

uint32_t native_80_B912_body() {
  NativeRegisterFile& r = NativeRegs;
  set_dpw(0x62, r.A);
  native_sep(0x20);
  jsr(0xB918, native_80_B9FA);
  native_rep(0x20);
  r.A = dpw(0x65);
  nz16(r.A);
  return native_rts();
}
