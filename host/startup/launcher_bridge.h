// The host's side of the launcher: the settings record it carries into the launcher and back,
// the record describing the title, and the handling of the start-up launcher's result. The
// launcher itself sits on a higher floor; the program installs its entry functions here, and
// without them a stand-in answers "unavailable".
#pragma once
#include <cstddef>
#include <cstdint>


#include "host/startup/launcher_records.h"

struct HostConfig;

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
// Whether a title's in-game launcher can open: the title offers it, the build has a launcher
// window and the host its in-game session. Otherwise Ctrl+L and Select+L3 stay unbound instead of
// doing nothing.
bool launcher_ingame_available(const struct TitleDescriptor* title);

void launcher_descriptor_fill(ZivoHostSettings* settings, ZivoDescriptor* descriptor, const char* config_path,
                              bool in_game);
// Takes the launcher's SETTINGS into the host's configuration and writes into config.ini only the
// rows that differ from what the settings the launcher was GIVEN make of the configuration it was
// OPENED with (either null: the configuration as it stands); a launcher closed without a change
// leaves the file as it was.
void launcher_settings_apply(const ZivoHostSettings* settings, const char* config_path,
                             const ZivoHostSettings* given = nullptr, const HostConfig* opened = nullptr);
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
// What starts the new process (tests record the argument vector); null: the platform's spawn.
void host_set_spawn_hook(bool (*spawn)(const char* const argv[]));
// The launcher window over the running game (hosted in-game while it is open); the stand-in
// answers "unavailable" when the build has no launcher.
int launcher_run_ingame(ZivoHostSettings* settings, const ZivoDescriptor* descriptor, const char* initial_path,
                        char* out, size_t out_size);
