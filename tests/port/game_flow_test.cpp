// The title's frame hook through SnesInit and run_frame on a synthetic 1 MiB image: the engine
// choice, the forced rider, the flow without the broadcast clock, the ROM bytes the port writes,
// the restart after the credits, the two replaced game routines and the rivals' substitution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "game/native/frame/kernel.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/native/native_runner.h"
#include "port/race_options.h"
#include "port/settings.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

constexpr uint32_t kMode = 0x76, kMinute = 0x1FFFF, kFrameCount = 0x1FFFA, kPadHigh = 0x21;
constexpr uint8_t kSelect = 0x20, kStart = 0x10;

uint16_t ram16(uint32_t o) { return (uint16_t)(g_ram[o] | g_ram[o + 1] << 8); }

struct GameFlow : ::testing::Test {
  std::string dir = test_temp_dir("port_flow");
  SnesConsole* con = nullptr;

  void SetUp() override { settings(""); }
  void TearDown() override {
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_NATIVE", "VORTLE_FORCE_CHAR", "VORTLE_SKIPWAIT", "VORTLE_STADIUM"})
      unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_race_options_reset_for_tests();
    native_fibers_delete();
  }
  void settings(const std::string& text) {
    std::ofstream(dir + "/vortle.ini") << text;
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
  }
  // Reset: SEI, CLC, XCE, INC $0300 (counts the starts), NMI on, then WAI forever.
  void start(const std::vector<std::pair<const char*, const char*>>& env = {}) {
    for (auto& [k, v] : env) setenv(k, v, 1);
    frame_runtime_reset();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_race_options_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    SynthImage img = SynthImage::make(SynthImage::kLoRom, 1 << 20, 0x00);
    img.put(0x808000, {0x78, 0x18, 0xFB, 0xEE, 0x00, 0x03, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD});
    img.put(0x808100, {0x40});
    img.set_vector(0xFFEA, 0x8100);
    img.set_vector(0xFFFC, 0x8000);
    img.set_cart_type(0x02);
    img.set_sram_size(3);
    img.bytes[0x800E] = 0x07;                // the flow byte the port remembers
    img.bytes[0x4468 + 2 * 3] = 0xA3;        // segment 3: first half
    img.bytes[0x4468 + 2 * 3 + 1] = 0xB3;    // segment 3: second half
    img.fix_checksum();
    con = SnesInit(img.bytes.data(), img.bytes.size());
    ASSERT_NE(con, nullptr);
  }
  uint8_t* image() { return con->cart->rom; }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) run_frame(0);
  }
};

TEST_F(GameFlow, EngineChoice) {
  struct Case {
    const char* env;
    const char* ini;
    int mode;
  } cases[] = {{"2", "recompiled", 2}, {"0", "native", 0}, {nullptr, "native", 1}, {nullptr, "Native", 0}};
  for (const Case& c : cases) {
    settings(std::string("game.engine = ") + c.ini + "\n");
    if (c.env) setenv("VORTLE_NATIVE", c.env, 1);
    else unsetenv("VORTLE_NATIVE");
    start();
    frame(2);
    EXPECT_EQ(EngineMode, c.mode) << c.ini;
    // Only the recompiled engine runs the image's reset code (the native entry points are absent).
    EXPECT_EQ(g_ram[0x300], c.mode == 0 ? 1 : 0) << c.ini;
    native_fibers_delete();
  }
}

TEST_F(GameFlow, ForcedRider) {
  struct Case {
    const char* env;
    uint8_t rider, extra;
  } cases[] = {{"5", 1, 5}, {"3", 3, 0}, {nullptr, 0xAA, 0xBB}};
  for (const Case& c : cases) {
    if (c.env) setenv("VORTLE_FORCE_CHAR", c.env, 1);
    else unsetenv("VORTLE_FORCE_CHAR");
    start();
    g_ram[0x154F] = 0xAA;
    g_ram[0x15FE] = 0xBB;
    frame();
    EXPECT_EQ(g_ram[0x154F], c.rider) << (c.env ? c.env : "unset");
    EXPECT_EQ(g_ram[0x15FE], c.extra) << (c.env ? c.env : "unset");
    g_ram[0x154F] = 0xAA;  // written again every frame
    frame();
    EXPECT_EQ(g_ram[0x154F], c.rider);
  }
}

