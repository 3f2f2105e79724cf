// The distance run's result sequence in the native engine on a synthetic image, for the scenario
// of game mode $14: after the reset the test puts the game in mode $14's handler with the bike
// stopped (result step 1, pose timer $20, as the run leaves it) and runs main-loop passes with
// scripted pads until the mode's script starts again.
//
// The image holds the step list $80:E739 as the game has it, the poses $80:E92F and the grade
// bonuses $80:F155 (grade 2's is 10). The mode's handler ($80:E6D2) and the run (step 0,
// $80:E85B) belong to the distance run itself; until they are joined here the handler stands in
// as its per-frame step describes it (grade sign, clock warning, the skip check by JSL, then the
// step routine by computed jump), and the run only counts its frames. Mode $14's script is the
// switch to the handler alone.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace distance_results_flow {

// The distance run's grade sign and clock warning (not this sequence's), besides the loader's
// stand-ins.
inline constexpr std::pair<uint32_t, int> kOthers[] = {{0x80E771, 2}, {0x80E74D, 2}};
template <size_t... I>
void install_others(std::index_sequence<I...>) {
  ((*native_routine_slot(kOthers[I].first) =
        kOthers[I].second == 3 ? routine_standin<kOthers[I].first, 3> : routine_standin<kOthers[I].first, 2>),
   ...);
}

// The run (step 0): counts the frames it is entered.
inline int g_run_frames = 0;
inline uint32_t run_standin() {
  g_run_frames++;
  return native_rts();
}
// Mode $14's handler as far as the result steps go: the grade sign and the clock warning, the
// skip check (JSL, return $80:E6F8), then the step routine of result_step from $80:E739.
inline uint32_t handler_standin() {
  native_push16(0xE6F0);
  native_80_E771();
  native_push16(0xE6F3);
  native_80_E74D();
  native_push8(0x80);
  native_push16(0xE6F7);
  native_81_C956();
  const uint8_t step = g_ram[0xCD];
  const uint16_t target = native_read16(0x80E739 + 2 * step);
  return native_jump(0x800000 | target) ? 1 : 0;
}

inline GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-distance-results-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
inline const GameInfo kInfo = flow_info();

struct Fixture : NativePortFixture {
  std::string log;

  void SetUp() override {
    NativePortFixture::SetUp();
    image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true);
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x818000, 0x0300);
    put_program(2, 0x819000, 0x0600);
    // The reset's mode $0D: one step, then nothing.
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
    // Mode $14: the script's switch to the handler, the handler and its step list.
    image.put16(0x80B4F9 + 2 * 0x14, 0xE6D2);
    image.put16(0x80B52B + 2 * 0x14, 0xC030);
    image.put(0x80C030, {0xC8, 0x89});
    const uint16_t steps[8] = {0xE85B, 0xE8E5, 0xE933, 0xE93C, 0xE998, 0xE9FC, 0xEA01, 0xEA3E};
    for (int k = 0; k < 8; k++) image.put16(0x80E739 + 2 * k, steps[k]);
    image.put(0x80E92F, {0x11, 0x12, 0x13, 0x14});
    image.put(0x80F155, {0x05, 0x07, 0x0A, 0x14, 0x28, 0x50});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // One main-loop pass with pad 1 holding `pad`.
  void frame(uint16_t pad = 0) {
    g_input.joy_valid = 1;
    g_input.joy[0] = pad;
    g_ram[0x1FFFF] = 3;  // the receiver's minute: no end minute
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // Boots in the given engine form and idles in the reset's mode; gives the idle stack pointer.
  uint16_t start(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_loader_standins();
    install_others(std::make_index_sequence<std::size(kOthers)>{});
    *native_routine_slot(0x80E6D2) = handler_standin;
    *native_routine_slot(0x80E85B) = run_standin;
    g_run_frames = 0;
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    return NativeRegs.S;
  }
  // Mode $14's handler with the bike stopped: result step 1, pose 0 for $20 frames; the distance
  // 450 (factor 2), grade 2 (bonus 10), best distance 300, best total 500.
  void bike_stopped() {
    g_ram[0x76] = 0x14, g_ram[0x75] = 1, g_ram[0x77] = 0, g_ram[0x1923] = 0;
    g_ram[0xCD] = 1, g_ram[0xCE] = 0, g_ram[0xCF] = 0x20;
    g_ram[0x1569] = 450 & 0xFF, g_ram[0x156A] = 450 >> 8;
    g_ram[0x1567] = 300 & 0xFF, g_ram[0x1568] = 300 >> 8;
    g_ram[0x156D] = 500 & 0xFF, g_ram[0x156E] = 500 >> 8;
    g_ram[0x156B] = 2;
    g_ram[0x1999] = 0;
  }
};

}  // namespace distance_results_flow
