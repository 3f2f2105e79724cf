// Rider sprite clipping and markers, the computer riders' search and speed refresh, and the
// rider pose, through the routine table.
#include "game/native/riders/riders.h"
#include "native_riders_fixture.h"
#include "port/object_sprite_hook.h"

namespace {

// The rider in X and the OAM offset in $07 at the moment the sprite hook runs.
struct HookCall {
  uint8_t x, offset;
};
std::vector<HookCall> g_hook_calls;
// Stands in for the object sprite hook, so the tests can count the calls and see their arguments.
void recording_hook() { g_hook_calls.push_back({(uint8_t)NativeRegs.X, g_ram[0x07]}); }

struct NativeRiderSpritesTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    // Slot offsets by slot ($40 for slot 2, $80 for slot 6), then the marker Y by row (row 0 $F0,
    // row 2 $8C, row 4 $74), then a third table.
    image.put(0x80BAC7, {0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90});
    image.put(0x80CF2D, {0xF0, 0x98, 0x8C, 0x80, 0x74});
    image.put(0x80B88B, {0x40, 0x58, 0x58, 0x48, 0x48, 0x48});
    g_hook_calls.clear();
    native_object_sprite_hook = recording_hook;
  }
  void TearDown() override {
    // Puts the port's hook back, so that the recording hook does not outlive this fixture.
    native_object_sprite_hook = port_object_sprite_hook;
    NativeRidersFixture::TearDown();
  }
  // Slot at OAM offset $40 (entries 16-19) for rider 3, its four Y bytes at $50.
  void rider3(uint8_t page, uint8_t x, uint8_t row = 2) {
    // Clears the low 8 KiB, so a marker or high-table byte from an earlier case cannot pass for
    // this one.
    memset(g_ram, 0, 0x2000);
    g_ram[0x07] = 0x40;
    g_ram[0x019E + 3] = page;
    g_ram[0x0196 + 3] = x;
    g_ram[0x0958 + 3] = row;
    for (int k = 0; k < 4; k++) g_ram[0x1641 + 4 * k] = 0x50;
  }
  // Which of the four entries are hidden, as a bit mask.
  uint8_t hidden() const {
    // Bit k is set when entry k's Y byte was moved to $F0, the hidden value.
    uint8_t m = 0;
    for (int k = 0; k < 4; k++)
      if (g_ram[0x1641 + 4 * k] == 0xF0) m |= (uint8_t)(1 << k);
    return m;
  }
};

