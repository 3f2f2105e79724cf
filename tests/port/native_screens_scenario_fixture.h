// The screens of the game joined on one synthetic image: the reset's idle mode, the rider select
// screen (mode $01), the warm-up run (mode $18) up to the race's start (mode 3), each screen's
// tables as its own fixture chooses them, every hand-written routine in its slot. What still
// stands in: the reset's services that need the game's own data (the sound program pieces, the
// decompressor, the frame tables, the number display, the rider speed set-up) and the warm-up's
// display set-up, course loader, column decoder and rider palettes, screens of their own.
#pragma once
#include <string>
#include <vector>

#include "console/audio/apu.h"
#include "native_screens_select_fixture.h"
#include "warmup_flow_fixture.h"

struct ScreensScenarioFixture : WarmupFlowFixture {
  // Pad 1's buttons as the pads hold them.
  static constexpr uint16_t kRight = 0x0100, kA = 0x0080, kB = 0x8000;
  // The select screen's work RAM.
  static constexpr uint16_t kAngle = 0x1554, kSpeed = 0x1559, kFront = 0x1579, kPlayerRider = 0x154F;
  static constexpr uint16_t kConfirmed = 0x198B, kSliding = 0x198D, kDelay = 0x198F;

  void SetUp() override {
    WarmupFlowFixture::SetUp();
    select_screen_image::put_tables(image);
    // Mode $01: the select screen's init step, then its handler.
    image.put16(0x80B4F9 + 2 * 0x01, 0x89D7);
    image.put16(0x80B52B + 2 * 0x01, 0xC020);
    image.put(0x80C020, {0x26, 0x8F});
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
    install_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;  // no receiver
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0D);
    return NativeRegs.S;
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
