// Every test of the native-code runtime starts from an idle runtime: empty call stack, no
// slice, run or yield, empty rings and registries, a fresh register record over zeroed work RAM,
// and no console attached unless the test loads one.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "common/env.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/interp_fallback.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

inline void native_runtime_reset() {
  coverage_reset_for_tests();
  env_cache_clear_for_tests();
  call_stack_reset_for_tests();
  scheduler_reset_for_tests();
  dispatch_reset_for_tests();
  registries_reset_for_tests();
  interp_bus_reset_for_tests();
  interp_bridge_reset_for_tests();
  interp_rings_reset_for_tests();
  bus_attach_console(nullptr);
  std::memset(g_ram, 0, kRamSize);
  cpu_state_init(&g_cpu, g_ram);
  g_frame_counter = 0;
  interp_fallback_count = 0;
  interp_fallback_capped = 0;
  refresh_state_set(0, 0);
  watchdog_set_clock(nullptr);
}

struct NativeFixture : ::testing::Test {
  void SetUp() override { native_runtime_reset(); }
  void TearDown() override { native_runtime_reset(); }
};

// Sets an environment switch for one test and forgets the cached value on both ends.
struct ScopedEnv {
  const char* name;
  ScopedEnv(const char* n, const char* v) : name(n) {
    setenv(n, v, 1);
    env_cache_clear_for_tests();
  }
  ~ScopedEnv() {
    unsetenv(name);
    env_cache_clear_for_tests();
  }
};

inline int count_lines_with(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) n++;
  return n;
}
