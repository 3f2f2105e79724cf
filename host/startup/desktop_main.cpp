// quartzline_desktop_main: start-up in a fixed order, the main loop, and the orderly shut-down.
#include "host/startup/desktop_main.h"

#include "common/capped_read.h"
#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/devices/cartridge.h"
#include "host/audio/audio_device.h"
#include "host/startup/cmdline.h"
#include "host/config/config_ini.h"
#include "host/startup/fatal.h"
#include "host/play/fps_counter.h"
#include "host/play/rewind.h"
#include "host/play/runahead.h"
#include "host/input/gamepads.h"
#include "host/config/host_env.h"
#include "host/input/hotkeys.h"
#include "host/input/keybinds.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/own_leftovers.h"
#include "host/loop/main_loop.h"
#include "host/video/present.h"
#include "host/startup/rom_check.h"
#include "host/startup/rom_select.h"
#include "host/startup/runtime_link.h"
#include "common/hash.h"
#include "console/devices/cart_records.h"
#include "console/devices/snes_console.h"
#include "host/play/records_file.h"
#include "host/play/saves.h"
#include "host/play/state_menu.h"
#include "host/play/savestate.h"
#include "host/loop/script.h"
#include "host/play/selftest_pad.h"
#include "host/reports/frame_dumps.h"
#include "host/reports/post_mortem.h"
#include "host/config/text_helpers.h"
#include "host/startup/title_descriptor.h"
#include "host/loop/window_services.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sdl_adapter.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/host_glue.h"
#include "runtime/journals.h"
#include "runtime/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

const TitleDescriptor* g_title;
HostRun g_run;
HostModRuntime g_mod_runtime;

