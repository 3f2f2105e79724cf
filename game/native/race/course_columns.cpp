// The course column decoder: each time rider 0 enters a new ring column, the next column of the
// course (a cell of the course buffer names a segment, a segment is a list of column records in
// bank $81) becomes 14 tile words queued for the course tilemap, and each lane's ring gets the
// column's surface tile and item code. With it the small pieces the riders share: the lane ring
// pointer, the lane look-up, the ring step and the word fill of the column buffer.
#include <initializer_list>

#include "common/diag.h"
#include "game/native/displays/displays.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint32_t kCourseBuffer = 0x7F4000, kColumnLog = 0x7F6000, kColumnWords = 0x7F000C,
                   kColumnCodes = 0x7F200C;
constexpr uint8_t kBlankTile = 0xFC, kFinishSegment = 9;
// Return bytes of the decoder's calls inside its own stretch of bank $81.
constexpr uint16_t kRetBlank = 0x8ABD, kRetRecord = 0x8AD8, kRetLanes = 0x8B86, kRetRing = 0x8B8D,
                   kRetNext = 0x8BC1;

DiagCap g_endless_course_cap{};

uint16_t wram16(uint32_t a) { return native_read16(a); }
void set_wram16(uint32_t a, uint16_t v) { native_write16(a, v); }

uint32_t jsl81(uint16_t ret, uint32_t (*routine)()) { return display_ops::jsl(0x81, ret, routine); }

// The ring step through the long entry: A = the ring column after `col`.
uint8_t ring_step(uint8_t col, uint16_t ret) {
  lda(col);
  jsl81(ret, native_80_FE56);
  return (uint8_t)NativeRegs.A;
}

// Leaves the decoder as its early exits do: 8-bit index registers, DB pulled, RTL.
uint32_t leave() {
  native_sep(0x10);
  NativeRegs.DB = native_pull8();
  nz8(NativeRegs.DB);
  return native_rtl();
}

// Step 12: the lap number's banner at rows 12 of the finish segment's columns.
void lap_banner(uint8_t offset) {
  if (ab(0x027D) != kFinishSegment || ab(0x093F) == 1 || offset < 0x4A || offset >= 0xB0) return;
  const uint8_t k = ab(0x0929);
  native_write8(0x7F0026, native_read8(0x818A3D + k));
  wab(0x0929, (uint8_t)(k + 1));
  const uint8_t lap = ab(0x0928);
  if (k == 4 && lap >= 10) native_write8(0x7F0026, 1);
  if (k > 4) native_write8(0x7F0026, lap >= 10 ? (uint8_t)(lap - 10) : lap);
}

// Step 13: the column as the queue's only record.
void queue_column() {
  set_wram16(0x7F0000, 0x002A);
  set_wram16(0x7F0002, (uint16_t)(wram16(db_addr(0x0277)) - 0x20));
  native_write8(0x7F0004, 0x81);
  native_write8(0x7F0005, 0x01);
  native_write8(0x7F0006, 0x18);
  set_wram16(0x7F0007, 0x000E);
  native_write8(0x7F0009, 0x7F);
  set_wram16(0x7F000A, 0x001C);
  set_wram16(0x7F000C, 0x002A);
}

// Step 15: the rings and the tilemap move on one column.
void advance_column() {
  wab(0x0276, ring_step(ab(0x0276), kRetRing));
  uint8_t low = (uint8_t)(ab(0x0277) + 1);
  if (low == 0x20) {
    low = 0;
    wab(0x0278, (uint8_t)(ab(0x0278) ^ 4));
  }
  wab(0x0277, low);
  wab(0x0279, ring_step(ab(0x0266), kRetNext));
}

}  // namespace

void native_queue_word_fill() {
  NativeRegisterFile& r = NativeRegs;
  do {
    native_write16(kColumnWords + (uint8_t)r.X, r.A);
    set_x((uint8_t)(r.X - 2));
  } while (r.X != 0);
  native_sep(0x20);
}

uint32_t native_81_8C2A_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  set_x(0x14);
  r.A = 0x08FC;
  nz16(r.A);
  native_queue_word_fill();
  return native_rtl();
}

uint32_t native_81_8C3C_body() {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  for (;;) {
    cmp8((uint8_t)r.X, 0x1E);
    if (r.fz) break;
    set_y((uint8_t)(r.Y + 2));
    const uint16_t w = native_read16(((uint32_t)r.DB << 16) + (uint16_t)(dpw(0x05) + r.Y));
    // The tile and its palette bit, on the course's tile page; the item code in the top five bits.
    native_write16(kColumnWords + (uint8_t)r.X, (uint16_t)((w & 0x07FF) | 0x0800));
    r.A = (uint16_t)(w >> 11);
    nz16(r.A);
    native_write16(kColumnCodes + (uint8_t)r.X, r.A);
    set_x((uint8_t)(r.X + 2));
  }
  native_sep(0x20);
  return native_rtl();
}

