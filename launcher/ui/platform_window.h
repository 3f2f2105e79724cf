// The launcher's own window: an OpenGL 3.3 core context over SDL on the calling thread, fitted
// to the usable desktop area, with the UI scale and the factor that turns window coordinates into
// logical UI units. Sizes kept here are logical units: physical pixels divided by the UI scale.
#pragma once
#include <SDL.h>
#include <cstdint>

struct ZivoPlatform {
  SDL_Window* window;
  void* gl_context;
  int32_t logical_width, logical_height;
  int32_t pixel_width, pixel_height;
  float ui_scale;
  float event_scale;
  uint8_t quit_requested;
};

// The window's least size in window units: every screen stays usable down to it.
constexpr int kZivoMinWindowWidth = 640;
constexpr int kZivoMinWindowHeight = 480;
bool zivo_platform_open(ZivoPlatform* p, const char* title, int logical_width, int logical_height);
void zivo_platform_close(ZivoPlatform* p);
void zivo_platform_refresh(ZivoPlatform* p);
void zivo_platform_swap(ZivoPlatform* p);
void zivo_set_window_icon(ZivoPlatform* p, const char* image_path);
// 8-bit RGBA pixels of a PNG, JPEG or TGA file (free with free()), or null.
unsigned char* zivo_image_load_rgba(const char* path, int* width, int* height);
// The most pixels a picture may have (4,096 x 4,096).
constexpr int64_t kZivoMaxImagePixels = 16777216;
// A picture file's size from its header alone; false when it cannot be read.
bool zivo_image_size(const char* path, int* width, int* height);

// The pieces of the window placement that need no display, for the tests.
// "%dx%d" with both sides positive; false otherwise.
bool zivo_parse_usable_bounds(const char* text, int* width, int* height);
// A forced UI scale in (1, 4], or 0 when the text gives none.
float zivo_parse_force_scale(const char* text);
// Shrinks a requested size to a usable area of UW x UH (the size before the window exists).
void zivo_fit_to_usable(int usable_w, int usable_h, int* w, int* h);
struct ZivoPlacement {
  int x, y, w, h;
  bool maximise;
};
// Size and position of the window on usable bounds (bx, by, bw, bh) with the given borders
// (top, left, bottom, right), for a requested logical size at UI scale s.
ZivoPlacement zivo_place_window(int bx, int by, int bw, int bh, int top, int left, int bottom, int right, int w,
                                int h, float s);
