/*
 * Keeps two small pictures in fixed static buffers, the status line (counter text above a toast)
 * and the volume meter, and composes them over a frame at 1/divisor of their size. Each picture is
 * redrawn only when it is flagged for redraw or has never been drawn. overlay_compose places the
 * status picture first, away from the caller's boxes. It then adds that picture's box to the list
 * the meter avoids. g_gone records that a picture disappeared so the presenter draws once more;
 * each compose clears it.
 */
#include "host/play/status_overlays.h"

#include "host/play/fps_counter.h"
#include "host/play/overlay_draw.h"
#include "host/play/state_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A width of 0 means the picture was never drawn, which forces the first draw in
// overlay_status_picture.
struct StatusPicture {
  uint32_t pixels[kStatusMaxW * kStatusMaxH];
  int width, height;
  bool redraw;
};
StatusPicture g_status;

struct VolumeMeter {
  uint32_t pixels[kVolumeW * kVolumeH];
  int percent;
  bool visible;
  bool redraw;
  uint64_t hide_at;
};
// The percent starts at -1, so the first overlay_volume_show with any value from 0 to 100 differs
// from it and draws.
VolumeMeter g_volume = {{}, -1, false, true, 0};

bool g_gone = false;

void draw_status(const char* counter, const char* toast) {
  // Width is 16 pixels per character plus 8. For example, 10 characters give 168. The cap of 64
  // characters gives 1032, which is exactly kStatusMaxW, so the buffer is never overrun.
  int longest = (int)std::max(strlen(counter), strlen(toast));
  if (longest > 64) longest = 64;
  int w = std::clamp(16 * longest + 8, 1, kStatusMaxW);
  // The picture is 42 rows when both lines show and 24 when only one does.
  int h = counter[0] && toast[0] ? 42 : 24;
  g_status.width = w;
  g_status.height = h;
  overlay_fill_rect(g_status.pixels, w, h, 0, 0, w, h, 0xFF202020);
  if (counter[0]) overlay_text2x(g_status.pixels, w, h, 2, 2, counter, 0xFFFFFFFF);
  if (toast[0]) overlay_text2x(g_status.pixels, w, h, 2, counter[0] ? 11 : 2, toast, 0xFFFFFFFF);
}

void draw_volume() {
  uint32_t* p = g_volume.pixels;
  overlay_fill_rect(p, kVolumeW, kVolumeH, 0, 0, kVolumeW, kVolumeH, 0xC0202020);
  overlay_fill_rect(p, kVolumeW, kVolumeH, 22, 4, 16, 128, 0xFF505050);
  // Maps 0..100 onto 0..64 rounded, and the bar then fills down to row 132, the bottom of the grey
  // trough. For example, 50 gives level 32, top 68 and 64 rows. 100 gives top 4 and fills all 128
  // rows. 0 gives 0 rows.
  int level = (64 * g_volume.percent + 50) / 100;
  int top = 2 * (66 - level);
  overlay_fill_rect(p, kVolumeW, kVolumeH, 22, top, 16, 132 - top, g_volume.percent == 0 ? 0xFF808080 : 0xFFFFFFFF);
  // Tick marks sit at the quarter rows 36, 68 and 100, on both sides of the trough (columns 20 and
  // 38 around 22..37).
  for (int row : {36, 68, 100})
    for (int column : {20, 38}) overlay_fill_rect(p, kVolumeW, kVolumeH, column, row, 2, 2, 0xFFC0C0C0);
  char text[8];
  snprintf(text, sizeof text, "%d%%", g_volume.percent);
  overlay_text2x(p, kVolumeW, kVolumeH, (30 - 8 * (int)strlen(text)) / 2, 69, text, 0xFFFFFFFF);
}

