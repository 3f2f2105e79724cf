// The frame machinery end to end in both forms of the native engine, on a synthetic image and on
// the frame image (vortle_frame, from its reset): the reset (its set-up and the receiver's
// detection), then one main-loop pass per NMI, with the
// routines of other parts standing in as they are described (the mode $00 steps $80:8F69 and
// $80:86F8, the decompressor's entries, the HDMA set-up, the per-frame $82:8701 and $82:8525).
// The NMI uploads what the frame queued and sends the queued sound command, the pads follow a
// script, and mode $00 hands over to the title mode on its 900th frame, the title to mode $0C at
// broadcast minute 4.
#include <utility>

#include "console/audio/apu.h"
#include "console/devices/pads.h"
#include "console/video/ppu.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// Mode $00's first step as the test has it: a two-tile string queued for VRAM $0400.
uint32_t mode0_first_step() {
  g_ram[0x1F00] = 0x12, g_ram[0x1F01] = 0x31, g_ram[0x1F02] = 0x32;
  g_ram[0x00] = 0x00, g_ram[0x01] = 0x04, g_ram[0x02] = 0x00, g_ram[0x03] = 0x1F, g_ram[0x0F] = 0x20;
  native_push16(0x9000);
  native_80_B2DE();
  return native_rts();
}
// Mode $00's second step: the screen's 900 frames and a sound command.
uint32_t mode0_timer_step() {
  g_ram[0x88] = 0x84, g_ram[0x89] = 0x03;
  NativeRegs.A = 0x21;
  native_push8(0x80);
  native_push16(0x9000);
  native_sfx_request();
  return native_rts();
}

GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-frame-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = flow_info();

struct NativeFrameFlow : NativePortFixture {
  // The image the flow runs on: the port fixture's synthetic one, or the frame image (the first
  // bodies' 1 MiB image with the frame machinery's routines in place), its tables below chosen
  // by the test where the image's own would send the flow elsewhere.
  virtual bool frame_image() const { return false; }

  void SetUp() override {
    NativePortFixture::SetUp();
    if (frame_image()) {
      image.bytes = test_read_file(test_cart_path("vortle_frame"));
      ASSERT_EQ(image.bytes.size(), 1024u * 1024u);
    }
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x818000, 0x0300);
    put_program(2, 0x819000, 0x0600);
    // Modes $00, $0E and $0C: handlers and step lists.
    image.put16(0x80B4F9 + 2 * 0x00, 0x8603);
    image.put16(0x80B4F9 + 2 * 0x0E, 0x86E4);
    image.put16(0x80B4F9 + 2 * 0x0C, 0xB55D);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put16(0x80B52B + 2 * 0x00, 0xC000);
    image.put16(0x80B52B + 2 * 0x0E, 0xC010);
    image.put16(0x80B52B + 2 * 0x0C, 0xC020);
    image.put(0x80C000, {0x69, 0x8F, 0xF8, 0x86, 0xC8, 0x89});
    image.put(0x80C010, {0xE1, 0x86});
    image.put(0x80C020, {0x5D, 0xB5});
    // Every mode's screen: no blocks, palette block 0.
    image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
  }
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
    if (err.find("missing routine") != std::string::npos) missing += err;
  }
  std::string missing;

  void run_flow(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_loader_standins();
    *native_routine_slot(0x808F69) = mode0_first_step;
    *native_routine_slot(0x8086F8) = mode0_timer_step;
    input_set_multitap(0, true);
    g_input.joy_valid = 1;

    // The reset: set-up and receiver detection (the fiber form may spread it over frames).
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    EXPECT_EQ(g_ram[0x76], 0x0D);
    EXPECT_EQ(g_ram[0x1904], 0x09);  // BGMODE's shadow from the reset set-up
    EXPECT_EQ(g_ram[0x1905], 0x16);
    EXPECT_NE(g_ram[0x1FFE1], 0x77);  // the detection wrote its answer
    EXPECT_EQ(g_ram[0x1FFF9], 19);
    EXPECT_EQ(g_ram[0x10000], 2);  // the VRAM queue empty

    // Mode $00 from its first step, the clock at minute 3 with 2,000 frames counted.
    g_ram[0x76] = 0x00, g_ram[0x75] = 0, g_ram[0x77] = 0;
    g_ram[0x1FFFF] = 3, g_ram[0x1FFFA] = (uint8_t)2000, g_ram[0x1FFFB] = (uint8_t)(2000 >> 8);
    g_input.joy[0] = 0x1080;
    frame();  // the script's start
    EXPECT_EQ(g_ram[0x77], 1);
    EXPECT_EQ(g_ram[0x20], 0x10);  // Start held, pressed this frame
    EXPECT_EQ(g_ram[0x21], 0x10);
    EXPECT_EQ(g_ram[0x24], 0x80);
    frame();  // step 1 queues the string
    EXPECT_EQ(g_ram[0x10000] | g_ram[0x10001] << 8, 2 + 12 + 4);
    EXPECT_EQ(g_ram[0x21], 0x00);  // held, not new
    g_input.joy[0] = 0x0000;
    frame();  // the NMI uploads it; step 2 sets the timer and queues sound $21
    EXPECT_EQ(con->ppu->vram[0x0400], 0x2031);
    EXPECT_EQ(con->ppu->vram[0x0401], 0x2032);
    EXPECT_EQ(g_ram[0x10000], 2);
    EXPECT_EQ(g_ram[0x20], 0);
    frame();  // the NMI sends the command; step 3 ends the init phase with a fade-in
    EXPECT_EQ(g_ram[0x6D], 0x21);
    EXPECT_EQ(con->apu->cpu_to_apu[0], 0x21);
    EXPECT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(g_ram[0x1923], 1);

    // The fade-in, then the 900 frames of the intro.
    int frames = 0;
    while (g_ram[0x1923] && frames < 40) frame(), frames++;
    EXPECT_EQ(g_ram[0x1923], 0);
    int handler_frames = 0;
    while (g_ram[0x76] == 0x00 && handler_frames < 1000) frame(), handler_frames++;
    EXPECT_EQ(handler_frames, 900);
    EXPECT_EQ(g_ram[0x76], 0x0E);
    EXPECT_EQ(g_ram[0x77], 1);  // the title from its step 1
    EXPECT_EQ(g_ram[0x75], 0);

    // The title until minute 4: then mode $0C with a fade-out.
    int title_frames = 0;
    while (g_ram[0x76] == 0x0E && title_frames < 2000) frame(), title_frames++;
    EXPECT_EQ(g_ram[0x76], 0x0C);
    EXPECT_EQ(g_ram[0x1FFFF], 4);
    EXPECT_EQ(g_ram[0x1923], 0xFF);
    EXPECT_EQ(g_ram[0x75], 0);
    // 1,660 frames from the count of 2,000 to the step at 3,660, the reset frame excluded.
    EXPECT_EQ(4 + frames + handler_frames + title_frames, 1660);
    EXPECT_EQ(missing, "");
    EXPECT_EQ(native_unbuilt_count, 0u);
  }
};

TEST_F(NativeFrameFlow, HostThreadForm) { run_flow(1); }
TEST_F(NativeFrameFlow, FiberForm) { run_flow(2); }

struct NativeFrameFlowOnFrameImage : NativeFrameFlow {
  bool frame_image() const override { return true; }
};
TEST_F(NativeFrameFlowOnFrameImage, HostThreadForm) { run_flow(1); }
TEST_F(NativeFrameFlowOnFrameImage, FiberForm) { run_flow(2); }

}  // namespace
