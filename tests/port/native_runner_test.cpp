// The native engine's runners in both forms, through run_frame, over small hand-written test
// programs: a reset routine, a main loop, and NMI and IRQ routines ending in RTI.
#include <vector>

#include "game/native/native_helpers.h"
#include "game/native/wram_map.h"
#include "native_port_fixture.h"
#include "platform/fiber.h"
#include "runtime/watchdog.h"

namespace {

struct Program {
  int resets, nmis, irqs, turns, main_broken;
  uint8_t nmitimen;     // what the reset writes to NMITIMEN
  int cli_on_turn;      // the main loop turn that clears I (0: the reset leaves I clear)
  bool endless_nmi;     // the NMI routine never returns
  bool endless_turn;    // turn 1 waits forever (the watchdog case)
  std::vector<uint16_t> irq_lines;
  std::vector<uint64_t> irq_entry_clock;
  int max_depth;
};
Program g;

void rti() {
  native_set_p(native_pull8());
  native_pull8();
  native_pull8();
  native_pull8();
}

uint32_t reset_boot_all() {
  g.resets++;
  NativeRegs.fi = 1;
  NativeRegs.S = 0x1FF0;
  native_write8(0x004209, 100);  // VTIME = line 100
  native_write8(0x00420A, 0);
  native_write8(0x004200, g.nmitimen);
  if (g.cli_on_turn == 0) NativeRegs.fi = 0;
  return 0;
}

uint32_t main_loop_turn() {
  if (!native_read8(wram::nmi_tick)) return 0;
  g.turns++;
  if (g.turns == g.cli_on_turn) NativeRegs.fi = 0;
  while (g.endless_turn) native_read8(0x004212);
  native_write8(wram::nmi_tick, 0);
  return 0;
}

// The main program keeps a register invariant across its bus accesses, so an interrupt that did
// not restore what it used would show.
uint32_t main_program() {
  reset_boot_all();
  native_rep(0x30);  // 16-bit registers, so the invariant covers the high bytes
  for (uint16_t n = 0;; n++) {
    NativeRegs.A = n;
    NativeRegs.X = (uint16_t)(n ^ 0x5555);
    native_write16(0x7E0200, NativeRegs.A);
    const uint16_t back = native_read16(0x7E0200);
    if (back != NativeRegs.A || (uint16_t)(NativeRegs.X ^ 0x5555) != NativeRegs.A) g.main_broken++;
    main_loop_turn();
  }
}

uint32_t nmi() {
  g.nmis++;
  if (native_run_depth > g.max_depth) g.max_depth = native_run_depth;
  while (g.endless_nmi) native_read8(0x004212);
  native_write8(wram::nmi_tick, (uint8_t)(native_read8(wram::nmi_tick) + 1));
  rti();
  return 0;
}

uint32_t irq() {
  g.irqs++;
  g.irq_entry_clock.push_back(g_cpu.master_clock - 32);  // before the four pushes
  g.irq_lines.push_back(runtime_console()->line);
  if (native_run_depth > g.max_depth) g.max_depth = native_run_depth;
  native_push16(NativeRegs.A);
  native_push16(NativeRegs.X);
  NativeRegs.A = 0xDEAD;
  NativeRegs.X = 0xBEEF;
  native_read8(0x004211);  // TIMEUP: acknowledges the IRQ
  NativeRegs.X = (uint16_t)(native_pull8() | native_pull8() << 8);
  NativeRegs.A = (uint16_t)(native_pull8() | native_pull8() << 8);
  rti();
  return 0;
}

const NativeEntryPoints kPoints = {reset_boot_all, main_loop_turn, main_program, nmi, irq, nullptr};

GameInfo native_info() {
  GameInfo info{};
  info.title_id = "native-runner-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = native_info();

struct NativeRunnerTest : NativePortFixture, ::testing::WithParamInterface<int> {
  void SetUp() override {
    NativePortFixture::SetUp();
    g = Program{};
    g.nmitimen = 0x80;
    native_entry_points_install(&kPoints);
  }
  void start() {
    boot(&kInfo);
    EngineMode = GetParam();
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) run_frame(0);
  }
  bool fibers() const { return GetParam() == 2; }
};

}  // namespace

TEST_P(NativeRunnerTest, FirstFrameResetsLaterFramesTakeOneNmiEach) {
  start();
  testing::internal::CaptureStderr();
  frames(1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("[native] running the hand-written C (no recompiled code)\n"), std::string::npos) << text;
  EXPECT_EQ(g.resets, 1);
  EXPECT_EQ(g.nmis, 0);
  EXPECT_EQ(g.turns, 0);
  // The first frame ends where line 225 starts (a fiber may finish its last access past it);
  // from exactly there a frame is a whole one.
  EXPECT_EQ(con->line, 225);
  EXPECT_LT(con->position, fibers() ? 8 : 1);
  if (!fibers()) {
    EXPECT_EQ(native_frame_length(), 357368u);
    const uint64_t cpu_before = g_cpu.master_clock, con_before = con->clock;
    frames(1);
    EXPECT_EQ(g_cpu.master_clock - cpu_before, 357368u);
    EXPECT_EQ(con->clock - con_before, 357368u);
  } else {
    const uint64_t con_before = con->clock - con->position;
    frames(1);
    EXPECT_EQ(con->clock - con->position - con_before, 357368u);
  }
  frames(3);
  EXPECT_EQ(g.resets, 1);
  EXPECT_EQ(g.nmis, 4);
  // The host-thread form hands the registers to CpuState between frames, PB included (the
  // interrupt entry made it $80); the fiber form keeps them in the register file alone.
  if (!fibers()) {
    EXPECT_EQ(g_cpu.PB, 0x80);
    EXPECT_EQ(g_cpu.S, NativeRegs.S);
  }
  EXPECT_EQ(g.turns, 4);
  EXPECT_EQ(con->in_nmi, 0);
  EXPECT_EQ(g.main_broken, 0);
}

