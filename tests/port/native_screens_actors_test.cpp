// Game mode 4's background actors through the routine table with the stack check on: the speed
// vector, the start states of types 1-5, the rising type-9 actor and its end animation, the
// swinging type-8 actor and the walking figure. Expected values are worked by hand from the
// actors' rules (4.4 fixed-point speeds, the state tables, the tables the tests put in the image).
#include <tuple>

#include "background_actors_fixture.h"
#include "native_riders_fixture.h"

namespace {
using namespace actors_fixture;

struct NativeScreensActors : NativeRidersFixture {
  void more_tables() override { put_actor_tables(image); }
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    install_actor_standins(true);
  }
  uint8_t& f(uint16_t field, uint8_t s) { return g_ram[field + s]; }
  // The routine through the routine table with the data bank at $81 and X anything; S back by
  // `pull` (2 for RTS, 3 for RTL).
  void run81(uint32_t addr, int pull = 2, uint8_t x = 0x5A, uint8_t a = 0x20, uint8_t y = 0x33) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x81;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.A = a;
    native_sep(0x30);
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
  }
  // Actor slot offset s made the one being run.
  void current(uint8_t s) { g_ram[kActorSlot] = s; }
};

// --- the speed vector ---

struct VectorCase {
  uint8_t n;
  uint16_t x, y, tx, ty;
  uint8_t vy, vx;
};

TEST_F(NativeScreensActors, SpeedVectorPutsTheSpeedOnTheLongerAxisAndTheShareOnTheOther) {
  const VectorCase cases[] = {
      // A speed of 0: both components 0.
      {0, 0x40, 0x40, 0x80, 0x10, 0x00, 0x00},
      // The target reached: every pass counts, the full speed on both axes, both positive.
      {0x20, 0x60, 0x70, 0x60, 0x70, 0x20, 0x20},
      // |dx| = |dy| (dx -10, dy +10): the horizontal axis is the major one; both equal n.
      {0x18, 0x50, 0x50, 0x46, 0x5A, 0x18, 0xE8},
      // dx +30, dy -10: x major; y gets -floor(32 x 10 / 30) = -10.
      {0x20, 0x10, 0x40, 0x2E, 0x36, 0xF6, 0x20},
      // dx -7, dy +40: y major; x gets -floor(21 x 7 / 40) = -3.
      {0x15, 0x30, 0x10, 0x29, 0x38, 0x15, 0xFD},
      // Over the page: dx -256, dy +100: x major, y floor(48 x 100 / 256) = 18.
      {0x30, 0x0120, 0x0010, 0x0020, 0x0074, 0x12, 0xD0},
      // dy -1, dx 0: y major, the speed upward; x 0.
      {0x08, 0x80, 0x80, 0x80, 0x7F, 0xF8, 0x00},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << (int)c.n << " dx " << (int)(int16_t)(c.tx - c.x) << " dy "
                                    << (int)(int16_t)(c.ty - c.y));
    set_word(kX + 6, c.x);
    set_word(kY + 6, c.y);
    set_word(kTargetX, c.tx);
    set_word(kTargetY, c.ty);
    g_ram[0x00] = g_ram[0x0A] = 0x99;
    run81(0x81A065, 3, 6, c.n, 0x44);
    EXPECT_EQ(g_ram[0x00], c.vy);
    EXPECT_EQ(g_ram[0x0A], c.vx);
    EXPECT_EQ(NativeRegs.X, 6);
    EXPECT_EQ(NativeRegs.Y, 0x44);
    // The speeds into the slot's fields through the vector's caller.
    f(kVx, 6) = f(kVy, 6) = 0x99;
    run81(0x81A053, 3, 6, c.n, 0x44);
    EXPECT_EQ(f(kVy, 6), c.vy);
    EXPECT_EQ(f(kVx, 6), c.vx);
    EXPECT_EQ(NativeRegs.X, 6);
  }
  // The vector's call from $81:A053 is a JSL whose return bytes are $81:A056.
  *native_routine_slot(0x81A065) = recorder<0x81A065, 3>;
  run81(0x81A053, 3, 6, 0x10, 0x44);
  const auto vectors = actor_calls_to(0x81A065);
  ASSERT_EQ(vectors.size(), 1u);
  EXPECT_EQ(std::make_tuple(vectors[0].ret, g_ram[0x1FF0], vectors[0].a, vectors[0].x),
            std::make_tuple(0xA056, 0x81, 0x10, 6));
}

