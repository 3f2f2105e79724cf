// High-resolution Mode 7 capture: attach rules, per-line records, VRAM snapshots, group fits
// and the published model on a synthetic perspective frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "console/video/m7hd.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "ppu_scene.h"
#include "ppu_scenes.h"

namespace {

struct Matrix {
  int16_t a, b, c, d;
  uint8_t m7sel;
  uint8_t bgmode;
};

// A frame whose registers for line l (1-224) are given by fn, written during line l - 1 through
// the journal as HDMA would.
void render_frame(PpuFixture& f, const std::function<Matrix(int)>& fn) {
  scenes::install_line_hook(f.ppu);
  scenes::g_line = 230;
  ppu_journal_clear();
  ppu_journal_begin(f.ppu);
  ppu_journal_flip();
  for (int l = 1; l <= 224; l++) {
    scenes::g_line = l - 1;
    Matrix m = fn(l);
    f.w(0x2105, m.bgmode);
    f.w(0x211A, m.m7sel);
    f.w16(0x211B, (uint16_t)m.a);
    f.w16(0x211C, (uint16_t)m.b);
    f.w16(0x211D, (uint16_t)m.c);
    f.w16(0x211E, (uint16_t)m.d);
  }
  scenes::g_line = 225;
  scenes::render_journal(f);
}

Matrix perspective(int l) {
  Matrix m;
  scenes::perspective_matrix(l, &m.a, &m.b, &m.c, &m.d);
  m.m7sel = 0;
  m.bgmode = 7;
  return m;
}

struct M7hdTest : ::testing::Test {
  PpuFixture f;
  HdMode7Capture* cap = nullptr;
  void SetUp() override {
    scenes::mode7_plane(f);
    scenes::mode7_affine(f, 256, 0, 0, 256, 512, 512, 384, 300, 0);
    cap = m7hd_create();
    ASSERT_TRUE(m7hd_attach(cap, f.ppu, 224));
  }
  void TearDown() override {
    m7hd_destroy(cap);
    EXPECT_EQ(f.ppu->m7hd, nullptr);
    ppu_journal_clear();
    ppu_set_console_hooks(nullptr);
  }
};

TEST_F(M7hdTest, AttachRules) {
  EXPECT_FALSE(m7hd_attach(nullptr, f.ppu, 224));
  HdMode7Capture* other = m7hd_create();
  EXPECT_FALSE(m7hd_attach(other, f.ppu, 224));  // the picture processor already has one
  PpuFixture g;
  EXPECT_FALSE(m7hd_attach(other, g.ppu, 0));
  EXPECT_FALSE(m7hd_attach(other, g.ppu, 241));
  EXPECT_TRUE(m7hd_attach(other, g.ppu, 240));
  EXPECT_EQ(g.ppu->m7hd, other);
  EXPECT_TRUE(m7hd_attach(other, nullptr, 0));  // detach
  EXPECT_EQ(g.ppu->m7hd, nullptr);
  EXPECT_FALSE(m7hd_set_supersample(other, 0));
  EXPECT_FALSE(m7hd_set_supersample(other, 5));
  EXPECT_TRUE(m7hd_set_supersample(other, 3));
  m7hd_destroy(other);
}

TEST_F(M7hdTest, PerspectiveFramePublishesAFittedModel) {
  ASSERT_TRUE(m7hd_set_supersample(cap, 2));
  render_frame(f, perspective);
  const HdMode7Model* m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->finished);
  EXPECT_FALSE(m->overflow);
  EXPECT_EQ(m->row_width, 256u);
  EXPECT_EQ(m->line_count, 224u);
  EXPECT_EQ(m->snapshot_count, 1u);  // VRAM did not change during the frame
  EXPECT_EQ(m->supersample, 2u);
  for (uint32_t i = 0; i < 224; i++) {
    const HdMode7LineRecord& r = m->lines[i];
    ASSERT_EQ(r.kind, 4) << i;
    EXPECT_EQ(r.line_number, i + 1);
    EXPECT_EQ(std::memcmp(r.native_row, &f.frame[i * 256], 256 * 4), 0) << i;
    Matrix want = perspective((int)i + 1);
    EXPECT_EQ(r.matrix[0], want.a);
    EXPECT_EQ(r.matrix[3], want.d);
    EXPECT_EQ(r.fit_flags, 0x0F) << i;  // the whole plane is one group with all four fitted
    EXPECT_EQ(r.column_masks[10] & 0x1F, 0x05);  // BG1 and OBJ on main; no colour window
  }
  // The fitted model reproduces the registers at the line centres of the trimmed range (the
  // eighth at each end of the group is only held to the sign).
  for (uint32_t i = 28; i < 196; i += 11) {
    double out[4];
    ASSERT_TRUE(m7hd_transform_at(m, i, 0.5, out));
    const HdMode7LineRecord& r = m->lines[i];
    EXPECT_NEAR(out[2], r.matrix[0], std::fmax(2.0, 0.025 * std::fabs(r.matrix[0]))) << i;
    EXPECT_NEAR(out[3], r.matrix[2], std::fmax(2.0, 0.025 * std::fabs(r.matrix[2]))) << i;
    // The origin agrees with the fixed-point transform of the record (1/256 texel units).
    double tol = 0.03 * (128 * std::fabs(r.matrix[0]) + 300 * std::fabs(r.matrix[1])) + 256;
    EXPECT_NEAR(out[0] + out[2] / 2, r.transform[0], tol) << i;
  }
  double out[4];
  EXPECT_FALSE(m7hd_transform_at(m, 0, 1.0, out));
  EXPECT_FALSE(m7hd_transform_at(m, 224, 0.0, out));
  HdMode7Export ex;
  ASSERT_TRUE(m7hd_export(m, &ex));
  EXPECT_EQ(ex.total_bytes, 224ull * 15104 + 65544 + 4280);
  EXPECT_EQ(ex.supersample, 2u);
  // Later frames recycle the released model and its snapshots instead of allocating.
  const HdMode7Model* first = m;
  render_frame(f, perspective);
  const HdMode7Model* second = m7hd_model(cap);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  render_frame(f, perspective);
  EXPECT_EQ(m7hd_model(cap), first);
  EXPECT_EQ(m7hd_model(cap)->lines[100].fit_flags, 0x0F);
  EXPECT_EQ(m7hd_model(cap)->snapshot_count, 1u);
}

