// Line entry and the whole-line renderer: backgrounds drawn a tile row at a time into 16-bit
// line buffers, layers merged by depth (the larger entry stays), then windows, colour math and
// brightness into host pixels.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/video/ppu_internal.h"


// Depth bases (high-priority tile, low-priority tile) per mode and layer; the low byte is the
// layer's palette base.
static const uint16_t kDepth[4][4][2] = {
    {{0xC000, 0x8000}, {0xB120, 0x7120}, {0x3240, 0x1240}, {0x3160, 0x1160}},
    {{0xC000, 0x8000}, {0xB100, 0x7100}, {0x3200, 0x1200}, {0, 0}},
    {{0xC000, 0x4000}, {0x8100, 0x1100}, {0, 0}, {0, 0}},
    {{0xC000, 0x4000}, {0x8100, 0x1100}, {0, 0}, {0, 0}},
};
static const uint8_t kBpp[4][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}};

void ppu_update_tables(PpuState* ppu) {
  int s = ppu_mosaic_size(ppu);
  if (s != ppu->mosaic_cached) {
    for (int x = 0; x < 256; x++) ppu->mosaic_table[x] = (uint8_t)(x - x % s);
    ppu->mosaic_cached = (uint8_t)s;
  }
  int b = ppu->r.inidisp & 15;
  if (b != ppu->bright_cached) {
    for (int n = 0; n < 63; n++) ppu->bright_add[n] = ppu_bright(n < 31 ? n : 31, b);
    for (int n = 0; n < 64; n++) ppu->bright_half[n] = ppu_bright(n >> 1, b);
    ppu->bright_cached = (int16_t)b;
  }
}

// Tilemap word of layer n at map pixel (xs, ys); tile sizes in pixels.
static inline uint16_t map_entry(const PpuState* ppu, int n, int xs, int ys, int tw_shift, int th_shift) {
  uint8_t sc = ppu->r.bgsc[n];
  int tx = xs >> tw_shift, ty = ys >> th_shift;
  uint32_t addr = (uint32_t)(sc >> 2) << 10;
  addr += (uint32_t)((ty & 31) * 32 + (tx & 31));
  if ((tx & 32) && (sc & 1)) addr += 1024;
  if ((ty & 32) && (sc & 2)) addr += (sc & 1) ? 2048 : 1024;
  return ppu->vram[addr & 0x7FFF];
}

void ppu_opt_entries(const PpuState* ppu, int c, uint16_t* hentry, uint16_t* ventry) {
  int th = (ppu->r.bgmode & 0x40) ? 4 : 3;
  int tw = th;
  int x3 = ppu->r.hofs[2] + 8 * (c - 1);
  *hentry = map_entry(ppu, 2, x3, ppu->r.vofs[2], tw, th);
  *ventry = map_entry(ppu, 2, x3, ppu->r.vofs[2] + 8, tw, th);
}

static inline uint16_t chr_base(const PpuState* ppu, int n) {
  return (uint16_t)(((ppu->r.bgnba >> (n * 4)) & 15) << 12);
}

// Eight pixels of one tile row, leftmost in the low byte.
static inline uint64_t tile_row(const PpuState* ppu, uint32_t addr, int bpp, bool hflip) {
  const uint64_t* t = ppu_plane_table(hflip);
  const uint16_t* v = ppu->vram;
  uint16_t w0 = v[addr & 0x7FFF];
  uint64_t px = t[w0 & 0xFF] | t[w0 >> 8] << 1;
  if (bpp >= 4) {
    uint16_t w1 = v[(addr + 8) & 0x7FFF];
    px |= t[w1 & 0xFF] << 2 | t[w1 >> 8] << 3;
    if (bpp == 8) {
      uint16_t w2 = v[(addr + 16) & 0x7FFF], w3 = v[(addr + 24) & 0x7FFF];
      px |= t[w2 & 0xFF] << 4 | t[w2 >> 8] << 5 | t[w3 & 0xFF] << 6 | t[w3 >> 8] << 7;
    }
  }
  return px;
}

