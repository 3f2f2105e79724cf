/*
 * Composes each host frame into the renderer's draw buffer and feeds the screenshot, log and dump
 * captures. host_present first refreshes the frame geometry, which also points the picture
 * processor's output and the Mode 7 capture. It then gets a buffer from g_renderer_ops.begin_draw.
 * Either the title draws into it or g_host_frame is copied, optionally averaged with the previous
 * frame through a staging buffer. A copy of the last picture is kept when its contents changed.
 * Overlays are composed, and when a matching Mode 7 model exists a separate HD overlay goes to the
 * GPU handoff. Dumps and captures run before the staging copy-out and end_draw.
 */
#include "host/video/present.h"

#include "common/hash.h"
#include "console/devices/snes_console.h"
#include "console/video/m7hd.h"
#include "console/video/ppu.h"
#include "host/config/config_ini.h"
#include "host/config/host_env.h"
#include "host/loop/host_profile.h"
#include "host/play/status_overlays.h"
#include "host/reports/frame_dumps.h"
#include "host/startup/title_descriptor.h"
#include "runtime/bus.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

RendererOps g_renderer_ops;
HostVideo g_video;
uint32_t g_host_frame[kHostFramePixels];

namespace {

// Room for 768,000 bytes; frames larger than 192,000 pixels present without blending.
constexpr int kBlendStagingPixels = 192000;
// Sized for the widest and tallest frame that frame_geometry_update allows (2048 × 240).
constexpr int kLastPresentedPixels = 2048 * 240;

uint32_t g_blend_staging[kBlendStagingPixels];
HdMode7Capture* g_hd_capture;
uint32_t* g_last_presented;
std::vector<uint32_t> g_hd_overlay;  // the HD layer's overlay: the host's pictures only
int g_last_w, g_last_h;
bool g_last_plain;  // the last presented picture is the host buffer's rows as they were
// ppu_rows_written() as of the last present; an unchanged count together with a plain copy lets
// the kept picture be reused.
uint64_t g_last_rows_written;
FrameBlender* g_blender;
// Guest frame last blended as new; presenting the same guest frame again blends as a repeat.
uint32_t g_last_blended_frame;

// Read from the environment once, on the first capture; the log file and the screenshot flag
// persist across presents.
struct CaptureSwitches {
  bool read;
  const char* screenshot;
  long screenshot_frame;
  bool screenshot_done;
  const char* dir;
  const char* log_path;
  long from, to;
  FILE* log;
  bool log_failed;
};
CaptureSwitches g_cap;

struct AspectRatio {
  int num, den;
};
// Each entry multiplies the frame width by num/den, indexed by display_aspect; an out-of-range
// index uses entry 0.
constexpr AspectRatio kAspect[3] = {{7, 6}, {1, 1}, {7, 8}};

void captures_read() {
  if (g_cap.read) return;
  g_cap.read = true;
  g_cap.screenshot = host_getenv("SCREENSHOT");
  g_cap.screenshot_frame = host_getenv_long("SCREENSHOT_FRAME", 1, false);
  g_cap.dir = host_getenv("SCREENSHOT_DIR");
  g_cap.log_path = host_getenv("PRESENT_LOG");
  g_cap.from = host_getenv_long("SCREENSHOT_FROM", 0, false);
  g_cap.to = host_getenv_long("SCREENSHOT_TO", 2147483647L, false);
}

// Takes one screenshot at the first present at or after SCREENSHOT_FRAME. Inside [from, to] it
// also appends a CSV row and writes a PPM for each present. The log opens on first need, and a
// failed open is reported once and not retried.
void captures_run(const uint32_t* px, int pitch, int w, int h) {
  captures_read();
  uint32_t frame = g_video.guest_frame;
  if (g_cap.screenshot && !g_cap.screenshot_done && (long)frame >= g_cap.screenshot_frame) {
    g_cap.screenshot_done = true;
    screenshot_write_ppm(g_cap.screenshot, px, pitch, w, h, frame, true);
  }
  if ((g_cap.dir || g_cap.log_path) && (long)frame >= g_cap.from && (long)frame <= g_cap.to) {
    if (!g_cap.log && !g_cap.log_failed) {
      char path[1024];
      if (g_cap.log_path)
        snprintf(path, sizeof(path), "%s", g_cap.log_path);
      else
        snprintf(path, sizeof(path), "%s/presents.csv", g_cap.dir);
      g_cap.log = fopen(path, "w");
      if (!g_cap.log) {
        g_cap.log_failed = true;
        host_log("present log: cannot open %s", path);
      } else {
        fputs("present,frame,alpha,crc32,luma\n", g_cap.log);
      }
    }
    if (g_cap.log) {
      // Standard CRC-32: starts at all ones and is inverted at the end. Luma is the mean over
      // pixels of (R+G+B)/3, and stays 0 for an empty picture.
      uint32_t crc = 0xFFFFFFFFu;
      double luma = 0;
      for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(px) + (size_t)y * pitch);
        crc = crc32_update(crc, row, (size_t)w * 4);
        for (int x = 0; x < w; ++x) {
          uint32_t p = row[x];
          luma += (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
        }
      }
      crc = ~crc;
      if (w > 0 && h > 0) luma /= (double)w * h;
      fprintf(g_cap.log, "%u,%u,%.4f,%08x,%.3f\n", (unsigned)g_video.present_count, frame, g_video.alpha, crc, luma);
      fflush(g_cap.log);
    }
    if (g_cap.dir) {
      char path[1024];
      snprintf(path, sizeof(path), "%s/present_%06u.ppm", g_cap.dir, (unsigned)g_video.present_count);
      screenshot_write_ppm(path, px, pitch, w, h, frame, false);
    }
  }
}

