// The per-line register journal: stamps, overflow, replay in step with the renderer, and the
// "PJR1" record.
#include <gtest/gtest.h>

#include <vector>

#include "common/state_stream.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "ppu_scene.h"

namespace {

int g_line = 0;
PpuState* g_own = nullptr;

struct JournalTest : ::testing::Test {
  PpuFixture f;
  void SetUp() override {
    ppu_journal_clear();
    g_own = f.ppu;
    PpuConsoleHooks h = {};
    h.own_ppu = f.ppu;
    h.line = [] { return g_line; };
    ppu_set_console_hooks(&h);
  }
  void TearDown() override {
    ppu_journal_clear();
    ppu_set_console_hooks(nullptr);
  }
  void at(int line, uint16_t reg, uint8_t v) {
    g_line = line;
    f.w(reg, v);
  }
  PpuJournalBank& current() { return g_ppu_journal.bank[g_ppu_journal.current]; }
};

TEST_F(JournalTest, LineStampsAndRegisterSet) {
  ppu_journal_begin(f.ppu);
  const struct {
    int line;
    uint16_t stamp;
  } stamps[] = {{225, 0}, {261, 36}, {0, 37}, {100, 137}, {224, 261}};
  for (auto s : stamps) {
    at(s.line, 0x2100, 0x0F);
    EXPECT_EQ(current().entries[current().count - 1].line, s.stamp);
  }
  uint32_t n = current().count;
  at(10, 0x2118, 1);  // VRAM data is not journaled
  at(10, 0x2104, 1);
  at(10, 0x2121, 1);
  EXPECT_EQ(current().count, n);
  ppu_journal_record(0x420C, 12, 0x03);
  EXPECT_EQ(current().entries[n].reg, 0x420C);
  EXPECT_EQ(current().entries[n].line, 49);
  // Another picture processor's writes are not the console's.
  PpuFixture other;
  other.w(0x2100, 1);
  EXPECT_EQ(current().count, n + 1);
}

TEST_F(JournalTest, OverflowDropsAndCounts) {
  ppu_journal_begin(f.ppu);
  for (int i = 0; i < 4097; i++) at(50, 0x2105, 1);
  EXPECT_EQ(current().count, 4096u);
  EXPECT_EQ(current().overflow, 1u);
  ppu_journal_flip();
  EXPECT_EQ(current().count, 0u);
  EXPECT_EQ(current().overflow, 0u);
}

TEST_F(JournalTest, ReplayLandsOnTheRightLineAndFinishRestoresLiveState) {
  ppu_journal_begin(f.ppu);
  ppu_journal_flip();  // a completed previous frame
  // This frame: BG1HOFS changes during line 99 and 150; HDMAEN twice on line 20.
  at(230, 0x2105, 0x01);
  at(20, 0x2100, 0x0F);
  ppu_journal_record(0x420C, 20, 0x01);
  ppu_journal_record(0x420C, 20, 0x06);
  at(99, 0x210D, 0x10);
  at(99, 0x210D, 0x00);
  at(150, 0x210D, 0x20);
  at(150, 0x210D, 0x00);
  at(224, 0x2105, 0x07);  // during line 224: never replayed
  ppu_journal_flip();
  // Writes of the next frame's run.
  at(240, 0x2105, 0x03);
  at(240, 0x2102, 0x44);
  f.w(0x2104, 0);
  f.w(0x2104, 0);  // the internal OAM address moves on to $45

  ppu_journal_rewind(f.ppu);
  EXPECT_EQ(f.ppu->r.bgmode, 0);  // the snapshot taken at the flip before this frame
  std::vector<uint16_t> hofs(225);
  std::vector<uint8_t> hdma(225, 0xFF);
  for (int l = 1; l <= 224; l++) {
    ppu_journal_replay_to_line(f.ppu, l - 1);
    uint8_t v;
    if (ppu_journal_take_hdmaen(&v)) hdma[l] = v;
    hofs[l] = f.ppu->r.hofs[0];
    EXPECT_FALSE(ppu_journal_take_hdmaen(&v));
  }
  EXPECT_EQ(f.ppu->r.bgmode, 1);
  EXPECT_EQ(hofs[1], 0);
  EXPECT_EQ(hofs[99], 0);
  EXPECT_EQ(hofs[100], 0x10);  // written during line 99, seen from line 100 on
  EXPECT_EQ(hofs[151], 0x20);
  EXPECT_EQ(hdma[21], 0x06);
  EXPECT_EQ(hdma[20], 0xFF);
  // Saving is refused mid-replay.
  std::vector<uint8_t> buf(kPpuJournalRecordSize);
  StateStream wr = state_stream_memory_writer(buf.data(), buf.size());
  EXPECT_FALSE(ppu_journal_save(&wr));
  EXPECT_EQ(wr.position, 0u);
  ppu_journal_finish(f.ppu);
  EXPECT_EQ(f.ppu->r.bgmode, 3);        // live value again
  EXPECT_EQ(f.ppu->r.oamaddl, 0x44);
  EXPECT_EQ(f.ppu->oam_addr, 0x45);  // the OAM latches come back as saved at rewind
}

TEST_F(JournalTest, FirstFrameReplaysItsOwnBank) {
  at(0, 0x2105, 0x02);
  ppu_journal_begin(f.ppu);
  at(10, 0x2105, 0x05);
  ppu_journal_rewind(f.ppu);
  EXPECT_EQ(f.ppu->r.bgmode, 2);
  ppu_journal_replay_to_line(f.ppu, 10);
  EXPECT_EQ(f.ppu->r.bgmode, 5);
  ppu_journal_finish(f.ppu);
  EXPECT_EQ(f.ppu->r.bgmode, 5);
}

TEST_F(JournalTest, RecordRoundTripAndValidation) {
  ppu_journal_begin(f.ppu);
  at(5, 0x2105, 1);
  ppu_journal_flip();
  at(226, 0x2106, 0x31);
  std::vector<uint8_t> buf(kPpuJournalRecordSize);
  StateStream wr = state_stream_memory_writer(buf.data(), buf.size());
  ASSERT_TRUE(ppu_journal_save(&wr));
  ASSERT_EQ(wr.position, kPpuJournalRecordSize);
  EXPECT_TRUE(ppu_journal_validate(buf.data(), buf.size()));
  PpuJournal saved = g_ppu_journal;

  ppu_journal_clear();
  StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
  EXPECT_TRUE(ppu_journal_load(&dry));
  EXPECT_EQ(g_ppu_journal.enabled, 0u);
  StateStream rd = state_stream_memory_reader(buf.data(), buf.size());
  ASSERT_TRUE(ppu_journal_load(&rd));
  EXPECT_EQ(g_ppu_journal.enabled, 1u);
  EXPECT_EQ(g_ppu_journal.current, saved.current);
  EXPECT_EQ(g_ppu_journal.flipped, 1u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(g_ppu_journal.bank[i].count, saved.bank[i].count);
    EXPECT_EQ(std::memcmp(g_ppu_journal.bank[i].entries, saved.bank[i].entries,
                          saved.bank[i].count * sizeof(PpuJournalEntry)),
              0);
  }

  const size_t bank1 = 20 + sizeof(PpuJournalBank);
  struct Bad {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Bad bad[] = {
      {"magic", 0, {'P', 'J', 'R', '2'}},
      {"size", 4, {0, 0, 0, 0}},
      {"bank index", 8, {2}},
      {"enabled", 12, {2}},
      {"count 4097", bank1 + 68, {0x01, 0x10, 0, 0}},
      {"entry line 262", 20 + 76, {0x06, 0x01}},
      {"entry register $2104", 20 + 76 + 2, {0x04, 0x21}},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> copy = buf;
    std::memcpy(copy.data() + b.offset, b.bytes.data(), b.bytes.size());
    EXPECT_FALSE(ppu_journal_validate(copy.data(), copy.size())) << b.what;
    StateStream r2 = state_stream_memory_reader(copy.data(), copy.size());
    uint32_t count_before = g_ppu_journal.bank[0].count;
    EXPECT_FALSE(ppu_journal_load(&r2)) << b.what;
    EXPECT_EQ(g_ppu_journal.bank[0].count, count_before);
    StateStream d2 = state_stream_dry_reader(copy.data(), copy.size());
    EXPECT_FALSE(ppu_journal_load(&d2)) << b.what;
  }
  EXPECT_FALSE(ppu_journal_validate(nullptr, kPpuJournalRecordSize));
  EXPECT_FALSE(ppu_journal_validate(buf.data(), buf.size() - 1));
}

// A raster effect end to end: the scroll written mid-frame moves the picture from that line on.
TEST_F(JournalTest, MidFrameScrollShowsOnTheRightLine) {
  // Mode 1, BG1: map at word $0400, tiles at 0; tile 1 = colour 1 in column 0 only.
  f.w(0x2105, 0x01);
  f.w(0x2107, 0x04);
  f.w(0x210B, 0x00);
  f.w(0x212C, 0x01);
  f.w(0x2100, 0x0F);
  auto tile = make_tile(4, [](int x, int) { return x == 0 ? 1 : 0; });
  f.vram(16, tile.data(), tile.size());
  f.vram_fill(0x400, 0x0001, 1024);
  f.colour(1, PpuFixture::rgb(31, 0, 0));
  ppu_journal_begin(f.ppu);
  ppu_journal_flip();
  at(119, 0x210D, 0x03);
  at(119, 0x210D, 0x00);
  ppu_journal_flip();
  ppu_journal_rewind(f.ppu);
  for (int l = 1; l <= 224; l++) {
    ppu_journal_replay_to_line(f.ppu, l - 1);
    ppu_render_line(f.ppu, l);
  }
  ppu_journal_finish(f.ppu);
  EXPECT_EQ(f.px(0, 119), 0xFF0000u);
  EXPECT_EQ(f.px(5, 119), 0u);
  EXPECT_EQ(f.px(0, 120), 0u);
  EXPECT_EQ(f.px(5, 120), 0xFF0000u);  // scrolled 3 pixels left: column 8 - 3
}

}  // namespace

#include "ppu_scenes.h"

namespace {

// A frame replayed from the journal equals the same writes applied directly between lines.
TEST(JournalReplay, MatchesDirectLineByLineWrites) {
  PpuFixture journal;
  scenes::load_sprites(journal, 40);
  scenes::mode7_perspective_frame(journal, 60);  // mode 1 above line 60, a Mode 7 floor below
  scenes::render_journal(journal);
  ppu_journal_clear();
  ppu_set_console_hooks(nullptr);

  PpuFixture direct;
  scenes::load_sprites(direct, 40);
  scenes::mode7_plane(direct);
  scenes::mode7_affine(direct, 256, 0, 0, 256, 512, 512, 384, 300, 0x00);
  direct.w(0x2130, 0x00);
  direct.w(0x2131, 0x20);
  direct.w(0x2132, 0xE3);
  direct.w(0x2105, 0x01);
  for (int l = 1; l <= 224; l++) {
    if (l == 60) direct.w(0x2105, 0x07);
    int16_t a, b, c, d;
    scenes::perspective_matrix(l, &a, &b, &c, &d);
    direct.w16(0x211B, (uint16_t)a);
    direct.w16(0x211C, (uint16_t)b);
    direct.w16(0x211D, (uint16_t)c);
    direct.w16(0x211E, (uint16_t)d);
    ppu_render_line(direct.ppu, l);
  }
  EXPECT_EQ(journal.crc(), direct.crc());
  EXPECT_EQ(std::memcmp(&journal.ppu->r, &direct.ppu->r, sizeof(PpuRegs)), 0);
}

}  // namespace

// Colour RAM, video RAM and object memory written during the displayed lines: the render pass
// sees each write from the line after it (earlier lines see the memory as it was), with a
// port's auto-increment sequence whole, and ends on the live memory.
TEST_F(JournalTest, DataPortWritesShowFromTheLineAfterThem) {
  PpuState* p = f.ppu;
  auto colour = [&](int line, uint8_t index, std::vector<uint16_t> words) {
    at(line, 0x2121, index);
    for (uint16_t w : words) {
      at(line, 0x2122, (uint8_t)w);
      at(line, 0x2122, (uint8_t)(w >> 8));
    }
  };
  auto vram = [&](int line, uint16_t addr, uint16_t w) {
    at(line, 0x2115, 0x80);
    at(line, 0x2116, (uint8_t)addr);
    at(line, 0x2117, (uint8_t)(addr >> 8));
    at(line, 0x2118, (uint8_t)w);
    at(line, 0x2119, (uint8_t)(w >> 8));
  };
  auto oam = [&](int line, uint8_t word, uint16_t w) {
    at(line, 0x2102, word);
    at(line, 0x2103, 0);
    at(line, 0x2104, (uint8_t)w);
    at(line, 0x2104, (uint8_t)(w >> 8));
  };
  auto oam_word = [&](int word) { return (uint16_t)(p->oam[word * 2] | p->oam[word * 2 + 1] << 8); };
  ppu_journal_begin(p);
  colour(230, 5, {0x1111});  // vblank: before every displayed line
  vram(230, 0x0100, 0xAAAA);
  oam(230, 3, 0x3333);
  colour(50, 5, {0x2222, 0x2233});  // entries 5 and 6 in one sequence
  vram(50, 0x0100, 0xBBBB);
  oam(50, 3, 0x4444);
  colour(120, 5, {0x5555});
  g_line = 225;
  ppu_journal_flip();

  ppu_journal_rewind(p);
  EXPECT_EQ(p->cgram[5], 0x1111);
  EXPECT_EQ(p->cgram[6], 0);
  EXPECT_EQ(p->vram[0x100], 0xAAAA);
  EXPECT_EQ(oam_word(3), 0x3333);
  ppu_journal_replay_to_line(p, 49);
  EXPECT_EQ(p->cgram[5], 0x1111);
  ppu_journal_replay_to_line(p, 50);  // drawn on line 51
  EXPECT_EQ(p->cgram[5], 0x2222);
  EXPECT_EQ(p->cgram[6], 0x2233);
  EXPECT_EQ(p->vram[0x100], 0xBBBB);
  EXPECT_EQ(oam_word(3), 0x4444);
  ppu_journal_replay_to_line(p, 119);
  EXPECT_EQ(p->cgram[5], 0x2222);
  ppu_journal_replay_to_line(p, 120);
  EXPECT_EQ(p->cgram[5], 0x5555);
  ppu_journal_finish(p);
  EXPECT_EQ(p->cgram[5], 0x5555);
  EXPECT_EQ(p->cgram[6], 0x2233);
  EXPECT_EQ(p->vram[0x100], 0xBBBB);

  // A frame with more writes than the journal holds renders from the live memory.
  ppu_journal_begin(p);
  for (int i = 0; i < 5000; i++) colour(10, 7, {0x0001, 0x0002});
  colour(100, 5, {0x7777});
  g_line = 225;
  ppu_journal_flip();
  ppu_journal_rewind(p);
  EXPECT_EQ(p->cgram[5], 0x7777);
  ppu_journal_finish(p);
  EXPECT_EQ(p->cgram[5], 0x7777);

  // Memory changed behind the journal's back (as a state loaded without it would): the frame
  // renders from memory as found, and nothing journalled is put back over it.
  colour(30, 8, {0x0101});
  colour(40, 9, {0x0202});
  p->cgram[9] = 0x0999;
  g_line = 225;
  ppu_journal_flip();
  ppu_journal_rewind(p);
  EXPECT_EQ(p->cgram[8], 0x0101);
  EXPECT_EQ(p->cgram[9], 0x0999);
  ppu_journal_replay_to_line(p, 100);
  ppu_journal_finish(p);
  EXPECT_EQ(p->cgram[8], 0x0101);
  EXPECT_EQ(p->cgram[9], 0x0999);
}

// An object moved by an object-memory write during the displayed lines is drawn where it was
// down to the write's line and where it went from the line after, frame after frame (the sprite
// pass must not keep the positions it took on the frame's first line).
TEST_F(JournalTest, ObjectMovedMidFrameShowsAtItsNewPlaceFromTheLineAfter) {
  PpuState* p = f.ppu;
  f.w(0x2101, 0x03);  // 8x8 objects, characters at word $6000
  auto solid = make_tile(4, [](int, int) { return 1; });
  f.vram(0x6000, solid.data(), solid.size());
  f.colour(129, PpuFixture::rgb(31, 0, 0));
  OamImage o;
  o.hide_all();
  o.set(0, 10, 100, 0, 0x30);  // rows on lines 101-108
  f.oam(o.b);
  f.w(0x212C, 0x10);
  f.w(0x2100, 0x0F);
  auto move = [&](int line, uint8_t x) {
    at(line, 0x2102, 0);
    at(line, 0x2103, 0);
    at(line, 0x2104, x);
    at(line, 0x2104, 100);
  };
  ppu_journal_begin(p);
  for (int frame = 0; frame < 5; frame++) {
    SCOPED_TRACE(frame);
    move(230, 10);  // vblank: back at X 10 for the frame's first line
    move(104, 50);
    g_line = 225;
    ppu_journal_flip();
    ppu_journal_rewind(p);
    ppu_render_line(p, 0);
    for (int l = 1; l <= 224; l++) {
      ppu_journal_replay_to_line(p, l - 1);
      ppu_render_line(p, l);
    }
    ppu_journal_finish(p);
    for (int l = 101; l <= 108; l++) {
      SCOPED_TRACE(l);
      const int at_x = l <= 104 ? 10 : 50, away = l <= 104 ? 50 : 10;
      EXPECT_EQ(f.px(at_x, l), 0xFF0000u);
      EXPECT_EQ(f.px(at_x + 7, l), 0xFF0000u);
      EXPECT_EQ(f.px(away, l), 0u);
    }
  }
}
