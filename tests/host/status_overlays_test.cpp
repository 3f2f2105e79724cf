// The status line and the volume meter as pictures, with an injected clock: their sizes from the
// texts, the meter's level rows, ticks and colours, the font-B glyphs at twice their size, expiry
// and the gone flag, and the composition over a frame and an HD overlay at half size. Expected
// pixels are worked out by hand from the layout rules.
#include "host/play/fps_counter.h"
#include "host/play/overlay_draw.h"
#include "host/play/state_menu.h"
#include "host/play/status_overlays.h"
#include "host/loop/overlay_sessions.h"
#include "host/video/present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t g_now = 1000;
uint64_t clock_now() { return g_now; }

class StatusOverlays : public testing::Test {
 protected:
  void SetUp() override {
    overlay_set_clock(clock_now);
    savestate_menu_reset_for_tests();
    status_overlays_reset_for_tests();
    overlay_fps_set(false);
    overlay_turbo_set(false);
    overlay_gone_ack();
    g_now = 1000;
  }
  void TearDown() override { overlay_set_clock(nullptr); }
};

uint32_t at(const uint32_t* p, int w, int x, int y) { return p[y * w + x]; }

TEST_F(StatusOverlays, FontBHasLowerCaseAndDrawsAtTwiceItsSize) {
  EXPECT_NE(memcmp(overlay_font_b_glyph('a'), overlay_font_b_glyph('A'), 8), 0);
  EXPECT_EQ(memcmp(overlay_font_b_glyph('Q'), overlay_font_a_glyph('Q'), 8), 0);
  EXPECT_EQ(memcmp(overlay_font_b_glyph(127), overlay_font_b_glyph('?'), 8), 0);
  EXPECT_EQ(memcmp(overlay_font_b_glyph('\t'), overlay_font_b_glyph('?'), 8), 0);
  EXPECT_NE(memcmp(overlay_font_b_glyph('~'), overlay_font_b_glyph('?'), 8), 0);
  // "|" is one column (bit 3) down rows 0 to 6: at 1x (1, 1) it covers x 8-9, y 2-15.
  std::vector<uint32_t> pic(32 * 20, 0);
  overlay_text2x(pic.data(), 32, 20, 1, 1, "|", 0xFFFFFFFF);
  int set = 0;
  for (uint32_t v : pic) set += v != 0;
  EXPECT_EQ(set, 2 * 14);
  EXPECT_EQ(at(pic.data(), 32, 8, 2), 0xFFFFFFFFu);
  EXPECT_EQ(at(pic.data(), 32, 9, 15), 0xFFFFFFFFu);
  EXPECT_EQ(at(pic.data(), 32, 8, 16), 0u);
  // 65 characters: the 65th is never drawn.
  std::vector<uint32_t> wide(1100 * 16, 0);
  overlay_text2x(wide.data(), 1100, 16, 0, 0, std::string(65, '|').c_str(), 0xFFFFFFFF);
  EXPECT_EQ(at(wide.data(), 1100, 2 * (8 * 63 + 3), 4), 0xFFFFFFFFu);
  EXPECT_EQ(at(wide.data(), 1100, 2 * (8 * 64 + 3), 4), 0u);
}

