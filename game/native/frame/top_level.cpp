// The game's reset and main loop in hand-written form: the reset's three stretches with the wait
// for the sound unit between the second and the third, one main-loop pass in the game's order
// with the game's own return bytes on the stack, and the main program for the fiber runner.
#include <initializer_list>

#include "common/diag.h"
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"
#include "port/native/native_runner.h"
#include "runtime/call_stack.h"

namespace {
using namespace native_access;
inline void sta_abs(uint16_t a, uint8_t v) {
  lda_imm(v);
  native_write8(db_addr(a), v);
}
inline void sta_long(uint32_t a, uint8_t v) {
  lda_imm(v);
  native_write8(a, v);
}

// JSL from bank $80 and JSR, with the pushed return bytes of the game's call.
inline void jsl(uint16_t ret, uint32_t (*routine)()) {
  native_push8(0x80);
  native_push16(ret);
  routine();
}
inline void jsr(uint16_t ret, uint32_t (*routine)()) {
  native_push16(ret);
  routine();
}
inline void set_db(uint8_t v) {
  lda_imm(v);
  native_push8(v);
  NativeRegs.DB = native_pull8();
  nz8(v);
}

bool sound_ports_clear(uint16_t) {
  sta_abs(0x4200, 0);
  const uint8_t v = (uint8_t)(native_read8(db_addr(0x2140)) | native_read8(db_addr(0x2141)) |
                              native_read8(db_addr(0x2142)) | native_read8(db_addr(0x2143)));
  lda_imm(v);
  return v == 0;
}

uint32_t reset_boot_all_fn() {
  ResetBootAll();
  return 0;
}
uint32_t main_loop_turn_fn() {
  MainLoopTurn();
  return 0;
}
}  // namespace

extern "C" void ResetBoot4a() {
  NativeRegisterFile& r = NativeRegs;
  r.fi = 1;
  r.fc = 0;
  native_rep(0x30);
  r.D = 0;
  r.A = 0x1FFF;
  r.S = 0x1FFF;
  native_sep(0x30);
  jsl(0x8012, native_81_FA68);
  lda_imm(native_read8(0x7FFFE1));
  if (!(r.A & 0xFF)) jsl(0x801C, native_81_F80C);
  sta_long(0x7FFFF9, 0x13);
  sta_long(0x7FFFFF, 0x02);
  sta_long(0x7FFFFA, 0x02);
  sta_long(0x7FFFFB, 0x00);
  sta_abs(0x1E84, 0x1E);
  sta_abs(0x1E85, 0x00);
  set_db(0x00);
  for (uint16_t a : {0x4200, 0x420C, 0x420B, 0x2140, 0x2141, 0x2142, 0x2143}) sta_abs(a, 0);
  sta_abs(0x2100, 0x80);
  jsl(0x805E, native_82_805F);
  sta_abs(0x1E1C, 0);
  set_dpb(0xF2, 0);
  set_dpb(0xF4, 0);
  sta_long(0x7FFFE3, 0);
  sta_long(0x7FFFE4, 0);
}

extern "C" void ResetBoot4aSpc() {
  NativeRegs.X = 0;
  jsl(0x8077, native_82_8593);
}

extern "C" void ResetBoot4b() {
  NativeRegisterFile& r = NativeRegs;
  r.X = 2;
  jsl(0x808E, native_82_8593);
  jsl(0x8092, native_82_84C5);
  set_db(0x80);
  native_rep(0x20);
  r.A = 0x00D0;
  native_write16(db_addr(0x4209), r.A);
  r.A = 0x0098;
  native_write16(db_addr(0x4207), r.A);
  native_sep(0x20);
  sta_abs(0x420D, 1);
  sta_abs(0x4200, 0x81);
  sta_abs(0x190E, 0x81);
  for (uint16_t a : {0x2141, 0x2142, 0x2143}) sta_abs(a, 0);
  sta_abs(0x2140, 0xFC);
  for (uint16_t a : {0x1E87, 0x1E88, 0x1566}) sta_abs(a, 0);
  sta_abs(0x083A, 4);
  sta_abs(0x083B, 0);
  sta_abs(0x083C, 0);
  for (uint16_t a : {0x083D, 0x0840, 0x0843, 0x0846}) sta_abs(a, 4);
  sta_abs(0x0076, 0x0D);
}

