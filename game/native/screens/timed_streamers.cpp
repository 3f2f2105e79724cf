// The course column streamers of the two timed runs (game modes $09 and $14): once per frame,
// when the player's ring column has moved on, the next column of the course script's current
// segment becomes 15 tilemap words queued for the next vertical blank, and the column's four
// attribute bytes go into the rings the riders' course logic reads. With them their small
// pieces, one pair per mode: the segment pointer, the column blank, the record copy and the
// attribute writer.
#include "common/diag.h"
#include "game/native/displays/displays.h"
#include "game/native/frame/kernel.h"
#include "game/native/race/race.h"
#include "game/native/riders/riders.h"
#include "native_routine_decls.h"

namespace {
using namespace native_riders;

constexpr uint16_t kCourseColumn = 0x0266, kNextColumn = 0x0279, kRingColumn = 0x0276, kVramColumn = 0x0277,
                   kScriptIndex = 0x027B, kRepeatCount = 0x027A, kSegmentId = 0x027D, kSegmentOffset = 0x027E,
                   kAttrIndex = 0x09C3, kTallyTarget = 0x09C9, kMarkerState = 0x0097;
constexpr uint8_t kSegmentIndex = 0x7C;
constexpr uint32_t kStadiumFlag = 0x81800C, kQueue = 0x7F0000;
// The column's 15 words as the blank and the copy build them, in the first record's place.
constexpr uint32_t kColumnWords = 0x7F000E;
constexpr uint16_t kColumnBytes = 0x1E, kRecordBytes = 0x2A, kQueueEnd = 0x4000;
constexpr uint16_t kBlankWord = 0x00FC;

// What differs between the two streamers: the tables, the word mask, the repeat bits, the
// marker and the return bytes of their calls inside their own stretch of bank $80.
struct Streamer {
  bool distance_run;  // mode $14
  uint16_t seg_lo, seg_hi;
  uint8_t repeat_mask;
  uint32_t (*seg_pointer)();
  uint32_t (*blank)();
  uint32_t (*copy)();
  uint32_t (*attrs)();
  uint16_t ret_seg, ret_blank, ret_copy, ret_attrs, ret_ring, ret_next;
};

// The script pointer into DP $07-$09 (mode $09: a 16-bit pointer read in the data bank).
uint32_t script_pointer(const Streamer& k) {
  const uint8_t flag = native_read8(kStadiumFlag);
  if (!k.distance_run) {
    set_x(flag);
    set_dpb(0x07, lda(rx(0xD270)));
    set_dpb(0x08, lda(rx(0xD272)));
    return db_addr(dpw(0x07));
  }
  set_x((uint8_t)(flag * 4 + dpb(kSegmentIndex)));
  const uint32_t i = NativeRegs.X;
  set_dpb(0x07, lda(native_read8(0x81CAAC + i)));
  set_dpb(0x08, lda(native_read8(0x81CAB4 + i)));
  set_dpb(0x09, lda(native_read8(0x81CABC + i)));
  return (uint32_t)dpb(0x09) << 16 | dpw(0x07);
}

uint8_t script_byte(uint32_t script, uint8_t index) {
  set_y(index);
  return lda(native_read8((script + index) & 0xFFFFFF));
}

// A = the ring column after `col`, through the ring step.
uint8_t ring_step(uint8_t col, uint16_t ret) {
  lda(col);
  jsr(ret, native_80_FE5A);
  return (uint8_t)NativeRegs.A;
}

DiagCap g_endless_script_cap{};

// Steps 10-11: the column's words and its upload record. The record goes to the queue's free
// end: offset 2 when the queue is empty (the blank and the copy build the words right there),
// otherwise after the records already queued, its words moved behind it and the first record's
// bytes put back, so that nothing queued earlier in the frame is lost.
void queue_column(const Streamer& k, uint8_t start) {
  const uint16_t at = native_read16(kQueue);
  const bool appended = at != 2;
  // An odd start offset's last word reaches one byte past the 15 words: two more kept.
  uint8_t kept[kColumnBytes + 2];
  if (appended)
    for (uint16_t i = 0; i < kColumnBytes + 2; i++) kept[i] = native_read8(kColumnWords + i);
  jsr(k.ret_blank, k.blank);
  set_x(start);
  set_y(ab(kSegmentOffset));
  jsr(k.ret_copy, k.copy);
  wab(kSegmentOffset, lda((uint8_t)(NativeRegs.Y + 2)));
  // A queue this full would reach the course buffer at $7F:4000: the column's upload is
  // dropped, as the tile-block builders drop theirs.
  const bool fits = (uint32_t)at + kRecordBytes <= kQueueEnd;
  if (appended) {
    // The words first taken out, the earlier records' bytes put back, then the words behind
    // the new record (which may begin inside the place they were built in).
    uint8_t words[kColumnBytes];
    for (uint16_t i = 0; i < kColumnBytes; i++) words[i] = native_read8(kColumnWords + i);
    for (uint16_t i = 0; i < kColumnBytes + 2; i++) native_write8(kColumnWords + i, kept[i]);
    if (fits)
      for (uint16_t i = 0; i < kColumnBytes; i++) native_write8(kQueue + at + 0x0C + i, words[i]);
  }
  if (!fits) {
    native_tile_queue_drop((uint16_t)(native_read16(db_addr(kVramColumn)) + 0x07E0), at);
    return;
  }
  const uint32_t rec = kQueue + at;
  native_write8(rec + 2, lda(0x81));
  native_write8(rec + 3, lda(0x01));
  native_write8(rec + 4, lda(0x18));
  const uint16_t source = (uint16_t)(at + 0x0C);
  native_write8(rec + 5, lda((uint8_t)source));
  native_write8(rec + 6, lda((uint8_t)(source >> 8)));
  native_write8(rec + 7, lda(0x7F));
  native_rep(0x20);
  NativeRegs.fc = 0;
  NativeRegs.A = (uint16_t)(at + kRecordBytes);
  nz16(NativeRegs.A);
  native_write16(kQueue, NativeRegs.A);
  native_write16(rec + 0x0A, NativeRegs.A);
  NativeRegs.A = (uint16_t)(native_read16(db_addr(kVramColumn)) + 0x07E0);
  nz16(NativeRegs.A);
  native_write16(rec, NativeRegs.A);
  NativeRegs.A = kColumnBytes;
  nz16(kColumnBytes);
  native_write16(rec + 8, kColumnBytes);
  native_sep(0x20);
}

uint32_t stream_column(const Streamer& k) {
  const uint32_t script = script_pointer(k);
  if (!ab(kScriptIndex)) {
    wab(kTallyTarget, script_byte(script, 0));
    wab(kScriptIndex, lda(1));
  }
  cmp8(ab(kNextColumn), ab(kCourseColumn));
  if (!NativeRegs.fz) return native_rts();

  enum { kRead, kRepeat, kSegment, kDraw } next = kRead;
  uint8_t id = 0;
  if (ab(kRepeatCount))
    next = kRepeat;
  else if (ab(kSegmentOffset))
    next = kDraw;
  // Script bytes read without a column drawn; a script of empty segments alone would keep the
  // frame here for ever.
  uint32_t reads = 0;
  for (;;) {
    if (next == kRead) {
      if (++reads > 0x10000) {
        diag_capped(&g_endless_script_cap, "[native]",
                    "course streamer: no column after 65536 script bytes (empty segments only); none drawn");
        return native_rts();
      }
      const uint8_t index = ab(kScriptIndex);
      const uint8_t b = script_byte(script, index);
      wab(kScriptIndex, (uint8_t)(index + 1));
      if (b == 0) return native_rts();
      if (b == 9) {
        wab(kScriptIndex, lda(1));
        id = 1;
        next = kSegment;
      } else if (b & 0x80) {
        wab(kRepeatCount, lda((uint8_t)(b & k.repeat_mask)));
        next = kRepeat;
      } else {
        id = b;
        next = kSegment;
      }
    }
    if (next == kRepeat) {
      wab(kRepeatCount, (uint8_t)(ab(kRepeatCount) - 1));
      wab(kAttrIndex, 0);
      wab(kSegmentOffset, 0);
      id = 0;
      next = kSegment;
    }
    if (next == kSegment) {
      wab(kSegmentId, lda(id));
      if (k.distance_run && id == 3) wab(kMarkerState, (uint8_t)(ab(kMarkerState) + 1));
    }
    set_x(ab(kSegmentId));
    jsr(k.ret_seg, k.seg_pointer);
    const uint8_t offset = ab(kSegmentOffset);
    const uint8_t start = lda(native_read8(((uint32_t)NativeRegs.DB << 16 | dpw(0x05)) + offset));
    if (start) {
      queue_column(k, start);
      break;
    }
    // The segment's end marker: the script's next byte, in this same frame.
    wab(kSegmentOffset, 0);
    wab(kAttrIndex, 0);
    next = kRead;
  }

  set_dpb(0x0F, lda(ab(kRingColumn)));
  jsr(k.ret_attrs, k.attrs);
  wab(kRingColumn, ring_step(ab(kRingColumn), k.ret_ring));
  uint8_t low = (uint8_t)(ab(kVramColumn) + 1);
  if (low == 0x80) {
    // The next column lies on the other 32-column screen.
    low = 0x60;
    wab(kVramColumn + 1, (uint8_t)(ab(kVramColumn + 1) ^ 0x04));
  }
  wab(kVramColumn, lda(low));
  wab(kNextColumn, ring_step(ab(kCourseColumn), k.ret_next));
  return native_rts();
}

const Streamer kTimedRun{false,
                         0xD2FB,
                         0xD304,
                         0x7F,
                         native_80_DBF1,
                         native_80_DBC6,
                         native_80_DBD8,
                         native_80_DB7B,
                         0xDAE1,
                         0xDAF6,
                         0xDAFD,
                         0xDB4C,
                         0xDB52,
                         0xDB78};
const Streamer kDistanceRun{true,
                            0xE00D,
                            0xE01E,
                            0x1F,
                            native_80_EEB0,
                            native_80_EE8B,
                            native_80_EE9D,
                            native_80_EE40,
                            0xED93,
                            0xEDA8,
                            0xEDAF,
                            0xEE09,
                            0xEE0F,
                            0xEE3C};

// The segment pointer of segment X into DP $05-$06.
uint32_t segment_pointer(uint16_t lo, uint16_t hi) {
  set_dpb(0x05, lda(rx(lo)));
  set_dpb(0x06, lda(rx(hi)));
  return native_rts();
}

// All 15 words of the column buffer blank, from offset $1E down to 2.
uint32_t blank_column() {
  native_rep(0x20);
  set_x(0x1E);
  NativeRegs.A = kBlankWord;
  nz16(kBlankWord);
  native_queue_word_fill();
  return native_rts();
}

// The record's words from start offset X: each read after Y steps on by 2. An odd start offset
// or one above $1C would never meet an end test of X = $1E; the copy ends once X reaches $1E.
uint32_t copy_record(uint16_t and_mask, uint16_t or_bits) {
  NativeRegisterFile& r = NativeRegs;
  native_rep(0x20);
  for (;;) {
    cmp8((uint8_t)r.X, 0x1E);
    if (r.fc) break;
    set_y((uint8_t)(r.Y + 2));
    const uint16_t w = native_read16((((uint32_t)r.DB << 16 | dpw(0x05)) + r.Y) & 0xFFFFFF);
    r.A = (uint16_t)((w & and_mask) | or_bits);
    nz16(r.A);
    native_write16(kColumnWords + (uint8_t)r.X, r.A);
    set_x((uint8_t)(r.X + 2));
  }
  native_sep(0x20);
  return native_rts();
}
}  // namespace

uint32_t native_80_DA77_body() { return stream_column(kTimedRun); }
uint32_t native_80_ED1D_body() { return stream_column(kDistanceRun); }

uint32_t native_80_DBF1_body() { return segment_pointer(0xD2FB, 0xD304); }
uint32_t native_80_EEB0_body() { return segment_pointer(0xE00D, 0xE01E); }

uint32_t native_80_DBC6_body() { return blank_column(); }
uint32_t native_80_EE8B_body() { return blank_column(); }

// Mode $09 keeps the tile number and priority and forces palette 2.
uint32_t native_80_DBD8_body() { return copy_record(0x20FF, 0x0800); }
uint32_t native_80_EE9D_body() { return copy_record(0xFFFF, 0x0000); }

uint32_t native_80_DB7B_body() { return native_fill_lane_bytes(0xD30D, 0xD316, 0xDB90); }
uint32_t native_80_EE40_body() { return native_fill_lane_bytes(0xE02F, 0xE040, 0xEE55); }
