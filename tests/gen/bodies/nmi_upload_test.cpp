// The NMI video upload at $80:83D2 (M1X1, D = 0, DB = $80), entered by a JSR as the NMI handler
// enters it, against the interpreter; its DMA starts run as the $80:824E body.
#include <algorithm>
#include <set>

#include "road_fixture.h"

namespace {
// Byte i of the image's bank $9B block.
uint8_t b9b(uint32_t i) { return (uint8_t)(i * 5 + (i >> 8)); }

struct Inputs {
  uint16_t tiles;  // $1E12 (slot 0); slots 1-3 from $8100, $FF00 and 0
  uint16_t block;  // $0086
  uint8_t palette; // $1915
  uint8_t chosen;  // $1E0C
  uint16_t chosen_vram;  // $1E10
};

RoadEntry upload(const std::string& what, Inputs in) {
  return RoadEntry{what, 0x8083D2, 1, 1, 0x0000, 0x00, 0x00, 0x0000, 0x80, 0,
                   [in](SnesConsole*) {
                     auto w16 = [](uint32_t a, uint16_t v) { g_ram[a] = (uint8_t)v, g_ram[a + 1] = (uint8_t)(v >> 8); };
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
                   }};
}

const RoadEntry kCases[] = {
    upload("nothing but the sprite table", {0, 0, 0, 0, 0}),
    upload("tile slots", {0x8000, 0, 0, 0, 0}),
    upload("the $5A00 block", {0, 0x8400, 0, 0, 0}),
    upload("the palette", {0, 0, 0x01, 0, 0}),
    upload("$1E0C set, $1E10 zero", {0, 0, 0, 0x01, 0}),
    upload("$1E0C zero, $1E10 set", {0, 0, 0, 0, 0x6000}),
    upload("the chosen-address block", {0, 0, 0, 0x01, 0x6000}),
    upload("everything", {0x8000, 0x8400, 0xFF, 0x01, 0x6000}),
};

using NmiUpload = RoadFixture;

TEST_F(NmiUpload, EndsAsInTheInterpreter) {
  for (const RoadEntry& k : kCases) {
    const RoadEnd interp = run(k, false);
    const RoadEnd body = run(k, true);
    EXPECT_EQ(road_bodies_entered(0x8083D2), 1) << k.what << ": the body did not run";
    road_expect_same(interp, body, k.what);
    // On return: $4300/$4301 = $01/$18, A = $1801, Y = 1, 8-bit registers, D back.
    EXPECT_EQ(body.dma[0], 0x01) << k.what;
    EXPECT_EQ(body.dma[1], 0x18) << k.what;
    EXPECT_EQ(body.a, 0x1801) << k.what;
    EXPECT_EQ(body.y, 1) << k.what;
    EXPECT_EQ(body.d, 0) << k.what;
    EXPECT_EQ(body.flags[6], 1) << k.what;
    EXPECT_EQ(body.flags[7], 1) << k.what;
    // Every row sends the sprite table: 544 bytes from $1600 to the OAM data port, so the order
    // of the starts compared above is never an empty comparison.
    EXPECT_TRUE(std::any_of(body.dma_starts.begin(), body.dma_starts.end(), [](const RoadDmaStart& d) {
      return d.b_reg == 0x04 && d.address == 0x1600 && d.size == 0x220 && !d.b_to_a;
    })) << k.what;
  }
}

// What lands where, worked from the inputs and the bank $9B pattern.
TEST_F(NmiUpload, EachTransferReachesItsPlace) {
  const RoadEnd none = run(kCases[0], true);
  const RoadEnd all = run(kCases[7], true);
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

TEST_F(NmiUpload, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  for (const RoadEntry& k : {kCases[7], kCases[0], kCases[4]}) {
    const RoadEnd straight = run(k, false);
    run(k, true);
    const uint64_t last = end_clock;
    std::set<uint32_t> seen;
    for (uint64_t deadline = 1; deadline <= last; deadline += 12) {
      const RoadEnd e = run(k, true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      road_expect_same(straight, e, k.what + " deadline " + std::to_string(deadline));
      if (HasFailure()) return;
    }
    if (k.what == kCases[7].what) {
      for (uint32_t head : {0x8083D2u, 0x8083F1u, 0x808407u, 0x80841Cu, 0x808432u, 0x808447u, 0x80845Du, 0x808472u,
                            0x808488u, 0x80849Du, 0x8084A6u, 0x8084BBu, 0x8084C4u, 0x8084E2u, 0x8084E7u, 0x8084F0u,
                            0x80850Fu, 0x808513u, 0x80824Eu})
        EXPECT_TRUE(seen.count(head)) << k.what << std::hex << " " << head;
    } else if (k.what == kCases[0].what) {
      EXPECT_TRUE(seen.count(0x8083EE)) << k.what;
    }
  }
}
}  // namespace
