// Rider and race sprites, score pop-ups and the rider overlay, worked by hand: OAM offsets and
// palettes per drawing slot, fixed tiles of slots 0-3 and pose tiles of 4-7, trail puffs, start
// markers and the countdown sign; pop-up slots, points per combo level, the axis step and the
// 32 updates of a pop-up's life.
#include "native_race_riders_fixture.h"
#include "port/settings.h"
#include "port/widescreen.h"

namespace {

// Lays out the tables the draw routines read: OAM offsets $00-$70 per draw index, a palette per
// slot, fixed tile bases for slots 0-3, sixteen pose pairs (tile $40 + 2p, attribute bit p & 1),
// frame classes all 1 except entry 5, the countdown sign bytes $A0-$BF in eight-byte groups,
// points per combo level {0, 1, 2, 3, 5, 9} and the pop-up tiles $84-$8A.
struct NativeRaceSprites : NativeRaceRidersFixture {
  void more_tables() override {
    image.put(0x80BAC7, {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70});
    image.put(0x80BAD7, {1, 2, 3, 4, 6, 7, 1, 2});
    image.put(0x80B296, {0x00, 0x08, 0x20, 0x28});
    std::vector<uint8_t> pose_tiles;
    for (int p = 0; p < 0x10; p++) pose_tiles.push_back((uint8_t)(0x40 + 2 * p)), pose_tiles.push_back(p & 1);
    image.put(0x80BA99, pose_tiles);
    std::vector<uint8_t> classes(0x20, 1);
    classes[5] = 5;
    image.put(0x80CB58, classes);
    image.put(0x80BB07, {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67});
    std::vector<uint8_t> signs;
    for (int k = 0; k < 32; k++) signs.push_back((uint8_t)(0xA0 + k));
    image.put(0x80AAC8, signs);
    image.put(0x80D11D, {0, 1, 2, 3, 5, 9});
    image.put(0x80D124, {0, 5, 0, 5, 0, 0});
    image.put(0x80D218, {0x84, 0x86, 0x88, 0x8A});
  }
  void SetUp() override {
    NativeRaceRidersFixture::SetUp();
    // No recorder is swapped for a body; only $81:C6F9 becomes a long-returning recorder, so the
    // pop-up start's call to it can be counted.
    start_with_bodies({});
    *native_routine_slot(0x81C6F9) = rider_recorder<0x81C6F9, 3>;
  }
  // oam reads the OAM buffer at $1600. size reads the per-entry byte at $1820, one byte per
  // four-byte entry, so OAM offset o has its size byte at o / 4.
  uint8_t oam(uint16_t at_) { return ram(0x1600 + at_); }
  uint8_t size(uint16_t k) { return ram(0x1820 + k); }
  uint16_t word(uint16_t a) { return (uint16_t)(ram(a) | ram(a + 1) << 8); }
  // The 3 runs the routine as a long call, to match a routine that ends with a long return.
  void call_long(uint32_t addr, uint8_t x) { run(addr, x, 0, 3); }
};

TEST_F(NativeRaceSprites, RidersInDrawingOrderWithTheirTilesAndPalettes) {
  // Draw order table: draw index i takes slot 7 - i.
  for (int i = 0; i < 8; i++) ram(0x0950 + i) = (uint8_t)(7 - i);
  for (uint8_t x = 0; x < 8; x++) {
    at(0x01DE, x) = x != 5;
    at(0x0196, x) = (uint8_t)(0x20 + 0x10 * x);
    at(0x01B6, x) = 0x90;
    at(0x01EE, x) = 1;  // in the air: the pose is the angle
    at(0x01E6, x) = 3;
  }
  ram(0x76) = 3;
  // X enters as 7 and the routine counts it down past 0, leaving $FF.
  run(0x80CA98, 7);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  // Draw index i holds slot 7 - i at OAM offset $10 i.
  for (int i = 0; i < 8; i++) {
    const uint8_t slot = (uint8_t)(7 - i);
    const uint16_t o = (uint16_t)(0x10 * i);
    if (slot == 5) {
      EXPECT_EQ(oam(o), 0) << "inactive slot 5 is not drawn";
      continue;
    }
    static const uint8_t kFixed[4] = {0x00, 0x08, 0x20, 0x28}, kPalette[8] = {1, 2, 3, 4, 6, 7, 1, 2};
    // Slots 0-3 use their fixed tile base. Slots 4-7 are airborne with angle 3, so pose pair 3
    // gives tile $46 and attribute bit 1.
    const uint8_t base = slot < 4 ? kFixed[slot] : 0x46;
    const uint8_t bit = slot < 4 ? 0 : 1;
    const uint8_t palette = kPalette[slot];
    for (int k = 0; k < 4; k++) {
      SCOPED_TRACE(testing::Message() << "slot " << (int)slot << " entry " << k);
      // Four 16-pixel entries form a 2x2 block: x is the screen x plus 16 for odd k, and y is $90
      // - 8 = $88 plus 16 for k = 2 or 3. Slot 4, for example, has palette 6, so its attribute is
      // 6 << 1 | $20 | 1 = $2D.
      EXPECT_EQ(oam(o + 4 * k), (uint8_t)(0x20 + 0x10 * slot + (k & 1 ? 16 : 0)));
      EXPECT_EQ(oam(o + 4 * k + 1), (uint8_t)(0x88 + (k & 2 ? 16 : 0)));
      EXPECT_EQ(oam(o + 4 * k + 2), (uint8_t)(base + 2 * k));
      EXPECT_EQ(oam(o + 4 * k + 3), (uint8_t)(palette << 1 | 0x20 | bit));
      EXPECT_EQ(size(o / 4 + k), 2);
    }
    EXPECT_EQ(ram(0x1961 + slot), 1);
  }
  EXPECT_EQ(ram(0xA8), 3);
  // The bonus: the player in palette 5 on frames with bit 1 clear; the long entry restores the bank.
  ram(0x0CE0) = 1, ram(0x63) = 0;
  call_long(0x80CA89, 7);
  // Slot 0 is drawn last, at offset $70, so its attribute byte is at $73.
  EXPECT_EQ(oam(0x70 + 3), (uint8_t)(5 << 1 | 0x20));
  EXPECT_EQ(NativeRegs.DB, 0x80);
  // Frame 2 has bit 1 set, so the player's own palette 1 returns.
  ram(0x63) = 2;
  run(0x80CA98, 7);
  EXPECT_EQ(oam(0x70 + 3), (uint8_t)(1 << 1 | 0x20));
}

TEST_F(NativeRaceSprites, RidersAboveTheTopAndThePlayerOutsideRaces) {
  struct Case {
    const char* what;
    uint8_t x, mode, y, above_top;
    bool drawn;
    uint8_t line;
  } cases[] = {{"above the top with y - 8 = $F0", 2, 3, 0xF8, 1, true, 0xF0},
               {"above the top with y - 8 = $E0", 2, 3, 0xE8, 1, false, 0},
               {"the player above the top in a race", 0, 3, 0xE8, 1, false, 0},
               {"the player outside races, high up", 0, 4, 0x20, 0, true, 0x28},
               {"the player outside races, above the top", 0, 4, 0xE8, 1, true, 0x28},
               {"the player outside races, low", 0, 4, 0x80, 0, true, 0x78}};
  // Each case starts from zeroed RAM with $04 = $40, so the rider's first entry is at OAM $40 and
  // its size byte is entry $10.
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    ram(0x76) = c.mode;
    at(0x01B6, c.x) = c.y, at(0x0904, c.x) = c.above_top, at(0x01EE, c.x) = 1, at(0x01E6, c.x) = 2;
    ram(0x04) = 0x40;
    run(0x80CAE5, c.x);
    // Above the top, the line is y - 8 wrapped: $F8 gives $F0 and is drawn, while $E8 gives $E0
    // and is not. Outside a race (mode 4) the player's line is raised to $28 in these cases, so
    // $20 and $E8 both give $28, and $80 gives $78.
    EXPECT_EQ(size(0x10), c.drawn ? 2 : 0) << c.what;
    if (c.drawn) EXPECT_EQ(oam(0x41), c.line) << c.what;
  }
  // Frame class 5 becomes $14 for a rider at the race's end while the player is settled.
  memset(g_ram, 0, 0x2000);
  ram(0x76) = 3, ram(0x84) = 1;
  at(0x01CE, 4) = 1, at(0x01E6, 4) = 5, at(0x01B6, 4) = 0x80;
  run(0x80CAE5, 4);
  EXPECT_EQ(ram(0x1961 + 4), 0x14);
  // Once the player is airborne the player no longer counts as settled, and class 5 stays.
  ram(0x01EE) = 1;
  run(0x80CAE5, 4);
  EXPECT_EQ(ram(0x1961 + 4), 5);
}

