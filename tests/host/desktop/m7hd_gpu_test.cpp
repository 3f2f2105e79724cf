// High-resolution Mode 7 on a real OpenGL context (Xvfb with Mesa): the renderer's pictures of
// a model captured from the Mode 7 test cartridge against a CPU reference of the per-pixel program
// (texel at the finer position, tile and colour lookups, priorities, window, colour math,
// brightness), the native picture at scale 1, the target sizes under texture limits, and the
// refusals that keep the native picture.
#include "console/devices/snes_console.h"
#include "console/video/m7hd.h"
#include "console/video/ppu.h"
#include "host/config/config_ini.h"
#include "host/startup/runtime_link.h"
#include "host/video/gl_funcs.h"
#include "host/video/m7hd_gpu.h"
#include "host/video/present.h"
#include "platform/sdl_adapter.h"
#include "runtime/bus.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Xvfb server shared by every test in the suite: created in SetUpTestSuite, deleted in
// TearDownTestSuite, and SetUp skips each test when its pid is negative because the server did not
// start.
XvfbServer* g_x;

int fd(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Decodes a two-bit window-region setting against whether the pixel is inside the colour window: 0
// never, 1 outside only, 2 inside only, 3 always; used for both the clip-to-black and the
// prevent-math fields.
bool cond(int c, bool inside) { return c == 0 ? false : (c == 1 ? !inside : (c == 2 ? inside : true)); }
// Snaps V to the nearest integer when it lies within a tolerance that grows with its magnitude
// (about 1.9e-9 up to 1048576), so the floor taken afterwards does not drop a whole texel on a
// rounding error: 3.9999999999999996 becomes 4, not 3.
double canonical(double v) {
  double tol = std::fmax(1048576.0, std::fabs(v)) * 1.7763568394002505e-15;
  double r = std::floor(v + 0.5);
  return std::fabs(v - r) <= tol ? r : v;
}

// The per-pixel program as the design states it, for one output pixel of a (w x h) picture at
// SCALE with S samples per axis; RGB as 0xRRGGBB.
struct Reference {
  const HdMode7Model* model;
  HdMode7Export e;
  int scale, w, h, s;
  // Filled once by the constructor for all H rows, so pixel() only indexes it by output row.
  std::vector<double> rows;  // per output row: origin x, origin y, step x, step y

  Reference(const HdMode7Model* m, int scale_, int w_, int h_, int s_) : model(m), scale(scale_), w(w_), h(h_), s(s_) {
    m7hd_export(m, &e);
    rows.assign((size_t)h * 4, 0.0);
    for (int k = 0; k < h; ++k) {
      long long B = k % s + (long long)s * (((long long)e.line_count * (2 * (k / s) + 1) * (scale / s)) / (2LL * (h / s)));
      m7hd_transform_at(m, (uint32_t)(B / scale), (double)(B % scale) / scale, &rows[(size_t)k * 4]);
    }
  }
  // VALUE packs the layer in bits 8 to 11 and the colour index in the low byte. Direct colour on
  // layer 0 spreads the index bits over the 15-bit colour: 0xFF gives 0x639C. Layers 4 and 6 take
  // the sprite's colour; every other layer, the backdrop included, reads the line's palette.
  uint16_t colour_of(int value, const HdMode7LineRecord& r, bool direct, uint16_t sprite) const {
    int layer = (value >> 8) & 15, idx = value & 255;
    if (layer == 0 && direct) return (uint16_t)(((idx & 7) << 2) | ((idx & 56) << 4) | ((idx & 192) << 7));
    if (layer == 4 || layer == 6) return sprite;
    return r.palette[idx];
  }
  // Returns black when the native column falls outside the line's drawn span.
  uint32_t pixel(int px, int py) const {
    const int rw = scale * (int)e.row_width, rh = scale * (int)e.line_count;
    int p[2];
    const int pix[2] = {px, py}, req[2] = {rw, rh}, out[2] = {w, h};
    // Maps the centre of the output pixel's block of S samples onto the requested grid, then adds
    // the sample within the block; when the output size equals the requested size this gives p =
    // px, e.g. (2*7+1)*512/1024 = 7.
    for (int a = 0; a < 2; ++a) p[a] = ((pix[a] / s) * 2 + 1) * (req[a] / s) / ((out[a] / s) * 2) * s + pix[a] % s;
    const int nx = p[0] / scale, ny = p[1] / scale, sx = p[0] % scale;
    const HdMode7LineRecord& r = e.lines[ny];
    // Scale 1, lines of kind 1 and overridden columns all reproduce the native row exactly.
    if (scale == 1 || r.kind == 1 || r.native_overrides[nx]) return r.native_row[nx] & 0xFFFFFF;
    const int x = r.column_offset + nx;
    int rgb[3] = {0, 0, 0};
    if (x >= r.left_edge && x < r.right_edge) {
      // Bits of the column mask as tested below: 1 and 2 put the Mode 7 layer on the main and sub
      // screens, 4 and 8 the sprite, 16 marks the colour window, 32 and 64 the EXTBG layer.
      const int vis = r.column_masks[nx];
      int index = 0;
      // The map is read only if some Mode 7 or EXTBG layer is shown; otherwise the index stays 0,
      // which is transparent.
      if (vis & (1 | 2 | 32 | 64)) {
        const double* a = &rows[(size_t)py * 4];
        // The sub-column SX adds its fraction to the column before the row's origin and step are
        // applied, which is what gives the finer positions; dividing by 256 and flooring yields
        // the texel.
        const double fx = (double)x + (double)sx / (double)scale;
        int t[2] = {(int)std::floor(canonical((a[0] + fx * a[2]) / 256.0)),
                    (int)std::floor(canonical((a[1] + fx * a[3]) / 256.0))};
        const bool outside = t[0] < 0 || t[0] > 1023 || t[1] < 0 || t[1] > 1023;
        const uint8_t* vram = e.snapshots[r.snapshot]->vram;
        const auto word = [&](int addr) { return (uint16_t)(vram[2 * addr] | vram[2 * addr + 1] << 8); };
        int tile = -1;
        // Outside the 1024 by 1024 map with bit 0x80 set, bit 0x40 selects tile 0 and otherwise
        // the pixel is transparent. Without bit 0x80 the coordinates wrap. Tile 0 still uses the
        // texel's low three bits, which the & 7 takes correctly for negative coordinates too.
        if (outside && (r.m7sel & 0x80)) {
          if (r.m7sel & 0x40) tile = 0;
        } else {
          t[0] &= 1023;
          t[1] &= 1023;
          // The map's low bytes hold a 128 by 128 tile grid; each tile's 64 pixels are the high
          // bytes of 64 consecutive words.
          tile = word((t[1] / 8) * 128 + t[0] / 8) & 255;
        }
        if (tile >= 0) index = word(tile * 64 + (t[1] & 7) * 8 + (t[0] & 7)) >> 8;
      }
      // Values compete by plain integer comparison, so the priority in bits 12 and up decides
      // first; a transparent Mode 7 pixel becomes the backdrop, layer 5 at priority 0.
      const int bg = index ? (0x5000 | index) : 0x500;
      int main_v = (vis & 1) ? bg : 0x500, sub_v = (vis & 2) ? bg : 0x500;
      // With EXTBG, bit 7 of the index is the layer-1 pixel's priority and the low 7 bits its
      // colour; it can only replace a value lower than its own.
      if ((r.layer_flags & 2) && (index & 0x7F)) {
        int v2 = ((index & 0x80) ? 0x9100 : 0x1100) | (index & 0x7F);
        if ((vis & 32) && v2 > main_v) main_v = v2;
        if ((vis & 64) && v2 > sub_v) sub_v = v2;
      }
      const int spr = r.sprite_entries[nx];
      if ((vis & 4) && spr > main_v) main_v = spr;
      if ((vis & 8) && spr > sub_v) sub_v = spr;
      const bool inside = vis & 16;
      const int ctl = r.cgwsel, desig = r.cgadsub;
      const bool clip = cond(ctl >> 6 & 3, inside), prevent = cond(ctl >> 4 & 3, inside);
      const int layer = main_v >> 8 & 15;
      const bool math = layer < 6 && !prevent && (desig & (1 << layer));
      const bool direct = r.layer_flags & 1;
      const int mc = colour_of(main_v, r, direct, r.sprite_colours[nx]);
      int oc = r.fixed_colour;
      bool halve = desig & 0x40;
      // With the sub screen as the addend, a sub value whose low byte is zero falls back to the
      // fixed colour without halving.
      if (ctl & 2) {
        if (sub_v & 255)
          oc = colour_of(sub_v, r, direct, r.sprite_colours[nx]);
        else
          halve = false;
      }
      for (int c = 0; c < 3; ++c) {
        // Clipping zeroes the main colour, yet the addend is still added or subtracted; halving is
        // skipped for clipped pixels.
        int q = clip ? 0 : (mc >> (5 * c)) & 31;
        if (math) {
          int o = (oc >> (5 * c)) & 31;
          q = (desig & 0x80) ? std::max(0, q - o) : q + o;
          if (halve && !clip) q >>= 1;
        }
        q = std::min(q, 31);
        // Brightness scales the 5-bit channel with rounding: 31 at 15 stays 31, 31 at 7 gives
        // (434+15)/30 = 14.
        int lv = (2 * q * r.brightness + 15) / 30;
        // Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 14 gives 115.
        rgb[c] = (lv << 3) | (lv >> 2);
      }
    }
    return (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2];
  }
};

// Reads the renderer's output texture back, rows from the top, as 0xRRGGBB.
std::vector<uint32_t> read_output(const HdGpuOutput& o) {
  GLuint fb = 0;
  gl.glGenFramebuffers(1, &fb);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  // A temporary read framebuffer exposes the output texture to glReadPixels and is deleted before
  // returning.
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
  std::vector<uint8_t> rgba((size_t)o.width * o.height * 4);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(0, 0, o.width, o.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl.glDeleteFramebuffers(1, &fb);
  std::vector<uint32_t> out((size_t)o.width * o.height);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (uint32_t)rgba[4 * i] << 16 | (uint32_t)rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
  return out;
}

class HdMode7Gpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_x = new XvfbServer;
    // On failure the environment is left alone; the failure is reported when each test's SetUp
    // skips.
    if (!g_x->start()) return;
    // SDL is pointed at the private X display so windows and GL contexts come from Mesa on Xvfb.
    setenv("DISPLAY", g_x->name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete g_x;
    g_x = nullptr;
  }
  void SetUp() override {
    if (g_x->pid < 0) GTEST_SKIP() << "no X server for the window tests: " << g_x->error;
    config_reset_defaults();
    g_config.mode7_enabled = 0;  // the captures here are the test's own
    ASSERT_TRUE(platform_sdl_init(SDL_INIT_VIDEO)) << SDL_GetError();
    gl_renderer_ops(&ops_);
    // The GL back end becomes the global renderer, which host_present in the back-end test uses.
    g_renderer_ops = ops_;
    win_ = platform_sdl_create_window("hd test", 256, 224, SDL_WINDOW_OPENGL);
    ASSERT_NE(win_, nullptr) << SDL_GetError();
    g_video.window = win_;
    ASSERT_TRUE(ops_.init(win_)) << SDL_GetError();
    // Every test starts, and TearDown ends, with limit 0; the limit test shows this leaves a
    // scale-8 target at full size.
    m7hd_gpu_set_texture_limit(0);
  }
  void TearDown() override {
    if (capture_) {
      // The capture is detached from the PPU before it is destroyed.
      m7hd_attach(capture_, nullptr, 0);
      m7hd_destroy(capture_);
    }
    if (win_) {
      ops_.destroy();
      SDL_DestroyWindow(win_);
      g_video.window = nullptr;
      platform_sdl_quit();
    }
    m7hd_gpu_set_texture_limit(0);
  }
  // A Mode 7 cartridge's picture, captured over a few frames with SUPERSAMPLE.
  const HdMode7Model* capture_mode7(int supersample, const char* cart = "ppu_mode7") {
    // A new capture replaces the previous one, so a model returned earlier is no longer usable
    // after this call.
    if (capture_) {
      m7hd_attach(capture_, nullptr, 0);
      m7hd_destroy(capture_);
      capture_ = nullptr;
    }
    rom_ = test_read_file(test_cart_path(cart));
    EXPECT_FALSE(rom_.empty());
    frame_runtime_reset();
    EXPECT_TRUE(host_runtime_start(generic_title_info(), rom_.data(), rom_.size(), nullptr));
    capture_ = m7hd_create();
    // Geometry is updated after the runtime starts and before attaching, and again each frame,
    // because the last step of the back-end test shows it can detach a capture.
    frame_geometry_update();
    EXPECT_TRUE(m7hd_attach(capture_, bus_console()->ppu, 224));
    // The returned model belongs to capture_ and lives until the next capture or TearDown.
    m7hd_set_supersample(capture_, supersample);
    for (int i = 0; i < 8; ++i) {
      host_runtime_run_frame(0);
      frame_geometry_update();
      host_runtime_render_frame();
    }
    return m7hd_model(capture_);
  }
  RendererOps ops_{};
  SDL_Window* win_ = nullptr;
  HdMode7Capture* capture_ = nullptr;
  std::vector<uint8_t> rom_;
};

// The captured floor with every line and column given settings the cartridges never use: the
// area outside the map transparent or tile 0, colour math of each kind with the colour window,
// direct colour, EXTBG, dimmed brightness, sprites of both kinds in front and behind, narrow drawn
// spans and columns kept native.
struct EdgeModel {
  HdMode7Model model;
  std::vector<HdMode7LineRecord> lines;
  // The lines are copied and model.lines is repointed at the copy, so edits never reach the
  // capture; a copied EdgeModel would still point at the original's lines.
  explicit EdgeModel(const HdMode7Model* from) : model(*from), lines(from->lines, from->lines + from->line_count) {
    model.lines = lines.data();
    static const uint8_t kCtl[] = {0x00, 0x42, 0x80, 0xC0, 0x10, 0x22, 0x52, 0x62};
    static const uint8_t kDesig[] = {0x01, 0x41, 0x81, 0xC1, 0x20, 0x30, 0x11, 0x00};
    for (uint32_t y = 0; y < from->line_count; ++y) {
      HdMode7LineRecord& r = lines[y];
      // Only lines of kind 4 are changed; the rest keep their captured settings.
      if (r.kind != 4) continue;
      r.m7sel = (uint8_t)((r.m7sel & 3) | (y % 3 == 1 ? 0x80 : 0) | (y % 3 == 2 ? 0xC0 : 0));
      // Control cycles every line and designation every eight lines, so each 64 lines cover all 64
      // pairs.
      r.cgwsel = kCtl[y % 8];
      r.cgadsub = kDesig[(y / 8) % 8];
      r.fixed_colour = (uint16_t)(y * 1237u & 0x7FFF);
      r.brightness = (uint8_t)(y % 5 == 0 ? 7 : (y % 5 == 1 ? 0 : 15));
      r.layer_flags = (uint8_t)((y % 4 == 1 ? 1 : 0) | (y % 6 == 2 ? 2 : 0));
      if (y % 9 == 4) {
        r.left_edge = 40;
        r.right_edge = 200;
      }
      for (uint32_t x = 0; x < from->row_width; ++x) {
        uint32_t k = x * 37u + y * 11u;
        // One column in seven gets an arbitrary mask from K; the others keep theirs and, one in
        // three, gain the colour-window bit.
        r.column_masks[x] = (uint8_t)(k % 7 == 0 ? (k & 0x7F) : (r.column_masks[x] | (k % 3 == 0 ? 0x10 : 0)));
        if (k % 5 == 0) {
          // The sprite value packs priority from bits 3 to 5 of K, layer 4 or 6 and an index, so
          // it competes by the same comparison as the layers.
          r.sprite_entries[x] = (uint16_t)(((k >> 3) & 0x7) << 12 | (k % 2 ? 0x400 : 0x600) | (k & 0xFF));
          r.sprite_colours[x] = (uint16_t)(k * 2654435761u >> 17);
        }
        r.native_overrides[x] = (uint8_t)(k % 41 == 0);
      }
    }
  }
};

TEST_F(HdMode7Gpu, PicturesEqualTheReferencePixelForPixel) {
  struct Source {
    const char* cart;
    bool edges;
  } sources[] = {{"ppu_mode7", false}, {"ppu_mode7_extbg", false}, {"ppu_mode7", true}};
  for (const Source& src : sources) {
    SCOPED_TRACE(std::string(src.cart) + (src.edges ? " with edge settings" : ""));
    const HdMode7Model* captured = capture_mode7(1, src.cart);
    ASSERT_NE(captured, nullptr);
    // Built for every source, though only the third uses it.
    EdgeModel edge(captured);
    const HdMode7Model* model = src.edges ? &edge.model : captured;
    HdMode7Export e;
    ASSERT_TRUE(m7hd_export(model, &e));
    int mode7_lines = 0;
    for (uint32_t i = 0; i < e.line_count; ++i) mode7_lines += e.lines[i].kind == 4;
    // Over 100 Mode 7 lines keeps the comparison from passing on native lines alone.
    ASSERT_GT(mode7_lines, 100);
    HdGpuRenderer* r = m7hd_gpu_create();
    ASSERT_NE(r, nullptr);
    for (int scale : {1, 2, 3, 4}) {
      SCOPED_TRACE(scale);
      HdGpuOutput o{};
      testing::internal::CaptureStderr();
      // Zero viewport and false request the full target, 256 by 224 times the scale.
      ASSERT_TRUE(m7hd_gpu_render(r, model, scale, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
      std::string said = testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find("[snes-hd] mode=full-target requested=" + std::to_string(scale) + "x"), std::string::npos)
          << said;
      ASSERT_EQ(o.width, 256 * scale);
      ASSERT_EQ(o.height, 224 * scale);
      std::vector<uint32_t> got = read_output(o);
      // Output size equals the requested size and S is 1, so each reference pixel maps to itself.
      Reference ref(model, scale, o.width, o.height, 1);
      int mismatches = 0, differs_from_native = 0;
      for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
          uint32_t want = ref.pixel(x, y);
          uint32_t have = got[(size_t)y * o.width + x];
          if (have != want && mismatches++ < 5)
            ADD_FAILURE() << x << "," << y << std::hex << ": " << have << " want " << want;
          // The native value is that of the native pixel covering this output pixel.
          differs_from_native += want != (e.lines[y / scale].native_row[x / scale] & 0xFFFFFF);
        }
      EXPECT_EQ(mismatches, 0);
      if (scale == 1)
        EXPECT_EQ(differs_from_native, 0);  // scale 1 is the native picture
      else
        EXPECT_GT(differs_from_native, 1000);  // the finer positions show
    }
    // A repeated frame finds its VRAM snapshot on the GPU already.
    HdGpuOutput o{};
    testing::internal::CaptureStderr();
    // The same model at scale 2 again must reuse the snapshot already on the GPU.
    ASSERT_TRUE(m7hd_gpu_render(r, model, 2, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m7hd_gpu_last_snapshot_uploads(r), 0);
    m7hd_gpu_free(r);
  }
}

// Through the OpenGL back end with Mode7Enabled: the host captures the frame's model itself and
// the window shows the HD picture. With exact sampling the target is the viewport, here 512 x 448
// for scale 2, so the window holds the reference picture pixel for pixel.
TEST_F(HdMode7Gpu, TheBackEndShowsTheHdLayer) {
  g_config.mode7_enabled = 1;
  g_config.mode7_scale = 2;
  g_config.display_aspect = 1;
  g_config.linear_filtering = 0;
  g_video.output_method = 2;
  // The window is remade at 512 by 448 so the viewport equals the scale-2 target.
  ops_.destroy();
  SDL_DestroyWindow(win_);
  win_ = platform_sdl_create_window("hd test", 512, 448, SDL_WINDOW_OPENGL);
  ASSERT_NE(win_, nullptr) << SDL_GetError();
  g_video.window = win_;
  ASSERT_TRUE(ops_.init(win_)) << SDL_GetError();
  rom_ = test_read_file(test_cart_path("ppu_mode7"));
  frame_runtime_reset();
  ASSERT_TRUE(host_runtime_start(generic_title_info(), rom_.data(), rom_.size(), nullptr));
  for (int i = 0; i < 8; ++i) {
    host_runtime_run_frame(0);
    frame_geometry_update();
    host_runtime_render_frame();
  }
  const HdMode7Model* model = hd_capture_model();
  ASSERT_NE(model, nullptr);
  std::vector<uint32_t> back(512 * 448);
  // The readback is requested before host_present so it captures the presented window.
  gl_readback_request(back.data(), 512, 448);
  testing::internal::CaptureStderr();
  host_present();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("[snes-hd] mode=visible-samples requested=2x raster=512x448 target=512x448"), std::string::npos)
      << said;
  Reference ref(model, 2, 512, 448, 1);
  int mismatches = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) {
      uint32_t want = ref.pixel(x, y), have = back[(size_t)y * 512 + x];
      if (have != want && mismatches++ < 5) ADD_FAILURE() << x << "," << y << std::hex << ": " << have << " want " << want;
    }
  EXPECT_EQ(mismatches, 0);
  // Mode 7 is switched off before the geometry update so the host's capture is dropped before
  // TearDown.
  g_config.mode7_enabled = 0;
  frame_geometry_update();  // detaches the host's capture
  g_video.output_method = 0;
}

