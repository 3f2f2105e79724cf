/*
 * Opens the launcher over the frozen game and decides afterwards whether its changes can be taken
 * live. Before opening, the config, renderer choice, live settings and mods state file are
 * recorded; hotkeys are blocked, sound paused and the window hidden. After, the window and vsync
 * are restored; a quit result stops the loop, and a launch result is compared with those records.
 * No change applies the settings live; another game restarts fresh, and other changes restart from
 * a resume save, or apply live if that save fails. Input, sound and pacing are then re-armed.
 */
#include "host/loop/ingame_launcher.h"

#include "common/capped_read.h"
#include "console/devices/cartridge.h"

#include "host/audio/audio_device.h"
#include "host/config/config_ini.h"
#include "host/config/host_env.h"
#include "host/config/text_helpers.h"
#include "host/input/gamepads.h"
#include "host/input/hotkeys.h"
#include "host/loop/main_loop.h"
#include "host/loop/window_services.h"
#include "host/play/saves.h"
#include "host/play/savestate.h"
#include "host/play/state_menu.h"
#include "host/startup/cmdline.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/video/present.h"
#include "platform/sdl_adapter.h"
#include "runtime/audio_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A whole file (a game image at most), or false when it is missing or refused.
bool read_whole(const char* path, std::string* out) {
  // Files larger than a game image plus 512 bytes, or unreadable, count as failures.
  return read_file_capped(path, kCartMaxImage + 512, out) == CappedRead::kOk;
}

// Another game: a path that differs as text and whose bytes differ (or cannot be read).
bool another_rom(const char* out) {
  // An empty path or the same path text is never another game.
  if (!out[0] || strcmp(out, g_run.rom_path) == 0) return false;
  std::string a, b;
  // If either file cannot be read, the game counts as different; otherwise the bytes decide, so a
  // second path to the same file is not a new game.
  if (!read_whole(out, &a) || !read_whole(g_run.rom_path, &b)) return true;
  return a != b;
}

// The restarted program must not open the launcher and restart again.
void clear_selftest_switches() {
  // Each switch is emptied under the framework prefix and, when one is set, the title's prefix.
  for (const char* name : {"INGAME_LAUNCHER_SELFTEST", "INGAME_LAUNCHER_SELFTEST_RESTART"}) {
    char full[160];
    snprintf(full, sizeof full, "QUARTZLINE_%s", name);
    setenv(full, "", 1);
    if (host_env_prefix()[0]) {
      snprintf(full, sizeof full, "%s_%s", host_env_prefix(), name);
      setenv(full, "", 1);
    }
  }
}

// The self-test's restart switch: present under the framework's name or the title's.
bool restart_switch() {
  // Any value, even an empty one, counts as present.
  if (getenv("QUARTZLINE_INGAME_LAUNCHER_SELFTEST_RESTART")) return true;
  if (!host_env_prefix()[0]) return false;
  char full[160];
  snprintf(full, sizeof full, "%s_INGAME_LAUNCHER_SELFTEST_RESTART", host_env_prefix());
  return getenv(full) != nullptr;
}

}  // namespace

