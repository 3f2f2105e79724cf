// The OpenGL 3.3 core back end: the frame goes up into one texture and is drawn letterboxed
// with a pass-through program; screenshots read the default framebuffer back. Entry points are
// loaded through SDL at run time.
#include "host/config/config_ini.h"
#include "host/config/host_env.h"
#include "host/video/gl_funcs.h"
#include "host/video/m7hd_gpu.h"
#include "host/video/present.h"
#include "host/video/shader_preset.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Passes clip-space positions through unchanged and hands the texture coordinate on to the
// fragment stage.
const char* const kVertexSrc =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec2 aTex;\n"
    "out vec2 vTex;\n"
    "void main() { gl_Position = vec4(aPos, 1.0); vTex = aTex; }\n";

// With exactNearest set, each fragment picks its texel from its own window pixel instead of the
// interpolated coordinate. The pixel is made relative to the viewport and flipped to
// rows-from-top, then its centre is scaled into the texture and clamped to the texture's edges.
// For example, a 256-wide texture in a 1024-wide viewport maps p.x = 5 to (11 * 256) / 2048 = 1.
const char* const kTexturedSrc =
    "#version 330 core\n"
    "in vec2 vTex;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D texture1;\n"
    "uniform bool exactNearest;\n"
    "uniform ivec4 nearestViewport;\n"
    "void main() {\n"
    "  if (exactNearest) {\n"
    "    ivec2 ts = textureSize(texture1, 0);\n"
    "    ivec2 p = ivec2(gl_FragCoord.xy) - nearestViewport.xy;\n"
    "    p.y = nearestViewport.w - 1 - p.y;\n"
    "    ivec2 at = ((2 * p + 1) * ts) / (2 * nearestViewport.zw);\n"
    "    at = clamp(at, ivec2(0), ts - 1);\n"
    "    FragColor = texelFetch(texture1, at, 0);\n"
    "  } else {\n"
    "    FragColor = texture(texture1, vTex);\n"
    "  }\n"
    "}\n";

// Fills with one uniform colour; the screenshot flash draws with it.
const char* const kSolidSrc =
    "#version 330 core\n"
    "out vec4 FragColor;\n"
    "uniform vec4 color;\n"
    "void main() { FragColor = color; }\n";

// Four vertices of five floats each (x, y, z, u, v) drawn as a triangle strip over the full
// viewport. The top corners get v = 0, so the first uploaded row, the top of the picture, appears
// at the top.
const float kQuad[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};

SDL_Window* g_window;
SDL_GLContext g_context;
GLuint g_texture, g_vbo, g_vao, g_prog_tex, g_prog_solid;
// Size of the texture's current storage; 0 makes the next upload allocate it.
int g_tex_w, g_tex_h;
uint32_t* g_staging;
// Capacity of g_staging in pixels; it only grows.
int g_staging_cap;
int g_draw_w, g_draw_h;
ViewportHook g_viewport_hook;
// -2 means no explicit mode, so effective_vsync falls back to the configuration.
int g_vsync_mode = -2;  // not set yet
bool g_screenshot_pending;
// When the last screenshot was saved, in now_seconds time; it drives the white flash for 0.15 s.
double g_flash_start;  // 0 none
double g_last_screenshot_request;
bool g_force_fail;
char g_last_screenshot[256];
// One-shot read-back target, consumed and cleared by the next gl_end_draw.
uint32_t* g_readback;
int g_readback_w, g_readback_h;

double now_seconds() { return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency(); }

// Returns the shader even when compilation fails, after printing the info log. The log length is
// clamped to 0..512 so the terminator stays inside the 513-byte buffer.
GLuint compile(GLenum kind, const char* src) {
  GLuint s = gl.glCreateShader(kind);
  gl.glShaderSource(s, 1, &src, nullptr);
  gl.glCompileShader(s);
  GLint ok = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[513];
    GLsizei n = 0;
    gl.glGetShaderInfoLog(s, 512, &n, log);
    log[n < 0 ? 0 : (n > 512 ? 512 : n)] = 0;
    fprintf(stderr, "%s\n", log);
  }
  return s;
}

