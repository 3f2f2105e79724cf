// The course column decoder and its pieces: the lane look-up, the lane ring pointer, the ring
// step, the column blank and the record copy against 65816 code for them at the game's
// addresses and through their bridges; the decoder and the lane copy over a synthetic course,
// with the results worked by hand from the course's bytes.
#include "race_course_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }
void put16(uint32_t off, uint16_t v) {
  g_ram[off] = (uint8_t)v;
  g_ram[off + 1] = (uint8_t)(v >> 8);
}
// WRAM offsets of bank $7F addresses.
constexpr uint32_t k7F = 0x10000;
// Lane L's surface ring and item ring at ring column c.
uint32_t surface_at(int lane, int c) { return 0x09D3 + 64 * lane + c; }
uint32_t item_at(int lane, int c) { return 0x09D3 + 64 * lane + 0x180 + c; }
// A tile word: tile and palette bit in the low 11 bits, the item code in the top 5.
uint16_t tile(uint16_t t, uint8_t code) { return (uint16_t)(t | code << 11); }

// Segment 1: two columns (rows 11-13, then rows 12-13). Segment 2: its first record ends it.
// Segment 9 (the finish): 44 one-row columns. Cell $83 names segment 2 through $81:8A30.
const Bytes kSegment1 = {0x18, 0x00, 0x01, 0x11, 0xFC, 0x00, 0xAB, 0x28,  // rows 11-13
                         0x1A, 0x00, 0x42, 0x08, 0x43, 0xF8,              // rows 12-13
                         0x00};
constexpr uint32_t kSeg1 = 0x81D000, kSeg2 = 0x81D100, kSeg9 = 0x81D200, kSegTest = 0x80D000;

struct NativeRaceCourseColumns : RaceCourseFixture {
  void put_tables() override {
    for (int l = 0; l < 6; l++) {
      image.put8(0x80F6C0 + l, (uint8_t)(0x09D3 + 64 * l));
      image.put8(0x80F6C6 + l, (uint8_t)((0x09D3 + 64 * l) >> 8));
    }
    image.put8(0x818070, 0x80);
    for (int seg : {1, 2, 9}) {
      const uint32_t at = seg == 1 ? kSeg1 : seg == 2 ? kSeg2 : kSeg9;
      image.put8(0x818010 + seg, (uint8_t)at);
      image.put8(0x818040 + seg, (uint8_t)(at >> 8));
    }
    for (int n = 0; n < 13; n++) image.put8(0x818A30 + n, n == 3 ? 2 : 1);
    image.put(0x818A3D, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
    image.put(kSeg1, kSegment1);
    image.put(kSeg2, {0x00, 0x00});
    Bytes finish;
    for (int k = 0; k < 44; k++) {
      finish.insert(finish.end(), {0x1C, 0x00});
      const uint16_t w = tile((uint16_t)(0x100 + k), (uint8_t)(k & 31));
      finish.insert(finish.end(), {(uint8_t)w, (uint8_t)(w >> 8)});
    }
    finish.push_back(0);
    image.put(kSeg9, finish);
    image.put(kSegTest, kSegment1);
  }
  void SetUp() override {
    RaceCourseFixture::SetUp();
    pull = 3;
  }
  // The race set-up's start values and a course of the given cells.
  void race_start(const Bytes& course) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + k7F, 0, 0x8000);
    g_ram[0x0276] = 0x34;
    put16(0x0277, 0x0514);
    g_ram[0x0279] = 0x0A;
    g_ram[0x0266] = 0x0A;
    g_ram[0x007D] = 1;
    for (int i = 0; i < 0x300; i++) g_ram[0x09D3 + i] = 0x3B;
    for (int r = 0; r < 14; r++) {
      put16(k7F + 0x000E + 2 * r, 0x08FC);
      put16(k7F + 0x200E + 2 * r, 0x0011);
    }
    std::copy(course.begin(), course.end(), g_ram + k7F + 0x4000);
  }
  // One decoder call, rider 0 having reached the next column.
  void decode(const std::string& what) {
    check_native(0x818A4D, 0x00, 0x00, 0x00, what);
    g_ram[0x0266] = g_ram[0x0279];
  }
  void expect_record(uint16_t vram) {
    EXPECT_EQ(w16(k7F + 0), 0x002A);
    EXPECT_EQ(w16(k7F + 2), (uint16_t)(vram - 0x20));
    EXPECT_EQ(g_ram[k7F + 4], 0x81);
    EXPECT_EQ(g_ram[k7F + 5], 0x01);
    EXPECT_EQ(g_ram[k7F + 6], 0x18);
    EXPECT_EQ(w16(k7F + 7), 0x000E);
    EXPECT_EQ(g_ram[k7F + 9], 0x7F);
    EXPECT_EQ(w16(k7F + 0x0A), 0x001C);
    EXPECT_EQ(w16(k7F + 0x0C), 0x002A);
  }
};

