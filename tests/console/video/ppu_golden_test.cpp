// Golden scenes: one picture per background mode and feature, built through the ports and
// rendered line by line. Each picture was looked at once before its CRC-32 was stored here, and
// each is checked pixel by pixel against a picture this file computes on its own from the
// scene's tables, registers, VRAM and CGRAM as the console documents them (outside the boxes of
// OAM objects, whose rules the render tests work by hand), so the CRCs pin pictures known to be
// right. Set QL_PPU_PNG_DIR to a folder to write the pictures as PNG files for a look.
#include <gtest/gtest.h>

#include <algorithm>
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

// ---- The tile layers as the console documents them --------------------------------------------
// Map entry: tile (bits 0-9), palette (10-12), priority (13), flips (14, 15); maps of 32 x 32
// entries at BGnSC bits 2-7 x 1,024 words, a second one to the right when bit 0 is set; planar
// characters of bpp x 4 words, planes 2k and 2k + 1 in the low and high bytes of word k x 8 + row,
// the leftmost pixel in bit 7; the line shows row VOFS + line; 2 bpp layers take palette x 4 in
// mode 0 plus 32 per layer, palette x 4 otherwise; 4 bpp palette x 16; 8 bpp the index itself.
// Full brightness spreads a 5-bit component k to k << 3 | k >> 2.
uint32_t host_pixel(uint16_t bgr) {
  auto c = [](int k) { return (uint32_t)(k << 3 | k >> 2); };
  return c(bgr & 31) << 16 | c((bgr >> 5) & 31) << 8 | c((bgr >> 10) & 31);
}

// The CGRAM index of layer n at screen column x of a line, or -1 where it is transparent.
uint16_t map_at(const PpuState* ppu, int n, int xs, int ys) {
  const int tx = (xs & 0x3FF) >> 3, ty = (ys & 0x3FF) >> 3;
  const uint8_t sc = ppu->r.bgsc[n];
  uint32_t at = (uint32_t)(sc >> 2) * 1024 + (uint32_t)(ty & 31) * 32 + (uint32_t)(tx & 31);
  if ((tx & 32) && (sc & 1)) at += 1024;
  if ((ty & 32) && (sc & 2)) at += (sc & 1) ? 2048 : 1024;
  return ppu->vram[at & 0x7FFF];
}

// Offset per tile (modes 2, 4 and 6, BG1 and BG2): screen tile column c = (x + (HOFS & 7)) / 8
// from 1 on takes its entries from BG3's map, column c - 1 + BG3HOFS / 8, row BG3VOFS / 8 (and
// the row below for the vertical entries in modes 2 and 6; in mode 4 bit 15 of the one entry
// picks vertical). Bit 13 enables BG1, bit 14 BG2; a horizontal entry replaces HOFS bits 3-9, a
// vertical one replaces VOFS.
void offset_per_tile(const PpuState* ppu, int mode, int n, int x, int* hofs, int* vofs) {
  const PpuRegs& r = ppu->r;
  const int c = (x + (r.hofs[n] & 7)) >> 3;
  if (c < 1) return;
  const int x3 = (r.hofs[2] & ~7) + 8 * (c - 1);
  const uint16_t h = map_at(ppu, 2, x3, r.vofs[2]), v = map_at(ppu, 2, x3, r.vofs[2] + 8);
  const uint16_t enable = n == 0 ? 0x2000 : 0x4000;
  if (mode == 4) {
    if (h & enable) {
      if (h & 0x8000) *vofs = h & 0x3FF;
      else *hofs = (h & 0x3F8) | (r.hofs[n] & 7);
    }
    return;
  }
  if (h & enable) *hofs = (h & 0x3F8) | (r.hofs[n] & 7);
  if (v & enable) *vofs = v & 0x3FF;
}