// Eight layer entries from eight colour indices: index 0 stays 0 (transparent), the others
// become add + index.
static inline void store_tile_pixels(uint16_t* o, uint64_t px, uint16_t add) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi64_si128((long long)px), zero);
  const __m128i r = _mm_andnot_si128(_mm_cmpeq_epi16(w, zero), _mm_add_epi16(w, _mm_set1_epi16((short)add)));
  _mm_storeu_si128((__m128i*)o, r);
#else
  for (int j = 0; j < 8; j++) {
    uint16_t c = (uint16_t)((px >> (j * 8)) & 0xFF);
    o[j] = c ? (uint16_t)(add + c) : 0;
  }
#endif
}

// One background layer across [x0, x1) into out (entries; 0 = transparent).
static void bg_layer_line(PpuState* ppu, int n, int mode, int line, int x0, int x1, uint16_t* out) {
  const int bpp = kBpp[mode][n];
  // BG3 priority (mode 1, BGMODE bit 3): BG3's high-priority tiles come in front of everything.
  const uint16_t hi = (mode == 1 && n == 2 && (ppu->r.bgmode & 8)) ? 0xF200 : kDepth[mode][n][0];
  const uint16_t lo = kDepth[mode][n][1];
  const int palmul = bpp == 2 ? 4 : bpp == 4 ? 16 : 0;
  const int words = bpp * 4;
  const bool big = (ppu->r.bgmode >> (4 + n)) & 1;
  const int ts = big ? 4 : 3;
  const int tmask = big ? 15 : 7;
  const bool mosaic = mode <= 1 && ((ppu->r.mosaic >> n) & 1) && ppu_mosaic_size(ppu) >= 2;
  const bool opt = mode == 2;
  const uint16_t base = chr_base(ppu, n);
  const int hofs = ppu->r.hofs[n];
  const int yline = mosaic ? ppu_mosaic_line(ppu, line, ppu_mosaic_size(ppu)) : line;

  if (!opt) {
    // Whole tiles from the one left of x0: a tile's eight entries are stored at once (the layer
    // buffer has room for a tile on either side); only [x0, x1) is ever read back.
    const uint8_t sc = ppu->r.bgsc[n];
    const int ys = ppu->r.vofs[n] + yline;
    const int ty = ys >> ts;
    uint32_t row_base = ((uint32_t)(sc >> 2) << 10) + (uint32_t)((ty & 31) * 32);
    if ((ty & 32) && (sc & 2)) row_base += (sc & 1) ? 2048 : 1024;
    const uint32_t wide_add = (sc & 1) ? 1024 : 0;
    const int py0 = ys & tmask;
    const uint16_t* vram = ppu->vram;
    int xs = (x0 + hofs) & ~7;
    for (int x = x0 - ((x0 + hofs) & 7); x < x1; x += 8, xs += 8) {
      const int tx = xs >> ts;
      const uint16_t e = vram[(row_base + (uint32_t)(tx & 31) + ((tx & 32) ? wide_add : 0)) & 0x7FFF];
      int tile = e & 0x3FF;
      const bool hflip = e & 0x4000;
      const int py = (e & 0x8000) ? tmask - py0 : py0;
      if (big) tile += (((xs >> 3) & 1) ^ (hflip ? 1 : 0)) + ((py >> 3) ? 16 : 0);
      const uint64_t px = tile_row(ppu, (uint32_t)base + (uint32_t)((tile & 0x3FF) * words) + (uint32_t)(py & 7), bpp, hflip);
      const uint16_t add = (uint16_t)(((e & 0x2000) ? hi : lo) + ((e >> 10) & 7) * palmul);
      store_tile_pixels(out + x, px, add);
    }
  } else {
  int x = x0;
  while (x < x1) {
    int xs = x + hofs;
    int ys = ppu->r.vofs[n] + yline;
    if (opt) {
      int c = (x + (hofs & 7)) >> 3;
      if (c > 0) {
        uint16_t he, ve;
        ppu_opt_entries(ppu, c, &he, &ve);
        uint16_t bit = (uint16_t)(n == 0 ? 0x2000 : 0x4000);
        if (he & bit) xs = (c * 8 + (he & 0x3F8)) | (xs & 7);
        if (ve & bit) ys = yline + (ve & 0x3FF);
      }
    }
    int fine = xs & 7;
    int cnt = std::min(8 - fine, x1 - x);
    uint16_t e = map_entry(ppu, n, xs, ys, ts, ts);
    int tile = e & 0x3FF;
    bool hflip = e & 0x4000, vflip = e & 0x8000;
    int py = ys & tmask;
    if (vflip) py = tmask - py;
    if (big) {
      int half = (xs >> 3) & 1;
      if (hflip) half ^= 1;
      tile += half + ((py >> 3) ? 16 : 0);
    }
    uint32_t addr = (uint32_t)base + (uint32_t)((tile & 0x3FF) * words) + (uint32_t)(py & 7);
    uint64_t px = tile_row(ppu, addr, bpp, hflip);
    uint16_t* o = out + x;
    if (!px) {
      for (int j = 0; j < cnt; j++) o[j] = 0;
    } else {
      uint16_t add = (uint16_t)(((e & 0x2000) ? hi : lo) + ((e >> 10) & 7) * palmul);
      px >>= fine * 8;
      for (int j = 0; j < cnt; j++) {
        uint8_t c = (uint8_t)(px >> (j * 8));
        o[j] = c ? (uint16_t)(add + c) : 0;
      }
    }
    x += cnt;
  }
  }

  if (mosaic) {
    int s = ppu_mosaic_size(ppu);
    for (int i = x0; i < x1; i++) {
      int src = (i >= 0 && i < 256) ? ppu->mosaic_table[i] : i - i % s;
      if (src != i && src >= x0 && src < x1) out[i] = out[src];
    }
  }
}

