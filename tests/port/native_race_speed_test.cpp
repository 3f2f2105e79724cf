// Rider speed, steps, screen positions, lanes and lane slots, the engine note, the coast timer,
// the alongside flags and recovery step 4, worked by hand from the riders' rules on the riders'
// tables: acceleration $18/$48 ($B0 at the start), braking $38/$0C, the player's top speeds
// $0320/$0340, the braking floor 1 on the ground and $B0 in the air.
#include "native_race_riders_fixture.h"

namespace {

struct NativeRaceSpeed : NativeRaceRidersFixture {
  void more_tables() override { image.put(0x80BB35, {0x18, 0x24, 0x30, 0x3C, 0x48}); }
  void SetUp() override {
    NativeRaceRidersFixture::SetUp();
    start_with_bodies({0x80AE33, 0x80AE93});
  }
};

// Acceleration ($80:AE33) capped for the player and far behind; braking ($80:AE93) stopping at
// zero and sparing the start.
TEST_F(NativeRaceSpeed, AccelerationAndBrakingOnTheTickSlot) {
  constexpr uint32_t kUp = 0x80AE33, kDown = 0x80AE93;
  struct Case {
    const char* what;
    uint32_t entry;
    uint8_t x, tick, y, mode, camera_page, screen_page, player_air, air, course_state, object_index;
    uint16_t before, after;
  } cases[] = {
      {"tick slot after the start", kUp, 2, 2, 1, 3, 5, 1, 0, 0, 0, 0, 0x01F0, 0x0238},
      {"tick slot at the start", kUp, 2, 2, 1, 3, 1, 1, 0, 0, 0, 0, 0x01F0, 0x02A0},
      {"start table only in mode 3", kUp, 2, 2, 1, 4, 1, 1, 0, 0, 0, 0, 0x01F0, 0x0238},
      {"carry into the whole byte", kUp, 4, 4, 0, 3, 5, 1, 0, 0, 0, 0, 0x02F0, 0x0308},
      {"not the tick slot", kUp, 2, 3, 1, 3, 5, 1, 0, 0, 0, 0, 0x01F0, 0x01F0},
      {"far behind", kUp, 2, 3, 1, 3, 5, 0x80, 0, 0, 0, 0, 0x0100, 0x0580},
      {"far behind while the player flies", kUp, 2, 3, 1, 3, 5, 0xFF, 2, 0, 0, 0, 0x0100, 0x0480},
      {"player at its top speed stays", kUp, 0, 0, 0, 3, 5, 1, 0, 0, 0, 0, 0x0320, 0x0320},
      {"player just below its top speed", kUp, 0, 0, 0, 3, 5, 1, 0, 0, 0, 0, 0x0300, 0x0318},
      {"player capped", kUp, 0, 0, 0, 3, 5, 1, 0, 0, 0, 0, 0x0310, 0x0320},
      {"player's second top speed", kUp, 0, 0, 1, 3, 5, 1, 0, 0, 0, 0, 0x0330, 0x0340},
      {"a computer rider has no cap", kUp, 1, 1, 0, 3, 5, 1, 0, 0, 0, 0, 0x0310, 0x0328},
      {"plain braking", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0, 0, 0x0150, 0x0118},
      {"borrow from the whole byte", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0, 0, 0x0110, 0x00D8},
      {"borrow at whole 0 stops at 0", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0, 0, 0x0010, 0x0000},
      {"below the floor on the ground", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0, 0, 0x0000, 0x0000},
      {"below the floor in the air", kDown, 2, 2, 1, 0, 5, 0, 0, 2, 0, 0, 0x00AF, 0x00AF},
      {"at the floor in the air", kDown, 2, 2, 1, 0, 5, 0, 0, 2, 0, 0, 0x00B0, 0x00A4},
      {"braking, not the tick slot", kDown, 2, 3, 0, 0, 5, 0, 0, 0, 0, 0, 0x0150, 0x0150},
      {"computer rider at the start", kDown, 2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0x0150, 0x0150},
      {"the player at the start", kDown, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x0150, 0x0118},
      {"player's course state $18 with an object", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0x18, 1, 0x0150, 0x0150},
      {"course state $18 without an object", kDown, 2, 2, 0, 0, 5, 0, 0, 0, 0x18, 0, 0x0150, 0x0118},
  };
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    ram(0x7F) = c.tick, ram(0x76) = c.mode, ram(0x9D) = c.camera_page, ram(0x85) = c.object_index;
    at(0x019E, c.x) = c.screen_page;
    ram(0x01EE) = c.player_air;
    if (c.air) at(0x01EE, c.x) = c.air;
    ram(0x0176) = c.course_state;
    speed(c.x, c.before);
    run(c.entry, c.x, c.y);
    EXPECT_EQ(speed_of(c.x), c.after) << c.what;
    EXPECT_EQ(NativeRegs.X, c.x) << c.what;
  }
  // The entry after the slot test brakes whatever the tick slot.
  memset(g_ram, 0, 0x2000);
  ram(0x7F) = 5, ram(0x9D) = 5;
  speed(2, 0x0150);
  run(0x80AE97, 2, 0);
  EXPECT_EQ(speed_of(2), 0x0118);
}

