// The race clock, the player's place, the lap record and the engine-sound feed through the
// routine table with the stack check on, and through their bridges.
#include <cmath>
#include <tuple>

#include "console/audio/apu.h"

#include "native_riders_fixture.h"

namespace {

// Puts the clock's lookup tables into the image, then swaps three routines in the table for
// recorders, so tests see their calls without running them.
struct NativeRaceClockTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    // Frames to the closest hundredth, the digit pairs of 0-99 (tens low, ones high) and the
    // closing minutes of the courses' time slots.
    std::vector<uint8_t> hundredths;
    // Frame f maps to round(f * 100 / 60); f = 59 gives 98.33, which rounds to 98, the hundredths
    // the first test expects.
    for (int f = 0; f < 60; f++) hundredths.push_back((uint8_t)std::lround(f * 100.0 / 60.0));
    image.put(0x80C470, hundredths);
    // Each word holds the tens in its low byte and the ones in its high byte; n = 59 gives $0905,
    // stored as 05 09.
    for (int n = 0; n < 100; n++) image.put16(0x80C4AC + 2 * n, (uint16_t)((n % 10) << 8 | n / 10));
    image.put(0x80C468, {0x0A, 0x0F, 0x15, 0x1A, 0x23, 0x28, 0x2E, 0x33});
    start();
    *native_routine_slot(0x80C58D) = rider_recorder<0x80C58D, 2>;
    *native_routine_slot(0x80B2DE) = rider_recorder<0x80B2DE, 2>;
    *native_routine_slot(0x80B2DA) = rider_recorder<0x80B2DA, 2>;
  }
  // Rider k's position is a little-endian word at $085E + 2k, so rider 0 sits at $085E-$085F and
  // rider 7 at $086C-$086D.
  void position(uint8_t k, uint16_t v) {
    ram(0x085E + 2 * k) = (uint8_t)v;
    ram(0x085F + 2 * k) = (uint8_t)(v >> 8);
  }
};

TEST_F(NativeRaceClockTest, ClockCarriesAndShowsHundredths) {
  ram(0x92) = 1;
  ram(0x1FFFF) = 0;
  ram(0x80) = 1;
  ram(0x81) = 59;
  ram(0x82) = 58;
  run(0x80C3E1, 0);
  // 59 frames show as 98 hundredths.
  EXPECT_EQ(ram(0x82), 59);
  // Minute 1, seconds 5 and 9, hundredths 9 and 8; slots 1 and 4 are not checked.
  const uint8_t want[7] = {1, 0, 5, 9, 0, 9, 8};
  for (int i = 0; i < 7; i++) {
    if (i == 1 || i == 4) continue;
    EXPECT_EQ(ram(0x09B3 + i), want[i]) << i;
    EXPECT_EQ(ram(0x09BB + i), want[i]) << i;
  }
  ASSERT_EQ(calls_to(0x80C58D).size(), 1u);
  EXPECT_EQ(ram(0x00) | ram(0x01) << 8, 0x1897);
  // The second tick takes frame 59 to 60, which wraps to 0 and carries into the seconds; 59
  // seconds wrap the same way, so 1:59 becomes 2:00.
  run(0x80C3E1, 0);
  EXPECT_EQ(ram(0x80), 2);
  EXPECT_EQ(ram(0x81), 0);
  EXPECT_EQ(ram(0x82), 0);
  EXPECT_EQ(ram(0x09B3), 2);
  EXPECT_EQ(ram(0x09B8) | ram(0x09B9), 0);
  EXPECT_EQ(ram(0x84), 0);

  // A stopped race keeps its clock.
  ram(0x92) = 0;
  run(0x80C3E1, 0);
  EXPECT_EQ(ram(0x82), 0);
}

TEST_F(NativeRaceClockTest, TimeLimitsEndTheRace) {
  struct Case {
    uint8_t receiver_minute;
    uint16_t receiver_frames;
    uint8_t race_minute, ends, late;
  };
  // Minute 11 at $7F:FFFF ends the race already at race minute 1, minute 9 only from race minute
  // 4, and minute 10 never ends it here but sets $CA once the frame word at $7F:FFFA reaches
  // $0708, one more than $0707.
  for (const Case& c : {Case{11, 0, 1, 1, 0}, Case{10, 0x0708, 1, 0, 1}, Case{10, 0x0707, 1, 0, 0},
                        Case{9, 0, 4, 1, 0}, Case{9, 0, 3, 0, 0}}) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x92) = 1;
    ram(0x1FFFF) = c.receiver_minute;
    ram(0x1FFFA) = (uint8_t)c.receiver_frames;
    ram(0x1FFFB) = (uint8_t)(c.receiver_frames >> 8);
    ram(0x80) = c.race_minute;
    ram(0x81) = 10;
    position(0, 0x1234);
    run(0x80C3E1, 0);
    // An ended race sets $84 to 2, clears rider 0's position and queues sound $2D.
    EXPECT_EQ(ram(0x84), c.ends ? 2 : 0) << (int)c.receiver_minute << " " << (int)c.race_minute;
    EXPECT_EQ(ram(0x085E) | ram(0x085F) << 8, c.ends ? 0 : 0x1234);
    EXPECT_EQ(sounds(), c.ends ? std::vector<uint8_t>{0x2D} : std::vector<uint8_t>{});
    EXPECT_EQ(ram(0xCA), c.late);
  }
}

