// The distance run (game mode $14) on a synthetic image, for the scenario runs of the native
// engine: after the reset, the mode's script as the game lists it ($80:B5AD), its handler
// ($80:E6D2) with the step table ($80:E739) and the run's per-object list ($80:DFCF) as the game
// holds them, every routine hand-written where it is built. The pieces of the program not built
// here stand in: the result skip check of bank $81, the factor of whole 200s (its line), the
// course column streamer, the far-background scroll and the seven result steps (logging their
// calls). The rest of the image holds the tables the run reads, with contents the tests choose.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace distance_run_scenario {

inline constexpr uint16_t kObjectList[20] = {0xEBD0, 0xC057, 0xF78E, 0xFBF5, 0xEEBB, 0xABCD, 0xC391,
                                             0xF931, 0xCA98, 0xBCF3, 0xECF4, 0xECD8, 0xEF37, 0xBF5C,
                                             0xC0B4, 0xC09F, 0xED1D, 0xF757, 0xF02D, 0xF097};
inline constexpr uint16_t kSteps[8] = {0xE85B, 0xE8E5, 0xE933, 0xE93C, 0xE998, 0xE9FC, 0xEA01, 0xEA3E};
inline constexpr uint16_t kScript[5] = {0x8FA6, 0xE4A9, 0xE4CB, 0xE5B0, 0x89C8};
inline constexpr uint8_t kEndMinutes[4] = {0x1F, 0x2E, 0x38, 0x3B};
inline constexpr uint8_t kWarnMinutes[4] = {0x1E, 0x2D, 0x37, 0x3A};
inline constexpr uint8_t kBonus[6] = {0, 10, 20, 40, 80, 160};

// The routines of other pieces that stand in, with the return bytes they pull.
inline constexpr std::pair<uint32_t, int> kStandins[] = {
    {0x81C956, 3}, {0x80ECD8, 2}, {0x80ED1D, 2}, {0x80E8E5, 2}, {0x80E933, 2}, {0x80E93C, 2},
    {0x80E998, 2}, {0x80E9FC, 2}, {0x80EA01, 2}, {0x80EA3E, 2}, {0x82811D, 3}, {0x828701, 3},
    {0x828525, 3}, {0x828BFE, 2}, {0x828BD8, 2}};
template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kStandins[I].first) =
        kStandins[I].second == 3 ? routine_standin<kStandins[I].first, 3> : routine_standin<kStandins[I].first, 2>),
   ...);
}

// The factor's line: Y = $1569 div 200, at least 1; M = 1; RTS.
inline uint32_t factor_line() {
  const uint16_t d = (uint16_t)(g_ram[0x1569] | g_ram[0x156A] << 8);
  NativeRegs.Y = d / 200 ? d / 200 : 1;
  native_sep(0x20);
  return native_rts();
}

inline GameInfo scenario_info() {
  GameInfo info{};
  info.title_id = "native-distance-run-scenario";
  info.frame_fn = native_run_frame;
  return info;
}
inline const GameInfo kInfo = scenario_info();

inline uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

// The image's tables for the reset and the distance run (shared with the joined scenario).
inline void put_tables(SynthImage& image) {
  put_sound_program(image, 0, 0x81E000, 0x0300);
  put_sound_program(image, 2, 0x81E800, 0x0600);
  // The reset's mode: one step, then nothing.
  image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);
  image.put16(0x80B52B + 2 * 0x0D, 0xC010);
  image.put(0x80C010, {0xE1, 0x86});
  // Game mode $14: the script, the handler, its steps and the run's list.
  image.put16(0x80B4F9 + 2 * 0x14, 0xE6D2);
  image.put16(0x80B52B + 2 * 0x14, 0xB5AD);
  for (int k = 0; k < 5; k++) image.put16(0x80B5AD + 2 * k, kScript[k]);
  for (int k = 0; k < 8; k++) image.put16(0x80E739 + 2 * k, kSteps[k]);
  for (int k = 0; k < 20; k++) image.put16(0x80DFCF + 2 * k, kObjectList[k]);
  image.put(0x80E749, std::vector<uint8_t>(kEndMinutes, kEndMinutes + 4));
  image.put(0x80E76D, std::vector<uint8_t>(kWarnMinutes, kWarnMinutes + 4));
  image.put(0x80F155, std::vector<uint8_t>(kBonus, kBonus + 6));
  image.put(0x80E7BB, {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA});
  image.put(0x80EBB6, {0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA});
  // The mode's screen: no graphics blocks, palette block 0.
  image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
  // Acceleration and top speed of the player's bike.
  image.put(0x80B864, {0x10, 0x10, 0x10});
  image.put(0x80B86D, {0x10, 0x10, 0x10});
  image.put(0x80B886, {0x03, 0x03, 0x03});
  image.put(0x80B883, {0x00, 0x00, 0x00});
  // Braking by index 5 (the measured run's slowing) and no speed floor.
  image.put(0x80B876, {0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x08});
  image.put(0x80B881, {0x00, 0x00});
  // Every ramp profile ends at once; the course elements' command handlers, types $00-$1A.
  for (int n = 0; n < 25; n++) image.put8(0x80F536 + n, 0x00), image.put8(0x80F54F + n, 0xE0);
  image.put8(0x80E000, 0xFF);
  const uint16_t handlers[27] = {0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                 0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                 0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};
  for (int t = 0; t < 27; t++) image.put16(0x80F6DF + 2 * t, handlers[t]);
  // The distance steps: nothing before the run, the measurement, the stop.
  image.put(0x80F034, {0x3A, 0xF0, 0x3B, 0xF0, 0x48, 0xF0});
  image.put8(0x80F03A, 0x60);
}

struct Scenario : NativePortFixture {
  std::string log;

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    g_standin_calls.clear();
    put_tables(image);
    more_tables();
  }
  // Tables a test adds (after the ones above, before the boot).
  virtual void more_tables() {}
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // The image booted in the native engine's form (1 host thread, 2 fibers), the stand-ins in their
  // slots, run until the reset's mode is idle; gives the main loop's idle S.
  uint16_t start(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_standins(std::make_index_sequence<std::size(kStandins)>{});
    *native_routine_slot(0x81CA05) = factor_line;
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0D);
    return NativeRegs.S;
  }
  // One frame with pad 1 holding the buttons and the receiver's minute pinned.
  void pad_frame(uint16_t buttons, uint8_t minute = 0x05) {
    g_ram[0x1FFFF] = minute;
    g_input.joy_valid = 1, g_input.joy[0] = buttons;
    frame();
  }
  std::vector<uint32_t> standin_calls_to(uint32_t addr) const {
    std::vector<uint32_t> out;
    for (const RoutineStandinCall& c : g_standin_calls)
      if (c.addr == addr) out.push_back(c.stacked[0] | c.stacked[1] << 8);
    return out;
  }
};

}  // namespace distance_run_scenario
