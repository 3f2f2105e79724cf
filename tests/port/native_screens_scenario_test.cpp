// The game's screens joined on one synthetic image in both forms of the native engine, pad 1
// scripted: the rider select screen turns its wheel to the next resting angle, A chooses the
// rider in front (his sound set reaches the sound unit), B takes him back and A chooses him again;
// the warm-up run then counts down, rides to the course's target point, pulls away and waits for
// the race's start minute, where the game passes to the race with the chosen rider.
#include <algorithm>
#include <string>

#include "native_screens_scenario_fixture.h"

namespace {
using namespace select_screen_image;

struct NativeScreensScenario : ScreensScenarioFixture {
  // Mode $01 from its first step through the fade-in, the wheel turned from 0 to slot 0's next
  // resting angle 52 (26 frames at 2 a frame), slot 4 (at 204 + 52 = 256, angle 0) in front; its
  // rider chosen, taken back and chosen again.
  void select_leg() {
    g_ram[0x88] = 0, g_ram[0x89] = 0;
    enter_mode(0x01);
    run_until([] { return g_ram[0x75] != 0 && g_ram[0x1923] == 0; }, 40, 0);
    ASSERT_EQ(g_ram[0x75], 1);
    for (int s = 0; s < 5; s++) EXPECT_EQ(g_ram[kAngle + s], kRest[s]) << s;
    pad_frame(kRight);
    EXPECT_EQ(g_ram[kSpeed], 2);
    const int turning = 1 + run_until([] { return g_ram[kSpeed] == 0; }, 200, 0);
    EXPECT_EQ(turning, 26);
    EXPECT_EQ(g_ram[kAngle], 52);
    EXPECT_EQ(g_ram[kFront], 4);
    // A while the wheel stands: rider 1 (slot 4's) chosen; his sound set 2 is the image's program
    // for $0500 of the sound unit.
    std::fill(con->apu->ram + 0x0500, con->apu->ram + 0x0540, 0);
    pad_frame(kA);
    EXPECT_EQ(g_ram[kConfirmed], 1);
    EXPECT_EQ(g_ram[kPlayerRider], 1);
    run_until([] { return !g_ram[kSliding] && !g_ram[kDelay]; }, 100, 0);
    EXPECT_EQ(con->apu->ram[0x0500], 0xCD);
    EXPECT_EQ(con->apu->ram[0x0501], 0xFF);
    // B takes the choice back; A chooses again.
    pad_frame(kB);
    EXPECT_EQ(g_ram[kConfirmed], 0);
    run_until([] { return !g_ram[kSliding] && !g_ram[kDelay]; }, 100, 0);
    EXPECT_EQ(g_ram[0x76], 0x01);
    EXPECT_EQ(g_ram[kAngle], 52);
    pad_frame(kA);
    EXPECT_EQ(g_ram[kConfirmed], 1);
    EXPECT_EQ(g_ram[kPlayerRider], 1);
    run_until([] { return !g_ram[kSliding] && !g_ram[kDelay]; }, 100, 0);
  }

  // Mode $18 for segment 1, whose start minute in the image is $21: the countdown, the ride, the
  // wait until 1,620 frames ($0654), the envelope, then the wait for minute $21.
  void warmup_leg() {
    g_ram[0x7C] = kSegment;
    enter_mode(0x18);
    const uint8_t early = kStartMinute - 1;
    run_until([] { return g_ram[0x75] != 0; }, 10, 0, early);
    uint16_t timer_at_switch = 0;
    run_until([] { return g_ram[0x197F] == 1; }, 400, 0, early);
    EXPECT_EQ(g_ram[0x197F], 1);
    run_until([&] {
      timer_at_switch = w16(0x88);
      return g_ram[0x197F] != 1;
    }, 2000, 0, early);
    EXPECT_EQ(timer_at_switch, 0x0654);
    EXPECT_GE(w16(0x9C), kTarget);
    run_until([] { return g_ram[0x197F] == 3; }, 600, 0, early);
    EXPECT_EQ(g_ram[0x197F], 3);
    run_until([] { return false; }, 30, 0, early);
    EXPECT_EQ(g_ram[0x76], 0x18);
    pad_frame(0, kStartMinute);
    EXPECT_EQ(g_ram[0x76], 0x03);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[kPlayerRider], 1);
  }

  void run_scenario(int form) {
    const uint16_t idle_s = boot_idle(form);
    ASSERT_FALSE(HasFailure());
    select_leg();
    ASSERT_FALSE(HasFailure()) << log;
    warmup_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_s);
  }
};

TEST_F(NativeScreensScenario, HostThreadForm) { run_scenario(1); }
TEST_F(NativeScreensScenario, FiberForm) { run_scenario(2); }

}  // namespace
