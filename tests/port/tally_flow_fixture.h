// The tally screen of game mode $0A end to end on a synthetic image, in either form of the native
// engine: after the reset (its mode $0D idles), game mode $0A's script and handler run one pass
// of the main loop per frame with scripted pads, then the game returns to mode $09, whose script
// runs and whose handler (another screen's, $80:D81B) is a logging stand-in, as are the timed
// run's three callees of the handler ($80:D8EF clock warning, $80:DFB9 broadcast-end check,
// $80:DF55 animated tiles), mode $09's banner step ($80:D5FD) and the set-up's callees that need
// the game's data. The image holds the two modes' script lists and handlers as the game's tables
// give them, the tally screen's step table $80:DD5F, and small tile strings of the test's
// choosing where the screen draws its texts.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

struct TallyFlowFixture : NativePortFixture {
  static constexpr std::pair<uint32_t, int> kStandins[] = {
      {0x82811D, 3}, {0x828701, 3}, {0x828525, 3}, {0x828BFE, 2}, {0x828BD8, 2}, {0x80B178, 2},
      {0x80B208, 2}, {0x80D8EF, 2}, {0x80DFB9, 2}, {0x80DF55, 3}, {0x80D5FD, 2}, {0x80D81B, 2}};
  template <size_t... I>
  static void install_standins(std::index_sequence<I...>) {
    ((*native_routine_slot(kStandins[I].first) = kStandins[I].second == 3 ? routine_standin<kStandins[I].first, 3>
                                                                         : routine_standin<kStandins[I].first, 2>),
     ...);
  }
  static const GameInfo& info() {
    static const GameInfo i = [] {
      GameInfo g{};
      g.title_id = "native-tally-flow-test";
      g.frame_fn = native_run_frame;
      return g;
    }();
    return i;
  }

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x81E000, 0x0300);
    put_program(2, 0x81E800, 0x0600);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode $0A: its script and handler; mode $09: its script and handler.
    image.put16(0x80B4F9 + 2 * 0x0A, 0xDD45);
    image.put16(0x80B52B + 2 * 0x0A, 0xC030);
    put_words(0x80C030, {0xD5D9, 0xDCE6, 0xD656, 0xDD2B, 0x89B4});
    image.put16(0x80B4F9 + 2 * 0x09, 0xD81B);
    image.put16(0x80B52B + 2 * 0x09, 0xC040);
    put_words(0x80C040, {0x8FA6, 0xD5D9, 0xD5FD, 0xD656, 0xD79D, 0x89C8});
    put_words(0x80DD5F, {0xDD67, 0xDDEF, 0xDE5E, 0xDF31});
    // The screen's texts: the count's label and picture, the points' label, the bonus text.
    image.put(0x80DD98, {0x12, 0x71, 0x72});
    image.put(0x80DD9D, {0x11, 0x73});
    image.put(0x80DF26, {0x12, 0x51, 0x52});
    image.put(0x80DE4F, {0x13, 0x61, 0x62, 0x63});
    image.put16(0x81800C, 0);
    // The screen loads of both modes (before minute 40 their lists start $24 and $2C bytes on):
    // no graphics blocks.
    for (uint32_t y : {0x00u, 0x24u, 0x2Cu}) image.put(0x829323 + y, {0xFF, 0xFF, 0x00, 0x00});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void put_words(uint32_t at, const std::vector<uint16_t>& words) {
    for (size_t k = 0; k < words.size(); k++) image.put16(at + 2 * (uint32_t)k, words[k]);
  }

  std::string log;
  // One frame with pad 1 holding `pad` (the console's joypad word: $0080 is A); the receiver's
  // minute pinned away from a broadcast's end.
  void frame(uint16_t pad = 0) {
    g_ram[0x1FFFF] = 3;
    g_input.joy_valid = 1, g_input.joy[0] = pad;
    boot_frame();
  }
  void boot_frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // The boot in engine form `form` (1 host thread, 2 fibers) up to the reset mode's idle; gives
  // the main loop's S there.
  uint16_t boot_to_idle(int form) {
    boot(&info());
    EngineMode = form;
    install_standins(std::make_index_sequence<std::size(kStandins)>{});
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) boot_frame();
    EXPECT_EQ(g_ram[0x76], 0x0D);
    return NativeRegs.S;
  }
  // Game mode $0A from its first step, after a timed run that gathered `tally` of `target`.
  void enter_tally(uint8_t tally, uint8_t target, uint8_t result = 1) {
    g_ram[0x09C5] = tally, g_ram[0x09C9] = target, g_ram[0x1990] = result;
    g_ram[0x09C6] = 0;
    g_ram[0x76] = 0x0A, g_ram[0x75] = 0, g_ram[0x77] = 0;
  }
  int standin_calls(uint32_t addr) const {
    int n = 0;
    for (const RoutineStandinCall& c : g_standin_calls) n += c.addr == addr;
    return n;
  }
};
