// The mode graphics loader ($82:9182 in its four variants, and $02:9182) against the interpreter
// on the image's rebuilt routine, entered by a JSL with DB $80. The image's tables give 25 modes:
// mode 0 a list of three rows, 1 an empty list, 2 one row, 3 five rows, 4, 9 and 10 their own
// list and the other one after it, 5 one row of size 0, the rest mode 0's list. Rows expand set
// 0 ($7F:8000) or set 2 ($7F:A000), where the cases write their streams.
#include <algorithm>
#include <set>

#include "console/video/ppu.h"
#include "road_fixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Set 0: a rising run of 256 from $00, then one of 512 from $80. Set 2: $12, $34 alternating,
// 512 bytes.
const Bytes kSet0 = {0xEC, 0xFF, 0x00, 0xED, 0xFF, 0x80, 0xFF};
const Bytes kSet2 = {0xE9, 0xFF, 0x12, 0x34, 0xFF};
// One byte each, for the deadline sweeps.
const Bytes kTiny = {0x00, 0x11, 0xFF};

uint8_t set0_byte(uint32_t i) { return (uint8_t)(i < 256 ? i : 0x80 + (i - 256)); }
uint16_t set0_word(uint32_t at) { return (uint16_t)(set0_byte(at) | set0_byte(at + 1) << 8); }

struct Load {
  std::string what;
  uint32_t routine = 0x829182;
  uint8_t m = 1, x = 1;
  uint8_t mode = 0;
  uint8_t b7d = 1, b7ffff = 0x40;
  bool tiny = false;
  uint8_t db = 0x80;
  uint16_t xr = 0x0034;
};

RoadEntry entry(const Load& l) {
  RoadEntry e{l.what, l.routine, l.m, l.x, 0x1234, l.xr, 0x0056, 0x0000, l.db, 0, nullptr};
  e.caller = {0x22, (uint8_t)l.routine, (uint8_t)(l.routine >> 8), (uint8_t)(l.routine >> 16), 0xCB};
  e.setup = [l](SnesConsole*) {
    g_ram[0x76] = l.mode;
    g_ram[0x77] = 0;
    g_ram[0x7D] = l.b7d;
    g_ram[0x1FFFF] = l.b7ffff;
    g_ram[0x190E] = 0x01;
    g_ram[0x1915] = 0x05;
    const Bytes& s0 = l.tiny ? kTiny : kSet0;
    const Bytes& s2 = l.tiny ? kTiny : kSet2;
    std::copy(s0.begin(), s0.end(), g_ram + 0x18000);
    std::copy(s2.begin(), s2.end(), g_ram + 0x1A000);
    // Where the other widths' RTLs land (see below): a WAI each.
    g_ram[RoadFixture::kEntryS + 3] = 0x7E;
    g_ram[0x0030] = g_ram[0x0301] = g_ram[0x8220] = 0xCB;
  };
  return e;
}

using ModeGraphics = RoadFixture;

// Both sides on the same load; gives the body's end.
RoadEnd both(RoadFixture* fx, const Load& l) {
  const RoadEnd interp = fx->run(entry(l), false);
  const RoadEnd body = fx->run(entry(l), true);
  EXPECT_EQ(road_bodies_entered(l.routine), 1) << l.what << ": the body did not run";
  road_expect_same(interp, body, l.what);
  return body;
}

