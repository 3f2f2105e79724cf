// The rider motion loop, placement and the slope commands of the command table, through the
// routine table.
#include <deque>

#include "native_riders_fixture.h"

namespace {

std::deque<uint8_t> g_random;
// The game's random byte, scripted.
void scripted_random() {
  uint8_t v = 0;
  if (!g_random.empty()) {
    v = g_random.front();
    g_random.pop_front();
  }
  // Only A's low byte is replaced, and the high byte is kept as an 8-bit load would keep it.
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | v);
}

struct NativeMotionLoopTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    // Placement's depth table, indexed by the first random byte (the test's depths[] mirrors it),
    // and its column offsets: the test adds $ED for page 0 and $21 otherwise.
    image.put(0x80BAF2, {0x0E, 0x1A, 0x26, 0x32});
    image.put(0x80BB00, {0xED, 0x21, 0x21, 0xBC});
    g_random.clear();
  }
  void start_loop() {
    // After start(), the motion loop's callees are swapped for recorders; $81:A304 is reached by
    // JSL, so its recorder pulls three bytes and feeds A from the scripted queue, while the others
    // pull two.
    start();
    *native_routine_slot(0x81A304) = rider_recorder<0x81A304, 3, scripted_random>;
    *native_routine_slot(0x80BE66) = rider_recorder<0x80BE66, 2>;
    *native_routine_slot(0x80BCF3) = rider_recorder<0x80BCF3, 2>;
    *native_routine_slot(0x80C09F) = rider_recorder<0x80C09F, 2>;
    *native_routine_slot(0x80BD0D) = rider_recorder<0x80BD0D, 2>;
    *native_routine_slot(0x80BD22) = rider_recorder<0x80BD22, 2>;
    *native_routine_slot(0x80AE97) = rider_recorder<0x80AE97, 2>;
  }
};

TEST_F(NativeMotionLoopTest, MotionLoopStepsEveryRiderAndTheSecondAccumulator) {
  start_loop();
  // Run with RAM as start() left it; a clear DP $92 gives no rider calls at all.
  run(0x80BCBD, 0);
  EXPECT_TRUE(g_rider_calls.empty());  // DP $92 clear: nothing moves
  struct Case {
    uint8_t s, acc_low, acc_high, toggle;
    uint8_t want_low, want_high, want_toggle;
  };
  // s = $13: (3 x 32) OR 1 = $61 into $0994, then $13 plus that carry into DP $93.
  const Case cases[] = {{0x13, 0x10, 0x20, 0, 0x71, 0x33, 0}, {0x13, 0xF0, 0xFF, 0, 0x51, 0x13, 1},
                        {0x13, 0x9F, 0xEC, 1, 0x00, 0x00, 0}, {0x00, 0x55, 0x66, 0, 0x55, 0x66, 0}};
  // Traced: $10 + $61 = $71 with no carry and $20 + $13 = $33; $F0 + $61 = $151 carries into $FF +
  // $13 + 1 = $113, whose carry flips the toggle; $9F + $61 and $EC + $13 + 1 both wrap to $00 and
  // flip it back; s = 0 changes nothing.
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x92] = 1;
    g_ram[0x0186] = c.s;
    g_ram[0x0994] = c.acc_low;
    g_ram[0x93] = c.acc_high;
    g_ram[0x91] = c.toggle;
    run(0x80BCBD, 0);
    EXPECT_EQ(g_ram[0x0994], c.want_low);
    EXPECT_EQ(g_ram[0x93], c.want_high);
    EXPECT_EQ(g_ram[0x91], c.want_toggle);
  }
  // The per-rider steps in order for riders 7 down to 0, then the two scroll steps.
  std::vector<std::pair<uint32_t, uint8_t>> seen;
  // g_rider_calls is cleared at the start of each case, so these calls come from the last case, s
  // = 0, which still steps every rider.
  for (const RiderCall& c : g_rider_calls) seen.push_back({c.addr, c.x});
  ASSERT_EQ(seen.size(), 8u * 2 + 2);
  EXPECT_EQ(seen[0], (std::pair<uint32_t, uint8_t>{0x80BCF3, 7}));
  EXPECT_EQ(seen[1], (std::pair<uint32_t, uint8_t>{0x80C09F, 7}));
  EXPECT_EQ(seen[15], (std::pair<uint32_t, uint8_t>{0x80C09F, 0}));
  EXPECT_EQ(seen[16].first, 0x80BD0Du);
  EXPECT_EQ(seen[17].first, 0x80BD22u);
  // Through the bridge: the charge of a moving race.
  memset(g_ram, 0, 0x2000);
  g_ram[0x92] = 1;
  g_ram[0x0186] = 0x13;
  // The bridge reports 2500 cycles, and S at $1FF2 shows the routine returned by RTS.
  EXPECT_EQ(bridge(bridge_80_BCBD, 0), 2500u);
  EXPECT_EQ(g_ram[0x0994], 0x61);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

