// The rider routines through the routine table: control step, flight and landings, course cells
// and ramp profiles, with the outcomes worked by hand from the tables on the synthetic image.
#include "native_riders_fixture.h"

namespace {

struct NativeRidersTest : NativeRidersFixture {};

// Rider x on smooth ground ($0958 1, a cell without roughness), nothing holding it back.
void smooth_ground(uint8_t x) {
  ram(0x01DE + x) = 1;
  ram(0x0958 + x) = 1;
  ram(0x0216 + x) = 0x01;
  ram(0x01E6 + x) = 6;
  ram(0x08B4 + x) = 6;
}

TEST_F(NativeRidersTest, ControlStepPicksTheSpeedCallByCapAirAndSurface) {
  start();
  struct Case {
    const char* what;
    uint8_t x, control, air, dp84, cell;
    uint16_t speed;
    uint32_t call;  // 0: no speed call
    uint8_t y;
  };
  const Case cases[] = {
      {"under the $0320 cap", 0, 0xC0, 0, 0, 0x01, 0x0300, 0x80AE33, 0},
      {"over the cap", 0, 0xC0, 0, 0, 0x01, 0x0321, 0x80AE93, 1},
      {"at the cap", 0, 0xC0, 0, 0, 0x01, 0x0320, 0, 0},
      {"bit 6 alone: entry 1, cap $0340", 0, 0x40, 0, 0, 0x01, 0x0330, 0x80AE33, 1},
      {"race over, under $017F", 0, 0x00, 0, 1, 0x01, 0x0100, 0x80AE33, 2},
      {"race over, over $017F", 0, 0x00, 0, 1, 0x01, 0x0200, 0x80AE93, 3},
      {"rider 3 in the air, no direction", 3, 0xC0, 2, 0, 0x01, 0x0300, 0x80AE93, 4},
      {"rider 3 in the air, up bit", 3, 0xC2, 2, 0, 0x01, 0x0300, 0x80AE93, 3},
      {"rider 3 on rough $35, speed high 0", 3, 0xC0, 0, 0, 0x35, 0x0080, 0x80AE33, 3},
      {"rider 3 on rough $35, speed high 2", 3, 0xC0, 0, 0, 0x35, 0x0280, 0x80AE93, 0x35},
      {"no throttle", 3, 0x00, 0, 0, 0x01, 0x0280, 0x80AE93, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    smooth_ground(c.x);
    ram(0x017E + c.x) = c.control;
    ram(0x01EE + c.x) = c.air;
    ram(0x0084) = c.dp84;
    ram(0x0216 + c.x) = c.cell;
    speed(c.x, c.speed);
    run(0x80AC0E, c.x);
    std::vector<RiderCall> speed_calls = calls_to(0x80AE33);
    for (const RiderCall& d : calls_to(0x80AE93)) speed_calls.push_back(d);
    if (!c.call) {
      EXPECT_TRUE(speed_calls.empty());
      continue;
    }
    ASSERT_EQ(speed_calls.size(), 1u);
    EXPECT_EQ(speed_calls[0].addr, c.call);
    EXPECT_EQ(speed_calls[0].x, c.x);
    EXPECT_EQ(speed_calls[0].y, c.y);
    EXPECT_EQ(NativeRegs.X, c.x);
  }
}

TEST_F(NativeRidersTest, WheeliePastTheLimitThrowsTheRider) {
  start();
  smooth_ground(0);
  speed(0, 0x0200);
  ram(0x01E6) = 12;
  ram(0x017E) = 0xC2;  // up bit and both throttle buttons
  run(0x80AC0E, 0);
  EXPECT_EQ(ram(0x01E6), 13);
  EXPECT_EQ(ram(0x01CE), 1);
  EXPECT_EQ(ram(0x3D), 10);
  EXPECT_EQ(ram(0x45), 13);
  ASSERT_EQ(sounds(), std::vector<uint8_t>{0x24});
  EXPECT_EQ(calls_to(0x82862C)[0].ret, 0xAF3D);
  EXPECT_EQ(ram(0x1400), 0x24);

  // Below the free range the up bit alone lifts the front one step; the timer reloads from the
  // ground entry; the down bit brings the pitch back toward 6; nothing moves while the timer runs.
  struct Step {
    uint8_t control, pitch, timer, air, want_pitch, want_timer;
  };
  const Step steps[] = {{0x02, 6, 0, 0, 7, 6},   {0x02, 10, 0, 0, 10, 6}, {0x01, 9, 0, 0, 8, 6},
                        {0x01, 4, 0, 0, 5, 6},   {0x01, 4, 3, 0, 4, 3},   {0x01, 4, 0, 2, 3, 4},
                        {0x02, 10, 0, 2, 11, 4}, {0x00, 9, 0, 0, 8, 5}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "control " << (int)s.control << " pitch " << (int)s.pitch << " air "
                                    << (int)s.air);
    memset(g_ram, 0, 0x2000);
    smooth_ground(1);
    speed(1, 0x0200);
    ram(0x017E + 1) = s.control;
    ram(0x01E6 + 1) = s.pitch;
    ram(0x45 + 1) = s.timer;
    ram(0x01EE + 1) = s.air;
    run(0x80AC0E, 1);
    EXPECT_EQ(ram(0x01E6 + 1), s.want_pitch);
    EXPECT_EQ(ram(0x45 + 1), s.want_timer);
    EXPECT_EQ(ram(0x01CE + 1), 0);
  }
}

TEST_F(NativeRidersTest, SurfaceCheckSetsTheFlagAndKeepsOne) {
  start();
  struct Case {
    uint8_t x, cell, row, state, flag;
    uint16_t speed;
    uint8_t want_flag, want_z;
  };
  const Case cases[] = {
      {2, 0x01, 1, 0, 2, 0x100, 0, 1}, {2, 0x36, 1, 0, 0, 0x100, 2, 0}, {2, 0xA5, 1, 0, 1, 0x100, 1, 0},
      {2, 0x01, 0, 0, 0, 0x100, 2, 0}, {2, 0x01, 3, 3, 0, 0x100, 2, 0}, {2, 0x01, 2, 3, 0, 0x100, 0, 1},
      {0, 0x36, 1, 0, 0, 0x000, 2, 1}, {0, 0x36, 1, 0, 0, 0x001, 2, 0}, {2, 0xB9, 1, 0, 0, 0x100, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << std::hex << (int)c.cell << " row " << (int)c.row);
    memset(g_ram, 0, 0x2000);
    ram(0x0216 + c.x) = c.cell;
    ram(0x0958 + c.x) = c.row;
    ram(0x020E + c.x) = c.state;
    ram(0x08BC + c.x) = c.flag;
    speed(c.x, c.speed);
    run(0x80ACD6, c.x);
    EXPECT_EQ(ram(0x08BC + c.x), c.want_flag);
    EXPECT_EQ(NativeRegs.fz, c.want_z);
    EXPECT_EQ(NativeRegs.Y, c.cell);
  }
  // Game mode 9: a rough cell whose entry has bit 7 asks for the rough-ground sound while the
  // player's flag is clear and its height is $B0.
  memset(g_ram, 0, 0x2000);
  ram(0x76) = 9;
  ram(0x0216 + 4) = 0xA3;
  ram(0x0958 + 4) = 1;
  ram(0x01B6) = 0xB0;
  run(0x80ACD6, 4);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x46});
  EXPECT_EQ(NativeRegs.Y, 0xA3);
}

