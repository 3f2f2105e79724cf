// The kit_bodies cartridge as the program runs it: SnesInit and run_frame, its main program
// calling the routines 200 times over across several frames, once with the interpreter alone and once with the bodies
// on the kit in the entry table. The work RAM must end the same.
#include <vector>

#include "kit_bodies.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"

namespace {
struct KitFrame : FrameFixture {
  std::vector<DispatchEntry> entries;
  ProgramModule module{};

  // Frames until the main program has written its result; the work RAM then.
  std::vector<uint8_t> run(bool kit) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    kit_body_runs_reset();
    load("kit_bodies");
    if (kit) {
      entries = kit_entry_table();
      module = ProgramModule{"main", nullptr, entries.data(), (uint32_t)entries.size(), nullptr, 0, 0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    int frames_run = 0;
    for (; frames_run < 120 && ram16(0) != 0x600D; ++frames_run) frame();
    EXPECT_EQ(ram16(0), 0x600D);
    EXPECT_GE(frames_run, 2);  // slice deadlines fell inside the work
    EXPECT_EQ(interp_fallback_capped, 0u);
    return std::vector<uint8_t>(g_ram, g_ram + kRamSize);
  }
};

TEST_F(KitFrame, TheMainProgramEndsAlikeWithAndWithoutBodies) {
  std::vector<uint8_t> interp = run(false);
  EXPECT_EQ(kit_body_runs(kControl), 0);
  std::vector<uint8_t> kit = run(true);
  EXPECT_EQ(kit_body_runs(kControl), 200);
  EXPECT_EQ(kit_body_runs(kMover), 200);
  EXPECT_EQ(kit_body_runs(kJmlTarget), 200);
  EXPECT_EQ(kit_body_runs(kCopOut), 200);
  size_t first = 0;
  while (first < interp.size() && interp[first] == kit[first]) first++;
  EXPECT_EQ(first, interp.size()) << "work RAM differs first at offset " << first;
}
}  // namespace
