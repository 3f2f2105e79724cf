// Line reuse against drawing every line, in the picture unit alone: frames rendered as the frame
// driver renders them (line 0, then lines 1-224) by one unit with reuse on and one built alike
// with it off, the host scribbling over both buffers before every frame. Widened screens with
// narrower drawn extents, forced blank on both renderers (the whole row, or the drawn columns),
// the per-pixel path's Mode 7 line start, the sprite overflow flags, interlaced objects, and host
// sprites, whose lines are reused only while what the host handed over and the pixels the line
// takes are as they were (the host can rewrite its pixels unseen).
#include <gtest/gtest.h>

#include <vector>

#include "console/video/ppu.h"
#include "ppu_scene.h"
#include "ppu_scenes.h"

namespace {

void render_pass(PpuFixture& f) {
  for (int l = 0; l <= 224; l++) ppu_render_line(f.ppu, l);
}

// One frame by FAST with line reuse on and by PLAIN with it off (reuse left on after); the two
// must end with the same picture. HOST_WROTE: the host wrote into both buffers since the last
// frame (and says so, as it must).
void render_both(PpuFixture& fast, PpuFixture& plain, bool host_wrote = true) {
  if (host_wrote) {
    ppu_output_changed(fast.ppu);
    ppu_output_changed(plain.ppu);
  }
  ppu_set_line_reuse(true);
  render_pass(fast);
  ppu_set_line_reuse(false);
  render_pass(plain);
  ppu_set_line_reuse(true);
  EXPECT_TRUE(fast.frame == plain.frame);
}

struct Scene {
  const char* name;
  int extra;
  uint32_t flags;
  void (*build)(PpuFixture&);
  int reused;  // 1 lines must be reused, 0 none may be, -1 either
};

const uint16_t kHostPixels[16 * 8] = {
    0x801F, 0x801F, 0x83E0, 0x83E0, 0xFC00, 0xFC00, 0x801F, 0x801F, 0x83E0, 0x83E0, 0xFC00, 0xFC00, 0x801F, 0x801F,
    0x83E0, 0x83E0};

TEST(PpuLineReuse, FramesEndAsDrawingEveryLine) {
  const Scene table[] = {
      {"mode 1 busy, widened 64 drawn 40 + 24", 64, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode1_busy(f);
         ppu_set_widescreen_extent(f.ppu, 40, 24, 0);
       },
       1},
      {"forced blank, whole-line renderer, widened 32", 32, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 20);
         f.w(0x2100, 0x8F);
       },
       1},
      {"forced blank, mode 5 per pixel, widened 48 drawn 16 + 16", 48, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode_hires_or_4(f, 5);
         ppu_set_widescreen_extent(f.ppu, 16, 16, 0);
         f.w(0x2100, 0x8F);
       },
       1},
      {"mode 7 EXTBG per pixel", 0, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::mode7_affine(f, 300, 40, -40, 300, 512, 512, 100, 60, 0x00);
         f.w(0x2133, 0x40);
         f.w(0x212C, 0x03);
       },
       1},
      {"mode 7 per pixel everywhere, mosaic", 0, 0,
       [](PpuFixture& f) {
         scenes::mode7_plane(f);
         scenes::mode7_affine(f, 256, 0, 0, 256, 512, 512, 0, 0, 0x00);
         f.w(0x2106, 0x31);
       },
       1},
      {"128 objects over their line limits", 0, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 0);
         OamImage o;
         for (int i = 0; i < 128; i++) o.set(i, (i * 9) & 0xFF, 60 + (i & 7), i & 0xFF, 0x30, i % 3 == 0);
         f.oam(o.b);
         f.w(0x2101, 0x03);
         f.w(0x212C, 0x11);
       },
       1},
      {"interlaced objects", 0, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 64);
         f.w(0x2133, 0x02);
       },
       -1},
      {"host sprites", 0, kPpuRenderWholeLine,
       [](PpuFixture& f) {
         scenes::mode1(f, false, 16);
         static OverlaySprite hs[1] = {{30, 40, 16, 8, 16, 3, 0, 0, {0, 0, 0}, 1, kHostPixels}};
         ppu_set_overlay_sprites(f.ppu, hs, 1);
       },
       1},
  };
  for (const Scene& s : table) {
    SCOPED_TRACE(s.name);
    PpuFixture fast(s.extra, s.flags), plain(s.extra, s.flags);
    s.build(fast);
    s.build(plain);
    const uint64_t before = ppu_lines_reused();
    // The host scribbles over both buffers before the first frames, then leaves them alone.
    for (int frame = 0; frame < 6; frame++) {
      SCOPED_TRACE(frame);
      const bool scribble = frame < 4;
      if (scribble)
        for (size_t i = 0; i < fast.frame.size(); i++) fast.frame[i] = plain.frame[i] = (uint32_t)(i * 2654435761u + frame);
      render_both(fast, plain, scribble);
      EXPECT_EQ(fast.ppu->range_over, plain.ppu->range_over);
      EXPECT_EQ(fast.ppu->time_over, plain.ppu->time_over);
      EXPECT_EQ(fast.ppu->m7_line_x, plain.ppu->m7_line_x);
      EXPECT_EQ(fast.ppu->m7_line_y, plain.ppu->m7_line_y);
    }
    const uint64_t reused = ppu_lines_reused() - before;
    if (s.reused == 1) EXPECT_GT(reused, 0u);
    if (s.reused == 0) EXPECT_EQ(reused, 0u);
  }
}

