// Line renderers: layer priority per mode, sprite limits, windows, colour math, brightness,
// Mode 7, the widescreen columns, and the whole-line renderer against the per-pixel path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/video/ppu.h"
#include "console/video/ppu_internal.h"
#include "ppu_scene.h"
#include "ppu_scenes.h"

namespace {

constexpr uint32_t kWhole = kPpuRenderWholeLine;
constexpr uint32_t kPixel = 0;

uint32_t host_of(uint16_t bgr, int b = 15) {
  return (uint32_t)ppu_bright(bgr & 31, b) << 16 | (uint32_t)ppu_bright((bgr >> 5) & 31, b) << 8 |
         ppu_bright((bgr >> 10) & 31, b);
}
uint16_t index_colour(int i) { return PpuFixture::rgb(i & 31, (i >> 5) & 7, 9); }

// Every layer is one solid tile (colour 1) with its own palette; each BG has its own map.
void solid_layers(PpuFixture& f, uint8_t bgmode, const int prio[4]) {
  for (int i = 0; i < 256; i++) f.colour((uint8_t)i, index_colour(i));
  std::vector<uint16_t> tile(32, 0);
  for (int y = 0; y < 8; y++) tile[(size_t)y] = 0x00FF;
  f.vram(0x0000, tile.data(), tile.size());
  f.vram(0x6000, tile.data(), 16);
  for (int n = 0; n < 4; n++) f.vram_fill((uint16_t)(0x4000 + n * 0x400), (uint16_t)((n + 1) << 10 | prio[n] << 13), 1024);
  for (int n = 0; n < 4; n++) f.w((uint16_t)(0x2107 + n), (uint8_t)((0x4000 + n * 0x400) >> 8));
  f.w(0x2105, bgmode);
  f.w(0x2101, 0x03);
  f.w(0x2100, 0x0F);
}

void one_sprite(PpuFixture& f, int prio) {
  OamImage o;
  o.hide_all();
  if (prio >= 0) o.set(0, 0, 0, 0, prio << 4);
  f.oam(o.b);
}

TEST(PpuPriority, TileModesOnBothRenderers) {
  struct Case {
    const char* what;
    uint8_t bgmode;
    int prio[4];
    uint8_t tm;
    int sprite;  // priority, -1 none
    int winner;  // CGRAM index expected
  };
  // Mode 0 indices: BGn palette n+1 -> n*32 + (n+1)*4 + 1. Mode 1: 4-bit (n+1)*16 + 1, BG3 13.
  const Case cases[] = {
      {"m0 all low: BG1", 0, {0, 0, 0, 0}, 0x0F, -1, 5},
      {"m0 BG2 high over BG1 low", 0, {0, 1, 0, 0}, 0x0F, -1, 32 + 9},
      {"m0 BG3 over BG4 at equal priority", 0, {0, 0, 1, 1}, 0x0C, -1, 64 + 13},
      {"m0 BG4 high over BG3 low", 0, {0, 0, 0, 1}, 0x0C, -1, 96 + 17},
      {"m0 OBJ0 behind BG3 high", 0, {0, 0, 1, 1}, 0x1C, 0, 64 + 13},
      {"m0 OBJ0 over BG3 low", 0, {0, 0, 0, 0}, 0x1C, 0, 129},
      {"m0 OBJ3 over BG1 high", 0, {1, 1, 1, 1}, 0x1F, 3, 129},
      {"m0 OBJ2 behind BG2 high", 0, {0, 1, 0, 0}, 0x1F, 2, 32 + 9},
      {"m1 BG3 high behind OBJ1", 1, {0, 0, 1, 0}, 0x14, 1, 129},
      {"m1 BG3 high over OBJ0", 1, {0, 0, 1, 0}, 0x14, 0, 13},
      {"m1 BG1 low over BG3 high", 1, {0, 0, 1, 0}, 0x05, -1, 17},
      {"m1+bit3 BG3 high over OBJ3", 9, {0, 0, 1, 0}, 0x14, 3, 13},
      {"m1+bit3 BG3 high over BG1 high", 9, {1, 0, 1, 0}, 0x05, -1, 13},
      {"m1+bit3 BG3 low behind OBJ0", 9, {0, 0, 0, 0}, 0x14, 0, 129},
      {"m1 BG2 high over OBJ2", 1, {0, 1, 0, 0}, 0x12, 2, 33},
      {"m2 BG2 high behind OBJ2", 2, {0, 1, 0, 0}, 0x12, 2, 129},
      {"m2 BG2 high over BG1 low", 2, {0, 1, 0, 0}, 0x03, -1, 33},
      {"m3 BG1 low (8-bit) behind BG2 high", 3, {0, 1, 0, 0}, 0x03, -1, 33},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {kWhole, kPixel}) {
      PpuFixture f(0, flags);
      solid_layers(f, c.bgmode, c.prio);
      one_sprite(f, c.sprite);
      f.w(0x212C, c.tm);
      f.render(1, 4);
      EXPECT_EQ(f.px(3, 1), host_of(index_colour(c.winner))) << c.what << (flags ? " whole-line" : " per-pixel");
    }
  }
}

