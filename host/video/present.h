// Presentation: the back-end table every presented frame goes through, the letterbox rule, the
// host frame buffer the picture processor renders into, frame blending and the captures of the
// present path.
#pragma once
#include <cstdint>

struct SDL_Window;

struct RendererOps {
  bool (*init)(SDL_Window* window);
  void (*destroy)();
  void (*drawable_size)(int* w, int* h);
  void (*begin_draw)(int w, int h, uint32_t** pixels, int* pitch);
  void (*end_draw)();
  void (*apply_vsync)();
  // Presents the last picture again under black of the given opacity (0-255); null where the
  // back end has no such present (OpenGL).
  void (*present_dimmed)(uint8_t alpha);
};
extern RendererOps g_renderer_ops;

// The SDL 2D back end; the OpenGL back end (which also sets the context attributes: core 3.3).
void sdl_renderer_ops(RendererOps* out);
void gl_renderer_ops(RendererOps* out);
// Output method for the SDL back end: 0 the SDL renderer, 1 its "software" driver.
void sdl_renderer_set_software(bool software);

struct Viewport {
  int x, y, w, h;
};
using ViewportHook = void (*)(int frame_w, int frame_h, int drawable_w, int drawable_h, int* x, int* y, int* w,
                              int* h);
// The letterbox rule (the adjust hook is applied by the callers that have one).
void viewport_fit(int frame_w, int frame_h, int drawable_w, int drawable_h, int aspect_index, bool ignore_aspect,
                  Viewport* out);
// viewport_fit with the configuration's aspect settings, then the title's adjust hook.
void viewport_for_present(int frame_w, int frame_h, int drawable_w, int drawable_h, Viewport* out);

void gl_set_viewport_hook(ViewportHook hook);
void gl_set_vsync_mode(int mode);
void gl_screenshot_request();
// At the next end_draw, before the swap: the top-left w x h of the drawable (rows from the top) as
// host pixels into OUT.
void gl_readback_request(uint32_t* out, int w, int h);
// The screenshot file the OpenGL back end wrote last ("" none).
const char* gl_last_screenshot_path();
// Forces the OpenGL back end's init to fail (tests of the fall-back path).
void gl_force_init_failure(bool fail);
struct HdMode7Model;
// This frame's high-resolution Mode 7 layer for the OpenGL back end (OVERLAY may be null: none).
void gl_hd_handoff(const HdMode7Model* model, const uint32_t* overlay, int pitch);
// Forgets the captured Mode 7 models (a console reset or state load began a new timeline).
void hd_capture_reset();
// The picture processor's last published Mode 7 model (null: none or no capture).
const HdMode7Model* hd_capture_model();

constexpr int kHostFrameMaxW = 800, kHostFrameMaxH = 240;
constexpr int kHostFramePixels = kHostFrameMaxW * kHostFrameMaxH;

// What presentation knows of the run. The desktop program fills it.
struct HostVideo {
  SDL_Window* window;
  int output_method;       // 0 SDL, 1 SDL-Software, 2 OpenGL
  int frame_width, frame_height;
  int ws_extra;            // widescreen extra columns per side
  bool has_extra;
  int drawable_w, drawable_h;  // the last good drawable size
  uint32_t guest_frame;    // guest frames run
  double alpha;            // the pacer's interpolation weight for this present
  int vsync_mode;
  uint64_t present_count;
  bool skip_picture;       // this frame is not shown: the picture processor draws nothing
};
extern HostVideo g_video;
// The frame the title's render hook fills each guest frame (rows of frame-width words).
extern uint32_t g_host_frame[kHostFramePixels];

// Refreshes the drawable and output frame size and points the picture processor at the host frame.
void frame_geometry_update();
// Presents the current frame.
void host_present();
// The PauseDimmed hotkey's picture: when the pause began and the SDL back end is active, the last
// picture once more under black at alpha 159.
void present_pause_dimmed(bool paused);

// Frame blending (FrameBlend): averages each new frame with the previous one.
struct FrameBlender {
  uint32_t* history;
  int capacity;
  int width, height;
  bool has_history;
};
FrameBlender* frame_blend_create();
void frame_blend_free(FrameBlender* b);
void frame_blend_reset(FrameBlender* b);
int frame_blend_new(FrameBlender* b, uint32_t* pixels, int pitch, int w, int h);
int frame_blend_repeat(FrameBlender* b, uint32_t* pixels, int pitch, int w, int h);
// After FrameBlend changed: creates, resets, or turns the setting off when out of memory.
void frame_blend_apply();
// Forgets the blended history (console reset, state load).
void frame_blend_history_reset();
void frame_blend_release();

// A raw PPM (P6) of host pixels. False when the file cannot be written.
bool screenshot_write_ppm(const char* path, const uint32_t* pixels, int pitch, int w, int h, uint32_t frame,
                          bool log);
// The copy of the last presented picture (for the overlay dumps); null before the first present.
const uint32_t* present_last_picture(int* w, int* h);
// Closes the present log (shut-down).
void present_close_captures();
// A picture an overlay (the save-state browser, the rewind filmstrip) presents instead of a game
// frame: it goes through the same capture switches (present log, SCREENSHOT_DIR pictures) as the
// game's frames, and counts as a present.
void present_overlay_picture(const uint32_t* pixels, int pitch, int w, int h);
// The simulation rate of the running title (frames per second).
double title_sim_rate();
