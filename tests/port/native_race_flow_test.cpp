// A race's flow through the routine table with the stack check on: the recovery's lane move, the
// column advance and its bank-$81 copy, the second run's positions, the computer riders' target
// speeds with the port's pace, the pace grading, the clock carry, the bonus pop-up and the race
// end; and through their bridges.
#include "native_riders_fixture.h"
#include "port/game_hooks.h"
#include "port/race_options.h"
#include "port/settings.h"

namespace {

struct Block {
  uint16_t vram, src;
  uint8_t bank, attr;
  std::vector<uint8_t> bytes;  // the record's first 11 bytes as queued
};
std::vector<Block> g_blocks;
// Logs the block and returns with RTL, since $80:B2D6 is reached by a long call.
uint32_t block_recorder() {
  Block b{(uint16_t)(ram(0x00) | ram(0x01) << 8), (uint16_t)(ram(0x02) | ram(0x03) << 8), NativeRegs.DB, ram(0x0F), {}};
  // The source offset wraps at 16 bits, so all 11 bytes come from the captured bank.
  for (int i = 0; i < 11; i++) b.bytes.push_back(native_read8((uint32_t)b.bank << 16 | (uint16_t)(b.src + i)));
  g_blocks.push_back(b);
  return native_rtl();
}

struct NativeRaceFlowTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    g_blocks.clear();
    image.put(0x80BACF, {0x39, 1, 1, 1, 1, 1, 1, 1});
    image.put(0x80BEB9, {0, 1, 1, 1, 0, 0, 0, 0});
    image.put(0x80BAEF, {2, 1, 1, 0x0E});
    // These sixteen bytes also cover $80:BAEF-$BAF2 with the same four values put on the line
    // above, so the overlap leaves one table either way.
    image.put(0x80BAE7, {0x00, 0x11, 0x22, 0x33, 0x44, 0x66, 0x88, 0xAA, 0x02, 0x01, 0x01, 0x0E, 0x1A, 0x26, 0x32, 0x0E});
    image.put(0x829131, {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 1, 6, 0});
    image.put(0x829113, {0x29, 0x30, 0x31});
    image.put(0x8290F5, {0x29, 0xFF, 0xFF});
    image.put(0x829108, {0x25, 0xFF, 0xFF});
    // The tables go into the image before start(); the two recorders are assigned after it, so
    // they are what the race routines reach at $80:B2DE and $80:B2D6.
    start();
    *native_routine_slot(0x80B2DE) = rider_recorder<0x80B2DE, 2>;
    *native_routine_slot(0x80B2D6) = block_recorder;
    // Settings, race options and flow are reset here and in TearDown, so a pace set by one test
    // cannot reach the next.
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    port_flow_reset_for_tests();
  }
  // The pace grading's tables follow the ramp command table.
  void more_tables() override {
    image.put(0x80F715, {18, 20, 25, 30, 40, 50, 60, 70});
    image.put(0x80F71D, {7, 6, 5, 4, 3, 2, 1, 0});
    image.put(0x80F725, {0, 0, 0, 0, 0, 0, 0, 0});
  }
  void TearDown() override {
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    port_flow_reset_for_tests();
    NativeRidersFixture::TearDown();
  }
  // Little-endian: low byte at a, high byte at a + 1.
  uint16_t word(uint16_t a) { return (uint16_t)(ram(a) | ram(a + 1) << 8); }
  void set_word(uint16_t a, uint16_t v) {
    ram(a) = (uint8_t)v;
    ram(a + 1) = (uint8_t)(v >> 8);
  }
};

