// Score pop-ups: four slots of small sprites that fly up and to the left from the player after a
// pick-up or a knock-over, the points and counts each one brings, and the rider overlay that
// draws the player's thrown-off body as a second 2 x 2 sprite block.
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

// Slot fields: words at base + 2 x slot.
constexpr uint16_t kX = 0x1500, kXVel = 0x1510, kYVel = 0x1518, kXFrac = 0x1520;
constexpr uint16_t kActive = 0x1530, kAge = 0x1538, kY = 0x1508, kYFrac = 0x1528;
// Unlike the slot fields these are single bytes; kCounts + level keeps a count for each combo
// level 1 to 5 beside the overall count at kCounts.
constexpr uint16_t kCombo = 0x1540, kSpill = 0x1541, kTotal = 0x1542, kCounts = 0x1543;
constexpr uint16_t kHundreds = 0x09AF, kTens = 0x09B0, kRiderY = 0x01B6;
constexpr uint16_t kOam = 0x1600, kOamSize = 0x1820;
// Bank $80 tables: the points of each combo level, the tiles of the four animation phases.
constexpr uint16_t kHundredsByLevel = 0xD11D, kTensByLevel = 0xD124, kTiles = 0xD218;
constexpr uint8_t kFrameCounter = 0x63;

constexpr uint16_t kRetSound = 0xD08F, kRetBonusCheck = 0xD0E1, kRetCounter = 0xD12E, kRetUpdate = 0xD13E;
constexpr uint16_t kRetAxisX = 0xD149, kRetAxisY = 0xD14F, kRetDraw = 0xD157;

// X must already hold 2 x slot (0, 2, 4 or 6), since the word is read at base + X.
uint16_t word_x(uint16_t base) { return native_read16(abs_x(base)); }
void set_word_x(uint16_t base, uint16_t v) { native_write16(abs_x(base), v); }
}  // namespace

uint32_t native_80_D08A_body() {
  sound(0x31, kRetSound);
  set_dpw(0x00, 0);
  set_dpb(0x02, 0);
  bool free_slot = false;
  for (uint8_t x = 0; x < 8; x += 2) {
    set_x(x);
    // With >=, a later slot of equal age becomes the oldest; the scan stops at the first free slot
    // and leaves X on it.
    if (word_x(kAge) >= dpw(0x00)) {
      set_dpw(0x00, word_x(kAge));
      set_dpb(0x02, x);
    }
    if (!rx(kActive)) {
      free_slot = true;
      break;
    }
  }
  if (!free_slot) {
    // All four fly: the oldest (the later of equal ages) starts again.
    set_x(dpb(0x02));
    wab(kSpill, (uint8_t)(ab(kSpill) + 1));
  }
  set_word_x(kAge, 0);
  wx(kActive, 1);
  set_word_x(kX, 0x0038);
  set_word_x(kY, (uint16_t)(native_read16(db_addr(kRiderY)) + 0x0010));
  // D16E reads X velocity $F8 as -1 pixel plus $80/256, so -0.5 pixel a frame; D145 raises the Y
  // velocity by one per update, so $E0 ends the slot after 32 updates.
  set_word_x(kXVel, 0x00F8);
  set_word_x(kYVel, 0x00E0);
  set_word_x(kXFrac, 0);
  set_word_x(kYFrac, 0);
  wab(kTotal, (uint8_t)(ab(kTotal) + 1));
  jsl80(kRetBonusCheck, native_81_C6F9);
  // The level climbs by one per pop-up and stays at 5; e.g. kCombo 2 gives level 3, whose table
  // entries add to the hundreds and tens bytes.
  uint8_t level = 5;
  if (ab(kCombo) < 5) {
    level = (uint8_t)(ab(kCombo) + 1);
    wab(kCombo, level);
  }
  wab(kHundreds, (uint8_t)(ab(kHundreds) + ab((uint16_t)(kHundredsByLevel + level))));
  wab(kTens, (uint8_t)(ab(kTens) + ab((uint16_t)(kTensByLevel + level))));
  wab(kCounts, (uint8_t)(ab(kCounts) + 1));
  wab((uint16_t)(kCounts + level), lda((uint8_t)(ab((uint16_t)(kCounts + level)) + 1)));
  return native_rtl();
}

uint32_t native_80_D12B_body() {
  jsr(kRetCounter, native_80_9004);
  for (int x = 6; x >= 0; x -= 2) {
    set_x((uint8_t)x);
    if (!rx(kActive)) continue;
    set_word_x(kAge, (uint16_t)(word_x(kAge) + 1));
    jsl80(kRetUpdate, native_80_D145);
  }
  set_x(0xFE);
  return native_rtl();
}