TEST_F(NativeRaceSprites, TrailPuffs) {
  struct Case {
    const char* what;
    uint16_t speed;
    uint8_t aux, surface, page, screen_x, lane_slot, cell_a, y, frame;
    bool drawn;
    uint8_t tile0, y1, attr, y0;
  } cases[] = {
      {"moving fast", 0x0200, 1, 0, 1, 0x80, 0, 0, 0x90, 0, true, 0xE0, 0x98, 0x0E | 0x21, 0xA0},
      {"tiles swapped on frames with bit 2", 0x0200, 1, 0, 1, 0x80, 0, 0, 0x90, 4, true, 0xF0, 0x98, 0x2F, 0xA0},
      {"speed $0080: the near puff only", 0x0080, 1, 0, 1, 0x80, 0, 0, 0x90, 0, true, 0xE0, 0xF8, 0x2F, 0xA0},
      {"rough cell's attribute", 0x0200, 1, 0, 1, 0x80, 2, 0x35, 0x90, 0, true, 0xE0, 0x98, 0x0E | 0x21, 0xA0},
      {"ramp cell's attribute", 0x0200, 1, 0, 1, 0x80, 2, 0xB9, 0x90, 0, true, 0xE0, 0x98, 0x21, 0xA0},
      {"a cell with no trail hides both", 0x0200, 1, 0, 1, 0x80, 2, 0x00, 0x90, 0, true, 0xE0, 0xF0, 0x21, 0xF0},
      {"high on the screen", 0x0200, 1, 0, 1, 0x80, 2, 0xB9, 0x50, 0, true, 0xE0, 0x58, 0x2F, 0x60},
      {"on a ramp", 0x0200, 1, 3, 1, 0x80, 0, 0, 0x90, 0, false, 0, 0, 0, 0},
      {"standing", 0x0000, 1, 0, 1, 0x80, 0, 0, 0x90, 0, false, 0, 0, 0, 0},
      {"no trail state", 0x0200, 0, 0, 1, 0x80, 0, 0, 0x90, 0, false, 0, 0, 0, 0},
      {"left of x $10", 0x0200, 1, 0, 1, 0x0F, 0, 0, 0x90, 0, false, 0, 0, 0, 0},
      {"off the visible page", 0x0200, 1, 0, 2, 0x80, 0, 0, 0x90, 0, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    speed(3, c.speed);
    at(0x08BC, 3) = c.aux, at(0x01FE, 3) = c.surface, at(0x019E, 3) = c.page, at(0x0196, 3) = c.screen_x;
    at(0x0958, 3) = c.lane_slot, at(0x0216, 3) = c.cell_a, at(0x01B6, 3) = c.y;
    ram(0x63) = c.frame;
    // Y = $08 places the two puffs at OAM $C8 and $CC, that is, $C0 + Y and four bytes on.
    run(0x80CC18, 3, 0x08);
    const uint16_t e0 = 0xC8, e1 = 0xCC;
    // Cases that draw nothing leave the zeroed tile byte.
    if (!c.drawn) {
      EXPECT_EQ(oam(e0 + 2), 0) << c.what;
      continue;
    }
    // x is the screen x minus 7 for the near puff and minus 15 for the far one. In the first case
    // y0 = $90 + $10 and y1 = $90 + 8, and the far puff's tile is the near one's with bit 4
    // flipped.
    EXPECT_EQ(oam(e0), (uint8_t)(c.screen_x - 7)) << c.what;
    EXPECT_EQ(oam(e1), (uint8_t)(c.screen_x - 15)) << c.what;
    EXPECT_EQ(oam(e0 + 1), c.y0) << c.what;
    EXPECT_EQ(oam(e1 + 1), c.y1) << c.what;
    EXPECT_EQ(oam(e0 + 2), c.tile0) << c.what;
    EXPECT_EQ(oam(e1 + 2), (uint8_t)(c.tile0 ^ 0x10)) << c.what;
    EXPECT_EQ(oam(e0 + 3), c.attr) << c.what;
    EXPECT_EQ(oam(e1 + 3), c.attr) << c.what;
  }
  // The long entry from bank $81 with the x given.
  memset(g_ram, 0, 0x2000);
  speed(1, 0x0100);
  at(0x01B6, 1) = 0x80;
  // Engine mode 1 with A = $50 as the given x: the puff's x is $50 - 7 = $49 at OAM $C0 (Y = 0),
  // and S rising from $1FF0 to $1FF3 shows a three-byte long return.
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = 0x1FF0, NativeRegs.DB = 0x80, NativeRegs.X = 1, NativeRegs.Y = 0, NativeRegs.A = 0x50;
  native_sep(0x30);
  ASSERT_EQ(native_dispatch(0x80CD0A), 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  EXPECT_EQ(oam(0xC0), 0x49);
}

TEST_F(NativeRaceSprites, TrailPuffsInTheWidenedSideColumns) {
  // A rider 16 pixels left of the screen's edge (page 0, x $F0) in a race.
  auto place = [this] {
    memset(g_ram, 0, 0x2000);
    ram(0x76) = 3;
    speed(2, 0x0200);
    at(0x08BC, 2) = 1, at(0x019E, 2) = 0, at(0x0196, 2) = 0xF0, at(0x01B6, 2) = 0x90;
    run(0x80CC18, 2, 0x04);
  };
  place();
  // Page 0 at x $F0 lies left of the picture, so without widescreen no tile is written.
  EXPECT_EQ(oam(0xC4 + 2), 0) << "without widescreen the rider's puffs stay off";
  port_settings_set("display.widescreen", "16:9");
  port_ws_reset_for_tests();
  place();
  EXPECT_EQ(oam(0xC4), 0xE9);
  EXPECT_EQ(oam(0xC4 + 2), 0xE0);
  // $E9 and $E1 are $F0 - 7 and $F0 - 15, which read as -23 and -31 from the picture's left edge.
  EXPECT_EQ(oam(0xC8), 0xE1);
  // Both entries lie left of the game's picture (x -23 and -31): x bit 8 set.
  EXPECT_EQ(size(0x31), 1);
  // Entries $31 and $32 are the size bytes for offsets $C4 and $C8.
  EXPECT_EQ(size(0x32), 1);
  // Both resets restore the default display setting, so later tests run without widescreen.
  port_settings_reset_for_tests();
  port_ws_reset_for_tests();
}

TEST_F(NativeRaceSprites, StartMarkersAndCountdownSign) {
  // Marker m sits at x $C0 - $10m and is scrolled by $9A = $60: marker 0 lands at $60, marker 6 at
  // $00 and still on screen, marker 7 at $F0 and flagged off.
  for (int m = 0; m < 8; m++) ram(0x0936 + m) = (uint8_t)(0xC0 - 0x10 * m);
  ram(0x9A) = 0x60;
  ram(0x3C) = 0xB4;
  // Y = $E1 is the marker's upper tile; the lower one is $F1.
  run(0x80C2BB, 0, 0xE1);
  // Marker 0 at $C0 - $60 = $60 on line $60 with tiles $E1 and $F1; markers 6 and 7 scrolled off.
  EXPECT_EQ(oam(0x1A0), 0x60);
  EXPECT_EQ(oam(0x1A1), 0x60);
  EXPECT_EQ(oam(0x1A2), 0xE1);
  EXPECT_EQ(oam(0x1A6), 0xF1);
  EXPECT_EQ(oam(0x1A3), 0x3F);
  EXPECT_EQ(ram(0x025E + 6), 0);
  EXPECT_EQ(ram(0x025E + 7), 1) << "$50 - $60 = $F0 has left the screen";
  // From timer $B4 the call sets $C3 to 1 and plays sound $26.
  EXPECT_EQ(ram(0xC3), 1);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x26}));
  ram(0x54) = 1;
  // With $54 nonzero the routine adds one to $3C, taking it from $B4 to $B5.
  run(0x80C2BB, 0, 0xE1);
  EXPECT_EQ(ram(0x3C), 0xB5) << "paused, the countdown waits";

  // Sign 2: the second 8 bytes of the table into entries 40 and 41.
  ram(0xC3) = 2;
  // Sign n copies bytes 8(n - 1) through 8n - 1 of the table into OAM $A0-$A7, entries $28 and
  // $29. Sign 2 therefore gives $A8-$AF, and X comes back unchanged.
  run(0x80AA94, 3);
  for (int k = 0; k < 8; k++) EXPECT_EQ(oam(0xA0 + k), (uint8_t)(0xA8 + k));
  EXPECT_EQ(size(0x28), 2);
  EXPECT_EQ(size(0x29), 2);
  EXPECT_EQ(NativeRegs.X, 3);
  // The start sign stays while its timer runs.
  ram(0xC3) = 4, ram(0x8A) = 1;
  // Sign 4 starts at byte 24, which is $B8; on this call the timer $8A counts down from 1 to 0.
  run(0x80AA94, 0);
  EXPECT_EQ(oam(0xA0), 0xB8);
  EXPECT_EQ(ram(0x8A), 0);
  ram(0x1600 + 0xA0) = 0;
  // With $8A at 0 the sign is no longer written.
  run(0x80AA94, 0);
  EXPECT_EQ(oam(0xA0), 0);
}

