/*
 * Keeps the psx keyboard table (a primary and a secondary scancode for each of 24 inputs and five
 * players) in a file-scope array loaded lazily from keybinds.ini. It also ties the model's gamepad
 * players to the pad-binding store, reached through the pad_binds calls with kPsxPadSpec. Each
 * keyboard change regenerates the whole file from memory, and a file naming none of the psx-only
 * inputs is replaced by defaults. The model operations translate player numbers 1..8 to indexes,
 * pick and remember devices by GUID text, and keep display names and deadzones in step with the
 * store. They then refresh the labels.
 */
#include "launcher/services/binds_psx.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/pad_binds.h"
#include "launcher/services/pad_slots.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Input names in file order; the index is the input index of g_keys and of the model's label
// arrays.
const char* const kInputs[24] = {"up",    "down",    "left",    "right",    "triangle", "circle",  "cross",   "square",
                                 "l1",    "l2",      "r1",      "r2",       "l3",       "r3",      "start",   "select",
                                 "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right"};
// Default primary codes indexed like kInputs: ls_up..ls_right reuse the codes of up..right, and
// the four rs_ inputs start unbound.
const int kPrimary[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};

// Indexed [player 0..4][input 0..23][slot], slot 0 primary and 1 secondary; 0 means unbound.
int g_keys[5][24][2];
bool g_loaded;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Null-safe through model, profile and id, so a model without a profile counts as not psx.
bool is_psx(const ZivoModel* m) { return m && m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }
// Null, empty and the generic "Gamepad" all count as no real name, which lets a stored or fallback
// name replace it.
bool is_placeholder(const char* name) { return !name || !*name || strcmp(name, "Gamepad") == 0; }
const char* keys_path() { return zivo_binds_file_path("keybinds.ini"); }
const char* store_path() { return zivo_psx_pad_store_path(); }
const PadBindsSpec* spec() { return &kPsxPadSpec; }
// Inputs counted by parse to tell a psx file from another layout; shared names such as up, start
// or l2 do not count.
bool psx_only(const char* input) {
  static const char* const kOnly[] = {"triangle", "circle",  "cross",   "square",   "l1",      "r1",      "ls_up",
                                      "ls_down",  "ls_left", "ls_right", "rs_up",   "rs_down", "rs_left", "rs_right"};
  for (const char* o : kOnly)
    if (strcmp(input, o) == 0) return true;
  return false;
}

void defaults_for(int p) {
  for (int i = 0; i < 24; ++i) {
    g_keys[p][i][0] = kPrimary[i];
    g_keys[p][i][1] = 0;
  }
}

void ensure(const char* path) {
  if (!g_loaded) zivo_psx_keys_load(path);
}

const char* key_name(int sc, char* buf, size_t capacity) {
  if (sc >= 513 && sc <= 517) {
    snprintf(buf, capacity, "Mouse%d", sc - 512);
    return buf;
  }
  const char* n = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
  text_copy(buf, capacity, n && *n ? n : "None");
  return buf;
}

// Parses the keyboard file; the number of lines naming a psx-only input.
int parse(FILE* f) {
  int player = -1, psx_lines = 0;
  zivo_read_lines(f, 258, ZivoLongLine::kFirstPieceOnly, [&](char* buf) {
    char* line = trim_in_place(buf);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
      player = -1;
      // Reads the number after "[player" with atoi, e.g. "[player3]" gives row 2, while
      // "[player7]" or any other header leaves player at -1, so the lines under it are skipped.
      if (strncmp(line + 1, "player", 6) == 0 && isdigit((unsigned char)line[7])) {
        int n = atoi(line + 7);
        if (n >= 1 && n <= 5) player = n - 1;
      }
      return;
    }
    char* eq = strchr(line, '=');
    if (!eq || player < 0) return;
    *eq = 0;
    char* key = trim_in_place(line);
    for (char* p = key; *p; ++p) *p = (char)tolower((unsigned char)*p);
    char* value = trim_in_place(eq + 1);
    for (int i = 0; i < 24; ++i) {
      if (strcmp(key, kInputs[i]) != 0) continue;
      // Counted per matching line, so repeated lines count again; the load only checks whether the
      // total is zero.
      if (psx_only(key)) ++psx_lines;
      // Only the first comma splits, e.g. "Z, X" gives a primary and a secondary; without a comma
      // the secondary becomes 0.
      char* comma = strchr(value, ',');
      if (comma) *comma = 0;
      g_keys[player][i][0] = zivo_psx_key_name_to_scancode(trim_in_place(value));
      g_keys[player][i][1] = comma ? zivo_psx_key_name_to_scancode(trim_in_place(comma + 1)) : 0;
      break;
    }
  });
  return psx_lines;
}