TEST_F(NativeRaceClockTest, PlaceCountsTheRidersBehind) {
  ram(0x92) = 1;
  ram(0x086E) = 8;
  position(0, 0x0500);
  // Three riders are strictly behind $0500 ($0400, $04FF, $0000), so the place becomes 8 - 3 = 5;
  // the equal $0500 does not count, and $FFFF counts as ahead.
  const uint16_t others[7] = {0x0400, 0x0600, 0x04FF, 0x0500, 0xFFFF, 0x0000, 0x0700};
  for (int k = 0; k < 7; k++) position((uint8_t)(k + 1), others[k]);
  run(0x80CF32, 0);
  EXPECT_EQ(ram(0x086E), 5);
  // No kept place, a race over or one not running: untouched.
  for (auto [place, over, running] : {std::tuple{0, 0, 1}, {3, 2, 1}, {3, 0, 0}}) {
    ram(0x086E) = (uint8_t)place;
    ram(0x84) = (uint8_t)over;
    ram(0x92) = (uint8_t)running;
    run(0x80CF32, 0);
    EXPECT_EQ(ram(0x086E), place);
  }
}

TEST_F(NativeRaceClockTest, LapRecordKeepsOnlyAStrictlyBetterBest) {
  struct Case {
    uint8_t lap[3];
    bool better;
  };
  // The best is 0:40:10; only 0:40:09 and 0:39:59 beat it, while an equal time or 0:41:00 leaves
  // it.
  for (const Case& c : {Case{{0, 40, 10}, false}, Case{{0, 40, 9}, true}, Case{{0, 41, 0}, false},
                        Case{{0, 39, 59}, true}}) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x0928) = 3;
    ram(0x083A) = 0, ram(0x083B) = 40, ram(0x083C) = 10;
    ram(0x084C) = 0;
    for (int i = 0; i < 3; i++) ram(0x03AE + i) = c.lap[i];
    // X and Y enter as 5 and 6 and must come back unchanged.
    run(0x80C692, 5, 6, 3);
    EXPECT_EQ(NativeRegs.X, 5);
    EXPECT_EQ(NativeRegs.Y, 6);
    EXPECT_EQ(ram(0xCB), 0xFF);
    EXPECT_EQ(ram(0xCC), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ram(0x081C + i), c.lap[i]) << "lap 2's slot";
    EXPECT_EQ(ram(0x084C), c.better ? 2 : 0);
    EXPECT_EQ(ram(0x083C), c.better ? c.lap[2] : 10);
    EXPECT_EQ(ram(0x00) | ram(0x01) << 8, 0x18D7);
    // A new best is drawn with the lap-time row's attribute $24, a kept one with $20.
    EXPECT_EQ(calls_to(0x80B2DE).size(), c.better ? 1u : 0u);
    EXPECT_EQ(calls_to(0x80B2DA).size(), c.better ? 0u : 1u);
    if (c.better) EXPECT_EQ(ram(0x0F), 0x24);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ram(0x03AE + i), 0);
  }
  // A race that is over keeps the lap time shown.
  ram(0x84) = 2;
  ram(0x03AF) = 7;
  run(0x80C692, 0, 0, 3);
  EXPECT_EQ(ram(0x03AF), 7);
}

TEST_F(NativeRaceClockTest, EngineSoundFeedsTheClosestOpponent) {
  struct Case {
    int16_t d;
    uint8_t port1;
  };
  // An opponent $150 ahead gives $28 on port 1, one $150 behind gives $D8, its negation as a
  // signed byte.
  for (const Case& c : {Case{0x0150, 0x28}, Case{-0x0150, 0xD8}}) {
    memset(g_ram, 0, 0x2000);
    position(0, 0x4000);
    for (uint8_t k = 1; k < 8; k++) position(k, 0x6000);
    // Riders 3 and 5 tie for closest; port 3 carries rider 3's speed, so the lower-numbered one is
    // taken.
    position(3, (uint16_t)(0x4000 + c.d));
    position(5, (uint16_t)(0x4000 + c.d));
    ram(0x01BE + 3) = 0x48, ram(0x01C6 + 3) = 0x01;  // speed $0148: $29 after the shift
    ram(0x01BE + 5) = 0x80;
    // The camera starts $7F past the opponent, still close enough to feed port 3.
    ram(0x9C) = (uint8_t)(0x4000 + c.d + 0x7F), ram(0x9D) = (uint8_t)((0x4000 + c.d + 0x7F) >> 8);
    run(0x81A1C8, 0, 0, 3);
    EXPECT_EQ(con->apu->cpu_to_apu[1], c.port1);
    EXPECT_EQ(con->apu->cpu_to_apu[3], 0x29) << "rider 3's speed";
  }
  // The camera $80 away from the opponent silences port 3; a fade holds the feed.
  ram(0x9C) = (uint8_t)(0x3EB0 - 0x80), ram(0x9D) = (uint8_t)((0x3EB0 - 0x80) >> 8);
  run(0x81A1C8, 0, 0, 3);
  EXPECT_EQ(con->apu->cpu_to_apu[3], 0);
  // With $1923 set, moving rider 3 ahead still leaves port 1 at the earlier $D8.
  ram(0x1923) = 1;
  position(3, 0x4002);
  run(0x81A1C8, 0, 0, 3);
  EXPECT_EQ(con->apu->cpu_to_apu[1], 0xD8);
}

TEST_F(NativeRaceClockTest, BridgesRunTheRoutinesFromCpuState) {
  ram(0x92) = 1;
  ram(0x086E) = 8;
  position(0, 0x0500);
  for (uint8_t k = 1; k < 8; k++) position(k, 0x0600);
  position(2, 0x0100);
  // Only rider 2, at $0100, is behind rider 0, so the place drops from 8 to 7.
  EXPECT_EQ(bridge(bridge_80_CF32, 0), 90u);
  EXPECT_EQ(ram(0x086E), 7);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x92) = 0;
  // With $92 cleared, the clock's bridge gives 8 instead.
  EXPECT_EQ(bridge(bridge_80_C3E1, 0), 8u);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

}  // namespace
