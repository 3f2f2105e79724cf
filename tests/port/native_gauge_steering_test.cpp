// The player's gauge and penalty, the control step, the lane steering, the take-off values and
// the gauge-reset course cell through the routine table with the stack check on, and through
// their bridges.
#include "native_riders_fixture.h"

namespace {

// Writes the fixture's byte tables into the image and boots with them, then assigns two routine
// slots, so every test here runs the game's own take-off routine and the recorder standing at
// 0x819436.
struct NativeGaugeTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    image.put(0x80BB1B, {8, 32, 17, 17});
    image.put(0x80BB17, {0x3F, 0x0F, 0x07, 0x07});
    image.put(0x80CE17, {0xFF, 0xFF, 0xFF, 0xFF, 0xB3, 0xB4, 0xB5, 0xB6});
    image.put(0x80F6AB, {0x0E, 0x1A, 0x26, 0x32, 0x0E, 0x1A, 0x26, 0x32});
    image.put(0x80BACF, {0x39, 1, 1, 1, 1, 1, 1, 1});
    image.put(0x80FAB0, {1, 0, 1, 1, 0, 1});
    image.put(0x80FAA9, {0x0F, 0x28, 0x28, 0x29, 0x29, 0x10});
    image.put(0x80FA39, {1, 1, 2, 3, 3, 4});
    // start() follows the image writes, so it boots with these tables in place; the slot
    // assignments after it hold for the whole test.
    start();
    // The real take-off values: the game's own routine.
    *native_routine_slot(0x80C131) = native_80_C131_body;
    *native_routine_slot(0x819436) = rider_recorder<0x819436, 3>;
  }
  // The gauge step once a frame until pred holds; gives the frames run.
  template <class Pred>
  int gauge_until(Pred pred, int limit = 2000) {
    // Counts the frames run; the 2000 limit ends the loop if pred never holds, and then n equals
    // the limit and the test's own check reports the miss.
    int n = 0;
    while (!pred() && n < limit) {
      run(0x80CD34, 0);
      n++;
    }
    return n;
  }
};

// Gauge 0x0990 climbs under throttle bit 6 until the penalty flag 0x0940 is set; the warning sound
// 0x2C must start exactly once.
TEST_F(NativeGaugeTest, ThrottleBit6FillsTheGaugeToThePenaltyWithOneWarning) {
  ram(0x92) = 1;
  ram(0x017E) = 0x40;
  std::vector<int> warn_at;
  int frames = 0;
  // Capped at 2000 frames, so a penalty that never comes fails the frame count instead of hanging.
  while (ram(0x0940) == 0 && frames < 2000) {
    const size_t before = sounds().size();
    run(0x80CD34, 0);
    frames++;
    // Records the gauge on each frame whose first new sound is 0x2C.
    if (sounds().size() > before && sounds()[before] == 0x2C) warn_at.push_back(ram(0x0990));
  }
  // $0F a frame into the fraction: one step every 256/15 frames, 32 steps.
  EXPECT_EQ(frames, (32 * 256 + 14) / 15);
  EXPECT_EQ(ram(0x0990), 32);
  EXPECT_EQ(ram(0x60), 32);
  EXPECT_EQ(ram(0x0940), 32);
  EXPECT_EQ(warn_at, std::vector<int>{26});
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x2C, 0x2E, 0x3E}));
  // 0xAA keeps the warning sound's number while the gauge is full.
  EXPECT_EQ(ram(0xAA), 0x2C);
  // Held back, the gauge stays and blinks through DP $01.
  ram(0x60) = 31;
  run(0x80CD34, 0);
  EXPECT_EQ(ram(0x0990), 32);
  // With 0x60 at 31 DP $01 is $FF; at 30 it becomes 1, so the blink follows 0x60 from frame to
  // frame.
  EXPECT_EQ(ram(0x01), 0xFF);
  ram(0x60) = 30;
  run(0x80CD34, 0);
  EXPECT_EQ(ram(0x01), 1);
  // Another button index stops the warning.
  ram(0x0940) = 0;
  ram(0x0990) = 27;
  ram(0x017E) = 0x80;
  // Clearing the recorded calls also empties sounds(), so only this frame's 0x2D is seen.
  g_rider_calls.clear();
  run(0x80CD34, 0);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x2D});
  EXPECT_EQ(ram(0xAA), 0);
}

