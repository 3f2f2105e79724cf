// The receiver's frame-count restart and the bonus multiplication against 65816 code for them
// assembled at the game's addresses and run in the interpreter, both from one saved state: work
// RAM, A X Y S D DB and the flags must end the same.
#include <string>

#include "game/native/screens/screens.h"
#include "rider_differential_fixture.h"

namespace {

struct NativeScreensDifferentialTest : RiderDifferentialFixture {
  const char* cart() const override { return "screens_small"; }
};

// Every count the factor routine gives for distances up to 1,399 (1 to 6), each distance both
// exact and with a remainder, with the caller's P pushed for either accumulator width and with
// its carry and overflow set or clear.
TEST_F(NativeScreensDifferentialTest, BonusMultiplicationForEachCountAndWidth) {
  entry_s = 0x1FEC;
  pull = 4;
  for (uint16_t distance : {0u, 199u, 200u, 399u, 400u, 1000u, 1199u, 1399u, 1260u}) {
    const uint8_t count = (uint8_t)(distance / 200 ? distance / 200 : 1);
    for (uint8_t p : {0x10, 0x30, 0xD1, 0xF3}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x1569] = (uint8_t)distance;
      g_ram[0x156A] = (uint8_t)(distance >> 8);
      g_ram[0x0C] = g_ram[0x0D] = 0xAA;
      g_ram[0x1FED] = p;
      g_ram[0x1FEE] = 0x23;
      g_ram[0x1FEF] = 0xCA;
      g_ram[0x1FF0] = 0x81;
      compare(0x81CA24, [] { native_scale_by_200s(); }, 0x11, 0x22, count,
              "distance " + std::to_string(distance) + " P " + std::to_string(p));
    }
  }
}

TEST_F(NativeScreensDifferentialTest, FrameCountRestartKeepsAAndLeavesXOne) {
  for (uint8_t a : {0x00, 0x2F, 0x80}) {
    for (uint8_t x : {0x00, 0x01, 0xFE}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0x1FFFA] = 0x34;
      g_ram[0x1FFFB] = 0x12;
      g_ram[0x1FFFF] = 0x07;
      compare(0x81F999, [] { native_sat_value_changed(); }, a, x, 0x55,
              "A " + std::to_string(a) + " X " + std::to_string(x));
      EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB], 0);
      EXPECT_EQ(NativeRegs.A, a);
    }
  }
}

}  // namespace
