/*
 * Host-side services around the window and the frame loop. Window sizing is a chain:
 * window_base_size gives the scale-1 size, window_fit_scale bounds the scale by the usable display
 * area, and window_place centres the resized window on the pointer; window_scale_step drives all
 * three and keeps the scale in g_window_scale. settings_live_apply compares the global config with
 * a snapshot from settings_snapshot_take and re-applies only what changed. The rest runs the
 * per-frame hooks, the reset and restore notices, digest parsing and the fatal message box.
 */
#include "host/loop/window_services.h"

#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/bus.h"

#include "host/config/config_ini.h"
#include "host/startup/desktop_main.h"
#include "host/input/gamepads.h"
#include "host/config/host_env.h"
#include "host/input/keybinds.h"
#include "host/play/rewind.h"
#include "host/play/runahead.h"
#include "host/video/present.h"
#include "host/startup/rom_check.h"
#include "host/startup/runtime_link.h"
#include "host/startup/title_descriptor.h"
#include "platform/process.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstring>

int g_window_scale = 2;
bool g_pacer_resync_request;

// Without title hooks a 256-pixel frame gives (1280 + 2) / 4 = 320 by 240.
void window_base_size(int frame_width, int* w, int* h) {
  *w = g_title && g_title->window_base_width ? g_title->window_base_width(frame_width) : (frame_width * 5 + 2) / 4;
  *h = g_title && g_title->window_base_height ? g_title->window_base_height() : 240;
}

// A quarter of the base is added before dividing, so a scale counts as fitting when at most about
// a quarter of one base step is missing: base 240 with 1008 pixels of height left gives (60 +
// 1008) / 240 = 4. A non-positive base gives 10.
int window_fit_scale(int base_w, int base_h, int usable_w, int usable_h, int top, int left, int bottom, int right) {
  if (base_w <= 0 || base_h <= 0) return 10;
  int fw = (base_w / 4 + usable_w - left - right) / base_w;
  int fh = (base_h / 4 + usable_h - top - bottom) / base_h;
  return fw < fh ? fw : fh;
}

void window_place(const SDL_Rect* u, int w, int h, int px, int py, int top, int left, int bottom, int right, int* x,
                  int* y) {
  // Clamped to the maximum first and the minimum last, so a window larger than the area keeps its
  // top-left corner inside.
  int cx = px - w / 2, cy = py - h / 2;
  int max_x = u->x + u->w - w - left - right, min_x = u->x + left;
  int max_y = u->y + u->h - h - bottom - top, min_y = u->y + top;
  if (cx > max_x) cx = max_x;
  if (cx < min_x) cx = min_x;
  if (cy > max_y) cy = max_y;
  if (cy < min_y) cy = min_y;
  *x = cx;
  *y = cy;
}

// The 20-pixel bands on the top and bottom edges own the corners: with width 640, (10, 5) is the
// top-left resize and (630, 5) the top-right.
SDL_HitTestResult window_hit_zone(int x, int y, int w, int h, bool fullscreen, bool ctrl_held) {
  if (fullscreen) return SDL_HITTEST_NORMAL;
  if (ctrl_held) return SDL_HITTEST_DRAGGABLE;
  constexpr int b = 20;
  if (y < b) return x < b ? SDL_HITTEST_RESIZE_TOPLEFT : (x < w - b ? SDL_HITTEST_RESIZE_TOP : SDL_HITTEST_RESIZE_TOPRIGHT);
  if (y >= h - b)
    return x < b ? SDL_HITTEST_RESIZE_BOTTOMLEFT
                 : (x < w - b ? SDL_HITTEST_RESIZE_BOTTOM : SDL_HITTEST_RESIZE_BOTTOMRIGHT);
  if (x < b) return SDL_HITTEST_RESIZE_LEFT;
  if (x >= w - b) return SDL_HITTEST_RESIZE_RIGHT;
  return SDL_HITTEST_NORMAL;
}

// Hit-test callback: gathers the window's size, its full-screen flag and the Ctrl state for
// window_hit_zone.
SDL_HitTestResult window_hit_test(SDL_Window* window, const SDL_Point* point, void*) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  bool ctrl = (SDL_GetModState() & SDL_KMOD_CTRL) != 0;
  return window_hit_zone(point->x, point->y, w, h, fullscreen, ctrl);
}

