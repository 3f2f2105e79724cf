// The game-mode dispatcher over the game's handler table and invented script lists in a
// synthetic image, every target a stand-in logging its address and the stack it finds.
#include <utility>

#include "console/video/ppu.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// The handler of each game mode 0 to $18, as the game image's table holds them.
constexpr uint16_t kHandlers[25] = {0x8603, 0x89D7, 0x889B, 0xA9C1, 0x95A2, 0xB55D, 0xB55D, 0xB55D, 0xB55D,
                                    0xD81B, 0xDD45, 0xB55D, 0xF2D2, 0x865A, 0x86E4, 0x98B2, 0x9D74, 0x9DBD,
                                    0x9E9F, 0xB7A0, 0xE6D2, 0xB736, 0x98B2, 0xB5F8, 0xB7F1};
// Script steps; modes $05-$08 and $0B share one list, laid directly before mode $09's.
const std::vector<std::vector<uint16_t>> kScripts = {
    {0x8F69, 0x86F8, 0x89C8}, {0x8F69, 0x8F26}, {0x88BF}, {0x8F9D, 0x8FA6, 0x91F4, 0x8FF1, 0xA859}, {0x924C, 0x89C8},
    {0xB55D}, {0xB55D}, {0xB55D}, {0xB55D},
    {0x8FA6, 0xD5D9, 0xD5FD, 0xD656, 0xD79D, 0x89C8}, {0xD5D9, 0xDCE6, 0xD656, 0xDD2B, 0x89B4}, {0xB55D},
    {0xF24D, 0x8F9D, 0x8FA6, 0x91F4, 0xF25B, 0xF266}, {0x862A}, {0x86E1}, {0x97B9}, {0x9D37}, {0x9DA6}, {0x9DDA},
    {0xB76A, 0x89C8}, {0x8FA6, 0xE4A9, 0xE4CB, 0xE5B0, 0x89C8}, {0xB65B, 0x89C8}, {0x9C58}, {0xB5C3},
    {0x91FC, 0xB7EC}};

constexpr uint32_t kTargets[] = {
    0x808603, 0x8089D7, 0x80889B, 0x80A9C1, 0x8095A2, 0x80B55D, 0x80D81B, 0x80DD45, 0x80F2D2, 0x80865A, 0x8086E4,
    0x8098B2, 0x809D74, 0x809E9F, 0x80B7A0, 0x80E6D2, 0x80B736, 0x80B5F8, 0x80B7F1, 0x808F69, 0x8086F8, 0x8089C8,
    0x808F26, 0x8088BF, 0x808F9D, 0x808FA6, 0x8091F4, 0x808FF1, 0x80A859, 0x80924C, 0x80D5D9, 0x80D5FD, 0x80D656,
    0x80D79D, 0x80DCE6, 0x80DD2B, 0x8089B4, 0x80F24D, 0x80F25B, 0x80F266, 0x80862A, 0x8086E1, 0x8097B9, 0x809D37,
    0x809DA6, 0x809DDA, 0x80B76A, 0x80E4A9, 0x80E4CB, 0x80E5B0, 0x80B65B, 0x809C58, 0x80B5C3, 0x8091FC, 0x80B7EC,
    0x829182};

template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kTargets[I]) = routine_standin<kTargets[I], 2>), ...);
}
// $82:9182 is reached by JSL: its stand-in pulls three bytes.
void install_all() {
  install_standins(std::make_index_sequence<std::size(kTargets) - 1>{});
  *native_routine_slot(0x829182) = routine_standin<0x829182, 3>;
}

struct NativeModeDispatchTest : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    g_standin_calls.clear();
    for (unsigned m = 0; m < 25; m++) image.put16(0x80B4F9 + 2 * m, kHandlers[m]);
    // Script lists from $80:C000 in mode order (so mode $08's list runs straight into $09's).
    uint16_t at = 0xC000;
    for (unsigned m = 0; m < 25; m++) {
      image.put16(0x80B52B + 2 * m, at);
      for (uint16_t w : kScripts[m]) {
        image.put16(0x800000 | at, w);
        at += 2;
      }
    }
    boot();
    EngineMode = 1;
    install_all();
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    native_unresolved_pending = 0;
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // The main loop's JSR to the dispatcher.
  void dispatch() {
    NativeRegs.S = 0x1FF0;
    native_push16(0x8194);
    native_80_85A9();
  }
};

}  // namespace

TEST_F(NativeModeDispatchTest, EveryHandlerRunsOnceTheModeRuns) {
  for (unsigned m = 0; m < 25; m++) {
    g_standin_calls.clear();
    g_ram[0x75] = 1;
    g_ram[0x76] = (uint8_t)m;
    g_ram[0x77] = 5;
    g_ram[0x50] = 1;  // the hold is not looked at while the mode runs
    dispatch();
    ASSERT_EQ(g_standin_calls.size(), 1u) << m;
    const uint32_t expect = m == 0x11 ? 0x809D74u : 0x800000u | kHandlers[m];  // $9DBD runs $9D74's routine
    EXPECT_EQ(g_standin_calls[0].addr, expect) << m;
    EXPECT_EQ(g_standin_calls[0].s, 0x1FEE) << m;  // nothing pushed over the main loop's bytes
    EXPECT_EQ(g_standin_calls[0].stacked[0] | g_standin_calls[0].stacked[1] << 8, 0x8194);
    EXPECT_EQ(NativeRegs.S, 0x1FF0) << m;  // the handler's RTS took them
    EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, kHandlers[m]);
    EXPECT_EQ(g_ram[0x77], 5);
    EXPECT_EQ(NativeRegs.Y, 2 * m + 1);
  }
}