TEST(PpuPriority, Mode7ExtBg) {
  struct Case {
    const char* what;
    uint8_t texel;
    uint8_t tm;
    int sprite;
    int winner;
  };
  const Case cases[] = {
      {"BG2 high over BG1", 0x81, 0x03, -1, 1},
      {"BG1 over BG2 low", 0x05, 0x03, -1, 5},
      {"BG2 high over OBJ1", 0x81, 0x12, 1, 1},
      {"OBJ2 over BG2 high", 0x81, 0x12, 2, 129},
      {"OBJ0 over BG2 low", 0x05, 0x12, 0, 129},
      {"BG1 over OBJ0", 0x85, 0x11, 0, 0x85},
      {"OBJ1 over BG1", 0x85, 0x11, 1, 129},
  };
  for (const Case& c : cases) {
    PpuFixture f;
    for (int i = 0; i < 256; i++) f.colour((uint8_t)i, index_colour(i));
    std::vector<uint16_t> v(16384 + 128);
    for (int i = 0; i < 16384; i++) v[(size_t)i] = 1;
    for (int p = 0; p < 64; p++) v[(size_t)64 + p] |= (uint16_t)(c.texel << 8);
    f.vram(0, v.data(), 16384);
    std::vector<uint16_t> tile(16, 0);
    for (int y = 0; y < 8; y++) tile[(size_t)y] = 0x00FF;
    f.vram(0x6000, tile.data(), tile.size());
    f.w(0x2101, 0x03);
    scenes::mode7_affine(f, 256, 0, 0, 256, 0, 0, 0, 0, 0);
    f.w(0x2105, 0x07);
    f.w(0x2133, 0x40);
    f.w(0x2100, 0x0F);
    one_sprite(f, c.sprite);
    f.w(0x212C, c.tm);
    f.render(1, 2);
    EXPECT_EQ(f.px(3, 1), host_of(index_colour(c.winner))) << c.what;
  }
}

TEST(PpuSprites, RangeAndTimeLimits) {
  auto setup = [](PpuFixture& f) {
    for (int i = 0; i < 256; i++) f.colour((uint8_t)i, index_colour(i));
    std::vector<uint16_t> tile(16 * 64, 0);
    for (int t = 0; t < 64; t++)
      for (int y = 0; y < 8; y++) tile[(size_t)t * 16 + y] = 0x00FF;
    f.vram(0x6000, tile.data(), tile.size());
    f.w(0x212C, 0x10);
    f.w(0x2100, 0x0F);
  };
  const uint32_t sprite = host_of(index_colour(129)), backdrop = host_of(index_colour(0));
  for (uint32_t limit_off : {0u, kPpuRenderNoSpriteLimit}) {
    PpuFixture f(0, kWhole | limit_off);
    setup(f);
    f.w(0x2101, 0x03);
    OamImage o;
    o.hide_all();
    for (int i = 0; i < 33; i++) o.set(i, i * 7, 20, 0, 0);
    f.oam(o.b);
    f.render(21, 21);
    EXPECT_EQ(f.px(228, 21), limit_off ? sprite : backdrop);
    EXPECT_EQ(f.px(220, 21), sprite);
    EXPECT_EQ(f.ppu->range_over, limit_off ? 0 : 1);
    EXPECT_EQ(f.ppu->time_over, 0);
  }
  {
    PpuFixture f;
    setup(f);
    f.w(0x2101, 0xA3);  // 32 / 64
    OamImage o;
    o.hide_all();
    for (int i = 0; i < 5; i++) o.set(i, i * 48, 20, 0, 0, true);
    f.oam(o.b);
    f.render(21, 21);
    EXPECT_EQ(f.ppu->time_over, 1);
    EXPECT_EQ(f.px(10, 21), sprite);     // object 0 kept its first two blocks
    EXPECT_EQ(f.px(20, 21), backdrop);   // and lost the rest
    EXPECT_EQ(f.px(50, 21), sprite);
  }
  {
    // Rotation: with OAMADDH bit 7 and OAMADDL = 10, object 5 is visited first and wins.
    PpuFixture f;
    setup(f);
    f.w(0x2101, 0x03);
    OamImage o;
    o.hide_all();
    o.set(4, 10, 30, 0, 2 << 1);
    o.set(5, 10, 30, 0, 5 << 1);
    o.set(6, 10, 30, 0, 6 << 1);
    f.oam(o.b);
    f.w(0x2102, 10);
    f.w(0x2103, 0x80);
    f.render(31, 31);
    EXPECT_EQ(f.px(12, 31), host_of(index_colour(128 + 5 * 16 + 1)));
    f.w(0x2103, 0x00);
    f.render(31, 31);
    EXPECT_EQ(f.px(12, 31), host_of(index_colour(128 + 2 * 16 + 1)));
    // The same across the middle of the table: first object 100 beats 101-127, 0-99.
    o.hide_all();
    o.set(99, 10, 30, 0, 2 << 1);
    o.set(100, 10, 30, 0, 5 << 1);
    o.set(127, 10, 30, 0, 6 << 1);
    o.set(3, 10, 30, 0, 7 << 1);
    f.oam(o.b);
    f.w(0x2102, 200);
    f.w(0x2103, 0x80);
    f.render(31, 31);
    EXPECT_EQ(f.px(12, 31), host_of(index_colour(128 + 5 * 16 + 1)));
    f.w(0x2102, 128);  // first object 64: 99 is visited before 100
    f.render(31, 31);
    EXPECT_EQ(f.px(12, 31), host_of(index_colour(128 + 2 * 16 + 1)));
    f.w(0x2102, 0xFE);  // first object 127, then 0: 127 wins, 3 comes next
    f.render(31, 31);
    EXPECT_EQ(f.px(12, 31), host_of(index_colour(128 + 6 * 16 + 1)));
  }
  {
    // Vertical wrap: Y = 250, 16 high: sprite lines 250-255 and 0-9.
    PpuFixture f;
    setup(f);
    f.w(0x2101, 0x03);
    OamImage o;
    o.hide_all();
    o.set(0, 40, 250, 0, 0, true);
    f.oam(o.b);
    f.render(1, 12);
    EXPECT_EQ(f.px(41, 1), sprite);
    EXPECT_EQ(f.px(41, 10), sprite);
    EXPECT_EQ(f.px(41, 11), backdrop);
  }
}