// A frame whose every line is reused into rows that still hold their pixels writes no row: the
// count of rows written stands still, and the picture is the one drawn. Once the host says it
// wrote into the buffer, the reused lines put their pixels back (and are counted), and without a
// word from it the rows are left as it wrote them.
TEST(PpuLineReuse, RowsStillHoldingTheirPixelsAreNotWrittenAgain) {
  PpuFixture fast, plain;
  scenes::mode1_busy(fast);
  scenes::mode1_busy(plain);
  render_both(fast, plain);
  render_both(fast, plain);
  const std::vector<uint32_t> drawn = fast.frame;
  uint64_t before = ppu_rows_written();
  const uint64_t reused = ppu_lines_reused();
  render_pass(fast);
  EXPECT_EQ(ppu_lines_reused() - reused, 224u);
  EXPECT_EQ(ppu_rows_written(), before);
  EXPECT_TRUE(fast.frame == drawn);
  // The host writes a row and says so: the next frame puts the line's pixels back.
  for (int x = 0; x < 256; x++) fast.frame[(size_t)99 * 256 + x] = 0xFF00FF00u;
  ppu_output_changed(fast.ppu);
  before = ppu_rows_written();
  render_pass(fast);
  EXPECT_GE(ppu_rows_written() - before, 224u);
  EXPECT_TRUE(fast.frame == drawn);
  // Lines drawn outside a pass (out of order: nothing is kept) over a scrolled picture, then the
  // picture scrolled back: the kept lines put their pixels back into the rows drawn over.
  fast.w16(0x210D, 37);
  for (int l = 1; l <= 224; l++) ppu_render_line(fast.ppu, l);
  EXPECT_FALSE(fast.frame == drawn) << "the scrolled picture differs";
  fast.w16(0x210D, 13);  // as the scene set it
  render_pass(fast);
  EXPECT_TRUE(fast.frame == drawn);
  // The output set to another buffer and back: its rows are written again too.
  std::vector<uint32_t> other(fast.frame.size());
  ppu_set_output(fast.ppu, other.data(), fast.ppu->pitch, fast.ppu->ppu_render_flags);
  render_pass(fast);
  EXPECT_TRUE(other == drawn);
  ppu_set_output(fast.ppu, fast.frame.data(), fast.ppu->pitch, fast.ppu->ppu_render_flags);
  fast.frame.assign(fast.frame.size(), 0);
  render_pass(fast);
  EXPECT_TRUE(fast.frame == drawn);
}

// The host rewrites its sprite's pixels between frames, unseen by the picture unit: the lines
// that hold the sprite show each frame's pixels as drawing every line does, and the other lines
// are still reused.
TEST(PpuLineReuse, HostSpriteLinesFollowTheHostsPixels) {
  PpuFixture fast, plain;
  std::vector<uint16_t> pixels(16 * 8);
  OverlaySprite hs[1] = {{30, 40, 16, 8, 16, 3, 0, 0, {0, 0, 0}, 1, pixels.data()}};
  for (PpuFixture* f : {&fast, &plain}) {
    scenes::mode1(*f, false, 16);
    ppu_set_overlay_sprites(f->ppu, hs, 1);
  }
  const uint64_t before = ppu_lines_reused();
  uint32_t seen[4];
  for (int frame = 0; frame < 4; frame++) {
    SCOPED_TRACE(frame);
    const uint16_t colour = (uint16_t)(0x8000 | PpuFixture::rgb(31, 8 * frame, 0));
    for (uint16_t& p : pixels) p = colour;
    render_both(fast, plain);
    seen[frame] = fast.px(35, 45);
    // Red 31 and green 8 x frame at full brightness: k << 3 | k >> 2 per component.
    const uint32_t g = (uint32_t)(8 * frame);
    EXPECT_EQ(seen[frame], 0xFF0000u | (g << 3 | g >> 2) << 8);
  }
  EXPECT_GT(ppu_lines_reused() - before, 0u);
}

