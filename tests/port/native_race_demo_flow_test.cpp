// The demonstration race end to end in both forms of the native engine on a synthetic image:
// after the reset, game mode $0C's handler runs once per main-loop pass, its input playback steps
// through a recorded script in bank $9C and, on the script's end code, leaves through $80:F3C7
// with the fade step decremented. The race passes of other parts stand in as they are
// described: the countdown gives the start signal (DP $92 = 1) on its second frame, the riders'
// control step notes rider 0's control byte, the rest only return.
#include <utility>

#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// The per-frame services and every race pass the handler calls, but the playback, its end and
// the controller picture with its caption, which run as written.
constexpr std::pair<uint32_t, int> kOthers[] = {
    {0x82811D, 3}, {0x828701, 3}, {0x828525, 3}, {0x828BFE, 2}, {0x828BD8, 2}, {0x80B178, 2}, {0x80B208, 2},
    {0x80AB34, 2}, {0x80C057, 2}, {0x80C74F, 2}, {0x80BB3A, 2}, {0x80F786, 2}, {0x80FBF5, 2}, {0x80C19B, 2},
    {0x80C776, 2}, {0x80C1F3, 2}, {0x80FC5F, 2}, {0x80F92F, 2}, {0x80FD7E, 2}, {0x818A4D, 3}, {0x80CA93, 2},
    {0x80CE5D, 2}, {0x80BCBD, 2}, {0x80F32D, 2}, {0x80F755, 2}, {0x80AF3F, 2}, {0x819538, 3}};
template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kOthers[I].first) =
        kOthers[I].second == 3 ? routine_standin<kOthers[I].first, 3> : routine_standin<kOthers[I].first, 2>),
   ...);
}

// The riders' control step: rider 0's control byte as the race step sees it.
std::vector<uint8_t> g_controls;
uint32_t control_step() {
  g_controls.push_back(g_ram[0x017E]);
  return native_rts();
}
// The countdown: the start signal on its second frame.
int g_countdown_calls = 0;
uint32_t countdown() {
  if (++g_countdown_calls == 2) g_ram[0x92] = 1;
  return native_rts();
}

GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-demo-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = flow_info();

struct NativeRaceDemoFlow : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    image = SynthImage::make(SynthImage::kLoRom, 1024 * 1024, 0x00, true);
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x818000, 0x0300);
    put_program(2, 0x819000, 0x0600);
    // The reset's mode $0D: one step, then nothing; mode $0C's handler.
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    image.put16(0x80B4F9 + 2 * 0x0C, 0xF2D2);
    image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
    // The playback's code table: code 0 is the end; the script: $81 held 2, $48 held 1, $C2
    // held 0, the end code.
    image.put(0x80F213, {0xC7, 0xBE, 0xBA, 0xAD, 0xA2});
    image.put(0x80F218, {0xF3, 0xF3, 0xF3, 0xF3, 0xF3});
    image.put(0x9CD300, {2, 1, 0, 0xFF});
    image.put(0x9CD200, {0x81, 0x48, 0xC2, 0x00});
    // The controller picture's tables: direction nibble 2 is picture 3 (first tile $40), the
    // buttons B and Y first tile $90.
    for (int n = 0; n < 16; n++) image.put8(0x80F4AF + n, (uint8_t)(n == 2 ? 3 : 0));
    image.put(0x80F4BF, {0x00, 0x04, 0x08, 0x40, 0x0C});
    image.put(0x80F4C4, {0x80, 0x84, 0x88, 0x90});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  std::string missing;
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (err.find("missing routine") != std::string::npos) missing += err;
  }

  void run_demo(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_standins(std::make_index_sequence<std::size(kOthers)>{});
    *native_routine_slot(0x80ABC7) = control_step;
    *native_routine_slot(0x80C290) = countdown;
    g_controls.clear();
    g_countdown_calls = 0;
    g_standin_calls.clear();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;

    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);

    // Mode $0C's handler from here, the race not started, no fade, broadcast minute 3.
    g_ram[0x76] = 0x0C, g_ram[0x75] = 1, g_ram[0x77] = 0;
    g_ram[0x92] = 0, g_ram[0x1923] = 0, g_ram[0x94] = 0;
    g_ram[0x0CE1] = g_ram[0x0CE3] = 0;
    g_ram[0x017E] = 0x5A;
    g_ram[0x1FFFF] = 3;
    g_standin_calls.clear();
    int frames = 0;
    while (g_ram[0x76] == 0x0C && frames < 40) frame(), frames++;

    // Two frames before the start signal restart the script (rider 0's byte untouched, the first
    // entry's hold count loaded), then the first entry for its hold count and each later one for
    // its hold count plus one frame; the end code's frame runs no race step.
    EXPECT_EQ(g_controls, (std::vector<uint8_t>{0x5A, 0x5A, 0x81, 0x81, 0x48, 0x48, 0xC2}));
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(g_ram[0x76], 1);
    EXPECT_EQ(g_ram[0x75], 0);
    EXPECT_EQ(g_ram[0x77], 0);
    EXPECT_EQ(g_ram[0x88] | g_ram[0x89] << 8, 0x0708);
    EXPECT_EQ(g_ram[0x1923], 0xFF) << "decremented from 0";
    EXPECT_EQ(g_ram[0x098E], 0xC2);
    // The last frame still drew the controller picture and ran the effect objects.
    size_t effects = 0, rider_loops = 0;
    for (const RoutineStandinCall& c : g_standin_calls) {
      effects += c.addr == 0x819538;
      rider_loops += c.addr == 0x80C057;
    }
    EXPECT_EQ(effects, (size_t)frames);
    EXPECT_EQ(rider_loops, 8u * g_controls.size());
    EXPECT_EQ(g_ram[0x1680 + 2], 0x40);  // $C2: direction nibble 2
    EXPECT_EQ(g_ram[0x1680 + 14], 0x62);
    EXPECT_EQ(g_ram[0x1670 + 2], 0x90);  // B and Y
    EXPECT_EQ(g_ram[0x1670 + 14], 0x96);
    EXPECT_EQ(g_ram[0x1843], 2);
    EXPECT_EQ(missing, "");
  }
};

TEST_F(NativeRaceDemoFlow, HostThreadForm) { run_demo(1); }
TEST_F(NativeRaceDemoFlow, FiberForm) { run_demo(2); }

}  // namespace
