/*
 * Redraws the Mode 7 plane on the GPU at an integer multiple of the console resolution, from an
 * exported HdMode7Model. m7hd_gpu_create checks the GL limits and compiles the register program,
 * plus the double-precision affine program when the GL major version is 4 or more. It also creates
 * nine textures, each on its own fixed unit, and a cache of VRAM snapshot layers. m7hd_gpu_render
 * picks a target size that fits the texture limit and the byte budget, then calls draw(). draw()
 * stages per-line data on the CPU, uploads only the snapshots that changed, and runs a full-screen
 * triangle. With supersampling it renders into a larger intermediate texture and averages it down.
 * Each GL-touching entry point holds a StateGuard, and a GL error during a draw marks the renderer
 * failed for good.
 */
#include "host/video/m7hd_gpu.h"

#include "console/video/m7hd.h"
#include "host/video/gl_funcs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Number of texture units in use, one per sampler in kSamplerNames. Units 4 and 5 are 2D arrays
// and the rest are plain 2D textures.
constexpr int kPlanes = 9;
// Upper bound on snapshot layers, applied even when the GL allows more array layers.
constexpr int kMaxLayers = 256;

// The per-pixel program. HD_AFFINE (GL 4.0) recomputes Mode 7 texels in double precision from
// each output row's transform; the register program (GL 3.3) uses the line's fixed-point transform.
const char* const kFragmentBody = R"(
uniform usampler2D native_plane;
uniform usampler2D object_plane;
uniform usampler2D palette_plane;
uniform isampler2D metadata;
uniform usampler2DArray picture;
uniform usampler2DArray tilemaps;
uniform usampler2D affine_plane;
uniform usampler2D overlay_plane;
uniform isampler2D coordinate_plane;
uniform ivec2 requested;
uniform ivec2 output_size;
uniform int scale;
uniform int sampling;
out vec4 frag;

