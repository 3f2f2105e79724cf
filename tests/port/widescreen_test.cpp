// Widescreen through SnesInit (the title's init hook) and the descriptor's hooks as the host calls
// them after each guest frame, on a synthetic image with a hand-made course: the frame size, the
// extension per game mode, the course columns drawn ahead of the game, the side objects kept on
// screen and the debug check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "host/startup/title_descriptor.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/settings.h"
#include "port/title.h"
#include "port/widescreen.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

constexpr uint32_t kMode = 0x76, kStep = 0x77;

struct Widescreen : ::testing::Test {
  std::string dir = test_temp_dir("port_ws");
  SnesConsole* con = nullptr;
  PpuState* ppu = nullptr;
  const TitleDescriptor* title = port_title_descriptor();

  void TearDown() override {
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_DATA", "VORTLE_WS_DEBUG"}) unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_data_folder_reset_for_tests();
  }
  // The course: buffer cells 1 = type 5, 2 = $89 (flagged: remap entry 9 = type 9), 3 = end. Type
  // 5's list at $81:9100 holds two rows of count 29 (one word, $1234); type 9's at $81:9200 seven
  // rows of count 1 (fifteen words $0F40 + k). Lap digits at $81:8A3D: $D0 + j.
  void start(const std::string& ini) {
    std::ofstream(dir + "/vortle.ini") << ini;
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
    setenv("VORTLE_DATA", (dir + "/data").c_str(), 1);
    frame_runtime_reset();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_data_folder_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    SynthImage img = SynthImage::make(SynthImage::kLoRom, 1 << 20, 0x00);
    img.put(0x808000, {0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD});
    img.put(0x808100, {0x40});
    img.set_vector(0xFFEA, 0x8100);
    img.set_vector(0xFFFC, 0x8000);
    img.put8(0x818070, 0x80);
    img.put8(0x818A30 + 9, 9);
    for (int j = 0; j < 5; ++j) img.put8(0x818A3D + j, (uint8_t)(0xD0 + j));
    img.put8(0x818010 + 5, 0x00);
    img.put8(0x818040 + 5, 0x91);
    img.put8(0x818010 + 9, 0x00);
    img.put8(0x818040 + 9, 0x92);
    for (int row = 0; row < 2; ++row) {
      img.put16(0x819100 + 4 * row, 29);
      img.put16(0x819102 + 4 * row, 0x1234);
    }
    for (int row = 0; row < 7; ++row) {
      img.put16(0x819200 + 32 * row, 1);
      for (int k = 0; k < 15; ++k) img.put16(0x819202 + 32 * row + 2 * k, (uint16_t)(0x0F40 + k));
    }
    img.fix_checksum();
    testing::internal::CaptureStderr();
    con = SnesInit(img.bytes.data(), img.bytes.size());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(con, nullptr);
    ppu = con->ppu;
  }
  // The host's frame end: the full extension on both sides, then the title's hook.
  void frame_end(int frame_w) {
    ppu_set_extra_width(ppu, (frame_w - 256) / 2);
    title->on_frame_end(1);
  }
  void course_state(uint8_t column, uint8_t page, uint8_t lap, uint8_t banner) {
    memset(g_ram + 0x14000, 0, 4096);
    g_ram[0x14001] = 0x05;
    g_ram[0x14002] = 0x89;
    g_ram[0x277] = column;
    g_ram[0x278] = page;
    g_ram[0x27B] = 0;
    g_ram[0x27C] = 0;
    g_ram[0x27D] = 0;
    g_ram[0x27E] = 0;
    g_ram[0x90] = 0;
    g_ram[0x9A] = 0;
    g_ram[0x928] = lap;
    g_ram[0x929] = banner;
    g_ram[0x93F] = 2;
  }
  static uint32_t vram_at(int page, int column, int k) { return (uint32_t)((page * 256 + column) - 0x20 + 0x20 * (k - 1)) & 0x7FFF; }
};

TEST_F(Widescreen, OffChangesNothing) {
  start("display.widescreen = off\n");
  int w = 0, h = 0;
  title->output_size(1920, 1080, &w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 224);
  for (uint8_t mode : {0, 3, 12}) {
    g_ram[kMode] = mode;
    g_ram[kStep] = 6;
    frame_end(w);
    EXPECT_EQ(ppu->ws_left, 0);
    EXPECT_EQ(ppu->ws_right, 0);
    EXPECT_FALSE(ppu->ws_rect[1].set);
  }
  // An object in the left side column stays as the game placed it.
  g_ram[kMode] = 3;
  g_ram[0x196 + 2] = 216;
  g_ram[0x19E + 2] = 0;
  g_ram[0x1B6 + 2] = 0x80;
  g_ram[7] = 0x10;
  memset(g_ram + 0x1600, 0x33, 0x40);
  memset(g_ram + 0x1820, 0x00, 0x10);
  NativeRegs.X = 2;
  port_object_sprite_hook();
  EXPECT_EQ(g_ram[0x1611], 0x33);
  EXPECT_EQ(g_ram[0x1824], 0x00);
  EXPECT_EQ(port_ws_object_in_view(), 0);
}

