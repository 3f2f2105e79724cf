// High-resolution Mode 7 on the GPU: from the picture processor's published HdMode7Model, the
// Mode 7 plane is redrawn at a multiple of the console's resolution by a fragment program that
// recomputes, per HD pixel, the texel, palette colour, priorities against the captured sprites,
// the colour window, colour math, master brightness and the overlay. Lines kept native, pixels a
// sprite overrides, and every refusal keep the native picture. Needs a current OpenGL context;
// the caller's GL state is restored after every entry.
#pragma once
#include <cstdint>

struct HdMode7Model;
struct HdGpuRenderer;

struct HdGpuOutput {
  uint32_t texture;  // GLuint, RGBA8, row 0 the top line
  int width, height;
  bool visible_samples;
};

constexpr uint64_t kHdGpuBudget = 134217728;

// Null when the GL lacks what the renderer needs (with the reason on standard error).
HdGpuRenderer* m7hd_gpu_create();
void m7hd_gpu_free(HdGpuRenderer* renderer);
// False: draw the native frame. FRAME and OVERLAY (either may be null) replace the model's native
// rows and the transparent overlay; pitches are in bytes.
bool m7hd_gpu_render(HdGpuRenderer* renderer, const HdMode7Model* model, int scale, int viewport_w, int viewport_h,
                     bool visible_samples, uint64_t budget, const uint32_t* frame, int frame_pitch,
                     const uint32_t* overlay, int overlay_pitch, HdGpuOutput* out);

// Tests and diagnostics: a smaller texture limit (0: the GL's own); the next draw acting as if the
// GL had reported an error; VRAM snapshot layers uploaded by the last draw.
void m7hd_gpu_set_texture_limit(int limit);
void m7hd_gpu_inject_error();
int m7hd_gpu_last_snapshot_uploads(const HdGpuRenderer* renderer);
bool m7hd_gpu_failed(const HdGpuRenderer* renderer);
