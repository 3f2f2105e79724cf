// The tally screen after a timed run end to end in both forms of the native engine, with scripted
// pads: game mode $0A's script turns 7 of 8 into 700 points, the handler waits its delay, shows
// the count rising a unit every 4 frames, pauses, shows the points, and on a press of A the game
// returns to mode $09, whose script runs and whose handler takes over. Then, from a state in the
// middle of the count-up, every bridged routine of the tally screen and of the course column
// streamers runs once natively and once through its bridge from an entry wrapper of the
// generated shape: work RAM and registers end the same.
#include <algorithm>

#include "bridge_wrapper_check.h"
#include "tally_flow_fixture.h"

namespace {

constexpr uint32_t kBridged[] = {0x80DA77, 0x80DB7B, 0x80DBC6, 0x80DBD8, 0x80DBF1, 0x80DCE6, 0x80DD45, 0x80DDEF,
                                 0x80DE3D, 0x80DE5E, 0x80ED1D, 0x80EE40, 0x80EE8B, 0x80EE9D, 0x80EEB0};
// The rows the handler's step jump reaches through the runtime: the steps that are not bridged
// here ($80:DD67 and $80:DF31) run through their own bridges.
constexpr uint32_t kCallees[] = {0x80DD67, 0x80DF31};

struct NativeScreensTallyFlow : TallyFlowFixture {
  std::vector<uint8_t> mid_count;  // work RAM in the middle of the count-up

  void run_tally(int form) {
    const uint16_t idle_s = boot_to_idle(form);
    ASSERT_FALSE(HasFailure());
    g_standin_calls.clear();
    memset(g_ram + 0x0CE5, 0, 6);
    g_ram[0x1E87] = 0, g_ram[0x1E88] = 0, g_ram[0x1E94] = 0;
    enter_tally(7, 8);

    // The script: the points are added before anything is shown.
    int frames = 0;
    while (g_ram[0x75] == 0 && frames < 60) frame(), frames++;
    ASSERT_EQ(g_ram[0x75], 1) << "script" << log;
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(g_ram[0x1E94], 7);

    // The handler's delay, then step 0 (the count 0 and the 16 frames of step 1's first wait).
    frames = 0;
    while (g_ram[0x77] == 0 && frames < 120) frame(), frames++;
    ASSERT_EQ(g_ram[0x77], 1) << "step 0";
    EXPECT_EQ(g_ram[0x88], 0x10);
    EXPECT_GT(standin_calls(0x80D8EF), 0);

    // The count-up: a unit after 16 frames, then one every 4 frames, to 7; then the pause.
    std::vector<int> rises;
    for (int f = 1; g_ram[0x77] == 1 && f < 200; f++) {
      const uint8_t shown = g_ram[0x09C6];
      frame();
      if (g_ram[0x09C6] != shown) {
        EXPECT_EQ(g_ram[0x09C6], shown + 1);
        rises.push_back(f);
      }
      if (g_ram[0x09C6] == 3 && mid_count.empty()) mid_count.assign(g_ram, g_ram + 0x20000);
    }
    ASSERT_EQ(rises.size(), 7u);
    EXPECT_EQ(rises[0], 16);
    for (size_t k = 1; k < rises.size(); k++) EXPECT_EQ(rises[k] - rises[k - 1], 4);
    EXPECT_EQ(g_ram[0x77], 2);

    // The pause: 64 frames, then the points shown and the wait of step 3.
    frames = 0;
    while (g_ram[0x77] == 2 && frames < 100) frame(), frames++;
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(g_ram[0x77], 3);
    EXPECT_EQ(g_ram[0x1E88], 7);
    for (int k = 0; k < 10; k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0A);

    // A: back to game mode $09, the tally's count lowered by 10.
    frame(0x0080);
    frame();
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(g_ram[0x1E87], 0xF6);
    frames = 0;
    while (standin_calls(0x80D81B) == 0 && frames < 80) frame(), frames++;
    EXPECT_EQ(standin_calls(0x80D81B), 1);
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(g_ram[0x75], 1);
    // The points stay.
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensTallyFlow, HostThreadForm) { run_tally(1); }
TEST_F(NativeScreensTallyFlow, FiberForm) { run_tally(2); }

TEST_F(NativeScreensTallyFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  run_tally(1);
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(mid_count.empty());
  native_kernel_reset_for_tests();
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  // The player's column due, so that the streamers draw from the course the image leaves them
  // (the segment tables' zero words point them into the low-RAM mirror).
  mid_count[0x0279] = mid_count[0x0266];
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // Every routine called from bank $80 and returning short.
    Check check;
    check.saved = &mid_count;
    check.start.x = entry == 0x80DBD8 || entry == 0x80EE9D ? 0x10 : 0x03;
    check.start.pb = 0x80;
    check.native_s = kShortReturnS;
    check_entry(table, entry, check);
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
