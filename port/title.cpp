#include "port/title.h"

#include "host/desktop_main.h"
#include "host/launcher_bridge.h"
#include "host/title_descriptor.h"
#include "launcher/core/entry.h"
#include "launcher/ui/run_window.h"
#include "mods/host_interface.h"
#include "port/native_routines.h"
#include "runtime/generic_title.h"

namespace {

TitleDescriptor make_descriptor() {
  TitleDescriptor d{};
  d.display_name = "vortle";
  d.window_title = "vortle";
  d.version = "dev";
  d.rom_file = "";
  d.game_info = generic_title_info();
  d.max_players = 2;
  // The in-game launcher is not part of this build: no Ctrl+L or Select+L3 that would do nothing.
  d.ingame_launcher = 0;
  return d;
}

const TitleDescriptor g_descriptor = make_descriptor();

const void* mod_provider() { return snes_mod_runtime_launcher_provider_c(); }

}  // namespace

const TitleDescriptor* port_title_descriptor() { return &g_descriptor; }

int program_main(int argc, char** argv) {
  static const HostModRuntime mods = {
      snes_mod_runtime_set_rom_catalog_c, snes_mod_runtime_initialize_c,  snes_mod_runtime_commit_c,
      snes_mod_runtime_activate_plugins_c, snes_mod_runtime_frame_tick_c, snes_mod_runtime_last_error_c,
      mod_provider,                        snes_mod_runtime_filter_apu_write_c, snes_mod_runtime_synthetic_sram_size_c,
  };
  g_mod_runtime = mods;
  // Computed transfers of the native engine find the hand-written routines through this table.
  native_routines_install();
  // The launcher: its window entry and the switch that keeps the video library running when it
  // opens over a running game.
  static const LauncherEntries launcher = {zivo_run_window, zivo_set_hosted_in_game, nullptr, nullptr};
  launcher_set_entries(&launcher);
  return quartzline_desktop_main(port_title_descriptor(), argc, argv);
}
