// The demonstration race: the recorded input stream in bank $9C fed to rider 0 frame by frame,
// its list codes, and the blinking caption with the Start exit.
#include "common/diag.h"
#include "game/native/kernel.h"
#include "game/native/race.h"
#include "game/native/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kStreamInputs = 0x9CD200, kStreamHolds = 0x9CD300, kSwitchByte = 0x81800E,
                   kReceiverMinute = 0x7FFFFF;
constexpr uint16_t kCodeLow = 0xF213, kCodeHigh = 0xF218, kRetCaption = 0xF4E9;
constexpr uint16_t kCaptionBlank = 0xF50D, kCaptionText = 0xF522;
// Codes in a row that one step may follow before the stream counts as endless (its index is
// 8 bits, so a stream of only continuing codes would never reach an input entry).
constexpr int kCodeChainLimit = 256;

DiagCap g_bad_code_cap{};
DiagCap g_endless_stream_cap{};
int g_code_chain = 0;

uint8_t stream_input(uint8_t i) { return native_read8(kStreamInputs + i); }
uint8_t stream_hold(uint8_t i) { return native_read8(kStreamHolds + i); }

void feed(uint8_t input) {
  wab(0x017E, lda(input));
  wab(0x098E, input);
  NativeRegs.fc = 0;
}
}  // namespace

uint32_t native_demo_command() {
  NativeRegisterFile& r = NativeRegs;
  set_dpb(0x00, native_read8(db_addr((uint16_t)(kCodeLow + (uint8_t)r.Y))));
  set_dpb(0x01, native_read8(db_addr((uint16_t)(kCodeHigh + (uint8_t)r.Y))));
  const uint32_t target = 0x800000u | native_read16(0x000000);
  if (native_jump(target)) return 1;
  // No routine: the return bytes its RTS would have pulled.
  native_rts();
  return 0;
}

uint32_t native_demo_input_step() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t i = ab(0x0CE1);
  set_x(i);
  wab(0x0CE1, (uint8_t)(i + 1));
  const uint8_t d = lda(stream_hold(i));
  if (d < 0xF8) {
    wab(0x0CE3, d);
    feed(stream_input(i));
    return native_rts();
  }
  uint8_t code = (uint8_t)(d ^ 0xFF);
  if (code > 4) {
    diag_capped(&g_bad_code_cap, "[native]",
                "demonstration stream byte $%02X at entry %u names code %u, beyond the five codes; the demonstration ends",
                d, i, code);
    code = 0;
  } else if (code && g_code_chain >= kCodeChainLimit) {
    diag_capped(&g_endless_stream_cap, "[native]",
                "demonstration stream reached entry %u after %d codes without an input entry; the demonstration ends",
                i, kCodeChainLimit);
    code = 0;
  }
  set_a_low((uint8_t)(code ^ 0xFF));
  set_y(code);
  g_code_chain = code ? g_code_chain + 1 : 0;
  const uint32_t ran = native_demo_command();
  g_code_chain = 0;
  (void)r;
  return ran;
}

uint32_t native_80_F330_body() {
  if (native_read8(kSwitchByte) && (dpb(0x21) & 0x10)) {
    set_y(0);
    return native_demo_command();
  }
  if (!lda(dpb(0x92))) {
    // Before the race runs every frame restarts the list.
    set_dpb(0x63, 0);
    wab(0x197C, lda(stream_input(0)));
    wab(0x0CE3, lda(stream_hold(0)));
    wab(0x0CE1, lda(1));
    NativeRegs.fc = 0;
    return native_rts();
  }
  const uint8_t left = ab(0x0CE3);
  if (left) {
    wab(0x0CE3, (uint8_t)(left - 1));
    feed(stream_input((uint8_t)(ab(0x0CE1) - 1)));
    return native_rts();
  }
  return native_demo_input_step();
}

uint32_t native_80_F3BE_body() { return native_demo_input_step(); }

uint32_t native_80_F3BA_body() { return native_demo_input_step(); }

uint32_t native_80_F3A2_body() {
  wab(0x099D, lda(0x10));
  wab(0x0990, 0x10);
  return native_demo_input_step();
}

uint32_t native_80_F4C8_body() {
  if (native_read8(kReceiverMinute) < 6) return native_rts();
  const uint8_t blink = (uint8_t)(dpb(0xC5) + 1);
  set_dpb(0xC5, blink);
  set_dpb(0x00, 0xF1);
  set_dpb(0x01, 0x18);
  const uint16_t block = (blink & 0x20) ? kCaptionText : kCaptionBlank;
  set_dpb(0x02, (uint8_t)block);
  set_dpb(0x03, (uint8_t)(block >> 8));
  jsr(kRetCaption, native_80_B2DA);
  if (dpb(0x21) & 0x10) {
    wab(0x2140, lda(0x2D));
    set_y(0);
    return native_demo_command();
  }
  return native_rts();
}

uint32_t native_80_F266_body() {
  set_dpb(0x7C, lda(7));
  wab(0x154F, lda(1));
  native_push8(0x80);
  native_push16(0xF272);
  native_82_8BB4();
  native_race_start_setup(0);
  // The course data: its own routine in the native engines, the entry table's in the recompiled one.
  native_push8(0x80);
  native_push16(0xF2CD);
  if (EngineMode)
    native_81_A0F4();
  else
    native_call_long(0x81A0F4, 3);
  // Continues in the caption sprites, whose return ends the step.
  return native_80_F3DD();
}
