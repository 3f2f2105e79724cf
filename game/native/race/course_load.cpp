// The course loader: the course buffer ($7F:4000-$7F:4FFF) cleared, the course's run-length
// source of bank $81 expanded into it, the port's Stadium or course file laid over it, and in the
// race one free cell ($80), found by a random walk, turned into an item ($8B or $8C).
#include "common/diag.h"
#include "game/native/displays/displays.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"
#include "port/stadium.h"

namespace {
using namespace native_riders;

constexpr uint32_t kCourse = 0x7F4000, kSourceOffsets = 0x818C62, kSourceLengths = 0x818C76, kSource = 0x818C8A;
constexpr uint16_t kCells = 0x1000;
constexpr uint8_t kSeparator = 9, kFreeCell = 0x80, kItem = 0x8B;

DiagCap g_course_overrun_cap{};
DiagCap g_no_free_cell_cap{};

// A random byte through the table's entry ($81:A304) with the return bytes $81:ret.
uint8_t random_byte(uint16_t ret) {
  display_ops::jsl(0x81, ret, native_81_A304);
  return (uint8_t)NativeRegs.A;
}

// A course cell of the walk: cells past the end of bank $7F (a walk that found no free cell
// runs its 16-bit index that far) read as 0 instead of the registers beyond.
uint8_t walk_cell(uint16_t x) { return 0x4000u + x <= 0xFFFF ? native_read8(kCourse + x) : 0; }

// The run-length source into the buffer from cell 0: a byte with bit 7 clear is one cell (a 9
// written six times, the position advancing by one), a byte with bit 7 set and a count c fill c
// cells (256 when c is 0) and cost two source bytes. Nothing is written past $7F:4FFF; the
// expansion ends there. Leaves X = the source position, Y = the next cell's address, DP $00 =
// the bytes left to read and DP $02 = the last run byte, as the game's loop leaves them.
void expand(uint16_t index) {
  NativeRegisterFile& r = NativeRegs;
  uint16_t left = native_read16(kSourceLengths + index);
  uint16_t src = native_read16(kSourceOffsets + index);
  uint32_t at = 0;
  bool overrun = false;
  auto put = [&](uint32_t cell, uint8_t v) {
    if (cell < kCells) native_write8(kCourse + cell, v);
  };
  while (left != 0) {
    if (at >= kCells) {
      overrun = true;
      break;
    }
    const uint8_t b = native_read8((kSource + src) & 0xFFFFFF);
    src++;
    if (b & 0x80) {
      set_dpb(0x02, b);
      const uint8_t c = native_read8((kSource + src) & 0xFFFFFF);
      src++;
      const uint32_t n = c ? c : 256;
      for (uint32_t k = 0; k < n; k++) put(at++, b);
      left = (uint16_t)(left - 2);
    } else {
      put(at, b);
      if (b == kSeparator)
        for (uint32_t k = 1; k < 6; k++) put(at + k, b);
      at++;
      left = (uint16_t)(left - 1);
    }
  }
  if (at > kCells) overrun = true;
  if (overrun)
    diag_capped(&g_course_overrun_cap, "[native]",
                "course %u expands past $7F:4FFF; the cells beyond the buffer are left out", index / 2u);
  set_dpw(0x00, left);
  r.X = src;
  r.Y = (uint16_t)(0x4000 + (at > 0xBFFF ? 0xBFFF : at));
}

// The item placement ($81:A18B-$A1C3) over the expanded course, 16-bit index registers.
void place_item() {
  NativeRegisterFile& r = NativeRegs;
  lda((uint8_t)(random_byte(0xA194) & 3));
  r.A = (uint16_t)(r.A << 8 | r.A >> 8);
  nz8((uint8_t)r.A);
  random_byte(0xA19B);
  r.Y = r.A;
  r.X = 0;
  uint8_t cell = 0;
  auto step = [&] {
    cell = walk_cell(r.X);
    if (cell == kSeparator) r.X = 0;
    r.X = (uint16_t)(r.X + 1);
    r.Y = (uint16_t)(r.Y - 1);
  };
  // The random count (0 stands for 65,536 steps), then on until the cell read last is free.
  do step();
  while (r.Y != 0);
  uint32_t further = 0;
  while (cell != kFreeCell) {
    if (further++ == 0x10000) {
      diag_capped(&g_no_free_cell_cap, "[native]",
                  "no free course cell ($80) within 65536 steps of the item walk; no item placed");
      lda(cell);
      return;
    }
    r.X = (uint16_t)(r.X + 1);
    r.Y = (uint16_t)(r.Y + 1);
    step();
  }
  lda(cell);
  cmp8(cell, kFreeCell);
  lda((uint8_t)(random_byte(0xA1BA) & 1));
  r.fc = 0;
  native_adc8(kItem);
  native_write8((kCourse - 1 + r.X) & 0xFFFFFF, (uint8_t)r.A);
}

}  // namespace

uint32_t native_81_A0F4_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x30);
  // A course present in the buffer is kept for the segment's second half.
  if (native_read16(kCourse) != 0 && dpb(0x7D) != 0) {
    native_sep(0x30);
    return native_rtl();
  }
  for (uint32_t x = 0; x < kCells; x += 2) native_write16(kCourse + x, 0);
  const bool extra = native_read16(db_addr(0x0CD7)) != 0;
  if (!extra) set_dpw(0x00, dpb(0x7C));
  const uint16_t index =
      extra ? 0x10 : (uint16_t)(((uint16_t)(native_read16(0x81800C) << 2) + dpb(0x7C)) << 1);
  native_push8(r.DB);
  native_sep(0x20);
  r.DB = 0x7F;
  expand(index);
  native_course_number_hook(extra ? 8 : dpb(0x7C) + 4 * native_read8(0x81800C));
  lda(dpb(0x76));
  cmp8((uint8_t)r.A, 3);
  if (r.fz) place_item();
  native_sep(0x10);
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}