TEST_F(NativeRidersTest, RiderLoopClearsHeldBackControlsAndSetsFirstThrottle) {
  start();
  for (uint8_t x = 0; x < 8; x++) smooth_ground(x);
  ram(0x01DE + 5) = 0;  // rider 5 takes no part
  for (uint8_t x = 0; x < 8; x++) ram(0x017E + x) = 0xC0;
  ram(0x01CE + 2) = 1;     // fallen: control cleared
  ram(0x01D6 + 3) = 5;     // released: kept even with $0940 set
  ram(0x0940 + 3) = 1;
  ram(0x0940 + 4) = 1;     // held back: cleared
  ram(0x7F) = 7;
  run(0x80ABCD, 7);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  EXPECT_EQ(ram(0x017E + 2), 0);
  EXPECT_EQ(ram(0x017E + 3), 0xC0);
  EXPECT_EQ(ram(0x017E + 4), 0);
  EXPECT_EQ(ram(0x017E + 5), 0xC0);
  EXPECT_EQ(ram(0x092D), 1);
  // One speed call per taking part rider, from 7 down to 0, each with its own X.
  std::vector<uint8_t> xs;
  for (const RiderCall& c : g_rider_calls)
    if (c.addr == 0x80AE33 || c.addr == 0x80AE93) xs.push_back(c.x);
  EXPECT_EQ(xs, (std::vector<uint8_t>{7, 6, 4, 3, 2, 1, 0}));
  EXPECT_TRUE(sounds().empty());  // rider 0 is moving
  // Off a standstill with a throttle button newly pressed, the player's engine sound.
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  smooth_ground(0);
  ram(0x017E) = 0x80;
  ram(0x21) = 0x80;
  run(0x80ABCD, 0);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x3F});
  // The flag waits for the slow timer and stays off after the race.
  for (uint8_t block : {0x54, 0x84}) {
    memset(g_ram, 0, 0x2000);
    ram(0x017E) = 0xC0;
    ram(block) = 1;
    run(0x80ABCD, 0);
    EXPECT_EQ(ram(0x092D), 0);
  }
  // The long entry: data bank set to $80 for the step, the caller's back after, three bytes pulled.
  memset(g_ram, 0, 0x2000);
  smooth_ground(6);
  ram(0x017E + 6) = 0xC0;
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = 0x1FF0;
  NativeRegs.DB = 0x7E;
  NativeRegs.X = 6;
  native_sep(0x30);
  ASSERT_EQ(native_dispatch(0x80AC04), 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  EXPECT_EQ(NativeRegs.DB, 0x7E);
  ASSERT_FALSE(g_rider_calls.empty());
  EXPECT_EQ(g_rider_calls.back().x, 6);
}