uint32_t native_81_8BEB_body() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t col = dpb(0x0F);
  int p = 0x1A;
  bool past_row0 = false;
  uint8_t surface = 0, item = 0;
  for (int lane = 5; lane >= 0; lane--) {
    if (!past_row0) {
      set_y((uint8_t)lane);
      jsl81(0x8BF4, native_80_F8F7);
      while (p >= 0 && native_read8(0x7F000E + p) == kBlankTile) p -= 2;
      if (p < 0) {
        // The scan ran past row 0: this lane and the ones above it take the value the scan
        // ended on and row 0's item; nothing below the column buffer is read.
        past_row0 = true;
        surface = (uint8_t)p;
        item = native_read8(0x7F200E);
      } else {
        surface = native_read8(0x7F000E + p);
        item = native_read8(0x7F200E + p);
      }
    } else {
      set_y((uint8_t)lane);
      jsl81(0x8BF4, native_80_F8F7);
    }
    const uint16_t ring = dpw(0x03);
    native_write8(((uint32_t)r.DB << 16) + (uint16_t)(ring + col), surface);
    native_write8(((uint32_t)r.DB << 16) + (uint16_t)(ring + 0x0180 + col), item);
    if (!past_row0) p -= 2;
  }
  set_y(col);
  lda(item);
  return native_rtl();
}

uint32_t native_81_8A4D_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  r.DB = 0x81;
  set_dpb(0x07, 0x00);
  set_dpb(0x08, 0x40);
  set_dpb(0x09, 0x7F);
  if (ab(0x0279) != ab(0x0266)) return leave();

  bool under_way = ab(0x027E) != 0, header_done = false;
  // Every cell read that draws nothing counts; a course that never reaches a column or a 0 cell
  // (empty segments only) would otherwise keep the frame here for ever.
  uint32_t empty_reads = 0;
  for (;;) {
    if (!under_way) {
      native_rep(0x10);
      if (!header_done && wram16(db_addr(0x027B)) == 0) {
        wab(0x093F, native_read8(kCourseBuffer));
        wab(0x0928, (uint8_t)(ab(0x0928) + 1));
        set_wram16(db_addr(0x00AE), 0);
        if (ab(0x007D) == 0) wab(0x093F, 12);
      }
      header_done = false;
      if (++empty_reads > 0x10000) {
        diag_capped(&g_endless_course_cap, "[native]",
                    "course decoder: no column after 65536 cells (course of empty segments); none drawn");
        return leave();
      }
      const uint16_t index = (uint16_t)(wram16(db_addr(0x027B)) + 1);
      set_wram16(db_addr(0x027B), index);
      const uint8_t b = native_read8((kCourseBuffer + index) & 0xFFFFFF);
      if (b == 0) return leave();
      wab(0x027D, (b & 0x80) ? native_read8(0x818A30 + (b & 0x0F)) : (uint8_t)(b & 0x7F));
    }
    under_way = false;
    const uint8_t seg = ab(0x027D);
    set_dpb(0x05, native_read8(0x818010 + seg));
    set_dpb(0x06, native_read8(0x818040 + seg));
    native_sep(0x30);
    const uint8_t y = ab(0x027E);
    const uint8_t s = native_read8(0x810000 | (uint16_t)(dpw(0x05) + y));
    if (s != 0) {
      jsl81(kRetBlank, native_81_8C2A);
      const uint16_t log_index = wram16(db_addr(0x00AE));
      set_wram16(kColumnLog + log_index, wram16(db_addr(0x027B)));
      set_wram16(db_addr(0x00AE), (uint16_t)(log_index + 2));
      set_x(s);
      set_y(y);
      jsl81(kRetRecord, native_81_8C3C);
      const uint8_t offset = (uint8_t)(r.Y + 2);
      wab(0x027E, offset);
      lap_banner(offset);
      queue_column();
      set_dpb(0x0F, ab(0x0276));
      native_sep(0x30);
      jsl81(kRetLanes, native_81_8BEB);
      advance_column();
      return leave();
    }
    // Step 16: the segment has ended.
    wab(0x027E, 0);
    if (seg != kFinishSegment) continue;
    wab(0x03AC, 0);
    wab(0x0928, (uint8_t)(ab(0x0928) + 1));
    const uint8_t left = (uint8_t)(ab(0x093F) - 1);
    wab(0x093F, left);
    if (left == 0) wab(0x098A, 1);
    set_wram16(db_addr(0x027B), 0);
    wab(0x0929, 0);
    set_wram16(db_addr(0x00B0), wram16(db_addr(0x00AE)));
    set_wram16(db_addr(0x00AE), 0);
    // The next cell read is cell 1: the header is read once per course.
    header_done = true;
  }
}

uint32_t native_80_FE5A_body() {
  NativeRegisterFile& r = NativeRegs;
  lda((uint8_t)(r.A + 1));
  cmp8((uint8_t)r.A, 0x40);
  if (r.fz) lda(0);
  return native_rts();
}

uint32_t native_80_FE56_body() {
  native_push16(0xFE58);
  native_80_FE5A();
  return native_rtl();
}

uint32_t native_80_F901_body() {
  set_dpb(0x03, lda(ry(0xF6C0)));
  set_dpb(0x04, lda(ry(0xF6C6)));
  return native_rts();
}

uint32_t native_80_F8F7_body() {
  NativeRegisterFile& r = NativeRegs;
  native_push8(r.DB);
  native_push8(lda(0x80));
  r.DB = native_pull8();
  nz8(r.DB);
  native_push16(0xF8FE);
  native_80_F901();
  r.DB = native_pull8();
  nz8(r.DB);
  return native_rtl();
}

uint32_t native_80_F8DB_body() {
  native_lane_cell_read();
  return native_rts();
}