TEST(PpuWindows, SpansAgreeWithThePixelTest) {
  PpuFixture f;
  const uint8_t edges[][4] = {{10, 20, 15, 40}, {0, 255, 100, 50}, {30, 30, 30, 30}, {200, 100, 0, 0}, {0, 0, 255, 255}};
  int checked = 0;
  for (auto& e : edges)
    for (int field = 0; field < 16; field++)
      for (int logic = 0; logic < 4; logic++) {
        for (int i = 0; i < 4; i++) f.w((uint16_t)(0x2126 + i), e[i]);
        f.w(0x2123, (uint8_t)(field << 4));  // BG2
        f.w(0x212A, (uint8_t)(logic << 2));
        PpuSpans sp;
        ppu_window_spans(f.ppu, 1, 0, 256, &sp);
        ASSERT_EQ(sp.edge[0], 0);
        ASSERT_EQ(sp.edge[sp.n], 256);
        for (int k = 0; k < sp.n; k++)
          for (int x = sp.edge[k]; x < sp.edge[k + 1]; x++) {
            ASSERT_EQ((bool)sp.inside[k], ppu_window_test(f.ppu, 1, x)) << "field " << field << " logic " << logic << " x " << x;
            checked++;
          }
      }
  EXPECT_EQ(checked, 5 * 16 * 4 * 256);
  // The four operations with window 2 inverted, at a few points: W1 = [10, 20], W2 = [15, 40].
  struct Op {
    int logic;
    bool at12, at17, at30, at50;
  };
  const Op ops[] = {{0, true, true, false, true}, {1, true, false, false, false}, {2, false, true, false, true}, {3, true, false, true, false}};
  for (const Op& op : ops) {
    f.w(0x2126, 10);
    f.w(0x2127, 20);
    f.w(0x2128, 15);
    f.w(0x2129, 40);
    f.w(0x2123, 0x0E);  // BG1: both enabled, window 2 inverted
    f.w(0x212A, (uint8_t)op.logic);
    EXPECT_EQ(ppu_window_test(f.ppu, 0, 12), op.at12) << op.logic;
    EXPECT_EQ(ppu_window_test(f.ppu, 0, 17), op.at17) << op.logic;
    EXPECT_EQ(ppu_window_test(f.ppu, 0, 30), op.at30) << op.logic;
    EXPECT_EQ(ppu_window_test(f.ppu, 0, 50), op.at50) << op.logic;
  }
}