// --- the start states ---

TEST_F(NativeScreensActors, StartStatesHoldTheirWaitingFrameUntilTheDelayRunsOut) {
  // Routine, type, state: timer and start frame when the delay is out, waiting frame before.
  const std::tuple<uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t> rows[] = {
      {0x81BAC3, 1, 2, 0x08, 6, 0}, {0x81BB23, 1, 4, 0x20, 3, 0}, {0x81BC60, 2, 4, 0x15, 3, 4},
      {0x81BD38, 3, 2, 0x08, 6, 5}, {0x81BD92, 3, 4, 0x80, 2, 0}, {0x81BED8, 4, 4, 0x09, 3, 0},
      {0x81BFB0, 5, 4, 0xC0, 4, 0}};
  for (const auto& [addr, type, state, timer, start, waiting] : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << addr);
    put_actor(4, type, state, 0x50, 0x60);
    current(4);
    f(kStep, 4) = 3, f(kTimer, 4) = 0x11, f(kFrame, 4) = 0x7E, f(kDelay, 4) = 1;
    run81(addr);
    EXPECT_EQ(std::make_tuple(f(kState, 4), f(kStep, 4), f(kTimer, 4), f(kFrame, 4)),
              std::make_tuple(state, 3, 0x11, waiting));
    EXPECT_EQ(NativeRegs.X, 4);
    f(kDelay, 4) = 0;
    run81(addr);
    EXPECT_EQ(std::make_tuple(f(kState, 4), f(kStep, 4), f(kTimer, 4), f(kFrame, 4)),
              std::make_tuple(state + 1, 0, timer, start));
  }
  // The walking figure at rest shows frame 0 and keeps its state.
  put_actor(2, 7, 0, 0xA0, 0x80);
  current(2);
  f(kFrame, 2) = 5;
  run81(0x81C011);
  EXPECT_EQ(std::make_tuple(f(kFrame, 2), f(kState, 2)), std::make_tuple(0, 0));
}

// --- type 9 ---