namespace {

HostCliOptions g_cli;
KnownRomRow* g_known_roms;
int g_known_count;
char g_known_label[160];
RendererChoice g_renderers[12];
int g_renderer_count;
char g_stdout_buf[4096], g_stderr_buf[4096];

[[noreturn]] void crash_signal_handler(int sig) {
  fprintf(stderr, "\n*** CRASH (signal %d) in recomp func: %s ***\n", sig,
          last_recomp_func ? last_recomp_func : "(unknown)");
  cpu_state_print();
  call_stack_print(stderr);
  fflush(stderr);
  post_mortem("signal", nullptr, true);
  _exit(128 + sig);
}

// Set when the start stopped before it had a folder to write in: the run writes nothing.
bool g_no_folder = false;

void exit_report() {
  if (g_cli.help || g_no_folder) return;  // the help writes nothing
  post_mortem("atexit", nullptr);
  fflush(stdout);
  fflush(stderr);
}

// Set once the battery file was read: from then on the cartridge's SRAM is the player's save.
bool g_battery_live = false;

// A hang-up (the terminal closed, a session ended) ends the game the way SIGTERM does, through the
// orderly exit that writes the battery file.
void hangup_handler(int) { kill(getpid(), SIGTERM); }

// The processes this one had started before the fatal box: the box's own is any other.
constexpr int kChildCap = 64;
long g_child_before_box[kChildCap];
int g_children_before_box = 0;

void fatal_box_signal(int sig) {
  long now[kChildCap];
  int n = platform_child_processes(now, kChildCap);
  for (int i = 0; i < n; i++) {
    bool earlier = false;
    for (int j = 0; j < g_children_before_box; j++) earlier = earlier || now[i] == g_child_before_box[j];
    if (!earlier) kill((pid_t)now[i], SIGKILL);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void fatal_handler(const char* message) {
  // The play since the last battery write is not lost with the process.
  static bool flushing = false;
  if (g_battery_live && !flushing) {
    flushing = true;
    if (!sram_save())
      fprintf(stderr, "Battery save NOT written: %s: %s\n", sram_battery_path(), sram_last_error());
    if (!records_save())
      fprintf(stderr, "Records NOT written: %s: %s\n", records_file_path(), records_last_error());
  }
  host_log_fatal(message);
  // The report and standard error first: the box below waits for a click that may never come, and
  // a signal may end the process while it is up (the exit after the box writes the report again).
  post_mortem("fatal", nullptr);
  fprintf(stderr, "Error: %s\n", message);
  fflush(stderr);
  // The video library turns SIGTERM and SIGINT into quit events that nobody reads while the modal
  // box is up; from here on they end the process as they normally would, and the box with it
  // (the library shows it from a process of its own).
  g_children_before_box = platform_child_processes(g_child_before_box, kChildCap);
  struct sigaction sa{};
  sa.sa_handler = fatal_box_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  host_fatal_show(message);
}

void warning_box(const char* caption, const char* text) {
  platform_forked_children_end_with_parent(true);  // the box's process ends with this one
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, g_video.window);
  platform_forked_children_end_with_parent(false);
}

// The SDL window and back end, with the fall-back from OpenGL to the SDL renderer.
bool create_window(int w, int h, Uint32 flags) {
  g_video.window = platform_sdl_create_window(g_run.window_title, w, h, flags);
  if (!g_video.window) return false;
  SDL_SetWindowHitTest(g_video.window, window_hit_test, nullptr);
  return true;
}

}  // namespace

void host_known_roms_build() {
  const TitleDescriptor* t = g_title;
  free(g_known_roms);
  g_known_roms = nullptr;
  g_known_count = 0;
  if (!t) return;
  int n = t->known_roms && t->known_rom_count > 0 ? t->known_rom_count : 0;
  g_known_roms = static_cast<KnownRomRow*>(calloc((size_t)n + 1, sizeof(KnownRomRow)));
  if (!g_known_roms) return;
  for (int i = 0; i < n; ++i) g_known_roms[i] = t->known_roms[i];
  g_known_count = n;
  if (t->rom_sha256 && strlen(t->rom_sha256) == 64) {
    bool present = false;
    for (int i = 0; i < n; ++i)
      if (g_known_roms[i].sha256 && text_equal_nocase(g_known_roms[i].sha256, t->rom_sha256)) present = true;
    if (!present) {
      if (t->region && *t->region)
        snprintf(g_known_label, sizeof(g_known_label), "%s (%s)", t->display_name, t->region);
      else
        snprintf(g_known_label, sizeof(g_known_label), "%s", t->display_name);
      g_known_roms[n] = KnownRomRow{g_known_label, t->rom_sha256, nullptr, t->rom_crc32, nullptr};
      g_known_count = n + 1;
    }
  }
}

const KnownRomRow* host_known_roms(int* count) {
  if (count) *count = g_known_count;
  return g_known_roms;
}

namespace {

// Working directory and config.ini, when --config was not given.
void anchor_and_generate_config(const char* argv0) {
  int anchored = workdir_anchor_to_exe();
  if (!anchored) {
    char cwd[1024];
    if (platform_getcwd(cwd, sizeof(cwd))) {
      char dir[1024];
      text_copy(dir, sizeof(dir), cwd);
      for (int up = 0; up <= 2; ++up) {
        char candidate[1100];
        snprintf(candidate, sizeof(candidate), "%s/config.ini", dir);
        if (file_exists(candidate)) {
          if (up > 0) {
            printf("Found config.ini in %s\n", dir);
            platform_chdir(dir);
          }
          break;
        }
        char* slash = strrchr(dir, '/');
        if (!slash || slash == dir) break;
        *slash = 0;
      }
    }
  }
  config_generate(argv0);
  char cwd[1024];
  if (!platform_getcwd(cwd, sizeof(cwd))) text_copy(cwd, sizeof(cwd), "(unknown)");
  host_log("config dir anchored: %s (exe-dir anchor: %s)", cwd, anchored ? "ok" : "declined");
}

const char* mod_last_error() {
  const char* e = g_mod_runtime.last_error ? g_mod_runtime.last_error() : nullptr;
  return e ? e : "";
}

// A regular file that opens: never a pipe, whose opening would wait for a writer.
bool file_opens(const char* path) {
  if (!platform_file_exists(path)) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

void mods_start() {
  const TitleDescriptor* t = g_title;
  if (!t->game_id || !*t->game_id || !g_mod_runtime.initialize) return;
  char root[1024];
  if (g_run.config_path) {
    text_copy(root, sizeof(root), "mods/preloaded");
  } else if (!exe_dir_path("mods/preloaded", root, sizeof(root))) {
    return;
  }
  if (g_mod_runtime.initialize(root, t->game_id, t->rom_sha256 ? t->rom_sha256 : "")) {
    g_run.mods_started = true;
    if (strlen(root) + 12 <= sizeof(g_run.mods_state_path))
      snprintf(g_run.mods_state_path, sizeof(g_run.mods_state_path), "%.1000s/state.toml", root);
  } else {
    fprintf(stderr, "mods: unavailable: %s\n", mod_last_error());
  }
}

// The resolved game file: 0 resolved (in g_run.rom_path), else the exit code + 1.
int resolve_rom() {
  char default_rom[kCliPathSize] = "";
  if (!g_cli.rom && g_title->rom_file && *g_title->rom_file) {
    char beside[kCliPathSize];
    if (exe_dir_path(g_title->rom_file, beside, sizeof(beside)) && file_opens(beside))
      text_copy(default_rom, sizeof(default_rom), beside);
    else if (file_opens(g_title->rom_file))
      text_copy(default_rom, sizeof(default_rom), g_title->rom_file);
  }
  char cached[kCliPathSize] = "";
  int decision = launcher_decision(&g_cli, g_config.skip_launcher != 0, cached, sizeof(cached));
  if (decision == kLauncherSkippedCachedRom) {
    text_copy(g_run.rom_path, sizeof(g_run.rom_path), cached);
    return 0;
  }
  if (decision == kLauncherOpen) {
    const char* initial = g_cli.rom ? g_cli.rom : (default_rom[0] ? default_rom : nullptr);
    int outcome = launcher_startup(initial, g_run.rom_path, sizeof(g_run.rom_path));
    if (outcome == kLauncherOutcomeRom) return 0;
    if (outcome == kLauncherOutcomeQuit) return 1;          // exit 0
    if (outcome == kLauncherOutcomeError) return 2;         // exit 1
    // Unavailable or closed by the disc check: the choice without the launcher.
  }
  RomCheckContext ctx{};
  ctx.expected_sha256 = g_run.digests_known ? g_title->rom_sha256 : nullptr;
  ctx.rows = g_known_roms;
  ctx.row_count = g_known_count;
  ctx.display_name = g_title->display_name;
  ctx.hint = g_title->rom_hint;
  char* vector[1] = {nullptr};
  int count = 0;
  if (g_cli.rom)
    vector[count++] = const_cast<char*>(g_cli.rom);
  else if (default_rom[0])
    vector[count++] = default_rom;
  int chosen = rom_select(count, vector, g_run.rom_path, sizeof(g_run.rom_path), &ctx);
  if (chosen < 0) return 2;  // the named file cannot be a game image; the reason is printed
  if (chosen == 0) {
    cli_usage(g_run.program_path, nullptr);
    fprintf(stderr, "\nYou must legally own a copy of %s.\n", g_title->display_name);
    return 2;
  }
  return 0;
}

bool read_rom(const char* path, uint8_t** bytes, size_t* size) {
  *bytes = reinterpret_cast<uint8_t*>(read_file_capped_malloc(path, kCartMaxImage + 512, size));
  return *bytes != nullptr;
}

void debug_port_check() {
  const char* v = getenv("QUARTZLINE_DEBUG_PORT");
  if (!v) return;
  char* end = nullptr;
  long port = strtol(v, &end, 0);
  if (!*v || *end || port < 1 || port > 65535) fprintf(stderr, "[main] Ignoring invalid QUARTZLINE_DEBUG_PORT='%s'\n", v);
}

void install_hotkey_actions() {
  g_hotkey_actions = HotkeyActions{};
  g_hotkey_actions.reset = console_reset_hotkey;
  g_hotkey_actions.toggle_fullscreen = [](bool on) {
    if (g_video.window) {
      platform_sdl_set_fullscreen(g_video.window, on);
      SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    }
  };
  g_hotkey_actions.window_scale_step = window_scale_step;
  g_hotkey_actions.pause_dimmed = present_pause_dimmed;
  g_hotkey_actions.toggle_perf = overlay_fps_toggle;
  g_hotkey_actions.volume_step = volume_step;
  g_hotkey_actions.request_screenshot = []() {
    if (g_video.output_method != 2)
      fprintf(stderr, "Screenshots require OutputMethod = OpenGL in %s (shaders share the same limitation).\n",
              config_path_shown(g_run.config_path));
    else
      gl_screenshot_request();
  };
  g_hotkey_actions.vsync_changed = [](int) {
    g_video.vsync_mode = vsync_mode_choice();
    gl_set_vsync_mode(g_video.vsync_mode);
    if (g_renderer_ops.apply_vsync) g_renderer_ops.apply_vsync();
  };
  g_hotkey_actions.frame_blend_changed = [](bool) { frame_blend_apply(); };
  g_hotkey_actions.request_launcher = []() { g_loop_flags.launcher_request = true; };
  g_hotkey_actions.request_save_menu = []() { g_loop_flags.save_menu_request = true; };
  g_hotkey_actions.request_rewind = []() { g_loop_flags.rewind_request = true; };
  g_hotkey_actions.runahead_changed = runahead_set_frames;
  g_hotkey_actions.save_state = [](int slot) { savestate_slot(1, slot); };
  g_hotkey_actions.load_state = [](int slot) {
    savestate_slot(2, slot);
    host_after_state_restore();
  };
}

void install_script_actions() {
  ScriptActions a{};
  a.reset = console_reset_hotkey;
  a.set_turbo = [](bool on) { g_loop_flags.turbo = on; };
  a.renderer_toggle = []() {
    hotkey_command(kCmdToggleRenderer, true);
    return g_config.new_renderer != 0;
  };
  a.frame_counter = []() { return g_video.guest_frame; };
  a.state_slot = [](int op, int slot) {
    savestate_slot(op, slot);
    if (op != 1) host_after_state_restore();
  };
  a.rewind = [](int back) {
    // As a commit in the filmstrip: BACK snapshots back, and the game plays on from there.
    if (!rewind_browse_open()) {
      fprintf(stderr, "script f=%u rewind %d: the ring holds nothing to go back to\n", g_video.guest_frame, back);
      return;
    }
    for (int i = 0; i < back; ++i) rewind_browse_step(-1);
    const int position = rewind_status().position;
    const bool ok = rewind_browse_commit();
    rewind_browse_cancel();
    if (ok)
      fprintf(stderr, "script f=%u rewind %d: resumed %d snapshot(s) back\n", g_video.guest_frame, back, position);
    else
      fprintf(stderr, "script f=%u rewind %d: refused\n", g_video.guest_frame, back);
    if (ok) host_after_state_restore();
  };
  a.dump = [](const char* name) {
    // QUARTZLINE_DUMP_DIR takes no title prefix; unset, the files land in the working folder.
    const char* dir = getenv("QUARTZLINE_DUMP_DIR");
    int pitch = (g_video.ws_extra > 0 ? g_video.frame_width : 256) * 4;
    return state_dump(dir ? dir : "", name, g_host_frame, pitch, g_video.ws_extra, g_video.frame_height,
                      (uint32_t)g_last_frame_number) == 0;
  };
  script_set_actions(&a);
}

}  // namespace

// ---- small services ---------------------------------------------------------------------------

double host_seconds() { return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency(); }

double process_cpu_seconds() {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0) return -1;
  return (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}


double title_display_rate() {
  if (!g_title || !g_title->rate_for_display) return 0;
  double r = g_title->rate_for_display(0);
  return r < 0 ? 0 : r;
}

int vsync_mode_choice() {
  if (title_display_rate() > 0 || g_config.disable_frame_delay) return 0;
  if (g_config.vsync == 0) return 0;
  if (g_config.vsync == 2) return -1;
  return 1;
}

void cpu_state_print() {
  const CpuState& c = g_cpu;
  fprintf(stderr, "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u e=%u\n", c.A, c.X,
          c.Y, c.S, c.D, c.DB, c.PB, cpu_state_pack_p(&c), c.M, c.Xf, c.E);
}

void keymap_dump() {
  static const struct {
    const char* name;
    int command;
  } kCommands[] = {{"VolumeUp", 75}, {"VolumeDown", 76}, {"SaveStateMenu", 77}, {"Rewind", 78}, {"Screenshot", 79},
                   {"DisplayPerf", 72}, {"Pause", 67}, {"Reset", 66}, {"OpenLauncher", 80}};
  static const char* const kKeys[] = {"Keypad +", "Keypad -", "F11", "F12", "f", "p", "=", "-", "F7", "F8", "r", "l"};
  static const struct {
    const char* prefix;
    uint16_t mods;
  } kMods[] = {{"", 0}, {"Shift+", KMOD_LSHIFT}, {"Ctrl+", KMOD_LCTRL}};
  for (const auto& c : kCommands) {
    char found[64] = "";
    for (const char* key : kKeys) {
      SDL_Keycode code = SDL_GetKeyFromName(key);
      for (const auto& m : kMods)
        if (code != SDLK_UNKNOWN && hotkey_lookup(code, m.mods) == c.command)
          snprintf(found, sizeof(found), "%s%s", m.prefix, SDL_GetKeyName(code));
    }
    fprintf(stderr, "[keymap] %s = %s\n", c.name, found[0] ? found : "(unbound among the probed keys)");
  }
}

void renderer_list_build() {
  if (g_renderer_count) return;
  auto add = [](const char* name, const char* label) {
    if (g_renderer_count >= 12 || !name || !*name) return;
    text_copy(g_renderers[g_renderer_count].name, sizeof(g_renderers[0].name), name);
    text_copy(g_renderers[g_renderer_count].label, sizeof(g_renderers[0].label), label);
    g_renderer_count++;
  };
  add("auto", "Auto");
  add("opengl", "OpenGL");
  static const struct {
    const char* name;
    const char* label;
  } kLabels[] = {{"direct3d", "Direct3D 9"}, {"direct3d11", "Direct3D 11"}, {"direct3d12", "Direct3D 12"},
                 {"vulkan", "Vulkan"},       {"metal", "Metal"},             {"gpu", "SDL3_GPU"},
                 {"software", "Software"}};
  int n = SDL_GetNumRenderDrivers();
  for (int i = 0; i < n; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name || !*info.name) continue;
    if (!strcmp(info.name, "opengl") || !strcmp(info.name, "opengles2") || !strcmp(info.name, "opengles")) continue;
    const char* label = info.name;
    for (const auto& l : kLabels)
      if (!strcmp(l.name, info.name)) label = l.label;
    add(info.name, label);
  }
}

int renderer_list_count() { return g_renderer_count; }
const RendererChoice* renderer_list_entry(int index) {
  return index >= 0 && index < g_renderer_count ? &g_renderers[index] : nullptr;
}

int renderer_config_index() {
  renderer_list_build();
  const char* want = g_config.renderer[0] ? g_config.renderer
                                          : (g_config.output_method == 2 ? "opengl"
                                                                          : (g_config.output_method == 1 ? "software" : "auto"));
  for (int i = 0; i < g_renderer_count; ++i)
    if (!strcmp(g_renderers[i].name, want)) return i;
  if (strcmp(want, "auto") != 0) fprintf(stderr, "[video] Renderer '%s' is not available in this build; using Auto\n", want);
  return 0;
}

void renderer_select(int index) {
  renderer_list_build();
  if (index < 0 || index >= g_renderer_count) index = 0;
  const char* name = g_renderers[index].name;
  text_copy(g_config.renderer, sizeof(g_config.renderer), name);
  if (!strcmp(name, "opengl")) {
    g_config.output_method = 2;
  } else if (!strcmp(name, "software")) {
    g_config.output_method = 1;
  } else if (!strcmp(name, "auto")) {
    g_config.output_method = g_config.mode7_enabled ? 2 : 0;
  } else {
    g_config.output_method = 0;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, name);
    host_log("renderer request: %s ([Graphics] Renderer)", name);
  }
}