TEST_F(ModeGraphics, AListOfThreeRowsReachesVramAndThePalette) {
  for (uint32_t routine : {0x829182u, 0x029182u}) {
    Load l{"three rows through " + std::to_string(routine), routine};
    const RoadEnd e = both(this, l);
    // Row 1: set 0 from offset 0, $100 bytes to VRAM $2000.
    for (uint32_t j = 0; j < 0x80; ++j) ASSERT_EQ(e.vram[0x2000 + j], set0_word(2 * j)) << l.what << " " << j;
    EXPECT_NE(e.vram[0x2080], set0_word(0x100)) << l.what;
    // Row 2: set 2 from offset $40, $80 bytes to $3000.
    for (uint32_t j = 0; j < 0x40; ++j) ASSERT_EQ(e.vram[0x3000 + j], 0x3412) << l.what << " " << j;
    // Row 3: set 0 again from offset $100, $200 bytes to $4000.
    for (uint32_t j = 0; j < 0x100; ++j) ASSERT_EQ(e.vram[0x4000 + j], set0_word(0x100 + 2 * j)) << l.what;
    // The fixed fill around them.
    EXPECT_EQ(e.vram[0x0000], 0x00FC) << l.what;
    EXPECT_EQ(e.vram[0x0FFF], 0x00FC) << l.what;
    EXPECT_EQ(e.vram[0x1800], 0x00FF) << l.what;
    EXPECT_EQ(e.vram[0x1FFF], 0x00FF) << l.what;
    // The palette set in $1C00-$1DFF and asked for.
    for (uint32_t i = 0; i < 0x200; ++i) ASSERT_EQ(e.ram[0x1C00 + i], i & 1 ? 0x34 : 0x12) << l.what << " " << i;
    EXPECT_EQ(e.ram[0x1915], 0x06) << l.what;
    // The per-mode bytes of mode 0.
    EXPECT_EQ(e.ram[0x1566], 0x10) << l.what;
    EXPECT_EQ(e.ram[0x190F], 0x40) << l.what;
    EXPECT_EQ(e.ram[0x1E0C], 0x00) << l.what;
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(e.ram[0x1B00 + i], 0) << l.what;
      EXPECT_EQ(e.ram[0x1B20 + i], 0) << l.what;
    }
    EXPECT_NE(e.ram[0x1B10], 0) << l.what << ": the pattern past the array";
    // Channel 0 as the last row left it, VMAIN, and the caller's DB, X and Y.
    EXPECT_EQ(e.dma[0], 0x01) << l.what;
    EXPECT_EQ(e.dma[1], 0x18) << l.what;
    EXPECT_EQ(e.dma[4], 0x7E) << l.what;
    EXPECT_EQ(console->ppu->vram_inc_high, 1) << l.what;
    EXPECT_EQ(e.db, 0x80) << l.what;
    EXPECT_EQ(e.x, 0x34) << l.what;
    EXPECT_EQ(e.y, 0x56) << l.what;
    EXPECT_EQ(e.flags[6], 1) << l.what;
    EXPECT_EQ(e.flags[7], 1) << l.what;
    // Three row transfers after the fill's four, each from $7E:(4000 + offset).
    ASSERT_EQ(e.dma_starts.size(), 7u) << l.what;
    const RoadDmaStart rows[3] = {{0, false, 0x7E, 0x4000, 0x18, 0x0100},
                                  {0, false, 0x7E, 0x4040, 0x18, 0x0080},
                                  {0, false, 0x7E, 0x4100, 0x18, 0x0200}};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(e.dma_starts[4 + (size_t)i] == rows[i]) << l.what << " row " << i;
  }
}

TEST_F(ModeGraphics, TheModesPickTheirLists) {
  struct Row {
    Load l;
    uint16_t vram;  // a word the chosen list writes
    uint16_t want;
  };
  const Row rows[] = {
      {{"mode 4, $7D 0: the other list", 0x829182, 1, 1, 4, 0}, 0x6000, 0x3412},
      {{"mode 4, $7D 1: its own list", 0x829182, 1, 1, 4, 1}, 0x5000, 0x0100},
      {{"mode 9, $7F:FFFF $27", 0x829182, 1, 1, 9, 1, 0x27}, 0x6800, 0x0100},
      {{"mode 9, $7F:FFFF $28", 0x829182, 1, 1, 9, 1, 0x28}, 0x5800, 0x3412},
      {{"mode 10, $7F:FFFF $27", 0x829182, 1, 1, 10, 1, 0x27}, 0x7800, 0x3412},
      {{"mode 10, $7F:FFFF $28", 0x829182, 1, 1, 10, 1, 0x28}, 0x7000, 0x0100},
      {{"mode 10 through $02, $27", 0x029182, 1, 1, 10, 1, 0x27}, 0x7800, 0x3412},
  };
  for (const Row& r : rows) {
    const RoadEnd e = both(this, r.l);
    EXPECT_EQ(e.vram[r.vram], r.want) << r.l.what;
  }
  // An empty list: no row transfer (the fill's four only), the palette and the bytes still.
  const RoadEnd e = both(this, {"empty list", 0x829182, 1, 1, 1});
  EXPECT_EQ(e.dma_starts.size(), 4u);
  EXPECT_EQ(e.ram[0x1C00], 0x12);
  EXPECT_EQ(e.ram[0x1915], 0x06);
  EXPECT_EQ(e.ram[0x1566], 0x11);
  EXPECT_EQ(e.ram[0x190F], 0x41);
  EXPECT_EQ(e.ram[0x1E0C], 0x01);
  // A row of size 0 sends 65,536 bytes: all of VRAM from $7E:4000 on, wrapping in the bank.
  const RoadEnd z = both(this, {"size 0", 0x829182, 1, 1, 5});
  ASSERT_EQ(z.dma_starts.size(), 5u);
  EXPECT_EQ(z.dma_starts[4].size, 0);
  EXPECT_EQ(z.vram[0x0000], set0_word(0));
  EXPECT_EQ(z.vram[0x017F], set0_word(0x2FE));
  EXPECT_EQ(z.vram[0x7FFF], z.ram[0x3FFE] | z.ram[0x3FFF] << 8);
}

