// Jumps, the tumble pass, rider contact, the fallen rider and the player against its body, worked
// by hand: gravity $34 (no tilt button) from the riders' table, the take-off values of the
// recorder at $80:C131 (air 2, fraction $0F, lift = speed + $AF), the ground line of the recorder
// at $80:C046 ($0CD5 - $01FE - depth - $09C7 - 8).
#include <functional>

#include "game/native/native_access.h"
#include "native_race_riders_fixture.h"

namespace {

// Runs in place of $80:BDDC: it puts slot 3 on page 1 and returns with A's low byte set to 1.
uint32_t placed_on_screen() {
  ram(0x019E + 3) = 1;
  native_access::set_a_low(1);
  return native_rts();
}

// Contact fixture: a voice table at $80:C8E9, bodies at $80:C173 and $80:C0E3 at the start, and
// $80:D08A logged instead of run.
struct NativeRaceContact : NativeRaceRidersFixture {
  void more_tables() override {
    // All 160 bytes are zero except two entries, so a struck sound of $41 or $42 tells which entry
    // was read.
    std::vector<uint8_t> voices(160, 0);
    voices[2] = 0x41;        // player character 0 striking slot 2
    voices[40 + 2] = 0x42;   // the same with the select screen's random bit
    image.put(0x80C8E9, voices);
  }
  void SetUp() override {
    NativeRaceRidersFixture::SetUp();
    start_with_bodies({0x80C173, 0x80C0E3});
    *native_routine_slot(0x80D08A) = rider_recorder<0x80D08A, 3>;
  }
  // Rider x on the visible page in lane slot 2 at screen x, on the ground, moving.
  void rider_at(uint8_t x, uint8_t screen_x) {
    at(0x01DE, x) = 1, at(0x019E, x) = 1, at(0x0958, x) = 2, at(0x0196, x) = screen_x;
    // Line $90 puts a rider on the ground. The air cases set $7B, which is $90 - $7B = $15 = 21
    // lines above, and $7C, which is 20 lines above.
    at(0x01B6, x) = 0x90;
    speed(x, 0x0200);
  }
  // The routine with A and the carry given.
  void run_carry(uint32_t addr, uint8_t x, uint8_t a, bool carry) {
    // Sets up a call by hand: stack $1FF0, direct page 0, data bank $80, and 8-bit A and index
    // registers via SEP #$30. The carry is set last, so the routine sees the given value.
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0, NativeRegs.D = 0, NativeRegs.DB = 0x80, NativeRegs.X = x, NativeRegs.A = a;
    native_sep(0x30);
    NativeRegs.fc = carry;
    ASSERT_EQ(native_dispatch(addr), 1);
    // S must end two bytes above its start.
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
  }
};

TEST_F(NativeRaceContact, TakeOffAndVerticalSteps) {
  // Speed $0300: fall 3, lift ($0300 + $AF) >> 8 = 3; the line stays at $80; landing armed.
  speed(2, 0x0300);
  at(0x01B6, 2) = 0x80;
  run(0x80C0E3, 2);
  EXPECT_EQ(at(0x08EC, 2), 3);
  EXPECT_EQ(at(0x08DC, 2), 3);
  // Gravity is $34 from the riders' table; the fraction becomes $0F + $34 = $43.
  EXPECT_EQ(at(0x08FC, 2), 0x34);
  EXPECT_EQ(at(0x08E4, 2), 0x0F + 0x34);
  EXPECT_EQ(at(0x01B6, 2), 0x80);
  EXPECT_EQ(at(0x08AC, 2), 1);
  // An obstacle under the rider leaves the landing unarmed; the player's low gravity.
  at(0x08AC, 0) = 0, at(0x0226, 0) = 5;
  speed(0, 0x0100);
  // With $96 and $C7 set, slot 0 takes gravity $26 in place of $34.
  ram(0x96) = 1, ram(0xC7) = 1;
  run(0x80C0E3, 0);
  EXPECT_EQ(at(0x08AC, 0), 0);
  EXPECT_EQ(at(0x08FC, 0), 0x26);

  // One vertical step adds gravity to the fraction along with the carry in; a carry out adds 1 to
  // the fall. The line then becomes line - launch + fall, so case 1 gives $F0 + $20 = $110,
  // fraction $10, fall 3, and $10 - 5 + 3 = $0E. Wrapping below 0 sets $0904 and wrapping past 255
  // clears it, and only the upward wrap comes out with the carry clear.
  struct Case {
    const char* what;
    bool carry_in;
    uint8_t frac, gravity, fall, launch, line, above_top;
    uint8_t out_frac, out_fall, out_line, out_above_top;
    bool carry_out;
  } cases[] = {
      {"fraction carries into the fall", false, 0xF0, 0x20, 2, 5, 0x10, 0, 0x10, 3, 0x0E, 0, true},
      {"carry in", true, 0xFF, 0x00, 0, 0, 0x40, 0, 0x00, 1, 0x41, 0, true},
      {"past line 0 going up", false, 0x00, 0x10, 1, 4, 0x02, 0, 0x10, 1, 0xFF, 1, false},
      {"back down past line 255", false, 0x00, 0x10, 4, 1, 0xFE, 1, 0x10, 4, 0x01, 0, true},
  };
  for (const Case& c : cases) {
    at(0x08E4, 4) = c.frac, at(0x08FC, 4) = c.gravity, at(0x08EC, 4) = c.fall, at(0x08DC, 4) = c.launch;
    at(0x0904, 4) = c.above_top;
    // The line goes in at $01 and comes back in both A and $01.
    ram(0x01) = c.line;
    run_carry(0x80C173, 4, 0, c.carry_in);
    EXPECT_EQ(at(0x08E4, 4), c.out_frac) << c.what;
    EXPECT_EQ(at(0x08EC, 4), c.out_fall) << c.what;
    EXPECT_EQ((uint8_t)NativeRegs.A, c.out_line) << c.what;
    EXPECT_EQ(ram(0x01), c.out_line) << c.what;
    EXPECT_EQ(at(0x0904, 4), c.out_above_top) << c.what;
    EXPECT_EQ(NativeRegs.fc, c.carry_out) << c.what;
  }
}

// Slot 5 tumbles while frame counter $63 runs from 0 to 19, with $0998 at 3. The angle turns six
// times, on frames 3, 6, … 18, and not on frame 0.
TEST_F(NativeRaceContact, TumblePassEveryThirdFrame) {
  at(0x01CE, 5) = 0xFF, at(0x01E6, 5) = 8;
  speed(5, 0x0100);
  ram(0x0998) = 3;
  std::vector<int> turned;
  for (int f = 0; f < 20; f++) {
    ram(0x63) = (uint8_t)f;
    const uint8_t before = at(0x01E6, 5);
    run(0x80C1F3, 0);
    if (at(0x01E6, 5) != before) turned.push_back(f);
  }
  EXPECT_EQ(turned, (std::vector<int>{3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(at(0x0948, 5), 4);
}

TEST_F(NativeRaceContact, TumblingRidersComeToRestOrKeepTurning) {
  ram(0x63) = 0, ram(0x0998) = 0;
  // The player stops on plain ground and is thrown off; rider 6 has no whole speed in the air.
  at(0x01CE, 0) = 0xFF, at(0x0196, 0) = 0x40, at(0x090C, 0) = 0, at(0x01F6, 0) = 0x20;
  speed(0, 0x0050);
  ram(0x2F) = 0x07;
  ram(0x7F) = 0;
  ram(0x092D) = 1;
  // Slot 6 is in the air with speed $0020, which has no whole part, and keeps turning: its angle
  // steps from $0F to 0.
  at(0x01CE, 6) = 1, at(0x01EE, 6) = 2, at(0x01E6, 6) = 0x0F;
  speed(6, 0x0020);
  run(0x80C1F3, 0);
  EXPECT_EQ(ram(0x01CE), 0);
  EXPECT_EQ(ram(0x01D6), 1);
  EXPECT_EQ(ram(0x091C), 2);
  EXPECT_EQ(ram(0x01E6), 6);
  EXPECT_EQ(ram(0x090C), 0x48);
  EXPECT_EQ(ram(0x0979), 0x20 + 4) << "body 8 right of the bike: (8 - 8) * 2 + depth + 4";
  EXPECT_EQ(ram(0x0948), 3) << "the player's throw index from the random byte";
  EXPECT_EQ(ram(0x092D), 0);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x25, 0x3E}));
  EXPECT_EQ(at(0x01BE, 6), 0x88);
  EXPECT_EQ(at(0x01E6, 6), 0x00) << "$0F + 1 wraps";
  // $0998 goes from 0 to 3.
  EXPECT_EQ(ram(0x0998), 3);
}

// The pass at $80:C776 tests slot x (at x_at) against slot y; $FF in $01CE marks a tumbling rider.
// The far reach is the rear x + 20, so $65 (21 apart) is out of reach and $64 is in.
TEST_F(NativeRaceContact, WhoCrashesWhenTwoRidersTouch) {
  struct Case {
    const char* what;
    uint8_t x, x_at, y, y_at;
    uint8_t x_tumble, y_tumble;
    std::vector<uint8_t> sounds;
  } cases[] = {
      {"rear rider 10 pixels behind", 1, 0x50, 2, 0x5A, 0xFF, 0, {0x29}},
      {"1 pixel apart", 1, 0x50, 2, 0x51, 0xFF, 0xFF, {0x29, 0x41, 0x29}},
      // The near reach is the rear x plus 2: $50 + 2 = $52 reaches a rider at $52, both go down;
      // at $53 only the far reach ($50 + 20 = $64) does, and the rear rider alone goes down.
      {"2 pixels apart", 1, 0x50, 2, 0x52, 0xFF, 0xFF, {0x29, 0x41, 0x29}},
      {"3 pixels apart", 1, 0x50, 2, 0x53, 0xFF, 0, {0x29}},
      {"level", 1, 0x50, 2, 0x50, 0xFF, 0xFF, {0x29, 0x41, 0x29}},
      {"front rider 10 pixels ahead of the rear one", 1, 0x5A, 2, 0x50, 0, 0xFF, {0x41, 0x29}},
      {"21 pixels apart", 1, 0x50, 2, 0x65, 0, 0, {}},
      {"20 pixels apart", 1, 0x50, 2, 0x64, 0xFF, 0, {0x29}},
      {"the player runs into a rider", 0, 0x50, 4, 0x5A, 0xFF, 0, {0x24, 0x3D}},
      {"capped sums: no reach from $E7 up", 1, 0xE8, 2, 0xF0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from cleared RAM, so no earlier tumble or sound carries over.
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    rider_at(c.x, c.x_at);
    rider_at(c.y, c.y_at);
    run(0x80C776, 0);
    EXPECT_EQ(at(0x01CE, c.x), c.x_tumble) << c.what;
    EXPECT_EQ(at(0x01CE, c.y), c.y_tumble) << c.what;
    EXPECT_EQ(sounds(), c.sounds) << c.what;
  }
}

// Riders 1 and 2 sit one pixel apart, which would bring both down, and each case changes one
// thing. Overheating ($0940) stops the test when it is on the lower slot but not on the higher
// one.
TEST_F(NativeRaceContact, PairsThatAreNeverTested) {
  struct Case {
    const char* what;
    std::function<void(NativeRaceContact&)> set;
    bool contact;
  } cases[] = {
      {"different pages", [](NativeRaceContact& t) { t.at(0x019E, 2) = 2; }, false},
      {"different lane slots", [](NativeRaceContact& t) { t.at(0x0958, 2) = 3; }, false},
      {"lane slot 0", [](NativeRaceContact& t) { t.at(0x0958, 1) = 0, t.at(0x0958, 2) = 0; }, false},
      {"lower slot overheated", [](NativeRaceContact& t) { t.at(0x0940, 1) = 1; }, false},
      {"higher slot overheated", [](NativeRaceContact& t) { t.at(0x0940, 2) = 1; }, true},
      {"inactive", [](NativeRaceContact& t) { t.at(0x01DE, 2) = 0; }, false},
      {"both on the ground, lines far apart", [](NativeRaceContact& t) { t.at(0x01B6, 2) = 0x20; }, true},
      {"one in the air 21 lines above", [](NativeRaceContact& t) { t.at(0x01EE, 1) = 2, t.at(0x01B6, 1) = 0x7B; }, false},
      {"one in the air 20 lines above", [](NativeRaceContact& t) { t.at(0x01EE, 1) = 2, t.at(0x01B6, 1) = 0x7C; }, true},
  };
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    rider_at(1, 0x50);
    rider_at(2, 0x51);
    c.set(*this);
    run(0x80C776, 0);
    // Contact shows as either rider tumbling.
    EXPECT_EQ(at(0x01CE, 1) == 0xFF || at(0x01CE, 2) == 0xFF, c.contact) << c.what;
  }
  // An overheated player takes part in no contact at all.
  memset(g_ram, 0, 0x2000);
  rider_at(0, 0x50);
  rider_at(3, 0x52);
  // Slot 3 at $52 is two pixels on, within near reach of the player at $50, but with $0940 set
  // neither goes down.
  ram(0x0940) = 1;
  run(0x80C776, 0);
  EXPECT_EQ(ram(0x01CE), 0);
  EXPECT_EQ(at(0x01CE, 3), 0);
}

// The player at $55 strikes slot 3 at $50 seven times. Each time slot 3 goes down, the player
// stays up and $80:D08A runs once.
TEST_F(NativeRaceContact, KnockOversCountTowardTheBonus) {
  std::vector<uint8_t> counts;
  for (int k = 1; k <= 7; k++) {
    g_rider_calls.clear();
    // Only the tumble bytes are reset between rounds; RAM is not wiped, so the count at $0CDF
    // carries over.
    at(0x01CE, 3) = 0;
    rider_at(0, 0x55);
    rider_at(3, 0x50);
    ram(0x01CE) = 0;
    run(0x80C776, 0);
    EXPECT_EQ(at(0x01CE, 3), 0xFF) << k;
    EXPECT_EQ(ram(0x01CE), 0) << k;
    EXPECT_EQ(calls_to(0x80D08A).size(), 1u) << k;
    counts.push_back(ram(0x0CDF));
    // At the fifth knock-over, sounds $2D and $01 follow the strike, $0CE0 becomes 1 and $0990
    // becomes $20.
    if (k == 5) {
      EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x29, 0x2D, 0x01, 0x29}));
      EXPECT_EQ(ram(0x0CE0), 1);
      EXPECT_EQ(ram(0x0990), 0x20);
    }
  }
  // The count stops at 6.
  EXPECT_EQ(counts, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 6}));
  // Slot 7 struck by the player: the special hit timer; the random bit picks the second voice set.
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  rider_at(0, 0x55);
  rider_at(7, 0x50);
  run(0x80C776, 0);
  EXPECT_EQ(ram(0x5F), 0x10);
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  rider_at(1, 0x55);
  rider_at(2, 0x50);
  // Rider 1 strikes rider 2 with $1E91 set, so the sound is $42, from the second voice set.
  ram(0x1E91) = 1;
  run(0x80C776, 0);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x42, 0x29}));
  EXPECT_TRUE(calls_to(0x80D08A).empty()) << "only the player earns knock-overs";
  // A player with no speed earns nothing.
  memset(g_ram, 0, 0x2000);
  g_rider_calls.clear();
  rider_at(0, 0x55);
  rider_at(3, 0x50);
  // At speed 0 slot 3 still goes down, but $0CDF stays 0.
  speed(0, 0);
  run(0x80C776, 0);
  EXPECT_EQ(ram(0x0CDF), 0);
  EXPECT_EQ(at(0x01CE, 3), 0xFF);
}

