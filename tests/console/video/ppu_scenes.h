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
inline void load_tiles(PpuFixture& f, uint16_t base, int bpp, int count, int salt) {
  std::vector<uint16_t> all;
  all.reserve((size_t)count * bpp * 4);
  int maxc = (1 << bpp) - 1;
  for (int t = 0; t < count; t++) {
    auto tile = make_tile(bpp, [&](int x, int y) {
      if (((x ^ y ^ t ^ salt) & 3) == 0) return 0;
      int c = (x * 3 + y * 5 + t * 7 + salt) % maxc + 1;
      // A border line in each tile makes flips and scrolls visible.
      if (y == 0 || x == 0) c = (t + salt) % maxc + 1;
      return c;
    });
    all.insert(all.end(), tile.begin(), tile.end());
  }
  f.vram(base, all.data(), all.size());
}

inline void load_map(PpuFixture& f, uint16_t base, int words, int salt, int tiles = 256) {
  std::vector<uint16_t> m((size_t)words);
  for (int i = 0; i < words; i++) {
    int col = i & 31, row = (i >> 5) & 31, scr = i >> 10;
    int tile = (col * 7 + row * 3 + scr * 11 + salt) % tiles;
    int pal = (col + row + salt) & 7;
    int prio = ((col ^ row ^ salt) & 4) ? 1 : 0;
    int hflip = (col + salt) & 1, vflip = ((row + salt) >> 1) & 1;
    m[(size_t)i] = (uint16_t)(tile | pal << 10 | prio << 13 | hflip << 14 | vflip << 15);
  }
  f.vram(base, m.data(), m.size());
}

inline void load_palette(PpuFixture& f) {
  for (int i = 0; i < 256; i++)
    f.colour((uint8_t)i, PpuFixture::rgb((i * 7 + 3) & 31, (i * 13 + 9) & 31, (i * 3 + 17) & 31));
  f.colour(0, PpuFixture::rgb(4, 6, 12));
}

inline void load_sprites(PpuFixture& f, int count, uint8_t obsel = 0x03) {
  f.w(0x2101, obsel);
  load_tiles(f, 0x6000, 4, 256, 5);
  OamImage o;
  o.hide_all();
  for (int i = 0; i < count; i++) {
    int x = (i * 37) % 300 - 22;
    int y = (i * 23 + 8) % 216;
    int attr = (i & 3) << 4 | (i & 7) << 1 | ((i >> 3) & 1) << 6 | ((i >> 4) & 1) << 7;
    o.set(i, x & 0x1FF, y, (i * 2) & 0xFF, attr, i % 5 == 0);
  }
  f.oam(o.b);
}

inline void tile_layers(PpuFixture& f) {
  load_palette(f);
  load_tiles(f, 0x0000, 4, 256, 1);
  load_tiles(f, 0x2000, 2, 256, 2);
  load_map(f, 0x4000, 2048, 0);
  load_map(f, 0x4800, 2048, 3);
  load_map(f, 0x5000, 1024, 6);
  load_map(f, 0x5400, 1024, 9);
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
