// The course column streamers of the timed runs. Their small pieces (segment pointer, column
// blank, record copy, attribute writer of each mode) against 65816 code for them at the game's
// addresses and through their bridges; the streamers themselves ($80:DA77 for mode $09, $80:ED1D
// for mode $14) through the routine table and their bridges over a small course whose columns,
// records and rings are worked by hand from its bytes.
#include "timed_streams_fixture.h"

namespace {

uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }
void put16(uint32_t off, uint16_t v) {
  g_ram[off] = (uint8_t)v;
  g_ram[off + 1] = (uint8_t)(v >> 8);
}
constexpr uint32_t k7F = 0x10000;
// The column word of tile row r in the first record's place.
uint16_t row_word(int r) { return w16(k7F + 0x0E + 2 * r); }
uint32_t ring_at(int ring, int c) { return 0x09D3 + 64 * ring + c; }
uint32_t item_at(int row, int c) { return 0x0B53 + 64 * row + c; }

struct NativeScreensStreamers : TimedStreamsFixture {
  // The column as it stands in the buffer, rows 0-14.
  std::vector<uint16_t> column() const {
    std::vector<uint16_t> c;
    for (int r = 0; r < 15; r++) c.push_back(row_word(r));
    return c;
  }
  // A column blank but for the given rows from `first` on.
  static std::vector<uint16_t> blank_but(int first, const std::vector<uint16_t>& words) {
    std::vector<uint16_t> c(15, 0x00FC);
    for (size_t k = 0; k < words.size(); k++) c[first + k] = words[k];
    return c;
  }
  // The upload record at queue offset `at` for VRAM word address `vram`.
  void expect_record(uint16_t at, uint16_t vram) {
    SCOPED_TRACE(testing::Message() << "record at " << at);
    const uint32_t r = k7F + at;
    EXPECT_EQ(w16(r), vram);
    EXPECT_EQ(g_ram[r + 2], 0x81);
    EXPECT_EQ(g_ram[r + 3], 0x01);
    EXPECT_EQ(g_ram[r + 4], 0x18);
    EXPECT_EQ(w16(r + 5), at + 0x0C);
    EXPECT_EQ(g_ram[r + 7], 0x7F);
    EXPECT_EQ(w16(r + 8), 0x001E);
    EXPECT_EQ(w16(r + 10), at + 0x2A);
    EXPECT_EQ(w16(k7F), at + 0x2A);
  }
  void expect_rings(int c, const std::vector<uint8_t>& four) {
    for (int ring = 0; ring < 4; ring++) EXPECT_EQ(g_ram[ring_at(ring, c)], four[ring]) << "ring " << ring;
    const uint8_t item = four[2] ? four[2] : 0x3B;
    for (int row = 0; row < 6; row++) EXPECT_EQ(g_ram[item_at(row, c)], item) << "item row " << row;
  }
};

// ---- the pieces against the game's code ----

TEST_F(NativeScreensStreamers, SegmentPointersOfBothModes) {
  for (uint8_t id = 0; id < 17; id++) {
    const int s = id < 4 ? id : 3;
    if (id < 9) {
      memset(g_ram, 0, 0x100);
      check(0x80DBF1, 0x5A, id, 0x21, "mode 09 id " + std::to_string(id));
      EXPECT_EQ(w16(0x05), (uint16_t)kSeg[s]);
    }
    memset(g_ram, 0, 0x100);
    check(0x80EEB0, 0x5A, id, 0x21, "mode 14 id " + std::to_string(id));
    EXPECT_EQ(w16(0x05), (uint16_t)kSeg[s]);
  }
}

TEST_F(NativeScreensStreamers, ColumnBlanksFillTheFifteenWordsOnly) {
  for (uint32_t entry : {0x80DBC6u, 0x80EE8Bu}) {
    memset(g_ram + k7F, 0xA7, 0x40);
    const End e = check(entry, 0x33, 0x44, 0x55, std::to_string(entry));
    EXPECT_EQ(column(), std::vector<uint16_t>(15, 0x00FC));
    EXPECT_EQ(g_ram[k7F + 0x0D], 0xA7);
    EXPECT_EQ(g_ram[k7F + 0x2C], 0xA7);
    EXPECT_EQ(e.regs.x, 0);
    EXPECT_EQ(e.regs.m, 1);
  }
}

