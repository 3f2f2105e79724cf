// Shader presets on a real OpenGL context (Xvfb with Mesa): what loads and what is refused (pass
// counts, parameters against their pragmas, history depth, lookup textures, includes and paths
// outside the preset's folder), and the chain drawing through the OpenGL back end: the pixels of
// a two-pass chain and the size of a viewport-scaled pass.
#include "host/config/config_ini.h"
#include "host/video/present.h"
#include "host/video/shader_preset.h"
#include "platform/sdl_adapter.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

XvfbServer* g_x;

// Inverts the picture.
const char* const kInvert =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\n"
    "in vec2 TexCoord;\n"
    "out vec2 uv;\n"
    "uniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 uv;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D Texture;\n"
    "void main() { vec4 c = texture(Texture, uv); FragColor = vec4(1.0 - c.rgb, 1.0); }\n"
    "#endif\n";

// Swaps red and blue.
const char* const kSwap =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\n"
    "in vec2 TexCoord;\n"
    "out vec2 uv;\n"
    "uniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 uv;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D Texture;\n"
    "void main() { vec4 c = texture(Texture, uv); FragColor = vec4(c.b, c.g, c.r, 1.0); }\n"
    "#endif\n";

// A parameter with a pragma default of 0.5 in 0..2, and a reader of the frame two frames back.
const char* const kParamPrev2 =
    "#pragma parameter Gain \"Gain\" 0.5 0.0 2.0 0.1\n"
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\n"
    "in vec2 TexCoord;\n"
    "out vec2 uv;\n"
    "uniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 uv;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D Texture;\n"
    "uniform sampler2D Prev2Texture;\n"
    "uniform sampler2D Lut;\n"
    "uniform float Gain;\n"
    "void main() { FragColor = (texture(Texture, uv) + texture(Prev2Texture, uv) + texture(Lut, uv)) * Gain; }\n"
    "#endif\n";

void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

class ShaderPresets : public ::testing::Test {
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
    config_reset_defaults();
    dir_ = test_temp_dir("presets");
  }
  // The OpenGL back end on a window of the given size (its init makes the context current and
  // loads the Shader setting's preset).
  void open_window(int w, int h) {
    ASSERT_TRUE(platform_sdl_init(SDL_INIT_VIDEO)) << SDL_GetError();
    gl_renderer_ops(&ops_);
    g_renderer_ops = ops_;
    win_ = platform_sdl_create_window("preset test", w, h, SDL_WINDOW_OPENGL);
    ASSERT_NE(win_, nullptr) << SDL_GetError();
    g_video.window = win_;
    ASSERT_TRUE(ops_.init(win_)) << SDL_GetError();
  }
  void TearDown() override {
    if (win_) {
      ops_.destroy();
      SDL_DestroyWindow(win_);
      g_video.window = nullptr;
      platform_sdl_quit();
    }
    g_config.shader[0] = 0;
  }
  // Loads a preset, capturing what it printed.
  ShaderPreset* load(const std::string& path, std::string* printed) {
    testing::internal::CaptureStderr();
    ShaderPreset* p = preset_load(path.c_str());
    *printed = testing::internal::GetCapturedStderr();
    return p;
  }
  std::string dir_;
  RendererOps ops_{};
  SDL_Window* win_ = nullptr;
};

