// The end of a broadcast in both forms of the native engine on a synthetic image: after the
// reset, game mode $0F's set-up totals the times and the end screen reveals them row by row;
// scripted presses of A dismiss its banners and prompts until it waits in state 9, where Start
// starts the closing credits (mode $12, the broadcast clock cleared). After the credits' set-up
// (whose sound upload the hand-worked tests follow; here, as in the race's flow, the harness's
// sound unit does not answer in time) the roll feeds rows into BG3's map, dims and fades in
// again at $0700, ends at $0780 and holds it; Start during the 448-frame wait does nothing, after it the game restarts
// through the port's answer to the BIOS exit. Then every bridged routine of the end screen and
// the credits runs once natively and once from an entry wrapper through its bridge.
#include <algorithm>
#include <string>
#include <utility>

#include "bridge_wrapper_check.h"
#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "port/game_hooks.h"
#include "port/native/native_routines.h"
#include "native_screens_end_credits_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// The bridged routines of the end screen and the credits.
constexpr uint32_t kBridged[] = {0x8098DE, 0x809949, 0x80997E, 0x8099F0, 0x809A43, 0x809ABF, 0x809B0D,
                                 0x809C14, 0x809C58, 0x809C79, 0x809D0E, 0x809F76, 0x809FB6};

GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-end-credits-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = flow_info();

constexpr uint16_t kPadA = 0x0080, kPadStart = 0x1000;

struct NativeEndCreditsFlow : EndCreditsFixture {
  int (*saved_hook)(uint32_t) = nullptr;
  std::string log;

  void more_tables() override {
    EndCreditsFixture::more_tables();
    put_program(0, 0x81E000, 0x0300);
    put_program(2, 0x81E800, 0x0600);
    put_program(6, 0x81F000, 0x0700);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode $0F: its set-up, then the end screen's handler; mode $12: the credits' set-up and handler.
    image.put16(0x80B4F9 + 2 * 0x0F, 0x98B2);
    image.put16(0x80B52B + 2 * 0x0F, 0xC020);
    image.put16(0x80C020, 0x97B9);
    image.put16(0x80B4F9 + 2 * 0x12, 0x9E9F);
    image.put16(0x80B52B + 2 * 0x12, 0xC030);
    image.put16(0x80C030, 0x9DDA);
    // The screen loader's lists: every mode's is empty.
    image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
    // The hundredths map: each stored byte stands for itself.
    std::vector<uint8_t> map(256);
    for (int k = 0; k < 256; k++) map[k] = (uint8_t)k;
    image.put(0x80C470, map);
  }
  void SetUp() override {
    EndCreditsFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    saved_hook = native_bios_exit_restart_hook;
    native_bios_exit_restart_hook = native_bios_exit_restart;
  }
  void TearDown() override {
    native_bios_exit_restart_hook = saved_hook;
    restart_request = 0;
    input_reset();
    native_kernel_reset_for_tests();
    EndCreditsFixture::TearDown();
  }
  void frame(uint16_t pad = 0) {
    g_input.joy_valid = 1, g_input.joy[0] = pad;
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // Frames until pred holds (at most limit); gives the frames run.
  template <class P>
  int until(P pred, int limit) {
    int n = 0;
    while (!pred() && n < limit) frame(), n++;
    return n;
  }

  void run_end(int form) {
    put_tables();
    boot(&kInfo);
    EngineMode = form;
    install_loader_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);
    const uint16_t idle_s = NativeRegs.S;

    // The broadcast's segment times, and mode $0F from its first step.
    const uint8_t times[12] = {1, 2, 50, 0, 59, 75, 1, 0, 0, 0, 58, 25};
    for (int k = 0; k < 12; k++) g_ram[0x083D + k] = times[k];
    g_ram[0x1FFFF] = 0x2A;
    g_ram[0x1FFFA] = 0x10;
    g_ram[0x76] = 0x0F, g_ram[0x75] = 0, g_ram[0x77] = 0;
    ASSERT_LT(until([] { return g_ram[0x75] != 0; }, 10), 10);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0849, g_ram + 0x084C), (std::vector<uint8_t>{4, 0, 50}));
    EXPECT_EQ(g_ram[0x0450], 0);

    // The five rows, one every 32 frames once the fade-in has ended.
    std::vector<int> rows;
    int frames = 0;
    while (g_ram[0x0450] == 0 && frames < 400) {
      const uint8_t before = g_ram[0x044F];
      frame(), frames++;
      if (g_ram[0x044F] != before) rows.push_back(frames);
    }
    ASSERT_EQ(rows.size(), 5u);
    for (int k = 1; k < 5; k++) EXPECT_EQ(rows[k] - rows[k - 1], 32) << k;
    const uint8_t first = g_ram[0x0450];
    EXPECT_TRUE(first == 2 || first == 4) << (int)first;

    // A banner or prompt, dismissed with A after its pause; then the score, and again.
    std::vector<uint8_t> states = {first};
    for (int step = 0; step < 6 && g_ram[0x0450] != 9; step++) {
      const uint8_t state = g_ram[0x0450];
      if (state == 2 || state == 3 || state == 4) {
        until([] { return g_ram[0x88] == 0; }, 40);
        frame(kPadA);
        frame();
      }
      until([state] { return g_ram[0x0450] != state; }, 80);
      states.push_back(g_ram[0x0450]);
    }
    ASSERT_EQ(g_ram[0x0450], 9);
    EXPECT_EQ(states.back(), 9);
    EXPECT_NE(std::find(states.begin(), states.end(), 1), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), 10), states.end());

    // Nothing happens without Start; Start starts the credits with the broadcast clock cleared.
    for (int k = 0; k < 5; k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0F);
    frame(kPadStart);
    ASSERT_LT(until([] { return g_ram[0x76] == 0x12; }, 3), 3);
    EXPECT_EQ(g_ram[0x1FFFF], 0);
    EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB], 0);

    // The credits' set-up after the fade-out: the roll at $FFFF.
    ASSERT_LT(until([] { return g_ram[0x75] != 0; }, 40), 40);
    EXPECT_EQ(g_ram[0xA6] | g_ram[0xA7] << 8, 0xFFFF);
    EXPECT_EQ(g_ram[0x190F], 0x80);
    frame();

    // The roll: one line every fourth frame, a strip queued every frame.
    auto pos = [] { return (uint16_t)(g_ram[0xA6] | g_ram[0xA7] << 8); };
    int moves = 0;
    uint16_t last = pos();
    for (int k = 0; k < 40; k++) {
      frame(kPadStart * (k & 1));
      if (pos() != last) moves++, last = pos();
      EXPECT_NE(g_ram[0x10000] | g_ram[0x10001] << 8, 2) << "a strip every frame";
    }
    EXPECT_EQ(moves, 10);
    EXPECT_EQ(g_ram[0x76], 0x12);
    EXPECT_LT(pos(), 0x0100);
    // The profile has grown: the middle band at the level before the current one.
    EXPECT_EQ(g_ram[0x0471], g_ram[0x087E] - 1);

    // On to the last lines before the dimming: the dimming, then the end of the roll.
    g_ram[0xA6] = 0xF0, g_ram[0xA7] = 0x06;
    until([&] { return pos() >= 0x0700; }, 80);
    EXPECT_EQ(g_ram[0x190F], 0);
    EXPECT_EQ(g_ram[0x1905], 5);
    ASSERT_LT(until([] { return g_ram[0xC1] != 0; }, 4 * 0x90), 4 * 0x90);
    EXPECT_EQ(pos(), 0x0780);
    EXPECT_EQ(g_ram[0x8A] | g_ram[0x8B] << 8, 447);

    // The wait: Start during it does nothing.
    int waited = 1;
    while ((g_ram[0x8A] | g_ram[0x8B] << 8) != 0 && waited < 500) {
      const int left = g_ram[0x8A] | g_ram[0x8B] << 8;
      frame(left > 2 && waited % 2 ? kPadStart : 0);
      waited++;
    }
    EXPECT_EQ(waited, 448);
    EXPECT_EQ(restart_request, 0);
    EXPECT_EQ(pos(), 0x0780);
    frame();
    frame();
    EXPECT_EQ(restart_request, 0);
    frame(kPadStart);
    ASSERT_LT(until([] { return restart_request != 0; }, 3), 3);
    EXPECT_EQ(restart_request, 1);
    EXPECT_EQ(g_ram[0x76], 0x12);

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeEndCreditsFlow, HostThreadForm) { run_end(1); }
TEST_F(NativeEndCreditsFlow, FiberForm) { run_end(2); }

