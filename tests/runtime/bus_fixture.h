// A console over the runtime's work RAM with a position-patterned image loaded straight into
// its cartridge, attached to the native bus.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "support/still_host_clock.h"
#include "support/synth_image.h"

inline uint8_t pattern_at(size_t offset) { return (uint8_t)((offset ^ (offset >> 8) ^ (offset >> 16)) & 0xFF); }

struct BusFixture : ::testing::Test {
  SnesConsole* c = nullptr;
  CpuState st{};
  // The sound budget's stall allowance grows with host milliseconds: on a loaded machine it
  // would run the sound unit (whose boot program writes its ports) between two of a test's
  // accesses. The tests' host clock stands still.
  StillHostClock still_clock;

  void SetUp() override {
    still_clock.hold();
    g_snes_globals = SnesConsoleGlobals{};
    g_snes_globals.timer_irq_enabled = 1;
    snes_set_cpu_link(nullptr);
    device_link_trace_clear();
    memset(g_ram, 0, sizeof g_ram);
    fastrom_enabled = 0;
    io_access_count = apu_touch_count = 0;
    c = snes_create(g_ram);
    ASSERT_NE(c, nullptr);
    cpu_state_init(&st, g_ram);
  }
  void TearDown() override {
    bus_last_state = nullptr;  // it may point at this fixture's record
    bus_attach_console(nullptr);
    snes_destroy(c);
    still_clock.release();
  }
  // Loads a position-patterned image of `size` bytes as a board of `type` and attaches the bus.
  void board(uint8_t type, size_t size, uint32_t sram) {
    SynthImage img = SynthImage::make(SynthImage::kLoRom, size);
    img.fill_position_pattern();
    ASSERT_TRUE(cart_load(c->cart, type, img.bytes.data(), (uint32_t)size, sram));
    for (uint32_t i = 0; i < sram; i++) c->cart->sram[i] = (uint8_t)(0x80 ^ i ^ (i >> 8));
    bus_attach_console(c);
  }
};