// ---- the desktop entry ------------------------------------------------------------------------

namespace {

// Whether FILE (the battery file or the records file, loaded whole at start-up as HAVE) holds play
// made after the autosave AUTOSAVE that carries CARRIED: its bytes differ, and it was not written
// before the autosave (an exit whose battery write failed leaves it older, and the autosave then
// holds the newer play).
bool holds_newer_play(const char* file, const uint8_t* have, const std::vector<uint8_t>& carried,
                      const char* autosave) {
  if (!have || carried.empty() || memcmp(have, carried.data(), carried.size()) == 0) return false;
  struct stat f, a;
  if (stat(file, &f) != 0 || stat(autosave, &a) != 0) return true;
  return !(f.st_mtim.tv_sec < a.st_mtim.tv_sec ||
           (f.st_mtim.tv_sec == a.st_mtim.tv_sec && f.st_mtim.tv_nsec < a.st_mtim.tv_nsec));
}

// Resumes the autosave, unless a run that ended without its exit (killed, crashed) wrote play
// into the battery file or the records file after it: then the game starts from those files,
// the autosave is left on disk, and the screen says so.
void resume_autosave() {
  char path[512];
  savestate_path(0, path, sizeof path);
  SnesConsole* con = runtime_console();
  Cartridge* cart = con ? con->cart : nullptr;
  std::vector<uint8_t> sram, records;
  if (cart && (sram_loaded_from_file() || records_loaded_from_file()) &&
      savestate_file_battery(path, &sram, &records)) {
    const char* newer = nullptr;
    if (sram_loaded_from_file() && cart->sram && sram.size() == cart->sram_size &&
        holds_newer_play(sram_battery_path(), cart->sram, sram, path))
      newer = sram_battery_path();
    else if (records_loaded_from_file() && cart->records && records.size() == kCartRecordsSize &&
             holds_newer_play(records_file_path(), cart->records, records, path))
      newer = records_file_path();
    if (newer) {
      fprintf(stderr, "[saves] %s holds play made after the autosave %s (the last run ended without its exit): "
              "the game starts from it, and the autosave is left as it is\n", newer, path);
      host_log("shown on screen: %s", "Autosave not resumed: the saved game is newer");
      overlay_toast("Autosave not resumed: the saved game is newer", 6000);
      return;
    }
  }
  if (savestate_slot(2, 0)) host_after_state_restore();
}

}  // namespace

