// The native engine's top level through the host-thread runner: the reset on the first frame
// (sound programs 0 and 2 uploaded by handshake, mode $0D), then one main-loop pass per NMI with
// every callee a stand-in logging its address and the return bytes it finds.
#include <utility>

#include "console/audio/apu.h"
#include "console/devices/device_links.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

constexpr std::pair<uint32_t, int> kCallees[] = {
    {0x81FA68, 3}, {0x81F80C, 3}, {0x82805F, 3}, {0x8284C5, 3}, {0x81F8BB, 3}, {0x80B4CE, 2},
    {0x828000, 3}, {0x8286EB, 3}, {0x828701, 3}, {0x828782, 3}, {0x80B178, 2}, {0x80B208, 2},
    {0x8287FD, 3}, {0x828525, 3}, {0x8081A9, 2}, {0x829182, 3}, {0x80862A, 2}, {0x80865A, 2},
    {0x82862C, 3}};
template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kCallees[I].first) =
        kCallees[I].second == 3 ? routine_standin<kCallees[I].first, 3> : routine_standin<kCallees[I].first, 2>),
   ...);
}

// The NMI stand-in: raises the frame flag and returns with RTI.
uint32_t nmi_standin() {
  native_write8(0x000817, (uint8_t)(native_read8(0x000817) + 1));
  return native_rti();
}

GameInfo native_info() {
  GameInfo info{};
  info.title_id = "native-top-level-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = native_info();

struct NativeTopLevelTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
    put_program(0, 0x818000, 0x0300);
    put_program(2, 0x819000, 0x0600);
    // Mode $0D's handler and one-step script.
    image.put16(0x80B4F9 + 2 * 0x0D, 0x865A);
    image.put16(0x80B52B + 2 * 0x0D, 0xC000);
    image.put16(0x80C000, 0x862A);
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void start() {
    boot(&kInfo);
    EngineMode = 1;
    install_standins(std::make_index_sequence<std::size(kCallees)>{});
    *native_routine_slot(0x80FFA1) = nmi_standin;
  }
  std::vector<uint32_t> called() const {
    std::vector<uint32_t> out;
    for (const auto& c : g_standin_calls) out.push_back(c.addr);
    return out;
  }
  static uint16_t ret16(const RoutineStandinCall& c) { return (uint16_t)(c.stacked[0] | c.stacked[1] << 8); }
  void frame() {
    g_standin_calls.clear();
    testing::internal::CaptureStderr();
    run_frame(0);
    testing::internal::GetCapturedStderr();
  }
};

}  // namespace

TEST_F(NativeTopLevelTest, ResetThenOnePassPerNmi) {
  start();
  frame();
  // The reset: its callees in order with the game's return bytes, both programs in sound RAM.
  const std::vector<uint32_t> reset_calls = {0x81FA68, 0x81F80C, 0x82805F, 0x8284C5};
  EXPECT_EQ(called(), reset_calls);
  const uint16_t reset_returns[] = {0x8012, 0x801C, 0x805E, 0x8092};
  for (size_t k = 0; k < std::min(g_standin_calls.size(), std::size(reset_returns)); k++) {
    EXPECT_EQ(ret16(g_standin_calls[k]), reset_returns[k]) << k;
    EXPECT_EQ(g_standin_calls[k].stacked[2], 0x80) << k;
    EXPECT_EQ(g_standin_calls[k].s, 0x1FFF - 3) << k;
  }
  for (size_t k = 0; k < kAnsweringSoundProgram.size(); k++) {
    ASSERT_EQ(con->apu->ram[0x0300 + k], kAnsweringSoundProgram[k]) << k;
    ASSERT_EQ(con->apu->ram[0x0600 + k], kAnsweringSoundProgram[k]) << k;
  }
  EXPECT_EQ(g_ram[0x76], 0x0D);
  EXPECT_EQ(g_ram[0x75], 0);
  EXPECT_EQ(g_ram[0x77], 0);
  EXPECT_EQ(g_ram[0x190E], 0x81);
  EXPECT_EQ(g_ram[0x1FFFF], 0x02);  // $7F:FFFF
  EXPECT_EQ(NativeRegs.S, 0x1FFF);
  EXPECT_EQ(NativeRegs.DB, 0x80);

  // Pass 1: the script starts (blank, display set-up, working memory cleared), DP $77 = 1.
  memset(g_ram + 0x90, 0xAA, 0x815 - 0x90 + 1);
  frame();
  const std::vector<uint32_t> pass1 = {0x81F8BB, 0x80B4CE, 0x828000, 0x8286EB, 0x828701, 0x828782,
                                       0x829182, 0x8287FD, 0x828525, 0x8081A9};
  EXPECT_EQ(called(), pass1);
  const uint16_t pass1_returns[] = {0x8112, 0x8115, 0x8119, 0x8182, 0x8186, 0x818A, 0x85F0, 0x819B, 0x819F, 0x81A2};
  for (size_t k = 0; k < std::min(g_standin_calls.size(), std::size(pass1_returns)); k++)
    EXPECT_EQ(ret16(g_standin_calls[k]), pass1_returns[k]) << k;
  EXPECT_EQ(g_ram[0x77], 1);
  EXPECT_EQ(g_ram[0x1903], 0x80);
  for (int a = 0x90; a <= 0x815; a++) ASSERT_EQ(g_ram[a], 0) << std::hex << a;
  EXPECT_EQ(g_ram[0x817], 0);
  EXPECT_EQ(g_ram[0x63], 1);
  EXPECT_EQ(NativeRegs.S, 0x1FFF);

  // Pass 2: the script's step $80:862A.
  frame();
  const std::vector<uint32_t> calls = called();
  EXPECT_NE(std::find(calls.begin(), calls.end(), 0x80862Au), calls.end());
  EXPECT_EQ(g_ram[0x77], 2);
  EXPECT_EQ(g_ram[0x817], 0);
  EXPECT_EQ(NativeRegs.S, 0x1FFF);
}

