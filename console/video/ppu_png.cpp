// The last frame as a PNG file, for the headless runner and for looking at test scenes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>

#include "console/video/ppu.h"

bool ppu_write_png(const PpuState* ppu, const char* path) {
  if (!ppu || !ppu->pixels || !path) return false;
  const int w = ppu_frame_width(ppu), h = 224;
  if (ppu->pitch < (uint32_t)w * 4) return false;
  uint8_t* rgb = (uint8_t*)std::malloc((size_t)w * h * 3);
  if (!rgb) return false;
  for (int y = 0; y < h; y++) {
    const uint32_t* row = (const uint32_t*)((const uint8_t*)ppu->pixels + (size_t)y * ppu->pitch);
    for (int x = 0; x < w; x++) {
      uint32_t p = row[x];
      uint8_t* o = rgb + ((size_t)y * w + x) * 3;
      o[0] = (uint8_t)(p >> 16);
      o[1] = (uint8_t)(p >> 8);
      o[2] = (uint8_t)p;
    }
  }
  int ok = stbi_write_png(path, w, h, 3, rgb, w * 3);
  std::free(rgb);
  return ok != 0;
}
