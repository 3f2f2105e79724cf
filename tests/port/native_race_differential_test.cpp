// The race's start values (both copies) and the race handler's periodic step against 65816 code
// for them assembled at the game's addresses and run in the interpreter, both from one saved
// state: work RAM, A X Y S D DB and the flags must end the same.
#include <cstring>
#include <string>

#include "game/native/race.h"
#include "rider_differential_fixture.h"

namespace {

struct NativeRaceDifferentialTest : RiderDifferentialFixture {
  const char* cart() const override { return "race_start"; }
  void install_standins() override { *native_routine_slot(0x819436) = rider_recorder<0x819436, 3>; }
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

}  // namespace
