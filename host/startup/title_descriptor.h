// The record a title hands the desktop program: its texts, its frame and rate, its offered
// settings and the hooks the host calls around start-up, frames, presents and the launcher.
// Every hook may be null (skipped). The port layer owns the record; the host only reads it.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameInfo;  // the title's runtime hook record (runtime/ floor)
struct KnownRomRow;
struct ZivoDescriptor;
struct HdMode7Model;

// What the title's music player offers the host; `init` runs once after the emulator lock exists.
struct TitleMusicPlayer {
  void (*init)(TitleMusicPlayer* self);
};

struct TitleFrameStats {
  uint32_t frame;
  double seconds_since_start;
  double frame_seconds;  // from on_frame_begin to the end of the frame
  int32_t audio_rate;    // 0 without audio
};

struct TitleDescriptor {
  const char* display_name;  // required
  const char* window_title;
  const char* launcher_title;
  const char* region;
  const char* rom_file;
  const char* rom_sha256;
  const char* rom_crc32;
  const char* game_id;
  const char* version;
  const char* env_prefix;
  const char* save_path;
  const char* default_config_text;
  const GameInfo* game_info;  // required
  int32_t max_players;
  uint32_t title_launcher_flag;
  uint32_t offer_msu1;
  double frame_rate;
  int32_t frame_width, frame_height;
  uint32_t widescreen;
  uint32_t function_key_defaults;
  uint32_t offer_display_aspect;
  uint32_t offer_shader;
  // Hooks.
  TitleMusicPlayer* (*create_music_player)();
  const void* (*get_mod_provider)();  // the launcher's provider table (36 pointer slots)
  const HdMode7Model* (*get_hd_layer)();
  void (*on_config_loaded)();
  void (*on_rom_loaded)(const uint8_t* bytes, size_t size);
  void (*on_reset)();
  void (*on_frame_begin)(double seconds);
  void (*on_frame_stats)(const TitleFrameStats* stats, double seconds);
  bool (*is_display_synced)();
  void (*output_size)(int drawable_w, int drawable_h, int* frame_w, int* frame_h);
  void (*on_frame_end)(uint32_t frame);
  void (*on_frame_end_host)(uint32_t* host_frame, uint32_t frame);
  int (*render_frame)(uint32_t* pixels, int pitch, const uint32_t* host_frame, int width, int height, double alpha);
  double (*rate_for_display)(double display_hz);
  int (*window_base_width)(int frame_width);
  int (*window_base_height)();
  void (*adjust_viewport)(int frame_w, int frame_h, int drawable_w, int drawable_h, int* x, int* y, int* w, int* h);
  // Display options offered in the launcher.
  const char* const* display_options;
  int32_t display_option_count;
  const char* display_option_label;
  const char* display_option_help;
  const char* const* accepted_sha1;
  int32_t accepted_sha1_count;
  uint32_t title_rewind_settings;
  uint32_t ingame_launcher;
  void (*on_launcher_model)(ZivoDescriptor* descriptor);
  uintptr_t reserved[2];
  void (*on_exit)();
  const KnownRomRow* known_roms;
  int32_t known_rom_count;
  const char* rom_hint;
  void (*on_frame_end_host2)(uint32_t* host_frame, uint32_t frame);
  // The title's own files beside config.ini that it writes itself (null-terminated list, or null):
  // the start-up removes the temporaries a killed run left of them, as it does for the host's.
  const char* const* own_files;
};

// The descriptor of the running program (null before the desktop entry starts).
extern const TitleDescriptor* g_title;

// The framework's desktop entry: runs the whole program and returns the process exit code.
int quartzline_desktop_main(const TitleDescriptor* title, int argc, char** argv);