TEST_P(NativeRunnerTest, NoNmiWhileTheConsoleHasItOff) {
  g.nmitimen = 0x00;
  start();
  frames(4);
  EXPECT_EQ(g.resets, 1);
  EXPECT_EQ(g.nmis, 0);
  EXPECT_EQ(con->in_nmi, 0);
}

TEST_P(NativeRunnerTest, TimerIrqWaitsForFlagIClear) {
  g.nmitimen = 0xA0;  // NMI and the V timer
  g.cli_on_turn = 2;
  start();
  frames(2);  // the reset set I; turn 1 keeps it
  EXPECT_EQ(g.irqs, 0);
  EXPECT_EQ(con->irq_line, 1);
  frames(1);  // turn 2 clears I: the waiting IRQ at once, then line 100 again
  ASSERT_EQ(g.irqs, 2);
  EXPECT_GE(g.irq_lines[0], 225);
  EXPECT_EQ(g.irq_lines[1], 100);
  EXPECT_EQ(g.main_broken, 0);
}

TEST_P(NativeRunnerTest, RestartBeginsAgainFromTheReset) {
  start();
  frames(3);
  EXPECT_EQ(g.resets, 1);
  native_fibers_delete();
  console_reset(1);
  EXPECT_EQ(native_fibers_created, 0);
  EXPECT_EQ(native_started, 0);
  const int nmis = g.nmis;
  testing::internal::CaptureStderr();
  frames(1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.resets, 2);
  EXPECT_EQ(g.nmis, nmis);
  frames(2);
  EXPECT_EQ(g.nmis, nmis + 2);
}

INSTANTIATE_TEST_SUITE_P(BothForms, NativeRunnerTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 2 ? "Fibers" : "HostThread"; });

using NativeFiberTest = NativeRunnerTest;

TEST_P(NativeFiberTest, IrqStopsTheMainProgramAtItsNextAccessAndResumesIt) {
  g.nmitimen = 0xA0;
  start();
  frames(1);
  const uint64_t frame_start = g_cpu.master_clock;  // line 225, position 0
  frames(3);
  ASSERT_EQ(g.irqs, 4);  // frame 1 and three more at line 100
  // Line 100 of the frame that started at line 225: 137 lines later.
  const uint64_t due = frame_start + 137ull * 1364;
  EXPECT_GE(g.irq_entry_clock[1], due);
  EXPECT_LE(g.irq_entry_clock[1], due + 1 + 8);
  EXPECT_EQ(g.irq_lines[1], 100);
  EXPECT_EQ(g.main_broken, 0);
  EXPECT_GT(g.turns, 2);
  EXPECT_EQ(g.max_depth, 1);
}

TEST_P(NativeFiberTest, AnNmiThatNeverEndsHoldsTheLaterOnesBack) {
  g.endless_nmi = true;
  start();
  testing::internal::CaptureStderr();
  frames(6);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.nmis, 1);
  EXPECT_LE(native_run_depth, 2);
  EXPECT_EQ(native_run_depth, 1);
  EXPECT_NE(text.find("[native] NMI held back"), std::string::npos) << text;
}

TEST_P(NativeFiberTest, FailedCreationSwitchesTheNativeEngineOff) {
  start();
  fiber_fail_next_creations_for_tests(1);
  testing::internal::CaptureStderr();
  frames(1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "[native] could not create the fibers\n");
  EXPECT_EQ(EngineMode, 0);
  EXPECT_EQ(native_fibers_created, 0);
  EXPECT_EQ(g.resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Fibers, NativeFiberTest, ::testing::Values(2));

namespace {
uint64_t g_fake_ms = 0;
uint64_t fake_clock() { return g_fake_ms += 1000; }
}  // namespace

TEST_F(NativePortFixture, HostThreadWatchdogEndsAnEndlessWait) {
  g = Program{};
  g.nmitimen = 0x80;
  g.endless_turn = true;
  native_entry_points_install(&kPoints);
  boot(&kInfo);
  EngineMode = 1;
  testing::internal::CaptureStderr();
  run_frame(0);
  watchdog_set_clock(fake_clock);
  run_frame(0);  // turn 1 never ends: five seconds later the frame is given up
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("WATCHDOG"), std::string::npos);
  EXPECT_EQ(g.turns, 1);
  watchdog_set_clock(nullptr);
}