// Modes 5 and 6 draw 512 half-columns a line from tiles 16 half-columns wide (the character and
// the one after it); the frame shows the main screen's odd half-column 2 (x + HOFS) + 1 of each.
int bg_index(const PpuState* ppu, int mode, int n, int bpp, int x, int line, int* prio) {
  const PpuRegs& r = ppu->r;
  int hofs = r.hofs[n], vofs = r.vofs[n];
  if ((mode == 2 || mode == 4 || mode == 6) && n < 2) offset_per_tile(ppu, mode, n, x, &hofs, &vofs);
  const int xs = (x + hofs) & 0x3FF, ys = (line + vofs) & 0x3FF;
  const bool hires = mode == 5 || mode == 6;
  const int half = (2 * xs + 1) & 0x7FF;
  const uint16_t e = map_at(ppu, n, hires ? (half >> 4) << 3 : xs, ys);
  int px = hires ? half & 15 : xs & 7;
  if (e & 0x4000) px = (hires ? 15 : 7) - px;
  const int py = (e & 0x8000) ? 7 - (ys & 7) : ys & 7;
  const int tile = ((e & 0x3FF) + (px >> 3)) & 0x3FF;
  px &= 7;
  const uint32_t chr = (uint32_t)((r.bgnba >> (4 * n)) & 15) * 4096;
  int c = 0;
  for (int p = 0; p < bpp; p++) {
    const uint16_t w = ppu->vram[(chr + (uint32_t)tile * bpp * 4 + (uint32_t)(p / 2) * 8 + py) & 0x7FFF];
    c |= ((w >> ((p & 1) * 8 + 7 - px)) & 1) << p;
  }
  if (!c) return -1;
  *prio = (e >> 13) & 1;
  const int pal = (e >> 10) & 7;
  if (bpp == 8) return c;
  if (bpp == 4) return pal * 16 + c;
  return (mode == 0 ? n * 32 : 0) + pal * 4 + c;
}

// Whether layer n is masked at column x on the main screen: TMW bit n, and the layer's windows
// (W12SEL/W34SEL nibble: bit 0 W1 inverted, bit 1 W1 on, bit 2 W2 inverted, bit 3 W2 on; each
// window covers columns WHleft..WHright inclusive) combined by WBGLOG (OR, AND, XOR, XNOR) when
// both are on.
bool window_masked(const PpuState* ppu, int n, int x) {
  const PpuRegs& r = ppu->r;
  if (!((r.tmw >> n) & 1)) return false;
  const int sel = (r.wsel[n / 2] >> (4 * (n & 1))) & 15;
  const bool w1 = ((x >= r.wh[0] && x <= r.wh[1]) != ((sel & 1) != 0));
  const bool w2 = ((x >= r.wh[2] && x <= r.wh[3]) != ((sel & 4) != 0));
  const bool on1 = sel & 2, on2 = sel & 8;
  if (on1 && on2) {
    switch ((r.wbglog >> (2 * n)) & 3) {
      case 0: return w1 || w2;
      case 1: return w1 && w2;
      case 2: return w1 != w2;
      default: return w1 == w2;
    }
  }
  return on1 ? w1 : on2 ? w2 : false;
}

// The front background pixel of a screen whose layers are `mask` (TM or TS, windows applied to
// the main screen only) at column x: its CGRAM index and layer, layer -1 for the backdrop
// (colour 0). Front to back: mode 0 BG1 high, BG2 high, BG1 low, BG2 low, BG3 high, BG4 high,
// BG3 low, BG4 low; mode 1 likewise with BG1, BG2, then BG3, except that with BGMODE bit 3 BG3's
// high tiles come first of all; modes 2-5 BG1 high, BG2 high, BG1 low, BG2 low; mode 6 BG1 high,
// BG1 low. BG3 stays
// within columns 0-255 in a widened frame.
std::pair<int, int> front_bg(const PpuState* ppu, uint8_t mask, bool main, int x, int line) {
  const int mode = ppu->r.bgmode & 7;
  int bpp[4] = {0, 0, 0, 0};
  std::vector<std::pair<int, int>> order;  // (layer, priority) front to back
  if (mode == 0) {
    for (int& b : bpp) b = 2;
    order = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1}, {3, 1}, {2, 0}, {3, 0}};
  } else if (mode == 1) {
    bpp[0] = bpp[1] = 4;
    bpp[2] = 2;
    order = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1}, {2, 0}};
    if (ppu->r.bgmode & 8) order = {{2, 1}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 0}};
  } else if (mode == 6) {
    bpp[0] = 4;
    order = {{0, 1}, {0, 0}};
  } else {
    bpp[0] = (mode == 2 || mode == 5) ? 4 : 8;
    bpp[1] = (mode == 4 || mode == 5) ? 2 : 4;
    order = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  }
  for (const auto& [n, want] : order) {
    if (!((mask >> n) & 1) || (n == 2 && (x < 0 || x > 255)) || (main && window_masked(ppu, n, x))) continue;
    int prio = 0;
    const int c = bg_index(ppu, mode, n, bpp[n], x, line, &prio);
    if (c >= 0 && prio == want) return {c, n};
  }
  return {0, -1};
}