// With $092C set, $80:BF03 places slot 3's fallen body depending on slot 7's position. It places
// it with slot 7 on page 0 at $10 or on page 2 at $F0. It does not place it with slot 7 on page 1
// or on page 0 at $EA.
TEST_F(NativeRaceContact, FallenRiderAndThePlayerAgainstItsBody) {
  *native_routine_slot(0x80BDDC) = placed_on_screen;
  struct Case {
    const char* what;
    uint8_t page7, x7;
    bool placed;
  } cases[] = {{"slot 7 behind", 0, 0x10, true},
               {"slot 7 on the visible page", 1, 0x10, false},
               {"slot 7 near the right edge of page 0", 0, 0xEA, false},
               {"slot 7 on page 2", 2, 0xF0, true}};
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x092C) = 1;
    at(0x019E, 7) = c.page7, at(0x0196, 7) = c.x7;
    speed(3, 0x0300);
    run(0x80BF03, 0);
    EXPECT_EQ(ram(0x092C), c.placed ? 0 : 1) << c.what;
    EXPECT_EQ(at(0x01CE, 3), c.placed ? 0xFF : 0) << c.what;
    if (!c.placed) continue;
    // The placed body has $01C6 cleared, line $92 in $01B6 and $08C4, $0A at $3D + 3, and sound
    // $29.
    EXPECT_EQ(at(0x01C6, 3), 0) << c.what;
    EXPECT_EQ(at(0x01B6, 3), 0x92) << c.what;
    EXPECT_EQ(at(0x08C4, 3), 0x92) << c.what;
    EXPECT_EQ(ram(0x3D + 3), 0x0A) << c.what;
    EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x29})) << c.what;
  }

  // The body at depth d + 1 .. d + 7 and x s + 1 .. s + $12 of the player; ground line $88 - 8.
  struct Hit {
    const char* what;
    uint8_t body_depth, body_x, player_y;
    bool hit;
  } hits[] = {{"square hit", 0x20, 0x48, 0x90, true},
              {"depth at d", 0x1D, 0x48, 0x90, false},
              {"depth at d + 7", 0x24, 0x48, 0x90, true},
              {"depth past d + 7", 0x25, 0x48, 0x90, false},
              {"body x at s", 0x20, 0x40, 0x90, false},
              {"body x at s + $12", 0x20, 0x52, 0x90, true},
              {"jumping over it", 0x20, 0x48, 0x80, false}};
  // The check at $80:C997 tests the player (depth $20 in $01F6, x $40, $0CD5 at $B0) against slot
  // 3's body on page 1. Only depth, body x and the player's line vary.
  for (const Hit& h : hits) {
    memset(g_ram, 0, 0x2000);
    ram(0x01F6) = 0x20, ram(0x0196) = 0x40, ram(0x01B6) = h.player_y, ram(0x0CD5) = 0xB0;
    at(0x019E, 3) = 1, at(0x08C4, 3) = 0x92, at(0x0979, 3) = h.body_depth, at(0x090C, 3) = h.body_x;
    at(0x01AE, 3) = 1;
    run(0x80C997, 0);
    // A hit makes the player tumble, sets the body's $01D6 to 1 and $091C to 2, clears its $01AE,
    // and returns A = 1.
    EXPECT_EQ(ram(0x01CE), h.hit ? 0xFF : 0) << h.what;
    EXPECT_EQ(at(0x01D6, 3), h.hit ? 1 : 0) << h.what;
    EXPECT_EQ(at(0x091C, 3), h.hit ? 2 : 0) << h.what;
    EXPECT_EQ(at(0x01AE, 3), h.hit ? 0 : 1) << h.what;
    EXPECT_EQ((uint8_t)NativeRegs.A, h.hit ? 1 : 0) << h.what;
  }
  // A recovering or overheated player is not struck.
  for (uint16_t flag : {0x01D6, 0x0940}) {
    memset(g_ram, 0, 0x2000);
    ram(0x01F6) = 0x20, ram(0x0196) = 0x40, ram(0x01B6) = 0x90, ram(0x0CD5) = 0xB0;
    at(0x019E, 3) = 1, at(0x08C4, 3) = 0x92, at(0x0979, 3) = 0x20, at(0x090C, 3) = 0x48;
    ram(flag) = 1;
    run(0x80C997, 0);
    EXPECT_EQ(ram(0x01CE), 0) << std::hex << flag;
  }
}

