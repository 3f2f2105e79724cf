// High-resolution Mode 7 capture: per-line records, de-duplicated VRAM snapshots, and the fit
// of a perspective plane's matrix published once per frame.
#include "console/video/m7hd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/video/ppu_internal.h"

// Frees the model's snapshots, tile maps and line array outright, bypassing the pool; null does
// nothing.
static void model_free(HdMode7Model* m) {
  if (!m) return;
  for (uint32_t i = 0; i < m->snapshot_count; i++) std::free(m->snapshots[i]);
  for (uint32_t i = 0; i < m->tilemap_count; i++) std::free(m->tilemaps[i]);
  std::free(m->lines);
  std::free(m);
}

// The line array is zeroed, so every record starts with kind 0 (not recorded) and model_finish
// refuses the model until each line is written; cache_index -1 means no snapshot lookup is cached.
static HdMode7Model* model_create(uint32_t width, uint32_t lines) {
  HdMode7Model* m = (HdMode7Model*)std::calloc(1, sizeof(HdMode7Model));
  if (!m) return nullptr;
  m->lines = (HdMode7LineRecord*)std::calloc(lines, sizeof(HdMode7LineRecord));
  if (!m->lines) {
    std::free(m);
    return nullptr;
  }
  m->row_width = width;
  m->line_count = lines;
  m->supersample = 1;
  m->cache_index = -1;
  return m;
}

// Gives a model back: its snapshots go to the pool and the model itself becomes the spare.
static void model_release(HdMode7Capture* c, HdMode7Model* m) {
  if (!m) return;
  for (uint32_t i = 0; i < m->snapshot_count; i++) {
    // The pool holds at most kM7hdMaxSnapshots entries; snapshots beyond that are freed.
    if (c->snapshot_pool_count < kM7hdMaxSnapshots) c->snapshot_pool[c->snapshot_pool_count++] = m->snapshots[i];
    else std::free(m->snapshots[i]);
  }
  m->snapshot_count = 0;
  // Tile maps are freed here, never pooled.
  for (uint32_t i = 0; i < m->tilemap_count; i++) std::free(m->tilemaps[i]);
  m->tilemap_count = 0;
  // Only one spare is kept; a second released model is freed.
  if (!c->spare) c->spare = m;
  else model_free(m);
}

// The spare is reused only when its line array has the requested length; clearing each kind marks
// every line unrecorded again. Otherwise the spare, which may be null, is freed and a fresh model
// is made.
static HdMode7Model* model_obtain(HdMode7Capture* c, uint32_t width, uint32_t lines) {
  HdMode7Model* m = c->spare;
  c->spare = nullptr;
  if (m && m->line_count == lines) {
    m->row_width = width;
    m->supersample = 1;
    m->finished = 0;
    m->overflow = 0;
    m->cache_vram = nullptr;
    m->cache_writes = 0;
    m->cache_index = -1;
    for (uint32_t i = 0; i < lines; i++) m->lines[i].kind = 0;
    return m;
  }
  model_free(m);
  return model_create(width, lines);
}

static HdMode7Snapshot* snapshot_obtain(HdMode7Capture* c) {
  // Pooled snapshots are handed back last in, first out; their contents are overwritten before
  // use.
  if (c->snapshot_pool_count) return c->snapshot_pool[--c->snapshot_pool_count];
  return (HdMode7Snapshot*)std::malloc(sizeof(HdMode7Snapshot));
}

// Drops the building, published and spare models along with the snapshot pool, so the next capture
// allocates from scratch.
void m7hd_reset_models(HdMode7Capture* c) {
  model_free(c->building);
  model_free(c->published);
  model_free(c->spare);
  c->building = c->published = c->spare = nullptr;
  for (uint32_t i = 0; i < c->snapshot_pool_count; i++) std::free(c->snapshot_pool[i]);
  c->snapshot_pool_count = 0;
}

HdMode7Capture* m7hd_create() { return (HdMode7Capture*)std::calloc(1, sizeof(HdMode7Capture)); }

void m7hd_destroy(HdMode7Capture* c) {
  if (!c) return;
  // Unlinks the picture processor first so it is not left holding the freed capture.
  if (c->ppu && c->ppu->m7hd == c) c->ppu->m7hd = nullptr;
  m7hd_reset_models(c);
  std::free(c);
}