static void coverage_launch_from_cli(bool expose, int config_value, int cli_value) {
  coverage_set_launch(expose ? 1 : 0, config_value, cli_value);
}

namespace {

// The start-up's steps, in the order quartzline_desktop_main takes them. A step that can end the
// start answers the exit code (kGoOn to go on).
constexpr int kGoOn = -1;

// The title's descriptor, refused without its name and game record, and the program's own path.
bool take_descriptor(const TitleDescriptor* title, int argc, char** argv) {
  if (!title || !title->display_name || !title->game_info) {
    fprintf(stderr, "quartzline_desktop_main: descriptor needs display_name and game_info\n");
    return false;
  }
  g_title = title;
  memset(&g_run, 0, sizeof(g_run));
  program_path_resolve(argc > 0 ? argv[0] : "vortle", g_run.program_path, sizeof(g_run.program_path));
  return true;
}

// The window and launcher titles, the frame rate and the frame size: the descriptor's, else the
// console's own.
void take_titles_and_frame(const TitleDescriptor* title) {
  if (title->window_title && *title->window_title)
    snprintf(g_run.window_title, sizeof(g_run.window_title), "%s", title->window_title);
  else
    snprintf(g_run.window_title, sizeof(g_run.window_title), "%s (Recompiled)", title->display_name);
  if (title->launcher_title && *title->launcher_title)
    snprintf(g_run.launcher_title, sizeof(g_run.launcher_title), "%s", title->launcher_title);
  else
    snprintf(g_run.launcher_title, sizeof(g_run.launcher_title), "%s \xE2\x80\x94 Launcher", title->display_name);
  g_run.sim_rate = title->frame_rate > 0 ? title->frame_rate : 60.098811862;
  g_video.frame_width = title->frame_width >= 1 ? title->frame_width : 256;
  g_video.frame_height = title->frame_height >= 1 ? title->frame_height : 224;
  gl_set_viewport_hook(title->adjust_viewport);
  host_env_set_prefix(title->env_prefix);
}

// The crash and hang-up handlers, the exit report, buffered standard output and error, and the
// fatal and warning boxes.
void install_handlers() {
  signal(SIGABRT, crash_signal_handler);
  crash_handlers_install();
#ifdef SIGHUP
  signal(SIGHUP, hangup_handler);
#endif
#ifdef SIGPIPE
  // A closed output (a terminal or a pipe whose reader went away) fails the log lines with EPIPE,
  // which nothing reports; the run and its orderly exit, which writes the saves, go on.
  signal(SIGPIPE, SIG_IGN);
#endif
  atexit(exit_report);
  setvbuf(stdout, g_stdout_buf, _IOFBF, sizeof(g_stdout_buf));
  setvbuf(stderr, g_stderr_buf, _IOFBF, sizeof(g_stderr_buf));
  host_fatal_set_handler(fatal_handler);
  rom_set_warning_box(warning_box);
}

// The command line (its coverage switches reach the capture as they are parsed).
int read_command_line(const TitleDescriptor* title, int* argc, char** argv) {
  cli_set_coverage_hook(coverage_launch_from_cli);
  int rc = cli_startup(argc, argv, &g_cli, g_run.program_path);
  if (rc == 1) g_no_folder = true;  // a path the system does not take: nothing was started
  if (rc >= 0) return rc;
  if (platform_display_missing()) {
    // Without this the video library would open its off-screen driver and the run would go on
    // with a window (or a launcher) nobody can see.
    fprintf(stderr,
            "No display found: neither DISPLAY nor WAYLAND_DISPLAY is set, so %s cannot open a window. Start it "
            "from a desktop session, or set SDL_VIDEODRIVER=dummy to run without a window.\n",
            title->display_name);
    return 1;
  }
  g_run.config_path = g_cli.config;
  return kGoOn;
}

// The working folder, with config.ini written when it is missing. With --config the run works in
// that file's folder, so every file it writes (saves, reports, keybinds.ini, rom.cfg) lands there
// and none beside the program.
int settle_working_folder() {
  if (!g_cli.config) {
    anchor_and_generate_config(g_run.program_path);
  } else if (const char* folder = cli_config_folder(); *folder) {
    // The run never plays on in another folder than the one asked for: a missing folder is made
    // when its parent exists, else the start stops with the reason.
    std::string why;
    if (!cli_config_folder_ready(&why)) {
      g_no_folder = true;
      fprintf(stderr, "%s\n", why.c_str());
      fflush(stderr);
      return 1;
    }
    if (platform_chdir(folder)) {
      fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", folder);
      // A new config folder starts as the program's own folder does: with the default config.ini
      // written, so this run and the next play on the same settings.
      config_generate_at(g_cli.config);
    } else {
      g_no_folder = true;
      fprintf(stderr, "[Launcher] Could not change directory to '%s': %s. Nothing was started.\n", folder,
              strerror(errno));
      fflush(stderr);
      return 1;
    }
  }
  return kGoOn;
}

// The configuration, its migrations, pad gestures and the coverage options.
void read_configuration(const TitleDescriptor* title) {
  config_function_key_defaults(title->function_key_defaults != 0);
  config_ingame_launcher_defaults(launcher_ingame_available(title));
  config_set_player_count(title->max_players);
  config_set_title_default_text(title->default_config_text);
  if (title->title_rewind_settings) config_title_rewind_on(true);
  config_read_with_local(g_cli.config ? g_cli.config : "config.ini", "config.local.ini");
  if (title->on_config_loaded) title->on_config_loaded();
  volume_init();
  if (host_getenv("KEYMAP_DUMP")) keymap_dump();
  // The rewrites the reading asked for (retired volume keys, the retired deadzone default).
  config_run_migrations(g_run.config_path);
  // The settings that decide the window and the sound, into the log.
  host_log("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d freq=%d samples=%d",
           g_config.output_method, g_config.new_renderer, g_config.window_scale, g_config.fullscreen,
           g_config.enable_audio, g_config.audio_freq, g_config.audio_samples);
  // The rewind and in-game launcher gestures from their settings.
  pad_gestures_parse();
  // Coverage options: the command line's choice over config.ini's.
  coverage_set_launch(g_cli.expose_coverage_mod || g_config.expose_coverage_mod, g_config.coverage_capture,
                      g_cli.coverage_capture);
}

// The known dumps of the game, the mod runtime, and the digests the title's own image has.
void start_catalog_and_mods(const TitleDescriptor* title) {
  host_known_roms_build();
  if (g_mod_runtime.set_rom_catalog) g_mod_runtime.set_rom_catalog(g_known_roms, g_known_count);
  mods_start();
  g_run.digests_known =
      expected_digests_parse(title->rom_sha256, title->rom_crc32, g_run.expected_sha256, &g_run.expected_crc32) == 1;
}

// The game file and the mod plan for it.
int choose_game() {
  // The game file, through the launcher or without it; closing the launcher or naming no usable
  // file ends the start.
  int resolved = resolve_rom();
  if (resolved == 1) return 0;
  if (resolved == 2) return 1;
  host_log("rom resolved: %s", g_run.rom_path);

  // The mods' plan is fixed for this game file; a refused plan ends the start.
  if (g_run.mods_started && g_mod_runtime.commit && !g_mod_runtime.commit(g_run.rom_path)) {
    fprintf(stderr, "mods: plan rejected: %s\n", mod_last_error());
    return 1;
  }
  // An unusable QUARTZLINE_DEBUG_PORT is reported, not silently dropped.
  debug_port_check();
  return kGoOn;
}

// Before SDL: the pad slots emptied, the window scale and the sound settings brought into range,
// and the hotkeys' actions.
void prepare_host() {
  gamepads_reset_slots();
  g_window_scale = g_config.window_scale <= 0 ? 2 : (g_config.window_scale > 10 ? 10 : g_config.window_scale);
  audio_settings_clamp(&g_config.audio_freq, &g_config.audio_channels, &g_config.audio_samples);
  install_hotkey_actions();
}

// What the start-up's steps from SDL's on hand to the later ones.
struct Startup {
  bool audio_system = false;   // SDL's sound system started
  char audio_failure[256] = "";  // its reason when it did not
  int win_w = 0, win_h = 0;
  Uint32 flags = 0;  // the window's
};

// SDL: the picture and the pads must start; the sound may fail alone.
bool start_sdl(Startup* st) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetMainReady();
  if (!platform_sdl_init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    host_log("SDL_Init FAILED: %s", SDL_GetError());
    printf("Failed to init SDL: %s\n", SDL_GetError());
    return false;
  }
  // Sound on its own: a machine without a sound system still plays the picture (see start_sound).
  st->audio_system = platform_sdl_init(SDL_INIT_AUDIO);
  // The sound system's own reason is kept now: SDL has one error text, and the window and renderer
  // set up before the sound device opens overwrite it with theirs.
  if (!st->audio_system) {
    const char* why = SDL_GetError();
    snprintf(st->audio_failure, sizeof st->audio_failure, "%s", why && *why ? why : "the sound system gave no reason");
    host_log("SDL audio init FAILED: %s", st->audio_failure);
  }
  const char* vd = SDL_GetCurrentVideoDriver();
  const char* ad = SDL_GetCurrentAudioDriver();
  host_log("SDL init ok: video=%s audio=%s", vd ? vd : "(none)", ad ? ad : "(none)");
  return true;
}