TEST_F(NativeRaceCourseColumns, RingStepWrapsOnlyAtExactly40) {
  pull = 2;
  for (uint8_t a : {0x00, 0x3E, 0x3F, 0x40, 0x41, 0x7F, 0xFF}) {
    memset(g_ram, 0, 0x2000);
    const End e = check(0x80FE5A, a, 0x12, 0x34, "short " + std::to_string(a));
    EXPECT_EQ((uint8_t)e.regs.a, a == 0x3F ? 0 : (uint8_t)(a + 1));
  }
  pull = 3;
  for (uint8_t a : {0x3F, 0x40, 0x10}) {
    memset(g_ram, 0, 0x2000);
    const End e = check(0x80FE56, a, 0x12, 0x34, "long " + std::to_string(a));
    EXPECT_EQ((uint8_t)e.regs.a, a == 0x3F ? 0 : (uint8_t)(a + 1));
  }
}

TEST_F(NativeRaceCourseColumns, LanePointerAndLookUpForEveryLane) {
  for (uint8_t lane = 0; lane < 6; lane++) {
    for (uint8_t col : {0x00, 0x21, 0x3F}) {
      memset(g_ram, 0, 0x2000);
      for (int i = 0; i < 0x300; i++) g_ram[0x09D3 + i] = (uint8_t)(i * 5 + 1);
      g_ram[0x08] = col;
      const uint16_t ring = (uint16_t)(0x09D3 + 64 * lane);
      pull = 2;
      check(0x80F901, 0x55, 0x06, lane, "pointer lane " + std::to_string(lane));
      EXPECT_EQ(w16(0x03), ring);
      pull = 3;
      memset(g_ram + 3, 0, 2);
      const End l = check(0x80F8F7, 0x55, 0x06, lane, "long pointer lane " + std::to_string(lane));
      EXPECT_EQ(w16(0x03), ring);
      EXPECT_EQ(l.regs.db, 0x80);
      pull = 2;
      const std::string what = "look-up lane " + std::to_string(lane) + " column " + std::to_string(col);
      const End e = check(0x80F8DB, 0x55, 0x06, lane, what);
      EXPECT_EQ(w16(0x03), ring) << what;
      EXPECT_EQ(g_ram[0x07], lane) << what;
      EXPECT_EQ(g_ram[0x10], g_ram[ring + col]) << what;
      EXPECT_EQ((uint8_t)e.regs.a, g_ram[ring + 0x180 + col]) << what;
      EXPECT_EQ(e.regs.y, col) << what;
      EXPECT_EQ(e.regs.x, 0x06) << what;
    }
  }
}

