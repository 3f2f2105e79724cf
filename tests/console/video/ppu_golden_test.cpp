// Golden scenes: one picture per background mode and feature, built through the ports and
// rendered line by line. Each picture was looked at once before its CRC-32 was stored here.
// Set QL_PPU_PNG_DIR to a folder to write the pictures as PNG files for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "support/test_paths.h"

#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "ppu_scene.h"
#include "ppu_scenes.h"

namespace {

// A 4x enlargement of the top-left 96 x 64 pixels, for looking at tile detail.
void write_zoom(const PpuFixture& f, const std::string& path) {
  const int w = 96, h = 64, z = 4;
  std::vector<uint8_t> rgb((size_t)w * z * h * z * 3);
  for (int y = 0; y < h * z; y++)
    for (int x = 0; x < w * z; x++) {
      uint32_t p = f.frame[(size_t)(y / z) * f.width + x / z];
      uint8_t* o = &rgb[((size_t)y * w * z + x) * 3];
      o[0] = (uint8_t)(p >> 16);
      o[1] = (uint8_t)(p >> 8);
      o[2] = (uint8_t)p;
    }
  stbi_write_png(path.c_str(), w * z, h * z, 3, rgb.data(), w * z * 3);
}

using Build = void (*)(PpuFixture&);
struct Golden {
  const char* name;
  int extra;
  uint32_t flags;
  Build build;
  bool journal;  // rendered through the journal replay
  uint32_t crc;
};

const Golden kGolden[] = {
    {"mode0", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode0(f); }, false, 0x74E2E4CC},
    {"mode1", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode1(f, false, 0); }, false, 0xC5110F3D},
    {"mode2", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode2(f); }, false, 0x5E6EAFDD},
    {"mode3", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode3(f); }, false, 0xD283D065},
    {"mode4", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode_hires_or_4(f, 4); }, false, 0xD6F9C4B7},
    {"mode5", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode_hires_or_4(f, 5); }, false, 0x37945FC5},
    {"mode6", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode_hires_or_4(f, 6); }, false, 0xD07B417D},
    {"sprites", 0, kPpuRenderWholeLine,
     [](PpuFixture& f) {
       scenes::mode1(f, false, 128);
       f.w(0x212C, 0x10);
     },
     false, 0x56076601},
    {"windows", 0, kPpuRenderWholeLine,
     [](PpuFixture& f) {
       scenes::mode1(f, false, 0);
       f.w(0x212C, 0x03);
       f.w(0x2126, 40);
       f.w(0x2127, 150);
       f.w(0x2128, 100);
       f.w(0x2129, 220);
       f.w(0x2123, 0x8A);  // BG1: W1 and W2 (XOR); BG2: W2 only
       f.w(0x212A, 0x02);
       f.w(0x212E, 0x03);
     },
     false, 0xAE231A5B},
    {"colour_math", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode1_busy(f); }, false, 0x411BF83C},
    {"mode7_perspective", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode7_perspective_frame(f); }, true, 0x757FDE92},
    {"widescreen_mode1", 64, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode1(f, false, 128); }, false, 0x6C7243AA},
};

TEST(PpuGolden, Scenes) {
  const char* dir = std::getenv("QL_PPU_PNG_DIR");
  for (const Golden& g : kGolden) {
    PpuFixture f(g.extra, g.flags);
    g.build(f);
    if (g.journal) scenes::render_journal(f);
    else f.render();
    if (dir && *dir) {
      std::string path = std::string(dir) + "/" + g.name + ".png";
      EXPECT_TRUE(ppu_write_png(f.ppu, path.c_str())) << path;
      write_zoom(f, std::string(dir) + "/" + g.name + "_zoom.png");
    }
    uint32_t crc = f.crc();
    std::printf("golden %-20s %08X\n", g.name, crc);
    EXPECT_EQ(crc, g.crc) << g.name;
  }
  ppu_journal_clear();
  ppu_set_console_hooks(nullptr);
}

TEST(PpuGolden, PngHoldsTheFrame) {
  PpuFixture f(16);
  scenes::mode1(f, false, 20);
  f.render();
  std::string path = test_temp_dir("ppu_png") + "/frame.png";
  ASSERT_TRUE(ppu_write_png(f.ppu, path.c_str()));
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 288);
  EXPECT_EQ(h, 224);
  for (int i : {0, 287, 1000, 288 * 224 - 1}) {
    uint32_t p = f.frame[(size_t)i];
    EXPECT_EQ(px[i * 3 + 0], (uint8_t)(p >> 16));
    EXPECT_EQ(px[i * 3 + 1], (uint8_t)(p >> 8));
    EXPECT_EQ(px[i * 3 + 2], (uint8_t)p);
  }
  stbi_image_free(px);
  EXPECT_FALSE(ppu_write_png(f.ppu, "/nonexistent-folder/x.png"));
}

}  // namespace