// The same scene is used for bridge and native. The player strikes slot 3, slots 5 and 6 sit eight
// pixels apart, slot 2 tumbles slowly, and $092C asks for a body.
TEST_F(NativeRaceContact, BridgesLeaveWhatTheNativeCallsLeave) {
  *native_routine_slot(0x80BDDC) = placed_on_screen;
  rider_at(0, 0x55);
  rider_at(3, 0x50);
  rider_at(5, 0x90);
  rider_at(6, 0x98);
  at(0x01CE, 2) = 0xFF;
  speed(2, 0x0040);
  ram(0x092C) = 1;
  bridge_matches_native(bridge_80_C0E3, 0x80C0E3, 5);
  bridge_matches_native(bridge_80_C173, 0x80C173, 6);
  bridge_matches_native(bridge_80_C1F3, 0x80C1F3, 0);
  bridge_matches_native(bridge_80_C776, 0x80C776, 0);
  bridge_matches_native(bridge_80_BF03, 0x80BF03, 0);
  // Puts slot 3's body on page 1 at x $58 for the body check.
  ram(0x019E + 3) = 1, ram(0x08C4 + 3) = 0x92, ram(0x0979 + 3) = 0x20, ram(0x090C + 3) = 0x58;
  ram(0x01F6) = 0x20, ram(0x0CD5) = 0xB0;
  bridge_matches_native(bridge_80_C997, 0x80C997, 0);
}

}  // namespace