// The window's size and flags and the renderer that will draw into it; the window opens later.
void plan_window(Startup* st) {
  // config.ini's window size, else the frame's base size times the window scale.
  if (g_config.window_width > 0 && g_config.window_height > 0) {
    st->win_w = g_config.window_width;
    st->win_h = g_config.window_height;
  } else {
    window_base_size(g_video.frame_width, &st->win_w, &st->win_h);
    st->win_w *= g_window_scale;
    st->win_h *= g_window_scale;
  }

  // OpenGL asks for an OpenGL window; the SDL renderer, hardware or software, for a plain one.
  st->flags = SDL_WINDOW_RESIZABLE;
  if (g_config.fullscreen == 1 || g_config.fullscreen == 2) st->flags |= SDL_WINDOW_FULLSCREEN;
  renderer_select(renderer_config_index());
  g_video.output_method = g_config.output_method;
  g_video.vsync_mode = vsync_mode_choice();
  if (g_video.output_method == 2) {
    st->flags |= SDL_WINDOW_OPENGL;
    gl_set_vsync_mode(g_video.vsync_mode);
    gl_renderer_ops(&g_renderer_ops);
  } else {
    sdl_renderer_set_software(g_video.output_method == 1);
    sdl_renderer_ops(&g_renderer_ops);
  }
}

