// The race's start pieces (set-up values, countdown sprites, start-line sprites, the periodic step
// and the rivals' pace) and the fall recovery and countdown routines, through the routine table
// with the stack check on and through their bridges.
#include <deque>

#include "game/native/race/race.h"
#include "native_riders_fixture.h"
#include "port/race_options.h"
#include "port/settings.h"

namespace {

std::deque<uint8_t> g_random;
// Stands in for the random routine's body through the recorder on $81A304. It pops the front byte
// of g_random into A's low byte and keeps A's high byte, so a queue of {6} with A = $1234 leaves
// $1206. An empty queue gives 0.
void scripted_random() {
  uint8_t v = 0;
  if (!g_random.empty()) {
    v = g_random.front();
    g_random.pop_front();
  }
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
}

// state2_low is read in SetUp, which runs after any derived constructor. NativeRaceBadStateTest
// sets it in its constructor so that state 2's table entry is written with its own value.
struct NativeRaceTest : NativeRidersFixture {
  // Recovery state 2's routine, low byte.
  uint8_t state2_low = 0x82;
  // The table bytes are written into the image before start(). The routine slots are overwritten
  // after it, so the recorders replace whatever start() installed at those addresses.
  void SetUp() override {
    NativeRidersFixture::SetUp();
    g_random.clear();
    // The recovery states' routines, low and high bytes: 0 an RTS, 1 .. 5.
    image.put(0x80BB1F, {0x45, 0x56, state2_low, 0xCF, 0x41, 0x5B});
    image.put(0x80BB25, {0xBB, 0xBB, 0xBB, 0xBB, 0xBC, 0xBC});
    // The recovery run-out lengths. In RecoveryStateOneRunsTheCounterOut, $0948 = 1 picks $0A
    // here.
    image.put(0x80BB30, {0x08, 0x0A, 0x0F, 0x14, 0x18});
    image.put(0x80BB07, {0x96, 0x8A, 0x7E, 0x72, 0x96, 0x8A, 0x7E, 0x72});
    // Entry 0 is $39, the same value the state-five test puts in $01F6 for the player standing at
    // the lane position.
    image.put(0x80BACF, {0x39, 1, 1, 1, 1, 1, 1, 1});
    image.put(0x80F6AB, {0x0E, 0x1A, 0x26, 0x32});
    // A countdown sprite table: eight bytes a stage, 32 distinct bytes.
    for (int i = 0; i < 32; i++) image.put(0x80AAC8 + i, {(uint8_t)(0x40 + i)});
    start();
    *native_routine_slot(0x81A304) = rider_recorder<0x81A304, 3, scripted_random>;
    *native_routine_slot(0x819436) = rider_recorder<0x819436, 3>;
    *native_routine_slot(0x80BCA9) = rider_recorder<0x80BCA9, 2>;
    *native_routine_slot(0x80BB82) = rider_recorder<0x80BB82, 2>;
    *native_routine_slot(0x80BC41) = rider_recorder<0x80BC41, 2>;
    // Settings and race options are reset on both sides of every test. This keeps a game.pace set
    // by one case or test from reaching the next.
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
  }
  void TearDown() override {
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    NativeRidersFixture::TearDown();
  }
  // The registers as a table routine's body would have them when it reaches a shared piece.
  void enter(uint8_t x = 0, uint8_t y = 0) {
    EngineMode = 1;
    native_regs_reset();
    // A fixed stack pointer lets the tests check that a piece returns with the stack level at
    // $1FF0.
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    // SEP #$30 sets the M and X flags, giving 8-bit accumulator and index registers as the table
    // routines have them.
    native_sep(0x30);
  }
  // The game's timer routine for one frame: DP $3C and the per-rider fast timers count down every
  // frame, DP $54 every eleventh, and the frame counter advances.
  void timer_sweep(int frame) {
    if (ram(0x3C)) ram(0x3C)--;
    // Frame 0 counts, so a DP $54 of 5 from the race setup reaches zero on frame 44, after the
    // decrements on frames 0, 11, 22, 33 and 44.
    if (frame % 11 == 0 && ram(0x54)) ram(0x54)--;
    for (int x = 0; x < 8; x++)
      if (ram(0x45 + x)) ram(0x45 + x)--;
    // The frame counter is a byte and wraps from $FF to 0.
    ram(0x63)++;
  }
};

// ---- the start pieces ----

TEST_F(NativeRaceTest, RivalPaceScalesTheTargetSpeedAndCapsIt) {
  struct Case {
    const char* pace;
    uint16_t in, out;
  };
  // Easy scales by about 0.85: $F000 becomes $CC00 and $0300 becomes $028C. Hard scales by about
  // 1.15: $0300 becomes $0373, and $F000 would pass $FFFF so it is capped. Normal leaves the speed
  // as it is.
  for (const Case& c : {Case{"hard", 0xF000, 0xFFFF}, Case{"easy", 0xF000, 0xCC00}, Case{"easy", 0x0300, 0x028C},
                        Case{"hard", 0x0300, 0x0373}, Case{"normal", 0x0300, 0x0300}}) {
    port_settings_reset_for_tests();
    port_race_options_reset_for_tests();
    port_settings_set("game.pace", c.pace);
    // A rider's target speed is split in two. The high byte is at $0236+X and the low byte at
    // $022E+X, here for rider 3.
    ram(0x0236 + 3) = (uint8_t)(c.in >> 8);
    ram(0x022E + 3) = (uint8_t)c.in;
    // Rider 4's byte is a guard: the piece must touch only rider X.
    ram(0x0236 + 4) = 0x12;
    enter(3, 0x44);
    NativeRegs.A = 0x5566;
    native_rival_pace_scale();
    EXPECT_EQ(ram(0x0236 + 3) << 8 | ram(0x022E + 3), c.out) << c.pace << " " << std::hex << c.in;
    EXPECT_EQ(ram(0x0236 + 4), 0x12);
    EXPECT_EQ(NativeRegs.A, 0x5566);
    EXPECT_EQ(NativeRegs.X, 3);
    EXPECT_EQ(NativeRegs.Y, 0x44);
  }
}

TEST_F(NativeRaceTest, CountdownSpritesShowTheStageAndTheGoSignalWhileItsCounterRuns) {
  // The $55 fill shows any sprite byte the piece writes.
  for (int i = 0; i < 8; i++) ram(0x16A0 + i) = 0x55;
  // In stage 4, with $8A already 0, nothing is drawn and $1848 is not written.
  ram(0xC3) = 4;
  ram(0x8A) = 0;
  enter(5);
  native_countdown_sprites(0x80AAC8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ram(0x16A0 + i), 0x55);
  EXPECT_EQ(ram(0x1848), 0);

  ram(0xC3) = 0;
  native_countdown_sprites(0x80AAC8);
  EXPECT_EQ(ram(0x16A0), 0x55);

  // Stage n draws table bytes 8(n-1) to 8(n-1)+7. Stage 2 therefore gives $48..$4F from the $40+i
  // table.
  ram(0xC3) = 2;
  enter(5);
  native_countdown_sprites(0x80AAC8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ram(0x16A0 + i), 0x48 + i) << i;
  EXPECT_EQ(ram(0x1848), 2);
  EXPECT_EQ(ram(0x1849), 2);
  EXPECT_EQ(NativeRegs.X, 5);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(NativeRegs.fm, 1);

  // While $8A runs in stage 4, each call counts it down by one, from 3 to 2, and draws the last
  // eight bytes, $58..$5F.
  ram(0xC3) = 4;
  ram(0x8A) = 3;
  native_countdown_sprites(0x80AAC8);
  EXPECT_EQ(ram(0x8A), 2);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ram(0x16A0 + i), 0x58 + i) << i;
}