int fd(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
bool cond(int c, bool inside) { return c == 0 ? false : (c == 1 ? !inside : (c == 2 ? inside : true)); }

uint colour_of(int value, int line, bool direct, uint sprite_colour) {
  int layer = (value >> 8) & 15;
  int idx = value & 255;
  if (layer == 0 && direct) return uint(((idx & 7) << 2) | ((idx & 56) << 4) | ((idx & 192) << 7));
  if (layer == 4 || layer == 6) return sprite_colour;
  return texelFetch(palette_plane, ivec2(idx, line), 0).r;
}

#ifdef HD_AFFINE
double canonical(double v) {
  double tol = max(1048576.0lf, abs(v)) * 1.7763568394002505e-15lf;
  double r = floor(v + 0.5lf);
  return abs(v - r) <= tol ? r : v;
}
#endif

int coord(int origin, int step, int substep, int x, int sx, int sy) {
  int q = origin + x * step;
  int b = fd(q, 256);
  return b + fd((q - 256 * b) * scale + sx * step + sy * substep, 256 * scale);
}

void main() {
  ivec2 pix = ivec2(gl_FragCoord.xy);
  int s = sampling;
  ivec2 p = ((pix / s) * 2 + 1) * (requested / s) / ((output_size / s) * 2) * s + pix % s;
  ivec2 n = p / scale;
  ivec2 sub = p % scale;
  int line = n.y;
  ivec4 m0 = texelFetch(metadata, ivec2(0, line), 0);
  uint native = texelFetch(native_plane, n, 0).r;
  uvec4 obj = texelFetch(object_plane, n, 0);
  if (scale == 1 || m0.x == 1 || obj.w != 0u) {
    frag = vec4(float((native >> 16) & 255u), float((native >> 8) & 255u), float(native & 255u), 255.0) / 255.0;
    return;
  }
  ivec4 m1 = texelFetch(metadata, ivec2(1, line), 0);
  ivec4 m2 = texelFetch(metadata, ivec2(2, line), 0);
  ivec4 m3 = texelFetch(metadata, ivec2(3, line), 0);
  ivec4 m5 = texelFetch(metadata, ivec2(5, line), 0);
  int x = m2.z + n.x;
  ivec3 rgb = ivec3(0);
  if (x >= m2.w && x < m3.x) {
    int vis = int(obj.z);
    int index = 0;
    if ((vis & (1 | 2 | 32 | 64)) != 0) {
      ivec2 t;
#ifdef HD_AFFINE
      uvec4 a0 = texelFetch(affine_plane, ivec2(0, pix.y), 0);
      uvec4 a1 = texelFetch(affine_plane, ivec2(1, pix.y), 0);
      precise double px = double(x) + double(sub.x) / double(scale);
      precise double vx = (packDouble2x32(a0.xy) + px * packDouble2x32(a1.xy)) / 256.0lf;
      precise double vy = (packDouble2x32(a0.zw) + px * packDouble2x32(a1.zw)) / 256.0lf;
      t = ivec2(int(floor(canonical(vx))), int(floor(canonical(vy))));
#else
      t = ivec2(coord(m1.x, m1.z, m2.x, x, sub.x, sub.y), coord(m1.y, m1.w, m2.y, x, sub.x, sub.y));
#endif
      int settings = m0.z;
      bool outside = t.x < 0 || t.x > 1023 || t.y < 0 || t.y > 1023;
      int tile = -1;
      if (outside && (settings & 0x80) != 0) {
        if ((settings & 0x40) != 0) tile = 0;
      } else {
        t &= 1023;
        uint w = texelFetch(picture, ivec3(((t.y / 8) * 128 + t.x / 8) & 255, ((t.y / 8) * 128 + t.x / 8) >> 8, m0.y), 0).r;
        tile = int(w & 255u);
      }
      if (tile >= 0) {
        int a = tile * 64 + (t.y & 7) * 8 + (t.x & 7);
        index = int(texelFetch(picture, ivec3(a & 255, a >> 8, m0.y), 0).r >> 8);
      }
    }
    int bg = index != 0 ? (0x5000 | index) : 0x500;
    int main_v = (vis & 1) != 0 ? bg : 0x500;
    int sub_v = (vis & 2) != 0 ? bg : 0x500;
    if ((m5.z & 2) != 0 && (index & 0x7F) != 0) {
      int v2 = ((index & 0x80) != 0 ? 0x9100 : 0x1100) | (index & 0x7F);
      if ((vis & 32) != 0 && v2 > main_v) main_v = v2;
      if ((vis & 64) != 0 && v2 > sub_v) sub_v = v2;
    }
    int spr = int(obj.x);
    if ((vis & 4) != 0 && spr > main_v) main_v = spr;
    if ((vis & 8) != 0 && spr > sub_v) sub_v = spr;
    bool inside = (vis & 16) != 0;
    int ctl = m3.z, desig = m3.w;
    bool clip = cond((ctl >> 6) & 3, inside);
    bool prevent = cond((ctl >> 4) & 3, inside);
    int layer = (main_v >> 8) & 15;
    bool math = layer < 6 && !prevent && (desig & (1 << layer)) != 0;
    bool direct = (m5.z & 1) != 0;
    int mc = int(colour_of(main_v, line, direct, obj.y));
    int oc = m3.y;
    bool halve = (desig & 0x40) != 0;
    if ((ctl & 2) != 0) {
      if ((sub_v & 255) != 0) oc = int(colour_of(sub_v, line, direct, obj.y));
      else halve = false;
    }
    int bright = m0.w;
    for (int c = 0; c < 3; ++c) {
      int q = clip ? 0 : (mc >> (5 * c)) & 31;
      if (math) {
        int o = (oc >> (5 * c)) & 31;
        q = (desig & 0x80) != 0 ? max(0, q - o) : q + o;
        if (halve && !clip) q >>= 1;
      }
      q = min(q, 31);
      int lv = (2 * q * bright + 15) / 30;
      rgb[c] = (lv << 3) | (lv >> 2);
    }
  }
  uint ov = texelFetch(overlay_plane, n, 0).r;
  int a = int(ov >> 24);
  ivec3 f = ivec3(int((ov >> 16) & 255u), int((ov >> 8) & 255u), int(ov & 255u));
  if (a != 0) rgb = min(ivec3(255), (rgb * (255 - a) + f * 255 + 127) / 255);
  frag = vec4(vec3(rgb), 255.0) / 255.0;
}
)";

// Builds a full-screen triangle from gl_VertexID alone, with corners (-1,-1), (3,-1) and (-1,3),
// so both programs draw with an empty vertex array object and three vertices.
const char* const kVertex =
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";

// Averages the s x s texels of each block, per 8-bit channel, rounding to nearest.
const char* const kDownsample =
    "uniform sampler2D source;\n"
    "uniform int sampling;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  ivec2 o = ivec2(gl_FragCoord.xy) * sampling;\n"
    "  ivec3 total = ivec3(0);\n"
    "  for (int j = 0; j < sampling; ++j)\n"
    "    for (int i = 0; i < sampling; ++i) total += ivec3(round(texelFetch(source, o + ivec2(i, j), 0).rgb * 255.0));\n"
    "  int count = sampling * sampling;\n"
    "  frag = vec4(vec3((total + count / 2) / count), 255.0) / 255.0;\n"
    "}\n";

// Index i is bound to texture unit i in draw(), so this order must match the unit numbers used for
// uploads and in create.
const char* const kSamplerNames[kPlanes] = {"native_plane", "object_plane", "palette_plane", "metadata", "picture",
                                            "tilemaps",     "affine_plane", "overlay_plane", "coordinate_plane"};

// Test hooks: a positive override smaller than the GL's maximum caps target sizes, and the inject
// flag makes the next draw report an error once.
int g_limit_override;
bool g_inject_error;

