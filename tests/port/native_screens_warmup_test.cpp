// The scene actors of game mode 4 (drawers, fades, the figure's states, facing and position step)
// and the warm-up run of game mode $18 (states, start markers, the rider's frame phases and the
// sound-port envelope) through the routine table with the stack check on: expected values worked
// by hand from the routines' descriptions and the hardware's sprite and colour formats.
#include <string>
#include <vector>

#include "native_riders_fixture.h"
#include "native_routine_decls.h"

namespace {

uint16_t w16(uint32_t a) { return (uint16_t)(ram(a) | ram(a + 1) << 8); }
void put16(uint32_t a, uint16_t v) { ram(a) = (uint8_t)v, ram(a + 1) = (uint8_t)(v >> 8); }

// The image's Stadium word, chosen per fixture.
template <uint16_t Stadium>
struct WarmupFixture : NativeRidersFixture {
  void more_tables() override {
    image.put16(0x81800C, Stadium);
    // The type-0 figure's states (the routine's table) and the frame lists of types 1-9.
    const uint16_t states[6] = {0x984C, 0x98A0, 0x98B6, 0x98FF, 0x9926, 0x9A26};
    for (int k = 0; k < 6; k++) image.put16(0x819840 + 2 * k, states[k]);
    image.put16(0x81ADB7 + 2 * 2, 0xE000);
    // Type 2: frames of 3 sprites (x, y, tile, flags); frame 1 is the second.
    image.put(0x81E000, {0, 0, 0x10, 0x00, 8, 0, 0x11, 0x00, 0, 8, 0x12, 0x00,  // frame 0
                         0xF8, 0x02, 0x40, 0x11, 0x08, 0xFC, 0x41, 0xC2, 0x04, 0x04, 0x42, 0x20});
    // The table fade's targets: blue, green, red by colour offset.
    for (int x = 0; x < 24; x += 2) {
      image.put16(0x819B15 + x, 0x2000);
      image.put16(0x819B2D + x, 0x0100);
      image.put16(0x819B45 + x, 0x0004);
    }
    // Mode $18: the routine's state table, the targets, the start minutes, the marker lines,
    // the rider's frames and the phase and port-step limits, the port steps (the routine's own).
    const uint16_t mstates[4] = {0xC2D9, 0xC331, 0xC393, 0xC3A5};
    for (int k = 0; k < 4; k++) image.put16(0x81C2C1 + 2 * k, mstates[k]);
    const uint16_t targets[8] = {0x0100, 0x0200, 0x0300, 0x0400, 0x1100, 0x1200, 0x1300, 0x1400};
    for (int k = 0; k < 8; k++) image.put16(0x81C2C9 + 2 * k, targets[k]);
    image.put(0x81C3A1, {0x10, 0x20, 0x30, 0x3A});
    image.put(0x81C461, {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50, 0x58});
    image.put(0x81C469, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13});
    const uint16_t phases[8] = {4, 8, 12, 16, 20, 24, 28, 200};
    for (int k = 0; k < 8; k++) image.put16(0x81C473 + 2 * k, phases[k]);
    // The port-step limits that give the envelope: 9 frames up by 4, 16 up by 8, 24 held, 6 down
    // by 8, 25 held, then down by 4.
    const uint16_t limits[5] = {10, 26, 50, 56, 81};
    for (int k = 0; k < 5; k++) image.put16(0x81C5FE + 2 * k, limits[k]);
    const uint16_t steps[6] = {0xC62B, 0xC636, 0xC641, 0xC643, 0xC641, 0xC64E};
    for (int k = 0; k < 6; k++) image.put16(0x81C61F + 2 * k, steps[k]);
    image.put(0x80CB58 + 0x10, {0x30, 0x31, 0x32});
  }
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x80AC04) = rider_recorder<0x80AC04, 3>;
    *native_routine_slot(0x80BCEF) = rider_recorder<0x80BCEF, 3>;
    *native_routine_slot(0x80BD09) = rider_recorder<0x80BD09, 3>;
    *native_routine_slot(0x80CA89) = rider_recorder<0x80CA89, 3>;
    *native_routine_slot(0x80CD0A) = rider_recorder<0x80CD0A, 3>;
    *native_routine_slot(0x81C5D7) = rider_recorder<0x81C5D7, 2>;
    *native_routine_slot(0x818A4D) = rider_recorder<0x818A4D, 3>;
    *native_routine_slot(0x80F755) = rider_recorder<0x80F755, 2>;
    *native_routine_slot(0x80B431) = rider_recorder<0x80B431, 3>;
    *native_routine_slot(0x808F10) = rider_recorder<0x808F10, 3>;
    *native_routine_slot(0x81C6B4) = rider_recorder<0x81C6B4, 2>;
  }
  // A routine of bank $81 through the table with DB = $81.
  void run81(uint32_t addr, uint8_t x = 0, uint8_t y = 0, int pull = 2, uint8_t a = 0) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x81;
    NativeRegs.X = x;
    NativeRegs.Y = y;
    NativeRegs.A = a;
    native_sep(0x30);
    ram(0x1FF1) = 0x34, ram(0x1FF2) = 0x12, ram(0x1FF3) = 0x81;
    ASSERT_EQ(native_dispatch(addr), 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
  }
  std::vector<uint32_t> called() const {
    std::vector<uint32_t> out;
    for (const RiderCall& c : g_rider_calls) out.push_back(c.addr);
    return out;
  }
};
using SceneActors = WarmupFixture<0>;
using Warmup = WarmupFixture<0>;
using WarmupStadium = WarmupFixture<0x0103>;