TEST_F(NativeRaceTest, RaceStartSetupGivesBothCopiesTheirValues) {
  for (int flag : {0, 1}) {
    // Clearing RAM first means every expected nonzero value must come from the setup itself.
    memset(g_ram, 0, 0x2000);
    enter();
    native_race_start_setup(flag);
    EXPECT_EQ(ram(0x54), 5);
    EXPECT_EQ(ram(0x0CD5), 0xA0);
    // These are the start-line sprites' positions $50, $60 .. $C0, which
    // StartLineSpritesFollowTheCameraAndGoForGood places against the camera.
    for (int x = 0; x < 8; x++) EXPECT_EQ(ram(0x0936 + x), 0x50 + 0x10 * x) << x;
    EXPECT_EQ(ram(0x01F6), 0x0E);
    EXPECT_EQ(ram(0x018E), 8);
    EXPECT_EQ(ram(0x0266), 9);
    EXPECT_EQ(ram(0x0196), 0x38);
    // The flag argument changes only $01B6 and $08B4.
    EXPECT_EQ(ram(0x01B6), flag ? 0xB8 : 0);
    EXPECT_EQ(ram(0x08B4), flag ? 6 : 0);
    EXPECT_EQ(ram(0x01E6), 6);
    EXPECT_EQ(ram(0x0236), 6);
    EXPECT_EQ(ram(0x019E), 1);
    EXPECT_EQ(ram(0x01DE), 1);
    EXPECT_EQ(ram(0x08C4), 1);
    EXPECT_EQ(ram(0x08C4 + 1), 0);
    EXPECT_EQ(ram(0x94), 1);
    EXPECT_EQ(ram(0x75), 1);
    EXPECT_EQ(ram(0x1923), 1);
    EXPECT_EQ(ram(0x1905), 0x17);
  }
}

