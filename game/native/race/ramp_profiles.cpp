// The ramp profile interpreter: a rider on a ramp-start cell walks the ramp's profile, a run of
// (mark, command) pairs taken as its progress passes each mark; pitch pairs set the bike's pitch
// and landing type, segment pairs name a command re-run every frame, instant pairs run one
// command through the command table at $80:F6DF.
#include <initializer_list>

#include "common/diag.h"
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

DiagCap g_endless_profile_cap{};
DiagCap g_bad_command_cap{};

constexpr uint16_t kProfileLow = 0xF536, kProfileHigh = 0xF54F, kPitchTypes = 0xF6D3, kLaneDepth = 0xF8CD,
                   kCommandTable = 0xF6DF;
constexpr uint16_t kRetCommand = 0xF826, kRetKindCheck = 0xF7B6, kRetSegmentPass = 0xFBFE;
// Marks stay below $80 in the game's profiles, so a walk of more pairs than that in one frame
// has lost its end mark.
constexpr int kPairLimit = 128;

// The end of a profile (its $FF mark).
uint32_t end_profile() {
  NativeRegisterFile& r = NativeRegs;
  wx(0x0176, 0);
  wx(0x01A6, 0);
  if (!rx(0x0206) && rx(0x020E) != 1) {
    wx(0x01FE, 0);
    cmp8(lda(rx(0x020E)), 2);
    if (r.fz) wx(0x020E, 3);
  }
  wx(0x08BC, lda(0));
  return native_rts();
}

// The walk over every due pair.
uint32_t run_profile() {
  NativeRegisterFile& r = NativeRegs;
  set_y(rx(0x0176));
  set_dpb(0x0A, ry(kProfileLow));
  set_dpb(0x0B, lda(ry(kProfileHigh)));
  for (int pairs = 0;; pairs++) {
    if (pairs == kPairLimit) {
      diag_capped(&g_endless_profile_cap, "[native]",
                  "ramp profile %u of rider %u has no end mark within %d pairs; ended", rx(0x0176), rider(),
                  kPairLimit);
      return end_profile();
    }
    const uint32_t profile = (uint32_t)r.DB << 16 | dpw(0x0A);
    set_y(rx(0x0256));
    const uint8_t mark = lda(native_read8((profile + r.Y) & 0xFFFFFF));
    if (mark == 0xFF) return end_profile();
    set_dpb(0x0F, mark);
    cmp8(rx(0x024E), mark);
    if (!r.fc) return native_rts();  // not due yet
    set_y((uint8_t)(r.Y + 1));
    const uint8_t command = lda(native_read8((profile + r.Y) & 0xFFFFFF));
    if (command & 0x80) {
      // A pitch pair; the bike in the air, fallen or held by command state 1 keeps its pitch.
      if (!(rx(0x01EE) | rx(0x01CE)) && rx(0x020E) != 1) {
        const uint8_t pitch = (uint8_t)(command & 0x0F);
        wx(0x01E6, lda(pitch));
        if (rx(0x0176) != 3) {
          set_y((uint8_t)(pitch - 2));
          wx(0x01A6, lda(ry(kPitchTypes)));
        }
      }
    } else if (command & 0x40) {
      wx(0x0226, lda((uint8_t)(command & 0x1F)));
      wx(0x023E, lda(dpb(0x0F)));
    } else {
      lda(command);
      jsr(kRetCommand, native_80_F850);
    }
    wx(0x0256, lda((uint8_t)(rx(0x0256) + 2)));
  }
}

// Starting profile n; a rider outside the active stretch of a race with rivals is reset instead.
uint32_t start_profile(uint8_t n) {
  wx(0x0176, lda(n));
  if (dpb(0x7D)) {
    const uint16_t pos = (uint16_t)(rx(0x0196) | rx(0x019E) << 8);
    if (pos < 0x00B0 || pos >= 0x0270) {
      for (uint16_t a : {0x0226, 0x01A6, 0x0981, 0x0176, 0x01FE, 0x01D6, 0x199E, 0x01AE}) wx(a, 0);
      set_y(rx(0x08A4));
      wx(0x01F6, lda(ry(kLaneDepth)));
      return native_rts();
    }
  }
  wx(0x0256, 0);
  wx(0x024E, lda((uint8_t)(rx(0x018E) - 1)));
  return run_profile();
}
}  // namespace

uint32_t native_80_F78E_body() {
  NativeRegisterFile& r = NativeRegs;
  lda(rx(0x024E));
  r.fc = 0;
  native_adc8(rx(0x0186));
  wx(0x024E, (uint8_t)r.A);
  if (rx(0x0176)) return run_profile();
  const uint8_t code = lda(rx(0x021E));
  if (code < 0x1A) return start_profile((uint8_t)(code + 1));
  jsl80(kRetKindCheck, native_81_C7C3);
  if (rx(0x020E) == 3 && rx(0x08A4) < 3) {
    wx(0x021E, 0x0C);
    return start_profile(0x0D);
  }
  if (rider() == 0) wab(0x1979, 0);
  return native_rts();
}

uint32_t native_80_FBF5_body() {
  NativeRegisterFile& r = NativeRegs;
  set_x(7);
  do {
    if (lda(rx(0x0226))) jsr(kRetSegmentPass, native_80_F850);
    set_x((uint8_t)(r.X - 1));
  } while (!r.fn);
  return native_rts();
}

uint32_t native_80_F850_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t c = (uint8_t)r.A;
  r.fc = c >> 7;
  set_y(lda((uint8_t)(c << 1)));
  set_dpb(0x00, ry(kCommandTable));
  set_dpb(0x01, lda(ry((uint16_t)(kCommandTable + 1))));
  // Numbers past the table's 27 read the words after it, as the game's jump does.
  const uint32_t target = 0x800000 | dpw(0x00);
  if (native_jump(target)) return 1;
  native_note_unresolved_jump(0x80F85D, target);
  diag_capped(&g_bad_command_cap, "[native]", "ramp command %u of rider %u names $%06X, which has no routine", c,
              rider(), target);
  native_rts();
  return 0;
}

uint32_t native_80_FB53_body() {
  lda(1);
  native_rider_store_0206();
  return native_rts();
}

uint32_t native_80_F9FE_body() {
  wx(0x020E, lda(1));
  if (rx(0x01F6) < 0x20) wx(0x020E, lda(2));
  return native_rts();
}

uint32_t native_80_F94B_body() {
  const uint8_t a = (uint8_t)NativeRegs.A;
  wx(0x01FE, a);
  wx(0x026E, a);
  return native_rts();
}

uint32_t native_80_F9C2_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t type = (uint8_t)r.A;
  wx(0x01A6, type);
  wx(0x0981, type);
  lda(rx(0x024E));
  r.fc = 1;
  native_sbc8(rx(0x023E));
  return native_rts();
}

uint32_t native_80_FC03_body() {
  if (lda(rx(0x01EE))) return native_rts();
  const uint8_t high = lda(rx(0x01C6));
  if (!high) return native_rts();
  wx(0x08F4, lda(high == 1 && rx(0x01BE) < rx(0x0246) ? 1 : 0));
  if (rx(0x0206) == 2) {
    wab(0x09C4, 0);
    wab(0x09C7, 0);
    return native_80_C0E3();
  }
  if (ab(0x0176) == 0x18) return native_80_FB60();
  lda(0);
  native_rider_arc_start();
  return native_rts();
}
