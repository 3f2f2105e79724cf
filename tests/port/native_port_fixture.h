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
#include "port/native/native_dispatch.h"
#include "port/native/native_layer.h"
#include "port/native/native_routines.h"
#include "port/native/native_runner.h"
#include "port/native/native_upload.h"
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

// A sound program that zeroes its ports and waits for $FF to go back to the boot program: it
// answers the game's sound commands.
inline const std::vector<uint8_t> kAnsweringSoundProgram = {
    0xCD, 0xFF, 0x1D, 0xD0, 0xFD, 0x8F, 0x00, 0xF4, 0x8F, 0x00, 0xF5, 0x8F, 0x00, 0xF6, 0x8F,
    0x00, 0xF7, 0xE4, 0xF4, 0x68, 0xFF, 0xD0, 0xFA, 0x8F, 0xB0, 0xF1, 0x5F, 0xC0, 0xFF};

// The answering program as sound program `i` of the loader's address tables ($82:857E, $8585,
// $858C): one block at `at` for sound RAM `dest`, then the end block starting it there.
inline void put_sound_program(SynthImage& image, unsigned i, uint32_t at, uint16_t dest) {
  image.put8(0x82857E + i, (uint8_t)at);
  image.put8(0x828585 + i, (uint8_t)(at >> 8));
  image.put8(0x82858C + i, (uint8_t)(at >> 16));
  const std::vector<uint8_t>& program = kAnsweringSoundProgram;
  std::vector<uint8_t> bytes = {(uint8_t)program.size(), 0, (uint8_t)dest, (uint8_t)(dest >> 8)};
  bytes.insert(bytes.end(), program.begin(), program.end());
  bytes.insert(bytes.end(), {0, 0, (uint8_t)dest, (uint8_t)(dest >> 8)});
  image.put(at, bytes);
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
  void put_program(unsigned i, uint32_t at, uint16_t dest) { put_sound_program(image, i, at, dest); }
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
