// The frame pacer against an injected clock: guest frames at the simulation rate, presents at
// the display's rate, no catch-up after a stall, and the sleep rule.
#include "host/loop/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs a loop shaped like the host's over a fake clock that advances in small steps, and counts
// guest frames and presents in one simulated second.
struct Counts {
  uint64_t guests, presents;
};
Counts run_second(double sim, double display, bool display_paced, double step) {
  FramePacer p;
  frame_pacer_init(&p, 0.0, sim, display);
  Counts c{0, 0};
  for (double now = 0.0; now < 1.0 - 1e-9; now += step) {
    if (frame_pacer_guest_due(&p, now)) {
      frame_pacer_advance_guest(&p, now, false, 1.0);
      ++c.guests;
      if (!display_paced) ++c.presents;
    }
    if (display_paced && frame_pacer_present_due(&p, now)) {
      frame_pacer_advance_present(&p, now);
      ++c.presents;
    }
  }
  return c;
}

TEST(FramePacer, GuestFramesFollowTheSimulationRateWhateverTheDisplay) {
  struct Case {
    double sim, display;
    bool display_paced;
    uint64_t guests, presents;
  } const cases[] = {
      {60.098811862, 60.0, false, 61, 61},  // 60.1 frames due in [0, 1): frame 0 at 0 plus 60
      {60.098811862, 144.0, true, 61, 144},
      {50.0, 60.0, true, 50, 60},
  };
  for (const Case& c : cases) {
    Counts got = run_second(c.sim, c.display, c.display_paced, 0.0001);
    EXPECT_EQ(got.guests, c.guests) << c.sim << " Hz on " << c.display;
    EXPECT_EQ(got.presents, c.presents) << c.sim << " Hz on " << c.display;
  }
}

TEST(FramePacer, AStallDropsTheLostTimeInsteadOfCatchingUp) {
  FramePacer p;
  frame_pacer_init(&p, 10.0, 60.0, 60.0);
  frame_pacer_advance_guest(&p, 10.0, false, 1.0);
  EXPECT_DOUBLE_EQ(p.next_guest, 10.0 + 1.0 / 60.0);
  // The window was dragged for a second: the next frame is one period after the late one.
  frame_pacer_advance_guest(&p, 11.0, false, 1.0);
  EXPECT_DOUBLE_EQ(p.next_guest, 11.0 + 1.0 / 60.0);
  EXPECT_FALSE(frame_pacer_guest_due(&p, 11.01));
  // A display-synced title keeps its schedule (and so runs the frames it owes).
  frame_pacer_advance_guest(&p, 13.0, true, 1.0);
  EXPECT_DOUBLE_EQ(p.next_guest, 11.0 + 2.0 / 60.0);
  // Periods above one (a frame that took more guest time) stretch the step.
  frame_pacer_init(&p, 0.0, 60.0, 60.0);
  frame_pacer_advance_guest(&p, 0.0, false, 1.5);
  EXPECT_DOUBLE_EQ(p.next_guest, 1.5 / 60.0);
  EXPECT_EQ(p.guest_count, 1u);
}

TEST(FramePacer, LatePresentsSkipWholePeriods) {
  FramePacer p;
  frame_pacer_init(&p, 0.0, 60.0, 100.0);
  frame_pacer_advance_present(&p, 0.035);  // 3.5 periods late: three skipped
  EXPECT_EQ(p.skipped_periods, 3u);
  EXPECT_NEAR(p.next_present, 0.04, 1e-12);
  EXPECT_EQ(p.present_count, 1u);
  EXPECT_DOUBLE_EQ(frame_pacer_next_wake(&p), 0.0);  // the guest frame is still due at 0
}

TEST(FramePacer, BadRatesFallBackAndAlphaIsClamped) {
  FramePacer p;
  frame_pacer_init(&p, 0.0, NAN, -1.0);
  EXPECT_DOUBLE_EQ(p.sim_rate, kDefaultSimRate);
  EXPECT_DOUBLE_EQ(p.display_rate, 60.0);
  frame_pacer_init(&p, 0.0, 50.0, 60.0);
  frame_pacer_advance_guest(&p, 0.0, false, 1.0);  // next at 0.02
  struct {
    double now, alpha;
  } const cases[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.01, 0.5}, {0.02, 1.0}, {5.0, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(frame_pacer_alpha(&p, c.now), c.alpha, 1e-9) << c.now;
}

TEST(FramePacer, SleepLeavesAMarginAndSpinsNearTheTarget) {
  struct {
    double target, now;
    int ms;
  } const cases[] = {{0.0100, 0.0, 9}, {0.0016, 0.0, 1}, {0.0014, 0.0, 0}, {0.0001, 0.0, 0}, {1.0, 1.0, -1},
                     {0.9, 1.0, -1}};
  for (const auto& c : cases) EXPECT_EQ(frame_pacer_sleep_ms(c.target, c.now), c.ms) << c.target - c.now;
}

}  // namespace