double host_clock_seconds() {
  return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

// Per-byte floor average without carries between bytes: the shared bits plus half the differing
// bits, where the mask drops the bit shifted in from the next byte. For example, 0x10 and 0x21
// give 0x00 + 0x18 = 0x18, which is 24 = floor(49/2).
inline uint32_t avg_pixel(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// History storage only grows. Any change of size drops the history, so the next new frame is
// copied rather than averaged.
bool blend_prepare(FrameBlender* b, const uint32_t* pixels, int pitch, int w, int h) {
  if (!b || !pixels || w <= 0 || h <= 0 || pitch < w * 4) return false;
  if (!b->history || b->width != w || b->height != h) {
    if (w * h > b->capacity || !b->history) {
      auto* grown = static_cast<uint32_t*>(realloc(b->history, sizeof(uint32_t) * (size_t)w * h));
      if (!grown) return false;
      b->history = grown;
      b->capacity = w * h;
    }
    b->width = w;
    b->height = h;
    b->has_history = false;
  }
  return true;
}

}  // namespace

// Scales the aspect-corrected frame to the largest size that fits, centred, and falls back to the
// whole drawable (at least 1×1) for degenerate sizes. For example, 256×224 at 7/6 in 1920×1080
// gives aw ≈ 298.67 and scale 1080/224 ≈ 4.82, so the picture is 1440×1080 at x = 240.
void viewport_fit(int fw, int fh, int dw, int dh, int aspect_index, bool ignore_aspect, Viewport* out) {
  *out = Viewport{0, 0, dw < 1 ? 1 : dw, dh < 1 ? 1 : dh};
  if (ignore_aspect || fw <= 0 || fh <= 0 || dw <= 0 || dh <= 0) return;
  if (aspect_index < 0 || aspect_index > 2) aspect_index = 0;
  double aw = (double)fw * kAspect[aspect_index].num / kAspect[aspect_index].den;
  double s = std::fmin((double)dw / aw, (double)dh / fh);
  int vw = (int)(aw * s + 0.5), vh = (int)(fh * s + 0.5);
  // A gap of at most one frame pixel is not worth a bar: fill it.
  if (dw > vw && dw - vw <= (dw + fw - 1) / fw) vw = dw;
  if (dh > vh && dh - vh <= (dh + fh - 1) / fh) vh = dh;
  *out = Viewport{(dw - vw) / 2, (dh - vh) / 2, vw, vh};
}

void viewport_for_present(int fw, int fh, int dw, int dh, Viewport* out) {
  viewport_fit(fw, fh, dw, dh, g_config.display_aspect, g_config.ignore_aspect != 0, out);
  // The title may move or resize the fitted rectangle after the standard fit.
  if (g_title && g_title->adjust_viewport) g_title->adjust_viewport(fw, fh, dw, dh, &out->x, &out->y, &out->w, &out->h);
}

// Keeps the previous drawable size when neither query gives a positive one. Out-of-range frame
// sizes fall back to 256 or 224, and widescreen titles are limited to 800 columns. ws_extra is
// half the columns beyond 256: for fw=400 it is 72.
void frame_geometry_update() {
  int dw = 0, dh = 0;
  if (g_renderer_ops.drawable_size) g_renderer_ops.drawable_size(&dw, &dh);
  if ((dw <= 0 || dh <= 0) && g_video.window) SDL_GetWindowSizeInPixels(g_video.window, &dw, &dh);
  if (dw > 0 && dh > 0) {
    g_video.drawable_w = dw;
    g_video.drawable_h = dh;
  }
  bool wide = g_title && g_title->widescreen;
  int fw = g_title && g_title->frame_width >= 1 ? g_title->frame_width : 256;
  int fh = g_title && g_title->frame_height >= 1 ? g_title->frame_height : 224;
  if (g_title && g_title->output_size) g_title->output_size(g_video.drawable_w, g_video.drawable_h, &fw, &fh);
  if (fw < 1 || fw > (wide ? 800 : 2048)) fw = 256;
  if (fh < 1 || fh > 240) fh = 224;
  g_video.frame_width = fw;
  g_video.frame_height = fh;
  g_video.ws_extra = wide ? (fw - 256) / 2 : 0;
  g_video.has_extra = g_video.ws_extra > 0;
  SnesConsole* console = bus_console();
  if (console && console->ppu) {
    uint32_t flags = (g_config.new_renderer ? kPpuRenderWholeLine : 0) |
                     (g_config.no_sprite_limits ? kPpuRenderNoSpriteLimit : 0);
    // Widescreen output uses a pitch of fw·4 bytes, and other titles 256·4. With skip_picture set,
    // no output buffer is passed.
    ppu_set_output(console->ppu, g_video.skip_picture ? nullptr : g_host_frame, (uint32_t)((wide ? fw : 256) * 4),
                   flags);
    ppu_set_extra_width(console->ppu, g_video.ws_extra);
  }
  // The high-resolution Mode 7 capture: only where the GPU renderer can use it.
  bool hd = g_config.mode7_enabled && !(g_title && g_title->get_hd_layer) && g_video.output_method == 2 && console &&
            console->ppu;
  // The capture is created once and kept. When it is not wanted it is detached (null processor)
  // rather than destroyed, so it can be reattached later.
  if (hd) {
    if (!g_hd_capture) g_hd_capture = m7hd_create();
    if (g_hd_capture) {
      m7hd_set_supersample(g_hd_capture, (int)g_config.mode7_supersample);
      m7hd_attach(g_hd_capture, console->ppu, fh);
    }
  } else if (g_hd_capture) {
    m7hd_attach(g_hd_capture, nullptr, 0);
  }
}

void hd_capture_reset() {
  if (g_hd_capture) m7hd_reset(g_hd_capture);
}

const HdMode7Model* hd_capture_model() { return m7hd_model(g_hd_capture); }

// Zeroed so history is null and has_history is false until blend_prepare allocates storage.
FrameBlender* frame_blend_create() { return static_cast<FrameBlender*>(calloc(1, sizeof(FrameBlender))); }
void frame_blend_free(FrameBlender* b) {
  if (!b) return;
  free(b->history);
  free(b);
}
void frame_blend_reset(FrameBlender* b) {
  if (b) b->has_history = false;
}

// Replaces each pixel with its average with the stored history and stores the unblended pixel as
// the new history. The first frame after a reset or a size change only fills the history. Returns
// 0 for invalid input.
int frame_blend_new(FrameBlender* b, uint32_t* pixels, int pitch, int w, int h) {
  if (!blend_prepare(b, pixels, pitch, w, h)) return 0;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch);
    uint32_t* hist = b->history + (size_t)y * w;
    if (b->has_history) {
      for (int x = 0; x < w; ++x) {
        uint32_t n = row[x];
        row[x] = avg_pixel(n, hist[x]);
        hist[x] = n;
      }
    } else {
      memcpy(hist, row, (size_t)w * 4);
    }
  }
  b->has_history = true;
  return 1;
}

