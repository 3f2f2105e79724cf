// The config bridge between config.ini and the launcher's settings: what it loads, what it writes
// back, and that what it writes reads back unchanged through the host's own config.ini reader.
#include "host/config/config_ini.h"
#include "launcher/core/config_bridge.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes and turns them into a string unchanged, so the comparisons
// below see every byte, line endings included.
std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

// Binary mode keeps "\n" exactly as given on every platform. The ASSERT_NE returns only from this
// helper, so the calling test goes on after a failed open.
void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

class ConfigBridge : public ::testing::Test {
 protected:
  std::string dir = test_temp_dir("bridge");
  std::string path = dir + "/config.ini";
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s = std::make_unique<ZivoHostSettings>();
  std::unique_ptr<ZivoHostSettings> snap = std::make_unique<ZivoHostSettings>();
  void SetUp() override {
    d.console_name = "Super Nintendo";
    // d keeps the pointer from c_str() of the member path, so path must not be reassigned while d
    // is in use.
    d.config_path = path.c_str();
    // Every offers_ gate is opened, so each gated row takes part unless a test closes one again,
    // as the load test does for frame blend.
    d.offers_vsync = 1;
    d.offers_display_aspect = 1;
    d.offers_shader = 1;
    d.offers_renderer_choice = 1;
    d.offers_runahead = 1;
    d.offers_frame_blend = 1;
    d.offers_rewind_settings = 1;
    // These starting values are the ones the load test expects to survive when the file's own
    // values for those rows are rejected.
    s->volume = 100;
    s->vsync_setting = 1;
  }
};

TEST_F(ConfigBridge, LoadsTheRowsItKnows) {
  // A Volume line of 3000 digits. The test still expects volume 100 afterwards, so neither this
  // line nor the 150 before it is taken.
  std::string long_line = "Volume = " + std::string(3000, '7') + "\n";
  write_text(path,
             "Volume = 12\n"  // before any section: no row
             "[graphics]\n"
             "OutputMethod = opengl\n"
             "  VSync = Adaptive  \n"
             "DisplayAspect = SquarePixels\n"
             "Shader = shaders/crt.glslp # my favourite\n"
             "WindowScale = 9\n"
             "WindowScale = 3 ; inline\n"
             "WindowScale = x4\n"
             "[Sound]\n"
             "Volume = 150\n" + long_line +
             "AudioFreq = 48000\n"
             "[Controller]\n"
             "SourceP2 = 2\n"
             "GuidP1 = 030000005e0400008e02000010010000\n"
             "[GamepadMap]\n"
             "DeadzoneP2 = 35 # pad\n"
             "[General]\n"
             "SkipLauncher = true\n");
  // Keys are matched after trimming, and section names match in any case: "[graphics]" and "
  // VSync = Adaptive  " are both read.
  zivo_config_bridge_load(s.get(), &d);
  // The text "opengl" loads as output method 2.
  EXPECT_EQ(s->output_method, 2);
  EXPECT_EQ(s->vsync_setting, 3);
  EXPECT_EQ(s->display_aspect, 1);
  // On the text row the "# my favourite" tail stays part of the value. On the numeric rows
  // WindowScale and DeadzoneP2, the "; inline" and "# pad" tails are dropped.
  EXPECT_STREQ(s->shader_path, "shaders/crt.glslp # my favourite");
  EXPECT_EQ(s->window_scale, 3);  // 9 is out of range and x4 no number: the last valid value stands
  EXPECT_EQ(s->volume, 100);      // 150 is out of range
  EXPECT_EQ(s->audio_freq, 48000);
  EXPECT_EQ(s->input_source[1], 2);
  EXPECT_STREQ(s->device_id[0], "030000005e0400008e02000010010000");
  EXPECT_EQ(s->deadzone_percent[1], 35);
  EXPECT_EQ(s->skip_launcher, 1);

  // Second file: the ";" comment after 80 is dropped, and the FrameBlend line is ignored once its
  // gate is closed.
  write_text(path, "[Sound]\nVolume = 80 ; quieter\n[Graphics]\nFrameBlend = 1\n");
  d.offers_frame_blend = 0;  // a closed gate ignores its line
  zivo_config_bridge_load(s.get(), &d);
  EXPECT_EQ(s->volume, 80);
  EXPECT_EQ(s->frame_blend, 0);

  // Under the console name "PLAYSTATION" the same [Sound] Volume line is not applied, so which
  // rows load depends on console_name.
  d.console_name = "PLAYSTATION";
  write_text(path, "[Sound]\nVolume = 20\n");
  zivo_config_bridge_load(s.get(), &d);
  EXPECT_EQ(s->volume, 80);
}

