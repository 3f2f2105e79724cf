// The game-shaped image as the program runs it: SnesInit and run_frame from its reset vector, 30
// frames with NMIs, once with the interpreter alone and once with the generated tree's entry table
// bound. After every frame the CPU registers, work RAM, VRAM, CGRAM and OAM are the same, and the
// dispatch log shows the rebuilt routines entered as bodies.
#include "gen_entries.h"
#include "image_frames.h"
#include "road_fixture.h"

namespace {
struct ImageFrames : ImageFrameRun {
  int dispatcher_found = 0, boot_found = 0, nmi_found = 0;

  std::vector<ImageFrame> run(bool tree) {
    start("vortle_shape");
    if (tree) bind(road_shape_table(), dispatch_table_count, ram_guard_table, ram_guard_count);
    dispatcher_found = boot_found = nmi_found = 0;
    return run_frames(30, [this] {
      dispatcher_found += dispatch_found(0x80F850);
      boot_found += dispatch_found(0x82805F);
      nmi_found += dispatch_found(0x808256);
    });
  }
};

TEST_F(ImageFrames, ThirtyFramesEndAlikeWithAndWithoutTheTree) {
  const std::vector<ImageFrame> interp = run(false);
  EXPECT_EQ(dispatcher_found, 0);
  const std::vector<ImageFrame> tree = run(true);
  ASSERT_EQ(interp.size(), tree.size());
  int compared = 0;
  for (size_t f = 0; f < interp.size(); ++f) {
    const ImageFrame& a = interp[f];
    const ImageFrame& b = tree[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_TRUE(a.cgram == b.cgram) << "CGRAM, frame " << f;
    EXPECT_TRUE(a.oam == b.oam) << "OAM, frame " << f;
    // The boot set-up's fills run past the first frame's end: there the interpreter alone
    // stops between any two instructions and the body only at a block head (its callees run
    // whole), so the registers are compared once both runs have reached the frame loop.
    if ((a.ram[0x818] | a.ram[0x819]) == 0) continue;
    compared++;
    expect_same_registers(a, b, f);
    if (HasFailure()) return;
  }
  EXPECT_GE(compared, 25);
  // The boot set-up ran once, the frame loop dispatched eight commands a frame and the NMI ran
  // as its bodies, handed over at its vector's long jump, with the upload's body called directly
  // (its DMA starts are the $80:824E body, called directly too).
  const ImageFrame& last = tree.back();
  EXPECT_GE(last.ram[0x818] | last.ram[0x819] << 8, 20);
  EXPECT_GE(dispatcher_found, 8 * 20);
  EXPECT_EQ(boot_found, 1);
  EXPECT_GE(nmi_found, 20);
  // The upload's tile slot 0 reached VRAM word $2000: bytes 0 and 1 of the bank $9B block, 0 and 5.
  EXPECT_EQ(last.vram[0x2000], 0x0500);
}
}  // namespace