PlayerInput* player_of(ZivoModel* m, int player) { return &m->players[player - 1]; }
char* device_of(ZivoModel* m, int index) { return m->settings.device_id[index]; }

void refresh(ZivoModel* m, int player) { zivo_binds_refresh_labels(m, player); }

}  // namespace

// ---- keybinds.ini --------------------------------------------------------------------------

int zivo_psx_key_name_to_scancode(const char* name) {
  // SDL's name lookup comes first; only names it does not know are lowercased into a 32-byte copy
  // and tried against the aliases, then against mouse1..mouse5, which map to 513..517, e.g.
  // "Mouse2" becomes "mouse2" and 514. Anything else is 0, so an unknown name unbinds the input.
  if (!name || !*name) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name);
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  char low[32];
  text_copy(low, sizeof low, name);
  for (char* p = low; *p; ++p) *p = (char)tolower((unsigned char)*p);
  static const struct {
    const char* name;
    int code;
  } kAliases[] = {{"enter", 40},  {"return", 40},  {"tab", 43},   {"space", 44},  {"lshift", 225}, {"rshift", 229},
                  {"lctrl", 224}, {"rctrl", 228},  {"lalt", 226}, {"ralt", 230},  {"backslash", 49}, {"escape", 41},
                  {"esc", 41},    {"backspace", 42}, {"none", 0}, {"lmb", 513},   {"mmb", 514},    {"rmb", 515}};
  for (const auto& a : kAliases)
    if (strcmp(low, a.name) == 0) return a.code;
  if (strncmp(low, "mouse", 5) == 0 && low[5] >= '1' && low[5] <= '5' && !low[6]) return 512 + (low[5] - '0');
  return 0;
}

void zivo_psx_keys_load(const char* path) {
  // Every player starts at defaults, so inputs missing from the file keep them. A missing file is
  // written from defaults; a file that exists but cannot be opened is left alone and the defaults
  // are used.
  for (int p = 0; p < 5; ++p) defaults_for(p);
  // Set even when the read fails, so ensure does not retry until zivo_psx_keys_unload.
  g_loaded = true;
  CappedRead status = CappedRead::kMissing;
  FILE* f = path ? fopen_capped(path, kCapTextFile, nullptr, &status) : nullptr;
  if (!f) {
    if (status == CappedRead::kMissing) zivo_psx_keys_write(path);
    return;
  }
  int psx_lines = parse(f);
  fclose(f);
  if (psx_lines == 0) {
    // Another launcher's file (no DualShock input named in it): the psx defaults replace it.
    for (int p = 0; p < 5; ++p) defaults_for(p);
    zivo_psx_keys_write(path);
    return;
  }
  // A player whose primaries are all 0 gets the defaults back, e.g. a [player5] section with every
  // input "None"; the file keeps those lines until the next write.
  for (int p = 0; p < 5; ++p) {
    bool any = false;
    for (int i = 0; i < 24; ++i) any |= g_keys[p][i][0] != 0;
    if (!any) defaults_for(p);  // in memory only
  }
}

void zivo_psx_keys_unload() { g_loaded = false; }

int zivo_psx_keys_get(const char* path, int player, int input, int slot) {
  ensure(path);
  // An out-of-range player, input or slot reads 0.
  if (player < 0 || player > 4 || input < 0 || input > 23 || slot < 0 || slot > 1) return 0;
  return g_keys[player][input][slot];
}

