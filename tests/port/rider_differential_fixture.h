// One harness for the differential runs of the rider and race pieces: a cartridge of 65816 code
// for them assembled at the game's addresses, run in the interpreter, against the native piece,
// both from one saved state; work RAM (the stack below the entry's return bytes left out, it is
// the routines' scratch), A X Y S D DB and the flags must end the same.
#pragma once
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "native_riders_fixture.h"
#include "runtime/interp_fallback.h"

struct DifferentialRegs {
  uint8_t a;
  uint16_t x, y, s, d;
  uint8_t db, c, z, n, v, m, xf;
  bool operator==(const DifferentialRegs&) const = default;
};

struct RiderDifferentialFixture : NativePortFixture {
  using Regs = DifferentialRegs;
  std::vector<uint8_t> saved;
  // The stack pointer at entry and the bytes the run pulls (the caller's return bytes, and any
  // byte the caller pushed for it, placed in WRAM above entry_s before the case is saved).
  uint16_t entry_s = 0x1FF0;
  int pull = 2;
  virtual const char* cart() const = 0;
  // The stand-ins a cartridge's pieces call, installed after boot.
  virtual void install_standins() {}
  // The ROM tables a case chooses, into the image before it boots.
  virtual void put_tables() {}

  void SetUp() override {
    NativePortFixture::SetUp();
    std::ifstream f(test_cart_path(cart()), std::ios::binary);
    ASSERT_TRUE(f.good());
    image.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    put_tables();
    native_routines_install();
    boot();
    install_standins();
    memset(g_ram, 0, 0x20000);
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void save() {
    g_ram[0x1FF1] = 0x34;
    g_ram[0x1FF2] = 0x12;
    saved.assign(g_ram, g_ram + 0x20000);
  }
  // The saved state back in WRAM and the recompiled engine's CPU at the entry: 8-bit registers,
  // D = 0, DB = $80, the flags clear.
  void enter_cpu(uint32_t entry, uint8_t a, uint8_t x, uint8_t y) {
    std::copy(saved.begin(), saved.end(), g_ram);
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = entry_s;
    g_cpu.D = 0;
    g_cpu.DB = 0x80;
    g_cpu.PB = (uint8_t)(entry >> 16);
    g_cpu.A = a;
    g_cpu.X = x;
    g_cpu.Y = y;
    g_cpu.C = g_cpu.Z = g_cpu.N = g_cpu.V = 0;
  }
  static Regs cpu_regs() {
    return {(uint8_t)g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.C, g_cpu.Z, g_cpu.N, g_cpu.V,
            g_cpu.M, g_cpu.Xf};
  }
  Regs run_game(uint32_t entry, uint8_t a, uint8_t x, uint8_t y) {
    enter_cpu(entry, a, x, y);
    interp_goto(&g_cpu, entry, entry, g_cpu.S);
    return cpu_regs();
  }
  // The native piece, which ends with the return its caller's RTS makes.
  Regs run_native(const std::function<void()>& body, uint8_t a, uint8_t x, uint8_t y) {
    std::copy(saved.begin(), saved.end(), g_ram);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = entry_s;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.A = a;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.fc = NativeRegs.fz = NativeRegs.fn = NativeRegs.fv = 0;
    native_sep(0x30);
    body();
    const NativeRegisterFile& r = NativeRegs;
    return {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
  }
  // One case: the state now in WRAM, the reconstruction at entry and the native piece.
  void compare(uint32_t entry, const std::function<void()>& body, uint8_t a, uint8_t x, uint8_t y,
               const std::string& what) {
    SCOPED_TRACE(what);
    save();
    const Regs g = run_game(entry, a, x, y);
    EXPECT_EQ(g.s, (uint16_t)(entry_s + pull));
    std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);
    const Regs n = run_native(body, a, x, y);
    std::copy(g_ram + 0x1F00, g_ram + 0x1FF1, game_wram.begin() + 0x1F00);
    if (memcmp(g_ram, game_wram.data(), 0x20000) == 0) return compare_regs(n, g);
    for (uint32_t at = 0; at < 0x20000; at++) {
      if (at >= 0x1F00 && at < 0x1FF1) continue;
      ASSERT_EQ(g_ram[at], game_wram[at]) << std::hex << "WRAM $" << at;
    }
    compare_regs(n, g);
  }
  static void compare_regs(const Regs& n, const Regs& g) {
    EXPECT_EQ(n.a, g.a);
    EXPECT_EQ(n.x, g.x);
    EXPECT_EQ(n.y, g.y);
    EXPECT_EQ(n.s, g.s);
    EXPECT_EQ(n.d, g.d);
    EXPECT_EQ(n.db, g.db);
    EXPECT_EQ(n.c, g.c);
    EXPECT_EQ(n.z, g.z);
    EXPECT_EQ(n.n, g.n);
    EXPECT_EQ(n.v, g.v);
    EXPECT_EQ(n.m, g.m);
    EXPECT_EQ(n.xf, g.xf);
  }
  // A piece that ends in its caller's RTS, with that RTS.
  template <class Piece>
  static std::function<void()> with_rts(Piece piece) {
    return [piece] {
      piece();
      native_rts();
    };
  }
};
