// Gamepad bindings: one chain per (player, button) of commands, each with the modifier buttons
// that must be held (chords), and the default layout for players without a Controls row.
#pragma once
#include <cstdint>

constexpr int kPadButtonsPerPlayer = 17;  // SDL's 15 buttons plus the two triggers
constexpr int kMaxGamepadBindings = 1000;

// Gamepad button indices as [GamepadMap] names them.
enum PadButton : int {
  kPadA = 0, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadL3, kPadR3, kPadL1, kPadR1,
  kPadDpadUp, kPadDpadDown, kPadDpadLeft, kPadDpadRight, kPadL2, kPadR2,
};

void gamepad_bindings_clear();
// Binds COMMAND on KEY (player * 17 + button) while every button of MODIFIER_MASK is held.
void gamepad_bind(int key, uint32_t modifier_mask, int command);
// The command of the first binding on KEY whose modifiers are all in PRESSED, 0 for none.
int gamepad_binding_lookup(int key, uint32_t pressed);
// Parses one button name at *TEXT (case-insensitive prefix) and moves past it; -1 when unknown.
int gamepad_button_from_name(const char** text);
// Binds a [GamepadMap] row value: at most COUNT comma-separated chords ("L1+A"), item i binding
// FIRST + i on PLAYER's buttons.
void gamepad_map_parse_row(const char* value, int first, int count, int player);
// Default buttons for every player (below PLAYER_COUNT) whose bit in CONTROLS_MASK is clear.
void gamepad_default_bindings(int player_count, uint8_t controls_mask);
// First pad command of a player (0-7): 1, 13, then player * 12 + 57.
int pad_first_command(int player);