void zivo_psx_keys_set(const char* path, int player, int input, int slot, int scancode) {
  ensure(path);
  if (player < 0 || player > 4 || input < 0 || input > 23 || slot < 0 || slot > 1) return;
  int* k = g_keys[player][input];
  int other = slot ^ 1;
  // A key is never bound to both slots of one input: with primary 4 and secondary 22, setting the
  // primary to 22 leaves {22, 0}. Binding 0 never clears the other slot.
  if (scancode != 0 && k[other] == scancode) k[other] = 0;
  k[slot] = scancode;
  zivo_psx_keys_write(path);
}

void zivo_psx_keys_reset_player(const char* path, int player) {
  ensure(path);
  if (player < 0 || player > 4) return;
  defaults_for(player);
  zivo_psx_keys_write(path);
}

void zivo_psx_keys_write(const char* path) {
  // Generates the full file from memory, all five players with 24 inputs each, so comments and
  // lines the launcher did not produce are not kept; a null or empty path writes nothing.
  if (!path || !*path) return;
  std::string out =
      "# AmberTide Keyboard Keybinds (keyboard -> DualShock).\n"
      "# Written by zivokit's launcher (psx_keybinds-compatible format);\n"
      "# also read/regenerated by the game's own runtime. Edit values and\n"
      "# restart, or rebind live in the launcher's Controls page.\n"
      "# Use SDL key names, or \"None\" to leave an input unbound.\n"
      "\n";
  char line[160], a[48], b[48];
  for (int p = 0; p < 5; ++p) {
    snprintf(line, sizeof line, "[player%d]\n", p + 1);
    out += line;
    for (int i = 0; i < 24; ++i) {
      // The secondary follows a comma only when it is bound, which parse reads back as the same
      // pair; %-9s pads names to nine characters so the equals signs line up.
      if (g_keys[p][i][1])
        snprintf(line, sizeof line, "%-9s = %s, %s\n", kInputs[i], key_name(g_keys[p][i][0], a, sizeof a),
                 key_name(g_keys[p][i][1], b, sizeof b));
      else
        snprintf(line, sizeof line, "%-9s = %s\n", kInputs[i], key_name(g_keys[p][i][0], a, sizeof a));
      out += line;
    }
    out += "\n";
  }
  platform_write_file_atomic(path, out.data(), out.size());
}

void zivo_psx_keys_save(const char* path) {
  // ensure may itself write the file when it was missing; it is then written again from the same
  // table.
  ensure(path);
  zivo_psx_keys_write(path);
}

// ---- model operations ----------------------------------------------------------------------

void zivo_binds_psx_pad_chosen(ZivoModel* m, int index) {
  if (!is_psx(m)) return;
  // Takes a 0-based index clamped to 0..7, e.g. 9 acts on the eighth player; only a player with
  // input source 2 and a device id takes the store's name and deadzone.
  int i = clampi(index, 0, 7);
  if (m->settings.input_source[i] != 2 || !device_of(m, i)[0]) return;
  char name[64];
  pad_binds_device_name(spec(), store_path(), device_of(m, i), name, sizeof name);
  PlayerInput& in = m->players[i];
  // A placeholder stored name keeps the display name already shown.
  if (!is_placeholder(name)) text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
  m->settings.deadzone_percent[i] = pad_binds_deadzone(spec(), store_path(), device_of(m, i));
  refresh(m, i + 1);
}

void zivo_binds_psx_pad_forget(ZivoModel* m, int player) {
  if (!is_psx(m) || player < 1 || player > 8 || !device_of(m, player - 1)[0]) return;
  char id[40];
  // Copied so each player is compared with the same id while the loop moves matching players to
  // source 1.
  text_copy(id, sizeof id, device_of(m, player - 1));
  pad_binds_forget(spec(), store_path(), id);
  // Every player holding that device, not only the given one, drops to source 1; then all players'
  // labels are redone.
  for (int i = 0; i < 8; ++i)
    if (m->settings.input_source[i] == 2 && strcmp(device_of(m, i), id) == 0)
      zivo_set_player_input_source(m, i, 1, 0, nullptr, nullptr);
  zivo_binds_refresh_all_labels(m);
}