TEST_F(NativeRaceCourseColumns, ColumnBlankAndRecordCopy) {
  memset(g_ram, 0, 0x2000);
  memset(g_ram + k7F, 0x99, 0x40);
  check(0x818C2A, 0x12, 0x00, 0x00, "blank");
  for (int r = 0; r < 10; r++) EXPECT_EQ(w16(k7F + 0x0E + 2 * r), 0x08FC) << r;
  EXPECT_EQ(w16(k7F + 0x0C), 0x9999);
  EXPECT_EQ(w16(k7F + 0x22), 0x9999);
  // Both records of the test segment (in bank $80, the test's data bank).
  for (auto [s, y] : {std::pair<uint8_t, uint8_t>{0x18, 0}, {0x1A, 8}, {0x1E, 0}}) {
    memset(g_ram + k7F, 0x99, 0x40);
    memset(g_ram + k7F + 0x2000, 0x99, 0x40);
    put16(0x05, (uint16_t)kSegTest);
    const End e = check(0x818C3C, 0x00, s, y, "record s " + std::to_string(s));
    EXPECT_EQ(e.regs.x, 0x1E);
    EXPECT_EQ(e.regs.y, (uint8_t)(y + (0x1E - s)));
    EXPECT_EQ(e.regs.m, 1);
    for (int x = 2; x <= 0x1C; x += 2) {
      const bool written = x >= s;
      const uint16_t w = written ? (uint16_t)(kSegment1[y + 2 + (x - s)] | kSegment1[y + 3 + (x - s)] << 8) : 0;
      EXPECT_EQ(w16(k7F + 0x0C + x), written ? (uint16_t)((w & 0x07FF) | 0x0800) : 0x9999) << x;
      EXPECT_EQ(w16(k7F + 0x200C + x), written ? (uint16_t)(w >> 11) : 0x9999) << x;
    }
  }
}

