// Screen loading and the riders' graphics and palettes: a mode's graphics blocks and palette
// loaded at its start ($82:9182), the animated background upload and the four rider graphics
// sources worked out every frame ($82:8965, $82:87FD), and the rider and Stadium palettes
// ($82:899B, $82:8BB4).
#include "game/native/frame/kernel.h"
#include "game/native/native_access.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"
#include "port/roster.h"

namespace {
using namespace native_access;

// DP $76 indexes every per-mode table below; DP $7D picks the variant list of mode 4.
constexpr uint8_t kGameMode = 0x76, kSegmentHalf = 0x7D;
constexpr uint32_t kMinute = 0x7FFFFF, kStadiumByte = 0x81800C;
// State of the animated background upload: a nonzero kGfxOn enables it, kGfxCounter counts its
// frames, and kGfxSource and kGfxVram hold the chosen source and VRAM address. kGfxVram is zeroed
// every enabled frame and set only on upload frames.
constexpr uint32_t kGfxOn = 0x7E1E0C, kGfxSource = 0x7E1E0A, kGfxCounter = 0x7E1E0E, kGfxVram = 0x7E1E10;
constexpr uint32_t kRiderSource = 0x7E1E12, kRiderBank = 0x7E1550, kRiderFrame = 0x7E1961, kRiderCycle = 0x7E091C;
constexpr uint32_t kPlayerRider = 0x7E154F, kRandomBit = 0x7E1E91, kFadeStep = 0x7E1923, kCgramRequest = 0x7E1915;

inline uint8_t rd(uint32_t a) { return native_read8(a); }
// Increments the byte at $7E:1915 (wrapping at 256) instead of setting it to a fixed value.
inline void request_palette_upload() { native_write8(kCgramRequest, (uint8_t)(rd(kCgramRequest) + 1)); }
}  // namespace

