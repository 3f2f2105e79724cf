// Input scripts (--script): one command a line that presses buttons, waits for values in work
// RAM, pokes memory, saves, loads and dumps states, goes back in the rewind ring ("rewind N": N
// snapshots back, as the filmstrip's commit does) and quits, run one step per guest frame.
#pragma once
#include <cstdint>

enum ScriptKind : uint8_t {
  kScriptPress,
  kScriptSaveState,
  kScriptLoadState,
  kScriptReset,
  kScriptPoke,
  kScriptForcePoke,
  kScriptUntil,
  kScriptDump,
  kScriptTurbo,
  kScriptRendererToggle,
  kScriptQuit,
  kScriptRewind,
};

struct ScriptEntry {
  uint8_t kind;
  int32_t repeat;
  int32_t delay;
  uint32_t address;
  uint8_t* bytes;
  int32_t length;
  uint8_t width;
  uint8_t negate;
  uint16_t value;
  int32_t timeout;
  int32_t waited;
  uint32_t buttons;  // press; turbo: 1 on, 0 off
  char* name;
};

struct ForcedPoke {
  uint32_t offset;
  int32_t length;
  uint8_t* bytes;
};

// What a script does outside itself; the desktop program installs them. A null action is
// reported and skipped.
struct ScriptActions {
  void (*state_slot)(int op, int slot);  // op 1 save, 2 load (followed by the restore notice)
  void (*reset)();
  bool (*dump)(const char* name);        // true when every file was written
  void (*set_turbo)(bool on);
  bool (*renderer_toggle)();             // true when the new renderer is now on
  uint32_t (*frame_counter)();
  void (*rewind)(int back);              // plays on from BACK snapshots back in the rewind ring
};
void script_set_actions(const ScriptActions* actions);
// Work RAM the script reads and pokes (the console's 128 KiB; tests give their own).
void script_set_wram(uint8_t* wram);

void script_load(const char* path);
// The script's buttons for the frame about to run (0 when none).
uint32_t script_step();
uint32_t script_buttons_parse(const char* text);
bool script_ended();
bool script_timed_out();
// Bit 0 player 1, bit 1 player 2: the players the script's presses drive.
uint8_t script_players();
bool script_loaded();
// Frees the script and the permanent pokes.
void script_free();

// Writes the permanent pokes into work RAM (every frame, and at the start of every script step).
void forced_pokes_apply();
void forced_poke_add(uint32_t offset, const uint8_t* bytes, int32_t length);