// ---- scene actors ----

TEST_F(SceneActors, FigureStateOneCountsDownThenMovesOn) {
  ram(0x03A3) = 4;
  put16(0x031F + 4, 2);
  put16(0x030F + 4, 1);
  run81(0x8198A0);
  EXPECT_EQ(w16(0x031F + 4), 1);
  EXPECT_EQ(w16(0x030F + 4), 1);
  run81(0x8198A0);
  EXPECT_EQ(w16(0x030F + 4), 2);
  EXPECT_EQ(w16(0x031F + 4), 0x00D0);
  EXPECT_EQ(NativeRegs.fm, 1);
  // Through the type-0 dispatcher and its state table $81:9840: state 1 counts down as above,
  // state 3 runs the table fade (its palette request).
  put16(0x030F + 4, 1);
  put16(0x031F + 4, 5);
  run81(0x819835);
  EXPECT_EQ(w16(0x031F + 4), 4);
  put16(0x030F + 4, 3);
  ram(0x88) = 9;
  ram(0x1915) = 0;
  run81(0x819835);
  EXPECT_EQ(ram(0x88), 8);
  EXPECT_EQ(ram(0x1915), 1);
}

// State 3: the range widens 6, 14, 22 every 192 frames, then state 4 once 22 has had its period.
TEST_F(SceneActors, FigureStateThreeWidensTheFadeRangeThenMovesOn) {
  ram(0x03A3) = 0;
  put16(0x030F, 3);
  ram(0x88) = 0xC0;
  ram(0xB9) = 6;
  std::vector<int> widened;
  int frames = 0;
  for (; frames < 1000 && ram(0x030F) == 3; frames++) {
    const uint8_t range = ram(0xB9);
    ram(0x63) = (uint8_t)frames;
    run81(0x8198FF);
    EXPECT_EQ(NativeRegs.X, 0);
    if (ram(0xB9) != range) widened.push_back(frames);
  }
  EXPECT_EQ(widened, (std::vector<int>{192, 384}));
  EXPECT_EQ(ram(0xB9), 22);
  EXPECT_EQ(ram(0x030F), 4);
  EXPECT_EQ(frames, 3 * 192 + 1);
}

// The sky fade: every eighth frame one unit per component toward $6D69 (blue $6C00, green $0160,
// red 9) on colours 28-31; the palette upload asked for on every call. From black blue needs 27
// steps, the longest: 216 frames.
TEST_F(SceneActors, SkyFadeReachesItsColourIn27Steps) {
  const uint16_t start[4] = {0x0000, 0x7FFF, 0x6D69, 0x1234};
  for (int k = 0; k < 4; k++) put16(0x1C38 + 2 * k, start[k]);
  put16(0x1C36, 0x1111);
  put16(0x1C40, 0x2222);
  for (int f = 0; f < 216; f++) {
    ram(0x63) = (uint8_t)f;
    run81(0x819A27, 0, 0, 3);
    if (f == 0) EXPECT_EQ(w16(0x1C38), 0x0421);  // one unit of each
    if (f == 1) EXPECT_EQ(w16(0x1C38), 0x0421);  // nothing on frames 1-7
    if (f == 207) EXPECT_EQ(w16(0x1C38), 0x6969);
  }
  EXPECT_EQ(ram(0x1915), 216);
  for (int k = 0; k < 4; k++) EXPECT_EQ(w16(0x1C38 + 2 * k), 0x6D69) << k;
  EXPECT_EQ(w16(0x1C36), 0x1111);
  EXPECT_EQ(w16(0x1C40), 0x2222);
}