// screen[i] = max(screen[i], layer[i]) over [x0, x1): the larger entry stays.
static inline void merge_max(uint16_t* screen, const uint16_t* layer, int x0, int x1) {
  int i = x0;
#if defined(__SSE2__)
  // max(a, b) = a + (b - a saturated at 0), eight entries at a time.
  for (; i + 8 <= x1; i += 8) {
    __m128i a = _mm_loadu_si128((const __m128i*)(screen + i));
    __m128i b = _mm_loadu_si128((const __m128i*)(layer + i));
    _mm_storeu_si128((__m128i*)(screen + i), _mm_add_epi16(a, _mm_subs_epu16(b, a)));
  }
#endif
  for (; i < x1; i++) screen[i] = std::max(screen[i], layer[i]);
}

// Merges a layer line into a screen line over the layer's unmasked window spans.
static void merge_layer(const PpuState* ppu, uint16_t* screen, const uint16_t* layer, int n, bool masked, int x0,
                        int x1) {
  if (!masked) {
    merge_max(screen, layer, x0, x1);
    return;
  }
  PpuSpans sp;
  ppu_window_spans(ppu, n, x0, x1, &sp);
  for (int k = 0; k < sp.n; k++) {
    if (sp.inside[k]) continue;
    merge_max(screen, layer, sp.edge[k], sp.edge[k + 1]);
  }
}

// A widescreen status area: the side columns show the rectangle's mirror image.
static void apply_rect(const PpuState* ppu, int n, int line, int x0, int x1, uint16_t* layer, uint16_t* scratch) {
  const PpuWsRect& rc = ppu->ws_rect[n];
  if (!rc.set || !(ppu->ws_left || ppu->ws_right)) return;
  if (line < rc.first_line || line >= rc.end_line || rc.first_col >= rc.end_col) return;
  int a = rc.first_col - ppu->r.hofs[n], b = rc.end_col - ppu->r.hofs[n];
  for (int i = x0; i < x1; i++) scratch[i] = layer[i];
  for (int i = x0; i < x1; i++) {
    int src = i;
    if (i < a) src = 2 * a - i - 1;
    else if (i >= b) src = 2 * b - i - 1;
    if (src < a || src >= b || src < x0 || src >= x1) layer[i] = 0;
    else layer[i] = scratch[src];
  }
}