TEST_F(NativeScreensStreamers, RecordCopiesForEveryStartOffset) {
  // Sixteen words from $80:9A02 on; mode $09 keeps tile, priority and forces palette 2.
  const uint16_t words[16] = {0xFFFF, 0x1234, 0x0001, 0x2000, 0xDFFF, 0x0800, 0x4321, 0x00FC,
                              0xA55A, 0x5AA5, 0x0F0F, 0xF0F0, 0x2222, 0x1111, 0x8080, 0x7F7F};
  for (int k = 0; k < 16; k++) rom_put(0x809A02 + 2 * k, {(uint8_t)words[k], (uint8_t)(words[k] >> 8)});
  for (uint8_t s = 2; s <= 0x1C; s += 2) {
    for (bool distance : {false, true}) {
      memset(g_ram, 0, 0x100);
      memset(g_ram + k7F, 0xA7, 0x40);
      put16(0x05, 0x9A00);
      const End e = check(distance ? 0x80EE9D : 0x80DBD8, 0x00, s, 0x00,
                          (distance ? "mode 14 start " : "mode 09 start ") + std::to_string(s));
      const int n = (0x1E - s) / 2;
      EXPECT_EQ(e.regs.x, 0x1E);
      EXPECT_EQ(e.regs.y, 2 * n);  // at the last word read
      for (int r = 0; r < 15; r++) {
        const int k = r - s / 2;
        const uint16_t want = k < 0 ? 0xA7A7 : distance ? words[k] : (uint16_t)((words[k] & 0x20FF) | 0x0800);
        EXPECT_EQ(row_word(r), want) << "row " << r;
      }
    }
  }
  // The masks as the course tables give them: $FFFF as $28FF, $1234 as $0834 in mode $09.
  memset(g_ram + k7F, 0, 0x40);
  put16(0x05, 0x9A00);
  check(0x80DBD8, 0, 0x1A, 0, "masks");
  EXPECT_EQ(row_word(13), 0x28FF);
  EXPECT_EQ(row_word(14), 0x0834);
}

// A start offset the game's end test never meets (odd, or above $1C): the copy ends once X
// reaches $1E instead of running on through memory.
TEST_F(NativeScreensStreamers, OddOrHighStartOffsetsEnd) {
  rom_put(0x809A02, {0x11, 0x01, 0x22, 0x02});
  struct Case {
    uint8_t s, x_end, y_end;
  } cases[] = {{0x1D, 0x1F, 2}, {0x1B, 0x1F, 4}, {0x1E, 0x1E, 0}, {0x20, 0x20, 0}, {0xFE, 0xFE, 0}};
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x100);
    memset(g_ram + k7F, 0xA7, 0x80);
    put16(0x05, 0x9A00);
    const End e = check_native(0x80EE9D, 0, c.s, 0, "start " + std::to_string(c.s));
    EXPECT_EQ(e.regs.x, c.x_end);
    EXPECT_EQ(e.regs.y, c.y_end);
    int changed = 0;
    for (int at = 0; at < 0x80; at++) changed += g_ram[k7F + at] != 0xA7;
    EXPECT_EQ(changed, 2 * (c.y_end / 2)) << "bytes written";
    if (c.s == 0x1D) EXPECT_EQ(w16(k7F + 0x0E + 0x1D), 0x0111);
  }
}

TEST_F(NativeScreensStreamers, AttributeWritersFillFourRingsAndTheItemRows) {
  struct Case {
    uint32_t entry;
    uint8_t id, index, col;
    std::vector<uint8_t> four;
  } cases[] = {
      {0x80DB7B, 0, 0, 0x00, {0x10, 0x11, 0x12, 0x13}}, {0x80DB7B, 0, 4, 0x3F, {0x20, 0x21, 0x00, 0x23}},
      {0x80DB7B, 2, 0, 0x21, {0x41, 0x42, 0x43, 0x44}}, {0x80EE40, 1, 0, 0x05, {0x31, 0x32, 0x33, 0x34}},
      {0x80EE40, 0, 4, 0x2A, {0x20, 0x21, 0x00, 0x23}}, {0x80EE40, 16, 0, 0x10, {0xFF, 0xFF, 0xFF, 0xFF}},  // an id without a list: the image's bytes
  };
  // The game's writer leaves its registers open but for X (the segment id) and Y (the column).
  open_regs = true;
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    for (int i = 0; i < 0x300; i++) g_ram[0x09D3 + i] = 0xEE;
    g_ram[0x027D] = c.id, g_ram[0x09C3] = c.index, g_ram[0x0F] = c.col;
    const End e = check(c.entry, 0x77, 0x66, 0x55, "id " + std::to_string(c.id));
    EXPECT_EQ(e.regs.x, c.id);
    EXPECT_EQ(e.regs.y, c.col);
    EXPECT_EQ(g_ram[0x09C3], c.index + 4);
    expect_rings(c.col, c.four);
    // Only the column's bytes changed.
    int changed = 0;
    for (int i = 0; i < 0x300; i++) changed += g_ram[0x09D3 + i] != 0xEE;
    EXPECT_EQ(changed, 10);
  }
}

