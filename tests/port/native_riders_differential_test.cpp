// The shared rider pieces against 65816 reconstructions of the game's code for them (assembled
// at the game's addresses, run in the interpreter), both from one saved state and entry: work
// RAM, A X Y S D DB and the flags must end the same.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "game/native/riders/riders.h"
#include "rider_differential_fixture.h"
#include "runtime/interp_fallback.h"

namespace {

// The rider check's stub: carry when DP $02 >= 5.
uint32_t rider_check_stub() {
  using namespace native_access;
  // Loads $02, then sets carry, N and Z as a compare with 5 would. The nz8 replaces the N and Z
  // that the load gave.
  lda_imm(g_ram[0x02]);
  NativeRegs.fc = g_ram[0x02] >= 5;
  nz8((uint8_t)(g_ram[0x02] - 5));
  return native_rts();
}

// The arc step's callee as the cartridge's code for it does it, flag for flag.
uint32_t arc_advance_stub() {
  using namespace native_riders;
  // Adds $08FC,X with the incoming carry into $08E4,X, and carries into $08EC,X. It then adds that
  // to DP $01. A carry out halves $0904,X, with carry taking the bit shifted out. A borrow from
  // the subtraction of $08DC,X sets $0904,X to 1. Unlike the fixture's arc_advance_effect, it also
  // leaves N and Z as the loads and the pull set them.
  NativeRegisterFile& r = NativeRegs;
  lda(rx(0x08E4));
  native_adc8(rx(0x08FC));
  wx(0x08E4, (uint8_t)r.A);
  lda(rx(0x08EC));
  native_adc8(0);
  wx(0x08EC, (uint8_t)r.A);
  lda(g_ram[0x01]);
  native_adc8(rx(0x08EC));
  if (r.fc) {
    const uint8_t v = rx(0x0904);
    r.fc = v & 1;
    wx(0x0904, (uint8_t)(v >> 1));
    nz8((uint8_t)(v >> 1));
  }
  r.fc = 1;
  native_sbc8(rx(0x08DC));
  if (!r.fc) {
    const uint8_t a = (uint8_t)r.A;
    // lda(1) overwrites A, so A is pushed first and pulled back after, which also restores its N
    // and Z.
    native_push8(a);
    wx(0x0904, lda(1));
    lda(native_pull8());
  }
  return native_rts();
}

struct NativeRidersDifferentialTest : RiderDifferentialFixture {
  // Names the reconstructions the interpreter runs. install_standins gives both sides the same
  // callees, so only the routine under test can differ.
  const char* cart() const override { return "riders_motion"; }
  void install_standins() override {
    *native_routine_slot(0x82862C) = rider_recorder<0x82862C, 3, sound_queue_effect>;
    *native_routine_slot(0x80F901) = rider_recorder<0x80F901, 2, lane_pointer_effect>;
    *native_routine_slot(0x80B059) = rider_check_stub;
    *native_routine_slot(0x80C046) = rider_recorder<0x80C046, 2, ground_line_effect>;
    *native_routine_slot(0x80C0E3) = rider_recorder<0x80C0E3, 2>;
    *native_routine_slot(0x80BCA9) = rider_recorder<0x80BCA9, 2>;
    *native_routine_slot(0x80C173) = arc_advance_stub;
    *native_routine_slot(0x80C057) = rider_recorder<0x80C057, 2>;
    *native_routine_slot(0x80C74F) = rider_recorder<0x80C74F, 2>;
  }
};

TEST_F(NativeRidersDifferentialTest, PitchStepOverRidersPitchesBitsAndFlight) {
  // Air and control pairs: on the ground with no control, with $C0, or with $40, and in the air at
  // 2 or 1. The low two control bits copy bits.
  const std::pair<uint8_t, uint8_t> air_control[] = {{0, 0x00}, {0, 0xC0}, {0, 0x40}, {2, 0xC0}, {1, 0x40}};
  for (uint8_t x = 0; x < 8; x++) {
    for (uint8_t pitch = 0; pitch < 16; pitch++) {
      for (uint8_t bits = 0; bits < 4; bits++) {
        for (auto [air, control] : air_control) {
          {
            memset(g_ram, 0, 0x2000);
            g_ram[0x00] = bits;
            g_ram[0x01E6 + x] = pitch;
            g_ram[0x01EE + x] = air;
            g_ram[0x017E + x] = (uint8_t)(control | bits);
            g_ram[0x08F4 + x] = 3;
            // A timer runs only for pitch 5 with bits 1, so one case in each rider's sweep takes
            // the timer's branch.
            g_ram[0x45 + x] = (pitch == 5 && bits == 1) ? 2 : 0;  // a running timer
            g_ram[0x65] = 0x3F;
            // This makes 8 riders × 16 pitches × 4 bits × 5 pairs, or 2560 comparisons.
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
      // The fall is tried for each rider on screens 0, 1 and 2.
      g_ram[0x019E + x] = screen;
      compare(0x80BFDB, with_rts(native_rider_fall), 0x77, x, 0x43,
              "fall rider " + std::to_string(x) + " screen " + std::to_string(screen));
    }
    for (uint8_t pitch = 0; pitch < 16; pitch++) {
      for (uint8_t target : {2, 6, 10}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x01E6 + x] = pitch;
        g_ram[0x45 + x] = pitch == 9 ? 1 : 0;
        // The target pitch is passed in as a register, and $45,X is 1 only at pitch 9.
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
      // The OR piece gets the tried value in a different register from the other three.
      compare(0x80B0C8, with_rts(native_rider_flags_or), 0x11, x, a, "or " + std::to_string(a));
    }
  }
}

TEST_F(NativeRidersDifferentialTest, ColumnAdvanceWrapsAtSixtyThree) {
  const uint8_t steps[] = {0, 1, 2, 5, 8, 9, 0x82};
  for (int k = 0; k < 7; k++) {
    memset(g_ram, 0, 0x2000);
    for (uint8_t x = 0; x < 8; x++) {
      // Rotating with (k + x) % 7 gives every rider every step over the seven passes, including
      // $82 with bit 7 set.
      g_ram[0x0186 + x] = steps[(k + x) % 7];
      g_ram[0x018E + x] = (uint8_t)(x + 1);
      // Columns 60-63 put a step of one or more past 63, so the wrap is tried.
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
          // Tying the rider to lane and grid varies X across the sweep.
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
  // Rider 2 in lane 1, with column 0 free in all six rows.
  g_ram[0x08A4 + 2] = 1;
  g_ram[0x0958 + 2] = 3;
  for (int row = 0; row < 6; row++) g_ram[0x0B53 + 64 * row] = 0x1F;
  save();
  run_native([] { native_rider_lane_change(1); }, 0, 2, 0);
  // The native alone is checked here: $FF in $01AE,X is the request toward the higher lane, and
  // $07 ends at 2.
  EXPECT_EQ(g_ram[0x01AE + 2], 0xFF);
  EXPECT_EQ(g_ram[0x07], 2);
}

TEST_F(NativeRidersDifferentialTest, RecoveryLoopFromTheStartAndTheMiddle) {
  for (int k = 0; k < 24; k++) {
    memset(g_ram, 0, 0x2000);
    for (uint8_t x = 0; x < 8; x++) {
      // A mix by (7k + 5x) mod 11. For example, k = 0 and x = 1 give v = 5: $01CE $FF, $0176 3 and
      // pitch 5.
      const int v = (k * 7 + x * 5) % 11;
      g_ram[0x01CE + x] = v < 2 ? 0 : v < 6 ? 0xFF : 1;
      g_ram[0x01C6 + x] = v == 3 || v == 7 ? 1 : 0;
      g_ram[0x01EE + x] = v == 4 ? 2 : 0;
      g_ram[0x0176 + x] = v == 5 ? 3 : 0;
      g_ram[0x01E6 + x] = (uint8_t)(v + k) & 15;
      g_ram[0x3D + x] = v == 8 || v == 2 ? 4 : 0;
      g_ram[0x0196 + x] = (uint8_t)(0x30 * x + k);
    }
    g_ram[0x0CD7] = k & 1;
    g_ram[0x7F] = (k >> 1) & 1;
    g_ram[0x2F] = (uint8_t)k;
    g_ram[0x021E] = (k % 3) == 0 ? 0x14 : 0x13;
    const uint8_t x = (uint8_t)(k % 8);
    // Both the start entry and the middle entry are compared from the same prepared RAM.
    compare(0x80C1FC, [] { native_riders_recover_step(1); }, 0x11, x, 0x43, "start " + std::to_string(k));
    compare(0x80C279, [] { native_riders_recover_step(0); }, 0x11, x, 0x43, "middle " + std::to_string(k));
  }
}

TEST_F(NativeRidersDifferentialTest, FlightStepOverGravityAndHeights) {
  for (uint8_t x : {0, 2, 7}) {
    for (uint8_t bits = 0; bits < 4; bits++) {
      for (int k = 0; k < 12; k++) {
        memset(g_ram, 0, 0x2000);
        g_ram[0x017E + x] = (uint8_t)(0x40 | bits);
        g_ram[0x96] = k % 3 == 0;
        g_ram[0xC7] = k % 4 == 0 ? 1 : 2;
        g_ram[0x08EC] = (uint8_t)(k % 5);
        // For rider 0, the per-rider writes below land on $08EC and $08DC too, so $08DC becomes 1
        // + k % 3 rather than 2.
        g_ram[0x08DC] = 2;
        // Steps of $31 and $17 wrap the byte, spreading the velocities and heights over their
        // range.
        g_ram[0x08E4 + x] = (uint8_t)(0x0F + 0x31 * k);
        g_ram[0x08EC + x] = (uint8_t)(k % 5);
        g_ram[0x08DC + x] = (uint8_t)(1 + k % 3);
        g_ram[0x01B6 + x] = (uint8_t)(0x40 + 0x17 * k);
        g_ram[0x0904 + x] = (uint8_t)(k & 1);
        g_ram[0x0226 + x] = k % 6 == 1 ? 9 : 0;
        compare(0x80C0F9, with_rts(native_rider_arc_step), 0x33, x, 0x43,
                "flight rider " + std::to_string(x) + " bits " + std::to_string(bits) + " case " + std::to_string(k));
      }
    }
  }
}

TEST_F(NativeRidersDifferentialTest, TrackSlotLaneCellOffsetAndTheRiderLoop) {
  for (int k = 0; k < 16; k++) {
    // Clears 128 KiB, since the track ring lies above $16000.
    memset(g_ram, 0, 0x20000);
    // Camera position, its base and the ring length: below the base the ring wraps.
    const uint16_t cam = (uint16_t)(0x0030 + 0x40 * k), base = 0x0200, ring = 0x0400;
    g_ram[0xAE] = (uint8_t)cam;
    g_ram[0xAF] = (uint8_t)(cam >> 8);
    g_ram[0x54] = (uint8_t)base;
    g_ram[0x55] = (uint8_t)(base >> 8);
    g_ram[0xB0] = (uint8_t)ring;
    g_ram[0xB1] = (uint8_t)(ring >> 8);
    // The slot is the camera less the base, plus the ring length when that is negative as a signed
    // 16-bit value. For k = 0, $0030 - $0200 = $FE30, so the slot is $0230. For k = 8, it is
    // $0030.
    const uint16_t slot = (uint16_t)((cam - base) & 0xFFFF) < 0x8000 ? (uint16_t)(cam - base) : (uint16_t)(cam - base + ring);
    g_ram[0x16000 + slot] = (uint8_t)(0x10 + k);
    // Odd cases repeat the slot's byte two below, and even cases put $05 there.
    g_ram[0x15FFE + slot] = k % 2 ? (uint8_t)(0x10 + k) : 0x05;
    g_ram[0x08A4] = 3;
    g_ram[0x08A5] = 0x77;
    compare(0x80FAF1, with_rts(native_track_slot_lookup), 0x11, 0x22, 0x33, "track slot " + std::to_string(k));
  }
  for (uint8_t lane = 0; lane < 6; lane++) {
    memset(g_ram, 0, 0x2000);
    g_ram[0x08A4 + 3] = lane;
    g_ram[0x0266 + 3] = (uint8_t)(10 * lane);
    // The lambda ends with native_rts, so the native side leaves the stack as the game's return
    // does.
    compare(0x80F000, [] {
      native_lane_cell_offset(0xF005);
      native_rts();
    }, 0x11, 3, 0x33, "lane-cell offset " + std::to_string(lane));
  }
  memset(g_ram, 0, 0x2000);
  // All RAM is zero, with both return addresses passed to the native pair update.
  compare(0x80A9C4, [] {
    native_riders_update_pair(0xA9C8, 0xA9CB);
    native_rts();
  }, 0x11, 3, 0x33, "rider loop");
}

// The player's routines: one body against both copies of the game's code.
TEST_F(NativeRidersDifferentialTest, PlayerCopiesLaneCheckAndStateStep) {
  struct Copy {
    uint32_t lane_check, state_step;
    uint32_t (*lane_native)();
    uint32_t (*state_native)();
  };
  // The player's two copies, each paired with its own native, are run from the same inputs.
  const Copy copies[] = {{0x80DC70, 0x80DBFC, native_80_DC70, native_80_DBFC},
                         {0x80EF37, 0x80EEBB, native_80_EF37, native_80_EEBB}};
  for (const Copy& copy : copies) {
    // The lane check: in the air over level changes, and on the ground against the elevation.
    for (int k = 0; k < 48; k++) {
      memset(g_ram, 0, 0x2000);
      const uint8_t seg = (uint8_t)(10 + k % 3);
      g_ram[0x0266] = seg;
      // The first 16 cases are in the air, and the rest are on the ground. The segment runs 10-12,
      // with elevations for it and the next at $0A13 and $09D3.
      g_ram[0x01EE] = k < 16 ? 2 : 0;
      g_ram[0x0904] = k % 16 == 5;
      g_ram[0x0A13 + seg] = (uint8_t)(0x10 + (k % 4) * 8);
      g_ram[0x0A13 + seg + 1] = (uint8_t)(0x10 + ((k / 4) % 4) * 8);
      g_ram[0x0CD5] = 0xA0;
      g_ram[0x01B6] = (uint8_t)(0x80 + k * 3);
      g_ram[0x09C7] = k % 5 == 0 ? 0 : (uint8_t)(0x10 + (k % 3) * 8);
      g_ram[0x09D3 + seg] = k % 2 ? 0xFC : 0x11;
      g_ram[0x09D3 + seg + 1] = k % 3 ? 0xFC : 0x12;
      g_ram[0x0958] = 7;
      g_ram[0x01C6] = 3;
      g_ram[0x08D4] = 0x44;
      g_ram[0x08DC] = 0x02;
      compare(copy.lane_check, [&copy] { copy.lane_native(); }, 0x55, 0, 0x43,
              "lane check " + std::to_string(k));
    }
    // The state step over its branches; its middle entry into the recovery runs the loop on.
    for (int k = 0; k < 64; k++) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x01CE] = k == 0 ? 0 : 0xFF;
      g_ram[0x0999] = k < 32 ? (uint8_t)(k % 4 ? 0xFF : 0) : 0;
      g_ram[0x01EE] = k % 8 == 3 ? 2 : 0;
      g_ram[0x01C6] = k % 8 == 5 ? 1 : 0;
      g_ram[0x0176] = k % 16 == 6 || k % 16 == 9 ? 2 : 0;
      g_ram[0x01E6] = k % 3 ? 6 : 5;
      g_ram[0x3B] = k % 5 == 1;
      // $3A takes one of eight values, each pair of cases sharing one.
      g_ram[0x3A] = (uint8_t[]){0, 1, 2, 0x1B, 0x1C, 0x20, 1, 1}[(k / 2) % 8];
      g_ram[0x01BE] = 0x33;
      g_ram[0x0186] = 4;
      g_ram[0x08D4] = 0x44;
      g_ram[0x08DC] = 0x02;
      // Riders 1-7 alternate between $FF and 0 in $01CE, so the recovery loop entered from the
      // middle meets both kinds.
      for (uint8_t x = 1; x < 8; x++) g_ram[0x01CE + x] = x & 1 ? 0xFF : 0;
      const uint8_t x = (uint8_t)(k % 3);
      compare(copy.state_step, [&copy] { copy.state_native(); }, 0x55, x, 0x43, "state step " + std::to_string(k));
    }
  }
}

}  // namespace
