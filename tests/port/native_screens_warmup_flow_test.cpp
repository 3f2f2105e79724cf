// The warm-up run of game mode $18 end to end in both forms of the native engine, with pad 1
// scripted: the set-up steps, the start countdown over the markers, the ride to the course's
// target point, the wait until 1,620 frames, the pull-away with the sound-port envelope, and the
// wait for the start minute, at which the game passes to the race (mode 3). Start does nothing
// on the way (the image's flow byte is 0). Then every bridged routine of the warm-up run and of
// the scene actors runs once natively and once from an entry wrapper through its bridge, from
// one saved state: work RAM and the registers end the same.
#include <algorithm>
#include <string>

#include "bridge_wrapper_check.h"
#include "warmup_flow_fixture.h"

namespace {

constexpr uint16_t kStart = 0x1000;  // pad 1's Start


// The bridged routines of the warm-up run and the scene actors, each entered through an entry
// wrapper of the generated shape that hands it to its bridge; and the rows their computed jumps
// reach (the sound-port steps).
constexpr uint32_t kBridged[] = {0x819829, 0x8198A0, 0x8198FF, 0x819A27, 0x819A9B, 0x819DE4, 0x819E9F,
                                 0x819FCE, 0x819FF7, 0x81C29A, 0x81C2D9, 0x81C331, 0x81C393, 0x81C3A5,
                                 0x81C3B1, 0x81C3BA, 0x81C483, 0x81C5AA, 0x81C5B5, 0x81C608, 0x81C64E};
constexpr uint32_t kCallees[] = {0x81C62B, 0x81C636, 0x81C641, 0x81C643};

uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

struct NativeWarmupFlow : WarmupFlowFixture {
  // Frames of mode $18 until `done` holds or `limit` frames have run; gives the count.
  template <class Done>
  int run_until(Done done, int limit, uint16_t pad, uint8_t minute) {
    int n = 0;
    while (!done() && n < limit) warmup_frame(pad, minute), n++;
    return n;
  }
  // Stops in state 2 after `stop_in_envelope` frames of it when nonzero.
  int stop_in_envelope = 0;
  void run_warmup(int form) {
    enter_warmup(form);
    ASSERT_FALSE(HasFailure());
    const uint16_t idle_s = NativeRegs.S;
    const uint8_t early = kStartMinute - 1;
    // The script: its start and the two set-up steps; the handler runs from the next frame.
    const int setup = run_until([] { return g_ram[0x75] != 0; }, 10, 0, early);
    EXPECT_EQ(setup, 3) << log;
    EXPECT_EQ(g_ram[0x197F], 0);
    EXPECT_EQ(g_ram[0x03CF], 0x42);
    EXPECT_EQ(g_ram[0x03D0], (uint8_t)(kSegment * 2 | 0xC0));
    EXPECT_EQ(g_ram[0x0936], 0x50);
    EXPECT_EQ(g_ram[0x093D], 0xC0);

    // State 0: the paused countdown (5 slow ticks of 11 frames), then 180 frames to the start;
    // Start on the way changes nothing.
    const int countdown = run_until([] { return g_ram[0x197F] != 0; }, 400, kStart, early);
    EXPECT_GT(countdown, 180);
    EXPECT_LT(countdown, 250) << log;
    EXPECT_EQ(g_ram[0x20] & 0x10, 0x10);  // Start held reached the game
    EXPECT_EQ(g_ram[0x76], 0x18);
    EXPECT_EQ(g_ram[0x92], 1);
    EXPECT_EQ(w16(0x1985), kTarget);

    // State 1: the ride to the target, then the wait until the mode has run 1,620 frames.
    uint16_t timer_at_switch = 0;
    run_until([&] {
      timer_at_switch = w16(0x88);
      return g_ram[0x197F] != 1;
    }, 2000, 0, early);
    EXPECT_GE(w16(0x9C), kTarget);
    EXPECT_EQ(timer_at_switch, 0x0654);
    EXPECT_EQ(g_ram[0x197F], 2);
    EXPECT_EQ(g_ram[0x198A], 0x30);

    // State 2: the rider's wait, then the envelope up to $D4 and down to 0.
    std::vector<uint8_t> levels;
    if (stop_in_envelope) {
      run_until([] { return false; }, stop_in_envelope, 0, early);
      return;
    }
    // The level once per game frame of the envelope (the frames `warmup_frames` counts).
    uint16_t counted = 0;
    run_until([&] {
      if (w16(0x1981) != counted) counted = w16(0x1981), levels.push_back(g_ram[0x198A]);
      return g_ram[0x197F] != 2;
    }, 600, kStart, early);
    EXPECT_EQ(g_ram[0x197F], 3);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 0xD4);
    ASSERT_EQ(levels.size(), 9u + 16 + 24 + 6 + 25 + 41);
    EXPECT_EQ(levels[8], 0x54);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), 0xD4), 25);
    // Frames 55-80: $A4 held; frame 81 the first step down by 4.
    EXPECT_EQ(std::count(levels.begin() + 54, levels.begin() + 80, 0xA4), 26);
    EXPECT_EQ(levels[80], 0xA0);
    EXPECT_EQ(levels[levels.size() - 2], 4);
    EXPECT_EQ(levels.back(), 0);

    // State 3: waits while the minute is short of the start minute, then the race.
    run_until([] { return false; }, 30, kStart, early);
    EXPECT_EQ(g_ram[0x76], 0x18);
    EXPECT_EQ(g_ram[0x197F], 3);
    warmup_frame(0, kStartMinute);
    EXPECT_EQ(g_ram[0x76], 0x03);
    EXPECT_EQ(g_ram[0x75], 0);

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeWarmupFlow, HostThreadForm) { run_warmup(1); }
TEST_F(NativeWarmupFlow, FiberForm) { run_warmup(2); }

// From the warm-up's state in the middle of the envelope (a scene actor of type 2 put in slot 3
// with speeds and a frame), each bridged routine runs natively through the routine table and in
// the recompiled engine from an entry wrapper through its bridge.
TEST_F(NativeWarmupFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  stop_in_envelope = 40;
  run_warmup(1);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(g_ram[0x197F], 2);
  native_kernel_reset_for_tests();
  g_ram[0x03A3] = 6;
  g_ram[0x02FF + 6] = 2, g_ram[0x034F + 6] = 1, g_ram[0x0390 + 6] = 2, g_ram[0x038F + 6] = 0x01;
  g_ram[0x029F + 6] = 0x18, g_ram[0x02AF + 6] = 0xE4, g_ram[0x027F + 6] = 0xF8, g_ram[0x0280 + 6] = 0xFF;
  g_ram[0x030F + 6] = 3, g_ram[0x031F + 6] = 1, g_ram[0x88] = 0, g_ram[0xB9] = 6, g_ram[0x63] = 0x10;
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // A = 2 (the type searched for), X = slot 3's offset.
    Check check;
    check.saved = &saved;
    check.start.a = 0x0102, check.start.x = 6;
    check_entry(table, entry, check);
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
