// The behaviours of the results screen's objects: the dispatchers of the ten types (and of one
// type of game mode 12's second list), the state routines that are not one of the shared
// patterns, the path flight of type 0 and the picture it paints into the background.
#include "game/native/frame/kernel.h"
#include "game/native/objects/objects.h"
#include "native_routine_decls.h"

using namespace native_access;
using namespace object_fields;

namespace {
// The return bytes of the random routine's JSL in the states written out here.
constexpr uint16_t kRetBAE0 = 0xBB05, kRetBB40 = 0xBB62, kRetBC7F = 0xBCA1, kRetBD57 = 0xBD79, kRetBE53Wait = 0xBE6E,
                   kRetBE8E = 0xBEB6, kRetBEF5 = 0xBF13;
// The path flight's calls (JSL) and the painter's call of the long queue entry.
constexpr uint16_t kRet984CMove = 0x9864, kRet984CPaint = 0x988F, kRet984CHeading = 0x9893, kRet9B5DQueue = 0x9B7C;

uint8_t table81(uint16_t table, uint8_t y) { return native_read8(0x810000 | (uint16_t)(table + y)); }

// State timer and frame shown from two tables by the phase.
void timer_and_frame(uint16_t delays, uint16_t frames, uint8_t phase) {
  NativeRegs.Y = phase;
  native_object_load_frame(delays, frames);
}

// The counted four-phase cycle: the phase steps under 3; a wrap to 0 uses up one repetition
// (or, with `counted` false, ends the state at once).
bool four_phase_ends(bool counted) {
  const uint8_t p = (uint8_t)((fld(kPhase) + 1) & 3);
  lda_imm(p);
  set_fld(kPhase, p);
  if (p) return false;
  if (!counted) return true;
  const uint8_t left = (uint8_t)(fld(kCount) - 1);
  set_fld(kCount, left);
  return left == 0;
}
}  // namespace

uint32_t native_object_dispatch(uint16_t table, uint16_t state_field, uint8_t slot, uint32_t site24) {
  const uint8_t state = slot_b(state_field, slot);
  lda_imm(state);
  if (native_jump_indexed(0x810000 | table, state, site24)) return 1;
  // No routine for the state: the caller's return bytes, as the state routine's RTS would.
  native_rts();
  return 0;
}

// --- dispatchers ---

uint32_t native_81_9835_body() { return native_object_dispatch(0x9840, kState, load_current(), 0x81983D); }
uint32_t native_81_BA4C_body() { return native_object_dispatch(0xBA57, kState, load_current(), 0x81BA54); }
uint32_t native_81_BB80_body() { return native_object_dispatch(0xBB8B, kState, load_current(), 0x81BB88); }
uint32_t native_81_BCC1_body() { return native_object_dispatch(0xBCCC, kState, load_current(), 0x81BCC9); }
uint32_t native_81_BDDC_body() { return native_object_dispatch(0xBDE7, kState, load_current(), 0x81BDE4); }
uint32_t native_81_BF34_body() { return native_object_dispatch(0xBF3F, kState, load_current(), 0x81BF3C); }
uint32_t native_81_BFFC_body() { return native_object_dispatch(0xC007, kState, load_current(), 0x81C004); }
uint32_t native_81_B95D_body() { return native_object_dispatch(0xB968, kState, load_current(), 0x81B965); }
uint32_t native_81_B8E3_body() { return native_object_dispatch(0xB8EE, kState, load_current(), 0x81B8EB); }
// Game mode 12's second list: the slot in Y, the state at $012E + Y.
uint32_t native_81_95F4_body() { return native_object_dispatch(0x95FC, 0x012E, (uint8_t)NativeRegs.Y, 0x8195F9); }

// --- states written out ---

uint32_t native_81_BAE0_body() {
  if (native_object_timer_done()) {
    uint8_t p = (uint8_t)(fld(kPhase) + 1);
    if (p >= 6) p = 0;
    lda_imm(p);
    set_fld(kPhase, p);
    if (p == 0)
      native_object_set_state(2, kRetBAE0);
    else
      timer_and_frame(0xBB17, 0xBB1D, p);
  }
  return native_rts();
}

uint32_t native_81_BB40_body() {
  if (native_object_timer_done()) {
    const uint8_t p = (uint8_t)(fld(kPhase) + 1);
    if (p < 5) {
      set_fld(kPhase, p);
      timer_and_frame(0xBB76, 0xBB7B, p);
    } else {
      // The loop restarts at phase 1 after a random pause added to phase 1's time.
      set_fld(kPhase, 1);
      native_push8(0x81);
      native_push16(kRetBB40);
      native_81_A304();
      NativeRegs.A &= 0xFF3F;
      NativeRegs.fc = 0;
      native_adc8(table81(0xBB76, 1));
      set_fld(kStateTimer, (uint8_t)NativeRegs.A);
      const uint8_t f = table81(0xBB7B, 1);
      lda_imm(f);
      set_fld(kShown, f);
    }
  }
  return native_rts();
}

uint32_t native_81_BC7F_body() {
  if (native_object_timer_done()) {
    const uint8_t p = (uint8_t)(fld(kPhase) + 1);
    if (p < 7) {
      set_fld(kPhase, p);
      timer_and_frame(0xBCB3, 0xBCBA, p);
    } else {
      set_fld(kPhase, 0);
      set_fld(kStateTimer, native_object_random_delay(kRetBC7F));
      const uint8_t f = table81(0xBCBA, 0);
      lda_imm(f);
      set_fld(kShown, f);
    }
  }
  return native_rts();
}

