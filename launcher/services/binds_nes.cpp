/*
 * Keeps the nes keyboard table in file-scope arrays: eight buttons for four players, twelve camera
 * keys and two Zapper flags. The table is loaded lazily from the ini file the first time any
 * accessor runs. Loading fills defaults first and then overrides them with whatever the file
 * names; a missing file is created from those defaults. Every setter changes the table in memory
 * and then rewrites only its own entries through zivo_ini_set_value_exact, so unknown sections
 * such as the gamepad ones stay as written. The model operations wrap the camera calls with the
 * path from zivo_binds_file_path and keep the model's camera labels in step.
 */
#include "launcher/services/binds_nes.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/keybinds_file.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Button names as they appear in the file; the index into this array is the button index used by
// g_keys and by every accessor.
const char* const kButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Default scancodes for players 1 and 2 only, in kButtons order; players 3 and 4 have no row and
// default to 0, which is written as "None".
const int kDefaults[2][8] = {{82, 81, 80, 79, 29, 27, 40, 49}, {26, 22, 4, 7, 14, 15, 49, 229}};
const char* const kCamera[12] = {"look_up",  "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
                                 "zoom_in",  "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};
// Default scancodes for the camera keys, indexed like kCamera.
const int kCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

// Current scancode for each player (0..3) and button (0..7); 0 means unbound.
int g_keys[4][8];
int g_camera[12];
// Set only while parsing, for each camera key found in the file, so that loading can add the
// missing ones afterwards.
bool g_camera_seen[12];
bool g_mouse = true, g_crosshair = true;
// True once a load has run, even one that failed, so ensure does not retry the file on every
// access; cleared by zivo_nes_keys_unload.
bool g_loaded;

// Turns a scancode into the name written to the file; zero, negative and out-of-range codes, and
// codes SDL has no name for, all become "None", e.g. 0 gives "None".
const char* key_name(int sc) {
  const char* n = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
  return n && *n ? n : "None";
}

// Zeroing first is needed because kDefaults covers only the first two of the four player rows.
void set_defaults() {
  memset(g_keys, 0, sizeof g_keys);
  memcpy(g_keys, kDefaults, sizeof kDefaults);
  memcpy(g_camera, kCameraDefaults, sizeof g_camera);
  memset(g_camera_seen, 0, sizeof g_camera_seen);
  g_mouse = g_crosshair = true;
}

// Loads with the path of the first caller; later calls with another path reuse the table until it
// is unloaded.
void ensure(const char* path) {
  if (!g_loaded) zivo_nes_keys_load(path);
}

// Builds a complete file from the current table, which right after set_defaults holds the
// defaults, and writes it in one atomic step. Only players 1 and 2 get sections.
void write_default_file(const char* path) {
  std::string out =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n";
  char line[96];
  static const int kFileOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};  // a, b, select, start, up, down, left, right
  for (int p = 0; p < 2; ++p) {
    snprintf(line, sizeof line, "[player%d]\n", p + 1);
    out += line;
    for (int b : kFileOrder) {
      snprintf(line, sizeof line, "%s = %s\n", kButtons[b], key_name(g_keys[p][b]));
      out += line;
    }
    out += "\n";
  }
  out +=
      "[zapper]\n"
      "# Mouse as the Zapper light gun (default on for Zapper games):\n"
      "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  out += std::string("mouse = ") + (g_mouse ? "true" : "false") + "\n";
  out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  out += std::string("crosshair = ") + (g_crosshair ? "true" : "false") + "\n\n";
  out += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int i = 0; i < 12; ++i) {
    snprintf(line, sizeof line, "%s = %s\n", kCamera[i], key_name(g_camera[i]));
    out += line;
  }
  out +=
      "\n"
      "# Gamepad bindings (SDL game-controller button names).\n"
      "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
      "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
      "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
      "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
      "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
      "\n";
  // The gamepad sections are the same fixed text for both pads and never depend on the table;
  // parse skips them.
  for (int p = 1; p <= 2; ++p) {
    snprintf(line, sizeof line, "[gamepad%d]\n", p);
    out += line;
    out +=
        "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\nright = dpright\n"
        "deadzone = 16000\nanalog = true\n\n";
  }
  platform_write_file_atomic(path, out.data(), out.size());
}