TEST_F(ConfigBridge, StoresOnlyChangedRows) {
  const std::string original = "[Sound]\nVolume = 100\n; keep me\n[Controller]\nSourceP2 = 1\n";
  write_text(path, original);
  *snap = *s;
  zivo_config_bridge_store(s.get(), snap.get(), &d);
  EXPECT_EQ(read_text(path), original);
  // Volume and SourceP2 are rewritten in place. The new [GamepadMap] section is appended after a
  // blank line, and input_source[0] is equal on both sides, so it writes nothing.
  s->volume = 70;
  s->input_source[1] = 2;
  snap->input_source[1] = 1;
  s->input_source[0] = snap->input_source[0] = 1;
  zivo_config_bridge_store(s.get(), snap.get(), &d);
  EXPECT_EQ(read_text(path),
            "[Sound]\nVolume = 70\n; keep me\n[Controller]\nSourceP2 = 2\n\n[GamepadMap]\nEnableGamepad2 = true\n");
  // A value outside its row's range, or a text with a line break, is never written.
  std::string before = read_text(path);
  *snap = *s;
  // Both changes are invalid: 130 is outside the volume range and the shader path holds a line
  // break. The file must stay as it was.
  s->volume = 130;
  snprintf(s->shader_path, sizeof s->shader_path, "a\nb");
  zivo_config_bridge_store(s.get(), snap.get(), &d);
  EXPECT_EQ(read_text(path), before);
  // Under "NINTENDO 64" a valid volume change is not written either.
  d.console_name = "NINTENDO 64";
  s->volume = 10;
  zivo_config_bridge_store(s.get(), snap.get(), &d);
  EXPECT_EQ(read_text(path), before);
}

TEST_F(ConfigBridge, WhatItStoresReadsBackThroughTheHost) {
  // The file starts with only WindowScale, so every other stored row has to be added by store.
  write_text(path, "[Graphics]\nWindowScale = 2\n");
  *snap = *s;
  s->window_scale = 4;
  s->fullscreen = 1;
  s->ignore_aspect = 1;
  s->linear_filter = 1;
  s->output_method = 1;
  // The space in the path checks that the host reads a text value with inner spaces intact.
  snprintf(s->shader_path, sizeof s->shader_path, "shaders/crt lottes.glslp");
  s->display_aspect = 2;
  s->frame_blend = 1;
  s->vsync_setting = 3;
  snprintf(s->renderer_id, sizeof s->renderer_id, "opengl");
  s->enable_audio = 1;
  s->audio_freq = 44100;
  s->volume = 55;
  s->skip_launcher = 1;
  s->runahead_frames = 2;
  s->rewind_enabled = 1;
  s->rewind_depth = 150;
  s->rewind_interval = 30;
  s->input_source[0] = 2;
  s->input_source[1] = 0;
  // snap differs from s on input_source[1], so the controller rows count as changed and are
  // written.
  snap->input_source[1] = 1;
  s->deadzone_percent[0] = 25;
  s->deadzone_percent[1] = 40;
  snprintf(s->device_id[0], 40, "03000000abcd");
  snprintf(s->device_id[1], 40, "03000000ef01");
  zivo_config_bridge_store(s.get(), snap.get(), &d);

  // The host globals are reset first, so each value checked below can only have come from the
  // file.
  config_reset_defaults();
  // The host reader's stderr is captured; any "Can't parse" line means store wrote a row the host
  // rejects.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(config_read(path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Can't parse"), std::string::npos) << err;
  const HostConfig& c = g_config;
  EXPECT_EQ(c.window_scale, 4);
  EXPECT_EQ(c.fullscreen, 1);
  EXPECT_EQ(c.ignore_aspect, 1);
  EXPECT_EQ(c.linear_filtering, 1);
  EXPECT_EQ(c.output_method, 1);
  EXPECT_STREQ(c.shader, "shaders/crt lottes.glslp");
  EXPECT_EQ(c.display_aspect, 2);
  EXPECT_EQ(c.frame_blend, 1);
  // The launcher's vsync_setting 3 is written in the host's form and reads back as 2.
  EXPECT_EQ(c.vsync, 2);  // the host's adaptive
  EXPECT_STREQ(c.renderer, "opengl");
  EXPECT_EQ(c.enable_audio, 1);
  EXPECT_EQ(c.audio_freq, 44100);
  EXPECT_EQ(c.volume, 55);
  EXPECT_EQ(c.skip_launcher, 1);
  EXPECT_EQ(c.run_ahead, 2);
  EXPECT_EQ(c.rewind_enabled, 1);
  EXPECT_EQ(c.rewind_depth, 150);
  EXPECT_EQ(c.rewind_interval, 30);
  EXPECT_EQ(c.source[0], 2);
  EXPECT_EQ(c.source[1], 0);
  // enable_gamepad follows the sources: source 2 reads back enabled and source 0 disabled.
  EXPECT_EQ(c.enable_gamepad[0], 1);
  EXPECT_EQ(c.enable_gamepad[1], 0);

  // And back into the launcher: every stored row loads as it was written.
  auto again = std::make_unique<ZivoHostSettings>();
  // The file is loaded into fresh settings and compared field by field against what was stored.
  zivo_config_bridge_load(again.get(), &d);
  int rows = 0;
  // Each table entry gives a row's key plus the byte offset and size of its field inside
  // ZivoHostSettings. That lets the loop compare every row generically.
  const ZivoBridgeRow* table = zivo_bridge_rows(&rows);
  for (int i = 0; i < rows; ++i) {
    // rfind with start position 0 is a prefix test for "Msu1".
    if (std::string(table[i].key).rfind("Msu1", 0) == 0) continue;  // not offered here
    // memcmp covers the field's full size, so text fields must match beyond their terminator as
    // well.
    EXPECT_EQ(memcmp(reinterpret_cast<const char*>(again.get()) + table[i].offset,
                     reinterpret_cast<const char*>(s.get()) + table[i].offset, table[i].size),
              0)
        << table[i].key;
  }
}

}  // namespace