TEST_F(NativeRaceFlowTest, RecoveryLaneMoveStepsTowardTheLanePositionAndHandsOver) {
  // No RAM is cleared between these runs, so each starts from the previous run's step at $01AE+2;
  // $01D6+2 staying 2 means rider 2 is not handed over.
  for (auto [depth, step] : {std::pair{5, 0xFF}, {0, 1}, {0x10, 0xFF}}) {
    ram(0x01F6 + 2) = (uint8_t)depth;
    ram(0x01D6 + 2) = 2;
    run(0x80BB82, 2);
    EXPECT_EQ(ram(0x01AE + 2), step) << depth;
    EXPECT_EQ(ram(0x01D6 + 2), 2);
  }
  // A rival with a ramp height aims at entry 4 (1).
  ram(0x01FE + 3) = 6, ram(0x01F6 + 3) = 1, ram(0x01D6 + 3) = 2, ram(0x091C + 3) = 3, ram(0x01AE + 3) = 1;
  run(0x80BB82, 3);
  EXPECT_EQ(ram(0x01D6 + 3), 3);
  EXPECT_EQ(ram(0x091C + 3), 0);
  EXPECT_EQ(ram(0x01AE + 3), 0);
  EXPECT_EQ(ram(0x45 + 3), 8);
  EXPECT_TRUE(sounds().empty());

  // The player at $39: the special state ends, the counters clear, sound $80.
  ram(0x01F6) = 0x39, ram(0x01D6) = 2, ram(0x0CE0) = 1, ram(0x0CDF) = 4, ram(0x0990) = 9, ram(0x1541) = 5;
  ram(0x63) = 1;
  run(0x80BB82, 0);
  EXPECT_EQ(ram(0x01D6), 3);
  EXPECT_EQ(ram(0x0990), 0);
  EXPECT_EQ(ram(0x0CE0), 0);
  EXPECT_EQ(ram(0x0CDF), 0);
  EXPECT_EQ(ram(0x1541), 0);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x80});
  EXPECT_EQ(ram(0x45), 8);
  // Without the special state the gauge stays.
  ram(0x01D6) = 2, ram(0x0990) = 9;
  run(0x80BB82, 0);
  EXPECT_EQ(ram(0x0990), 9);
}

TEST_F(NativeRaceFlowTest, ColumnAdvanceRunsFromBothCopiesAndFromTheCallersRider) {
  // From either copy, rider 7 moves to the next column ($0266 to 0, $018E from 3 to 8), rider 1 at
  // speed 0 keeps both, and all eight flags at $0246 clear.
  for (uint32_t entry : {0x80F755u, 0x81C579u}) {
    memset(g_ram, 0, 0x2000);
    ram(0x0186 + 7) = 3, ram(0x018E + 7) = 3, ram(0x0266 + 7) = 63;  // exactly the rest: next column
    ram(0x0186 + 1) = 0, ram(0x018E + 1) = 5, ram(0x0266 + 1) = 9;   // standing still
    for (int x = 0; x < 8; x++) ram(0x0246 + x) = 1;
    run(entry, 0);
    EXPECT_EQ(ram(0x0266 + 7), 0) << std::hex << entry;
    EXPECT_EQ(ram(0x018E + 7), 8);
    EXPECT_EQ(ram(0x0266 + 1), 9);
    EXPECT_EQ(ram(0x018E + 1), 5);
    for (int x = 0; x < 8; x++) EXPECT_EQ(ram(0x0246 + x), 0);
  }
  memset(g_ram, 0, 0x2000);
  for (int x = 0; x < 8; x++) ram(0x0246 + x) = 1;
  // Entering two bytes past $80:F755 works on the rider in X only, so only flag 3 clears.
  run(0x80F757, 3);
  EXPECT_EQ(ram(0x0246 + 3), 0);
  EXPECT_EQ(ram(0x0246 + 4), 1);
}