TEST_F(NativeRaceSprites, PopUpSlotsPointsAndCounts) {
  // Ages 5, 9, 9, 2 all flying: slot 2 (the later of the equal oldest) starts again.
  const uint16_t ages[4] = {5, 9, 9, 2};
  // Pop-up slot s keeps its flag at $1530 + 2s and its age word at $1538 + 2s. Its word fields lie
  // in blocks eight bytes apart: $1500 x, $1508 y, $1510 x velocity, $1518 y velocity, $1520 x
  // fraction.
  for (int s = 0; s < 4; s++) ram(0x1530 + 2 * s) = 1, ram(0x1538 + 2 * s) = (uint8_t)ages[s];
  ram(0x01B6) = 0x70, ram(0x01B7) = 0x00;
  call_long(0x80D08A, 0);
  EXPECT_EQ(ram(0x1541), 1);
  EXPECT_EQ(word(0x1538 + 4), 0);
  // The reused slot 2 starts at x $0038 and y $70 + $10 = $0080, with velocities $F8 and $E0.
  EXPECT_EQ(word(0x1500 + 4), 0x0038);
  EXPECT_EQ(word(0x1508 + 4), 0x0080);
  EXPECT_EQ(word(0x1510 + 4), 0x00F8);
  EXPECT_EQ(word(0x1518 + 4), 0x00E0);
  // Level 1 scores 1 point into $09AF, and $09B0 takes 5 from entry 1 of the second table.
  EXPECT_EQ(ram(0x1540), 1);
  EXPECT_EQ(ram(0x09AF), 1);
  EXPECT_EQ(ram(0x09B0), 5);
  EXPECT_EQ(ram(0x1542), 1);
  EXPECT_EQ(ram(0x1543), 1);
  EXPECT_EQ(ram(0x1544), 1);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x31}));
  EXPECT_EQ(calls_to(0x81C6F9).size(), 1u);

  // A free slot is taken first; the player's line carries into the high byte.
  memset(g_ram, 0, 0x2000);
  ram(0x1530) = 1, ram(0x1538) = 3;
  // $F8 + $10 = $108, which carries into the high byte of the y word.
  ram(0x01B6) = 0xF8, ram(0x01B7) = 0x00;
  call_long(0x80D08A, 0);
  EXPECT_EQ(ram(0x1532), 1);
  EXPECT_EQ(word(0x1508 + 2), 0x0108);
  EXPECT_EQ(ram(0x1541), 0);
  // Six more in a row: levels 2, 3, 4, 5, 5, 5.
  for (int k = 0; k < 6; k++) {
    // Clearing the flags frees every slot, so each call raises the combo level until it holds at
    // 5.
    memset(&ram(0x1530), 0, 8);
    call_long(0x80D08A, 0);
  }
  EXPECT_EQ(ram(0x1540), 5);
  EXPECT_EQ(ram(0x1543), 7);
  EXPECT_EQ(ram(0x1544 + 4), 3) << "level 5 counted three times";
  // Points are 1 + 2 + 3 + 5 for levels 1-4, then 9 for each of the three level-5 pop-ups: 38 in
  // all.
  EXPECT_EQ(ram(0x09AF), 1 + 2 + 3 + 5 + 9 * 3);
}

