// The tally screen of game mode $0A through the routine table with the stack check on, and
// through the bridges from CpuState: the tally turned into points, the handler's calls and its
// end on a broadcast's last minute, the count-up, the pause and the full-bonus text, with the
// expected values worked by hand from the screen's description. The handler's three callees of
// the timed run (clock warning, broadcast-end check, animated tiles) are logging stand-ins.
#include <string>

#include "native_riders_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

uint16_t word(uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }

// The broadcast-end check's line: on minute $38 or $1F the mode becomes $15 and the check leaves
// through the mode restart without its own return, so the restart's RTS takes the caller's.
uint32_t broadcast_end_standin() {
  const uint16_t s = NativeRegs.S;
  g_rider_calls.push_back({0x80DFB9, 0, 0, 0, (uint16_t)(ram((uint16_t)(s + 1)) | ram((uint16_t)(s + 2)) << 8)});
  const uint8_t m = ram(0x1FFFF);
  if (m != 0x38 && m != 0x1F) return native_rts();
  ram(0x76) = 0x15;
  native_pull8();
  native_pull8();
  return native_80_8F17();
}

// The text queue's entry as the count screen calls it: its VRAM address and string (DP $00 and
// $02) and its return bytes, then the real queue.
struct TextCall {
  uint16_t vram, string, ret;
};
std::vector<TextCall> g_text_calls;
uint32_t (*g_text_queue)() = nullptr;
uint32_t text_recorder() {
  g_text_calls.push_back({word(0x00), word(0x02), (uint16_t)(ram((uint16_t)(NativeRegs.S + 1)) | ram((uint16_t)(NativeRegs.S + 2)) << 8)});
  return g_text_queue();
}

struct NativeScreensTally : NativeRidersFixture {
  void more_tables() override {
    image.put16(0x80DD5F, 0xDD67), image.put16(0x80DD61, 0xDDEF), image.put16(0x80DD63, 0xDE5E);
    image.put16(0x80DD65, 0xDF31);
    // The full-bonus text: one row of three tiles; the points label and the count label.
    image.put(0x80DE4F, {0x13, 0x61, 0x62, 0x63});
    image.put(0x80DF26, {0x12, 0x51, 0x52});
    image.put(0x80DD98, {0x12, 0x71, 0x72});
    image.put(0x80DD9D, {0x11, 0x73});
  }
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x80D8EF) = rider_recorder<0x80D8EF, 2>;
    *native_routine_slot(0x80DFB9) = broadcast_end_standin;
    *native_routine_slot(0x80DF55) = rider_recorder<0x80DF55, 3>;
    g_text_queue = *native_routine_slot(0x80B2DA);
    *native_routine_slot(0x80B2DA) = text_recorder;
    g_text_calls.clear();
    ram(0x10000) = 2;
  }
  // The score's six digits.
  std::vector<uint8_t> score() const { return {g_ram + 0x0CE5, g_ram + 0x0CEB}; }
  int sounds(uint8_t a) const {
    int n = 0;
    for (const RiderCall& c : g_rider_calls) n += c.addr == 0x82862C && c.a == a;
    return n;
  }
  bool bonus_text_drawn() const {
    for (const TextCall& t : g_text_calls)
      if (t.vram == 0x18F4 && t.string == 0xDE4F) return true;
    return false;
  }
};

