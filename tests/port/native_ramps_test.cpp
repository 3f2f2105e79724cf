// Course cells, ramp commands and the ramp profile interpreter through the routine table, and a
// rider crossing a two-profile ramp frame by frame, each frame worked by hand.
#include <utility>

#include "native_riders_fixture.h"

namespace {

constexpr uint16_t kLayer1 = 0x09D3, kLayer2 = 0x0B53;
uint16_t cell1(int row, int col) { return (uint16_t)(kLayer1 + 64 * row + col); }
uint16_t cell2(int row, int col) { return (uint16_t)(kLayer2 + 64 * row + col); }

struct NativeRampsTest : NativeRidersFixture {
  // Profile n's pairs at $80:E000 + 32 n.
  void profile(uint8_t n, const std::vector<uint8_t>& pairs) {
    const uint16_t at = (uint16_t)(0xE000 + 32 * n);
    image.put(0x800000 | at, pairs);
    image.put8(0x80F536 + n, (uint8_t)at);
    image.put8(0x80F54F + n, (uint8_t)(at >> 8));
  }
};

TEST_F(NativeRampsTest, CellLookupsAndTheWrappingLookAhead) {
  start();
  for (int row = 0; row < 6; row++)
    for (int col = 0; col < 64; col++) ram(cell2(row, col)) = 0x20;
  ram(0x0266 + 3) = 62;
  ram(0x08A4 + 3) = 2;
  ram(cell1(2, 62)) = 0x11;
  ram(cell1(2, 63)) = 0x12;
  ram(cell1(2, 0)) = 0x13;
  ram(cell1(2, 1)) = 0x14;
  ram(cell2(2, 62)) = 0x1F;
  run(0x80B194, 0);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  EXPECT_EQ(ram(0x021E + 3), 0x1F);
  EXPECT_EQ(ram(0x0216 + 3), 0x11);
  for (int k = 0; k < 4; k++) EXPECT_EQ(ram(0x0884 + 12 + k), 0x11 + k) << k;
  EXPECT_EQ(ram(0x021E + 4), 0x20);  // rider 4 on row 0, column 0
  // Row Y of rider 3's column: A the layer-2 cell, Y the column, DP $07 the row, DP $10 layer 1.
  ram(cell1(4, 62)) = 0x3C;
  ram(cell2(4, 62)) = 0x07;
  run(0x80F8D6, 3, 4);
  EXPECT_EQ((uint8_t)NativeRegs.A, 0x07);
  EXPECT_EQ(NativeRegs.Y, 62);
  EXPECT_EQ(ram(0x07), 4);
  EXPECT_EQ(ram(0x10), 0x3C);
  EXPECT_EQ(calls_to(0x80F901).back().ret, 0xF8DD);
  // The lane test: carry clear only for the code $1F.
  run(0x80B04E, 3, 2);
  EXPECT_EQ(NativeRegs.fc, 0);
  EXPECT_EQ(calls_to(0x80F901).back().y, 2);
  run(0x80B04E, 3, 4);
  EXPECT_EQ(NativeRegs.fc, 1);
}

TEST_F(NativeRampsTest, SlopeCommandsSetHeightAndLandingType) {
  start();
  auto rider2 = [&](uint8_t progress, uint8_t start, uint8_t state, uint8_t base) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x024E + 2) = progress;
    ram(0x023E + 2) = start;
    ram(0x020E + 2) = state;
    ram(0x026E + 2) = base;
    ram(0x01A6 + 2) = 7;
    ram(0x01FE + 2) = 0x77;
  };
  // Command 10 in command state 1: nothing at all.
  rider2(9, 4, 1, 0x20);
  run(0x80F9D0, 2);
  EXPECT_EQ(ram(0x01A6 + 2), 7);
  EXPECT_EQ(ram(0x01FE + 2), 0x77);
  // Command 9, S = 5, with the rising-slope flag: 2 S + $10.
  rider2(9, 4, 0, 0);
  ram(0x0206 + 2) = 1;
  run(0x80F9A5, 2);
  EXPECT_EQ(ram(0x01FE + 2), 0x1A);
  EXPECT_EQ(ram(0x026E + 2), 0x1A);
  EXPECT_EQ(ram(0x0246 + 2), 0x40);
  EXPECT_EQ(ram(0x01A6 + 2), 4);
  EXPECT_EQ(ram(0x0981 + 2), 4);
  EXPECT_EQ(NativeRegs.X, 2);
  rider2(9, 4, 0, 0);
  run(0x80F9A5, 2);
  EXPECT_EQ(ram(0x01FE + 2), 0x0A);
  // Command 3, S = 3 under a segment start height of $10.
  rider2(7, 4, 0, 0x10);
  run(0x80F969, 2);
  EXPECT_EQ(ram(0x01FE + 2), 0x0D);
  EXPECT_EQ(ram(0x01A6 + 2), 1);
  // Command 10 in state 4: 2 S below the start height, then the take-off and state 2.
  rider2(6, 4, 4, 0x20);
  run(0x80F9D0, 2);
  EXPECT_EQ(ram(0x01FE + 2), 0x1C);
  EXPECT_EQ(ram(0x01A6 + 2), 3);
  EXPECT_EQ(ram(0x020E + 2), 2);
  EXPECT_EQ(ram(0x08AC + 2), 2);
  EXPECT_EQ(calls_to(0x80C0E3).size(), 1u);
  // The segment step: carry set when the progress is at the segment start.
  rider2(4, 4, 0, 0);
  run(0x80F9C2, 2);
  EXPECT_EQ((uint8_t)NativeRegs.A, 0);
  EXPECT_EQ(NativeRegs.fc, 1);
  rider2(3, 4, 0, 0);
  run(0x80F9C2, 2);
  EXPECT_EQ((uint8_t)NativeRegs.A, 0xFF);
  EXPECT_EQ(NativeRegs.fc, 0);
}