TEST_F(NativeRiderSpritesTest, ClippingHidesColumnsAndShowsTheBlinkingMarker) {
  start();
  struct Case {
    const char* what;
    uint8_t page, x, frame, row;
    uint8_t hidden;
    bool marker;
    uint8_t marker_y;
  };
  // Page 0 is behind the view, 1 is on screen, and 2 is ahead. Behind, the marker is steady at
  // $90. At $B0 it shows only when frame bit 3 is set, and at $D0 only when bit 2 is set. At $7F
  // there is no marker.
  const Case cases[] = {
      {"behind, $90: steady marker", 0, 0x90, 0x00, 2, 0x0F, true, 0x8C},
      {"behind, $B0, bit 3 clear", 0, 0xB0, 0x00, 2, 0x0F, false, 0},
      {"behind, $B0, bit 3 set", 0, 0xB0, 0x08, 2, 0x0F, true, 0x8C},
      {"behind, $D0, bit 2 set", 0, 0xD0, 0x04, 4, 0x0F, true, 0x74},
      {"behind, $D0, bit 2 clear", 0, 0xD0, 0x08, 4, 0x0F, false, 0},
      {"behind, $7F: no marker", 0, 0x7F, 0x0C, 2, 0x0F, false, 0},
      {"behind, row 0", 0, 0x90, 0x00, 0, 0x0F, true, 0xF0},
      {"behind, $E5: left column hidden", 0, 0xE5, 0x00, 2, 0x05, false, 0},
      {"behind, $F5: over the left edge", 0, 0xF5, 0x00, 2, 0x00, false, 0},
      {"on screen, $EF: kept", 1, 0xEF, 0x00, 2, 0x00, false, 0},
      {"on screen, $F0: right column hidden", 1, 0xF0, 0x00, 2, 0x0A, false, 0},
      {"ahead", 2, 0x10, 0x00, 2, 0x0F, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from cleared RAM, so the absent-marker check reads zeros that this run
    // alone could have changed.
    rider3(c.page, c.x, c.row);
    g_ram[0x63] = c.frame;
    g_hook_calls.clear();
    run(0x80CE96, 3);
    EXPECT_EQ(hidden(), c.hidden);
    if (c.marker) {
      // The marker entry at $1740-$1743 holds X 8, then the row's Y, tile $88 and attribute $21.
      // Its high-table byte at $1820 + $50 is 2.
      EXPECT_EQ(g_ram[0x1740], 8);
      EXPECT_EQ(g_ram[0x1741], c.marker_y);
      EXPECT_EQ(g_ram[0x1742], 0x88);
      EXPECT_EQ(g_ram[0x1743], 0x21);
      EXPECT_EQ(g_ram[0x1820 + 0x50], 2);
    } else {
      EXPECT_EQ(g_ram[0x1740] | g_ram[0x1741] | g_ram[0x1820 + 0x50], 0);
    }
    // The hook runs exactly once in every case, hidden or not, with rider 3 and offset $40.
    ASSERT_EQ(g_hook_calls.size(), 1u);
    EXPECT_EQ(g_hook_calls[0].x, 3);
    EXPECT_EQ(g_hook_calls[0].offset, 0x40);
  }
  // The high bits of the column over an edge: X bit 8 and the large size.
  rider3(0, 0xF5);
  run(0x80CE96, 3);
  // At $F5 the left column (entries 16 and 18) gets 3 in the high table and entry 17 stays 0. At
  // $E5 the other column, 17 and 19, gets 3.
  EXPECT_EQ(g_ram[0x1820 + 16], 3);
  EXPECT_EQ(g_ram[0x1820 + 18], 3);
  EXPECT_EQ(g_ram[0x1820 + 17], 0);
  rider3(0, 0xE5);
  run(0x80CE96, 3);
  EXPECT_EQ(g_ram[0x1820 + 17], 3);
  EXPECT_EQ(g_ram[0x1820 + 19], 3);
}

TEST_F(NativeRiderSpritesTest, SlotLoopSkipsEmptySlotsAndTheLongEntryKeepsTheBank) {
  start();
  // Every other slot holds rider 0 at page 0, position 0, and draws nothing.
  g_ram[0x0950 + 2] = 5;  // slot 2: rider 5 at offset $40
  g_ram[0x0950 + 6] = 1;  // slot 6: rider 1 at offset $80
  g_ram[0x019E + 5] = 1;
  g_ram[0x0196 + 5] = 0x75;
  g_ram[0x019E + 1] = 1;
  g_ram[0x0196 + 1] = 0x30;
  run(0x80CE5D, 0);
  // The two filled slots are visited from slot 6 down to slot 2, each with its slot's offset.
  ASSERT_EQ(g_hook_calls.size(), 2u);
  EXPECT_EQ(g_hook_calls[0].x, 1);
  EXPECT_EQ(g_hook_calls[0].offset, 0x80);
  EXPECT_EQ(g_hook_calls[1].x, 5);
  EXPECT_EQ(g_hook_calls[1].offset, 0x40);
  EXPECT_EQ(g_ram[0x092A], 1);  // rider 5 in the middle of the screen
  // Only rider 5, on page 1 at $75, sets the centre flag. $05 ends at 0.
  EXPECT_EQ(g_ram[0x05], 0);
  // The long entry.
  memset(g_ram, 0, 0x2000);
  g_ram[0x07] = 0x20;
  g_ram[0x019E + 4] = 2;
  EngineMode = 1;
  // Entering $80:CE8C directly shows the long entry. S rises by three, so an RTL pulled the bank
  // byte too, and DB is left as it was.
  native_regs_reset();
  NativeRegs.S = 0x1FF0;
  NativeRegs.DB = 0x7E;
  NativeRegs.X = 4;
  native_sep(0x30);
  ASSERT_EQ(native_dispatch(0x80CE8C), 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  EXPECT_EQ(NativeRegs.DB, 0x7E);
  // Rider 4 is on page 2, ahead of the view, so the first entry at offset $20 is hidden.
  EXPECT_EQ(g_ram[0x1621], 0xF0);
  // Through the bridge, with the port's own (neutral) hook: the same entries hidden.
  native_object_sprite_hook = port_object_sprite_hook;
  // Through the bridge with the neutral hook, a rider ahead still hides all four entries, for 50
  // cycles.
  rider3(2, 0x10);
  EXPECT_EQ(bridge(bridge_80_CE96, 3), 50u);
  EXPECT_EQ(hidden(), 0x0F);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

TEST_F(NativeRiderSpritesTest, SearchFindsOnlyAnotherOnScreenRiderInTheWindow) {
  start();
  struct Case {
    const char* what;
    uint8_t other_pos, other_row, other_page, window;
    bool found;
  };
  // Asker rider 2 at $80; window 2 is [$80, $C8), window 0 [$68, $C0).
  const Case cases[] = {{"inside", 0x90, 3, 1, 2, true},       {"at the upper bound", 0xC8, 3, 1, 2, false},
                        {"at the lower bound", 0x80, 3, 1, 2, true}, {"row 0", 0x90, 0, 1, 2, false},
                        {"other row", 0x90, 4, 1, 2, false},   {"off screen", 0x90, 3, 0, 2, false},
                        {"window 0", 0x6A, 3, 1, 0, true},     {"window 2 misses", 0x6A, 3, 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    // Rider 2, on page 1 at $80, asks. The window is passed in Y: window 2 spans $80 up to $C8,
    // with $C8 itself excluded. Only rider 6 can match.
    g_ram[0x0196 + 2] = 0x80;
    g_ram[0x019E + 2] = 1;
    g_ram[0x0958 + 2] = 3;  // the asker itself lies in its window and is skipped
    g_ram[0x0196 + 6] = c.other_pos;
    g_ram[0x0958 + 6] = c.other_row;
    g_ram[0x019E + 6] = c.other_page;
    g_ram[0x02] = c.other_row ? c.other_row : 0;
    if (c.other_row == 4) g_ram[0x02] = 3;
    g_ram[0x0F] = 2;
    g_ram[0x7E] = 1;
    run(0x80B059, 2, c.window);
    // Carry reports a find, and Y then holds the rider found. X keeps the asker.
    EXPECT_EQ(NativeRegs.fc, c.found);
    if (c.found) EXPECT_EQ(NativeRegs.Y, 6);
    EXPECT_EQ(NativeRegs.X, 2);
  }
  // A rider on row 0 inside the window is never found, nor the asker.
  memset(g_ram, 0, 0x2000);
  // Rider 5 lies inside window 2, but its row, like the asker's, is the cleared 0, so carry stays
  // clear.
  g_ram[0x0196 + 2] = 0x80;
  g_ram[0x019E + 2] = 1;
  g_ram[0x019E + 5] = 1;
  g_ram[0x0196 + 5] = 0x90;
  g_ram[0x0F] = 2;
  run(0x80B059, 2, 2);
  EXPECT_EQ(NativeRegs.fc, 0);
}

TEST_F(NativeRiderSpritesTest, TargetSpeedRefreshAndThePose) {
  start();
  *native_routine_slot(0x80BE66) = rider_recorder<0x80BE66, 2>;
  struct Case {
    uint8_t x, pos, dp2e;
    int y;  // -1: no refresh
  };
  // Rider 7 at position 0 is refreshed with Y = 0. Rider 3 at $10 is refreshed with Y = 1 when
  // $2E,X is $C0 and Y = 0 at $C1, but not at $BF. At position 0 it is not refreshed even with
  // $C0.
  const Case cases[] = {{7, 0x00, 0x00, 0}, {3, 0x10, 0xC0, 1}, {3, 0x10, 0xC1, 0}, {3, 0x10, 0xBF, -1}, {3, 0x00, 0xC0, -1}};
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x0196 + c.x] = c.pos;
    g_ram[0x2E + c.x] = c.dp2e;
    run(0x80B0D0, c.x);
    if (c.y < 0) {
      EXPECT_TRUE(g_rider_calls.empty());
    } else {
      ASSERT_EQ(g_rider_calls.size(), 1u);
      EXPECT_EQ(g_rider_calls[0].y, c.y);
      EXPECT_EQ(g_rider_calls[0].x, c.x);
    }
  }
  struct Pose {
    const char* what;
    uint8_t recovery, timer, counter, dp84, pitch, fallen, air, profile, moving, lane_move, frame;
    uint8_t pose, stand;
  };
  // Recovery with timer 3 gives $12, and a nonzero counter gives $16. A finish at pitch $0A with
  // $84 set keeps $0A and stores 2 in $0E. With zero speed, the pitch is kept and $0E is 1. A lane
  // move of 1 gives $14 and $FF gives $15. Straight and level, frame bit 1 picks $13 over the
  // pitch 6.
  const Pose poses[] = {
      {"recovering, timer 3", 3, 3, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0x12, 0},
      {"recovering, counter", 1, 0, 1, 0, 6, 0, 0, 0, 1, 0, 0, 0x16, 0},
      {"recovering", 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0x12, 0},
      {"finished at $0A", 0, 0, 0, 1, 0x0A, 0, 0, 0, 1, 0, 0, 0x0A, 2},
      {"in the air", 0, 0, 0, 0, 9, 0, 2, 0, 1, 0, 0, 9, 0},
      {"on ramp 4", 0, 0, 0, 0, 7, 0, 0, 4, 1, 0, 0, 7, 0},
      {"standstill", 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 6, 1},
      {"tilted", 0, 0, 0, 0, 8, 0, 0, 0x0D, 1, 0, 0, 8, 0},
      {"level, toward the lower lane", 0, 0, 0, 0, 6, 0, 0, 0, 1, 1, 0, 0x14, 0},
      {"level, toward the higher lane", 0, 0, 0, 0, 6, 0, 0, 0, 1, 0xFF, 0, 0x15, 0},
      {"level, straight, bit 1 set", 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x02, 0x13, 0},
      {"level, straight, bit 1 clear", 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x01, 6, 0},
  };
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.what);
    memset(g_ram, 0, 0x2000);
    const uint8_t x = 4;
    g_ram[0x01D6 + x] = p.recovery;
    g_ram[0x56 + x] = p.timer;
    g_ram[0x099E + x] = p.counter;
    g_ram[0x84] = p.dp84;
    g_ram[0x01E6 + x] = p.pitch;
    g_ram[0x01CE + x] = p.fallen;
    g_ram[0x01EE + x] = p.air;
    g_ram[0x0176 + x] = p.profile;
    g_ram[0x01C6 + x] = p.moving;
    g_ram[0x01AE + x] = p.lane_move;
    g_ram[0x63] = p.frame;
    // $0E starts at 9, so each row's 0, 1 or 2 shows that the routine wrote it.
    g_ram[0x0E] = 9;
    run(0x80CB78, x);
    EXPECT_EQ((uint8_t)NativeRegs.A, p.pose);
    EXPECT_EQ(g_ram[0x0E], p.stand);
  }
  // Through the bridge.
  memset(g_ram, 0, 0x2000);
  g_ram[0x01E6 + 2] = 6;
  // Only the speed's low byte is set, yet the pose is not the standstill one. Frame bit 1 then
  // gives $13, at 40 cycles.
  g_ram[0x01BE + 2] = 0x40;
  g_ram[0x63] = 2;
  EXPECT_EQ(bridge(bridge_80_CB78, 2), 40u);
  EXPECT_EQ((uint8_t)g_cpu.A, 0x13);
}

}  // namespace