TEST_F(M7hdTest, LateMode7LinesAreBackFilled) {
  render_frame(f, [](int l) {
    Matrix m = perspective(l);
    m.bgmode = l >= 120 ? 7 : 1;
    return m;
  });
  const HdMode7Model* m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  for (uint32_t i = 0; i < 224; i++) {
    ASSERT_EQ(m->lines[i].kind, i < 119 ? 1 : 4) << i;
    EXPECT_EQ(std::memcmp(m->lines[i].native_row, &f.frame[i * 256], 256 * 4), 0) << i;
  }
  // A frame without Mode 7 publishes nothing and drops the previous model.
  render_frame(f, [](int l) {
    Matrix m = perspective(l);
    m.bgmode = 1;
    return m;
  });
  EXPECT_EQ(m7hd_model(cap), nullptr);
}

TEST_F(M7hdTest, GroupsSplitOnM7selAndFitsFailAcrossZero) {
  render_frame(f, [](int l) {
    Matrix m = perspective(l);
    m.m7sel = l > 100 ? 0x80 : 0x00;
    return m;
  });
  const HdMode7Model* m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->lines[99].fit_flags, 0x0F);
  EXPECT_EQ(m->lines[100].fit_flags, 0x0F);
  EXPECT_NE(m->lines[99].fit[4], m->lines[100].fit[4]);  // fitted separately

  // B runs through zero: the group's fit fails and the transform interpolates neighbours.
  render_frame(f, [](int l) {
    Matrix m = {256, (int16_t)((l - 112) * 2), 0, 256, 0, 7};
    return m;
  });
  m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  for (uint32_t i = 0; i < 224; i++) ASSERT_EQ(m->lines[i].fit_flags, 0) << i;
  double lo[4], hi[4], mid[4];
  ASSERT_TRUE(m7hd_transform_at(m, 50, 0.0, lo));
  ASSERT_TRUE(m7hd_transform_at(m, 50, 0.5, mid));
  ASSERT_TRUE(m7hd_transform_at(m, 50, 0.999, hi));
  EXPECT_DOUBLE_EQ(mid[2], 256.0);
  // Worked by hand (centre 512,512, scroll 384,300: hx = -128, y = -212 + d). Line 51 has
  // B = -122; half a line up (fraction 0) B is halfway to line 50's -124, d = 50.5:
  // origin X = -128 x 256 + 512 x 256 + (-161.5) x (-123) - 256 / 2 = 118,040.5.
  EXPECT_DOUBLE_EQ(lo[0], 118040.5);
  EXPECT_DOUBLE_EQ(lo[1], 131072.0 - 161.5 * 256);
  EXPECT_DOUBLE_EQ(mid[0], -32768.0 + 131072 + 161 * 122 - 128);
  EXPECT_NE(lo[0], hi[0]);
}

