// Services the start-up code, the main loop, the hotkeys and scripts share: window scale and
// placement, the hit test, the hooks after each guest frame, console reset and the notice after a
// state restore, the display's refresh rate, the expected digests and the fatal-error exit.
#pragma once
#include <SDL.h>
#include <cstddef>
#include <cstdint>

// The window's base size at scale 1: the title's hooks, else (frame width x 5 + 2) / 4 by 240.
void window_base_size(int frame_width, int* w, int* h);
// The largest scale that fits a usable area with the given window borders.
int window_fit_scale(int base_w, int base_h, int usable_w, int usable_h, int top, int left, int bottom, int right);
// The position of a window of size W x H centred on a point and kept inside the usable area.
void window_place(const SDL_Rect* usable, int w, int h, int px, int py, int top, int left, int bottom, int right,
                  int* x, int* y);
// The hit-test rule: a 20-pixel resize border, draggable anywhere with Ctrl, nothing in full screen.
SDL_HitTestResult window_hit_zone(int x, int y, int w, int h, bool fullscreen, bool ctrl_held);
SDL_HitTestResult window_hit_test(SDL_Window* window, const SDL_Point* point, void* data);

extern int g_window_scale;  // current scale, at least 1
void window_scale_step(int step);
void window_toggle_border();

// The settings the in-game launcher may change, taken before it opens.
struct SettingsSnapshot {
  int32_t fullscreen, window_scale, display_aspect;
  uint8_t frame_blend;
  int32_t run_ahead;
  uint8_t rewind_enabled;
  int32_t rewind_depth, rewind_interval;
  uint8_t enable_gamepad[8];
  int32_t source[8];
};
void settings_snapshot_take(SettingsSnapshot* out);
// Re-applies what changed since the snapshot to the running program.
void settings_live_apply(const SettingsSnapshot* before);

void frame_end_hooks(uint32_t frame);
void console_reset_hotkey();
void host_after_state_restore();
// Set by the restore notice; the loop re-bases its pacer at its next pass.
extern bool g_pacer_resync_request;

double display_refresh_rate();
// The title's expected digests: 1 when both parse (64 and 8 hexadecimal digits).
int expected_digests_parse(const char* sha256_text, const char* crc32_text, uint8_t sha256[32], uint32_t* crc32);
int launcher_rom_check_hook(uint64_t user, const uint8_t* bytes, size_t size, char* text, size_t capacity);
// The fatal-error handler of the desktop program: the message box, then the exit.
void host_fatal_show(const char* message);