// ---- the streamers over the small course ----

// Mode $09's script: header 7, segment 1, a pause byte, segment 2, the restart byte.
TEST_F(NativeScreensStreamers, TimedRunScriptSegmentsPauseAndRestart) {
  rom_put(script09(1), {0x07, 0x01, 0x00, 0x02, 0x09});
  use_script09(1);
  run_start();
  // The player not yet on the next column: only the header is read.
  g_ram[0x0279] = 0x0A;
  stream(0x80DA77, "header");
  EXPECT_EQ(g_ram[0x09C9], 7);
  EXPECT_EQ(g_ram[0x027B], 1);
  EXPECT_EQ(g_ram[0x0276], 0x34);
  EXPECT_EQ(w16(k7F), 2);
  EXPECT_EQ(g_ram[0x0279], 0x0A);

  // Segment 1: the full column.
  g_ram[0x0266] = 0x0A;
  stream(0x80DA77, "segment 1");
  EXPECT_EQ(g_ram[0x027B], 2);
  EXPECT_EQ(g_ram[0x027D], 1);
  EXPECT_EQ(g_ram[0x027E], 0x1E);
  std::vector<uint16_t> full = {0x28FF, 0x0834};
  for (int k = 2; k < 14; k++) full.push_back((uint16_t)(0x0800 | (0x40 + k)));
  EXPECT_EQ(column(), blank_but(1, full));
  expect_record(2, 0x0174 + 0x07E0);
  expect_rings(0x34, {0x31, 0x32, 0x33, 0x34});
  EXPECT_EQ(g_ram[0x0276], 0x35);
  EXPECT_EQ(w16(0x0277), 0x0175);
  EXPECT_EQ(g_ram[0x0279], 0x0B);

  // The segment's end, then the pause byte: no column this frame.
  next_frame();
  stream(0x80DA77, "pause");
  EXPECT_EQ(g_ram[0x027B], 3);
  EXPECT_EQ(g_ram[0x027E], 0);
  EXPECT_EQ(g_ram[0x09C3], 0);
  EXPECT_EQ(w16(k7F), 2);
  EXPECT_EQ(g_ram[0x0276], 0x35);
  EXPECT_EQ(g_ram[0x0279], 0x0B);

  // The byte after it: segment 2, on the next frame.
  stream(0x80DA77, "segment 2");
  EXPECT_EQ(g_ram[0x027B], 4);
  EXPECT_EQ(column(), blank_but(12, {0x2800, 0x0800, 0x0800}));
  expect_record(2, 0x0175 + 0x07E0);
  expect_rings(0x35, {0x41, 0x42, 0x43, 0x44});

  // The restart byte draws segment 1 at once; the script goes on from index 1 (segment 1 again).
  next_frame();
  stream(0x80DA77, "restart");
  EXPECT_EQ(g_ram[0x027B], 1);
  EXPECT_EQ(g_ram[0x027D], 1);
  EXPECT_EQ(column(), blank_but(1, full));
  next_frame();
  stream(0x80DA77, "after the restart");
  EXPECT_EQ(g_ram[0x027B], 2);
  EXPECT_EQ(g_ram[0x027D], 1);
  EXPECT_EQ(g_ram[0x0276], 0x38);
}

// A repeat byte $A5: mode $09 keeps 7 bits (37 repeats of the filler's first record), mode $14
// 5 bits (5 repeats); then the filler's second record and, after the empty segment 3 (which
// raises the marker in mode $14), the pause byte.
TEST_F(NativeScreensStreamers, RepeatByteA5RepeatsBy37And5) {
  rom_put(script09(2), {0x05, 0xA5, 0x03, 0x00});
  use_script09(2);
  rom_put(script14(2), {0x05, 0xA5, 0x03, 0x00});
  for (bool distance : {false, true}) {
    SCOPED_TRACE(distance ? "mode 14" : "mode 09");
    const uint32_t entry = distance ? 0x80ED1D : 0x80DA77;
    run_start();
    g_ram[0x7C] = 2;
    int first_records = 0, frames = 0;
    for (;; frames++) {
      ASSERT_LT(frames, 60);
      stream(entry, "frame " + std::to_string(frames));
      if (w16(k7F) == 2) break;  // the pause: nothing drawn
      if (column() == blank_but(14, {(uint16_t)(distance ? 0x0111 : 0x0811)})) {
        first_records++;
        expect_rings((g_ram[0x0276] - 1) & 0x3F, {0x10, 0x11, 0x12, 0x13});
      } else {
        EXPECT_EQ(column(), (distance ? blank_but(13, {0x0222, 0x0333}) : blank_but(13, {0x0822, 0x0833})));
        expect_rings((g_ram[0x0276] - 1) & 0x3F, {0x20, 0x21, 0x00, 0x23});
      }
      next_frame();
    }
    EXPECT_EQ(first_records, distance ? 5 : 37);
    EXPECT_EQ(frames, first_records + 1);
    EXPECT_EQ(g_ram[0x027A], 0);
    EXPECT_EQ(g_ram[0x027B], 4);
    EXPECT_EQ(g_ram[0x0097], distance ? 1 : 0);
  }
}