TEST_F(NativeRampsTest, AStartingProfileRunsEveryPairAlreadyDue) {
  profile(1, {0x00, 0x83, 0x02, 0x84, 0x03, 0x85, 0x05, 0x86, 0xFF});
  start();
  // Start value 4: progress 3, the pairs at marks 0, 2 and 3 run now.
  ram(0x021E + 5) = 0x00;
  ram(0x018E + 5) = 4;
  ram(0x0186 + 5) = 2;
  run(0x80F78E, 5);
  EXPECT_EQ(ram(0x0176 + 5), 1);
  EXPECT_EQ(ram(0x024E + 5), 3);
  EXPECT_EQ(ram(0x01E6 + 5), 5);
  EXPECT_EQ(ram(0x01A6 + 5), 2);  // pitch 5's landing type
  EXPECT_EQ(ram(0x0256 + 5), 6);
  EXPECT_EQ(ram(0x0F), 5);
  // The next frame's 2 pixels reach mark 5; the end mark follows.
  run(0x80F78E, 5);
  EXPECT_EQ(ram(0x01E6 + 5), 6);
  EXPECT_EQ(ram(0x0176 + 5), 0);
  EXPECT_EQ(ram(0x01A6 + 5), 0);
  // Start value 0: progress $FF, every pair runs and the profile ends in its first frame.
  memset(g_ram, 0, 0x2000);
  ram(0x01FE + 5) = 9;
  ram(0x08BC + 5) = 2;
  run(0x80F78E, 5);
  EXPECT_EQ(ram(0x024E + 5), 0xFF);
  EXPECT_EQ(ram(0x01E6 + 5), 6);
  EXPECT_EQ(ram(0x0176 + 5), 0);
  EXPECT_EQ(ram(0x01FE + 5), 0);
  EXPECT_EQ(ram(0x08BC + 5), 0);
  // A race with rivals: a rider outside the active stretch is reset instead.
  memset(g_ram, 0, 0x2000);
  ram(0x7D) = 1;
  ram(0x0196 + 5) = 0x50;
  ram(0x08A4 + 5) = 3;
  for (uint16_t a : {0x0226, 0x01A6, 0x0981, 0x01FE, 0x01D6, 0x199E, 0x01AE}) ram(a + 5) = 0x44;
  ram(0x018E + 5) = 4;
  run(0x80F78E, 5);
  for (uint16_t a : {0x0226, 0x01A6, 0x0981, 0x0176, 0x01FE, 0x01D6, 0x199E, 0x01AE}) EXPECT_EQ(ram(a + 5), 0) << a;
  EXPECT_EQ(ram(0x01F6 + 5), 0x1A);
  EXPECT_EQ(ram(0x01E6 + 5), 0);
  // Inside it ($00B0-$026F) the profile starts.
  ram(0x0196 + 5) = 0x6F;
  ram(0x019E + 5) = 0x02;
  run(0x80F78E, 5);
  EXPECT_EQ(ram(0x01E6 + 5), 5);
}

