// The DMA start at $00:824E and its twin $80:824E (16-bit A, 8-bit index registers), entered by
// a JSR as the upload enters it, against the interpreter on the same bytes.
#include <set>

#include "road_fixture.h"

namespace {
// DMA channel 0 set for 32 bytes of words to VRAM word $1000; the start gives the source.
void channel0(SnesConsole* con) {
  snes_write(con, 0x002115, 0x80);
  snes_write(con, 0x002116, 0x00);
  snes_write(con, 0x002117, 0x10);
  snes_write(con, 0x004300, 0x01);
  snes_write(con, 0x004301, 0x18);
  snes_write(con, 0x004302, 0x00);
  snes_write(con, 0x004305, 0x20);
  snes_write(con, 0x004306, 0x00);
}

RoadEntry start(const char* what, uint32_t key, uint16_t d, uint16_t y) {
  return RoadEntry{what, key, 0, 1, 0x1E00, 0x7E, y, d, (uint8_t)(key >> 16), 0, channel0};
}

using DmaStart = RoadFixture;

TEST_F(DmaStart, EndsAsInTheInterpreterAndSendsTheBlock) {
  const RoadEntry cases[] = {
      start("$00 key, D = $4300", 0x00824E, 0x4300, 1),
      start("$80 key, D = $4300", 0x80824E, 0x4300, 1),
      start("$00 key, D = $4301", 0x00824E, 0x4301, 1),
      start("$80 key, D = $4301", 0x80824E, 0x4301, 1),
      start("$00 key, no channel", 0x00824E, 0x4300, 0),
  };
  for (const RoadEntry& k : cases) {
    const RoadEnd interp = run(k, false);
    EXPECT_EQ(road_bodies_entered(k.routine), 0) << k.what;
    const RoadEnd body = run(k, true);
    EXPECT_EQ(road_bodies_entered(k.routine), 1) << k.what << ": the body did not run";
    road_expect_same(interp, body, k.what);
  }
  // D = $4300: the 32 bytes at $7E:1E00 arrive as words at VRAM $1000 from the source the stores
  // gave ($7E:1E00), the channel's address has moved past them and its count is spent.
  const RoadEnd e = run(cases[0], true);
  for (int w = 0; w < 16; ++w)
    EXPECT_EQ(e.vram[0x1000 + w], e.ram[0x1E00 + 2 * w] | e.ram[0x1E01 + 2 * w] << 8) << "word " << w;
  EXPECT_EQ(e.dma[0x02], 0x20);
  EXPECT_EQ(e.dma[0x03], 0x1E);
  EXPECT_EQ(e.dma[0x04], 0x7E);
  EXPECT_EQ(e.dma[0x05], 0x00);
  EXPECT_EQ(e.dma[0x06], 0x00);
  // The start saw the stores: one channel 0 block of 32 bytes from $7E:1E00 to $2118.
  ASSERT_EQ(e.dma_starts.size(), 1u);
  EXPECT_TRUE(e.dma_starts[0] == (RoadDmaStart{0, false, 0x7E, 0x1E00, 0x18, 0x20}));
  // Registers and flags as they came in; S back where the caller had it.
  EXPECT_EQ(e.a, 0x1E00);
  EXPECT_EQ(e.x, 0x7E);
  EXPECT_EQ(e.y, 0x01);
  EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
}

// With no channel started the run costs the caller's JSR and the body alone: D off its page
// adds one cycle to each of the two direct-page stores, and the stores land one byte higher.
TEST_F(DmaStart, DirectPageOffItsPageCostsTwoCyclesMore) {
  const RoadEnd on_page = run(start("D = $4300", 0x00824E, 0x4300, 0), true);
  const RoadEnd off_page = run(start("D = $4301", 0x00824E, 0x4301, 0), true);
  EXPECT_EQ(off_page.cycles - on_page.cycles, 2u);
  EXPECT_EQ(on_page.dma[0x02], 0x00);
  EXPECT_EQ(on_page.dma[0x03], 0x1E);
  EXPECT_EQ(on_page.dma[0x04], 0x7E);
  EXPECT_EQ(off_page.dma[0x03], 0x00);
  EXPECT_EQ(off_page.dma[0x04], 0x1E);
  EXPECT_EQ(off_page.dma[0x05], 0x7E);
  EXPECT_TRUE(on_page.dma_starts.empty());
  EXPECT_TRUE(off_page.dma_starts.empty());
  // With the channel started the stores one byte higher are what it sees: address $0000 (the
  // set-up's low byte and A's), bank $1E and a count of $007E.
  const RoadEnd started = run(start("D = $4301", 0x00824E, 0x4301, 1), true);
  ASSERT_EQ(started.dma_starts.size(), 1u);
  EXPECT_TRUE(started.dma_starts[0] == (RoadDmaStart{0, false, 0x1E, 0x0000, 0x18, 0x7E}));
}

// A deadline swept across the run: the body yields at its one block head, and the interpreter
// finishing from there ends as the straight run.
TEST_F(DmaStart, AYieldAtTheBlockHeadFinishesAsTheStraightRun) {
  for (uint32_t key : {0x00824Eu, 0x80824Eu}) {
    const RoadEntry k = start("sweep", key, 0x4300, 1);
    const RoadEnd straight = run(k, false);
    run(k, true);
    const uint64_t last = end_clock;
    std::set<uint32_t> seen;
    for (uint64_t deadline = 1; deadline <= last; deadline += 6) {
      const RoadEnd e = run(k, true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      road_expect_same(straight, e, "deadline " + std::to_string(deadline));
      if (HasFailure()) return;
    }
    EXPECT_TRUE(seen.count(key)) << std::hex << key;
  }
}
}  // namespace