TEST(PpuColourMath, AddSubtractHalveClipAndBrightness) {
  const uint16_t main_c = PpuFixture::rgb(20, 10, 31), sub_c = PpuFixture::rgb(20, 25, 5);
  struct Case {
    const char* what;
    uint8_t cgwsel, cgadsub, ts, coldata_r, bright;
    int r, g, b;  // expected 5-bit result before brightness
  };
  const Case cases[] = {
      {"add clamps", 0x02, 0x01, 0x02, 0, 15, 31, 31, 31},
      {"add halved", 0x02, 0x41, 0x02, 0, 15, 20, 17, 18},
      {"subtract clamps at 0", 0x02, 0x81, 0x02, 0, 15, 0, 0, 26},
      {"subtract halved", 0x02, 0xC1, 0x02, 0, 15, 0, 0, 13},
      {"fixed colour halved", 0x00, 0x41, 0x02, 6, 15, 13, 5, 15},
      {"transparent sub: fixed, not halved", 0x02, 0x41, 0x00, 6, 15, 26, 10, 31},
      {"math never allowed", 0x32, 0x41, 0x02, 0, 15, 20, 10, 31},
      {"layer bit clear", 0x02, 0x42, 0x02, 0, 15, 20, 10, 31},
      {"clipped main plus fixed, no halving", 0xC0, 0x41, 0x00, 6, 15, 6, 0, 0},
      {"clipped without math", 0xC0, 0x00, 0x00, 6, 15, 0, 0, 0},
      {"brightness 0", 0x02, 0x41, 0x02, 0, 0, 20, 17, 18},
      {"brightness 7", 0x02, 0x01, 0x02, 0, 7, 31, 31, 31},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {kWhole, kPixel}) {
      PpuFixture f(0, flags);
      const int prio[4] = {0, 0, 0, 0};
      solid_layers(f, 1, prio);
      f.colour(17, main_c);
      f.colour(33, sub_c);
      f.w(0x212C, 0x01);
      f.w(0x212D, c.ts);
      f.w(0x2130, c.cgwsel);
      f.w(0x2131, c.cgadsub);
      f.w(0x2132, (uint8_t)(0x20 | c.coldata_r));
      f.w(0x2100, c.bright);
      f.render(1, 1);
      EXPECT_EQ(f.px(100, 1), host_of(PpuFixture::rgb(c.r, c.g, c.b), c.bright)) << c.what << " flags " << flags;
    }
  }
  // Full white plus full white clamps to 255 at full brightness.
  EXPECT_EQ(host_of(PpuFixture::rgb(31, 31, 31)), 0xFFFFFFu);
  // A forced-blank line is all zero bytes across the whole host row.
  PpuFixture f(32);
  f.w(0x2100, 0x8F);
  f.render(5, 5);
  for (int x = 0; x < f.width; x++) ASSERT_EQ(f.frame[(size_t)4 * f.width + x], 0u);
}

TEST(PpuMode7, IdentityFlipsAndOutsideArea) {
  auto texel_at = [](const PpuFixture& f, int x, int y) {
    int tile = f.ppu->vram[((y >> 3) & 127) * 128 + ((x >> 3) & 127)] & 0xFF;
    return f.ppu->vram[tile * 64 + (y & 7) * 8 + (x & 7)] >> 8;
  };
  for (uint32_t flags : {kWhole, kPixel}) {
    PpuFixture f(0, flags);
    scenes::mode7_plane(f);
    f.w(0x212C, 0x01);
    scenes::mode7_affine(f, 256, 0, 0, 256, 0, 0, 0, 0, 0);
    f.render(1, 30);
    for (int x : {0, 7, 8, 100, 255})
      for (int l : {1, 9, 30}) {
        int t = texel_at(f, x, l);
        uint32_t expect = t ? host_of(f.ppu->cgram[t]) : host_of(f.ppu->cgram[0]);
        EXPECT_EQ(f.px(x, l), expect) << x << "," << l << " flags " << flags;
      }
    std::vector<uint32_t> plain = f.frame;
    scenes::mode7_affine(f, 256, 0, 0, 256, 0, 0, 0, 0, 0x01);
    f.render(1, 30);
    for (int x : {0, 37, 127, 128, 255}) EXPECT_EQ(f.px(x, 10), plain[(size_t)9 * 256 + (255 - x)]);
    scenes::mode7_affine(f, 256, 0, 0, 256, 0, 0, 0, 0, 0x02);
    f.render(1, 30);
    EXPECT_EQ(f.px(5, 10), host_of(f.ppu->cgram[texel_at(f, 5, 245)] ? f.ppu->cgram[texel_at(f, 5, 245)] : f.ppu->cgram[0]));
    // Outside the 1,024 x 1,024 plane: wrap, transparent, or tile 0.
    const uint8_t sel[3] = {0x00, 0x80, 0xC0};
    for (uint8_t s : sel) {
      scenes::mode7_affine(f, 256, 0, 0, 256, 0, 0, -5, 0, s);  // columns 0-4 lie left of the plane
      f.render(1, 10);
      int x = 2, l = 9;
      int wrapped = texel_at(f, 1021, l);
      int tile0 = f.ppu->vram[(l & 7) * 8 + (1021 & 7)] >> 8;
      int t = s == 0x00 ? wrapped : s == 0x80 ? 0 : tile0;
      EXPECT_EQ(f.px(x, l), host_of(f.ppu->cgram[t])) << "m7sel " << (int)s << " flags " << flags;
    }
  }
}