TEST_F(Widescreen, ExtensionByGameMode) {
  start("display.widescreen = 16:9\n");
  int w = 0, h = 0;
  title->output_size(640, 480, &w, &h);
  EXPECT_EQ(w, 348);
  EXPECT_EQ(h, 224);
  struct Case {
    uint8_t mode, step;
    int extent;  // left and right after the hook
    bool rect;
  } cases[] = {{0, 0, 0, false},   {3, 5, 0, false},    {3, 6, 46, true}, {12, 0, 46, true},
               {9, 0, 46, false},  {0x14, 0, 46, false}, {1, 0, 0, false}, {4, 9, 0, false}};
  for (const Case& c : cases) {
    g_ram[kMode] = c.mode;
    g_ram[kStep] = c.step;
    g_ram[0x27B] = g_ram[0x27C] = 0;
    frame_end(w);
    EXPECT_EQ(ppu->ws_left, c.extent) << (int)c.mode << " " << (int)c.step;
    EXPECT_EQ(ppu->ws_right, c.extent) << (int)c.mode << " " << (int)c.step;
    EXPECT_EQ(ppu->ws_rect[1].set != 0, c.rect) << (int)c.mode;
    if (c.rect) {  // the status area: lines 184-223, columns 0-255
      EXPECT_EQ(ppu->ws_rect[1].first_line, 184);
      EXPECT_EQ(ppu->ws_rect[1].end_line, 224);
      EXPECT_EQ(ppu->ws_rect[1].first_col, 0);
      EXPECT_EQ(ppu->ws_rect[1].end_col, 256);
    }
  }
}

// BG2 with a different colour in each 8-column tile (Mode 1, map at $1000, tiles at $2000): the
// port's status rectangle in race mode and mode 12 leaves the 256 visible columns as a frame
// with no extra width draws them, and on a line of the status area (line 200) the side columns
// show the mirror image of the columns beside them.
TEST_F(Widescreen, StatusAreaKeepsTheVisibleColumnsOfBg2) {
  start("display.widescreen = 16:9\n");
  auto w = [&](uint16_t reg, uint8_t v) { ppu_write(ppu, (uint8_t)reg, v); };
  w(0x2100, 0x0F);
  w(0x2105, 0x01);  // Mode 1
  w(0x2108, 0x10);  // BG2 map at word $1000, 32 x 32
  w(0x210B, 0x20);  // BG2 tiles at word $2000
  w(0x212C, 0x02);  // BG2 on the main screen
  w(0x2115, 0x80);
  auto vram_word = [&](uint16_t addr, uint16_t v) {
    w(0x2116, (uint8_t)addr);
    w(0x2117, (uint8_t)(addr >> 8));
    w(0x2118, (uint8_t)v);
    w(0x2119, (uint8_t)(v >> 8));
  };
  for (int t = 1; t <= 15; ++t)  // tile t: every pixel colour t (4 bit-planes, 16 words)
    for (int y = 0; y < 8; ++y) {
      vram_word((uint16_t)(0x2000 + 16 * t + y), (uint16_t)((t & 1 ? 0x00FF : 0) | (t & 2 ? 0xFF00 : 0)));
      vram_word((uint16_t)(0x2000 + 16 * t + 8 + y), (uint16_t)((t & 4 ? 0x00FF : 0) | (t & 8 ? 0xFF00 : 0)));
    }
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; ++col) vram_word((uint16_t)(0x1000 + 32 * row + col), (uint16_t)(1 + (col % 15)));
  for (int c = 0; c < 16; ++c) {
    w(0x2121, (uint8_t)c);
    const uint16_t bgr = (uint16_t)(c * 0x0842 + 1);
    w(0x2122, (uint8_t)bgr);
    w(0x2122, (uint8_t)(bgr >> 8));
  }
  auto draw = [&](int frame_w, std::vector<uint32_t>* out) {
    out->assign((size_t)frame_w * 224, 0);
    ppu_set_output(ppu, out->data(), (uint32_t)frame_w * 4, kPpuRenderWholeLine);
    for (int l = 1; l <= 224; ++l) ppu_render_line(ppu, l);
  };
  std::vector<uint32_t> narrow, wide;
  ppu_set_extra_width(ppu, 0);
  draw(256, &narrow);
  ASSERT_NE(narrow[199 * 256 + 0], narrow[199 * 256 + 8]) << "the tiles differ";
  for (uint8_t mode : {3, 12}) {
    SCOPED_TRACE((int)mode);
    g_ram[kMode] = mode;
    g_ram[kStep] = 6;
    g_ram[0x27B] = g_ram[0x27C] = 0;
    frame_end(348);
    ASSERT_TRUE(ppu->ws_rect[1].set);
    draw(348, &wide);
    int differing = 0;
    for (int l = 1; l <= 224; ++l)
      for (int x = 0; x < 256; ++x) differing += wide[(size_t)(l - 1) * 348 + 46 + x] != narrow[(size_t)(l - 1) * 256 + x];
    EXPECT_EQ(differing, 0);
    for (int k = 1; k <= 46; ++k) {
      EXPECT_EQ(wide[199 * 348 + 46 - k], wide[199 * 348 + 46 + k - 1]) << "left column " << -k;
      EXPECT_EQ(wide[199 * 348 + 46 + 255 + k], wide[199 * 348 + 46 + 256 - k]) << "right column " << 255 + k;
    }
  }
}

