// Scene building for picture processor tests: everything goes through the register ports,
// exactly the bytes a cartridge would write.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/hash.h"
#include "console/video/ppu.h"

struct PpuFixture {
  PpuState* ppu = nullptr;
  std::vector<uint32_t> frame;
  int width = 256;

  explicit PpuFixture(int extra = 0, uint32_t flags = kPpuRenderWholeLine) {
    ppu = ppu_create();
    ppu_reset(ppu);
    ppu_set_extra_width(ppu, extra);
    width = ppu_frame_width(ppu);
    frame.assign((size_t)width * 224, 0xDEADBEEF);
    ppu_set_output(ppu, frame.data(), (uint32_t)width * 4, flags);
  }
  ~PpuFixture() { ppu_destroy(ppu); }
  PpuFixture(const PpuFixture&) = delete;
  PpuFixture& operator=(const PpuFixture&) = delete;

  void w(uint16_t reg, uint8_t v) { ppu_write(ppu, (uint8_t)(reg & 0xFF), v); }
  void w16(uint16_t reg, uint16_t v) {  // two writes to a write-twice register, low byte first
    w(reg, (uint8_t)v);
    w(reg, (uint8_t)(v >> 8));
  }
  void vram(uint16_t addr, const uint16_t* words, size_t n) {
    w(0x2115, 0x80);
    w(0x2116, (uint8_t)addr);
    w(0x2117, (uint8_t)(addr >> 8));
    for (size_t i = 0; i < n; i++) {
      w(0x2118, (uint8_t)words[i]);
      w(0x2119, (uint8_t)(words[i] >> 8));
    }
  }
  void vram_fill(uint16_t addr, uint16_t word, size_t n) {
    std::vector<uint16_t> v(n, word);
    vram(addr, v.data(), n);
  }
  void colour(uint8_t index, uint16_t bgr) {
    w(0x2121, index);
    w(0x2122, (uint8_t)bgr);
    w(0x2122, (uint8_t)(bgr >> 8));
  }
  static uint16_t rgb(int r, int g, int b) { return (uint16_t)(r | g << 5 | b << 10); }
  // Whole OAM image through $2104 from address 0.
  void oam(const uint8_t* image544) {
    w(0x2102, 0);
    w(0x2103, 0);
    for (int i = 0; i < 544; i++) w(0x2104, image544[i]);
  }
  void render(int first = 1, int last = 224) {
    for (int l = first; l <= last; l++) ppu_render_line(ppu, l);
  }
  uint32_t px(int x, int line) const { return frame[(size_t)(line - 1) * width + ppu->ws_vis_start + x]; }
  uint32_t crc() const { return crc32_compute(frame.data(), frame.size() * 4); }
};

// A 2, 4 or 8 bit-per-pixel tile whose pixel (x, y) has colour fn(x, y), in planar form.
template <typename Fn>
inline std::vector<uint16_t> make_tile(int bpp, Fn fn) {
  std::vector<uint16_t> t((size_t)bpp * 4, 0);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      int c = fn(x, y);
      for (int p = 0; p < bpp; p++)
        if ((c >> p) & 1) t[(size_t)(p / 2) * 8 + y] |= (uint16_t)(1 << ((7 - x) + (p & 1) * 8));
    }
  return t;
}

// The same OAM image written by hand for sprite scenes.
struct OamImage {
  uint8_t b[544] = {};
  void set(int i, int x, int y, int tile, int attr, bool large = false) {
    b[i * 4] = (uint8_t)x;
    b[i * 4 + 1] = (uint8_t)y;
    b[i * 4 + 2] = (uint8_t)tile;
    b[i * 4 + 3] = (uint8_t)attr;
    int sh = (i & 3) * 2;
    b[512 + i / 4] = (uint8_t)((b[512 + i / 4] & ~(3 << sh)) | (((x >> 8) & 1) | (large ? 2 : 0)) << sh);
  }
  void hide_all() {
    for (int i = 0; i < 128; i++) set(i, 0, 240, 0, 0);
  }
};
