// The distance run's per-object call ($80:EBBC) against 65816 code for it at the game's address,
// both from one saved state, every routine of the run's list a logging stand-in on both sides:
// work RAM (with the log of the call), A X Y S D DB and the flags must end the same.
#include <string>
#include <utility>

#include "logging_standin.h"
#include "rider_differential_fixture.h"

namespace {

constexpr uint16_t kObjectList[20] = {0xEBD0, 0xC057, 0xF78E, 0xFBF5, 0xEEBB, 0xABCD, 0xC391,
                                      0xF931, 0xCA98, 0xBCF3, 0xECF4, 0xECD8, 0xEF37, 0xBF5C,
                                      0xC0B4, 0xC09F, 0xED1D, 0xF757, 0xF02D, 0xF097};

template <size_t... I>
void install_list_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(0x800000u | kObjectList[I]) = logging_standin<kObjectList[I], 2>), ...);
}

struct NativeScreensDistanceRunDifferentialTest : RiderDifferentialFixture {
  const char* cart() const override { return "distance_run_game"; }
  void install_standins() override { install_list_standins(std::make_index_sequence<20>{}); }
};

// Every object of the list, from registers and a direct page that differ from case to case: the
// routine is entered with X = 0 and Y = twice the index plus one, and its RTS returns to the
// per-object call's caller.
TEST_F(NativeScreensDistanceRunDifferentialTest, PerObjectCallRunsEachRoutineOfTheList) {
  for (uint8_t k = 0; k < 20; k++) {
    for (const auto& [a, x, y] : {std::tuple<uint8_t, uint8_t, uint8_t>{0x00, 0x00, 0x00}, {0xC3, 0x17, 0xFE}}) {
      const std::string what = "object " + std::to_string(k) + " A " + std::to_string(a);
      for (uint32_t i = 0; i < 0x1F00; i++) g_ram[i] = (uint8_t)(i * 5 + (i >> 8) * 11 + k);
      memset(g_ram + kLog, 0, 0x800);
      g_ram[0x85] = k;
      compare(0x80EBBC, [] { native_80_EBBC(); }, a, x, y, what);
      SCOPED_TRACE(what);
      const std::vector<LoggedCall> calls = logged(std::vector<uint8_t>(g_ram, g_ram + 0x20000));
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].routine, kObjectList[k]);
      EXPECT_EQ(calls[0].ret, 0x1234);
      EXPECT_EQ(calls[0].x, 0);
      EXPECT_EQ(NativeRegs.Y, 2 * k + 1);
      EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, kObjectList[k]);
    }
  }
}

}  // namespace
