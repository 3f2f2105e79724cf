// The demonstration race's input playback, list codes and caption through the routine table with
// the stack check on, on an image reaching bank $9C where the recorded stream lies; and bridges.
#include <algorithm>

#include "console/audio/apu.h"
#include "game/native/race/race.h"
#include "native_riders_fixture.h"

namespace {

// The recorder installed for the end code calls this, so a set carry after a run shows the end
// routine was reached; the frame loop below stops on it.
void end_effect() { NativeRegs.fc = 1; }

struct NativeDemoTest : NativeRidersFixture {
  void SetUp() override {
    NativeRidersFixture::SetUp();
    // 1 MiB of LoRom spans banks $80-$9F, which puts the stream's two arrays at $9C:D200 and
    // $9C:D300 inside the image.
    image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true);
  }
  // The code table: 0 the end ($80:F3C7), 1 $F3BE, 2 $F3BA, 3 $F3AD, 4 $F3A2.
  void more_tables() override {
    // The table is split into low bytes here and high bytes on the next line, so code k's address
    // is $F3 << 8 | low[k]; for example, code 1 gives $F3BE.
    image.put(0x80F213, {0xC7, 0xBE, 0xBA, 0xAD, 0xA2});
    image.put(0x80F218, {0xF3, 0xF3, 0xF3, 0xF3, 0xF3});
  }
  // Each pair is one entry: its hold byte goes to $9C:D300 + index and its input byte to $9C:D200
  // + index.
  void stream(const std::vector<std::pair<uint8_t, uint8_t>>& entries) {
    std::vector<uint8_t> holds, inputs;
    for (auto [h, in] : entries) holds.push_back(h), inputs.push_back(in);
    image.put(0x9CD300, holds);
    image.put(0x9CD200, inputs);
  }
  void go() {
    start();
    *native_routine_slot(0x80F3C7) = rider_recorder<0x80F3C7, 2, end_effect>;
    *native_routine_slot(0x80B2DA) = rider_recorder<0x80B2DA, 2>;
  }
  // Counts the calls to the end code ($80:F3C7).
  size_t ends() const { return calls_to(0x80F3C7).size(); }
  // The hand-written routine called straight from the recompiled engine's side.
  void enter_recompiled() {
    // The interpreter CPU is reset here so the native routine is entered the way the recompiled
    // engine enters it.
    g_cpu = CpuState{};
    cpu_state_init(&g_cpu, g_ram);
    g_cpu.E = 0;
    g_cpu.M = g_cpu.Xf = 1;
    g_cpu.PB = 0x80;
    EngineMode = 0;
    native_regs_reset();
    // The return bytes $34, $12 sit just above S at $1FF1-$1FF2, so the routine's RTS pops $1234
    // and S ends at $1FF2.
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    ram(0x1FF1) = 0x34;
    ram(0x1FF2) = 0x12;
  }
};

TEST_F(NativeDemoTest, PlaybackFeedsEntriesAndRunsCodes) {
  // $FE names code 1 and $FA names code 5, so a code byte's number is its complement: $FB runs
  // code 4 and $FF runs code 0, the end.
  stream({{3, 0x80}, {0, 0x40}, {0xFB, 0}, {2, 0xC0}, {0xFF, 0}});
  go();
  ram(0x63) = 9;
  // With $92 still 0, this call only loads entry 0 (input $80 into $197C, hold 3 into $0CE3) and
  // clears $63 without running the end.
  run(0x80F330, 0);
  EXPECT_EQ(ram(0x63), 0);
  EXPECT_EQ(ram(0x197C), 0x80);
  EXPECT_EQ(ram(0x0CE1), 1);
  EXPECT_EQ(ram(0x0CE3), 3);
  EXPECT_EQ(ram(0x017E), 0);
  EXPECT_EQ(NativeRegs.fc, 0);

  ram(0x92) = 1;
  std::vector<uint8_t> fed;
  int frame = 0;
  for (; frame < 20; frame++) {
    // Clearing the byte first means each frame records only what that call wrote.
    ram(0x017E) = 0;
    run(0x80F330, 0);
    // The $FF entry ends the playback, so seven frames are recorded before it.
    if (NativeRegs.fc) break;
    fed.push_back(ram(0x017E));
    if (frame == 4) EXPECT_EQ(ram(0x0990), 0x10) << "code 4 and the entry after it in one call";
  }
  EXPECT_EQ(fed, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x40, 0xC0, 0xC0, 0xC0}));
  EXPECT_EQ(ram(0x099D), 0x10);
  EXPECT_EQ(ram(0x098E), 0xC0);
  EXPECT_EQ(ends(), 1u);
  EXPECT_EQ(calls_to(0x80F3C7)[0].ret, 0x1234) << "the code's RTS returns for the playback";
}

TEST_F(NativeDemoTest, StartEndsThePlaybackOnlyWithTheSwitchByte) {
  stream({{3, 0x80}});
  // Sets the switch byte at $81:800E; only with it set does Start ($10 in $21) end the playback.
  image.put(0x81800E, {1});
  go();
  ram(0x92) = 1;
  ram(0x0CE3) = 2;
  ram(0x21) = 0x10;
  run(0x80F330, 0);
  EXPECT_EQ(ends(), 1u);
  // The hold left at 2 shows that no entry was played before the end.
  EXPECT_EQ(ram(0x0CE3), 2);
}

