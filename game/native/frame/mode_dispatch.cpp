// The game-mode dispatcher ($80:85A9), run by JSR once per main-loop pass with mode work: while
// a mode is being set up, one step of its script a frame (the script's start first blanks the
// screen, loads the mode's display and clears the working memory); once it runs, its handler.
// Handlers and steps are reached by computed jumps, so their RTS returns to the main loop.
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;
// An indexed absolute operand: the sum carries into the bank byte.
inline uint32_t db_indexed(uint32_t a) { return (((uint32_t)NativeRegs.DB << 16) + a) & 0xFFFFFF; }

constexpr uint16_t kHandlerTable = 0xB4F9, kScriptTable = 0xB52B;

// JMP ($0000): the word the dispatcher built at WRAM $0000, in bank $80. A word without a routine
// is noted with the jump's site; the main loop's two return bytes are then pulled as the
// target's RTS would have (else the stack would sink two bytes a frame).
uint32_t jump_through_0000(uint32_t site) {
  const uint32_t target = 0x800000 | native_read16(0x000000);
  if (native_jump(target)) return 1;
  native_note_unresolved_jump(site, target);
  native_rts();
  return 0;
}
}  // namespace

uint32_t native_80_85A9_body() {
  NativeRegisterFile& r = NativeRegs;
  lda_imm(dpb(0x75));
  if (r.A & 0xFF) {
    const uint8_t mode = dpb(0x76);
    r.fc = mode >> 7;
    lda_imm((uint8_t)(mode << 1));
    r.Y = r.A & 0xFF;
    set_dpb(0x00, native_read8(db_indexed(kHandlerTable + r.Y)));
    r.Y = (uint8_t)(r.Y + 1);
    lda_imm(native_read8(db_indexed(kHandlerTable + r.Y)));
    set_dpb(0x01, (uint8_t)r.A);
    return jump_through_0000(0x8085BC);
  }
  lda_imm(dpb(0x50));
  if (r.A & 0xFF) return native_rts();

  const uint8_t mode = dpb(0x76);
  r.fc = mode >> 7;
  lda_imm((uint8_t)(mode << 1));
  r.X = r.A & 0xFF;
  set_dpb(0x02, native_read8(db_indexed(kScriptTable + r.X)));
  r.X = (uint8_t)(r.X + 1);
  lda_imm(native_read8(db_indexed(kScriptTable + r.X)));
  set_dpb(0x03, (uint8_t)r.A);
  r.Y = dpb(0x77);
  set_dpb(0x77, (uint8_t)(r.Y + 1));
  r.Y = (uint8_t)(r.Y - 1);
  nz8((uint8_t)r.Y);
  if (!(r.Y & 0x80)) {
    r.fc = 0;
    lda_imm((uint8_t)(r.Y << 1));
    r.Y = r.A & 0xFF;
    const uint32_t script = (uint32_t)r.DB << 16 | (uint16_t)(dpb(0x02) | dpb(0x03) << 8);
    set_dpb(0x00, native_read8((script + r.Y) & 0xFFFFFF));
    r.Y = (uint8_t)(r.Y + 1);
    lda_imm(native_read8((script + r.Y) & 0xFFFFFF));
    set_dpb(0x01, (uint8_t)r.A);
    return jump_through_0000(0x8085E7);
  }

  // The script starts. The game's forced blank, a JSR of its own.
  native_push16(0x85EC);
  lda_imm(0x80);
  native_write8(db_addr(0x2100), 0x80);
  native_write8(db_addr(0x1903), 0x80);
  native_rts();
  // JSL $82:9182: the mode's display set-up.
  native_push8(0x80);
  native_push16(0x85F0);
  if (EngineMode) {
    native_82_9182();
  } else {
    native_call_long(0x829182, 3);
  }
  // The working memory below the frame flag, from $0815 down to $0090.
  native_rep(0x10);
  for (r.X = 0x0815; r.X != 0x008F; r.X--) native_write8((uint16_t)(r.D + r.X), 0);
  r.fc = 1;
  r.fz = 1;
  r.fn = 0;
  native_sep(0x10);
  return native_rts();
}
