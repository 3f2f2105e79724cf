// The race's rider routines on the riders' synthetic image, through the routine table with the
// stack check on: the routines under test run their bodies, their callees that are not under
// test stay recorders. Also the check that a routine's bridge, entered from CpuState as the
// recompiled engine enters it, leaves the same work RAM and registers as the native call from
// the same saved state.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "native_riders_fixture.h"
#include "runtime/bus_overlay.h"

// The writes to the I/O registers in order (the engine note goes to APUIO2).
inline std::vector<std::pair<uint16_t, uint8_t>> g_race_io_writes;
inline void race_io_observe(uint16_t addr, uint8_t value) { g_race_io_writes.push_back({addr, value}); }

struct NativeRaceRidersFixture : NativeRidersFixture {
  // The slots start() points at recorders that these tests run for real.
  void start_with_bodies(std::initializer_list<uint32_t> real) {
    start();
    for (uint32_t a : real) {
      const NativeRoutineFn body = native_routine_list[native_routine_slot(a) - native_routine_slots].initial;
      *native_routine_slot(a) = body;
    }
    g_race_io_writes.clear();
    bus_install_write_observer(race_io_observe);
  }
  void TearDown() override {
    bus_install_write_observer(nullptr);
    NativeRidersFixture::TearDown();
  }
  // Slot-indexed bytes.
  uint8_t& at(uint16_t base, uint8_t x) { return ram((uint32_t)(base + x)); }
  uint16_t speed_of(uint8_t x) { return (uint16_t)(ram(0x01BE + x) | ram(0x01C6 + x) << 8); }

  // The bridge from CpuState and the native call from one saved state end alike: work RAM but
  // the stack page's scratch, A X Y S D DB and the flags.
  void bridge_matches_native(uint32_t (*entry)(CpuState*), uint32_t addr, uint8_t x, uint8_t y = 0, int pull = 2) {
    SCOPED_TRACE(testing::Message() << std::hex << "bridge of $" << addr);
    std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
    const std::vector<RiderCall> calls_before = g_rider_calls;
    run(addr, x, y, pull);
    const NativeRegisterFile n = NativeRegs;
    std::vector<uint8_t> native_ram(g_ram, g_ram + 0x20000);
    const std::vector<RiderCall> native_calls = g_rider_calls;
    std::copy(saved.begin(), saved.end(), g_ram);
    g_rider_calls = calls_before;
    bridge(entry, x, y);
    for (uint32_t a = 0; a < 0x20000; a++) {
      if (a >= 0x1F00 && a < 0x1FF0) continue;
      ASSERT_EQ(g_ram[a], native_ram[a]) << std::hex << "WRAM $" << a;
    }
    ASSERT_EQ(g_rider_calls.size(), native_calls.size());
    for (size_t i = 0; i < native_calls.size(); i++) {
      EXPECT_EQ(g_rider_calls[i].addr, native_calls[i].addr);
      EXPECT_EQ(g_rider_calls[i].ret, native_calls[i].ret);
    }
    EXPECT_EQ((uint8_t)g_cpu.A, (uint8_t)n.A);
    EXPECT_EQ(g_cpu.X, n.X);
    EXPECT_EQ(g_cpu.Y, n.Y);
    EXPECT_EQ(g_cpu.S, n.S);
    EXPECT_EQ(g_cpu.D, n.D);
    EXPECT_EQ(g_cpu.DB, n.DB);
    EXPECT_EQ(g_cpu.C, n.fc);
    EXPECT_EQ(g_cpu.Z, n.fz);
    EXPECT_EQ(g_cpu.N, n.fn);
    EXPECT_EQ(g_cpu.V, n.fv);
    EXPECT_EQ(g_cpu.M, n.fm);
    EXPECT_EQ(g_cpu.Xf, n.fx);
  }
};
