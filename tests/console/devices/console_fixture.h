// A console over its own work RAM, with the console-wide settings and the device-link trace back
// at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/device_links.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"

struct ConsoleFixture : ::testing::Test {
  std::vector<uint8_t> wram = std::vector<uint8_t>(kWorkRamSize, 0);
  SnesConsole* c = nullptr;

  void SetUp() override {
    g_snes_globals = SnesConsoleGlobals{};
    g_snes_globals.timer_irq_enabled = 1;
    snes_set_cpu_link(nullptr);
    device_link_trace_clear();
    ppu_journal_clear();
    c = snes_create(wram.data());
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override { snes_destroy(c); }
};