TEST_F(NativeTopLevelTest, FadeAndRaceRoutinesInThePass) {
  start();
  frame();
  // A running fade: the fade step instead of the mode work, no race routines.
  g_ram[0x1923] = 0xFF;
  g_ram[0x1903] = 0x0F;
  g_ram[0x94] = 1;
  frame();
  std::vector<uint32_t> calls = called();
  EXPECT_EQ(calls, (std::vector<uint32_t>{0x81F8BB, 0x80B4CE, 0x828000, 0x8287FD, 0x828525, 0x8081A9}));
  EXPECT_EQ(g_ram[0x1903], 0x0E);
  EXPECT_EQ(g_ram[0x817], 0);
  EXPECT_EQ(g_ram[0x63], 0);  // no mode work, no frame count
  EXPECT_EQ(NativeRegs.S, 0x1FFF);
  // No fade: mode work, then the race routines with their JSR bytes.
  g_ram[0x1923] = 0;
  g_ram[0x75] = 1;  // mode $0D's handler
  frame();
  calls = called();
  EXPECT_EQ(calls, (std::vector<uint32_t>{0x81F8BB, 0x80B4CE, 0x828000, 0x8286EB, 0x828701, 0x828782, 0x80865A,
                                          0x80B178, 0x80B208, 0x8287FD, 0x828525, 0x8081A9}));
  EXPECT_EQ(ret16(g_standin_calls[6]), 0x818D);
  EXPECT_EQ(ret16(g_standin_calls[7]), 0x8194);
  EXPECT_EQ(ret16(g_standin_calls[8]), 0x8197);
  EXPECT_EQ(NativeRegs.S, 0x1FFF);
  // No NMI raised the flag: the turn changes nothing.
  g_standin_calls.clear();
  g_ram[0x817] = 0;
  MainLoopTurn();
  EXPECT_TRUE(g_standin_calls.empty());
}

TEST_F(NativeTopLevelTest, DebugControlsOnlyWithTheirSwitch) {
  for (uint8_t enabled : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "switch " << (int)enabled);
    TearDown();
    SetUp();
    image.put8(0x81800E, enabled);
    start();
    frame();
    g_ram[0x75] = 1;
    // Controller 2's A at 0 stays 0.
    g_ram[0x1FFFF] = 0;
    g_ram[0x27] = 0x80;
    g_ram[0x26] = 0x10;  // R held: no pause
    MainLoopFrame4();
    EXPECT_EQ(g_ram[0x1FFFF], 0);
    g_ram[0x27] = 0x40;  // X: one up
    MainLoopFrame4();
    EXPECT_EQ(g_ram[0x1FFFF], enabled ? 1 : 0);
    EXPECT_EQ(g_ram[0x1E84], enabled ? 1 : 0x1E);
    // L steps the pause byte; with R released it holds the mode work.
    g_ram[0x27] = 0;
    g_ram[0x26] = 0x20;
    g_ram[0x94] = 1;
    g_standin_calls.clear();
    MainLoopFrame4();
    const std::vector<uint32_t> calls = called();
    const bool handler_ran = std::find(calls.begin(), calls.end(), 0x80865Au) != calls.end();
    EXPECT_EQ(handler_ran, !enabled);
    EXPECT_NE(std::find(calls.begin(), calls.end(), 0x80B178u), calls.end());  // the race routines still run
    EXPECT_EQ(g_ram[0x1917], enabled ? 1 : 0);
    EXPECT_EQ(NativeRegs.S, 0x1FFF);
  }
}

TEST_F(NativeTopLevelTest, MainProgramOnFibersRunsTheSameFrames) {
  start();
  EngineMode = 2;
  frame();
  EXPECT_EQ(g_ram[0x76], 0x0D);
  EXPECT_EQ(g_ram[0x77], 0);
  EXPECT_EQ(con->apu->ram[0x0600], kAnsweringSoundProgram[0]);
  memset(g_ram + 0x90, 0xAA, 0x815 - 0x90 + 1);
  frame();
  std::vector<uint32_t> calls = called();
  EXPECT_NE(std::find(calls.begin(), calls.end(), 0x829182u), calls.end());
  EXPECT_EQ(g_ram[0x77], 1);
  for (int a = 0x90; a <= 0x815; a++) ASSERT_EQ(g_ram[a], 0) << std::hex << a;
  frame();
  calls = called();
  EXPECT_NE(std::find(calls.begin(), calls.end(), 0x80862Au), calls.end());
  EXPECT_EQ(g_ram[0x77], 2);
  EXPECT_EQ(g_ram[0x817], 0);
  for (const auto& c : g_standin_calls) {
    if (c.addr == 0x80862A) {
      EXPECT_EQ(c.s, 0x1FFF - 2);  // one JSR deep in the main program's pass
    }
  }
}
