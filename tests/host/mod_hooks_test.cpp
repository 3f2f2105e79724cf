// The mod runtime's bus and loader hooks as the desktop host hands them over: a filter that eats
// sound-port writes keeps them from the sound unit, a synthetic SRAM size reaches the cartridge
// loader, and the frame tick runs once a frame.
#include <gtest/gtest.h>

#include <vector>

#include "console/audio/apu.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "host/startup/runtime_link.h"
#include "mods/host_interface.h"
#include "mods/mod_runtime.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"

namespace {

int g_filtered = 0;
int g_ticks = 0;

struct ModHooks : ::testing::Test {
  std::vector<uint8_t> rom;
  void SetUp() override {
    frame_runtime_reset();
    rom = test_read_file(test_cart_path("sync_echo"));
    ASSERT_FALSE(rom.empty());
    g_filtered = g_ticks = 0;
    mod_apu_write_filters().clear();
    mod_frame_tick_hooks().clear();
    mod_synthetic_sram_size = 0;
    host_runtime_set_mod_hooks(snes_mod_runtime_filter_apu_write_c, snes_mod_runtime_synthetic_sram_size_c);
    host_runtime_set_frame_tick(snes_mod_runtime_frame_tick_c);
  }
  void TearDown() override {
    mod_apu_write_filters().clear();
    mod_frame_tick_hooks().clear();
    mod_synthetic_sram_size = 0;
    host_runtime_set_mod_hooks(nullptr, nullptr);
    host_runtime_set_frame_tick(nullptr);
  }
  SnesConsole* start() {
    if (!host_runtime_start(generic_title_info(), rom.data(), rom.size(), "")) return nullptr;
    return runtime_console();
  }
  static bool ports_untouched(const SnesConsole* con) {
    for (uint8_t b : con->apu->cpu_to_apu)
      if (b) return false;
    return true;
  }
};

TEST_F(ModHooks, AnApuWriteFilterKeepsPortWritesFromTheSoundUnit) {
  mod_apu_write_filters().push_back([](uint16_t address, uint8_t) {
    if (address < 0x2140 || address > 0x217F) return false;
    g_filtered++;
    return true;
  });
  mod_frame_tick_hooks().push_back([] { g_ticks++; });
  SnesConsole* con = start();
  ASSERT_NE(con, nullptr);
  for (int i = 0; i < 10; i++) host_runtime_run_frame(0);
  EXPECT_GT(g_filtered, 0);
  EXPECT_TRUE(ports_untouched(con));  // the upload's $CC kick never arrived
  EXPECT_NE(g_ram[0], 0x0D);          // so the cartridge never passed
  EXPECT_EQ(g_ticks, 10);

  // Without a filter the same cartridge's writes reach the ports.
  mod_apu_write_filters().clear();
  frame_runtime_reset();  // the frame driver starts again from the reset vector
  con = start();
  ASSERT_NE(con, nullptr);
  for (int i = 0; i < 10; i++) host_runtime_run_frame(0);
  EXPECT_FALSE(ports_untouched(con));
}

TEST_F(ModHooks, ASyntheticSramSizeReachesTheLoader) {
  SnesConsole* con = start();
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->cart->sram_size, 0u);  // the header asks for none
  mod_synthetic_sram_size = 3000;       // rounded up to a power of two for the bus's mask
  con = start();
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->cart->sram_size, 4096u);
  mod_synthetic_sram_size = -5;  // nonsense from a mod: no SRAM rather than a huge one
  con = start();
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->cart->sram_size, 0u);
}

}  // namespace