TEST_F(ShaderPresets, WhatLoadsAndWhatIsRefused) {
  open_window(256, 224);
  write(dir_ + "/invert.glsl", kInvert);
  std::string printed;
  // Pass counts: 1 to 20.
  struct Count {
    int n;
    bool loads;
  } counts[] = {{0, false}, {21, false}, {20, true}};
  for (const Count& c : counts) {
    std::string text = "shaders = " + std::to_string(c.n) + "\n";
    for (int i = 0; i < c.n; ++i) text += "shader" + std::to_string(i) + " = invert.glsl\n";
    write(dir_ + "/count.glslp", text);
    ShaderPreset* p = load(dir_ + "/count.glslp", &printed);
    EXPECT_EQ(p != nullptr, c.loads) << c.n << printed;
    if (p) EXPECT_EQ(preset_pass_count(p), 20);
    preset_free(p);
  }
  write(dir_ + "/first.glslp", "# a comment\nshader0 = invert.glsl\nshaders = 1\n");
  EXPECT_EQ(load(dir_ + "/first.glslp", &printed), nullptr);
  EXPECT_NE(printed.find(dir_ + "/first.glslp:2: Expecting 'shaders'"), std::string::npos) << printed;

  // A value the preset sets outlives the pragma's default and is clamped to the pragma's range;
  // Prev2 makes the history three frames deep; a missing PNG leaves its texture empty.
  write(dir_ + "/prev2.glsl", kParamPrev2);
  struct Param {
    const char* line;
    float value;
  } params[] = {{"", 0.5f}, {"Gain = 1.5\n", 1.5f}, {"Gain = 3.0\n", 2.0f}, {"Gain = -1\n", 0.0f}};
  for (const Param& q : params) {
    write(dir_ + "/param.glslp", std::string("shaders = 1\nshader0 = prev2.glsl\nparameters = Gain\n") + q.line +
                                     "textures = Lut\nLut = \"missing.png\"\n");
    ShaderPreset* p = load(dir_ + "/param.glslp", &printed);
    ASSERT_NE(p, nullptr) << printed;
    EXPECT_EQ(preset_parameter_value(p, "Gain"), q.value) << q.line;
    EXPECT_EQ(preset_history_depth(p), 3);
    EXPECT_FALSE(preset_texture_loaded(p, 0));
    EXPECT_NE(printed.find("Unable to read PNG '" + dir_ + "/missing.png'"), std::string::npos) << printed;
    preset_free(p);
  }

  // Includes that name each other never end: refused at the depth limit.
  write(dir_ + "/a.inc", "#include \"b.inc\"\n");
  write(dir_ + "/b.inc", "#include \"a.inc\"\n");
  write(dir_ + "/cycle.glsl", std::string("#include \"a.inc\"\n") + kInvert);
  write(dir_ + "/cycle.glslp", "shaders = 1\nshader0 = cycle.glsl\n");
  EXPECT_EQ(load(dir_ + "/cycle.glslp", &printed), nullptr);
  EXPECT_NE(printed.find("#include nested too deeply"), std::string::npos) << printed;
}

// A preset reads only inside its own folder, or inside the whole assets/shaders tree it lies in;
// a path or a link leading out of it reads as missing.
TEST_F(ShaderPresets, FilesOutsideThePresetsFolderAreNotRead) {
  open_window(256, 224);
  std::string printed;
  std::string tree = dir_ + "/assets/shaders";
  write(tree + "/common/invert.glsl", kInvert);
  write(dir_ + "/outside.glsl", kInvert);
  write(tree + "/crt/shared.glslp", "shaders = 1\nshader0 = ../common/invert.glsl\n");
  ShaderPreset* p = load(tree + "/crt/shared.glslp", &printed);
  EXPECT_NE(p, nullptr) << printed;
  preset_free(p);
  // The launcher's "assets/shaders/..." names are found beside the program.
  preset_set_base_dir(dir_.c_str());
  p = load("assets/shaders/crt/shared.glslp", &printed);
  EXPECT_NE(p, nullptr) << printed;
  preset_free(p);
  preset_set_base_dir(nullptr);
  struct Case {
    std::string preset, text;
  } refused[] = {
      {tree + "/crt/up.glslp", "shaders = 1\nshader0 = ../../outside.glsl\n"},
      {dir_ + "/plain/up.glslp", "shaders = 1\nshader0 = ../outside.glsl\n"},
      {dir_ + "/plain/abs.glslp", "shaders = 1\nshader0 = " + dir_ + "/outside.glsl\n"},
      {dir_ + "/plain/link.glslp", "shaders = 1\nshader0 = link.glsl\n"},
      {dir_ + "/plain/inc.glslp", "shaders = 1\nshader0 = inc.glsl\n"},
  };
  fs::create_directories(dir_ + "/plain");
  fs::create_symlink(dir_ + "/outside.glsl", dir_ + "/plain/link.glsl");
  write(dir_ + "/plain/inc.glsl", std::string("#include \"../outside.glsl\"\n"));
  for (const Case& c : refused) {
    write(c.preset, c.text);
    EXPECT_EQ(load(c.preset, &printed), nullptr) << c.preset;
    EXPECT_NE(printed.find("Unable to read file '"), std::string::npos) << printed;
  }
}

