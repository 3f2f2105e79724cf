// The NMI video upload at $00:83D2 in all four widths and its twin $80:83D2, entered by a JSR
// from interpreted code of their bank, against the interpreter on the same bytes. Its DMA
// starts at $824E run in the interpreter on both sides (their slots are empty in this table).
#include <algorithm>
#include <cstring>
#include <set>

#include "gen_entries.h"
#include "road_fixture.h"

namespace {
// Byte i of the image's bank $9B block.
uint8_t b9b(uint32_t i) { return (uint8_t)(i * 5 + (i >> 8)); }

void w16(uint32_t a, uint16_t v) {
  g_ram[a] = (uint8_t)v;
  g_ram[a + 1] = (uint8_t)(v >> 8);
}

struct Inputs {
  uint16_t tiles;        // $1E12 (slot 0); slots 1-3 from $8100, $FF00 and 0
  uint16_t block;        // $0086
  uint8_t palette;       // $1915
  uint8_t chosen;        // $1E0C
  uint16_t chosen_vram;  // $1E10
};

struct Entry {
  uint32_t routine;
  uint8_t m, x;
  uint16_t d = 0;
  uint16_t xr = 0;
  bool decimal = false;
};

// Channel 0 as the rows of the second decoding find it: a known transfer of 512 bytes from
// $7E:2000 to the VRAM data port, whose count every start after the first finds at 0 (65,536
// bytes, all within work-RAM bank $7E).
void known_channel0(SnesConsole* c) {
  const uint8_t regs[7] = {0x01, 0x18, 0x00, 0x20, 0x7E, 0x00, 0x02};
  for (int i = 0; i < 7; ++i) snes_write(c, 0x004300 + (uint32_t)i, regs[i]);
}

RoadEntry upload(const std::string& what, Entry e, Inputs in) {
  const uint8_t db = (uint8_t)(e.routine >> 16);
  return RoadEntry{what, e.routine, e.m, e.x, 0x0000, e.xr, 0x00, e.d, db, 0,
                   [in, e](SnesConsole* c) {
                     w16(0x1E12, in.tiles);
                     w16(0x1E14, 0x8100);
                     w16(0x1E16, 0xFF00);
                     w16(0x1E18, 0x0000);
                     for (uint32_t a = 0x1550; a < 0x1554; ++a) g_ram[a] = 0x9B;
                     w16(0x0086, in.block);
                     g_ram[0x1915] = in.palette;
                     g_ram[0x1E0C] = in.chosen;
                     w16(0x1E10, in.chosen_vram);
                     w16(0x1E0A, 0x8800);
                     if (!e.m) known_channel0(c);
                     g_cpu.Df = e.decimal ? 1 : 0;
                   }};
}

const Inputs kNothing = {0, 0, 0, 0, 0};
const Inputs kEverything = {0x8000, 0x8400, 0xFF, 0x01, 0x6000};
// The first decoding's request rows.
const std::pair<const char*, Inputs> kRequests[] = {
    {"nothing but the sprite table", kNothing},
    {"tile slots", {0x8000, 0, 0, 0, 0}},
    {"the $5A00 block", {0, 0x8400, 0, 0, 0}},
    {"the palette", {0, 0, 0x01, 0, 0}},
    {"$1E0C set, $1E10 zero", {0, 0, 0, 0x01, 0}},
    {"$1E0C zero, $1E10 set", {0, 0, 0, 0, 0x6000}},
    {"the chosen-address block", {0, 0, 0, 0x01, 0x6000}},
    {"everything", kEverything},
};

using NmiUpload = RoadFixture;


// The game's decoding: the $80 twin at M1X1 as the NMI handler calls it, and $00:83D2 at M1X1 and
// M1X0 (its first instruction that depends on the index width comes after its REP #$10).
TEST_F(NmiUpload, FirstDecodingEndsAsInTheInterpreter) {
  const struct {
    Entry e;
    const char* name;
    RecompFunc body;
  } kEntries[] = {
      {{0x8083D2, 1, 1}, "bank_80_83D2_M1X1", bank_80_83D2_M1X1},
      {{0x0083D2, 1, 1}, "NmiVramUpload_M1X1", NmiVramUpload_M1X1},
      {{0x0083D2, 1, 0, 0, 0x1234}, "NmiVramUpload_M1X0", NmiVramUpload_M1X0},
  };
  for (const auto& en : kEntries) {
    for (const auto& [name, in] : kRequests) {
      for (bool decimal : {false, true}) {
        if (decimal && in.tiles == 0) continue;  // only the tile slots add
        const RoadEntry k = upload(std::string(en.name) + ": " + name + (decimal ? ", decimal flag" : ""), en.e, in);
        const RoadEnd interp = run(k, false);
        const RoadEnd body = run(k, true);
        EXPECT_EQ(road_bodies_entered(en.e.routine), 1) << k.what << ": the body did not run";
        EXPECT_TRUE(road_body_run(en.e.routine) == en.body) << k.what;
        road_expect_same(interp, body, k.what);
        // On return: $4300/$4301 = $01/$18, A = $1801, Y = 1, 8-bit registers, D back.
        EXPECT_EQ(body.dma[0], 0x01) << k.what;
        EXPECT_EQ(body.dma[1], 0x18) << k.what;
        EXPECT_EQ(body.a, 0x1801) << k.what;
        EXPECT_EQ(body.y, 1) << k.what;
        EXPECT_EQ(body.d, 0) << k.what;
        EXPECT_EQ(body.flags[6], 1) << k.what;
        EXPECT_EQ(body.flags[7], 1) << k.what;
        // Every row sends the sprite table: 544 bytes from $1600 to the OAM data port, so the
        // order of the starts compared above is never an empty comparison.
        EXPECT_TRUE(std::any_of(body.dma_starts.begin(), body.dma_starts.end(), [](const RoadDmaStart& d) {
          return d.b_reg == 0x04 && d.address == 0x1600 && d.size == 0x220 && !d.b_to_a;
        })) << k.what;
      }
    }
  }
}

// What lands where, worked from the inputs and the bank $9B pattern.
TEST_F(NmiUpload, EachTransferReachesItsPlace) {
  const RoadEnd none = run(upload("nothing", {0x0083D2, 1, 1}, kNothing), true);
  const RoadEnd all = run(upload("everything", {0x0083D2, 1, 1}, kEverything), true);
  // Slot 0: $9B:8000 to VRAM $2000, $9B:8200 to $2100.
  EXPECT_EQ(all.vram[0x2000], b9b(0) | b9b(1) << 8);
  EXPECT_EQ(all.vram[0x207F], b9b(0xFE) | b9b(0xFF) << 8);
  EXPECT_EQ(all.vram[0x2100], b9b(0x200) | b9b(0x201) << 8);
  // Slot 1 from $8100: VRAM $2080 and, from $8300, $2180.
  EXPECT_EQ(all.vram[0x2080], b9b(0x100) | b9b(0x101) << 8);
  EXPECT_EQ(all.vram[0x2180], b9b(0x300) | b9b(0x301) << 8);
  // Slot 2 from $FF00: its second block comes from $9B:0100, the work RAM mirror.
  EXPECT_EQ(all.vram[0x2300], all.ram[0x0100] | all.ram[0x0101] << 8);
  // Slot 3 from address 0 is sent too: $9B:0000 to VRAM $2280.
  EXPECT_EQ(all.vram[0x2280], all.ram[0x0000] | all.ram[0x0001] << 8);
  // The $5A00 block from $9B:8400, the chosen block from $9B:8800 to $6000.
  EXPECT_EQ(all.vram[0x5A00], b9b(0x400) | b9b(0x401) << 8);
  EXPECT_EQ(all.vram[0x6000], b9b(0x800) | b9b(0x801) << 8);
  EXPECT_EQ(all.vram[0x60FF], b9b(0x9FE) | b9b(0x9FF) << 8);
  // The palette from $1C00, and $1915 cleared.
  EXPECT_EQ(all.cgram[0] & 0x7FFF, (all.ram[0x1C00] | all.ram[0x1C01] << 8) & 0x7FFF);
  EXPECT_EQ(all.cgram[255] & 0x7FFF, (all.ram[0x1DFE] | all.ram[0x1DFF] << 8) & 0x7FFF);
  EXPECT_EQ(all.ram[0x1915], 0);
  // The sprite table from $1600 every time.
  EXPECT_EQ(none.oam[0], none.ram[0x1600]);
  EXPECT_EQ(none.oam[543], none.ram[0x181F]);
  // Without the inputs none of those places is written.
  EXPECT_NE(none.vram[0x2000], all.vram[0x2000]);
  EXPECT_NE(none.vram[0x5A00], all.vram[0x5A00]);
}

// The second decoding (16-bit accumulator at entry) leaves D as the caller had it: its
// direct-page stores land in work RAM, and each MDMAEN write starts channel 0 as it stands.
TEST_F(NmiUpload, SecondDecodingWritesTheCallersDirectPage) {
  const struct {
    Entry e;
    const char* name;
    RecompFunc body;
  } kEntries[] = {
      {{0x0083D2, 0, 0, 0x0000, 0x0100}, "NmiVramUpload_M0X0", NmiVramUpload_M0X0},
      {{0x0083D2, 0, 1, 0x0000, 0x0040}, "NmiVramUpload_M0X1", NmiVramUpload_M0X1},
      {{0x0083D2, 0, 0, 0x0001, 0x0100}, "NmiVramUpload_M0X0", NmiVramUpload_M0X0},
      {{0x0083D2, 0, 1, 0x0001, 0x0040}, "NmiVramUpload_M0X1", NmiVramUpload_M0X1},
  };
  for (const auto& en : kEntries) {
    for (const Inputs& in : {kNothing, kEverything}) {
      const std::string what = std::string(en.name) + (in.tiles ? ": every request" : ": no request") + ", D = " +
                                std::to_string(en.e.d);
      const RoadEntry k = upload(what, en.e, in);
      const RoadEnd interp = run(k, false);
      const RoadEnd body = run(k, true);
      EXPECT_TRUE(road_body_run(en.e.routine) == en.body) << what;
      road_expect_same(interp, body, what);
      // $1801 at D + 0, then the sprite table's parameters: source $1600, bank 0, count $0220.
      const uint8_t want[7] = {0x01, 0x18, 0x00, 0x16, 0x00, 0x20, 0x02};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(body.ram[en.e.d + i], want[i]) << what << " byte " << i;
      // Channel 0 keeps its mode, port and bank; only the transfers moved its address.
      EXPECT_EQ(body.dma[0], 0x01) << what;
      EXPECT_EQ(body.dma[1], 0x18) << what;
      EXPECT_EQ(body.dma[4], 0x7E) << what;
      // One start per MDMAEN write: 512 bytes from $7E:2000 first, then 65,536 from $7E:2200.
      const size_t starts = in.tiles ? 12 : 1;
      ASSERT_EQ(body.dma_starts.size(), starts) << what;
      EXPECT_TRUE((body.dma_starts[0] == RoadDmaStart{0, false, 0x7E, 0x2000, 0x18, 0x0200})) << what;
      for (size_t i = 1; i < starts; ++i)
        EXPECT_TRUE((body.dma_starts[i] == RoadDmaStart{0, false, 0x7E, 0x2200, 0x18, 0x0000})) << what << " " << i;
      EXPECT_EQ(body.flags[6], 1) << what;
      EXPECT_EQ(body.flags[7], 1) << what;
      EXPECT_EQ(body.d, en.e.d) << what;
    }
  }
}

// The table's block heads, at the program bank the body runs in.
std::set<uint32_t> heads(uint32_t pb) {
  std::set<uint32_t> h;
  for (uint16_t a : {0x83D2, 0x83EE, 0x83F1, 0x8407, 0x841C, 0x8432, 0x8447, 0x845D, 0x8472, 0x8488, 0x849D, 0x84A6,
                     0x84BB, 0x84C4, 0x84E2, 0x84E7, 0x84F0, 0x850F, 0x8513})
    h.insert(pb << 16 | a);
  return h;
}

// Sweeps the deadline over the run: every yield finishes in the interpreter as the straight run
// does. Gives the set of yield places.
std::set<uint32_t> sweep(RoadFixture* fx, const RoadEntry& k, uint64_t step) {
  const RoadEnd straight = fx->run(k, false);
  fx->run(k, true);
  const uint64_t last = fx->end_clock;
  std::set<uint32_t> seen;
  for (uint64_t deadline = 1; deadline <= last; deadline += step) {
    const RoadEnd e = fx->run(k, true, deadline);
    for (uint32_t y : fx->yields) seen.insert(y);
    road_expect_same(straight, e, k.what + " deadline " + std::to_string(deadline));
    if (::testing::Test::HasFailure()) break;
  }
  return seen;
}

TEST_F(NmiUpload, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  std::set<uint32_t> seen = sweep(this, upload("everything", {0x0083D2, 1, 1}, kEverything), 12);
  for (uint32_t y : sweep(this, upload("nothing", {0x0083D2, 1, 1}, kNothing), 12)) seen.insert(y);
  for (uint32_t y : sweep(this, upload("$1E0C set, $1E10 zero", {0x0083D2, 1, 0}, {0, 0, 0, 1, 0}), 12))
    seen.insert(y);
  EXPECT_EQ(seen, heads(0x00));
  // The second decoding: every head it passes, and the same end.
  const std::set<uint32_t> second = sweep(this, upload("M0X0, no request", {0x0083D2, 0, 0, 0, 0x100}, kNothing), 12);
  const std::set<uint32_t> want = {0x0083D2, 0x0083EE, 0x00849D, 0x0084BB, 0x0084E2, 0x00850F, 0x008513};
  EXPECT_EQ(second, want);
}

// $80:83D2 entered at M0X1: bank $80 has no body in that width, so dispatch retries in the mirror
// bank and runs $00:83D2's, with PB $80 in everything it pushes and yields.
TEST_F(NmiUpload, TheTwinAtAWidthItLacksRunsTheMirrorsBody) {
  const RoadEntry k = upload("$80:83D2 at M0X1", {0x8083D2, 0, 1, 0, 0x40}, {0x8000, 0, 0, 0, 0});
  const RoadEnd interp = run(k, false);
  const RoadEnd body = run(k, true);
  EXPECT_TRUE(road_body_run(0x8083D2) == NmiVramUpload_M0X1);
  road_expect_same(interp, body, k.what);
  EXPECT_EQ(body.pb, 0x80);
  const std::set<uint32_t> seen = sweep(this, k, 24);
  const std::set<uint32_t> want = {0x8083D2, 0x8083F1, 0x808407, 0x80841C, 0x808432, 0x808447, 0x80845D,
                                   0x808472, 0x808488, 0x80849D, 0x8084BB, 0x8084E2, 0x80850F, 0x808513};
  EXPECT_EQ(seen, want);
}

// Under FastROM the body's cycles cost 6 master cycles with PB $80, else 8: the same call through
// the mirror with FastROM on and off differs by 2 per CPU cycle of the body (41 + 3 + 13 + 12 +
// 6 + 6 + 57 = 138 without a request), give or take the DMA's alignment to the 8-cycle grid (the
// caller's code runs from work RAM, whose rate FastROM leaves alone).
TEST_F(NmiUpload, FastRomRateFollowsTheRunTimeBank) {
  RoadEntry k = upload("$80:83D2 at M0X1, FastROM", {0x8083D2, 0, 1, 0, 0x40}, kNothing);
  auto with_fastrom = [&](bool on) {
    RoadEntry r = k;
    const auto base = k.setup;
    r.setup = [base, on](SnesConsole* c) {
      base(c);
      bus_write8(&g_cpu, 0x00, 0x420D, on ? 1 : 0);
    };
    return run(r, true);
  };
  const RoadEnd slow = with_fastrom(false);
  const RoadEnd fast = with_fastrom(true);
  EXPECT_EQ(slow.cycles, fast.cycles);
  EXPECT_NEAR((double)(slow.master_clock - fast.master_clock), 2.0 * 138, 8.0);
}
}  // namespace