// The picture of the background layers (no sprites) for modes 0-6, widened by `extra` columns on
// each side, with colour math: where CGADSUB enables the main pixel's layer (bit 5 the
// backdrop), the sub screen's pixel (CGWSEL bit 1) or else the fixed colour is added (CGADSUB
// bit 7: subtracted) per 5-bit component and clipped to 0-31; bit 6 halves the result, but not
// where the fixed colour stood in for a transparent sub screen.
std::vector<uint32_t> reference_bg_picture(const PpuState* ppu, int extra) {
  const PpuRegs& r = ppu->r;
  const int width = 256 + 2 * extra;
  std::vector<uint32_t> out((size_t)width * 224);
  for (int line = 1; line <= 224; line++)
    for (int x = -extra; x < 256 + extra; x++) {
      const auto [index, layer] = front_bg(ppu, r.tm, true, x, line);
      uint16_t bgr = ppu->cgram[index];
      const int flag = layer < 0 ? 5 : layer;
      if ((r.cgadsub >> flag) & 1) {
        uint16_t other = r.coldata;
        bool halve = r.cgadsub & 0x40;
        if (r.cgwsel & 2) {
          const auto [sub_index, sub_layer] = front_bg(ppu, r.ts, false, x, line);
          if (sub_layer >= 0) other = ppu->cgram[sub_index];
          else halve = false;
        }
        uint16_t mixed = 0;
        for (int shift : {0, 5, 10}) {
          int a = (bgr >> shift) & 31, b = (other >> shift) & 31;
          int v = (r.cgadsub & 0x80) ? a - b : a + b;
          if (halve) v >>= 1;
          mixed |= (uint16_t)(std::clamp(v, 0, 31) << shift);
        }
        bgr = mixed;
      }
      out[(size_t)(line - 1) * width + x + extra] = host_pixel(bgr);
    }
  return out;
}

