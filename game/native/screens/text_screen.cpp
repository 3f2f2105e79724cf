// Game mode $0D, the text screen that scrolls upward for 45 seconds after reset, and the end
// screen's handler (modes $0F and $16), which runs one step routine a frame from its table.
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kEndSteps = 0x98C8;
constexpr uint16_t kRetRowBlock = 0x86C4, kRetReceiverPoll = 0x98B4;
constexpr uint32_t kEndStepJumpSite = 0x8098C3;

bool switch_byte() { return native_read8(0x81800E) != 0; }

// Mode 0 follows from the next frame's script, with a fade-out first.
uint32_t text_screen_end() {
  set_dpb(0x76, 0);
  set_dpb(0x75, 0);
  set_dpb(0x77, 0);
  const uint8_t fade = (uint8_t)(ab(0x1923) - 1);
  wab(0x1923, fade);
  nz8(fade);
  return native_rts();
}
}  // namespace

uint32_t native_80_862A_body() {
  if (native_read8(0x7FFFFF) >= 3) {
    // Past minute 2 the text is skipped: mode 0 starts its script next frame, without a fade.
    set_dpb(0x76, 0);
    set_dpb(0x75, 0);
    set_dpb(0x77, 0);
    return native_rts();
  }
  wab(0x2109, lda(0x2A));
  wab(0x210B, lda(0x44));
  wab(0x210C, lda(0x01));
  native_rep(0x20);
  set_dpw(0x88, 0x0A8C);
  native_sep(0x20);
  const uint8_t fade = (uint8_t)(ab(0x1923) + 1);
  wab(0x1923, fade);
  nz8(fade);
  // The usual last step ends this one.
  return native_80_89C8();
}

uint32_t native_80_865A_body() {
  NativeRegisterFile& r = NativeRegs;
  if (switch_byte()) {
    const uint8_t pressed = dpb(0x21);
    if (pressed & 0x20) {
      // Select: blank at once, then mode $14 through a fade-out that ends at its first step.
      wab(0x2100, lda(0x80));
      wab(0x1903, 0x80);
      wab(0x2109, lda(0x19));
      wab(0x1905, lda(0x17));
      set_dpb(0x76, lda(0x14));
      set_dpb(0x7D, lda(1));
      set_dpb(0x7C, 1);
      return native_80_8F17();
    }
    if (pressed & 0x10) return text_screen_end();
  }
  if (!dpb(0x8A)) {
    set_dpb(0x8A, lda(5));
    native_rep(0x20);
    const uint16_t scroll = (uint16_t)(dpw(0xA6) + 1);
    set_dpw(0xA6, scroll);
    // The pair of tile rows 28 rows below the scroll position, in the 64-row tilemap.
    set_dpw(0x00, (uint16_t)(0x2800 + ((scroll + 0xE0) & 0x01F8) * 4));
    set_dpw(0x02, (uint16_t)(0x4800 + (scroll & 0xFFF8) * 8));
    native_sep(0x20);
    set_dpb(0x04, lda(0x7E));
    set_dpb(0x10, lda(32));
    set_dpb(0x11, lda(2));
    jsr(kRetRowBlock, native_80_B435);
  }
  set_dpb(0x8A, (uint8_t)(dpb(0x8A) - 1));
  native_rep(0x20);
  r.A = (uint16_t)(dpw(0x88) - 1);
  set_dpw(0x88, r.A);
  nz16(r.A);
  native_sep(0x20);
  if (!r.fz) return native_rts();
  return text_screen_end();
}

uint32_t native_80_98B2_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(kRetReceiverPoll, native_80_9FE1);
  set_x((uint8_t)(ab(0x0450) << 1));
  native_rep(0x20);
  r.A = native_read16(db_addr((uint16_t)(kEndSteps + r.X)));
  set_dpw(0x00, r.A);
  native_sep(0x20);
  // JMP ($0000): the step's RTS returns to this handler's caller.
  const uint32_t target = 0x800000u | native_read16(0x000000);
  if (native_jump(target)) return 1;
  native_note_unresolved_jump(kEndStepJumpSite, target);
  return native_rts();
}