// Mode 3 with Select newly pressed moves the clock to just before the next scheduled minute.
TEST_F(GameFlow, SkipWaitAndTheRaceMinuteSchedule) {
  struct Case {
    const char* env;
    const char* ini;
    uint8_t minute;
    uint8_t want_minute;
    uint16_t want_count;
  } cases[] = {
      {"0", "", 30, 30, 100},                         // clock kept, game.flow absent
      {"1", "game.flow = broadcast\n", 30, 35, 3600},  // clock removed despite broadcast
      {nullptr, "", 30, 35, 3600},                    // the default plays without the clock
      {nullptr, "", 52, 52, 100},                     // no later entry
      {nullptr, "", 10, 10, 3600},                    // 11 is next: minute 10
      {nullptr, "game.flow = broadcast\n", 30, 30, 100},
  };
  for (const Case& c : cases) {
    settings(c.ini);
    if (c.env) setenv("VORTLE_SKIPWAIT", c.env, 1);
    else unsetenv("VORTLE_SKIPWAIT");
    start();
    g_ram[kMode] = 3;
    g_ram[kMinute] = c.minute;
    g_ram[kFrameCount] = 100;
    g_ram[kPadHigh] = kSelect;
    frame();
    EXPECT_EQ(g_ram[kMinute], c.want_minute) << (c.env ? c.env : "-") << " " << c.ini << (int)c.minute;
    EXPECT_EQ(ram16(kFrameCount), c.want_count) << (c.env ? c.env : "-") << " " << c.ini << (int)c.minute;
  }
}

TEST_F(GameFlow, FlowWaitsCutShort) {
  start();
  // Title (mode 0) before minute 6: Start jumps to minute 6, frame count 0.
  g_ram[kMode] = 0;
  g_ram[kMinute] = 2;
  g_ram[kFrameCount] = 50;
  g_ram[kPadHigh] = kStart;
  frame();
  EXPECT_EQ(g_ram[kMinute], 6);
  EXPECT_EQ(ram16(kFrameCount), 0);
  // Mode 13: Start sets the mode timer to 1.
  g_ram[kMode] = 13;
  g_ram[0x88] = 0x34;
  g_ram[0x89] = 0x12;
  frame();
  EXPECT_EQ(ram16(0x88), 1);
  // Rider select: A with the rider confirmed and the portrait at rest.
  g_ram[kMode] = 1;
  g_ram[kPadHigh] = 0;
  g_ram[0x26] = 0x80;
  g_ram[0x88] = 9;
  g_ram[0x198B] = 1;
  g_ram[0x198D] = 1;  // still sliding: nothing
  frame();
  EXPECT_EQ(ram16(0x88), 9);
  g_ram[0x198D] = 0;
  frame();
  EXPECT_EQ(ram16(0x88), 1);
  // Mode 2: A raises the frame count to 3,600; from minute 59 on nothing happens.
  g_ram[kMode] = 2;
  g_ram[kFrameCount] = 5;
  g_ram[kFrameCount + 1] = 0;
  g_ram[kMinute] = 59;
  frame();
  EXPECT_EQ(ram16(kFrameCount), 5);
  g_ram[kMinute] = 20;
  frame();
  EXPECT_EQ(ram16(kFrameCount), 3600);
}

TEST_F(GameFlow, FlowRomByte) {
  start();
  struct Step {
    uint8_t mode, want;
  } steps[] = {{0x18, 1}, {5, 7}, {4, 1}, {3, 7}};
  for (const Step& s : steps) {
    g_ram[kMode] = s.mode;
    frame();
    EXPECT_EQ(image()[0x800E], s.want) << (int)s.mode;
  }
  // With the clock kept the byte is never written.
  setenv("VORTLE_SKIPWAIT", "0", 1);
  start();
  g_ram[kMode] = 0x18;
  frame();
  EXPECT_EQ(image()[0x800E], 0x07);
}

TEST_F(GameFlow, StadiumByteFromTheSettings) {
  struct Case {
    const char* ini;
    uint8_t byte;
    bool needs_s1;
  } cases[] = {{"", 1, false}, {"game.stadium = 3\n", 0, false}, {"game.stadium = 4\n", 1, false},
               {"game.stadium = 7\n", 1, false},
               {"game.stadium = 1\n", 0, true}, {"game.stadium = 2\n", 1, true}};
  for (const Case& c : cases) {
    settings(c.ini);
    testing::internal::CaptureStderr();
    start();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image()[0x800C], c.byte) << c.ini;
    EXPECT_EQ(out.find("needs data/s1.sfc") != std::string::npos, c.needs_s1) << c.ini << out;
  }
}