// The table fade: colours 1-3 (range 6), then 1-3 and 5-7 (range 14); the first of every
// four-colour palette stays.
TEST_F(SceneActors, TableFadeStepsTheRangeButEachPalettesFirstColour) {
  for (int x = 0; x < 24; x += 2) put16(0x1C00 + x, 0x7FFF);
  ram(0xB9) = 6;
  ram(0x63) = 8;
  run81(0x819A9B, 0, 0, 3);
  // $7FFF toward blue $2000, green $0100, red 4: one step down each.
  for (int x = 2; x <= 6; x += 2) EXPECT_EQ(w16(0x1C00 + x), 0x7BDE) << x;
  for (int x : {0, 8, 10}) EXPECT_EQ(w16(0x1C00 + x), 0x7FFF) << x;
  ram(0x63) = 9;
  run81(0x819A9B, 0, 0, 3);
  EXPECT_EQ(w16(0x1C02), 0x7BDE);
  ram(0xB9) = 14;
  ram(0x63) = 16;
  run81(0x819A9B, 0, 0, 3);
  EXPECT_EQ(w16(0x1C02), 0x77BD);
  EXPECT_EQ(w16(0x1C0A), 0x7BDE);
  EXPECT_EQ(w16(0x1C0E), 0x7BDE);
  EXPECT_EQ(w16(0x1C08), 0x7FFF);
  EXPECT_EQ(w16(0x1C10), 0x7FFF);
  EXPECT_EQ(ram(0x1915), 3);
}

// The type-0 drawer at the game's own positions: OAM entries 124-127, tiles $DD $DE $ED $EE,
// attribute $2C, and the size bytes (bit 1 large, bit 0 the X coordinate's bit 8).
TEST_F(SceneActors, FigureDrawerAtTheScreenEdges) {
  struct Case {
    uint16_t x;
    uint8_t x0, x1;
    bool hidden[4];
    uint8_t size[4];
  };
  const uint8_t kOld = 0x55;
  for (const Case& c : {Case{0x0050, 0x46, 0x4E, {0, 0, 0, 0}, {2, 2, 2, 2}},
                        Case{0x0005, 0xFB, 0x03, {0, 0, 0, 0}, {3, 3, 3, 3}},
                        Case{0xFFF8, 0xEE, 0xF6, {1, 0, 1, 0}, {kOld, 3, kOld, 3}},
                        Case{0x00FA, 0xF0, 0xF8, {0, 1, 0, 1}, {2, kOld, 2, kOld}},
                        Case{0xFFF0, 0xE6, 0xEE, {1, 1, 1, 1}, {kOld, kOld, kOld, kOld}},
                        Case{0x0120, 0x16, 0x1E, {1, 1, 1, 1}, {kOld, kOld, kOld, kOld}}}) {
    SCOPED_TRACE(c.x);
    for (int k = 0; k < 4; k++) ram(0x189C + k) = kOld;
    ram(0x03A3) = 2;
    put16(0x027F + 2, c.x);
    put16(0x028F + 2, 0x0080);
    run81(0x819DE4);
    const uint8_t tiles[4] = {0xDD, 0xDE, 0xED, 0xEE};
    for (int k = 0; k < 4; k++) {
      const uint32_t e = 0x17F0 + 4 * k;
      EXPECT_EQ(ram(e), (k & 1) ? c.x1 : c.x0) << k;
      EXPECT_EQ(ram(e + 1), c.hidden[k] ? 0xF0 : (k >> 1) ? 0x8E : 0x86) << k;
      EXPECT_EQ(ram(e + 2), tiles[k]);
      EXPECT_EQ(ram(e + 3), 0x2C);
      EXPECT_EQ(ram(0x189C + k), c.size[k]) << k;
    }
  }
}

