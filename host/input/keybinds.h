// keybinds.ini: each player's 12 console buttons on the keyboard, polled every frame.
#pragma once
#include <cstdint>

struct KeybindsPlayer {
  // SDL scancodes (0 = unbound) in the order a, b, x, y, l, r, start, select, up, down, left, right.
  int32_t keys[12];
};

extern KeybindsPlayer g_keybinds[8];
extern uint8_t g_keybinds_p38_mask;  // bit p: player p + 1 (3-8) has a section in the file
extern char g_keybinds_path[4112];  // a folder of any length the system takes, and the name

// Finds keybinds.ini beside the program (PROGRAM_PATH is argv[0]; a relative one is replaced by the
// executable's own path, see program_path_resolve), else in the working directory; resets the defaults,
// then reads the file, or writes it with the defaults when it cannot be opened.
void keybinds_init(const char* program_path);
void keybinds_set_defaults();
bool keybinds_load(const char* path);
bool keybinds_write_default(const char* path);
// The 12-bit pad word of a player (1-8) from the keyboard state (one byte per scancode).
uint16_t keybinds_pad_word(const uint8_t* keyboard_state, int player);
// A key name to a scancode: SDL's names, then a few common spellings; 0 for none or unknown.
int keybinds_key_name_to_scancode(const char* name);