TEST_F(NativeScreensTally, TallyToPointsOnTheScript) {
  struct Case {
    uint8_t result, tally, target;
    std::vector<uint8_t> score;
    uint8_t bonuses, tens, units, tally_after;
  } cases[] = {
      {1, 7, 7, {0, 1, 0, 0, 0, 0}, 1, 0, 0, 7},    // 10,000 points
      {1, 7, 8, {0, 0, 0, 7, 0, 0}, 0, 0, 7, 7},    // 700
      {1, 23, 30, {0, 0, 2, 3, 0, 0}, 0, 2, 3, 23}, // 2,300
      {1, 0, 4, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},    // nothing
      {2, 5, 0, {0, 1, 0, 0, 0, 0}, 1, 0, 0, 0},    // the clock ran out: tally 0 meets target 0
      {3, 5, 6, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
      {0, 9, 9, {0, 1, 0, 0, 0, 0}, 1, 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << (int)c.result << " tally " << (int)c.tally << " target " << (int)c.target);
    memset(g_ram + 0x09AC, 0, 6);
    memset(g_ram + 0x0CE5, 0, 6);
    ram(0x1E92) = 4, ram(0x1E93) = 10, ram(0x1E94) = 20;
    ram(0x1990) = c.result, ram(0x09C5) = c.tally, ram(0x09C9) = c.target;
    run(0x80DCE6, 0);
    EXPECT_EQ(score(), c.score);
    EXPECT_EQ(ram(0x09C5), c.tally_after);
    EXPECT_EQ(ram(0x1E92), 4 + c.bonuses);
    EXPECT_EQ(ram(0x1E93), 10 + c.tens);
    EXPECT_EQ(ram(0x1E94), 20 + c.units);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x09AC, g_ram + 0x09B2), std::vector<uint8_t>(6, 0));  // all added
  }
  EXPECT_EQ(bridge(bridge_80_DCE6, 0), 260u);
}

TEST_F(NativeScreensTally, HandlerRunsItsCallsThenTheStepOnceTheDelayIsOver) {
  // The delay still running: the four calls, no step.
  ram(0x3A) = 5, ram(0x77) = 2, ram(0x88) = 9;
  run(0x80DD45, 0);
  ASSERT_EQ(g_rider_calls.size(), 3u);
  EXPECT_EQ(g_rider_calls[0].addr, 0x80D8EFu);
  EXPECT_EQ(g_rider_calls[0].ret, 0xDD47);
  EXPECT_EQ(g_rider_calls[1].addr, 0x80DFB9u);
  EXPECT_EQ(g_rider_calls[1].ret, 0xDD4A);
  EXPECT_EQ(g_rider_calls[2].addr, 0x80DF55u);
  EXPECT_EQ(g_rider_calls[2].ret, 0xDD4E);  // by JSL: the tile source ends with RTL
  EXPECT_EQ(ram(0x88), 9);
  // The delay over: step 2 (the pause) counts down.
  ram(0x3A) = 0;
  run(0x80DD45, 0);
  EXPECT_EQ(ram(0x88), 8);
  // A broadcast's last minute: mode $15, the frame ends before the tiles and the step, and the
  // handler's own return bytes are taken by the restart.
  for (uint8_t minute : {0x38, 0x1F}) {
    g_rider_calls.clear();
    ram(0x1FFFF) = minute;
    ram(0x76) = 0x0A, ram(0x75) = 1;
    run(0x80DD45, 0);
    EXPECT_EQ(ram(0x76), 0x15);
    EXPECT_EQ(ram(0x75), 0);
    EXPECT_EQ(ram(0x77), 0);
    EXPECT_EQ(ram(0x88), 8);
    EXPECT_EQ(g_rider_calls.size(), 2u);
  }
  ram(0x1FFFF) = 0x10;
  ram(0x3A) = 1;
  EXPECT_EQ(bridge(bridge_80_DD45, 0), 120u);
}

