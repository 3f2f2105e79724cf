// Keeps guest frames at the simulation rate against the wall clock, and times presents at the
// display's rate for titles that pace by the display. Pure arithmetic over times the caller
// passes in (seconds from host_seconds), so the loop's clock can be replaced in tests.
#pragma once
#include <cstdint>

constexpr double kDefaultSimRate = 60.098811862;

struct FramePacer {
  double next_guest;
  double next_present;
  double sim_rate;
  double display_rate;
  uint64_t guest_count;
  uint64_t present_count;
  uint64_t skipped_periods;
};

void frame_pacer_init(FramePacer* p, double now, double sim_rate, double display_rate);
bool frame_pacer_guest_due(const FramePacer* p, double now);
bool frame_pacer_present_due(const FramePacer* p, double now);
double frame_pacer_next_wake(const FramePacer* p);
double frame_pacer_alpha(const FramePacer* p, double now);
void frame_pacer_advance_guest(FramePacer* p, double now, bool display_synced, double periods);
void frame_pacer_advance_present(FramePacer* p, double now);

// The sleep before a target time: (target - now) x 1,000 - 0.5 ms rounded down when more than
// 1.5 ms remain, else 0 (a zero-length sleep that yields). Negative when the target has passed.
int frame_pacer_sleep_ms(double target, double now);
