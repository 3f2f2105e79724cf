/*
 * Holds each player's keyboard scancodes for the twelve console buttons, loaded from keybinds.ini
 * and turned into pad words each frame. keybinds_init picks the file's path and resets the
 * defaults. It then either loads the file over the defaults or writes a new file from them.
 * keybinds_load fills g_keybinds and the section mask from [playerN] sections only.
 * keybinds_pad_word reads a keyboard state array through the same button order. Buttons the file
 * leaves out keep their default, while an unknown key name unbinds the button.
 */
#include "host/input/keybinds.h"

#include "common/capped_read.h"

#include "host/startup/cmdline.h"
#include "host/config/text_helpers.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

KeybindsPlayer g_keybinds[8];
uint8_t g_keybinds_p38_mask;
char g_keybinds_path[4112];

// Both tables follow the keys order of KeybindsPlayer, and kButtonBits gives each button's pad
// word bit: a is bit 8, b is bit 0.
static const char* const kButtonNames[12] = {"a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right"};
static const uint8_t kButtonBits[12] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

int keybinds_key_name_to_scancode(const char* name) {
  if (!name || !*name) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name);
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  static const struct {
    const char* name;
    int code;
  } kAliases[] = {{"enter", 40}, {"return", 40}, {"tab", 43},    {"space", 44},  {"lshift", 225},
                  {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                  {"esc", 41},   {"backspace", 42}};
  // Tried only after SDL's own names fail. The codes are SDL scancode numbers for the named keys,
  // and names match regardless of case.
  for (const auto& a : kAliases)
    if (text_equal_nocase(name, a.name)) return a.code;
  return 0;
}

void keybinds_set_defaults() {
  static const SDL_Scancode kDefaults[12] = {
      SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_C, SDL_SCANCODE_V,
      SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};
  // Players 3 to 8 are left unbound, and players 1 and 2 share one set of keys.
  memset(g_keybinds, 0, sizeof g_keybinds);
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 12; ++k) g_keybinds[p].keys[k] = kDefaults[k];
  g_keybinds_p38_mask = 0;
}

void keybinds_init(const char* program_arg) {
  char program_path[kCliPathSize];
  program_path_resolve(program_arg, program_path, sizeof program_path);
  size_t dir_len = 0;
  // dir_len ends just past the last '/' or '\\', or stays 0 when the path has no folder.
  for (size_t i = 0; program_path[i]; ++i)
    if (program_path[i] == '/' || program_path[i] == '\\') dir_len = i + 1;
  const char* config_folder = cli_config_folder();
  // Includes the terminating NUL, so each check leaves room for the whole name.
  const size_t name = sizeof "keybinds.ini";
  // A config folder too long for the buffer falls through to the bare name in the working
  // directory, not to the program's folder.
  if (*config_folder && strlen(config_folder) + name <= sizeof g_keybinds_path) {
    // With --config every file of the run lives in that folder.
    snprintf(g_keybinds_path, sizeof g_keybinds_path, "%skeybinds.ini", config_folder);
  } else if (!*config_folder && dir_len > 0 && dir_len + name <= sizeof g_keybinds_path) {
    memcpy(g_keybinds_path, program_path, dir_len);
    strcpy(g_keybinds_path + dir_len, "keybinds.ini");
  } else {
    strcpy(g_keybinds_path, "keybinds.ini");
  }
  // Set before the read, so buttons the file never names keep these keys.
  keybinds_set_defaults();
  // Anything at the name (a pipe too, which opening would wait on) is left to the reader, which
  // refuses what it cannot use; only a missing file is written anew.
  if (platform_path_exists(g_keybinds_path))
    keybinds_load(g_keybinds_path);
  else
    keybinds_write_default(g_keybinds_path);
}

