// The race's start values (both copies) and the race handler's periodic step against 65816 code
// for them assembled at the game's addresses and run in the interpreter, both from one saved
// state: work RAM, A X Y S D DB and the flags must end the same.
#include <cstring>
#include <string>

#include "game/native/race/race.h"
#include "rider_differential_fixture.h"

namespace {

struct NativeRaceDifferentialTest : RiderDifferentialFixture {
  const char* cart() const override { return "race_start"; }
  void install_standins() override {
    *native_routine_slot(0x819436) = rider_recorder<0x819436, 3>;
    *native_routine_slot(0x82862C) = rider_recorder<0x82862C, 3>;
  }
};

TEST_F(NativeRaceDifferentialTest, StartValuesOfBothCopies) {
  for (int flag : {0, 1}) {
    for (uint8_t fill : {0x00, 0x5A}) {
      memset(g_ram, fill, 0x2000);
      compare(flag ? 0x81C1B8 : 0x80F273, with_rts([flag] { native_race_start_setup(flag); }), 0x33, 0x44, 0x55,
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
      compare(0x80ABAC, with_rts([] { native_race_periodic(); }), 0x81, 0x42, 0x24,
              "frame " + std::to_string(frame) + " DP $60 " + std::to_string(dp60));
    }
  }
}

// Each tile, with sprites on the screen, scrolling off it ($F0 and beyond) and already gone, and
// the countdown waiting, at each beep and between beeps.
TEST_F(NativeRaceDifferentialTest, StartLineSpritesAndTheCountdownBeeps) {
  struct Case {
    uint8_t tile, dp54, dp3c, camera, x;
  };
  for (const Case c : {Case{0xE1, 5, 0xB5, 0x00, 0x00}, Case{0xE1, 0, 0xB4, 0x10, 0x07}, Case{0xE2, 0, 0x78, 0x60, 0x80},
                       Case{0xE2, 0, 0x0F, 0xC8, 0xFF}, Case{0xE3, 0, 0x3C, 0x40, 0x03}, Case{0xE3, 0, 0x3B, 0xFF, 0x00}}) {
    memset(g_ram, 0, 0x2000);
    for (int y = 0; y < 8; y++) g_ram[0x0936 + y] = (uint8_t)(0x50 + 0x10 * y);
    g_ram[0x025E + 2] = 1;
    g_ram[0x025E + 5] = 0x80;
    for (int i = 0; i < 0x40; i++) g_ram[0x17A0 + i] = 0xEE;
    for (int i = 0; i < 0x10; i++) g_ram[0x1888 + i] = 0x55;
    g_ram[0x9A] = c.camera;
    g_ram[0x54] = c.dp54;
    g_ram[0x3C] = c.dp3c;
    g_ram[0xC3] = 1;
    compare(0x80C2BB, [] { native_start_line_sprites(), native_rts(); }, 0x99, c.x, c.tile,
            "tile " + std::to_string(c.tile) + " DP $3C " + std::to_string(c.dp3c) + " camera " +
                std::to_string(c.camera));
  }
}

}  // namespace