TEST_F(NativeRaceSprites, APopUpEndsOnItsThirtySecondUpdate) {
  ram(0x01B6) = 0x70;
  call_long(0x80D08A, 0);
  int updates = 0;
  // The frame counter follows the update number, and the 40 cap stops a pop-up that never ends.
  while (ram(0x1530) && updates < 40) {
    ram(0x63) = (uint8_t)updates;
    call_long(0x80D12B, 0);
    updates++;
  }
  // The y velocity ends at $00 after 32 updates from $E0.
  EXPECT_EQ(updates, 32);
  EXPECT_EQ(word(0x1538), 32);
  EXPECT_EQ(ram(0x1518), 0x00);
  EXPECT_EQ(ram(0x1541), 1);
  // x: 32 steps of -1/2 pixel; y: the sum of the rising steps -2, -2 + 1/16, ... while v < 0.
  EXPECT_EQ(word(0x1500), 0x0038 - 16);
  // The y steps: velocities $E0..$FF in sixteenths add to -(32 + 31 + ... + 1) / 16 = -33.
  EXPECT_EQ(word(0x1508), 0x0080 - 33);
  // Drawn as entry 1 with the phase's tile, attribute $21, large.
  EXPECT_EQ(oam(4), ram(0x1500));
  EXPECT_EQ(oam(5), ram(0x1508));
  // Frame 31 gives (31 & $0C) >> 2 = 3, so the tile is $84 + 2 × 3 = $8A.
  EXPECT_EQ(oam(6), 0x8A) << "the last update on frame 31: phase 3";
  EXPECT_EQ(oam(7), 0x21);
  EXPECT_EQ(size(1), 2);
}