TEST_F(NativeRaceTest, RacePeriodicRunsTheFiguresEvery16thFrameAndSetsScratchOnOddDp60) {
  // Frame $20 is a multiple of 16, so the figures routine is called once, returning to $ABB5. DP
  // $60 = 3 is odd, so the scratch byte at $00 is written.
  ram(0x63) = 0x20;
  ram(0x60) = 3;
  enter(0, 0);
  native_race_periodic();
  ASSERT_EQ(calls_to(0x819436).size(), 1u);
  EXPECT_EQ(calls_to(0x819436)[0].ret, 0xABB5);
  EXPECT_EQ(ram(0x00), 0x58);
  EXPECT_EQ(NativeRegs.X, 7);
  EXPECT_EQ(NativeRegs.Y, 0x1C);
  EXPECT_EQ(NativeRegs.A & 0xFF, 0x1C);
  EXPECT_EQ(NativeRegs.fc, 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);

  // Frame $21 is not a multiple of 16 and DP $60 = 6 is even. No call is made, $00 is left alone,
  // X and Y keep their entry values and carry is clear.
  ram(0x63) = 0x21;
  ram(0x60) = 6;
  ram(0x00) = 0;
  enter(2, 9);
  native_race_periodic();
  EXPECT_EQ(calls_to(0x819436).size(), 1u);
  EXPECT_EQ(ram(0x00), 0);
  EXPECT_EQ(NativeRegs.A & 0xFF, 3);
  EXPECT_EQ(NativeRegs.X, 2);
  EXPECT_EQ(NativeRegs.Y, 9);
  EXPECT_EQ(NativeRegs.fc, 0);
}

// ---- the countdown ----

TEST_F(NativeRaceTest, CountdownHeldWhileItsDelayRuns) {
  // While DP $54 is nonzero, each run reloads $3C to $B5. No light comes on, there is no sound and
  // the stage at $C3 stays 0.
  ram(0x54) = 3;
  for (uint8_t left : {0xB5, 0xB4, 0x78, 0x40}) {
    ram(0x3C) = left;
    run(0x80C290, 0);
    EXPECT_EQ(ram(0x3C), 0xB5);
  }
  EXPECT_TRUE(sounds().empty());
  EXPECT_EQ(ram(0xC3), 0);
}

