// The host clock of the sound synchronisation, stood still for tests. Before the first frame the
// sound unit runs off a budget that every port access tops up; while the unit's output looks
// stalled, the budget also grows by 1,024 ticks per host millisecond since the last top-up (at
// most 32 ms). On a loaded machine those milliseconds fall anywhere between two of a test's
// accesses, so the unit's boot program (which puts $AA/$BB on its ports) would run ahead by
// chance. Header-only: it reaches the console library, and the support library links only the
// common helpers.
#pragma once
#include <cstdint>

#include "console/audio/apu_sync.h"

inline uint64_t still_host_ms() { return 0; }

// Starts the stall watch afresh, so that the first top-up over a still clock adds nothing (a
// watch left by a test on the running clock would see a clock gone back and add the cap).
inline void still_host_clock_restart() {
  g_apu_sync.have_prev_update = 0;
  g_apu_sync.prev_update_ms = 0;
  g_apu_sync.read_count_seen = 0;
  g_apu_sync.read_changed_ms = 0;
}

// Gives `link` the still clock (for a link a test installs itself).
inline void still_host_clock_on(ApuSyncLink* link) {
  link->now_ms = still_host_ms;
  still_host_clock_restart();
}

// Holds the link in force with the still clock for a scope, and puts the link back on release.
struct StillHostClock {
  ApuSyncLink saved{};
  bool held = false;
  void hold() {
    if (!held) saved = *apu_sync_link();
    ApuSyncLink still = *apu_sync_link();
    still_host_clock_on(&still);
    apu_sync_set_link(&still);
    held = true;
  }
  void release() {
    if (held) apu_sync_set_link(&saved);
    held = false;
  }
  ~StillHostClock() { release(); }
};
