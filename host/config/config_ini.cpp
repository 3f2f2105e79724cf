/*
 * Loads the host settings from an INI file into g_config and the key and gamepad bindings,
 * generates a default file when none exists, and writes changed settings back into the player's
 * file. Reading resets to defaults, then parses the main file and then the local override,
 * dispatching each key by its section name; !include lines recurse. Afterwards, any key row the
 * file did not set receives its default binding. Reloads reuse the same reader filtered to a
 * single section. Writing formats a fixed row list from g_config and merges it into the existing
 * text in two passes, keeping the file's BOM, line ends, comments and order.
 */
#include "host/config/config_ini.h"

#include "common/capped_read.h"

#include "host/startup/cmdline.h"
#include "host/startup/fatal.h"
#include "host/input/hotkeys.h"
#include "host/input/pad_bindings.h"
#include "host/config/text_helpers.h"
#include "platform/fs.h"

#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/config/config_template.inc"

HostConfig g_config;
bool g_settings_changed;

// Each row binds its key's value to count consecutive command numbers starting at first_command.
// Row index i of the first eight is player i + 1, which handle_gamepad relies on; kDefaults in
// config_add_default_keys is indexed in the same order.
const ConfigKeyRow kKeyRows[30] = {
    {"Controls", 1, 12},        {"ControlsP2", 13, 12},      {"ControlsP3", 81, 12},
    {"ControlsP4", 93, 12},     {"ControlsP5", 105, 12},     {"ControlsP6", 117, 12},
    {"ControlsP7", 129, 12},    {"ControlsP8", 141, 12},     {"Load", 25, 20},
    {"Save", 45, 20},           {"Fullscreen", 65, 1},       {"Reset", 66, 1},
    {"Pause", 67, 1},           {"PauseDimmed", 68, 1},      {"Turbo", 69, 1},
    {"WindowBigger", 70, 1},    {"WindowSmaller", 71, 1},    {"VolumeUp", 75, 1},
    {"VolumeDown", 76, 1},      {"DisplayPerf", 72, 1},      {"ToggleRenderer", 73, 1},
    {"ToggleWidescreen", 74, 1}, {"SaveStateMenu", 77, 1},   {"Rewind", 78, 1},
    {"Screenshot", 79, 1},      {"OpenLauncher", 80, 1},     {"ToggleVSync", 153, 1},
    {"ToggleFrameBlend", 154, 1}, {"ToggleRunAhead", 155, 1},
};

namespace {
// Title switches (kept across config_reset_defaults).
int g_player_count = 2;
bool g_fk_defaults;
bool g_ingame_launcher;
bool g_title_rewind;
const char* g_title_default_text;

// What the reading saw.
bool g_keyrow_seen[30];
// Bit i set when the GamepadMap section bound row i, that is, player i + 1.
uint8_t g_gamepad_players;
// Bit i set when a SourceP(i+1) key was read.
uint8_t g_source_given;
bool g_volume_migrated;
// Set when a GamepadDeadzone of 10000 was converted on reading; config_run_migrations then
// rewrites the file.
bool g_deadzone_migrated;

// Reload filters: only one section is read, and the gamepad reload skips three keys.
const char* g_only_section;
bool g_gamepad_reload;

// Backing storage for config_default_text's result, so that pointer stays valid until the next
// call.
std::string g_default_text;

// Values from kSecGeneral upward index kSectionNames, so both must stay in the same order.
// kSecNone is the state before any header, and kSecInvalid marks an unknown header whose keys are
// skipped.
enum Section {
  kSecNone = -1,
  kSecInvalid = -2,
  kSecGeneral = 0,
  kSecGraphics,
  kSecSound,
  kSecKeyMap,
  kSecFeatures,
  kSecGamepadMap,
  kSecNetplay,
  kSecController,
  kSecControllerDevice,
  kSecVideo,
  kSecRewind,
  kSecDiagnostics,
};
const char* const kSectionNames[] = {"General", "Graphics", "Sound", "KeyMap", "Features", "GamepadMap",
                                     "Netplay", "Controller", "Controller.", "Video", "Rewind", "Diagnostics"};

// Compares the whole line, brackets included, ignoring case. "[Emulation]" reads as [Video], and
// any "[Controller.<name>]" is a device section.
int section_of(const char* line) {
  struct {
    const char* header;
    int section;
  } static const kHeaders[] = {
      {"[KeyMap]", kSecKeyMap},   {"[Graphics]", kSecGraphics}, {"[Sound]", kSecSound},
      {"[General]", kSecGeneral}, {"[Features]", kSecFeatures}, {"[GamepadMap]", kSecGamepadMap},
      {"[Netplay]", kSecNetplay}, {"[Controller]", kSecController}, {"[Video]", kSecVideo},
      {"[Emulation]", kSecVideo}, {"[Rewind]", kSecRewind},   {"[Diagnostics]", kSecDiagnostics},
  };
  for (const auto& h : kHeaders)
    if (text_equal_nocase(line, h.header)) return h.section;
  if (text_starts_nocase(line, "[Controller.")) return kSecControllerDevice;
  return kSecInvalid;
}

// Base-10 strtol with no error check: non-numeric text gives 0 and trailing text is ignored, so
// "12x" gives 12.
int parse_int(const char* v) { return (int)strtol(v, nullptr, 10); }

// The largest window side accepted from WindowSize, in pixels.
constexpr uint32_t kMaxWindowSide = 16384;

bool parse_bool(const char* v, uint8_t* out) { return config_bool_parse(v, out) == 1; }

// Digits only, with no sign or blanks, and it fails once the running value passes LIMIT, so it
// cannot overflow. With limit 16384, "16384" passes and "16385" fails; an empty string fails.
bool parse_digits(const char* v, uint32_t limit, uint32_t* out) {
  uint32_t n = 0;
  if (!*v) return false;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (uint32_t)(*p - '0');
    if (n > limit) return false;
  }
  *out = n;
  return true;
}