TEST_F(NativeGaugeTest, GaugeMovesTowardTheTargetOfItsButtonIndex) {
  struct Case {
    uint8_t start, buttons, running, target;
  };
  // No button: toward 8; before the race any throttle bit is index 2 (17).
  for (const Case& c : {Case{0, 0, 1, 8}, Case{20, 0, 1, 8}, Case{0, 0x40, 0, 17}, Case{0, 0xC0, 1, 17}}) {
    // Each case starts from cleared RAM, so no fraction or penalty from the last case carries
    // over.
    memset(g_ram, 0, 0x2000);
    ram(0x92) = c.running;
    ram(0x017E) = c.buttons;
    ram(0x0990) = c.start;
    gauge_until([&] { return ram(0x0990) == c.target; });
    EXPECT_EQ(ram(0x0990), c.target);
    // 100 more frames prove the gauge stays put once it reaches the target.
    for (int i = 0; i < 100; i++) run(0x80CD34, 0);
    EXPECT_EQ(ram(0x0990), c.target) << "held at the target";
  }
  // The rates: +$3F in the fraction on the way up, -11 on the way down.
  memset(g_ram, 0, 0x2000);
  ram(0x92) = 1;
  ram(0x0990) = 3;
  run(0x80CD34, 0);
  // From 3 toward 8 a single frame adds 0x3F to the fraction at 0x098F.
  EXPECT_EQ(ram(0x098F), 0x3F);
  ram(0x0990) = 12;
  ram(0x098F) = 5;
  run(0x80CD34, 0);
  // From 12 toward 8: 5 - 11 wraps to 0xFA, and the borrow takes the gauge from 12 to 11.
  EXPECT_EQ(ram(0x098F), (uint8_t)(5 - 11));
  EXPECT_EQ(ram(0x0990), 11);
}

// With 0x84 set, gauge 0x10 puts the four sprite entries at x 0x68, 0x70, 0x78 and 0x80.
TEST_F(NativeGaugeTest, GaugeSpritesFollowTheGaugeOrTheSpecialState) {
  ram(0x84) = 1;
  ram(0x0990) = 0x10;
  run(0x80CD34, 0);
  // x0 = $68: entries $17FC, $17F8, $17F4, $17F0 at $68, $70, $78, $80.
  const uint16_t entries[4] = {0x17FC, 0x17F8, 0x17F4, 0x17F0};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(ram(entries[k]), 0x68 + 8 * k);
    EXPECT_EQ(ram(entries[k] + 1), 0xC7);
    EXPECT_EQ(ram(entries[k] + 2), 0xFF);
    EXPECT_EQ(ram(entries[k] + 3), 0x2F);
  }
  ram(0x0990) = 0;
  run(0x80CD34, 0);
  // At gauge 0 the second byte is 0xF0, not 0xC7, for the entries whose x falls left of 0x70.
  EXPECT_EQ(ram(0x17FC + 1), 0xF0) << "$58 + 8 is left of $70";
  EXPECT_EQ(ram(0x17F8 + 1), 0xF0);
  EXPECT_EQ(ram(0x17F4 + 1), 0xC7);
  ram(0x84) = 0;
  // With 0x84 clear and 0x0CE0 set, the entries move to x 0x78 onward, and their third bytes match
  // those the fixture put at 0x80CE1B.
  ram(0x0CE0) = 1;
  run(0x80CD34, 0);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(ram(entries[k]), 0x78 + 8 * k);
    EXPECT_EQ(ram(entries[k] + 2), 0xB3 + k);
  }
  // That state leaves the gauge itself at 0.
  EXPECT_EQ(ram(0x0990), 0);
}