// The shaders are deleted right after linking, so they are freed with the program. A failed link
// still returns the program handle.
GLuint link(const char* vs_src, const char* fs_src) {
  GLuint vs = compile(GL_VERTEX_SHADER, vs_src), fs = compile(GL_FRAGMENT_SHADER, fs_src);
  GLuint p = gl.glCreateProgram();
  gl.glAttachShader(p, vs);
  gl.glAttachShader(p, fs);
  gl.glLinkProgram(p);
  GLint ok = 0;
  gl.glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[513];
    GLsizei n = 0;
    gl.glGetProgramInfoLog(p, 512, &n, log);
    log[n < 0 ? 0 : (n > 512 ? 512 : n)] = 0;
    fprintf(stderr, "%s\n", log);
  }
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  return p;
}

// Without a gl_set_vsync_mode call, vsync is 1 unless the disable_frame_delay setting asks for 0.
int effective_vsync() {
  if (g_vsync_mode != -2) return g_vsync_mode;
  return g_config.disable_frame_delay ? 0 : 1;
}

void set_swap_interval() {
  int mode = effective_vsync();
  // When mode -1 is refused, interval 1 is set instead.
  if (!platform_sdl_gl_set_swap_interval(mode) && mode == -1) platform_sdl_gl_set_swap_interval(1);
}

HdGpuRenderer* g_hd;
bool g_hd_unavailable;
const HdMode7Model* g_hd_model;  // this frame's hand-off
const uint32_t* g_hd_overlay;
int g_hd_overlay_pitch;
ShaderPreset* g_preset;
char g_preset_path[1024];
bool g_preset_synced;

// Loads the Shader setting's preset when it names another one than the loaded chain; a failed load
// leaves no chain and the picture is drawn directly.
void gl_preset_sync() {
  // Does nothing without a context. gl_init calls this again once a context exists.
  if (!g_context) return;
  const char* want = g_config.shader;
  // g_preset_synced is false after gl_destroy, which forces a reload even for the same path.
  if (g_preset_synced && !strcmp(want, g_preset_path)) return;
  preset_free(g_preset);
  g_preset = nullptr;
  snprintf(g_preset_path, sizeof(g_preset_path), "%s", want);
  g_preset_synced = true;
  if (*want) g_preset = preset_load(want);
}

bool gl_init(SDL_Window* window) {
  if (g_force_fail) {
    SDL_SetError("OpenGL start-up refused (forced)");
    return false;
  }
  g_window = window;
  // Asks for a 4.0 context first and falls back to the 3.3 that gl_renderer_ops requested.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  g_context = SDL_GL_CreateContext(window);
  if (!g_context) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    g_context = SDL_GL_CreateContext(window);
  }
  if (!g_context) return false;
  // Goes through SDL, so it can run before gl_load has resolved the entry points.
  set_swap_interval();
  if (!gl_load()) {
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
    return false;
  }
  gl.glGenTextures(1, &g_texture);
  gl.glGenBuffers(1, &g_vbo);
  gl.glGenVertexArrays(1, &g_vao);
  gl.glBindVertexArray(g_vao);
  gl.glBindBuffer(GL_ARRAY_BUFFER, g_vbo);
  gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  // The stride of 20 bytes is five floats: position at offset 0 and texture coordinate at offset
  // 12.
  gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
  gl.glEnableVertexAttribArray(0);
  gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
  gl.glEnableVertexAttribArray(1);
  g_prog_tex = link(kVertexSrc, kTexturedSrc);
  g_prog_solid = link(kVertexSrc, kSolidSrc);
  // Zero size makes the first gl_end_draw allocate the new texture with glTexImage2D.
  g_tex_w = g_tex_h = 0;
  gl_preset_sync();
  return true;
}