// The frame-list drawer: slot 3's frame 1 of type 2 into entries 48, 47, 46 (last sprite
// highest); the hidden sprite keeps its entry; in slot 0 only entry 0 is written and nothing
// below the sprite table.
TEST_F(SceneActors, FrameListDrawerFillsTheSlotsEntriesDownwards) {
  for (int k = 0x15F0; k < 0x1900; k++) ram(k) = 0x77;
  for (uint8_t slot : {3, 0}) {
    const uint8_t x = (uint8_t)(2 * slot);
    ram(0x03A3) = x;
    ram(0x02FF + x) = 2;
    ram(0x034F + x) = 1;
    put16(0x038F + x, 0x0301);  // 3 sprites a frame, attribute bit 0
    put16(0x027F + x, 0x0040);
    put16(0x028F + x, 0x0060);
    run81(0x819E9F);
    const uint32_t e = 0x1600 + 64 * slot;
    if (slot == 3) {
      // Sprite 2 (hidden): entry 48 unchanged.
      EXPECT_EQ(ram(e), 0x77);
      EXPECT_EQ(ram(e + 1), 0x77);
      // Sprite 1: ($48, $5C), tile $41, flags $C2 -> attribute $C3, small.
      EXPECT_EQ(ram(e - 4), 0x48);
      EXPECT_EQ(ram(e - 3), 0x5C);
      EXPECT_EQ(ram(e - 2), 0x41);
      EXPECT_EQ(ram(e - 1), 0xC3);
      EXPECT_EQ(ram(0x1820 + 47), 0);
      // Sprite 0: ($38, $62), tile $40, flags $11 -> attribute $01, large.
      EXPECT_EQ(ram(e - 8), 0x38);
      EXPECT_EQ(ram(e - 7), 0x62);
      EXPECT_EQ(ram(e - 6), 0x40);
      EXPECT_EQ(ram(e - 5), 0x01);
      EXPECT_EQ(ram(0x1820 + 46), 2);
      EXPECT_EQ(ram(0x1820 + 48), 0x77);
      EXPECT_EQ(ram(e - 9), 0x77);
    } else {
      EXPECT_EQ(ram(0x1600), 0x77);  // the frame's last sprite is the hidden one
      for (int k = 0x15F0; k < 0x1600; k++) EXPECT_EQ(ram(k), 0x77) << std::hex << k;
      for (int k = 0x1810; k < 0x1820; k++) EXPECT_EQ(ram(k), 0x77) << std::hex << k;
    }
    EXPECT_EQ(NativeRegs.fx, 1);
    EXPECT_EQ(NativeRegs.fm, 1);
  }
  // A frame whose last sprite shows, in slot 0: entry 0 drawn, the two before it left out.
  ram(0x03A3) = 0;
  ram(0x034F) = 0;
  run81(0x819E9F);
  EXPECT_EQ(ram(0x1600), 0x40);  // frame 0's last sprite: x 0 + $40, y 8 + $60, tile $12
  EXPECT_EQ(ram(0x1601), 0x68);
  EXPECT_EQ(ram(0x1602), 0x12);
  EXPECT_EQ(ram(0x1603), 0x01);
  EXPECT_EQ(ram(0x1820), 0);
  for (int k = 0x15F0; k < 0x1600; k++) EXPECT_EQ(ram(k), 0x77) << std::hex << k;
}

TEST_F(SceneActors, FacingFollowsTheLargerSpeed) {
  struct Case {
    uint8_t vx, vy, facing;
  };
  for (const Case& c : {Case{0x00, 0x00, 9}, Case{0xF0, 0x10, 9}, Case{0x20, 0x10, 3}, Case{0xE0, 0x10, 2},
                        Case{0x10, 0x20, 1}, Case{0x10, 0xE0, 0}, Case{0x80, 0x7F, 2}}) {
    ram(0x02DF + 4) = 9;
    ram(0x029F + 4) = c.vx;
    ram(0x02AF + 4) = c.vy;
    run81(0x819FCE, 4, 0x5A, 3);
    EXPECT_EQ(ram(0x02DF + 4), c.facing) << (int)c.vx << " " << (int)c.vy;
    EXPECT_EQ(NativeRegs.Y, 0x5A);
  }
}