// CPU copy of one VRAM snapshot held in a picture-array layer. A cache hit needs the same key and
// identical 64 KiB of content, and stamp records the draw_number of the slot's last use.
struct SnapshotSlot {
  uint64_t key;
  uint64_t stamp;
  bool used;
  uint8_t copy[65536];
};

// Every piece of GL state that this file changes, so the caller gets it back unchanged.
struct GlState {
  GLint program, vao, active, draw_fb, viewport[4], unpack_alignment, unpack_row_length, unpack_buffer;
  GLint tex2d[kPlanes], tex_array[kPlanes];
  GLboolean blend, depth, cull, scissor, srgb;
};

// Records the 2D and 2D-array bindings on each of the nine units. This leaves the active unit
// changed, which state_restore puts back.
void state_save(GlState* s) {
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &s->program);
  gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vao);
  gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &s->active);
  gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s->draw_fb);
  gl.glGetIntegerv(GL_VIEWPORT, s->viewport);
  gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &s->unpack_alignment);
  gl.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s->unpack_row_length);
  gl.glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s->unpack_buffer);
  for (int i = 0; i < kPlanes; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &s->tex2d[i]);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &s->tex_array[i]);
  }
  s->blend = gl.glIsEnabled(GL_BLEND);
  s->depth = gl.glIsEnabled(GL_DEPTH_TEST);
  s->cull = gl.glIsEnabled(GL_CULL_FACE);
  s->scissor = gl.glIsEnabled(GL_SCISSOR_TEST);
  s->srgb = gl.glIsEnabled(GL_FRAMEBUFFER_SRGB);
}

void set_enabled(GLenum cap, GLboolean on) {
  if (on)
    gl.glEnable(cap);
  else
    gl.glDisable(cap);
}

// Rebinds the textures unit by unit before restoring the active unit, so the caller's active unit
// is what remains selected at the end.
void state_restore(const GlState* s) {
  for (int i = 0; i < kPlanes; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(GL_TEXTURE_2D, (GLuint)s->tex2d[i]);
    gl.glBindTexture(GL_TEXTURE_2D_ARRAY, (GLuint)s->tex_array[i]);
  }
  gl.glActiveTexture((GLenum)s->active);
  gl.glUseProgram((GLuint)s->program);
  gl.glBindVertexArray((GLuint)s->vao);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)s->draw_fb);
  gl.glViewport(s->viewport[0], s->viewport[1], s->viewport[2], s->viewport[3]);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, s->unpack_alignment);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, s->unpack_row_length);
  gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, (GLuint)s->unpack_buffer);
  set_enabled(GL_BLEND, s->blend);
  set_enabled(GL_DEPTH_TEST, s->depth);
  set_enabled(GL_CULL_FACE, s->cull);
  set_enabled(GL_SCISSOR_TEST, s->scissor);
  set_enabled(GL_FRAMEBUFFER_SRGB, s->srgb);
}

// Saves the caller's GL state for the life of one entry point.
struct StateGuard {
  GlState s;
  // The destructor runs state_restore on every return path, including the early refusals in
  // m7hd_gpu_render after the guard is declared.
  StateGuard() { state_save(&s); }
  ~StateGuard() { state_restore(&s); }
};

// Compiles one shader from three concatenated strings (version, defines, body), so the same
// fragment body builds both programs. A failure only clears *ok and prints the log, truncated to
// 2048 characters. The shader object is still returned so the caller can delete it.
GLuint stage(GLenum kind, const char* version, const char* defines, const char* body, bool* ok) {
  GLuint sh = gl.glCreateShader(kind);
  const char* pieces[3] = {version, defines, body};
  gl.glShaderSource(sh, 3, pieces, nullptr);
  gl.glCompileShader(sh);
  GLint done = 0;
  gl.glGetShaderiv(sh, GL_COMPILE_STATUS, &done);
  if (!done) {
    char log[2049];
    GLsizei n = 0;
    gl.glGetShaderInfoLog(sh, 2048, &n, log);
    log[n < 0 ? 0 : (n > 2048 ? 2048 : n)] = 0;
    fprintf(stderr, "SNES HD GPU shader: %s\n", log);
    *ok = false;
  }
  return sh;
}

// Both stages share ok, and linking is attempted only when both compiled. The result is 0 on any
// compile or link failure. The shaders are deleted after linking in every case; a linked program
// keeps working after its shaders are deleted.
GLuint program(const char* version, const char* defines, const char* fragment, const char* what) {
  bool ok = true;
  GLuint vs = stage(GL_VERTEX_SHADER, version, "", kVertex, &ok);
  GLuint fs = stage(GL_FRAGMENT_SHADER, version, defines, fragment, &ok);
  GLuint p = 0;
  if (ok) {
    p = gl.glCreateProgram();
    gl.glAttachShader(p, vs);
    gl.glAttachShader(p, fs);
    gl.glLinkProgram(p);
    GLint linked = 0;
    gl.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[2049];
      GLsizei n = 0;
      gl.glGetProgramInfoLog(p, 2048, &n, log);
      log[n < 0 ? 0 : (n > 2048 ? 2048 : n)] = 0;
      fprintf(stderr, "SNES HD GPU %s program link: %s\n", what, log);
      gl.glDeleteProgram(p);
      p = 0;
    }
  }
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  return p;
}