TEST_F(NativeRaceSpeed, StepCameraAndRelativePositions) {
  // $01C0 with a fraction of $50: 1 + carry = 2 pixels, $10 left; the long entry the same.
  speed(0, 0x01C0);
  ram(0x0914) = 0x50;
  run(0x80BCF3, 0);
  EXPECT_EQ(ram(0x0186), 2);
  EXPECT_EQ(ram(0x0914), 0x10);
  speed(3, 0x0A00);
  ram(0x0914 + 3) = 0x10;
  run(0x80BCEF, 3, 0, 3);
  EXPECT_EQ(ram(0x0186 + 3), 10);
  EXPECT_EQ(ram(0x0914 + 3), 0x10);
  // Rider 3 at x $F8 on page 1 moves 10, the player 2: x $00 on page 2; its body 2 to the left.
  at(0x01DE, 3) = 1;
  at(0x0196, 3) = 0xF8, at(0x019E, 3) = 1, at(0x090C, 3) = 0x50;
  // Rider 5 is inactive; rider 6 falls behind onto page 0.
  at(0x0196, 5) = 0x40, at(0x019E, 5) = 1, at(0x0186, 5) = 7;
  at(0x01DE, 6) = 1, at(0x0196, 6) = 0x01, at(0x019E, 6) = 1, at(0x0186, 6) = 0;
  run(0x80BD22, 0);
  EXPECT_EQ(at(0x0196, 3), 0x00);
  EXPECT_EQ(at(0x019E, 3), 2);
  EXPECT_EQ(at(0x090C, 3), 0x4E);
  EXPECT_EQ(at(0x0196, 5), 0x40);
  EXPECT_EQ(at(0x0196, 6), 0xFF);
  EXPECT_EQ(at(0x019E, 6), 0);
  EXPECT_EQ(ram(0x0196), 0) << "the player's own position is not moved";
}

TEST_F(NativeRaceSpeed, LanesFromDepth) {
  const struct {
    uint8_t depth, lane;
  } cases[] = {{0x0F, 5}, {0x10, 4}, {0x17, 4}, {0x18, 3}, {0x1F, 3}, {0x20, 2}, {0x27, 2}, {0x28, 1},
               {0x2F, 1}, {0x30, 0}, {0x8F, 0}, {0x90, 5}, {0x00, 5}, {0xFF, 5}};
  for (size_t i = 0; i < std::size(cases); i += 8) {
    for (size_t k = 0; k < 8; k++) at(0x01F6, (uint8_t)k) = cases[std::min(i + k, std::size(cases) - 1)].depth;
    run(0x80B178, 0);
    EXPECT_EQ(NativeRegs.X, 0xFF);
    for (size_t k = 0; k < 8 && i + k < std::size(cases); k++)
      EXPECT_EQ(at(0x08A4, (uint8_t)k), cases[i + k].lane) << std::hex << (int)cases[i + k].depth;
  }
}

TEST_F(NativeRaceSpeed, LaneSlotsFromTheThresholds) {
  // Thresholds $18 $24 $30 $3C $48: the first one above the depth names the slot.
  const struct {
    uint8_t depth, shift, recovering, slot;
  } cases[] = {{0x10, 0, 0, 0}, {0x10, 1, 0, 0}, {0x20, 0, 0, 1}, {0x20, 1, 0, 3}, {0x20, 2, 0, 1},
               {0x40, 0, 0, 4}, {0x40, 1, 0, 6}, {0x50, 1, 0, 0}, {0x20, 0, 1, 0}, {0x2F, 0, 0, 2}};
  for (const auto& c : cases) {
    at(0x01F6, 4) = c.depth, at(0x020E, 4) = c.shift, at(0x01D6, 4) = c.recovering;
    at(0x0958, 4) = 0xAA;
    run(0x80C74F, 4);
    EXPECT_EQ(at(0x0958, 4), c.slot) << std::hex << (int)c.depth << " shift " << (int)c.shift;
  }
}

