// Test scenes built through the register ports, shared by the render tests, the golden
// pictures and the benchmark. Each is what a cartridge would write during vblank.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "console/video/ppu_journal.h"
#include "ppu_scene.h"

namespace scenes {

// The console line the journal stamps writes with while a scene is built.
inline int g_line = 230;
inline void install_line_hook(PpuState* own) {
  PpuConsoleHooks h = {};
  h.own_ppu = own;
  h.line = [] { return g_line; };
  ppu_set_console_hooks(&h);
}

// One frame through the journal: registers as they were at the start of the frame, each
// line's writes applied before the next line renders.
inline void render_journal(PpuFixture& f) {
  ppu_journal_flip();
  ppu_journal_rewind(f.ppu);
  for (int l = 1; l <= 224; l++) {
    ppu_journal_replay_to_line(f.ppu, l - 1);
    ppu_render_line(f.ppu, l);
  }
  ppu_journal_finish(f.ppu);
}

// VRAM layout (word addresses) used by the tile scenes:
//   $0000 BG1/BG2 characters, $2000 BG3/BG4 characters, $4000 BG1 map (64 wide), $4800 BG2 map
//   (64 wide), $5000 BG3 map, $5400 BG4 map, $6000 OBJ characters.
// Tile set, the same shapes at every depth: 0 empty, 1 an "F" with a shadow (shows flips),
// 2 a framed block, 3 a diagonal stripe, 4 and up 2 x 2 checkers in varying colours.
inline int glyph_pixel(int t, int x, int y, int maxc) {
  static const char* kF[8] = {"######..", "#.......", "#.......", "#####...", "#.......", "#.......", "#.......", "........"};
  switch (t) {
    case 0: return 0;
    case 1:
      if (kF[y][x] == '#') return maxc;
      if (x > 0 && y > 0 && kF[y - 1][x - 1] == '#') return 1;
      return 0;
    case 2: return (x == 0 || y == 0 || x == 7 || y == 7) ? maxc : (maxc + 1) / 2;
    case 3: return ((x + y) & 7) < 3 ? (x + y) % maxc + 1 : 0;
    default: return (((x >> 1) ^ (y >> 1)) & 1) ? (t * 5 + x) % maxc + 1 : 0;
  }
}

inline void load_tiles(PpuFixture& f, uint16_t base, int bpp, int count, int salt) {
  std::vector<uint16_t> all;
  all.reserve((size_t)count * bpp * 4);
  int maxc = (1 << bpp) - 1;
  for (int t = 0; t < count; t++) {
    auto tile = make_tile(bpp, [&](int x, int y) {
      int c = glyph_pixel(t, x, y, maxc);
      return c && t >= 4 ? (c + salt) % maxc + 1 : c;
    });
    all.insert(all.end(), tile.begin(), tile.end());
  }
  f.vram(base, all.data(), all.size());
}

// Map styles: 0 framed rooms of Fs (flipped in the right and lower halves of the map),
// 1 diagonal stripes, 2 a sparse grid of Fs, 3 checkers every other tile.
inline void load_map(PpuFixture& f, uint16_t base, int words, int style, int tiles = 256) {
  std::vector<uint16_t> m((size_t)words);
  for (int i = 0; i < words; i++) {
    int col = (i & 31) + ((i >> 10) & 1) * 32, row = (i >> 5) & 31;
    int tile = 0, pal = 0, prio = 0, hflip = 0, vflip = 0;
    int room = (col >> 2) + (row >> 2) * 16;
    switch (style) {
      case 0:
        tile = ((col & 3) == 0 || (row & 3) == 0) ? 2 : 1;
        pal = room & 7;
        prio = (room >> 1) & 1;
        hflip = (col & 31) >= 16;
        vflip = row >= 16;
        break;
      case 1:
        tile = ((col + row) % 6) < 2 ? 3 : 0;
        pal = (row >> 3) & 7;
        prio = (col >> 3) & 1;
        break;
      case 2:
        tile = (col % 3 == 0 && row % 2 == 0) ? 1 : 0;
        pal = (col / 3) & 7;
        prio = (row >> 1) & 1;
        hflip = (row >> 2) & 1;
        break;
      default:
        tile = ((col + row) & 1) ? 4 + (col * 7 + row * 3) % (tiles - 4) : 0;
        pal = (col + row) & 7;
        prio = (row >> 2) & 1;
        vflip = col & 1;
        break;
    }
    m[(size_t)i] = (uint16_t)(tile | pal << 10 | prio << 13 | hflip << 14 | vflip << 15);
  }
  f.vram(base, m.data(), m.size());
}

// Sixteen hue families of sixteen shades: index i is hue i / 16, shade i % 16.
inline void load_palette(PpuFixture& f) {
  static const int hue[16][3] = {{31, 8, 8},  {8, 31, 8},  {8, 8, 31},  {31, 31, 8}, {8, 31, 31}, {31, 8, 31},
                                 {31, 20, 8}, {20, 8, 31}, {8, 31, 20}, {31, 8, 20}, {20, 31, 8}, {8, 20, 31},
                                 {31, 31, 31}, {20, 20, 20}, {31, 16, 16}, {16, 31, 16}};
  for (int i = 0; i < 256; i++) {
    const int* h = hue[i >> 4];
    int s = (i & 15) + 8;
    f.colour((uint8_t)i, PpuFixture::rgb(h[0] * s / 23, h[1] * s / 23, h[2] * s / 23));
  }
  f.colour(0, PpuFixture::rgb(3, 5, 10));
}

inline void load_sprites(PpuFixture& f, int count, uint8_t obsel = 0x03) {
  f.w(0x2101, obsel);
  // Object tiles: odd tiles an "F" (shows flips), even tiles a ball with an outline.
  std::vector<uint16_t> all;
  for (int t = 0; t < 256; t++) {
    auto tile = make_tile(4, [&](int x, int y) {
      if (t & 1) return glyph_pixel(1, x, y, 15);
      int d = (2 * x - 7) * (2 * x - 7) + (2 * y - 7) * (2 * y - 7);
      return d < 36 ? 2 + t % 13 : d < 60 ? 1 : 0;
    });
    all.insert(all.end(), tile.begin(), tile.end());
  }
  f.vram(0x6000, all.data(), all.size());
  OamImage o;
  o.hide_all();
  for (int i = 0; i < count; i++) {
    int x = (i * 37) % 300 - 22;
    int y = (i * 23 + 8) % 216;
    int attr = (i & 3) << 4 | (i & 7) << 1 | ((i >> 3) & 1) << 6 | ((i >> 4) & 1) << 7;
    o.set(i, x & 0x1FF, y, (i * 3) & 0xFF, attr, i % 5 == 0);
  }
  f.oam(o.b);
}

inline void tile_layers(PpuFixture& f) {
  load_palette(f);
  load_tiles(f, 0x0000, 4, 256, 1);
  load_tiles(f, 0x2000, 2, 256, 2);
  load_map(f, 0x4000, 2048, 0);
  load_map(f, 0x4800, 2048, 1);
  load_map(f, 0x5000, 1024, 2);
  load_map(f, 0x5400, 1024, 3);
  f.w(0x2107, 0x41);
  f.w(0x2108, 0x49);
  f.w(0x2109, 0x50);
  f.w(0x210A, 0x54);
  f.w(0x210B, 0x00);
  f.w(0x210C, 0x22);
  f.w16(0x210D, 13);
  f.w16(0x210E, 5);
  f.w16(0x210F, 300);
  f.w16(0x2110, 1000);
  f.w16(0x2111, 7);
  f.w16(0x2112, 21);
  f.w16(0x2113, 100);
  f.w16(0x2114, 3);
}

inline void mode0(PpuFixture& f) {
  tile_layers(f);
  load_tiles(f, 0x0000, 2, 256, 1);
  f.w(0x2105, 0x00);
  f.w(0x212C, 0x0F);
  f.w(0x2100, 0x0F);
}

inline void mode1(PpuFixture& f, bool bg3_priority, int sprites = 0) {
  tile_layers(f);
  f.w(0x2105, bg3_priority ? 0x09 : 0x01);
  f.w(0x212C, 0x17);
  if (sprites) load_sprites(f, sprites);
  f.w(0x2100, 0x0F);
}

// The benchmark's busy scene: three layers, 128 sprites, sub-screen colour math.
inline void mode1_busy(PpuFixture& f) {
  mode1(f, true, 128);
  f.w(0x212C, 0x15);
  f.w(0x212D, 0x12);
  f.w(0x2130, 0x02);
  f.w(0x2131, 0x61);  // add, halve, BG1 and backdrop
  f.w(0x2132, 0xE4);
}

inline void mode2(PpuFixture& f) {
  tile_layers(f);
  // BG3's map carries the offsets: horizontal in row 0, vertical in row 1 of its first rows.
  std::vector<uint16_t> opt(64);
  for (int c = 0; c < 32; c++) {
    opt[(size_t)c] = (uint16_t)(((c * 12) & 0x3F8) | ((c % 3) ? 0x2000 : 0) | ((c % 4) ? 0x4000 : 0));
    opt[(size_t)32 + c] = (uint16_t)(((c * 5) & 0x3FF) | ((c % 2) ? 0x2000 : 0x4000));
  }
  f.vram(0x5000, opt.data(), opt.size());
  f.w16(0x2111, 0);
  f.w16(0x2112, 0);
  f.w(0x2105, 0x02);
  f.w(0x212C, 0x03);
  f.w(0x2100, 0x0F);
}

inline void mode3(PpuFixture& f) {
  tile_layers(f);
  load_tiles(f, 0x0000, 8, 256, 1);  // 8 bits per pixel BG1, 16,384 words
  load_tiles(f, 0x6000, 4, 64, 3);
  f.w(0x210C, 0x00);
  f.w(0x210B, 0x60);  // BG2 characters at $6000
  f.w(0x2105, 0x03);
  f.w(0x212C, 0x03);
  f.w(0x2100, 0x0F);
}

inline void mode_hires_or_4(PpuFixture& f, int mode) {
  tile_layers(f);
  if (mode == 4) load_tiles(f, 0x0000, 8, 256, 1);
  f.w(0x2105, (uint8_t)mode);
  f.w(0x212C, 0x03);
  f.w(0x212D, 0x03);
  f.w(0x2100, 0x0F);
}

// Mode 7 plane: a 128 x 128 map of 16 tiles with a checker and border in each.
inline void mode7_plane(PpuFixture& f) {
  load_palette(f);
  std::vector<uint16_t> v(16384);
  for (int i = 0; i < 16384; i++) {
    int mx = i & 127, my = i >> 7;
    int tile = ((mx >> 2) + (my >> 2) * 3) % 15 + 1;
    v[(size_t)i] = (uint16_t)tile;
  }
  for (int t = 0; t < 256; t++)
    for (int p = 0; p < 64; p++) {
      int x = p & 7, y = p >> 3;
      int c = (t == 0) ? 0x80 + ((x ^ y) & 1) * 8 : (((x >> 2) ^ (y >> 2)) & 1) ? t * 16 + 1 : t * 9 + x + y;
      if (x == 0 || y == 0) c = 250;
      v[(size_t)t * 64 + p] |= (uint16_t)((c & 0xFF) << 8);
    }
  f.vram(0, v.data(), v.size());
  f.w(0x2105, 0x07);
  f.w(0x212C, 0x11);
  f.w(0x2100, 0x0F);
}

// Affine registers for a flat rotation/zoom.
inline void mode7_affine(PpuFixture& f, int a, int b, int c, int d, int cx, int cy, int h, int v, uint8_t m7sel) {
  f.w(0x211A, m7sel);
  f.w16(0x211B, (uint16_t)a);
  f.w16(0x211C, (uint16_t)b);
  f.w16(0x211D, (uint16_t)c);
  f.w16(0x211E, (uint16_t)d);
  f.w16(0x211F, (uint16_t)cx);
  f.w16(0x2120, (uint16_t)cy);
  f.w16(0x210D, (uint16_t)h);
  f.w16(0x210E, (uint16_t)v);
}

// Matrix of a perspective floor at screen line l (a road seen from above the horizon).
inline void perspective_matrix(int l, int16_t* a, int16_t* b, int16_t* c, int16_t* d) {
  double z = 24.0 * 256.0 / (l + 16.0);  // texels per pixel x 256 shrinks with the line
  double ang = 0.3;
  *a = (int16_t)std::lround(z * std::cos(ang));
  *b = (int16_t)std::lround(z * std::sin(ang));
  *c = (int16_t)std::lround(-z * std::sin(ang));
  *d = (int16_t)std::lround(z * std::cos(ang));
}

// A Mode 7 perspective frame: the matrix is rewritten during every line's hblank through the
// journal, as HDMA would do; render it with render_journal.
inline void mode7_perspective_frame(PpuFixture& f, int first_m7_line = 1) {
  mode7_plane(f);
  mode7_affine(f, 256, 0, 0, 256, 512, 512, 384, 300, 0x00);
  f.w(0x2130, 0x00);
  f.w(0x2131, 0x20);
  f.w(0x2132, 0xE3);
  if (first_m7_line > 1) f.w(0x2105, 0x01);
  install_line_hook(f.ppu);
  g_line = 230;
  ppu_journal_clear();
  ppu_journal_begin(f.ppu);
  ppu_journal_flip();
  for (int l = 0; l < 224; l++) {
    g_line = l;
    // Written during line l, seen from line l + 1 on.
    if (l + 1 == first_m7_line && first_m7_line > 1) f.w(0x2105, 0x07);
    int16_t a, b, c, d;
    perspective_matrix(l + 1, &a, &b, &c, &d);
    f.w16(0x211B, (uint16_t)a);
    f.w16(0x211C, (uint16_t)b);
    f.w16(0x211D, (uint16_t)c);
    f.w16(0x211E, (uint16_t)d);
  }
  g_line = 225;
}

}  // namespace scenes
