// The race data reset, the demonstration race's first step and the power-on defaults through the
// routine table with the stack check on, and through their bridges.
#include "native_riders_fixture.h"

namespace {

struct NativeRaceSetupStepsTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x80CF8B) = rider_recorder<0x80CF8B, 2>;
  }
};

TEST_F(NativeRaceSetupStepsTest, RaceDataResetEmptiesTheGridAndStartsThePlace) {
  for (uint8_t field : {0, 1}) {
    memset(g_ram, 0x55, 0x2000);
    ram(0x7D) = field;
    run(0x8091FC, 0);
    EXPECT_EQ(ram(0x086E), field ? 8 : 0);
    for (uint16_t a = 0x086F; a <= 0x0876; a++) EXPECT_EQ(ram(a), 0);
    EXPECT_EQ(ram(0x0877), 0x55);
    EXPECT_EQ(ram(0x09D2), 0x55);
    for (uint16_t a = 0x09D3; a <= 0x0C92; a++) ASSERT_EQ(ram(a), 0x3B) << std::hex << a;
    EXPECT_EQ(ram(0x0C93), 0x55);
    const uint8_t sprite[3] = {0xF7, 0xBF, 0xFF};
    for (int i = 0; i < 3; i++) EXPECT_EQ(ram(0x1600 + i), sprite[i]);
    const uint8_t rider[4] = {0x34, 0x14, 5, 0x0A};
    for (int i = 0; i < 4; i++) EXPECT_EQ(ram(0x0276 + i), rider[i]);
  }
  EXPECT_EQ(calls_to(0x80CF8B).size(), 2u);
}

TEST_F(NativeRaceSetupStepsTest, DemoStepAndPowerOnDefaults) {
  ram(0x7C) = ram(0x7D) = ram(0x7E) = 3;
  run(0x80F24D, 0);
  EXPECT_EQ(ram(0x7C) | ram(0x7D) | ram(0x7E), 0);
  EXPECT_EQ(ram(0x0CD7), 0x0F);

  memset(g_ram, 0x55, 0x2000);
  run(0x8284C5, 0, 0, 3);
  EXPECT_EQ(ram(0x2C), 0x0F);
  EXPECT_EQ(ram(0x2D), 0x55);
  EXPECT_EQ(ram(0x1903), 0x80);
  EXPECT_EQ(ram(0x9A), 0);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(ram(0x1959 + k), k + 1);
    EXPECT_EQ(ram(0x1E8D + k), 0);
  }
}

TEST_F(NativeRaceSetupStepsTest, BridgesRunTheRoutinesFromCpuState) {
  EXPECT_EQ(bridge(bridge_80_F24D, 0), 15u);
  EXPECT_EQ(ram(0x0CD7), 0x0F);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x7D) = 1;
  EXPECT_EQ(bridge(bridge_80_91FC, 0), 4600u);
  EXPECT_EQ(ram(0x086E), 8);
  EXPECT_EQ(ram(0x0A00), 0x3B);
}

}  // namespace