void ingame_launcher_session(bool* running, const char** reason) {
  host_log("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
  // Copied before the launcher can change anything, so the checks after it see what changed.
  HostConfig before = g_config;
  // The renderer as a choice, not as text: an empty Renderer and "auto" are the same renderer.
  int renderer_before = renderer_config_index();
  SettingsSnapshot snapshot;
  settings_snapshot_take(&snapshot);
  g_loop_flags.turbo = false;
  std::string mods_before;
  // The mods state file counts only once mods have started; a missing file reads as absent.
  bool mods_existed = g_run.mods_started && read_whole(g_run.mods_state_path, &mods_before);

  // Pad hotkeys stay blocked until the session ends.
  g_pad_hotkeys_blocked = true;
  audio_device_pause(true);
  if (g_video.window) SDL_HideWindow(g_video.window);
  ZivoHostSettings settings;
  ZivoDescriptor descriptor;
  launcher_descriptor_fill(&settings, &descriptor, g_run.config_path, true);
  // The settings as handed to the launcher, passed to apply with the config from before.
  const ZivoHostSettings given = settings;
  // Starts empty, so a launcher that names no game leaves it "(unchanged)".
  char out[sizeof g_run.rom_path] = "";
  int result = launcher_run_ingame(&settings, &descriptor, g_run.rom_path, out, sizeof out);
  host_log("in-game launcher: action=%d rom=%s", result, out[0] ? out : "(unchanged)");
  // An unavailable launcher leaves every setting as it was.
  if (result != kZivoUnavailable) launcher_settings_apply(&settings, g_run.config_path, &given, &before);
  if (g_video.window) {
    SDL_ShowWindow(g_video.window);
    SDL_RaiseWindow(g_video.window);
  }
  // Drops a pending quit from closing the launcher's window, so the game resumes instead of
  // ending.
  SDL_FlushEvent(SDL_QUIT);
  SDL_ShowCursor(g_config.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  // Vsync is worked out again, since the launcher may have changed it.
  g_video.vsync_mode = vsync_mode_choice();
  gl_set_vsync_mode(g_video.vsync_mode);
  if (g_renderer_ops.apply_vsync) g_renderer_ops.apply_vsync();

  if (result == kZivoQuit) {
    *running = false;
    *reason = "player quit from the in-game launcher";
  } else if (result == kZivoLaunch) {
    const char* change = nullptr;
    bool new_rom = another_rom(out);
    std::string mods_now;
    bool mods_exist = g_run.mods_started && read_whole(g_run.mods_state_path, &mods_now);
    // The first matching change in this order is reported: changing both audio output and renderer
    // logs "audio output".
    if (new_rom)
      change = "a different ROM";
    else if (g_config.enable_audio != before.enable_audio)
      change = "audio output";
    else if (g_config.output_method != before.output_method || renderer_config_index() != renderer_before)
      change = "the renderer";
    else if (g_config.audio_freq != before.audio_freq)
      change = "the audio rate";
    else if (mods_exist != mods_existed || mods_now != mods_before)
      change = "the mods";
    else if (restart_switch()) {
      change = "the self-test";
      clear_selftest_switches();
    }
    if (!change) {
      // The live settings are applied against the snapshot taken before opening.
      settings_live_apply(&snapshot);
      host_log("in-game launcher CLOSED - settings applied, guest resuming");
      if (host_getenv("INGAME_LAUNCHER_SELFTEST")) {
        // Screenshots need output method 2; otherwise the note goes to stderr.
        if (g_video.output_method != 2)
          fprintf(stderr,
                  "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
        else
          gl_screenshot_request();
      }
    } else {
      // Any path the launcher returned becomes the game the restart runs.
      if (out[0]) text_copy(g_run.rom_path, sizeof g_run.rom_path, out);
      // A different game restarts without a resume save.
      if (new_rom) {
        g_run.restart_requested = true;
        g_run.resume_written = false;
        *running = false;
        *reason = "in-game launcher: restarting to apply a setting";
        host_log("in-game launcher: %s changed, which a running game cannot take; restarting%s", change, "");
      } else {
        save_dirs_create();
        char resume[1024];
        // Save folders are made first, then the state goes to an absolute saves/resume.sav for the
        // next process to load.
        if (path_make_absolute("saves/resume.sav", resume, sizeof resume) && savestate_write_file(resume)) {
          g_run.restart_requested = true;
          g_run.resume_written = true;
          *running = false;
          *reason = "in-game launcher: restarting to apply a setting";
          host_log("in-game launcher: %s changed, which a running game cannot take; restarting%s", change,
                   " from this moment");
        } else {
          // With no save, there is no restart: the settings apply live and the rest waits for the
          // next start.
          host_log("in-game launcher: %s changed but the game could not be saved to restart; it applies next time "
                   "the game starts",
                   change);
          settings_live_apply(&snapshot);
        }
      }
    }
  }
  g_pad_hotkeys_blocked = false;
  audio_resync();
  if (!g_pad_words.paused) audio_device_pause(false);
  // Buttons still held as the session ends reach the game only after being pressed again.
  savestate_menu_suppress((uint16_t)((g_pad_words.gamepad12 | g_pad_words.keyboard12) & 0xFFF));
  // The pacer restarts from the current time, so the frozen time is not treated as frames due.
  g_pacer_resync_request = true;
}
