// Widescreen settings: how far each side of the 256 columns is drawn, the status-area
// rectangles, and the host sprite list.
#include <algorithm>

#include "console/video/ppu_internal.h"

// Sets both sides and the visible range to the same width and clears all four rectangles. The
// other setters here clamp against the ws_extra it stores.
void ppu_set_extra_width(PpuState* ppu, int n) {
  int extra = std::clamp(n, 0, kPpuMaxExtra);
  ppu->ws_extra = ppu->ws_left = ppu->ws_right = (uint16_t)extra;
  ppu->ws_vis_start = ppu->ws_vis_end = (uint16_t)extra;
  for (PpuWsRect& r : ppu->ws_rect) r = PpuWsRect{};
}

// Each side is clamped to the width set by ppu_set_extra_width, so call that first. The visible
// range goes back to the full width.
void ppu_set_widescreen_extent(PpuState* ppu, int left, int right, int third) {
  ppu->ws_left = (uint16_t)std::clamp(left, 0, (int)ppu->ws_extra);
  ppu->ws_right = (uint16_t)std::clamp(right, 0, (int)ppu->ws_extra);
  ppu->ws_vis_start = ppu->ws_vis_end = ppu->ws_extra;
  ppu->ws_third = (uint8_t)std::clamp(third, 0, 16);
}

// An empty or reversed range clears the layer's rectangle. end_line is capped at 255 to fit its
// byte.
void ppu_set_widescreen_rect(PpuState* ppu, int layer, int first_line, int end_line, int first_col, int end_col) {
  if (layer < 0 || layer > 3) return;
  PpuWsRect& r = ppu->ws_rect[layer];
  if (first_line >= end_line || first_col >= end_col) {
    r = PpuWsRect{};
    return;
  }
  r.first_line = (uint8_t)first_line;
  r.end_line = (uint8_t)std::min(end_line, 255);
  r.first_col = (uint16_t)first_col;
  r.end_col = (uint16_t)end_col;
  r.set = 1;
}

// Only the pointer is stored and it is read on later lines, so the list must stay valid while in
// use. A null list gives a count of zero.
void ppu_set_overlay_sprites(PpuState* ppu, const OverlaySprite* list, int count) {
  ppu->overlay = list;
  ppu->overlay_count = list ? std::max(count, 0) : 0;
}