TEST_F(NativeScreensActors, TypeNineFromB6RisesSeventyFourFramesThenEndsAndFreesItsSlot) {
  // Through the actor loop, one frame a pass. From y = 208 with speed $B6 (-4.625 pixels) the
  // speeds $B6 ... $FF are -74 ... -1 sixteenths: 2,775 sixteenths up, 173 pixels and 7/16, so
  // y = 208 - 174 = 34 with 9/16 in the fraction.
  put_actor(10, 9, 0, 0x0090, 0x00D0);
  f(kVy, 10) = 0xB6;
  int frames = 0;
  std::vector<uint8_t> shown;
  while (f(kState, 10) == 0 && frames < 200) {
    g_ram[0x63] = (uint8_t)frames;
    run81(0x8197E8, 3);
    shown.push_back(f(kFrame, 10));
    frames++;
  }
  EXPECT_EQ(frames, 74);
  EXPECT_EQ(word(kY + 10), 34);
  EXPECT_EQ(f(kYFrac, 10), 0x90);
  EXPECT_EQ(word(kX + 10), 0x0090);
  // The frame flips on every fourth frame (counter 0, 4, ...) while it rises.
  EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 9), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 1}));
  // At rest: frame 2, step 0, timer 4 and sound effect $49 once, returning to $81:B927.
  EXPECT_EQ(std::make_tuple(f(kFrame, 10), f(kStep, 10), f(kTimer, 10)), std::make_tuple(2, 0, 4));
  const auto sounds = calls_to(0x82862C);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(std::make_tuple(sounds[0].a, sounds[0].ret), std::make_tuple(0x49, 0xB927));
  ASSERT_EQ(actor_calls_to(0x81A025).size(), 74u);
  EXPECT_EQ(actor_calls_to(0x81A025)[0].ret, 0xB909);

  // The end animation: the timer counts 4 down, then steps 1-7 show the table's frames for the
  // table's times, and step 8 frees the slot (the drawer is no longer called).
  std::vector<std::pair<int, int>> steps;
  int draws_before = 0;
  for (int k = 0; k < 60 && f(kActive, 10); k++) {
    const uint8_t step = f(kStep, 10);
    g_ram[0x63] = (uint8_t)k;
    draws_before = (int)actor_calls_to(0x819E9F).size();
    run81(0x8197E8, 3);
    if (f(kStep, 10) != step && f(kActive, 10)) steps.push_back({k, f(kFrame, 10)});
    frames = k;
  }
  EXPECT_EQ(f(kActive, 10), 0);
  // Timer 4: the loop takes it to 0 on the 4th pass, which starts step 1 (timer 1); each step n
  // then lasts n passes.
  const std::vector<std::pair<int, int>> want = {{3, 0x11}, {4, 0x12}, {6, 0x13}, {9, 0x14},
                                                 {13, 0x15}, {18, 0x16}, {24, 0x17}};
  EXPECT_EQ(steps, want);
  EXPECT_EQ(frames, 31);
  EXPECT_EQ((int)actor_calls_to(0x819E9F).size(), draws_before);
}

// --- type 8 ---

TEST_F(NativeScreensActors, TypeEightSwingsOnEveryFourthFrameAndRisesToLine72) {
  // As the performance spawns it: step 1, count 4.
  put_actor(6, 8, 0, 0x0080, 0x01C0);
  f(kStep, 6) = 1, f(kCount, 6) = 4;
  current(6);
  std::vector<int> xs;
  for (int k = 0; k < 52; k++) {
    g_ram[0x63] = (uint8_t)(k + 1);  // moves on counters 4, 8, ...: every fourth call
    run81(0x81B96C);
    if ((k + 1) % 4 == 0) xs.push_back(word(kX + 6));
  }
  // The first swing four moves right, then eight left, eight right.
  const std::vector<int> want = {0x81, 0x82, 0x83, 0x84, 0x83, 0x82, 0x81, 0x80, 0x7F, 0x7E, 0x7D, 0x7C, 0x7D};
  EXPECT_EQ(xs, want);
  // y's low byte alone counts down: $01C0 less 13.
  EXPECT_EQ(word(kY + 6), 0x01B3);
  EXPECT_EQ(f(kState, 6), 0);

  // Line 72 ($48): a move to $47 parks the actor at (240, 240) and frees the highest type-9
  // slot (slot offset 12; offset 2 keeps its own) and the type-0 slot; the timer from random
  // byte $C5: ($C5 AND $7F) + $80 = $C5.
  for (uint8_t s = 0; s < 16; s += 2) f(kType, s) = 5;
  put_actor(12, 9, 0, 0x50, 0x50);
  put_actor(2, 9, 1, 0x50, 0x50);
  put_actor(0, 0, 1, 0x50, 0x50);
  set_word(kY + 6, 0x0100);
  g_actor_random = {0xC5};
  g_ram[0x63] = 0x40;
  run81(0x81B96C);
  EXPECT_EQ(word(kY + 6), 0x01FF);  // the high byte untouched: still swinging
  EXPECT_EQ(f(kState, 6), 0);
  set_word(kY + 6, 0x0048);
  run81(0x81B96C);
  EXPECT_EQ(std::make_tuple(word(kX + 6), word(kY + 6), f(kState, 6), f(kTimer, 6)),
            std::make_tuple(0xF0, 0xF0, 1, 0xC5));
  EXPECT_EQ(std::make_tuple(f(kActive, 12), f(kActive, 2), f(kActive, 0), f(kActive, 6)), std::make_tuple(0, 1, 0, 1));
  const auto finds = actor_calls_to(0x819829);
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(std::make_tuple(finds[0].a, finds[1].a), std::make_tuple(9, 0));
  EXPECT_EQ(actor_calls_to(0x81A304).at(0).ret, 0xB9D1);
  EXPECT_EQ(NativeRegs.X, 6);

  // With neither type anywhere nothing is freed; other types keep their slots.
  memset(g_ram + kActive, 0, 0x10);
  for (uint8_t s = 0; s < 16; s += 2) f(kType, s) = 5;
  put_actor(6, 8, 0, 0x80, 0x48);
  put_actor(4, 3, 2, 0x50, 0x50);
  put_actor(8, 7, 0, 0x50, 0x50);
  g_actor_random = {0x00};
  run81(0x81B96C);
  EXPECT_EQ(f(kTimer, 6), 0x80);
  EXPECT_EQ(f(kState, 6), 1);
  EXPECT_EQ(std::make_tuple(f(kActive, 4), f(kActive, 8), f(kActive, 6)), std::make_tuple(1, 1, 1));
}