TEST_F(NativeRaceFlowTest, SecondRunPositionsFollowTheScreenOrTheRidersSpeed) {
  ram(0x92) = 1;
  set_word(0x9C, 0x1000);
  ram(0x01DE + 2) = 1, ram(0x019E + 2) = 1, ram(0x0196 + 2) = 0x20;
  ram(0x015E + 10) = 0x80;
  set_word(0x0D01 + 10, 0x0180);
  set_word(0x085E + 10, 0x2000);
  run(0x80BD88, 0);
  EXPECT_EQ(word(0x085E + 4), 0) << "first run: nothing";
  ram(0x7D) = 1;
  run(0x80BD88, 0);
  // Rider 2 (word offset 4) is placed from the screen: the word at $9C, $1000, plus its screen X
  // $20.
  EXPECT_EQ(word(0x085E + 4), 0x1020);
  // Rider 5 moves by speed: fraction $80 plus the speed's low byte $80 gives $100, so the fraction
  // becomes 0 with a carry and the position gains high byte 1 plus 1, $2000 to $2002.
  EXPECT_EQ(word(0x085E + 10), 0x2002);
  EXPECT_EQ(ram(0x015E + 10), 0x00);
  ram(0x84) = 2;
  run(0x80BD88, 0);
  EXPECT_EQ(word(0x085E + 10), 0x2002);
}

TEST_F(NativeRaceFlowTest, TargetSpeedsComeFromTheTablesThePlayerAndThePace) {
  struct Case {
    const char* pace;
    uint8_t x, y, over, random, page, screen_x;
    uint16_t want;
  };
  // Random nibble n gives the low byte $80:BAE7[n]; the followers are riders 1-3.
  for (const Case& c : {Case{"normal", 5, 0, 0, 0x13, 0, 0, 0x0233}, Case{"normal", 5, 3, 0, 0x0F, 0, 0, 0x0E0E},
                        Case{"easy", 6, 0, 1, 0x00, 0, 0, 0x028C}, Case{"hard", 6, 0, 1, 0x00, 0, 0, 0x0373},
                        Case{"normal", 2, 0, 0, 0x05, 0, 0, 0x0350}, Case{"normal", 2, 1, 0, 0x05, 1, 0x50, 0x0166},
                        Case{"normal", 2, 1, 0, 0x05, 2, 0x10, 0x0166}, Case{"normal", 2, 1, 0, 0x05, 1, 0x20, 0x0350},
                        Case{"easy", 2, 0, 0, 0x05, 0, 0, 0x02D0}}) {
    // Both resets run per case, so one case's pace does not carry into the next.
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    port_settings_set("game.pace", c.pace);
    memset(g_ram, 0, 0x2000);
    ram(0x84) = c.over;
    ram(0x2F + c.x) = c.random;
    ram(0x01C6) = 2, ram(0x01BE) = 0x50;
    ram(0x019E + c.x) = c.page, ram(0x0196 + c.x) = c.screen_x;
    ram(0x0958) = 1, ram(0x095B) = 2;
    run(0x80BE66, c.x, c.y);
    // The target is split over two byte tables. First case: random $13 picks nibble 3, low byte
    // $33 from $80:BAE7, and the high byte 2 equals the player's $01C6, giving $0233.
    EXPECT_EQ(ram(0x0236 + c.x) << 8 | ram(0x022E + c.x), c.want) << c.pace << " rider " << (int)c.x;
  }
  // A follower on the screen's left part with equal track-side values keeps the player's speed.
  port_settings_reset_for_tests();
  port_race_options_reset_for_tests();
  memset(g_ram, 0, 0x2000);
  ram(0x01C6) = 2, ram(0x01BE) = 0x50, ram(0x019E + 1) = 1, ram(0x0196 + 1) = 0x20;
  run(0x80BE66, 1, 0);
  // $0250 is the player's own speed: $01C6 = 2 high, $01BE = $50 low.
  EXPECT_EQ(ram(0x0236 + 1) << 8 | ram(0x022E + 1), 0x0250);
}

