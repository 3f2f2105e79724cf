// The rebuilt course image as the program runs it (SnesInit and run_frame from its reset
// vector): frame 13 calls the screen before course 3 ($81:C1AE, the buffer absent, kind 3),
// frame 16 the course load's head with the course present and kept, frame 19 with it present and
// not kept (course 2, reloaded), frame 22 the extra course. Thirty frames with the course bodies
// bound and the expansion's slots filled by the test's copy, and again with those slots emptied,
// end every frame with the same work RAM, VRAM and registers.
#include "course_fixture.h"
#include "gen_entries.h"
#include "image_frames.h"

namespace {
struct CourseFrames : ImageFrameRun {
  int screen = 0, head = 0, post = 0;

  std::vector<ImageFrame> run(bool with_slots) {
    start("vortle_course");
    if (with_slots) bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count);
    else
      bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count,
           {0x01A0F4, 0x01A130, 0x01C1AE, 0x81A0F4, 0x81A130, 0x81C1AE});
    expansion_reset();
    screen = head = post = 0;
    return run_frames(30, [this] {
      screen += dispatch_found(0x81C1AE);
      head += dispatch_found(0x81A0F4);
      post += dispatch_found(0x81A18B);
    });
  }
};

TEST_F(CourseFrames, ThirtyFramesEndAlikeWithAndWithoutTheCourseSlots) {
  const std::vector<ImageFrame> without = run(false);
  EXPECT_EQ(screen + head, 0);
  EXPECT_EQ(g_expansion.entries, 0);
  const std::vector<ImageFrame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  for (size_t f = 0; f < with.size(); ++f) {
    const ImageFrame& a = without[f];
    const ImageFrame& b = with[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    expect_same_registers(a, b, f);
    if (HasFailure()) return;
  }
  // Entered as bodies: the screen once, the head on its own three times and once from the
  // screen (by its direct call, not through dispatch), the last part after each of the three
  // expansions.
  EXPECT_EQ(screen, 1);
  EXPECT_EQ(head, 3);
  EXPECT_EQ(post, 3);
  EXPECT_EQ(g_expansion.entries, 3);

  // What the frames did: the last load was the extra course (offset $0010), its cells the
  // image's course.
  const ImageFrame& last = with.back();
  EXPECT_GE(last.ram[0x818], 23);
  EXPECT_EQ(g_expansion.x, 0x0010);
  int marked = 0;
  for (uint32_t i = 0; i < 0x1000; ++i) {
    const uint8_t c = last.ram[0x14000 + i];
    if (c == 0x8C) marked++;
    else ASSERT_EQ(c, course_cell(i)) << i;
  }
  EXPECT_EQ(marked, 0) << "the extra course's load is of kind 0";
}
}  // namespace