// Through the back end: the picture (blue = column, green = line, red 0x40) inverted, then red and
// blue swapped, shown at 2x: every pixel is (255 - x, 255 - y, 0xBF).
TEST_F(ShaderPresets, TwoPassesDrawTheExpectedPixels) {
  write(dir_ + "/invert.glsl", kInvert);
  write(dir_ + "/swap.glsl", kSwap);
  write(dir_ + "/two.glslp", "shaders = 2\nshader0 = invert.glsl\nscale_type0 = source\nshader1 = swap.glsl\n");
  snprintf(g_config.shader, sizeof(g_config.shader), "%s", (dir_ + "/two.glslp").c_str());
  g_config.display_aspect = 1;
  g_config.linear_filtering = 0;
  open_window(512, 448);
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x) g_host_frame[y * 256 + x] = 0x400000u | (uint32_t)y << 8 | (uint32_t)x;
  std::vector<uint32_t> back(512 * 448);
  for (int frame = 0; frame < 2; ++frame) {  // the second frame goes into the texture the chain handed back
    gl_readback_request(back.data(), 512, 448);
    host_present();
  }
  int mismatches = 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x) {
      uint32_t want = (uint32_t)(255 - x) << 16 | (uint32_t)(255 - y) << 8 | 0xBF;
      uint32_t got = back[(size_t)(2 * y) * 512 + 2 * x];
      if (got != want && mismatches++ < 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " want " << want;
    }
  EXPECT_EQ(mismatches, 0);
}

// The history: a pass that shows Prev1 (two frames back) makes the chain keep three textures and
// hand a free one back for each new frame. Until two frames exist the sampler is left unbound and
// reads the current picture (unit 0).
TEST_F(ShaderPresets, HistoryShowsTheFrameTwoBack) {
  write(dir_ + "/prev1.glsl",
        "#if defined(VERTEX)\n"
        "in vec4 VertexCoord;\nin vec2 TexCoord;\nout vec2 uv;\nuniform mat4 MVPMatrix;\n"
        "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord; }\n"
        "#elif defined(FRAGMENT)\n"
        "in vec2 uv;\nout vec4 FragColor;\nuniform sampler2D Texture;\nuniform sampler2D Prev1Texture;\n"
        "void main() { FragColor = texture(Prev1Texture, uv); }\n"
        "#endif\n");
  write(dir_ + "/history.glslp", "shaders = 1\nshader0 = prev1.glsl\n");
  snprintf(g_config.shader, sizeof(g_config.shader), "%s", (dir_ + "/history.glslp").c_str());
  g_config.display_aspect = 1;
  open_window(256, 224);
  const uint32_t colours[] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0};
  const uint32_t shown_expected[] = {0x102030, 0x405060, 0x102030, 0x405060, 0x708090};
  std::vector<uint32_t> back(256 * 224);
  for (int f = 0; f < 5; ++f) {
    for (uint32_t& px : g_host_frame) px = colours[f];
    gl_readback_request(back.data(), 256, 224);
    host_present();
    EXPECT_EQ(back[112 * 256 + 128], shown_expected[f]) << "frame " << f << std::hex << " shows " << back[112 * 256 + 128];
  }
}

// A pass scaled by 2.0 to the viewport: 960 x 720 gives 1,920 x 1,440.
TEST_F(ShaderPresets, ViewportScaleFollowsTheViewport) {
  write(dir_ + "/invert.glsl", kInvert);
  write(dir_ + "/vp.glslp",
        "shaders = 2\nshader0 = invert.glsl\nscale_type0 = viewport\nscale0 = 2.0\nshader1 = invert.glsl\n");
  ShaderPreset* p = nullptr;
  open_window(960, 720);
  std::string printed;
  p = load(dir_ + "/vp.glslp", &printed);
  ASSERT_NE(p, nullptr) << printed;
  PresetSource src{0, 256, 224};
  preset_run(p, &src, 0, 0, 960, 720);
  int w = 0, h = 0;
  preset_pass_output_size(p, 1, &w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1440);
  preset_pass_output_size(p, 2, &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  preset_free(p);
}

}  // namespace