void gl_destroy() {
  if (g_context) {
    // The context is made current so the deletions below reach the objects created in it.
    SDL_GL_MakeCurrent(g_window, g_context);
    preset_free(g_preset);
    g_preset = nullptr;
    g_preset_synced = false;
    m7hd_gpu_free(g_hd);
    g_hd = nullptr;
    g_hd_unavailable = false;
    gl.glDeleteTextures(1, &g_texture);
    gl.glDeleteBuffers(1, &g_vbo);
    gl.glDeleteVertexArrays(1, &g_vao);
    gl.glDeleteProgram(g_prog_tex);
    gl.glDeleteProgram(g_prog_solid);
    SDL_GL_DeleteContext(g_context);
  }
  g_context = nullptr;
  g_texture = g_vbo = g_vao = g_prog_tex = g_prog_solid = 0;
  // The staging buffer is client memory and is freed even when no context exists.
  free(g_staging);
  g_staging = nullptr;
  g_staging_cap = 0;
}

void gl_drawable_size(int* w, int* h) {
  *w = *h = 0;
  if (g_window) SDL_GL_GetDrawableSize(g_window, w, h);
}

void gl_begin_draw(int w, int h, uint32_t** pixels, int* pitch) {
  *pixels = nullptr;
  *pitch = 0;
  if (w <= 0 || h <= 0) return;
  // The buffer is reallocated only when the frame needs more pixels than it holds. On failure the
  // old buffer is kept and the caller gets null pixels, so nothing is drawn into it.
  if (w * h > g_staging_cap) {
    auto* grown = static_cast<uint32_t*>(realloc(g_staging, sizeof(uint32_t) * (size_t)w * h));
    if (!grown) return;
    g_staging = grown;
    g_staging_cap = w * h;
  }
  g_draw_w = w;
  g_draw_h = h;
  *pixels = g_staging;
  *pitch = w * 4;
}

void screenshot_bmp(int w, int h) {
  size_t bytes = (size_t)w * h * 4;
  auto* data = static_cast<uint8_t*>(malloc(bytes));
  if (!data) return;
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // glReadPixels returns rows from the bottom, which matches the bottom-up row order of a BMP with
  // positive height. No row flip is needed.
  gl.glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
  platform_mkdir("screenshots");
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  char path[256];
  snprintf(path, sizeof(path), "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d.bmp", lt.tm_year + 1900, lt.tm_mon + 1,
           lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  FILE* f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", path);
    free(data);
    return;
  }
  // The header uses a 14-byte file header plus a 40-byte info header. Offset 2 holds the file
  // size, 10 the pixel offset, 18/22 the width/height, 26 the planes, 28 the bits per pixel and 34
  // the image size. Compression stays 0 (uncompressed).
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, (uint32_t)bytes + 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  header[26] = 1;
  header[28] = 32;
  put32(34, (uint32_t)bytes);
  bool ok = fwrite(header, 1, 54, f) == 54 && fwrite(data, 1, bytes, f) == bytes;
  // fclose runs even after a failed fwrite so the file is always closed.
  ok = fclose(f) == 0 && ok;
  free(data);
  if (!ok) {
    fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", path);
    return;
  }
  printf("Screenshot saved: %s\n", path);
  snprintf(g_last_screenshot, sizeof(g_last_screenshot), "%s", path);
  g_flash_start = now_seconds();
}

// Rows from the top, as host pixels, from the back buffer (before the swap).
void read_drawable(uint32_t* out, int w, int h, int dh) {
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Each call reads one row. The row index dh-1-y turns the bottom-up framebuffer into rows from
  // the top.
  for (int y = 0; y < h; ++y)
    gl.glReadPixels(0, dh - 1 - y, w, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out + (size_t)y * w);
  // Clears the top byte (alpha) so only the 24 colour bits remain.
  for (size_t i = 0; i < (size_t)w * h; ++i) out[i] &= 0xFFFFFF;
}