// Reads the file line by line, tracking the current section; a line applies only under a known
// section, and a key that matches no name is ignored.
void parse(FILE* f) {
  enum { kInNone, kInPlayer, kInZapper, kInCamera } section = kInNone;
  int player = -1;
  zivo_read_lines(f, 258, ZivoLongLine::kSkipWhole, [&](char* buf) {
    char* line = trim_in_place(buf);
    if (!*line || line[0] == '#' || line[0] == ';') return;
    // Any header resets the section first, so lines under an unknown header such as [gamepad1] are
    // skipped until the next known one.
    if (line[0] == '[') {
      char* end = strchr(line, ']');
      if (end) *end = 0;
      const char* name = line + 1;
      section = kInNone;
      // Accepts exactly player1..player4, e.g. "[player3]" selects row 2, while "[player5]" or
      // "[player10]" select nothing.
      if (strncmp(name, "player", 6) == 0 && name[6] >= '1' && name[6] <= '4' && !name[7]) {
        section = kInPlayer;
        player = name[6] - '1';
      } else if (strcmp(name, "zapper") == 0) {
        section = kInZapper;
      } else if (strcmp(name, "camera") == 0) {
        section = kInCamera;
      }
      return;
    }
    char* eq = strchr(line, '=');
    if (!eq || section == kInNone) return;
    *eq = 0;
    char* key = trim_in_place(line);
    char* value = trim_in_place(eq + 1);
    // Keys are compared in lower case, so "Up" matches "up"; values keep their case for the
    // scancode lookup.
    for (char* p = key; *p; ++p) *p = (char)tolower((unsigned char)*p);
    if (section == kInZapper) {
      char v[16];
      text_copy(v, sizeof v, value);
      for (char* p = v; *p; ++p) *p = (char)tolower((unsigned char)*p);
      // Only true, 1 and yes, in any case, turn a flag on; any other value, such as "on", turns it
      // off.
      bool on = strcmp(v, "true") == 0 || strcmp(v, "1") == 0 || strcmp(v, "yes") == 0;
      if (strcmp(key, "mouse") == 0) g_mouse = on;
      if (strcmp(key, "crosshair") == 0) g_crosshair = on;
    } else if (section == kInCamera) {
      for (int i = 0; i < 12; ++i)
        if (strcmp(key, kCamera[i]) == 0) {
          g_camera[i] = zivo_key_name_to_scancode(value);
          g_camera_seen[i] = true;
        }
    } else {
      for (int b = 0; b < 8; ++b)
        if (strcmp(key, kButtons[b]) == 0) g_keys[player][b] = zivo_key_name_to_scancode(value);
    }
  });
}

}  // namespace

// Resets to defaults before reading, so anything the file does not name keeps its default. A file
// that exists but cannot be opened leaves the table at defaults and the file untouched; only a
// missing file is created.
void zivo_nes_keys_load(const char* path) {
  set_defaults();
  g_loaded = true;
  CappedRead status = CappedRead::kMissing;
  FILE* f = path ? fopen_capped(path, kCapTextFile, nullptr, &status) : nullptr;
  if (!f) {
    if (path && status == CappedRead::kMissing) write_default_file(path);
    return;
  }
  parse(f);
  fclose(f);
  // Each camera key absent from the file is written with its current value, which is the default,
  // so a file lacking some camera lines gains them.
  for (int i = 0; i < 12; ++i)
    if (!g_camera_seen[i]) zivo_ini_set_value_exact(path, "camera", kCamera[i], key_name(g_camera[i]));
}

void zivo_nes_keys_unload() { g_loaded = false; }