// Split colours hold one 5-bit component per byte in host order: blue in byte 0, green in
// byte 1, red in byte 2.
static inline uint32_t split_colour(uint16_t c) {
  return (uint32_t)((c >> 10) & 31) | (uint32_t)((c >> 5) & 31) << 8 | (uint32_t)(c & 31) << 16;
}

// Per-component a - b clamped at 0 on split colours (each byte 0-31): the high bit of each
// byte survives only where no borrow happened.
static inline uint32_t sat_sub(uint32_t a, uint32_t b) {
  uint32_t d = (a | 0x808080u) - b;
  uint32_t keep = ((d >> 7) & 0x010101u) * 0xFFu;
  return d & 0x7F7F7Fu & keep;
}

static inline uint32_t split_to_host(const uint8_t* t, uint32_t v) {
  return (uint32_t)t[v >> 16] << 16 | (uint32_t)t[(v >> 8) & 0xFF] << 8 | t[v & 0xFF];
}

// Colour math over one span without host sprites. Pixels of layers without math take the
// colour table; tables holds the add table at 0 and the halving table at 64. At full
// brightness the curve is k << 3 | k >> 2, done on all three components at once.
template <bool kSubtract, bool kFull>
static void output_math(uint32_t* out, const uint16_t* main, const uint16_t* sub, int x0, int x1, const uint32_t* split,
                        const uint32_t* lut, uint32_t keep, uint32_t math_codes, bool use_sub, bool may_halve,
                        uint32_t fixed, const uint8_t* tables) {
  const uint32_t sub_mask = use_sub ? 0xFFu : 0u;
  const bool fixed_halves = may_halve && !use_sub;
  const uint32_t fixed_base = fixed_halves ? 64u : 0u;
  const uint32_t sub_base = may_halve ? 64u : 0u;
  for (int i = x0; i < x1; i++) {
    const uint16_t e = main[i];
    if (!((math_codes >> ((e >> 8) & 15)) & 1)) {
      out[i] = lut[e & 255] & keep;
      continue;
    }
    const uint32_t m = split[e & 255] & keep;
    const uint32_t se = sub[i] & sub_mask;
    const uint32_t o = se ? split[se] : fixed;
    if (kFull) {
      const bool halves = se ? may_halve : fixed_halves;
      uint32_t v;
      if (kSubtract) {
        v = sat_sub(m, o);
        if (halves) v = (v >> 1) & 0x1F1F1Fu;
      } else {
        const uint32_t sum = m + o;  // each byte at most 62: no carry between them
        v = halves ? (sum >> 1) & 0x1F1F1Fu : (sum | (((sum >> 5) & 0x010101u) * 0x1Fu)) & 0x1F1F1Fu;
      }
      out[i] = v << 3 | ((v >> 2) & 0x070707u);
    } else {
      const uint32_t base = se ? sub_base : fixed_base;
      const uint32_t v = kSubtract ? sat_sub(m, o) : m + o;
      out[i] = (uint32_t)tables[base + (v >> 16)] << 16 | (uint32_t)tables[base + ((v >> 8) & 0xFF)] << 8 |
               tables[base + (v & 0xFF)];
    }
  }
}

static bool g_palette_patch = true;
static uint64_t g_palette_patches = 0;

void ppu_set_palette_patch(bool on) { g_palette_patch = on; }
uint64_t ppu_palette_patches() { return g_palette_patches; }

static inline void colour_entry(PpuState* ppu, int i) {
  ppu->colour_split[i] = split_colour(ppu->cgram[i]);
  ppu->colour_lut[i] = split_to_host(ppu->bright_add, ppu->colour_split[i]);
}