TEST_F(HdMode7Gpu, SupersamplingAveragesTheFinerSamples) {
  const HdMode7Model* model = capture_mode7(2);
  ASSERT_NE(model, nullptr);
  HdGpuRenderer* r = m7hd_gpu_create();
  ASSERT_NE(r, nullptr);
  HdGpuOutput o{};
  ASSERT_TRUE(m7hd_gpu_render(r, model, 2, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  ASSERT_EQ(o.width, 512);
  ASSERT_EQ(o.height, 448);
  // The first render of a new renderer has to upload the snapshot.
  EXPECT_GT(m7hd_gpu_last_snapshot_uploads(r), 0);
  std::vector<uint32_t> got = read_output(o);
  // Supersample 2 at scale 2 is compared with a scale-4 reference of 1024 by 896 with S=2; each
  // output pixel is the rounded mean of its 2 by 2 reference samples.
  Reference ref(model, 4, 1024, 896, 2);
  int mismatches = 0;
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) {
      int total[3] = {0, 0, 0};
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          uint32_t v = ref.pixel(2 * x + i, 2 * y + j);
          for (int c = 0; c < 3; ++c) total[c] += (int)(v >> (16 - 8 * c) & 255);
        }
      uint32_t want = 0;
      for (int c = 0; c < 3; ++c) want |= (uint32_t)((total[c] + 2) / 4) << (16 - 8 * c);
      uint32_t have = got[(size_t)y * o.width + x];
      if (have != want && mismatches++ < 5) ADD_FAILURE() << x << "," << y << std::hex << ": " << have << " want " << want;
    }
  EXPECT_EQ(mismatches, 0);
  m7hd_gpu_free(r);
}