uint32_t native_81_BD57_body() {
  if (native_object_timer_done()) {
    if (four_phase_ends(false))
      native_object_set_state(2, kRetBD57);
    else
      timer_and_frame(0xBD8A, 0xBD8E, fld(kPhase));
  }
  return native_rts();
}

uint32_t native_81_BE8E_body() {
  if (native_object_timer_done()) {
    if (four_phase_ends(true)) {
      set_fld(kState, 2);
      set_fld(kStateTimer, 0x0A);
      set_fld(kShown, 6);
      set_fld(kWaitTimer, native_object_random_delay(kRetBE8E));
    } else {
      timer_and_frame(0xBED0, 0xBED4, fld(kPhase));
    }
  }
  return native_rts();
}

uint32_t native_81_BEF5_body() {
  if (native_object_timer_done()) {
    const uint8_t p = (uint8_t)(fld(kPhase) + 1);
    lda_imm(p);
    set_fld(kPhase, p);
    if (p >= 6)
      native_object_set_state(4, kRetBEF5);
    else
      timer_and_frame(0xBF28, 0xBF2E, p);
  }
  return native_rts();
}

uint32_t native_81_BE53_body() {
  load_current();
  if (!fld(kStateTimer)) {
    set_fld(kShown, (uint8_t)(fld(kShown) ^ 1));
    set_fld(kStateTimer, 0x0A);
  }
  if (!fld(kWaitTimer)) {
    set_fld(kStateTimer, 9);
    native_push8(0x81);
    native_push16(kRetBE53Wait);
    native_81_A304();
    set_fld(kCount, (uint8_t)((NativeRegs.A & 3) + 1));
    set_fld(kPhase, 0);
    set_fld(kState, (uint8_t)(fld(kState) + 1));
    lda_imm(8);
    set_fld(kShown, 8);
  }
  return native_rts();
}

uint32_t native_81_C178_body() {
  load_current();
  if (!fld(kStateTimer)) {
    set_fld(kPhase, (uint8_t)((fld(kPhase) + 1) & 3));
    set_fld(kStateTimer, 4);
    // The low byte alone: the walk never leaves the screen's first 256 pixels.
    const uint8_t x = (uint8_t)(fld(kPosX) + 1);
    set_fld(kPosX, x);
    if (x >= 0xA0) {
      set_fld(kState, 0);
      set_fld(kStateTimer, 0x40);
    }
  }
  NativeRegs.Y = fld(kPhase);
  const uint8_t f = table81(0xC1AA, (uint8_t)NativeRegs.Y);
  lda_imm(f);
  set_fld(kShown, f);
  return native_rts();
}

// --- type 0: the path flight and its painting ---

uint32_t native_81_984C_body() {
  NativeRegisterFile& r = NativeRegs;
  load_current();
  native_rep(0x30);
  const uint16_t n = fldw(kPhase);
  native_write16(0x810000 | kTargetX, native_read16(0x810000 | (uint16_t)(0x9C3F + 4 * n)));
  native_write16(0x810000 | kTargetY, native_read16(0x810000 | (uint16_t)(0x9C41 + 4 * n)));
  native_sep(0x30);
  lda_imm(0x20);
  r.Y = 0x0C;
  native_push8(0x81);
  native_push16(kRet984CMove);
  native_81_9F3A();
  load_current();
  if (r.fc) {
    native_rep(0x30);
    const uint16_t next = (uint16_t)(fldw(kPhase) + 1);
    set_fldw(kPhase, next);
    if (native_read16(0x810000 | (uint16_t)(0x9C3F + 4 * next)) == 0x8000) {
      set_fldw(kPhase, 0x0060);
      native_sep(0x30);
      set_fld(kState, (uint8_t)(fld(kState) + 1));
      return native_rts();
    }
    native_sep(0x30);
  }
  if (fld((uint16_t)(kPosX + 1)) == 0) {
    native_push8(0x81);
    native_push16(kRet984CPaint);
    native_81_9B5D();
  }
  native_push8(0x81);
  native_push16(kRet984CHeading);
  native_81_9D71();
  native_sep(0x30);
  return native_rts();
}

uint32_t native_81_9B5D_body() {
  native_rep(0x20);
  const uint16_t cell = (uint16_t)((fldw(kPosY) & 0xF8) * 4 + (fldw(kPosX) >> 3));
  set_dpw(0x00, (uint16_t)(cell + 0x1840));
  native_sep(0x20);
  uint8_t tile = native_read8(0x810000 | (uint16_t)(0x9B7F + cell));
  if (tile != 0xFF) tile = (uint8_t)(tile + 0xA0);
  native_write8(db_addr(kOneTile), 0x11);
  native_write8(db_addr(kOneTile + 1), tile);
  native_rep(0x20);
  set_dpw(0x02, kOneTile);
  native_sep(0x20);
  lda_imm(0x1C);
  set_dpb(0x0F, 0x1C);
  native_push8(0x81);
  native_push16(kRet9B5DQueue);
  native_80_B2D6();
  return native_rtl();
}
