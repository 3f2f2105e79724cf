// The launcher window. The fit before creation keeps a first window on a small desktop; the
// placement after creation uses the real borders and scale, so the remembered logical size comes
// back at the same physical size on a high-density display.
#include "launcher/ui/platform_window.h"

#include "launcher/core/entry.h"
#include "platform/sdl_adapter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

// Reads "WxH", e.g. "1280x720" gives 1280 and 720; a missing string, other text or a zero or
// negative side returns false and leaves both outputs untouched.
bool zivo_parse_usable_bounds(const char* text, int* width, int* height) {
  int w = 0, h = 0;
  if (!text || sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

// Returns 0, meaning no override, unless the text parses to a scale above 1 and at most 4: "1.5"
// gives 1.5, while "1", "5", "abc" and an empty string give 0.
float zivo_parse_force_scale(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  float v = strtof(text, &end);
  if (end == text || !(v > 1.0f) || v > 4.0f) return 0;
  return v;
}

// Shrinks W and H by one common factor to fit the usable area less 64 on each axis, then raises
// them to 820 by 600 where that room allows. Example: usable 1064x664 gives room 1000x600; a
// request of 2000x1000 gives f = min(0.5, 0.6) = 0.5, so 1000x500, and the height is raised to
// 600.
void zivo_fit_to_usable(int usable_w, int usable_h, int* w, int* h) {
  if (usable_w <= 64 || usable_h <= 64 || *w <= 0 || *h <= 0) return;
  int aw = usable_w - 64, ah = usable_h - 64;
  if (*w <= aw && *h <= ah) return;
  float f = std::fmin((float)aw / (float)*w, (float)ah / (float)*h);
  // Also rejects a factor that is not a number, which the comparison treats as false.
  if (!(f > 0.0f && f < 1.0f)) return;
  int nw = (int)std::floor(f * (float)*w);
  int nh = (int)std::floor(f * (float)*h);
  // These floors can change the aspect ratio; the clamps after them keep both sides inside the
  // room.
  if (nw < 820 && aw >= 820) nw = 820;
  if (nh < 600 && ah >= 600) nh = 600;
  if (nw > aw) nw = aw;
  if (nh > ah) nh = ah;
  if (nw > 0) *w = nw;
  if (nh > 0) *h = nh;
}

// Works in physical pixels: logical W and H times S, a margin of twice floor(16 S) (48 at S =
// 1.5), and the real borders. Example: bounds 1920x1080 at 0,0, top border 30, 1280x800 at S =
// 1.5: target 1920x1200, room 1872x1002, so it is clamped to 1872x1002 and maximised, at x = 24
// and y = 54.
ZivoPlacement zivo_place_window(int bx, int by, int bw, int bh, int top, int left, int bottom, int right, int w,
                                int h, float s) {
  ZivoPlacement p{};
  int margin = 2 * (int)std::floor(16.0f * s);
  int room_w = bw - margin - left - right;
  int room_h = bh - margin - top - bottom;
  int tw = (int)((float)w * s), th = (int)((float)h * s);
  p.w = tw;
  p.h = th;
  // With no room at all (room_w or room_h not positive), the target size is kept and no maximise
  // is asked for.
  if (room_w > 0 && room_h > 0 && !(tw <= room_w && th <= room_h)) {
    if (p.w > room_w) p.w = room_w;
    if (p.h > room_h) p.h = room_h;
    p.maximise = true;
  }
  // The leftover space is split evenly, and the top and left borders push the client area inward.
  int free_w = bw - p.w - left - right, free_h = bh - p.h - top - bottom;
  p.x = bx + (free_w > 0 ? free_w / 2 : 0) + left;
  p.y = by + (free_h > 0 ? free_h / 2 : 0) + top;
  return p;
}

namespace {

// Lets the environment stand in for the desktop's usable size; it gives only a size, so B's x and
// y stay 0.
bool forced_bounds(int* w, int* h) { return zivo_parse_usable_bounds(getenv("ORP_FORCE_USABLE_BOUNDS"), w, h); }

// With no usable bounds known, only a scale other than 1 changes anything: the window is resized
// by the scale and centred. The refresh afterwards reloads the sizes and scale from the window as
// it ended up.
void place(ZivoPlatform* p, int w, int h) {
  SDL_Rect b{};
  bool have = forced_bounds(&b.w, &b.h);
  if (!have) have = platform_sdl_window_usable_bounds(p->window, &b) && b.w > 0 && b.h > 0;
  float s = p->ui_scale;
  if (!have) {
    if (s != 1.0f) {
      SDL_SetWindowSize(p->window, (int)(w * s), (int)(h * s));
      SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      zivo_platform_refresh(p);
    }
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  // Border sizes are only known once the window exists, which is why placement runs after
  // creation.
  SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
  ZivoPlacement at = zivo_place_window(b.x, b.y, b.w, b.h, top, left, bottom, right, w, h, s);
  SDL_SetWindowSize(p->window, at.w, at.h);
  SDL_SetWindowPosition(p->window, at.x, at.y);
  if (at.maximise) SDL_MaximizeWindow(p->window);
  zivo_platform_refresh(p);
}

}  // namespace

bool zivo_platform_open(ZivoPlatform* p, const char* title, int logical_width, int logical_height) {
  // Zeroing first leaves the window and context null, so close and the failure paths below can
  // test them.
  memset(p, 0, sizeof *p);
  zivo_boot_checkpoint("zivo:platform_open:begin");
  SDL_SetMainReady();
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
  if (!platform_sdl_init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) {
    fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  // The GL attributes must be set before the window is created, because they apply to the window
  // and context made after them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (getenv("ORP_SCRIPT") && getenv("ORP_TEST_HIDDEN")) flags |= SDL_WINDOW_HIDDEN;
  int w = logical_width, h = logical_height;
  int uw = 0, uh = 0;
  SDL_Rect b{};
  // The comma expression copies the display's usable size into uw and uh only when
  // SDL_GetDisplayUsableBounds returns 0; otherwise the requested size is used unfitted.
  if (forced_bounds(&uw, &uh) || (SDL_GetDisplayUsableBounds(0, &b) == 0 && (uw = b.w, uh = b.h, true)))
    zivo_fit_to_usable(uw, uh, &w, &h);
  const char* name = title && *title ? title : "Launcher";
  p->window = platform_sdl_create_window(name, w, h, flags);
  if (!p->window) {
    fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    // SDL is shut down here only when the launcher owns video.
    if (zivo_video_owned()) platform_sdl_quit();
    return false;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    if (zivo_video_owned()) platform_sdl_quit();
    return false;
  }
  // The least size at which every screen keeps its header, body and footer usable; a smaller
  // desktop gets its usable size instead.
  int min_w = kZivoMinWindowWidth, min_h = kZivoMinWindowHeight;
  // Uses the same 64-pixel allowance as the fit, so the minimum never exceeds the room a small
  // desktop has.
  if (uw > 64 && uw - 64 < min_w) min_w = uw - 64;
  if (uh > 64 && uh - 64 < min_h) min_h = uh - 64;
  SDL_SetWindowMinimumSize(p->window, min_w, min_h);
  SDL_GL_MakeCurrent(p->window, (SDL_GLContext)p->gl_context);
  platform_sdl_gl_set_swap_interval(1);
  // The refresh must come before placement, which reads ui_scale.
  zivo_platform_refresh(p);
  // Passes the logical size as requested rather than the fitted size, so placement can redo the
  // fit with real borders and scale.
  place(p, logical_width, logical_height);
  zivo_boot_checkpoint("zivo:platform_open:window+gl_ready");
  return true;
}

void zivo_platform_refresh(ZivoPlatform* p) {
  if (!p->window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &p->pixel_width, &p->pixel_height);
  // SDL2 reports no display scale of its own: a drawable larger than the window is the scale.
  float scale = (w > 0 && p->pixel_width > w) ? (float)p->pixel_width / (float)w : 1.0f;
  if (scale <= 0) scale = 1.0f;
  float forced = zivo_parse_force_scale(getenv("ORP_FORCE_SCALE"));
  if (forced > 0) scale = forced;
  p->ui_scale = scale;
  p->logical_width = w;
  p->logical_height = h;
  p->event_scale = 1.0f;
  // Only a forced scale can reach this branch: the drawable matches the window, so the logical
  // size is divided. At 1280x800 with a scale of 2 it becomes 640x400, and event_scale 2 maps
  // window coordinates onto it.
  if (scale > 1.0f && w > 0 && p->pixel_width == w) {
    p->logical_width = (int)((float)p->pixel_width / scale);
    p->logical_height = (int)((float)p->pixel_height / scale);
    if (p->logical_width > 0) p->event_scale = (float)w / (float)p->logical_width;
  }
}

void zivo_platform_swap(ZivoPlatform* p) {
  if (p->window) SDL_GL_SwapWindow(p->window);
}

void zivo_platform_close(ZivoPlatform* p) {
  if (p->gl_context) SDL_GL_DeleteContext((SDL_GLContext)p->gl_context);
  p->gl_context = nullptr;
  if (p->window) SDL_DestroyWindow(p->window);
  p->window = nullptr;
  if (zivo_video_owned()) platform_sdl_quit();
}

bool zivo_image_size(const char* path, int* width, int* height) {
  int n = 0;
  *width = *height = 0;
  // stbi_info reads only the header, so this never decodes pixels.
  return path && *path && stbi_info(path, width, height, &n) && *width > 0 && *height > 0;
}

unsigned char* zivo_image_load_rgba(const char* path, int* width, int* height) {
  if (!path || !*path) return nullptr;
  int w = 0, h = 0, n = 0;
  // The header first: a picture over 16,777,216 pixels is refused before its pixels are decoded.
  if (!zivo_image_size(path, &w, &h) || (int64_t)w * h > kZivoMaxImagePixels) return nullptr;
  // Four channels are forced, so the buffer is always RGBA; n receives the file's own channel
  // count.
  unsigned char* px = stbi_load(path, &w, &h, &n, 4);
  if (!px) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(px);
    return nullptr;
  }
  *width = w;
  *height = h;
  return px;
}

void zivo_set_window_icon(ZivoPlatform* p, const char* image_path) {
  if (!p->window || !image_path || !*image_path) return;
  int w = 0, h = 0;
  unsigned char* px = zivo_image_load_rgba(image_path, &w, &h);
  if (!px) return;
  // The surface points into px without copying it, so it is freed before px is released.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, 4 * w, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(p->window, s);
    SDL_FreeSurface(s);
  }
  stbi_image_free(px);
}
