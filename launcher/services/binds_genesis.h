// The genesis family's settings.ini (at the binding path, "settings.ini" when unset): one section
// "[input.p<n>]" per player with "key.<Button> = <scancode>" and "pad.<Button> = button:<n> |
// axis:<n>:<+|-> | none" for 12 buttons. Every change rewrites only that player's lines and keeps
// the rest of the runner's file.
#pragma once
#include <cstddef>

struct ZivoModel;

void zivo_genesis_load(const char* path);
void zivo_genesis_unload();  // the next access loads the file again
// PLAYER 0..3, BUTTON 0..11 (Up Down Left Right A B C Start X Y Z Mode).
int zivo_genesis_get_key(const char* path, int player, int button);
// KIND 0 none, 1 SDL gamepad button, 2 SDL axis (SIGN -1 / +1).
void zivo_genesis_get_pad(const char* path, int player, int button, int* kind, int* code, int* sign);
void zivo_genesis_set_key(const char* path, int player, int button, int scancode);
void zivo_genesis_set_pad(const char* path, int player, int button, int kind, int code, int sign);
void zivo_genesis_reset_player(const char* path, int player);

// The label of a captured gamepad input: SDL's button name, or its axis name and '+' / '-'.
void zivo_binds_pad_capture_label(int kind, int code, int sign, char* out, size_t capacity);

// Dispatch helpers for the genesis profile (players 1 and 2).
void zivo_binds_genesis_labels(ZivoModel* m, int player);
void zivo_binds_genesis_reset_player(ZivoModel* m, int player);
void zivo_binds_genesis_set_key(ZivoModel* m, int player, int row, int scancode);
void zivo_binds_genesis_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign);