// Integer textures are only complete with nearest filtering, and clamping keeps edge fetches
// inside the texture.
void nearest(GLenum target) {
  gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// Allocated with calloc, so zero members mean "not yet made". Zero plane sizes force the first
// upload to allocate storage, and zero said_* values force the first announcement.
struct HdGpuRenderer {
  int max_texture;
  // Layers in the unit-4 picture array: the GL limit, capped at kMaxLayers.
  int layers;
  GLuint prog_register, prog_affine, prog_down;
  GLuint tex[kPlanes];
  GLuint vao;
  // out_* is the final target returned to the caller; mid_* is the s-times-larger target used only
  // when supersampling.
  GLuint out_fb, out_tex, mid_fb, mid_tex;
  int out_w, out_h, mid_w, mid_h;
  // Size last allocated for each unit, letting upload_2d reuse storage with a sub-image upload.
  int plane_w[kPlanes], plane_h[kPlanes];
  SnapshotSlot* slots;  // one per source layer
  // Incremented once per draw; a slot's stamp equal to it means the current draw uses that slot.
  uint64_t draw_number;
  int last_uploads;
  bool failed;
  // CPU staging.
  uint32_t staged_width, staged_lines;
  uint32_t* native;
  uint16_t* object;
  uint16_t* palette;
  int32_t* meta;
  uint32_t* overlay;
  // Four doubles (eight 32-bit words) per output row; affine_rows is the capacity, which only
  // grows.
  uint32_t* affine;
  size_t affine_rows;
  // The last announcement.
  int said_w, said_h, said_scale;
  bool said_visible;
};

void m7hd_gpu_set_texture_limit(int limit) { g_limit_override = limit; }
void m7hd_gpu_inject_error() { g_inject_error = true; }
int m7hd_gpu_last_snapshot_uploads(const HdGpuRenderer* r) { return r ? r->last_uploads : 0; }
// A null renderer counts as failed.
bool m7hd_gpu_failed(const HdGpuRenderer* r) { return !r || r->failed; }

// Works on a partly built renderer, since every member starts at zero and deleting texture name 0
// or freeing null does nothing.
void m7hd_gpu_free(HdGpuRenderer* r) {
  if (!r) return;
  StateGuard guard;
  if (r->prog_register) gl.glDeleteProgram(r->prog_register);
  if (r->prog_affine) gl.glDeleteProgram(r->prog_affine);
  if (r->prog_down) gl.glDeleteProgram(r->prog_down);
  gl.glDeleteTextures(kPlanes, r->tex);
  if (r->vao) gl.glDeleteVertexArrays(1, &r->vao);
  if (r->out_fb) gl.glDeleteFramebuffers(1, &r->out_fb);
  if (r->mid_fb) gl.glDeleteFramebuffers(1, &r->mid_fb);
  if (r->out_tex) gl.glDeleteTextures(1, &r->out_tex);
  if (r->mid_tex) gl.glDeleteTextures(1, &r->mid_tex);
  free(r->slots);
  free(r->native);
  free(r->object);
  free(r->palette);
  free(r->meta);
  free(r->overlay);
  free(r->affine);
  free(r);
}

// Returns null if GL functions cannot be loaded, or if the GL offers less than 1024-texel
// textures, 16 array layers or nine texture units.
HdGpuRenderer* m7hd_gpu_create() {
  if (!gl.glGetIntegerv && !gl_load()) return nullptr;
  StateGuard guard;
  GLint max_tex = 0, max_layers = 0, units = 0;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  gl.glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers);
  gl.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  if (max_tex < 1024 || max_layers < 16 || units < kPlanes) return nullptr;
  auto* r = static_cast<HdGpuRenderer*>(calloc(1, sizeof(HdGpuRenderer)));
  if (!r) return nullptr;
  r->max_texture = max_tex;
  r->layers = max_layers < kMaxLayers ? max_layers : kMaxLayers;
  r->slots = static_cast<SnapshotSlot*>(calloc((size_t)r->layers, sizeof(SnapshotSlot)));
  // The register program is always needed; if it fails, create fails.
  r->prog_register = program("#version 330\n", "", kFragmentBody, "register");
  // Double precision needs GL 4.0; without it only the register program exists.
  GLint major = 0;
  gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  if (major >= 4) r->prog_affine = program("#version 400\n", "#define HD_AFFINE 1\n", kFragmentBody, "affine");
  // A missing affine program is not fatal: draw() then refuses only frames containing lines of
  // kind 3 or 4.
  if (!r->prog_register || !r->slots) {
    m7hd_gpu_free(r);
    return nullptr;
  }
  gl.glGenTextures(kPlanes, r->tex);
  gl.glGenVertexArrays(1, &r->vao);
  gl.glGenFramebuffers(1, &r->out_fb);
  gl.glGenFramebuffers(1, &r->mid_fb);
  for (int i = 0; i < kPlanes; ++i) {
    // Unit 4 is the picture (snapshot) array and unit 5 the tile-map array; all other units are
    // 2D.
    GLenum target = (i == 4 || i == 5) ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture(target, r->tex[i]);
    nearest(target);
  }
  gl.glActiveTexture(GL_TEXTURE4);
  // Each layer holds 256 × 128 16-bit texels, which is 32768 words or 64 KiB: exactly one VRAM
  // snapshot.
  gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R16UI, 256, 128, r->layers, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
  gl.glActiveTexture(GL_TEXTURE5);
  gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8UI, 1024, 512, 16, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
  gl.glActiveTexture(GL_TEXTURE8);
  const GLint none[4] = {0, 0, 0, 0};
  // Gives unit 8 a defined 1×1 integer texel of zeros, so its sampler always has a complete
  // texture.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32I, 1, 1, 0, GL_RGBA_INTEGER, GL_INT, none);
  // Any error raised by the allocations above makes create fail and release everything.
  if (gl.glGetError() != GL_NO_ERROR) {
    m7hd_gpu_free(r);
    return nullptr;
  }
  const GLubyte* name = gl.glGetString(GL_RENDERER);
  fprintf(stderr, "SNES HD GPU available: %s, max texture%u, source layers%u\n", name ? (const char*)name : "?",
          (unsigned)r->max_texture, (unsigned)r->layers);
  return r;
}