// Each bridged routine of the end screen and the credits from one saved state with the state's
// work in hand (its pause run out, A and Start pressed, the entry's digits, the profile and the
// backdrop mid-way): once natively through the routine table and once in the recompiled engine
// from an entry wrapper through its bridge; work RAM and the registers end the same.
TEST_F(NativeEndCreditsFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  put_tables();
  boot(&kInfo);
  native_routines_install();
  install_loader_standins();
  memset(g_ram, 0, 0x20000);
  g_ram[0x88] = 1;
  g_ram[0x26] = 0x80;
  g_ram[0x21] = 0x19;
  g_ram[0x63] = 0x18;
  g_ram[0x044F] = 1;
  g_ram[0x0451] = 1;
  g_ram[0x085C] = g_ram[0x085D] = 1;
  for (int k = 0; k < 15; k++) g_ram[0x083D + k] = (uint8_t)(k + 1);
  g_ram[0x1570] = 3, g_ram[0x1571] = 0, g_ram[0x1572] = 9;
  g_ram[0xA2] = 0x3E, g_ram[0xA3] = 0x01;
  g_ram[0x087E] = 6;
  g_ram[0x0880] = 0x0C;
  g_ram[0x10000] = 2;
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged));
  ASSERT_FALSE(HasFatalFailure());
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // Every routine called from bank $80 and returning short.
    Check check;
    check.saved = &saved;
    check.start.pb = 0x80;
    check.native_s = kShortReturnS;
    NativeEnd n;
    check_entry(table, entry, check, &n);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(n.wram, saved) << "the state's work done";
  }
}

}  // namespace