TEST_F(HdMode7Gpu, TargetsHalveToTheLimitsAndRefusalsKeepNative) {
  const HdMode7Model* model = capture_mode7(1);
  ASSERT_NE(model, nullptr);
  HdGpuRenderer* r = m7hd_gpu_create();
  ASSERT_NE(r, nullptr);
  struct Limit {
    int limit, w, h;
  } limits[] = {{0, 2048, 1792}, {2048, 2048, 1792}, {1024, 1024, 896}};
  for (const Limit& l : limits) {
    m7hd_gpu_set_texture_limit(l.limit);
    HdGpuOutput o{};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m7hd_gpu_render(r, model, 8, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o)) << l.limit;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.width, l.w) << l.limit;
    EXPECT_EQ(o.height, l.h) << l.limit;
  }
  m7hd_gpu_set_texture_limit(0);
  // Visible samples: the viewport's size.
  HdGpuOutput o{};
  testing::internal::CaptureStderr();
  // With visible samples the target follows the 960 by 720 viewport, not the scale.
  ASSERT_TRUE(m7hd_gpu_render(r, model, 8, 960, 720, true, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[snes-hd] mode=visible-samples"), std::string::npos);
  EXPECT_EQ(o.width, 960);
  EXPECT_EQ(o.height, 720);

  // More VRAM snapshots than the GPU holds layers: this frame stays native.
  HdMode7Export e;
  ASSERT_TRUE(m7hd_export(model, &e));
  // The copy is heap-allocated and its snapshot table is filled with one snapshot repeated up to
  // the maximum count, which the renderer refuses.
  HdMode7Model* big = static_cast<HdMode7Model*>(calloc(1, sizeof(HdMode7Model)));
  *big = *model;
  big->snapshot_count = kM7hdMaxSnapshots;
  for (uint32_t i = 0; i < kM7hdMaxSnapshots; ++i) big->snapshots[i] = e.snapshots[0];
  EXPECT_FALSE(m7hd_gpu_render(r, big, 2, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  free(big);
  // Scale 65 is refused, and neither refusal marks the renderer as failed.
  EXPECT_FALSE(m7hd_gpu_render(r, model, 65, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  EXPECT_FALSE(m7hd_gpu_failed(r));

  // A GL error: one message, and native rendering for the rest of the run.
  m7hd_gpu_inject_error();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m7hd_gpu_render(r, model, 2, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  EXPECT_FALSE(m7hd_gpu_render(r, model, 2, 0, 0, false, kHdGpuBudget, nullptr, 0, nullptr, 0, &o));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(m7hd_gpu_failed(r));
  size_t first = said.find("SNES HD GPU error0x502; native fallback");
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("SNES HD GPU error", first + 1), std::string::npos) << said;
  m7hd_gpu_free(r);
}

}  // namespace