TEST_F(NativeRaceTest, CountdownBeepsAtEachLightAndStartsOnce) {
  // The lights come at $B4, $78 and $3C, which are 60 frames apart. Each one beeps $26 and
  // advances $C3 by one.
  for (uint8_t left : {0xB4, 0x78, 0x3C}) {
    ram(0x3C) = left;
    run(0x80C290, 0);
  }
  EXPECT_EQ(ram(0xC3), 3);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x26, 0x26, 0x26}));
  // $3B matches no light, so the stage holds at 3.
  ram(0x3C) = 0x3B;
  run(0x80C290, 0);
  EXPECT_EQ(ram(0xC3), 3);

  for (uint8_t extra : {0, 1}) {
    g_rider_calls.clear();
    ram(0x0CE0) = extra;
    ram(0x92) = 0;
    ram(0xC3) = 3;
    // In stage 3 with $3C at 1, the start comes. $C3 goes to 4, $8A is loaded with $40 for the
    // countdown sprites, $92 flags the start and $3C is reloaded to 2. $0CE0 adds the sounds $2D
    // and $01 after $27.
    ram(0x3C) = 1;
    run(0x80C290, 0);
    EXPECT_EQ(ram(0xC3), 4);
    EXPECT_EQ(ram(0x8A), 0x40);
    EXPECT_EQ(ram(0x92), 1);
    EXPECT_EQ(ram(0x3C), 2);
    EXPECT_EQ(sounds(), extra ? (std::vector<uint8_t>{0x27, 0x2D, 0x01}) : (std::vector<uint8_t>{0x27}));
    // Once running, the signal only redraws the start-line sprites.
    ram(0x3C) = 1;
    ram(0x17A0) = 0;
    run(0x80C290, 0);
    EXPECT_EQ(ram(0xC3), 4);
    // No sound comes after the start, only the redraw.
    EXPECT_EQ(sounds().size(), extra ? 3u : 1u);
    EXPECT_EQ(ram(0x17A2), 0xE3);
    ram(0x3C) = 0x30;
    ram(0x17A2) = 0;
    run(0x80C290, 0);
    EXPECT_EQ(ram(0x17A2), 0);
  }
}

TEST_F(NativeRaceTest, StartLineSpritesFollowTheCameraAndGoForGood) {
  enter();
  native_race_start_setup(0);
  ram(0x54) = 0;
  ram(0x9A) = 0x60;
  struct Case {
    uint8_t left, tile;
  };
  // The tile follows $3C: $E1 from $10 up, $E2 from $08 to $0F, and $E3 below $08.
  for (const Case& c : {Case{0x10, 0xE1}, Case{0x0F, 0xE2}, Case{8, 0xE2}, Case{7, 0xE3}}) {
    ram(0x3C) = c.left;
    run(0x80C290, 0);
    // Sprite 0 at $50 - $60 = $F0: gone; sprite 1 at $60 - $60 = 0; sprite 7 at $C0 - $60 = $60.
    EXPECT_EQ(ram(0x025E), 1);
    EXPECT_EQ(ram(0x025E + 1), 0);
    EXPECT_EQ(ram(0x17A0), 0) << "gone sprites are not drawn";
    // Each start-line sprite fills eight bytes at $17A0+8X, as two four-byte entries. The lower
    // entry is 8 lines down and uses tile|$10. Each sprite sits 4 lines above the one before it,
    // so sprite 1 is at $8A and sprite 7 at $8A - 6*4 = $72.
    const uint8_t want1[8] = {0x00, 0x8A, c.tile, 0x3F, 0x00, 0x92, (uint8_t)(c.tile | 0x10), 0x3F};
    const uint8_t want7[8] = {0x60, 0x72, c.tile, 0x3F, 0x60, 0x7A, (uint8_t)(c.tile | 0x10), 0x3F};
    for (int i = 0; i < 8; i++) {
      EXPECT_EQ(ram(0x17A8 + i), want1[i]) << i;
      EXPECT_EQ(ram(0x17D8 + i), want7[i]) << i;
    }
  }
  ram(0x1888 + 2) = ram(0x1889 + 2) = 0xFF;
  ram(0x9A) = 0;  // the camera comes back: sprite 0 stays gone
  ram(0x3C) = 0x20;
  run(0x80C290, 0);
  EXPECT_EQ(ram(0x17A0), 0);
  // With the camera at 0, sprite 1 now sits at its own position, $60.
  EXPECT_EQ(ram(0x17A8), 0x60);
  EXPECT_EQ(ram(0x1888 + 2), 0);
  EXPECT_EQ(ram(0x1889 + 2), 0);
}

