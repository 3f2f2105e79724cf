// The shared rider pieces against 65816 reconstructions of the game's code for them (assembled
// at the game's addresses, run in the interpreter), both from one saved state and entry: work
// RAM, A X Y S D DB and the flags must end the same.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "game/native/riders.h"
#include "native_riders_fixture.h"
#include "runtime/interp_fallback.h"

namespace {

struct Regs {
  uint8_t a;
  uint16_t x, y, s, d;
  uint8_t db, c, z, n, v, m, xf;
  bool operator==(const Regs&) const = default;
};

// The rider check's stub: carry when DP $02 >= 5.
uint32_t rider_check_stub() {
  using namespace native_access;
  lda_imm(g_ram[0x02]);
  NativeRegs.fc = g_ram[0x02] >= 5;
  nz8((uint8_t)(g_ram[0x02] - 5));
  return native_rts();
}

struct NativeRidersDifferentialTest : NativePortFixture {
  std::vector<uint8_t> saved;

  void SetUp() override {
    NativePortFixture::SetUp();
    std::ifstream f(test_cart_path("riders_motion"), std::ios::binary);
    ASSERT_TRUE(f.good());
    image.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    native_routines_install();
    boot();
    *native_routine_slot(0x82862C) = rider_recorder<0x82862C, 3, sound_queue_effect>;
    *native_routine_slot(0x80F901) = rider_recorder<0x80F901, 2, lane_pointer_effect>;
    *native_routine_slot(0x80B059) = rider_check_stub;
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
    g_cpu.PB = 0x80;
    g_cpu.A = a;
    g_cpu.X = x;
    g_cpu.Y = y;
    g_cpu.C = g_cpu.Z = g_cpu.N = g_cpu.V = 0;
    interp_goto(&g_cpu, entry, entry, g_cpu.S);
    return {(uint8_t)g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.C, g_cpu.Z, g_cpu.N, g_cpu.V,
            g_cpu.M, g_cpu.Xf};
  }
  Regs run_native(const std::function<void()>& body, uint8_t a, uint8_t x, uint8_t y) {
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
    const NativeRegisterFile& r = NativeRegs;
    return {(uint8_t)r.A, r.X, r.Y, r.S, r.D, r.DB, r.fc, r.fz, r.fn, r.fv, r.fm, r.fx};
  }
  // One case: the state now in WRAM, the reconstruction at entry and the native piece.
  void compare(uint32_t entry, const std::function<void()>& body, uint8_t a, uint8_t x, uint8_t y,
               const std::string& what) {
    SCOPED_TRACE(what);
    save();
    const Regs g = run_game(entry, a, x, y);
    EXPECT_EQ(g.s, 0x1FF2);
    const std::vector<uint8_t> game_wram(g_ram, g_ram + 0x20000);
    const Regs n = run_native(body, a, x, y);
    // Below S the stack is the routines' scratch.
    for (uint32_t at = 0; at < 0x20000; at++) {
      if (at >= 0x1F00 && at < 0x1FF1) continue;
      ASSERT_EQ(g_ram[at], game_wram[at]) << std::hex << "WRAM $" << at;
    }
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
  static std::function<void()> with_rts(void (*piece)()) {
    return [piece] {
      piece();
      native_rts();
    };
  }
};

TEST_F(NativeRidersDifferentialTest, PitchStepOverRidersPitchesBitsAndFlight) {
  for (uint8_t x : {0, 3, 7}) {
    for (uint8_t pitch = 0; pitch < 16; pitch++) {
      for (uint8_t bits = 0; bits < 4; bits++) {
        for (uint8_t air : {0, 1, 2}) {
          for (uint8_t control : {0x00, 0x40, 0xC0}) {
            memset(g_ram, 0, 0x2000);
            g_ram[0x00] = bits;
            g_ram[0x01E6 + x] = pitch;
            g_ram[0x01EE + x] = air;
            g_ram[0x017E + x] = (uint8_t)(control | bits);
            g_ram[0x08F4 + x] = 3;
            g_ram[0x45 + x] = (pitch == 5 && bits == 1) ? 2 : 0;  // a running timer
            g_ram[0x65] = 0x3F;
            compare(0x80AEDB, with_rts(native_rider_pitch_step), 0, x, 0x43,
                    "rider " + std::to_string(x) + " pitch " + std::to_string(pitch) + " bits " +
                        std::to_string(bits) + " air " + std::to_string(air) + " control " + std::to_string(control));
          }
        }
      }
    }
  }
}

TEST_F(NativeRidersDifferentialTest, FallAndSettleOverRiders) {
  for (uint8_t x = 0; x < 8; x++) {
    for (uint8_t screen : {0, 1, 2}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x019E + x] = screen;
      compare(0x80BFDB, with_rts(native_rider_fall), 0x77, x, 0x43,
              "fall rider " + std::to_string(x) + " screen " + std::to_string(screen));
    }
    for (uint8_t pitch = 0; pitch < 16; pitch++) {
      for (uint8_t target : {2, 6, 10}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x01E6 + x] = pitch;
        g_ram[0x45 + x] = pitch == 9 ? 1 : 0;
        compare(0x80C083, with_rts(native_rider_pitch_toward), target, x, 5,
                "settle rider " + std::to_string(x) + " pitch " + std::to_string(pitch));
      }
    }
  }
}

