// The game's screens joined on one synthetic image in both forms of the native engine, pad 1
// scripted: the rider select screen turns its wheel to the next resting angle, A chooses the
// rider in front (his sound set reaches the sound unit), B takes him back and A chooses him again;
// the warm-up run then counts down, rides to the course's target point, pulls away and waits for
// the race's start minute, where the game passes to the race with the chosen rider. The timed
// run counts down, runs to its goal and passes to the tally screen, which adds the points and
// returns to the timed run. The distance
// run then measures a jump, raises the grade sign, runs its result steps and starts again. The
// end screen totals the broadcast's times and reaches its last state, Start leads to the
// credits, and Start after their closing wait restarts the game through the BIOS exit. Mode 4's
// background actors walk, perform, spawn and free their slots.
#include <algorithm>
#include <cstring>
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
    run_until([] { return !g_ram[kSliding] && !g_ram[kSelectDelay]; }, 100, 0);
    EXPECT_EQ(con->apu->ram[0x0500], 0xCD);
    EXPECT_EQ(con->apu->ram[0x0501], 0xFF);
    // B takes the choice back; A chooses again.
    pad_frame(kB);
    EXPECT_EQ(g_ram[kConfirmed], 0);
    run_until([] { return !g_ram[kSliding] && !g_ram[kSelectDelay]; }, 100, 0);
    EXPECT_EQ(g_ram[0x76], 0x01);
    EXPECT_EQ(g_ram[kAngle], 52);
    pad_frame(kA);
    EXPECT_EQ(g_ram[kConfirmed], 1);
    EXPECT_EQ(g_ram[kPlayerRider], 1);
    run_until([] { return !g_ram[kSliding] && !g_ram[kSelectDelay]; }, 100, 0);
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
  // to the take-off edge laid in the course rings, the measured flight,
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

  // Mode 4's scene with every actor routine hand-written: the walking figure (slot offset 14) at
  // x 152 walks to its stop line 149 (slot 5 holds a type-4 figure; one pixel every 8 passes:
  // 151, 150, 149, 148 on passes 1, 9, 17, 25), performs the state race slot 5 picks for rider 2
  // (state 2), releases a swinging type-8 actor at step 3 (pass 95) at (148 - 22, $80 - 24), ends
  // on pass 104 and walks back to x $A0 (12 steps of 4 passes after a timer of 8); the type-1
  // figure's delay $10 runs out on pass 16; the rising type-9 actor from y 208 at speed $B6 rests
  // on pass 74 and frees its slot 32 passes later (its timer 4 and steps 1-7); the swinging actor
  // parks after 32-33 moves of one line every fourth frame and frees the type-0 figure, and a new
  // type-9 actor launched from the bottom rises and frees its slot.
  void actors_leg() {
    using namespace actors_fixture;
    const auto f = [](uint16_t field, uint8_t s) { return g_ram[field + s]; };
    enter_mode(0x04);
    g_ram[0x75] = 1;
    memset(g_ram + 0x027F, 0, 0x130);
    put_actor(14, 7, 3, 0x0098, 0x0080);
    put_actor(10, 4, 4, 0x0030, 0x0090);
    g_ram[kDelay + 10] = 0x20;
    put_actor(12, 1, 2, 0x0050, 0x0090);
    g_ram[kDelay + 12] = 0x10;
    put_actor(8, 9, 0, 0x0090, 0x00D0);
    g_ram[kVy + 8] = 0xB6;
    put_actor(0, 0, 0, 0x0060, 0x0050);
    for (uint8_t s = 2; s <= 6; s += 2) g_ram[kType + s] = 5;  // free slots of no searched type
    g_ram[0x154F] = 2;
    for (int s = 0; s < 8; s++) g_ram[0x086E + 2 * s] = (uint8_t)(s == 5 ? 1 : (s == 0 ? 2 : s + 2));
    g_ram[0x7D] = 1;           // the scene half of the mode
    set_word(0x008A, 0x0300);  // mode_timer_b, below the rows' frames
    int walk_stop = -1, perform_end = -1, back_at_rest = -1, rest9 = -1, freed9 = -1, spawn8 = -1, park8 = -1;
    int launch9 = -1, launch_freed = -1, launched_slot = -1, start12 = -1;
    for (int p = 1; p <= 900 && launch_freed < 0; p++) {
      const uint8_t state14 = f(kState, 14), active8 = f(kActive, 8), active6 = f(kActive, 6), state6 = f(kState, 6);
      g_input.joy_valid = 1, g_input.joy[0] = 0;
      frame();
      if (state14 == 3 && f(kState, 14) != 3) walk_stop = p;
      if (f(kState, 12) == 3 && start12 < 0) start12 = p;
      if (state14 == 2 && f(kState, 14) == 4) perform_end = p;
      if (state14 == 4 && f(kState, 14) == 0) back_at_rest = p;
      if (f(kState, 8) == 1 && rest9 < 0 && f(kType, 8) == 9) rest9 = p;
      if (active8 && !f(kActive, 8) && freed9 < 0) freed9 = p;
      if (!active6 && f(kActive, 6) && spawn8 < 0) {
        spawn8 = p;
        EXPECT_EQ(f(kType, 6), 8);
        EXPECT_EQ(word(kX + 6), 148 - 22);
      }
      if (spawn8 > 0 && state6 == 0 && f(kState, 6) == 1) {
        park8 = p;
        EXPECT_EQ(f(kActive, 0), 0);  // the type-0 figure freed
      }
      if (park8 > 0 && launch9 < 0)
        for (uint8_t s = 0; s < 16; s += 2)
          if (f(kActive, s) && f(kType, s) == 9) launch9 = p, launched_slot = s;
      if (launch9 > 0 && launch_freed < 0 && !f(kActive, (uint8_t)launched_slot)) launch_freed = p;
    }
    EXPECT_EQ(walk_stop, 25);
    EXPECT_EQ(spawn8, 95);
    EXPECT_EQ(perform_end, 104);
    EXPECT_EQ(back_at_rest, 104 + 8 + 11 * 4);
    EXPECT_EQ(start12, 16);
    EXPECT_EQ(rest9, 74);
    EXPECT_EQ(freed9, 74 + 32);
    ASSERT_GT(park8, 0);
    EXPECT_GE(park8 - spawn8, 32 * 4);
    EXPECT_LE(park8 - spawn8, 33 * 4);
    ASSERT_GT(launch9, park8);
    EXPECT_GT(launch_freed, launch9 + 31);
    EXPECT_EQ(g_ram[0x76], 0x04);
  }

  // Mode $09 from its first step, B held: the script (banner, countdown 300, clock 30), the
  // countdown to GO, the run, the goal laid in the course cells, the roll off the screen's edge;
  // mode $0A's script adds the points for 7 of 8 gathered (700: digits 0 0 0 7 0 0), counts up,
  // pauses and waits; A returns to mode $09 with the tally's count lowered by 10 and its script
  // sets the countdown again.
  void timed_leg() {
    g_ram[0x1FFFF] = 3;
    enter_mode(0x09);
    EXPECT_EQ(run_until([] { return g_ram[0x75] != 0; }, 12, kB), 7);
    EXPECT_EQ(w16(0x88), 300);
    EXPECT_EQ(g_ram[0xB4], 30);
    run_until([] { return g_ram[0xC3] >= 4; }, 340, kB);
    EXPECT_EQ(g_ram[0xC3], 4);  // GO
    EXPECT_EQ(w16(0x88), 0);
    EXPECT_EQ(g_ram[0xB4], 30);
    run_until([] { return false; }, 64, kB);
    EXPECT_EQ(g_ram[0xB4], 28);  // one frame of the first second was left, then 60 a second
    for (int c = 0; c < 64; c++) g_ram[0x09D3 + c] = 0x10;  // the goal
    pad_frame(kB);
    EXPECT_EQ(g_ram[0x84], 1);
    EXPECT_EQ(g_ram[0x1990], 1);
    run_until([] { return g_ram[0x84] != 1; }, 600, kB);
    EXPECT_EQ(g_ram[0x84], 2);
    EXPECT_EQ(g_ram[0x76], 0x09);
    pad_frame(kB);
    ASSERT_EQ(g_ram[0x76], 0x0A);
    EXPECT_EQ(g_ram[0x75], 0);
    // What the run gathered: 7 of 8.
    memset(g_ram + 0x0CE5, 0, 6);
    g_ram[0x1E87] = 0, g_ram[0x1E88] = 0, g_ram[0x1E94] = 0;
    g_ram[0x09C5] = 7, g_ram[0x09C9] = 8, g_ram[0x09C6] = 0;
    run_until([] { return g_ram[0x75] != 0; }, 60, 0);
    ASSERT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));
    // The count-up to 7 and the pause; then the points shown and the wait.
    run_until([] { return g_ram[0x77] == 3; }, 400, 0);
    ASSERT_EQ(g_ram[0x77], 3);
    EXPECT_EQ(g_ram[0x09C6], 7);
    EXPECT_EQ(g_ram[0x1E88], 7);
    // A: back to mode $09 with the tally's count lowered by 10; its script sets the countdown
    // again and the points stay.
    pad_frame(kA);
    pad_frame(0);
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(g_ram[0x1E87], 0xF6);
    EXPECT_LT(run_until([] { return g_ram[0x75] != 0; }, 80, kB), 80);
    EXPECT_EQ(g_ram[0x76], 0x09);
    EXPECT_EQ(w16(0x88), 300);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0CE5, g_ram + 0x0CEB), (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));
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
    const uint16_t idle_timed = reboot_idle(form);
    ASSERT_FALSE(HasFailure());
    timed_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_timed);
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
    // Game mode 4's scene, from a new reset.
    const uint16_t idle_actors = reboot_idle(form);
    ASSERT_FALSE(HasFailure());
    actors_leg();
    ASSERT_FALSE(HasFailure()) << log;
    expect_clean(idle_actors);
    expect_clean(idle_s);
  }
};

TEST_F(NativeScreensScenario, HostThreadForm) { run_scenario(1); }
TEST_F(NativeScreensScenario, FiberForm) { run_scenario(2); }

}  // namespace