void zivo_binds_psx_pad_names_refresh(ZivoModel* m) {
  if (!is_psx(m)) return;
  for (int i = 0; i < 8; ++i) {
    PlayerInput& in = m->players[i];
    // Only gamepad players whose display name is still a placeholder are filled, first from the
    // store, then from pad_binds_fallback_name.
    if (m->settings.input_source[i] != 2 || !device_of(m, i)[0] || !is_placeholder(in.pad_display_name)) continue;
    char name[64];
    pad_binds_device_name(spec(), store_path(), device_of(m, i), name, sizeof name);
    if (is_placeholder(name)) pad_binds_fallback_name(device_of(m, i), name, sizeof name);
    text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
  }
}

void zivo_binds_psx_pad_rename(ZivoModel* m, int player, const char* name) {
  if (!is_psx(m) || player < 1 || player > 8 || !name || !*name || !device_of(m, player - 1)[0]) return;
  pad_binds_rename(spec(), store_path(), device_of(m, player - 1), name);
  text_copy(player_of(m, player)->pad_display_name, sizeof player_of(m, player)->pad_display_name, name);
}

void zivo_binds_psx_profile_save(ZivoModel* m, int player) {
  if (!is_psx(m) || player < 1 || player > 8) return;
  int i = player - 1;
  if (m->settings.input_source[i] != 2 || !device_of(m, i)[0]) return;
  PlayerInput& in = m->players[i];
  char name[64];
  // A real display name is saved as is; a placeholder is replaced by the fallback name built from
  // the device id.
  if (!is_placeholder(in.pad_display_name))
    text_copy(name, sizeof name, in.pad_display_name);
  else
    pad_binds_fallback_name(device_of(m, i), name, sizeof name);
  // Whether the store already has a profile for the device is read and passed through to the save.
  bool flag = pad_binds_has_profile(spec(), store_path(), device_of(m, i));
  pad_binds_save_profile(spec(), store_path(), device_of(m, i), name, flag,
                         clampi(m->settings.deadzone_percent[i], 0, 100));
  text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
  refresh(m, player);
}

void zivo_binds_psx_keys_save(ZivoModel* m, int player) {
  if (!is_psx(m) || player < 1 || player > 8) return;
  // The keyboard file holds all players, so the whole file is written; only the given player's
  // labels are redone.
  zivo_psx_keys_save(keys_path());
  refresh(m, player);
}

int zivo_binds_psx_store_device_count() { return pad_binds_device_count(spec(), store_path()); }

bool zivo_binds_psx_store_device_get(int n, char* id, size_t id_capacity, char* name, size_t name_capacity) {
  // Returns false once N passes the last stored device, which ends the loop in pads_sync.
  return pad_binds_device_at(spec(), store_path(), n, id, id_capacity, name, name_capacity);
}

bool zivo_binds_psx_store_has_profile(const char* id) {
  return id && *id && pad_binds_has_profile(spec(), store_path(), id);
}

bool zivo_binds_psx_device_used_elsewhere(const ZivoModel* m, int index, const char* id) {
  if (!m || !id || !*id) return false;
  // The player at INDEX is skipped so a device does not count as used by its own slot.
  for (int j = 0; j < 8; ++j)
    if (j != index && m->settings.input_source[j] == 2 && strcmp(m->settings.device_id[j], id) == 0) return true;
  return false;
}