// Averages against the stored history without replacing it; with no history the pixels are left as
// they are.
int frame_blend_repeat(FrameBlender* b, uint32_t* pixels, int pitch, int w, int h) {
  if (!blend_prepare(b, pixels, pitch, w, h)) return 0;
  if (!b->has_history) return 1;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch);
    const uint32_t* hist = b->history + (size_t)y * w;
    for (int x = 0; x < w; ++x) row[x] = avg_pixel(row[x], hist[x]);
  }
  return 1;
}

// Allocation failure switches blending off in the config so presents stop trying to stage; success
// clears any history.
void frame_blend_apply() {
  if (!g_blender) g_blender = frame_blend_create();
  if (!g_blender) {
    if (g_config.frame_blend) fprintf(stderr, "[video] frame blending unavailable (out of memory)\n");
    g_config.frame_blend = 0;
    return;
  }
  frame_blend_reset(g_blender);
  g_last_blended_frame = 0;
  if (g_config.frame_blend) host_log("frame blending on ([Graphics] FrameBlend)");
}

void frame_blend_history_reset() {
  frame_blend_reset(g_blender);
  g_last_blended_frame = 0;
}

// Also drops the kept picture, so present_last_picture returns null until the next keep.
void frame_blend_release() {
  frame_blend_free(g_blender);
  g_blender = nullptr;
  free(g_last_presented);
  g_last_presented = nullptr;
  g_last_plain = false;
}

