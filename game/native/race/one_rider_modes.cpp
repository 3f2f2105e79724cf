// The course effects under rider 0 in the single-rider modes 9 and $14 (finish, elevation,
// obstacles, and in mode $14 the take-off edge and landing zone), and mode $0A's wait before
// mode 9.
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kRow0 = 0x09D3, kRow1 = 0x0A13, kRow2 = 0x0A53, kRow3 = 0x0A93;
constexpr uint16_t kLayer2Rows[6] = {0x0B53, 0x0B93, 0x0BD3, 0x0C13, 0x0C53, 0x0C93};
// The return bytes of the finish sound in the two tasks.
constexpr uint16_t kRetFinish9 = 0xD9C9, kRetFinish14 = 0xEC6C;

uint8_t cell(uint16_t row, uint8_t c) { return ab((uint16_t)(row + c)); }
bool raised() { return ab(0x09C7) || ab(0x01EE); }

// The steps both tasks share; gives the column type t.
uint8_t common_cells(uint8_t c) {
  if (raised() && c != ab(0x09C8)) {
    wab(0x09C8, c);
    const uint8_t sum = (uint8_t)(ab(0x09C5) + cell(kRow3, c));
    wab(0x09C5, sum);
  }
  if (!ab(0x01CE)) wab(0x09C4, cell(kRow1, c));
  const uint8_t t = lda(cell(kRow0, c));
  wab(0x0216, t);
  return t;
}

void finish(bool mode9, uint16_t ret) {
  if (ab(0x099C)) return;
  wab(0x099C, lda(1));
  set_dpb(0x84, 1);
  if (mode9) wab(0x1990, 1);
  sound(0x2B, ret);
}

// An obstacle is only marked while the rider is raised; on the ground it is knocked out of the
// course unless its column type keeps it; a column of type $84 on the ground shows the marker.
void obstacle_and_marker(uint8_t c, uint8_t t) {
  if (cell(kRow2, c)) {
    if (raised()) {
      wab(0x0216, lda(0x45));
    } else if (!(t & 0x40)) {
      wab((uint16_t)(kRow2 + c), 0);
      for (uint16_t row : kLayer2Rows) wab((uint16_t)(row + c), 0x3B);
      wab(0x021E, lda(0x3B));
    }
  }
  if (t == 0x84 && !ab(0x09C7)) wab(0x0216, lda(0xFC));
}

bool level_and_low() { return ab(0x01B6) >= 0xB0 && dpw(0xA2) == 0x0100; }
}  // namespace

uint32_t native_80_D97C_body() {
  const uint8_t c = ab(0x0266);
  const uint8_t t = common_cells(c);
  if (t < 0x28) {
    finish(true, kRetFinish9);
    return native_rts();
  }
  obstacle_and_marker(c, t);
  return native_rts();
}

uint32_t native_80_EBD0_body() {
  if (dpb(0xC7) == 2) wab(0x017E, 0);
  const uint8_t c = ab(0x0266);
  const uint8_t t = common_cells(c);
  if (cell(kRow0, (uint8_t)(c - 1)) == 0xA7 || t == 0xA7) {
    if (level_and_low()) {
      // Landed in the zone: on the ground again.
      wab(0x01B6, lda(0xB0));
      for (uint16_t a : {0x01EE, 0x0226, 0x01FE, 0x0176, 0x01A6}) wab(a, 0);
    }
    obstacle_and_marker(c, t);
    return native_rts();
  }
  if (t >= 0x28) {
    obstacle_and_marker(c, t);
    return native_rts();
  }
  if (t == 0) {
    if (level_and_low()) {
      set_dpb(0xC7, lda(2));
      wab(0x01B6, lda(0x80));
      for (uint16_t a : {0x01EE, 0x0226, 0x01FE}) wab(a, 0);
    } else {
      // Off the edge: the jump is measured from the camera's position now.
      set_dpb(0xC7, lda(1));
      set_dpw(0xC8, dpw(0x9C));
    }
    return native_rts();
  }
  finish(false, kRetFinish14);
  return native_rts();
}

uint32_t native_80_DF31_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!dpb(0x21) && !dpb(0x26)) {
    native_rep(0x20);
    r.A = (uint16_t)(dpw(0x88) - 1);
    set_dpw(0x88, r.A);
    nz16(r.A);
    native_sep(0x20);
    if (!r.fz) return native_rts();
  }
  wab(0x0CD7, 0);
  r.fc = 1;
  lda(ab(0x1E87));
  native_sbc8(10);
  wab(0x1E87, (uint8_t)r.A);
  set_dpb(0x76, lda(9));
  // JMP to the mode restart, whose RTS ends this state.
  if (native_jump(0x808F17)) return r.A & 0xFF;
  return native_rts();
}