uint32_t native_80_D145_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  jsl80(kRetAxisX, native_80_D16E);
  // A called routine may leave X changed, so the slot index is put back after every call.
  r.X = x;
  jsl80(kRetAxisY, native_80_D169);
  r.X = x;
  wx(kYVel, (uint8_t)(rx(kYVel) + 1));
  jsl80(kRetDraw, native_80_D1E6);
  r.X = x;
  // Bit 7 clears once the Y velocity has counted past $FF to $00.
  if (lda(rx(kYVel)) & 0x80) return native_rtl();
  // It has stopped rising.
  wx(kActive, 0);
  if (ab(kSpill) < 5) wab(kSpill, (uint8_t)(ab(kSpill) + 1));
  return native_rtl();
}

uint32_t native_80_D16E_body() {
  NativeRegisterFile& r = NativeRegs;
  // The byte is signed 4.4 fixed point: the high nibble is whole pixels, sign-extended from 8 up,
  // the low nibble the fraction's high bits. E.g. $F8 gives fraction $80, whole $FF, high $FF.
  const uint8_t v = rx(kXVel);
  set_dpb(0x01, (uint8_t)(v << 4));
  uint8_t whole = (uint8_t)(v >> 4);
  uint8_t high = 0;
  if (whole >= 8) {
    whole |= 0xF0;
    high = 0xFF;
  }
  set_dpb(0x00, whole);
  set_dpb(0x02, high);
  r.Y = high;
  const unsigned frac = rx(kXFrac) + dpb(0x01);
  wx(kXFrac, (uint8_t)frac);
  const unsigned carry = frac > 0xFF;
  // Low byte + whole + the fraction's carry, then high byte + sign byte + that sum's carry; A
  // returns whole + carry.
  const unsigned lo = rx(kX) + whole + carry;
  wx(kX, (uint8_t)lo);
  wx((uint16_t)(kX + 1), (uint8_t)(rx((uint16_t)(kX + 1)) + high + (lo > 0xFF)));
  r.fc = carry;
  lda(whole);
  native_adc8(0);
  return native_rtl();
}

uint32_t native_80_D1E6_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t x = rider();
  // Frame counter bits 2-3 pick one of four tiles, so the phase changes every four frames.
  const uint8_t tile = ab((uint16_t)(kTiles + ((dpb(kFrameCounter) & 0x0C) >> 2)));
  // Slots 0, 2, 4, 6 give Y = 4, 8, 12, 16: sprite entries 1-4, with Y / 4 their size bytes.
  set_y((uint8_t)(2 * x + 4));
  wab((uint16_t)(kOam + r.Y + 2), tile);
  wab((uint16_t)(kOam + r.Y), rx(kX));
  wab((uint16_t)(kOam + r.Y + 1), rx(kY));
  wab((uint16_t)(kOam + r.Y + 3), 0x21);
  wab((uint16_t)(kOamSize + r.Y / 4), lda(2));
  return native_rtl();
}

uint32_t native_80_D228_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8((uint8_t)r.X);
  for (int k = 6; k >= 0; k -= 2) wab((uint16_t)(kActive + k), 0);
  set_x(native_pull8());
  return native_rtl();
}

uint32_t native_80_D013_body() {
  const uint8_t o = dpb(0x04);
  // $1700 lies 64 entries past $1600, hence the + $40 in the size table.
  for (uint8_t k = 0; k < 16; k++) wab((uint16_t)(0x1700 + o + k), ab((uint16_t)(kOam + o + k)));
  const uint8_t bx = ab(0x090C), by = (uint8_t)(0x90 - ab(0x0979));
  // Entries 0 and 1 form the top row, 2 and 3 the bottom, 16 pixels apart; e.g. $0979 = $20 puts
  // the rows at Y $70 and $80.
  wab((uint16_t)(0x1700 + o), bx);
  wab((uint16_t)(0x1708 + o), bx);
  wab((uint16_t)(0x1704 + o), (uint8_t)(bx + 0x10));
  wab((uint16_t)(0x170C + o), (uint8_t)(bx + 0x10));
  wab((uint16_t)(0x1701 + o), by);
  wab((uint16_t)(0x1705 + o), by);
  wab((uint16_t)(0x1709 + o), (uint8_t)(by + 0x10));
  wab((uint16_t)(0x170D + o), (uint8_t)(by + 0x10));
  for (uint8_t k = 0; k < 4; k++) wab((uint16_t)(kOamSize + o / 4 + 0x40 + k), 2);
  // The source block turns into the body's tiles.
  const uint8_t attr = (uint8_t)(ab((uint16_t)(kOam + o + 3)) | 1);
  const uint8_t tiles[4] = {0xC8, 0xCA, 0xCC, 0xCE};
  for (uint8_t k = 0; k < 4; k++) {
    wab((uint16_t)(kOam + o + 4 * k + 3), attr);
    wab((uint16_t)(kOam + o + 4 * k + 2), tiles[k]);
  }
  lda(tiles[3]);
  return native_rts();
}
