// The distance run's result sequence end to end in both forms of the native engine: from the
// bike's stop the handler of game mode $14 runs result steps 1-7 once per main-loop pass with
// scripted pads (pose 0 for 32 frames and poses 1-3 for 8 each, four figures 32 frames apart,
// the record blink for 129 frames, the closing wait of 180), and the mode's script starts again;
// a button during the figures skips to the total and shortens the blink to 61 frames, and a
// button in the closing wait restarts at once. Then every bridged routine of the sequence runs
// once natively through the routine table and once from an entry wrapper through its bridge,
// from one saved state: work RAM and the registers end the same.
#include <algorithm>
#include <map>

#include "bridge_wrapper_check.h"
#include "distance_results_flow_fixture.h"
#include "port/native/native_routines.h"

namespace {
using namespace distance_results_flow;

uint16_t w16(uint32_t at) { return (uint16_t)(g_ram[at] | g_ram[at + 1] << 8); }

struct NativeScreensDistanceResultsFlow : Fixture {
  // Frames spent in each result step (the step at the frame's start) until the mode's script
  // starts again; each (step, frame in it) of `presses` holds B for that one frame.
  std::map<int, int> run_steps(const std::vector<std::pair<int, int>>& presses = {}) {
    std::map<int, int> spent;
    int guard = 0;
    while (g_ram[0x75] == 1 && g_ram[0x76] == 0x14 && guard++ < 1000) {
      const int s = g_ram[0xCD];
      const bool press = std::find(presses.begin(), presses.end(), std::pair{s, spent[s] + 1}) != presses.end();
      frame(press ? 0x8000 : 0);
      spent[s]++;
    }
    return spent;
  }
  // After the restart: the fade, the script's start and its switch, then the run again.
  void restarts() {
    EXPECT_EQ(g_ram[0x76], 0x14);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x1958], 1);  // oam_keep raised
    const int before = g_run_frames;
    for (int k = 0; k < 40 && g_run_frames == before; k++) frame();
    EXPECT_EQ(g_run_frames, before + 1);
    EXPECT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(g_ram[0xCD], 0);  // the script's start cleared the sequence's work RAM
  }

  void scenario(int form) {
    const uint16_t idle_s = start(form);
    ASSERT_EQ(g_ram[0x76], 0x0D);

    // No button: the full sequence.
    bike_stopped();
    g_ram[0x1958] = 0;
    const std::map<int, int> spent = run_steps();
    const std::map<int, int> want = {{1, 56}, {2, 32}, {3, 32}, {4, 32}, {5, 32}, {6, 129}, {7, 180}};
    EXPECT_EQ(spent, want);
    EXPECT_EQ(w16(0x1995), 910);  // the total shown: 450 x 2 + 10
    EXPECT_EQ(w16(0x1567), 450);  // the new best distance
    EXPECT_EQ(w16(0x156D), 500);  // the best total is not stored here
    EXPECT_EQ(g_ram[0x1961], 0x19);
    restarts();

    // B in the factor step's 5th frame: the rest drawn at once, two frames of step 5, the short
    // blink; B in the closing wait's 3rd frame restarts then.
    bike_stopped();
    g_ram[0x1958] = 0;
    std::map<int, int> skipped = run_steps({{3, 5}, {7, 3}});
    // The pads are read at the start of the pass, so the press counts in its own frame.
    ASSERT_EQ(skipped.count(3), 1u);
    EXPECT_EQ(skipped[3], 5);
    EXPECT_EQ(skipped[4], 0);
    // The skip's frame already runs step 5's first frame (the handler checks before the step),
    // so one more frame is left in step 5.
    EXPECT_EQ(skipped[5], 1);
    EXPECT_EQ(skipped[6], 61);
    EXPECT_EQ(skipped[7], 3);
    EXPECT_EQ(g_ram[0x1999], 1);
    restarts();

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensDistanceResultsFlow, HostThreadForm) { scenario(1); }
TEST_F(NativeScreensDistanceResultsFlow, FiberForm) { scenario(2); }

// The sequence's bridged routines, each entered through an entry wrapper of the generated shape
// that hands it to its bridge.
constexpr uint32_t kBridged[] = {0x80E8E5, 0x80E933, 0x80E93C, 0x80E998, 0x80E9FC, 0x80EA01, 0x80EA3E,
                                 0x80EA68, 0x81C7E0, 0x81C7EF, 0x81C84F, 0x81C956, 0x81C9A7, 0x81CA05};

// One saved state in which each routine does its work: the last frame of the poses and of a
// figure's wait, the blink's first frame, a button newly pressed in step 3.
TEST_F(NativeScreensDistanceResultsFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  start(1);
  ASSERT_EQ(g_ram[0x76], 0x0D);
  bike_stopped();
  g_ram[0xCD] = 3, g_ram[0xCE] = 3, g_ram[0xCF] = 1, g_ram[0x8C] = 1;
  g_ram[0x88] = 0x80, g_ram[0x89] = 0, g_ram[0x8A] = 0x20, g_ram[0x8B] = 0;
  g_ram[0x21] = 0x80;
  native_kernel_reset_for_tests();
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged));
  ASSERT_FALSE(HasFatalFailure());
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    Check check;
    check.saved = &saved;
    NativeEnd n;
    check_entry(table, entry, check, &n);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(n.log.find("missing routine"), std::string::npos) << n.log;
  }
}

}  // namespace