TEST_F(NativeRaceFlowTest, PaceGradeIsStoredOnlyInTheSecondRun) {
  struct Case {
    uint8_t count_before, run, grade;
  };
  // After one call count and sum restart to 0 in every case; $09B0 takes a grade only when $7D is
  // 1, else the $EE put there stays.
  for (const Case& c : {Case{18, 1, 6}, Case{68, 1, 0}, Case{18, 0, 0xEE}, Case{23, 1, 5}}) {
    memset(g_ram, 0, 0x2000);
    ram(0x92) = 1;
    ram(0x7D) = c.run;
    ram(0x09B0) = 0xEE;
    ram(0x0995) = c.count_before;
    ram(0x0996) = 50;
    ram(0x0186) = 12;
    run(0x80FE93, 0);
    EXPECT_EQ(ram(0x09B0), c.grade) << (int)c.count_before;
    EXPECT_EQ(ram(0x0995), 0);
    EXPECT_EQ(ram(0x0996), 0);
  }
  // Below 60 the sum waits; at 70 frames both restart; a race the game plays is not graded.
  memset(g_ram, 0, 0x2000);
  ram(0x92) = 1, ram(0x0995) = 5, ram(0x0996) = 10, ram(0x0186) = 4;
  run(0x80FE93, 0);
  // One call adds 1 to the count and the speed $0186 to the sum: 5 to 6, 10 + 4 to 14.
  EXPECT_EQ(ram(0x0995), 6);
  EXPECT_EQ(ram(0x0996), 14);
  // 69 plus this call's one reaches 70, so both restart.
  ram(0x0995) = 69;
  run(0x80FE93, 0);
  EXPECT_EQ(ram(0x0995), 0);
  EXPECT_EQ(ram(0x0996), 0);
  ram(0x0CD7) = 1;
  run(0x80FE93, 0);
  EXPECT_EQ(ram(0x0995), 0);
}

TEST_F(NativeRaceFlowTest, ClockCarryRedrawsUnlessHeld) {
  ram(0x03AE) = 1, ram(0x03AF) = 59, ram(0x03B0) = 60;
  // The 60 at $03B0 carries: $03B0 and $03AF go to 0, $03AE from 1 to 2, with one redraw call
  // returning to $C617.
  run(0x80C58D, 0);
  EXPECT_EQ(ram(0x03AE), 2);
  EXPECT_EQ(ram(0x03AF), 0);
  EXPECT_EQ(ram(0x03B0), 0);
  EXPECT_EQ(ram(0x0F), 0x20);
  ASSERT_EQ(calls_to(0x80B2DE).size(), 1u);
  EXPECT_EQ(calls_to(0x80B2DE)[0].ret, 0xC617);
  ram(0x03B0) = 59;
  // $CB = $FF holds the clock: $03B0 stays 59 and calls_to, counting every call since setup, still
  // finds one.
  ram(0xCB) = 0xFF;
  run(0x80C58D, 0);
  EXPECT_EQ(ram(0x03B0), 59);
  EXPECT_EQ(calls_to(0x80B2DE).size(), 1u);
}

