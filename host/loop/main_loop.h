// The main loop: events and hotkeys, the frame pacer, the input word, one guest frame, its
// present, and the wait for the next frame.
#pragma once
#include <cstdint>

// Rewind and in-game-launcher pad gestures: a set of console buttons and raw gamepad buttons
// that fires once while all are held.
struct PadGesture {
  uint16_t snes_mask;
  uint32_t raw_mask;  // 0x80 left stick click, 0x100 right stick click
  bool enabled;
  bool latch;
};
// -1 on an unknown name; else the count of recognised tokens.
int pad_gesture_tokens(const char* text, PadGesture* g, const char* tag, const char* key_name);
void pad_gesture_parse(PadGesture* g, const char* setting, const char* default_text, const char* tag,
                       const char* key_name);
// True once when every button of the gesture becomes held; re-armed when the hold breaks.
bool pad_gesture_fire(PadGesture* g, uint16_t pad_word, uint32_t raw_buttons);
void pad_gestures_parse();

// Requests raised by hotkeys and overlays for the loop's next pass.
struct LoopFlags {
  bool launcher_request;
  bool save_menu_request;
  bool rewind_request;
  bool turbo;  // set by scripts; the turbo hotkey is held in the pad words
};
extern LoopFlags g_loop_flags;

struct LoopResult {
  const char* reason;
  uint32_t frames;
  double start_seconds, end_seconds;
  double start_cpu, end_cpu;
};
LoopResult main_loop_run();

// Each pass: a direction players 1 and 2 hold on the keyboard (keybinds.ini for a keyboard source,
// or a [KeyMap] pad binding) clears that player's stick directions. KEYS: one byte per scancode.
void keyboard_clears_sticks(const uint8_t* keys);

// The input word of one frame (bits 0-11 player 1, 12-23 player 2, 30 and 31 presence).
uint32_t host_input_word(uint32_t p1_word, uint8_t p2_stick, uint32_t script_buttons, bool p1_present,
                         bool p2_present);
