// The small services of bank $82 that the reset code and the main loop call: the joypad read
// ($82:8000), the reset set-up of work RAM and the picture processor ($82:805F) with the forced
// blank ($82:8180) and the fills by DMA ($82:818F video memory, $82:8232 work RAM), the sprite
// hide ($82:8782), the frame countdown timers ($82:86EB) and the digit-tile lookup ($82:84B2).
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

inline uint8_t lda8(uint32_t addr24) {
  const uint8_t v = native_read8(addr24);
  lda_imm(v);
  return v;
}
inline void lda16(uint16_t v) {
  NativeRegs.A = v;
  nz16(v);
}

// A JSL to a routine of the game's that this file does not own (return bytes pushed by the
// caller): through the routine table in the native engine, the runtime's dispatch otherwise.
void jsl_to(uint32_t target24, uint32_t (*routine)()) {
  if (EngineMode)
    routine();
  else
    native_call_long(target24, 3);
}

// One pad's variables: the low and high byte each held, newly pressed and previous.
struct PadVars {
  uint8_t low_held, low_new, low_prev, high_held, high_new, high_prev;
};
constexpr PadVars kPad1 = {0x24, 0x26, 0x2A, 0x20, 0x21, 0x28};
constexpr PadVars kPad2 = {0x25, 0x27, 0x2B, 0x22, 0x23, 0x29};

// held = the byte, new = held AND (held XOR previous); held stored, new stored, held kept as the
// next previous. Leaves A = new.
void pad_byte(uint8_t source_dp, uint8_t held_dp, uint8_t new_dp, uint8_t prev_dp) {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t held = dpb(source_dp);
  r.Y = held;
  const uint8_t fresh = (uint8_t)(held & (held ^ dpb(prev_dp)));
  set_dpb(held_dp, held);
  lda_imm(fresh);
  set_dpb(new_dp, fresh);
  set_dpb(prev_dp, held);
}

// A standard controller shows 0 in bits 0-3 of its low register; anything else reads as no
// buttons. Leaves Y = the high byte held, A = the high byte newly pressed.
void native_read_pad(uint16_t low_register, const PadVars& v) {
  set_dpb(0x00, 0);
  set_dpb(0x01, 0);
  const uint8_t low = lda8(db_addr(low_register));
  if (!(low & 0x0F)) {
    set_dpb(0x00, low);
    set_dpb(0x01, lda8(db_addr((uint16_t)(low_register + 1))));
  }
  pad_byte(0x00, v.low_held, v.low_new, v.low_prev);
  pad_byte(0x01, v.high_held, v.high_new, v.high_prev);
}

}  // namespace

uint32_t native_82_8000_body() {
  NativeRegisterFile& r = NativeRegs;
  // The automatic read in progress (HVBJOY bit 0) leaves the registers half written.
  while (lda8(db_addr(0x4212)) & 0x01) {
  }
  native_read_pad(0x4218, kPad1);
  native_read_pad(0x421A, kPad2);
  r.fc = 0;
  return native_rtl();
}

uint32_t native_82_8180_body() {
  lda_imm(0x80);
  native_write8(db_addr(0x2100), 0x80);
  native_write8(db_addr(0x0816), 0x80);
  native_write8(db_addr(0x420C), 0);
  native_write8(db_addr(0x190F), 0);
  return native_rtl();
}

uint32_t native_82_8232_body() {
  NativeRegisterFile& r = NativeRegs;
  set_dpw(0x02, 0);
  native_write16(db_addr(0x4302), r.A);
  native_write8(db_addr(0x4304), (uint8_t)r.Y);
  // The multiplier's product (1 x 0) is the fill byte the DMA reads from MPYL.
  native_sep(0x20);
  lda_imm(0x01);
  native_write8(db_addr(0x211B), 0x01);
  native_write8(db_addr(0x211B), 0x00);
  lda8(dp_addr(0x02));
  native_write8(db_addr(0x211C), (uint8_t)r.A);
  native_rep(0x20);
  lda16(0x3480);
  native_write16(db_addr(0x4300), 0x3480);
  lda16(dpw(0x00));
  native_write16(db_addr(0x4305), r.A);
  r.Y = 0x01;
  nz8(1);
  native_write8(db_addr(0x420B), 0x01);
  return native_rtl();
}

