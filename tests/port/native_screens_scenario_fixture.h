// The screens of the game joined on one synthetic image: the reset's idle mode, the rider select
// screen (mode $01), the warm-up run (mode $18) up to the race's start (mode 3), the timed run
// (mode $09) and its tally screen (mode $0A), the distance run
// (mode $14) with its result sequence, the end screen (mode $0F) and the credits (mode $12) to
// the game's restart, and game mode 4's background actors, each screen's
// tables as its own fixture chooses them, every hand-written routine in its slot. What still
// stands in: the reset's services that need the game's own data (the sound program pieces, the
// decompressor, the frame tables, the number display, the rider speed set-up) and the warm-up's
// display set-up, course loader, column decoder and rider palettes, screens of their own.
#pragma once
#include <string>
#include <vector>

#include "console/audio/apu.h"
#include "background_actors_fixture.h"
#include "distance_run_scenario.h"
#include "native_screens_end_credits_fixture.h"
#include "port/game_hooks.h"
#include "timed_run_fixture.h"
#include "native_screens_select_fixture.h"
#include "warmup_flow_fixture.h"

struct ScreensScenarioFixture : WarmupFlowFixture {
  // Pad 1's buttons as the pads hold them.
  static constexpr uint16_t kRight = 0x0100, kA = 0x0080, kB = 0x8000, kStart = 0x1000;
  // The select screen's work RAM.
  static constexpr uint16_t kAngle = 0x1554, kSpeed = 0x1559, kFront = 0x1579, kPlayerRider = 0x154F;
  static constexpr uint16_t kConfirmed = 0x198B, kSliding = 0x198D, kSelectDelay = 0x198F;

  // 1 MiB, so that bank $9C (the end screen's backdrop colours) is in the image.
  ScreensScenarioFixture() { image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true); }
  int (*saved_hook_)(uint32_t) = nullptr;

  void SetUp() override {
    WarmupFlowFixture::SetUp();
    saved_hook_ = native_bios_exit_restart_hook;
    native_bios_exit_restart_hook = native_bios_exit_restart;
    // The end screen and the credits (Stadium flag 0, as the other screens have it): mode $0F's
    // set-up and handler, mode $12's set-up and handler; the hundredths map byte for byte.
    put_end_credits_tables(image, 0);
    image.put16(0x80B4F9 + 2 * 0x0F, 0x98B2);
    image.put16(0x80B52B + 2 * 0x0F, 0xC040);
    image.put16(0x80C040, 0x97B9);
    image.put16(0x80B4F9 + 2 * 0x12, 0x9E9F);
    image.put16(0x80B52B + 2 * 0x12, 0xC050);
    image.put16(0x80C050, 0x9DDA);
    std::vector<uint8_t> map(256);
    for (int k = 0; k < 256; k++) map[k] = (uint8_t)k;
    image.put(0x80C470, map);
    // Mode 4: the segment results' handler, its set-up taken as done; the actors' tables, the
    // type-0 figure's path (one waypoint far off, then the end mark) and its facings.
    image.put16(0x80B4F9 + 2 * 0x04, 0x95A2);
    image.put16(0x80B52B + 2 * 0x04, 0xC010);
    actors_fixture::put_actor_tables(image);
    image.put16(0x819C3F, 0x0010), image.put16(0x819C41, 0x0030), image.put16(0x819C43, 0x8000);
    image.put(0x819DE0, {0, 2, 6, 4});
    distance_run_scenario::put_tables(image);
    timed_run::put_tables(image);
    // The tally screen's step table and its texts: the count's label and picture, the points'
    // label, the bonus text.
    const uint16_t tally_steps[4] = {0xDD67, 0xDDEF, 0xDE5E, 0xDF31};
    for (int k = 0; k < 4; k++) image.put16(0x80DD5F + 2 * k, tally_steps[k]);
    image.put(0x80DD98, {0x12, 0x71, 0x72});
    image.put(0x80DD9D, {0x11, 0x73});
    image.put(0x80DF26, {0x12, 0x51, 0x52});
    image.put(0x80DE4F, {0x13, 0x61, 0x62, 0x63});
    image.put(0x80E92F, {0x11, 0x12, 0x13, 0x14});  // the result sequence's poses
    select_screen_image::put_tables(image);
    // Mode $01: the select screen's init step, then its handler.
    image.put16(0x80B4F9 + 2 * 0x01, 0x89D7);
    image.put16(0x80B52B + 2 * 0x01, 0xC020);
    image.put(0x80C020, {0x26, 0x8F});
  }
  void TearDown() override {
    native_bios_exit_restart_hook = saved_hook_;
    restart_request = 0;
    WarmupFlowFixture::TearDown();
  }
  static uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

  // A frame with pad 1 holding `pad` and the receiver's minute pinned.
  void pad_frame(uint16_t pad, uint8_t minute = 3) { warmup_frame(pad, minute); }
  template <class Done>
  int run_until(Done done, int limit, uint16_t pad, uint8_t minute = 3) {
    int n = 0;
    while (!done() && n < limit) pad_frame(pad, minute), n++;
    return n;
  }

  // Boots in the engine's form and idles in the reset's mode $0D; gives the main loop's idle S.
  uint16_t boot_idle(int form) {
    boot(&kInfo);
    EngineMode = form;
    for (size_t k = 0; k < std::size(kWarmupOnly); k++) real_[k] = *native_routine_slot(kWarmupOnly[k]);
    install_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;  // no receiver
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0D);
    return NativeRegs.S;
  }
  // The warm-up's display set-up, course loader, column decoder and rider palettes stand in there
  // only; the other screens use the hand-written ones with the image's tables.
  static constexpr uint32_t kWarmupOnly[4] = {0x82899B, 0x81A0F4, 0x818A4D, 0x829182};
  NativeRoutineFn real_[4] = {};
  void restore_warmup_standins() {
    for (size_t k = 0; k < std::size(kWarmupOnly); k++) *native_routine_slot(kWarmupOnly[k]) = real_[k];
  }
  // The same image from a new reset: the hand-over between screens the game reaches only through
  // parts that stand in (the race past its start).
  uint16_t reboot_idle(int form) {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    native_port_reset();
    native_routines_install();
    native_kernel_reset_for_tests();
    g_standin_calls.clear();
    const uint16_t idle_s = boot_idle(form);
    restore_warmup_standins();
    return idle_s;
  }
  // Enters `mode` from its first step as the mode switch leaves it.
  static void enter_mode(uint8_t mode) { g_ram[0x76] = mode, g_ram[0x75] = 0, g_ram[0x77] = 0; }

  // No routine missing, none unbuilt, the stack back at the main loop's level.
  void expect_clean(uint16_t idle_s) {
    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};
