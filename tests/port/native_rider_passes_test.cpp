// The race handler's rider passes through the routine table with the stack check on: drawing
// order, target pitch, rivals entering, speed level, a drawing slot's centre flag; and bridges.
#include "native_riders_fixture.h"

namespace {

// Puts two tables over the fixture's image before start(): the seven target pitches at $80:BA92,
// which the target-pitch test expects back by landing type, and eight slot offsets at $81:C5CF.
// The four recorders are installed after start(), because start() installs the routine table and
// would write over them. $80:CE8C pulls three bytes (an RTL); the other three pull two.
struct NativeRiderPassesTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    image.put(0x80BA92, {6, 3, 4, 2, 0x0B, 8, 9});
    image.put(0x81C5CF, {0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90});
    start();
    *native_routine_slot(0x80CA98) = rider_recorder<0x80CA98, 2>;
    *native_routine_slot(0x80BD88) = rider_recorder<0x80BD88, 2>;
    *native_routine_slot(0x80BDDC) = rider_recorder<0x80BDDC, 2>;
    *native_routine_slot(0x80CE8C) = rider_recorder<0x80CE8C, 3>;
  }
  // The drawing order: one rider number for each of the eight slots, slot 0 first.
  std::vector<uint8_t> order() { return std::vector<uint8_t>(&ram(0x0950), &ram(0x0950) + 8); }
  // Writes rider k's 16-bit position at $085E + 2k, low byte first.
  void position(uint8_t k, uint16_t v) {
    ram(0x085E + 2 * k) = (uint8_t)v;
    ram(0x085F + 2 * k) = (uint8_t)(v >> 8);
  }
};

