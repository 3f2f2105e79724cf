// Control-flow and stack pieces of the game's code that are not plain calls.
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"

// Null until the port shell installs a hook, so native_bios_exit goes straight to the register
// writes and the BIOS jump.
int (*native_bios_exit_restart_hook)(uint32_t site24) = nullptr;

namespace {
using namespace native_access;
}  // namespace

uint32_t native_dp3_plus_y() {
  // The pointer is built byte by byte from DP $03 and $04; for example DB $7E, pointer $FFF0 and Y
  // $20 give $7F0010, with the carry passing into the bank.
  const uint16_t ptr = (uint16_t)(native_read8(dp_addr(3)) | native_read8(dp_addr(4)) << 8);
  return (((uint32_t)NativeRegs.DB << 16 | ptr) + NativeRegs.Y) & 0xFFFFFF;
}

uint16_t native_pull16() {
  const uint8_t lo = native_pull8();
  const uint8_t hi = native_pull8();
  return (uint16_t)(hi << 8 | lo);
}

uint32_t native_rti() {
  native_set_p(native_pull8());
  // The return address's low and high bytes are discarded; only its bank byte, pulled last,
  // becomes the result.
  native_pull8();
  native_pull8();
  return native_pull8();
}

uint32_t native_jump_indexed(uint32_t table24, uint8_t index, uint32_t site24) {
  NativeRegisterFile& r = NativeRegs;
  // For an index of $81 the doubled value is $02 and C is 1, so indexes from $80 up reuse the
  // table's first entries.
  const uint8_t doubled = (uint8_t)(index << 1);
  r.fc = index >> 7;
  set_a_low(doubled);
  r.X = doubled;  // the table routines run with 8-bit index registers
  nz8(doubled);
  // JMP (a,X) reads its pointer from the program bank, the table's own.
  const uint32_t bank = table24 & 0xFF0000;
  // The offset stays 16-bit, so a table near a bank's end wraps within its bank.
  const uint16_t at = (uint16_t)(table24 + doubled);
  const uint16_t word = (uint16_t)(native_read8(bank | at) | native_read8(bank | (uint16_t)(at + 1)) << 8);
  const uint32_t target = bank | word;
  const int ran = native_jump(target);
  if (!ran) native_note_unresolved_jump(site24, target);
  return (uint32_t)ran;
}

uint32_t native_bios_exit(uint32_t site24) {
  // A hook that answers nonzero skips every write below, leaving the stack as the hook left it.
  if (native_bios_exit_restart_hook && native_bios_exit_restart_hook(site24)) return 1;
  NativeRegisterFile& r = NativeRegs;
  // The interrupt-disable flag is set before $4200, the console's interrupt-enable register, is
  // cleared.
  r.fi = 1;
  const uint32_t db = (uint32_t)r.DB << 16;
  set_a_low(0);
  nz8(0);
  native_write8(db | 0x4200, 0);
  // The receiver cartridge's control registers.
  native_write8(0x035000, 0);
  native_write8(0x045000, 0);
  native_write8(0x075000, 0);
  native_write8(0x085000, 0);
  set_a_low(0x80);
  nz8(0x80);
  native_write8(0x0E5000, 0x80);
  set_a_low(0xFE);
  nz8(0xFE);
  // $FE goes to sound port 0 ($2140) just before the jump into the BIOS.
  native_write8(db | 0x2140, 0xFE);
  const uint32_t bios = 0x105C3C;
  const int ran = native_jump(bios);
  if (!ran) native_note_unresolved_jump(site24, bios);
  return (uint32_t)ran;
}