// Rider x in flight over the ground line $98 ($0CD5 $A0, nothing raised), ready to land.
void landing(uint8_t x, uint8_t type, uint16_t sp, uint8_t pitch) {
  memset(g_ram, 0, 0x2000);
  ram(0x0CD5) = 0xA0;
  ram(0x01EE + x) = 2;
  ram(0x08AC + x) = 1;
  ram(0x01B6 + x) = 0xA0;
  ram(0x01A6 + x) = type;
  ram(0x01E6 + x) = pitch;
  ram(0x08B4 + x) = 6;
  ram(0x019E + x) = 1;
  ram(0x01BE + x) = (uint8_t)sp;
  ram(0x01C6 + x) = (uint8_t)(sp >> 8);
}

TEST_F(NativeRidersTest, LandingWindowDecidesBetweenLandingAndFalling) {
  start();
  // Type 0 at $0300: the window is [3, $0C).
  struct Case {
    uint8_t x, type;
    uint16_t speed;
    uint8_t pitch;
    bool falls;
  };
  const Case cases[] = {{0, 0, 0x0300, 6, false}, {0, 0, 0x0300, 2, true},  {0, 0, 0x0300, 0x0C, true},
                        {0, 0, 0x0300, 3, false}, {5, 0, 0x0300, 0x0B, false}, {5, 4, 0x0280, 8, true},
                        {5, 4, 0x027F, 8, false}, {5, 3, 0x0300, 7, true},  {5, 3, 0x0200, 0x0A, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rider " << (int)c.x << " type " << (int)c.type << " pitch " << (int)c.pitch);
    landing(c.x, c.type, c.speed, c.pitch);
    ram(0x08B4 + c.x) = c.pitch;  // no bounce
    g_rider_calls.clear();
    run(0x80BF5C, c.x);
    EXPECT_EQ(NativeRegs.X, c.x);
    EXPECT_EQ(ram(0x01EE + c.x), 0);
    EXPECT_EQ(ram(0x08AC + c.x), 0);
    if (c.falls) {
      EXPECT_EQ(ram(0x01CE + c.x), 0xFF);
      EXPECT_EQ(ram(0x3D + c.x), 10);
      EXPECT_EQ(ram(0x01B6 + c.x), 0xA0);  // the height is left
      EXPECT_EQ(sounds(), c.x == 0 ? (std::vector<uint8_t>{0x21, 0x3D, 0x24}) : std::vector<uint8_t>{0x29});
    } else {
      EXPECT_EQ(ram(0x01CE + c.x), 0);
      EXPECT_EQ(ram(0x01B6 + c.x), 0x97);  // L - 1
    }
  }
  // Type 7 can never be landed.
  for (uint8_t pitch = 0; pitch < 16; pitch++) {
    for (uint16_t sp : {0x0100, 0x0300}) {
      landing(3, 7, sp, pitch);
      run(0x80BF5C, 3);
      EXPECT_EQ(ram(0x01CE + 3), 0xFF) << (int)pitch << " " << sp;
    }
  }
  // Still above the line, or the lift still borrowing, or no frame flown yet: nothing.
  for (int k = 0; k < 3; k++) {
    landing(2, 0, 0x0300, 6);
    if (k == 0) ram(0x01B6 + 2) = 0x98;
    if (k == 1) ram(0x0904 + 2) = 1;
    if (k == 2) ram(0x08AC + 2) = 0;
    run(0x80BF5C, 2);
    EXPECT_EQ(ram(0x01EE + 2), 2) << k;
  }
}

TEST_F(NativeRidersTest, BounceThenTheNextTouchDownSkipsThePitchTest) {
  start();
  landing(4, 0, 0x0300, 7);  // inside the window, rest pitch 6
  ram(0x09C4) = 0x05;
  run(0x80BF5C, 4);
  EXPECT_EQ(ram(0x08CC + 4), 4);
  EXPECT_EQ(ram(0x08F4 + 4), 2);
  EXPECT_EQ(ram(0x01EE + 4), 1);
  EXPECT_EQ(ram(0x01B6 + 4), 0x92);  // L = $98 - $05, less 1
  EXPECT_EQ(ram(0x09C7), 0x05);
  // Back in flight and down again with a pitch far outside the window: lands, no fall.
  ram(0x01EE + 4) = 2;
  ram(0x08AC + 4) = 1;
  ram(0x01B6 + 4) = 0xA0;
  ram(0x01E6 + 4) = 0x0F;
  ram(0x09C7) = 0;
  run(0x80BF5C, 4);
  EXPECT_EQ(ram(0x01CE + 4), 0);
  EXPECT_EQ(ram(0x08F4 + 4), 0);
  EXPECT_EQ(ram(0x01B6 + 4), 0x92);
  // The player's landing: sound $21, the ramp phase to 2 and the bonus value taken.
  landing(0, 0, 0x0300, 6);
  ram(0xC7) = 1;
  ram(0x156B) = 0x80;
  ram(0x1961) = 2;
  run(0x80BF5C, 0);
  EXPECT_EQ(sounds().back(), 0x21);
  EXPECT_EQ(ram(0xC7), 2);
  EXPECT_EQ(ram(0x156B), 0x33);
}

TEST_F(NativeRidersTest, AfterTheRaceALandingLevelsAndUpBitLowersGravity) {
  start();
  landing(0, 0, 0x0300, 2);
  ram(0x84) = 1;
  run(0x80BF5C, 0);
  EXPECT_EQ(ram(0x01E6), 6);
  EXPECT_EQ(ram(0x01CE), 0);
  EXPECT_EQ(ram(0x01B6), 0xA0);  // the height is kept
  // In flight with the up bit only: gravity $18; with no bit, $34.
  for (auto [control, gravity] : {std::pair<uint8_t, uint8_t>{0x02, 0x18}, {0x00, 0x34}, {0x03, 0x34}}) {
    memset(g_ram, 0, 0x2000);
    ram(0x01EE + 1) = 2;
    ram(0x017E + 1) = control;
    ram(0x7F) = 1;
    ram(0x01B6 + 1) = 0x60;
    run(0x80C0B4, 1);
    EXPECT_EQ(ram(0x08FC + 1), gravity);
    EXPECT_EQ(ram(0x08AC + 1), 1);
    ASSERT_EQ(calls_to(0x80C173).size(), 1u);
    EXPECT_EQ(calls_to(0x80C173)[0].ret, 0xC122);
    g_rider_calls.clear();
  }
  // The down bit skips the step in the frames where DP $7F is 0; state 0 does nothing.
  memset(g_ram, 0, 0x2000);
  ram(0x01EE + 1) = 2;
  ram(0x017E + 1) = 0x01;
  run(0x80C0B4, 1);
  ram(0x01EE + 2) = 0;
  run(0x80C0B4, 2);
  EXPECT_TRUE(g_rider_calls.empty());
  EXPECT_EQ(ram(0x08FC + 1), 0);
  // The reduced gravity near the top of the player's long jump.
  memset(g_ram, 0, 0x2000);
  ram(0x01EE) = 2;
  ram(0x96) = 1;
  ram(0xC7) = 1;
  ram(0x08EC) = 3;
  ram(0x08DC) = 3;
  ram(0x7F) = 1;
  run(0x80C0B4, 0);
  EXPECT_EQ(ram(0x08FC), 0x26);
}

TEST_F(NativeRidersTest, TakeOffFromABounceAndTheBoostLaunch) {
  start();
  // State 1 (after a bounce): take-off with fall velocity 0 and half the lift.
  ram(0x01EE + 2) = 1;
  ram(0x08EC + 2) = 0x55;
  ram(0x08F4 + 2) = 2;
  speed(2, 0x0251);
  run(0x80C0B4, 2);
  ASSERT_EQ(calls_to(0x80C131).size(), 1u);
  EXPECT_EQ(calls_to(0x80C131)[0].ret, 0xC0EB);
  EXPECT_EQ(ram(0x01EE + 2), 2);
  EXPECT_EQ(ram(0x08D4 + 2) | ram(0x08DC + 2) << 8, (0x0251 + 0xAF) >> 1);
  EXPECT_EQ(calls_to(0x80C173).size(), 1u);
  // Command 19: the player's speed high byte rises by one below 4, else the low byte becomes $C0.
  struct Case {
    uint8_t x;
    uint16_t speed, want;
    uint8_t fallen;
  };
  const Case cases[] = {{0, 0x0280, 0x0380, 0}, {0, 0x0410, 0x04C0, 0}, {3, 0x0310, 0x0410, 0}, {3, 0x0310, 0x0310, 1}};
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    speed(c.x, c.speed);
    ram(0x08EC + c.x) = 0x77;
    ram(0x01CE + c.x) = c.fallen;
    run(0x80FB58, c.x);
    EXPECT_EQ(ram(0x01BE + c.x) | ram(0x01C6 + c.x) << 8, c.want);
    EXPECT_EQ(ram(0x08EC + c.x) >= 0x00 && ram(0x01EE + c.x) == 2, true);
    EXPECT_EQ(calls_to(0x80C131).size(), 1u);
    EXPECT_EQ(sounds(), c.x == 0 ? std::vector<uint8_t>{0x3B} : std::vector<uint8_t>{});
    EXPECT_EQ(NativeRegs.X, c.x);
  }
  // Already in the air: nothing.
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  ram(0x01EE + 1) = 2;
  speed(1, 0x0100);
  run(0x80FB58, 1);
  EXPECT_TRUE(g_rider_calls.empty());
  EXPECT_EQ(ram(0x01C6 + 1), 1);
}