TEST_F(NativeRaceTest, ScriptedCountdownFromTheRaceSetupToTheStart) {
  enter();
  native_race_start_setup(0);
  int frame = 0, start_frame = -1;
  std::vector<int> beeps;
  // Each frame runs the countdown before the timer sweep, the same order as a frame's routine call
  // followed by the timer routine. The 400-frame limit keeps a countdown that never starts from
  // looping forever.
  for (; frame < 400 && start_frame < 0; frame++) {
    const size_t before = sounds().size();
    run(0x80C290, 0);
    if (sounds().size() > before && sounds().back() == 0x26) beeps.push_back(frame);
    if (ram(0x92)) start_frame = frame;
    timer_sweep(frame);
  }
  // DP $54 runs out after five eleventh frames; the lights then come one second apart.
  ASSERT_EQ(beeps.size(), 3u);
  EXPECT_EQ(beeps[1] - beeps[0], 60);
  EXPECT_EQ(beeps[2] - beeps[1], 60);
  // After the third light at $3C = $3C, the start comes when $3C reaches 1, which takes 59
  // decrements.
  EXPECT_EQ(start_frame - beeps[2], 59);
  EXPECT_EQ(ram(0xC3), 4);
  EXPECT_EQ(ram(0x8A), 0x40);
  EXPECT_EQ(sounds().back(), 0x27);
  // Calls to the sound routine come back to $C333 for the beep and to $C347 for every other sound.
  for (const RiderCall& c : calls_to(0x82862C)) EXPECT_EQ(c.ret, c.a == 0x26 ? 0xC333 : 0xC347);
}

// ---- the fall recovery ----

TEST_F(NativeRaceTest, RecoveryStateOneRunsTheCounterOut) {
  // Without the recovery flag the rider passes at once.
  ram(0x01D6 + 2) = 1;
  // Rider 2 has no recovery flag at $08C4+2, so it moves to state 2 at once and its fast timer is
  // set to 8.
  run(0x80BB56, 2);
  EXPECT_EQ(ram(0x01D6 + 2), 2);
  EXPECT_EQ(ram(0x45 + 2), 8);

  ram(0x08C4) = 1;
  ram(0x01D6) = 1;
  ram(0x0196) = 0x40;
  ram(0x0948) = 1;  // run-out $0A
  ram(0x090C) = 0x48;
  ram(0x63) = 1;
  run(0x80BB56, 0);
  EXPECT_EQ(ram(0x099E), 1);
  EXPECT_EQ(ram(0x090C), 0x48) << "odd frames hold the counter";
  int frames = 0;
  // Each even frame steps $090C up by one, from $48. The rider leaves state 1 once the counter
  // passes $0196 plus the run-out, $40 + $0A.
  for (ram(0x63) = 2; ram(0x01D6) == 1 && frames < 100; ram(0x63) += 2, frames++) run(0x80BB56, 0);
  EXPECT_EQ(frames, 3) << "$48 to $4B, past $40 + $0A";
  EXPECT_EQ(ram(0x090C), 0x4B);
  EXPECT_EQ(ram(0x45), 8);

  // A ramp height skips the run-out.
  ram(0x01D6 + 1) = 1;
  ram(0x08C4 + 1) = 1;
  ram(0x01FE + 1) = 4;
  run(0x80BB56, 1);
  EXPECT_EQ(ram(0x01D6 + 1), 2);
}

