// The rebuilt course image as the program runs it (SnesInit and run_frame from its reset
// vector): frame 13 calls the screen before course 3 ($81:C1AE, the buffer absent, kind 3),
// frame 16 the course load's head with the course present and kept, frame 19 with it present and
// not kept (course 2, reloaded), frame 22 the extra course. Thirty frames with the course bodies
// bound and the expansion's slots filled by the test's copy, and again with those slots emptied,
// end every frame with the same work RAM, VRAM and registers.
#include <algorithm>
#include <vector>

#include "console/video/ppu.h"
#include "course_fixture.h"
#include "gen_entries.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
};

constexpr uint32_t kCourseKeys[] = {0x01A0F4, 0x01A130, 0x01C1AE, 0x81A0F4, 0x81A130, 0x81C1AE};

int entered(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

struct CourseFrames : FrameFixture {
  ProgramModule module{};
  std::vector<DispatchEntry> rows;
  int screen = 0, head = 0, post = 0;

  std::vector<Frame> run(bool with_slots) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    load("vortle_course");
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    if (!with_slots)
      for (DispatchEntry& r : rows)
        if (std::count(std::begin(kCourseKeys), std::end(kCourseKeys), r.pc24))
          std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
    module = ProgramModule{"main", nullptr, rows.data(), (uint32_t)rows.size(), ram_guard_table, ram_guard_count,
                           0, {}, nullptr, nullptr};
    EXPECT_EQ(program_module_register(&module), 1);
    expansion_reset();
    screen = head = post = 0;
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      cpu_pack_p(&g_cpu);
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S,
                          g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P});
      screen += entered(0x81C1AE);
      head += entered(0x81A0F4);
      post += entered(0x81A18B);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(CourseFrames, ThirtyFramesEndAlikeWithAndWithoutTheCourseSlots) {
  const std::vector<Frame> without = run(false);
  EXPECT_EQ(screen + head, 0);
  EXPECT_EQ(g_expansion.entries, 0);
  const std::vector<Frame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  for (size_t f = 0; f < with.size(); ++f) {
    const Frame& a = without[f];
    const Frame& b = with[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_EQ(a.a, b.a) << f;
    EXPECT_EQ(a.x, b.x) << f;
    EXPECT_EQ(a.y, b.y) << f;
    EXPECT_EQ(a.s, b.s) << f;
    EXPECT_EQ(a.d, b.d) << f;
    EXPECT_EQ(a.db, b.db) << f;
    EXPECT_EQ(a.pb, b.pb) << f;
    EXPECT_EQ(a.p, b.p) << f;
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
  const Frame& last = with.back();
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