TEST_F(GameFlow, CreditsExitRestartsTheGameKeepingSram) {
  for (const char* engine : {"0", "2"}) {
    setenv("VORTLE_NATIVE", engine, 1);
    start();
    frame(3);
    ASSERT_EQ(g_ram[0x300], strcmp(engine, "0") == 0 ? 1 : 0) << engine;
    con->cart->sram[0] = 0x5A;
    uint64_t resets = g_reset_counter;
    CpuState cpu{};
    cpu.S = 0x1F0;
    port_credits_exit(&cpu);  // as the generated code of CreditsExit calls it during frame N
    EXPECT_EQ(restart_request, 1);
    // The hand-written BIOS exit reaches the same restart through the hook the title installed.
    EXPECT_EQ(native_bios_exit_restart_hook, &native_bios_exit_restart);
    frame();
    EXPECT_EQ(restart_request, 0);
    EXPECT_EQ(g_reset_counter, resets + 1) << engine;
    EXPECT_EQ(con->cart->sram[0], 0x5A) << engine;
    if (strcmp(engine, "0") != 0) {
      EXPECT_EQ(native_started, 0);
      EXPECT_EQ(native_fibers_created, 0);
    } else {
      g_ram[0x300] = 0x40;
      frame();  // frame N+1 runs the reset code again
      EXPECT_EQ(g_ram[0x300], 0x41);
    }
    native_fibers_delete();
  }
}

TEST_F(GameFlow, CreditsExitRegisters) {
  start();
  CpuState cpu{};
  cpu.S = 0x1F0;
  cpu.X = 0x1234;
  cpu.Y = 0xABCD;
  cpu.A = 0x5678;
  cpu.Xf = 1;
  cpu.M = 0;
  cpu.N = 1;
  cpu.C = 1;
  cpu.PB = 0x00;
  uint64_t clock = cpu.master_clock;
  EXPECT_EQ(port_credits_exit(&cpu), 0u);
  EXPECT_EQ(cpu.M, 1);
  EXPECT_EQ(cpu.P, 0xB1);  // N, M, X, C
  EXPECT_EQ(cpu.N, 1);
  EXPECT_EQ(cpu.C, 1);
  EXPECT_EQ(cpu.Z, 0);
  EXPECT_EQ(cpu.X, 0x0034);
  EXPECT_EQ(cpu.Y, 0x00CD);
  EXPECT_EQ(cpu.A, 0x5678);
  EXPECT_EQ(cpu.S, 0x1F2);
  EXPECT_EQ(cpu.cycles, 9u);
  EXPECT_EQ(cpu.master_clock - clock, 72u);
}

TEST_F(GameFlow, EndScreenStart) {
  start();
  for (bool start_pressed : {false, true}) {
    g_ram[0x1021] = start_pressed ? kStart : 0;  // D = $1000
    g_ram[0x1076] = 0x20;
    g_ram[0x1075] = 5;
    g_ram[0x1077] = 6;
    g_ram[0x1923] = 0x00;
    g_ram[0x1FFFF] = 40;
    g_ram[0x1FFFA] = 0x34;
    g_ram[0x1FFFB] = 0x12;
    CpuState cpu{};
    cpu.S = 0x1F0;
    cpu.D = 0x1000;
    cpu.DB = 0x00;
    cpu.A = 0xBEEF;
    cpu.M = 1;
    cpu.Xf = 1;
    EXPECT_EQ(port_end_screen_start(&cpu), 0u);
    EXPECT_EQ(cpu.S, 0x1F2);
    if (!start_pressed) {
      EXPECT_EQ(cpu.A, 0xBE00);
      EXPECT_EQ(cpu.Z, 1);
      EXPECT_EQ(cpu.N, 0);
      EXPECT_EQ(cpu.cycles, 14u);
      EXPECT_EQ(g_ram[0x1076], 0x20);
      EXPECT_EQ(g_ram[0x1923], 0x00);
      EXPECT_EQ(g_ram[0x1FFFF], 40);
    } else {
      EXPECT_EQ(cpu.A, 0xBE12);
      EXPECT_EQ(cpu.cycles, 37u);
      EXPECT_EQ(g_ram[0x1076], 0x12);
      EXPECT_EQ(g_ram[0x1075], 0);
      EXPECT_EQ(g_ram[0x1077], 0);
      EXPECT_EQ(g_ram[0x1923], 0xFF);
      EXPECT_EQ(cpu.N, 1);
      EXPECT_EQ(cpu.Z, 0);
      EXPECT_EQ(g_ram[0x1FFFF], 0);
      EXPECT_EQ(ram16(0x1FFFA), 0);
    }
    EXPECT_EQ(cpu.P, (uint8_t)(0x30 | (cpu.N << 7) | (cpu.Z << 1)));
  }
}