TEST_F(SceneActors, PositionStepOfSpeed18MovesOneAndTwoPixels) {
  ram(0x029F + 2) = 0x18;
  std::vector<uint16_t> at;
  for (int f = 0; f < 6; f++) {
    run81(0x819FF7, 2, 0, 3);
    at.push_back(w16(0x027F + 2));
  }
  EXPECT_EQ(at, (std::vector<uint16_t>{1, 3, 4, 6, 7, 9}));
}

// ---- warm-up run ----

// State 0 waits for the start; once given the target comes from the course's row of the table
// (the second half of it with the Stadium word set) and the rider leaves at 5 pixels a frame.
TEST_F(Warmup, StateZeroTakesTheTargetOnceTheStartIsGiven) {
  ram(0x7C) = 2;
  ram(0x3C) = 0x50;
  run81(0x81C2D9);
  EXPECT_EQ(ram(0x197F), 0);
  EXPECT_EQ(called(), (std::vector<uint32_t>{0x80CA89, 0x81C5D7}));
  ram(0x93) = 1;  // the word at $92
  run81(0x81C2D9);
  EXPECT_EQ(ram(0x197F), 1);
  EXPECT_EQ(w16(0x1985), 0x0300);
  EXPECT_EQ(ram(0x01BE), 0);
  EXPECT_EQ(ram(0x01C6), 5);
}
TEST_F(WarmupStadium, StateZeroTakesTheStadiumsTarget) {
  ram(0x7C) = 2;
  ram(0x92) = 1;
  run81(0x81C2D9);
  EXPECT_EQ(w16(0x1985), 0x1300);
}

// State 1: rides while the camera is short of the target; then waits until 1,620 frames; then the
// text, the slow speed, sound $45 and the envelope's start.
TEST_F(Warmup, StateOneRidesThenWaitsThenPullsAway) {
  ram(0x197F) = 1;
  put16(0x1985, 0x0300);
  put16(0x9C, 0x02FF);
  ram(0x92) = 1;
  run81(0x81C331);
  EXPECT_EQ(called(), (std::vector<uint32_t>{0x818A4D, 0x80BCEF, 0x80BD09, 0x80F755, 0x80CA89, 0x81C5D7}));
  g_rider_calls.clear();
  put16(0x9C, 0x0300);
  put16(0x88, 0x0653);
  run81(0x81C331);
  EXPECT_EQ(called(), (std::vector<uint32_t>{0x80CA89, 0x81C5D7}));
  EXPECT_EQ(ram(0x197F), 1);
  EXPECT_EQ(ram(0x0196), 0x38);
  g_rider_calls.clear();
  put16(0x88, 0x0654);
  put16(0x1981, 0x1234);
  put16(0x1988, 0x5678);
  ram(0x0056) = 0;
  run81(0x81C331);
  EXPECT_EQ(ram(0x197F), 2);
  EXPECT_EQ(w16(0x1981), 0);
  EXPECT_EQ(w16(0x1988), 0);
  EXPECT_EQ(ram(0x198A), 0x30);
  EXPECT_EQ(ram(0x0056), 3);
  EXPECT_EQ(ram(0x01BE), 0x80);
  EXPECT_EQ(ram(0x01C6), 0);
  EXPECT_EQ(ram(0x71), 0x45);
  ASSERT_EQ(calls_to(0x80B431).size(), 1u);
  EXPECT_EQ(w16(0x00), 0x194D);
  EXPECT_EQ(w16(0x02), 0xC315);
  EXPECT_EQ(ram(0x04), 0x81);
  EXPECT_EQ(w16(0x10), 0x0207);
  // The rider step of state 2 in the same call, pinned while its wait runs: pose 2 | $10.
  EXPECT_EQ(ram(0x0196), 0x38);
  EXPECT_EQ(ram(0xA8), 0x12);
  EXPECT_EQ(ram(0x1961), 0x32);
}