TEST_F(NativeRaceSpeed, BodyDepthEngineNoteCoastAlongsideAndRecoveryStep) {
  // Body x $60, screen x $50: ($10 - 8) * 2 + depth $20 + 4 = $34.
  at(0x090C, 2) = 0x60, at(0x0196, 2) = 0x50, at(0x01F6, 2) = 0x20;
  run(0x80BCA9, 2);
  EXPECT_EQ(at(0x0979, 2), 0x34);
  // Body left of the bike: $40 - $50 borrows, - 8 - 1 = $E7, * 2 = $CE, + $40 carries, + 4 + 1.
  at(0x090C, 2) = 0x40, at(0x01F6, 2) = 0x40;
  run(0x80BCA9, 2);
  EXPECT_EQ(at(0x0979, 2), 0x13);

  speed(0, 0x0320);
  run(0x80AB34, 0);
  ASSERT_EQ(g_race_io_writes.size(), 1u);
  EXPECT_EQ(g_race_io_writes[0], (std::pair<uint16_t, uint8_t>{0x2142, 0x64}));

  at(0x08CC, 1) = 5;
  run(0x80C09F, 1);
  EXPECT_EQ(at(0x08CC, 1), 4);
  at(0x017E, 1) = 0x40;
  run(0x80C09F, 1);
  EXPECT_EQ(at(0x08CC, 1), 0) << "a throttle button ends the coast";
  run(0x80C09F, 1);
  EXPECT_EQ(at(0x08CC, 1), 0);

  const struct {
    uint8_t x, page, screen_x, before, after;
  } along[] = {{1, 1, 0x35, 0, 1}, {2, 1, 0x40, 1, 0}, {3, 2, 0x35, 1, 1}, {4, 3, 0x30, 0, 1}, {5, 1, 0x2F, 0, 0}, {6, 1, 0x3F, 0, 1}};
  for (const auto& c : along) at(0x019E, c.x) = c.page, at(0x0196, c.x) = c.screen_x, at(0x092D, c.x) = c.before;
  ram(0x092D) = 1, ram(0x0196) = 0;
  run(0x80C38B, 0);
  for (const auto& c : along) EXPECT_EQ(at(0x092D, c.x), c.after) << (int)c.x;
  EXPECT_EQ(ram(0x092D), 1) << "the player's own flag is not touched";

  // Recovery step 4: a waiting rider stays; another pauses 8X + 28 frames; the overheated
  // player stays, the player goes on without a pause.
  at(0x01D6, 2) = 4, ram(0x56 + 2) = 1;
  run(0x80BC41, 2);
  EXPECT_EQ(at(0x01D6, 2), 4);
  ram(0x56 + 2) = 0;
  run(0x80BC41, 2);
  EXPECT_EQ(at(0x01D6, 2), 5);
  EXPECT_EQ(ram(0x3D + 2), 0x2C);
  ram(0x01D6) = 4, ram(0x0940) = 1;
  run(0x80BC41, 0);
  EXPECT_EQ(ram(0x01D6), 4);
  ram(0x0940) = 0;
  run(0x80BC41, 0);
  EXPECT_EQ(ram(0x01D6), 5);
  EXPECT_EQ(ram(0x3D), 0);
}

TEST_F(NativeRaceSpeed, BridgesLeaveWhatTheNativeCallsLeave) {
  ram(0x7F) = 2, ram(0x76) = 3, ram(0x9D) = 5;
  for (uint8_t x = 0; x < 8; x++) {
    speed(x, (uint16_t)(0x0100 + 0x31 * x));
    at(0x01DE, x) = 1, at(0x019E, x) = 1, at(0x0196, x) = (uint8_t)(0x20 + 0x11 * x);
    at(0x01F6, x) = (uint8_t)(0x08 + 0x0B * x), at(0x0186, x) = x, at(0x08CC, x) = 3;
    at(0x090C, x) = (uint8_t)(0x30 + x);
  }
  bridge_matches_native(bridge_80_AE33, 0x80AE33, 2, 1);
  bridge_matches_native(bridge_80_AE93, 0x80AE93, 2, 0);
  bridge_matches_native(bridge_80_AE97, 0x80AE97, 3, 0);
  bridge_matches_native(bridge_80_BCF3, 0x80BCF3, 4);
  bridge_matches_native(bridge_80_BCEF, 0x80BCEF, 4, 0, 3);
  bridge_matches_native(bridge_80_BD22, 0x80BD22, 0);
  bridge_matches_native(bridge_80_AB34, 0x80AB34, 0);
  bridge_matches_native(bridge_80_B178, 0x80B178, 0);
  bridge_matches_native(bridge_80_C74F, 0x80C74F, 5);
  bridge_matches_native(bridge_80_BCA9, 0x80BCA9, 6);
  bridge_matches_native(bridge_80_C09F, 0x80C09F, 1);
  bridge_matches_native(bridge_80_C38B, 0x80C38B, 0);
  at(0x01D6, 3) = 4;
  bridge_matches_native(bridge_80_BC41, 0x80BC41, 3);
}

}  // namespace