TEST_F(StatusOverlays, StatusPictureSizesFollowTheTexts) {
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  EXPECT_FALSE(overlay_status_picture(&p, &w, &h));
  overlay_toast("Slot 4 saved", 0);  // 12 characters
  ASSERT_TRUE(overlay_status_picture(&p, &w, &h));
  EXPECT_EQ(w, 16 * 12 + 8);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(at(p, w, 0, 0), 0xFF202020u);
  overlay_fps_set(true);  // "0 FPS" above the toast
  ASSERT_TRUE(overlay_status_picture(&p, &w, &h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 42);
  overlay_toast(std::string(70, 'x').c_str(), 0);  // cut to 63
  ASSERT_TRUE(overlay_status_picture(&p, &w, &h));
  EXPECT_EQ(w, 16 * 63 + 8);
  overlay_fps_set(false);
  EXPECT_TRUE(overlay_gone());  // the counter emptied
  overlay_gone_ack();
  ASSERT_TRUE(overlay_status_picture(&p, &w, &h));
  EXPECT_EQ(h, 24);
  g_now += 2000;  // the toast expires
  EXPECT_FALSE(overlay_status_picture(&p, &w, &h));
  EXPECT_TRUE(overlay_gone());
  overlay_turbo_set(true);
  ASSERT_TRUE(overlay_status_picture(&p, &w, &h));
  EXPECT_EQ(w, 16 * 5 + 8);  // "TURBO"
}

TEST_F(StatusOverlays, VolumeMeterRowsTicksAndHiding) {
  struct Case {
    int percent;
    int first_white;  // 2 x (66 - L), L = (64 percent + 50) / 100; 132 = none
  } cases[] = {{100, 4}, {1, 130}, {0, 132}, {95, 10}, {150, 4}};
  for (const Case& c : cases) {
    status_overlays_reset_for_tests();
    overlay_volume_show(c.percent);
    const uint32_t* p = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(overlay_volume_picture(&p, &w, &h));
    ASSERT_EQ(w, 60);
    ASSERT_EQ(h, 160);
    for (int row = 4; row <= 131; ++row)
      EXPECT_EQ(at(p, w, 30, row), row >= c.first_white ? 0xFFFFFFFFu : 0xFF505050u) << c.percent << " row " << row;
    EXPECT_EQ(at(p, w, 22, 131), c.first_white <= 131 ? 0xFFFFFFFFu : 0xFF505050u);
    EXPECT_EQ(at(p, w, 21, 100), 0xFFC0C0C0u);
    EXPECT_EQ(at(p, w, 39, 37), 0xFFC0C0C0u);
    EXPECT_EQ(at(p, w, 30, 3), 0xC0202020u);
    EXPECT_EQ(at(p, w, 21, 99), 0xC0202020u);
  }
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  g_now += 1499;
  EXPECT_TRUE(overlay_volume_picture(&p, &w, &h));
  EXPECT_FALSE(overlay_gone());
  g_now += 1;
  EXPECT_FALSE(overlay_volume_picture(&p, &w, &h));
  EXPECT_TRUE(overlay_gone());
}

TEST_F(StatusOverlays, ComposeDrawsBothAtHalfSizeOverTheFrameAndTheHdOverlay) {
  const int W = 256, H = 224;
  std::vector<uint32_t> frame(W * H, 0xFF000000u), hd(W * H, 0);
  overlay_volume_show(100);
  overlay_toast("Hi", 0);
  overlay_compose(frame.data(), W * 4, W, H, 2, hd.data(), W * 4);
  // The meter (30 x 80 at half size) ends 2 pixels from the right edge, centred: (224, 72).
  EXPECT_EQ(at(frame.data(), W, 224 + 15, 72 + 2), 0xFFFFFFFFu);      // source (30, 4)
  EXPECT_EQ(at(frame.data(), W, 224 + 15, 72 + 1), 0xFF181818u);      // 0xC0 of 0x20 over black
  EXPECT_EQ(at(frame.data(), W, 224 + 10, 72 + 18), 0xFFC0C0C0u);     // tick at source (20, 36)
  EXPECT_EQ(at(frame.data(), W, 223, 100), 0xFF000000u);
  EXPECT_EQ(at(hd.data(), W, 224 + 15, 72 + 2), 0xFFFFFFFFu);
  EXPECT_EQ(at(hd.data(), W, 224 + 15, 72 + 1), 0xC0181818u);         // "over" a transparent pixel
  // The status picture (40 x 24 for "Hi") at (2, 2) as 20 x 12.
  EXPECT_EQ(at(frame.data(), W, 2, 2), 0xFF202020u);
  EXPECT_EQ(at(frame.data(), W, 21, 13), 0xFF202020u);
  EXPECT_EQ(at(frame.data(), W, 22, 13), 0xFF000000u);
  EXPECT_EQ(at(frame.data(), W, 21, 14), 0xFF000000u);
  EXPECT_EQ(at(hd.data(), W, 2, 2), 0xFF202020u);
}

// The save-state browser and the rewind filmstrip draw their pictures over the frame each pump;
// the status line (here the toast of a save made in the browser) and the volume meter are drawn
// over them, as over a game frame. The browser covers the whole 512 x 448 picture and the
// filmstrip its bottom half; the status picture lands at (4, 4) and the meter at the right edge, at
// full size (the overlay's picture is twice the frame's size). Captured through the back end's
// own drawing calls.
std::vector<uint32_t> g_drawn;
int g_drawn_w, g_drawn_h;
void capture_begin(int w, int h, uint32_t** pixels, int* pitch) {
  g_drawn.assign((size_t)w * h, 0);
  g_drawn_w = w;
  g_drawn_h = h;
  *pixels = g_drawn.data();
  *pitch = w * 4;
}
void capture_end() {}

TEST_F(StatusOverlays, TheBrowserAndTheFilmstripKeepTheStatusOnTop) {
  const RendererOps saved = g_renderer_ops;
  g_renderer_ops.begin_draw = capture_begin;
  g_renderer_ops.end_draw = capture_end;
  struct Case {
    const char* name;
    bool browser;
    int w, h;
  };
  for (const Case& c : {Case{"browser", true, 512, 448}, Case{"filmstrip", false, 512, 224}}) {
    SCOPED_TRACE(c.name);
    overlay_toast_slot_saved(1);
    overlay_volume_show(40);
    std::vector<uint32_t> picture((size_t)c.w * c.h, 0xFF3050A0);  // opaque over every row it covers
    overlay_dump(picture.data(), c.w, c.h, c.browser);
    ASSERT_EQ(g_drawn_w, 512);
    ASSERT_EQ(g_drawn_h, 448);
    const uint32_t* status = nullptr;
    int sw = 0, sh = 0;
    ASSERT_TRUE(overlay_status_picture(&status, &sw, &sh));
    EXPECT_EQ(sw, 16 * 12 + 8);  // "Slot 1 saved"
    EXPECT_EQ(sh, 24);
    int differing = 0;
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw; x++) differing += at(g_drawn.data(), 512, 4 + x, 4 + y) != status[y * sw + x];
    EXPECT_EQ(differing, 0);
    if (c.browser) EXPECT_EQ(at(g_drawn.data(), 512, 4 + sw, 4), 0xFF3050A0u);  // beside it, the browser
    const uint32_t* meter = nullptr;
    int mw = 0, mh = 0;
    ASSERT_TRUE(overlay_volume_picture(&meter, &mw, &mh));
    // The meter's bar (opaque white at 40%) at x 22-37, rows from 2 * (66 - 26) = 80 down. Over
    // the browser it is centred on the whole height; over the filmstrip (the bottom 224 rows) it
    // is centred in the 224 rows above it and leaves the strip as drawn.
    const int mx = 512 - 4 - mw, my = c.browser ? (448 - mh) / 2 : (224 - mh) / 2;
    EXPECT_EQ(at(g_drawn.data(), 512, mx + 30, my + 120), 0xFFFFFFFFu);
    if (!c.browser) {
      int covered = 0;
      for (int y = 224; y < 448; y++)
        for (int x = 0; x < 512; x++) covered += at(g_drawn.data(), 512, x, y) != 0xFF3050A0u;
      EXPECT_EQ(covered, 0);
    }
  }
  g_renderer_ops = saved;
}

