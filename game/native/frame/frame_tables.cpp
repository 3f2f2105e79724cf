// The per-frame sprite high table, the broadcast course patch and the IRQ's scroll tables.
#include "common/diag.h"
#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kTriggers = 0x828773, kReplacements = 0x82877B;
constexpr uint32_t kCourseStream = 0x7F4000;
// The scan reads at most this many bytes of the course stream before it gives up: the game's
// loop ends only at a $80 that no ramp command precedes, so a stream without one would hang it.
constexpr int kScanLimit = 4096;
constexpr uint32_t kLinePattern1 = 0x829DB3, kLinePattern2 = 0x829FB3;
// The return bytes of the scroll-table builder's five JSR to the scaled product.
constexpr uint16_t kRetScale[5] = {0xB92C, 0xB95A, 0xB962, 0xB96A, 0xB972};

DiagCap g_patch_scan_cap;

bool skipped_before(uint8_t c) { return c == 0x17 || c == 0x19 || c == 0x1B || c == 0x03 || c == 0x04; }

// A = (DP $60 x m) div 256 through the scaled product, 16-bit.
uint16_t scaled(uint16_t m, uint16_t ret) {
  NativeRegs.A = m;
  jsr(ret, native_80_B912);
  return NativeRegs.A;
}

void fill_table(uint16_t dest, uint32_t pattern, uint16_t offset) {
  NativeRegisterFile& r = NativeRegs;
  for (uint16_t k = 0; k < 256; k++) {
    const uint8_t b = native_read8((pattern + offset + k) & 0xFFFFFF);
    r.A = native_read16((uint32_t)(r.D + 0x68 + b) & 0xFFFF);
    native_write16(db_addr((uint16_t)(dest + 2 * k)), r.A);
  }
  r.X = 0x0200;
  nz16(r.A);
}
}  // namespace

uint32_t native_82_8525_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint16_t d = r.D;
  r.D = 0x1800;
  for (int k = 7; k >= 0; k--) {
    for (int j = 0; j < 4; j++) {
      const uint8_t base = (uint8_t)(0x20 + 16 * k + 4 * j);
      // Shifts and ORs without masking: each high-bit byte is 0-3.
      const uint8_t v = (uint8_t)(dpb(base) | dpb((uint8_t)(base + 1)) << 2 | dpb((uint8_t)(base + 2)) << 4 |
                                  dpb((uint8_t)(base + 3)) << 6);
      set_dpb((uint8_t)(4 * k + j), lda(v));
    }
  }
  r.D = d;
  return native_rtl();
}

uint32_t native_82_8701_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t db = r.DB;
  r.DB = 0x82;
  const uint8_t value = lda(native_read8(0x7FFFFF));
  const auto done = [&] {
    r.DB = db;
    return native_rtl();
  };
  if (value == native_read8(0x0000BF) || native_read8(0x000CD7) || dpb(0x76) != 3) return done();
  bool trigger = false;
  for (int t = 0; t < 8 && !trigger; t++) trigger = native_read8(kTriggers + t) == value;
  if (!trigger) return done();
  native_rep(0x10);
  uint16_t i = (uint16_t)(native_read16(0x00027B) + 3);
  for (int read = 0;; read++) {
    if (read >= kScanLimit) {
      diag_capped(&g_patch_scan_cap, "[native]",
                  "course patch: no $80 command without a ramp before it in %d bytes of the course stream from "
                  "position $%04X; nothing replaced",
                  kScanLimit, native_read16(0x00027B));
      native_sep(0x10);
      return done();
    }
    const uint8_t c = native_read8((kCourseStream + i) & 0xFFFFFF);
    if (c == 0x09) i = 0;
    i = (uint16_t)(i + 1);
    if (c != 0x80) continue;
    if (skipped_before(native_read8((kCourseStream + (uint16_t)(i - 2)) & 0xFFFFFF))) continue;
    break;
  }
  // Rider 0's lane picks the command (the low byte of the word read at the table).
  r.Y = native_read8(0x0008A4);
  const uint8_t command = lda(native_read8((kReplacements + r.Y) & 0xFFFFFF));
  native_write8((kCourseStream + (uint16_t)(i - 1)) & 0xFFFFFF, command);
  native_write8(0x0000B8, 0);
  native_sep(0x10);
  return done();
}

uint32_t native_80_B91E_body() {
  native_rep(0x30);
  const uint16_t p = native_read16(db_addr(0x009C));
  set_dpw(0x60, p);
  set_dpw(0x6A, p);
  set_dpw(0x68, scaled(0x00C0, kRetScale[0]));
  fill_table(0x1000, kLinePattern1, native_read16(db_addr(0x009E)));
  const uint16_t factors[4] = {0x0060, 0x0080, 0x00B0, 0x00E0};
  for (int f = 0; f < 4; f++) set_dpw((uint8_t)(0x68 + 2 * f), scaled(factors[f], kRetScale[f + 1]));
  fill_table(0x1200, kLinePattern2, native_read16(db_addr(0x00A2)));
  native_sep(0x30);
  return native_rts();
}