// The Mode 7 perspective scene from its own tables: line L uses perspective_matrix(L), centre
// (512, 512), scroll (384, 300), a wrapping 128 x 128 map. The console's sums for line y:
// X = (A x (H - X0)) & ~63 + (B x (V - Y0)) & ~63 + (B x y) & ~63 + X0 x 256 + A x column, and
// Y likewise with C and D, the scroll-minus-centre terms clipped to 10 bits and sign; the texel is
// (X / 256, Y / 256): map byte (low bytes of VRAM) at row Y / 8, column X / 8, then the tile's
// pixel (high bytes) at tile x 64 + (Y & 7) x 8 + (X & 7). Colour 0 is transparent; the
// backdrop adds the fixed colour (CGADSUB bit 5, CGWSEL bit 1 clear).
std::vector<uint32_t> reference_mode7_perspective(const PpuState* ppu) {
  auto clip = [](int v) { return (v & 0x2000) ? (v | ~0x3FF) : (v & 0x3FF); };
  const int x0 = 512, y0 = 512, h = 384, v = 300;
  std::vector<uint32_t> out((size_t)256 * 224);
  for (int line = 1; line <= 224; line++) {
    int16_t a, b, c, d;
    scenes::perspective_matrix(line, &a, &b, &c, &d);
    const int hx = clip(h - x0), vy = clip(v - y0);
    const int sx = ((a * hx) & ~63) + ((b * vy) & ~63) + ((b * line) & ~63) + (x0 << 8);
    const int sy = ((c * hx) & ~63) + ((d * vy) & ~63) + ((d * line) & ~63) + (y0 << 8);
    for (int x = 0; x < 256; x++) {
      const int tx = ((sx + a * x) >> 8) & 1023, ty = ((sy + c * x) >> 8) & 1023;
      const int tile = ppu->vram[(ty >> 3) * 128 + (tx >> 3)] & 0xFF;
      const int texel = ppu->vram[tile * 64 + (ty & 7) * 8 + (tx & 7)] >> 8;
      uint16_t bgr = ppu->cgram[texel];
      if (!texel) {
        uint16_t sum = 0;
        for (int shift : {0, 5, 10})
          sum |= (uint16_t)(std::min(((bgr >> shift) & 31) + ((ppu->r.coldata >> shift) & 31), 31) << shift);
        bgr = sum;
      }
      out[(size_t)(line - 1) * 256 + x] = host_pixel(bgr);
    }
  }
  return out;
}

// Columns and lines any OAM object's box could cover (x, y, size from OBSEL), which the reference
// does not draw: a check there would need the sprite rules, which the render tests work by hand.
std::vector<uint8_t> object_boxes(const PpuState* ppu, int extra) {
  static const int kSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {32, 64}, {32, 32}};
  const int width = 256 + 2 * extra;
  std::vector<uint8_t> box((size_t)width * 224, 0);
  for (int i = 0; i < 128; i++) {
    const uint8_t hi = (uint8_t)(ppu->oam[512 + i / 4] >> ((i & 3) * 2));
    int x = ppu->oam[i * 4] | (hi & 1) << 8;
    if (x >= 256 + extra) x -= 512;
    const int y = ppu->oam[i * 4 + 1];
    const int size = kSizes[ppu->r.obsel >> 5][(hi >> 1) & 1];
    for (int dy = 0; dy < size; dy++) {
      const int line = ((y + dy) & 255) + 1;
      if (line < 1 || line > 224) continue;
      for (int dx = 0; dx < size; dx++) {
        const int col = x + dx + extra;
        if (col >= 0 && col < width) box[(size_t)(line - 1) * width + col] = 1;
      }
    }
  }
  return box;
}

using Build = void (*)(PpuFixture&);
struct Golden {
  const char* name;
  int extra;
  uint32_t flags;
  Build build;
  bool journal;  // rendered through the journal replay
  uint32_t crc;
  bool mode7 = false;  // checked against reference_mode7_perspective, else reference_bg_picture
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
    {"mode7_perspective", 0, kPpuRenderWholeLine, [](PpuFixture& f) { scenes::mode7_perspective_frame(f); }, true, 0x757FDE92, true},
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
    // The picture computed here, outside the object boxes while objects are on either screen.
    const std::vector<uint32_t> want =
        g.mode7 ? reference_mode7_perspective(f.ppu) : reference_bg_picture(f.ppu, g.extra);
    const std::vector<uint8_t> boxes = object_boxes(f.ppu, g.extra);
    ASSERT_EQ(want.size(), f.frame.size()) << g.name;
    int differing = 0, checked = 0, first = -1;
    for (size_t i = 0; i < want.size(); i++) {
      if (boxes[i] && (((f.ppu->r.tm | f.ppu->r.ts) >> 4) & 1)) continue;
      checked++;
      if (f.frame[i] != want[i]) {
        if (first < 0) first = (int)i;
        differing++;
      }
    }
    EXPECT_EQ(differing, 0) << g.name << ": first at column " << (first % f.width) << " row " << (first / f.width);
    EXPECT_GT(checked, (int)want.size() / 2) << g.name;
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
