// Register writes made while the last visible line (224) is drawn take effect from the next line,
// so they are in force from the next frame's first line until something writes the register
// again. The cartridge (tests/roms/ppu_last_line.s) writes BG1VOFS and HDMAEN at line 100 and
// again at line 224 of one frame, and INIDISP at line 224; HDMA, on again from line 224, writes
// BG1HOFS on every line of every later frame, 20 on line 224.
#include <cstring>
#include <vector>

#include "runtime/frame/frame_fixture.h"

namespace {

constexpr int kMaxFrames = 40;

struct LastLineWrites : FrameFixture {};

TEST_F(LastLineWrites, StayInForceEveryLaterFrame) {
  load("ppu_last_line");
  // Set-up, then the frame whose timer IRQs at lines 100 and 224 wrote BG1VOFS.
  int n = 0;
  while (n < kMaxFrames && g_ram[0x20] < 2) {
    frame();
    n++;
  }
  ASSERT_EQ(g_ram[0x20], 2) << "the two timer IRQs within " << kMaxFrames << " frames";
  ASSERT_EQ(ram16(0x0000), 0x600D);
  std::vector<uint32_t> first;
  for (int f = 1; f <= 6; f++) {
    frame();
    SCOPED_TRACE(testing::Message() << "frame " << f << " after the IRQs");
    EXPECT_EQ(con->ppu->r.vofs[0], 39) << "BG1VOFS from line 224";
    EXPECT_EQ(con->ppu->r.inidisp, 0x0F) << "INIDISP from line 224";
    EXPECT_EQ(con->ppu->r.hofs[0], 20) << "BG1HOFS from the HDMA transfer of line 224 (HDMA on from line 224)";
    if (first.empty()) first = pixels;
    else EXPECT_TRUE(pixels == first) << "the picture changed with nothing written";
    if (f >= 3) {
      // Both banks of the journal start their frames from the same registers (each bank's start
      // is taken at line 224's end, the first with HDMA's line-224 value in the second frame
      // after the IRQs).
      const PpuJournal& j = g_ppu_journal;
      for (int b = 0; b < 64; b++)
        EXPECT_EQ(j.bank[0].snapshot.regs[b], j.bank[1].snapshot.regs[b]) << "register block byte " << b;
    }
  }
  EXPECT_EQ(g_ram[0x20], 2) << "no timer IRQ after line 224";
}

}  // namespace