void zivo_binds_psx_pads_sync(ZivoModel* m, const ZivoPadInfo* pads, int count) {
  if (!is_psx(m)) return;
  if (!pads) count = 0;
  // The player tabs shown: two without the multitap.
  int visible = clampi(m->player_count, 1, 8);
  if (visible >= 3 && !m->settings.multitap) visible = 2;
  for (int i = 0; i < visible; ++i) {
    if (m->settings.input_source[i] != 2) continue;
    PlayerInput& in = m->players[i];
    // A gamepad player without a device takes the first connected pad with a GUID that no other
    // gamepad player holds, falling back to the first pad even if it is held.
    if (!device_of(m, i)[0] && count > 0) {
      const ZivoPadInfo* pick = nullptr;
      for (int k = 0; k < count && !pick; ++k)
        if (pads[k].guid[0] && !zivo_binds_psx_device_used_elsewhere(m, i, pads[k].guid)) pick = &pads[k];
      if (!pick) pick = &pads[0];
      zivo_set_player_input_source(m, i, 2, (int32_t)pick->instance_id, pick->name, pick->guid);
    } else if (!device_of(m, i)[0]) {
      char id[40], name[64];
      for (int n = 0; zivo_binds_psx_store_device_get(n, id, sizeof id, name, sizeof name); ++n) {
        if (zivo_binds_psx_device_used_elsewhere(m, i, id)) continue;
        if (is_placeholder(name)) pad_binds_fallback_name(id, name, sizeof name);
        zivo_set_player_input_source(m, i, 2, 0, name, id);
        break;
      }
    }
    const char* id = device_of(m, i);
    if (!id[0]) continue;
    const ZivoPadInfo* pad = nullptr;
    for (int k = 0; k < count && !pad; ++k)
      if (strcmp(pads[k].guid, id) == 0) pad = &pads[k];
    char stored[64];
    pad_binds_device_name(spec(), store_path(), id, stored, sizeof stored);
    if (pad) {
      in.pad_instance = (int32_t)pad->instance_id;
      // The pad number is the instance id plus one, e.g. instance 0 gives 1.
      m->settings.pad_number[i] = (int32_t)pad->instance_id + 1;
      // With a stored profile the stored name wins. Otherwise the pad's own name is adopted and
      // noted in the store only when it differs from the shown name, so repeated calls stop
      // touching the store once they match.
      if (pad_binds_has_profile(spec(), store_path(), id)) {
        if (stored[0]) text_copy(in.pad_display_name, sizeof in.pad_display_name, stored);
      } else if (!is_placeholder(pad->name) && strcmp(in.pad_display_name, pad->name) != 0) {
        text_copy(in.pad_display_name, sizeof in.pad_display_name, pad->name);
        pad_binds_note_device(spec(), store_path(), id, pad->name, -1);
      }
    } else {
      // A device that is not connected keeps its assignment with instance 0 and shows the stored
      // name, or the fallback when nothing better is shown.
      in.pad_instance = 0;
      if (!is_placeholder(stored))
        text_copy(in.pad_display_name, sizeof in.pad_display_name, stored);
      else if (is_placeholder(in.pad_display_name))
        pad_binds_fallback_name(id, in.pad_display_name, sizeof in.pad_display_name);
    }
  }
}

void zivo_binds_psx_pads_save(ZivoModel* m, const ZivoPadInfo* pads, int count) {
  if (!is_psx(m)) return;
  if (!pads) count = 0;
  // Walks all eight players, not just the visible tabs, and saves a profile for each gamepad
  // player that has a device.
  for (int i = 0; i < 8; ++i) {
    if (m->settings.input_source[i] != 2) continue;
    PlayerInput& in = m->players[i];
    if (!device_of(m, i)[0] && count > 0) {
      // The first player takes the first pad; later players take the first pad no earlier player
      // holds, else the first pad. Only lower-numbered players are checked here.
      const ZivoPadInfo* pick = &pads[0];
      if (i > 0) {
        const ZivoPadInfo* free_pad = nullptr;
        for (int k = 0; k < count && !free_pad; ++k) {
          bool held = false;
          for (int j = 0; j < i; ++j)
            held |= m->settings.input_source[j] == 2 && strcmp(device_of(m, j), pads[k].guid) == 0;
          if (!held) free_pad = &pads[k];
        }
        if (free_pad) pick = free_pad;
      }
      zivo_set_player_input_source(m, i, 2, (int32_t)pick->instance_id, pick->name, pick->guid);
    }
    const char* id = device_of(m, i);
    if (!id[0]) continue;
    char name[64];
    bool flag = pad_binds_has_profile(spec(), store_path(), id);
    // With an existing profile the stored name is kept, or the fallback name if the stored one is
    // empty.
    if (flag) {
      pad_binds_device_name(spec(), store_path(), id, name, sizeof name);
      if (!name[0]) pad_binds_fallback_name(id, name, sizeof name);
    } else {
      if (!is_placeholder(in.pad_display_name))
        text_copy(name, sizeof name, in.pad_display_name);
      else
        pad_binds_fallback_name(id, name, sizeof name);
      // Without a profile, a connected pad matching the id supplies the name, and its instance and
      // pad number are refreshed too.
      for (int k = 0; k < count; ++k) {
        if (strcmp(pads[k].guid, id) != 0 || !pads[k].name[0]) continue;
        text_copy(name, sizeof name, pads[k].name);
        text_copy(in.pad_display_name, sizeof in.pad_display_name, pads[k].name);
        in.pad_instance = (int32_t)pads[k].instance_id;
        m->settings.pad_number[i] = (int32_t)pads[k].instance_id + 1;
        break;
      }
    }
    pad_binds_save_profile(spec(), store_path(), id, name, flag, clampi(m->settings.deadzone_percent[i], 0, 100));
  }
}

