// The recovery after a fall (a per-rider state machine: the counter runs out, the rider moves to
// its lane, the counter runs back while the engine revs, the rider waits and is released) and
// the race countdown with its start lights, start signal and start-line sprites.
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRetDispatch = 0xBB3E, kRetDisplayOffset = 0xBB41;
constexpr uint16_t kStateLow = 0xBB1F, kStateHigh = 0xBB25, kRunOut = 0xBB30, kLanePositions = 0xBACF,
                   kRandomLanes = 0xF6AB;
constexpr uint16_t kRetRevUp = 0xBC2C, kRetRevDown = 0xBC38, kRetReleaseRandom = 0xBC9A;
constexpr uint16_t kRetStartSound = 0xC347, kRetStartExtra1 = 0xC350, kRetStartExtra2 = 0xC357;
constexpr uint16_t kRetBanner = 0xD227;

// The engine's rev phase: 0, 1, 3, 4 and round, the engine sound on reaching 3 and 0.
void rev_phase_advance() {
  uint8_t v = (uint8_t)(rx(0x091C) + 1);
  bool roar = false;
  if (v == 2) {
    v = 3;
    roar = true;
  } else if (v == 5) {
    v = 0;
    roar = true;
  }
  wx(0x091C, lda(v));
  if (roar) sound(0x23, v ? kRetRevUp : kRetRevDown);
}

}  // namespace

uint32_t native_80_BB3A_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(7);
  do {
    jsr(kRetDispatch, native_80_BB46);
    jsr(kRetDisplayOffset, native_80_BCA9);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

uint32_t native_80_BB46_body() {
  NativeRegisterFile& r = NativeRegs;
  set_y(rx(0x01D6));
  set_dpb(0x00, lda(ry(kStateLow)));
  set_dpb(0x01, lda(ry(kStateHigh)));
  // JMP ($0000): the state routine's RTS returns to this routine's caller.
  const uint32_t target = 0x800000u | native_read16(0x000000);
  if (native_jump(target)) return r.A & 0xFF;
  native_note_unresolved_jump(0x80BB53, target);
  return native_rts();
}

uint32_t native_80_BB56_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(rx(0x08C4)) && !lda(rx(0x01FE))) {
    wx(0x099E, lda(1));
    if (dpb(0x63) & 1) return native_rts();
    const uint8_t counter = (uint8_t)(rx(0x090C) + 1);
    wx(0x090C, counter);
    set_y(rx(0x0948));
    lda(rx(0x0196));
    r.fc = 0;
    native_adc8(ry(kRunOut));
    cmp8((uint8_t)r.A, counter);
    if (r.fc) return native_rts();
  }
  wx(0x01D6, (uint8_t)(rx(0x01D6) + 1));
  set_dpb((uint8_t)(0x45 + rider()), lda(8));
  return native_rts();
}

uint32_t native_80_BBCF_body() {
  NativeRegisterFile& r = NativeRegs;
  if (lda(rx(0x08C4))) {
    if (lda(dpb((uint8_t)(0x45 + rider())))) return native_rts();
    bool pressed = false;
    if (rider() == 0) {
      const uint8_t bits = lda((uint8_t)(ab(0x017E) & 0xC0));
      if (!bits)
        set_dpb(0x79, 0);
      else if (!dpb(0x79)) {
        set_dpb(0x79, bits);
        pressed = true;
      }
    }
    if (pressed) {
      // Each new press of the throttle takes one step off the counter.
      wx(0x090C, (uint8_t)(rx(0x090C) - 1));
      rev_phase_advance();
    } else {
      if (!(dpb(0x63) & 0x0F)) wx(0x090C, (uint8_t)(rx(0x090C) - 1));
      if (!(dpb(0x63) & 7)) rev_phase_advance();
    }
    lda((uint8_t)(rx(0x090C) - 8));
    cmp8((uint8_t)r.A, rx(0x0196));
    if (r.fc) return native_rts();
  }
  set_dpb((uint8_t)(0x56 + rider()), lda(3));
  wx(0x01D6, lda(4));
  wx(0x099E, lda(0));
  if (rider() == 7) {
    wab(0x092C, 0);
    wab(0x08C7, 0);
  }
  return native_rts();
}

uint32_t native_80_BC5B_body() {
  const uint8_t x = rider();
  if (lda(dpb((uint8_t)(0x3D + x)))) return native_rts();
  if (x) wx(0x01AE, lda(1));
  if (!rx(0x01C6) && !rx(0x01AE) && rx(0x01F6) == native_read8(abs_x(kLanePositions))) return native_rts();
  wx(0x01AE, lda(1));
  if (x) {
    lda(rx(0x01F6));
    cmp8((uint8_t)NativeRegs.A, 8);
    if (!NativeRegs.fc) return native_rts();
  }
  wx(0x01D6, lda(0));
  if (x && rx(0x019E) != 1) {
    wx(0x199E, lda(1));
    set_y((uint8_t)(random_byte(kRetReleaseRandom) & 3));
    NativeRegs.X = x;
    wx(0x19A6, lda(ry(kRandomLanes)));
  }
  return native_rts();
}

uint32_t native_80_C290_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t left = lda(dpb(0x3C));
  if (left != 1) {
    if (lda(dpb(0x92))) return native_rts();
    if (!(left & 0x0F)) wab(0x2142, lda(1));  // the start-light tick on the sound unit's port 2
    set_y(left >= 0x10 ? 0xE1 : left >= 8 ? 0xE2 : 0xE3);
    native_start_line_sprites();
    return native_rts();
  }
  if (!lda(dpb(0x92))) {
    set_dpb(0xC3, (uint8_t)(dpb(0xC3) + 1));
    set_dpb(0x8A, lda(0x40));
    sound(0x27, kRetStartSound);
    if (lda(ab(0x0CE0))) {
      sound(0x2D, kRetStartExtra1);
      sound(0x01, kRetStartExtra2);
    }
  }
  set_dpb(0x92, lda(1));
  set_dpb(0x3C, lda(2));
  (void)r;
  native_start_line_sprite_loop(0xE3);
  return native_rts();
}

uint32_t native_80_D21C_body() {
  wab(0x1540, 0);
  wab(0x1541, 0);
  wab(0x1542, 0);
  jsr(kRetBanner, native_80_9004);
  // Falls into the clearing of the four pop-up slots, whose RTL ends this call too.
  return native_80_D228();
}