int key_row_index(const char* key) {
  for (int i = 0; i < 30; ++i)
    if (text_equal_nocase(key, kKeyRows[i].name)) return i;
  return -1;
}

// "<prefix><digit 1-8>" and nothing else: the player index 0-7, else -1.
int player_suffix(const char* key, const char* prefix) {
  // "EnableGamepad3" gives 2; "EnableGamepad10" and "EnableGamepad9" give -1.
  const char* rest = text_starts_nocase(key, prefix);
  if (!rest || rest[0] < '1' || rest[0] > '8' || rest[1]) return -1;
  return rest[0] - '1';
}
}  // namespace

// Clamped to 2..8: 1 becomes 2, 12 becomes 8.
void config_set_player_count(int n) { g_player_count = n < 2 ? 2 : n > 8 ? 8 : n; }
int config_player_count() { return g_player_count; }
void config_function_key_defaults(bool on) { g_fk_defaults = on; }
bool config_function_key_defaults_on() { return g_fk_defaults; }
void config_ingame_launcher_defaults(bool on) { g_ingame_launcher = on; }
bool config_ingame_launcher_on() { return g_ingame_launcher; }
void config_title_rewind_on(bool on) { g_title_rewind = on; }
void config_set_title_default_text(const char* text) { g_title_default_text = text; }
bool config_volume_keys_migrated() { return g_volume_migrated; }
bool config_deadzone_migrated() { return g_deadzone_migrated; }
void config_mark_volume_keys_migrated() { g_volume_migrated = true; }
// Player 3 tests bit 2; players outside 1..8 read as not given.
bool config_source_given(int player) { return player >= 1 && player <= 8 && (g_source_given >> (player - 1) & 1); }
uint8_t config_gamepad_players_mask() { return g_gamepad_players; }

// Zeroes every setting and then sets the nonzero defaults. It also forgets what a previous read
// saw and clears both binding tables; the title switches are untouched.
void config_reset_defaults() {
  HostConfig& c = g_config;
  memset(&c, 0, sizeof c);
  c.vsync = 1;
  c.mode7_enabled = 1;
  c.mode7_scale = 8;
  c.mode7_supersample = 1;
  c.enable_audio = 1;
  c.volume = 100;
  c.audio_freq = 32040;
  c.audio_channels = 2;
  c.audio_samples = 512;
  c.enable_gamepad[0] = c.enable_gamepad[1] = 1;
  c.gamepad_deadzone = 3277;
  c.source[0] = 1;
  c.rewind_enabled = 1;
  c.rewind_depth = 60;
  c.rewind_interval = 6;
  c.coverage_capture = -1;
  memset(g_keyrow_seen, 0, sizeof g_keyrow_seen);
  g_gamepad_players = 0;
  g_source_given = 0;
  g_volume_migrated = false;
  g_deadzone_migrated = false;
  g_settings_changed = false;
  keymap_clear();
  gamepad_bindings_clear();
}

const char* config_default_text() {
  if (g_title_default_text) return g_title_default_text;
  // Without function-key defaults the template is returned as is, with no copy.
  if (!g_fk_defaults) return kConfigTemplate;
  g_default_text = kConfigTemplate;
  size_t from = g_default_text.find("SaveStateMenu = F11\n");
  size_t load = g_default_text.find("\nLoad =", from);
  // Replaces the span from the "SaveStateMenu = F11" line through the end of the line following it
  // that starts with "Load =". If either marker is missing, the copy is returned unchanged.
  size_t end = load == std::string::npos ? load : g_default_text.find('\n', load + 1);
  if (from != std::string::npos && end != std::string::npos)
    g_default_text.replace(from, end + 1 - from, "SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n");
  return g_default_text.c_str();
}

void config_generate(const char* program_arg) {
  // Anything at the name counts as there (a pipe included, which opening would wait on); the
  // reader says later what is wrong with it.
  if (platform_path_exists("config.ini")) return;
  const char* text = config_default_text();
  if (platform_write_file_atomic("config.ini", text, strlen(text))) {
    printf("[config.ini] Generated %s\n", config_path_shown(nullptr));
    return;
  }
  // When the current directory is not writable, the file is placed beside the program and the run
  // moves into that directory, so later reads of "config.ini" find it.
  if (!program_arg) return;
  char program_path[1024];
  program_path_resolve(program_arg, program_path, sizeof program_path);
  size_t dir_len = 0;
  bool has_dir = false;
  for (size_t i = 0; program_path[i]; ++i)
    if (program_path[i] == '/' || program_path[i] == '\\') dir_len = i, has_dir = true;
  // dir_len is the index of the last separator, so "/game" gives an empty dir and "/config.ini".
  // The cap keeps dir plus "/config.ini" inside path.
  if (!has_dir || dir_len > 1011) return;
  char dir[1024];
  memcpy(dir, program_path, dir_len);
  dir[dir_len] = 0;
  char path[1040];
  snprintf(path, sizeof path, "%s/config.ini", dir);
  if (!platform_write_file_atomic(path, text, strlen(text))) {
    printf("Warning: could not write default config.ini to %s\n", path);
    return;
  }
  printf("[config.ini] Generated %s\n", path);
  if (!platform_chdir(dir)) printf("Warning: could not chdir to %s\n", dir);
}