// The game image and the console, then the mods' plugins and the frame options. A game
// image that cannot be read or started ends the run through the fatal path.
void start_console(const TitleDescriptor* title) {
  uint8_t* rom = nullptr;
  size_t rom_size = 0;
  char load_error[1400];
  {
    // Every way of choosing the file refused what cannot be a game image; this covers a file that
    // changed or vanished since, and names it.
    char why[256];
    if (!rom_file_usable(g_run.rom_path, why, sizeof why) || !read_rom(g_run.rom_path, &rom, &rom_size)) {
      if (!why[0]) snprintf(why, sizeof why, "This file could not be read whole.");
      snprintf(load_error, sizeof load_error, "unable to load rom '%s': %s", g_run.rom_path, why);
      host_fatal(load_error);
    }
  }
  host_log("rom loaded: %u bytes", (unsigned)rom_size);
  if (title->on_rom_loaded) title->on_rom_loaded(rom, rom_size);
  // The loader asks the mod runtime for a synthetic SRAM size while it creates the console; the
  // bus offers every sound-port write to its filters.
  if (g_run.mods_started)
    host_runtime_set_mod_hooks(g_mod_runtime.filter_apu_write, g_mod_runtime.synthetic_sram_size);
  bool started = host_runtime_start(title->game_info, rom, rom_size, g_run.rom_path);
  host_log("SnesInit: %s", started ? "ok" : "FAILED");
  // saves/save.srm is the title's own image's; another image keeps a battery file of its own.
  if (g_run.digests_known) {
    uint8_t digest[32];
    sha256_digest(rom, rom_size, digest);
    sram_set_image_kind(memcmp(digest, g_run.expected_sha256, 32) == 0 ? kSramImageTitle : kSramImageOther);
  } else {
    sram_set_image_kind(kSramImageUnknown);
  }
  free(rom);
  if (!started) {
    // The loader's own reason goes into the message, so the box and standard error say why.
    const char* reason = snes_load_refusal();
    snprintf(load_error, sizeof load_error, "unable to load rom '%s': the console cannot start this image%s%s",
             g_run.rom_path, *reason ? ": " : "", reason);
    host_fatal(load_error);
  }
  journals_install();  // adds the audio statistics to the feeds SnesInit installed

  // The mods' plugins and their frame tick, then frame blending and run-ahead as config.ini asks.
  if (g_run.mods_started) {
    if (g_mod_runtime.activate_plugins) g_mod_runtime.activate_plugins();
    host_runtime_set_frame_tick(g_mod_runtime.frame_tick);
  }
  frame_blend_apply();
  runahead_configure(g_config.run_ahead);
}