// One picture at 1 / d of its size, at (x, y) of the frame and of the HD overlay.
void compose_one(uint32_t* target, int pitch, int width, int height, const uint32_t* image, int iw, int ih, int x,
                 int y, int d, uint32_t* hd, int hd_pitch) {
  // Integer division: a picture with fewer than d pixels in either direction is not drawn at all.
  int w = iw / d, h = ih / d;
  if (w <= 0 || h <= 0) return;
  overlay_blit_scaled(target, pitch, width, height, image, iw, ih, x, y, w, h);
  if (!hd) return;
  for (int i = 0; i < h; ++i) {
    int ty = y + i;
    if (ty < 0 || ty >= height) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(hd) + (long)ty * hd_pitch);
    // Nearest-neighbour sampling: target row i reads source row ih*i/h, and column k reads iw*k/w.
    const uint32_t* src = image + (long)((long)ih * i / h) * iw;
    for (int k = 0; k < w; ++k) {
      int tx = x + k;
      if (tx < 0 || tx >= width) continue;
      uint32_t s = src[(long)iw * k / w], dst = row[tx];
      uint32_t a = s >> 24, da = dst >> 24;
      // Lays the source "over" the HD pixel using non-premultiplied colours. For example, source
      // alpha 0xC0 over a transparent HD pixel gives alpha 192. A source channel of 0x20 over 0xFF
      // gives (32*192 + 255*63) / 255 = 87.
      uint32_t out = (a + da * (255 - a) / 255) << 24;
      for (int shift = 0; shift < 24; shift += 8)
        out |= (((s >> shift & 0xFF) * a + (dst >> shift & 0xFF) * (255 - a)) / 255) << shift;
      row[tx] = out;
    }
  }
}

}  // namespace

void overlay_status_redraw() { g_status.redraw = true; }

bool overlay_status_picture(const uint32_t** pixels, int* width, int* height) {
  const char* toast = overlay_toast_text(overlay_now_ms());  // clears an expired toast
  const char* counter = overlay_counter_text();
  // When nothing shows, the old picture stays in the buffer. A later text appears only after
  // overlay_status_redraw flags it, unless nothing was ever drawn.
  if (!counter[0] && !toast[0]) return false;
  if (g_status.redraw || g_status.width == 0) {
    draw_status(counter, toast);
    g_status.redraw = false;
  }
  *pixels = g_status.pixels;
  *width = g_status.width;
  *height = g_status.height;
  return true;
}

void overlay_volume_show(int percent) {
  percent = std::clamp(percent, 0, 100);
  // Showing the same level again only extends the 1500 ms timeout without redrawing.
  if (percent != g_volume.percent) g_volume.redraw = true;
  g_volume.percent = percent;
  g_volume.visible = true;
  g_volume.hide_at = overlay_now_ms() + 1500;
}

bool overlay_volume_picture(const uint32_t** pixels, int* width, int* height) {
  if (!g_volume.visible) return false;
  // Expiry is checked only when the picture is asked for. Setting g_gone makes the presenter draw
  // one frame without the meter.
  if (overlay_now_ms() >= g_volume.hide_at) {
    g_volume.visible = false;
    g_gone = true;
    return false;
  }
  if (g_volume.redraw) {
    draw_volume();
    g_volume.redraw = false;
  }
  *pixels = g_volume.pixels;
  *width = kVolumeW;
  *height = kVolumeH;
  return true;
}

bool overlay_present_wanted() {
  return g_gone || g_volume.visible || overlay_toast_text(overlay_now_ms())[0] != 0;
}

bool overlay_gone() { return g_gone; }
void overlay_gone_set() { g_gone = true; }
void overlay_gone_ack() { g_gone = false; }

int overlay_meter_top(int height, int x, int w, int h, const OverlayBox* boxes, int count) {
  // The rows taken in the column, in order of their top; the runs between them are free.
  constexpr int kMost = 64;
  // Up to 64 boxes that overlap the column are insertion-sorted by top. For example, with height
  // 224, boxes on rows 10..30 and 100..120, and h 80, the runs are 10, 70 and 104 rows long. The
  // top is then 120 + 12 = 132.
  int tops[kMost], bottoms[kMost], n = 0;
  for (int i = 0; i < count && n < kMost; ++i) {
    const OverlayBox& b = boxes[i];
    if (b.w <= 0 || b.h <= 0 || b.x >= x + w || b.x + b.w <= x) continue;
    int k = n++;
    for (; k > 0 && tops[k - 1] > b.y; --k) tops[k] = tops[k - 1], bottoms[k] = bottoms[k - 1];
    tops[k] = b.y;
    bottoms[k] = b.y + b.h;
  }
  // A best_rows of -1 lets even an empty first run win. The strict > in run keeps the higher run
  // when two are equally tall.
  int best_top = 0, best_rows = -1, from = 0;
  auto run = [&](int top, int bottom) {
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, 0, height);
    if (bottom - top > best_rows) best_top = top, best_rows = bottom - top;
  };
  for (int i = 0; i < n; ++i) {
    run(from, tops[i]);
    // Taking the max keeps from moving downward when boxes overlap or nest.
    from = std::max(from, bottoms[i]);
  }
  run(from, height);
  int top = best_top + (best_rows - h) / 2;
  return std::clamp(top, 0, std::max(height - h, 0));
}

