// The race data reset, the demonstration race's first step and the power-on defaults through the
// routine table with the stack check on, and through their bridges.
#include "native_riders_fixture.h"

namespace {

// Runs start() and then points the slot of $80:CF8B at a recorder, so the race data reset's calls
// to it are logged in g_rider_calls instead of run; the 2 goes with a short return, as the 3 in
// the subclass below goes with the long-returning routines.
struct NativeRaceSetupStepsTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    start();
    *native_routine_slot(0x80CF8B) = rider_recorder<0x80CF8B, 2>;
  }
};

TEST_F(NativeRaceSetupStepsTest, RaceDataResetEmptiesTheGridAndStartsThePlace) {
  for (uint8_t field : {0, 1}) {
    // Filling with $55 first exposes every byte the reset leaves alone: $0877, $09D2 and $0C93
    // still read $55, which pins both ends of the zeroed run $086F-$0876 and of the $3B run
    // $09D3-$0C92 (704 bytes).
    memset(g_ram, 0x55, 0x2000);
    ram(0x7D) = field;
    run(0x8091FC, 0);
    EXPECT_EQ(ram(0x086E), field ? 8 : 0);
    for (uint16_t a = 0x086F; a <= 0x0876; a++) EXPECT_EQ(ram(a), 0);
    EXPECT_EQ(ram(0x0877), 0x55);
    EXPECT_EQ(ram(0x09D2), 0x55);
    for (uint16_t a = 0x09D3; a <= 0x0C92; a++) ASSERT_EQ(ram(a), 0x3B) << std::hex << a;
    EXPECT_EQ(ram(0x0C93), 0x55);
    const uint8_t sprite[3] = {0xF7, 0xBF, 0xFF};
    for (int i = 0; i < 3; i++) EXPECT_EQ(ram(0x1600 + i), sprite[i]);
    const uint8_t rider[4] = {0x34, 0x14, 5, 0x0A};
    for (int i = 0; i < 4; i++) EXPECT_EQ(ram(0x0276 + i), rider[i]);
  }
  // Two calls in all, one per field value, because the call log is not cleared between the two
  // passes.
  EXPECT_EQ(calls_to(0x80CF8B).size(), 2u);
}

TEST_F(NativeRaceSetupStepsTest, DemoStepAndPowerOnDefaults) {
  ram(0x7C) = ram(0x7D) = ram(0x7E) = 3;
  run(0x80F24D, 0);
  EXPECT_EQ(ram(0x7C) | ram(0x7D) | ram(0x7E), 0);
  EXPECT_EQ(ram(0x0CD7), 0x0F);

  memset(g_ram, 0x55, 0x2000);
  // The final 3 runs the power-on defaults as a long call; $2D keeps the $55 fill while $2C gets
  // $0F.
  run(0x8284C5, 0, 0, 3);
  EXPECT_EQ(ram(0x2C), 0x0F);
  EXPECT_EQ(ram(0x2D), 0x55);
  EXPECT_EQ(ram(0x1903), 0x80);
  EXPECT_EQ(ram(0x9A), 0);
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(ram(0x1959 + k), k + 1);
    EXPECT_EQ(ram(0x1E8D + k), 0);
  }
}

// Adds the per-rider start tables the kind-zero setup reads: their first entries $0E and $38
// reappear at $01F6 and $0196, and the eight words at $80:A9B1 are the speeds checked at $0D01.
struct NativeRaceSetupTest : NativeRaceSetupStepsTest {
  void more_tables() override {
    image.put(0x80B854, {0x0E, 0x1A, 0x26, 0x32, 0x0E, 0x1A, 0x26, 0x32});
    image.put(0x80B84C, {0x09, 0x13, 0x15, 0x17, 0x11, 0x0B, 0x0D, 0x0F});
    image.put(0x80B85C, {0x38, 0x88, 0x98, 0xA8, 0x78, 0x48, 0x58, 0x68});
    image.put(0x80A9B1, {0xF0, 2, 0xC0, 2, 0x80, 2, 0xF0, 2, 0x50, 2, 0x40, 2, 0x30, 2, 0x20, 2});
    image.put(0x80BB07, {0x96, 0x8A, 0x7E, 0x72, 0x96, 0x8A, 0x7E, 0x72});
    image.put(0x81A0F4, {0x6B});  // the course data's RTL, for the recompiled engine's call
  }
  void SetUp() override {
    NativeRaceSetupStepsTest::SetUp();
    for (uint32_t a : {0x80F92Fu, 0x80CA98u, 0x80B2DAu, 0x80B2DEu})
      *native_routine_slot(a) = [] { return native_rts(); };
    // The pop-up slot clear and update run as they are: both return long, so the step's calls
    // must be long ones for the stack to end level.
    *native_routine_slot(0x81A0F4) = rider_recorder<0x81A0F4, 3>;
    *native_routine_slot(0x82899B) = rider_recorder<0x82899B, 3>;
    *native_routine_slot(0x81A304) = rider_recorder<0x81A304, 3, counting_random>;
  }
  // Takes the place of the random routine: A gets 3, 18, 93, 212, ... (next * 5 + 3, mod 256). The
  // counter is static, so the second setup pass draws later values than the first, and the speed
  // check at $0D01 sums the low bytes rather than fixing their order.
  static void counting_random() {
    static uint8_t next = 0;
    next = (uint8_t)(next * 5 + 3);
    NativeRegs.A = next;
  }
  // The game's timer routine for one frame: DP $3C every frame, DP $54 every eleventh.
  void timer_sweep(int frame) {
    if (ram(0x3C)) ram(0x3C)--;
    // Frame 0 counts, so $54 drops on frames 0, 11, 22, ...
    if (frame % 11 == 0 && ram(0x54)) ram(0x54)--;
    ram(0x63)++;
  }
};

