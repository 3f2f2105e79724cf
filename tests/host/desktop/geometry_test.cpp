// Viewport letterboxing, window-scale fitting and placement, and the hit-test zones.
#include "host/video/present.h"
#include "host/loop/window_services.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewportFit, LetterboxAndPillarbox) {
  struct Case {
    int fw, fh, dw, dh, aspect;
    bool ignore;
    Viewport want;
  } const cases[] = {
      {256, 224, 1280, 720, 0, false, {160, 0, 960, 720}},   // 4:3: 298.67 x 224 scaled by 3.214
      {256, 224, 257, 224, 1, false, {0, 0, 257, 224}},      // a gap of one frame pixel is filled
      {256, 224, 1280, 720, 1, false, {228, 0, 823, 720}},   // 8:7 square pixels
      {256, 224, 1280, 720, 2, false, {280, 0, 720, 720}},   // 1:1 square frame
      {256, 224, 1280, 720, 3, false, {160, 0, 960, 720}},   // an index above 2 reads as 4:3
      {256, 224, 1280, 720, 0, true, {0, 0, 1280, 720}},     // IgnoreAspectRatio
      {256, 224, 640, 2000, 1, false, {0, 720, 640, 560}},   // tall drawable: bars above and below
      {256, 224, 0, 0, 0, false, {0, 0, 1, 1}},              // an unknown drawable
  };
  for (const Case& c : cases) {
    Viewport v;
    viewport_fit(c.fw, c.fh, c.dw, c.dh, c.aspect, c.ignore, &v);
    EXPECT_EQ(v.x, c.want.x) << c.dw << "x" << c.dh << " aspect " << c.aspect;
    EXPECT_EQ(v.y, c.want.y) << c.dw << "x" << c.dh << " aspect " << c.aspect;
    EXPECT_EQ(v.w, c.want.w) << c.dw << "x" << c.dh << " aspect " << c.aspect;
    EXPECT_EQ(v.h, c.want.h) << c.dw << "x" << c.dh << " aspect " << c.aspect;
  }
}