TEST_F(NativeDemoTest, CodeBeyondTheTableEndsTheDemonstration) {
  stream({{0xFA, 0}, {3, 0x80}});
  go();
  ram(0x92) = 1;
  testing::internal::CaptureStderr();
  run(0x80F330, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ends(), 1u);
  EXPECT_EQ(NativeRegs.fc, 1);
  EXPECT_NE(err.find("[native] demonstration stream byte $FA at entry 0 names code 5"), std::string::npos) << err;
  // Exactly one line is logged for the failure.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(NativeDemoTest, StreamOfOnlyContinuingCodesEndsTheDemonstration) {
  // Every entry is a continuing code, so after 256 codes the index wraps back to entry 0.
  stream(std::vector<std::pair<uint8_t, uint8_t>>(256, {0xFE, 0}));  // code 1 everywhere
  go();
  ram(0x92) = 1;
  testing::internal::CaptureStderr();
  run(0x80F330, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ends(), 1u);
  EXPECT_EQ(NativeRegs.fc, 1);
  EXPECT_NE(err.find("[native] demonstration stream reached entry 0 after 256 codes"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(NativeDemoTest, CaptionBlinksFromMinuteSixAndStartEndsIt) {
  go();
  // At minute 5, neither the caption nor Start does anything.
  ram(0x1FFFF) = 5;
  ram(0x21) = 0x10;
  run(0x80F4C8, 0);
  EXPECT_TRUE(calls_to(0x80B2DA).empty());
  EXPECT_EQ(ends(), 0u);
  ram(0x1FFFF) = 6;
  ram(0x21) = 0;
  ram(0xC5) = 0x1F;
  run(0x80F4C8, 0);
  // Bit 5 of $C5 chooses between the two caption pointers ($F522 and $F50D).
  EXPECT_EQ(ram(0x02) | ram(0x03) << 8, 0xF522);
  EXPECT_EQ(ram(0x00) | ram(0x01) << 8, 0x18F1);
  ram(0xC5) = 0x3F;
  run(0x80F4C8, 0);
  EXPECT_EQ(ram(0x02) | ram(0x03) << 8, 0xF50D);
  EXPECT_EQ(ends(), 0u);
  ram(0x21) = 0x10;
  run(0x80F4C8, 0);
  EXPECT_EQ(con->apu->cpu_to_apu[0], 0x2D);
  EXPECT_EQ(ends(), 1u);
}

// The last set-up step in both engines: the course data through the routine table in the native
// engine, through the entry table (here an RTL in the image) in the recompiled one.
TEST_F(NativeDemoTest, LastSetupStepStartsTheRaceInBothEngines) {
  // The RTL opcode lets the recompiled engine's table entry return straight away.
  image.put(0x81A0F4, {0x6B});
  go();
  *native_routine_slot(0x828BB4) = rider_recorder<0x828BB4, 3>;
  *native_routine_slot(0x81A0F4) = rider_recorder<0x81A0F4, 3>;
  *native_routine_slot(0x80F3DD) = rider_recorder<0x80F3DD, 2>;
  for (int engine : {1, 0}) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    if (engine) {
      run(0x80F266, 0);
    } else {
      enter_recompiled();
      EXPECT_EQ(native_80_F266(), 0x12u);
      EXPECT_EQ(NativeRegs.S, 0x1FF2);
    }
    EXPECT_EQ(ram(0x7C), 7);
    EXPECT_EQ(ram(0x154F), 1);
    EXPECT_EQ(ram(0x54), 5);
    EXPECT_EQ(ram(0x0936), 0x50);
    EXPECT_EQ(ram(0x75), 1);
    EXPECT_EQ(ram(0x01B6), 0) << "the bank-$80 copy";
    ASSERT_EQ(calls_to(0x828BB4).size(), 1u);
    EXPECT_EQ(calls_to(0x828BB4)[0].ret, 0xF272);
    EXPECT_EQ(calls_to(0x81A0F4).size(), engine ? 1u : 0u);
    if (engine) EXPECT_EQ(calls_to(0x81A0F4)[0].ret, 0xF2CD);
    ASSERT_EQ(calls_to(0x80F3DD).size(), 1u);
    EXPECT_EQ(calls_to(0x80F3DD)[0].ret, 0x1234);
  }
}

TEST_F(NativeDemoTest, BridgesRunTheRoutinesFromCpuState) {
  stream({{3, 0x80}});
  go();
  // The bridge charges a nonzero cost and leaves g_cpu.S at $1FF2 after popping the return bytes.
  const uint64_t charge = bridge(bridge_80_F330, 0);
  EXPECT_GT(charge, 0u);
  EXPECT_EQ(ram(0x197C), 0x80);
  EXPECT_EQ(ram(0x0CE1), 1);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
}

}  // namespace
