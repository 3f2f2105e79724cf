/*
 * Holds the frame counter, the refresh accounting and the frame jump buffer, and runs the
 * wall-clock watchdog. watchdog_arm starts a frame's timing. Each WatchdogCheck first charges
 * refresh and then counts a call, reading the clock only every 10,000 calls. When an armed frame
 * past frame 0 runs over the limit, the watchdog prints the frame, byte 0x100 of work RAM and the
 * recorded call stack. It then disarms, settles the interpreter's record and long-jumps to
 * frame_jump_buffer.
 */
#include "runtime/watchdog.h"

#include <cstdio>
#include <ctime>

#include "runtime/call_stack.h"
#include "runtime/interp_bus.h"
#include "runtime/cpu_state.h"

uint32_t g_frame_counter = 0;
RefreshAccounting g_refresh = {0, 0};
jmp_buf frame_jump_buffer;

namespace {
uint64_t g_watch_start_ms = 0;
uint32_t g_watch_calls = 0;       // calls within the current block of 10,000
uint64_t g_watch_calls_total = 0;  // calls since the frame was armed (the report's figure)
uint32_t g_armed = 0;
WatchdogClockFn g_clock = watchdog_monotonic_ms;
}  // namespace

uint64_t watchdog_monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

void watchdog_set_clock(WatchdogClockFn fn) { g_clock = fn ? fn : watchdog_monotonic_ms; }

// Restarts refresh counting from the current master clock; the uncharged remainder in acc is kept.
void refresh_rebase() { g_refresh.base = g_cpu.master_clock; }

// Either out pointer may be null to skip that value.
void refresh_state_get(uint64_t* accumulator, uint64_t* base) {
  if (accumulator) *accumulator = g_refresh.acc;
  if (base) *base = g_refresh.base;
}

void refresh_state_set(uint64_t accumulator, uint64_t base) {
  g_refresh.acc = accumulator;
  g_refresh.base = base;
}

// Until this runs, watchdog_wall_check counts nothing. The call stack is emptied so a report lists
// only this frame's calls.
void watchdog_arm() {
  g_watch_start_ms = g_clock();
  g_watch_calls = 0;
  g_watch_calls_total = 0;
  call_stack_clear();
  g_armed = 1;
}

bool watchdog_armed() { return g_armed != 0; }

void WatchdogCheck() {
  refresh_account();
  watchdog_wall_check();
}

void watchdog_wall_check() {
  if (g_frame_counter == 0 || !g_armed) return;
  g_watch_calls_total++;
  if (++g_watch_calls < kWatchdogCallsPerRead) return;
  g_watch_calls = 0;
  uint64_t now = g_clock();
  // A clock reading earlier than the start counts as no time passed.
  uint64_t elapsed_ms = now >= g_watch_start_ms ? now - g_watch_start_ms : 0;
  double seconds = (double)elapsed_ms / 1000.0;
  if (!(seconds > kWatchdogLimitMs / 1000.0)) return;
  const RecompCallStackRecord& cs = RecompCallStack;
  std::fprintf(stderr,
               "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: %llu\n"
               "Call stack (most recent first):\n",
               (int)g_frame_counter, seconds, (int)g_ram[0x100], (unsigned long long)g_watch_calls_total);
  if (cs.depth <= 0) {
    std::fprintf(stderr, "  (empty \u2014 last was %s)\n", last_recomp_func ? last_recomp_func : "(none)");
  } else {
    for (int i = cs.depth - 1, n = 0; i >= 0; --i, ++n)
      std::fprintf(stderr, "  [%d] %s\n", n, cs.name[i] ? cs.name[i] : "?");
  }
  std::fprintf(stderr, "\n=== stack-balance auditor: disabled ===\n");
  std::fflush(stderr);
  // Disarmed before jumping, so the report fires once until the frame entry arms again.
  g_armed = 0;
  interp_record_settle();  // the jump leaves the interpreter's record as the plain loop would
  longjmp(frame_jump_buffer, 1);
}
