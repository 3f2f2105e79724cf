// The harness of the course and wheel routines' differential runs: the race_course_game
// cartridge (65816 code for them at the game's addresses) with the ROM tables the test chooses,
// run in the interpreter, against the hand-written routine through the routine table, both from
// one saved state; and the routine through its bridge (the recompiled engine's path) against the
// routine table. Work RAM (the stack below the entry's return bytes left out), the DMA channel
// registers, HDMAEN, A X Y S D DB and the flags must end the same; a case names the flags its
// routine leaves open.
#pragma once
#include <cstring>
#include <string>

#include "console/devices/snes_console.h"
#include "game/native/native_access.h"
#include "rider_differential_fixture.h"

// The sound request's stand-in, as the cartridge's: A and the three stacked return bytes into
// $7F:F000-$F003, the call count at $7F:F004, N and Z from A.
inline uint32_t course_sound_standin() {
  const uint16_t s = NativeRegs.S;
  g_ram[0x1F000] = (uint8_t)NativeRegs.A;
  for (int k = 1; k <= 3; k++) g_ram[0x1F000 + k] = g_ram[(uint16_t)(s + k)];
  g_ram[0x1F004]++;
  native_access::nz8((uint8_t)NativeRegs.A);
  return native_rtl();
}

struct RaceCourseFixture : RiderDifferentialFixture {
  // Flags, or flags and A X Y, the routine leaves open (not compared).
  bool open_flags = false, open_regs = false;
  const char* cart() const override { return "race_course_game"; }
  void install_standins() override { *native_routine_slot(0x82862C) = course_sound_standin; }

  struct Hardware {
    uint8_t dma[0x30];
    uint8_t hdmaen;
    bool operator==(const Hardware&) const = default;
  };
  void clear_hardware() {
    for (int i = 0; i < 0x30; i++) snes_write(con, 0x004320 + (uint32_t)i, 0);
    snes_write(con, 0x00420C, 0);
  }
  Hardware hardware() const {
    Hardware h{};
    for (int i = 0; i < 0x30; i++) h.dma[i] = snes_read(con, 0x004320 + (uint32_t)i);
    h.hdmaen = g_snes_globals.hdma_enable_shadow;
    return h;
  }
  struct End {
    Regs regs;
    Hardware hw;
    std::vector<uint8_t> wram;
  };
  End finish(const Regs& regs) {
    End e{regs, hardware(), std::vector<uint8_t>(g_ram, g_ram + 0x20000)};
    // The stack below the entry's return bytes is the routines' scratch.
    std::fill(e.wram.begin() + 0x1F00, e.wram.begin() + entry_s + 1, 0);
    return e;
  }
  void expect_same(const End& n, const End& g) {
    if (n.wram != g.wram) {
      for (uint32_t at = 0; at < 0x20000; at++) ASSERT_EQ(n.wram[at], g.wram[at]) << std::hex << "WRAM $" << at;
    }
    EXPECT_TRUE(n.hw == g.hw) << "DMA registers or HDMAEN differ";
    Regs a = n.regs, b = g.regs;
    if (open_flags || open_regs) a.c = b.c, a.z = b.z, a.n = b.n, a.v = b.v;
    if (open_regs) a.a = b.a, a.x = b.x, a.y = b.y;
    compare_regs(a, b);
  }
  // The routine at `entry` (a JSL routine unless pull is 2) through the routine table.
  End native_end(uint32_t entry, uint8_t a, uint8_t x, uint8_t y) {
    clear_hardware();
    const Regs r = run_native([entry] { (*native_routine_slot(entry))(); }, a, x, y);
    return finish(r);
  }
  // One case: the state now in WRAM; the cartridge's code against the routine table, then the
  // routine's bridge against it. Gives the native end for the case's own checks.
  End check(uint32_t entry, uint8_t a, uint8_t x, uint8_t y, const std::string& what, bool bridged = true) {
    SCOPED_TRACE(what);
    memset(g_ram + 0x1F000, 0, 5);  // the sound stand-in's log
    save();
    if (pull == 3) saved[0x1FF3] = 0x80;
    clear_hardware();
    const Regs gr = run_game(entry, a, x, y);
    EXPECT_EQ(gr.s, (uint16_t)(entry_s + pull));
    const End g = finish(gr);
    const End n = native_end(entry, a, x, y);
    expect_same(n, g);
    if (bridged) {
      const End b = bridge_end(entry, a, x, y);
      expect_same(b, n);
    }
    std::copy(n.wram.begin(), n.wram.end(), g_ram);
    return n;
  }
  // A routine with no 65816 code in the cartridge (its effects are checked by hand): the routine
  // table against the bridge, from the state now in WRAM. Leaves the native end in WRAM.
  End check_native(uint32_t entry, uint8_t a, uint8_t x, uint8_t y, const std::string& what) {
    SCOPED_TRACE(what);
    memset(g_ram + 0x1F000, 0, 5);
    save();
    if (pull == 3) saved[0x1FF3] = 0x80;
    const End n = native_end(entry, a, x, y);
    EXPECT_EQ(n.regs.s, (uint16_t)(entry_s + pull));
    const End b = bridge_end(entry, a, x, y);
    expect_same(b, n);
    std::copy(n.wram.begin(), n.wram.end(), g_ram);
    return n;
  }
  End bridge_end(uint32_t entry, uint8_t a, uint8_t x, uint8_t y) {
    const NativeBridgeInfo* bridge = nullptr;
    for (const NativeBridgeInfo& b : native_bridge_list)
      if (b.address == entry) bridge = &b;
    EXPECT_NE(bridge, nullptr) << std::hex << entry;
    if (!bridge) return {};
    enter_cpu(entry, a, x, y);
    clear_hardware();
    bridge->bridge(&g_cpu);
    return finish(cpu_regs());
  }
};