uint32_t native_82_9182_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  lda_imm(0x82);
  r.DB = 0x82;
  nz8(r.DB);
  native_push8((uint8_t)r.X);
  native_push8((uint8_t)r.Y);
  const uint8_t mode = dpb(kGameMode);
  r.X = mode;
  lda_imm(rd(0x8292A7 + mode));
  native_write8(0x7E1566, (uint8_t)r.A);
  // Interrupts and HDMA stay off while the blocks load; $4200 is restored from its shadow $7E:190E
  // at the end.
  native_write8(db_addr(0x4200), 0);
  native_write8(0x7E190F, 0);
  native_write8(db_addr(0x420C), 0);
  // JSL $82:818F at $82:919A.
  native_push8(0x82);
  native_push16(0x919D);
  native_82_818F();
  native_rep(0x30);
  r.X = (uint16_t)(2 * mode);
  // y is the byte offset of this mode's record list, taken from the word table at $82:92F1.
  uint16_t y = native_read16(0x8292F1 + 2u * mode);
  r.A = mode;
  // The variant lists: the standings half of mode 4, and modes 9 and $0A before minute 40; each
  // test is a compare whose flags the game leaves behind.
  auto compare16 = [&](uint16_t operand) {
    r.fc = r.A >= operand;
    nz16((uint16_t)(r.A - operand));
  };
  auto add_to_y = [&](uint16_t step) {
    r.A = y;
    r.fc = 0;
    native_adc16(step);
    y = r.A;
    nz16(y);
  };
  // Mode 4 with DP $7D at 0 starts $24 bytes further into its list. Modes 9 and $0A do the same
  // while the broadcast minute is below $28 (40): mode 9 skips $2C bytes and $0A skips $24. The
  // other compare16 calls only leave the flags the game leaves.
  compare16(4);
  if (mode == 4) {
    r.A = dpb(kSegmentHalf);
    nz16(r.A);
    if (!r.A) add_to_y(0x24);
  } else if (compare16(9), mode == 9 || mode == 0x0A) {
    if (mode == 0x0A) compare16(0x0A);
    r.A = rd(kMinute);
    compare16(0x28);
    if (!r.fc) add_to_y(mode == 9 ? 0x2C : 0x24);
  } else {
    compare16(0x0A);
  }
  // Each 8-byte record holds a VRAM word address, a byte count, a source offset and a block
  // number, and a $FFFF word ends the list. With y = 0 the first record is $82:9323-$82:932A and
  // the next starts at y = 8.
  for (;;) {
    r.A = native_read16(0x820000 | (uint16_t)(0x9323 + y));
    compare16(0xFFFF);
    if (r.A == 0xFFFF) break;
    native_write16(0x7E0102, r.A);
    native_write16(0x7E0100, native_read16(0x820000 | (uint16_t)(0x9325 + y)));
    native_write16(0x7E0104, native_read16(0x820000 | (uint16_t)(0x9327 + y)));
    r.A = native_read16(0x820000 | (uint16_t)(0x9329 + y));
    nz16(r.A);
    set_dpw(0x00, r.A);
    native_push16(y);
    native_sep(0x30);
    // JSR $8BFE at $82:921D with A the block number (the decompressor reads all 16 bits).
    native_push16(0x921F);
    native_82_8BFE();
    native_rep(0x20);
    // With D at $4300, the direct-page writes fill DMA channel 0. DMAP $01 writes two registers in
    // turn and BBAD $18 is VMDATAL. The source is $7E:4000 plus the record's offset and DAS is the
    // count, so writing 1 to $420B copies the decompressed block to VRAM.
    native_push16(r.D);
    r.D = 0x4300;
    r.Y = 0x80;
    native_write8(db_addr(0x2115), 0x80);
    set_dpw(0x00, 0x1801);
    native_write16(db_addr(0x2116), native_read16(0x7E0102));
    set_dpw(0x05, native_read16(0x7E0100));
    r.A = 0x4000;
    r.fc = 0;
    native_adc16(native_read16(0x7E0104));
    r.X = 0x7E;
    native_sep(0x10);
    r.Y = 0x01;
    set_dpw(0x02, r.A);
    set_dpb(0x04, 0x7E);
    native_write8(db_addr(0x420B), 0x01);
    r.D = native_pull16();
    nz16(r.D);
    native_rep(0x10);
    y = native_pull16();
    add_to_y(8);
  }
  // The word after the $FFFF terminator is the palette block number passed to $82:8BD8.
  y = (uint16_t)(y + 2);
  r.A = native_read16(0x820000 | (uint16_t)(0x9323 + y));
  nz16(r.A);
  set_dpw(0x00, r.A);
  native_sep(0x30);
  r.Y = (uint8_t)y;
  // JSR $8BD8 at $82:9265 with A the palette block.
  native_push16(0x9267);
  native_82_8BD8();
  native_sep(0x30);
  request_palette_upload();
  r.Y = mode;
  lda_imm(rd(0x8292D9 + mode));
  native_write8(0x7E190F, (uint8_t)r.A);
  lda_imm(rd(0x8292C0 + mode));
  native_write8(kGfxOn, (uint8_t)r.A);
  // Clears the 16 bytes at $7E:1B00-$1B0F and the 16 at $7E:1B20-$1B2F.
  for (uint32_t a = 0x7E1B00; a < 0x7E1B10; a++) native_write8(a, 0);
  for (uint32_t a = 0x7E1B20; a < 0x7E1B30; a++) native_write8(a, 0);
  r.X = 0xFF;
  lda_imm(rd(0x7E190E));
  native_write8(db_addr(0x4200), (uint8_t)r.A);
  r.Y = native_pull8();
  r.X = native_pull8();
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

// Each enabled frame increments the counter. On even counts, k = count & $1E selects one of 16
// words at $82:8940, adds $C000 to it, and picks VRAM block $4F00 + ((k & 6) / 2) * $100. For
// example, count 6 gives k 6 and VRAM $5200, and count 8 gives k 8 and VRAM $4F00 again.
uint32_t native_82_8965_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  if (native_read16(kGfxOn)) {
    native_write16(kGfxVram, 0);
    const uint16_t count = (uint16_t)(native_read16(kGfxCounter) + 1);
    native_write16(kGfxCounter, count);
    // Every second frame one of the 16 sources, to one of four VRAM blocks in turn.
    if (!(count & 1)) {
      const uint16_t k = count & 0x1E;
      native_write16(kGfxSource, (uint16_t)(native_read16(0x828940 + k) + 0xC000));
      native_write16(kGfxVram, (uint16_t)(0x4F00 + ((k & 6) / 2) * 0x100));
    }
  }
  r.A &= 0xFFFF;
  native_sep(0x20);
  return native_rts();
}

