/*
 * Widens the picture by a margin that is fixed on first use from display.widescreen. The frame-end
 * hook runs the extra rider sprites and the Stadium selector. It then acts by game mode: it draws
 * course columns ahead of the game's own into VRAM, sets the status area's rectangle, or clears
 * the wide extent. The columns come from local copies of the column-stream state. Hooks in the
 * game's object code take the slot from X's low byte; they move the sprites of objects in the side
 * columns and decide which objects count as in view.
 */
#include "port/widescreen.h"

#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "platform/sdl_adapter.h"
#include "port/extra_riders.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/roster.h"
#include "port/settings.h"
#include "port/stadium_selector.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"

namespace {

// Game work RAM ($7E:xxxx).
constexpr uint32_t kGameMode = 0x0076, kModeStep = 0x0077, kScrollHigh = 0x0090, kBg1HofsLow = 0x009A;
constexpr uint32_t kVramColumn = 0x0277, kScriptIndex = 0x027B, kSegmentId = 0x027D, kSegmentOffset = 0x027E;
constexpr uint32_t kLapNumber = 0x0928, kLapBanner = 0x0929, kLapsLeft = 0x093F;
constexpr uint32_t kScreenX = 0x0196, kScreenPage = 0x019E, kRiderY = 0x01B6;
constexpr uint32_t kOamBuffer = 0x1600, kOamSizeBytes = 0x1820, kOamIndex = 0x0007;
constexpr uint32_t kOffscreenBits = 0x1850;
constexpr uint32_t kCourseBuffer = 0x14000;
constexpr uint16_t kBlankTile = 0x08FC;

// -1 until port_ws_margin first reads the setting. The value is then kept for the run, so a later
// settings change is not seen until port_ws_reset_for_tests.
int g_margin = -1;
int g_debug = -1;
uint16_t g_vram_copy[32768];
uint8_t g_vram_mark[32768];

PpuState* ppu_of() {
  SnesConsole* con = runtime_console();
  return con ? con->ppu : nullptr;
}

bool wide_mode() { return g_ram[kGameMode] == 3 || g_ram[kGameMode] == 12; }

struct Rom {
  const uint8_t* image;
  uint32_t size;
  uint8_t at(uint32_t addr24) const { return image[port_rom_offset(addr24, size)]; }
  uint16_t word(uint32_t addr24) const {
    return (uint16_t)(at(addr24) | at((addr24 & 0xFF0000) | ((addr24 + 1) & 0xFFFF)) << 8);
  }
};

// The race-row list address of column type T in bank $81.
uint32_t row_list(const Rom& rom, int t) {
  return 0x810000 | rom.at(0x818010 + (t & 0xFF)) | rom.at(0x818040 + (t & 0xFF)) << 8;
}

void debug_check(PpuState* ppu, uint32_t frame) {
  int logged = 0;
  for (uint32_t a = 0; a < 32768; ++a) {
    if (!g_vram_mark[a] || ppu->vram[a] == g_vram_copy[a]) continue;
    g_vram_mark[a] = 0;
    if (logged++ < 6)
      SDL_Log("[ws] f%u vram %04X mine %04X game %04X (0277=%02X 0278=%02X 027B=%02X%02X 027D=%02X 027E=%02X)",
              frame, a, g_vram_copy[a], ppu->vram[a], g_ram[0x277], g_ram[0x278], g_ram[0x27C], g_ram[0x27B],
              g_ram[0x27D], g_ram[0x27E]);
  }
}

}  // namespace

int port_ws_margin() {
  if (g_margin < 0) g_margin = strcmp(port_settings_get("display.widescreen", "off"), "16:9") == 0 ? 46 : 0;
  return g_margin;
}

int port_ws_margin_get() { return port_ws_margin(); }

void port_ws_output_size(int, int, int* frame_w, int* frame_h) {
  *frame_w = 256 + 2 * port_ws_margin();
  *frame_h = 224;
}