// A lap of the course [3 laps, segment 1, cell $83 (segment 2, empty), finish, 0], worked by hand.
TEST_F(NativeRaceCourseColumns, DecoderOverALap) {
  race_start({3, 1, 0x83, 9, 0});
  // Not yet at the next column: nothing happens.
  g_ram[0x0266] = 0x09;
  put16(k7F, 0x0002);
  decode("waiting");
  EXPECT_EQ(w16(0x027B), 0);
  EXPECT_EQ(w16(k7F), 0x0002);
  g_ram[0x0266] = 0x0A;

  // Column 1: the header (3 laps, lap 1), segment 1's first record (rows 11-13).
  decode("column 1");
  EXPECT_EQ(g_ram[0x093F], 3);
  EXPECT_EQ(g_ram[0x0928], 1);
  EXPECT_EQ(w16(0x027B), 1);
  EXPECT_EQ(g_ram[0x027D], 1);
  EXPECT_EQ(g_ram[0x027E], 8);
  for (int r = 0; r < 10; r++) EXPECT_EQ(w16(k7F + 0x0E + 2 * r), 0x08FC);
  EXPECT_EQ(w16(k7F + 0x24), 0x0901);
  EXPECT_EQ(w16(k7F + 0x26), 0x08FC);
  EXPECT_EQ(w16(k7F + 0x28), 0x08AB);
  EXPECT_EQ(w16(k7F + 0x2024), 2);
  EXPECT_EQ(w16(k7F + 0x2026), 0);
  EXPECT_EQ(w16(k7F + 0x2028), 5);
  EXPECT_EQ(w16(k7F + 0x6000), 1);
  EXPECT_EQ(w16(0x00AE), 2);
  expect_record(0x0514);
  // Lane 5 the bottom row, lane 4 row 11 (row 12 is blank); rows 10-0 are blank, so lane 3's
  // scan runs past row 0: lanes 3-0 take $FE and row 0's item.
  EXPECT_EQ(g_ram[surface_at(5, 0x34)], 0xAB);
  EXPECT_EQ(g_ram[item_at(5, 0x34)], 5);
  EXPECT_EQ(g_ram[surface_at(4, 0x34)], 0x01);
  EXPECT_EQ(g_ram[item_at(4, 0x34)], 2);
  for (int l = 0; l < 4; l++) {
    EXPECT_EQ(g_ram[surface_at(l, 0x34)], 0xFE) << l;
    EXPECT_EQ(g_ram[item_at(l, 0x34)], 0x11) << l;
  }
  EXPECT_EQ(g_ram[surface_at(0, 0x35)], 0x3B);
  EXPECT_EQ(g_ram[0x0276], 0x35);
  EXPECT_EQ(w16(0x0277), 0x0515);
  EXPECT_EQ(g_ram[0x0279], 0x0B);

  // Column 2: rows 12-13; row 11 keeps the first column's tile, so lane 3 finds it.
  decode("column 2");
  EXPECT_EQ(g_ram[0x027E], 14);
  EXPECT_EQ(w16(k7F + 0x26), 0x0842);
  EXPECT_EQ(w16(k7F + 0x28), 0x0843);
  EXPECT_EQ(g_ram[surface_at(5, 0x35)], 0x43);
  EXPECT_EQ(g_ram[item_at(5, 0x35)], 31);
  EXPECT_EQ(g_ram[surface_at(4, 0x35)], 0x42);
  EXPECT_EQ(g_ram[item_at(4, 0x35)], 1);
  EXPECT_EQ(g_ram[surface_at(3, 0x35)], 0x01);
  EXPECT_EQ(g_ram[item_at(3, 0x35)], 2);
  EXPECT_EQ(g_ram[surface_at(2, 0x35)], 0xFE);
  EXPECT_EQ(w16(0x00AE), 4);
  EXPECT_EQ(w16(k7F + 0x6002), 1);

  // Column 3: segment 1 ends, the empty segment 2 is skipped in the same call, and the finish
  // segment's first column is drawn: no lap counted until the finish segment ends.
  decode("column 3");
  EXPECT_EQ(w16(0x027B), 3);
  EXPECT_EQ(g_ram[0x027D], 9);
  EXPECT_EQ(g_ram[0x027E], 4);
  EXPECT_EQ(w16(k7F + 0x28), 0x0900);
  EXPECT_EQ(w16(k7F + 0x6004), 3);
  EXPECT_EQ(g_ram[0x0928], 1);

  // The finish segment's columns 2-44; the banner shows in the columns whose next record
  // offset lies in $4A-$AF: offsets $4C-$AC, positions 0 upward.
  g_ram[0x03AC] = 1;
  uint8_t banner_seen[64] = {};
  int banner_columns = 0;
  for (int k = 1; k < 44; k++) {
    g_ram[k7F + 0x26] = 0x77;
    decode("finish column " + std::to_string(k));
    const int offset = 4 * (k + 1);
    if (offset >= 0x4A && offset < 0xB0) {
      banner_seen[banner_columns++] = g_ram[k7F + 0x26];
    } else {
      EXPECT_EQ(g_ram[k7F + 0x26], 0x77) << k;
    }
  }
  ASSERT_EQ(banner_columns, (0xAC - 0x4C) / 4 + 1);
  EXPECT_EQ(Bytes(banner_seen, banner_seen + 5), (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4}));
  for (int k = 5; k < banner_columns; k++) EXPECT_EQ(banner_seen[k], 1) << k;  // lap 1

  // The finish segment ends: lap 2, two laps left, the log's lap length, and cell 1 again.
  decode("next lap");
  EXPECT_EQ(g_ram[0x03AC], 0);
  EXPECT_EQ(g_ram[0x0928], 2);
  EXPECT_EQ(g_ram[0x093F], 2);
  EXPECT_EQ(g_ram[0x098A], 0);
  EXPECT_EQ(w16(0x00B0), 2 * (3 + 43));
  EXPECT_EQ(w16(0x00AE), 2);
  EXPECT_EQ(w16(k7F + 0x6000), 1);
  EXPECT_EQ(w16(0x027B), 1);
  EXPECT_EQ(g_ram[0x027D], 1);
  EXPECT_EQ(g_ram[0x027E], 8);
}

