// Game mode 9's handler ($80:D81B, the game's bytes) with the clock warning, the per-object call,
// the far-background scroll and the broadcast-end check (rebuilt from their steps) against the
// hand-written routines from one saved state; every other callee a logging stand-in on both sides
// (the cartridge's in the interpreter, the same log written by the routine's slot natively), so
// that the calls' order, return bytes, direct page and registers are compared with work RAM and
// the registers at the end. The calls of the handler's ways are also checked against its steps as
// listed by hand.
#include <string>
#include <utility>
#include <vector>

#include "logging_standin.h"
#include "rider_differential_fixture.h"

namespace {

void put16(uint32_t at, uint16_t v) {
  g_ram[at] = (uint8_t)v;
  g_ram[at + 1] = (uint8_t)(v >> 8);
}

constexpr std::pair<uint32_t, int> kCallees[] = {
    {0x808F15, 2}, {0x808F17, 2}, {0x80AB34, 2}, {0x80ABCD, 2}, {0x80BCF3, 2}, {0x80BF5C, 2}, {0x80C057, 2},
    {0x80C09F, 2}, {0x80C0B4, 2}, {0x80C391, 2}, {0x80CA98, 2}, {0x80D914, 2}, {0x80D97C, 2}, {0x80DA2A, 2},
    {0x80DA55, 2}, {0x80DA77, 2}, {0x80DBFC, 2}, {0x80DC70, 2}, {0x80F757, 2}, {0x80F78E, 2}, {0x80F931, 2},
    {0x80FBF5, 2}, {0x80F1D6, 3}, {0x80DF55, 3}, {0x82862C, 3}};
template <size_t... I>
void install_logging(std::index_sequence<I...>) {
  ((*native_routine_slot(kCallees[I].first) = kCallees[I].second == 3 ? logging_standin<kCallees[I].first, 3>
                                                                        : logging_standin<kCallees[I].first, 2>),
   ...);
}

// The calls in the log: the callee's address and its return bytes.
std::vector<std::pair<uint16_t, uint16_t>> logged_calls() {
  std::vector<std::pair<uint16_t, uint16_t>> v;
  const uint16_t end = (uint16_t)(g_ram[kLog] | g_ram[kLog + 1] << 8);
  for (uint16_t off = 0; off < end; off += 32) {
    const uint32_t e = kLog + 0x10 + off;
    v.push_back({(uint16_t)(g_ram[e] | g_ram[e + 1] << 8), (uint16_t)(g_ram[e + 4] | g_ram[e + 5] << 8)});
  }
  return v;
}

// The run's list at $80:D234 as the game holds it.
constexpr uint16_t kObjects[19] = {0xD97C, 0xC057, 0xF78E, 0xFBF5, 0xDBFC, 0xABCD, 0xC391, 0xF931, 0xCA98, 0xBCF3,
                                   0xDA2A, 0xDA0E, 0xDC70, 0xBF5C, 0xC0B4, 0xC09F, 0xDA77, 0xF757, 0xDA55};

struct HandlerCase {
  const char* what;
  uint16_t mode_timer;
  uint8_t minute;
  uint16_t frame_count;
  uint8_t run_paused, race_end;
  uint16_t camera_x, camera_mark;
  uint8_t camera_y;
};

// The handler's calls for a case, with their return bytes, listed by hand from its steps.
std::vector<std::pair<uint16_t, uint16_t>> expected_calls(const HandlerCase& c) {
  std::vector<std::pair<uint16_t, uint16_t>> v = {{0xF1D6, 0xD821}};
  if (c.minute == 0x1F || c.minute == 0x38) return v.push_back({0x8F17, 0x1234}), v;
  v.insert(v.end(), {{0xAB34, 0xD83F}, {0xD914, 0xD842}, {0xDF55, 0xD846}});
  if (c.mode_timer) {
    const uint16_t t = (uint16_t)(c.mode_timer - 1);
    if (t == 180 || t == 120 || t == 60) v.push_back({0x862C, 0xD8AD});
    if (t == 0) v.push_back({0x862C, 0xD893});
    return v;
  }
  if (c.run_paused) return v;
  if (c.race_end && !(c.race_end & 1)) return v.push_back({0x8F15, 0x1234}), v;
  // Each object's routine is entered by the jump of $80:D968 with the handler's return bytes for
  // it; the far-background scroll runs in place and logs nothing.
  for (uint16_t o : kObjects)
    if (o != 0xDA0E) v.push_back({o, 0xD8CC});
  return v;
}

constexpr HandlerCase kCases[] = {
    {"countdown 181: the first sign", 181, 0x10, 0, 0, 0, 0x0A00, 0, 0x00},
    {"countdown 180: no mark", 180, 0x10, 0, 0, 0, 0x09FF, 0, 0x81},
    {"countdown 121: the second sign", 121, 0x10, 0, 0, 0, 0x1234, 1, 0x10},
    {"countdown 61: the third sign", 61, 0x10, 0, 0, 0, 0, 0, 0x7F},
    {"countdown 2: no mark", 2, 0x10, 0, 0, 0, 0, 0, 0},
    {"countdown 1: GO", 1, 0x10, 0, 0, 0, 0x0A00, 0, 0xFF},
    {"run: the nineteen objects", 0, 0x10, 0, 0, 0, 0x0A02, 0, 0x20},
    {"run after the goal: the objects go on", 0, 0x10, 0, 0, 1, 0x0A02, 0, 0x20},
    {"run over: to the tally screen", 0, 0x10, 0, 0, 2, 0x0A02, 0, 0x20},
    {"run paused", 0, 0x10, 0, 1, 0, 0x0400, 0, 0x20},
    {"minute $37 at frame $0707: no warning", 0, 0x37, 0x0707, 0, 0, 0x0100, 0, 0x01},
    {"minute $37 at frame $0708: the warning", 0, 0x37, 0x0708, 0, 0, 0x0100, 0, 0x01},
    {"minute $1E at frame $0708: the warning", 90, 0x1E, 0x0708, 0, 0, 0x0100, 0, 0x01},
    {"minute $1F in the countdown: the slot is over", 181, 0x1F, 0, 0, 0, 0x0A00, 0, 0x05},
    {"minute $38 in the run: the slot is over", 0, 0x38, 0, 0, 2, 0x0A00, 0, 0x05},
};

struct NativeTimedRunDifferential : RiderDifferentialFixture {
  const char* cart() const override { return "timed_run_game"; }
  void install_standins() override { install_logging(std::make_index_sequence<std::size(kCallees)>{}); }