// The window and its presentation back end; OpenGL that fails falls back to the SDL renderer.
bool open_window(Startup* st) {
  if (!create_window(st->win_w, st->win_h, st->flags) && g_video.output_method == 2) {
    // The window itself was refused; say so rather than blame the GL driver.
    host_log("SDL_CreateWindow with OpenGL FAILED: %s; trying without OpenGL", SDL_GetError());
    st->flags &= ~(Uint32)SDL_WINDOW_OPENGL;
    g_video.output_method = 0;
    sdl_renderer_set_software(false);
    sdl_renderer_ops(&g_renderer_ops);
    create_window(st->win_w, st->win_h, st->flags);
  }
  if (!g_video.window) {
    host_log("SDL_CreateWindow FAILED: %s", SDL_GetError());
    printf("Failed to create window: %s\n", SDL_GetError());
    return false;
  }
  host_log("window created: %dx%d flags=0x%x", st->win_w, st->win_h, (unsigned)st->flags);
  if (!g_renderer_ops.init(g_video.window)) {
    if (g_video.output_method != 2) {
      host_log("renderer init FAILED (output_method=%d)", g_video.output_method);
      return false;
    }
    host_log("desktop GL unavailable; native SDL presentation");
    SDL_DestroyWindow(g_video.window);
    g_video.window = nullptr;
    st->flags &= ~(Uint32)SDL_WINDOW_OPENGL;
    g_video.output_method = 0;
    sdl_renderer_set_software(false);
    sdl_renderer_ops(&g_renderer_ops);
    if (!create_window(st->win_w, st->win_h, st->flags) || !g_renderer_ops.init(g_video.window)) {
      host_log("renderer init FAILED (output_method=%d)", g_video.output_method);
      return false;
    }
  }
  host_log("renderer initialized: %s",
           g_video.output_method == 2 ? "opengl" : (g_video.output_method == 1 ? "sdl-software" : "sdl"));
  return true;
}

// The music player and the sound device.
void start_sound(const TitleDescriptor* title, const Startup& st) {
  // The title's music player, when it has one.
  if (title->create_music_player) {
    TitleMusicPlayer* player = title->create_music_player();
    if (player && player->init) {
      player->init(player);
      host_log("SPC player initialized");
    }
  }

  // The sound device; without one the game plays on silent.
  if (g_config.enable_audio) {
    if (!st.audio_system || !audio_device_open(g_config.audio_freq, g_config.audio_samples)) {
      // One warning, then the game plays without sound; it gives the sound system's own reason, and
      // the way to silence it names the player's own file by its full path.
      fprintf(stderr,
              "Warning: no sound device could be opened (%s); playing without sound. To stop this warning, set "
              "EnableAudio = 0 under [Sound] in %s.\n",
              st.audio_system ? audio_device_open_error() : st.audio_failure, config_path_shown(g_run.config_path));
    }
  } else {
    host_log("audio disabled in config");
  }
}