// Nine columns from tilemap column $10: type 5's two rows, then type 9's seven with the lap
// digits at r = 96, 128 and 160 (j = 3: the table byte; j = 4: the table byte below lap 10, else 1;
// j = 5: the lap number, or the lap minus 10).
TEST_F(Widescreen, CourseColumnsAhead) {
  start("display.widescreen = 16:9\n");
  for (int lap : {3, 12}) {
    memset(ppu->vram, 0, sizeof ppu->vram);
    course_state(0x10, 0, (uint8_t)lap, 3);
    std::vector<uint8_t> before(g_ram, g_ram + 0x20000);
    port_ws_fill_columns(46);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), g_ram)) << "game variables untouched";
    for (int col = 0; col < 9; ++col) {
      std::vector<uint16_t> want(15, 0x08FC);
      if (col < 2) {
        want[14] = 0x0A34;  // $1234: low byte $34, (($12 AND 7) OR 8) = $A
      } else {
        for (int k = 1; k <= 14; ++k) want[k] = (uint16_t)(0x0F40 + k);
        int digit = -1;
        if (col == 4) digit = 0xD3;
        if (col == 5) digit = lap >= 10 ? 1 : 0xD4;
        if (col == 6) digit = lap < 10 ? lap : lap - 10;
        if (digit >= 0) want[13] = (uint16_t)(0x0F00 | digit);
      }
      for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(ppu->vram[vram_at(0, 0x10 + col, k)], want[k]) << "lap " << lap << " col " << col << " k " << k;
    }
    EXPECT_EQ(ppu->vram[vram_at(0, 0x19, 1)], 0) << "a tenth column";
  }

  // From tilemap column $15 of page 4 (screen column 53): four columns up to the limit 57.
  memset(ppu->vram, 0, sizeof ppu->vram);
  course_state(0x15, 4, 1, 0);
  port_ws_fill_columns(46);
  for (int col = 0; col < 4; ++col) EXPECT_EQ(ppu->vram[vram_at(4, 0x15 + col, 14)], col < 2 ? 0x0A34 : 0x0F4E) << col;
  EXPECT_EQ(ppu->vram[vram_at(4, 0x19, 14)], 0);

  // The race frame draws them from mode step 6 on, when the game has a column position.
  memset(ppu->vram, 0, sizeof ppu->vram);
  course_state(0x10, 0, 1, 0);
  g_ram[kMode] = 3;
  g_ram[kStep] = 6;
  frame_end(348);
  EXPECT_EQ(ppu->vram[vram_at(0, 0x10, 14)], 0) << "course_script_index 0 draws nothing";
  g_ram[0x27B] = 1;
  g_ram[0x27E] = 0;
  frame_end(348);
  EXPECT_EQ(ppu->vram[vram_at(0, 0x10, 14)], 0x0F4E) << "from cell 2 on";
}