void port_ws_fill_columns(int margin) {
  PpuState* ppu = ppu_of();
  uint32_t size = 0;
  const uint8_t* image = port_game_image(&size);
  if (!ppu || !image) return;
  Rom rom{image, size};
  int p = g_ram[kScriptIndex] | g_ram[kScriptIndex + 1] << 8;
  int t = g_ram[kSegmentId];
  int r = g_ram[kSegmentOffset];
  int c = g_ram[kVramColumn];
  int g = g_ram[kVramColumn + 1];
  int j = g_ram[kLapBanner];
  int lap = g_ram[kLapNumber];
  int e = (g_ram[kScrollHigh] & 1) * 32 + g_ram[kBg1HofsLow] / 8;
  // With margin 46, limit = 63 - 53/8 = 57. On the 64-tile ring, a column 57 or more tiles ahead
  // of the scroll would land in the 7 tiles the left margin shows.
  int limit = 63 - (margin + 7) / 8;
  uint8_t flag_mask = rom.at(0x818070);
  // Words 11 to 14 keep the previous column's values where a row starts low on the screen; the
  // first column of a call starts them blank.
  uint16_t words[15];
  for (uint16_t& w : words) w = kBlankTile;

  for (int column = 0; column < 9; ++column) {
    if ((((g & 0xFC) * 8 + c - e) & 63) >= limit) return;
    uint32_t list = 0;
    int n = 0;
    // At r = 0 the next stream byte is read; a zero byte or an index past 4095 ends the call. A
    // count word of 0 at r ends the segment, and type 9 then restarts the stream at index 1 with
    // the next lap. Nine ends within one column give up.
    for (int ended = 0;;) {
      if (r == 0) {
        if (++p >= 4096) return;
        uint8_t b = g_ram[kCourseBuffer + p];
        if (b == 0) return;
        t = (b & flag_mask) ? rom.at(0x818A30 + (b & 15)) : (b & 0x7F);
      }
      list = row_list(rom, t);
      n = rom.word(0x810000 | ((list + r) & 0xFFFF));
      if (n != 0) break;
      if (t == 9) {
        p = 0;
        ++lap;
        j = 0;
      }
      r = 0;
      if (++ended == 9) return;
    }
    for (int k = 1; k <= 10; ++k) words[k] = kBlankTile;
    int k = 0;
    for (int row = n; row < 30; row += 2, ++k) {
      uint16_t w = rom.word(0x810000 | ((list + r + 2 + 2 * k) & 0xFFFF));
      if (row / 2 < 15) words[row / 2] = (uint16_t)((w & 0xFF) | (((w >> 8) & 7) | 8) << 8);
    }
    // r skips the count word and the k entries and wraps at 256. For example, r = 0 with n = 20
    // takes rows 20 to 28, so k = 5 and r becomes 12.
    r = (r + 2 + 2 * k) & 0xFF;
    // On type 9, unless exactly one lap is left, offsets 74 to 175 put the banner's next character
    // into word 13. The first four come from the table at $818A3D, then 1 from lap 10 on, then lap
    // or lap - 10. Lap 12 gives 1 and then 2.
    if (t == 9 && g_ram[kLapsLeft] != 1 && r >= 74 && r <= 175) {
      int d;
      if (j < 4) d = rom.at(0x818A3D + j);
      else if (j == 4) d = lap >= 10 ? 1 : rom.at(0x818A3D + j);
      else d = lap < 10 ? lap : lap - 10;
      words[13] = (uint16_t)((words[13] & 0xFF00) | (d & 0xFF));
      ++j;
    }
    for (int w = 1; w <= 14; ++w) {
      // Word w lands one 32-word row below word w - 1, starting one row above g * 256 + c. For
      // example, g = $04 and c = $10 put word 1 at $03F0.
      uint32_t a = (uint32_t)((g * 256 + c) - 0x20 + 0x20 * (w - 1)) & 0x7FFF;
      ppu->vram[a] = words[w];
      g_vram_copy[a] = words[w];
      g_vram_mark[a] = 1;
    }
    if (c == 0x1F) {
      c = 0;
      g ^= 4;
    } else {
      ++c;
    }
  }
}

// The status area of BG2: lines 184-223 across the 256 columns; the side columns beside it show
// its mirror image.
constexpr int kStatusFirstLine = 184, kStatusEndLine = 224;

