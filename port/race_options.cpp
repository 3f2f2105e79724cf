/*
 * Reads three race settings on first use and caches each answer in a static that starts at -1.
 * port_rivals_frame patches one byte of the segment table in the loaded game image so a first half
 * is raced as a second half, and restores it afterwards. It works as a two-state machine on
 * g_substituted. While unset, it may patch the byte and force segment_half to 1. While set, it
 * keeps segment_half at 1 through modes $18 and 3, and any other mode undoes the patch.
 */
#include "port/race_options.h"

#include <cstring>

#include "port/game_hooks.h"
#include "port/settings.h"
#include "runtime/cpu_state.h"

namespace {

constexpr uint32_t kSegmentTable = 0x4468;  // image offset of $80:C468
constexpr uint32_t kGameMode = 0x0076;
constexpr uint32_t kSegmentIndex = 0x007C;
constexpr uint32_t kSegmentHalf = 0x007D;
constexpr uint32_t kExtraCourse = 0x0CD7;

// -1 means the setting has not been read yet.
int32_t g_rivals_all = -1;
int32_t g_substituted = 0;
// The absolute image offset of the patched byte, or -1 when nothing is patched.
int32_t g_patched_index = -1;
uint8_t g_patched_byte = 0;
int32_t g_pace = -1;
int32_t g_flow_menu = -1;

}  // namespace

uint8_t* port_segment_table() {
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  if (!image || size < kSegmentTable + 16) return nullptr;
  return image + kSegmentTable;
}

void port_rivals_frame() {
  if (g_rivals_all < 0) g_rivals_all = strcmp(port_settings_get("game.rivals", "all"), "all") == 0;
  uint8_t mode = g_ram[kGameMode];
  if (!g_substituted) {
    uint8_t* table = port_segment_table();
    uint8_t index = g_ram[kSegmentIndex];
    // Only in mode $18 on a first half outside the extra course, with an index inside the table's
    // 8 entries.
    if (g_rivals_all && mode == 0x18 && g_ram[kSegmentHalf] == 0 && g_ram[kExtraCourse] == 0 && table &&
        index <= 7) {
      // The first half raced as a second half, on the first half's entry.
      g_patched_index = (int32_t)(kSegmentTable + 2 * index + 1);
      g_patched_byte = table[2 * index + 1];
      table[2 * index + 1] = table[2 * index];
      g_substituted = 1;
      g_ram[kSegmentHalf] = 1;
    }
    return;
  }
  // While the race runs (mode $18 or 3), segment_half stays forced to 1.
  if (mode == 0x18 || mode == 3) {
    g_ram[kSegmentHalf] = 1;
    return;
  }
  g_ram[kSegmentHalf] = 0;
  g_substituted = 0;
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  // The saved byte is restored only when its offset lies inside the current image.
  if (image && g_patched_index >= 0 && (uint32_t)g_patched_index < size) image[g_patched_index] = g_patched_byte;
  g_patched_index = -1;
}

int port_rivals_swap_active() {
  int stadium = port_stadium_number();
  return g_ram[kSegmentHalf] != 0 && !g_substituted && (stadium == 3 || stadium == 4) ? 1 : 0;
}

int port_rival_pace_percent() {
  if (g_pace < 0) {
    const char* pace = port_settings_get("game.pace", "normal");
    // Any value other than "easy" or "hard" gives 100.
    g_pace = !strcmp(pace, "easy") ? 85 : !strcmp(pace, "hard") ? 115 : 100;
  }
  return g_pace;
}

int port_flow_is_menu() {
  if (g_flow_menu < 0) g_flow_menu = strcmp(port_settings_get("game.flow", "menu"), "broadcast") != 0;
  return g_flow_menu;
}

void port_race_options_reset_for_tests() {
  g_rivals_all = -1;
  g_substituted = 0;
  g_patched_index = -1;
  g_patched_byte = 0;
  g_pace = -1;
  g_flow_menu = -1;
}
