/*
 * Runs once a frame while a Stadium is selected. In game modes 0, 12 and 14, L and R step the
 * Stadium round 1 to 4 and skip Stadiums whose courses are missing, and the choice is stored as
 * game.stadium. A "< STADIUM n >" label is redrawn only when the Stadium changes and is handed to
 * the PPU as one overlay sprite each frame. In mode 4, a credits line is blanked for Stadiums 1
 * and 2.
 */
#include "port/stadium_selector.h"

#include <cstdio>
#include <cstring>

#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "port/settings.h"
#include "port/stadium.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"

namespace {

constexpr uint32_t kGameMode = 0x0076, kPad1LowNew = 0x0026;  // $7E:0026: bit 5 L, bit 4 R
constexpr uint8_t kButtonL = 0x20, kButtonR = 0x10;
constexpr uint16_t kCreditsLine = 0x1A64, kCreditsRow = 0x1A60;
constexpr uint16_t kCreditsWords[9] = {0x200B, 0x200E, 0x202C, 0x202D, 0x20FF, 0x2023, 0x202E, 0x2026, 0x2029};

struct Glyph {
  char c;
  const char* rows;
};
// Each glyph is 8 rows of 8 characters, '#' for a set pixel; characters without a glyph, such as
// the space, stay blank.
const Glyph kFont[] = {
    {'1', "...##.....###......##......##......##......##....######........."},
    {'2', ".#####..##...##......##....###....##.....##.....#######........."},
    {'3', "######.......##......##...####.......##......##.######.........."},
    {'4', "....##.....###....####...##.##..#######.....##......##.........."},
    {'<', "....##.....##.....##.....##.......##.......##.......##.........."},
    {'>', ".##.......##.......##.......##.....##.....##.....##............."},
    {'A', "..####...##..##.##....############....####....####....##........"},
    {'D', "######..##...##.##....####....####....####...##.######.........."},
    {'I', ".######....##......##......##......##......##....######........."},
    {'M', "##....#####..#############.##.####....####....####....##........"},
    {'S', ".######.##....####.......######.......####....##.######........."},
    {'T', "########...##......##......##......##......##......##..........."},
    {'U', "##....####....####....####....####....####....##.######........."},
};

int g_shown = 0;
int g_credits_latch = 0;
uint16_t g_label[kLabelWidth * kLabelHeight];
int g_label_stadium = 0;  // the Stadium the label's pixels show (0: none drawn yet)
OverlaySprite g_label_sprite;

// Once all nine words stand at kCreditsLine, the latch blanks 128 words from kCreditsRow every
// frame, even after those words change. Leaving mode 4, or Stadiums 1 and 2, clears it.
void credits_line(PpuState* ppu) {
  int stadium = port_stadium_number();
  if (g_ram[kGameMode] != 4 || (stadium != 1 && stadium != 2)) {
    g_credits_latch = 0;
    return;
  }
  if (!g_credits_latch) {
    bool seen = true;
    for (int i = 0; i < 9; ++i) seen = seen && ppu->vram[kCreditsLine + i] == kCreditsWords[i];
    g_credits_latch = seen;
  }
  if (g_credits_latch)
    for (int i = 0; i < 128; ++i) ppu->vram[kCreditsRow + i] = 0x20FF;
}

}  // namespace

void port_stadium_label_render(uint16_t* bitmap, const char* text) {
  uint8_t mask[kLabelHeight][kLabelWidth] = {};
  // At most 13 characters, each 8 pixels wide, after a one-pixel margin that leaves room for the
  // outline.
  for (int j = 0; j < 13 && text[j]; ++j) {
    for (const Glyph& g : kFont) {
      if (g.c != text[j]) continue;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (g.rows[y * 8 + x] == '#') mask[1 + y][1 + 8 * j + x] = 1;
    }
  }
  for (int y = 0; y < kLabelHeight; ++y)
    for (int x = 0; x < kLabelWidth; ++x) {
      uint16_t v = 0;
      if (mask[y][x]) {
        v = 0xFFFF;
      } else {
        // An unset pixel next to a set one, diagonals included, becomes the outline 0xA000; set
        // pixels are 0xFFFF, the rest 0.
        for (int dy = -1; dy <= 1 && !v; ++dy)
          for (int dx = -1; dx <= 1 && !v; ++dx) {
            int yy = y + dy, xx = x + dx;
            if (yy >= 0 && yy < kLabelHeight && xx >= 0 && xx < kLabelWidth && mask[yy][xx]) v = 0xA000;
          }
      }
      bitmap[y * kLabelWidth + x] = v;
    }
}

void port_stadium_selector_frame() {
  SnesConsole* con = runtime_console();
  PpuState* ppu = con ? con->ppu : nullptr;
  if (!ppu || !port_stadium_selected()) return;
  credits_line(ppu);
  uint8_t mode = g_ram[kGameMode];
  if (mode != 0 && mode != 12 && mode != 14) {
    g_shown = 0;
    return;
  }
  uint8_t pad = g_ram[kPad1LowNew];
  bool left = pad & kButtonL, right = pad & kButtonR;
  int s = port_stadium_number();
  // Both buttons at once cancel out: from 1, left gives 4 and right brings it back to 1.
  if (left) s = s == 1 ? 4 : s - 1;
  if (right) s = s == 4 ? 1 : s + 1;
  if (s != port_stadium_number()) {
    port_stadium_select(s);
    // When 1 or 2 falls back, left lands on 4 and right on 3. From 3, left asks for 2, gets 4 and
    // keeps it; from 4, right asks for 1 and settles on 3.
    if (port_stadium_number() != s) port_stadium_select(left ? 4 : 3);
    char digit[2] = {(char)('0' + port_stadium_number()), 0};
    // Stores the Stadium actually chosen after any fallback.
    port_settings_set("game.stadium", digit);
    port_settings_save();
  }
  // The label's pixels change only with the Stadium; the sprite is handed over every frame.
  if (g_label_stadium != port_stadium_number()) {
    char text[16];
    snprintf(text, sizeof text, "< STADIUM %d >", port_stadium_number());
    port_stadium_label_render(g_label, text);
    g_label_stadium = port_stadium_number();
  }
  // The sprite points at g_label, a static buffer, so its pixels outlive this call.
  g_label_sprite = OverlaySprite{};
  g_label_sprite.x = 75;
  g_label_sprite.y = 213;
  g_label_sprite.width = kLabelWidth;
  g_label_sprite.height = kLabelHeight;
  g_label_sprite.stride = kLabelWidth;
  g_label_sprite.priority = 3;
  g_label_sprite.color_math = 0;
  g_label_sprite.order = 0;
  g_label_sprite.sequence = 1;
  g_label_sprite.pixels = g_label;
  ppu_set_overlay_sprites(ppu, &g_label_sprite, 1);
  g_shown = 1;
}

int port_stadium_selector_shown() { return g_shown; }

void port_stadium_selector_reset_for_tests() {
  g_shown = 0;
  g_credits_latch = 0;
  g_label_stadium = 0;
}