extern "C" void ResetBootAll() {
  ResetBoot4a();
  ResetBoot4aSpc();
  // The sound program answers with all four ports 0 once it runs (the code after the upload's
  // return at $80:8077).
  native_sound_wait(0x808078, "all four sound ports 0", sound_ports_clear, 0);
  ResetBoot4b();
}

extern "C" void MainLoopTurn() {
  lda_imm(native_read8(db_addr(0x0817)));
  if (NativeRegs.A & 0xFF) MainLoopFrame4();
}

extern "C" void MainLoopFrame4() {
  NativeRegisterFile& r = NativeRegs;
  sta_abs(0x00BF, native_read8(0x7FFFFF));
  jsl(0x8112, native_81_F8BB);
  jsr(0x8115, native_80_B4CE);
  jsl(0x8119, native_82_8000);
  r.fi = 0;

  bool paused = false;
  if (native_read8(0x81800E)) {
    // Debug controls: controller 2's A and X step the satellite value down and up; controller
    // 1's L steps the pause byte, whose bit 0 holds the mode work while R is released.
    const uint8_t pad2 = dpb(0x27);
    if (pad2 & 0xC0) {
      uint8_t v = native_read8(0x7FFFFF);
      if (pad2 & 0x80) {
        v = (uint8_t)(v - 1);
        if (v & 0x80) v = 0;
      } else {
        v = (uint8_t)(v + 1);
      }
      sta_long(0x7FFFFF, v);
      sta_abs(0x00B8, (uint8_t)(native_read8(db_addr(0x00B8)) + 1));
      sta_abs(0x1E84, 1);
      native_rep(0x20);
      r.A = 0;
      native_write16(0x7FFFFA, 0);
      native_sep(0x20);
    }
    const uint8_t pad1 = dpb(0x26);
    if (pad1 & 0x20) sta_abs(0x1917, (uint8_t)(native_read8(db_addr(0x1917)) + 1));
    if (!(pad1 & 0x10)) {
      const uint8_t hold = native_read8(db_addr(0x1917)) & 1;
      sta_abs(0x1917, hold);
      paused = hold == 1;
    }
  }

  bool race = true;  // a paused frame goes on at the race routines
  if (!paused) {
    if (native_read8(db_addr(0x1923))) {
      jsl(0x8176, native_82_8698);
      race = false;
    } else {
      const uint16_t frame = (uint16_t)(dpb(0x63) | dpb(0x64) << 8);
      set_dpb(0x63, (uint8_t)(frame + 1));
      set_dpb(0x64, (uint8_t)((frame + 1) >> 8));
      jsl(0x8182, native_82_86EB);
      jsl(0x8186, native_82_8701);
      jsl(0x818A, native_82_8782);
      jsr(0x818D, native_80_85A9);
    }
  }
  if (race && dpb(0x94)) {
    jsr(0x8194, native_80_B178);
    jsr(0x8197, native_80_B208);
  }
  jsl(0x819B, native_82_87FD);
  jsl(0x819F, native_82_8525);
  jsr(0x81A2, native_80_81A9);
  sta_abs(0x0817, 0);
}

uint32_t native_80_FFA5_body() {
  ResetBootAll();
  for (;;) MainLoopTurn();
}

void native_kernel_install_entry_points() {
  static const NativeEntryPoints points = {reset_boot_all_fn, main_loop_turn_fn, native_80_FFA5,
                                           native_80_FFA1,    native_80_FFA9,    native_spc_upload_ipl};
  native_entry_points_install(&points);
}

namespace {
// The routine registry calls this when it installs the routine table. This file is linked
// wherever the table is, since the table names its main program.
const bool g_entry_points_named = (native_routines_set_entry_point_installer(native_kernel_install_entry_points), true);
}  // namespace
