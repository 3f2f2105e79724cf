// The presentation back ends on a real X server (Xvfb with Mesa): the OpenGL back end's
// read-back of a presented frame equals the picture processor's frame, a screenshot of the window
// holds the same picture, the SDL renderer's window shows it too, and the program falls back to
// the SDL renderer when OpenGL cannot start.
#include "desk_run.h"
#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/video/present.h"
#include "host/startup/runtime_link.h"
#include "platform/sdl_adapter.h"
#include "tools/headless/generic_title.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

XvfbServer* g_x;

class Presentation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_x = new XvfbServer;
    if (!g_x->start()) return;
    setenv("DISPLAY", g_x->name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete g_x;
    g_x = nullptr;
  }
  void SetUp() override {
    if (g_x->pid < 0) GTEST_SKIP() << "no X server for the window tests: " << g_x->error;
  }
};

// Runs the test cartridge for some frames in this process and renders the last into the host
// frame buffer.
void render_cartridge_frame() {
  std::vector<uint8_t> rom = test_read_file(test_cart_path("desk_input"));
  ASSERT_FALSE(rom.empty());
  ASSERT_TRUE(host_runtime_start(generic_title_info(), rom.data(), rom.size(), nullptr));
  for (int i = 0; i < 10; ++i) {
    host_runtime_run_frame(0);
    frame_geometry_update();
    host_runtime_render_frame();
  }
}

TEST_F(Presentation, OpenGlReadBackAndScreenshotEqualTheFrame) {
  config_reset_defaults();
  g_config.display_aspect = 1;  // square pixels: a 2x window shows the frame at exactly 2x
  g_config.linear_filtering = 0;
  ASSERT_TRUE(platform_sdl_init(SDL_INIT_VIDEO)) << SDL_GetError();
  RendererOps ops;
  gl_renderer_ops(&ops);
  g_renderer_ops = ops;
  SDL_Window* win = platform_sdl_create_window("gl test", 512, 448, SDL_WINDOW_OPENGL);
  ASSERT_NE(win, nullptr) << SDL_GetError();
  g_video.window = win;
  ASSERT_TRUE(ops.init(win)) << SDL_GetError();
  render_cartridge_frame();
  // The picture is not flat (the test would prove little otherwise).
  int distinct = 0;
  for (int i = 1; i < 256 * 224; ++i) distinct += g_host_frame[i] != g_host_frame[i - 1];
  ASSERT_GT(distinct, 100);

  std::vector<uint32_t> back(512 * 448);
  gl_readback_request(back.data(), 512, 448);
  std::string dir = test_temp_dir("gl_shot");
  std::string old_cwd(4096, 0);
  ASSERT_NE(getcwd(old_cwd.data(), old_cwd.size()), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  gl_screenshot_request();
  host_present();
  std::string shot = dir + "/" + gl_last_screenshot_path();
  ASSERT_EQ(chdir(old_cwd.c_str()), 0);

  int mismatches = 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x)
      if (back[(size_t)(2 * y) * 512 + 2 * x] != g_host_frame[y * 256 + x] && mismatches++ < 5)
        ADD_FAILURE() << "read-back differs at " << x << "," << y << ": " << std::hex
                      << back[(size_t)(2 * y) * 512 + 2 * x] << " vs " << g_host_frame[y * 256 + x];
  EXPECT_EQ(mismatches, 0);

  // The screenshot: a 32-bit BMP of the whole drawable, rows bottom-up, BGRA.
  std::vector<uint8_t> bmp = test_read_file(shot);
  ASSERT_EQ(bmp.size(), 54u + 512u * 448u * 4u) << shot;
  ASSERT_EQ(bmp[0], 'B');
  ASSERT_EQ(bmp[28], 32);
  mismatches = 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t* p = &bmp[54 + ((size_t)(447 - 2 * y) * 512 + 2 * x) * 4];
      uint32_t px = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
      if (px != g_host_frame[y * 256 + x] && mismatches++ < 5)
        ADD_FAILURE() << "screenshot differs at " << x << "," << y;
    }
  EXPECT_EQ(mismatches, 0);
  // A copy for a person to look at.
  screenshot_write_ppm((dir + "/frame.ppm").c_str(), g_host_frame, 256 * 4, 256, 224, 0, false);

  ops.destroy();
  SDL_DestroyWindow(win);
  g_video.window = nullptr;
  platform_sdl_quit();
}

