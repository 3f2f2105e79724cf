// The game's screens joined on one synthetic image in both forms of the native engine, pad 1
// scripted: the rider select screen turns its wheel to the next resting angle, A chooses the
// rider in front (his sound set reaches the sound unit), B takes him back and A chooses him again;
// the warm-up run then counts down, rides to the course's target point, pulls away and waits for
// the race's start minute, where the game passes to the race with the chosen rider. The distance
// run then measures a jump, raises the grade sign, runs its result steps and starts again. The
// end screen totals the broadcast's times and reaches its last state, Start leads to the
// credits, and Start after their closing wait restarts the game through the BIOS exit.
#include <algorithm>
#include <map>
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

  // Mode $14 from its first step, B held: the script's five steps, the countdown to GO, the ride
  // to the take-off edge laid in the course rings (the streamer stands in), the measured flight,
  // the landing and the roll to a stop; then result steps 1-7 with no button (poses 32 + 3 x 8
  // frames, four figures of 32, the record blink of 129 as the distance beats the best of 0, the
  // closing wait of 180) and the mode's script starting again.
  void distance_leg() {
    restore_warmup_standins();
    g_ram[0x1567] = g_ram[0x1568] = 0;  // no best distance yet
    enter_mode(0x14);
    EXPECT_EQ(run_until([] { return g_ram[0x75] != 0; }, 10, kB), 6);
    EXPECT_EQ(w16(0x88), 120);
    run_until([] { return w16(0x88) == 0; }, 200, kB);
    EXPECT_EQ(g_ram[0xC3], 1);  // GO
    constexpr uint8_t kEdgeColumn = 0x10, kLandColumn = 0x18;
    for (int c = 13; c < 64; c++) g_ram[0x09D3 + c] = 0xFC;
    g_ram[0x09D3 + kEdgeColumn] = 0x00;
    for (int c = kLandColumn; c < 64; c++) g_ram[0x09D3 + c] = 0x00;
    run_until([] { return g_ram[0x0266] == kEdgeColumn - 1; }, 600, kB);
    ASSERT_EQ(g_ram[0x0266], kEdgeColumn - 1);
    g_ram[0x01B6] = 0x90, g_ram[0x01EE] = 1;  // off the edge, in the air
    run_until([] { return g_ram[0xC7] != 0; }, 100, kB);
    ASSERT_EQ(g_ram[0xC7], 1);
    run_until([] { return g_ram[0x0266] == kLandColumn - 1; }, 300, kB);
    // Landed: on the ground line, the flight over, below the screen's top again.
    g_ram[0x01B6] = 0xB0, g_ram[0x01EE] = 0, g_ram[0x0904] = 0;
    run_until([] { return g_ram[0xCD] != 0; }, 600, kB);
    ASSERT_EQ(g_ram[0xCD], 1);
    const uint16_t d = w16(0x1569);
    ASSERT_GT(d, 0);
    EXPECT_EQ(g_ram[0x156B], 0);  // grade 0, bonus 0

    std::map<int, int> spent;
    for (int guard = 0; g_ram[0x75] == 1 && g_ram[0x76] == 0x14 && guard < 1000; guard++) {
      const int s = g_ram[0xCD];
      pad_frame(0);
      spent[s]++;
    }
    const std::map<int, int> want = {{1, 56}, {2, 32}, {3, 32}, {4, 32}, {5, 32}, {6, 129}, {7, 180}};
    EXPECT_EQ(spent, want);
    // The total: the distance times its whole 200s (at least 1), plus grade 0's bonus 0.
    EXPECT_EQ(w16(0x1995), (uint16_t)(d * std::max(1, d / 200)));
    EXPECT_EQ(w16(0x1567), d);  // the new best distance
    EXPECT_EQ(g_ram[0x76], 0x14);
    EXPECT_EQ(g_ram[0x75], 0);
    // The script again from its start after the screen's fade: the run set up anew.
    EXPECT_LT(run_until([] { return g_ram[0x75] != 0; }, 40, 0), 40);
    EXPECT_EQ(g_ram[0x76], 0x14);
    EXPECT_EQ(g_ram[0xCD], 0);
    EXPECT_EQ(w16(0x88), 120);
  }

  // Mode $0F with the broadcast's four segment times 1:02.50, 0:59.75, 1:00.00 and 0:58.25, whose
  // sum is 4:00.50; the rows revealed, banners and prompts dismissed with A until state 9; Start
  // there starts the credits (mode $12) with the broadcast clock cleared. The roll from $FFFF,
  // taken on to its end at $0780; Start in the 448-frame wait does nothing, after it the game
  // restarts through the BIOS exit.
  void end_credits_leg() {
    const uint8_t times[12] = {1, 2, 50, 0, 59, 75, 1, 0, 0, 0, 58, 25};
    for (int k = 0; k < 12; k++) g_ram[0x083D + k] = times[k];
    g_ram[0x1FFFA] = 0x10;
    enter_mode(0x0F);
    ASSERT_LT(run_until([] { return g_ram[0x75] != 0; }, 10, 0, 0x2A), 10);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0849, g_ram + 0x084C), (std::vector<uint8_t>{4, 0, 50}));
    run_until([] { return g_ram[0x0450] != 0; }, 400, 0, 0x2A);
    for (int step = 0; step < 8 && g_ram[0x0450] != 9; step++) {
      const uint8_t state = g_ram[0x0450];
      if (state == 2 || state == 3 || state == 4) {
        run_until([] { return g_ram[0x88] == 0; }, 40, 0, 0x2A);
        pad_frame(kA, 0x2A);
        pad_frame(0, 0x2A);
      }
      run_until([state] { return g_ram[0x0450] != state; }, 80, 0, 0x2A);
    }
    ASSERT_EQ(g_ram[0x0450], 9);
    run_until([] { return false; }, 5, 0, 0x2A);
    EXPECT_EQ(g_ram[0x76], 0x0F);
    g_ram[0x1FFFF] = 0x2A;
    g_input.joy_valid = 1, g_input.joy[0] = kStart;
    frame();
    g_input.joy[0] = 0;
    for (int k = 0; k < 3 && g_ram[0x76] != 0x12; k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x12);
    EXPECT_EQ(g_ram[0x1FFFF], 0);
    EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB], 0);
    // The credits: the receiver's minute stays as the end screen cleared it.
    const auto credits_frame = [&](uint16_t pad) {
      g_input.joy_valid = 1, g_input.joy[0] = pad;
      frame();
    };
    for (int k = 0; k < 40 && g_ram[0x75] == 0; k++) credits_frame(0);
    ASSERT_NE(g_ram[0x75], 0);
    EXPECT_EQ(w16(0xA6), 0xFFFF);
    g_ram[0xA6] = 0xF0, g_ram[0xA7] = 0x06;  // on to the last lines before the dimming
    for (int k = 0; k < 4 * 0x90 && g_ram[0xC1] == 0; k++) credits_frame(0);
    ASSERT_NE(g_ram[0xC1], 0);
    EXPECT_EQ(w16(0xA6), 0x0780);
    int waited = 1;
    while (w16(0x8A) != 0 && waited < 500) credits_frame(w16(0x8A) > 2 && waited % 2 ? kStart : 0), waited++;
    EXPECT_EQ(waited, 448);
    EXPECT_EQ(restart_request, 0);
    credits_frame(0);
    credits_frame(kStart);
    for (int k = 0; k < 3 && !restart_request; k++) credits_frame(0);
    EXPECT_EQ(restart_request, 1);
  }

  void run_scenario(int form) {
    const uint16_t idle_s = boot_idle(form);
    ASSERT_FALSE(HasFailure());
    select_leg();
    ASSERT_FALSE(HasFailure()) << log;
    warmup_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_s);
    // The race past its start is not hand-written here: the next screens start from a new reset.
    const uint16_t idle_again = reboot_idle(form);
    ASSERT_FALSE(HasFailure());
    distance_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_again);
    // The end of the broadcast: from a new reset, as after the last race.
    const uint16_t idle_end = reboot_idle(form);
    ASSERT_FALSE(HasFailure());
    end_credits_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_end);
    expect_clean(idle_s);
  }
};

TEST_F(NativeScreensScenario, HostThreadForm) { run_scenario(1); }
TEST_F(NativeScreensScenario, FiberForm) { run_scenario(2); }

}  // namespace
