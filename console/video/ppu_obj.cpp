// Sprites: per-line evaluation with the range and time limits, drawing into the OBJ line
// buffer, host sprites, and the motion cache that save states carry.
#include <cstring>

#include "console/video/ppu_internal.h"

static const uint8_t kObjSize[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {16, 32}, {16, 32}};

static inline int obj_x(const PpuState* ppu, int i) {
  int x = ppu->oam[i * 4] | (((ppu->oam[512 + (i >> 2)] >> ((i & 3) * 2)) & 1) << 8);
  return x < 256 + ppu->ws_right ? x : x - 512;
}

static inline int obj_size(const PpuState* ppu, int i) {
  int large = (ppu->oam[512 + (i >> 2)] >> ((i & 3) * 2 + 1)) & 1;
  return kObjSize[ppu->r.obsel >> 5][large];
}

void ppu_motion_cache_invalidate(PpuState* ppu) {
  std::memset(&ppu->motion, 0, sizeof(ppu->motion));
  ppu->motion.line = -1;
}

void ppu_motion_cache_update(PpuState* ppu) {
  PpuMotionCache& m = ppu->motion;
  for (int i = 0; i < 128; i++) {
    int x = obj_x(ppu, i);
    int large = (ppu->oam[512 + (i >> 2)] >> ((i & 3) * 2 + 1)) & 1;
    uint32_t key = (uint32_t)large << 24 | (uint32_t)ppu->oam[i * 4 + 3] << 16 | (uint32_t)ppu->oam[i * 4 + 2] << 8 |
                   ppu->oam[i * 4 + 1];
    if (m.valid[i] && m.key[i] == key) {
      int dx = x - m.prev_x[i];
      if (dx != 0 && dx >= -31 && dx <= 31) m.counter[i] = 4;
      else if (m.counter[i]) m.counter[i]--;
    } else {
      m.counter[i] = 0;
      m.valid[i] = 1;
    }
    m.prev_x[i] = (int16_t)x;
    m.key[i] = key;
  }
}

static constexpr PpuPlaneTables make_planes() {
  PpuPlaneTables t = {};
  for (int v = 0; v < 256; v++) {
    uint64_t n = 0, f = 0;
    for (int p = 0; p < 8; p++) {
      if (v & (0x80 >> p)) n |= 1ull << (p * 8);
      if (v & (1 << p)) f |= 1ull << (p * 8);
    }
    t.normal[v] = n;
    t.flipped[v] = f;
  }
  return t;
}
constinit const PpuPlaneTables g_ppu_planes = make_planes();

// Object X and size only change with OAM, OBSEL or the right extent: keep them per frame.
static void obj_cache_refresh(PpuState* ppu) {
  const bool interlace = (ppu->r.setini & 2) != 0;
  int32_t key = ppu->r.obsel | ppu->ws_right << 8 | (interlace ? 1 << 24 : 0);
  if (ppu->obj_cache_key == key && ppu->obj_cache_oam == ppu->oam_writes) return;
  std::memset(ppu->obj_lines, 0, sizeof(ppu->obj_lines));
  for (int i = 0; i < 128; i++) {
    ppu->obj_x[i] = (int16_t)obj_x(ppu, i);
    int size = obj_size(ppu, i);
    ppu->obj_size[i] = (uint8_t)size;
    int h = interlace ? size >> 1 : size;
    int y = ppu->oam[i * 4 + 1];
    for (int r = 0; r < h; r++) ppu->obj_lines[(y + r) & 255][i >> 6] |= 1ull << (i & 63);
  }
  ppu->obj_cache_key = key;
  ppu->obj_cache_oam = ppu->oam_writes;
}

bool ppu_hosts_on_line(const PpuState* ppu, int S) {
  if (!ppu->overlay) return false;
  for (int n = 0; n < ppu->overlay_count; n++)
    if (ppu_host_sprite_drawn(ppu->overlay[n], S)) return true;
  return false;
}