TEST_F(Presentation, ForcedOpenGlFailureLeavesTheSdlRendererWorking) {
  config_reset_defaults();
  ASSERT_TRUE(platform_sdl_init(SDL_INIT_VIDEO)) << SDL_GetError();
  RendererOps ops;
  gl_renderer_ops(&ops);
  gl_force_init_failure(true);
  SDL_Window* win = platform_sdl_create_window("fallback test", 512, 448, SDL_WINDOW_OPENGL);
  ASSERT_NE(win, nullptr) << SDL_GetError();
  EXPECT_FALSE(ops.init(win));
  gl_force_init_failure(false);
  SDL_DestroyWindow(win);
  // What the program does next: a window without OpenGL and the SDL renderer (its software
  // driver here, whose window surface can be read back after the present).
  g_config.display_aspect = 1;
  sdl_renderer_set_software(true);
  sdl_renderer_ops(&ops);
  g_renderer_ops = ops;
  win = platform_sdl_create_window("fallback test", 256, 224, 0);
  ASSERT_NE(win, nullptr);
  g_video.window = win;
  ASSERT_TRUE(ops.init(win)) << SDL_GetError();
  for (int i = 0; i < 256 * 224; ++i) g_host_frame[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
  host_present();
  SDL_Renderer* r = SDL_GetRenderer(win);
  ASSERT_NE(r, nullptr);
  std::vector<uint32_t> shown(256 * 224);
  ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 256 * 4), 0) << SDL_GetError();
  int mismatches = 0;
  for (int i = 0; i < 256 * 224; ++i)
    if ((shown[i] & 0xFFFFFF) != g_host_frame[i] && mismatches++ < 5) ADD_FAILURE() << "differs at " << i;
  EXPECT_EQ(mismatches, 0);
  ops.destroy();
  sdl_renderer_set_software(false);
  SDL_DestroyWindow(win);
  g_video.window = nullptr;
  platform_sdl_quit();
}

// PauseDimmed: pausing shows the last picture under black at alpha 159, so each channel keeps
// (255 - 159) / 255 of its value; un-pausing draws nothing more.
TEST_F(Presentation, PauseDimmedDimsTheLastPicture) {
  config_reset_defaults();
  ASSERT_TRUE(platform_sdl_init(SDL_INIT_VIDEO)) << SDL_GetError();
  g_config.display_aspect = 1;
  RendererOps ops;
  sdl_renderer_set_software(true);
  sdl_renderer_ops(&ops);
  g_renderer_ops = ops;
  g_video.output_method = 1;
  SDL_Window* win = platform_sdl_create_window("dim test", 256, 224, 0);
  ASSERT_NE(win, nullptr) << SDL_GetError();
  g_video.window = win;
  ASSERT_TRUE(ops.init(win)) << SDL_GetError();
  for (int i = 0; i < 256 * 224; ++i) g_host_frame[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
  host_present();
  g_hotkey_actions = HotkeyActions{};
  g_hotkey_actions.pause_dimmed = present_pause_dimmed;
  g_pad_words.paused = false;
  hotkey_command(kCmdPauseDimmed, true);
  EXPECT_TRUE(g_pad_words.paused);
  SDL_Renderer* r = SDL_GetRenderer(win);
  ASSERT_NE(r, nullptr);
  std::vector<uint32_t> shown(256 * 224);
  ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 256 * 4), 0) << SDL_GetError();
  int mismatches = 0;
  for (int i = 0; i < 256 * 224; ++i) {
    for (int shift : {0, 8, 16}) {
      int src = (int)(g_host_frame[i] >> shift & 0xFF), got = (int)(shown[i] >> shift & 0xFF);
      double want = src * (255.0 - 159.0) / 255.0;
      if ((got < want - 1.5 || got > want + 1.5) && mismatches++ < 5)
        ADD_FAILURE() << "pixel " << i << " channel " << shift << ": " << got << " want about " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
  hotkey_command(kCmdPauseDimmed, true);
  EXPECT_FALSE(g_pad_words.paused);
  g_hotkey_actions = HotkeyActions{};
  ops.destroy();
  sdl_renderer_set_software(false);
  SDL_DestroyWindow(win);
  g_video.window = nullptr;
  g_video.output_method = 0;
  platform_sdl_quit();
}

TEST_F(Presentation, TheProgramFallsBackToTheSdlRendererWithoutOpenGl) {
  std::string dir = test_temp_dir("gl_fallback");
  std::ofstream(dir + "/config.ini") << "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n";
  std::ofstream(dir + "/t.txt") << "turbo on\nwait 20\nquit\n";
  std::vector<std::string> env = {"DISPLAY=" + g_x->name(), "SDL_VIDEODRIVER=x11",
                                  "MESA_GL_VERSION_OVERRIDE=3.0"};  // no 3.3 core context
  DeskRun r = desk_run({"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/t.txt", "--rom",
                        test_cart_path("desk_input")},
                       env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("desktop GL unavailable; native SDL presentation"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("renderer initialized: sdl"), std::string::npos) << r.output;

  // With OpenGL available the same configuration presents through it.
  env.pop_back();
  std::string shot = dir + "/shot.ppm";
  env.push_back("QUARTZLINE_SCREENSHOT=" + shot);
  env.push_back("QUARTZLINE_SCREENSHOT_FRAME=16");
  DeskRun gl = desk_run({"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/t.txt", "--rom",
                         test_cart_path("desk_input")},
                        env, dir);
  EXPECT_EQ(gl.exit_code, 0) << gl.output;
  EXPECT_NE(gl.output.find("renderer initialized: opengl"), std::string::npos) << gl.output;
  EXPECT_GT(test_read_file(shot).size(), 256u * 224u * 3u) << gl.output;
}

}  // namespace
