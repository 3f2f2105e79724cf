// The distance run's result sequence on the distance_results_game cartridge (its pieces of bank
// $81 rebuilt at the game's addresses, every outside callee a logging stand-in), with the same
// stand-ins written natively into the routine slots: a case runs the cartridge's code in the
// interpreter against the routine table, and the routine's bridge against both; the calls'
// order, return bytes, registers and direct-page arguments are compared with work RAM.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "logging_standin.h"
#include "race_course_fixture.h"

namespace distance_results {

inline uint16_t w16(const uint8_t* m, uint32_t at) { return (uint16_t)(m[at] | m[at + 1] << 8); }
inline void put16(uint32_t at, uint16_t v) {
  g_ram[at] = (uint8_t)v;
  g_ram[at + 1] = (uint8_t)(v >> 8);
}

// One logged call, as a test reads it back.
struct Call {
  uint16_t routine;
  uint16_t ret;  // the two return bytes above S
  uint16_t a, x;
  uint16_t dp00, dp02;
  uint8_t dp04, dp0f;
  uint16_t dp10;
};
inline std::vector<Call> calls(const std::vector<uint8_t>& wram) {
  std::vector<Call> out;
  const int n = w16(wram.data(), kLog) / 32;
  for (int i = 0; i < n; i++) {
    const uint8_t* e = wram.data() + kLog + 0x10 + 32 * i;
    out.push_back({w16(e, 0), w16(e, 4), w16(e, 0x14), w16(e, 0x10), w16(e, 7), w16(e, 9), e[11], e[0x0D],
                   w16(e, 0x0E)});
  }
  return out;
}

// Work-RAM addresses of the sequence.
inline constexpr uint32_t kModeTimer = 0x88, kModeTimerB = 0x8A, kResultTimer = 0x8C, kResultStep = 0xCD;
inline constexpr uint32_t kBlinkIndex = 0xCE, kBlinkTimer = 0xCF, kRecordFlags = 0xD6;
inline constexpr uint32_t kCurrent = 0x1569, kBest = 0x1567, kBestTotal = 0x156D, kRider = 0x156B;
inline constexpr uint32_t kTotalShown = 0x1995, kSkipped = 0x1999, kRiderFrame0 = 0x1961;

struct Fixture : RaceCourseFixture {
  ScopedEnvSwitch check_stack{"VORTLE_NATIVE_CHECK", "1"};
  const char* cart() const override { return "distance_results_game"; }
  // The poses of step 1 and the grade bonuses (grade 2's is 10).
  void put_tables() override {
    image.put(0x80E92F, {0x11, 0x12, 0x13, 0x14});
    image.put(0x80F155, {0x05, 0x07, 0x0A, 0x14, 0x28, 0x50});
  }
  // The cartridge's stand-ins, and the callees the hand-worked cases keep out of the way.
  void install_standins() override {
    *native_routine_slot(0x82862C) = logging_standin<0x862C, 3>;
    *native_routine_slot(0x81C8E1) = logging_standin<0xC8E1, 3>;
    *native_routine_slot(0x80B431) = logging_standin<0xB431, 3>;
    *native_routine_slot(0x81C883) = logging_standin<0xC883, 3>;
    *native_routine_slot(0x80E938) = logging_standin<0xE938, 3>;
    *native_routine_slot(0x80E994) = logging_standin<0xE994, 3>;
    *native_routine_slot(0x80CA98) = logging_standin<0xCA98, 2>;
    *native_routine_slot(0x80CA89) = logging_standin<0xCA89, 3>;
    *native_routine_slot(0x80B2DE) = logging_standin<0xB2DE, 2>;
    *native_routine_slot(0x80E956) = logging_standin<0xE956, 2>;
    *native_routine_slot(0x80E9B2) = logging_standin<0xE9B2, 2>;
  }
  // Work RAM cleared, the log emptied, a distance, best values and grade.
  void state(uint16_t distance, uint16_t best, uint16_t best_total, uint8_t grade) {
    memset(g_ram, 0, 0x20000);
    put16(kCurrent, distance);
    put16(kBest, best);
    put16(kBestTotal, best_total);
    g_ram[kRider] = grade;
  }
  void clear_log() { memset(g_ram + kLog, 0, 0x800); }
  // One frame of a step routine (RTS, or RTL with pull 3) through the routine table against its
  // bridge; the native end stays in WRAM. Gives the calls it made.
  std::vector<Call> step(uint32_t entry, const std::string& what, int pulled = 2) {
    pull = pulled;
    clear_log();
    const End n = check_native(entry, 0, 0, 0, what);
    return calls(n.wram);
  }
};

}  // namespace distance_results