namespace {

// The override applies only when it is positive and below the GL's own maximum.
int limit_of(const HdGpuRenderer* r) {
  return g_limit_override > 0 && g_limit_override < r->max_texture ? g_limit_override : r->max_texture;
}

// New buffers are allocated before the old ones are freed, so a failed resize keeps the previous
// staging intact. Per line the sizes are: 4 bytes per pixel for native and overlay, four 16-bit
// values per pixel for object, 256 palette entries, and six RGBA32I texels (96 bytes) of metadata.
bool staging(HdGpuRenderer* r, uint32_t w, uint32_t lines) {
  if (r->staged_width == w && r->staged_lines == lines && r->native) return true;
  size_t px = (size_t)w * lines;
  auto* native = static_cast<uint32_t*>(malloc(px * 4));
  auto* object = static_cast<uint16_t*>(malloc(px * 8));
  auto* palette = static_cast<uint16_t*>(malloc((size_t)256 * lines * 2));
  auto* meta = static_cast<int32_t*>(malloc((size_t)6 * lines * 16));
  auto* overlay = static_cast<uint32_t*>(malloc(px * 4));
  if (!native || !object || !palette || !meta || !overlay) {
    free(native);
    free(object);
    free(palette);
    free(meta);
    free(overlay);
    return false;
  }
  free(r->native);
  free(r->object);
  free(r->palette);
  free(r->meta);
  free(r->overlay);
  r->native = native;
  r->object = object;
  r->palette = palette;
  r->meta = meta;
  r->overlay = overlay;
  r->staged_width = w;
  r->staged_lines = lines;
  return true;
}

// Uses a sub-image upload when the unit's size is unchanged; otherwise it reallocates storage and
// records the new size.
void upload_2d(HdGpuRenderer* r, int unit, GLint internal, GLenum format, GLenum type, int w, int h, const void* data) {
  gl.glActiveTexture(GL_TEXTURE0 + unit);
  gl.glBindTexture(GL_TEXTURE_2D, r->tex[unit]);
  if (r->plane_w[unit] == w && r->plane_h[unit] == h) {
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, data);
  } else {
    gl.glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
    r->plane_w[unit] = w;
    r->plane_h[unit] = h;
  }
}