// Changes the scale by STEP and keeps it between 1 and the largest that fits; step 0 reapplies the
// current scale. A full-screen, maximized or minimized window is left alone.
void window_scale_step(int step) {
  SDL_Window* win = g_video.window;
  if (!win) return;
  Uint32 flags = SDL_GetWindowFlags(win);
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
  int bw = 0, bh = 0;
  window_base_size(g_video.frame_width > 0 ? g_video.frame_width : 256, &bw, &bh);
  SDL_Rect usable;
  bool known = platform_sdl_window_usable_bounds(win, &usable);
  // Fallback border sizes for when the platform cannot report them.
  int top = 31, left = 1, bottom = 1, right = 1;
  if (SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) != 0) {
    top = 31;
    left = bottom = right = 1;
  }
  // With an unknown usable area up to 10 is allowed, and the window is centred instead of
  // following the pointer.
  int fit = known ? window_fit_scale(bw, bh, usable.w, usable.h, top, left, bottom, right) : 10;
  int scale = g_window_scale + step;
  if (scale > fit) scale = fit;
  // Checked after the fit cap, so a display too small for scale 1 still gets 1.
  if (scale < 1) scale = 1;
  g_window_scale = scale;
  int w = bw * scale, h = bh * scale;
  SDL_SetWindowSize(win, w, h);
  if (!known) {
    SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return;
  }
  int mx = 0, my = 0, x = 0, y = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  // The resized window is centred on the mouse pointer, then clamped to the usable area.
  window_place(&usable, w, h, mx, my, top, left, bottom, right, &x, &y);
  SDL_SetWindowPosition(win, x, y);
}

