// The player's rider in the game's two race copies: the lane check against the course's level
// table, the fall start, and the state step that runs a fall to its end and hands the rider to
// the recovery. The copies differ only in their own addresses (return bytes, jump targets) and
// two extra stores of the second copy's recovery end, so one body serves both.
#include <initializer_list>

#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

void speed_clear_stores() {
  lda(0);
  for (uint16_t a : {0x01BE, 0x01C6, 0x09C4, 0x09C7, 0x0186, 0x08F4}) wab(a, 0);
}
}  // namespace

void native_player_fall_clear() {
  wab(0x01CE, lda(0xFF));
  wab(0x0999, 0xFF);
  speed_clear_stores();
}

uint32_t native_player_speed_clear() {
  speed_clear_stores();
  return native_rts();
}

uint32_t native_player_arc_commit(uint16_t base) {
  jsr((uint16_t)(base + 83), native_80_C0E3);
  wab(0x08E4, lda(ab(0x08D4)));
  wab(0x08EC, lda(ab(0x08DC)));
  return native_rts();
}

uint32_t native_player_lane_check(uint16_t base) {
  NativeRegisterFile& r = NativeRegs;
  set_y(ab(0x0266));
  if (lda(ab(0x01EE))) {
    // In the air: a drop in the level ahead below the rider's wheels throws it off.
    if (lda(ab(0x0904))) return native_rts();
    lda(ry(0x0A13));
    set_y((uint8_t)(r.Y + 1));
    cmp8((uint8_t)r.A, ry(0x0A13));
    if (r.fz) return native_rts();
    jsr((uint16_t)(base + 24), native_80_C046);
    r.fc = 0;
    native_adc8(8);
    r.fc = 1;
    native_sbc8(ry(0x0A13));
    cmp8((uint8_t)r.A, ab(0x01B6));
    if (r.fc) return native_rts();
    native_player_fall_clear();
    return native_rts();
  }
  bool fall = false, commit = false;
  if (lda(ab(0x09C7))) {
    cmp8((uint8_t)r.A, ry(0x0A13));
    if (r.fz) {
      set_y((uint8_t)(r.Y + 1));
      cmp8((uint8_t)r.A, ry(0x0A13));
      fall = commit = !r.fc;
    } else if (r.fc) {
      commit = true;
    } else {
      fall = commit = true;
    }
  }
  if (fall) {
    // The copy's own fall start ($80:DC95 or $80:EF5C), one routine for both.
    jsr((uint16_t)(base + 80), native_80_DC95);
  }
  if (commit) return native_player_arc_commit(base);
  // The track row through X, which the game's code leaves at that value.
  set_x(0);
  cmp8(lda(ry(0x09D3)), 0xFC);
  if (r.fz) set_x(1);
  wab(0x0958, (uint8_t)r.X);
  return native_rts();
}

uint32_t native_player_state_step(int flag) {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t base = flag ? 0xEF37 : 0xDC70;
  if (!lda(ab(0x01CE))) return native_rts();
  wab(0x092D, lda(0));
  bool wait_step;  // the steps from the pace timer DP $3B on
  if (lda(ab(0x0999))) {
    if (!lda((uint8_t)(ab(0x01EE) | ab(0x01C6)))) {
      bool at_rest = !lda(ab(0x0176));
      if (at_rest) {
        cmp8(lda(ab(0x01E6)), 6);
        at_rest = r.fz;
      }
      if (at_rest) {
        // The recovery ends.
        lda(0);
        if (flag) native_write8(0x002142, 0);
        wab(0x01BE, 0);
        if (flag) native_write8(0x7E01C6, 0);
        wab(0x01CE, 0);
        wab(0x0999, 0);
        return native_rts();
      }
      wab(0x01BE, lda(0x88));
    }
    wait_step = true;
  } else {
    lda(0);
    wab(0x01BE, 0);
    wab(0x01C6, 0);
    wab(0x0186, 0);
    if (!lda(dpb(0x3A))) set_dpb(0x3A, lda(0x20));
    cmp8(lda(dpb(0x3A)), 0x1C);
    if (r.fc) return native_rts();
    cmp8((uint8_t)r.A, 1);
    wait_step = !r.fz;
    if (!wait_step) {
      wab(0x0999, lda(1));
      wab(0x09C4, 0);
      if (lda(ab(0x0176))) return native_rts();
      jsr((uint16_t)(base - 4), native_80_DC9D);
      return native_player_arc_commit(base);
    }
  }
  if (lda(dpb(0x3B))) return native_rts();
  wab(0x003B, lda(2));
  return native_riders_recover_step(0);
}

uint32_t native_80_DC95_body() {
  native_player_fall_clear();
  return native_rts();
}
uint32_t native_80_DC9D_body() { return native_player_speed_clear(); }
uint32_t native_80_DC70_body() { return native_player_lane_check(0xDC70); }
uint32_t native_80_EF37_body() { return native_player_lane_check(0xEF37); }
uint32_t native_80_DBFC_body() { return native_player_state_step(0); }
uint32_t native_80_EEBB_body() { return native_player_state_step(1); }
