// The race's start values (both copies) and the race handler's periodic step against 65816 code
// for them assembled at the game's addresses and run in the interpreter, both from one saved
// state: work RAM, A X Y S D DB and the flags must end the same.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/native/race.h"
#include "native_riders_fixture.h"
#include "runtime/interp_fallback.h"

namespace {

struct Regs {
  uint8_t a;
  uint16_t x, y, s, d;
  uint8_t db, c, z, n, v, m, xf;
  bool operator==(const Regs&) const = default;
};

struct NativeRaceDifferentialTest : NativePortFixture {
  std::vector<uint8_t> saved;

  void SetUp() override {
    NativePortFixture::SetUp();
    std::ifstream f(test_cart_path("race_start"), std::ios::binary);
    ASSERT_TRUE(f.good());
    image.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    native_routines_install();
    boot();
    *native_routine_slot(0x819436) = rider_recorder<0x819436, 3>;
    memset(g_ram, 0, 0x20000);
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  Regs run_game(uint32_t entry, uint8_t a, uint8_t x, uint8_t y) {
    std::copy(saved.begin(), saved.end(), g_ram);
    EngineMode = 0;
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.S = 0x1FF0;
    g_cpu.D = 0;
    g_cpu.DB = 0x80;
    g_cpu.PB = (uint8_t)(entry >> 16);
    g_cpu.A = a;
    g_cpu.X = x;
    g_cpu.Y = y;
    g_cpu.C = g_cpu.Z = g_cpu.N = g_cpu.V = 0;
    interp_goto(&g_cpu, entry, entry, g_cpu.S);
    return {(uint8_t)g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.C, g_cpu.Z, g_cpu.N, g_cpu.V,
            g_cpu.M, g_cpu.Xf};
  }
  template <class Body>
  Regs run_native(Body body, uint8_t a, uint8_t x, uint8_t y) {
    std::copy(saved.begin(), saved.end(), g_ram);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.A = a;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.fc = NativeRegs.fz = NativeRegs.fn = NativeRegs.fv = 0;
    native_sep(0x30);
    body();
    native_rts();  // the caller's RTS
    const NativeRegisterFile& r = NativeRegs;
    return {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
  }
  template <class Body>
  void compare(uint32_t entry, Body body, uint8_t a, uint8_t x, uint8_t y, const std::string& what) {
    SCOPED_TRACE(what);
    g_ram[0x1FF1] = 0x34;
    g_ram[0x1FF2] = 0x12;
    saved.assign(g_ram, g_ram + 0x20000);
    const Regs g = run_game(entry, a, x, y);
    std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);
    const Regs n = run_native(body, a, x, y);
    // Below S the stack is the routines' scratch.
    for (uint32_t at = 0; at < 0x20000; at++) {
      if (at >= 0x1F00 && at < 0x1FF1) continue;
      ASSERT_EQ(g_ram[at], game_wram[at]) << std::hex << "WRAM $" << at;
    }
    EXPECT_EQ(g.s, 0x1FF2);
    EXPECT_TRUE(n == g) << "A " << (int)n.a << "/" << (int)g.a << " X " << n.x << "/" << g.x << " Y " << n.y << "/"
                        << g.y << " C " << (int)n.c << "/" << (int)g.c << " Z " << (int)n.z << "/" << (int)g.z
                        << " N " << (int)n.n << "/" << (int)g.n;
  }
};

TEST_F(NativeRaceDifferentialTest, StartValuesOfBothCopies) {
  for (int flag : {0, 1}) {
    for (uint8_t fill : {0x00, 0x5A}) {
      memset(g_ram, fill, 0x2000);
      compare(flag ? 0x81C1B8 : 0x80F273, [flag] { native_race_start_setup(flag); }, 0x33, 0x44, 0x55,
              "flag " + std::to_string(flag) + " fill " + std::to_string(fill));
    }
  }
}

TEST_F(NativeRaceDifferentialTest, PeriodicStepOnOddAndEvenCounters) {
  for (uint8_t frame : {0x10, 0x11, 0x00}) {
    for (uint8_t dp60 : {2, 3, 0}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x63] = frame;
      g_ram[0x60] = dp60;
      g_ram[0x00] = 0x99;
      compare(0x80ABAC, [] { native_race_periodic(); }, 0x81, 0x42, 0x24,
              "frame " + std::to_string(frame) + " DP $60 " + std::to_string(dp60));
    }
  }
}

}  // namespace
