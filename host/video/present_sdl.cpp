// The SDL 2D renderer back end: one streaming texture at the frame size, drawn letterboxed.
#include "host/config/config_ini.h"
#include "host/startup/fatal.h"
#include "host/loop/frame_pacer.h"
#include "host/config/host_env.h"
#include "host/video/present.h"
#include "platform/sdl_adapter.h"

#include <cstdio>

namespace {

// Module state shared by every function below: the renderer, its one streaming texture and that
// texture's size. sdl_begin_draw remakes the texture whenever the frame size changes.
SDL_Window* g_window;
SDL_Renderer* g_renderer;
SDL_Texture* g_texture;
int g_tex_w, g_tex_h;
// Set through sdl_renderer_set_software. It must be set before sdl_init to pick the software
// renderer, and while it is set the vsync setting is never changed.
bool g_software;
// Computed in sdl_begin_draw and reused by sdl_end_draw and sdl_present_dimmed. A dimmed present
// therefore uses the rectangle of the last drawn frame.
Viewport g_viewport;

void apply_scale_mode() {
  // Does nothing before the texture exists. create_texture calls this again, so a new texture
  // always picks up the current filtering setting.
  if (g_texture) SDL_SetTextureScaleMode(g_texture, g_config.linear_filtering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void apply_vsync_mode() {
  if (g_software || !g_renderer) return;
  // If the requested mode is refused and it was -1, this falls back to plain vsync (1). Any other
  // refused mode is left as SDL has it.
  if (!SDL_SetRenderVSync(g_renderer, g_video.vsync_mode) && g_video.vsync_mode == -1) SDL_SetRenderVSync(g_renderer, 1);
}

bool create_texture(int w, int h) {
  // ARGB8888 matches the uint32_t pixels handed out by sdl_begin_draw, one word per pixel.
  g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!g_texture) return false;
  g_tex_w = w;
  g_tex_h = h;
  // With no blending the frame is copied opaque, so the alpha byte written by the caller has no
  // effect.
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  apply_scale_mode();
  return true;
}

bool sdl_init(SDL_Window* window) {
  // Only a warning: this back end never applies the configured shader.
  if (g_config.shader[0]) fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
  g_window = window;
  // Passing nullptr leaves the choice of driver to the platform layer.
  g_renderer = platform_sdl_create_renderer(window, g_software ? "software" : nullptr);
  if (!g_renderer) {
    fprintf(stderr, "Failed to create renderer: %s\n", SDL_GetError());
    return false;
  }
  apply_vsync_mode();
  // Diagnostics appear only when one of these environment variables is set. A vsync of -2 means it
  // could not be read, and 60 Hz is printed when the display rate is unknown.
  if (host_getenv("HOST_PROFILE") || host_getenv("FRAME_TIMING")) {
    int vs = -2;
    if (!SDL_GetRenderVSync(g_renderer, &vs)) vs = -2;
    double hz = platform_sdl_window_refresh_rate(window);
    const char* name = SDL_GetRendererName(g_renderer);
    printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", name ? name : "(unknown)", vs,
           hz > 0 ? hz : 60.0, title_sim_rate());
  }
  // Falls back to 256x224 when no frame size is configured.
  int w = g_video.frame_width > 0 ? g_video.frame_width : 256, h = g_video.frame_height > 0 ? g_video.frame_height : 224;
  if (!create_texture(w, h)) {
    fprintf(stderr, "Failed to create texture: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// The window is not destroyed here, because it came from the caller.
void sdl_destroy() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  g_texture = nullptr;
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_renderer = nullptr;
}

void sdl_drawable_size(int* w, int* h) {
  *w = *h = 0;
  // Reports 0x0 when there is no renderer or the query fails.
  if (g_renderer && !SDL_GetRenderOutputSize(g_renderer, w, h)) *w = *h = 0;
}

// Hands out the locked texture for the caller to fill, row by row at *pitch bytes. sdl_end_draw
// must follow to unlock and show it. On any failure pixels stays null and pitch stays 0.
void sdl_begin_draw(int w, int h, uint32_t** pixels, int* pitch) {
  *pixels = nullptr;
  *pitch = 0;
  if (!g_renderer) return;
  // A frame size change, such as 256x224 to 512x448, replaces the texture at the new size. Failing
  // to allocate it is fatal and not reported back to the caller.
  if (!g_texture || g_tex_w != w || g_tex_h != h) {
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
    if (!create_texture(w, h)) host_fatal("SDL texture allocation failed");
  }
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  int dw = 0, dh = 0;
  // A failed query passes an output size of 0x0 to viewport_for_present.
  if (!SDL_GetRenderOutputSize(g_renderer, &dw, &dh)) dw = dh = 0;
  viewport_for_present(w, h, dw, dh, &g_viewport);
  SDL_Rect rect{0, 0, w, h};
  void* p = nullptr;
  if (SDL_LockTexture(g_texture, &rect, &p, pitch) != 0) {
    fprintf(stderr, "Failed to lock texture: %s\n", SDL_GetError());
    *pitch = 0;
    return;
  }
  *pixels = static_cast<uint32_t*>(p);
}

void sdl_end_draw() {
  // Unlocks the frame written since sdl_begin_draw, then clears the target. The clear is what
  // fills the letterbox bars outside g_viewport before the texture is drawn into it.
  if (!g_renderer || !g_texture) return;
  SDL_UnlockTexture(g_texture);
  SDL_RenderClear(g_renderer);
  SDL_FRect src{0, 0, (float)g_tex_w, (float)g_tex_h};
  SDL_FRect dst{(float)g_viewport.x, (float)g_viewport.y, (float)g_viewport.w, (float)g_viewport.h};
  SDL_RenderTexture(g_renderer, g_texture, &src, &dst);
  SDL_RenderPresent(g_renderer);
}

// Redraws the last frame without touching its pixels, then covers the whole output with black at
// the given alpha. An alpha of 0 leaves the frame unchanged and 255 gives solid black.
void sdl_present_dimmed(uint8_t alpha) {
  if (!g_renderer || !g_texture) return;
  SDL_RenderClear(g_renderer);
  SDL_FRect src{0, 0, (float)g_tex_w, (float)g_tex_h};
  SDL_FRect dst{(float)g_viewport.x, (float)g_viewport.y, (float)g_viewport.w, (float)g_viewport.h};
  SDL_RenderTexture(g_renderer, g_texture, &src, &dst);
  SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, alpha);
  SDL_RenderFillRect(g_renderer, nullptr);
  // Restoring opaque black matters because SDL_RenderClear uses the draw color, so later clears
  // keep the bars black.
  SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderPresent(g_renderer);
}

// Reapplies both the vsync and the filtering setting, for use after the configuration changes.
void sdl_apply_vsync() {
  if (!g_renderer) return;
  apply_vsync_mode();
  apply_scale_mode();
}

}  // namespace

void sdl_renderer_set_software(bool software) { g_software = software; }

// Fills the renderer function table with this back end's entry points.
void sdl_renderer_ops(RendererOps* out) {
  *out = RendererOps{sdl_init,     sdl_destroy,     sdl_drawable_size, sdl_begin_draw,
                     sdl_end_draw, sdl_apply_vsync, sdl_present_dimmed};
}