TEST_F(NativeMotionLoopTest, PlacementRefusesBlockedGroundAhead) {
  start_loop();
  struct Case {
    const char* what;
    uint8_t page, far_cell, near_cell;
    uint8_t depth_random, boost_random;
    uint8_t want_a;
    size_t lookups;
  };
  const Case cases[] = {{"behind the screen", 0, 0x00, 0x00, 2, 1, 1, 0},
                        {"ahead, cell $3A", 1, 0x3A, 0x00, 0, 1, 0, 1},
                        {"ahead, cell $93", 1, 0x93, 0x00, 0, 1, 0, 1},
                        {"ahead, cell $E4", 1, 0xE4, 0xE6, 0, 1, 1, 1},
                        {"ahead, open, ramp kind $E6, deep lane", 1, 0x50, 0xE6, 3, 0x40, 1, 2},
                        {"ahead, open, ramp kind $E6, far lane", 1, 0x50, 0xE6, 0, 0x40, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_random = {c.depth_random, c.boost_random};
    const uint8_t x = 4;
    g_ram[0x019E + x] = c.page;
    g_ram[0x0266] = 40;  // the player's column
    g_ram[0x018E] = 5;
    // Player column 40 plus $21 gives 73, masked to column 9; plus $ED gives 277, masked to column
    // 21.
    const uint8_t col = (uint8_t)((40 + (c.page ? 0x21 : 0xED)) & 0x3F);
    // The far cell sits in row 5 of the grid at $09D3 (row from $018E) and the near cell in row 2
    // of the grid at $0B53, 64 cells to a row.
    g_ram[0x09D3 + 64 * 5 + col] = c.far_cell;
    g_ram[0x0B53 + 64 * 2 + col] = c.near_cell;
    run(0x80BDDC, x);
    EXPECT_EQ((uint8_t)NativeRegs.A, c.want_a);
    // The number of calls to $80:F901 shows how many cells were looked up before placement was
    // accepted or refused.
    EXPECT_EQ(calls_to(0x80F901).size(), c.lookups);
    EXPECT_EQ(g_ram[0x0266 + x], col);
    EXPECT_EQ(g_ram[0x0196 + x], c.page ? 0x40 : 0xA0);
    EXPECT_EQ(g_ram[0x01E6 + x], 6);
    EXPECT_EQ(g_ram[0x018E + x], 5);
    const uint8_t depths[4] = {0x0E, 0x1A, 0x26, 0x32};
    EXPECT_EQ(g_ram[0x01F6 + x], depths[c.depth_random]);
    if (!c.want_a) {
      EXPECT_EQ(g_ram[0x01DE + x], 0);
      EXPECT_TRUE(calls_to(0x80BE66).empty());
      continue;
    }
    EXPECT_EQ(g_ram[0x01DE + x], 1);
    EXPECT_EQ(g_ram[0x3B], 0x10);
    ASSERT_EQ(calls_to(0x80BE66).size(), 1u);
    EXPECT_EQ(calls_to(0x80BE66)[0].y, c.page);
    if (c.lookups == 2) {
      // Lane 3 from the first random byte gives state 1 and height $30; any other lane gives state
      // 3 and height 0.
      EXPECT_EQ(g_ram[0x020E + x], c.depth_random == 3 ? 1 : 3);
      EXPECT_EQ(g_ram[0x01FE + x], c.depth_random == 3 ? 0x30 : 0);
    }
    // A random byte with its low six bits clear gives the start boost.
    EXPECT_EQ(g_ram[0x01C6 + x], c.boost_random & 0x3F ? 0 : (uint8_t)((c.page ^ 2) << 1));
  }
  // Rider 7 placed behind the screen by its own entry; rider 0's fixed place on one screen.
  memset(g_ram, 0, 0x2000);
  g_ram[0x019E + 7] = 1;
  g_random = {0, 0};
  // Runs with X = 0, yet the entry itself selects rider 7, as the X check shows.
  run(0x80F3AD, 0);
  EXPECT_EQ(NativeRegs.X, 7);
  EXPECT_EQ(g_ram[0x092A], 7);
  EXPECT_EQ(g_ram[0x0196 + 7], 0xA0);
  EXPECT_EQ(g_ram[0x01C6 + 7], 4);
  run(0x81C56E, 0);
  EXPECT_EQ(g_ram[0x0196], 0x38);
  EXPECT_EQ(g_ram[0x01B6], 0xB8);
}

TEST_F(NativeMotionLoopTest, SlopeHeightCommands) {
  start_loop();
  struct Case {
    uint32_t entry;
    uint8_t progress, start, base;
    uint8_t type, height, base_after, threshold;
  };
  // S = progress - start; command 2: S; command 4: S / 2; command 5: base - S / 2.
  const Case cases[] = {{0x80F95B, 9, 2, 0x30, 6, 0x07, 0x07, 0x60},
                        {0x80F940, 9, 2, 0x30, 5, 0x03, 0x03, 0x80},
                        {0x80F952, 9, 2, 0x30, 2, 0x2D, 0x30, 0x00},
                        {0x80F97A, 9, 2, 0x30, 1, 0x29, 0x30, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    memset(g_ram, 0, 0x2000);
    g_ram[0x024E + 3] = c.progress;
    g_ram[0x023E + 3] = c.start;
    g_ram[0x026E + 3] = c.base;
    // S is 9 - 2 = 7; F95B stores 7 as height and base, F940 stores 7 / 2 = 3, F952 gives $30 - 3
    // = $2D and F97A gives $30 - 7 = $29, the last two keeping base $30.
    run(c.entry, 3);
    EXPECT_EQ(g_ram[0x01A6 + 3], c.type);
    EXPECT_EQ(g_ram[0x0981 + 3], c.type);
    EXPECT_EQ(g_ram[0x01FE + 3], c.height);
    EXPECT_EQ(g_ram[0x026E + 3], c.base_after);
    EXPECT_EQ(g_ram[0x0246 + 3], c.threshold);
    EXPECT_EQ(NativeRegs.X, 3);
  }
  // Command 26 raises the player's speed by $40 up to $0340, whatever rider runs it.
  for (auto [from, to] : {std::pair<uint16_t, uint16_t>{0x0320, 0x0340}, {0x0200, 0x0240}, {0x0350, 0x0340}}) {
    memset(g_ram, 0, 0x2000);
    speed(0, from);
    // X = 5, yet the speed word read back is rider 0's at $01BE/$01C6.
    run(0x80F97A, 5);
    EXPECT_EQ(g_ram[0x01BE] | g_ram[0x01C6] << 8, to);
  }
  // Command 12: the rough-ground flag and the slow-down (index 5 with bit 6, else 6); the
  // player's gauge held at $1200 over a slow cell.
  struct Rough {
    uint8_t x, air, state, control, cell;
    uint16_t gauge;
    bool acts;
    uint8_t index;
    uint16_t gauge_after;
  };
  // An airborne rider (air 2) and state 1 do nothing; state 2 with control bit 6 acts with index
  // 5; over cell $B9 a gauge of $1500 is cut to $1200 but $1100 stays, and cell $36 leaves the
  // gauge alone.
  const Rough rough[] = {{2, 2, 0, 0, 0, 0, false, 0, 0},          {2, 0, 1, 0, 0, 0, false, 0, 0},
                         {2, 0, 2, 0x40, 0, 0, true, 5, 0},        {0, 0, 0, 0, 0xB9, 0x1500, true, 6, 0x1200},
                         {0, 0, 0, 0, 0xB9, 0x1100, true, 6, 0x1100}, {0, 0, 0, 0, 0x36, 0x1500, true, 6, 0x1500}};
  for (const Rough& c : rough) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x01EE + c.x] = c.air;
    g_ram[0x020E + c.x] = c.state;
    g_ram[0x017E + c.x] = c.control;
    g_ram[0x0216 + c.x] = c.cell;
    g_ram[0x098F] = (uint8_t)c.gauge;
    g_ram[0x0990] = (uint8_t)(c.gauge >> 8);
    // Y enters as $77 so the check after the run shows the command keeps Y.
    run(0x80FBAE, c.x, 0x77);
    EXPECT_EQ(NativeRegs.Y, 0x77);
    EXPECT_EQ(g_ram[0x08BC + c.x], c.acts ? 1 : 0);
    EXPECT_EQ(calls_to(0x80AE97).size(), c.acts ? 1u : 0u);
    if (c.acts) EXPECT_EQ(calls_to(0x80AE97)[0].y, c.index);
    EXPECT_EQ(g_ram[0x098F] | g_ram[0x0990] << 8, c.gauge_after);
  }
}

}  // namespace