TEST(WindowScale, LargestFittingScaleAndBaseSize) {
  int bw = 0, bh = 0;
  window_base_size(256, &bw, &bh);
  EXPECT_EQ(bw, 320);
  EXPECT_EQ(bh, 240);
  window_base_size(0, &bw, &bh);  // the clamped frame width of a descriptor that gives none
  EXPECT_EQ(bw, 0);
  struct Case {
    int usable_w, usable_h, top, left, bottom, right, fit;
  } const cases[] = {
      {1920, 1040, 31, 1, 1, 1, 4},  // min((80 + 1918) / 320, (60 + 1008) / 240) = min(6, 4)
      {3840, 2160, 31, 1, 1, 1, 9},
      {320, 240, 0, 0, 0, 0, 1},
      {300, 200, 31, 1, 1, 1, 0},  // too small for scale 1: the caller keeps at least 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_fit_scale(320, 240, c.usable_w, c.usable_h, c.top, c.left, c.bottom, c.right), c.fit)
        << c.usable_w << "x" << c.usable_h;
}

TEST(WindowScale, PlacementCentresOnThePointerInsideTheUsableArea) {
  SDL_Rect usable{0, 40, 1920, 1000};
  struct Case {
    int px, py, x, y;
  } const cases[] = {
      {960, 540, 800, 420},  // centred on the pointer
      {0, 0, 1, 71},         // pushed right of the left border and below the top border
      {1919, 1039, 1598, 768},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0;
    window_place(&usable, 320, 240, c.px, c.py, 31, 1, 1, 1, &x, &y);
    EXPECT_EQ(x, c.x) << c.px << "," << c.py;
    EXPECT_EQ(y, c.y) << c.px << "," << c.py;
  }
}

TEST(WindowHitTest, BordersCornersCtrlDragAndFullscreen) {
  struct Case {
    int x, y;
    bool fullscreen, ctrl;
    SDL_HitTestResult want;
  } const cases[] = {
      {5, 5, false, false, SDL_HITTEST_RESIZE_TOPLEFT},     {100, 5, false, false, SDL_HITTEST_RESIZE_TOP},
      {630, 5, false, false, SDL_HITTEST_RESIZE_TOPRIGHT},  {5, 470, false, false, SDL_HITTEST_RESIZE_BOTTOMLEFT},
      {100, 479, false, false, SDL_HITTEST_RESIZE_BOTTOM},  {620, 460, false, false, SDL_HITTEST_RESIZE_BOTTOMRIGHT},
      {19, 200, false, false, SDL_HITTEST_RESIZE_LEFT},     {620, 200, false, false, SDL_HITTEST_RESIZE_RIGHT},
      {20, 20, false, false, SDL_HITTEST_NORMAL},           {320, 240, false, true, SDL_HITTEST_DRAGGABLE},
      {5, 5, false, true, SDL_HITTEST_DRAGGABLE},           {5, 5, true, true, SDL_HITTEST_NORMAL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_hit_zone(c.x, c.y, 640, 480, c.fullscreen, c.ctrl), c.want) << c.x << "," << c.y;
}

TEST(ExpectedDigests, BothMustParse) {
  uint8_t sha[32] = {};
  uint32_t crc = 0;
  const char* sha_text = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  EXPECT_EQ(expected_digests_parse(sha_text, "DEADbeef", sha, &crc), 1);
  EXPECT_EQ(sha[0], 0x00);
  EXPECT_EQ(sha[5], 0x55);
  EXPECT_EQ(sha[31], 0xFF);
  EXPECT_EQ(crc, 0xDEADBEEFu);
  EXPECT_EQ(expected_digests_parse(sha_text, "DEADBEE", sha, &crc), 0);  // seven digits
  EXPECT_EQ(expected_digests_parse("00112233", "DEADBEEF", sha, &crc), 0);
  EXPECT_EQ(expected_digests_parse(sha_text, "DEADBEEG", sha, &crc), 0);
  EXPECT_EQ(expected_digests_parse(nullptr, "DEADBEEF", sha, &crc), 0);
}

TEST(FrameBlend, AveragesAndRepeatsWithoutTouchingTheHistory) {
  FrameBlender* b = frame_blend_create();
  ASSERT_NE(b, nullptr);
  uint32_t a[4] = {0x000000, 0xFFFFFF, 0x102030, 0x0000FF};
  uint32_t n[4] = {0xFFFFFF, 0xFFFFFF, 0x302010, 0x000001};
  ASSERT_EQ(frame_blend_new(b, a, 8, 2, 2), 1);  // first frame: stored unchanged
  EXPECT_EQ(a[0], 0x000000u);
  ASSERT_EQ(frame_blend_new(b, n, 8, 2, 2), 1);
  EXPECT_EQ(n[0], 0x7F7F7Fu);
  EXPECT_EQ(n[1], 0xFFFFFFu);
  EXPECT_EQ(n[2], 0x202020u);
  EXPECT_EQ(n[3], 0x000080u);
  // The same guest frame again: averaged with the history, which still holds the new frame.
  uint32_t again[4] = {0x000000, 0x000000, 0x000000, 0x000000};
  ASSERT_EQ(frame_blend_repeat(b, again, 8, 2, 2), 1);
  EXPECT_EQ(again[0], 0x7F7F7Fu);
  EXPECT_EQ(again[2], 0x181008u);
  uint32_t again2[4] = {};
  ASSERT_EQ(frame_blend_repeat(b, again2, 8, 2, 2), 1);
  EXPECT_EQ(again2[0], 0x7F7F7Fu);
  EXPECT_EQ(frame_blend_new(b, a, 4, 2, 2), 0);  // pitch below the width
  EXPECT_EQ(frame_blend_new(b, nullptr, 8, 2, 2), 0);
  frame_blend_free(b);
}

}  // namespace
