// Game mode 9, the timed course run, on a synthetic image through SnesInit and the native engine:
// the reset's idle mode, mode 9's script and handler as the game's tables list them, the run's
// per-object list at $80:D234 (the game's), and tables the test chooses for the rest (the banner,
// the countdown signs, the riders' speeds and ramps). The tally screen that follows (mode $0A) and
// the course column streamer are not hand-written here: their slots hold recording stand-ins, as
// do the sound-program pieces the reset reaches. The joined screens scenario builds on it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace timed_run {

// The run's per-object list as the game holds it at $80:D234.
inline constexpr uint16_t kObjectList[19] = {0xD97C, 0xC057, 0xF78E, 0xFBF5, 0xDBFC, 0xABCD, 0xC391,
                                             0xF931, 0xCA98, 0xBCF3, 0xDA2A, 0xDA0E, 0xDC70, 0xBF5C,
                                             0xC0B4, 0xC09F, 0xDA77, 0xF757, 0xDA55};
// The countdown signs at $80:D948: per sign two OAM entries (x, y, tile, attributes).
inline const std::vector<uint8_t> kSigns = {0x70, 0x50, 0x01, 0x31, 0x80, 0x50, 0x02, 0x31,  // 3
                                            0x70, 0x50, 0x03, 0x31, 0x80, 0x50, 0x04, 0x31,  // 2
                                            0x70, 0x50, 0x05, 0x31, 0x80, 0x50, 0x06, 0x31,  // 1
                                            0x68, 0x48, 0x07, 0x33, 0x88, 0x48, 0x08, 0x33};  // GO

// Slots this test keeps out of the run: the loader routines that need the game's own data, the
// column streamer and the tally screen that follow, and what the reset's sound upload reaches.
inline constexpr std::pair<uint32_t, int> kStandins[] = {{0x82811D, 3}, {0x828701, 3}, {0x828525, 3},
                                                         {0x828BFE, 2}, {0x828BD8, 2}, {0x80B178, 2},
                                                         {0x80DA77, 2}, {0x80DCE6, 2}, {0x80DD45, 2}};
template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kStandins[I].first) =
        kStandins[I].second == 3 ? routine_standin<kStandins[I].first, 3> : routine_standin<kStandins[I].first, 2>),
   ...);
}
inline void install_standins() { install_standins(std::make_index_sequence<std::size(kStandins)>{}); }

inline int standin_calls(uint32_t addr) {
  int n = 0;
  for (const RoutineStandinCall& c : g_standin_calls) n += c.addr == addr;
  return n;
}

inline uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

inline GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-timed-run-test";
  info.frame_fn = native_run_frame;
  return info;
}
inline const GameInfo kInfo = flow_info();

// The image's tables for the timed run and the reset before it.
inline void put_tables(SynthImage& image) {
  // Every sound program the uploads can name: the same small echo program.
  for (unsigned i = 0; i < 7; i++) put_sound_program(image, i, 0x81E000 + 0x100 * i, 0x0300);
  image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
  image.put16(0x80B52B + 2 * 0x0D, 0xC010);
  image.put(0x80C010, {0xE1, 0x86});
  // The display set-up's block lists: empty for the idle mode and for modes 9 and $0A before the
  // broadcast's minute 40.
  for (uint32_t y : {0x00u, 0x24u, 0x2Cu}) image.put(0x829323 + y, {0xFF, 0xFF, 0x00, 0x00});
  // Mode 9: its handler and script; mode $0A: the tally screen's handler and script.
  image.put16(0x80B4F9 + 2 * 0x09, 0xD81B);
  image.put16(0x80B52B + 2 * 0x09, 0xB57B);
  image.put(0x80B57B, {0xA6, 0x8F, 0xD9, 0xD5, 0xFD, 0xD5, 0x56, 0xD6, 0x9D, 0xD7, 0xC8, 0x89});
  image.put16(0x80B4F9 + 2 * 0x0A, 0xDD45);
  image.put16(0x80B52B + 2 * 0x0A, 0xB587);
  image.put(0x80B587, {0xD9, 0xD5, 0xE6, 0xDC, 0x56, 0xD6, 0x2B, 0xDD, 0xB4, 0x89});
  for (int k = 0; k < 19; k++) image.put16(0x80D234 + 2 * k, kObjectList[k]);
  // The banner: 15 sprites, tiles $60 + k (drawn as k), x 16k, y 24.
  for (int k = 0; k < 15; k++) {
    image.put8(0x80D629 + k, (uint8_t)(0x60 + k));
    image.put8(0x80D638 + k, (uint8_t)(16 * k));
    image.put8(0x80D647 + k, 24);
  }
  image.put(0x80D948, kSigns);
  // The recovery states' routines, their waits and the lane positions.
  image.put(0x80BB1F, {0x45, 0x56, 0x82, 0xCF, 0x41, 0x5B});
  image.put(0x80BB25, {0xBB, 0xBB, 0xBB, 0xBB, 0xBC, 0xBC});
  image.put(0x80BB30, {0x08, 0x0A, 0x0F, 0x14, 0x18});
  image.put(0x80BACF, {0x39, 1, 1, 1, 1, 1, 1, 1});
  image.put(0x80F6AB, {0x0E, 0x1A, 0x26, 0x32});
  // The column decoder's lane rings.
  for (int l = 0; l < 6; l++) {
    image.put8(0x80F6C0 + l, (uint8_t)(0x09D3 + 64 * l));
    image.put8(0x80F6C6 + l, (uint8_t)((0x09D3 + 64 * l) >> 8));
  }
  // Every ramp profile ends at once.
  for (int n = 0; n < 25; n++) image.put8(0x80F536 + n, 0x00), image.put8(0x80F54F + n, 0xE0);
  image.put8(0x80E000, 0xFF);
  // The course elements' command handlers, types $00-$1A.
  const uint16_t handlers[27] = {0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                 0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                 0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};
  for (int t = 0; t < 27; t++) image.put16(0x80F6DF + 2 * t, handlers[t]);
  // Acceleration and top speed.
  image.put(0x80B864, {0x10, 0x10, 0x10});
  image.put(0x80B86D, {0x10, 0x10, 0x10});
  image.put(0x80B886, {0x03, 0x03, 0x03});
  image.put(0x80B883, {0x00, 0x00, 0x00});
}

// The machine booted into the reset's idle mode, ready to enter mode 9 from its first step.
struct TimedRunFixture : NativePortFixture {
  std::string log;
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    g_standin_calls.clear();
    put_tables(image);
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    g_standin_calls.clear();
    NativePortFixture::TearDown();
  }
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  // Boots in the given form of the native engine and waits for the idle mode.
  void start(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);
  }
  // One frame with pad 1's B held and the receiver's minute pinned.
  uint8_t minute = 3;
  void run_frame_b() {
    g_ram[0x1FFFF] = minute;
    g_input.joy_valid = 1, g_input.joy[0] = 0x8000;
    frame();
  }
  // Mode 9 from its first step; gives the frames its script took.
  int enter_mode9() {
    g_ram[0x76] = 0x09, g_ram[0x75] = 0, g_ram[0x77] = 0;
    int setup = 0;
    while (g_ram[0x75] == 0 && setup < 12) run_frame_b(), setup++;
    return setup;
  }
};

}  // namespace timed_run