TEST_F(NativeRaceFlowTest, BonusPopUpShowsTheLapValueAndErasesIt) {
  struct Case {
    uint8_t lap;
    std::vector<uint8_t> block;
  };
  for (const Case& c : {Case{2, {0x25, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x11, 0x10, 0x10}},
                        Case{6, {0x25, 0xFF, 0x01, 0x06, 0x00, 0x00, 0xFF, 0x11, 0x16, 0x10, 0x10}}}) {
    g_blocks.clear();
    ram(0x0928) = c.lap;
    // RAM is not cleared between cases; $D4 is set to $80 each time so the pop-up starts over.
    ram(0xD4) = 0x80;
    run(0x829028, 0, 0, 3);
    EXPECT_TRUE(g_blocks.empty());
    // The first call queued nothing; this second one queues the two show blocks from bank $82.
    run(0x829028, 0, 0, 3);
    // The data bank is $80 again after the routine, though the blocks were queued under $82.
    EXPECT_EQ(NativeRegs.DB, 0x80);
    ASSERT_EQ(g_blocks.size(), 2u);
    EXPECT_EQ(g_blocks[0].vram, 0x1935);
    EXPECT_EQ(g_blocks[0].src, 0x9113);
    EXPECT_EQ(g_blocks[0].bank, 0x82);
    EXPECT_EQ(g_blocks[1].vram, 0x1977);
    EXPECT_EQ(g_blocks[1].attr, 0x20);
    EXPECT_EQ(g_blocks[1].bytes, c.block) << (int)c.lap;
    int calls = 0;
    // The cap of 200 stops the loop if $D4 never reaches 0.
    while (ram(0xD4) && calls < 200) {
      run(0x829028, 0, 0, 3);
      calls++;
    }
    // 2 calls plus $7E make $80, matching $D4 falling by one per call; at 0 the erase blocks from
    // $90F5 and $9108 are queued.
    EXPECT_EQ(calls, 0x7E);
    ASSERT_EQ(g_blocks.size(), 4u);
    EXPECT_EQ(g_blocks[2].vram, 0x1935);
    EXPECT_EQ(g_blocks[2].src, 0x90F5);
    EXPECT_EQ(g_blocks[3].vram, 0x1977);
    EXPECT_EQ(g_blocks[3].src, 0x9108);
    // With $D4 at 0 another call queues nothing.
    run(0x829028, 0, 0, 3);
    EXPECT_EQ(g_blocks.size(), 4u);
  }
}

TEST_F(NativeRaceFlowTest, RaceEndWaitsSixteenSlowTicksThenPicksTheNextMode) {
  struct Case {
    uint8_t half, self_play, mode;
  };
  for (const Case& c : {Case{1, 0, 0x13}, Case{0, 0, 4}, Case{1, 1, 0}}) {
    memset(g_ram, 0, 0x2000);
    ram(0x76) = 3, ram(0x7D) = c.half, ram(0x0CD7) = c.self_play, ram(0x84) = 2;
    ram(0x86) = ram(0x87) = 7, ram(0x79) = 5, ram(0x40) = 3;
    int frame = 0, ticks = 0;
    for (; frame < 400 && ram(0x1923) == 0; frame++) {
      // Set every frame so each run must clear them again, as the check below requires.
      ram(0x092D) = ram(0x0940) = ram(0x60) = 1;
      run(0x80AB59, 0);
      // The frame that starts the fade-out leaves before the checks and counts no tick.
      if (ram(0x1923)) break;
      EXPECT_EQ(ram(0x092D) | ram(0x0940) | ram(0x60), 0);
      // The slow timer counts down every eleventh frame.
      if (frame % 11 == 10 && ram(0x52)) ram(0x52)--, ticks++;
    }
    EXPECT_EQ(ticks, 15) << "from 16 down to 1";
    EXPECT_EQ(ram(0x76), c.mode) << (int)c.half << (int)c.self_play;
    EXPECT_EQ(ram(0x1923), 0xFF) << "a fade-out starts";
    if (c.mode == 4) EXPECT_EQ(ram(0x86) | ram(0x87), 0);
    if (c.self_play) {
      EXPECT_EQ(ram(0x79), 6);
      EXPECT_EQ(ram(0x52), 0);
      EXPECT_EQ(ram(0x60), 0);
    }
  }
}

TEST_F(NativeRaceFlowTest, BridgesRunTheRoutinesFromCpuState) {
  ram(0x7D) = 1, ram(0x92) = 1;
  ram(0x015E) = 0x80;
  set_word(0x0D01, 0x0100);
  // Rider 0's fraction $80 plus speed low byte 0 makes no carry, so the position gains only the
  // high byte 1.
  EXPECT_EQ(bridge(bridge_80_BD88, 0), 180u);
  EXPECT_EQ(word(0x085E), 1);
  // The stack pointer is back at $1FF2 after each bridge.
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x0186 + 7) = 2, ram(0x018E + 7) = 5;
  EXPECT_EQ(bridge(bridge_81_C579, 0), 150u);
  EXPECT_EQ(ram(0x018E + 7), 3);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

}  // namespace