TEST_F(NativeRaceTest, RecoveryStateThreeCountsPressesAndRevs) {
  ram(0x08C4) = 1;
  ram(0x01D6) = 3;
  ram(0x090C) = 0x60;
  ram(0x0196) = 0x10;
  ram(0x63) = 1;
  // Each loop is press, hold and release of bit $40 in $017E. Only a new press lowers $090C, so
  // three loops take it from $60 to $5D.
  for (int k = 0; k < 3; k++) {
    ram(0x017E) = 0x40;
    run(0x80BBCF, 0);
    ram(0x017E) = 0x40;  // held: no step
    run(0x80BBCF, 0);
    ram(0x017E) = 0;
    run(0x80BBCF, 0);
    EXPECT_EQ(ram(0x79), 0);
  }
  EXPECT_EQ(ram(0x090C), 0x60 - 3);

  g_rider_calls.clear();
  ram(0x090C) = 0x60;
  ram(0x091C) = 0;
  ram(0x017E) = 0x80;
  ram(0x79) = 0x80;
  const uint8_t phases[4] = {1, 3, 4, 0};
  int k = 0;
  // With bit $80 held and $79 = $80, frames 8, 24, 40 and 56 step the phase at $091C through 1, 3,
  // 4 and 0. There are two $23 sounds and $090C stays unchanged.
  for (uint8_t f : {8, 24, 40, 56}) {
    ram(0x63) = f;
    run(0x80BBCF, 0);
    EXPECT_EQ(ram(0x091C), phases[k++]);
  }
  EXPECT_EQ(ram(0x090C), 0x60);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x23, 0x23}));
  EXPECT_EQ(ram(0x01D6), 3);

  // A running fast timer holds the state.
  ram(0x45) = 2;
  ram(0x63) = 0x10;
  run(0x80BBCF, 0);
  EXPECT_EQ(ram(0x090C), 0x60);

  // Rider 7 without the flag leaves at once and clears the shared bytes.
  ram(0x01D6 + 7) = 3;
  ram(0x099E + 7) = 1;
  ram(0x092C) = ram(0x08C7) = 9;
  run(0x80BBCF, 7);
  EXPECT_EQ(ram(0x01D6 + 7), 4);
  EXPECT_EQ(ram(0x56 + 7), 3);
  EXPECT_EQ(ram(0x099E + 7), 0);
  EXPECT_EQ(ram(0x092C), 0);
  EXPECT_EQ(ram(0x08C7), 0);
}

TEST_F(NativeRaceTest, RecoveryStateFiveReleasesTheRider) {
  // A rival off the screen takes a random lane.
  ram(0x01D6 + 3) = 5;
  ram(0x01F6 + 3) = 0x10;
  // The scripted byte 6 goes through the random routine. That routine is called once for the
  // release and sets $19A6+3 to $26.
  g_random = {6};
  run(0x80BC5B, 3);
  EXPECT_EQ(ram(0x01D6 + 3), 0);
  EXPECT_EQ(ram(0x199E + 3), 1);
  EXPECT_EQ(ram(0x19A6 + 3), 0x26);
  ASSERT_EQ(calls_to(0x81A304).size(), 1u);

  // A rival below lane offset 8 waits.
  ram(0x01D6 + 4) = 5;
  ram(0x01F6 + 4) = 7;
  run(0x80BC5B, 4);
  EXPECT_EQ(ram(0x01D6 + 4), 5);
  EXPECT_EQ(ram(0x01AE + 4), 1);

  // The player standing at the lane position waits; moving off releases it.
  ram(0x01D6) = 5;
  ram(0x01F6) = 0x39;
  run(0x80BC5B, 0);
  EXPECT_EQ(ram(0x01D6), 5);
  // Any nonzero $01C6 counts as moving off.
  ram(0x01C6) = 1;
  run(0x80BC5B, 0);
  EXPECT_EQ(ram(0x01D6), 0);
  EXPECT_EQ(ram(0x199E), 0);

  // The slow timer holds everything.
  ram(0x01D6 + 5) = 5;
  // A running slow timer at $3D+X returns before $01AE+X is written.
  ram(0x3D + 5) = 1;
  run(0x80BC5B, 5);
  EXPECT_EQ(ram(0x01AE + 5), 0);
}

