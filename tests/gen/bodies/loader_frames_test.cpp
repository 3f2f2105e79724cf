// The game-shaped image as the program runs it (SnesInit and run_frame from its reset vector):
// its reset sends sound programs 0 and 2, frame 6 loads mode 0's graphics, frame 12 mode 2's,
// and frame 9 calls the two set expansion entries from their own bank. Thirty frames with the
// whole entry table bound, and again with the slots of the upload, the expansion and the mode
// loader emptied (both banks: dispatch falls back on the mirror bank's row), end every frame
// with the same work RAM, VRAM, CGRAM, sound RAM and registers.
#include "gen_entries.h"
#include "image_frames.h"

namespace {
struct LoaderFrames : ImageFrameRun {
  int loader_entered = 0, expand_entered = 0, palette_entered = 0;

  std::vector<ImageFrame> run(bool with_slots) {
    start("vortle_shape");
    if (with_slots) bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count);
    else
      bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count,
           {0x028593, 0x028BD8, 0x028BFE, 0x029182, 0x828593, 0x828BD8, 0x828BFE, 0x829182});
    loader_entered = expand_entered = palette_entered = 0;
    return run_frames(30, [this] {
      loader_entered += dispatch_found(0x829182);
      expand_entered += dispatch_found(0x828BFE);
      palette_entered += dispatch_found(0x828BD8);
    });
  }
};

TEST_F(LoaderFrames, ThirtyFramesEndAlikeWithAndWithoutTheLoaderSlots) {
  const std::vector<ImageFrame> without = run(false);
  EXPECT_EQ(loader_entered + expand_entered + palette_entered, 0);
  const std::vector<ImageFrame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  for (size_t f = 0; f < with.size(); ++f) {
    const ImageFrame& a = without[f];
    const ImageFrame& b = with[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.aram == b.aram) << "sound RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_TRUE(a.cgram == b.cgram) << "CGRAM, frame " << f;
    expect_same_registers(a, b, f);
    if (HasFailure()) return;
  }
  EXPECT_EQ(loader_entered, 2);
  EXPECT_EQ(expand_entered, 1);
  EXPECT_EQ(palette_entered, 1);

  // What the frames did, from the image's own numbers: both programs reached sound RAM (program
  // 2's ten bytes at $0400), and the unit runs program 2, which puts $2A on port 0.
  const ImageFrame& last = with.back();
  const uint8_t program2[10] = {0xCD, 0x00, 0x1D, 0xD0, 0xFD, 0x8F, 0x2A, 0xF4, 0x2F, 0xFE};
  EXPECT_TRUE(std::equal(program2, program2 + 10, last.aram.begin() + 0x0400));
  EXPECT_EQ(last.aram[0x0300], 0xCD);
  EXPECT_EQ(apu_read_port(con->apu, 0), 0x2A);
  // The frame loop ran past both loads; mode 2's one row sent 256 bytes of set 0 from offset
  // $20 to VRAM word $2400: literal run 1, byte 0 is (37 + 1) = $26, byte 1 (37 + 5 + 1) = $2B.
  EXPECT_GE(last.ram[0x818], 20);
  EXPECT_EQ(last.vram[0x2400], 0x2B26);
}
}  // namespace

namespace {
// MEMSEL reads 0 after a reset: the image's first instructions in bank $80, before its own store
// of 1 to $420D, take slow-ROM cycles again, after a console reset as after loading it anew (a
// second load that kept the first run's FastROM ran the reset's first frame 48 master cycles
// short, and the sound upload that follows it one byte ahead).
TEST_F(FrameFixture, AResetRunsFromSlowRomAgain) {
  load("vortle_shape");
  EXPECT_EQ(fastrom_enabled, 0);
  frames(3);
  EXPECT_EQ(fastrom_enabled, 1) << "the image's reset sets FastROM";
  console_reset(1);
  EXPECT_EQ(fastrom_enabled, 0) << "after a console reset";
  frame();
  EXPECT_EQ(fastrom_enabled, 1);
  load("vortle_shape");
  EXPECT_EQ(fastrom_enabled, 0) << "after loading the image again";
}
}  // namespace
