// The satellite receiver and the broadcast clock: the reset's probe ($81:FA68 over $81:FA81), the
// opening of the time channel ($81:F80C over the directory search $81:F9C8) and the per-frame
// poll ($81:F8BB) that takes time packets and otherwise steps the clock one minute every 3,660
// frames, with its count restart ($81:F999).
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/screens/screens.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"

namespace {
using namespace native_access;

constexpr uint32_t kMinute = 0x7FFFFF, kHour = 0x7FFFF9, kFrameCount = 0x7FFFFA, kSynced = 0x7FFFFC;
constexpr uint32_t kStamp = 0x7FFFF0, kExpectedChannel = 0x7FFFF7, kAbsent = 0x7FFFE1;
constexpr uint32_t kMinuteSteps = 0x7E00B8;
constexpr uint32_t kWantedGroup = 0x0013D3, kWantedEntry = 0x0013D5, kChannelEntry = 0x0013F3;
constexpr uint32_t kDirectory = 0x7E9BEC, kDirectoryError = 0x7E13C9;
constexpr uint32_t kGroupsLeft = 0x7E004B, kEntriesLeft = 0x7E0047;
constexpr uint16_t kFramesPerMinute = 3660;

inline uint8_t rd(uint16_t reg) { return native_read8(db_addr(reg)); }
inline void wr(uint16_t reg, uint8_t v) { native_write8(db_addr(reg), v); }
inline uint8_t lda8(uint32_t addr24) {
  const uint8_t v = native_read8(addr24);
  lda_imm(v);
  return v;
}
// CMP with the register's width, flags only.
inline void cmp8(uint8_t a, uint8_t v) {
  NativeRegs.fc = a >= v;
  nz8((uint8_t)(a - v));
}
inline void cmp16(uint16_t a, uint16_t v) {
  NativeRegs.fc = a >= v;
  nz16((uint16_t)(a - v));
}
}  // namespace

uint32_t native_81_FA81_body() {
  wr(0x2194, 1);
  for (uint8_t pattern : {0xAA, 0x55}) {
    lda_imm(pattern);
    wr(0x2188, pattern);
    cmp8(lda8(db_addr(0x2188)), pattern);
    if (!NativeRegs.fz) return native_rtl();
  }
  lda_imm(0);
  for (uint16_t reg : {0x2188, 0x2189, 0x218E, 0x218F}) wr(reg, 0);
  uint8_t any = 0;
  for (uint16_t reg : {0x2188, 0x2189, 0x218E, 0x218F}) any |= rd(reg);
  lda_imm(any);
  return native_rtl();
}

uint32_t native_81_FA68_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(native_pack_p());
  native_sep(0x20);
  native_rep(0x10);
  lda_imm(0);
  native_write8(kAbsent, 0);
  native_push8(0x81);
  native_push16(0xFA76);
  native_81_FA81();
  if (!r.fz) native_write8(kAbsent, 1);
  native_set_p(native_pull8());
  return native_rtl();
}

uint32_t native_81_F9C8_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(native_pack_p());
  native_push8(r.DB);
  native_sep(0x20);
  native_rep(0x10);
  r.DB = 0x7E;
  auto dir = [](uint32_t offset) { return (kDirectory + offset) & 0xFFFFFF; };
  native_write8(kGroupsLeft, lda8(dir(6)));
  uint32_t x = 8;
  bool found = false;
  do {
    const uint16_t group = native_read16(dir(x));
    cmp16(group, native_read16(kWantedGroup));
    const uint8_t entries = native_read8(dir(x + 2));
    if (group != native_read16(kWantedGroup)) {
      x = (x + 3 + 13u * entries) & 0xFFFF;
    } else {
      // The count is decremented before it is tested: a group of 0 entries is stepped as 256.
      native_write16(kEntriesLeft, entries);
      x = (x + 3) & 0xFFFF;
      uint8_t left = entries;
      do {
        if (native_read16(dir(x + 1)) == native_read16(kWantedEntry)) {
          for (uint32_t k = 0; k < 13; k++) native_write8(kChannelEntry + k, native_read8(dir(x + k)));
          found = true;
          break;
        }
        x = (x + 13) & 0xFFFF;
        left = (uint8_t)(left - 1);
        native_write8(kEntriesLeft, left);
      } while (left);
      if (found) break;
    }
    const uint8_t groups = (uint8_t)(native_read8(kGroupsLeft) - 1);
    native_write8(kGroupsLeft, groups);
    if (!groups) break;
  } while (true);
  r.X = (uint16_t)x;
  if (!found) {
    lda_imm(3);
    native_write8(kDirectoryError, 3);
  }
  r.DB = native_pull8();
  native_set_p(native_pull8());
  r.fc = found ? 0 : 1;
  return native_rtl();
}