TEST_F(NativeRaceSprites, AxisStepWithAHalfPixelBack) {
  ram(0x1510 + 2) = 0xF8;
  ram(0x1500 + 2) = 0x40;
  // $F8 moves half a pixel back per call and the fraction carries on every other call, so the step
  // reads $FF, $00, $FF, $00 and x goes $40 → $3F, $3F, $3E, $3E. Y holds the step's sign, $FF
  // here and $00 for the positive y case below.
  const int want_step[4] = {0xFF, 0x00, 0xFF, 0x00};
  const uint16_t want_x[4] = {0x3F, 0x3F, 0x3E, 0x3E};
  for (int k = 0; k < 4; k++) {
    call_long(0x80D16E, 2);
    EXPECT_EQ((uint8_t)NativeRegs.A, want_step[k]) << k;
    EXPECT_EQ(word(0x1500 + 2), want_x[k]) << k;
    EXPECT_EQ(NativeRegs.Y, 0xFF);
  }
  // Position $0000 going back: the high byte borrows.
  ram(0x1500 + 2) = 0, ram(0x1520 + 2) = 0;
  call_long(0x80D16E, 2);
  // From $0000 the step back borrows through the high byte, giving $FFFF.
  EXPECT_EQ(word(0x1500 + 2), 0xFFFF);
  // The y entry works on the field 8 bytes on: +1 1/2 per frame.
  ram(0x1518 + 2) = 0x18;
  ram(0x1508 + 2) = 0x10;
  call_long(0x80D169, 2);
  // $18 is one and a half pixels: $10 becomes $11 on the first call, then $13 on the second as the
  // half carries.
  EXPECT_EQ(word(0x1508 + 2), 0x11);
  EXPECT_EQ(NativeRegs.Y, 0);
  call_long(0x80D169, 2);
  EXPECT_EQ(word(0x1508 + 2), 0x13);
}

