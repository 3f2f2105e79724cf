/*
 * Keeps the n64 binding table in process-wide state: a keyboard side and one shared gamepad side,
 * 18 inputs each, two bindings per input. It is loaded on first access from input.cfg, and the
 * whole table is rewritten on every change. Lines "<dev>.<input>.<idx>=<kind>:<code>" or "=none"
 * override the defaults. A binding at index 0 also clears index 1, so a file that sets only the
 * first binding drops a default second one. The model operations check for the n64 profile,
 * combine this table with the per-device pad-binding store, and then refresh the model's labels.
 */
#include "launcher/services/binds_n64.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/pad_binds.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// KIND indexes kKinds; kind 0 always carries code -1, as in kNone.
struct Binding {
  int kind, code;
};

const char* const kInputs[18] = {"A",         "B",          "Z",    "START",  "DPAD_UP", "DPAD_DOWN",
                                 "DPAD_LEFT", "DPAD_RIGHT", "L",    "R",      "C_UP",    "C_DOWN",
                                 "C_LEFT",    "C_RIGHT",    "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char* const kDevices[2] = {"kb", "pad"};
const char* const kKinds[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
constexpr Binding kNone = {0, -1};

// [device][input][index]
const Binding kDefaults[2][18][2] = {
    {{{1, 27}, kNone},
     {{1, 29}, kNone},
     {{1, 225}, {1, 44}},
     {{1, 40}, {1, 88}},
     {{1, 82}, kNone},
     {{1, 81}, kNone},
     {{1, 80}, kNone},
     {{1, 79}, kNone},
     {{1, 20}, kNone},
     {{1, 8}, kNone},
     {{1, 12}, kNone},
     {{1, 14}, kNone},
     {{1, 13}, kNone},
     {{1, 15}, kNone},
     {{1, 26}, kNone},
     {{1, 22}, kNone},
     {{1, 4}, kNone},
     {{1, 7}, kNone}},
    {{{2, 0}, kNone},
     {{2, 1}, kNone},
     {{3, 4}, {3, 5}},
     {{2, 6}, kNone},
     {{2, 11}, kNone},
     {{2, 12}, kNone},
     {{2, 13}, kNone},
     {{2, 14}, kNone},
     {{2, 9}, kNone},
     {{2, 10}, kNone},
     {{4, 3}, kNone},
     {{3, 3}, kNone},
     {{4, 2}, kNone},
     {{3, 2}, kNone},
     {{4, 1}, kNone},
     {{3, 1}, kNone},
     {{4, 0}, kNone},
     {{3, 0}, kNone}},
};

// Current bindings laid out as [device][input][index], like kDefaults; valid only once g_loaded is
// set.
Binding g_table[2][18][2];
bool g_loaded;

bool is_n64(const ZivoModel* m) { return m && m->profile && m->profile->id && strcmp(m->profile->id, "n64") == 0; }
const char* cfg_path() { return zivo_binds_file_path("input.cfg"); }
const char* store_path() { return zivo_n64_pad_store_path(); }
const PadBindsSpec* spec() { return &kN64PadSpec; }
int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
bool in_range(int device, int input, int index) {
  return device >= 0 && device <= 1 && input >= 0 && input < 18 && index >= 0 && index <= 1;
}
void ensure(const char* path) {
  if (!g_loaded) zivo_n64_cfg_load(path);
}

// A decimal number filling the whole text.
bool parse_int(const char* s, int* out) {
  if (!*s) return false;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  // Rejects trailing text and values outside the accepted range, so "1x" and "" fail while "-3"
  // succeeds.
  if (*end || v < -2147483647L || v > 2147483647L) return false;
  *out = (int)v;
  return true;
}

// Splits the name on its first and last dot. Example: "pad.C_UP.0=axis-:3" gives device 1, input
// 10, index 0 and binding {4, 3}.
void parse_line(char* line) {
  char* eq = strchr(line, '=');
  if (!eq) return;
  *eq = 0;
  char* first = strchr(line, '.');
  char* last = strrchr(line, '.');
  // The name needs two distinct dots, so a name with one dot or none is skipped.
  if (!first || first == last) return;
  *first = 0;
  *last = 0;
  int device = -1, input = -1, index = -1;
  for (int d = 0; d < 2; ++d)
    if (strcmp(line, kDevices[d]) == 0) device = d;
  for (int i = 0; i < 18; ++i)
    if (strcmp(first + 1, kInputs[i]) == 0) input = i;
  // An unknown device or input, or an index other than 0 or 1, leaves the table unchanged.
  if (device < 0 || input < 0 || !parse_int(last + 1, &index) || index < 0 || index > 1) return;
  const char* value = eq + 1;
  Binding b = kNone;
  if (strcmp(value, "none") != 0) {
    const char* colon = strchr(value, ':');
    if (!colon) return;
    int kind = -1, code = 0;
    for (int k = 1; k < 8; ++k)
      if ((size_t)(colon - value) == strlen(kKinds[k]) && strncmp(value, kKinds[k], strlen(kKinds[k])) == 0) kind = k;
    if (kind < 0 || !parse_int(colon + 1, &code)) return;
    b = {kind, code};
  }
  g_table[device][input][index] = b;
  // Because index 0 clears index 1, a second binding survives only if its line comes after the
  // first binding's line.
  if (index == 0) g_table[device][input][1] = kNone;
}

void refresh_all(ZivoModel* m) { zivo_binds_refresh_all_labels(m); }
char* device_of(ZivoModel* m, int player) { return m->settings.device_id[player - 1]; }

}  // namespace

// Starts from the defaults, so a missing file keeps them. Empty lines and lines starting with '#'
// are skipped after the line ends are cut.
void zivo_n64_cfg_load(const char* path) {
  memcpy(g_table, kDefaults, sizeof g_table);
  g_loaded = true;
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return;
  zivo_read_lines(f, 258, ZivoLongLine::kFirstPieceOnly, [](char* buf) {
    size_t n = strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    if (n && buf[0] != '#') parse_line(buf);
  });
  fclose(f);
}

void zivo_n64_cfg_unload() { g_loaded = false; }

void zivo_n64_cfg_get(const char* path, int device, int input, int index, int* kind, int* code) {
  ensure(path);
  Binding b = in_range(device, input, index) ? g_table[device][input][index] : kNone;
  if (kind) *kind = b.kind;
  if (code) *code = b.code;
}

void zivo_n64_cfg_set(const char* path, int device, int input, int index, int kind, int code) {
  ensure(path);
  if (!in_range(device, input, index)) return;
  g_table[device][input][index] = kind == 0 ? kNone : Binding{kind, code};
  zivo_n64_cfg_write(path);
}

void zivo_n64_cfg_reset_device(const char* path, int device) {
  ensure(path);
  if (device < 0 || device > 1) return;
  memcpy(g_table[device], kDefaults[device], sizeof g_table[device]);
  zivo_n64_cfg_write(path);
}

// Writes a comment header, then a line for every bound entry, plus "none" for empty entries whose
// default is bound. Empty entries with an empty default are omitted. Index 0 is always written
// before index 1, which the load order in parse_line depends on.
void zivo_n64_cfg_write(const char* path) {
  if (!path || !*path) return;
  std::string out =
      "# CobaltArenaPort input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  char line[96];
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < 18; ++i)
      for (int x = 0; x < 2; ++x) {
        Binding b = g_table[d][i][x];
        if (b.kind == 0) {
          // An unbind of an input whose default is bound must say so, or the next load would
          // quietly bring the default back.
          if (kDefaults[d][i][x].kind == 0) continue;
          snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevices[d], kInputs[i], x);
        } else if (b.kind >= 1 && b.kind <= 7) {
          snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevices[d], kInputs[i], x, kKinds[b.kind], b.code);
        } else {
          snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevices[d], kInputs[i], x);
        }
        out += line;
      }
  platform_write_file_atomic(path, out.data(), out.size());
}

