#include "launcher/services/keybinds_file.h"

#include "launcher/core/model.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "host/input/keybinds.h"
#include "launcher/services/ini_writer.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kNames[kZivoKeybindButtons] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                                 "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
// Players 1 and 2: X Z S A C V Return RShift Up Down Left Right Q E, sticks unbound.
const int32_t kDefaults[kZivoKeybindButtons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

int32_t g_table[8][kZivoKeybindButtons] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
};
uint8_t g_loaded_mask;  // bit p: player p + 1 (3..8) had a section in the file last read
char g_path[512];

int index_of(int player) { return player >= 1 && player <= 8 ? player - 1 : 0; }

}  // namespace

int zivo_key_name_to_scancode(const char* name) { return keybinds_key_name_to_scancode(name); }

const char* zivo_keybinds_path() { return g_path[0] ? g_path : "keybinds.ini"; }

void zivo_keybinds_reset_all() {
  memset(g_table, 0, sizeof g_table);
  for (int p = 0; p < 2; ++p) memcpy(g_table[p], kDefaults, sizeof kDefaults);
  g_loaded_mask = 0;
  g_path[0] = 0;
}

void zivo_keybinds_load(const char* base) {
  char path[512] = "keybinds.ini";
  if (base) {
    const char* cut = nullptr;
    for (const char* s = base; *s; ++s)
      if (*s == '/' || *s == '\\') cut = s;
    size_t folder = cut ? (size_t)(cut - base) + 1 : 0;
    if (cut && folder + sizeof "keybinds.ini" <= sizeof path) {
      memcpy(path, base, folder);
      memcpy(path + folder, "keybinds.ini", sizeof "keybinds.ini");
    }
  }
  g_loaded_mask = 0;
  text_copy(g_path, sizeof g_path, path);
  // Only a missing file is written anew; anything else at the name (a pipe too, which opening
  // would wait on) is left to the reader, which refuses what it cannot use.
  if (!platform_path_exists(path)) {
    zivo_keybinds_write(path);
    return;
  }
  zivo_keybinds_read(path);
}

void zivo_keybinds_read(const char* path) {
  std::string reason;
  CappedRead status = CappedRead::kMissing;
  FILE* f = path ? fopen_capped(path, kCapTextFile, &reason, &status) : nullptr;
  if (!f) {
    if (status == CappedRead::kRefused) fprintf(stderr, "[Keybinds] not loaded: %s\n", reason.c_str());
    return;
  }
  int player = -1;
  bool first = true;
  // A line longer than 255 characters is skipped whole, never read as two.
  zivo_read_lines(f, 258, ZivoLongLine::kSkipWhole, [&](char* buf) {
    // A byte order mark before the first line is no part of its section header.
    if (first && text_bom_length(buf, strlen(buf))) buf += 3;
    first = false;
    char* line = trim_in_place(buf);
    if (!*line || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
      char* end = strchr(line, ']');
      if (end) *end = 0;
      const char* name = line + 1;
      player = -1;
      if (strcmp(name, "player1") == 0) {
        player = 0;
      } else if (strcmp(name, "player2") == 0) {
        player = 1;
      } else if (strncmp(name, "player", 6) == 0 && name[6] >= '3' && name[6] <= '8' && name[7] == 0) {
        player = name[6] - '1';
        g_loaded_mask |= (uint8_t)(1u << player);
      }
      return;
    }
    char* eq = strchr(line, '=');
    if (!eq || player < 0) return;
    *eq = 0;
    char* key = trim_in_place(line);
    char* value = trim_in_place(eq + 1);
    for (char* p = key; *p; ++p) *p = (char)tolower((unsigned char)*p);
    for (int b = 0; b < kZivoKeybindButtons; ++b)
      if (strcmp(key, kNames[b]) == 0) {
        g_table[player][b] = zivo_key_name_to_scancode(value);
        break;
      }
  });
  fclose(f);
  printf("[Keybinds] Loaded %s\n", path);
}

bool zivo_keybinds_write(const char* path) {
  if (!path || !*path) return false;
  std::string out =
      "# Controller Keybinds\n"
      "# Edit values to customize. Restart the game to apply.\n"
      "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
      "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
      "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
      "#\n"
      "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
      "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
      "#\n"
      "# Both players default to the same keys. Only a player whose Input\n"
      "# source is Keyboard reads them, so this is not a conflict unless you\n"
      "# put BOTH players on the keyboard -- rebind one if you do.\n"
      "\n";
  char line[96];
  for (int p = 0; p < 8; ++p) {
    bool any = false;
    for (int b = 0; b < kZivoKeybindButtons; ++b) any |= g_table[p][b] != 0;
    if (p >= 2 && !(g_loaded_mask & (1u << p)) && !any) continue;
    snprintf(line, sizeof line, "[player%d]\n", p + 1);
    out += line;
    for (int b = 0; b < kZivoKeybindButtons; ++b) {
      int sc = g_table[p][b];
      const char* name = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
      snprintf(line, sizeof line, "%-7s = %s\n", kNames[b], name && *name ? name : "None");
      out += line;
    }
    out += "\n";
  }
  // A file there keeps its byte order mark and its line ends: the player's editor chose them.
  std::string old;
  if (read_file_capped(path, kCapTextFile, &old) == CappedRead::kOk) {
    if (!strcmp(text_line_end_of(old.data(), old.size()), "\r\n")) {
      std::string crlf;
      for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      out.swap(crlf);
    }
    out.insert(0, old, 0, text_bom_length(old.data(), old.size()));
  }
  // Replaced in one step: a crash mid-write never leaves the player with half a file.
  if (!platform_write_file_atomic(path, out.data(), out.size())) {
    zivo_write_failed(path, errno);
    return false;
  }
  printf("[Keybinds] Wrote %s\n", path);
  return true;
}

bool zivo_keybinds_save() { return zivo_keybinds_write(zivo_keybinds_path()); }

int zivo_keybinds_get(int player, int button) {
  return button >= 0 && button < kZivoKeybindButtons ? g_table[index_of(player)][button] : 0;
}

void zivo_keybinds_set(int player, int button, int scancode) {
  if (button >= 0 && button < kZivoKeybindButtons) g_table[index_of(player)][button] = scancode;
}

void zivo_keybinds_reset_pad(int player) {
  int p = index_of(player);
  if (p < 2)
    memcpy(g_table[p], kDefaults, sizeof kDefaults);
  else
    memset(g_table[p], 0, sizeof g_table[p]);
}