void window_toggle_border() {
  SDL_Window* win = g_video.window;
  if (!win || (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) return;
  bool borderless = (SDL_GetWindowFlags(win) & SDL_WINDOW_BORDERLESS) != 0;
  // Flips the border: a borderless window gets its border back, and a bordered one loses it.
  SDL_SetWindowBordered(win, borderless ? SDL_TRUE : SDL_FALSE);
}

void settings_snapshot_take(SettingsSnapshot* out) {
  const HostConfig& c = g_config;
  *out = SettingsSnapshot{};
  out->fullscreen = c.fullscreen;
  out->window_scale = c.window_scale;
  out->display_aspect = c.display_aspect;
  out->frame_blend = c.frame_blend;
  out->run_ahead = c.run_ahead;
  out->rewind_enabled = c.rewind_enabled;
  out->rewind_depth = c.rewind_depth;
  out->rewind_interval = c.rewind_interval;
  memcpy(out->enable_gamepad, c.enable_gamepad, sizeof(out->enable_gamepad));
  memcpy(out->source, c.source, sizeof(out->source));
}

void settings_live_apply(const SettingsSnapshot* before) {
  const HostConfig& c = g_config;
  SDL_Window* win = g_video.window;
  if (win && c.fullscreen != before->fullscreen) {
    platform_sdl_set_fullscreen(win, c.fullscreen != 0);
    SDL_ShowCursor(c.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  }
  // An explicit window width and height in the config take precedence, so scale changes do not
  // resize then.
  bool size_given = c.window_width > 0 && c.window_height > 0;
  if (win && !size_given && !(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) &&
      (c.window_scale != before->window_scale || c.display_aspect != before->display_aspect ||
       c.fullscreen != before->fullscreen)) {
    // The scale is capped at 10; window_scale_step(0) then fits and places the window.
    if (c.window_scale > 0) g_window_scale = c.window_scale > 10 ? 10 : c.window_scale;
    window_scale_step(0);
  }
  // Vsync is chosen again and applied on every call, changed or not.
  g_video.vsync_mode = vsync_mode_choice();
  gl_set_vsync_mode(g_video.vsync_mode);
  if (g_renderer_ops.apply_vsync) g_renderer_ops.apply_vsync();
  if (c.frame_blend != before->frame_blend) frame_blend_apply();
  // Run-ahead is capped at 4 frames.
  if (c.run_ahead != before->run_ahead) runahead_set_frames(c.run_ahead < 4 ? c.run_ahead : 4);
  if (g_title && g_title->title_rewind_settings &&
      (c.rewind_enabled != before->rewind_enabled || c.rewind_depth != before->rewind_depth ||
       c.rewind_interval != before->rewind_interval)) {
    // Rewind is reconfigured, then its buffer is reset and initialised again, only for titles that
    // offer rewind settings.
    rewind_configure(c.rewind_enabled != 0, c.rewind_depth, c.rewind_interval);
    rewind_reset();
    rewind_init();
  }
  // Key bindings are reloaded on every call.
  keybinds_init(g_run.program_path);
  // A change in either a gamepad's enable flag or its source re-attaches the pads.
  bool pads_changed = memcmp(c.enable_gamepad, before->enable_gamepad, sizeof(before->enable_gamepad)) != 0 ||
                      memcmp(c.source, before->source, sizeof(before->source)) != 0;
  if (pads_changed) gamepads_reattach();
}

// Order: geometry update, the title's frame-end hook, the frame render, then the host hooks with
// the host frame counter.
void frame_end_hooks(uint32_t frame) {
  frame_geometry_update();
  if (g_title && g_title->on_frame_end) g_title->on_frame_end(frame);
  host_runtime_render_frame();
  if (g_title && (g_title->on_frame_end_host || g_title->on_frame_end_host2)) {
    if (g_title->on_frame_end_host) g_title->on_frame_end_host(g_host_frame, frame);
    if (g_title->on_frame_end_host2) g_title->on_frame_end_host2(g_host_frame, frame);
    // The title may have drawn into the picture itself.
    SnesConsole* console = bus_console();
    ppu_output_changed(console ? console->ppu : nullptr);
  }
}

// After any restore, the title's reset hook runs, frame blending forgets earlier frames and the
// loop is asked to re-base its pacer.
void host_after_state_restore() {
  if (g_title && g_title->on_reset) g_title->on_reset();
  frame_blend_history_reset();
  g_pacer_resync_request = true;
}

void console_reset_hotkey() {
  host_log("console reset");
  host_runtime_console_reset(1);
  host_after_state_restore();
}

double display_refresh_rate() {
  double hz = platform_sdl_window_refresh_rate(g_video.window);
  // 60 Hz when the platform reports no rate.
  return hz > 0 ? hz : 60.0;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes nothing unless both strings parse fully. The SHA-256 digit pairs give bytes high nibble
// first; the CRC reads as one big-endian hex number, so "1A2B3C4D" gives 0x1A2B3C4D.
int expected_digests_parse(const char* sha_text, const char* crc_text, uint8_t sha256[32], uint32_t* crc32) {
  if (!sha_text || !crc_text || strlen(sha_text) != 64 || strlen(crc_text) != 8) return 0;
  uint8_t sha[32];
  for (int i = 0; i < 32; ++i) {
    int hi = hex_value(sha_text[2 * i]), lo = hex_value(sha_text[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    sha[i] = (uint8_t)(hi << 4 | lo);
  }
  uint32_t crc = 0;
  for (int i = 0; i < 8; ++i) {
    int v = hex_value(crc_text[i]);
    if (v < 0) return 0;
    crc = crc << 4 | (uint32_t)v;
  }
  memcpy(sha256, sha, 32);
  *crc32 = crc;
  return 1;
}

// Ignores the user value and returns what rom_header_sentence writes into TEXT.
int launcher_rom_check_hook(uint64_t, const uint8_t* bytes, size_t size, char* text, size_t capacity) {
  return rom_header_sentence(bytes, size, text, capacity);
}

// The "FATAL: ..." line is the fatal record's own (host_log_fatal): the box adds none.
void host_fatal_show(const char* message) {
  // Shown whenever video is up (the dummy driver of headless runs answers at once).
  // The library shows the box from a forked process: it ends with this one however this one ends
  // (a SIGKILL too), and it holds none of the game's locks.
  platform_forked_children_end_with_parent(true);
  if (SDL_WasInit(SDL_INIT_VIDEO))
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, g_run.window_title, message, g_video.window);
}