TEST_F(NativeGaugeTest, PenaltyPushesThePlayerAsideAndEndsAtEight) {
  // With 0x60 at 8 the penalty ends: flag cleared, sound 0x2D, and 5 written to the gauge, 0x08CC
  // and 0x01D6.
  ram(0x60) = 8;
  ram(0x0940) = 1;
  run(0x80C19B, 0);
  EXPECT_EQ(ram(0x0940), 0);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x2D});
  EXPECT_EQ(ram(0x0990), 5);
  EXPECT_EQ(ram(0x08CC), 5);
  EXPECT_EQ(ram(0x01D6), 5);

  memset(g_ram, 0, 0x2000);
  // At 9 the player is pushed aside: 0x01BE is cleared and the step 0x01AE becomes 1.
  ram(0x60) = 9;
  ram(0x01BE) = 0x77;
  ram(0x01F6) = 0x20;
  ram(0x63) = 0x10;
  run(0x80C19B, 0);
  EXPECT_EQ(ram(0x01BE), 0);
  EXPECT_EQ(ram(0x01AE), 1);
  EXPECT_EQ(calls_to(0x819436).size(), 1u) << "the periodic step runs";
  // At depth 0x39 the step is 0 instead.
  ram(0x01F6) = 0x39;
  run(0x80C19B, 0);
  EXPECT_EQ(ram(0x01AE), 0);
  ram(0x0176) = 3;
  run(0x80C19B, 0);
  EXPECT_EQ(ram(0x01BE), 0xC0);
  // Below 8 and with nothing running: nothing.
  ram(0x60) = 5;
  ram(0x01BE) = 1;
  run(0x80C19B, 0);
  EXPECT_EQ(ram(0x01BE), 1);

  // 0x5E is cleared when either 0x84 or 0x60 is nonzero and stays 9 only when both are zero.
  for (auto [over, timer, cleared] : {std::tuple{0, 0, 0}, {1, 0, 1}, {0, 3, 1}}) {
    ram(0x5E) = 9, ram(0x84) = (uint8_t)over, ram(0x60) = (uint8_t)timer;
    run(0x80FE3A, 0);
    EXPECT_EQ(ram(0x5E), cleared ? 0 : 9);
  }
}

TEST_F(NativeGaugeTest, ControlStepBeforeTheStartOnlySetsTheFirstThrottle) {
  ram(0x017E) = 0x80;
  ram(0x54) = 1;
  // While 0x54 is set, 0x092D is left at 0; once 0x54 is clear it becomes 1, and 0x80AE33 is never
  // called.
  run(0x80ABC7, 0);
  EXPECT_EQ(ram(0x092D), 0);
  ram(0x54) = 0;
  run(0x80ABC7, 0);
  EXPECT_EQ(ram(0x092D), 1);
  EXPECT_TRUE(calls_to(0x80AE33).empty());
}