// The transform at a point of a line, worked by hand for a constant matrix (A 300, B -70,
// C 50, D 200; centre 512,512, scroll 384,300, so hx = -128 and y = -212 + d): origin =
// (hx A + 512 x 256 + y B, hx C + 512 x 256 + y D), then the horizontal flip adds 255 steps and
// negates the steps, the vertical flip takes 255 - d for d, and the origin moves back half a
// step (so that pixel k's centre lies at origin + (k + 1/2) steps).
TEST_F(M7hdTest, TransformAtHasTheHalfStepOriginAndFlips) {
  struct Row {
    uint8_t m7sel;
    double x, y, sx, sy;
    const char* what;
  } rows[] = {
      {0x00, -38400 + 131072 + 7787.5 - 150, -6400 + 131072 - 22250 - 25, 300, 50, "no flip"},
      {0x01, -38400 + 131072 + 7787.5 + 76500 + 150, -6400 + 131072 - 22250 + 12750 + 25, -300, -50, "horizontal flip"},
      {0x02, -38400 + 131072 + 4042.5 - 150, -6400 + 131072 - 11550 - 25, 300, 50, "vertical flip"},
  };
  for (const Row& r : rows) {
    render_frame(f, [&](int) { return Matrix{300, -70, 50, 200, r.m7sel, 7}; });
    const HdMode7Model* m = m7hd_model(cap);
    ASSERT_NE(m, nullptr) << r.what;
    ASSERT_EQ(m->lines[100].line_number, 101u);
    double out[4];
    ASSERT_TRUE(m7hd_transform_at(m, 100, 0.25, out)) << r.what;  // d = 100.75
    EXPECT_DOUBLE_EQ(out[0], r.x) << r.what;
    EXPECT_DOUBLE_EQ(out[1], r.y) << r.what;
    EXPECT_DOUBLE_EQ(out[2], r.sx) << r.what;
    EXPECT_DOUBLE_EQ(out[3], r.sy) << r.what;
  }
}

TEST_F(M7hdTest, SmallGroupsAreNotFitted) {
  // Three-line groups (M7SEL toggles every three lines) are too short to fit.
  render_frame(f, [](int l) {
    Matrix m = perspective(l);
    m.m7sel = ((l - 1) / 3) & 1 ? 0x80 : 0x00;
    return m;
  });
  const HdMode7Model* m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  for (uint32_t i = 0; i < 224; i++) ASSERT_EQ(m->lines[i].fit_flags, 0) << i;
}

}  // namespace

namespace {

TEST(M7hdWidescreen, RecordsTheWholeHostRow) {
  PpuFixture f(32);
  scenes::mode7_plane(f);
  scenes::mode7_affine(f, 256, 0, 0, 256, 512, 512, 384, 300, 0);
  ppu_set_widescreen_extent(f.ppu, 32, 16, 0);
  HdMode7Capture* cap = m7hd_create();
  ASSERT_TRUE(m7hd_attach(cap, f.ppu, 224));
  render_frame(f, perspective);
  const HdMode7Model* m = m7hd_model(cap);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->row_width, 320u);
  const HdMode7LineRecord& r = m->lines[150];
  EXPECT_EQ(std::memcmp(r.native_row, &f.frame[150 * 320], 320 * 4), 0);
  EXPECT_EQ(r.column_offset, -32);
  EXPECT_EQ(r.left_edge, -32);
  EXPECT_EQ(r.right_edge, 272);
  EXPECT_EQ(r.column_masks[0] & 1, 1);     // screen column -32 is drawn
  EXPECT_EQ(r.column_masks[319] & 1, 0);   // column 287 lies beyond the right extent
  m7hd_destroy(cap);
  ppu_journal_clear();
  ppu_set_console_hooks(nullptr);
}

}  // namespace
