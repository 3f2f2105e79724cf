// The record block in the cartridge's save windows ($10-$12:5000-$5FFF): checked and refreshed at
// start-up, updated at the end screen, and a checksum over the three windows. Every access goes
// through the native bus, so whatever the console maps there receives it: in play the title's
// board maps its battery-backed records window there (console/devices/cart_records.h), which the
// host keeps in a file of its own.
#include <initializer_list>

#include "game/native/frame/kernel.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kBlock = 0x115700;
constexpr uint32_t kHeader = 0x00FFC0, kStadium = 0x81800C, kChannel = 0x7FFFF0, kChannelDay = 0x7FFFF9;
constexpr uint32_t kSlotValues = 0x829020;
// The return bytes of the two routines' JSL to the checksum.
constexpr uint16_t kRetChecksumStart = 0x8F25, kRetChecksumUpdate = 0x901D;

uint8_t block(uint8_t off) { return native_read8(kBlock + off); }
void set_block(uint8_t off, uint8_t v) { native_write8(kBlock + off, v); }
void set_block16(uint8_t off, uint16_t v) { native_write16(kBlock + off, v); }

// The identity's slot byte for the channel's value mod 8.
void refresh_slot() {
  const uint8_t slot = (uint8_t)(native_read8(kChannel + 3) & 7);
  set_block((uint8_t)(0x18 + slot), lda(native_read8(kSlotValues + slot)));
}

bool identity_matches() {
  for (int i = 15; i >= 0; i--)
    if (native_read8(kHeader + i) != block((uint8_t)i)) return false;
  if (block(0x16) != native_read8(kStadium)) return false;
  return block(0x10) == native_read8(kChannel) && block(0x11) == native_read8(kChannel + 1);
}

uint32_t checksum(uint16_t ret) {
  native_push8(0x82);
  native_push16(ret);
  return native_82_8F27();
}
}  // namespace

uint32_t native_82_8E8E_body() {
  NativeRegisterFile& r = NativeRegs;
  if (!identity_matches()) {
    // Another game, Stadium or broadcast: the records start again.
    for (int off = 0; off < 0x100; off += 2) set_block16((uint8_t)off, 0);
    for (int i = 0; i < 16; i++) set_block((uint8_t)i, native_read8(kHeader + i));
    for (uint8_t lap : {0x20, 0x23, 0x26, 0x29}) set_block16(lap, 0x0004);
    set_block16(0x2C, 0x0010);
  }
  set_block16(0x10, native_read16(kChannel));
  set_block16(0x12, native_read16(kChannel + 2));
  set_block16(0x14, native_read8(kChannelDay));
  set_block16(0x16, native_read16(kStadium));
  refresh_slot();
  r.Y = 0;
  checksum(kRetChecksumStart);
  return native_rtl();
}

uint32_t native_82_8F6F_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  native_write8(0x00085C, 0);
  native_write8(0x00085D, 0);
  // A strictly smaller total time, compared from its minutes down.
  for (int i = 0; i < 3; i++) {
    const uint8_t now = native_read8(0x00084D + i), best = block((uint8_t)(0x2C + i));
    cmp8(now, best);
    if (now == best) continue;
    if (now < best) {
      for (int k = 0; k < 3; k++) set_block((uint8_t)(0x2C + k), native_read8(0x00084D + k));
      native_write8(0x00085C, 1);
      for (int k = 0; k < 12; k++) set_block((uint8_t)(0x20 + k), native_read8(0x00083D + k));
    }
    break;
  }
  // A higher score, decided by its first differing digit.
  for (int i = 0; i < 5; i++) {
    const uint8_t stored = block((uint8_t)(0x30 + i)), now = native_read8(0x000CE5 + i);
    if (stored == now) continue;
    if (stored < now) {
      for (int k = 0; k < 5; k++) set_block((uint8_t)(0x30 + k), native_read8(0x000CE5 + k));
      native_write8(0x00085D, 1);
    }
    break;
  }
  for (int k = 0; k < 3; k++) set_block((uint8_t)(0x10 + k), native_read8(kChannel + k));
  set_block(0x14, native_read8(kChannelDay));
  set_block(0x16, lda(native_read8(kStadium)));
  refresh_slot();
  checksum(kRetChecksumUpdate);
  r.DB = native_pull8();
  return native_rtl();
}

uint32_t native_82_8F27_body() {
  NativeRegisterFile& r = NativeRegs;
  // The two fields are summed as 00 00 and FF FF, so that the byte sum after the update equals
  // the checksum again.
  native_write16(0x105004, 0x0000);
  native_write16(0x105002, 0xFFFF);
  uint16_t sum = 0;
  for (int x = 0x0FFF; x >= 0; x--) {
    sum = (uint16_t)(sum + native_read8(0x125000 + x));
    sum = (uint16_t)(sum + native_read8(0x105000 + x));
    sum = (uint16_t)(sum + native_read8(0x115000 + x));
  }
  set_dpw(0x00, sum);
  native_write16(0x105004, sum);
  native_write16(0x105002, (uint16_t)(sum ^ 0xFFFF));
  native_sep(0x30);
  r.X = 0xFF;
  lda((uint8_t)(sum ^ 0xFF));
  return native_rtl();
}