// Writes binary PPM (P6) in RGB order. Rows wider than 2048 pixels don't fit the row buffer, so
// only the header is written and false is returned. A failed fclose also gives false.
bool screenshot_write_ppm(const char* path, const uint32_t* pixels, int pitch, int w, int h, uint32_t frame, bool log) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    host_log("screenshot: cannot open %s", path);
    return false;
  }
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  uint8_t row[2048 * 3];
  bool ok = w <= 2048;
  for (int y = 0; ok && y < h; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + (size_t)y * pitch);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = (uint8_t)(src[x] >> 16);
      row[3 * x + 1] = (uint8_t)(src[x] >> 8);
      row[3 * x + 2] = (uint8_t)src[x];
    }
    ok = fwrite(row, 3, (size_t)w, f) == (size_t)w;
  }
  ok = (fclose(f) == 0) && ok;
  if (ok && log) host_log("screenshot: wrote %s (%dx%d) at frame %u", path, w, h, frame);
  return ok;
}

// Returns null until a picture has been kept; w and h describe the last one kept.
const uint32_t* present_last_picture(int* w, int* h) {
  *w = g_last_w;
  *h = g_last_h;
  return g_last_presented;
}

// An overlay-only picture goes through the same captures and counts as a present.
void present_overlay_picture(const uint32_t* pixels, int pitch, int w, int h) {
  captures_run(pixels, pitch, w, h);
  g_video.present_count++;
}

void present_close_captures() {
  if (g_cap.log) fclose(g_cap.log);
  g_cap.log = nullptr;
}

void present_pause_dimmed(bool paused) {
  if (paused && g_video.output_method != 2 && g_renderer_ops.present_dimmed) g_renderer_ops.present_dimmed(159);
}