// A null ppu detaches and drops all models. Otherwise the call succeeds only for 1-240 lines and a
// picture processor that is free or already linked to this capture; models are dropped when the
// processor or line count changes, because their line arrays are sized by line_count.
bool m7hd_attach(HdMode7Capture* c, PpuState* ppu, int lines) {
  if (!c) return false;
  if (!ppu) {
    if (c->ppu && c->ppu->m7hd == c) c->ppu->m7hd = nullptr;
    c->ppu = nullptr;
    c->line_count = 0;
    m7hd_reset_models(c);
    return true;
  }
  if (lines < 1 || lines > 240) return false;
  if (ppu->m7hd && ppu->m7hd != c) return false;
  if (c->ppu != ppu || c->line_count != (uint32_t)lines) m7hd_reset_models(c);
  if (c->ppu && c->ppu != ppu && c->ppu->m7hd == c) c->ppu->m7hd = nullptr;
  c->ppu = ppu;
  ppu->m7hd = c;
  c->line_count = (uint32_t)lines;
  return true;
}

// Accepts 1-4; the factor is copied into the next model obtained, not into one already being
// built.
bool m7hd_set_supersample(HdMode7Capture* c, int factor) {
  if (!c || factor < 1 || factor > 4) return false;
  c->supersample = (uint32_t)factor;
  return true;
}

// Clearing last_line and failed lets the next captured line start a model cleanly.
void m7hd_reset(HdMode7Capture* c) {
  if (!c) return;
  m7hd_reset_models(c);
  c->last_line = 0;
  c->failed = 0;
}

// Null until a frame's last line finishes a model.
const HdMode7Model* m7hd_model(const HdMode7Capture* c) { return c ? c->published : nullptr; }

