// The frame watchdog and DRAM-refresh accounting.
//
// WatchdogCheck runs at the entry and block heads of every native function: it charges the
// console's DRAM refresh to the master clock and, when a frame has run for more than five
// seconds of wall time, prints a report and long-jumps back to the frame entry. The jump skips
// every native frame's epilogue, so no frame it can cross (generated functions, bridges, the
// bridge's run loop) may own an object with a non-trivial destructor.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/cpu_state.h"

extern CpuState g_cpu;

// Frames completed since the last console reset; the frame number of every diagnostic. The
// frame entry advances it.
extern uint32_t g_frame_counter;
// The program's only jump buffer, set by the frame entry just before the title's frame hook.
extern jmp_buf frame_jump_buffer;

constexpr uint64_t kRefreshLineMaster = 1364;  // master cycles per scan line
constexpr uint64_t kRefreshStallMaster = 40;   // refresh stall charged per line
constexpr uint32_t kWatchdogCallsPerRead = 10000;
constexpr uint64_t kWatchdogLimitMs = 5000;

void WatchdogCheck();
// The wall-clock half of WatchdogCheck alone, without charging refresh: for code that charges
// its own clock per access (the native engine's hand-written routines on the host thread).
void watchdog_wall_check();
void watchdog_arm();
bool watchdog_armed();

// The DRAM-refresh accounting: master cycles not yet charged and the clock they were counted to.
struct RefreshAccounting {
  uint64_t acc;
  uint64_t base;
};
extern RefreshAccounting g_refresh;

// Charges the stall of every whole line run since the last account (inline: the interpreter
// accounts twice per instruction).
inline void refresh_account() {
  uint64_t now = g_cpu.master_clock;
  RefreshAccounting& r = g_refresh;
  if (r.base != 0 && now >= r.base) {
    r.acc += now - r.base;
    uint64_t lines = r.acc / kRefreshLineMaster;
    if (lines > 4096) {
      r.acc = 0;  // a gap this long (a state load, a skipped wait) is not charged
    } else if (lines > 0) {
      r.acc %= kRefreshLineMaster;
      now += kRefreshStallMaster * lines;
      g_cpu.master_clock = now;
    }
  }
  // The stall just charged is never accounted again.
  r.base = now;
}
// refresh_account with the same result, for the interpreter's step loop: while no whole line has
// gathered since the last account (nearly every instruction) it only moves the count and base.
inline void refresh_account_quick() {
  const uint64_t now = g_cpu.master_clock;
  RefreshAccounting& r = g_refresh;
  if (r.base != 0 && now >= r.base) {
    const uint64_t acc = r.acc + (now - r.base);
    if (acc < kRefreshLineMaster) {
      r.acc = acc;
      r.base = now;
      return;
    }
  }
  refresh_account();
}
void refresh_rebase();
void refresh_state_get(uint64_t* accumulator, uint64_t* base);
void refresh_state_set(uint64_t accumulator, uint64_t base);

// The wall clock the watchdog reads, in milliseconds. Monotonic by default; tests drive it.
using WatchdogClockFn = uint64_t (*)();
void watchdog_set_clock(WatchdogClockFn fn);  // null restores the monotonic clock
uint64_t watchdog_monotonic_ms();