TEST(PpuWidescreen, ExtentsRowsAndBg3) {
  PpuFixture f;
  ppu_set_extra_width(f.ppu, 300);
  EXPECT_EQ(f.ppu->ws_extra, 272);
  EXPECT_EQ(ppu_frame_width(f.ppu), 800);
  ppu_set_extra_width(f.ppu, 64);
  ppu_set_widescreen_extent(f.ppu, 500, -4, 99);
  EXPECT_EQ(f.ppu->ws_left, 64);
  EXPECT_EQ(f.ppu->ws_right, 0);
  EXPECT_EQ(f.ppu->ws_third, 16);
  ppu_set_widescreen_rect(f.ppu, 1, 200, 100, 0, 256);
  EXPECT_EQ(f.ppu->ws_rect[1].set, 0);
  ppu_set_widescreen_rect(f.ppu, 1, 184, 224, 0, 256);
  EXPECT_EQ(f.ppu->ws_rect[1].set, 1);
  ppu_set_extra_width(f.ppu, 64);
  EXPECT_EQ(f.ppu->ws_rect[1].set, 0);

  for (uint32_t flags : {kWhole, kPixel}) {
    PpuFixture w(64, flags);
    const int prio[4] = {0, 0, 0, 0};
    solid_layers(w, 1, prio);
    w.w(0x212C, 0x04);  // BG3 only
    w.render(1, 2);
    EXPECT_EQ(w.px(-1, 1), host_of(index_colour(0))) << flags;
    EXPECT_EQ(w.px(256, 1), host_of(index_colour(0))) << flags;
    EXPECT_EQ(w.px(0, 1), host_of(index_colour(13))) << flags;
    w.w(0x212C, 0x01);  // BG1 reaches the side columns
    w.render(1, 2);
    EXPECT_EQ(w.frame[0], host_of(index_colour(17))) << flags;
    EXPECT_EQ(w.frame[383], host_of(index_colour(17))) << flags;
    // Narrow the right side: those columns are no longer written.
    ppu_set_widescreen_extent(w.ppu, 64, 0, 0);
    std::fill(w.frame.begin(), w.frame.end(), 0x123456u);
    w.render(1, 2);
    EXPECT_EQ(w.frame[383], 0x123456u) << flags;
    EXPECT_EQ(w.frame[0], host_of(index_colour(17))) << flags;
  }
  // An object past column 256 + right extent comes in from the left.
  PpuFixture s(32);
  const int prio[4] = {0, 0, 0, 0};
  solid_layers(s, 1, prio);
  s.w(0x212C, 0x10);
  OamImage o;
  o.hide_all();
  o.set(0, 280, 0, 0, 0);  // X 280 < 256 + 32: stays on the right
  o.set(1, 500, 8, 0, 0);  // X 500 -> -12
  s.oam(o.b);
  s.render(1, 12);
  EXPECT_EQ(s.px(283, 1), host_of(index_colour(129)));
  EXPECT_EQ(s.px(-10, 9), host_of(index_colour(129)));
  EXPECT_EQ(s.ppu->range_over, 0);
}

TEST(PpuWidescreen, HostSpritesOrderAgainstOam) {
  PpuFixture f;
  const int prio[4] = {0, 0, 0, 0};
  solid_layers(f, 1, prio);
  f.w(0x212C, 0x10);
  OamImage o;
  o.hide_all();
  o.set(2, 0, 0, 0, 1 << 1);  // palette 1 -> index 145
  o.set(5, 8, 0, 0, 1 << 1);
  f.oam(o.b);
  std::vector<uint16_t> px(16 * 1, 0x8000 | PpuFixture::rgb(31, 0, 31));
  px[15] = PpuFixture::rgb(1, 2, 3);  // bit 15 clear: transparent
  OverlaySprite hs[2] = {};
  hs[0] = {0, 0, 16, 1, 16, 2, 0, 3, {0, 0, 0}, 1, px.data()};
  std::vector<uint16_t> px2(16, 0x8000 | PpuFixture::rgb(0, 31, 0));
  hs[1] = {4, 0, 16, 1, 16, 2, 0, 3, {0, 0, 0}, 2, px2.data()};
  ppu_set_overlay_sprites(f.ppu, hs, 2);
  f.render(1, 1);
  const uint32_t host = host_of(PpuFixture::rgb(31, 0, 31)), oam = host_of(index_colour(145));
  EXPECT_EQ(f.px(3, 1), oam);    // object 2 is visited before order 3
  EXPECT_EQ(f.px(9, 1), host);   // object 5 after it
  EXPECT_EQ(f.px(17, 1), host_of(PpuFixture::rgb(0, 31, 0)));  // the second host sprite beyond the first
  EXPECT_EQ(f.px(14, 1), host);  // sequence 1 beats sequence 2 where both are opaque
  EXPECT_EQ(f.px(15, 1), host_of(PpuFixture::rgb(0, 31, 0)));  // where the first is transparent
  ppu_set_overlay_sprites(f.ppu, nullptr, 5);
  EXPECT_EQ(f.ppu->overlay_count, 0);
}