TEST_F(NativeRidersDifferentialTest, SmallPiecesKeepTheGamesRegistersAndFlags) {
  for (uint8_t x = 0; x < 8; x++) {
    for (uint8_t a : {0x00, 0x05, 0x40, 0xFF}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x026E + x] = 0x20;
      g_ram[0x017E + x] = 0xC3;
      compare(0x80F96E, with_rts(native_rider_lane_offset), a, x, 0x43, "lane offset " + std::to_string(a));
      compare(0x80F9FA, with_rts(native_rider_store_0206), a, x, 0x43, "store " + std::to_string(a));
      compare(0x80B0AF, with_rts(native_rider_flags_and), a, x, 0x43, "and " + std::to_string(a));
      compare(0x80B0C8, with_rts(native_rider_flags_or), 0x11, x, a, "or " + std::to_string(a));
    }
  }
}

TEST_F(NativeRidersDifferentialTest, ColumnAdvanceWrapsAtSixtyThree) {
  const uint8_t steps[] = {0, 1, 2, 5, 8, 9, 0x82};
  for (int k = 0; k < 7; k++) {
    memset(g_ram, 0, 0x2000);
    for (uint8_t x = 0; x < 8; x++) {
      g_ram[0x0186 + x] = steps[(k + x) % 7];
      g_ram[0x018E + x] = (uint8_t)(x + 1);
      g_ram[0x0266 + x] = (uint8_t)(60 + x % 4);  // columns 60-63
      g_ram[0x0246 + x] = 0x40;
    }
    compare(0x80F757, [] { native_riders_advance_columns(); }, 0, 7, 0x43, "advance " + std::to_string(k));
  }
}

TEST_F(NativeRidersDifferentialTest, LaneChangeBothWaysWithTheirFallbacks) {
  for (uint8_t lane = 1; lane <= 5; lane++) {
    for (int toward_lower = 0; toward_lower < 2; toward_lower++) {
      for (int grid = 0; grid < 4; grid++) {
        for (uint8_t row_value : {1, 4, 5}) {
          memset(g_ram, 0, 0x2000);
          const uint8_t x = (uint8_t)(lane + grid) & 7;
          g_ram[0x08A4 + x] = lane;
          g_ram[0x0266 + x] = 63;
          g_ram[0x0958 + x] = row_value;
          // Layer 2 at column 63 of every row: free ($1F) or blocked, by the grid pattern.
          for (int row = 0; row < 6; row++)
            g_ram[0x0B53 + 64 * row + 63] = ((grid >> (row & 1)) & 1) ? 0x1F : 0x22;
          const std::string what = "lane " + std::to_string(lane) + (toward_lower ? " down" : " up") + " grid " +
                                   std::to_string(grid) + " row " + std::to_string(row_value);
          compare(toward_lower ? 0x80AFE9 : 0x80B01E,
                  [toward_lower] { native_rider_lane_change(toward_lower); }, 0, x, 0x43, what);
        }
      }
    }
  }
  // Lane 1 downward tries lane 2: the request toward the higher lane.
  memset(g_ram, 0, 0x2000);
  g_ram[0x08A4 + 2] = 1;
  g_ram[0x0958 + 2] = 3;
  for (int row = 0; row < 6; row++) g_ram[0x0B53 + 64 * row] = 0x1F;
  save();
  run_native([] { native_rider_lane_change(1); }, 0, 2, 0);
  EXPECT_EQ(g_ram[0x01AE + 2], 0xFF);
  EXPECT_EQ(g_ram[0x07], 2);
}

}  // namespace
