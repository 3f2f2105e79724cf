/*
 * Advances two deadlines on the caller's clock in seconds: next_guest steps by periods/sim_rate
 * per guest frame, and next_present by whole display periods, skipping any missed.
 */
#include "host/loop/frame_pacer.h"

#include <cmath>

void frame_pacer_init(FramePacer* p, double now, double sim_rate, double display_rate) {
  // Non-finite or non-positive rates fall back (default simulation rate, 60 Hz display), so every
  // 1/rate stays finite.
  if (!std::isfinite(sim_rate) || sim_rate <= 0) sim_rate = kDefaultSimRate;
  if (!std::isfinite(display_rate) || display_rate <= 0) display_rate = 60.0;
  p->sim_rate = sim_rate;
  p->display_rate = display_rate;
  p->next_guest = now;
  p->next_present = now;
  p->guest_count = 0;
  p->present_count = 0;
  p->skipped_periods = 0;
}

bool frame_pacer_guest_due(const FramePacer* p, double now) { return now >= p->next_guest; }
bool frame_pacer_present_due(const FramePacer* p, double now) { return now >= p->next_present; }
double frame_pacer_next_wake(const FramePacer* p) {
  return p->next_guest < p->next_present ? p->next_guest : p->next_present;
}

double frame_pacer_alpha(const FramePacer* p, double now) {
  // The part of the current guest period already elapsed: at 60 Hz with 4 ms left, 1 - 0.24 =
  // 0.76; clamped to 0..1.
  double a = 1.0 - (p->next_guest - now) * p->sim_rate;
  return a < 0 ? 0 : (a > 1 ? 1 : a);
}

void frame_pacer_advance_guest(FramePacer* p, double now, bool display_synced, double periods) {
  double next = p->next_guest + periods / p->sim_rate;
  // Behind (a dragged window, a slow disk): drop the lost time rather than run catch-up frames.
  if (!display_synced && now > next) next = now + 1.0 / p->sim_rate;
  p->guest_count++;
  p->next_guest = next;
}

void frame_pacer_advance_present(FramePacer* p, double now) {
  double period = 1.0 / p->display_rate;
  double late = now - p->next_present;
  if (late < 0) late = 0;
  // Whole periods missed: 40 ms late at 60 Hz gives n = 2, counted as skipped, and the deadline
  // moves three periods on.
  uint64_t n = (uint64_t)std::floor(late / period);
  p->skipped_periods += n;
  p->present_count++;
  p->next_present += (double)(n + 1) * period;
}

int frame_pacer_sleep_ms(double target, double now) {
  if (target <= now) return -1;
  double ms = (target - now) * 1000.0;
  // 10 ms remaining sleeps floor(9.5) = 9 ms; 1.2 ms remaining returns 0.
  if (ms > 1.5) return (int)std::floor(ms - 0.5);
  return 0;
}
