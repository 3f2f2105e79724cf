// The host's side of the launcher: the settings record it carries into the launcher and back,
// the record describing the title, and the handling of the start-up launcher's result. The
// launcher itself sits on a higher floor; the program installs its entry functions here, and
// without them a stand-in answers "unavailable".
#pragma once
#include <cstddef>
#include <cstdint>


// The mod runtime's provider table as the launcher reads it: 36 pointer-sized slots, slot 0 the
// user-data word. The host copies it whole and never calls through it.
struct HostProviderTable {
  void* slots[36];
};

struct ZivoHostSettings {
  int32_t output_method;
  int32_t window_scale;
  int32_t fullscreen;
  int32_t ignore_aspect;
  int32_t linear_filter;
  int32_t reserved0[2];
  int32_t enable_audio;
  int32_t audio_freq;
  int32_t volume;
  int32_t input_source[8];
  int32_t deadzone_percent[8];
  int32_t skip_launcher;
  int32_t reserved1;
  int32_t display_aspect;
  int32_t renderer_index;
  uint8_t netplay_match;
  int32_t rewind_depth, rewind_interval;
  char shader_path[512];
  int32_t vsync_setting;  // 1 on, 2 off, 3 adaptive
  int32_t rewind_enabled;
  int32_t frame_blend;
  int32_t runahead_frames;
  int32_t device_id[8];   // joystick instance id + 1, 0 none
};

struct ZivoKnownDump {
  const char* label;
  const char* sha256;
  const char* sha1;
  const char* crc32;
  uint32_t is_expected;
  const char* note;
};

struct ZivoDescriptor {
  const char* game_title;
  const char* region_tag;
  uint32_t expected_crc32;
  uint32_t digests_known;
  const uint8_t* expected_sha256;
  uint64_t verify_by_digest;
  const char* const* accepted_sha1;
  uint64_t accepted_sha1_count;
  uint32_t launcher_feature_flag;
  uint32_t player_count;
  uint32_t offers_msu1;
  const char* save_path;
  const char* console_name;
  const char* console_key;
  const char* config_path;
  uint32_t offers_renderer_choice;
  const char* media_word;
  const char* const* display_options;
  uint32_t display_option_count;
  const char* const* renderer_labels;
  uint32_t renderer_label_count;
  const HostProviderTable* provider;
  uint32_t offers_rewind_settings;
  uint32_t offers_vsync;
  const char* display_option_label;
  const char* display_option_help;
  uint32_t offers_shader;
  int32_t offers_frame_blend;
  int32_t offers_runahead;
  int32_t offers_display_aspect;
  uint32_t opened_in_game;
  uint32_t ingame_launcher_available;
  void (*after_launcher_hook)(int);
  const ZivoKnownDump* known_dumps;
  uint32_t known_dump_count;
  const char* rom_hint;
  int (*header_text_hook)(void* user, const uint8_t* bytes, size_t size, char* text, size_t capacity);
  uint64_t header_text_user;
  // Filled by the tool-chain hooks of the start-up launcher.
  void* toolchain[8];
  const char* toolchain_text[4];
};

enum ZivoRunResult : int {
  kZivoLaunch = 0,
  kZivoQuit = 1,
  kZivoUnavailable = 2,
  kZivoRebuild = 3,
  kZivoDiscCheckClosed = 4,
};

// The launcher's entry functions, installed by the program (null: the launcher is not built in).
struct LauncherEntries {
  int (*run_window)(const char* title, ZivoHostSettings* settings, const ZivoDescriptor* descriptor,
                    const char* base_folder, const char* initial_path, char* out_path, size_t out_size);
  void (*set_hosted_in_game)(bool hosted);
  void (*codegen_install_hooks)(ZivoDescriptor* descriptor, const char* title);
  void (*codegen_relaunch_after_exit)(const char* game_path);  // never returns
};
void launcher_set_entries(const LauncherEntries* entries);

void launcher_descriptor_fill(ZivoHostSettings* settings, ZivoDescriptor* descriptor, const char* config_path,
                              bool in_game);
void launcher_settings_apply(const ZivoHostSettings* settings, const char* config_path);
// The console profile of a kind name ("snes", "sfc", "psx", ...): 1 known, 0 for any other name
// (console key none, media word "ROM"). This program uses the SNES row.
int launcher_console_profile(const char* kind, ZivoDescriptor* descriptor);
// Whether a kind name is one of that console's names (without regard to case).
bool console_kind_is_gb(const char* kind);
bool console_kind_is_gbc(const char* kind);
bool console_kind_is_genesis(const char* kind);
bool console_kind_is_nds(const char* kind);
bool console_kind_is_nes(const char* kind);
bool console_kind_is_psx(const char* kind);
bool console_kind_is_snes(const char* kind);
bool known_rom_is_expected(const struct KnownRomRow* row);

enum LauncherOutcome : int {
  kLauncherOutcomeRom = 0,       // OUT holds the game to launch
  kLauncherOutcomeQuit = 1,      // end with exit code 0
  kLauncherOutcomeError = 2,     // end with exit code 1
  kLauncherOutcomeFallBack = 3,  // choose the game without the launcher
};
// The start-up launcher: opens it, applies its settings and says what to do next.
int launcher_startup(const char* initial_path, char* out, size_t out_size);
// Starts the program again for the in-game launcher's restart (argument vector, no shell).
bool host_relaunch();
