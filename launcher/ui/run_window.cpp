/*
 * Runs one opening of the launcher on the calling thread. It opens the window at the size
 * remembered in the window ini, builds the model from the caller's settings (plus config.ini
 * values through the config bridge) and runs the UI loop until it returns an action, then writes
 * the settings back. Return values: 2 when the picker self-test runs or the window cannot open,
 * the handoff's own value when netplay takes over, 4 after a disc-check close, 1 when no game is
 * to start, 3 for a relaunch and 0 for a launch. On 0 and 3, OUT receives the path to launch.
 */
#include "launcher/ui/run_window.h"

#include "launcher/core/config_bridge.h"
#include "launcher/core/entry.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_helpers.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/platform_window.h"

#include <cstdio>
#include <cstring>
#include <memory>

int zivo_run_window(const char* title, ZivoHostSettings* settings, const ZivoDescriptor* d, const char* reserved,
                    const char* initial_path, char* out, size_t out_size) {
  (void)reserved;
  // Clears any relaunch target left from an earlier opening; only the action-3 path below sets one
  // again.
  zivo_set_relaunch_target("");
  if (zivo_picker_selftest()) return 2;
  int handed = 0;
  // When the netplay handoff deals with the request, its result is returned before any window or
  // model exists.
  if (zivo_netplay_handoff(settings, d, initial_path, out, out_size, &handed)) return handed;
  zivo_boot_checkpoint("zivo:run_window:enter");
  int width = 1100, height = 880;
  char ini[1100];
  bool have_ini = zivo_window_ini_path(d, ini, sizeof ini);
  if (have_ini) zivo_read_window_ini(ini, &width, &height);
  ZivoPlatform platform{};
  if (!zivo_platform_open(&platform, title && *title ? title : "Launcher", width, height)) return 2;
  zivo_set_window_icon(&platform, d ? d->icon_path : nullptr);
  // The model is large: it lives on the heap, still one per opening.
  auto model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  memset(m, 0, sizeof *m);
  ZivoHostSettings working{};
  if (settings) working = *settings;
  // The caller's values from before the config bridge touched them; used below to give unchanged
  // bridged rows back as they came in.
  const ZivoHostSettings given = working;
  if (d && !d->opened_in_game) zivo_config_bridge_load(&working, d);
  zivo_model_init(m, &working, d, initial_path);
  {
    char folder[1024];
    zivo_moderation_load(zivo_program_folder(folder, sizeof folder) ? folder : ".");
  }
  m->config_bridge_active = zivo_is_snes_console(d);
  zivo_binds_load(m, d ? d->config_path : nullptr, d ? d->binding_path : nullptr);
  // The baseline after model init and binds load; a bridged row whose bytes still match it counts
  // as unchanged by the player.
  ZivoHostSettings snapshot = m->settings;
  zivo_boot_checkpoint("zivo:model+binds_ready");
  ZivoTheme theme;
  zivo_theme_for_console(&theme, d ? d->console_key : nullptr);
  int action = zivo_backend_run(&platform, m, theme);
  // The window size is remembered only when each side lies within 200..16384, so a degenerate size
  // is never written.
  if (have_ini && platform.logical_width >= 200 && platform.logical_width <= 16384 &&
      platform.logical_height >= 200 && platform.logical_height <= 16384)
    zivo_write_window_ini(ini, platform.logical_width, platform.logical_height);
  zivo_platform_close(&platform);
  zivo_boot_checkpoint("zivo:platform_closed");
  // A disc-check close returns before zivo_model_store, so the caller's settings stay exactly as
  // given.
  if (m->closed_by_disc_check) return 4;
  zivo_model_store(m, settings);
  zivo_config_bridge_store(&m->settings, &snapshot, d);
  // A value config.ini gave the launcher that the player did not change goes back as the caller
  // gave it: the caller then sees only the player's changes (its own reading of a line may differ
  // from the launcher's, and an unchanged value is no reason to rewrite that line).
  if (settings) {
    int rows = 0;
    const ZivoBridgeRow* row = zivo_bridge_rows(&rows);
    for (int i = 0; i < rows; ++i, ++row) {
      const char* now = reinterpret_cast<const char*>(&m->settings) + row->offset;
      const char* was = reinterpret_cast<const char*>(&snapshot) + row->offset;
      // For example, if config.ini gave 48000 and the caller had 44100, an untouched row goes back
      // as 44100 and not 48000.
      if (memcmp(now, was, row->size) == 0)
        memcpy(reinterpret_cast<char*>(settings) + row->offset, reinterpret_cast<const char*>(&given) + row->offset,
               row->size);
    }
  }
  // Any action other than launch (1) or relaunch (3) also clears the caller's netplay_match before
  // returning 1.
  if (action != 1 && action != 3) {
    if (settings) memset(&settings->netplay_match, 0, sizeof settings->netplay_match);
    return 1;
  }
  if (out && out_size) {
    const char* path = zivo_launch_path(m);
    // Prefers the model's launch path, then the initial path, then an empty string; the text is
    // cut to out_size.
    snprintf(out, out_size, "%s", path && *path ? path : initial_path ? initial_path : "");
  }
  if (action == 3) {
    if (m->relaunch_target[0]) zivo_set_relaunch_target(m->relaunch_target);
    return 3;
  }
  return 0;
}