  void set_case(const HandlerCase& c) {
    memset(g_ram, 0, 0x20000);
    put16(0x88, c.mode_timer);
    g_ram[0x1FFFF] = c.minute;
    put16(0x1FFFA, c.frame_count);
    g_ram[0x54] = c.run_paused;
    g_ram[0x84] = c.race_end;
    put16(0x9C, c.camera_x);
    put16(0xB6, c.camera_mark);
    g_ram[0xA2] = c.camera_y;
    g_ram[0xA3] = 0x5A;
    g_ram[0xC3] = 2;
    g_ram[0x20] = 0xC3;              // pad 1's held buttons
    g_ram[0x0186] = 0x1F;            // the player's speed
    g_ram[0x0994] = 0xF0;            // the far background's fraction
    g_ram[0x93] = 0xFF, g_ram[0x91] = 0x00;
    g_ram[0x1958] = 1;
    for (int k = 0; k < 0x80; k++) g_ram[0x16C0 + k] = (uint8_t)(0x40 + k);  // OAM entries 48-79
    g_ram[0x00] = 0x11, g_ram[0x01] = 0x22, g_ram[0x0F] = 0x66;
  }
};

TEST_F(NativeTimedRunDifferential, HandlerAgainstTheGamesBytesForEachWay) {
  for (const HandlerCase& c : kCases) {
    set_case(c);
    compare(0x80D81B, [] { native_80_D81B(); }, 0x3C, 0x05, 0x9A, c.what);
    SCOPED_TRACE(c.what);
    // The game's run (the compare leaves the native one in WRAM, equal to it) against the steps.
    const auto want = expected_calls(c);
    const auto got = logged_calls();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
      EXPECT_EQ(got[k].first, want[k].first) << k;
      if (want[k].second != 0x1234) EXPECT_EQ(got[k].second, want[k].second) << std::hex << want[k].first;
    }
    // The mode change takes the handler's own return bytes: the caller's $1234.
    if (want.back().second == 0x1234) EXPECT_EQ(got.back().second, 0x1234);
  }
}

// Each of the nineteen objects through the per-object call: the list's routine entered by the
// jump with X = 0 and Y = twice the index; the far-background scroll runs in both.
TEST_F(NativeTimedRunDifferential, PerObjectCallReachesEachRoutineOfTheList) {
  for (uint8_t k = 0; k < 19; k++) {
    memset(g_ram, 0, 0x20000);
    g_ram[0x85] = k;
    g_ram[0x0186] = 0x35;
    g_ram[0x0994] = 0xE0;
    compare(0x80D968, [] { native_80_D968(); }, 0x77, 0x66, 0x55, "object " + std::to_string(k));
    const auto got = logged_calls();
    if (kObjects[k] == 0xDA0E) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(g_ram[0x0994], 0x31);  // $E0 + $50 + bit 4 of $35
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, kObjects[k]);
    EXPECT_EQ(got[0].second, 0x1234);
  }
}

// The far background: the speed's low nibble as sixteenths and its bit 4 as 1/256; the whole part
// takes the fraction's carry and its own wrap flips the page bit.
TEST_F(NativeTimedRunDifferential, FarBackgroundScrollForSpeedsAndWraps) {
  struct Step {
    uint8_t speed, frac, low, page, frac_after, low_after, page_after;
  };
  constexpr Step kSteps[] = {
      {0x1F, 0x00, 0x10, 0, 0xF1, 0x10, 0},  // $0F x 16 + 1 for bit 4
      {0xE0, 0x80, 0x10, 1, 0x80, 0x10, 1},  // bits 5-7 do nothing
      {0x10, 0xFF, 0x10, 0, 0x00, 0x11, 0},  // bit 4 alone carries the fraction over
      {0x08, 0x90, 0xFF, 0, 0x10, 0x00, 1},  // the whole part wraps: the page flips
      {0x08, 0x90, 0xFF, 1, 0x10, 0x00, 0},
      {0x00, 0x42, 0x07, 1, 0x42, 0x07, 1},
  };
  for (const Step& s : kSteps) {
    memset(g_ram, 0, 0x20000);
    g_ram[0x0186] = s.speed, g_ram[0x0994] = s.frac, g_ram[0x93] = s.low, g_ram[0x91] = s.page;
    compare(0x80DA0E, [] { native_80_DA0E(); }, 0x00, 0x00, 0x00, "speed " + std::to_string(s.speed));
    EXPECT_EQ(g_ram[0x0994], s.frac_after);
    EXPECT_EQ(g_ram[0x93], s.low_after);
    EXPECT_EQ(g_ram[0x91], s.page_after);
  }
}

}  // namespace