// The banner's lap digits from lap 10 on, no banner on the last lap, the course end flag at the
// last finish and the course's 0 cell.
TEST_F(NativeRaceCourseColumns, BannerDigitsLastLapAndCourseEnd) {
  for (uint8_t lap : {9, 10, 13}) {
    race_start({3, 9, 0});
    put16(0x027B, 1);
    g_ram[0x027D] = 9;
    g_ram[0x027E] = 0x48;  // the next column's offset becomes $4C
    g_ram[0x093F] = 2;
    g_ram[0x0928] = lap;
    Bytes seen;
    for (int k = 0; k < 6; k++) {
      decode("lap " + std::to_string(lap) + " position " + std::to_string(k));
      seen.push_back(g_ram[k7F + 0x26]);
    }
    const uint8_t units = lap >= 10 ? (uint8_t)(lap - 10) : lap;
    EXPECT_EQ(seen, (Bytes{0xB0, 0xB1, 0xB2, 0xB3, lap >= 10 ? (uint8_t)1 : (uint8_t)0xB4, units})) << (int)lap;
  }
  // The last lap: no banner; its end sets the course end flag but the course goes on.
  race_start({3, 9, 0});
  put16(0x027B, 1);
  g_ram[0x027D] = 9;
  g_ram[0x027E] = 0x48;
  g_ram[0x093F] = 1;
  g_ram[k7F + 0x26] = 0x77;
  decode("last lap banner");
  EXPECT_EQ(g_ram[k7F + 0x26], 0x77);
  g_ram[0x027E] = 0xAC;  // the last record
  decode("last record");
  decode("course end");
  EXPECT_EQ(g_ram[0x093F], 0);
  EXPECT_EQ(g_ram[0x098A], 1);
  EXPECT_EQ(g_ram[0x027E], 4);
  // A 0 cell ends the course: no column, no record.
  race_start({3, 0});
  put16(k7F, 0x0002);
  decode("0 cell");
  EXPECT_EQ(w16(0x027B), 1);
  EXPECT_EQ(w16(k7F), 0x0002);
  EXPECT_EQ(g_ram[0x0276], 0x34);
  // Segment half 0 forces 12 laps.
  race_start({3, 1, 0});
  g_ram[0x007D] = 0;
  decode("12 laps");
  EXPECT_EQ(g_ram[0x093F], 12);
}

// The tilemap column runs to $1F, then to column 0 of the other page.
TEST_F(NativeRaceCourseColumns, TilemapColumnChangesPage) {
  for (auto [from, to] : {std::pair<uint16_t, uint16_t>{0x001F, 0x0400}, {0x041F, 0x0000}, {0x0405, 0x0406}}) {
    race_start({3, 1, 0});
    put16(0x0277, from);
    g_ram[0x0276] = 0x3F;
    g_ram[0x0266] = g_ram[0x0279] = 0x3F;
    decode("vram " + std::to_string(from));
    EXPECT_EQ(w16(0x0277), to);
    expect_record(from);
    EXPECT_EQ(g_ram[0x0276], 0);
    EXPECT_EQ(g_ram[0x0279], 0);
  }
}

// A course whose only cell is an empty finish segment would keep the decoder going round for
// ever: it gives up after 65,536 cells and draws nothing.
struct NativeRaceCourseEmptyFinish : NativeRaceCourseColumns {
  void put_tables() override {
    NativeRaceCourseColumns::put_tables();
    image.put(kSeg9, {0x00, 0x00});
  }
};

TEST_F(NativeRaceCourseEmptyFinish, CourseOfAnEmptyFinishGivesUp) {
  race_start({3, 9, 0});
  put16(k7F, 0x0002);
  decode("empty course");
  EXPECT_EQ(w16(k7F), 0x0002);
  EXPECT_EQ(g_ram[0x0276], 0x34);
  EXPECT_EQ(g_ram[0x0279], 0x0A);
}

}  // namespace
