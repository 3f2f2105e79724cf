// The launcher tests' view of a run: the rectangles its debug script reported for the items it
// waited for, and its screenshots (PNG) as pixels.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace launcher_shots {

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  const unsigned char* at(int x, int y) const { return &px[((size_t)y * w + x) * 3]; }
  int brightness(int x, int y) const {
    const unsigned char* p = at(x, y);
    return p[0] + p[1] + p[2];
  }
  // Pixels of text ink (light on the dark theme) inside R, the part of R inside the picture.
  int ink(const Rect& r) const {
    int n = 0;
    for (int y = std::max(0, r.y0); y < std::min(h, r.y1); ++y)
      for (int x = std::max(0, r.x0); x < std::min(w, r.x1); ++x) n += brightness(x, y) > 330;
    return n;
  }
};

inline Picture load_png(const std::string& path) {
  Picture pic;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &pic.w, &pic.h, &n, 3);
  if (data) {
    pic.px.assign(data, data + (size_t)pic.w * pic.h * 3);
    stbi_image_free(data);
  }
  return pic;
}

// Pixels of R, the part of it inside both pictures, whose brightness differs by more than 60
// between A and B: a modal's dimming of what lies behind it, or its absence.
inline int changed_pixels(const Picture& a, const Picture& b, const Rect& r) {
  int n = 0;
  for (int y = std::max(0, r.y0); y < std::min({a.h, b.h, r.y1}); ++y)
    for (int x = std::max(0, r.x0); x < std::min({a.w, b.w, r.x1}); ++x)
      n += std::abs(a.brightness(x, y) - b.brightness(x, y)) > 60;
  return n;
}

// The rectangles the script's item waits reported ("[dbg] item LABEL @ X0,Y0,X1,Y1"), the last
// report of each label kept.
inline std::map<std::string, Rect> items_of(const std::string& output) {
  std::map<std::string, Rect> items;
  size_t at = 0;
  while ((at = output.find("[dbg] item ", at)) != std::string::npos) {
    at += 11;
    size_t mark = output.find(" @ ", at), eol = output.find('\n', at);
    if (mark == std::string::npos || mark > eol) continue;
    Rect r;
    if (sscanf(output.c_str() + mark + 3, "%d,%d,%d,%d", &r.x0, &r.y0, &r.x1, &r.y1) == 4)
      items[output.substr(at, mark - at)] = r;
  }
  return items;
}

}  // namespace launcher_shots
