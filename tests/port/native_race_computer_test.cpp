// The computer riders worked by hand: throttle toward the cruising speed, tilt toward the target
// angle, the four-cell look-ahead around ramps, the lane decision of slots 1-3 with its shortcut
// over a $0C cell, and the driving pass over slots 1-7. The course rows' layer-2 cells lie at
// $0B53 + 64 * lane (the riders' row tables).
#include "native_race_riders_fixture.h"

namespace {

// Lanes lie 64 bytes apart from kLayer2, so lane 2, column 13 is $0B53 + 128 + 13 = $0BE0.
constexpr uint16_t kLayer2 = 0x0B53;

// Extends the riders' fixture in three ways: a three-entry neighbour window table, a start with no
// bodies, and a recorder at $81:C75E, so each call there is logged with its slot instead of
// running.
struct NativeRaceComputer : NativeRaceRidersFixture {
  // Neighbour windows (offset, width) for Y = 0, 1, 2.
  void more_tables() override { image.put(0x80B88B, {0x10, 0x20, 0x00, 0x00, 0x30, 0x20}); }
  // The base set-up runs first, because the body list and the routine slot below change the
  // machine it prepares.
  void SetUp() override {
    NativeRaceRidersFixture::SetUp();
    start_with_bodies({});
    *native_routine_slot(0x81C75E) = rider_recorder<0x81C75E, 3>;
  }
  // Logs both lane-change routines instead of running them, so a test can read which one a
  // decision chose. Tests that skip this call let the lane changes run.
  void record_lane_changes() {
    *native_routine_slot(0x80AFE9) = rider_recorder<0x80AFE9, 2>;
    *native_routine_slot(0x80B01E) = rider_recorder<0x80B01E, 2>;
  }
  uint8_t& cell(uint8_t lane, uint8_t column) { return ram(kLayer2 + 64u * lane + column); }
  // Fills all six lanes of 64 columns, the 384 bytes $0B53-$0CD2, with one value.
  void clear_course(uint8_t v) {
    for (uint8_t lane = 0; lane < 6; lane++)
      for (uint8_t c = 0; c < 64; c++) cell(lane, c) = v;
  }
};

// Throttle at $80:B090 compares the 16-bit speed with the cruising speed and rewrites $017E. Tilt
// at $80:B0B6 compares the target angle at $0971 with the angle at $01E6.
TEST_F(NativeRaceComputer, ThrottleAndTilt) {
  const struct {
    uint16_t speed, target;
    uint8_t before, after;
  } throttle[] = {{0x01FF, 0x0200, 0x03, 0x83},  // below: B
                  {0x0200, 0x0200, 0xF3, 0x03},  // at it with whole speed 2: release
                  {0x0080, 0x0080, 0xF3, 0xF3},  // at it with whole speed 0: keep
                  {0x0090, 0x0080, 0xC1, 0xC1}};
  for (const auto& c : throttle) {
    speed(2, c.speed);
    // The cruising speed is split in two: its low byte goes to $022E and its high byte to $0236.
    at(0x022E, 2) = (uint8_t)c.target, at(0x0236, 2) = (uint8_t)(c.target >> 8);
    at(0x017E, 2) = c.before;
    run(0x80B090, 2);
    // Below the target only the top bit is added ($03 becomes $83). At the target with whole speed
    // 2 the top bits clear ($F3 becomes $03). Above it nothing changes.
    EXPECT_EQ(at(0x017E, 2), c.after) << std::hex << c.speed;
  }
  // $017E starts at $CF and only its low nibble is rewritten. Target 5 below angle 7 gives 1,
  // target 9 above it gives 2, and an equal target or a target of 0 gives 0.
  const struct {
    uint8_t target, angle, after;
  } tilt[] = {{0, 7, 0xC0}, {5, 7, 0xC1}, {9, 7, 0xC2}, {7, 7, 0xC0}};
  for (const auto& c : tilt) {
    at(0x0971, 5) = c.target, at(0x01E6, 5) = c.angle, at(0x017E, 5) = 0xCF;
    run(0x80B0B6, 5);
    EXPECT_EQ(at(0x017E, 5), c.after) << (int)c.target;
  }
  // The clear-cell test: carry clear for $1F only.
  for (uint8_t a : {0x1F, 0x20, 0x00}) {
    // Calling state set by hand: stack $1FF0, data bank $80, then SEP #$30 for 8-bit A and index
    // registers.
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0, NativeRegs.DB = 0x80, NativeRegs.A = a;
    native_sep(0x30);
    ASSERT_EQ(native_dispatch(0x80B051), 1);
    // Only $1F reads as clear; $20 and $00 leave the carry set.
    EXPECT_EQ(NativeRegs.fc, a != 0x1F) << (int)a;
  }
}

// Runs the look-ahead at $80:B0EA for slot 2. A ramp value in its four cells makes it return A = 1
// and move to the nearest clear lane, trying smaller lanes first, with lane 1 skipping lane 0. A
// raiser ($49) before the ramp ends the look-ahead with A = 0.
TEST_F(NativeRaceComputer, LookAheadSteersRoundRampsAndStopsAtRaisers) {
  record_lane_changes();
  struct Case {
    const char* what;
    uint8_t ahead[4], lane, course_state;
    std::vector<std::pair<uint8_t, uint8_t>> clear;  // lanes clear at column 13
    uint32_t change;                                 // 0: none
    uint8_t a, target;
  } cases[] = {
      {"ramp in the third cell, lane 1 clear", {0x1F, 0x1F, 0xC0, 0x1F}, 3, 0, {{1, 13}, {4, 13}}, 0x80AFE9, 1, 6},
      {"nearest smaller lane first", {0x1F, 0x1F, 0x71, 0x1F}, 4, 0, {{1, 13}, {3, 13}}, 0x80AFE9, 1, 6},
      {"only larger lanes clear", {0x1F, 0x1F, 0xC1, 0x1F}, 3, 0, {{5, 13}}, 0x80B01E, 1, 6},
      {"lane 1 never looks at lane 0", {0x1F, 0x1F, 0x73, 0x1F}, 1, 0, {{0, 13}, {3, 13}}, 0x80B01E, 1, 6},
      {"nothing clear: no change", {0x1F, 0x1F, 0x70, 0x1F}, 3, 0, {}, 0, 1, 6},
      {"a raiser stops the look-ahead", {0x1F, 0x49, 0xC0, 0x1F}, 3, 0, {{1, 13}}, 0, 0, 9},
      {"plain track", {0x1F, 0x1F, 0x1F, 0x1F}, 3, 0, {}, 0, 0, 6},
      {"plain track on a course element", {0x1F, 0x1F, 0x1F, 0x1F}, 3, 2, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Every cell is $22, so only the listed lanes read $1F at column 13, the column tested with
    // $0266 at 10.
    clear_course(0x22);
    g_rider_calls.clear();
    for (int i = 0; i < 4; i++) ram(0x0884 + 4 * 2 + i) = c.ahead[i];
    for (auto [lane, column] : c.clear) cell(lane, column) = 0x1F;
    at(0x08A4, 2) = c.lane, at(0x0266, 2) = 10, at(0x0176, 2) = c.course_state;
    // $0971 starts at $55. Plain track leaves 6, the value put in $08B4; course state 2 gives 0;
    // the raiser case leaves 9.
    at(0x08B4, 2) = 6, at(0x0971, 2) = 0x55;
    run(0x80B0EA, 2);
    EXPECT_EQ((uint8_t)NativeRegs.A, c.a) << c.what;
    EXPECT_EQ(at(0x0971, 2), c.target) << c.what;
    // Each case allows at most one call, and only to the expected routine.
    const size_t lower = calls_to(0x80AFE9).size(), higher = calls_to(0x80B01E).size();
    EXPECT_EQ(lower, c.change == 0x80AFE9 ? 1u : 0u) << c.what;
    EXPECT_EQ(higher, c.change == 0x80B01E ? 1u : 0u) << c.what;
  }
}

// The decision at $80:AF87 for slot 1 writes its step to $01AE: $01 toward the smaller lane, $FF
// toward the larger, 0 for no move. From lane 3, lane 2 is taken only over a $0C cell (in $021E)
// with $FF in lane 2.
TEST_F(NativeRaceComputer, LaneThreeReachesLaneTwoOnlyOverASixthCellWithFF) {
  struct Case {
    const char* what;
    uint8_t under, lane2, step;
  } cases[] = {
      {"shortcut over $0C with $FF in lane 2", 0x0C, 0xFF, 0x01},
      {"shortcut over $0C with $1F in lane 2", 0x0C, 0x1F, 0x00},
      {"whole routine with $1F in lane 2", 0x22, 0x1F, 0x00},
      {"whole routine with $FF in lane 2", 0x22, 0xFF, 0x00},
  };
  for (const Case& c : cases) {
    clear_course(0x22);
    // The whole lane is filled, so whichever column the routine reads shows the value.
    for (uint8_t col = 0; col < 64; col++) cell(2, col) = c.lane2;
    at(0x08A4, 1) = 3, at(0x0958, 1) = 2, at(0x0266, 1) = 20;
    at(0x019E, 1) = 1, at(0x0196, 1) = 0x90, at(0x021E, 1) = c.under, at(0x01AE, 1) = 0;
    run(0x80AF87, 1);
    EXPECT_EQ(at(0x01AE, 1), c.step) << c.what;
  }
  // From lane 2 toward lane 3 the same holds: only the shortcut with $FF in lane 3.
  clear_course(0x22);
  for (uint8_t col = 0; col < 64; col++) cell(3, col) = 0xFF;
  // The mirror case: from lane 2 with $0C under and $FF in lane 3, the step is $FF.
  at(0x08A4, 1) = 2, at(0x021E, 1) = 0x0C, at(0x01AE, 1) = 0;
  run(0x80AF87, 1);
  EXPECT_EQ(at(0x01AE, 1), 0xFF);
  // Lane 4 on open track tries lane 3 (lane 4 never tries lane 5 toward the larger side).
  clear_course(0x1F);
  at(0x08A4, 1) = 4, at(0x021E, 1) = 0x22, at(0x01AE, 1) = 0;
  run(0x80AF87, 1);
  EXPECT_EQ(at(0x01AE, 1), 0x01);
}

// Slot 6 is the rider ahead. With nobody ahead, a well-placed rider moves toward the smaller lane.
// With someone ahead, the random byte at $2C + x decides: even goes smaller, odd goes larger
// unless $0216 is $E6.
TEST_F(NativeRaceComputer, LaneDecisionAroundARiderAhead) {
  record_lane_changes();
  struct Case {
    const char* what;
    uint8_t x, page, screen_x, under, cell_a, random, ahead;
    uint32_t change;
  } cases[] = {
      {"slot 4 never decides", 4, 1, 0x90, 0x22, 0, 0, 0, 0},
      {"off the visible page", 2, 2, 0x90, 0x22, 0, 0, 0, 0},
      {"nobody ahead, middle of the screen", 2, 1, 0x90, 0x22, 0, 0, 0, 0x80AFE9},
      {"nobody ahead, too far left", 2, 1, 0x7F, 0x22, 0, 0, 0, 0},
      {"nobody ahead, too far right", 2, 1, 0xF0, 0x22, 0, 0, 0, 0},
      {"nobody ahead on a $1E cell", 2, 1, 0x90, 0x1E, 0, 0, 0, 0},
      {"ahead, even random byte", 2, 1, 0x90, 0x1F, 0, 0, 1, 0x80AFE9},
      {"ahead, odd random byte", 2, 1, 0x90, 0x1F, 0, 1, 1, 0x80B01E},
      {"ahead, odd random byte over $E6", 2, 1, 0x90, 0x1F, 0xE6, 1, 1, 0x80AFE9},
      {"ahead on a blocked cell", 2, 1, 0x90, 0x22, 0, 0, 1, 0},
      {"ahead but left of $80", 2, 1, 0x70, 0x1F, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // Wipes the first $2000 bytes so slot 6 and earlier cases leave nothing behind.
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    at(0x019E, c.x) = c.page, at(0x0196, c.x) = c.screen_x, at(0x021E, c.x) = c.under;
    at(0x0216, c.x) = c.cell_a, ram(0x2C + c.x) = c.random, at(0x0958, c.x) = 2;
    speed(c.x, 0x0200);
    at(0x017E, c.x) = 0xC0;
    ram(0x0F) = c.x;
    // Slot 6 shares the page and lane slot 2 and sits $18 pixels to the right, so $90 gives $A8.
    if (c.ahead) at(0x019E, 6) = 1, at(0x0958, 6) = 2, at(0x0196, 6) = (uint8_t)(c.screen_x + 0x18);
    run(0x80AF87, c.x);
    EXPECT_EQ(calls_to(0x80AFE9).size(), c.change == 0x80AFE9 ? 1u : 0u) << c.what;
    EXPECT_EQ(calls_to(0x80B01E).size(), c.change == 0x80B01E ? 1u : 0u) << c.what;
    // Whenever someone is ahead on the visible page the throttle byte is cleared, even where no
    // lane change follows.
    if (c.ahead && c.x < 4 && c.page == 1) EXPECT_EQ(at(0x017E, c.x), 0x00) << c.what << ": throttle released";
  }
}

// The pass at $80:AF3F covers slots 1-7 with the plan ($80:B0D0) and decision ($80:AF87) routines
// logged. Slots 1-4 are active, with slot 2 tumbling, slot 3 flying and slot 4 seeing a ramp, so
// each routine runs once and the decision runs for slot 1.
TEST_F(NativeRaceComputer, DrivingPassOverSlotsOneToSeven) {
  *native_routine_slot(0x80B0D0) = rider_recorder<0x80B0D0, 2>;
  *native_routine_slot(0x80AF87) = rider_recorder<0x80AF87, 2>;
  clear_course(0x1F);
  for (uint8_t x = 1; x < 8; x++) {
    at(0x01DE, x) = x <= 4 ? 1 : 0;
    for (int i = 0; i < 4; i++) ram(0x0884 + 4 * x + i) = 0x1F;
    at(0x08B4, x) = 6;
  }
  at(0x01CE, 2) = 0xFF;          // tumbling: skipped
  at(0x01EE, 3) = 2;             // flying: only the target angle
  at(0x0971, 3) = 0;
  ram(0x0884 + 4 * 4 + 1) = 0xC0;  // slot 4 sees a ramp: no plan, no decision
  at(0x08A4, 4) = 3;
  // A cruising speed high byte of 1 puts slot 1's zero speed below its target, which gives $80 in
  // $017E.
  at(0x0236, 1) = 1;
  ram(0x092A) = 1;
  run(0x80AF3F, 0);
  EXPECT_EQ(at(0x0971, 3), 6);
  ASSERT_EQ(calls_to(0x81C75E).size(), 1u);
  EXPECT_EQ(calls_to(0x81C75E)[0].x, 1);
  ASSERT_EQ(calls_to(0x80B0D0).size(), 1u);
  ASSERT_EQ(calls_to(0x80AF87).size(), 1u);
  EXPECT_EQ(calls_to(0x80AF87)[0].x, 1);
  EXPECT_EQ(at(0x017E, 1), 0x80) << "slot 1 below its cruising speed presses B";
  // At the race's end no lane decisions; without the decisions flag no target speeds either.
  g_rider_calls.clear();
  // Once $84 is set the plan still runs but the decision does not.
  ram(0x84) = 1;
  run(0x80AF3F, 0);
  EXPECT_EQ(calls_to(0x80B0D0).size(), 1u);
  EXPECT_TRUE(calls_to(0x80AF87).empty());
  g_rider_calls.clear();
  // With $092A clear the plan is skipped, while $81:C75E is still called once.
  ram(0x092A) = 0;
  run(0x80AF3F, 0);
  EXPECT_TRUE(calls_to(0x80B0D0).empty());
  EXPECT_EQ(calls_to(0x81C75E).size(), 1u);
}

// Each bridge must leave the same state as its routine run natively. Slots 1-7 get differing
// pages, lanes, speeds and angles so that mismatches show.
TEST_F(NativeRaceComputer, BridgesLeaveWhatTheNativeCallsLeave) {
  clear_course(0x1F);
  for (uint8_t x = 1; x < 8; x++) {
    at(0x01DE, x) = 1, at(0x019E, x) = 1, at(0x0196, x) = (uint8_t)(0x70 + 0x13 * x);
    at(0x08A4, x) = (uint8_t)(x % 6), at(0x0958, x) = (uint8_t)(x % 5), at(0x0266, x) = (uint8_t)(9 * x);
    speed(x, (uint16_t)(0x0100 + 0x40 * x));
    at(0x022E, x) = 0x80, at(0x0236, x) = 2, at(0x0971, x) = (uint8_t)x, at(0x01E6, x) = 4;
    // Slot x's ramp lies in cell x % 4: slot 5's in cell 1, slot 4's in cell 0.
    for (int i = 0; i < 4; i++) ram(0x0884 + 4 * x + i) = (uint8_t)(i == x % 4 ? 0xC0 : 0x1F);
  }
  ram(0x092A) = 1;
  *native_routine_slot(0x80B0D0) = rider_recorder<0x80B0D0, 2>;
  bridge_matches_native(bridge_80_AF3F, 0x80AF3F, 0);
  bridge_matches_native(bridge_80_AF87, 0x80AF87, 2);
  bridge_matches_native(bridge_80_B0B6, 0x80B0B6, 3);
  bridge_matches_native(bridge_80_B090, 0x80B090, 4);
  bridge_matches_native(bridge_80_B0A4, 0x80B0A4, 5);
  bridge_matches_native(bridge_80_B0AD, 0x80B0AD, 6);
  bridge_matches_native(bridge_80_B0EA, 0x80B0EA, 1);
  bridge_matches_native(bridge_80_AFE9, 0x80AFE9, 3);
  bridge_matches_native(bridge_80_B01E, 0x80B01E, 2);
  bridge_matches_native(bridge_80_B051, 0x80B051, 0);
}

}  // namespace