TEST_F(NativeRaceSprites, PopUpTilesClearAndTheRiderOverlay) {
  ram(0x1500 + 6) = 0x30, ram(0x1508 + 6) = 0x50;
  for (uint8_t f : {0x00, 0x04, 0x08, 0x0C, 0x10}) {
    ram(0x63) = f;
    call_long(0x80D1E6, 6);
    // Bits 2-3 of the frame pick one of the four tiles $84-$8A; $10 wraps back to $84.
    EXPECT_EQ(oam(16 + 2), (uint8_t)(0x84 + 2 * ((f & 0x0C) >> 2))) << (int)f;
  }
  EXPECT_EQ(oam(16), 0x30);
  EXPECT_EQ(oam(17), 0x50);
  EXPECT_EQ(size(4), 2);
  for (int s = 0; s < 4; s++) ram(0x1530 + 2 * s) = 1;
  // The clear zeroes all four flags and keeps X.
  call_long(0x80D228, 5);
  EXPECT_EQ(NativeRegs.X, 5);
  for (int s = 0; s < 4; s++) EXPECT_EQ(ram(0x1530 + 2 * s), 0);

  // The overlay: the player's block at offset $20 copied to entries 72-75 at the body's place.
  for (int k = 0; k < 16; k++) ram(0x1620 + k) = (uint8_t)(0x10 + k);
  // With the player's block at offset $20, the overlay lands $100 further on at $1720, entries
  // $48-$4B. It takes the original tiles and attributes before the source entries get tiles
  // $C8-$CE and attribute $13.
  ram(0x04) = 0x20;
  ram(0x090C) = 0x70, ram(0x0979) = 0x30;
  run(0x80D013, 0);
  // The overlay's x values are $090C and $090C + 16, and its two rows sit at $60 and $70.
  const uint8_t copies[16] = {0x70, 0x60, 0x12, 0x13, 0x80, 0x60, 0x16, 0x17,
                              0x70, 0x70, 0x1A, 0x1B, 0x80, 0x70, 0x1E, 0x1F};
  for (int k = 0; k < 16; k++) EXPECT_EQ(ram(0x1720 + k), copies[k]) << k;
  for (int k = 0; k < 4; k++) EXPECT_EQ(size(0x48 + k), 2);
  const uint8_t sources[16] = {0x10, 0x11, 0xC8, 0x13 | 1, 0x14, 0x15, 0xCA, 0x13 | 1,
                               0x18, 0x19, 0xCC, 0x13 | 1, 0x1C, 0x1D, 0xCE, 0x13 | 1};
  for (int k = 0; k < 16; k++) EXPECT_EQ(ram(0x1620 + k), sources[k]) << k;
  // The draw pass calls it for the player in pose $16.
  memset(&ram(0x1700), 0, 0x100);
  // An identity draw order puts the player at offset 0, so pose $16 draws the overlay at $1700.
  for (int i = 0; i < 8; i++) ram(0x0950 + i) = (uint8_t)i;
  ram(0xA8) = 0x16;
  run(0x80CA98, 0);
  EXPECT_EQ(ram(0x1700), 0x70) << "overlay drawn at the player's offset 0";
}