// ---- dispatch helpers ----------------------------------------------------------------------

void zivo_binds_psx_labels(ZivoModel* m, int player) {
  if (!is_psx(m) || player < 1 || player > 8) return;
  PlayerInput* in = player_of(m, player);
  const char* path = keys_path();
  // For each row: the primary and secondary key labels from the keyboard table, and the pad label
  // for the player's device from the store.
  for (int r = 0; r < 24; ++r) {
    zivo_binds_key_label(zivo_psx_keys_get(path, player - 1, r, 0), in->key_labels[r], sizeof in->key_labels[r]);
    zivo_binds_key_label(zivo_psx_keys_get(path, player - 1, r, 1), in->key_labels_alt[r], sizeof in->key_labels_alt[r]);
    pad_binds_source_label(spec(), store_path(), device_of(m, player - 1), r, in->pad_labels[r], sizeof in->pad_labels[r]);
  }
}

void zivo_binds_psx_load(ZivoModel* m) {
  if (!is_psx(m)) return;
  zivo_psx_keys_load(keys_path());
  // The store is reloaded before the names are refreshed, because the refresh reads names from it.
  pad_binds_reload(spec(), store_path());
  zivo_binds_psx_pad_names_refresh(m);
}

void zivo_binds_psx_reset_player(ZivoModel* m, int player) {
  if (!is_psx(m) || player < 1 || player > 8) return;
  // A player with a device resets only that device's pad bindings in the store, and the keyboard
  // keys stay; without a device, the player's keyboard row is reset.
  if (device_of(m, player - 1)[0])
    pad_binds_reset_device(spec(), store_path(), device_of(m, player - 1));
  else
    zivo_psx_keys_reset_player(keys_path(), player - 1);
  refresh(m, player);
}

void zivo_binds_psx_set_key_slot(ZivoModel* m, int player, int input, int slot, int scancode) {
  if (!is_psx(m) || player < 1 || player > 8 || input < 0 || input > 23) return;
  // The slot is checked inside zivo_psx_keys_set, which ignores anything but 0 or 1; only key
  // labels are rebuilt here, never pad labels.
  zivo_psx_keys_set(keys_path(), player - 1, input, slot, scancode);
  PlayerInput* in = player_of(m, player);
  const char* path = keys_path();
  for (int r = 0; r < 24; ++r) {
    zivo_binds_key_label(zivo_psx_keys_get(path, player - 1, r, 0), in->key_labels[r], sizeof in->key_labels[r]);
    zivo_binds_key_label(zivo_psx_keys_get(path, player - 1, r, 1), in->key_labels_alt[r], sizeof in->key_labels_alt[r]);
  }
}

void zivo_binds_psx_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign) {
  if (!is_psx(m) || player < 1 || player > 8 || row < 0 || row > 23) return;
  const char* id = device_of(m, player - 1);
  // Without a device there is nothing in the store to bind, so the call does nothing.
  if (!id[0]) return;
  pad_binds_set_source(spec(), store_path(), id, row, kind, code, sign);
  // The device is noted with the current display name after each change; only the changed row's
  // label is rebuilt.
  pad_binds_note_device(spec(), store_path(), id, player_of(m, player)->pad_display_name, -1);
  PlayerInput* in = player_of(m, player);
  pad_binds_source_label(spec(), store_path(), id, row, in->pad_labels[row], sizeof in->pad_labels[row]);
}