// The colour tables (split and host colours of every colour RAM entry at the brightness) follow
// colour RAM as the line sees it. Kept with the copy of colour RAM they were made from: a new
// brightness makes them all again; with the patch on, changed entries alone are made again (a
// palette rewritten a few entries a line by HDMA), else any change makes them all again.
static void update_colour_tables(PpuState* ppu) {
  const int bright = ppu->r.inidisp & 15;
  if (ppu->lut_bright == bright && g_palette_patch) {
    bool patched = false;
    for (int i = 0; i < 256; i += 8) {
#if defined(__SSE2__)
      const __m128i a = _mm_loadu_si128((const __m128i*)(ppu->cgram + i));
      const __m128i b = _mm_loadu_si128((const __m128i*)(ppu->lut_cgram + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, b)) == 0xFFFF) continue;
#else
      if (std::memcmp(ppu->cgram + i, ppu->lut_cgram + i, 16) == 0) continue;
#endif
      for (int j = i; j < i + 8; j++) {
        if (ppu->cgram[j] == ppu->lut_cgram[j]) continue;
        ppu->lut_cgram[j] = ppu->cgram[j];
        colour_entry(ppu, j);
      }
      patched = true;
    }
    if (patched) g_palette_patches++;
    return;
  }
  if (ppu->lut_bright == bright && std::memcmp(ppu->lut_cgram, ppu->cgram, sizeof(ppu->cgram)) == 0) return;
  std::memcpy(ppu->lut_cgram, ppu->cgram, sizeof(ppu->cgram));
  for (int i = 0; i < 256; i++) colour_entry(ppu, i);
  ppu->lut_bright = (int16_t)bright;
}

// Layer lines with a tile's room on either side (see bg_layer_line).
static uint16_t g_layer_buf[kPpuLineCols + 16];
static uint16_t g_rect_buf[kPpuLineCols];