// The envelope from $30: +4 for 9 frames ($54), +8 for 16 ($D4), held 24, -8 for 6 ($A4), held
// 25, then -4 a frame for 41 frames to 0; the next frame state 2 gives way to state 3 without the
// rider step.
TEST_F(Warmup, PortTwoEnvelopeRisesHoldsAndFalls) {
  ram(0x197F) = 2;
  ram(0x198A) = 0x30;
  ram(0x019E) = 1;
  std::vector<uint8_t> level;
  for (int f = 0; f < 9 + 16 + 24 + 6 + 25 + 41; f++) {
    ram(0x63) = (uint8_t)f;
    run81(0x81C393);
    level.push_back(ram(0x198A));
  }
  EXPECT_EQ(level[8], 0x54);
  EXPECT_EQ(level[9 + 15], 0xD4);
  EXPECT_EQ(level[9 + 16 + 23], 0xD4);
  EXPECT_EQ(level[9 + 16 + 24 + 5], 0xA4);
  EXPECT_EQ(level[9 + 16 + 24 + 6 + 24], 0xA4);
  EXPECT_EQ(level[9 + 16 + 24 + 6 + 25 + 39], 4);
  EXPECT_EQ(level.back(), 0);
  for (size_t k = 1; k < level.size(); k++) {
    const int d = level[k] - level[k - 1];
    EXPECT_TRUE(d == 4 || d == 8 || d == 0 || d == -8 || d == -4) << k;
  }
  EXPECT_EQ(ram(0x197F), 2);
  g_rider_calls.clear();
  run81(0x81C393);
  EXPECT_EQ(ram(0x197F), 3);
  EXPECT_TRUE(called().empty());
}

// The frame phases: frame_counter AND 1 in phase 0, the table's frames in phases 1-7, the slow
// speed in every phase and 5 pixels a frame after the last; the trail sprites flicker in a cycle
// of three while the rider is on the screen.
TEST_F(Warmup, FramePhasesAndTheTrailFlicker) {
  ram(0x197F) = 2;
  ram(0x198A) = 0x30;
  ram(0x019E) = 1;
  ram(0x0196) = 0x60;
  ram(0x63) = 3;
  for (int k = 0x16C0; k < 0x16C8; k++) ram(k) = 0x99;
  run81(0x81C483);
  EXPECT_EQ(w16(0x1981), 1);
  EXPECT_EQ(ram(0x1961), 1);
  EXPECT_EQ(ram(0x01BE), 0x80);
  EXPECT_EQ(ram(0x01DE), 1);
  EXPECT_EQ(ram(0x017E), 0x80);
  ASSERT_EQ(calls_to(0x80CD0A).size(), 1u);
  EXPECT_EQ(calls_to(0x80CD0A)[0].a, 0x60);
  EXPECT_EQ(ram(0x1987), 1);
  EXPECT_EQ(ram(0x16C2), 0xF0);
  EXPECT_EQ(ram(0x16C6), 0xE0);
  EXPECT_EQ(ram(0x16C3), 0x2F);
  run81(0x81C483);
  EXPECT_EQ(ram(0x1987), 2);
  EXPECT_EQ(ram(0x16C1), 0xF0);
  EXPECT_EQ(ram(0x16C5), 0xF0);
  run81(0x81C483);
  EXPECT_EQ(ram(0x1987), 0);
  put16(0x1981, 4);  // phase 1 from frame 5
  run81(0x81C483);
  EXPECT_EQ(ram(0x1961), 0x0D);  // $81:C46B + 1
  put16(0x1981, 27);
  run81(0x81C483);
  EXPECT_EQ(ram(0x1961), 0x13);  // phase 7: $81:C46B + 7
  // Off the screen: no trail.
  g_rider_calls.clear();
  ram(0x019E) = 2;
  run81(0x81C483);
  EXPECT_TRUE(calls_to(0x80CD0A).empty());
  put16(0x1981, 199);
  run81(0x81C483);
  EXPECT_EQ(ram(0x01BE), 0);
  EXPECT_EQ(ram(0x01C6), 5);
  // Outside state 2 the rider is pinned with the state's frame.
  ram(0x197F) = 3;
  ram(0x0196) = 0x99;
  run81(0x81C483);
  EXPECT_EQ(ram(0x0196), 0x38);
  EXPECT_EQ(ram(0x01B6), 0xB8);
  EXPECT_EQ(ram(0x1961), 0x0D);  // $81:C469 + 3
}

TEST_F(Warmup, RiderMovesByItsSpeedWithThePageCarry) {
  ram(0x0186) = 0x20;
  ram(0x0196) = 0xF0;
  ram(0x019E) = 1;
  ram(0x090C) = 0x10;
  run81(0x81C5B5);
  EXPECT_EQ(ram(0x0196), 0x10);
  EXPECT_EQ(ram(0x019E), 2);
  EXPECT_EQ(ram(0x090C), 0xF0);
  run81(0x81C5B5);
  EXPECT_EQ(ram(0x0196), 0x30);
  EXPECT_EQ(ram(0x019E), 2);
}

