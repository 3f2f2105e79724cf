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
void watchdog_arm();
bool watchdog_armed();

void refresh_account();
void refresh_rebase();
void refresh_state_get(uint64_t* accumulator, uint64_t* base);
void refresh_state_set(uint64_t accumulator, uint64_t base);

// The wall clock the watchdog reads, in milliseconds. Monotonic by default; tests drive it.
using WatchdogClockFn = uint64_t (*)();
void watchdog_set_clock(WatchdogClockFn fn);  // null restores the monotonic clock
uint64_t watchdog_monotonic_ms();