bool m7hd_export(const HdMode7Model* m, HdMode7Export* out) {
  // Only finished models that never ran out of snapshot slots export. The export points at the
  // model's own arrays rather than copying them.
  if (!m || !out || !m->finished || m->overflow) return false;
  std::memset(out, 0, sizeof(*out));
  out->row_width = m->row_width;
  out->line_count = m->line_count;
  out->snapshot_count = m->snapshot_count;
  out->lines = m->lines;
  out->snapshots = m->snapshots;
  // Each snapshot counts 65544 bytes, the size of its 8-byte key plus 65536 bytes of VRAM.
  out->total_bytes = (uint64_t)m->tilemap_count * kM7hdTileMapBytes + (uint64_t)m->line_count * sizeof(HdMode7LineRecord) +
                     (uint64_t)m->snapshot_count * 65544 + 4280;
  out->tilemap_count = m->tilemap_count;
  out->tilemaps = m->tilemaps;
  out->supersample = m->supersample;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Recording

static uint64_t vram_key(const uint16_t* vram) {
  // Hashes all 32768 VRAM words into one 64-bit key; the key only narrows the search, and memcmp
  // decides equality.
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 32768; i++) {
    h ^= vram[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

// Index of the snapshot holding the current VRAM, or -1 when the table is full.
static int snapshot_for(HdMode7Capture* c, HdMode7Model* m, const PpuState* ppu) {
  // The same VRAM array with an unchanged write counter means no counted write happened since the
  // last lookup, so the cached index is reused without hashing 64 KiB again.
  if (m->cache_index >= 0 && m->cache_vram == ppu->vram && m->cache_writes == ppu->vram_writes) return m->cache_index;
  uint64_t key = vram_key(ppu->vram);
  int found = -1;
  for (uint32_t i = 0; i < m->snapshot_count; i++)
    if (m->snapshots[i]->key == key && std::memcmp(m->snapshots[i]->vram, ppu->vram, 65536) == 0) {
      found = (int)i;
      break;
    }
  if (found < 0) {
    // A full table returns -1, which record_line turns into the model's overflow flag.
    if (m->snapshot_count >= kM7hdMaxSnapshots) return -1;
    HdMode7Snapshot* s = snapshot_obtain(c);
    if (!s) return -1;
    s->key = key;
    std::memcpy(s->vram, ppu->vram, 65536);
    found = (int)m->snapshot_count;
    m->snapshots[m->snapshot_count++] = s;
  }
  m->cache_vram = ppu->vram;
  m->cache_writes = ppu->vram_writes;
  m->cache_index = found;
  return found;
}

// Validates a record before storing it. The !(fabs(v) < limit) form also rejects NaN. For kind 3,
// the corners of the row's two lines must stay within 2.56e8: column 0 gives (affine[0],
// affine[1]), column row_width adds row_width times (affine[2], affine[3]), and the second line
// adds (affine[4], affine[5]).
static bool store_record(HdMode7Model* m, uint32_t index, const HdMode7LineRecord* rec) {
  if (index >= m->line_count) return false;
  if (rec->kind < 1 || rec->kind > 4) return false;
  if (rec->kind >= 2) {
    if (rec->snapshot >= m->snapshot_count || rec->tilemap_layer > m->tilemap_count || rec->brightness > 15) return false;
  }
  if (rec->kind == 3) {
    for (double v : rec->affine)
      if (!(std::fabs(v) < 1e9)) return false;
    for (int row = 0; row < 2; row++)
      for (int col = 0; col <= 1; col++) {
        double cx = col ? m->row_width : 0;
        double x = rec->affine[0] + cx * rec->affine[2] + row * rec->affine[4];
        double y = rec->affine[1] + cx * rec->affine[3] + row * rec->affine[5];
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2.56e8 || std::fabs(y) > 2.56e8) return false;
      }
  }
  if (rec->kind == 4) {
    for (double v : rec->matrix)
      if (!(std::fabs(v) < 32768)) return false;
    for (double v : rec->centre_scroll)
      if (!(std::fabs(v) < 32768)) return false;
    if (rec->line_number > 512) return false;
  }
  m->lines[index] = *rec;
  // fit_flags is cleared because model_finish recomputes fits for every line.
  m->lines[index].fit_flags = 0;
  return true;
}

// Sets `bit` in column_masks over the window spans between the screen edges. With inside_only,
// only spans inside the window are marked; otherwise every span is marked unless masked is set and
// the span is inside. Screen column x lands on host column x + ws_vis_start, and columns outside
// 0-1023 are dropped.
static void column_mask_spans(const PpuState* ppu, HdMode7LineRecord* rec, int layer, uint8_t bit, bool masked,
                              bool inside_only) {
  int left_end = ppu_left_end(ppu), right_end = ppu_right_end(ppu);
  PpuSpans sp;
  ppu_window_spans(ppu, layer, left_end, right_end, &sp);
  for (int k = 0; k < sp.n; k++) {
    bool set = inside_only ? sp.inside[k] : !(masked && sp.inside[k]);
    if (!set) continue;
    for (int x = sp.edge[k]; x < sp.edge[k + 1]; x++) {
      int hc = x + ppu->ws_vis_start;
      if (hc >= 0 && hc < 1024) rec->column_masks[hc] |= bit;
    }
  }
}

// Static rather than local, because a record is 15104 bytes.
static HdMode7LineRecord g_rec;

// Line n fills record n - 1. The host row is always kept as kind 1; the line stays kind 1 when it
// is not Mode 7, is force-blanked, has SETINI bit 0 or 3 set, or applies mosaic of size 2 or more
// to BG1 (or to BG2 under EXTBG).
static bool record_line(HdMode7Capture* c, HdMode7Model* m, PpuState* ppu, int line) {
  uint32_t index = (uint32_t)(line - 1);
  if (m->finished || m->overflow || index >= m->line_count || index > 239) return false;
  // pitch / 4 is the host row length in pixels, which must cover row_width.
  if (ppu->pitch / 4 < m->row_width) return false;
  HdMode7LineRecord* rec = &m->lines[index];
  std::memset(rec, 0, sizeof(*rec));
  const uint32_t* row = ppu_host_row(ppu, line);
  std::memcpy(rec->native_row, row, (size_t)m->row_width * 4);
  rec->kind = 1;
  const PpuRegs& r = ppu->r;
  const int s = ppu_mosaic_size(ppu);
  const bool extbg = r.setini & 0x40;
  if ((r.bgmode & 7) != 7 || (r.inidisp & 0x80) || (r.setini & 9) || ((r.mosaic & 1) && s >= 2) ||
      (extbg && (r.mosaic & 2) && s >= 2))
    return true;

  const uint8_t tm = r.tm & ppu_layer_mask, ts = r.ts & ppu_layer_mask;
  if (tm & 1) column_mask_spans(ppu, rec, 0, 0x01, r.tmw & 1, false);
  if (ts & 1) column_mask_spans(ppu, rec, 0, 0x02, r.tsw & 1, false);
  if (tm & 0x10) column_mask_spans(ppu, rec, 4, 0x04, r.tmw & 0x10, false);
  if (ts & 0x10) column_mask_spans(ppu, rec, 4, 0x08, r.tsw & 0x10, false);
  column_mask_spans(ppu, rec, 5, 0x10, false, true);
  if (extbg) {
    if (tm & 2) column_mask_spans(ppu, rec, 1, 0x20, r.tmw & 2, false);
    if (ts & 2) column_mask_spans(ppu, rec, 1, 0x40, r.tsw & 2, false);
  }

  int snap = snapshot_for(c, m, ppu);
  if (snap < 0) {
    m->overflow = 1;
    return false;
  }

  // Worked case: A = D = 256, B = C = 0 and no flips give ox = hx + M7X and oy = yl + M7Y, a step
  // of (1, 0) per pixel and (0, 1) per line, stored times 256 as 256.
  const double A = r.m7a, B = r.m7b, C = r.m7c, D = r.m7d;
  const double hx = ppu_m7_fold(ppu_sx13(r.m7hofs) - ppu_sx13(r.m7x));
  const double vy = ppu_m7_fold(ppu_sx13(r.m7vofs) - ppu_sx13(r.m7y));
  const double yl = vy + ((r.m7sel & 2) ? 255 - line : line);
  double ox = (yl * B + hx * A) / 256 + ppu_sx13(r.m7x);
  double oy = (yl * D + hx * C) / 256 + ppu_sx13(r.m7y);
  double spx = A / 256, spy = C / 256, slx = B / 256, sly = D / 256;
  // Horizontal flip starts the row at pixel 255 and reverses the per-pixel step.
  if (r.m7sel & 1) {
    ox += 255 * spx;
    oy += 255 * spy;
    spx = -spx;
    spy = -spy;
  }
  // Vertical flip already counts lines as 255 - line in yl, so only the per-line step reverses.
  if (r.m7sel & 2) {
    slx = -slx;
    sly = -sly;
  }
  const double tv[6] = {ox, oy, spx, spy, slx, sly};
  for (int i = 0; i < 6; i++) rec->transform[i] = (int32_t)(tv[i] * 256);

  rec->column_offset = (int16_t)(-(int)ppu->ws_vis_start);
  rec->left_edge = (int16_t)ppu_left_end(ppu);
  rec->right_edge = (int16_t)ppu_right_end(ppu);
  rec->snapshot = (uint16_t)snap;
  rec->fixed_colour = r.coldata;
  rec->m7sel = r.m7sel;
  rec->brightness = r.inidisp & 15;
  rec->cgwsel = r.cgwsel;
  rec->cgadsub = r.cgadsub;
  std::memcpy(rec->palette, ppu->cgram, sizeof(rec->palette));
  const bool hosts = ppu->overlay && ppu->overlay_count > 0;
  for (uint32_t hc = 0; hc < m->row_width; hc++) {
    // k moves host column hc onto the line buffers, where kPpuLineOrigin is screen column 0 and
    // host column ws_vis_start is screen column 0.
    int k = (int)hc - ppu->ws_vis_start + kPpuLineOrigin;
    uint16_t e = ppu->obj_line[k];
    rec->sprite_entries[hc] = e;
    int code = (e >> 8) & 15;
    bool host = hosts && (code == 4 || code == 6) && (ppu->host_colour[k] & 0x8000);
    // Where a host sprite with code 4 or 6 set bit 15 of its colour, the low 15 bits of that
    // colour are kept; otherwise the CGRAM colour the entry's low byte selects is kept.
    rec->sprite_colours[hc] = host ? (uint16_t)(ppu->host_colour[k] & 0x7FFF) : ppu->cgram[e & 255];
  }
  rec->matrix[0] = A;
  rec->matrix[1] = B;
  rec->matrix[2] = C;
  rec->matrix[3] = D;
  rec->centre_scroll[0] = ppu_sx13(r.m7x);
  rec->centre_scroll[1] = ppu_sx13(r.m7y);
  rec->centre_scroll[2] = ppu_sx13(r.m7hofs);
  rec->centre_scroll[3] = ppu_sx13(r.m7vofs);
  rec->line_number = (uint16_t)line;
  // Kind 4 is set only after every field is filled.
  rec->kind = 4;
  rec->layer_flags = (uint8_t)((r.cgwsel & 1) | (extbg ? 2 : 0));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Finishing: groups and fits

static bool same_group(const HdMode7LineRecord& p, const HdMode7LineRecord& q) {
  if (p.kind != 4 || q.kind != 4) return false;
  if (p.group_key != q.group_key || p.m7sel != q.m7sel || p.layer_flags != q.layer_flags) return false;
  if (q.line_number != p.line_number + 1) return false;
  for (int i = 0; i < 4; i++)
    if (p.centre_scroll[i] != q.centre_scroll[i]) return false;
  for (int i = 0; i < 4; i++) {
    double a = p.matrix[i], b = q.matrix[i];
    double lim = std::fmax(64.0, 0.5 * std::fmax(std::fabs(a), std::fabs(b)));
    if (std::fabs(a - b) > lim) return false;
  }
  return true;
}

static int sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Fits the group [s, e); method 0 endpoint, 1 linear regression. True with coefficients.
static bool fit_group(const HdMode7LineRecord* L, int s, int e, int method, double coef[8], uint8_t* flags) {
  int b = s + (e - s) / 8, t = e - (e - s) / 8;
  if (t - b < 4) return false;
  *flags = 0;
  for (int i = 0; i < 4; i++) {
    bool constant = true;
    for (int k = b + 1; k < t; k++)
      if (L[k].matrix[i] != L[b].matrix[i]) constant = false;
    if (constant) {
      coef[i] = L[b].matrix[i];
      coef[4 + i] = 0;
      continue;
    }
    int sg = sign_of(L[b].matrix[i]);
    for (int k = b; k < t; k++)
      if (sign_of(L[k].matrix[i]) != sg || sg == 0) return false;
    double slope, icpt;
    if (method == 0) {
      double n0 = L[b].line_number, n1 = L[t - 1].line_number;
      slope = (1.0 / L[t - 1].matrix[i] - 1.0 / L[b].matrix[i]) / (n1 - n0);
      icpt = 1.0 / L[b].matrix[i] - slope * n0;
    } else {
      double h = (L[b].line_number + L[t - 1].line_number) / 2.0;
      double num = 0, den = 0, mean = 0;
      for (int k = b; k < t; k++) {
        double dn = L[k].line_number - h;
        num += (1.0 / L[k].matrix[i]) * dn;
        den += dn * dn;
        mean += 1.0 / L[k].matrix[i];
      }
      mean /= (t - b);
      slope = num / den;
      icpt = mean - slope * h;
    }
    for (int k = s; k < e; k++) {
      double v = L[k].matrix[i];
      double m = slope * L[k].line_number + icpt;
      if (!std::isfinite(m)) return false;
      int vs = sign_of(v);
      // The prediction, and its values half a line either side, must keep the element's sign and
      // stay at least 1/65536 from zero, which bounds the reciprocal that m7hd_transform_at takes.
      if (sign_of(m) != vs || sign_of(m - slope / 2) != vs || sign_of(m + slope / 2) != vs) return false;
      if (std::fabs(m - slope / 2) < 1.0 / 65536 || std::fabs(m + slope / 2) < 1.0 / 65536) return false;
      // In the trimmed range, the reciprocal of the prediction must be within max(2, 2.5%) of the
      // recorded value.
      if (k >= b && k < t && std::fabs(1.0 / m - v) > std::fmax(2.0, 0.025 * std::fabs(v))) return false;
    }
    coef[i] = icpt;
    coef[4 + i] = slope;
    *flags |= (uint8_t)(1 << i);
  }
  return *flags != 0;
}

// Fails unless every line was recorded. It splits the lines into maximal runs of same_group and
// tries the endpoint fit on each run that starts with kind 4, then regression if that fails. Runs
// left unfitted keep fit_flags 0, and the model is still marked finished.
static bool model_finish(HdMode7Model* m) {
  if (m->finished || m->overflow) return false;
  for (uint32_t i = 0; i < m->line_count; i++)
    if (m->lines[i].kind == 0) return false;
  for (uint32_t i = 0; i < m->line_count; i++) m->lines[i].fit_flags = 0;
  HdMode7LineRecord* L = m->lines;
  int n = (int)m->line_count;
  int s = 0;
  while (s < n) {
    int e = s + 1;
    while (e < n && same_group(L[e - 1], L[e])) e++;
    if (L[s].kind == 4) {
      double coef[8];
      uint8_t flags = 0;
      if (fit_group(L, s, e, 0, coef, &flags) || fit_group(L, s, e, 1, coef, &flags)) {
        for (int k = s; k < e; k++) {
          std::memcpy(L[k].fit, coef, sizeof(coef));
          L[k].fit_flags = flags;
        }
      }
    }
    s = e;
  }
  m->finished = 1;
  return true;
}

// Returns the origin and per-pixel step at fraction f of line i, in transform's fixed-point scale.
// Kind 3 is linear in f. Kind 4 evaluates at d = line_number + f - 0.5. An unfitted line moves
// toward its grouped neighbour by |f - 0.5|: at f = 0.25, a quarter of the way to the previous
// line's matrix.
bool m7hd_transform_at(const HdMode7Model* m, uint32_t i, double f, double out[4]) {
  if (!m || !m->finished || i >= m->line_count || !std::isfinite(f) || f < 0 || f >= 1) return false;
  const HdMode7LineRecord& r = m->lines[i];
  if (r.kind == 3) {
    for (int k = 0; k < 4; k++) out[k] = r.affine[k] + f * r.affine[4 + k];
    return true;
  }
  if (r.kind != 4) return false;
  double x = f - 0.5, d = r.line_number + x;
  double v[4];
  for (int k = 0; k < 4; k++) {
    if (!r.fit_flags) {
      v[k] = r.matrix[k];
      if (x < 0 && i > 0 && same_group(m->lines[i - 1], r))
        v[k] += (m->lines[i - 1].matrix[k] - r.matrix[k]) * -x;
      else if (x >= 0 && i + 1 < m->line_count && same_group(r, m->lines[i + 1]))
        v[k] += (m->lines[i + 1].matrix[k] - r.matrix[k]) * x;
    } else if (r.fit_flags & (1 << k)) {
      // A fitted element is the reciprocal of the fitted line at d.
      v[k] = 1.0 / (d * r.fit[4 + k] + r.fit[k]);
    } else {
      v[k] = r.matrix[k];
    }
  }
  const double A = v[0], B = v[1], C = v[2], D = v[3];
  const double cx = r.centre_scroll[0], cy = r.centre_scroll[1];
  double hx = ppu_m7_fold((int32_t)r.centre_scroll[2] - (int32_t)cx);
  double y = ppu_m7_fold((int32_t)r.centre_scroll[3] - (int32_t)cy) + ((r.m7sel & 2) ? 255 - d : d);
  double ox = hx * A + cx * 256 + y * B, oy = hx * C + cy * 256 + y * D;
  double sx = A, sy = C;
  if (r.m7sel & 1) {
    ox += 255 * sx;
    oy += 255 * sy;
    sx = -sx;
    sy = -sy;
  }
  // The origin moves back half a pixel step.
  out[0] = ox - sx / 2;
  out[1] = oy - sy / 2;
  out[2] = sx;
  out[3] = sy;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Per-line entry

void m7hd_capture_line(HdMode7Capture* c, PpuState* ppu, int line) {
  // Ignores calls for a picture processor other than the attached one and lines outside
  // 1..line_count.
  if (!c || c->ppu != ppu || line < 1 || (uint32_t)line > c->line_count) return;
  uint32_t w = (uint32_t)ppu_frame_width(ppu);
  if (!(line != 1 && line > c->last_line && w == c->row_width)) {
    model_release(c, c->building);
    c->building = nullptr;
    c->failed = 0;
  }
  c->row_width = w;
  c->last_line = line;
  // Without pixels, with width over 1024 (the record's column arrays) or with rows too short, the
  // frame is abandoned until the next restart.
  if (!ppu->pixels || w > 1024 || ppu->pitch < 4 * w) c->failed = 1;

  if (!c->failed) {
    // When Mode 7 first appears mid-frame, the earlier lines are back-filled as kind 1 from the
    // host rows, so model_finish finds every line recorded.
    if (!c->building && (ppu->r.bgmode & 7) == 7) {
      c->building = model_obtain(c, w, c->line_count);
      if (!c->building) {
        c->failed = 1;
      } else {
        // Falls back to 1 while the capture's factor was never set.
        c->building->supersample = c->supersample ? c->supersample : 1;
        for (int l = 1; l < line && !c->failed; l++) {
          std::memset(&g_rec, 0, sizeof(g_rec));
          std::memcpy(g_rec.native_row, ppu_host_row(ppu, l), (size_t)w * 4);
          g_rec.kind = 1;
          if (!store_record(c->building, (uint32_t)(l - 1), &g_rec)) c->failed = 1;
        }
      }
    }
    if (c->building && !c->failed && !record_line(c, c->building, ppu, line)) c->failed = 1;
  }

  if ((uint32_t)line == c->line_count) {
    model_release(c, c->published);
    c->published = nullptr;
    // A snapshot exists only if some line was recorded as Mode 7, so frames without Mode 7 publish
    // nothing.
    if (c->building && !c->failed && c->building->snapshot_count > 0 && model_finish(c->building)) {
      c->published = c->building;
    } else {
      model_release(c, c->building);
    }
    c->building = nullptr;
  }
}