// The count-up from step 0's 16 frames: one unit a tick every 4 frames; equal, it passes to the
// pause (64 frames) and then shows the points.
TEST_F(NativeScreensTally, CountUpThenPauseThenPoints) {
  struct Case {
    uint8_t tally, target;
    int to_pause;  // frames of step 1
  } cases[] = {{3, 4, 16 + 3 * 4}, {0, 4, 16}, {2, 2, 16 + 2 * 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tally " << (int)c.tally << " target " << (int)c.target);
    g_rider_calls.clear();
    g_text_calls.clear();
    ram(0x77) = 1, ram(0x88) = 0x10, ram(0x89) = 0x01;  // only the low byte counts
    ram(0x09C6) = 0, ram(0x09C5) = c.tally, ram(0x09C9) = c.target, ram(0x1E88) = 1, ram(0x1E87) = 0;
    int frames = 0;
    while (ram(0x77) == 1 && frames < 100) {
      run(0x80DDEF, 0);
      frames++;
    }
    EXPECT_EQ(frames, c.to_pause);
    EXPECT_EQ(ram(0x09C6), c.tally);
    EXPECT_EQ(sounds(0x44), c.tally);
    EXPECT_EQ(ram(0x88), 0x40);
    EXPECT_EQ(ram(0x89), 0x01);
    EXPECT_EQ(bonus_text_drawn(), c.tally == c.target);
    // The pause: 64 frames, then the points and step 3.
    frames = 0;
    while (ram(0x77) == 2 && frames < 100) {
      run(0x80DE5E, 0);
      frames++;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(ram(0x77), 3);
    EXPECT_EQ(word(0x88), 0x0180);
    EXPECT_EQ(ram(0x1E88), c.tally > 1 ? c.tally : 1);
  }
  ram(0x21) = 0, ram(0x26) = 0, ram(0x88) = 2;
  EXPECT_EQ(bridge(bridge_80_DDEF, 0), 12u);
  EXPECT_EQ(ram(0x88), 1);
  EXPECT_EQ(bridge(bridge_80_DE5E, 0), 2600u);
}

// A button on step 1's first frame shows the final count, draws the bonus text when the target
// is met and goes straight to step 3 with the points.
TEST_F(NativeScreensTally, AButtonSkipsToThePoints) {
  for (auto [tally, target] : {std::pair{7, 7}, {7, 8}}) {
    g_text_calls.clear();
    g_rider_calls.clear();
    ram(0x77) = 1, ram(0x88) = 0x10, ram(0x09C6) = 0;
    ram(0x09C5) = (uint8_t)tally, ram(0x09C9) = (uint8_t)target, ram(0x1E87) = 0, ram(0x1E88) = 3;
    ram(0x26) = 0x80;
    ram(0x10000) = 2;
    run(0x80DDEF, 0);
    ram(0x26) = 0;
    EXPECT_EQ(ram(0x09C6), tally);
    EXPECT_EQ(ram(0x77), 3);
    EXPECT_EQ(word(0x88), 0x0180);
    EXPECT_EQ(ram(0x1E88), 7);
    EXPECT_EQ(sounds(0x44), 0);
    EXPECT_EQ(bonus_text_drawn(), tally == target);
    // The count drawn at once (the digits' routine's record at $18B9), then the points at $1956.
    bool count = false, points = false;
    for (uint16_t at = 2; at != word(0x10000) && at < 0x400; at = word(0x10000 + at + 10)) {
      count |= word(0x10000 + at) == 0x18B9;
      points |= word(0x10000 + at) == 0x1956;
    }
    EXPECT_TRUE(count);
    EXPECT_TRUE(points);
  }
}

TEST_F(NativeScreensTally, FullBonusTextQueuesItsTilesAtItsPlace) {
  run(0x80DE3D, 0);
  ASSERT_EQ(g_text_calls.size(), 1u);
  EXPECT_EQ(g_text_calls[0].vram, 0x18F4);
  EXPECT_EQ(g_text_calls[0].string, 0xDE4F);
  EXPECT_EQ(g_text_calls[0].ret, 0xDE4D);
  // One record: VRAM $18F4, the three tiles with attribute $20.
  EXPECT_EQ(word(0x10002), 0x18F4);
  EXPECT_EQ(word(0x10002 + 12), 0x2061);
  EXPECT_EQ(word(0x10002 + 14), 0x2062);
  EXPECT_EQ(word(0x10002 + 16), 0x2063);
  EXPECT_EQ(bridge(bridge_80_DE3D, 0), 1240u);
}

}  // namespace