bool ppu_draw_sprites(PpuState* ppu, int line, bool draw) {
  const bool no_limit = (ppu->ppu_render_flags & kPpuRenderNoSpriteLimit) != 0;
  // Without the limits no flag is ever set: a line not drawn has nothing to do. The objects'
  // line cache is keyed on what it was built from, so the next drawn line refreshes it.
  if (!draw && no_limit) return false;
  const int S = line - 1;
  const bool widescreen = ppu->ws_extra != 0;
  const int left_end = ppu_left_end(ppu), right_end = ppu_right_end(ppu);
  const bool interlace = (ppu->r.setini & 2) != 0;
  // Host sprites on this line: the host buffers take their colours and the objects' keys. Only
  // the columns the last such line wrote are cleared, not the whole buffers.
  const bool hosts = draw && ppu_hosts_on_line(ppu, S);
  const int first = (ppu->r.oamaddh & 0x80) ? (ppu->r.oamaddl >> 1) & 127 : 0;
  uint16_t* obj = ppu->obj_line + kPpuLineOrigin;
  bool drew = false;
  obj_cache_refresh(ppu);

  if (ppu->host_clean && ppu->host_dirty_lo < ppu->host_dirty_hi) {
    const int lo = ppu->host_dirty_lo, n = ppu->host_dirty_hi - lo;
    std::memset(ppu->host_colour + lo, 0, (size_t)n * sizeof(ppu->host_colour[0]));
    std::memset(ppu->host_key + lo, 0xFF, (size_t)n * sizeof(ppu->host_key[0]));
    ppu->host_dirty_lo = ppu->host_dirty_hi = 0;
  }
  if (hosts && !ppu->host_clean) {
    // A reset zeroed them (no colour, but keys of 0): make them whole once.
    std::memset(ppu->host_colour, 0, sizeof(ppu->host_colour));
    std::memset(ppu->host_key, 0xFF, sizeof(ppu->host_key));
    ppu->host_clean = 1;
    ppu->host_dirty_lo = ppu->host_dirty_hi = 0;
  }
  int dirty_lo = kPpuLineCols, dirty_hi = 0;

  // Evaluation: the objects on this line, in visiting order (from the first object up to 127,
  // then from 0), taken from the objects whose rows cover the line.
  uint8_t list[128];
  int listed = 0, counted = 0;
  const uint64_t* cover = ppu->obj_lines[S & 255];
  uint64_t order[4];
  const uint64_t lo_mask = first >= 64 ? ~0ull : (first ? ~0ull >> (64 - first) : 0);  // objects below first
  const uint64_t hi_mask = first >= 64 ? (first > 64 ? ~0ull >> (128 - first) : 0) : 0;
  order[0] = cover[0] & ~lo_mask;  // [first, 64)
  order[1] = cover[1] & ~hi_mask;  // [max(first, 64), 128)
  order[2] = cover[0] & lo_mask;   // [0, min(first, 64))
  order[3] = cover[1] & hi_mask;   // [64, first)
  for (int part = 0; part < 4; part++) {
    for (uint64_t bits = order[part]; bits; bits &= bits - 1) {
    int i = __builtin_ctzll(bits) + ((part & 1) ? 64 : 0);
    int size = ppu->obj_size[i];
    int x = ppu->obj_x[i];
    if (x + size <= left_end) continue;
    bool counts = x < 256 && x + size > 0;
    if (counts && !no_limit) {
      if (counted == 32) {
        ppu->range_over = 1;
        if (!widescreen) goto evaluated;
        continue;
      }
      counted++;
    }
    list[listed++] = (uint8_t)i;
    }
  }
evaluated:

  // Drawing, last listed first so that earlier objects end up in front.
  const uint16_t name_base = (uint16_t)((ppu->r.obsel & 7) << 13);
  const uint16_t name_gap = (uint16_t)((((ppu->r.obsel >> 3) & 3) + 1) << 12);
  int blocks = 0;
  bool stop = false;
  for (int n = listed - 1; n >= 0 && !stop; n--) {
    int i = list[n];
    const uint8_t* o = &ppu->oam[i * 4];
    int size = ppu->obj_size[i];
    int x = ppu->obj_x[i];
    uint8_t attr = o[3];
    int r = (S - o[1]) & 255;
    if (interlace) r = ppu->field == 0 ? 2 * r + 1 : 2 * r;
    if (attr & 0x80) r = size - 1 - r;
    uint16_t base = name_base;
    if (attr & 1) base = (uint16_t)(base + name_gap);
    bool hflip = attr & 0x40;
    const uint64_t* table = ppu_plane_table(hflip);
    uint16_t entry_hi = (uint16_t)(((2 + 4 * ((attr >> 4) & 3)) << 12) | (((attr >> 1) & 7) >= 4 ? 0x400 : 0x600) |
                                   0x80 | ((attr >> 1) & 7) << 4);
    uint64_t key = ((uint64_t)((i - first) & 127)) << 32;
    for (int off = 0; off < size; off += 8) {
      int bx = x + off;
      if (bx + 8 <= left_end || bx >= right_end) continue;
      if (bx >= -7 && bx <= 255 && !no_limit) {
        if (blocks == 34) {
          ppu->time_over = 1;
          if (!widescreen) {
            stop = true;
            break;
          }
          continue;
        }
        blocks++;
      }
      if (!draw) continue;
      int c = hflip ? size - 1 - off : off;
      uint8_t tile = (uint8_t)(((o[2] & 0xF0) + (r >> 3) * 16) & 0xF0);
      tile |= (uint8_t)((o[2] + (c >> 3)) & 15);
      uint16_t addr = (uint16_t)(base + tile * 16 + (r & 7));
      uint16_t w01 = ppu->vram[addr & 0x7FFF];
      uint16_t w23 = ppu->vram[(uint16_t)(addr + 8) & 0x7FFF];
      uint64_t px = table[w01 & 0xFF] | table[w01 >> 8] << 1 | table[w23 & 0xFF] << 2 | table[w23 >> 8] << 3;
      drew = true;
      if (!px) continue;
      for (int j = 0; j < 8; j++) {
        uint8_t c4 = (uint8_t)(px >> (j * 8));
        int col = bx + j;
        if (!c4 || col < -kPpuLineOrigin || col >= kPpuLineCols - kPpuLineOrigin) continue;
        obj[col] = (uint16_t)(entry_hi | c4);
        if (hosts) {
          const int k = col + kPpuLineOrigin;
          ppu->host_key[k] = key;
          if (k < dirty_lo) dirty_lo = k;
          if (k >= dirty_hi) dirty_hi = k + 1;
        }
      }
    }
  }

  // Host sprites join the OBJ line after the OAM objects.
  if (hosts) {
    for (int n = 0; n < ppu->overlay_count; n++) {
      const OverlaySprite& sp = ppu->overlay[n];
      if (!ppu_host_sprite_drawn(sp, S)) continue;
      const uint16_t* row = sp.pixels + (size_t)(S - sp.y) * sp.stride;
      uint64_t key = ((uint64_t)((sp.order - first) & 127)) << 32 | sp.sequence;
      uint16_t entry = (uint16_t)(sp.priority << 14 | (sp.color_math ? 0x24C0 : 0x2680));
      int c0 = sp.x < -kPpuLineOrigin ? -kPpuLineOrigin - sp.x : 0;
      int c1 = sp.x + sp.width > kPpuLineCols - kPpuLineOrigin ? kPpuLineCols - kPpuLineOrigin - sp.x : sp.width;
      for (int c = c0; c < c1; c++) {
        uint16_t p = row[c];
        if (!(p & 0x8000)) continue;
        int k = sp.x + c + kPpuLineOrigin;
        if (key >= ppu->host_key[k]) continue;
        ppu->obj_line[k] = entry;
        ppu->host_colour[k] = p;
        ppu->host_key[k] = key;
        if (k < dirty_lo) dirty_lo = k;
        if (k >= dirty_hi) dirty_hi = k + 1;
        drew = true;
      }
    }
    ppu->line_hosts = 1;
    if (dirty_lo < dirty_hi) {
      ppu->host_dirty_lo = (int16_t)dirty_lo;
      ppu->host_dirty_hi = (int16_t)dirty_hi;
    }
  }
  return drew;
}