// An out-of-range player or button reads as 0, the unbound code.
int zivo_nes_keys_get(const char* path, int player, int button) {
  ensure(path);
  return player >= 0 && player < 4 && button >= 0 && button < 8 ? g_keys[player][button] : 0;
}

// Only that one entry of the player's section is rewritten, e.g. player 0, button 4 writes "a"
// under [player1].
void zivo_nes_keys_set(const char* path, int player, int button, int scancode) {
  ensure(path);
  if (player < 0 || player > 3 || button < 0 || button > 7) return;
  g_keys[player][button] = scancode;
  char section[16];
  snprintf(section, sizeof section, "player%d", player + 1);
  zivo_ini_set_value_exact(path, section, kButtons[button], key_name(scancode));
}

void zivo_nes_keys_reset_player(const char* path, int player) {
  ensure(path);
  if (player < 0 || player > 3) return;
  char section[16];
  snprintf(section, sizeof section, "player%d", player + 1);
  for (int b = 0; b < 8; ++b) {
    // Players 3 and 4 (indexes 2 and 3) reset to 0 and are written as "None".
    g_keys[player][b] = player < 2 ? kDefaults[player][b] : 0;
    zivo_ini_set_value_exact(path, section, kButtons[b], key_name(g_keys[player][b]));
  }
}

int zivo_nes_camera_get(const char* path, int index) {
  ensure(path);
  return index >= 0 && index < 12 ? g_camera[index] : 0;
}

void zivo_nes_camera_set(const char* path, int index, int scancode) {
  ensure(path);
  if (index < 0 || index > 11) return;
  g_camera[index] = scancode;
  zivo_ini_set_value_exact(path, "camera", kCamera[index], key_name(scancode));
}

void zivo_nes_camera_reset(const char* path) {
  ensure(path);
  for (int i = 0; i < 12; ++i) {
    g_camera[i] = kCameraDefaults[i];
    zivo_ini_set_value_exact(path, "camera", kCamera[i], key_name(g_camera[i]));
  }
}

// Either pointer may be null to skip that flag.
void zivo_nes_zapper_get(const char* path, bool* mouse, bool* crosshair) {
  ensure(path);
  if (mouse) *mouse = g_mouse;
  if (crosshair) *crosshair = g_crosshair;
}

// Both flags are written on every call, even if only one changed.
void zivo_binds_nes_zapper_set(const char* path, bool mouse, bool crosshair) {
  ensure(path);
  g_mouse = mouse;
  g_crosshair = crosshair;
  zivo_ini_set_value_exact(path, "zapper", "mouse", mouse ? "true" : "false");
  zivo_ini_set_value_exact(path, "zapper", "crosshair", crosshair ? "true" : "false");
}

// Refreshes all twelve labels, loading the file first if it is not loaded yet.
void zivo_binds_nes_camera_labels(ZivoModel* m) {
  if (m->host_keeps_lightgun) return;
  const char* path = zivo_binds_file_path("keybinds.ini");
  for (int i = 0; i < 12; ++i) zivo_binds_key_label(zivo_nes_camera_get(path, i), m->camera_labels[i], sizeof m->camera_labels[i]);
}

void zivo_binds_nes_camera_reset(ZivoModel* m) {
  if (m->host_keeps_lightgun) return;
  zivo_nes_camera_reset(zivo_binds_file_path("keybinds.ini"));
  zivo_binds_nes_camera_labels(m);
}

// The index is checked here as well, so an out-of-range index neither reaches the file nor writes
// past camera_labels.
void zivo_binds_nes_camera_set(ZivoModel* m, int index, int scancode) {
  if (m->host_keeps_lightgun || index < 0 || index > 11) return;
  zivo_nes_camera_set(zivo_binds_file_path("keybinds.ini"), index, scancode);
  zivo_binds_key_label(scancode, m->camera_labels[index], sizeof m->camera_labels[index]);
}
