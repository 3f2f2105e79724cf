// The port's mods folder through SnesInit (the title's init hook applies it): a synthetic game
// image whose bytes name their offsets, a temporary mods root and vortle.ini, and the files the
// tests write (IPS patches, PNG sheets with libpng, WAV recordings, palette texts).
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/roster.h"
#include "port/settings.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace mods_test {

constexpr uint32_t kMiB = 1 << 20;

inline uint8_t named(uint32_t o) { return (uint8_t)(o ^ o >> 8 ^ o >> 16); }

// The image offset of a LoROM address, worked out by hand in each test's comments.
inline uint32_t lorom(uint32_t address) { return (address >> 16 & 0x7F) * 0x8000 + (address & 0xFFFF) - 0x8000; }

inline void write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}
inline void write(const std::string& path, const std::vector<uint8_t>& b) {
  write(path, std::string(b.begin(), b.end()));
}

// A PNG of COLOUR type and DEPTH bits; PIXELS holds the rows packed as libpng wants them.
inline void write_png(const std::string& path, uint32_t w, uint32_t h, int colour, int depth,
                      const std::vector<uint8_t>& pixels, const std::vector<png_color>& palette = {}) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), (int)palette.size());
  png_write_info(png, info);
  size_t stride = pixels.size() / h;
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, pixels.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// An RGBA picture of one colour.
inline void write_rgba(const std::string& path, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a = 255) {
  std::vector<uint8_t> px;
  for (uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
  write_png(path, w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, px);
}

// A 16-bit mono PCM WAV at 32 kHz.
inline void write_wav(const std::string& path, const std::vector<int16_t>& samples) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back((char)(v >> (8 * i)));
  };
  auto u16 = [](std::string& s, uint16_t v) {
    s.push_back((char)v);
    s.push_back((char)(v >> 8));
  };
  std::string s = "RIFF";
  u32(s, 36 + (uint32_t)samples.size() * 2);
  s += "WAVEfmt ";
  u32(s, 16);
  u16(s, 1);
  u16(s, 1);
  u32(s, 32000);
  u32(s, 64000);
  u16(s, 2);
  u16(s, 16);
  s += "data";
  u32(s, (uint32_t)samples.size() * 2);
  for (int16_t v : samples) u16(s, (uint16_t)v);
  write(path, s);
}

struct ModsFixture : ::testing::Test {
  std::string dir = test_temp_dir("port_mods");
  std::string root = dir + "/mods";
  SnesConsole* con = nullptr;
  SynthImage img;
  std::string log;

  void SetUp() override {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    settings("game.tasso = 0\n");
    setenv("VORTLE_MODS", root.c_str(), 1);
    setenv("VORTLE_DATA", (dir + "/data").c_str(), 1);
    unsetenv("VORTLE_MODS_DUMP");
    env_cache_clear_for_tests();
  }
  void TearDown() override {
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_DATA", "VORTLE_MODS", "VORTLE_MODS_DUMP"}) unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_data_folder_reset_for_tests();
  }
  void settings(const std::string& text) {
    std::ofstream(dir + "/vortle.ini") << text;
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
    port_settings_reset_for_tests();
  }
  void make_image(size_t size = kMiB) {
    img = SynthImage::make(SynthImage::kLoRom, size, 0x00);
    for (uint32_t o = 0; o < size; ++o) img.bytes[o] = named(o);
    img.put(0x808000, {0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD});
    img.put(0x808100, {0x40});
    img.set_vector(0xFFEA, 0x8100);
    img.set_vector(0xFFFC, 0x8000);
    img.set_title("SYNTH MODS");
    img.fix_checksum();
  }
  // SnesInit with the title's hooks: the init hook grows the image to 4 MiB unless ONE_MIB (the
  // roster's allocation made to fail), then applies the mods.
  void start(bool one_mib = true) {
    frame_runtime_reset();
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_roster_reset_for_tests(one_mib);
    port_data_folder_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    if (img.bytes.empty()) make_image();
    testing::internal::CaptureStderr();
    con = SnesInit(img.bytes.data(), img.bytes.size());
    log = testing::internal::GetCapturedStderr();
    ASSERT_NE(con, nullptr);
  }
  const uint8_t* image() const { return con->cart->rom; }
  uint32_t size() const { return con->cart->loaded_size; }
  std::vector<uint8_t> at(uint32_t offset, uint32_t n) const { return {image() + offset, image() + offset + n}; }
  bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
};

}  // namespace mods_test
