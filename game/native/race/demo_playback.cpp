// The demonstration race: the mode's per-frame handler, the recorded input stream in bank $9C fed
// to rider 0 frame by frame, its list codes and their end, the controller picture, and the
// blinking caption with the Start exit.
#include "common/diag.h"
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kStreamInputs = 0x9CD200, kStreamHolds = 0x9CD300, kSwitchByte = 0x81800E,
                   kReceiverMinute = 0x7FFFFF;
constexpr uint16_t kCodeLow = 0xF213, kCodeHigh = 0xF218, kRetCaption = 0xF4E9;
constexpr uint16_t kCaptionBlank = 0xF50D, kCaptionText = 0xF522;
// The controller picture: picture number by direction nibble, the direction pictures' first
// tiles, the button pictures' first tiles by the B and Y bits.
constexpr uint16_t kPictureByDirection = 0xF4AF, kDirectionTile = 0xF4BF, kButtonTile = 0xF4C4;
constexpr uint16_t kRetCaptionStep = 0xF4AD;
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

uint32_t native_80_F3C7_body() {
  set_dpb(0x88, lda(0x08));
  set_dpb(0x89, lda(0x07));
  set_dpb(0x76, lda(1));
  set_dpb(0x75, lda(0));
  set_dpb(0x77, 0);
  // Decremented, not set: a fade-in still running stops, a fade-out runs one step faster.
  const uint8_t fade = (uint8_t)(ab(0x1923) - 1);
  wab(0x1923, fade);
  nz8(fade);
  // The carry tells the playback's caller that the race step is skipped this frame.
  NativeRegs.fc = 1;
  return native_rts();
}

namespace {
// One 2 x 2 block of large sprites from OAM entry `first`: the tiles at the given offsets from
// t, X and Y from the block's corners.
void draw_picture(uint8_t first, uint8_t t, const uint8_t (&tiles)[4], uint8_t x0, uint8_t x1, uint8_t attr) {
  static constexpr uint8_t kY[4] = {0x18, 0x18, 0x28, 0x28};
  for (int k = 0; k < 4; k++) {
    const uint16_t e = (uint16_t)(0x1600 + 4 * (first + k));
    wab(e, (k & 1) ? x1 : x0);
    wab((uint16_t)(e + 1), kY[k]);
    wab((uint16_t)(e + 2), (uint8_t)(t + tiles[k]));
    wab((uint16_t)(e + 3), attr);
    wab((uint16_t)(0x1820 + first + k), 2);
  }
}
}  // namespace

uint32_t native_80_F3DD_body() {
  const uint8_t shown = ab(0x098E);
  const uint8_t picture = ab((uint16_t)(kPictureByDirection + (shown & 0x0F)));
  const uint8_t t = ab((uint16_t)(kDirectionTile + picture));
  set_dpb(0x00, t);
  draw_picture(32, t, {0x00, 0x02, 0x20, 0x22}, 0x80, 0x90, 0x26);
  const uint8_t buttons = (uint8_t)((shown >> 6) & 3);
  draw_picture(28, ab((uint16_t)(kButtonTile + buttons)), {0x00, 0x02, 0x04, 0x06}, 0xB0, 0xC8, 0x28);
  // The caption step starts from X = the button index and A = the size byte.
  set_x(buttons);
  lda(2);
  jsr(kRetCaptionStep, native_80_F4C8);
  return native_rts();
}

uint32_t native_80_F2D2_body() {
  NativeRegisterFile& r = NativeRegs;
  jsr(0xF2D4, native_80_AB34);
  // Every demonstration frame starts from the same random state.
  lda(0xFF);
  for (int x = 7; x >= 0; x--) set_dpb((uint8_t)(0x2C + x), 0xFF);
  set_x(0xFF);
  jsr(0xF2E0, native_80_F330);
  if (!r.fc) {
    // The race step, rider 0 steered by the script.
    native_riders_update_pair(0xF2E7, 0xF2EA);
    jsr(0xF2F0, native_80_BB3A);
    jsr(0xF2F3, native_80_F786);
    jsr(0xF2F6, native_80_FBF5);
    jsr(0xF2F9, native_80_C19B);
    jsr(0xF2FC, native_80_C776);
    jsr(0xF2FF, native_80_C1F3);
    jsr(0xF302, native_80_ABC7);
    jsr(0xF305, native_80_FC5F);
    jsr(0xF308, native_80_F92F);
    jsr(0xF30B, native_80_FD7E);
    jsl80(0xF30F, native_81_8A4D);
    jsr(0xF312, native_80_CA93);
    jsr(0xF315, native_80_CE5D);
    jsr(0xF318, native_80_BCBD);
  }
  // Drawn and kept even on the frame the demonstration ends.
  jsr(0xF31B, native_80_C290);
  jsr(0xF31E, native_80_F32D);
  jsr(0xF321, native_80_F755);
  jsr(0xF324, native_80_AF3F);
  jsr(0xF327, native_80_F3DD);
  jsl80(0xF32B, native_81_9538);
  return native_rts();
}