TEST_F(NativeRaceTest, RecoveryLoopDispatchesEveryRiderThroughItsState) {
  ram(0x01D6 + 6) = 2;
  ram(0x01D6 + 2) = 4;
  // The loop runs X from 7 down to 0 and leaves with X = $FF. Every rider gets the offset call
  // returning to $BB41. Only riders in states 2 and 4 reach those recorded routines, and the state
  // routine returns to $BB3E.
  run(0x80BB3A, 0);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  const std::vector<RiderCall> offsets = calls_to(0x80BCA9);
  ASSERT_EQ(offsets.size(), 8u);
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(offsets[k].x, 7 - k);
    EXPECT_EQ(offsets[k].ret, 0xBB41);
  }
  ASSERT_EQ(calls_to(0x80BB82).size(), 1u);
  EXPECT_EQ(calls_to(0x80BB82)[0].x, 6);
  EXPECT_EQ(calls_to(0x80BB82)[0].ret, 0xBB3E);
  ASSERT_EQ(calls_to(0x80BC41).size(), 1u);
  EXPECT_EQ(calls_to(0x80BC41)[0].x, 2);
}

// A state table entry that reaches no routine is noted, and the dispatch pulls the return bytes
// the target's RTS would have pulled.
struct NativeRaceBadStateTest : NativeRaceTest {
  // The constructor runs before SetUp, so state 2's entry becomes $BB83. That address is not a
  // routine the dispatch can resolve.
  NativeRaceBadStateTest() { state2_low = 0x83; }
};
TEST_F(NativeRaceBadStateTest, UnresolvedStateIsNotedAndTheStackStaysLevel) {
  native_unresolved_target = 0;
  ram(0x01D6 + 6) = 2;
  run(0x80BB46, 6);
  // The target is the joined table address, and the site is the dispatch's own address, $80BB53.
  EXPECT_EQ(native_unresolved_target, 0x80BB83u);
  EXPECT_EQ(native_unresolved_site, 0x80BB53u);
}

TEST_F(NativeRaceTest, CounterClearRedrawsTheBannerAndKeepsX) {
  for (uint16_t a = 0x1530; a <= 0x1542; a++) ram(a) = 0x77;
  ram(0x63) = 1;  // the banner draws on even frames only
  run(0x80D21C, 5, 0, 3);
  // The clear zeroes $1540..$1542 and the even bytes from $1530 to $1536. It leaves the odd bytes
  // as they were.
  for (uint16_t a : {0x1540, 0x1541, 0x1542, 0x1530, 0x1532, 0x1534, 0x1536}) EXPECT_EQ(ram(a), 0) << std::hex << a;
  for (uint16_t a : {0x1531, 0x1533, 0x1535, 0x1537}) EXPECT_EQ(ram(a), 0x77) << std::hex << a;
  EXPECT_EQ(NativeRegs.X, 5);
}

TEST_F(NativeRaceTest, BridgesRunTheRoutinesFromCpuState) {
  ram(0x54) = 2;
  ram(0x3C) = 0x40;
  EXPECT_EQ(bridge(bridge_80_C290, 0), 450u);
  // Through its bridge, the countdown behaves as when it is run directly: with DP $54 set, $3C is
  // reloaded to $B5.
  EXPECT_EQ(ram(0x3C), 0xB5);
  EXPECT_EQ(g_cpu.S, 0x1FF2);

  ram(0x01D6 + 3) = 1;
  EXPECT_EQ(bridge(bridge_80_BB56, 3), 50u);
  // The state-one routine through its bridge also takes a flagless rider to state 2 with fast
  // timer 8, and it keeps X.
  EXPECT_EQ(ram(0x01D6 + 3), 2);
  EXPECT_EQ(ram(0x45 + 3), 8);
  EXPECT_EQ(g_cpu.X, 3);
}

}  // namespace