// The other widths decode the same bytes; their data bank and stack bytes differ, so the RTL
// (three pulls, then three return bytes) meets another S than the entry's e and returns through
// bytes the variant pushed. Worked from the pushes, each lands on a WAI in work RAM:
// - M1X1: S = e at the RTL, the caller's own return.
// - M1X0 (DB, X and Y words pushed): S = e - 2; the return bytes are X's high byte, the caller's
//   DB and the return's low byte: with DB $00, X $2F34 and the return $82:1F03, $03:0030.
// - M0X1 (DB pulled back at once, X and Y bytes): S = e + 1; the bytes are the return's high byte
//   and bank and the byte above them: $7E:8220.
// - M0X0 (X and Y words): S = e - 1; X's high byte and the return's low byte and high byte:
//   $1F:0301.
TEST_F(ModeGraphics, TheOtherWidthsEndAsInTheInterpreter) {
  const struct {
    Load l;
    uint16_t pc;  // the WAI's address in its bank
    uint8_t pb;
  } rows[] = {
      {{"M1X0", 0x829182, 1, 0, 0, 1, 0x40, false, 0x00, 0x2F34}, 0x0031, 0x03},
      {{"M0X1", 0x829182, 0, 1, 0, 1, 0x40, false, 0x82}, 0x8221, 0x7E},
      {{"M0X0", 0x829182, 0, 0, 0, 1, 0x40, false, 0x82}, 0x0302, 0x1F},
      {{"M0X1, one row", 0x829182, 0, 1, 2, 1, 0x40, false, 0x82}, 0x8221, 0x7E},
  };
  for (const auto& r : rows) {
    const RoadEnd e = both(this, r.l);
    EXPECT_EQ(e.pb, r.pb) << r.l.what;
    EXPECT_EQ(sched_resume_pc_get() & 0xFFFF, r.pc) << r.l.what;
  }
}

// With D's low byte 0, a mode other than 4, 9 and 10 whose list has n rows costs 421 + 158n in the
// routine. The callees (the fill and each expansion) cost what a run of each alone costs, less
// its call and the fixture's own cycles, which an empty expansion shows (83 in the routine).
TEST_F(ModeGraphics, ARunCostsItsWorkedCycles) {
  auto expand_cost = [this](uint32_t routine, uint8_t set, const Bytes& stream) {
    RoadEntry e{"expansion", routine, 1, 1, set, 0, 0, 0, 0x82, 0, nullptr};
    e.setup = [set, stream](SnesConsole*) {
      g_ram[0] = set;
      g_ram[1] = 0;
      std::copy(stream.begin(), stream.end(), g_ram + (set == 0 ? 0x18000 : 0x1A000));
    };
    return run(e, true).cycles;
  };
  const uint64_t fixture = expand_cost(0x828BFE, 0, {0xFF}) - 6 - 83;
  auto c8bfe = [&](uint8_t set) { return expand_cost(0x828BFE, set, set ? kSet2 : kSet0) - 6 - fixture; };
  auto c8bd8 = [&](uint8_t set) { return expand_cost(0x828BD8, set, set ? kSet2 : kSet0) - 6 - fixture; };
  RoadEntry fill{"the fill", 0x82818F, 1, 1, 0, 0, 0, 0, 0x82, 0, nullptr};
  fill.caller = {0x22, 0x8F, 0x81, 0x82, 0xCB};
  const uint64_t c_fill = run(fill, false).cycles - 8 - fixture;
  const struct {
    uint8_t mode;
    std::vector<uint8_t> sets;
  } lists[] = {{1, {}}, {2, {0}}, {3, {0, 2, 2, 0, 2}}};
  for (const auto& l : lists) {
    const RoadEnd e = both(this, {"mode " + std::to_string(l.mode), 0x829182, 1, 1, l.mode});
    uint64_t callees = c_fill + c8bd8(2);
    for (uint8_t s : l.sets) callees += c8bfe(s);
    // JSL 8 and the fixture's own cycles.
    EXPECT_EQ(e.cycles - 8 - fixture - callees, 421 + 158 * l.sets.size()) << "mode " << (int)l.mode;
  }
}

TEST_F(ModeGraphics, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  const Load loads[] = {
      {"three rows", 0x829182, 1, 1, 0, 1, 0x40, true},
      {"mode 4 other list", 0x829182, 1, 1, 4, 0, 0x40, true},
      {"mode 9 other list", 0x829182, 1, 1, 9, 1, 0x27, true},
      {"mode 10 other list", 0x829182, 1, 1, 10, 1, 0x27, true},
  };
  std::set<uint32_t> seen;
  for (const Load& l : loads) {
    const RoadEnd straight = run(entry(l), false);
    run(entry(l), true);
    // The list heads lie early in the mode runs; mode 0's run is swept whole.
    const uint64_t last = l.mode == 0 ? end_clock : std::min<uint64_t>(end_clock, 8 * 400);
    for (uint64_t deadline = 1; deadline <= last; deadline += 16) {
      const RoadEnd e = run(entry(l), true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      road_expect_same(straight, e, l.what + " deadline " + std::to_string(deadline));
      if (HasFailure()) return;
    }
  }
  for (uint32_t h : {0x9182u, 0x919Eu, 0x91B6u, 0x91BBu, 0x91C0u, 0x91D0u, 0x91D8u, 0x91E8u, 0x91F0u, 0x91F8u,
                     0x91FEu, 0x9206u, 0x9220u, 0x925Cu, 0x9268u, 0x927Bu, 0x9284u})
    EXPECT_TRUE(seen.count(0x820000 | h)) << "no yield at " << std::hex << h;
}
}  // namespace
