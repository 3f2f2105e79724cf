// A fresh runtime and a synthetic image loaded through SnesInit (real console and sound unit),
// with the native layer, routine table and runners back at their start values.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "game/native/native_helpers.h"
#include "console/devices/snes_console.h"
#include "port/native_dispatch.h"
#include "port/native_layer.h"
#include "port/native_routines.h"
#include "port/native_runner.h"
#include "port/native_upload.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

inline void native_port_reset() {
  frame_runtime_reset();
  native_layer_reset_for_tests();
  native_dispatch_reset_for_tests();
  native_routines_reset_for_tests();
  native_runner_reset_for_tests();
  native_dma_log_reset_for_tests();
  cpu_state_init(&g_cpu, g_ram);
  g_frame_counter = 0;
}

struct NativePortFixture : ::testing::Test {
  SnesConsole* con = nullptr;
  SynthImage image = SynthImage::make(SynthImage::kLoRom, 256 * 1024, 0x00, true);

  void SetUp() override { native_port_reset(); }
  void TearDown() override { native_port_reset(); }
  // The image as it stands now, through SnesInit.
  void boot(const GameInfo* info = nullptr) {
    if (info) runtime_set_game_info(info);
    image.fix_checksum();
    con = SnesInit(image.bytes.data(), image.bytes.size());
    ASSERT_NE(con, nullptr);
  }
};

// Sets an environment switch for one test and forgets the cached value on both ends.
struct ScopedEnvSwitch {
  const char* name;
  ScopedEnvSwitch(const char* n, const char* v) : name(n) {
    setenv(n, v, 1);
    env_cache_clear_for_tests();
  }
  ~ScopedEnvSwitch() {
    unsetenv(name);
    env_cache_clear_for_tests();
  }
};
