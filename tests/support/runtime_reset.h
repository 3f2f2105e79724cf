// Puts the whole runtime back to the state of a fresh process, so one test program can run many
// cartridges one after another. Header-only: it reaches every runtime library, and the support
// library links only the common helpers.
#pragma once
#include <cstring>

#include "common/env.h"
#include "console/devices/pads.h"
#include "console/video/ppu_journal.h"
#include "runtime/apu_glue.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/frame_capture.h"
#include "runtime/frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/interp_fallback.h"
#include "runtime/journals.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"
#include "support/still_host_clock.h"

inline void frame_runtime_reset() {
  coverage_reset_for_tests();
  env_cache_clear_for_tests();
  journals_reset_for_tests();
  frame_capture_reset_for_tests();
  call_stack_reset_for_tests();
  scheduler_reset_for_tests();
  dispatch_reset_for_tests();
  registries_reset_for_tests();
  interp_bus_reset_for_tests();
  interp_bridge_reset_for_tests();
  interp_fallback_reset_for_tests();
  interp_rings_reset_for_tests();
  ppu_journal_clear();
  beam_reset();
  beam_set_runtime_part(nullptr);
  input_set_multitap(0, false);
  input_set_multitap(1, false);
  std::memset(g_ram, 0, kRamSize);
  refresh_state_set(0, 0);
  watchdog_set_clock(nullptr);
  // The sound synchronisation's host clock stands still: in the link in force now and in the
  // runtime's own, which SnesInit installs.
  still_host_clock_on(runtime_apu_sync_link());
  ApuSyncLink in_force = *apu_sync_link();
  still_host_clock_on(&in_force);
  apu_sync_set_link(&in_force);
}