void overlay_status_spot(int width, int height, int w, int h, const OverlayBox* boxes, int count, int* x, int* y) {
  constexpr int kGap = 2;  // clear pixels kept between the picture and a text
  auto free_at = [&](int px, int py) {
    if (px < 0 || py < 0 || px + w > width || py + h > height) return false;
    for (int i = 0; i < count; ++i) {
      const OverlayBox& b = boxes[i];
      if (b.w <= 0 || b.h <= 0) continue;
      // This is a rectangle overlap test with each box grown by kGap on every side.
      if (px < b.x + b.w + kGap && b.x - kGap < px + w && py < b.y + b.h + kGap && b.y - kGap < py + h) return false;
    }
    return true;
  };
  if (free_at(*x, *y)) return;
  // The candidate corners: the usual spot's row and column, and those just past each box's right
  // and bottom edges; the topmost free one wins, then the leftmost.
  constexpr int kMost = 65;
  int xs[kMost], ys[kMost], nx = 0, ny = 0;
  xs[nx++] = *x;
  ys[ny++] = *y;
  for (int i = 0; i < count && nx < kMost; ++i) {
    if (boxes[i].w <= 0 || boxes[i].h <= 0) continue;
    xs[nx++] = boxes[i].x + boxes[i].w + kGap;
    ys[ny++] = boxes[i].y + boxes[i].h + kGap;
  }
  std::sort(xs, xs + nx);
  std::sort(ys, ys + ny);
  // Rows are the outer loop so the topmost free corner wins, and among equal rows the leftmost
  // wins.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (free_at(xs[i], ys[j])) {
        *x = xs[i];
        *y = ys[j];
        return;
      }
}

void overlay_compose(uint32_t* target, int pitch, int width, int height, int divisor, uint32_t* hd_overlay,
                     int hd_pitch, const OverlayBox* keep_clear, int count) {
  if (!target || width <= 0 || height <= 0 || divisor <= 0) return;
  int d = divisor;
  const uint32_t* image = nullptr;
  int iw = 0, ih = 0;
  OverlayBox clear[64];
  int n = 0;
  // Stopping at 63 boxes leaves room in clear for the status picture's box added below.
  for (int i = 0; keep_clear && i < count && n < 63; ++i) clear[n++] = keep_clear[i];
  if (overlay_status_picture(&image, &iw, &ih)) {
    // The margin scales with the divisor: 4 at 1, 2 at 2, 1 at 4, and 0 from 5 up.
    int x = 4 / d, y = 4 / d;
    overlay_status_spot(width, height, iw / d, ih / d, clear, n, &x, &y);
    compose_one(target, pitch, width, height, image, iw, ih, x, y, d, hd_overlay, hd_pitch);
    clear[n++] = {x, y, iw / d, ih / d};
  }
  if (overlay_volume_picture(&image, &iw, &ih)) {
    int x = width - 4 / d - iw / d;
    int top = overlay_meter_top(height, x, iw / d, ih / d, clear, n);
    compose_one(target, pitch, width, height, image, iw, ih, x, top, d, hd_overlay, hd_pitch);
  }
  g_gone = false;  // the frame was drawn afresh, without what went
}

void status_overlays_reset_for_tests() {
  g_status.width = g_status.height = 0;
  g_status.redraw = true;
  g_volume.percent = -1;
  g_volume.visible = false;
  g_volume.redraw = true;
  g_gone = false;
}