TEST_F(NativeRidersTest, GroundHeightForEveryRiderOnTheGround) {
  start();
  ram(0x0CD5) = 0x10;
  ram(0x01FE + 3) = 0x20;
  ram(0x01F6 + 3) = 0x0E;
  for (uint8_t x = 0; x < 8; x++) ram(0x01B6 + x) = 0x55;
  ram(0x01EE + 6) = 2;
  ram(0x0CD5) = 0x10;
  run(0x80F92F, 0);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  // $10 - $20 borrows; $F0 - $0E - 1 = $E1; - 0 = $E1; - 8 = $D9.
  EXPECT_EQ(ram(0x01B6 + 3), 0xD9);
  EXPECT_EQ(ram(0x01B6 + 0), 0x08);
  EXPECT_EQ(ram(0x01B6 + 6), 0x55);
  EXPECT_EQ(calls_to(0x80C046).size(), 7u);
  EXPECT_EQ(calls_to(0x80C046)[0].ret, 0xF938);
  // From rider 2 down only.
  g_rider_calls.clear();
  run(0x80F931, 2);
  EXPECT_EQ(calls_to(0x80C046).size(), 3u);
}

TEST_F(NativeRidersTest, ControlAndLandingThroughTheirBridges) {
  start();
  // The wheelie fall through the one-rider step's bridge: the same end state as the table run.
  auto wheelie = [&] {
    memset(g_ram, 0, 0x2000);
    smooth_ground(2);
    speed(2, 0x0200);
    ram(0x01E6 + 2) = 12;
    ram(0x017E + 2) = 0xC2;
    ram(0x019E + 2) = 1;
  };
  wheelie();
  EXPECT_EQ(bridge(bridge_80_AC0E, 2), 150u);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  EXPECT_EQ(g_cpu.X, 2);
  const std::vector<uint8_t> bridged(g_ram, g_ram + 0x2000);
  wheelie();
  run(0x80AC0E, 2);
  EXPECT_TRUE(std::equal(bridged.begin(), bridged.begin() + 0x1F00, g_ram));
  EXPECT_EQ(ram(0x01CE + 2), 1);
  // The landing check charges by the flight state it finds.
  landing(5, 0, 0x0300, 6);
  EXPECT_EQ(bridge(bridge_80_BF5C, 5), 90u);
  EXPECT_EQ(ram(0x01B6 + 5), 0x97);
  EXPECT_EQ(g_cpu.X, 5);
  EXPECT_EQ(bridge(bridge_80_BF5C, 5), 8u);
}

}  // namespace