TEST_F(GameFlow, RivalsJoinTheFirstHalf) {
  start();
  g_ram[0x7C] = 3;  // segment 3
  g_ram[0x7D] = 0;  // first half
  g_ram[kMode] = 0x18;
  frame();
  EXPECT_EQ(image()[0x4468 + 7], 0xA3);  // the first half's byte serves the second
  EXPECT_EQ(g_ram[0x7D], 1);
  g_ram[kMode] = 3;
  g_ram[0x7D] = 0;
  frame();
  EXPECT_EQ(g_ram[0x7D], 1);
  g_ram[kMode] = 5;  // the race is over
  frame();
  EXPECT_EQ(image()[0x4468 + 7], 0xB3);
  EXPECT_EQ(g_ram[0x7D], 0);
}

TEST_F(GameFlow, SwapQueryAfterTheRace) {
  start();
  g_ram[0x7D] = 1;  // a second half the game raced itself, Stadium 4
  EXPECT_EQ(port_rivals_swap_active(), 1);
  g_ram[0x7C] = 3;
  g_ram[0x7D] = 0;
  g_ram[kMode] = 0x18;
  frame();  // the port's substitution: a first half raced with the rivals
  EXPECT_EQ(port_rivals_swap_active(), 0);
  g_ram[0x7D] = 0;
  g_ram[kMode] = 5;
  frame();
  EXPECT_EQ(port_rivals_swap_active(), 0);  // first half again
}

TEST_F(GameFlow, NativeExitAndEndScreenHooks) {
  start();
  EngineMode = 0;
  EXPECT_EQ(native_bios_exit_restart(0x809F3A), 0);
  EXPECT_EQ(native_end_screen_hook(), 0);
  EngineMode = 1;
  NativeRegs.S = 0x1F0;
  NativeRegs.X = 0x1234;
  NativeRegs.fx = 1;
  NativeRegs.fm = 0;
  EXPECT_EQ(native_bios_exit_restart(0x809CFE), 0);  // the other caller
  EXPECT_EQ(restart_request, 0);
  EXPECT_EQ(native_bios_exit_restart(0x809F3A), 1);
  EXPECT_EQ(restart_request, 1);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.X, 0x0034);
  EXPECT_EQ(NativeRegs.S, 0x1F2);
  restart_request = 0;

  NativeRegs.D = 0;
  NativeRegs.DB = 0x7E;
  NativeRegs.A = 0xAB00;
  g_ram[0x21] = 0;
  EXPECT_EQ(native_end_screen_hook(), 0);  // no Start: the game's own code runs
  g_ram[0x21] = kStart;
  g_ram[0x1923] = 2;
  g_ram[0x76] = 0x20;
  g_ram[0x1FFFF] = 44;
  EXPECT_EQ(native_end_screen_hook(), 1);
  EXPECT_EQ(NativeRegs.A, 0xAB12);
  EXPECT_EQ(g_ram[0x76], 0x12);
  EXPECT_EQ(g_ram[0x1923], 1);
  EXPECT_EQ(g_ram[0x1FFFF], 0);
  EXPECT_EQ(NativeRegs.fn, 0);
  EXPECT_EQ(NativeRegs.fz, 0);
  EXPECT_EQ(NativeRegs.S, 0x1F4);
  EngineMode = 0;
}

TEST_F(GameFlow, RivalsLeaveTheTableAlone) {
  struct Case {
    const char* ini;
    uint8_t index, extra;
  } cases[] = {{"game.rivals = final\n", 3, 0}, {"", 8, 0}, {"", 3, 1}};
  for (const Case& c : cases) {
    settings(c.ini);
    start();
    g_ram[0x7C] = c.index;
    g_ram[0x7D] = 0;
    g_ram[0x0CD7] = c.extra;
    g_ram[kMode] = 0x18;
    frame(2);
    EXPECT_EQ(image()[0x4468 + 7], 0xB3) << c.ini << (int)c.index;
    EXPECT_EQ(g_ram[0x7D], 0) << c.ini << (int)c.index;
  }
}

TEST_F(GameFlow, RivalPaceAndMenuFlow) {
  struct Case {
    const char* ini;
    int pace, menu;
  } cases[] = {{"game.pace = easy\n", 85, 1},
               {"game.pace = hard\ngame.flow = broadcast\n", 115, 0},
               {"game.pace = Easy\ngame.flow = Broadcast\n", 100, 1},
               {"", 100, 1}};
  for (const Case& c : cases) {
    settings(c.ini);
    start({{"VORTLE_SKIPWAIT", "1"}});  // the set-up query ignores the frame runner's switch
    EXPECT_EQ(port_rival_pace_percent(), c.pace) << c.ini;
    EXPECT_EQ(port_flow_is_menu(), c.menu) << c.ini;
  }
}

}  // namespace
