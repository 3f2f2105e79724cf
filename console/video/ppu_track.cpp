// Change tracking of video RAM, colour RAM and object memory, the non-zero word counts kept
// with it, and line reuse: a line drawn again with every input unchanged is written back from
// the pixels kept when it was last drawn.
#include <cstdlib>
#include <cstring>

#include "console/video/ppu_internal.h"

static bool g_line_reuse = true;
static uint64_t g_lines_reused = 0;

void ppu_set_line_reuse(bool on) { g_line_reuse = on; }
uint64_t ppu_lines_reused() { return g_lines_reused; }

static uint64_t g_rows_written = 0;
uint64_t ppu_rows_written() { return g_rows_written; }

void ppu_track_output(PpuState* ppu, uint32_t* pixels, uint32_t pitch) {
  PpuTrack* t = ppu->track;
  if (!t || !pixels || (pixels == t->out_pixels && pitch == t->out_pitch)) return;
  for (PpuLineRecord& r : t->line) r.in_host = 0;
  t->out_pixels = pixels;
  t->out_pitch = pitch;
}

void ppu_track_row_drawn(PpuState* ppu, int line) {
  if (!ppu->pixels) return;
  g_rows_written++;
  if (ppu->track && line >= 0 && line < kPpuTrackLines) ppu->track->line[line].in_host = 0;
}

void ppu_output_changed(PpuState* ppu) {
  g_rows_written++;
  if (ppu && ppu->track)
    for (PpuLineRecord& r : ppu->track->line) r.in_host = 0;
}

PpuTrack* ppu_track_create() {
  // Zeroed shadows and counts describe zeroed memory, which is what a new picture unit holds.
  PpuTrack* t = (PpuTrack*)std::calloc(1, sizeof(PpuTrack));
  if (t) t->last_line = -1;
  return t;
}

void ppu_track_destroy(PpuTrack* t) {
  if (!t) return;
  for (uint8_t* part : t->host_part) std::free(part);
  std::free(t->host_next);
  std::free(t->rows);
  std::free(t);
}

template <typename T>
static bool sync_memory(T* shadow, const T* memory, size_t n, uint32_t* nonzero) {
  if (std::memcmp(shadow, memory, n * sizeof(T)) == 0) return false;
  for (size_t i = 0; i < n; i++) {
    if (shadow[i] == memory[i]) continue;
    if (nonzero) *nonzero += (uint32_t)(memory[i] != 0) - (uint32_t)(shadow[i] != 0);
    shadow[i] = memory[i];
  }
  return true;
}

void ppu_track_sync(PpuState* ppu) {
  PpuTrack* t = ppu->track;
  if (!t) return;
  if (sync_memory(t->vram_shadow, ppu->vram, 32768, &t->vram_nz)) t->vram_gen++;
  if (sync_memory(t->cgram_shadow, ppu->cgram, 256, &t->cgram_nz)) t->cgram_gen++;
  if (sync_memory(t->oam_shadow, ppu->oam, 544, nullptr)) t->oam_gen++;
}

void ppu_track_reset(PpuState* ppu) {
  PpuTrack* t = ppu->track;
  if (!t) return;
  ppu_track_sync(ppu);
  for (PpuLineRecord& r : t->line) r.state = r.in_host = 0;
  t->pass_open = 0;
  t->synced = 0;
  t->last_line = -1;
}

void ppu_nonzero_words(PpuState* ppu, uint32_t* cgram_nz, uint32_t* vram_nz) {
  uint32_t c = 0, v = 0;
  if (PpuTrack* t = ppu->track) {
    ppu_track_sync(ppu);
    c = t->cgram_nz;
    v = t->vram_nz;
  } else {
    for (uint16_t w : ppu->cgram) c += w != 0;
    for (uint16_t w : ppu->vram) v += w != 0;
  }
  if (cgram_nz) *cgram_nz = c;
  if (vram_nz) *vram_nz = v;
}

// ---------------------------------------------------------------------------------------------
// Line reuse