TEST_F(NativeRaceSprites, BridgesLeaveWhatTheNativeCallsLeave) {
  // Every rider is active with varied positions and one pop-up is flying, so each bridge
  // comparison covers real drawing.
  for (int i = 0; i < 8; i++) ram(0x0950 + i) = (uint8_t)(7 - i);
  for (uint8_t x = 0; x < 8; x++) {
    at(0x01DE, x) = 1, at(0x0196, x) = (uint8_t)(0x20 + 0x10 * x), at(0x01B6, x) = 0x90, at(0x019E, x) = 1;
    speed(x, 0x0180), at(0x08BC, x) = 1;
  }
  ram(0x1530) = 1, ram(0x1510) = 0xF8, ram(0x1518) = 0xE4;
  ram(0x3C) = 0x78, ram(0xC3) = 1;
  bridge_matches_native(bridge_80_CA98, 0x80CA98, 7);
  bridge_matches_native(bridge_80_CA89, 0x80CA89, 7, 0, 3);
  bridge_matches_native(bridge_80_CAE5, 0x80CAE5, 4);
  bridge_matches_native(bridge_80_B22B, 0x80B22B, 2, 0x30);
  bridge_matches_native(bridge_80_CC18, 0x80CC18, 5, 0x10);
  bridge_matches_native(bridge_80_CD0E, 0x80CD0E, 5, 0x10);
  bridge_matches_native(bridge_80_CD0A, 0x80CD0A, 5, 0x10, 3);
  bridge_matches_native(bridge_80_C2BB, 0x80C2BB, 0, 0xE2);
  bridge_matches_native(bridge_80_AA94, 0x80AA94, 0);
  bridge_matches_native(bridge_80_D08A, 0x80D08A, 0, 0, 3);
  bridge_matches_native(bridge_80_D12B, 0x80D12B, 0, 0, 3);
  bridge_matches_native(bridge_80_D145, 0x80D145, 0, 0, 3);
  bridge_matches_native(bridge_80_D16E, 0x80D16E, 0, 0, 3);
  bridge_matches_native(bridge_80_D1E6, 0x80D1E6, 0, 0, 3);
  bridge_matches_native(bridge_80_D228, 0x80D228, 0, 0, 3);
  // $04 moves the overlay's source block to offset $10 for the last comparison.
  ram(0x04) = 0x10;
  bridge_matches_native(bridge_80_D013, 0x80D013, 0);
}

}  // namespace
