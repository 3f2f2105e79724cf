// A console over its own work RAM, with the console-wide settings and the stand-in trace back
// at their defaults.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "console/devices/stand_ins.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"

struct ConsoleFixture : ::testing::Test {
  std::vector<uint8_t> wram = std::vector<uint8_t>(kWorkRamSize, 0);
  SnesConsole* c = nullptr;

  void SetUp() override {
    g_snes_globals = SnesConsoleGlobals{1, nullptr, nullptr, 0, 0, 0, 0};
    snes_set_cpu_link(nullptr);
    stand_in_trace_clear();
    ppu_journal_clear();
    c = snes_create(wram.data());
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override { snes_destroy(c); }
};