bool keybinds_load(const char* path) {
  std::string text, reason;
  CappedRead r = read_file_capped(path, kCapTextFile, &text, &reason);
  // Only a refused read is reported; other failures return false quietly, and the defaults stay in
  // effect.
  if (r != CappedRead::kOk) {
    if (r == CappedRead::kRefused) fprintf(stderr, "[Keybinds] not loaded: %s\n", reason.c_str());
    return false;
  }
  // Lines hold up to 255 characters plus their CR; a longer line is skipped whole, so its tail
  // is never read as a line of its own.
  char buf[258];
  int player = -1;
  int lineno = 0;
  // A byte order mark before the first line is no part of its section header.
  size_t at = text_bom_length(text.data(), text.size());
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf;
    size_t len = end - at;
    const char* start = text.data() + at;
    at = end + 1;
    ++lineno;
    // Checked before the length, so a NUL is reported even in an overlong line; string functions
    // would otherwise stop at it.
    if (memchr(start, 0, len)) {
      fprintf(stderr, "[Keybinds] %s:%d: NUL byte in the line; line ignored\n", path, lineno);
      continue;
    }
    if (len > 256) continue;
    memcpy(buf, start, len);
    buf[len] = 0;
    char* line = trim_in_place(buf);
    if (!*line || line[0] == '#' || line[0] == ';') continue;
    // Section names are case-sensitive, and the closing bracket is optional. Example: [player5]
    // selects index 4 and sets mask bit 4. Any other name sets player to -1, so keys up to the
    // next section are ignored.
    if (line[0] == '[') {
      char* end = strchr(line, ']');
      if (end) *end = 0;
      const char* name = line + 1;
      player = -1;
      if (!strcmp(name, "player1")) {
        player = 0;
      } else if (!strcmp(name, "player2")) {
        player = 1;
      } else if (!strncmp(name, "player", 6) && name[6] >= '3' && name[6] <= '8' && name[7] == 0) {
        player = name[6] - '1';
        g_keybinds_p38_mask |= (uint8_t)(1u << player);
      }
      continue;
    }
    char* eq = strchr(line, '=');
    if (!eq || player < 0) continue;
    *eq = 0;
    char* key = trim_in_place(line);
    char* value = trim_in_place(eq + 1);
    // Button names are matched in lower case, and unknown ones are ignored. When a button appears
    // twice, the later line wins.
    for (char* p = key; *p; ++p) *p = (char)tolower((unsigned char)*p);
    for (int k = 0; k < 12; ++k) {
      if (strcmp(key, kButtonNames[k])) continue;
      g_keybinds[player].keys[k] = keybinds_key_name_to_scancode(value);
      break;
    }
  }
  printf("[Keybinds] Loaded %s\n", path);
  return true;
}

bool keybinds_write_default(const char* path) {
  std::string out =
      "# SNES Controller Keybinds\n"
      "#\n"
      "# Each [playerN] section gives that player's 12 console buttons on the keyboard.\n"
      "# Keys use SDL key names (such as X, Return, Right Shift, Up, Keypad 4).\n"
      "# None leaves a button unbound.\n"
      "# Players 1 and 2 start with the same default keys; give player 2 its own keys to play\n"
      "# two players on one keyboard.\n"
      "\n";
  char line[128];
  for (int p = 0; p < 8; ++p) {
    bool any = false;
    for (int k = 0; k < 12; ++k) any |= g_keybinds[p].keys[k] != 0;
    // Players 1 and 2 are always written. Players 3 to 8 are written only when the file had their
    // section or they have a bound key.
    if (p >= 2 && !(g_keybinds_p38_mask & (1u << p)) && !any) continue;
    snprintf(line, sizeof line, "[player%d]\n", p + 1);
    out += line;
    for (int k = 0; k < 12; ++k) {
      int sc = g_keybinds[p].keys[k];
      // Scancodes outside SDL's range, and those SDL has no name for, are written as None.
      const char* name = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
      snprintf(line, sizeof line, "%-7s = %s\n", kButtonNames[k], name && *name ? name : "None");
      out += line;
    }
    out += "\n";
  }
  // A failed write returns false with no message.
  if (!platform_write_file_atomic(path, out.data(), out.size())) return false;
  printf("[Keybinds] Wrote %s\n", path);
  return true;
}

uint16_t keybinds_pad_word(const uint8_t* state, int player) {
  // Players 3 to 8 read index player - 1, player 2 reads index 1, and any other number reads index
  // 0.
  const KeybindsPlayer& rec = (player >= 3 && player <= 8) ? g_keybinds[player - 1] : g_keybinds[player == 2 ? 1 : 0];
  uint16_t word = 0;
  for (int k = 0; k < 12; ++k) {
    int sc = rec.keys[k];
    // A null state gives 0. Example: with the defaults, player 1 holding X (button a) gives bit 8,
    // 0x100.
    if (sc != 0 && state && state[sc]) word = (uint16_t)(word | 1u << kButtonBits[k]);
  }
  return word;
}
