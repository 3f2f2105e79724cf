// config.ini: the host's settings, read at start-up (with include lines and config.local.ini over
// it) and written back into the existing text, keeping comments, order and unknown lines.
#pragma once
#include <cstdint>

struct HostConfig {
  // [General]
  int32_t autosave;
  uint8_t disable_frame_delay;
  int32_t run_ahead;
  uint8_t display_perf_in_title;
  uint8_t skip_launcher;
  // [Graphics]
  int32_t window_width, window_height;  // 0 x 0 = Auto
  int32_t fullscreen;                   // 0 windowed, 1 desktop, 2 with a mode change
  int32_t window_scale;
  uint8_t new_renderer;
  uint8_t ignore_aspect;
  uint8_t no_sprite_limits;
  int32_t display_aspect;               // 0 4:3, 1 8:7, 2 1:1
  int32_t output_method;                // 0 SDL, 1 SDL-Software, 2 OpenGL
  uint8_t linear_filtering;
  char shader[512];                     // empty = none
  uint8_t frame_blend;
  int32_t vsync;                        // 0 off, 1 on, 2 adaptive
  char renderer[32];
  uint8_t mode7_enabled;
  uint32_t mode7_scale;
  uint32_t mode7_supersample;
  uint8_t widescreen;
  // [Sound]
  uint8_t enable_audio;
  int32_t volume;
  int32_t audio_freq;
  int32_t audio_channels;
  int32_t audio_samples;
  // [GamepadMap]
  uint8_t enable_gamepad[8];
  int32_t gamepad_deadzone;
  // [Controller]
  int32_t source[8];                    // 0 none, 1 keyboard, 2 gamepad
  char rewind_gesture[64];
  char launcher_gesture[64];
  // [Netplay]
  char player_name[64];
  // [Rewind]
  uint8_t rewind_enabled;
  int32_t rewind_depth;
  int32_t rewind_interval;
  // [Diagnostics]
  uint8_t expose_coverage_mod;
  int32_t coverage_capture;             // -1 unset
  // Not in the file: the device each player used last (instance id + 1, 0 none), set by the launcher.
  int32_t gamepad_device[8];
};

extern HostConfig g_config;
// Set by hotkeys and the launcher; the host rewrites config.ini at exit when it is set.
extern bool g_settings_changed;

// Built-in defaults, and forgets every row-seen flag, migration and binding.
void config_reset_defaults();

// Title switches, given before reading.
void config_set_player_count(int max_players);   // clamped to 2..8
int config_player_count();
void config_function_key_defaults(bool on);
bool config_function_key_defaults_on();
void config_ingame_launcher_defaults(bool on);
bool config_ingame_launcher_on();
void config_title_rewind_on(bool on);
void config_set_title_default_text(const char* text);  // the title's own template, or null

const char* config_default_text();
void config_generate(const char* program_path);
// The same default file at PATH (a --config file or folder that holds none yet): written when
// nothing is there, with the line saying so. False when something is there or the write failed.
bool config_generate_at(const char* path);
// Defaults, then the file (null = "config.ini"), then the default keys of the rows seen nowhere,
// then the default gamepad buttons. Returns false when the file could not be read.
bool config_read(const char* path);
// The same with config.local.ini at LOCAL_PATH (null: none) read over the file.
bool config_read_with_local(const char* path, const char* local_path);
// The two rewrites the reading may ask for (retired volume keys, retired deadzone default): each
// logs its line and rewrites PATH (null = "config.ini"). False when a rewrite failed.
bool config_run_migrations(const char* path);
// The full path of the config file PATH names (null: "config.ini" in the working folder), for
// hints that tell a player which file to edit. The text stays valid until the next call.
const char* config_path_shown(const char* path);
bool config_parse_file(const char* path, int depth);
bool config_handle_key(const char* section, const char* key, const char* value);
bool vsync_value_parse(const char* text, int32_t* out);
// Writes the settings back into PATH (null = "config.ini"); false (file untouched) on failure.
bool WriteConfigFile(const char* path);
// Writes into PATH only the settings whose value differs from BEFORE, leaving every other line as
// it is; the file is not touched when nothing differs. False (file untouched) on failure.
bool WriteConfigChanges(const char* path, const HostConfig& before);

bool config_volume_keys_migrated();
bool config_deadzone_migrated();
void config_mark_volume_keys_migrated();
bool config_source_given(int player);  // player 1-8: SourceP<n> was read

// [KeyMap] / [GamepadMap] rows, as used by the key and gamepad tables.
struct ConfigKeyRow {
  const char* name;
  int first_command;
  int count;
};
extern const ConfigKeyRow kKeyRows[30];
// Adds the default keys of every [KeyMap] row not seen in any file read so far.
void config_add_default_keys();
// Players (bit 0 = player 1) whose [GamepadMap] had a Controls row.
uint8_t config_gamepad_players_mask();
void keymap_reload(const char* config_path);
void gamepad_map_reload(const char* config_path);
