// The figures of the results, end and records screens: the race points from the place counters
// added to the running total, the score's digit-wise difference from the total, the jump event's
// best distance, the end screen's flashing best lap and the records screen's record code.
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "native_routine_decls.h"

using namespace display_ops;

namespace {
// The return bytes of the game's inner calls.
constexpr uint16_t kRet9471Add = 0x94F6, kRet9471Show = 0x954C, kRet9567Show = 0x95A0, kRetF07EShow = 0xF095;
constexpr uint16_t kRetA457Clock = 0xA47F;
constexpr uint16_t kRet9FF3Steps[5] = {0x9FF6, 0x9FFA, 0x9FFE, 0xA002, 0xA006};
constexpr uint16_t kRet9FF3Blocks[3] = {0xA03A, 0xA054, 0xA06E};
}  // namespace

uint32_t native_80_9471_body() {
  NativeRegisterFile& r = NativeRegs;
  static constexpr uint8_t kWeights[5] = {2, 4, 6, 8, 10};
  uint16_t p = 0;
  for (uint8_t i = 0; i < 5; i++) p = (uint16_t)(p + kWeights[i] * native_read8(db_addr((uint16_t)(0x1544 + i))));
  // Thousands, hundreds, tens and ones of the points; shown ten times over with a trailing 0.
  uint8_t digits[5] = {0, 0, 0, 0, 0};
  static constexpr uint16_t kSteps[3] = {1000, 100, 10};
  for (int k = 0; k < 3; k++)
    while (p >= kSteps[k]) {
      p = (uint16_t)(p - kSteps[k]);
      digits[k]++;
    }
  digits[3] = (uint8_t)p;
  for (uint8_t i = 0; i < 5; i++) {
    sta_abs((uint16_t)(0x03D0 + i), digits[i]);
    sta_abs((uint16_t)(0x03D5 + i), (uint8_t)(digits[i] | 0x10));
  }
  jsr(kRet9471Add, native_80_954E);
  sta_abs(0x03CF, 0x25);
  for (r.X = 0; r.X < 4; r.X++) {
    if (lda_abs((uint16_t)(0x03D0 + r.X))) break;
    sta_abs((uint16_t)(0x03D0 + r.X), 0xFF);
    sta_abs((uint16_t)(0x03D5 + r.X), 0xFF);
  }
  sta_dp16(0x00, 0x1977);
  sta_dp16(0x02, 0x03CF);
  jsr(kRet9471Show, native_80_B2DA);
  return native_rts();
}

uint32_t native_80_9567_body() {
  NativeRegisterFile& r = NativeRegs;
  for (int i = 5; i >= 0; i--) {
    r.X = (uint8_t)i;
    sta_abs((uint16_t)(0x1549 + i), (uint8_t)(native_read8(db_addr((uint16_t)(0x0CE5 + i))) -
                                              native_read8(db_addr((uint16_t)(0x1549 + i)))));
  }
  // A digit that went below 0 borrows from the one before it (for the first: the last counter).
  for (int i = 5; i >= 0; i--) {
    r.X = (uint8_t)i;
    const uint8_t d = lda_abs((uint16_t)(0x1549 + i));
    if (!(d & 0x80)) continue;
    sta_abs((uint16_t)(0x1549 + i), (uint8_t)(d + 10));
    const uint16_t before = (uint16_t)(0x1548 + i);
    native_write8(db_addr(before), (uint8_t)(native_read8(db_addr(before)) - 1));
  }
  sta_dp16(0x02, 0x1549);
  sta_dp16(0x00, 0x19B6);
  sta_dp(0x0F, 0x20);
  r.Y = 5;
  jsl(0x80, kRet9567Show, native_82_83E2);
  return native_rts();
}

uint32_t native_80_F07E_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  r.A = 0x1A75;
  set_dpw(0x00, r.A);
  r.A = 0x03CF;
  set_dpw(0x02, r.A);
  r.A = 0x0020;
  set_dpw(0x0F, r.A);  // DP $0F = $20 and DP $10 = 0 in one store
  r.A = native_read16(db_addr(0x1567));
  nz16(r.A);
  jsl(0x80, kRetF07EShow, native_81_C8E1);
  native_sep(0x30);
  return native_rts();
}

uint32_t native_80_A457_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t row = lda_abs(0x084C);
  if (row) {
    for (uint16_t k = 0; k < 3; k++) sta_abs((uint16_t)(0x03AE + k), native_read8(db_addr((uint16_t)(0x083A + k))));
    r.X = (uint8_t)(2 * (row - 1));
    sta_dp16(0x00, native_read16(db_addr(0x97A5) + r.X));
    jsr(kRetA457Clock, native_80_C58D);
    if (!(dpb(0x63) & 1)) {
      // The attribute bytes of the clock's fourteen tiles in the two records just queued, from
      // the queue's whole write offset: its low byte alone would land elsewhere in the queue
      // once the offset passes $0126.
      const uint16_t at = (uint16_t)(native_read16(0x7F0000) - 0x27);
      static constexpr uint8_t kTiles[14] = {0, 2, 4, 6, 8, 0x0A, 0x0C, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x24, 0x26};
      lda_imm(0x24);
      for (uint8_t k : kTiles) native_write8(0x7F0000 | (uint16_t)(at + k), 0x24);
    }
  }
  sta_dp(0x88, 0x01);
  return native_rts();
}

uint32_t native_80_9FF3_body() {
  NativeRegisterFile& r = NativeRegs;
  uint32_t (*const steps[5])() = {native_80_A070, native_80_A129, native_80_A17E, native_80_A36B, native_80_A39C};
  for (int k = 0; k < 5; k++) jsl(0x80, kRet9FF3Steps[k], steps[k]);
  // Each character's top-left tile in a font of eight 16 x 16 characters per row.
  for (int i = 10; i >= 0; i--) {
    r.X = (uint8_t)i;
    const uint8_t c = native_read8(db_addr((uint16_t)(0x0850 + i)));
    sta_abs((uint16_t)(0x03D0 + i), (uint8_t)(((c & 0x38) << 2) + ((c & 7) << 1)));
  }
  static constexpr struct {
    uint16_t record, vram;
    uint8_t size, attr;
  } kBlocks[3] = {{0x03CF, 0x0871, 0x14, 0x07}, {0x03D3, 0x0875, 0x14, 0x03}, {0x03D7, 0x0879, 0x13, 0x0B}};
  for (int k = 0; k < 3; k++) {
    // The size byte goes over the last tile of the block queued before.
    sta_abs(kBlocks[k].record, kBlocks[k].size);
    sta_dp16(0x02, kBlocks[k].record);
    sta_dp16(0x00, kBlocks[k].vram);
    sta_dp(0x0F, kBlocks[k].attr);
    jsr(kRet9FF3Blocks[k], native_80_B2DE);
  }
  return native_rtl();
}
