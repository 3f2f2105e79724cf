// The desktop program's start-up and shut-down, and the small services they own: the renderer
// choices, the vsync choice and the clocks.
#pragma once
#include <cstdint>

struct HostCliOptions;
struct KnownRomRow;
struct HostProviderTable;

// The mod runtime's exported entry functions, installed by the program (the runtime sits on a
// higher floor). Every member may be null: the host then runs without mods.
struct HostModRuntime {
  void (*set_rom_catalog)(const KnownRomRow* rows, int32_t count);
  int32_t (*initialize)(const char* root, const char* game_id, const char* rom_sha256);
  int32_t (*commit)(const char* rom_path);
  void (*activate_plugins)();
  void (*frame_tick)();
  const char* (*last_error)();
  const void* (*launcher_provider)();  // the provider table, or null
  int32_t (*filter_apu_write)(uint16_t address, uint8_t value);  // 1: the write is dropped
  int32_t (*synthetic_sram_size)();                              // bytes, 0 for none
  // Puts the built-in packages' entries over a copy of the provider table (VIEW from SAVED, which
  // stays in place while the launcher reads VIEW); null: the launcher reads the copy as it is.
  void (*interpose_provider)(const HostProviderTable* saved, HostProviderTable* view);
};
extern HostModRuntime g_mod_runtime;

// Renderer choices: "auto", "opengl", then the SDL render drivers (at most 12).
struct RendererChoice {
  char name[32];
  char label[32];
};
void renderer_list_build();
int renderer_list_count();
const RendererChoice* renderer_list_entry(int index);
int renderer_config_index();
void renderer_select(int index);

int vsync_mode_choice();
double title_display_rate();
double host_seconds();
double process_cpu_seconds();

// The run's state that the main loop and the services read.
struct HostRun {
  double sim_rate;
  char window_title[128];
  char launcher_title[160];
  const char* config_path;  // --config, or null
  char rom_path[4096];  // any path the system takes (its PATH_MAX)
  bool mods_started;
  char mods_state_path[1024];
  uint8_t expected_sha256[32];
  uint32_t expected_crc32;
  bool digests_known;
  bool restart_requested;   // the in-game launcher asked for a restart
  bool resume_written;      // saves/resume.sav was written for the restart
  char program_path[1024];
};
extern HostRun g_run;

// The host's known dumps: the title's rows, plus a row for the title's expected SHA-256 when none
// carries it. Built at start-up (again on each call); the launcher and the mod runtime read it.
void host_known_roms_build();
const KnownRomRow* host_known_roms(int* count);

void cpu_state_print();
// KEYMAP_DUMP: which probed keys run the host's commands.
void keymap_dump();