void zivo_n64_binding_label(int kind, int code, char* out, size_t capacity) {
  if (!out || !capacity) return;
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",      "L3",
                                           "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  static const char* const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  static const char* const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  switch (kind) {
    case 1: {
      // Scancode 0, an out-of-range code, or a scancode with no name becomes "Key <n>".
      const char* n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : "";
      if (n && *n)
        text_copy(out, capacity, n);
      else
        snprintf(out, capacity, "Key %d", code);
      return;
    }
    // Kinds 2 to 4 use fixed names for known codes and a generic name otherwise; kinds 5 to 7 show
    // the raw number.
    case 2: text_copy(out, capacity, code >= 0 && code < 15 ? kButtons[code] : "Button"); return;
    case 3: text_copy(out, capacity, code >= 0 && code < 6 ? kAxisPlus[code] : "Axis+"); return;
    case 4: text_copy(out, capacity, code >= 0 && code < 6 ? kAxisMinus[code] : "Axis-"); return;
    case 5: snprintf(out, capacity, "Btn %d", code); return;
    case 6: snprintf(out, capacity, "Axis %d+", code); return;
    case 7: snprintf(out, capacity, "Axis %d-", code); return;
    // Kind 0 and unknown kinds get a fixed placeholder.
    default: text_copy(out, capacity, "\xE2\x80\x94"); return;
  }
}

// ---- model operations ----------------------------------------------------------------------

void zivo_binds_n64_set_input(ZivoModel* m, int player, int input, int index, int kind, int code) {
  if (!is_n64(m) || player < 1 || player > 8) return;
  // Keyboard bindings always go to the kb side. Other kinds go to the shared pad side only when
  // the player's input source is 2, and to kb otherwise.
  int device = kind != 1 && m->settings.input_source[player - 1] == 2 ? 1 : 0;
  zivo_n64_cfg_set(cfg_path(), device, input, index, kind, code);
  refresh_all(m);
}