uint32_t native_82_805F_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(0x82);
  native_push16(0x8062);
  native_82_8180();
  native_rep(0x20);
  // Work RAM but the stack area $7E:1E80-$1FFF and the broadcast clock's $7F:FFE0-$FFFF.
  static constexpr struct {
    uint16_t count, address;
    uint8_t bank;
    uint16_t ret;
  } kFills[3] = {{0xE000, 0x2000, 0x7E, 0x8072}, {0xFFE0, 0x0000, 0x7F, 0x8080}, {0x1E80, 0x0000, 0x00, 0x808E}};
  for (const auto& f : kFills) {
    lda16(f.count);
    set_dpw(0x00, f.count);
    lda16(f.address);
    r.Y = f.bank;
    nz8(f.bank);
    native_push8(0x82);
    native_push16(f.ret);
    native_82_8232();
  }
  native_rep(0x20);
  lda16(0x0002);
  native_write16(0x7F0000, 0x0002);
  native_push16(r.D);
  lda16(0x2100);
  r.D = 0x2100;
  nz16(r.D);
  native_sep(0x20);
  // The picture registers through D = $2100, in the game's order, with their shadows.
  static constexpr struct {
    uint8_t reg, value;
    uint16_t shadow;
  } kRegisters[] = {{0x01, 0x01, 0},      {0x05, 0x09, 0x1904}, {0x06, 0x00, 0}, {0x07, 0x01, 0x1900},
                    {0x08, 0x09, 0},      {0x0A, 0x00, 0},      {0x09, 0x19, 0}, {0x0B, 0x44, 0},
                    {0x0C, 0x01, 0},      {0x2C, 0x16, 0x1905}, {0x2D, 0x00, 0}, {0x2E, 0x00, 0},
                    {0x2F, 0x00, 0},      {0x23, 0x00, 0},      {0x24, 0x00, 0}, {0x25, 0x00, 0},
                    {0x30, 0x00, 0},      {0x31, 0x00, 0},      {0x32, 0xE0, 0}, {0x33, 0x00, 0}};
  for (const auto& g : kRegisters) {
    if (g.value) lda_imm(g.value);
    set_dpb(g.reg, g.value);
    if (g.shadow) native_write8(db_addr(g.shadow), g.value);
  }
  for (uint16_t a : {0x1907, 0x1908, 0x1909, 0x190A, 0x190B, 0x190C, 0x190D, 0x190F, 0x1910, 0x1911})
    native_write8(db_addr(a), 0);
  static constexpr uint8_t kWindowMasks[3] = {0x20, 0x40, 0x80};
  for (int k = 0; k < 3; k++) {
    lda_imm(kWindowMasks[k]);
    native_write8(db_addr((uint16_t)(0x1912 + k)), kWindowMasks[k]);
  }
  native_write8(db_addr(0x420C), 0);
  native_write8(db_addr(0x190F), 0);
  native_push8(0x82);
  native_push16(0x8118);
  jsl_to(0x82811D, native_82_811D);
  r.D = native_pull16();
  nz16(r.D);
  native_sep(0x20);
  return native_rtl();
}

uint32_t native_82_818F_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push16(r.D);
  lda_imm(0xFC);
  set_dpb(0x00, 0xFC);
  native_write8(db_addr(0x2115), 0);
  native_rep(0x20);
  lda16(0x4300);
  r.D = 0x4300;
  // Each pass: VMAIN, the VRAM address, the channel (fixed source $00:0000, one register), the
  // count, the start. The fill byte is the work-RAM byte at bank 0 address $0000.
  auto pass = [&](uint16_t vram, uint8_t b_reg, uint16_t count) {
    native_write16(db_addr(0x2116), vram);
    set_dpw(0x00, (uint16_t)(b_reg << 8 | 0x08));
    set_dpw(0x02, 0x0000);
    set_dpb(0x04, 0x00);
    set_dpw(0x05, count);
    native_write8(db_addr(0x420B), 0x01);
  };
  pass(0x0000, 0x18, 0x1000);
  native_write16(db_addr(0x0000), 0);
  native_write8(db_addr(0x2115), 0x80);
  pass(0x0000, 0x19, 0x1000);
  native_write8(db_addr(0x0000), 0xFF);
  native_write16(db_addr(0x2115), 0);
  pass(0x1800, 0x18, 0x0800);
  native_write16(db_addr(0x0000), 0);
  native_write8(db_addr(0x2115), 0x80);
  pass(0x1800, 0x19, 0x0800);
  r.Y = 1;
  native_sep(0x20);
  r.D = native_pull16();
  nz16(r.D);
  return native_rtl();
}

uint32_t native_82_8782_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda8(db_addr(0x1958))) return native_rtl();
  for (int k = 0; k < 128; k++) native_write8(db_addr((uint16_t)(0x1601 + 4 * k)), 0xF0);
  for (int k = 127; k >= 1; k--) native_write8(db_addr((uint16_t)(0x1820 + k)), 0);
  r.X = 0;
  lda_imm(0);
  return native_rtl();
}

uint32_t native_82_86EB_body() {
  NativeRegisterFile& r = NativeRegs;
  r.X = 0x16;
  const uint8_t divider = (uint8_t)(native_read8(dp_addr(0x38)) - 1);
  native_write8(dp_addr(0x38), divider);
  nz8(divider);
  if (divider & 0x80) {
    lda_imm(10);
    native_write8(dp_addr(0x38), 10);
    r.X = 0x29;
  }
  for (int x = r.X; x >= 0; x--) {
    r.X = (uint16_t)x;
    const uint16_t at = dp_addr((uint8_t)(0x39 + x));
    const uint8_t v = lda8(at);
    if (v) native_write8(at, (uint8_t)(v - 1));
  }
  r.X = 0xFF;
  nz8(0xFF);
  return native_rtl();
}

uint32_t native_82_84B2_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  lda8(0x8284BA + (r.A & 0xFF));
  r.X = native_pull8();
  nz8((uint8_t)r.X);
  return native_rtl();
}
