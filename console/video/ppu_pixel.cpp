// Mode 7 geometry (shared by both renderers) and the per-pixel path: every pixel walks its
// mode's priority list. It handles what the whole-line renderer does not (modes 4-6, Mode 7
// with EXTBG or direct colour) and serves as the reference the whole-line renderer is checked
// against.
#include "console/video/ppu_internal.h"

// Sign-extends a 14-bit difference to 10 bits. If bit 13 is set, every bit above bit 9 is forced
// on; otherwise only the low 10 bits are kept. For example, 0x2005 becomes 0xFFFFFC05 (-1019), and
// 0x0405 becomes 5.
int32_t ppu_m7_fold(int32_t d) { return (d & 0x2000) ? (d | ~0x3FF) : (d & 0x3FF); }

// Gives the fixed-point texture position of column 0 on yline, with 8 fraction bits: >>8 gives the
// texel and >>11 gives the tile. Scroll offsets are taken relative to the centre and folded. Each
// product has its low 6 bits cleared before the sum. The centre is then added back, scaled by 256.
void ppu_m7_line_start(const PpuState* ppu, int yline, int32_t* x, int32_t* y) {
  const PpuRegs& r = ppu->r;
  int32_t hx = ppu_m7_fold(ppu_sx13(r.m7hofs) - ppu_sx13(r.m7x));
  int32_t vy = ppu_m7_fold(ppu_sx13(r.m7vofs) - ppu_sx13(r.m7y));
  int32_t yl = (r.m7sel & 2) ? 255 - yline : yline;
  int32_t a = r.m7a, b = r.m7b, c = r.m7c, d = r.m7d;
  *x = ((yl * b) & ~63) + ((hx * a) & ~63) + ((vy * b) & ~63) + ppu_sx13(r.m7x) * 256;
  *y = ((yl * d) & ~63) + ((hx * c) & ~63) + ((vy * d) & ~63) + ppu_sx13(r.m7y) * 256;
}

// Returns the colour byte of the texel at (x, y), or -1. The map is 128x128 tiles, and each map
// word holds the tile number in its low byte. Each tile pixel sits in the high byte of word
// tile*64 + row*8 + col. With m7sel bit 7 clear, coordinates wrap by masking. With it set,
// positions off the 1024-pixel map give -1 when bit 6 is clear, or tile 0 when it is set. Callers
// treat 0 and -1 alike as transparent.
int ppu_m7_texel(const PpuState* ppu, int32_t x, int32_t y) {
  const uint16_t* v = ppu->vram;
  int tile;
  // The unsigned cast turns negative positions into large values, so one compare catches both
  // sides of the map.
  if ((ppu->r.m7sel & 0x80) && ((uint32_t)x > 0x3FFFF || (uint32_t)y > 0x3FFFF)) {
    if (!(ppu->r.m7sel & 0x40)) return -1;
    tile = 0;
  } else {
    tile = v[((y >> 11) & 127) * 128 + ((x >> 11) & 127)] & 0xFF;
  }
  return v[tile * 64 + ((y >> 8) & 7) * 8 + ((x >> 8) & 7)] >> 8;
}