bool config_generate_at(const char* path) {
  // Refuses an empty path or one that already exists, so an existing file is never replaced.
  if (!path || !*path || platform_path_exists(path)) return false;
  const char* text = config_default_text();
  if (!platform_write_file_atomic(path, text, strlen(text))) {
    printf("Warning: could not write default config.ini to %s\n", config_path_shown(path));
    return false;
  }
  printf("[config.ini] Generated %s\n", config_path_shown(path));
  return true;
}

// "adaptive" or "2" gives 2; otherwise the value must be a boolean, giving 0 or 1.
bool vsync_value_parse(const char* text, int32_t* out) {
  if (text_equal_nocase(text, "adaptive") || !strcmp(text, "2")) {
    *out = 2;
    return true;
  }
  uint8_t b;
  if (!parse_bool(text, &b)) return false;
  *out = b;
  return true;
}

static bool display_aspect_parse(const char* v, int32_t* out) {
  // The row index is the stored value: "SquarePixels", "8:7" and "1" all give 1.
  static const char* const kNames[3][3] = {{"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
  for (int i = 0; i < 3; ++i)
    for (const char* name : kNames[i])
      if (text_equal_nocase(v, name)) {
        *out = i;
        return true;
      }
  return false;
}

static bool handle_keymap(const char* key, const char* value) {
  int row = key_row_index(key);
  if (row < 0) return false;
  // Marked seen even if the value binds nothing, so config_add_default_keys leaves this row alone.
  g_keyrow_seen[row] = true;
  keymap_parse_keys(value, kKeyRows[row].first_command, kKeyRows[row].count);
  return true;
}

static bool handle_gamepad(const char* key, const char* value) {
  int p = player_suffix(key, "EnableGamepad");
  if (p >= 0) {
    // The gamepad reload skips EnableGamepad1, EnableGamepad2 and GamepadDeadzone, so those values
    // stay as they were.
    if (g_gamepad_reload && p < 2) return true;
    return parse_bool(value, &g_config.enable_gamepad[p]);
  }
  // The launcher keeps its deadzone percentages beside the host's value; they are its own.
  if (text_equal_nocase(key, "Deadzone") || text_equal_nocase(key, "DeadzoneP2")) return true;
  if (text_equal_nocase(key, "GamepadDeadzone")) {
    if (g_gamepad_reload) return true;
    // A stick position is 0..32767 from the centre; a deadzone outside that would make every
    // tremor a press, or no push at all.
    uint32_t dz = 0;
    if (!parse_digits(value, 32767, &dz)) return false;
    int v = (int)dz;
    // 10000 is replaced by 3277 and flagged so the file gets rewritten; any other value from 0 to
    // 32767 is kept.
    if (v == 10000) {
      v = 3277;
      g_deadzone_migrated = true;
    }
    g_config.gamepad_deadzone = v;
    return true;
  }
  int row = key_row_index(key);
  if (row < 0) return false;
  // Rows 0..7 bind for their own player and record it in g_gamepad_players; every later row binds
  // for player 0.
  int player = row < 8 ? row : 0;
  if (row < 8) g_gamepad_players |= (uint8_t)(1u << row);
  gamepad_map_parse_row(value, kKeyRows[row].first_command, kKeyRows[row].count, player);
  return true;
}

static bool handle_video_alias(const char* key, const char* value) {
  HostConfig& c = g_config;
  if (text_equal_nocase(key, "FrameBlend")) return parse_bool(value, &c.frame_blend);
  if (text_equal_nocase(key, "Vsync")) return vsync_value_parse(value, &c.vsync);
  if (text_equal_nocase(key, "Renderer")) return text_copy(c.renderer, sizeof c.renderer, value), true;
  if (text_equal_nocase(key, "LinearFilter")) return parse_bool(value, &c.linear_filtering);
  if (text_equal_nocase(key, "RunAhead")) return c.run_ahead = parse_int(value), true;
  return true;  // other keys of [Video] / [Emulation] are accepted and ignored
}

static int section_index(const char* section) {
  for (int i = 0; i < (int)(sizeof kSectionNames / sizeof *kSectionNames); ++i)
    if (text_equal_nocase(section, kSectionNames[i])) return i;
  if (text_equal_nocase(section, "Emulation")) return kSecVideo;
  if (text_starts_nocase(section, "Controller.")) return kSecControllerDevice;
  return kSecInvalid;
}

// Returns false only for a key or value the section cannot take, which the reader reports.
// [Controller], its device sections, [Rewind] and [Video] accept unknown keys silently; [Features]
// and unknown sections refuse everything.
bool config_handle_key(const char* section, const char* key, const char* value) {
  HostConfig& c = g_config;
  auto is = [&](const char* name) { return text_equal_nocase(key, name); };
  switch (section_index(section)) {
    case kSecGeneral:
      if (is("Autosave")) return c.autosave = parse_int(value), true;
      if (is("DisableFrameDelay")) return parse_bool(value, &c.disable_frame_delay);
      if (is("RunAhead")) return c.run_ahead = parse_int(value), true;
      if (is("DisplayPerfInTitle")) return parse_bool(value, &c.display_perf_in_title);
      if (is("SkipLauncher")) return parse_bool(value, &c.skip_launcher);
      return false;
    case kSecGraphics:
      if (is("WindowSize")) {
        // "Auto" and "0x0" both mean automatic; "1280x720" gives 1280 by 720, and "0x720" is
        // refused because only one side is zero.
        if (text_equal_nocase(value, "Auto")) {
          c.window_width = c.window_height = 0;
          return true;
        }
        // Each side a whole number of pixels up to kMaxWindowSide: anything else would end the
        // start-up at window creation with a message about something else.
        char text[64];
        // A value longer than the buffer is refused rather than parsed from a truncated copy.
        if (!text_copy(text, sizeof text, value)) return false;
        char* x = strchr(text, 'x');
        if (!x) x = strchr(text, 'X');
        if (!x) return false;
        *x = 0;
        uint32_t w = 0, h = 0;
        if (!parse_digits(trim_in_place(text), kMaxWindowSide, &w) ||
            !parse_digits(trim_in_place(x + 1), kMaxWindowSide, &h))
          return false;
        if ((w == 0) != (h == 0)) return false;
        c.window_width = (int32_t)w;
        c.window_height = (int32_t)h;
        return true;
      }
      if (is("Fullscreen")) {
        uint32_t v = 0;
        if (!parse_digits(value, 2, &v)) return false;  // 0 windowed, 1 desktop, 2 mode change
        c.fullscreen = (int32_t)v;
        return true;
      }
      if (is("WindowScale")) {
        // 0 means the default and values above 10 mean 10 (applied at start-up); a negative or
        // non-numeric scale is refused.
        uint32_t v = 0;
        if (!parse_digits(value, 1000000, &v)) return false;
        c.window_scale = (int32_t)v;
        return true;
      }
      if (is("NewRenderer")) return parse_bool(value, &c.new_renderer);
      if (is("IgnoreAspectRatio")) return parse_bool(value, &c.ignore_aspect);
      if (is("NoSpriteLimits")) return parse_bool(value, &c.no_sprite_limits);
      if (is("DisplayAspect")) return display_aspect_parse(value, &c.display_aspect);
      if (is("OutputMethod")) {
        // Any unrecognised value falls back to 0, the plain SDL method, which is what the writer
        // prints for 0.
        c.output_method = text_equal_nocase(value, "SDL-Software") ? 1 : text_equal_nocase(value, "OpenGL") ? 2 : 0;
        return true;
      }
      if (is("LinearFiltering")) return parse_bool(value, &c.linear_filtering);
      // A shader path that does not fit is refused rather than cut to another path.
      if (is("Shader")) return text_copy(c.shader, sizeof c.shader, value);
      if (is("FrameBlend")) return parse_bool(value, &c.frame_blend);
      if (is("VSync")) return vsync_value_parse(value, &c.vsync);
      if (is("Renderer")) return text_copy(c.renderer, sizeof c.renderer, value), true;
      if (is("Mode7Enabled")) return parse_bool(value, &c.mode7_enabled);
      if (is("Mode7Scale")) {
        uint32_t v;
        // Accepted range 1..64; Mode7Supersample below takes 1..4.
        if (!parse_digits(value, 64, &v) || v == 0) return false;
        c.mode7_scale = v;
        return true;
      }
      if (is("Mode7Supersample")) {
        uint32_t v;
        if (!parse_digits(value, 4, &v) || v < 1) return false;
        c.mode7_supersample = v;
        return true;
      }
      if (is("Widescreen")) return parse_bool(value, &c.widescreen);
      return false;
    case kSecSound:
      if (is("EnableAudio")) return parse_bool(value, &c.enable_audio);
      if (is("Volume")) {
        int v = parse_int(value);
        c.volume = v < 0 ? 0 : v > 100 ? 100 : v;
        return true;
      }
      // These three are stored as read, with no range check here.
      if (is("AudioFreq")) return c.audio_freq = parse_int(value), true;
      if (is("AudioChannels")) return c.audio_channels = parse_int(value), true;
      if (is("AudioSamples")) return c.audio_samples = parse_int(value), true;
      return false;
    case kSecKeyMap:
      return handle_keymap(key, value);
    case kSecGamepadMap:
      return handle_gamepad(key, value);
    case kSecNetplay:
      if (is("PlayerName")) return text_copy(c.player_name, sizeof c.player_name, value), true;
      return false;
    case kSecController: {
      if (const char* rest = text_starts_nocase(key, "SourceP")) {
        // A SourceP key with a bad suffix is skipped silently; a value above 2 is refused.
        if (rest[0] < '1' || rest[0] > '8' || rest[1]) return true;
        int v = parse_int(value);
        if (v > 2) return false;
        c.source[rest[0] - '1'] = v;
        g_source_given |= (uint8_t)(1u << (rest[0] - '1'));
        return true;
      }
      if (is("RewindGesture")) return text_copy(c.rewind_gesture, sizeof c.rewind_gesture, value), true;
      if (is("LauncherGesture")) return text_copy(c.launcher_gesture, sizeof c.launcher_gesture, value), true;
      return true;
    }
    case kSecControllerDevice:
      return true;
    case kSecVideo:
      return handle_video_alias(key, value);
    case kSecRewind:
      if (is("Enabled")) return parse_bool(value, &c.rewind_enabled);
      if (is("Depth")) return c.rewind_depth = parse_int(value), true;
      if (is("Interval")) return c.rewind_interval = parse_int(value), true;
      return true;
    case kSecDiagnostics: {
      uint8_t b;
      if (is("ExposeCoverageMod")) return parse_bool(value, &c.expose_coverage_mod);
      if (is("CoverageCapture")) {
        if (!parse_bool(value, &b)) return false;
        // Replaces the default -1, so a value read from the file is always 0 or 1.
        c.coverage_capture = b;
        return true;
      }
      return false;
    }
    case kSecFeatures:
    default:
      return false;
  }
}

// Returns false only when the file cannot be read; bad lines are reported and skipped. DEPTH
// counts !include nesting.
bool config_parse_file(const char* path, int depth) {
  bool refused = false;
  std::string reason;
  size_t length = 0;
  char* text = file_read_whole(path, &length, &refused, &reason);
  if (refused) fprintf(stderr, "Warning: config file refused: %s\n", reason.c_str());
  if (!text) return false;
  char* cur = text_lines_start(text, length, path);
  int lineno = 0;
  int section = kSecNone;
  bool quiet_section = false;  // a reload reading only one section skips the others silently
  while (char* line = text_next_line(&cur)) {
    ++lineno;
    if (!*line) continue;
    if (line[0] == '[') {
      section = section_of(line);
      if (section == kSecInvalid && !g_only_section) fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, lineno, line);
      // In a reload, every section except the wanted one is skipped without messages, unknown
      // headers included.
      quiet_section = g_only_section && (section < 0 || !text_equal_nocase(kSectionNames[section], g_only_section));
      continue;
    }
    // Handled before the section checks, so includes are followed even inside skipped sections. A
    // name not starting with '/' is taken relative to the including file; past depth 10 the
    // include is only reported.
    if (const char* inc = text_skip_prefix(line, "!include ")) {
      char* rest = const_cast<char*>(inc);
      char* name = text_next_word(&rest);
      char* full = name[0] == '/' ? strdup(name) : path_replace_file(path, name);
      if (!full) host_fatal("memory allocation failed");
      if (depth > 10 || !config_parse_file(full, depth + 1)) fprintf(stderr, "Warning: Unable to read %s\n", full);
      free(full);
      continue;
    }
    if (section == kSecInvalid || quiet_section) continue;
    if (section == kSecNone) {
      if (!g_only_section) fprintf(stderr, "%s:%d: Expecting [section]\n", path, lineno);
      continue;
    }
    // Splits in place, leaving LINE as the key.
    char* value = config_split_key_value(line);
    if (!value) {
      fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, lineno);
      continue;
    }
    if (!config_handle_key(kSectionNames[section], line, value)) fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, lineno, line);
  }
  free(text);
  return true;
}