static void render_whole_line(PpuState* ppu, int line, int px0, int px1) {
  uint32_t* row = ppu->pixels ? ppu_host_row(ppu, line) : nullptr;
  const PpuRegs& r = ppu->r;
  if (r.inidisp & 0x80) {
    if (row) std::memset(row, 0, (size_t)ppu_frame_width(ppu) * 4);
    return;
  }
  const int mode = r.bgmode & 7;
  const int left_end = ppu_left_end(ppu), right_end = ppu_right_end(ppu);
  uint16_t* main = ppu->main_line + kPpuLineOrigin;
  uint16_t* sub = ppu->sub_line + kPpuLineOrigin;
  uint16_t* layer = g_layer_buf + 8 + kPpuLineOrigin;
  uint16_t* scratch = g_rect_buf + kPpuLineOrigin;
  std::fill(main + px0, main + px1, kPpuEmptyEntry);
  const uint8_t main_mask = r.tm & ppu_layer_mask;
  const bool sub_needed = (r.cgwsel & 2) && (r.cgwsel & 0x30) != 0x30 && (r.cgadsub & 0x3F);
  const uint8_t sub_mask = sub_needed ? (uint8_t)(r.ts & ppu_layer_mask) : 0;
  if (sub_needed) std::fill(sub + px0, sub + px1, kPpuEmptyEntry);

  const bool obj_main = ppu->line_has_sprites && (main_mask & 0x10);
  const bool obj_sub = ppu->line_has_sprites && (sub_mask & 0x10);
  const uint16_t* obj = ppu->obj_line + kPpuLineOrigin;
  auto merge_obj = [&]() {
    if (obj_main) merge_layer(ppu, main, obj, 4, r.tmw & 0x10, left_end, right_end);
    if (obj_sub) merge_layer(ppu, sub, obj, 4, r.tsw & 0x10, left_end, right_end);
  };

  if (mode == 7) {
    if ((main_mask | sub_mask) & 1) {
      ppu_m7_layer_line(ppu, line, left_end, right_end, layer);
      if (main_mask & 1) merge_layer(ppu, main, layer, 0, r.tmw & 1, left_end, right_end);
      if (sub_mask & 1) merge_layer(ppu, sub, layer, 0, r.tsw & 1, left_end, right_end);
    }
    merge_obj();
  } else {
    merge_obj();
    for (int n = 0; n < 4; n++) {
      if (!kBpp[mode][n]) continue;
      uint8_t bit = (uint8_t)(1 << n);
      if (!((main_mask | sub_mask) & bit)) continue;
      int x0 = n == 2 ? 0 : left_end, x1 = n == 2 ? 256 : right_end;
      bg_layer_line(ppu, n, mode, line, x0, x1, layer);
      if (n != 2) apply_rect(ppu, n, line, x0, x1, layer, scratch);
      if (main_mask & bit) merge_layer(ppu, main, layer, n, r.tmw & bit, x0, x1);
      if (sub_mask & bit) merge_layer(ppu, sub, layer, n, r.tsw & bit, x0, x1);
    }
  }

  if (!row) return;

  // Output: windows, colour math and brightness.
  update_colour_tables(ppu);
  PpuSpans cw;
  ppu_window_spans(ppu, 5, left_end, right_end, &cw);
  const bool hosts = ppu->line_hosts;
  const uint16_t* host = ppu->host_colour + kPpuLineOrigin;
  const uint8_t* add_t = ppu->bright_add;
  const uint8_t* half_t = ppu->bright_half;
  uint8_t tables[128];
  std::memcpy(tables, add_t, 63);
  tables[63] = add_t[62];
  std::memcpy(tables + 64, half_t, 64);
  const uint32_t* lut = ppu->colour_lut;
  const uint32_t* split = ppu->colour_split;
  const uint32_t fixed = split_colour(r.coldata);
  const bool subtract = r.cgadsub & 0x80, halve = r.cgadsub & 0x40;
  const bool use_sub = r.cgwsel & 2;
  const uint32_t math_codes = r.cgadsub & 0x3F;
  uint32_t* out = row + ppu->ws_vis_start;
  auto split_of = [&](uint16_t e, int i) -> uint32_t {
    int code = (e >> 8) & 15;
    if (hosts && (code == 4 || code == 6) && (host[i] & 0x8000)) return split_colour(host[i]);
    return split[e & 255];
  };
  auto to_host = split_to_host;
  const int keep_sel = r.cgwsel >> 6, math_sel = (r.cgwsel >> 4) & 3;
  for (int k = 0; k < cw.n; k++) {
    const bool w = cw.inside[k];
    const bool clip = keep_sel == 3 || (keep_sel == 1 && !w) || (keep_sel == 2 && w);
    const bool math = math_codes && (math_sel == 0 || (math_sel == 1 && w) || (math_sel == 2 && !w));
    const int x0 = cw.edge[k], x1 = cw.edge[k + 1];
    if (!math) {
      if (clip) {
        for (int i = x0; i < x1; i++) out[i] = 0;
      } else if (!hosts) {
        for (int i = x0; i < x1; i++) out[i] = lut[main[i] & 255];
      } else {
        for (int i = x0; i < x1; i++) out[i] = to_host(add_t, split_of(main[i], i));
      }
      continue;
    }
    const uint32_t keep = clip ? 0u : ~0u;
    const bool may_halve = halve && !clip;
    if (!hosts) {
      const bool full = (r.inidisp & 15) == 15;
      auto run = [&](auto fn) { fn(out, main, sub, x0, x1, split, lut, keep, math_codes, use_sub, may_halve, fixed, tables); };
      if (subtract) full ? run(output_math<true, true>) : run(output_math<true, false>);
      else full ? run(output_math<false, true>) : run(output_math<false, false>);
      continue;
    }
    for (int i = x0; i < x1; i++) {
      const uint16_t e = main[i];
      const int code = (e >> 8) & 15;
      if (!((math_codes >> code) & 1)) {
        out[i] = clip ? 0 : to_host(add_t, split_of(e, i));
        continue;
      }
      uint32_t m = clip ? 0 : split_of(e, i);
      uint32_t o = fixed;
      bool fixed_for_sub = false;
      if (use_sub) {
        const uint16_t se = sub[i];
        if (se & 0xFF) o = split_of(se, i);
        else fixed_for_sub = true;
      }
      uint32_t v = subtract ? sat_sub(m, o) : m + o;
      out[i] = to_host(may_halve && !fixed_for_sub ? half_t : add_t, v);
    }
  }
}

static uint64_t g_lines_drawn = 0;
uint64_t ppu_lines_drawn() { return g_lines_drawn; }