// Every byte of the key is written (it has no padding), so keys compare whole.
static inline void build_key(const PpuState* ppu, const PpuTrack* t, PpuLineKey* k) {
  std::memcpy(&k->r, &ppu->r, sizeof(PpuRegs));
  k->vram_gen = t->vram_gen;
  k->cgram_gen = t->cgram_gen;
  k->oam_gen = t->oam_gen;
  k->flags = ppu->ppu_render_flags;
  k->ws_extra = ppu->ws_extra;
  k->ws_left = ppu->ws_left;
  k->ws_right = ppu->ws_right;
  k->ws_vis_start = ppu->ws_vis_start;
  k->ws_vis_end = ppu->ws_vis_end;
  for (int i = 0; i < 4; i++) {
    const PpuWsRect& rc = ppu->ws_rect[i];
    k->rect_cols[2 * i] = rc.first_col;
    k->rect_cols[2 * i + 1] = rc.end_col;
    k->rect_lines[2 * i] = rc.first_line;
    k->rect_lines[2 * i + 1] = rc.end_line;
    k->rect_set[i] = rc.set;
  }
  k->mosaic_origin = ppu->mosaic_origin;
  // The field picks sprite rows with interlaced objects and the rows of hires interlace only; it
  // flips every frame, so it is part of the key only while either is on.
  k->field = (ppu->r.setini & 3) ? ppu->field : 0;
  k->layer_mask = ppu_layer_mask;
  k->has_pixels = ppu->pixels != nullptr;
  k->zero[0] = k->zero[1] = 0;
}

__attribute__((always_inline)) static inline bool same_key(const PpuLineKey& a, const PpuLineKey& b) {
  uint64_t wa[sizeof(PpuLineKey) / 8], wb[sizeof(PpuLineKey) / 8];
  std::memcpy(wa, &a, sizeof wa);
  std::memcpy(wb, &b, sizeof wb);
  uint64_t d = 0;
  for (size_t i = 0; i < sizeof(PpuLineKey) / 8; i++) d |= wa[i] ^ wb[i];
  return d == 0;
}

// Appends n bytes to the part being built; false when memory ran out.
static bool host_next_put(PpuTrack* t, const void* bytes, uint32_t n) {
  if (t->host_next_len + n > t->host_next_cap) {
    uint32_t cap = t->host_next_cap ? t->host_next_cap : 256;
    while (cap < t->host_next_len + n) cap *= 2;
    uint8_t* grown = (uint8_t*)std::realloc(t->host_next, cap);
    if (!grown) return false;
    t->host_next = grown;
    t->host_next_cap = cap;
  }
  std::memcpy(t->host_next + t->host_next_len, bytes, n);
  t->host_next_len += n;
  return true;
}

// The host sprites' part of line L's key into host_next: for each host sprite drawn on the line,
// in the order they are drawn, what was handed over and the row of pixels the line takes. False
// when it could not be made whole.
static bool host_part_build(const PpuState* ppu, PpuTrack* t, int line) {
  t->host_next_len = 0;
  if (!ppu->overlay) return true;
  const int S = line - 1;
  for (int n = 0; n < ppu->overlay_count; n++) {
    const OverlaySprite& sp = ppu->overlay[n];
    if (!ppu_host_sprite_drawn(sp, S)) continue;
    struct {
      int32_t x, y;
      uint16_t width, height, stride;
      uint8_t priority, color_math;
      int8_t order;
      uint8_t zero[3];
      uint32_t sequence;
    } head{sp.x, sp.y, sp.width, sp.height, sp.stride, sp.priority, sp.color_math, sp.order, {0, 0, 0}, sp.sequence};
    static_assert(sizeof(head) == 24, "the head has no padding");
    const uint16_t* row = sp.pixels + (size_t)(S - sp.y) * sp.stride;
    if (!host_next_put(t, &head, sizeof head) || !host_next_put(t, row, (uint32_t)sp.width * 2)) return false;
  }
  return true;
}

void ppu_line_reuse_pass(PpuState* ppu) {
  PpuTrack* t = ppu->track;
  if (!t) return;
  t->pass_open = 1;
  t->synced = 0;
  t->last_line = 0;
}

