// The screens around the race through the routine table with the stack check on, and through
// their bridges from CpuState: expected values worked by hand from the routines' descriptions.
#include <string>

#include "game/native/screens.h"
#include "native_riders_fixture.h"

namespace {

// The factor routine's line: Y = $1569 div 200, at least 1; M = 1; RTS.
uint32_t factor_standin() {
  const uint16_t d = (uint16_t)(ram(0x1569) | ram(0x156A) << 8);
  NativeRegs.Y = d / 200 ? d / 200 : 1;
  native_sep(0x20);
  return native_rts();
}

struct NativeScreensTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x81CA05) = factor_standin;
  }
  void distance(uint16_t d) {
    ram(0x1569) = (uint8_t)d;
    ram(0x156A) = (uint8_t)(d >> 8);
  }
  uint16_t word(uint32_t a) const { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
};

TEST_F(NativeScreensTest, ColourStepsMoveEachComponentOneStepTowardItsTarget) {
  // Blue from 0 to $6C00 by $0400: 27 steps, then it stays.
  native_regs_reset();
  native_rep(0x20);
  NativeRegs.X = 4;
  int calls = 0;
  while (word(0x1C3C) != 0x6C00 && calls < 40) {
    native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
    calls++;
  }
  EXPECT_EQ(calls, 27);
  native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
  EXPECT_EQ(word(0x1C3C), 0x6C00);
  EXPECT_TRUE(NativeRegs.fz && NativeRegs.fc);

  // Green at its target, red above and blue below theirs: green stays while the others move.
  const uint16_t start = 0x0160 | 0x000C | 0x2000;
  g_ram[0x1C3A] = (uint8_t)start;
  g_ram[0x1C3B] = (uint8_t)(start >> 8);
  NativeRegs.X = 2;
  native_colour_step_toward(0x7C00, 0x6C00, 0x0400);
  native_colour_step_toward(0x03E0, 0x0160, 0x0020);
  native_colour_step_toward(0x001F, 0x0009, 0x0001);
  EXPECT_EQ(word(0x1C3A), 0x2400 | 0x0160 | 0x000B);

  // The table form: the word at $1C00 + X toward the word at the table + X.
  NativeRegs.X = 0x0A;
  g_ram[0x1C0A] = 0x1F;  // red 31
  native_write16(0x809B45 + 0x0A, 0x0003);
  native_colour_step_toward_table(0x001F, 0x9B45, 0x0001);
  EXPECT_EQ(word(0x1C0A), 0x001E);
}

TEST_F(NativeScreensTest, BonusIsTheDistanceTimesItsWholeTwoHundreds) {
  // The multiplication alone, entered with the caller's P pushed and the count in Y.
  for (auto [d, count, bonus] : {std::tuple{500, 2, 1000}, {150, 1, 150}}) {
    native_regs_reset();
    distance((uint16_t)d);
    NativeRegs.S = 0x1FF0;
    native_push8(0x81);
    native_push16(0x1234);
    native_push8(0x30);
    NativeRegs.Y = (uint16_t)count;
    native_scale_by_200s();
    EXPECT_EQ(word(0x0C), bonus) << d;
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_TRUE(NativeRegs.fm);
  }
  // Through the routine table, with 16-bit A on entry that comes back.
  for (auto [d, bonus] : {std::pair{199, 199}, {400, 800}, {1000, 5000}}) {
    distance((uint16_t)d);
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x81;
    native_sep(0x10);
    native_rep(0x20);
    ASSERT_EQ(native_dispatch(0x81CA20), 1);
    EXPECT_EQ(word(0x0C), bonus) << d;
    EXPECT_EQ(NativeRegs.S, 0x1FF3);
    EXPECT_FALSE(NativeRegs.fm);
  }
  distance(1000);
  EXPECT_EQ(bridge(bridge_81_CA20, 0), 200u);
  EXPECT_EQ(word(0x0C), 5000);
  EXPECT_EQ(g_cpu.S, 0x1FF3);
  EXPECT_EQ(g_cpu.M, 1);
}

}  // namespace