void zivo_binds_n64_pad_forget(ZivoModel* m, int player) {
  if (!is_n64(m) || player < 1 || player > 8 || !device_of(m, player)[0]) return;
  char id[40];
  // The id is copied before the store and the players' settings change, so every comparison below
  // uses the same value.
  text_copy(id, sizeof id, device_of(m, player));
  pad_binds_forget(spec(), store_path(), id);
  // Every player on the forgotten device, not only this one, is moved to input source 1.
  for (int i = 0; i < 8; ++i)
    if (m->settings.input_source[i] == 2 && strcmp(m->settings.device_id[i], id) == 0)
      zivo_set_player_input_source(m, i, 1, 0, nullptr, nullptr);
  refresh_all(m);
}

void zivo_binds_n64_pad_rename(ZivoModel* m, int player, const char* name) {
  if (!is_n64(m) || player < 1 || player > 8 || !name || !*name || !device_of(m, player)[0]) return;
  pad_binds_rename(spec(), store_path(), device_of(m, player), name);
  PlayerInput& in = m->players[player - 1];
  text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
}

void zivo_binds_n64_profile_save(ZivoModel* m, int player) {
  if (!is_n64(m) || player < 1 || player > 8) return;
  const char* id = device_of(m, player);
  if (m->settings.input_source[player - 1] != 2 || !id[0]) return;
  PlayerInput& in = m->players[player - 1];
  char name[64];
  // A custom display name is kept; an empty name or "Gamepad" is replaced by the store's fallback
  // name for the id.
  if (in.pad_display_name[0] && strcmp(in.pad_display_name, "Gamepad") != 0)
    text_copy(name, sizeof name, in.pad_display_name);
  else
    pad_binds_fallback_name(id, name, sizeof name);
  bool flag = pad_binds_has_profile(spec(), store_path(), id);
  // Passes whether a profile already existed, with the player's deadzone clamped to 0..100.
  pad_binds_save_profile(spec(), store_path(), id, name, flag, clampi(m->settings.deadzone_percent[player - 1], 0, 100));
  text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
  refresh_all(m);
}

// ---- dispatch helpers ----------------------------------------------------------------------

void zivo_binds_n64_load(ZivoModel* m) {
  if (!is_n64(m)) return;
  zivo_n64_cfg_load(cfg_path());
  pad_binds_reload(spec(), store_path());
}

// Key labels come from index 0 of the shared keyboard side, so every player shows the same keys.
// Pad labels come from the store for this player's device.
void zivo_binds_n64_labels(ZivoModel* m, int player) {
  if (!is_n64(m) || player < 1) return;
  if (player > 8) return;
  PlayerInput& in = m->players[player - 1];
  for (int r = 0; r < 18; ++r) {
    int kind, code;
    zivo_n64_cfg_get(cfg_path(), 0, r, 0, &kind, &code);
    zivo_n64_binding_label(kind, code, in.key_labels[r], sizeof in.key_labels[r]);
    pad_binds_source_label(spec(), store_path(), device_of(m, player), r, in.pad_labels[r], sizeof in.pad_labels[r]);
  }
}

void zivo_binds_n64_reset_player(ZivoModel* m, int player) {
  if (!is_n64(m) || player < 1 || player > 8) return;
  const char* id = device_of(m, player);
  // A player on a named device resets that device's stored mapping and the shared pad side. Any
  // other player resets the shared keyboard side, which affects every player.
  if (m->settings.input_source[player - 1] == 2 && id[0]) {
    pad_binds_reset_device(spec(), store_path(), id);
    zivo_n64_cfg_reset_device(cfg_path(), 1);
  } else {
    zivo_n64_cfg_reset_device(cfg_path(), 0);
  }
  refresh_all(m);
}

void zivo_binds_n64_set_key(ZivoModel* m, int row, int scancode) {
  if (!is_n64(m) || row < 0 || row >= 18) return;
  // A scancode of 0 or below unbinds (kind 0, code -1). Only index 0 of the keyboard side is
  // edited.
  zivo_n64_cfg_set(cfg_path(), 0, row, 0, scancode > 0 ? 1 : 0, scancode > 0 ? scancode : -1);
  refresh_all(m);
}

void zivo_binds_n64_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign) {
  if (!is_n64(m) || player < 1 || player > 8 || row < 0 || row >= 18) return;
  const char* id = device_of(m, player);
  if (!id[0]) return;
  PlayerInput& in = m->players[player - 1];
  pad_binds_set_source(spec(), store_path(), id, row, kind, code, sign);
  pad_binds_note_device(spec(), store_path(), id, in.pad_display_name, -1);
  // Maps capture kinds to cfg kinds: button (1) becomes 2, and axis (2) becomes 3 or 4 by sign,
  // with sign 0 counting as +. For example, kind 2, code 1, sign -1 becomes axis-:1; any other
  // kind becomes none.
  int cfg_kind = kind == 1 ? 2 : kind == 2 ? (sign >= 0 ? 3 : 4) : 0;
  zivo_n64_cfg_set(cfg_path(), 1, row, 0, cfg_kind, cfg_kind ? code : -1);
  // Only this row's pad label is refreshed, rather than all labels.
  pad_binds_source_label(spec(), store_path(), id, row, in.pad_labels[row], sizeof in.pad_labels[row]);
}