// Runs the background step first. While a fade is in progress, or while the mode's byte at
// $82:928E is 0, all four sources are zeroed. Otherwise each of slots 3 down to 0 gets the base
// plus $100 for an odd frame plus (frame & $FE) * 2 byte-swapped. Frame 5 gives base + $100 +
// $0800 = base + $0900. Slot 0 with frame $15 takes its frame from $82:8960, indexed by $7E:091C.
uint32_t native_82_87FD_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  native_push16(0x8803);
  native_82_8965();
  const uint8_t mode = dpb(kGameMode);
  if (rd(kFadeStep) || !rd(0x82928E + mode)) {
    for (uint32_t k = 0; k < 8; k++) native_write8(kRiderSource + k, 0);
  } else {
    const int rider = rd(kPlayerRider);
    const int set = rd(kRandomBit) ? 1 : 0;
    native_rep(0x20);
    for (int j = 3; j >= 0; j--) {
      uint16_t f = rd(kRiderFrame + (uint32_t)j);
      if (j == 0 && f == 0x15) f = native_read16(0x828960 + rd(kRiderCycle));
      const uint16_t base = port_rider_word(rider, set, 2 * j);
      const uint16_t doubled = (uint16_t)((f & 0xFE) * 2);
      const uint16_t swapped = (uint16_t)(doubled << 8 | doubled >> 8);
      r.A = (uint16_t)(base + (f & 1) * 0x100 + swapped);
      native_write16(kRiderSource + 2u * (uint32_t)j, r.A);
    }
    native_sep(0x20);
    for (int i = 0; i < 4; i++) native_write8(kRiderBank + (uint32_t)i, port_rider_byte(rider, set, i));
  }
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

// DP $00 gets 100 * stadium + 50 * set + 10 * rider, so stadium 1, set 0 and rider 2 give 120.
// Five rows of 16 words are copied to $7E:1D20-$7E:1DBF, one row every 32 bytes. Each source
// address keeps its pointer's bank, and its offset wraps within that bank.
uint32_t native_82_899B_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  const int stadium = rd(kStadiumByte) ? 1 : 0, set = rd(kRandomBit) ? 1 : 0, rider = rd(kPlayerRider);
  set_dpb(0x00, (uint8_t)(100 * stadium + 50 * set + 10 * rider));
  set_dpb(0x01, 0);
  native_rep(0x30);
  for (int row = 0; row < 5; row++) {
    const uint32_t from = port_rider_pointer(stadium, set, rider, row);
    set_dpw(0x02, (uint16_t)from);
    for (uint32_t w = 0; w < 16; w++)
      native_write16(0x7E1D20 + 32u * (uint32_t)row + 2 * w, native_read16((from & 0xFF0000) | (uint16_t)(from + 2 * w)));
  }
  set_dpw(0x04, 0);
  native_sep(0x30);
  request_palette_upload();
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

// Reads the 16-bit word at $81:800C and doubles it to index the pointer table at $82:8BB0; a word
// of 1 reads the pointer at $82:8BB2. Sixteen words from bank $82 then fill the first palette row
// at $7E:1D20.
uint32_t native_82_8BB4_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x82;
  native_rep(0x20);
  const uint16_t k = (uint16_t)(2 * native_read16(kStadiumByte));
  const uint16_t from = native_read16(0x820000 | (uint16_t)(0x8BB0 + k));
  set_dpw(0x00, from);
  for (int w = 15; w >= 0; w--)
    native_write16(0x7E1D20 + 2u * (uint32_t)w, native_read16(0x820000 | (uint16_t)(from + 2 * w)));
  native_sep(0x20);
  request_palette_upload();
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}