uint32_t native_81_F80C_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(native_pack_p());
  native_rep(0x30);
  native_write16(kFrameCount, 0);
  r.A = 0x0101;
  native_write16(kWantedGroup, 0x0101);
  r.A = 0x0800;
  native_write16(kWantedEntry, 0x0800);
  native_push8(0x81);
  native_push16(0xF825);
  native_81_F9C8();
  const bool found = !r.fc;
  native_rep(0x30);
  if (found) {
    r.A = native_read16(kChannelEntry + 11);
    native_write16(kExpectedChannel, r.A);
    native_write16(db_addr(0x218E), r.A);
    r.A = 1;
    native_write16(db_addr(0x2191), 1);
    native_write16(db_addr(0x2192), 1);
  } else {
    r.A = 0x5533;
    native_write16(kExpectedChannel, 0x5533);
    r.A = 0xAAEE;
    native_write16(db_addr(0x218E), 0xAAEE);
  }
  native_set_p(native_pull8());
  r.fc = found ? 0 : 1;
  return native_rtl();
}

// The frame count's restart after a changed value is the shared small routine.
uint32_t native_81_F999_body() { return native_sat_value_changed(); }

uint32_t native_81_F8BB_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(native_pack_p());
  native_sep(0x30);
  r.X = 0;
  bool examined = false;
  if (lda8(db_addr(0x2190))) {
    const uint16_t channel = native_read16(db_addr(0x218E));
    if (channel == native_read16(kExpectedChannel)) {
      examined = true;
      do {
        if (lda8(db_addr(0x2193)) & 0x0C) break;
        for (int k = 1; k <= 5; k++) rd(0x2192);
        if (lda8(db_addr(0x2192)) != 1) break;
        if (lda8(db_addr(0x2192)) != 1) break;
        uint8_t marker = 0;
        for (int k = 8; k <= 10; k++) marker |= rd(0x2192);
        if (marker) break;
        rd(0x2192);
        const uint8_t minute = lda8(db_addr(0x2192));
        if (minute != native_read8(kMinute)) {
          native_push16(0xF913);
          native_81_F999();
        }
        native_write8(kMinute, minute);
        native_write8(kHour, rd(0x2192));
        native_write8(kStamp + 3, rd(0x2192));
        native_write8(kStamp + 2, rd(0x2192));
        native_write8(kStamp + 1, rd(0x2192));
        rd(0x2192);
        native_write8(kStamp + 0, lda8(db_addr(0x2192)));
        if (!native_read8(kSynced)) {
          native_push16(0xF946);
          native_81_F999();
          native_write8(kSynced, 1);
        }
      } while (false);
    }
  }
  if (examined) {
    wr(0x2191, 1);
    wr(0x2192, 1);
  }
  // The frame count: left at 0 in a frame that restarted it, else one more, a minute at 3,660.
  if (r.X == 1) {
    native_write16(kFrameCount, native_read16(kFrameCount));
  } else {
    const uint16_t count = (uint16_t)(native_read16(kFrameCount) + 1);
    if (count == kFramesPerMinute) {
      native_write8(kMinuteSteps, (uint8_t)(native_read8(kMinuteSteps) + 1));
      const uint8_t minute = (uint8_t)(native_read8(kMinute) + 1);
      native_write8(kMinute, minute);
      if (minute == 60 && native_read8(kHour) != 17) wr(0x2197, 0x80);
      native_write16(kSynced, 0);
      native_write16(kFrameCount, 0);
    } else {
      native_write16(kFrameCount, count);
    }
  }
  native_set_p(native_pull8());
  return native_rtl();
}

// The receiver's serial register $2199, most significant bit first: each bit clocked by $80 then
// $81, then read from bit 7, shifted into the byte the accumulator's high half builds (ASL, XBA,
// ROL, XBA). RTL with the byte in A and the last read, shifted, in A's high half.
uint32_t native_80_9898_body() {
  NativeRegisterFile& r = NativeRegs;
  uint8_t byte = (uint8_t)(r.A >> 8);
  uint8_t shifted = 0;
  for (r.Y = 8; r.Y > 0; r.Y--) {
    wr(0x2199, 0x80);
    wr(0x2199, 0x81);
    const uint8_t v = rd(0x2199);
    shifted = (uint8_t)(v << 1);
    const uint8_t out = byte >> 7;
    byte = (uint8_t)(byte << 1 | v >> 7);
    r.fc = out;
  }
  r.A = (uint16_t)(shifted << 8 | byte);
  nz8(byte);
  return native_rtl();
}

// Its three reads at $9879 between the writes $81 and $41: the JSLs' return bytes are their last
// bytes, $9881, $9887 and $988D.
uint32_t native_80_9879_body() {
  lda_imm(0x81);
  wr(0x2199, 0x81);
  static constexpr uint16_t kReturns[3] = {0x9881, 0x9887, 0x988D};
  for (uint8_t k = 0; k < 3; k++) {
    native_push8(0x80);
    native_push16(kReturns[k]);
    native_80_9898();
    set_dpb(k, (uint8_t)NativeRegs.A);
  }
  lda_imm(0x41);
  wr(0x2199, 0x41);
  return native_rtl();
}

uint32_t native_80_9FE1_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(0x80);
  native_push16(0x9FE4);
  native_80_9879();
  // LDA $01; AND #$03; CMP #$03
  const uint8_t bits = (uint8_t)(dpb(0x01) & 0x03);
  lda_imm(bits);
  r.fc = bits >= 0x03;
  nz8((uint8_t)(bits - 0x03));
  if (bits == 0x03) {
    lda_imm(0x80);
    wr(0x2197, 0x80);
  }
  return native_rts();
}