TEST_F(NativeRaceSetupTest, RaceSetupOfKindZeroThenTheCountdownToTheStart) {
  // Runs the setup twice: engine 1 through run(), engine 0 by calling native_80_A859 directly on
  // hand-made registers. Both passes must satisfy the same RAM checks.
  for (int engine : {1, 0}) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    ram(0x63) = 1;  // the banner waits for an even frame
    ram(0x0CE5) = 0xAB;
    ram(0x2D) = 0x44;
    if (engine) {
      run(0x80A859, 0);
    } else {
      EngineMode = 0;
      native_regs_reset();
      NativeRegs.S = 0x1FF0;
      NativeRegs.D = 0;
      NativeRegs.DB = 0x80;
      native_sep(0x30);
      // A return address $1234 sits at $1FF1-$1FF2 above S = $1FF0, so the routine's short return
      // brings S to $1FF2.
      ram(0x1FF1) = 0x34, ram(0x1FF2) = 0x12;
      g_cpu = CpuState{};
      cpu_state_init(&g_cpu, g_ram);
      g_cpu.E = 0;
      g_cpu.M = g_cpu.Xf = 1;
      native_80_A859();
      EXPECT_EQ(NativeRegs.S, 0x1FF2);
    }
    // Only the engine-1 pass records the call to $81:A0F4.
    EXPECT_EQ(calls_to(0x81A0F4).size(), engine ? 1u : 0u);
    EXPECT_EQ(ram(0x01F6), 0x0E);
    EXPECT_EQ(ram(0x0196), 0x38);
    EXPECT_EQ(ram(0x022E), 0x22);
    for (int x = 1; x < 8; x++) {
      EXPECT_EQ(ram(0x01F6 + x), 0) << x;
      EXPECT_EQ(ram(0x019E + x), 0) << x;
    }
    for (int i = 1; i < 16; i += 2) EXPECT_EQ(ram(0x0D01 + i), 2) << i;
    int sum = 0;
    for (int i = 0; i < 16; i += 2) sum += ram(0x0D01 + i);
    EXPECT_EQ(sum, 0xF0 + 0xC0 + 0x80 + 0xF0 + 0x50 + 0x40 + 0x30 + 0x20) << "the same eight speeds";
    for (uint16_t a = 0x0819; a <= 0x0836; a++) EXPECT_EQ(ram(a), 0xFF);
    EXPECT_EQ(ram(0x083A), 4);
    EXPECT_EQ(ram(0x1549), 0xAB);
    EXPECT_EQ(ram(0x17A2), 0xE1) << "the start-line sprites drawn once";
    EXPECT_EQ(ram(0x1905), 0x17);
    EXPECT_EQ(ram(0x75), 1);
    EXPECT_EQ(ram(0x54), 5);
    // 32 calls per pass, counted from the log cleared at the start of the pass.
    EXPECT_EQ(calls_to(0x81A304).size(), 32u);
  }
  // From this state the countdown runs to the start.
  int frame = 0;
  // Steps the countdown from the engine-0 pass's state, with one routine call and one timer sweep
  // per frame, capped at 400 frames so that a countdown which never sets $92 fails instead of
  // hanging.
  for (; frame < 400 && !ram(0x92); frame++) {
    run(0x80C290, 0);
    timer_sweep(frame);
  }
  EXPECT_EQ(ram(0x92), 1);
  EXPECT_EQ(ram(0xC3), 4);
  // Three $26 notes and then $27, with $C3 ending at 4.
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x26, 0x26, 0x26, 0x27}));
}

TEST_F(NativeRaceSetupStepsTest, BridgesRunTheRoutinesFromCpuState) {
  // bridge returns a count that is pinned here: 15 for the demo step and 4600 for the reset with
  // field 1; both bridges end with S at $1FF2.
  EXPECT_EQ(bridge(bridge_80_F24D, 0), 15u);
  EXPECT_EQ(ram(0x0CD7), 0x0F);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  ram(0x7D) = 1;
  EXPECT_EQ(bridge(bridge_80_91FC, 0), 4600u);
  EXPECT_EQ(ram(0x086E), 8);
  EXPECT_EQ(ram(0x0A00), 0x3B);
}

}  // namespace
