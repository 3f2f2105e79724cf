// vortle-cart-ingame: the desktop program on the bare title with a scripted launcher in place of
// the launcher window, so that the in-game launcher opens and closes without a window: it answers
// "launch" and changes nothing. With INGAME_LAUNCHER_SELFTEST and its _RESTART switch the program
// restarts itself from the moment the launcher opened.
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/title_descriptor.h"
#include "tools/headless/generic_title.h"

#include <cstdio>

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

int scripted_window(const char*, ZivoHostSettings*, const ZivoDescriptor*, const char*, const char*, char* out,
                    size_t size) {
  if (size) out[0] = 0;
  fprintf(stderr, "[scripted launcher] launch, nothing changed\n");
  return kZivoLaunch;
}

}  // namespace

int main(int argc, char** argv) {
  LauncherEntries entries{};
  entries.run_window = scripted_window;
  launcher_set_entries(&entries);
  return quartzline_desktop_main(&g_descriptor, argc, argv);
}