void ppu_render_line(PpuState* ppu, int line) {
  render_line_stamp.line_plus_one = (uint32_t)(line + 1);
  render_line_stamp.frame = ppu_hook_frame();

  int last = ppu->motion.line;
  if (last < 0 || line < last || (line == 0 && last != 0)) {
    ppu_motion_cache_update(ppu);
    ppu->obj_cache_key = -1;  // a new frame: take object positions afresh
  }
  ppu->motion.line = (int16_t)line;

  if (line == 0) {
    ppu_update_tables(ppu);
    ppu->mosaic_origin = 1;
    ppu->time_over = 0;
    ppu->range_over = 0;
    ppu->field ^= 1;
    ppu_line_reuse_pass(ppu);
    return;
  }
  if (line < 1 || line > 239) return;

  const PpuRegs& r = ppu->r;
  const int mode = r.bgmode & 7;
  // Direct colour (mode 3 BG1, like mode 7 BG1) is drawn only by the per-pixel path.
  const bool whole = (ppu->ppu_render_flags & kPpuRenderWholeLine) &&
                     (mode <= 2 || (mode == 3 && !(r.cgwsel & 1)) ||
                      (mode == 7 && !(r.setini & 0x40) && !(r.cgwsel & 1)));

  // A picture nobody sees (no host buffer, no high-resolution capture): nothing is drawn, only
  // what drawing would leave besides pixels is made: the sprite flags and, on the per-pixel path,
  // the Mode 7 line start. The lines kept for reuse stay those of the last drawn picture.
  if (!ppu->pixels && !ppu->m7hd) {
    ppu->line_has_sprites = 0;
    ppu->line_hosts = 0;
    if (!(r.inidisp & 0x80)) ppu_draw_sprites(ppu, line, false);
    if (!whole) ppu_render_line_pixel(ppu, line);
    return;
  }

  PpuLineKey key;
  int keep = 0;
  if (ppu_line_reuse_try(ppu, line, &key, &keep)) {
    if (ppu->m7hd) m7hd_capture_line(ppu->m7hd, ppu, line);
    return;
  }

  ppu_update_tables(ppu);
  g_lines_drawn++;
  ppu_track_row_drawn(ppu, line);

  int px0 = -(int)ppu->ws_vis_start, px1 = 256 + ppu->ws_vis_end;
  px0 = std::max(-kPpuLineOrigin, px0 & ~3);
  px1 = std::min(kPpuLineCols - kPpuLineOrigin, (px1 + 3) & ~3);
  std::fill(ppu->obj_line + kPpuLineOrigin + px0, ppu->obj_line + kPpuLineOrigin + px1, kPpuEmptyEntry);
  // The sprite pass only ever sets the two flags: run it from clear ones to learn what this line
  // sets, for a later reuse of it.
  const uint8_t range_before = ppu->range_over, time_before = ppu->time_over;
  ppu->range_over = ppu->time_over = 0;
  ppu->line_has_sprites = 0;
  ppu->line_hosts = 0;
  if (!(ppu->r.inidisp & 0x80)) ppu->line_has_sprites = ppu_draw_sprites(ppu, line) ? 1 : 0;
  const uint8_t range_set = ppu->range_over, time_set = ppu->time_over;
  ppu->range_over |= range_before;
  ppu->time_over |= time_before;

  if (whole) render_whole_line(ppu, line, px0, px1);
  else ppu_render_line_pixel(ppu, line);

  if (keep) {
    // The host columns the line wrote: the whole row in forced blank on the whole-line path,
    // else the drawn columns.
    int c0 = 0, c1 = 0;
    if (ppu->pixels) {
      if (whole && (r.inidisp & 0x80)) {
        c1 = ppu_frame_width(ppu);
      } else {
        c0 = ppu->ws_vis_start + ppu_left_end(ppu);
        c1 = ppu->ws_vis_start + ppu_right_end(ppu);
      }
    }
    ppu_line_reuse_keep(ppu, line, key, keep, range_set, time_set, !whole && mode == 7, c0, c1);
  }

  if (ppu->m7hd) m7hd_capture_line(ppu->m7hd, ppu, line);
}