// Host sprites leave nothing behind on the lines after theirs: a host sprite 24 wide on line 1,
// none on line 2, another 16 wide on line 3 whose order (10) comes after the first's (3), and
// objects 2 (columns 0-7, lines 2-9) and 5 (columns 16-23, lines 3-10) under the first's columns.
// The objects show their own colour where the first host sprite was, up to its last column (23),
// and the second host sprite shows wherever no object is in front of it; elsewhere the backdrop.
// A third host sprite (columns 16-31, order 10) on line 12, below the objects, shows whole:
// object 5, which reached column 23 on line 3 beside the second, no longer stands in front of it.
// On both renderers.
TEST(PpuWidescreen, HostSpritesLeaveNothingOnLaterLines) {
  for (uint32_t flags : {kWhole, kPixel}) {
    SCOPED_TRACE(flags);
    PpuFixture f(0, flags);
    const int prio[4] = {0, 0, 0, 0};
    solid_layers(f, 1, prio);
    f.w(0x212C, 0x10);
    OamImage o;
    o.hide_all();
    o.set(2, 0, 1, 0, 1 << 1);  // palette 1 -> index 145
    o.set(5, 16, 2, 0, 1 << 1);
    f.oam(o.b);
    const uint16_t magenta = PpuFixture::rgb(31, 0, 31), green = PpuFixture::rgb(0, 31, 0);
    const uint16_t blue = PpuFixture::rgb(0, 0, 31);
    std::vector<uint16_t> first(24, 0x8000 | magenta), second(16, 0x8000 | green), third(16, 0x8000 | blue);
    OverlaySprite hs[3] = {};
    hs[0] = {0, 0, 24, 1, 24, 2, 0, 3, {0, 0, 0}, 1, first.data()};
    hs[1] = {0, 2, 16, 1, 16, 2, 0, 10, {0, 0, 0}, 1, second.data()};
    hs[2] = {16, 11, 16, 1, 16, 2, 0, 10, {0, 0, 0}, 1, third.data()};
    ppu_set_overlay_sprites(f.ppu, hs, 3);
    for (int frame = 0; frame < 2; frame++) {
      SCOPED_TRACE(frame);
      ppu_render_line(f.ppu, 0);
      f.render(1, 12);
      const uint32_t oam = host_of(index_colour(145)), back = host_of(index_colour(0));
      EXPECT_EQ(f.px(3, 1), host_of(magenta));
      EXPECT_EQ(f.px(20, 1), host_of(magenta));
      EXPECT_EQ(f.px(23, 1), host_of(magenta));
      EXPECT_EQ(f.px(3, 2), oam);
      EXPECT_EQ(f.px(12, 2), back);
      EXPECT_EQ(f.px(20, 2), back);
      EXPECT_EQ(f.px(3, 3), oam);  // object 2 comes before order 10
      EXPECT_EQ(f.px(12, 3), host_of(green));
      EXPECT_EQ(f.px(20, 3), oam);
      EXPECT_EQ(f.px(23, 3), oam);
      EXPECT_EQ(f.px(30, 3), back);
      EXPECT_EQ(f.px(12, 4), back);
      EXPECT_EQ(f.px(23, 4), oam);
      EXPECT_EQ(f.px(16, 12), host_of(blue));
      EXPECT_EQ(f.px(23, 12), host_of(blue));
      EXPECT_EQ(f.px(31, 12), host_of(blue));
      EXPECT_EQ(f.px(32, 12), back);
    }
  }
}

// Mode 3 with direct colour (CGWSEL bit 0): BG1's 8-bit pixel bbgggrrr and the map entry's
// palette bits (p2 p1 p0) give red rrr p0 0, green ggg p1 0, blue bb p2 0 0, with no colour
// RAM involved; pixel 0 stays transparent. Each of the 256 columns holds its own pixel value
// (tile k's pixels are 8k to 8k + 7) and each tile its own palette bits, on both paths.
TEST(PpuDirectColour, Mode3PixelAndPaletteBitsMakeTheColour) {
  for (uint32_t flags : {kWhole, kPixel}) {
    PpuFixture f(0, flags);
    std::vector<uint16_t> chr;
    for (int k = 0; k < 33; k++) {
      std::vector<uint16_t> t = make_tile(8, [&](int x, int) { return k == 0 ? 0 : (k - 1) * 8 + x; });
      chr.insert(chr.end(), t.begin(), t.end());
    }
    f.vram(0x0000, chr.data(), chr.size());
    std::vector<uint16_t> map(32 * 32);
    for (int row = 0; row < 32; row++)
      for (int col = 0; col < 32; col++) map[(size_t)row * 32 + col] = (uint16_t)((col + 1) | (col & 7) << 10);
    f.vram(0x4000, map.data(), map.size());
    f.colour(0, PpuFixture::rgb(3, 9, 27));  // the backdrop, behind pixel 0
    f.colour(1, PpuFixture::rgb(31, 0, 0));  // colour RAM is not used for the others
    f.w(0x2107, 0x40);                       // BG1 map at $4000
    f.w(0x210B, 0x00);
    f.w(0x2105, 0x03);
    f.w(0x212C, 0x01);
    f.w(0x2130, 0x01);
    f.w(0x2100, 0x0F);
    f.render(1, 8);
    for (int x = 0; x < 256; x++) {
      int c = x, p = (x / 8) & 7;
      uint16_t want = c == 0 ? PpuFixture::rgb(3, 9, 27)
                             : PpuFixture::rgb((c & 7) << 2 | (p & 1) << 1, ((c >> 3) & 7) << 2 | (p & 2),
                                               ((c >> 6) & 3) << 3 | (p & 4));
      ASSERT_EQ(f.px(x, 5), host_of(want)) << "column " << x << (flags ? " whole-line" : " per-pixel");
    }
  }
}