// Geometry, the saves, the self-test pad, the pads, and the resumed state.
void load_play() {
  // Geometry, the saves folder, the battery and records files, the program's leftover temporaries;
  // from here on the cartridge's SRAM is the player's save.
  frame_geometry_update();
  save_dirs_create();
  sram_load();
  records_load();
  own_files_remove_leftovers(g_title, g_run.config_path);
  g_battery_live = true;
  // The virtual self-test pad (OVERLAY_SELFTEST_PAD), attached before the real pads are.
  overlay_selftest_pad_start();
  // The pads already plugged in take their player slots.
  gamepads_attach();
  // Resume: the autosave slot, then a state the in-game launcher left for this start.
  // A first start has no autosave yet: nothing to load and nothing to report.
  // The slot is this image's own; a state of another image is refused with the reason.
  if (g_config.autosave && state_slot_exists(0)) resume_autosave();
  if (g_cli.resume_state) {
    if (savestate_load_file(g_cli.resume_state)) {
      host_after_state_restore();
      host_log("resume state %s: %s", g_cli.resume_state, "loaded");
      platform_remove(g_cli.resume_state);
    } else {
      host_log("resume state %s: FAILED to load (kept): %s", g_cli.resume_state, savestate_last_error());
    }
  }
}

// Script, frame dumping, rewind and the sound clock, just before the loop.
void prepare_loop(const TitleDescriptor* title) {
  // Script and frame dumping.
  script_set_wram(g_ram);
  install_script_actions();
  if (g_cli.script) script_load(g_cli.script);
  if (g_cli.framedump) framedump_start(g_cli.framedump);
  // Rewind, with the title's settings when it brings its own.
  if (title->title_rewind_settings)
    rewind_configure(g_config.rewind_enabled != 0, g_config.rewind_depth, g_config.rewind_interval);
  rewind_init();
  // The frame-boundary sound clock follows the frames' real length.
  apu_clock_elastic_enable();
}

// Shut-down: the run's totals into the log.
void log_run_totals(const LoopResult& result) {
  double seconds = result.end_seconds - result.start_seconds;
  double cpu = result.end_cpu >= 0 && result.start_cpu >= 0 ? result.end_cpu - result.start_cpu : -1;
  host_log("exit: %s after %u frames", result.reason, result.frames);
  host_log("video totals: simulations=%u presentations=%llu seconds=%.3f", result.frames,
           (unsigned long long)g_video.present_count, seconds);
  host_log("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "LLE", seconds,
           seconds > 0 ? result.frames / seconds : 0.0, cpu);
  // The sound unit's shortcuts as this run took them, beside the statistics' sample counts.
  emulator_lock();  // the audio thread feeds the statistics too
  const unsigned long long parked = apu_parked_syncs(), held = apu_dsp_batched_runs();
  const unsigned long long produced = g_audio_stats.produced, produced_cpu = g_audio_stats.produced_cpu;
  emulator_unlock();
  host_log("sound totals: parked_landings=%llu held_runs=%llu produced=%llu produced_cpu=%llu", parked, held,
           produced, produced_cpu);
}

// Shut-down: the saves written, everything started released, the in-game launcher's restart.
// Answers the exit code.
int shut_down(const TitleDescriptor* title) {
  // A run that may not write the battery file (it could not be read, or another copy of the game
  // holds the folder) writes no autosave over the slot either.
  if (g_config.autosave && !*sram_write_blocked()) savestate_slot(1, 0);
  if (g_settings_changed) WriteConfigFile(g_run.config_path);
  bool battery_ok = sram_save() != 0;
  g_battery_live = false;
  if (!battery_ok)
    fprintf(stderr, "Battery save NOT written: %s: %s\n", sram_battery_path(), sram_last_error());
  if (!records_save()) {
    fprintf(stderr, "Records NOT written: %s: %s\n", records_file_path(), records_last_error());
    battery_ok = false;
  }
  frame_blend_release();
  runahead_release();
  rewind_reset();
  present_close_captures();
  if (title->on_exit) title->on_exit();
  audio_device_close();
  overlay_selftest_pad_stop();
  if (g_renderer_ops.destroy) g_renderer_ops.destroy();
  if (g_video.window) SDL_DestroyWindow(g_video.window);
  g_video.window = nullptr;
  platform_sdl_quit();
  int exit_code = script_timed_out() ? 3 : 0;
  if (!battery_ok && exit_code == 0) exit_code = 1;  // the player's progress was not kept
  script_free();
  free(g_known_roms);
  g_known_roms = nullptr;
  g_known_count = 0;
  if (g_run.restart_requested) {
    sram_release_folder();  // the copy started in this one's place takes the saves folder
    if (!host_relaunch()) {
      host_log("in-game launcher: restart FAILED; start the game again");
      exit_code = 1;
    } else {
      host_log("in-game launcher: restarted");
    }
  }
  fflush(stdout);
  fflush(stderr);
  return exit_code;
}

}  // namespace

int quartzline_desktop_main(const TitleDescriptor* title, int argc, char** argv) {
  if (!take_descriptor(title, argc, argv)) return 2;
  take_titles_and_frame(title);
  install_handlers();
  // The build's identity, for the run report and the log.
  host_report(title->display_name, title->version && *title->version ? title->version : "dev");
  if (int rc = read_command_line(title, &argc, argv); rc != kGoOn) return rc;
  if (int rc = settle_working_folder(); rc != kGoOn) return rc;
  read_configuration(title);
  start_catalog_and_mods(title);
  if (int rc = choose_game(); rc != kGoOn) return rc;
  prepare_host();
  Startup st;
  if (!start_sdl(&st)) return 1;
  keybinds_init(g_run.program_path);
  plan_window(&st);
  start_console(title);
  if (!open_window(&st)) return 1;
  start_sound(title, st);
  load_play();
  prepare_loop(title);
  LoopResult result = main_loop_run();
  log_run_totals(result);
  return shut_down(title);
}