// The picture straight into the viewport with the pass-through program.
void draw_plain(const Viewport& vp, int dh, bool exact) {
  // vp.y counts from the top but GL viewports count from the bottom. For example, dh = 1080, vp.y
  // = 60 and vp.h = 960 give a GL y of 60.
  gl.glViewport(vp.x, dh - vp.y - vp.h, vp.w, vp.h);
  gl.glUseProgram(g_prog_tex);
  gl.glUniform1i(gl.glGetUniformLocation(g_prog_tex, "texture1"), 0);
  gl.glUniform1i(gl.glGetUniformLocation(g_prog_tex, "exactNearest"), exact ? 1 : 0);
  gl.glUniform4i(gl.glGetUniformLocation(g_prog_tex, "nearestViewport"), vp.x, dh - vp.y - vp.h, vp.w, vp.h);
  GLint filter = g_config.linear_filtering ? GL_LINEAR : GL_NEAREST;
  // The filter and wrap modes apply to whichever texture the caller bound last.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.glBindVertexArray(g_vao);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void gl_end_draw() {
  if (!g_context) return;
  SDL_GL_MakeCurrent(g_window, g_context);
  int dw = 0, dh = 0;
  // The pixel size is read on every present, so a resize takes effect on the next frame.
  SDL_GetWindowSizeInPixels(g_window, &dw, &dh);
  Viewport vp;
  viewport_fit(g_draw_w, g_draw_h, dw, dh, g_config.display_aspect, g_config.ignore_aspect != 0, &vp);
  // The title's hook may move or resize the letterbox that viewport_fit computed.
  if (g_viewport_hook) g_viewport_hook(g_draw_w, g_draw_h, dw, dh, &vp.x, &vp.y, &vp.w, &vp.h);
  // The high-resolution Mode 7 layer takes the source's place here once the GPU renderer exists.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, g_texture);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (g_staging && g_draw_w > 0 && g_draw_h > 0) {
    // A same-size frame updates the texture in place. Any other size reallocates the storage and
    // records the new size.
    if (g_tex_w == g_draw_w && g_tex_h == g_draw_h) {
      gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g_draw_w, g_draw_h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, g_staging);
    } else {
      gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_draw_w, g_draw_h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, g_staging);
      g_tex_w = g_draw_w;
      g_tex_h = g_draw_h;
    }
  }
  gl.glViewport(0, 0, dw, dh);
  gl.glClearColor(0, 0, 0, 1);
  // Clears the whole drawable first, so the area outside the viewport stays black.
  gl.glClear(GL_COLOR_BUFFER_BIT);
  // The high-resolution Mode 7 layer replaces the source when the renderer drew it. A chain with
  // frame history keeps the native source: its ring takes ownership of the textures it is given.
  HdGpuOutput hd{};
  bool hd_on = false;
  if (g_hd_model && g_config.mode7_enabled && !(g_preset && preset_history_depth(g_preset) > 0)) {
    // g_hd_unavailable stops further create attempts after one failure, until gl_destroy clears
    // it.
    if (!g_hd && !g_hd_unavailable) {
      g_hd = m7hd_gpu_create();
      g_hd_unavailable = !g_hd;
    }
    if (g_hd)
      hd_on = m7hd_gpu_render(g_hd, g_hd_model, (int)g_config.mode7_scale, vp.w, vp.h,
                              !g_config.linear_filtering && !g_preset, kHdGpuBudget, g_staging, g_draw_w * 4,
                              g_hd_overlay, g_hd_overlay_pitch, &hd);
  }
  // The hand-off holds for one frame only; gl_hd_handoff must be called again before each present.
  g_hd_model = nullptr;
  if (g_preset) {
    // The chain hands back the texture the next frame goes into (its history keeps the others).
    PresetSource src = hd_on ? PresetSource{hd.texture, hd.width, hd.height} : PresetSource{g_texture, g_tex_w, g_tex_h};
    preset_run(g_preset, &src, vp.x, dh - vp.y - vp.h, vp.w, vp.h);
    if (!hd_on) {
      // The chain may return a different texture for the next frame. It is adopted only for the
      // native source, since the high-resolution texture belongs to the Mode 7 renderer.
      g_texture = src.texture;
      g_tex_w = src.width;
      g_tex_h = src.height;
    }
  } else {
    if (hd_on) gl.glBindTexture(GL_TEXTURE_2D, hd.texture);
    // Exact nearest sampling is used only for the high-resolution layer with linear filtering off.
    draw_plain(vp, dh, hd_on && !g_config.linear_filtering);
  }
  gl.glBindVertexArray(g_vao);
  // Restores the full drawable, so the flash below covers the bars as well.
  gl.glViewport(0, 0, dw, dh);
  if (g_screenshot_pending) {
    g_screenshot_pending = false;
    // Reading the screenshot and the read-back before the flash keeps the flash out of both.
    screenshot_bmp(dw, dh);
  }
  // The read-back size is clamped to the drawable.
  if (g_readback) read_drawable(g_readback, g_readback_w < dw ? g_readback_w : dw, g_readback_h < dh ? g_readback_h : dh, dh);
  g_readback = nullptr;
  if (g_flash_start > 0) {
    double elapsed = now_seconds() - g_flash_start;
    if (elapsed >= 0.15) {
      g_flash_start = 0;
    } else {
      gl.glEnable(GL_BLEND);
      gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl.glUseProgram(g_prog_solid);
      // Opacity falls linearly from 0.5 to 0 over 0.15 s; for example, 0.075 s in gives 0.25.
      gl.glUniform4f(gl.glGetUniformLocation(g_prog_solid, "color"), 1, 1, 1, (float)(0.5 * (1.0 - elapsed / 0.15)));
      gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      gl.glDisable(GL_BLEND);
    }
  }
  SDL_GL_SwapWindow(g_window);
}