TEST_F(NativeGaugeTest, LaneSteeringStopsOnLinesAndReversesAtTheEdges) {
  struct Case {
    uint8_t x, depth, step, recovery, held, depth_after, step_after;
  };
  // For example, rider 3 at depth 0x0D with step 1 moves to 0x0E and stops with step 0, while at
  // 0x39 the step reverses to 0xFF and the depth stays.
  for (const Case& c : {Case{3, 0x39, 1, 0, 0, 0x39, 0xFF}, Case{3, 0x0D, 1, 0, 0, 0x0E, 0},
                        Case{0, 0x07, 0xFF, 0, 1, 0x07, 1}, Case{4, 0x07, 0xFF, 0, 1, 0x07, 0xFF},
                        Case{4, 0x05, 0xFF, 1, 0, 0x01, 0xFF}, Case{4, 0x20, 1, 0, 0, 0x21, 1}}) {
    memset(g_ram, 0, 0x2000);
    ram(0x01F6 + c.x) = c.depth;
    ram(0x01AE + c.x) = c.step;
    ram(0x01D6 + c.x) = c.recovery;
    ram(0x0940 + c.x) = c.held;
    // Every other rider sits at depth 0x1A, so only the case's rider changes.
    for (int x = 0; x < 8; x++)
      if (x != c.x) ram(0x01F6 + x) = 0x1A;
    run(0x80FC5F, 0);
    EXPECT_EQ(ram(0x01F6 + c.x), c.depth_after) << (int)c.x << " " << (int)c.depth;
    EXPECT_EQ(ram(0x01AE + c.x), c.step_after) << (int)c.x << " " << (int)c.depth;
  }
  // A lane target holds the rider's step until it is reached.
  memset(g_ram, 0, 0x2000);
  // From 0x24 toward target 0x26: the first run keeps flag 0x199E set, and the second reaches the
  // target and clears both the flag and the step.
  ram(0x01F6 + 2) = 0x24, ram(0x01AE + 2) = 1, ram(0x199E + 2) = 1, ram(0x19A6 + 2) = 0x26;
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x199E + 2), 1);
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x199E + 2), 0);
  EXPECT_EQ(ram(0x01AE + 2), 0);
  // Movement state 1 above the line $20 takes off (script 0).
  memset(g_ram, 0, 0x2000);
  // Depth 0x10 with movement state 1 changes that state to 3, clears 0x01FE + 5, and calls
  // 0x80C0E3 once with X = 5.
  ram(0x01F6 + 5) = 0x10, ram(0x020E + 5) = 1, ram(0x01FE + 5) = 6;
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x020E + 5), 3);
  EXPECT_EQ(ram(0x01FE + 5), 0);
  ASSERT_EQ(calls_to(0x80C0E3).size(), 1u);
  EXPECT_EQ(calls_to(0x80C0E3)[0].x, 5);
}

TEST_F(NativeGaugeTest, PlayersDirectionInputSetsTheStep) {
  ram(0x92) = 1;
  ram(0x01F6) = 0x20;
  ram(0x017E) = 0x04;
  // Bit 0x04 in both 0x017E and 0x21 sets step 0xFF with sound 0x22; bit 0x08 with 0x21 clear sets
  // step 1 with no new sound.
  ram(0x21) = 0x04;
  ram(0x63) = 1;
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x01AE), 0xFF);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x22});
  ram(0x017E) = 0x08;
  ram(0x21) = 0;
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x01AE), 1);
  EXPECT_EQ(sounds().size(), 1u) << "held, not on a fourth frame";
  // In the air only at bounce marker 2, which becomes 3.
  ram(0x01EE) = 1;
  ram(0x017E) = 0x04;
  run(0x80FC5F, 0);
  // In the air with marker 0, the input leaves the step as it was.
  EXPECT_EQ(ram(0x01AE), 1);
  ram(0x08F4) = 2;
  run(0x80FC5F, 0);
  EXPECT_EQ(ram(0x01AE), 0xFF);
  EXPECT_EQ(ram(0x08F4), 3);
}