// --- type 7 ---

TEST_F(NativeScreensActors, WalkingFigureStopsAtItsLineAndPicksTheFirstPlaceSlotsState) {
  // Rider 2 (its row: 2 1 1 2 1 2 1 1 by race slot; riders 0 and 1 all 1); the walk steps
  // whenever its timer has run out.
  g_ram[0x154F] = 2;
  struct Case {
    uint8_t slot5_type;
    int place1_slot;  // -1: no slot holds place 1
    uint8_t stop_x;   // the first x below the stop line
    uint8_t state;
  };
  // Slots 0 and 2 both in place 1 take slot 2's state; with no slot in place 1 slot 0's (the
  // byte the game's index would reach, rider 1's last, is 1).
  const Case cases[] = {{4, 5, 148, 2}, {3, 5, 143, 2}, {4, 2, 148, 1}, {4, -1, 148, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot 5 type " << (int)c.slot5_type << " place-1 slot " << c.place1_slot);
    memset(g_ram + kActive, 0, 0x10);
    put_actor(10, c.slot5_type, 0, 0x30, 0x30);
    put_actor(14, 7, 3, 0x0098, 0x0080);
    current(14);
    f(kStep, 14) = 0;
    for (int s = 0; s < 8; s++) g_ram[0x086E + 2 * s] = (uint8_t)(s == c.place1_slot ? 1 : s + 2);
    // Two slots with place 1: the highest counts.
    if (c.place1_slot == 2) g_ram[0x086E] = 1;
    for (uint8_t s = 0; s < 16; s += 2)
      if (s != 10 && s != 14) f(kType, s) = 0;
    std::vector<int> xs;
    while (f(kState, 14) == 3 && xs.size() < 20) {
      f(kTimer, 14) = 0;
      run81(0x81C0F6);
      xs.push_back(f(kX + 0, 14));
      // The step flips, the frame follows it.
      EXPECT_EQ(f(kFrame, 14), kWalkFrames[f(kStep, 14)]);
    }
    EXPECT_EQ(xs.back(), c.stop_x);
    EXPECT_EQ((int)xs.size(), 0x98 - c.stop_x);
    EXPECT_EQ(f(kState, 14), c.state);
    EXPECT_EQ(f(kTimer, 14), 0x40);
    EXPECT_EQ(g_ram[kX + 15], 0);  // the high byte untouched
  }
  // While the timer runs: no step, the frame still shown.
  put_actor(14, 7, 3, 0x0098, 0x0080);
  f(kStep, 14) = 1, f(kTimer, 14) = 5, f(kFrame, 14) = 0;
  run81(0x81C0F6);
  EXPECT_EQ(std::make_tuple(f(kX, 14), f(kStep, 14), f(kTimer, 14), f(kFrame, 14)),
            std::make_tuple(0x98, 1, 5, kWalkFrames[1]));
}

}  // namespace