// Draws the model at (w, h) into the bound framebuffer. False refuses the frame.
bool draw(HdGpuRenderer* r, const HdMode7Export& e, const HdMode7Model* model, int scale, int w, int h, int s,
          const uint32_t* frame, int frame_pitch, const uint32_t* overlay, int overlay_pitch) {
  const uint32_t W = e.row_width, L = e.line_count;
  // The scale bound covers m7hd_gpu_render's supersampled call, which passes at most 64 × 4 = 256.
  if (r->failed || scale < 1 || scale > 256 || w < 1 || h < 1 || w > limit_of(r) || h > limit_of(r)) return false;
  // Every snapshot in the export needs its own array layer within one draw.
  if ((int)e.snapshot_count > r->layers) return false;
  // Pitches are in bytes and must hold at least a full row of W pixels.
  if ((frame && frame_pitch < (int)W * 4) || (overlay && overlay_pitch < (int)W * 4)) return false;
  if (e.tilemap_count > 0) return false;  // the capture never adds external tile maps
  bool any_affine = false;
  // A single line of kind 3 or 4 requires the affine program, and that program is then used for
  // the whole frame.
  for (uint32_t i = 0; i < L; ++i) any_affine = any_affine || e.lines[i].kind == 3 || e.lines[i].kind == 4;
  if (any_affine && !r->prog_affine) return false;
  if (!staging(r, W, L)) return false;

  // Each output row's transform, two doubles per texel pair.
  if (r->affine_rows < (size_t)h) {
    // 32 bytes per row, which is four doubles, matching the two RGBA32UI texels uploaded per row
    // on unit 6.
    auto* grown = static_cast<uint32_t*>(realloc(r->affine, (size_t)h * 32));
    if (!grown) return false;
    r->affine = grown;
    r->affine_rows = (size_t)h;
  }
  for (int k = 0; k < h; ++k) {
    long long B = k % s + (long long)s * (((long long)L * (2 * (k / s) + 1) * (scale / s)) / (2LL * (h / s)));
    double t[4] = {0, 0, 0, 0};
    // The transform's four doubles are copied bit for bit and read back in the shader with
    // packDouble2x32: a0.xy and a0.zw hold the x and y origins, and a1.xy and a1.zw the per-pixel
    // steps.
    m7hd_transform_at(model, (uint32_t)(B / scale), (double)(B % scale) / scale, t);
    memcpy(r->affine + (size_t)k * 8, t, 32);
  }

  // VRAM snapshots: kept per layer by key and content; only changed layers are uploaded.
  r->draw_number++;
  r->last_uploads = 0;
  // Maps each export snapshot index to the array layer holding its content, and feeds the
  // metadata's layer field.
  int layer_of[kM7hdMaxSnapshots];
  for (uint32_t i = 0; i < e.snapshot_count; ++i) {
    const HdMode7Snapshot* snap = e.snapshots[i];
    int found = -1;
    for (int l = 0; l < r->layers && found < 0; ++l)
      if (r->slots[l].used && r->slots[l].key == snap->key && !memcmp(r->slots[l].copy, snap->vram, 65536)) found = l;
    if (found < 0) {
      // An empty layer, else the one used longest ago (never one this draw already uses).
      for (int l = 0; l < r->layers && found < 0; ++l)
        if (!r->slots[l].used) found = l;
      if (found < 0) {
        // Starting at draw_number excludes any slot already stamped by this draw, so the loop only
        // picks a strictly older slot.
        uint64_t oldest = r->draw_number;
        for (int l = 0; l < r->layers; ++l)
          if (r->slots[l].stamp < oldest) {
            oldest = r->slots[l].stamp;
            found = l;
          }
      }
      if (found < 0) return false;
      SnapshotSlot& slot = r->slots[found];
      slot.used = true;
      slot.key = snap->key;
      memcpy(slot.copy, snap->vram, 65536);
      gl.glActiveTexture(GL_TEXTURE4);
      gl.glBindTexture(GL_TEXTURE_2D_ARRAY, r->tex[4]);
      // Snapshot rows are 16-bit texels, so 2-byte alignment is enough; the guard restores the
      // caller's value afterwards.
      gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
      gl.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, found, 256, 128, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                         slot.copy);
      r->last_uploads++;
    }
    r->slots[found].stamp = r->draw_number;
    layer_of[i] = found;
  }

  for (uint32_t y = 0; y < L; ++y) {
    const HdMode7LineRecord& rec = e.lines[y];
    for (uint32_t x = 0; x < W; ++x) {
      size_t i = (size_t)y * W + x;
      // An external frame replaces the model's native row; frame_pitch / 4 converts the byte pitch
      // to pixels.
      r->native[i] = frame ? frame[(size_t)y * (frame_pitch / 4) + x] : rec.native_row[x];
      r->overlay[i] = overlay ? overlay[(size_t)y * (overlay_pitch / 4) + x] : 0;
      // The shader reads this texel as obj.x (sprite value compared by priority), obj.y (sprite
      // colour), obj.z (visibility bits) and obj.w (nonzero means the native pixel is kept).
      uint16_t* o = r->object + i * 4;
      o[0] = rec.sprite_entries[x];
      o[1] = rec.sprite_colours[x];
      o[2] = rec.column_masks[x];
      o[3] = rec.native_overrides[x];
    }
    // 256 entries of 2 bytes each, which is 512 bytes per line.
    memcpy(r->palette + (size_t)y * 256, rec.palette, 512);
    int32_t* m = r->meta + (size_t)y * 24;
    // Kind-1 lines carry no snapshot and get layer 0. The shader outputs the native pixel for them
    // (m0.x == 1), so that layer is never read.
    bool recorded = rec.kind != 1;
    // Six RGBA texels per line. Texel 0 holds kind, layer, m7sel and brightness. Texel 1 holds
    // transform[0..3], the origins and steps. Texel 2 holds transform[4..5] (the sub-steps),
    // column offset and left edge. Texel 3 holds right edge, fixed colour, cgwsel and cgadsub. In
    // texel 5, z is layer_flags: bit 0 selects direct colour, and bit 1 enables the second
    // priority from the index's top bit.
    const int32_t row[24] = {rec.kind, recorded ? layer_of[rec.snapshot] : 0, rec.m7sel, rec.brightness,
                             rec.transform[0], rec.transform[1], rec.transform[2], rec.transform[3],
                             rec.transform[4], rec.transform[5], rec.column_offset, rec.left_edge,
                             rec.right_edge, rec.fixed_colour, rec.cgwsel, rec.cgadsub,
                             0, 0, 0, 0,
                             0, 0, rec.layer_flags, 0};
    memcpy(m, row, sizeof(row));
  }
  // Resets unpack state after the snapshot uploads, because the staging rows are tightly packed.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  upload_2d(r, 0, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, (int)W, (int)L, r->native);
  upload_2d(r, 1, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, (int)W, (int)L, r->object);
  upload_2d(r, 2, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 256, (int)L, r->palette);
  upload_2d(r, 3, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 6, (int)L, r->meta);
  upload_2d(r, 6, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 2, h, r->affine);
  upload_2d(r, 7, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, (int)W, (int)L, r->overlay);

  // Only one program is used per draw, chosen by any_affine above.
  GLuint prog = any_affine ? r->prog_affine : r->prog_register;
  gl.glUseProgram(prog);
  for (int i = 0; i < kPlanes; ++i) {
    gl.glActiveTexture(GL_TEXTURE0 + i);
    gl.glBindTexture((i == 4 || i == 5) ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, r->tex[i]);
    gl.glUniform1i(gl.glGetUniformLocation(prog, kSamplerNames[i]), i);
  }
  // requested is the full-scale raster. The shader maps each output pixel to the centre of its
  // block, so a target smaller than requested samples the raster instead of cropping it.
  gl.glUniform2i(gl.glGetUniformLocation(prog, "requested"), scale * (int)W, scale * (int)L);
  gl.glUniform2i(gl.glGetUniformLocation(prog, "output_size"), w, h);
  gl.glUniform1i(gl.glGetUniformLocation(prog, "scale"), scale);
  gl.glUniform1i(gl.glGetUniformLocation(prog, "sampling"), s);
  gl.glViewport(0, 0, w, h);
  // Disables capabilities that would alter the written colours or skip pixels; the guard restores
  // them.
  gl.glDisable(GL_BLEND);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_CULL_FACE);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glDisable(GL_FRAMEBUFFER_SRGB);
  gl.glBindVertexArray(r->vao);
  gl.glDrawArrays(GL_TRIANGLES, 0, 3);
  GLenum err = gl.glGetError();
  // The injected error is consumed by the single draw it affects.
  if (g_inject_error) {
    g_inject_error = false;
    err = GL_INVALID_OPERATION;
  }
  if (err != GL_NO_ERROR) {
    // Sticky: every later draw and render refuses, leaving the caller on the native picture.
    r->failed = true;
    fprintf(stderr, "SNES HD GPU error0x%x; native fallback\n", (unsigned)err);
    return false;
  }
  return true;
}

