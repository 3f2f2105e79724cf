#include "port/title.h"

#include "host/play/saves.h"
#include "host/startup/cmdline.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/launcher_records.h"
#include "host/startup/title_descriptor.h"
#include "launcher/core/entry.h"
#include "launcher/tools/codegen.h"
#include "launcher/ui/run_window.h"
#include "mods/hd_mode7_package.h"
#include "mods/host_interface.h"
#include "port/native/native_routines.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/launcher_page.h"
#include "port/widescreen.h"

#include <csignal>
#include <cstdio>

namespace {

// The port's own package and the mods folders, ahead of the runtime's packages (the port's
// entries alone when the runtime did not start).
const void* vortle_mod_provider() { return port_launcher_provider(snes_mod_runtime_launcher_provider_c()); }

// The launcher shows its Quick Mods card and the "Show in Quick Mods" choice.
void vortle_launcher_model_hook(ZivoDescriptor* descriptor) { descriptor->quick_mods = 1; }

// Without digests the host accepts any image; say once which one the game is.
void vortle_rom_loaded(const uint8_t*, size_t) {
  if (!builtin_rom_sha256)
    fprintf(stderr, "[vortle] this build knows no digest of the game: the image is unverified (the game is the "
                    "1,048,576-byte s4.sfc)\n");
}

TitleDescriptor make_descriptor() {
  TitleDescriptor d{};
  d.display_name = "Vortle S3-4";
  d.window_title = "Vortle S3-4";
  d.region = "JPN";
  d.rom_file = "s4.sfc";
  d.rom_sha256 = builtin_rom_sha256;
  d.rom_crc32 = builtin_rom_crc32;
  d.game_id = "vortles4-jpn";
  d.version = "0.1.0";
  d.save_path = sram_default_path();  // the battery file the game writes
  d.game_info = &vortle_game_info;
  d.max_players = 2;
  d.widescreen = 1;
  d.output_size = port_ws_output_size;
  // After every guest frame: the extra rider sprites, the Stadium selector, the wide columns.
  d.on_frame_end = port_ws_frame_end;
  d.get_mod_provider = vortle_mod_provider;
  d.on_launcher_model = vortle_launcher_model_hook;
  d.on_rom_loaded = vortle_rom_loaded;
  d.ingame_launcher = 1;
  static const char* const own_files[] = {"vortle.ini", nullptr};
  d.own_files = own_files;
  return d;
}

const TitleDescriptor g_descriptor = make_descriptor();

}  // namespace

const TitleDescriptor& vortle_descriptor = g_descriptor;

const TitleDescriptor* port_title_descriptor() { return &g_descriptor; }

int program_main(int argc, char** argv) {
  // Its first lines may go to an output nobody reads any more: they fail quietly (the host's
  // start-up says the same for the rest of the run).
  signal(SIGPIPE, SIG_IGN);
  // Before the host reads its command line, configuration and rom.cfg, so that all of them see
  // the data folder's copy; into the --config folder when one is given, and not at all for the help.
  if (!cli_prescan(argc, argv)) port_write_builtin_image("s4.sfc");
  static const HostModRuntime mods = {
      snes_mod_runtime_set_rom_catalog_c, snes_mod_runtime_initialize_c,  snes_mod_runtime_commit_c,
      snes_mod_runtime_activate_plugins_c, snes_mod_runtime_frame_tick_c, snes_mod_runtime_last_error_c,
      vortle_mod_provider,                 snes_mod_runtime_filter_apu_write_c, snes_mod_runtime_synthetic_sram_size_c,
      hd_mode7_interpose,
  };
  g_mod_runtime = mods;
  // Computed transfers of the native engine find the hand-written routines through this table.
  native_routines_install();
  // The launcher: its window entry, the switch that keeps the video library running when it opens
  // over a running game, and the regenerate-and-rebuild hooks with the relaunch after them.
  static const LauncherEntries launcher = {zivo_run_window, zivo_set_hosted_in_game, codegen_install_hooks,
                                           codegen_relaunch_after_exit};
  launcher_set_entries(&launcher);
  return quartzline_desktop_main(port_title_descriptor(), argc, argv);
}
