// vortle-cart: the desktop program on the bare frame-driver title. It accepts any image the
// cartridge loader accepts and applies none of the game port's patches, so a test cartridge runs
// exactly as written; the host, its command line and its files are those of vortle.
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/title_descriptor.h"
#include "mods/hd_mode7_package.h"
#include "mods/host_interface.h"
#include "tools/headless/generic_title.h"

namespace {

TitleDescriptor make_descriptor() {
  TitleDescriptor d{};
  d.display_name = "vortle";
  d.window_title = "vortle";
  d.version = "dev";
  d.rom_file = "";
  d.game_info = generic_title_info();
  d.max_players = 2;
  d.ingame_launcher = 1;
  return d;
}

const TitleDescriptor g_descriptor = make_descriptor();

const void* mod_provider() { return snes_mod_runtime_launcher_provider_c(); }

}  // namespace

int main(int argc, char** argv) {
  static const HostModRuntime mods = {
      snes_mod_runtime_set_rom_catalog_c, snes_mod_runtime_initialize_c,  snes_mod_runtime_commit_c,
      snes_mod_runtime_activate_plugins_c, snes_mod_runtime_frame_tick_c, snes_mod_runtime_last_error_c,
      mod_provider,                        nullptr,                           nullptr,
      hd_mode7_interpose,
  };
  g_mod_runtime = mods;
  // The launcher is not part of this build: without its entries the host's stand-in answers
  // "unavailable" and the game is chosen without it.
  launcher_set_entries(nullptr);
  return quartzline_desktop_main(&g_descriptor, argc, argv);
}
