// Keyboard hotkeys: the [KeyMap] key table, the host commands, and the pad words the keyboard and
// the gamepads feed.
#pragma once
#include <cstdint>

// Command numbers (the rows of [KeyMap] and [GamepadMap]).
enum HostCommand : int {
  kCmdControls = 1,        // 1-12: player 1 pad buttons
  kCmdControlsP2 = 13,     // 13-24
  kCmdLoad = 25,           // 25-44: load slot n - 25
  kCmdSave = 45,           // 45-64
  kCmdFullscreen = 65,
  kCmdReset = 66,
  kCmdPause = 67,
  kCmdPauseDimmed = 68,
  kCmdTurbo = 69,
  kCmdWindowBigger = 70,
  kCmdWindowSmaller = 71,
  kCmdDisplayPerf = 72,
  kCmdToggleRenderer = 73,
  kCmdToggleWidescreen = 74,
  kCmdVolumeUp = 75,
  kCmdVolumeDown = 76,
  kCmdSaveStateMenu = 77,
  kCmdRewind = 78,
  kCmdScreenshot = 79,
  kCmdOpenLauncher = 80,
  kCmdControlsP3 = 81,     // 81-152: players 3-8, 12 each
  kCmdToggleVSync = 153,
  kCmdToggleFrameBlend = 154,
  kCmdToggleRunAhead = 155,
};

// Pad word bits (host order): B, Y, Select, Start, Up, Down, Left, Right, A, X, L, R.
// Pad button k of a Controls row (Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R) sets:
extern const uint8_t kPadButtonBit[12];

struct HostPadWords {
  uint32_t keyboard12;  // [KeyMap] pad keys: player 1 in bits 0-11, player 2 in bits 12-23
  uint32_t gamepad12;   // gamepad buttons of players 1 and 2, same layout
  uint16_t keyboard[8]; // players 3-8 at their index (2-7)
  uint16_t gamepad[8];
  bool turbo_held;
  bool paused;
  uint8_t keyboard_pad_players;  // bit 0: player 1 has [KeyMap] pad keys, bit 1: player 2
};
extern HostPadWords g_pad_words;

// What the commands do outside the input code; each may be left null (the command then does only
// its part here). The desktop program installs them.
struct HotkeyActions {
  void (*load_state)(int slot);
  void (*save_state)(int slot);
  void (*toggle_fullscreen)(bool fullscreen);
  void (*reset)();
  void (*pause_dimmed)(bool paused);
  void (*window_scale_step)(int delta);
  void (*toggle_perf)();
  void (*renderer_changed)(bool new_renderer);
  void (*volume_step)(int delta);
  void (*request_save_menu)();
  void (*request_rewind)();
  void (*request_screenshot)();
  void (*request_launcher)();
  void (*vsync_changed)(int vsync);
  void (*frame_blend_changed)(bool on);
  void (*runahead_changed)(int frames);
};
extern HotkeyActions g_hotkey_actions;

// Packed key: (key code & 0x1FF) | 0x200 for SDL's scancode-derived codes | Alt 0x400 | Shift 0x800
// | Ctrl 0x1000.
constexpr uint16_t kKeyAlt = 0x400, kKeyShift = 0x800, kKeyCtrl = 0x1000;
constexpr int kMaxKeyBindings = 10000;

void keymap_clear();
// 1 bound (or the old binding took the new command), 0 refused as a duplicate, 2 dropped silently.
int keymap_bind(uint16_t packed, int command);
// Binds the comma-separated key names of a [KeyMap] row.
void keymap_parse_keys(const char* value, int first_command, int count);
// The command bound to a key (SDL key code, SDL modifier state), 0 for none.
int hotkey_lookup(int32_t key, uint16_t mods);
void hotkey_command(int command, bool pressed);
// Player index 0-7 of a pad command, -1 for others.
int hotkey_player_of(int command);
// The packed form of a key name with its "Shift+", "Ctrl+", "Alt+" prefixes; 0 when unknown.
uint16_t keymap_pack_name(const char* name);