// The meter's place in its column (x 448 to 508 of a 512 x 448 picture, 160 rows tall): centred
// on the whole height when nothing reaches into the column, else centred in the tallest run of
// rows left free.
TEST_F(StatusOverlays, TheMeterTakesTheTallestRunOfRowsWithoutText) {
  struct Case {
    const char* name;
    std::vector<OverlayBox> boxes;
    int top;
  } const cases[] = {
      {"nothing", {}, (448 - 160) / 2},
      {"a text beside the column", {{0, 200, 448, 8}}, (448 - 160) / 2},
      {"the filmstrip's 176 rows", {{0, 272, 512, 176}}, (272 - 160) / 2},
      // The header [16, 24) and a middle row's SELECT [248, 256): the run [24, 248) is tallest.
      {"texts above and below", {{420, 248, 48, 8}, {384, 16, 104, 8}}, 24 + (224 - 160) / 2},
      // Only runs shorter than the meter: centred on the tallest, [308, 448), it would start at
      // 298 and run off the picture, so it is held at 448 - 160.
      {"no room", {{500, 100, 8, 8}, {500, 200, 8, 8}, {500, 300, 8, 8}}, 448 - 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_meter_top(448, 448, 60, 160, c.boxes.data(), (int)c.boxes.size()), c.top);
  }
}

// Over the browser (here with the second slot chosen, whose SELECT reaches into the meter's
// column, x 420 to 468 in rows 248 to 256), the meter hides none of the browser's texts: it sits in
// rows 56 to 216, between the header's "SELECT+R MENU" and that SELECT, and every text of the
// browser is drawn as the browser drew it.
TEST_F(StatusOverlays, OverTheBrowserTheMeterLeavesItsTextsClear) {
  const RendererOps saved = g_renderer_ops;
  g_renderer_ops.begin_draw = capture_begin;
  g_renderer_ops.end_draw = capture_end;
  savestate_menu_gesture(0);
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  savestate_menu_move(1);
  const uint32_t* menu = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(savestate_menu_picture(&menu, &w, &h));
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 448);
  std::vector<uint32_t> picture(menu, menu + 512 * 448);
  overlay_volume_show(40);
  overlay_dump(picture.data(), 512, 448, true);
  ASSERT_EQ(g_drawn_w, 512);
  ASSERT_EQ(g_drawn_h, 448);
  // The texts the browser draws in or near the meter's column, boxes in its pixels.
  const struct {
    int x, y, w, h;
  } texts[] = {{384, 16, 104, 8}, {420, 248, 48, 8}, {316, 402, 96, 8}};
  for (const auto& t : texts)
    for (int y = t.y; y < t.y + t.h; ++y)
      for (int x = t.x; x < t.x + t.w; ++x)
        ASSERT_EQ(at(g_drawn.data(), 512, x, y), picture[y * 512 + x]) << x << "," << y;
  // The bar (opaque white at 40%) from the meter's row 80 down, at x 448 + 30.
  EXPECT_EQ(at(g_drawn.data(), 512, 448 + 30, 56 + 120), 0xFFFFFFFFu);
  // Its top row is row 56: the row above it is the browser's own.
  EXPECT_EQ(at(g_drawn.data(), 512, 448 + 2, 55), picture[55 * 512 + 448 + 2]);
  EXPECT_NE(at(g_drawn.data(), 512, 448 + 2, 56), picture[56 * 512 + 448 + 2]);
  savestate_menu_close();
  g_renderer_ops = saved;
}

}  // namespace
