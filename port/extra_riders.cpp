/*
 * Draws remapped riders over the game's own riders in race slots 4 to 7. The tagger runs during
 * the game's OAM build. It records each visible part in a 256-entry ring of tags, then marks the
 * part as hidden: Y $F0, the tag index in the tile byte and attribute $A5. After the frame, the
 * picture processor's OAM is scanned for those marks. The rider's graphics are decoded from the
 * game image and handed over as overlay sprites. A shared frame counter ages the tags.
 */
#include "port/extra_riders.h"

#include <cstring>

#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/roster.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"

namespace {

constexpr uint32_t kOamBuffer = 0x1600;   // $7E:1600, four bytes a sprite
constexpr uint32_t kOamIndex = 0x0007;    // $7E:0007, the object's first OAM byte index
constexpr uint32_t kRiderFrame = 0x1961;  // $7E:1961 + race slot
constexpr uint32_t kRandomBit = 0x1E91;   // $7E:1E91
constexpr uint8_t kHiddenY = 0xF0, kTagAttr = 0xA5;
constexpr uint32_t kMaxAge = 8;
constexpr int kMaxExtra = 32;

struct Tag {
  uint8_t sprite, part, y, frame, rider;
  uint32_t tagged;
};
// g_tag_index is a uint8_t, so it wraps at 256 and reuses the oldest tags. The frame pass rejects
// a reused entry by its sprite number and age.
Tag g_tags[256];
uint8_t g_tag_index = 0;
uint32_t g_frame_counter = 0;
OverlaySprite g_sprites[kMaxExtra];
uint16_t g_pixels[kMaxExtra][16 * 16];

}  // namespace

void port_tag_rider_sprites() {
  int slot = NativeRegs.X & 0xFF;
  if (slot < 4 || slot > 7) return;
  int rider = port_race_slot_rider(slot);
  if (rider < 0) return;
  uint8_t o = g_ram[kOamIndex];
  for (int part = 0; part < 4; ++part) {
    uint32_t at = kOamBuffer + o + 4u * part;
    uint8_t y = g_ram[at + 1];
    // Parts already at Y $E0 or below get no tag and keep their own data.
    if (y >= 0xE0) continue;
    g_tags[g_tag_index] = {(uint8_t)(o / 4 + part), (uint8_t)part, y, g_ram[kRiderFrame + slot], (uint8_t)rider,
                           g_frame_counter};
    g_ram[at + 1] = kHiddenY;
    g_ram[at + 2] = g_tag_index;
    g_ram[at + 3] = kTagAttr;
    ++g_tag_index;
  }
}

void port_extra_sprite_pixels(uint16_t* pixels, int rider, int frame, int part) {
  memset(pixels, 0, 16 * 16 * sizeof(uint16_t));
  uint32_t size = 0;
  const uint8_t* image = port_game_image(&size);
  const RiderRecord* r = port_rider_record(rider);
  if (!image || !r) return;
  int row = g_ram[kRandomBit] ? 1 : 0;
  // Frames come in pairs. Frame 2 gives (2*2+0)*256 = 1024 bytes and frame 3 gives 1280, so the
  // two frames of a pair sit 256 bytes apart.
  uint32_t graphics = ((uint32_t)r->table_bytes[row][0] << 16 | r->table_words[row][0]) +
                      (uint32_t)(((frame & 0xFE) * 2 + (frame & 1)) * 256);
  // The palette pointer depends on the image byte at $800C, and only when the image is longer than
  // that offset. It also uses the same random-bit row as the graphics.
  uint32_t palette_at = r->table_pointers[2 * (size > 0x800C && image[0x800C] ? 1 : 0) + row][0];
  uint16_t palette[16];
  for (int k = 0; k < 16; ++k) {
    uint32_t a = port_rom_offset(palette_at + 2 * k, size), b = port_rom_offset(palette_at + 2 * k + 1, size);
    palette[k] = (uint16_t)((image[a] | image[b] << 8) & 0x7FFF);
  }
  // Each part starts 64 bytes further on. Its 2x2 tiles are 32 bytes apart across and 512 bytes
  // apart down.
  uint32_t cell = graphics + 64u * part;
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      uint32_t tile = cell + 512u * ty + 32u * tx;
      for (int y = 0; y < 8; ++y) {
        auto byte = [&](uint32_t k) { return image[port_rom_offset(tile + k, size)]; };
        uint8_t p0 = byte(2 * y), p1 = byte(2 * y + 1), p2 = byte(16 + 2 * y), p3 = byte(17 + 2 * y);
        for (int x = 0; x < 8; ++x) {
          int bit = 7 - x;
          // Planes 0 and 1 are interleaved in a tile's first 16 bytes, and planes 2 and 3 in the
          // next 16. Colour 0 stays 0 (transparent). Every other colour gets bit 15, so a black
          // palette entry still differs from transparent.
          int c = (p0 >> bit & 1) | (p1 >> bit & 1) << 1 | (p2 >> bit & 1) << 2 | (p3 >> bit & 1) << 3;
          pixels[(ty * 8 + y) * 16 + tx * 8 + x] = c ? (uint16_t)(palette[c] | 0x8000) : 0;
        }
      }
    }
}

void port_extra_sprites_frame() {
  ++g_frame_counter;
  SnesConsole* con = runtime_console();
  PpuState* ppu = con ? con->ppu : nullptr;
  if (!ppu) return;
  int count = 0;
  if (port_all_riders_active()) {
    for (int i = 0; i < 128 && count < kMaxExtra; ++i) {
      const uint8_t* e = ppu->oam + 4 * i;
      if (e[1] != kHiddenY || e[3] != kTagAttr) continue;
      const Tag& t = g_tags[e[2]];
      if (t.sprite != i || g_frame_counter - t.tagged > kMaxAge) continue;
      port_extra_sprite_pixels(g_pixels[count], t.rider, t.frame, t.part);
      // The ninth X bit comes from the high table at 512 + i/4, two bits per sprite. An X past 256
      // plus the right margin wraps negative: 500 with ws_right 0 becomes -12.
      int x = e[0] | ((ppu->oam[512 + i / 4] >> ((i & 3) * 2)) & 1) << 8;
      if (x >= 256 + ppu->ws_right) x -= 512;
      OverlaySprite& s = g_sprites[count++];
      s = OverlaySprite{};
      s.x = x;
      s.y = t.y;
      s.width = s.height = s.stride = 16;
      s.priority = 2;
      s.color_math = 0;
      s.order = (int8_t)i;
      s.sequence = 1;
      s.pixels = g_pixels[count - 1];
    }
  }
  ppu_set_overlay_sprites(ppu, g_sprites, count);
}

void port_extra_riders_reset_for_tests() {
  memset(g_tags, 0, sizeof g_tags);
  g_tag_index = 0;
  g_frame_counter = 0;
}