// A repeat count of 0 ($80) wraps to 255 at its first decrement: 256 columns, across both
// 32-column screens: from $0160 the columns go to $0940-$095F, then $0D40-$0D5F, then $0940.
TEST_F(NativeScreensStreamers, ColumnsCrossTheTwoScreens) {
  rom_put(script09(3), {0x00, 0x80});
  use_script09(3);
  run_start(0x0160);
  for (int c = 0; c < 66; c++) {
    stream(0x80DA77, "column " + std::to_string(c));
    const uint16_t want = c < 32 ? 0x0940 + c : c < 64 ? 0x0D40 + (c - 32) : 0x0940 + (c - 64);
    ASSERT_EQ(w16(k7F + 2), want) << "column " << c;
    EXPECT_EQ(g_ram[0x0276], (0x34 + c + 1) & 0x3F);
    next_frame();
  }
  EXPECT_EQ(g_ram[0x027A], 255 - 65);
  EXPECT_EQ(g_ram[0x09C9], 0);
}

// A record already queued in the frame stays: the column's record follows it at the free end,
// its words 12 bytes after its own offset.
TEST_F(NativeScreensStreamers, QueuedRecordsStayAndTheColumnIsAppended) {
  rom_put(script09(4), {0x03, 0x02});
  use_script09(4);
  // A full column's record before it, and a short one (two tiles) that ends inside the place
  // where the column's words are built.
  for (uint16_t end : {0x2C, 0x12}) {
    SCOPED_TRACE(end);
    run_start();
    std::vector<uint8_t> earlier;
    for (int i = 2; i < end; i++) earlier.push_back((uint8_t)(0x50 + i));
    std::copy(earlier.begin(), earlier.end(), g_ram + k7F + 2);
    put16(k7F, end);
    stream(0x80DA77, "appended");
    EXPECT_EQ(std::vector<uint8_t>(g_ram + k7F + 2, g_ram + k7F + end), earlier);
    expect_record(end, 0x0174 + 0x07E0);
    std::vector<uint16_t> words;
    for (int r = 0; r < 15; r++) words.push_back(w16(k7F + end + 0x0C + 2 * r));
    EXPECT_EQ(words, blank_but(12, {0x2800, 0x0800, 0x0800}));
    expect_rings(0x34, {0x41, 0x42, 0x43, 0x44});
  }
}

// Mode $14: the script of the Stadium flag's block of four by `segment_index`, 24-bit; the
// words stored unchanged; segment id 3 raises the marker.
TEST_F(NativeScreensStreamers, DistanceRunScriptBySegmentIndex) {
  for (int i = 0; i < 4; i++) rom_put(script14(i), {(uint8_t)(0x20 + i), (uint8_t)(i == 3 ? 3 : 1), 0x01});
  for (uint8_t seg = 0; seg < 4; seg++) {
    SCOPED_TRACE(seg);
    run_start();
    g_ram[0x7C] = seg;
    g_ram[0x0097] = 5;
    stream(0x80ED1D, "first column");
    EXPECT_EQ(g_ram[0x09C9], 0x20 + seg);
    EXPECT_EQ(g_ram[0x0097], seg == 3 ? 6 : 5);
    std::vector<uint16_t> full = {0xFFFF, 0x1234};
    for (int k = 2; k < 14; k++) full.push_back((uint16_t)(((0x01 + k) << 8) | (0x40 + k)));
    EXPECT_EQ(column(), blank_but(1, full));
    expect_record(2, 0x0174 + 0x07E0);
    EXPECT_EQ(g_ram[0x027D], 1);
  }
}

// Each run's per-object pass reaches its streamer as entry 16 of its list, with X = 0.
TEST_F(NativeScreensStreamers, StreamersAreEntrySixteenOfTheRunLists) {
  for (uint32_t list : {0x80D234u, 0x80DFCFu}) {
    const uint32_t entry = 0x800000u | native_read8(list + 32) | native_read8(list + 33) << 8;
    EXPECT_EQ(entry, list == 0x80D234 ? 0x80DA77u : 0x80ED1Du);
    run_start();
    stream(entry, "entry 16");
    EXPECT_EQ(g_ram[0x0276], 0x35);
    expect_record(2, 0x0174 + 0x07E0);
  }
}

}  // namespace