// Fills every row the files did not set, applying the function-key and launcher overrides. Rows
// are then marked seen, so a second call changes nothing.
void config_add_default_keys() {
  static const char* const kDefaults[30] = {
      "Up, Down, Left, Right, Right Shift, Return, X, Z, S, A, C, V", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr,
      "F1,F2,F3,F4,F5,F6,F7,F8,F9,F10",
      "Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10",
      "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", nullptr, nullptr, "Keypad +", "Keypad -", "F", "R", "Alt+W",
      "F11", "F12", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  for (int i = 0; i < 30; ++i) {
    if (g_keyrow_seen[i]) continue;
    const char* keys = kDefaults[i];
    if (g_fk_defaults) {
      if (kKeyRows[i].first_command == kCmdLoad) keys = "F1,F2,F3,F4,F5,F6,F11,F12,F9,F10";
      if (kKeyRows[i].first_command == kCmdSaveStateMenu) keys = "F7";
      if (kKeyRows[i].first_command == kCmdRewind) keys = "F8";
    }
    if (g_ingame_launcher && kKeyRows[i].first_command == kCmdOpenLauncher) keys = "Ctrl+L";
    if (keys) keymap_parse_keys(keys, kKeyRows[i].first_command, kKeyRows[i].count);
    g_keyrow_seen[i] = true;
  }
}

// The local file is parsed second, so its values override the main file's; failure to read it is
// not reported, and only the main file's result is returned.
static bool read_pair(const char* path, const char* local_path) {
  const char* main_path = path ? path : "config.ini";
  bool ok = config_parse_file(main_path, 0);
  if (!ok) fprintf(stderr, "Warning: Unable to read config file %s\n", config_path_shown(main_path));
  if (local_path && platform_path_exists(local_path)) config_parse_file(local_path, 0);
  return ok;
}

bool config_read_with_local(const char* path, const char* local_path) {
  config_reset_defaults();
  bool ok = read_pair(path, local_path);
  // Default key rows and gamepad bindings are applied only after both files, so any row either
  // file set takes precedence.
  config_add_default_keys();
  gamepad_default_bindings(g_player_count, g_gamepad_players);
  return ok;
}

bool config_read(const char* path) { return config_read_with_local(path, "config.local.ini"); }

// Reads only [KeyMap]; the other sections are skipped, so g_config is left as it was.
void keymap_reload(const char* config_path) {
  keymap_clear();
  memset(g_keyrow_seen, 0, sizeof g_keyrow_seen);
  g_only_section = "KeyMap";
  read_pair(config_path, "config.local.ini");
  g_only_section = nullptr;
  config_add_default_keys();
}

void gamepad_map_reload(const char* config_path) {
  gamepad_bindings_clear();
  g_gamepad_players = 0;
  g_only_section = "GamepadMap";
  g_gamepad_reload = true;
  read_pair(config_path, "config.local.ini");
  g_gamepad_reload = false;
  g_only_section = nullptr;
  gamepad_default_bindings(g_player_count, g_gamepad_players);
}

// ---- writing back ---------------------------------------------------------------------------

namespace {
// WRITTEN means nothing more is to be emitted for the row: set once its line is produced, or at
// the start for a row that does not apply.
struct ConfigRow {
  const char* section;
  char key[24];
  char value[600];
  bool written;
  // A row the rewrite leaves alone: its lines stay as they are and it is never added.
  bool kept;
};
// Exactly the number of rows fill_rows makes: 24 fixed, 12 for players 3 to 8, 3 for rewind and 2
// for the volume keys.
constexpr int kRowCount = 41;

void set_row(ConfigRow* r, const char* section, const char* key, bool applies, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void set_row(ConfigRow* r, const char* section, const char* key, bool applies, const char* fmt, ...) {
  r->section = section;
  text_copy(r->key, sizeof r->key, key);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(r->value, sizeof r->value, fmt, ap);
  va_end(ap);
  // A row that does not apply starts as written, so it is neither updated in place nor added.
  r->written = !applies;
  r->kept = false;
}

// Row order is fixed, so WriteConfigChanges can compare two fills index by index. A window scale
// of 0 is written as 3, and an out-of-range aspect or output method as the first name.
int fill_rows(ConfigRow* rows, const HostConfig& c) {
  static const char* const kAspect[] = {"4:3", "8:7", "1:1"};
  static const char* const kOutput[] = {"SDL", "SDL-Software", "OpenGL"};
  int n = 0;
  ConfigRow* r = rows;
  set_row(&r[n++], "Graphics", "Mode7Enabled", true, "%d", c.mode7_enabled);
  set_row(&r[n++], "Graphics", "Mode7Scale", true, "%u", c.mode7_scale);
  set_row(&r[n++], "Graphics", "Mode7Supersample", true, "%u", c.mode7_supersample);
  set_row(&r[n++], "Graphics", "WindowScale", true, "%d", c.window_scale == 0 ? 3 : c.window_scale);
  set_row(&r[n++], "Graphics", "Fullscreen", true, "%d", c.fullscreen);
  set_row(&r[n++], "Graphics", "DisplayAspect", true, "%s",
          kAspect[c.display_aspect >= 0 && c.display_aspect <= 2 ? c.display_aspect : 0]);
  set_row(&r[n++], "Graphics", "OutputMethod", true, "%s",
          kOutput[c.output_method >= 0 && c.output_method <= 2 ? c.output_method : 0]);
  set_row(&r[n++], "Graphics", "LinearFiltering", true, "%d", c.linear_filtering);
  set_row(&r[n++], "Graphics", "Shader", true, "%s", c.shader);
  set_row(&r[n++], "Graphics", "Widescreen", true, "%d", c.widescreen);
  set_row(&r[n++], "Sound", "EnableAudio", true, "%d", c.enable_audio);
  set_row(&r[n++], "Sound", "AudioFreq", true, "%d", c.audio_freq);
  set_row(&r[n++], "GamepadMap", "EnableGamepad1", true, "%s", c.enable_gamepad[0] ? "true" : "false");
  set_row(&r[n++], "GamepadMap", "EnableGamepad2", true, "%s", c.enable_gamepad[1] ? "true" : "false");
  set_row(&r[n++], "General", "SkipLauncher", true, "%d", c.skip_launcher);
  set_row(&r[n++], "GamepadMap", "GamepadDeadzone", true, "%d", c.gamepad_deadzone);
  set_row(&r[n++], "Netplay", "PlayerName", true, "%s", c.player_name);
  set_row(&r[n++], "Graphics", "FrameBlend", true, "%d", c.frame_blend);
  set_row(&r[n++], "Graphics", "VSync", true, "%s", c.vsync == 2 ? "adaptive" : c.vsync ? "1" : "0");
  set_row(&r[n++], "Graphics", "Renderer", true, "%s", c.renderer[0] ? c.renderer : "auto");
  set_row(&r[n++], "General", "RunAhead", true, "%d", c.run_ahead);
  set_row(&r[n++], "Sound", "Volume", true, "%d", c.volume);
  set_row(&r[n++], "Controller", "SourceP1", true, "%d", c.source[0]);
  set_row(&r[n++], "Controller", "SourceP2", true, "%d", c.source[1]);
  for (int p = 2; p < 8; ++p) {
    char key[24];
    bool applies = p < g_player_count;
    snprintf(key, sizeof key, "EnableGamepad%d", p + 1);
    set_row(&r[n++], "GamepadMap", key, applies, "%s", c.enable_gamepad[p] ? "true" : "false");
    snprintf(key, sizeof key, "SourceP%d", p + 1);
    set_row(&r[n++], "Controller", key, applies, "%d", c.source[p]);
  }
  set_row(&r[n++], "Rewind", "Enabled", g_title_rewind, "%d", c.rewind_enabled);
  set_row(&r[n++], "Rewind", "Depth", g_title_rewind, "%d", c.rewind_depth);
  set_row(&r[n++], "Rewind", "Interval", g_title_rewind, "%d", c.rewind_interval);
  set_row(&r[n++], "KeyMap", "VolumeUp", g_volume_migrated, "%s", "Keypad +");
  set_row(&r[n++], "KeyMap", "VolumeDown", g_volume_migrated, "%s", "Keypad -");
  return n;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The row key a line sets: "Key = ..." (blanks before '=' allowed). Returns the rest after the
// '#' marks when COMMENTED is wanted, null when the line is not of that shape.
bool line_sets_key(const char* body, const char* key) {
  // A plain prefix match followed by blanks and '=': "VolumeUp = x" does not set "Volume", because
  // 'U' follows the prefix.
  const char* rest = text_starts_nocase(body, key);
  if (!rest) return false;
  while (is_blank(*rest)) ++rest;
  return *rest == '=';
}

// Splits a line into its body after blanks, and after any '#' marks each followed by blanks.
const char* line_body(const char* line, bool* commented) {
  // "  # # Volume = 5" gives "Volume = 5" with COMMENTED set.
  const char* p = line;
  while (is_blank(*p)) ++p;
  *commented = false;
  while (*p == '#') {
    *commented = true;
    ++p;
    while (is_blank(*p)) ++p;
  }
  return p;
}

// Always emits the canonical "Key = value" form; the old line's spacing is not kept.
void append_row(std::string& out, ConfigRow& r, const std::string& line_end) {
  out += r.key;
  out += " = ";
  out += r.value;
  out += line_end;
  r.written = true;
}

void flush_section(std::string& out, ConfigRow* rows, int n, const std::string& section, const std::string& line_end) {
  // An empty name is the text before the first header, where no row belongs.
  if (section.empty()) return;
  for (int i = 0; i < n; ++i)
    if (!rows[i].written && text_equal_nocase(rows[i].section, section.c_str())) append_row(out, rows[i], line_end);
}

// Each line without its line end, and that line end ("\r\n", "\n", or none for a last line without one).
void split_lines(const char* text, size_t len, void (*fn)(std::string& line, const std::string& end, void* user),
                 void* user) {
  // A text ending in '\n' yields no empty final line, and a '\r' is removed only when it comes
  // before '\n'.
  size_t start = 0;
  while (start < len) {
    const char* nl = static_cast<const char*>(memchr(text + start, '\n', len - start));
    size_t end = nl ? (size_t)(nl - text) : len;
    std::string line(text + start, end - start);
    std::string ending = nl ? "\n" : "";
    if (nl && !line.empty() && line.back() == '\r') {
      line.pop_back();
      ending = "\r\n";
    }
    fn(line, ending, user);
    start = end + 1;
  }
}

struct WriteState {
  ConfigRow* rows;
  int n;
  // Per row: whether an uncommented line for it appears anywhere in its section, found in the
  // first pass.
  bool active_exists[kRowCount];
  std::string section;
  std::string out;
  std::string eol;  // the file's own line end, for the lines the rewrite adds
  bool pass_one;
  bool changes_only;  // only the rows not kept are touched; every other line stays as it is
};

// Takes up to 63 characters, stopping at ']' or the end of the line.
std::string section_name_of(const char* p) {
  // p points at '['.
  std::string name;
  for (const char* q = p + 1; *q && *q != ']' && name.size() < 63; ++q) name += *q;
  return name;
}

// Called once per line in each of two passes. The first pass only records active_exists; the
// second builds the output, replacing each row's active line and adding rows missing from a
// section when the next header arrives.
void write_line(std::string& line, const std::string& ending, void* user) {
  WriteState& s = *static_cast<WriteState*>(user);
  // A line keeps its own line end; a last line without one gets the file's.
  const std::string& end = ending.empty() ? s.eol : ending;
  // A line the reader refused for its NUL byte is the player's to mend: it stays as it is.
  if (line.find('\0') != std::string::npos) {
    if (!s.pass_one) s.out += line + end;
    return;
  }
  const char* p = line.c_str();
  while (is_blank(*p)) ++p;
  if (*p == '[') {
    // Rows the section did not contain are appended before the next header, so they land at the
    // end of their own section.
    if (!s.pass_one) flush_section(s.out, s.rows, s.n, s.section, s.eol);
    s.section = section_name_of(p);
    if (!s.pass_one) s.out += line + end;
    return;
  }
  bool commented = false;
  const char* body = line_body(line.c_str(), &commented);
  if (!s.section.empty()) {
    for (int i = 0; i < s.n; ++i) {
      ConfigRow& r = s.rows[i];
      // Kept rows are skipped, so in changes-only mode their lines stay exactly as they were.
      if (r.kept || !text_equal_nocase(r.section, s.section.c_str()) || !line_sets_key(body, r.key)) continue;
      if (s.pass_one) {
        if (!commented) s.active_exists[i] = true;
        continue;
      }
      // The active line is the one a reader sees, so it takes the value (every copy of it: the
      // last one read wins). A commented-out line is filled in only where no active line exists,
      // else the comment would become a second, earlier copy that the active line overrides.
      if (!commented || (!r.written && !s.active_exists[i])) {
        append_row(s.out, r, end);
        return;
      }
      // A commented line for a row that is already written, or that has an active line elsewhere,
      // is kept unchanged.
      break;
    }
    // A full rewrite drops Msu1Enabled and Msu1Dir lines from [Sound]; writing only the changes
    // leaves them.
    if (!s.pass_one && !s.changes_only && text_equal_nocase(s.section.c_str(), "Sound") &&
        (line_sets_key(body, "Msu1Enabled") || line_sets_key(body, "Msu1Dir")))
      return;
  }
  if (!s.pass_one) s.out += line + end;
}
}  // namespace

namespace {

// Merges ROWS into the file at PATH (null = "config.ini") and writes it.
bool write_rows(const char* path, ConfigRow* rows, int n, bool changes_only) {
  const char* target = path ? path : "config.ini";
  // The file's bytes as they are (the reader's blanking of refused lines is not wanted here): its
  // byte order mark and its line ends are the player's and come back as they were.
  std::string old, reason;
  if (read_file_capped(target, kCapTextFile, &old, &reason) == CappedRead::kRefused) {
    // A file that could not be read is never replaced: the player's text would be lost.
    fprintf(stderr, "Warning: config file not rewritten: %s\n", reason.c_str());
    return false;
  }
  const size_t bom = text_bom_length(old.data(), old.size());

  WriteState s{};
  s.rows = rows;
  s.n = n;
  s.changes_only = changes_only;
  s.eol = text_line_end_of(old.data(), old.size());
  // The BOM is copied first, and the lines are split after it, so a header on the first line is
  // still recognised.
  s.out.assign(old, 0, bom);
  // An empty file skips both passes, and all rows are added below as new sections.
  if (old.size() > bom) {
    s.pass_one = true;
    split_lines(old.data() + bom, old.size() - bom, write_line, &s);
    s.pass_one = false;
    s.section.clear();
    split_lines(old.data() + bom, old.size() - bom, write_line, &s);
  }
  // Rows of the file's last section have no following header, so they are added here.
  flush_section(s.out, rows, n, s.section, s.eol);
  // A row whose section never appeared starts that section at the end, and every row of it is
  // added at once. For example, a file without [Rewind] gets one "[Rewind]" header followed by its
  // rows.
  for (int i = 0; i < n; ++i) {
    if (rows[i].written) continue;
    s.out += s.eol + "[";
    s.out += rows[i].section;
    s.out += "]" + s.eol;
    flush_section(s.out, rows, n, rows[i].section, s.eol);
  }
  if (!platform_write_file_atomic(target, s.out.data(), s.out.size())) {
    // A read-only file is the player's choice: it stays as it is and the run says so.
    fprintf(stderr, "Warning: unable to write config file %s (%s); the changed settings were not saved\n", target,
            errno == EACCES ? "the file is read-only" : strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

bool WriteConfigFile(const char* path) {
  // Static because the rows are large, which makes this call non-reentrant.
  static ConfigRow rows[kRowCount];
  int n = fill_rows(rows, g_config);
  return write_rows(path, rows, n, false);
}

// Compares the formatted values of the current and BEFORE settings. Only rows whose text differs
// are touched: if only Volume changed, only the Volume line is rewritten and the rest of the file
// stays byte for byte.
bool WriteConfigChanges(const char* path, const HostConfig& before) {
  static ConfigRow rows[kRowCount], was[kRowCount];
  int n = fill_rows(rows, g_config);
  fill_rows(was, before);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    rows[i].kept = strcmp(rows[i].value, was[i].value) == 0;
    if (rows[i].kept) rows[i].written = true;
    any = any || !rows[i].written;
  }
  // Nothing changed: the file is not touched at all.
  return !any || write_rows(path, rows, n, true);
}

// Returns a static buffer overwritten by each call, falling back to the path as given when it
// cannot be made absolute.
const char* config_path_shown(const char* path) {
  static char shown[4096];
  if (!path_make_absolute(path ? path : "config.ini", shown, sizeof shown))
    text_copy(shown, sizeof shown, path ? path : "config.ini");
  return shown;
}

// Each pending migration rewrites the whole file, so with both pending it is written twice.
// WriteConfigFile is called before the && test, so both run even after a failure; the result is
// false if any write failed.
bool config_run_migrations(const char* path) {
  bool wrote = true;
  if (g_volume_migrated) {
    fprintf(stderr, "config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting %s)\n",
            config_path_shown(path));
    wrote = WriteConfigFile(path) && wrote;
  }
  if (g_deadzone_migrated) {
    fprintf(stderr, "config: GamepadDeadzone moved from the former default 10000 (30%%) to %d (10%%) (rewriting %s)\n", 3277,
            config_path_shown(path));
    wrote = WriteConfigFile(path) && wrote;
  }
  return wrote;
}