TEST_F(NativeGaugeTest, TakeOffValuesAndCourseCells) {
  ram(0x01BE + 2) = 0x60, ram(0x01C6 + 2) = 0x01, ram(0x08F4 + 2) = 2;
  run(0x80C131, 2);
  EXPECT_EQ(ram(0x01EE + 2), 2);
  EXPECT_EQ(ram(0x08E4 + 2), 0x0F);
  // 0x01C6:0x01BE is 0x0160; (0x0160 + 0xAF) >> 1 = 0x020F >> 1 = 0x0107.
  EXPECT_EQ(ram(0x08D4 + 2) | ram(0x08DC + 2) << 8, (0x0160 + 0xAF) >> 1);
  EXPECT_TRUE(sounds().empty());
  // For rider 0 with 0x09C7 set, the value is 0xAF itself, 0x09C7 is cleared, and sound 0x20
  // plays.
  ram(0x09C7) = 4;
  run(0x80C131, 0);
  EXPECT_EQ(ram(0x08D4) | ram(0x08DC) << 8, 0xAF);
  EXPECT_EQ(ram(0x09C7), 0);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x20});

  // The take-off cell for rider 3 writes the four values checked below.
  run(0x80FB9A, 3);
  EXPECT_EQ(ram(0x0206 + 3), 2);
  EXPECT_EQ(ram(0x0246 + 3), 1);
  EXPECT_EQ(ram(0x01FE + 3), 0x30);
  EXPECT_EQ(ram(0x026E + 3), 0x30);

  g_rider_calls.clear();
  ram(0x0990) = 20;
  // Rider 1 leaves the gauge alone; rider 0 gets gauge 8, 0x1979 = 0x30, 0xAA cleared, and sounds
  // 0x30 then 0x2D.
  run(0x80FB25, 1);
  EXPECT_EQ(ram(0x0990), 20) << "only the player";
  ram(0x01EE) = 0;
  ram(0xAA) = 0x2C;
  run(0x80FB25, 0);
  EXPECT_EQ(ram(0x0990), 8);
  EXPECT_EQ(ram(0x1979), 0x30);
  EXPECT_EQ(ram(0xAA), 0);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x30, 0x2D}));
  ram(0x0990) = 20;
  run(0x80FB25, 0);
  EXPECT_EQ(ram(0x0990), 8);
  // The second reset again writes 8 but adds no sound.
  EXPECT_EQ(sounds().size(), 2u);
}

TEST_F(NativeGaugeTest, ItemCellTakesTheItemOffTheGridAndTheCourseBuffer) {
  // Lane 2's row at $0A53 (the fixture's lane pointers), column 5: layer 2 at $0A53 + 5 + $0180.
  ram(0x08A4) = 2;
  ram(0x0266) = 5;
  ram(0x0BD8) = 0x15;
  ram(0xAE) = 0x10, ram(0xAF) = 0;
  // The two words at $7F:6010 and $7F:600E are set equal.
  ram(0x14000 + 0x2010) = 0x05, ram(0x14000 + 0x2011) = 0x01;  // $7F:6010
  ram(0x14000 + 0x200E) = 0x05, ram(0x14000 + 0x200F) = 0x01;  // $7F:600E, equal
  ram(0x0990) = 20;
  run(0x80FA40, 0);
  // Taking the item lowers 0x0BD8 from 0x15 to 0x12 and leaves the X flag set.
  EXPECT_EQ(ram(0x0BD8), 0x12);
  EXPECT_EQ(ram(0x14105), 0x28) << "$7F:4000 + $0105 takes lane 2's code";
  EXPECT_EQ(ram(0xB7), 2);
  EXPECT_EQ(ram(0x1979), 1);
  EXPECT_EQ(ram(0x0990), 8) << "then the gauge reset";
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x32});
  EXPECT_EQ(NativeRegs.fx, 1);

  // A lane without items only runs the gauge reset.
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  // Lane 1 runs only the reset path, giving the same 0x30 and 0x2D sounds.
  ram(0x08A4) = 1;
  run(0x80FA40, 0);
  EXPECT_EQ(ram(0x1979), 0x30);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x30, 0x2D}));
}

TEST_F(NativeGaugeTest, BridgesRunTheRoutinesFromCpuState) {
  ram(0x84) = 1;
  ram(0x0990) = 0x10;
  // The bridge runs the sprite routine from g_cpu and must give exactly 242; S ends at 0x1FF2.
  EXPECT_EQ(bridge(bridge_80_F32D, 0), 242u);
  EXPECT_EQ(ram(0x17FC), 0x68);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x60) = 4;
  ram(0x5E) = 1;
  EXPECT_EQ(bridge(bridge_80_FE3A, 0), 30u);
  EXPECT_EQ(ram(0x5E), 0);
}

}  // namespace
