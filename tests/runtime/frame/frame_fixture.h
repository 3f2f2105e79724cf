// A fresh runtime with the generic title bound and one cartridge loaded through SnesInit.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/pads.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/frame_driver.h"
#include "tools/headless/generic_title.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"
#include "runtime/startup.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"

// Reads a little-endian word from work RAM, low byte at offset and high byte at offset + 1; bytes
// 0x0D, 0x60 give 0x600D.
inline uint16_t ram16(uint32_t offset) { return (uint16_t)(g_ram[offset] | g_ram[offset + 1] << 8); }

struct FrameFixture : ::testing::Test {
  SnesConsole* con = nullptr;
  // One 32-bit pixel per dot for a 256 by 224 picture; load hands this buffer to the PPU, so it
  // must outlive the console's rendering.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(256 * 224);

  void SetUp() override {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
  }
  void load(const char* cart) {
    std::vector<uint8_t> rom = test_read_file(test_cart_path(cart));
    // A fatal assertion here returns only from load, leaving con null for the calling test.
    ASSERT_FALSE(rom.empty()) << cart;
    con = SnesInit(rom.data(), rom.size());
    ASSERT_NE(con, nullptr);
    // The pitch is 256 pixels times 4 bytes per pixel.
    ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
  }
  // One frame as the host runs it: the frame, then its picture.
  void frame(uint32_t input = 0) {
    run_frame(input);
    // Rendering follows run_frame, so the picture reflects that frame's register state.
    beam_render_lines();
  }
  void frames(int n, uint32_t input = 0) {
    // Every frame gets the same input word.
    for (int i = 0; i < n; i++) frame(input);
  }
};