TEST_F(Widescreen, SideObjectsAndTheDebugCheck) {
  start("display.widescreen = 16:9\n");
  g_ram[kMode] = 3;
  struct Case {
    uint8_t sx, page;
    bool placed;
    uint8_t left, right;
  } cases[] = {{216, 0, true, 3, 3}, {176, 0, false, 0, 0}, {250, 1, true, 2, 3}, {20, 1, false, 0, 0},
               // The right edge: x = 224 still shows whole in the game's own picture and is left
               // alone; x = 225 is re-placed, bit 8 of 225 and of 241 clear (size bytes 2, 2).
               {224, 1, false, 0, 0}, {225, 1, true, 2, 2}};
  for (const Case& c : cases) {
    g_ram[0x196 + 2] = c.sx;
    g_ram[0x19E + 2] = c.page;
    g_ram[0x1B6 + 2] = 0x80;
    g_ram[7] = 0x10;
    memset(g_ram + 0x1600, 0x33, 0x40);
    memset(g_ram + 0x1820, 0x00, 0x10);
    NativeRegs.X = 2;
    port_object_sprite_hook();
    int x = c.sx + 256 * c.page - 256;
    EXPECT_EQ(g_ram[0x1611], c.placed ? 0x78 : 0x33) << x;
    EXPECT_EQ(g_ram[0x1615], c.placed ? 0x78 : 0x33) << x;
    EXPECT_EQ(g_ram[0x1619], c.placed ? 0x88 : 0x33) << x;
    EXPECT_EQ(g_ram[0x161D], c.placed ? 0x88 : 0x33) << x;
    EXPECT_EQ(g_ram[0x1824], c.left) << x;
    EXPECT_EQ(g_ram[0x1825], c.right) << x;
    EXPECT_EQ(g_ram[0x1826], c.left) << x;
    EXPECT_EQ(g_ram[0x1827], c.right) << x;
  }

  // The debug check: eight words the game changed after the port drew them, six lines a frame
  // (in address order: the first is row 2 of the column, row 1 wraps to $7FF0).
  setenv("VORTLE_WS_DEBUG", "1", 1);
  env_cache_clear_for_tests();
  port_ws_reset_for_tests();
  course_state(0x10, 0, 1, 0);
  port_ws_fill_columns(46);
  for (int k = 1; k <= 8; ++k) ppu->vram[vram_at(0, 0x10, k)] = 0x1111;
  g_ram[kStep] = 5;
  testing::internal::CaptureStderr();
  frame_end(348);
  std::string out = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = out.find("[ws] f1 vram "); at != std::string::npos; at = out.find("[ws] f1 vram ", at + 1)) ++lines;
  EXPECT_EQ(lines, 6u) << out;
  char first[128];
  snprintf(first, sizeof first, "[ws] f1 vram %04X mine 08FC game 1111 (0277=10 0278=00 027B=0000 027D=00 027E=00)\n",
           vram_at(0, 0x10, 2));
  EXPECT_NE(out.find(first), std::string::npos) << out;
  testing::internal::CaptureStderr();
  frame_end(348);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The object code's two other questions, with x = screen X + 256 x page (- 256 for the view).
TEST_F(Widescreen, OffscreenBitsAndObjectsInView) {
  start("display.widescreen = 16:9\n");
  g_ram[kMode] = 12;
  // Bit 8 of x - 263 and of x - 271, worked by hand (x = screen X + 256 x page).
  struct Case {
    uint8_t sx, page;
    uint8_t bit263, bit271;
  } cases[] = {
      {0, 0, 0, 0},    // -263 = $FEF9, -271 = $FEF1
      {220, 0, 1, 1},  // -43 = $FFD5, -51 = $FFCD
      {10, 1, 0, 1},   // 3, -5 = $FFFB
      {16, 1, 0, 0},   // 9, 1
      {60, 2, 1, 1},   // $135, $12D
  };
  for (const Case& c : cases) {
    g_ram[0x196 + 3] = c.sx;
    g_ram[0x19E + 3] = c.page;
    NativeRegs.X = 3;
    NativeRegs.Y = 0x24;  // k = 9
    g_ram[0x1850 + 9] = g_ram[0x1850 + 10] = 0xEE;
    port_ws_offscreen_bits();
    EXPECT_EQ(g_ram[0x1850 + 9], c.bit263) << (int)c.sx << " page " << (int)c.page;
    EXPECT_EQ(g_ram[0x1850 + 10], c.bit271) << (int)c.sx << " page " << (int)c.page;
  }
  // In view while -46 < x - 256 < 317, except page 1 from screen X 16 on.
  struct View {
    uint8_t sx, page;
    int want;
  } views[] = {{220, 0, 1}, {211, 0, 1}, {210, 0, 0}, {10, 1, 1}, {15, 1, 1}, {16, 1, 0}, {60, 2, 1}, {61, 2, 0}};
  for (const View& v : views) {
    g_ram[0x196 + 3] = v.sx;
    g_ram[0x19E + 3] = v.page;
    NativeRegs.X = 3;
    EXPECT_EQ(port_ws_object_in_view(), v.want) << (int)v.sx << " page " << (int)v.page;
  }
  g_ram[kMode] = 1;
  g_ram[0x196 + 3] = 220;
  g_ram[0x19E + 3] = 0;
  EXPECT_EQ(port_ws_object_in_view(), 0) << "outside the race and the jump contest";
}

}  // namespace