// State 3: the race at the course's start minute or past it (unsigned), not before.
TEST_F(Warmup, StateThreeStartsTheRaceAtTheStartMinute) {
  ram(0x7C) = 1;
  for (uint8_t minute : {0x1F, 0x20, 0x21, 0xFF}) {
    ram(0x76) = 0x18;
    g_rider_calls.clear();
    ram(0x1FFFF) = minute;
    run81(0x81C3A5);
    const bool go = minute >= 0x20;
    EXPECT_EQ(ram(0x76), go ? 3 : 0x18) << (int)minute;
    EXPECT_EQ(calls_to(0x808F10).size(), go ? 1u : 0u);
    if (go) EXPECT_EQ(calls_to(0x808F10)[0].ret, 0xC3B8);
  }
}

// The start markers: the countdown's last frame gives the start once; markers scroll off at $F0;
// the tile follows the countdown; the paused countdown stays at $B5.
TEST_F(Warmup, StartMarkersAndTheCountdown) {
  for (int m = 0; m < 8; m++) ram(0x0936 + m) = (uint8_t)(0x50 + 0x10 * m);
  for (int k = 0x17A0; k < 0x17E0; k++) ram(k) = 0x99;
  for (int k = 0x1888; k < 0x1898; k++) ram(k) = 0x99;
  ram(0x9A) = 0x58;  // marker 0 at $F8: gone
  ram(0x3C) = 0x10;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0x025E), 1);
  EXPECT_EQ(ram(0x17A0), 0x99);
  // Marker 1 at $50 + $10 - $58 = $08, line $28.
  EXPECT_EQ(ram(0x17A8), 0x08);
  EXPECT_EQ(ram(0x17A9), 0x28);
  EXPECT_EQ(ram(0x17AA), 0xE1);
  EXPECT_EQ(ram(0x17AB), 0x3F);
  EXPECT_EQ(ram(0x17AC), 0x08);
  EXPECT_EQ(ram(0x17AD), 0x30);
  EXPECT_EQ(ram(0x17AE), 0xF1);
  EXPECT_EQ(ram(0x1888 + 2), 0);
  EXPECT_EQ(ram(0x1888 + 3), 0x99);
  ram(0x3C) = 0x0F;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0x17AA), 0xE2);
  ram(0x3C) = 0x07;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0x17AA), 0xE3);
  // The last frame of the countdown: the start given once.
  ram(0x3C) = 1;
  ram(0xC3) = 3;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0xC3), 4);
  EXPECT_EQ(ram(0x8A), 0x40);
  EXPECT_EQ(ram(0x92), 1);
  EXPECT_EQ(ram(0x3C), 2);
  EXPECT_EQ(ram(0x17AA), 0xE3);
  ram(0x3C) = 1;
  ram(0x8A) = 0x20;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0xC3), 4);
  EXPECT_EQ(ram(0x8A), 0x20);
  // After the start nothing is drawn.
  ram(0x3C) = 0x30;
  ram(0x17AA) = 0x99;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0x17AA), 0x99);
  // Paused before the start: the countdown stays at $B5.
  ram(0x92) = 0;
  ram(0x54) = 5;
  ram(0x3C) = 0x40;
  run81(0x81C3BA);
  EXPECT_EQ(ram(0x3C), 0xB5);
}

TEST_F(Warmup, LastPortStepFallsByFourToZero) {
  for (auto [from, to] : std::vector<std::pair<uint8_t, uint8_t>>{{8, 4}, {4, 0}, {0, 0}}) {
    ram(0x198A) = from;
    run81(0x81C64E);
    EXPECT_EQ(ram(0x198A), to);
  }
}

// Start with the flow byte clear runs the state as usual (the image's flow byte is 0 here).
TEST_F(Warmup, FrameRoutineIgnoresStartWithoutTheFlowByte) {
  ram(0x197F) = 3;
  ram(0x21) = 0x10;
  ram(0x1FFFF) = 0;
  run81(0x81C29A, 0, 0, 3);
  EXPECT_EQ(called(), (std::vector<uint32_t>{0x81C6B4}));
  EXPECT_EQ(w16(0x88), 1);
  EXPECT_EQ(NativeRegs.DB, 0x81);
}

}  // namespace