TEST_F(NativeModeDispatchTest, EveryScriptStepRunsInTurn) {
  for (unsigned m = 0; m < 25; m++) {
    for (unsigned k = 0; k < kScripts[m].size(); k++) {
      g_standin_calls.clear();
      g_ram[0x75] = 0;
      g_ram[0x76] = (uint8_t)m;
      g_ram[0x77] = (uint8_t)(k + 1);
      g_ram[0x50] = 0;
      dispatch();
      ASSERT_EQ(g_standin_calls.size(), 1u) << m << " step " << k;
      EXPECT_EQ(g_standin_calls[0].addr, 0x800000u | kScripts[m][k]) << m << " step " << k;
      EXPECT_EQ(g_standin_calls[0].s, 0x1FEE);
      EXPECT_EQ(NativeRegs.S, 0x1FF0);
      EXPECT_EQ(g_ram[0x77], k + 2);
      EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8, native_read16(0x80B52B + 2 * m));
    }
  }
  // Mode $05's second step reads past its one-word list: mode $09's first step.
  g_standin_calls.clear();
  g_ram[0x76] = 0x08;
  g_ram[0x77] = 2;
  dispatch();
  ASSERT_EQ(g_standin_calls.size(), 1u);
  EXPECT_EQ(g_standin_calls[0].addr, 0x808FA6u);
}

TEST_F(NativeModeDispatchTest, HoldStopsScriptSteps) {
  g_ram[0x75] = 0;
  g_ram[0x76] = 3;
  g_ram[0x77] = 2;
  g_ram[0x50] = 7;
  dispatch();
  EXPECT_TRUE(g_standin_calls.empty());
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(g_ram[0x77], 2);
}

TEST_F(NativeModeDispatchTest, ScriptStartBlanksLoadsAndClearsWorkingMemory) {
  for (uint8_t step : {0x00, 0x81, 0xFF}) {
    SCOPED_TRACE(testing::Message() << "step " << (int)step);
    g_standin_calls.clear();
    memset(g_ram, 0xAA, 0x820);
    g_ram[0x50] = 0;
    g_ram[0x75] = 0;
    g_ram[0x76] = 0x0D;
    g_ram[0x77] = step;
    g_ram[0x1903] = 0x0F;
    con->ppu->r.inidisp = 0x0F;
    dispatch();
    ASSERT_EQ(g_standin_calls.size(), 1u);
    EXPECT_EQ(g_standin_calls[0].addr, 0x829182u);
    // The JSL's bytes $80:85F0 above the main loop's.
    EXPECT_EQ(g_standin_calls[0].s, 0x1FEB);
    EXPECT_EQ(g_standin_calls[0].stacked[0], 0xF0);
    EXPECT_EQ(g_standin_calls[0].stacked[1], 0x85);
    EXPECT_EQ(g_standin_calls[0].stacked[2], 0x80);
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    EXPECT_EQ(g_ram[0x1903], 0x80);
    EXPECT_EQ(con->ppu->r.inidisp, 0x80);
    EXPECT_EQ(g_ram[0x77], (uint8_t)(step + 1));
    for (int a = 0x90; a <= 0x815; a++) ASSERT_EQ(g_ram[a], 0) << std::hex << a;
    for (int a = 0x04; a < 0x90; a++) {
      if (a == 0x77) continue;
      ASSERT_EQ(g_ram[a], a == 0x50 || a == 0x75 ? 0 : (a == 0x76 ? 0x0D : 0xAA)) << std::hex << a;
    }
    EXPECT_EQ(g_ram[0x816], 0xAA);
    EXPECT_EQ(g_ram[0x817], 0xAA);
    EXPECT_EQ(NativeRegs.fx, 1);
    EXPECT_EQ(NativeRegs.X, 0x8F);
  }
}

TEST_F(NativeModeDispatchTest, AJumpWithoutARoutineIsNotedAndKeepsTheStack) {
  // Mode $19 has no row: its handler word is the script table's first word, an address with no
  // routine.
  g_ram[0x75] = 1;
  g_ram[0x76] = 0x19;
  testing::internal::CaptureStderr();
  dispatch();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_standin_calls.empty());
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(native_unresolved_pending, 1);
  EXPECT_EQ(native_unresolved_site, 0x8085BCu);
  EXPECT_EQ(native_unresolved_target, 0x80C000u);

  // A script word without a routine: the step's site.
  native_unresolved_pending = 0;
  g_ram[0x75] = 0;
  g_ram[0x76] = 0x18;
  g_ram[0x77] = 3;  // one past the last step: the word after the list
  testing::internal::CaptureStderr();
  dispatch();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(native_unresolved_pending, 1);
  EXPECT_EQ(native_unresolved_site, 0x8085E7u);
}