// Binds fb as the draw target and attaches an RGBA8 texture. The texture is created on first use
// and reallocated only when the size changes. The function reports false unless the framebuffer is
// complete with no GL error.
bool target_texture(GLuint fb, GLuint* tex, int* tw, int* th, int w, int h) {
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
  if (*tw != w || *th != h || !*tex) {
    if (!*tex) gl.glGenTextures(1, tex);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, *tex);
    nearest(GL_TEXTURE_2D);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    *tw = w;
    *th = h;
  }
  gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *tex, 0);
  return gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && gl.glGetError() == GL_NO_ERROR;
}

}  // namespace

bool m7hd_gpu_render(HdGpuRenderer* r, const HdMode7Model* model, int scale, int viewport_w, int viewport_h,
                     bool visible_samples, uint64_t budget, const uint32_t* frame, int frame_pitch,
                     const uint32_t* overlay, int overlay_pitch, HdGpuOutput* out) {
  if (!r || r->failed || !out) return false;
  HdMode7Export e;
  if (!m7hd_export(model, &e)) return false;
  const uint64_t W = e.row_width, L = e.line_count;
  // Refusal bounds: up to 1024 × 512 lines, scale 1 to 64, and a budget above 3 bytes.
  if (W < 1 || W > 1024 || L < 1 || L > 512 || scale < 1 || scale > 64 || budget <= 3) return false;
  const uint64_t limit = (uint64_t)limit_of(r);
  uint64_t tw = W * (uint64_t)scale, th = L * (uint64_t)scale;
  // Estimated cost is h·((W+1)·4 + w)·4 bytes. For example, W=256, L=224 and scale 4 give a
  // 1024×896 target costing 896·2052·4 = 7,354,368 bytes. Both sides halve until the target fits,
  // and 1×1 still not fitting refuses.
  const auto too_big = [&](uint64_t w, uint64_t h) { return w > limit || h > limit || h * ((W + 1) * 4 + w) * 4 > budget; };
  while (too_big(tw, th)) {
    if (tw == 1 && th == 1) return false;
    tw = tw > 1 ? tw / 2 : 1;
    th = th > 1 ? th / 2 : 1;
  }
  // In visible-samples mode the viewport size is used as is, with no halving; if it doesn't fit,
  // the render refuses.
  if (visible_samples) {
    tw = (uint64_t)(viewport_w > 0 ? viewport_w : 0);
    th = (uint64_t)(viewport_h > 0 ? viewport_h : 0);
    if (tw < 1 || th < 1 || tw > limit || th > limit || th * ((W + 1) * 4 + tw) * 4 > budget) return false;
  }
  // Supersample factors outside 1 to 4 are treated as 1.
  const uint64_t s = e.supersample >= 1 && e.supersample <= 4 ? e.supersample : 1;
  const auto ss_too_big = [&](uint64_t w, uint64_t h) {
    // Counts the s²-sized intermediate plus the output (s²+1 texels per output pixel), and
    // requires each side times s within the limit. For example, s=2, a 1024×896 target and W=256
    // cost 896·(5120+2056)·4 = 25,718,784 bytes.
    return limit / s < w || limit / s < h || budget < h * (w * (s == 1 ? 1 : s * s + 1) + (W + 1) * s * 4) * 4;
  };
  while (ss_too_big(tw, th)) {
    if (tw == 1 && th == 1) return false;
    if (tw > 1) tw /= 2;
    // Width halves first; height halves only if the target is still too big. The aspect can
    // therefore change by a factor of two between steps.
    if (ss_too_big(tw, th) && th > 1) th /= 2;
  }
  StateGuard guard;
  // Drains errors left by earlier GL work, so the checks below see only errors raised here.
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  if (!target_texture(r->out_fb, &r->out_tex, &r->out_w, &r->out_h, (int)tw, (int)th)) return false;
  bool ok;
  if (s == 1) {
    ok = draw(r, e, model, scale, (int)tw, (int)th, 1, frame, frame_pitch, overlay, overlay_pitch);
  } else {
    // The intermediate rasters at scale·s with sampling s. The shader sends the s×s pixels of each
    // block to adjacent sub-positions, and the downsample pass averages them.
    int sw = (int)(tw * s), sh = (int)(th * s);
    ok = target_texture(r->mid_fb, &r->mid_tex, &r->mid_w, &r->mid_h, sw, sh) &&
         draw(r, e, model, scale * (int)s, sw, sh, (int)s, frame, frame_pitch, overlay, overlay_pitch);
    // Compiled on the first supersampled render. If it fails, prog_down stays 0, this render
    // refuses, and the next one tries to compile again.
    if (ok && !r->prog_down) r->prog_down = program("#version 330\n", "", kDownsample, "downsample");
    if (ok && r->prog_down) {
      gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r->out_fb);
      gl.glUseProgram(r->prog_down);
      gl.glActiveTexture(GL_TEXTURE0);
      gl.glBindTexture(GL_TEXTURE_2D, r->mid_tex);
      gl.glUniform1i(gl.glGetUniformLocation(r->prog_down, "source"), 0);
      gl.glUniform1i(gl.glGetUniformLocation(r->prog_down, "sampling"), (int)s);
      gl.glViewport(0, 0, (int)tw, (int)th);
      gl.glBindVertexArray(r->vao);
      gl.glDrawArrays(GL_TRIANGLES, 0, 3);
      ok = gl.glGetError() == GL_NO_ERROR;
    } else {
      ok = false;
    }
  }
  if (!ok) return false;
  if ((int)tw != r->said_w || (int)th != r->said_h || scale != r->said_scale || visible_samples != r->said_visible) {
    fprintf(stderr, "[snes-hd] mode=%s requested=%ux raster=%ux%u target=%ux%u bytes=%llu\n",
            visible_samples ? "visible-samples" : "full-target", (unsigned)scale, (unsigned)(scale * W),
            (unsigned)(scale * L), (unsigned)tw, (unsigned)th, (unsigned long long)(tw * th * 4));
    r->said_w = (int)tw;
    r->said_h = (int)th;
    r->said_scale = scale;
    r->said_visible = visible_samples;
  }
  // The texture remains owned by the renderer; a later render may redraw or resize it in place.
  out->texture = r->out_tex;
  out->width = (int)tw;
  out->height = (int)th;
  out->visible_samples = visible_samples;
  return true;
}