// The whole-line renderer and the per-pixel path produce the same frame. Excluded by design:
// mode 0 BG4 colour math (BG2's bit on the whole-line path), window edges stretched in the
// widescreen columns, mosaic in modes 2 and 3, and direct colour in mode 3.
TEST(PpuDifferential, WholeLineMatchesPerPixel) {
  using Build = void (*)(PpuFixture&);
  struct Scene {
    const char* name;
    int extra;
    Build build;
  };
  const Scene table[] = {
      {"mode 0", 0, [](PpuFixture& f) { scenes::mode0(f); }},
      {"mode 0 sprites mosaic", 0,
       [](PpuFixture& f) {
         scenes::mode0(f);
         scenes::load_sprites(f, 60);
         f.w(0x212C, 0x1F);
         f.w(0x2106, 0x35);
       }},
      {"mode 1", 0, [](PpuFixture& f) { scenes::mode1(f, false, 0); }},
      {"mode 1 bg3 priority sprites", 0, [](PpuFixture& f) { scenes::mode1(f, true, 128); }},
      {"mode 1 busy colour math", 0, [](PpuFixture& f) { scenes::mode1_busy(f); }},
      {"mode 1 subtract windows", 0,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 40);
         f.w(0x212D, 0x06);
         f.w(0x2130, 0x52);  // math inside the colour window only, sub screen
         f.w(0x2131, 0xBF);
         f.w(0x2126, 40);
         f.w(0x2127, 180);
         f.w(0x2128, 100);
         f.w(0x2129, 220);
         f.w(0x2123, 0x3B);  // BG1 W1 inverted, BG2 W2
         f.w(0x2124, 0x02);
         f.w(0x2125, 0xA3);  // OBJ W1, colour W1 | W2
         f.w(0x212A, 0x06);
         f.w(0x212B, 0x08);
         f.w(0x212E, 0x13);
         f.w(0x212F, 0x02);
       }},
      {"mode 1 16x16 tiles mosaic", 0,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 0);
         f.w(0x2105, 0x31);
         f.w(0x2106, 0x23);
       }},
      {"mode 2 offset per tile", 0, [](PpuFixture& f) { scenes::mode2(f); }},
      {"mode 3", 0, [](PpuFixture& f) { scenes::mode3(f); }},
      {"mode 7 rotated", 0,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::load_sprites(f, 30);
         scenes::mode7_affine(f, 200, -90, 90, 200, 600, 500, 100, 50, 0x00);
       }},
      {"mode 7 flipped clipped", 0,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::mode7_affine(f, 400, 30, -30, 400, 100, 100, -200, -100, 0xC3);
       }},
      {"mode 7 outside transparent mosaic", 0,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::mode7_affine(f, 512, 0, 0, 512, 0, 0, 500, 300, 0x80);
         f.w(0x2106, 0x41);
       }},
      {"widescreen mode 1", 64, [](PpuFixture& f) { scenes::mode1(f, false, 128); }},
      {"widescreen mode 7", 100,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::load_sprites(f, 128);
         scenes::mode7_affine(f, 300, 20, -20, 300, 512, 512, 0, 0, 0x00);
       }},
      {"mode 0 colour math", 0,
       [](PpuFixture& f) {
         scenes::mode0(f);
         scenes::load_sprites(f, 90);
         f.w(0x212C, 0x15);
         f.w(0x212D, 0x1A);
         f.w(0x2130, 0x02);
         f.w(0x2131, 0x75);  // BG1, BG3, OBJ, backdrop; halved
       }},
      {"host sprites widescreen", 48,
       [](PpuFixture& f) {
         scenes::mode1_busy(f);
         static uint16_t pixels[24 * 20];
         for (int i = 0; i < 24 * 20; i++)
           pixels[i] = (i % 7) ? (uint16_t)(0x8000 | PpuFixture::rgb(i & 31, (i >> 3) & 31, 31)) : 0;
         static OverlaySprite hs[3];
         hs[0] = {-40, 30, 24, 20, 24, 3, 1, 0, {0, 0, 0}, 1, pixels};
         hs[1] = {100, 60, 24, 20, 24, 1, 0, 40, {0, 0, 0}, 2, pixels};
         hs[2] = {280, 100, 20, 20, 24, 2, 1, 0, {0, 0, 0}, 3, pixels};
         ppu_set_overlay_sprites(f.ppu, hs, 3);
       }},
      {"brightness 9", 0,
       [](PpuFixture& f) {
         scenes::mode1_busy(f);
         f.w(0x2100, 0x09);
       }},
      // Line 0 starts the frame as the frame driver runs it: mosaic blocks count from line 1.
      {"mode 1 mosaic after line 0", 0,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 0);
         f.w(0x2106, 0x33);
         ppu_render_line(f.ppu, 0);
       }},
      {"mode 7 mosaic after line 0", 0,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::mode7_affine(f, 300, 20, -20, 300, 512, 512, 0, 0, 0x00);
         f.w(0x2106, 0x21);
         ppu_render_line(f.ppu, 0);
       }},
  };
  for (const Scene& s : table) {
    PpuFixture a(s.extra, kWhole), b(s.extra, kPixel);
    s.build(a);
    s.build(b);
    a.render();
    b.render();
    int diffs = 0, first = -1;
    for (size_t i = 0; i < a.frame.size(); i++)
      if (a.frame[i] != b.frame[i]) {
        if (first < 0) first = (int)i;
        diffs++;
      }
    EXPECT_EQ(diffs, 0) << s.name << ": first difference at column " << (first % a.width) << " row " << (first / a.width);
  }
}

}  // namespace

