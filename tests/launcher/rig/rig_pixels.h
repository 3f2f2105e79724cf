// Pixel checks over the rig's screenshots. The picture reader is stb_image, whose body the test file
// that includes this compiles itself (STB_IMAGE_IMPLEMENTATION).
#pragma once
#include "launcher/rig/rig_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <stb/stb_image.h>

// A button drawn whole: on its middle row in the screenshot PNG, the pixel 3 in from its right end
// is its face's colour, the one 3 in from its left end (within 12 over the three channels). A
// button cut off at its right (by the page or a popup) shows something else there.
inline ::testing::AssertionResult rig_button_drawn_whole(const std::string& png, const RigRect& b) {
  int w = 0, h = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, nullptr, 3);
  if (!px) return ::testing::AssertionFailure() << png << " cannot be read";
  const int y = (int)((b.y0 + b.y1) / 2), left = (int)b.x0 + 3, right = (int)b.x1 - 3;
  if (!(y >= 0 && y < h && left >= 0 && right < w)) {
    stbi_image_free(px);
    return ::testing::AssertionFailure() << b.x0 << "," << b.x1 << " in " << w;
  }
  const unsigned char* l = px + ((size_t)y * w + left) * 3;
  const unsigned char* r = px + ((size_t)y * w + right) * 3;
  const int difference = std::abs(l[0] - r[0]) + std::abs(l[1] - r[1]) + std::abs(l[2] - r[2]);
  stbi_image_free(px);
  if (difference > 12) return ::testing::AssertionFailure() << "the button's right end is not its face";
  return ::testing::AssertionSuccess();
}
