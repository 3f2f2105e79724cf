// The launcher's copy of keybinds.ini: for each of players 1..8 the SDL scancodes of 16 controller
// buttons (a, b, x, y, l, r, start, select, up, down, left, right, l2, r2, l3, r3; 0 unbound). The
// game reads the first 12 of them when it starts; the launcher rewrites the whole file after each
// change. Player numbers are 1..8; any other number addresses player 1.
#pragma once
#include <cstdint>

constexpr int kZivoKeybindButtons = 16;

// Chooses keybinds.ini beside BASE (its folder; none, no separator or a folder too long for 512
// bytes: the working directory) and reads it, or writes the current table there when it cannot be
// opened.
void zivo_keybinds_load(const char* base);
void zivo_keybinds_read(const char* path);
// False (and the failure reported to the window) when the file could not be written.
bool zivo_keybinds_write(const char* path);
bool zivo_keybinds_save();
int zivo_keybinds_get(int player, int button);
void zivo_keybinds_set(int player, int button, int scancode);
void zivo_keybinds_reset_pad(int player);
// The whole table back to the program's defaults and the loaded-players mask cleared.
void zivo_keybinds_reset_all();
const char* zivo_keybinds_path();
// The key-name lookup: the host's (SDL's names, then the common aliases).
int zivo_key_name_to_scancode(const char* name);