// Fills out[x0, x1) with one Mode 7 BG1 line: 0 where transparent, otherwise 0x5000 plus the
// colour byte. Without mosaic, the position advances by a and c per column, and unclipped texels
// are looked up inline. With mosaic, each column is computed afresh from its mosaic column and
// line.
void ppu_m7_layer_line(PpuState* ppu, int line, int x0, int x1, uint16_t* out) {
  const PpuRegs& r = ppu->r;
  const bool mosaic = (r.mosaic & 1) && ppu_mosaic_size(ppu) >= 2;
  const int s = ppu_mosaic_size(ppu);
  int32_t sx, sy;
  ppu_m7_line_start(ppu, mosaic ? ppu_mosaic_line(ppu, line, s) : line, &sx, &sy);
  const bool hflip = r.m7sel & 1;
  const int32_t a = r.m7a, c = r.m7c;
  if (!mosaic) {
    // With horizontal flip, column i samples 255-i. So the walk starts at 255-x0 and steps
    // backwards; a negative x0 in widescreen gives positions past 255.
    int32_t xx = hflip ? 255 - x0 : x0;
    int32_t step_x = hflip ? -a : a, step_y = hflip ? -c : c;
    int32_t tx = sx + xx * a, ty = sy + xx * c;
    const bool clipped = r.m7sel & 0x80;
    const uint16_t* v = ppu->vram;
    for (int i = x0; i < x1; i++, tx += step_x, ty += step_y) {
      int t;
      if (!clipped) {
        int tile = v[((ty >> 11) & 127) * 128 + ((tx >> 11) & 127)] & 0xFF;
        t = v[tile * 64 + ((ty >> 8) & 7) * 8 + ((tx >> 8) & 7)] >> 8;
      } else {
        t = ppu_m7_texel(ppu, tx, ty);
      }
      out[i] = t > 0 ? (uint16_t)(0x5000 + t) : 0;
    }
    return;
  }
  for (int i = x0; i < x1; i++) {
    // Outside 0-255 the mosaic table does not reach, so the column is rounded by i - i % s. The
    // remainder keeps the sign of i: with s = 4, i = -5 gives -4.
    int xm = (i >= 0 && i < 256) ? ppu->mosaic_table[i] : i - i % s;
    int32_t xx = hflip ? 255 - xm : xm;
    int t = ppu_m7_texel(ppu, sx + xx * a, sy + xx * c);
    out[i] = t > 0 ? (uint16_t)(0x5000 + t) : 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Per-pixel path

struct ListEntry {
  int8_t layer;  // 0-3 BG1-BG4, 4 OBJ
  int8_t prio;   // -1: any (Mode 7 BG1)
};

// Priority lists run front to back, and the first entry giving an opaque pixel wins. Layer 4
// entries match an OBJ priority. BG entries match the tile's priority bit.
static const ListEntry kList0[] = {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {2, 1}, {3, 1}, {4, 0}, {2, 0}, {3, 0}};
static const ListEntry kList1[] = {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {2, 1}, {4, 0}, {2, 0}};
static const ListEntry kList2[] = {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}};
static const ListEntry kList6[] = {{4, 3}, {0, 1}, {4, 2}, {4, 1}, {0, 0}, {4, 0}};
static const ListEntry kList7[] = {{4, 3}, {4, 2}, {4, 1}, {0, -1}, {4, 0}};
// Mode 1 with bgmode bit 3 set: BG3's high-priority tiles go in front of everything.
static const ListEntry kList8[] = {{2, 1}, {4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {4, 0}, {2, 0}};
// Mode 7 with EXTBG: BG2 takes bit 7 of the texel as its priority, which is why its depth below is
// 7.
static const ListEntry kList9[] = {{4, 3}, {4, 2}, {1, 1}, {4, 1}, {0, -1}, {4, 0}, {1, 0}};

struct ModeList {
  const ListEntry* list;
  int count;
  uint8_t bpp[4];
};
#define LIST(l) l, (int)(sizeof(l) / sizeof(l[0]))
// Indexed by the list index chosen in ppu_render_line_pixel. Entries 0-7 are the modes; 8 is Mode
// 1 with BG3 priority; 9 is Mode 7 with EXTBG. Modes 2-5 share one list, and a depth of 0 marks a
// BG the mode lacks.
static const ModeList kModes[10] = {
    {LIST(kList0), {2, 2, 2, 2}}, {LIST(kList1), {4, 4, 2, 0}}, {LIST(kList2), {4, 4, 0, 0}},
    {LIST(kList2), {8, 4, 0, 0}}, {LIST(kList2), {8, 2, 0, 0}}, {LIST(kList2), {4, 2, 0, 0}},
    {LIST(kList6), {4, 0, 0, 0}}, {LIST(kList7), {8, 0, 0, 0}}, {LIST(kList8), {4, 4, 2, 0}},
    {LIST(kList9), {8, 7, 0, 0}},
};
#undef LIST

struct BgPixel {
  int16_t index;  // CGRAM index (0 = transparent); raw pixel for direct colour
  int8_t prio;
  int8_t palette;
};

// Returns the tilemap word for BG n at scrolled position (xs, ys). Here tws and ths are log2 of
// the tile width and height. The base comes from bgsc bits 2-7 in 1K-word steps. Bit 0 adds a
// screen to the right, and bit 1 adds one below, 2048 words on when bit 0 is also set. For
// example, sc = 3, tx = 40, ty = 33 gives base + 40 + 1024 + 2048.
static uint16_t map_word(const PpuState* ppu, int n, int xs, int ys, int tws, int ths) {
  uint8_t sc = ppu->r.bgsc[n];
  int tx = xs >> tws, ty = ys >> ths;
  uint32_t addr = (uint32_t)(sc >> 2) << 10;
  addr += (uint32_t)((ty & 31) * 32 + (tx & 31));
  if ((tx & 32) && (sc & 1)) addr += 1024;
  if ((ty & 32) && (sc & 2)) addr += (sc & 1) ? 2048 : 1024;
  return ppu->vram[addr & 0x7FFF];
}

// Row decode: a background's tile row is decoded once per line and its eight colour numbers
// kept, keyed by the row's video RAM address and depth (video RAM stands still while a line is
// drawn), rather than its planes being read again for every pixel. Exact, so on by default.
static bool g_row_decode = true;
static uint64_t g_rows_reused = 0;
struct DecodedRow {
  uint32_t addr;  // video RAM word address of the row's first plane pair; ~0 = none
  int bpp;
  uint8_t c[8];  // colour numbers, leftmost first
};
// One cached row per BG, global rather than per PpuState. ppu_render_line_pixel empties it at the
// start of each line.
static DecodedRow g_rows[4];

void ppu_set_row_decode(bool on) { g_row_decode = on; }
uint64_t ppu_rows_reused() { return g_rows_reused; }

// Returns the BG n pixel at screen column x, where index 0 means transparent. In order it applies:
// mosaic snapping, the Mode 7 branch, hires doubling, offset-per-tile, the map entry, flips,
// 16-pixel sub-tiles, plane decode and the palette index.
static BgPixel fetch_bg(const PpuState* ppu, int mode, int mi, int n, int x, int line, bool main) {
  BgPixel out = {0, 0, 0};
  const PpuRegs& r = ppu->r;
  const int s = ppu_mosaic_size(ppu);
  const bool mos = ((r.mosaic >> n) & 1) && s >= 2;
  if (mos) {
    x = x - x % s;
    line = line - (line - ppu->mosaic_origin) % s;
  }
  // Mode 7 reads the line origin that ppu_render_line_pixel stored before drawing. BG1 takes the
  // whole byte and matches any priority. EXTBG BG2 takes the low 7 bits, with bit 7 as its
  // priority.
  if (mi == 7 || mi == 9) {
    int32_t xx = (r.m7sel & 1) ? 255 - x : x;
    int32_t sx = ppu->m7_line_x, sy = ppu->m7_line_y;
    int t = ppu_m7_texel(ppu, sx + xx * r.m7a, sy + xx * r.m7c);
    if (t <= 0) return out;
    if (n == 0) {
      out.index = (int16_t)t;
      out.prio = -1;
    } else {
      out.index = (int16_t)(t & 0x7F);
      out.prio = (int8_t)(t >> 7);
    }
    return out;
  }
  const int bpp = kModes[mi].bpp[n];
  const bool hires = mode == 5 || mode == 6;
  const bool big = (r.bgmode >> (4 + n)) & 1;
  int xs = x + r.hofs[n];
  if (hires) {
    // Hires doubles the horizontal resolution: the main screen takes the odd half-pixel and the
    // sub screen the even one, unless mosaic applies. With interlace, lines are doubled as well,
    // and field 0 takes the odd ones.
    xs = (main && !mos) ? 2 * xs + 1 : 2 * xs;
    if (r.setini & 1) line = (ppu->field == 0 && !mos) ? 2 * line + 1 : 2 * line;
  }
  const int tws = (hires || big) ? 4 : 3, ths = big ? 4 : 3;
  int ys = r.vofs[n] + line;
  // Offset-per-tile: c is the screen's tile column past the coarse scroll, and column 0 never
  // takes an offset. Entry bit 13 applies to BG1 and bit 14 to BG2. Mode 4 has one entry, whose
  // bit 15 picks vertical over horizontal. For example, in mode 2 with hofs = 5 and x = 20, xs =
  // 25 and c = 3. An entry whose offset bits are 0x40 then gives xs = 88 | 1 = 89.
  if (mode == 2 || mode == 4 || mode == 6) {
    int c = mode == 6 ? (xs - ((2 * r.hofs[n]) & ~15) - (xs & 15)) >> 4 : (xs - (r.hofs[n] & ~7)) >> 3;
    if (c > 0) {
      uint16_t he, ve;
      ppu_opt_entries(ppu, c, &he, &ve);
      uint16_t bit = (uint16_t)(n == 0 ? 0x2000 : 0x4000);
      if (mode == 4) {
        if (he & bit) {
          if (he & 0x8000) ys = line + (he & 0x3FF);
          else xs = (c * 8 + (he & 0x3F8)) | (xs & 7);
        }
      } else {
        if (he & bit) {
          if (mode == 6) xs = (c * 16 + 2 * (he & 0x3F8)) | (xs & 15);
          else xs = (c * 8 + (he & 0x3F8)) | (xs & 7);
        }
        if (ve & bit) ys = line + (ve & 0x3FF);
      }
    }
  }
  uint16_t e = map_word(ppu, n, xs, ys, tws, ths);
  int tile = e & 0x3FF;
  int tw = 1 << tws, th = 1 << ths;
  int px = xs & (tw - 1), py = ys & (th - 1);
  if (e & 0x4000) px = tw - 1 - px;
  if (e & 0x8000) py = th - 1 - py;
  // Large (16-pixel) tiles are built from neighbouring tile numbers: +1 for the right half, +16
  // for the bottom half.
  if (px >= 8) tile += 1;
  if (py >= 8) tile += 16;
  // Character base is BG n's nibble of bgnba in 4K-word steps. Each tile takes bpp*4 words, with
  // one word per row for each plane pair.
  uint32_t addr = (uint32_t)(((r.bgnba >> (n * 4)) & 15) << 12) + (uint32_t)((tile & 0x3FF) * bpp * 4) + (uint32_t)(py & 7);
  int c = 0;
  if (g_row_decode) {
    DecodedRow& row = g_rows[n];
    if (row.addr == addr && row.bpp == bpp) {
      g_rows_reused++;
    } else {
      row.addr = addr;
      row.bpp = bpp;
      for (int j = 0; j < 8; j++) row.c[j] = 0;
      // Plane pair p lies p*4 words on: its low byte holds plane p and its high byte plane p+1.
      // Bit 7 is the leftmost pixel.
      for (int p = 0; p < bpp; p += 2) {
        const uint16_t w = ppu->vram[(addr + (uint32_t)p * 4) & 0x7FFF];
        for (int j = 0; j < 8; j++) {
          const int bit = 7 - j;
          row.c[j] = (uint8_t)(row.c[j] | ((w >> bit) & 1) << p | ((w >> (8 + bit)) & 1) << (p + 1));
        }
      }
    }
    c = row.c[px & 7];
  } else {
    int bit = 7 - (px & 7);
    for (int p = 0; p < bpp; p += 2) {
      uint16_t w = ppu->vram[(addr + (uint32_t)p * 4) & 0x7FFF];
      c |= ((w >> bit) & 1) << p;
      c |= ((w >> (8 + bit)) & 1) << (p + 1);
    }
  }
  if (!c) return out;
  int pal = (e >> 10) & 7;
  out.prio = (int8_t)((e >> 13) & 1);
  out.palette = (int8_t)pal;
  // In 2bpp, a palette holds 4 colours, and mode 0 gives each BG its own 32-entry region of CGRAM.
  // In 4bpp a palette holds 16 colours. In 8bpp the colour number is used raw, either as the index
  // or for direct colour.
  if (bpp == 2) out.index = (int16_t)((mode == 0 ? n * 32 : 0) + pal * 4 + c);
  else if (bpp == 4) out.index = (int16_t)(pal * 16 + c);
  else out.index = (int16_t)c;
  return out;
}

struct ScreenPixel {
  int code;  // 0-3 BG, 4 OBJ (index >= 192), 6 OBJ exempt, 5 backdrop
  uint16_t colour;
};

// Walks the mode's list for one screen and returns the first opaque pixel, or the backdrop as code
// 5. Layers off in tm/ts (after ppu_layer_mask) or masked by the window are skipped. Each BG is
// fetched at most once per pixel, because the list names it twice.
static ScreenPixel screen_pixel(const PpuState* ppu, int mode, int mi, int x, int line, bool main) {
  const PpuRegs& r = ppu->r;
  const uint8_t enable = (uint8_t)((main ? r.tm : r.ts) & ppu_layer_mask);
  const uint8_t masking = main ? r.tmw : r.tsw;
  const ModeList& ml = kModes[mi];
  BgPixel cache[4];
  bool fetched[4] = {false, false, false, false};
  const bool hosts = ppu->line_hosts;
  for (int k = 0; k < ml.count; k++) {
    int layer = ml.list[k].layer;
    uint8_t bit = (uint8_t)(1 << layer);
    if (!(enable & bit)) continue;
    if ((masking & bit) && ppu_window_test(ppu, layer, x)) continue;
    if (layer == 2 && (x < 0 || x > 255)) continue;  // BG3 never reaches the widescreen columns
    if (layer == 4) {
      uint16_t e = ppu->obj_line[kPpuLineOrigin + x];
      // Bits 12-15 of an OBJ line entry hold 4*priority + 2, as ppu_draw_sprites writes them and
      // as host sprite entries are built. The low byte is the CGRAM index, 128 + 16*palette +
      // colour. Palettes 4-7 (192 and above) take colour math; the others are given exempt code 6.
      if ((e >> 12) != 4 * ml.list[k].prio + 2) continue;
      uint8_t idx = (uint8_t)e;
      if (!idx) continue;
      ScreenPixel sp;
      sp.code = idx >= 192 ? 4 : 6;
      uint16_t hc = ppu->host_colour[kPpuLineOrigin + x];
      sp.colour = (hosts && (hc & 0x8000)) ? hc : ppu->cgram[idx];
      return sp;
    }
    if (!fetched[layer]) {
      cache[layer] = fetch_bg(ppu, mode, mi, layer, x, line, main);
      fetched[layer] = true;
    }
    const BgPixel& p = cache[layer];
    if (!p.index) continue;
    if (ml.list[k].prio >= 0 && p.prio != ml.list[k].prio) continue;
    ScreenPixel sp;
    sp.code = layer;
    // Direct colour applies only to BG1 in the 8bpp modes, and only with cgwsel bit 0 set. It is
    // passed the raw colour number and the tile palette.
    bool direct = (r.cgwsel & 1) && layer == 0 && ml.bpp[0] == 8;
    sp.colour = direct ? ppu_direct_colour(p.index, p.palette) : ppu->cgram[p.index & 255];
    return sp;
  }
  return ScreenPixel{5, ppu->cgram[0]};
}

// Draws one line pixel by pixel. It fetches the main screen, and the sub screen when needed, then
// applies the colour window's clip and colour math, and finally brightness.
void ppu_render_line_pixel(PpuState* ppu, int line) {
  const PpuRegs& r = ppu->r;
  const int mode = r.bgmode & 7;
  int mi = mode;
  if (mode == 1 && (r.bgmode & 8)) mi = 8;
  if (mode == 7 && (r.setini & 0x40)) mi = 9;
  // The Mode 7 line origin is set before the output check, so fetch_bg has it even when nothing is
  // written.
  if (mode == 7) {
    int s = ppu_mosaic_size(ppu);
    int yl = line;
    if ((r.mosaic & 1) && s >= 2) yl = line - (line - ppu->mosaic_origin) % s;
    ppu_m7_line_start(ppu, yl, &ppu->m7_line_x, &ppu->m7_line_y);
  }
  if (!ppu->pixels) return;
  // Video RAM can change between lines, so every cached row is dropped per line.
  for (DecodedRow& row : g_rows) row.addr = ~0u;
  uint32_t* out = ppu_host_row(ppu, line) + ppu->ws_vis_start;
  const int left_end = ppu_left_end(ppu), right_end = ppu_right_end(ppu);
  const int b = r.inidisp & 15;
  const int keep_sel = r.cgwsel >> 6, math_sel = (r.cgwsel >> 4) & 3;
  // The sub screen is fetched only when something reads it: cgwsel bit 1, setini bit 3, or a hires
  // mode. Otherwise s stays the backdrop, so math uses the fixed colour.
  const bool need_sub = (r.cgwsel & 2) || (r.setini & 8) || mode == 5 || mode == 6;
  for (int x = left_end; x < right_end; x++) {
    if (r.inidisp & 0x80) {
      out[x] = 0;
      continue;
    }
    ScreenPixel m = screen_pixel(ppu, mode, mi, x, line, true);
    bool w = ppu_window_test(ppu, 5, x);
    // keep_sel clips the main colour to black: 3 means always, 2 inside the colour window, 1
    // outside it. math_sel allows math: 0 means always, 1 inside, 2 outside, 3 never.
    bool clip = keep_sel == 3 || (keep_sel == 2 && w) || (keep_sel == 1 && !w);
    int cr = m.colour & 31, cg = (m.colour >> 5) & 31, cb = (m.colour >> 10) & 31;
    if (clip) cr = cg = cb = 0;
    bool allowed = math_sel == 0 || (math_sel == 1 && w) || (math_sel == 2 && !w);
    ScreenPixel s = {5, 0};
    if (need_sub) s = screen_pixel(ppu, mode, mi, x, line, false);
    // Each cgadsub bit 0-5 enables math for a code: BG1-4, OBJ palettes 4-7, and the backdrop.
    // Code 6 never takes math.
    if (allowed && m.code < 6 && ((r.cgadsub >> m.code) & 1)) {
      // Math uses the fixed colour unless the sub screen is selected and opaque. Halving is
      // skipped when clipped or when the sub screen fell back to backdrop. For example, main red
      // 20 plus sub red 10, halved, gives 15. Subtracting 25 without halving clamps to 0.
      bool fixed = !(r.cgwsel & 2) || s.code == 5;
      bool backdrop_fill = (r.cgwsel & 2) && s.code == 5;
      uint16_t op = fixed ? r.coldata : s.colour;
      int orr = op & 31, og = (op >> 5) & 31, ob = (op >> 10) & 31;
      if (r.cgadsub & 0x80) {
        cr -= orr;
        cg -= og;
        cb -= ob;
      } else {
        cr += orr;
        cg += og;
        cb += ob;
      }
      if ((r.cgadsub & 0x40) && !clip && !backdrop_fill) {
        cr >>= 1;
        cg >>= 1;
        cb >>= 1;
      }
      cr = cr < 0 ? 0 : cr > 31 ? 31 : cr;
      cg = cg < 0 ? 0 : cg > 31 ? 31 : cg;
      cb = cb < 0 ? 0 : cb > 31 ? 31 : cb;
    }
    // Brightness is applied per channel; the result is packed as 0x00RRGGBB.
    out[x] = (uint32_t)ppu_bright(cr, b) << 16 | (uint32_t)ppu_bright(cg, b) << 8 | ppu_bright(cb, b);
  }
}