// The lines of a host sprite are reused while it stays as it was, and drawn again, as drawing every
// line draws them, the frame one pixel of a row changes, it moves by a column or a row, a second
// sprite is handed over with it, or the two are handed over in the other order. Each change is
// followed by two frames without one: the second of them reuses every line.
TEST(PpuLineReuse, HostSpriteLinesAreReusedWhileTheSpriteIsAsItWas) {
  PpuFixture fast, plain;
  std::vector<uint16_t> pixels(16 * 8), other(16 * 8, (uint16_t)(0x8000 | PpuFixture::rgb(0, 0, 31)));
  for (int i = 0; i < 16 * 8; i++) pixels[i] = (uint16_t)(0x8000 | PpuFixture::rgb(i & 31, (i >> 3) & 31, 9));
  static OverlaySprite hs[2];
  hs[0] = {30, 40, 16, 8, 16, 3, 0, 0, {0, 0, 0}, 1, pixels.data()};
  hs[1] = {34, 42, 16, 8, 16, 3, 0, 1, {0, 0, 0}, 1, other.data()};
  static int count = 1;
  count = 1;
  for (PpuFixture* f : {&fast, &plain}) {
    scenes::mode1(*f, false, 16);
    ppu_set_overlay_sprites(f->ppu, hs, 1);
  }
  auto frame = [&]() {
    for (size_t i = 0; i < fast.frame.size(); i++) fast.frame[i] = plain.frame[i] = (uint32_t)(i * 2654435761u);
    ppu_set_overlay_sprites(fast.ppu, hs, count);
    ppu_set_overlay_sprites(plain.ppu, hs, count);
    const uint64_t before = ppu_lines_reused();
    render_both(fast, plain);
    return ppu_lines_reused() - before;
  };
  frame();
  frame();
  EXPECT_EQ(frame(), 224u) << "lines 1-224 all as they were";
  struct Step {
    const char* what;
    int lines_changed;  // lines whose host sprites or pixels changed (sprite line S is line S + 1)
    void (*change)(std::vector<uint16_t>&);
  } const steps[] = {
      {"one pixel of the last row (line 48)", 1, [](std::vector<uint16_t>& p) { p[16 * 7 + 15] ^= 0x7FFF; }},
      {"one column right (lines 41-48)", 8, [](std::vector<uint16_t>&) { hs[0].x++; }},
      {"a second sprite (lines 43-50)", 8, [](std::vector<uint16_t>&) { count = 2; }},
      {"the two in the other order (lines 43-48)", 6, [](std::vector<uint16_t>&) { std::swap(hs[0], hs[1]); }},
      {"a row lower (lines 41-51)", 11,
       [](std::vector<uint16_t>&) {
         hs[0].y++;
         hs[1].y++;
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(pixels);
    EXPECT_LE(frame(), 224u - (uint64_t)step.lines_changed);
    frame();
    EXPECT_EQ(frame(), 224u);
  }
}

// The flags set by the scene's lines: both limits are reached (a check on the scene, which the
// comparison above needs to mean anything).
TEST(PpuLineReuse, SceneOverLimitsSetsBothFlagsOnReusedFrames) {
  PpuFixture f;
  scenes::mode1(f, false, 0);
  OamImage o;
  for (int i = 0; i < 128; i++) o.set(i, (i * 9) & 0xFF, 60 + (i & 7), i & 0xFF, 0x30, i % 3 == 0);
  f.oam(o.b);
  f.w(0x2101, 0x03);
  f.w(0x212C, 0x11);
  const uint64_t before = ppu_lines_reused();
  for (int frame = 0; frame < 4; frame++) render_pass(f);
  EXPECT_GT(ppu_lines_reused(), before);
  EXPECT_EQ(ppu_read(f.ppu, 0x213E) & 0xC0, 0xC0);
}

}  // namespace
