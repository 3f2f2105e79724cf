// Windows: span lists for the whole-line renderer and the per-pixel test.
#include "console/video/ppu_internal.h"

// Each layer's four select bits sit at layer*4 in the packed word: bit 0 inverts window 1, bit 1
// enables it, bit 2 inverts window 2, bit 3 enables it.
static inline uint32_t window_select_word(const PpuState* ppu) {
  return (uint32_t)ppu->r.wsel[0] | (uint32_t)ppu->r.wsel[1] << 8 | (uint32_t)ppu->r.wsel[2] << 16;
}

// Two logic bits per layer: layers 0 to 3 read wbglog, 4 and up read wobjlog.
static inline int window_logic(const PpuState* ppu, int layer) {
  if (layer < 4) return (ppu->r.wbglog >> (layer * 2)) & 3;
  return (ppu->r.wobjlog >> ((layer - 4) * 2)) & 3;
}

// Logic 0 is OR, 1 AND, 2 XOR, 3 XNOR.
static inline bool combine(int logic, bool f, bool g) {
  switch (logic) {
    case 0: return f || g;
    case 1: return f && g;
    case 2: return f != g;
    default: return f == g;
  }
}

// Splits [left_end, right_end) at each column where a window starts or ends, and records whether
// each span's first column is inside. For example, window 1 alone at 16 to 31 on 0..256 gives
// edges 0, 16, 32, 256 with inside 0, 1, 0.
void ppu_window_spans(const PpuState* ppu, int layer, int left_end, int right_end, PpuSpans* out) {
  int field = (int)(window_select_word(ppu) >> (layer * 4)) & 15;
  bool en1 = field & 2, en2 = field & 8;
  bool inv1 = field & 1, inv2 = field & 4;
  int a1 = ppu->r.wh[0], b1 = ppu->r.wh[1], a2 = ppu->r.wh[2], b2 = ppu->r.wh[3];
  if (ppu->ws_left || ppu->ws_right) {
    // On a widened screen a window that touches the screen edge keeps touching it.
    if (a1 == 0) a1 = left_end;
    if (b1 == 255) b1 = right_end - 1;
    if (a2 == 0) a2 = left_end;
    if (b2 == 255) b2 = right_end - 1;
  }
  int n = 0;
  int16_t edges[6];
  edges[n++] = (int16_t)left_end;
  auto add = [&](int e) {
    if (e > left_end && e < right_end) edges[n++] = (int16_t)e;
  };
  // A window whose right edge is before its left adds no boundary; its test is then false
  // everywhere, or true everywhere if inverted.
  if (en1 && b1 >= a1) {
    add(a1);
    add(b1 + 1);
  }
  if (en2 && b2 >= a2) {
    add(a2);
    add(b2 + 1);
  }
  // Sort the few boundaries and drop duplicates.
  for (int i = 1; i < n; i++)
    for (int k = i; k > 0 && edges[k] < edges[k - 1]; k--) {
      int16_t t = edges[k];
      edges[k] = edges[k - 1];
      edges[k - 1] = t;
    }
  // Equal boundaries would make empty spans. At most five edges reach here: left_end plus four.
  int m = 0;
  for (int i = 0; i < n; i++)
    if (m == 0 || edges[i] != out->edge[m - 1]) out->edge[m++] = edges[i];
  out->edge[m] = (int16_t)right_end;
  out->n = m;
  int logic = window_logic(ppu, layer);
  for (int k = 0; k < m; k++) {
    int x = out->edge[k];
    bool f = (x >= a1 && x <= b1) != inv1;
    bool g = (x >= a2 && x <= b2) != inv2;
    bool in;
    if (en1 && en2) in = combine(logic, f, g);
    else if (en1) in = f;
    else if (en2) in = g;
    else in = false;
    out->inside[k] = in ? 1 : 0;
  }
}

// Makes the same choice for one column, using the raw register edges without the widescreen
// stretch.
bool ppu_window_test(const PpuState* ppu, int layer, int x) {
  int field = (int)(window_select_word(ppu) >> (layer * 4)) & 15;
  bool en1 = field & 2, en2 = field & 8;
  bool f = (x >= ppu->r.wh[0] && x <= ppu->r.wh[1]) != (bool)(field & 1);
  bool g = (x >= ppu->r.wh[2] && x <= ppu->r.wh[3]) != (bool)(field & 4);
  if (en1 && en2) return combine(window_logic(ppu, layer), f, g);
  if (en1) return f;
  if (en2) return g;
  return false;
}