bool ppu_line_reuse_try(PpuState* ppu, int line, PpuLineKey* key, int* keep) {
  *keep = 0;
  PpuTrack* t = ppu->track;
  if (!t) return false;
  // Lines drawn out of order (by a caller of its own, which may change memory between them)
  // close the pass: nothing is reused or kept until the next line 0.
  if (line <= t->last_line) t->pass_open = 0;
  t->last_line = (int16_t)line;
  if (!g_line_reuse || !t->pass_open || line < 1 || line >= kPpuTrackLines) return false;
  // Every line is drawn while the high-resolution capture reads host sprites. Otherwise a line's
  // host sprites, and the pixels of theirs it takes, are part of its key.
  if (ppu->overlay && ppu->overlay_count > 0 && ppu->m7hd) return false;
  if (!host_part_build(ppu, t, line)) return false;
  build_key(ppu, t, key);
  *keep = 1;
  PpuLineRecord& rec = t->line[line];
  if (rec.state == 0 || !same_key(rec.key, *key) || t->host_len[line] != t->host_next_len ||
      (t->host_next_len && std::memcmp(t->host_part[line], t->host_next, t->host_next_len) != 0))
    return false;
  if (!t->synced) {
    // Once per pass, before the first line that would be taken as unchanged: memory written
    // behind this unit's back since the last look shows here as a new generation.
    t->synced = 1;
    ppu_track_sync(ppu);
    key->vram_gen = t->vram_gen;
    key->cgram_gen = t->cgram_gen;
    key->oam_gen = t->oam_gen;
    if (!same_key(rec.key, *key)) return false;
  }
  if (rec.state != 2) {
    *keep = 2;
    return false;
  }
  *keep = 0;
  // What drawing the line would have left besides its pixels.
  ppu->range_over |= rec.range_over;
  ppu->time_over |= rec.time_over;
  ppu->line_has_sprites = rec.has_sprites;
  if (rec.wrote_m7) {
    ppu->m7_line_x = rec.m7_x;
    ppu->m7_line_y = rec.m7_y;
  }
  // The kept pixels go into the row, unless it still holds them.
  if (ppu->pixels && rec.c1 > rec.c0 && !rec.in_host) {
    std::memcpy(ppu_host_row(ppu, line) + rec.c0, t->rows + (size_t)line * kPpuTrackRowPixels + rec.c0,
                (size_t)(rec.c1 - rec.c0) * 4);
    rec.in_host = 1;
    g_rows_written++;
  }
  g_lines_reused++;
  return true;
}

void ppu_line_reuse_keep(PpuState* ppu, int line, const PpuLineKey& key, int keep, uint8_t range_over,
                         uint8_t time_over, bool wrote_m7, int c0, int c1) {
  PpuTrack* t = ppu->track;
  if (!t || keep == 0) return;
  PpuLineRecord& rec = t->line[line];
  rec.state = 0;
  rec.in_host = 0;
  // The host sprites' part made when the line was tried.
  if (t->host_next_len > t->host_cap[line]) {
    uint8_t* grown = (uint8_t*)std::realloc(t->host_part[line], t->host_next_len);
    if (!grown) return;
    t->host_part[line] = grown;
    t->host_cap[line] = t->host_next_len;
  }
  if (t->host_next_len) std::memcpy(t->host_part[line], t->host_next, t->host_next_len);
  t->host_len[line] = t->host_next_len;
  rec.key = key;
  rec.state = 1;
  rec.range_over = range_over;
  rec.time_over = time_over;
  rec.has_sprites = ppu->line_has_sprites;
  rec.wrote_m7 = wrote_m7 ? 1 : 0;
  rec.m7_x = ppu->m7_line_x;
  rec.m7_y = ppu->m7_line_y;
  rec.c0 = rec.c1 = 0;
  if (keep != 2 || c0 < 0 || c1 > kPpuTrackRowPixels || c0 > c1) return;
  // Pixels are kept only for a line drawn twice alike: a line that changes every frame costs
  // its key and no copy.
  if (!t->rows) {
    t->rows = (uint32_t*)std::malloc((size_t)kPpuTrackLines * kPpuTrackRowPixels * 4);
    if (!t->rows) return;
  }
  if (ppu->pixels && c1 > c0)
    std::memcpy(t->rows + (size_t)line * kPpuTrackRowPixels + c0, ppu_host_row(ppu, line) + c0, (size_t)(c1 - c0) * 4);
  rec.c0 = (uint16_t)c0;
  rec.c1 = (uint16_t)c1;
  rec.in_host = ppu->pixels && c1 > c0 ? 1 : 0;
  rec.state = 2;
}
