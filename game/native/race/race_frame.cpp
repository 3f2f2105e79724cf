// The race's frame: game mode 3's handler ($80:A9C1), which calls the race's passes in the game's
// fixed order (every pass reads what the passes before it wrote in the same frame), the work it
// spreads over alternate frames ($80:AB46) and the places of the eight riders ($80:CF5D).
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kExtraCourse = 0x0CD7, kPlayerControls = 0x017E, kCourseX = 0x085E, kPlace = 0x086E;
constexpr uint8_t kPad1High = 0x20, kRaceEnd = 0x84, kSegmentHalf = 0x7D, kLapEvent = 0xAC, kFrame = 0x63;

// The return bytes of $80:AB46's three calls: JSR $C997 at $AB4B, JSR $C38B at $AB52 and JSR
// $C391 at $AB55.
constexpr uint16_t kRetParityCheck = 0xAB4D, kRetAlongside = 0xAB54, kRetSpeedLevel = 0xAB57;

// LDA dp with M = 1; gives the byte (N and Z follow it).
uint8_t lda_dp(uint8_t offset) { return lda(dpb(offset)); }

// $80:AB46 without its own call: on even frames the player's check against the fallen rider;
// on frames 1 mod 4 the alongside flags, then rider 0's speed level; on frames 3 mod 4 nothing.
// A keeps the frame counter shifted right once (even frames) or twice, C the last bit shifted.
void frame_parity_work() {
  NativeRegisterFile& r = NativeRegs;
  uint8_t f = lda_dp(kFrame);
  r.fc = f & 1;
  f = lda((uint8_t)(f >> 1));
  if (!r.fc) {
    jsr(kRetParityCheck, native_80_C997);
    return;
  }
  r.fc = f & 1;
  f = lda((uint8_t)(f >> 1));
  if (r.fc) return;
  jsr(kRetAlongside, native_80_C38B);
  jsr(kRetSpeedLevel, native_80_C391);
}
}  // namespace

uint32_t native_80_AB46_body() {
  frame_parity_work();
  return native_rts();
}

uint32_t native_80_A9C1_body() {
  jsr(0xA9C3, native_80_AB34);
  native_riders_update_pair(0xA9C8, 0xA9CB);
  if (!lda(ab(kExtraCourse))) wab(kPlayerControls, lda_dp(kPad1High));
  jsr(0xA9DB, native_80_BB3A);
  jsr(0xA9DE, native_80_F786);
  jsr(0xA9E1, native_80_FBF5);
  if (lda_dp(kRaceEnd)) {
    jsr(0xA9E8, native_80_AB59);
    jsr(0xA9EB, native_80_C57E);
  } else {
    jsr(0xA9F1, native_80_C19B);
    if (lda_dp(kSegmentHalf)) {
      jsr(0xA9F8, native_80_BD4F);
      jsr(0xA9FB, native_80_CF32);
      jsr(0xA9FE, native_80_BF03);
    }
    jsr(0xAA01, native_80_C3E1);
    jsr(0xAA04, native_80_FE3A);
    jsr(0xAA07, native_80_C776);
  }
  jsr(0xAA0A, native_80_C1F3);
  jsr(0xAA0D, native_80_ABC7);
  jsr(0xAA10, native_80_FC5F);
  jsr(0xAA13, native_80_F92F);
  jsr(0xAA16, native_80_FD7E);
  jsl80(0xAA1A, native_81_8A4D);
  // The game's JSR $AB46 at $AA1B, its work done in place: its callees find the stack two bytes
  // higher than under the game's call.
  frame_parity_work();
  jsr(0xAA20, native_80_CA93);
  jsr(0xAA23, native_80_CE5D);
  jsr(0xAA26, native_80_BCBD);
  jsr(0xAA29, native_80_C290);
  jsr(0xAA2C, native_80_AA94);
  jsr(0xAA2F, native_80_CD34);
  jsr(0xAA32, native_80_F755);
  jsr(0xAA35, native_80_AF3F);
  jsr(0xAA38, native_80_CF8B);
  if (lda_dp(kLapEvent)) {
    set_dpb(kLapEvent, 0);
    jsl80(0xAA42, native_80_C692);
    // The lap glyph. The native engine calls the routine directly; the recompiled engine sends the
    // call through the runtime, whose entry for $81:CA37 may be generated code.
    native_push8(0x80);
    native_push16(0xAA46);
    if (EngineMode)
      native_81_CA37();
    else
      native_call_long(0x81CA37, 3);
    if (lda_dp(kRaceEnd)) {
      native_set_text_args(0x1892, 0xAA89);
      set_dpb(0x0F, lda(0x24));
      jsr(0xAA5F, native_80_B2DE);
    }
  }
  jsl80(0xAA63, native_80_A66F);
  jsl80(0xAA67, native_80_A76C);
  jsl80(0xAA6B, native_80_D12B);
  jsl80(0xAA6F, native_81_94B6);
  jsl80(0xAA73, native_81_9538);
  jsl80(0xAA77, native_81_A1C8);
  jsl80(0xAA7B, native_82_8CF0);
  jsl80(0xAA7F, native_82_8DC7);
  jsl80(0xAA83, native_82_9028);
  jsl80(0xAA87, native_81_C724);
  return native_rts();
}

// Places 1-8 from the course positions, compared as unsigned 16-bit words: every rider farther
// on moves a rider one place down, and of two riders level the higher slot is ahead. All eight
// slots are ranked, in the race or not. Leaves 8-bit registers, A, X and Y as they were.
uint32_t native_80_CF5D_body() {
  uint16_t pos[8];
  for (int i = 0; i < 8; i++) pos[i] = native_read16(db_addr((uint16_t)(kCourseX + 2 * i)));
  for (int i = 0; i < 8; i++) {
    uint16_t place = 8;
    for (int j = 0; j < 8; j++) {
      if (j == i) continue;
      if (pos[j] < pos[i] || (j < i && pos[j] == pos[i])) place--;
    }
    native_write16(db_addr((uint16_t)(kPlace + 2 * i)), place);
  }
  return native_rts();
}
