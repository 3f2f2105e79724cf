// The warm-up run of game mode $18 on a synthetic image, for the program-path runs in both forms
// of the native engine: after the reset the image idles in mode $0D; a test then enters mode $18,
// whose script runs its two set-up steps ($80:91FC and the trampoline $80:B7EC into $81:C1AE)
// and whose handler ($80:B7F1) runs the mode's frame routine $81:C29A every frame. The tables of
// bank $81 the mode reads are chosen here (but the state table $81:C2C1 and the port-step table
// $81:C61F, which are the game's): course 1's target point $0040, its start minute $21, the
// frame phases and the port steps of the envelope. The rider palettes, the course loader and the
// column decoder and the mode's display set-up $82:9182 (screens of their own) stand in, and so do the bank $82 services the race runs
// stand in.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "port/native/native_routines.h"
#include "routine_standin.h"

struct WarmupFlowFixture : NativePortFixture {
  static constexpr uint8_t kSegment = 1, kStartMinute = 0x21;
  static constexpr uint16_t kTarget = 0x0040;
  static GameInfo info() {
    GameInfo i{};
    i.title_id = "native-warmup-flow-test";
    i.frame_fn = native_run_frame;
    return i;
  }
  static inline const GameInfo kInfo = info();
  std::string log;

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x81E000, 0x0300);
    put_program(2, 0x81E800, 0x0600);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode $18: its two set-up steps, then the handler.
    image.put16(0x80B4F9 + 2 * 0x18, 0xB7F1);
    image.put16(0x80B52B + 2 * 0x18, 0xC030);
    image.put(0x80C030, {0xFC, 0x91, 0xEC, 0xB7});
    image.put16(0x81800C, 0);
    image.put8(0x81800E, 0);
    const uint16_t states[4] = {0xC2D9, 0xC331, 0xC393, 0xC3A5};
    for (int k = 0; k < 4; k++) image.put16(0x81C2C1 + 2 * k, states[k]);
    for (int k = 0; k < 8; k++) image.put16(0x81C2C9 + 2 * k, kTarget);
    image.put(0x81C3A1, {0x3B, kStartMinute, 0x3B, 0x3B});
    image.put(0x81C461, {0x20, 0x28, 0x30, 0x38, 0x40, 0x48, 0x50, 0x58});
    image.put(0x81C469, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A});
    const uint16_t phases[8] = {8, 16, 24, 32, 40, 48, 56, 64};
    for (int k = 0; k < 8; k++) image.put16(0x81C473 + 2 * k, phases[k]);
    const uint16_t limits[5] = {10, 26, 50, 56, 81};
    for (int k = 0; k < 5; k++) image.put16(0x81C5FE + 2 * k, limits[k]);
    const uint16_t steps[6] = {0xC62B, 0xC636, 0xC641, 0xC643, 0xC641, 0xC64E};
    for (int k = 0; k < 6; k++) image.put16(0x81C61F + 2 * k, steps[k]);
    // The message's two strings and the run's end text: blank tiles.
    image.put16(0x81C6B0, 0xC688), image.put16(0x81C6B2, 0xC69C);
    // Acceleration and top speed of the rider steps.
    image.put(0x80B864, {0x10, 0x10, 0x10});
    image.put(0x80B86D, {0x10, 0x10, 0x10});
    image.put(0x80B886, {0x03, 0x03, 0x03});
    image.put(0x80B883, {0x00, 0x00, 0x00});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void install_standins() {
    install_loader_standins();
    *native_routine_slot(0x82899B) = routine_standin<0x82899B, 3>;
    *native_routine_slot(0x81A0F4) = routine_standin<0x81A0F4, 3>;
    *native_routine_slot(0x818A4D) = routine_standin<0x818A4D, 3>;
    *native_routine_slot(0x829182) = routine_standin<0x829182, 3>;
  }
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // Boot in the engine form and idle in mode $0D; then mode $18 from its first step.
  void enter_warmup(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);
    g_ram[0x76] = 0x18, g_ram[0x75] = 0, g_ram[0x77] = 0;
    g_ram[0x7C] = kSegment;
  }
  // One frame with pad 1's buttons and the receiver's minute pinned.
  void warmup_frame(uint16_t pad, uint8_t minute) {
    g_ram[0x1FFFF] = minute;
    g_input.joy_valid = 1, g_input.joy[0] = pad;
    frame();
  }
};