TEST_F(NativeRampsTest, PitchPairsAndTheKindCheckFallback) {
  profile(3, {0x00, 0x89, 0x20, 0x40, 0xFF});
  profile(4, {0x00, 0x89, 0x20, 0x40, 0xFF});
  profile(0x0D, {0x00, 0x88, 0x20, 0x40, 0xFF});
  start();
  struct Case {
    const char* what;
    uint8_t code, air, fallen, state;
    uint8_t want_pitch, want_type;
  };
  const Case cases[] = {{"plain", 3, 0, 0, 0, 9, 6},  {"in the air", 3, 2, 0, 0, 6, 7},
                        {"fallen", 3, 0, 0xFF, 0, 6, 7}, {"state 1", 3, 0, 0, 1, 6, 7},
                        {"profile 3", 2, 0, 0, 0, 9, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    ram(0x021E + 1) = c.code;
    ram(0x018E + 1) = 1;
    ram(0x01EE + 1) = c.air;
    ram(0x01CE + 1) = c.fallen;
    ram(0x020E + 1) = c.state;
    ram(0x01E6 + 1) = 6;
    ram(0x01A6 + 1) = 7;
    run(0x80F78E, 1);
    EXPECT_EQ(ram(0x01E6 + 1), c.want_pitch);
    EXPECT_EQ(ram(0x01A6 + 1), c.want_type);
  }
  // Code $1A with command state 3 below lane 3: profile $0D under the code $0C.
  memset(g_ram, 0, 0x2000);
  ram(0x021E + 1) = 0x1A;
  ram(0x020E + 1) = 3;
  ram(0x08A4 + 1) = 2;
  ram(0x018E + 1) = 1;
  run(0x80F78E, 1);
  EXPECT_EQ(ram(0x021E + 1), 0x0C);
  EXPECT_EQ(ram(0x0176 + 1), 0x0D);
  EXPECT_EQ(ram(0x01E6 + 1), 8);
  ASSERT_EQ(calls_to(0x81C7C3).size(), 1u);
  EXPECT_EQ(calls_to(0x81C7C3)[0].x, 1);
  // Lane 3: nothing starts; for the player the no-profile flag is cleared.
  memset(g_ram, 0, 0x2000);
  ram(0x021E) = 0x1A;
  ram(0x020E) = 3;
  ram(0x08A4) = 3;
  ram(0x1979) = 5;
  run(0x80F78E, 0);
  EXPECT_EQ(ram(0x0176), 0);
  EXPECT_EQ(ram(0x1979), 0);
  // The kind check clears state 3 over a $3B-$3D cell before the test.
  memset(g_ram, 0, 0x2000);
  ram(0x021E + 1) = 0x1F;
  ram(0x0216 + 1) = 0x3C;
  ram(0x020E + 1) = 3;
  ram(0x08A4 + 1) = 1;
  run(0x80F78E, 1);
  EXPECT_EQ(ram(0x0176 + 1), 0);
  EXPECT_EQ(ram(0x020E + 1), 0);
  // The end with command state 2 and no rising-slope flag: height cleared, state 3, flag cleared.
  memset(g_ram, 0, 0x2000);
  ram(0x0176 + 1) = 4;
  ram(0x0256 + 1) = 4;
  ram(0x020E + 1) = 2;
  ram(0x01FE + 1) = 0x30;
  ram(0x08BC + 1) = 2;
  run(0x80F78E, 1);
  EXPECT_EQ(ram(0x01FE + 1), 0);
  EXPECT_EQ(ram(0x020E + 1), 3);
  EXPECT_EQ(ram(0x08BC + 1), 0);
  // With the flag set the height stays.
  memset(g_ram, 0, 0x2000);
  ram(0x0176 + 1) = 4;
  ram(0x0256 + 1) = 4;
  ram(0x0206 + 1) = 1;
  ram(0x020E + 1) = 2;
  ram(0x01FE + 1) = 0x30;
  run(0x80F78E, 1);
  EXPECT_EQ(ram(0x01FE + 1), 0x30);
  EXPECT_EQ(ram(0x020E + 1), 2);
}

template <size_t... I>
void record_every_handler(std::index_sequence<I...>) {
  ((*native_routine_slot(0x800000 | kCommandHandlers[I]) = rider_recorder<0x800000 | kCommandHandlers[I], 2>), ...);
}

TEST_F(NativeRampsTest, CommandDispatchReachesEachHandlerAndNotesBadNumbers) {
  // A profile of due pitch pairs without an end mark.
  std::vector<uint8_t> endless;
  for (int k = 0; k < 128; k++) endless.insert(endless.end(), {0x00, 0x86});
  profile(0x10, endless);
  start();
  record_every_handler(std::make_index_sequence<27>());
  for (uint8_t c = 0; c < 27; c++) {
    g_rider_calls.clear();
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.X = 3;
    NativeRegs.A = c;
    NativeRegs.S = 0x1FF0;
    ram(0x1FF1) = 0x34;
    ram(0x1FF2) = 0x12;
    ASSERT_EQ(native_dispatch(0x80F850), 1);
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
    ASSERT_EQ(g_rider_calls.size(), 1u) << (int)c;
    EXPECT_EQ(g_rider_calls[0].addr, 0x800000u | kCommandHandlers[c]) << (int)c;
    EXPECT_EQ(g_rider_calls[0].x, 3);
    EXPECT_EQ(g_rider_calls[0].ret, 0x1234);
    EXPECT_EQ(NativeRegs.X, 3);
  }
  // Number 27 reads the word after the table, which names no routine.
  native_routine_slots_reset();
  testing::internal::CaptureStderr();
  EngineMode = 1;
  NativeRegs.S = 0x1FF0;
  NativeRegs.X = 3;
  NativeRegs.A = 27;
  native_dispatch(0x80F850);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(NativeRegs.S, 0x1FF2);
  EXPECT_EQ(native_unresolved_target, 0x80FFFBu);
  EXPECT_NE(text.find("ramp command 27 of rider 3 names $80FFFB"), std::string::npos) << text;
  // The endless profile ends after 128 pairs in one call, with one line.
  memset(g_ram, 0, 0x2000);
  ram(0x021E + 2) = 0x0F;
  testing::internal::CaptureStderr();
  run(0x80F78E, 2);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(line, "[native] ramp profile 16 of rider 2 has no end mark within 128 pairs; ended\n");
  EXPECT_EQ(ram(0x0176 + 2), 0);
  EXPECT_EQ(ram(0x01E6 + 2), 6);
}

TEST_F(NativeRampsTest, SegmentPassAndTheShortCommands) {
  start();
  *native_routine_slot(0x80F9A5) = rider_recorder<0x80F9A5, 2>;
  ram(0x0226 + 5) = 9;
  ram(0x0226 + 2) = 9;
  run(0x80FBF5, 0);
  EXPECT_EQ(NativeRegs.X, 0xFF);
  ASSERT_EQ(g_rider_calls.size(), 2u);
  EXPECT_EQ(g_rider_calls[0].x, 5);
  EXPECT_EQ(g_rider_calls[1].x, 2);
  EXPECT_EQ(g_rider_calls[1].a, 0xF9);  // the dispatcher leaves the handler's high byte
  // Command 1 and command 15.
  run(0x80FB53, 4);
  EXPECT_EQ(ram(0x0206 + 4), 1);
  for (auto [depth, state] : {std::pair<uint8_t, uint8_t>{0x1F, 2}, {0x20, 1}}) {
    ram(0x01F6 + 4) = depth;
    run(0x80F9FE, 4);
    EXPECT_EQ(ram(0x020E + 4), state);
  }
  // The shared height store keeps A.
  NativeRegs.A = 0x2B;
  memset(g_ram + 0x01FE, 0, 8);
  run(0x80F94B, 4);
  // Command 6: the slow flag, then one of three take-offs.
  struct Case {
    const char* what;
    uint8_t x, air;
    uint16_t speed;
    uint8_t limit, flag0206, profile0;
    uint32_t callee;
    uint8_t slow;
  };
  const Case cases[] = {{"in the air", 2, 2, 0x0150, 0x60, 0, 0, 0, 0},
                        {"slow", 2, 0, 0x0050, 0x60, 0, 0, 0, 0},
                        {"level take-off, slow", 2, 0, 0x0150, 0x60, 0, 0, 0x80C131, 1},
                        {"level take-off", 2, 0, 0x0170, 0x60, 0, 0, 0x80C131, 0},
                        {"flag 2: speed take-off", 2, 0, 0x0250, 0x60, 2, 0, 0x80C0E3, 0},
                        {"player on profile $18", 2, 0, 0x0250, 0x60, 0, 0x18, 0x80FB60, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x01EE + c.x) = c.air;
    speed(c.x, c.speed);
    ram(0x0246 + c.x) = c.limit;
    ram(0x0206 + c.x) = c.flag0206;
    ram(0x0176) = c.profile0;
    ram(0x09C4) = ram(0x09C7) = 0x11;
    ram(0x08F4 + c.x) = 0x55;
    run(0x80FC03, c.x);
    if (!c.callee) {
      EXPECT_TRUE(g_rider_calls.empty());
      continue;
    }
    EXPECT_EQ(ram(0x08F4 + c.x), c.slow);
    ASSERT_FALSE(g_rider_calls.empty());
    EXPECT_EQ(g_rider_calls[0].addr, c.callee);
    EXPECT_EQ(ram(0x09C4), c.flag0206 == 2 ? 0 : 0x11);
    if (c.callee == 0x80C131) EXPECT_EQ(ram(0x08EC + c.x), 0);
    else EXPECT_EQ(g_rider_calls[0].ret, 0x1234);  // a tail jump: the command's caller's bytes
  }
}

TEST_F(NativeRampsTest, ARiderCrossesATwoProfileRampInFortyFrames) {
  // Profile 5 (cell code 4): a rising slope from mark 0, pitch 8 at mark 4, a steep falling
  // slope from mark 8, no segment from mark 12. Profile 6 (code 5): the rising-slope flag,
  // pitch $A at 2, a falling slope once at 6, command 15 from 10, no segment from 20.
  profile(5, {0x00, 0x49, 0x04, 0x88, 0x08, 0x4A, 0x0C, 0x40, 0xFF});
  profile(6, {0x00, 0x01, 0x02, 0x8A, 0x06, 0x03, 0x0A, 0x4F, 0x14, 0x40, 0xFF});
  start();
  for (int row = 0; row < 6; row++)
    for (int col = 0; col < 64; col++) ram(cell2(row, col)) = 0x20;
  ram(cell2(2, 10)) = 0x04;
  ram(cell2(2, 13)) = 0x05;
  const uint8_t x = 1;
  ram(0x08A4 + x) = 2;
  ram(0x0266 + x) = 8;
  ram(0x018E + x) = 8;
  ram(0x0186 + x) = 2;
  ram(0x01E6 + x) = 6;
  ram(0x01F6 + x) = 0x1A;
  // Frames 8-11 ride profile 5 (progress 7, 9, 11, 13), frames 20-27 profile 6 (7 ... 21).
  struct Want {
    uint8_t pitch, type, height, state;
  };
  auto want = [](int f) -> Want {
    if (f < 8) return {6, 0, 0, 0};
    if (f == 8) return {8, 4, 0x0E, 0};   // pitch 8 (type 5), then command 9: type 4, 2 x 7
    if (f == 9) return {8, 3, 0x0C, 0};   // command 10: $0E - 2 x 1
    if (f == 10) return {8, 3, 0x08, 0};  // $0E - 2 x 3
    if (f < 20) return {8, 0, 0, 0};      // the end at frame 11 clears type and height
    if (f < 22) return {0x0A, 1, 0x13, 0};  // command 3: $0E - (7 - 12) = $13, type 1
    if (f < 27) return {0x0A, 1, 0x13, 2};  // command 15 at depth $1A: state 2
    return {0x0A, 0, 0x13, 2};              // the end keeps the height: the flag is set
  };
  for (int f = 0; f < 40; f++) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    run(0x80B194, 0);
    run(0x80F786, 0);
    run(0x80FBF5, 0);
    const Want w = want(f);
    EXPECT_EQ(ram(0x01E6 + x), w.pitch);
    EXPECT_EQ(ram(0x01A6 + x), w.type);
    EXPECT_EQ(ram(0x01FE + x), w.height);
    EXPECT_EQ(ram(0x020E + x), w.state);
    // The rider's motion: two pixels a frame, a new column every fourth frame.
    const int left = ram(0x018E + x) - 2;
    if (left > 0) {
      ram(0x018E + x) = (uint8_t)left;
    } else {
      ram(0x018E + x) = (uint8_t)(left + 8);
      ram(0x0266 + x) = (uint8_t)((ram(0x0266 + x) + 1) & 0x3F);
    }
  }
  EXPECT_EQ(ram(0x0206 + x), 1);
  EXPECT_EQ(ram(0x0176 + x), 0);
}

TEST_F(NativeRampsTest, CellsAndProfilesThroughTheirBridges) {
  profile(1, {0x00, 0x83, 0x02, 0x84, 0x03, 0x85, 0x05, 0x86, 0xFF});
  start();
  auto state = [&] {
    memset(g_ram, 0, 0x2000);
    ram(0x018E + 5) = 4;
  };
  state();
  EXPECT_EQ(bridge(bridge_80_F78E, 5), 70u);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  EXPECT_EQ(g_cpu.X, 5);
  const std::vector<uint8_t> bridged(g_ram, g_ram + 0x1F00);
  state();
  run(0x80F78E, 5);
  EXPECT_TRUE(std::equal(bridged.begin(), bridged.end(), g_ram));
  EXPECT_EQ(ram(0x01E6 + 5), 5);
  // Command 9 through its bridge.
  memset(g_ram, 0, 0x2000);
  ram(0x024E + 2) = 9;
  ram(0x023E + 2) = 4;
  EXPECT_EQ(bridge(bridge_80_F9A5, 2), 50u);
  EXPECT_EQ(ram(0x01FE + 2), 0x0A);
  EXPECT_EQ(g_cpu.X, 2);
}

}  // namespace