// The sprite and selector steps run even with no margin. Mode 3 shows nothing wide before step 6
// and draws columns only once the script index is nonzero. Modes 9 and 20 keep whatever extent was
// last set.
void port_ws_frame_end(uint32_t frame) {
  port_extra_sprites_frame();
  port_stadium_selector_frame();
  PpuState* ppu = ppu_of();
  if (port_ws_margin() == 0 || !ppu || !port_game_image(nullptr)) return;
  switch (g_ram[kGameMode]) {
    case 3:
      if (g_debug < 0) {
        const char* v = env_get("VORTLE_WS_DEBUG");
        g_debug = v && v[0] == '1';
      }
      if (g_debug) debug_check(ppu, frame);
      if (g_ram[kModeStep] < 6) {
        ppu_set_widescreen_extent(ppu, 0, 0, 0);
        break;
      }
      if (g_ram[kScriptIndex] | g_ram[kScriptIndex + 1]) port_ws_fill_columns(port_ws_margin());
      ppu_set_widescreen_rect(ppu, 1, kStatusFirstLine, kStatusEndLine, 0, 256);
      break;
    case 12: ppu_set_widescreen_rect(ppu, 1, kStatusFirstLine, kStatusEndLine, 0, 256); break;
    case 9:
    case 20: break;
    default: ppu_set_widescreen_extent(ppu, 0, 0, 0); break;
  }
}

// Acts on an object whose screen x lies inside the margins but outside 0 to 224. Its four sprites
// get rows y - 8 and y + 8, and size bytes of 2 plus bit 8 of x (left pair) or of x + 16 (right
// pair). For example, x = -10 gives 3 and 2.
void port_object_sprite_hook() {
  int margin = port_ws_margin();
  if (margin && wide_mode()) {
    int slot = NativeRegs.X & 0xFF;
    int x = g_ram[kScreenX + slot] + 256 * g_ram[kScreenPage + slot] - 256;
    if (x > -32 - margin && x < 256 + margin && (x < 0 || x > 224)) {
      uint8_t o = g_ram[kOamIndex];
      uint8_t y = g_ram[kRiderY + slot];
      g_ram[kOamBuffer + o + 1] = (uint8_t)(y - 8);
      g_ram[kOamBuffer + o + 5] = (uint8_t)(y - 8);
      g_ram[kOamBuffer + o + 9] = (uint8_t)(y + 8);
      g_ram[kOamBuffer + o + 13] = (uint8_t)(y + 8);
      uint32_t sprite = o / 4u;
      uint8_t left = (uint8_t)(2 | ((x >> 8) & 1)), right = (uint8_t)(2 | (((x + 16) >> 8) & 1));
      g_ram[kOamSizeBytes + sprite] = left;
      g_ram[kOamSizeBytes + sprite + 1] = right;
      g_ram[kOamSizeBytes + sprite + 2] = left;
      g_ram[kOamSizeBytes + sprite + 3] = right;
    }
  }
  port_tag_rider_sprites();
}

void port_ws_offscreen_bits() {
  int slot = NativeRegs.X & 0xFF;
  int x = g_ram[kScreenX + slot] + 256 * g_ram[kScreenPage + slot];
  int k = (NativeRegs.Y / 4) & 63;
  // Bit 8 of x - 263, then of x - 271, so x = 267 gives 0 and 1.
  g_ram[kOffscreenBits + k] = (uint8_t)(((x - 263) >> 8) & 1);
  g_ram[kOffscreenBits + k + 1] = (uint8_t)(((x - 271) >> 8) & 1);
}

// Page 1 from x 16 on answers 0. Otherwise the object is in view when -margin < x < margin + 271.
// With margin 46, page 0 at 230 (x = -26) is in view; page 2 at 70 (x = 326) is not.
int port_ws_object_in_view() {
  int margin = port_ws_margin();
  if (!margin || !wide_mode()) return 0;
  int slot = NativeRegs.X & 0xFF;
  int page = g_ram[kScreenPage + slot], sx = g_ram[kScreenX + slot];
  if (page == 1 && sx >= 16) return 0;
  int x = 256 * page + sx - 256;
  return x > -margin && x < margin + 271;
}

void port_vram_write_notify() {}

void port_ws_reset_for_tests() {
  g_margin = -1;
  g_debug = -1;
  memset(g_vram_copy, 0, sizeof g_vram_copy);
  memset(g_vram_mark, 0, sizeof g_vram_mark);
}