namespace {

TEST(PpuRender, MosaicSizeOneAndModesWithoutMosaic) {
  struct Case {
    const char* what;
    void (*build)(PpuFixture&);
    uint8_t mosaic;
  };
  const Case cases[] = {
      {"mode 1, size 1", [](PpuFixture& f) { scenes::mode1(f, false, 0); }, 0x0F},
      {"mode 2, size 4", [](PpuFixture& f) { scenes::mode2(f); }, 0x3F},
      {"mode 3, size 4", [](PpuFixture& f) { scenes::mode3(f); }, 0x3F},
  };
  for (const Case& c : cases) {
    PpuFixture plain, mos;
    c.build(plain);
    c.build(mos);
    mos.w(0x2106, c.mosaic);
    plain.render();
    mos.render();
    EXPECT_EQ(plain.crc(), mos.crc()) << c.what;
  }
  // And a size of 2 or more does change modes 0 and 1.
  PpuFixture plain, mos;
  scenes::mode1(plain, false, 0);
  scenes::mode1(mos, false, 0);
  mos.w(0x2106, 0x11);
  plain.render();
  mos.render();
  EXPECT_NE(plain.crc(), mos.crc());
}

TEST(PpuRender, LayerMaskDirectColourAndLineZero) {
  PpuFixture f;
  const int prio[4] = {0, 0, 0, 0};
  solid_layers(f, 1, prio);
  f.w(0x212C, 0x03);
  ppu_layer_mask = 0xFE;  // BG1 kept out of both screens
  f.render(1, 1);
  EXPECT_EQ(f.px(0, 1), host_of(index_colour(33)));
  ppu_layer_mask = 0xFF;
  f.render(1, 1);
  EXPECT_EQ(f.px(0, 1), host_of(index_colour(17)));

  // Mode 7 with direct colour goes through the per-pixel path and takes the texel as BGR.
  PpuFixture m;
  std::vector<uint16_t> v(16384 + 128, 1);
  for (int p = 0; p < 64; p++) v[(size_t)64 + p] = (uint16_t)(1 | 0xB5 << 8);
  m.vram(0, v.data(), 16384);
  scenes::mode7_affine(m, 256, 0, 0, 256, 0, 0, 0, 0, 0);
  m.w(0x2105, 0x07);
  m.w(0x212C, 0x01);
  m.w(0x2130, 0x01);
  m.w(0x2100, 0x0F);
  m.render(1, 1);
  // 0xB5: red 5 << 2, green 6 << 2, blue 2 << 3.
  EXPECT_EQ(m.px(9, 1), host_of(PpuFixture::rgb(20, 24, 16)));

  // Line 0 carries the start-of-frame work and draws nothing.
  m.ppu->time_over = m.ppu->range_over = 1;
  uint8_t field = m.ppu->field;
  std::vector<uint32_t> before = m.frame;
  ppu_render_line(m.ppu, 0);
  EXPECT_EQ(m.ppu->time_over, 0);
  EXPECT_EQ(m.ppu->range_over, 0);
  EXPECT_EQ(m.ppu->field, field ^ 1);
  EXPECT_EQ(m.ppu->mosaic_origin, 1);
  EXPECT_EQ(m.frame, before);
}

}  // namespace

namespace {

// A status area of BG2 on a widened screen: the side columns mirror the rectangle's edges.
TEST(PpuWidescreen, RectangleMirrorsIntoTheSides) {
  for (uint32_t flags : {kWhole}) {
    PpuFixture f(64, flags);
    scenes::mode1(f, false, 0);
    f.w(0x212C, 0x02);
    f.w16(0x210F, 0);
    ppu_set_widescreen_rect(f.ppu, 1, 100, 150, 0, 256);
    f.render(1, 224);
    for (int l : {101, 120, 149}) {
      for (int d : {0, 5, 40}) {
        EXPECT_EQ(f.px(-1 - d, l), f.px(d, l)) << l << " " << d;
        EXPECT_EQ(f.px(256 + d, l), f.px(255 - d, l)) << l << " " << d;
      }
    }
    // Outside the rectangle's lines the map simply continues.
    PpuFixture g(64, flags);
    scenes::mode1(g, false, 0);
    g.w(0x212C, 0x02);
    g.w16(0x210F, 0);
    g.render(1, 224);
    for (int x : {-60, -1, 256, 300}) EXPECT_EQ(f.px(x, 50), g.px(x, 50));
    int differ = 0;
    for (int x = -64; x < 0; x++) differ += f.px(x, 120) != g.px(x, 120);
    EXPECT_GT(differ, 0);
  }
}

}  // namespace