void host_present() {
  bool prof = profile_active();
  double t0 = prof ? host_clock_seconds() : 0;
  frame_geometry_update();
  int w = g_video.frame_width, h = g_video.frame_height;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  g_renderer_ops.begin_draw(w, h, &pixels, &pitch);
  // begin_draw is still paired with end_draw when no buffer is available.
  if (!pixels) {
    g_renderer_ops.end_draw();
    return;
  }
  double t1 = prof ? host_clock_seconds() : 0;
  // Staging happens only when blending is on and the whole frame fits g_blend_staging; otherwise
  // the frame is drawn straight into the renderer's buffer.
  bool staging = g_config.frame_blend && g_blender && (size_t)w * h * 4 <= sizeof(g_blend_staging);
  uint32_t* target = staging ? g_blend_staging : pixels;
  int tpitch = staging ? w * 4 : pitch;
  bool title_drew = false;
  if (g_title && g_title->render_frame)
    title_drew = g_title->render_frame(target, tpitch, g_host_frame, w, h, g_video.alpha) != 0;
  if (!title_drew) frame_bmp_copy(target, tpitch, g_host_frame, w, h);
  if (staging) {
    // A repeated guest frame blends against the stored history without advancing it.
    if (g_video.guest_frame == g_last_blended_frame) {
      frame_blend_repeat(g_blender, target, tpitch, w, h);
    } else {
      frame_blend_new(g_blender, target, tpitch, w, h);
      g_last_blended_frame = g_video.guest_frame;
    }
  }
  // Only frames that fit the kept-picture buffer are kept; larger ones clear g_last_plain, so the
  // next fitting frame is always copied.
  if (w >= 1 && h >= 1 && w * h <= kLastPresentedPixels) {
    if (!g_last_presented) g_last_presented = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * kLastPresentedPixels));
    // A picture copied straight from a host buffer in which the picture processor has written no
    // row since the last one was kept is that one.
    const bool plain = !title_drew && !staging;
    const uint64_t rows_written = ppu_rows_written();
    // Skipping the copy is safe only when both this picture and the kept one are straight copies
    // of a host buffer that no processor row has touched since, at the same size.
    const bool same = g_last_plain && plain && g_last_rows_written == rows_written && g_last_w == w && g_last_h == h;
    if (g_last_presented && !same) {
      for (int y = 0; y < h; ++y)
        memcpy(g_last_presented + (size_t)y * w, reinterpret_cast<uint8_t*>(target) + (size_t)y * tpitch, (size_t)w * 4);
      g_last_w = w;
      g_last_h = h;
    }
    g_last_plain = g_last_presented && plain;
    g_last_rows_written = rows_written;
  } else {
    g_last_plain = false;
  }
  // The high-resolution Mode 7 layer: the title's own, else the picture processor's last model,
  // when it matches the frame. The model captures no overlay rows of its own, so its overlay
  // buffer holds only the host's pictures composed below.
  const HdMode7Model* hd_model = nullptr;
  // The GPU layer is skipped while blending, since the blended picture would no longer match the
  // model.
  if (g_config.mode7_enabled && !g_config.frame_blend && g_video.output_method == 2) {
    const HdMode7Model* model = nullptr;
    if (g_title && g_title->get_hd_layer)
      model = g_title->get_hd_layer();
    else if (!title_drew)
      model = m7hd_model(g_hd_capture);
    HdMode7Export e;
    // The model must match the frame's dimensions exactly; the overlay buffer grows as needed and
    // is cleared for every present.
    if (model && m7hd_export(model, &e) && (int)e.row_width == w && (int)e.line_count == h) {
      if (g_hd_overlay.size() < (size_t)w * h) g_hd_overlay.resize((size_t)w * h);
      std::fill(g_hd_overlay.begin(), g_hd_overlay.begin() + (size_t)w * h, 0u);
      hd_model = model;
    }
  }
  // The status line and the volume meter, at half their size.
  overlay_compose(target, tpitch, w, h, 2, hd_model ? g_hd_overlay.data() : nullptr, w * 4);
  if (hd_model) gl_hd_handoff(hd_model, g_hd_overlay.data(), w * 4);
  // The frame dumps name the frame just run.
  {
    // guest_frame has already advanced past the frame just shown; 0 is clamped so it doesn't wrap.
    uint32_t previous = g_video.guest_frame > 0 ? g_video.guest_frame - 1 : 0;
    framedump_pixels(previous, target, tpitch, w, h);
    SnesConsole* con = bus_console();
    framedump_video(previous, con ? con->ppu : nullptr);
  }
  captures_run(target, tpitch, w, h);
  g_video.present_count++;
  // The blended staging picture is copied into the renderer's buffer only after the dumps and
  // captures have read it.
  if (staging) {
    for (int y = 0; y < h; ++y)
      memcpy(reinterpret_cast<uint8_t*>(pixels) + (size_t)y * pitch, g_blend_staging + (size_t)y * w, (size_t)w * 4);
  }
  double t2 = prof ? host_clock_seconds() : 0;
  g_renderer_ops.end_draw();
  if (prof) {
    // Acquire covers geometry and begin_draw, compose everything up to end_draw, and present
    // end_draw itself.
    profile_add(kStageAcquire, t1 - t0, g_video.guest_frame);
    profile_add(kStageCompose, t2 - t1, g_video.guest_frame);
    profile_add(kStagePresent, host_clock_seconds() - t2, g_video.guest_frame);
  }
}

// Used when the title gives no positive frame rate of its own.
double title_sim_rate() {
  return g_title && g_title->frame_rate > 0 ? g_title->frame_rate : 60.098811862;
}