TEST_F(NativeRiderPassesTest, DrawingOrderSortsByDepthAndSwapsEqualKeys) {
  // Each depth is held by two riders. The expected order rises by depth, and the order within each
  // tied pair flips from one pair to the next: 0,4 then 5,1 then 2,6 then 7,3. With all eight keys
  // equal, the result is the full reverse, 7 down to 0.
  const uint8_t depths[8] = {0x0E, 0x1A, 0x26, 0x32, 0x0E, 0x1A, 0x26, 0x32};
  for (int x = 0; x < 8; x++) ram(0x01F6 + x) = depths[x];
  run(0x80CE1F, 0);
  EXPECT_EQ(order(), (std::vector<uint8_t>{0, 4, 5, 1, 2, 6, 7, 3}));
  for (int x = 0; x < 8; x++) ram(0x01F6 + x) = 0x20;
  run(0x80CE1F, 0);
  EXPECT_EQ(order(), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
  // Rider 3 by its replacement key.
  for (int x = 0; x < 8; x++) ram(0x01F6 + x) = (uint8_t)(0x10 + x);
  // With $08C7 set and bit 0 of $097C set, rider 3 sorts first, although its own key $13 is not
  // the smallest of $10-$17.
  ram(0x08C7) = 1;
  ram(0x097C) = 0x01;
  run(0x80CE1F, 0);
  EXPECT_EQ(order()[0], 3);
  // The whole pass: the sort, then the draw pass from rider 7.
  run(0x80CA93, 0);
  ASSERT_EQ(calls_to(0x80CA98).size(), 1u);
  EXPECT_EQ(calls_to(0x80CA98)[0].x, 7);
  EXPECT_EQ(calls_to(0x80CA98)[0].ret, 0x1234) << "the draw pass returns for the whole";
}

TEST_F(NativeRiderPassesTest, TargetPitchByLandingType) {
  const uint8_t want[7] = {6, 3, 4, 2, 0x0B, 8, 9};
  for (uint8_t t = 0; t < 7; t++) {
    // The landing type at $01A6,X indexes the table put at $80:BA92. Type 3, for example, gives 2.
    ram(0x01A6 + 2) = t;
    run(0x80C057, 2);
    EXPECT_EQ(ram(0x08B4 + 2), want[t]) << (int)t;
  }
  // The type is still 6 from the loop, which would give 9. A nonzero $020E,X gives 6 instead.
  ram(0x020E + 2) = 1;
  run(0x80C057, 2);
  EXPECT_EQ(ram(0x08B4 + 2), 6);
  // With $84 set, only rider 0 gets $0A. Riders 1-7 keep a table pitch.
  ram(0x84) = 1;
  run(0x80C057, 0);
  EXPECT_EQ(ram(0x08B4), 0x0A);
  for (uint8_t x = 1; x < 8; x++) {
    run(0x80C057, x);
    EXPECT_NE(ram(0x08B4 + x), 0x0A);
  }
  ram(0x0176) = 1;
  run(0x80C057, 0);
  EXPECT_EQ(ram(0x08B4), 6) << "rider 0 running a profile is not idle";
}

TEST_F(NativeRiderPassesTest, RivalsEnterAheadOrBehindTheView) {
  // The view is at $1000, and riders 1-7 are parked at $2000, out of reach. Rider 2 at $1170 is
  // inside the reach, but rider 6, one further at $1171, is not. Rider 4 at $0F00 is behind the
  // view. Rider 5 is skipped because $01DE,X is already set.
  ram(0x9C) = 0x00, ram(0x9D) = 0x10;  // view $1000
  for (uint8_t k = 1; k < 8; k++) position(k, 0x2000);
  position(2, 0x1170);  // exactly $0170 ahead
  position(4, 0x0F00);  // behind the view
  position(6, 0x1171);  // one too far
  ram(0x01DE + 5) = 1;
  position(5, 0x1000);  // on the screen already
  run(0x80BD4F, 0);
  // Both index registers end at 0 after the pass.
  EXPECT_EQ(NativeRegs.X, 0);
  EXPECT_EQ(NativeRegs.Y, 0);
  ASSERT_EQ(calls_to(0x80BD88).size(), 1u);
  const std::vector<RiderCall> placed = calls_to(0x80BDDC);
  ASSERT_EQ(placed.size(), 2u);
  // The rider behind the view is placed first, with Y = 8. The rider ahead is placed after it.
  EXPECT_EQ(placed[0].x, 4);
  EXPECT_EQ(placed[0].y, 8);
  EXPECT_EQ(placed[1].x, 2);
  g_rider_calls.clear();
  // With $84 set, $80:BD88 is still called once, but no rider is placed.
  ram(0x84) = 1;
  run(0x80BD4F, 0);
  EXPECT_EQ(calls_to(0x80BD88).size(), 1u);
  EXPECT_TRUE(calls_to(0x80BDDC).empty());
}

TEST_F(NativeRiderPassesTest, SpeedLevelFromRiderZerosSpeed) {
  struct Case {
    uint16_t speed;
    uint8_t air, frame, input, level;
  };
  // v = speed >> 3; level (v - 2) / d, at least 1, capped $2F ($2E on frames with bit 3 clear).
  for (const Case& c : {Case{0x0050, 0, 8, 0x80, 4}, Case{0x0010, 0, 8, 0x80, 1}, Case{0x0300, 0, 8, 0x80, 0x2F},
                        Case{0x0300, 0, 0, 0x80, 0x2E}, Case{0x0408, 0, 8, 0x80, 0x2F}, Case{0x0410, 0, 8, 0x80, 1},
                        Case{0x0050, 1, 8, 0x80, 2}, Case{0x0410, 0, 8, 0x00, 0x81}}) {
    // The speed is split with the low byte at $01BE,X and the high byte at $01C6,X. $092D is set
    // again on each pass. Example: $0050 >> 3 is $0A, and the level is 4 on the ground with input
    // $80. The cases for $0408 and $0410 lie one step of v apart ($81 and $82) yet give $2F and 1.
    // With bit 7 of the input clear, $0410 gives $81.
    ram(0x092D) = 1;
    ram(0x01BE) = (uint8_t)c.speed, ram(0x01C6) = (uint8_t)(c.speed >> 8);
    ram(0x01EE) = c.air, ram(0x63) = c.frame, ram(0x017E) = c.input;
    run(0x80C391, 0);
    EXPECT_EQ(NativeRegs.X, c.level) << std::hex << c.speed;
  }
  // A nonzero $7F makes the level 0, here for rider 5.
  ram(0x7F) = 1;
  run(0x80C391, 5);
  EXPECT_EQ(NativeRegs.X, 0);
}

TEST_F(NativeRiderPassesTest, SlotCentreFlagAndClipping) {
  // The reversed order puts rider 5 in slot 2.
  for (int i = 0; i < 8; i++) ram(0x0950 + i) = (uint8_t)(7 - i);
  ram(0x019E + 5) = 1, ram(0x0196 + 5) = 0x8F;
  // Y = 2 selects slot 2. Its offset is the third byte of the $81:C5CF table, $40, which the
  // routine leaves in $07, with the slot number in $05.
  run(0x81C5D7, 0, 2);
  EXPECT_EQ(ram(0x05), 2);
  EXPECT_EQ(ram(0x07), 0x40);
  // Rider 5 on page 1 at $8F sets the centre flag $092A. At $90 it stays clear.
  EXPECT_EQ(ram(0x092A), 1);
  ASSERT_EQ(calls_to(0x80CE8C).size(), 1u);
  EXPECT_EQ(calls_to(0x80CE8C)[0].x, 5);
  // A long call: its RTL takes the bank byte too.
  EXPECT_EQ(calls_to(0x80CE8C)[0].ret, 0xC5FC);
  EXPECT_EQ(ram(0x1FF0), 0x81);
  ram(0x092A) = 0;
  ram(0x0196 + 5) = 0x90;
  run(0x81C5D7, 0, 2);
  EXPECT_EQ(ram(0x092A), 0);
}

TEST_F(NativeRiderPassesTest, BridgesRunTheRoutinesFromCpuState) {
  for (int x = 0; x < 8; x++) ram(0x01F6 + x) = (uint8_t)(0x40 - x);
  // The bridges charge fixed cycle counts: 700 for the sort and 35 for the pitch. S ends at $1FF2
  // once the two return bytes are pulled.
  EXPECT_EQ(bridge(bridge_80_CE1F, 0), 700u);
  EXPECT_EQ(order(), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x01A6 + 3) = 3;
  // Landing type 3 for rider 3 gives table value 2, as in the table run.
  EXPECT_EQ(bridge(bridge_80_C057, 3), 35u);
  EXPECT_EQ(ram(0x08B4 + 3), 2);
}

}  // namespace