void gl_apply_vsync() {
  if (g_context) {
    SDL_GL_MakeCurrent(g_window, g_context);
    set_swap_interval();
  }
  // Runs even without a context so a changed Shader setting is noted; gl_preset_sync itself
  // returns early in that case.
  gl_preset_sync();
}

}  // namespace

void gl_set_viewport_hook(ViewportHook hook) { g_viewport_hook = hook; }
void gl_set_vsync_mode(int mode) { g_vsync_mode = mode; }
void gl_force_init_failure(bool fail) { g_force_fail = fail; }
const char* gl_last_screenshot_path() { return g_last_screenshot; }

void gl_screenshot_request() {
  // A held key repeats; one screenshot per half second is plenty.
  double now = now_seconds();
  // A zero time means no request yet, so the first request is never throttled.
  if (g_last_screenshot_request > 0 && now - g_last_screenshot_request < 0.5) return;
  g_last_screenshot_request = now;
  g_screenshot_pending = true;
}

void gl_hd_handoff(const HdMode7Model* model, const uint32_t* overlay, int pitch) {
  // The pointers are only kept, not copied, so they must stay valid until the next gl_end_draw.
  g_hd_model = model;
  g_hd_overlay = overlay;
  g_hd_overlay_pitch = pitch;
}

void gl_readback_request(uint32_t* out, int w, int h) {
  // OUT must hold w*h pixels and stay valid until the next gl_end_draw fills it.
  g_readback = out;
  g_readback_w = w;
  g_readback_h = h;
}

void gl_renderer_ops(RendererOps* out) {
  // These attributes take effect for contexts created later, so this must run before gl_init.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  *out = RendererOps{gl_init, gl_destroy, gl_drawable_size, gl_begin_draw, gl_end_draw, gl_apply_vsync, nullptr};
}
