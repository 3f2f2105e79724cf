/*
 * Routes binding loads, label refreshes, resets and edits to a per-console handler, picked from
 * the loaded profile's id, and handles the SNES and keys-only cases itself. For SNES, each
 * player's twelve-slot gamepad mapping is one comma-separated value under the GamepadMap section
 * of the config file, keyed Controls for player 1 and ControlsP2 to ControlsP8 for the others.
 * Per-device profiles live in Controller.<device id> sections holding Controls, Deadzone and Name;
 * choosing a device copies its profile into the player's GamepadMap line. Keyboard rows go through
 * the keybinds store using the row tables below. Every change rewrites the label text kept in the
 * player's PlayerInput.
 */
#include "launcher/services/binds.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds_gb.h"
#include "launcher/services/binds_genesis.h"
#include "launcher/services/binds_n64.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/binds_psx.h"
#include "launcher/services/ini_writer.h"
#include "launcher/services/keybinds_file.h"
#include "launcher/services/pad_slots.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Default pad input for each Controls slot, in slot order. Reading copies these in first, so any
// slot missing from a short stored line keeps its default.
const char* const kDefaultMapping[kSnesMappingSlots] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight",
                                                        "Back",   "Start",    "B",        "A",
                                                        "Y",      "X",        "Lb",       "Rb"};
// Row (Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select) to its Controls slot and keybinds button.
const int kRowSlot[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Both tables are indexed by row in the order above. For example, row 4 (A) reads Controls slot 6,
// whose default is "B", and keybinds button 0.
const int kRowButton[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The "gba" family: Up, Down, Left, Right, A, B, L, R, Start, Select.
const int kGbaRowButton[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// kFamilyNone comes only from a null model. kFamilyKeysOnly covers every other profile, including
// gba and a missing profile.
enum Family { kFamilyNone, kFamilySnes, kFamilyKeysOnly, kFamilyNes, kFamilyGb, kFamilyPsx, kFamilyN64, kFamilyGenesis };

// A null profile or id compares as empty text, so it reaches the final return. "gb" and "gbc"
// share one family.
Family family_of(const ZivoModel* m) {
  const char* id = m && m->profile && m->profile->id ? m->profile->id : "";
  if (strcmp(id, "snes") == 0) return kFamilySnes;
  if (strcmp(id, "nes") == 0) return kFamilyNes;
  if (strcmp(id, "gb") == 0 || strcmp(id, "gbc") == 0) return kFamilyGb;
  if (strcmp(id, "psx") == 0) return kFamilyPsx;
  if (strcmp(id, "n64") == 0) return kFamilyN64;
  if (strcmp(id, "genesis") == 0) return kFamilyGenesis;
  return m ? kFamilyKeysOnly : kFamilyNone;
}
// The model must not be null here. gba stays in the keys-only family but uses ten keyboard rows
// instead of twelve.
bool is_gba(const ZivoModel* m) { return m->profile && m->profile->id && strcmp(m->profile->id, "gba") == 0; }
int keys_rows(const ZivoModel* m) { return is_gba(m) ? 10 : 12; }
// The row must be below keys_rows(m). For gba, row 6 (L) maps to keybinds button 4.
int row_button(const ZivoModel* m, int row) { return is_gba(m) ? kGbaRowButton[row] : kRowButton[row]; }

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Compares the n characters at a with b, the way the INI reader compares names. The text at a need
// not be terminated after n.
bool eq_nocase(const char* a, size_t n, const char* b) { return zivo_ini_name_equals(a, n, b); }

// Calls LINE for each line of the file (split at LF, empty lines dropped, leading blanks and
// trailing blanks and CRs cut); stops when it returns false.
template <class F>
void each_line(const char* path, F line) {
  // Before the callback sees a line, the buffer is edited in place: each LF becomes a terminator,
  // and the callback gets a trimmed pointer into the text.
  size_t len = 0;
  char* text = zivo_binds_read_file(path, &len);
  // If the file is missing or cannot be read, the callback never runs.
  if (!text) return;
  char* s = text;
  char* end = text + len;
  while (s < end) {
    char* nl = static_cast<char*>(memchr(s, '\n', (size_t)(end - s)));
    // A last line with no LF runs to the end of the text.
    char* stop = nl ? nl : end;
    *stop = 0;
    char* t = zivo_ini_trim(s);
    // s moves past the terminator before the empty check, so blank lines do not stop the loop.
    s = stop + 1;
    if (!*t) continue;
    if (!line(t)) break;
  }
  // The text is freed after the loop, so pointers handed to the callback are valid only during
  // that call.
  free(text);
}

// The header name of a line starting with '[' (up to ']' or the end), its length in *N.
const char* header_name(const char* line, size_t* n) {
  // Without a ']' the whole rest of the line is the name; "[]" gives length 0.
  const char* close = strchr(line + 1, ']');
  *n = close ? (size_t)(close - line - 1) : strlen(line + 1);
  return line + 1;
}

// Key (trailing blanks cut) and value (leading blanks skipped) of a line holding '='.
bool split_pair(char* line, char** key, size_t* key_len, char** value) {
  // Only the first '=' splits the line, so a value may contain '='. For example, "Controls = A, B"
  // gives key "Controls" with length 8 (not terminated) and value "A, B".
  char* eq = strchr(line, '=');
  if (!eq) return false;
  size_t n = (size_t)(eq - line);
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  *key = line;
  *key_len = n;
  char* v = eq + 1;
  while (*v == ' ' || *v == '\t') ++v;
  *value = v;
  return true;
}

// player is 1-based, so callers check it with player_ok first.
PlayerInput* player_of(ZivoModel* m, int player) { return &m->players[player - 1]; }
const char* nes_path() { return zivo_binds_file_path("keybinds.ini"); }
const char* gb_path() { return zivo_binds_file_path("runtime_prefs.ini"); }
// Valid players are 1 to 8, matching the 0..7 index range that zivo_set_player_input_source clamps
// to.
bool player_ok(int player) { return player >= 1 && player <= 8; }
const char* device_of(const ZivoModel* m, int player) { return m->settings.device_id[player - 1]; }
// For example, device id "abc" gives "Controller.abc". snprintf cuts longer text at capacity.
void controller_section(const char* device_id, char* out, size_t capacity) {
  snprintf(out, capacity, "Controller.%s", device_id);
}

}  // namespace

// ---- model operations ----------------------------------------------------------------------

void zivo_set_player_input_source(ZivoModel* m, int index, int source, int32_t instance, const char* name,
                                  const char* id) {
  // index is clamped, so an out-of-range index changes player 0 or 7.
  int i = clampi(index, 0, 7);
  source = clampi(source, 0, 2);
  ZivoHostSettings& s = m->settings;
  PlayerInput& in = m->players[i];
  s.input_source[i] = source;
  // Source 2 attaches a pad. pad_number stores instance + 1, so 0 can mean no pad. Every other
  // source clears all pad fields.
  if (source == 2) {
    s.pad_number[i] = instance + 1;
    in.pad_instance = instance;
    text_copy(in.pad_display_name, sizeof in.pad_display_name, name ? name : "Gamepad");
    text_copy(s.device_id[i], sizeof s.device_id[i], id ? id : "");
  } else {
    s.pad_number[i] = 0;
    in.pad_instance = 0;
    in.pad_display_name[0] = 0;
    s.device_id[i][0] = 0;
  }
  // Applies only when gating is on, kinds come from the profile, and the profile lists no
  // controller kinds. Source 1 forces kind 2, source 2 forces kind 1, and source 0 leaves the kind
  // unchanged.
  if (m->gate_controller_kinds && m->controller_kinds_from_profile &&
      !(m->profile && m->profile->controller_kind_count > 0)) {
    if (source == 1) s.controller_kind[i] = 2;
    if (source == 2) s.controller_kind[i] = 1;
  }
}

// ---- labels --------------------------------------------------------------------------------

void zivo_binds_pad_input_label(const char* name, char* out, size_t capacity) {
  // Both Lb and L1 show as "L1", and both Rb and R1 show as "R1".
  static const struct {
    const char* name;
    const char* label;
  } kLabels[] = {{"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
                 {"DpadRight", "D-Pad Right"}, {"Back", "Back"}, {"Guide", "Guide"}, {"Start", "Start"},
                 {"L1", "L1"}, {"Lb", "L1"}, {"R1", "R1"}, {"Rb", "R1"}, {"L2", "L2"}, {"R2", "R2"},
                 {"L3", "L3"}, {"R3", "R3"}};
  if (!out || !capacity) return;
  // The output is capped at 32 bytes, terminator included.
  size_t cap = capacity < 32 ? capacity : 32;
  if (!name || !*name) {
    text_copy(out, cap, "(unbound)");
    return;
  }
  // Matching ignores case. Names not in the table, such as "A", are shown as they are.
  for (const auto& l : kLabels)
    if (eq_nocase(name, strlen(name), l.name)) {
      text_copy(out, cap, l.label);
      return;
    }
  text_copy(out, cap, name);
}

void zivo_binds_key_label(int scancode, char* out, size_t capacity) {
  if (!out || !capacity) return;
  // Codes 513 to 517 lie above the scancode range and name mouse buttons; 513 gives "Mouse1".
  if (scancode >= 513 && scancode <= 517) {
    snprintf(out, capacity, "Mouse%d", scancode - 512);
    return;
  }
  // Zero, negative or out-of-range codes, and scancodes with no name, show "(unbound)".
  const char* name = scancode > 0 && scancode < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)scancode) : "";
  text_copy(out, capacity, name && *name ? name : "(unbound)");
}

// ---- SNES gamepad mapping ------------------------------------------------------------------

void zivo_binds_controls_key(int index, char* out, size_t capacity) {
  // Index 0, and anything outside 1..7, uses "Controls". Index 1 gives "ControlsP2", so the suffix
  // is the 1-based player number.
  if (index >= 1 && index <= 7)
    snprintf(out, capacity, "ControlsP%d", index + 1);
  else
    snprintf(out, capacity, "Controls");
}

// Defaults are copied first, so a missing file, section or key, or a line with fewer than twelve
// fields, leaves defaults in the remaining slots.
void zivo_binds_snes_read_mapping(int index, char names[kSnesMappingSlots][kSnesMappingName]) {
  for (int i = 0; i < kSnesMappingSlots; ++i) text_copy(names[i], kSnesMappingName, kDefaultMapping[i]);
  char want[16];
  zivo_binds_controls_key(index, want, sizeof want);
  bool in_section = false;
  each_line(zivo_binds_config_path(), [&](char* line) {
    // Only '#' starts a comment line here; zivo_binds_controller_read also skips ';'.
    if (line[0] == '#') return true;
    if (line[0] == '[') {
      size_t n;
      const char* name = header_name(line, &n);
      // Every header resets in_section, so only keys under GamepadMap (any case) count, even when
      // that section appears more than once.
      in_section = eq_nocase(name, n, "GamepadMap");
      return true;
    }
    char *key, *value;
    size_t key_len;
    if (!in_section || !split_pair(line, &key, &key_len, &value) || !eq_nocase(key, key_len, want)) return true;
    // An inline '#' ends the value.
    if (char* hash = strchr(value, '#')) *hash = 0;
    char* cursor = value;
    // Fields past the twelfth are ignored. An empty field gives an empty name, which labels as
    // "(unbound)".
    for (int slot = 0; slot < kSnesMappingSlots && cursor; ++slot) {
      char* comma = strchr(cursor, ',');
      if (comma) *comma = 0;
      text_copy(names[slot], kSnesMappingName, zivo_ini_trim(cursor));
      cursor = comma ? comma + 1 : nullptr;
    }
    return false;  // the first such line counts
  });
}

void zivo_binds_snes_write_mapping(int index, const char names[kSnesMappingSlots][kSnesMappingName]) {
  char value[768] = "";
  // Names are joined with ", " so that the comma split and trim in zivo_binds_snes_read_mapping
  // give back the same names.
  for (int i = 0; i < kSnesMappingSlots; ++i) buf_appendf(value, sizeof value, "%s%s", i ? ", " : "", names[i]);
  char key[16];
  zivo_binds_controls_key(index, key, sizeof key);
  zivo_ini_set_value(zivo_binds_config_path(), "GamepadMap", key, value);
}

// Writes the defaults explicitly instead of removing the key.
void zivo_binds_snes_reset_mapping(int index) {
  char names[kSnesMappingSlots][kSnesMappingName];
  for (int i = 0; i < kSnesMappingSlots; ++i) text_copy(names[i], kSnesMappingName, kDefaultMapping[i]);
  zivo_binds_snes_write_mapping(index, names);
}

// out is in row order; for example, out[4] (row A) holds slot 6.
void zivo_binds_snes_mapping_by_row(int index, char out[kSnesMappingSlots][kSnesMappingName]) {
  char names[kSnesMappingSlots][kSnesMappingName];
  zivo_binds_snes_read_mapping(index, names);
  for (int row = 0; row < 12; ++row) memcpy(out[row], names[kRowSlot[row]], kSnesMappingName);
}

bool zivo_binds_controller_read(const char* device_id, const char* key, char* out, size_t capacity) {
  // out is emptied first, so a false return always leaves empty text when out is usable.
  if (out && capacity) out[0] = 0;
  if (!device_id || !*device_id || !key || !*key || !out || !capacity) return false;
  char section[96];
  controller_section(device_id, section, sizeof section);
  bool in_section = false, found = false;
  each_line(zivo_binds_config_path(), [&](char* line) {
    if (line[0] == '#' || line[0] == ';') return true;
    if (line[0] == '[') {
      size_t n;
      const char* name = header_name(line, &n);
      in_section = eq_nocase(name, n, section);
      return true;
    }
    char *k, *value;
    size_t key_len;
    if (!in_section || !split_pair(line, &k, &key_len, &value) || !eq_nocase(k, key_len, key)) return true;
    // The value is trimmed, but unlike the mapping reader, an inline '#' stays part of the value.
    text_copy(out, capacity, zivo_ini_trim(value));
    found = true;
    return false;
  });
  // A key found with an empty value counts as absent. Values blanked by
  // zivo_binds_snes_profile_delete therefore read as missing.
  return found && out[0];
}

// Copies the device's stored Controls line, if any, into the player's GamepadMap key. Loads its
// deadzone, which defaults to 10 when none is stored and is clamped to 0..100 (so "150" becomes
// 100), and its saved name, then relabels. Player 1 writes the "Controls" key, since the key index
// is player - 1.
void zivo_binds_snes_pad_chosen(ZivoModel* m, int player) {
  if (family_of(m) != kFamilySnes || !player_ok(player) || !device_of(m, player)[0]) return;
  const char* id = device_of(m, player);
  char value[768];
  if (zivo_binds_controller_read(id, "Controls", value, sizeof value)) {
    char key[16];
    zivo_binds_controls_key(player - 1, key, sizeof key);
    zivo_ini_set_value(zivo_binds_config_path(), "GamepadMap", key, value);
  }
  int dz = 10;
  if (zivo_binds_controller_read(id, "Deadzone", value, sizeof value)) dz = clampi(atoi(value), 0, 100);
  m->settings.deadzone_percent[player - 1] = dz;
  if (zivo_binds_controller_read(id, "Name", value, sizeof value))
    text_copy(player_of(m, player)->pad_display_name, sizeof player_of(m, player)->pad_display_name, value);
  zivo_binds_refresh_labels(m, player);
}

// Stores the player's current mapping line, the clamped deadzone, and the display name (only if
// non-empty) in the device's section, for zivo_binds_snes_pad_chosen to restore.
void zivo_binds_snes_profile_save(ZivoModel* m, int player) {
  if (family_of(m) != kFamilySnes || !player_ok(player) || !device_of(m, player)[0]) return;
  char section[96];
  controller_section(device_of(m, player), section, sizeof section);
  char names[kSnesMappingSlots][kSnesMappingName];
  zivo_binds_snes_read_mapping(player - 1, names);
  char value[768] = "";
  for (int i = 0; i < kSnesMappingSlots; ++i) buf_appendf(value, sizeof value, "%s%s", i ? ", " : "", names[i]);
  const char* path = zivo_binds_config_path();
  zivo_ini_set_value(path, section, "Controls", value);
  char dz[16];
  snprintf(dz, sizeof dz, "%d", clampi(m->settings.deadzone_percent[player - 1], 0, 100));
  zivo_ini_set_value(path, section, "Deadzone", dz);
  const char* name = player_of(m, player)->pad_display_name;
  if (*name) zivo_ini_set_value(path, section, "Name", name);
}

// Blanks the values instead of removing keys. Because empty values read as absent, the next
// zivo_binds_snes_pad_chosen keeps the mapping and falls back to deadzone 10.
void zivo_binds_snes_profile_delete(ZivoModel* m, int player) {
  if (family_of(m) != kFamilySnes || !player_ok(player) || !device_of(m, player)[0]) return;
  char section[96];
  controller_section(device_of(m, player), section, sizeof section);
  const char* path = zivo_binds_config_path();
  zivo_ini_set_value(path, section, "Controls", "");
  zivo_ini_set_value(path, section, "Name", "");
  zivo_ini_set_value(path, section, "NameCustom", "0");
  zivo_ini_set_value(path, section, "Deadzone", "");
}

void zivo_binds_snes_pad_rename(ZivoModel* m, int player, const char* name) {
  // An empty or null name changes nothing.
  if (family_of(m) != kFamilySnes || !player_ok(player) || !device_of(m, player)[0] || !name || !*name) return;
  char section[96];
  controller_section(device_of(m, player), section, sizeof section);
  zivo_ini_set_value(zivo_binds_config_path(), section, "Name", name);
  zivo_ini_set_value(zivo_binds_config_path(), section, "NameCustom", "1");
  text_copy(player_of(m, player)->pad_display_name, sizeof player_of(m, player)->pad_display_name, name);
}

// index is 0-based and row is 0..11. Kind 0 clears the row. Kind 1 takes button codes 0..14. Kind
// 2 binds L2 or R2 for axis codes 4 or 5 with a non-negative sign. Any other input returns false
// and writes nothing.
bool zivo_binds_snes_set_pad_input(ZivoModel* m, int index, int row, int kind, int code, int sign) {
  // Button codes index this list; for example, code 9 gives "Lb".
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",   "L3",
                                           "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
  if (index < 0 || index > 7 || row < 0 || row > 11) return false;
  const char* name = nullptr;
  if (kind == 0)
    name = "";
  else if (kind == 1 && code >= 0 && code < 15)
    name = kButtons[code];
  else if (kind == 2 && sign >= 0 && (code == 4 || code == 5))
    name = code == 4 ? "L2" : "R2";
  if (!name) return false;
  char names[kSnesMappingSlots][kSnesMappingName];
  // Read, change one slot, write back, so the other slots keep their stored names.
  zivo_binds_snes_read_mapping(index, names);
  text_copy(names[kRowSlot[row]], kSnesMappingName, name);
  zivo_binds_snes_write_mapping(index, names);
  zivo_binds_pad_input_label(name, m->players[index].pad_labels[row], sizeof m->players[index].pad_labels[row]);
  return true;
}

void zivo_binds_snes_pads_sync(ZivoModel* m, const ZivoPadInfo* pads, int count) {
  if (family_of(m) != kFamilySnes) return;
  ZivoHostSettings& s = m->settings;
  int players = clampi(m->player_count, 0, 8);
  // True when another pad-source player's pad_number equals instance + 1.
  auto held_by_other = [&](int self, uint32_t instance) {
    for (int j = 0; j < players; ++j)
      if (j != self && s.input_source[j] == 2 && s.pad_number[j] == (int32_t)instance + 1) return true;
    return false;
  };
  if (pads) {
    for (int i = 0; i < players; ++i) {
      // First pass: each pad-source player with no device id gets the first connected pad that has
      // a GUID and is not held by another player, then loads that device's profile.
      if (s.input_source[i] != 2 || s.device_id[i][0]) continue;
      for (int k = 0; k < count; ++k) {
        if (!pads[k].guid[0] || held_by_other(i, pads[k].instance_id)) continue;
        zivo_set_player_input_source(m, i, 2, (int32_t)pads[k].instance_id, pads[k].name, pads[k].guid);
        zivo_binds_snes_pad_chosen(m, i + 1);
        break;
      }
    }
    for (int i = 0; i < players; ++i) {
      // Second pass: a player whose device is not connected has its pad_number cleared. It then
      // reattaches to a free pad with the same GUID text, such as the same pad reconnected under a
      // new instance.
      if (s.input_source[i] != 2 || !s.device_id[i][0]) continue;
      bool present = false;
      // A pad_number of 0 skips the loop, so present stays false.
      for (int k = 0; k < count && s.pad_number[i]; ++k) present |= (int32_t)pads[k].instance_id + 1 == s.pad_number[i];
      if (present) continue;
      s.pad_number[i] = 0;
      for (int k = 0; k < count; ++k) {
        if (strcmp(pads[k].guid, s.device_id[i]) != 0 || held_by_other(i, pads[k].instance_id)) continue;
        s.pad_number[i] = (int32_t)pads[k].instance_id + 1;
        m->players[i].pad_instance = (int32_t)pads[k].instance_id;
        break;
      }
    }
  }
  // The third pass runs even with no pad list. A stored Name takes priority over the pad's own
  // name.
  for (int i = 0; i < players; ++i) {
    if (s.input_source[i] != 2 || !s.device_id[i][0]) continue;
    char name[64];
    PlayerInput& in = m->players[i];
    if (zivo_binds_controller_read(s.device_id[i], "Name", name, sizeof name)) {
      text_copy(in.pad_display_name, sizeof in.pad_display_name, name);
      continue;
    }
    // The player's own pad: the connected one, else the first free pad with its GUID text. (Two
    // identical pads share the GUID text; taking the first by GUID alone would point player 2's
    // capture at player 1's pad.)
    const ZivoPadInfo* own = nullptr;
    for (int k = 0; pads && k < count && !own; ++k)
      if (s.pad_number[i] && (int32_t)pads[k].instance_id + 1 == s.pad_number[i]) own = &pads[k];
    for (int k = 0; pads && k < count && !own; ++k)
      if (strcmp(pads[k].guid, s.device_id[i]) == 0 && !held_by_other(i, pads[k].instance_id)) own = &pads[k];
    // With no match, the name and instance stay as they were.
    if (own) {
      text_copy(in.pad_display_name, sizeof in.pad_display_name, own->name);
      in.pad_instance = (int32_t)own->instance_id;
    }
  }
}

// ---- dispatch ------------------------------------------------------------------------------

void zivo_binds_load(ZivoModel* m, const char* config_path, const char* binding_path) {
  // Paths are set first, because the loaders below resolve their files through them.
  zivo_binds_set_paths(config_path, binding_path);
  Family f = family_of(m);
  // gba lands here as keys-only.
  if (f == kFamilySnes || f == kFamilyKeysOnly) zivo_keybinds_load(nullptr);
  if (f == kFamilyGb) zivo_gb_load(gb_path());
  if (f == kFamilyPsx) zivo_binds_psx_load(m);
  if (f == kFamilyN64) zivo_binds_n64_load(m);
  if (f == kFamilyGenesis) zivo_genesis_load(zivo_binds_file_path("settings.ini"));
  if (f == kFamilyNes) {
    zivo_nes_keys_load(nes_path());
    // When the host keeps the lightgun, the flags come from settings, where a negative value means
    // off. Otherwise they are read from keybinds.ini, starting from true.
    if (m->host_keeps_lightgun) {
      m->zapper_mouse_on = m->settings.zapper_mouse >= 0;
      m->zapper_crosshair_on = m->settings.zapper_crosshair >= 0;
    } else {
      bool mouse = true, crosshair = true;
      zivo_nes_zapper_get(nes_path(), &mouse, &crosshair);
      m->zapper_mouse_on = mouse;
      m->zapper_crosshair_on = crosshair;
    }
    zivo_binds_nes_camera_labels(m);
  }
  // Labels are refreshed after every load, so they show what was just read.
  zivo_binds_refresh_all_labels(m);
  zivo_binds_hotkey_labels(m);
}

void zivo_binds_refresh_labels(ZivoModel* m, int player) {
  Family f = family_of(m);
  if (f == kFamilyPsx) return zivo_binds_psx_labels(m, player);
  if (f == kFamilyN64) return zivo_binds_n64_labels(m, player);
  if (f == kFamilyGenesis) return zivo_binds_genesis_labels(m, player);
  // GB has only player 1, with eight rows, each having a primary and an alternate key.
  if (f == kFamilyGb && player == 1) {
    PlayerInput* in = player_of(m, 1);
    for (int r = 0; r < 8; ++r) {
      zivo_binds_key_label(zivo_gb_get(gb_path(), r, 0), in->key_labels[r], sizeof in->key_labels[r]);
      zivo_binds_key_label(zivo_gb_get(gb_path(), r, 1), in->key_labels_alt[r], sizeof in->key_labels_alt[r]);
    }
    return;
  }
  // NES players 5 to 8 get scancode 0, which labels as "(unbound)". With host_keeps_lightgun, NES
  // falls through to the family check below and no labels change.
  if (f == kFamilyNes && player_ok(player) && !m->host_keeps_lightgun) {
    PlayerInput* in = player_of(m, player);
    for (int r = 0; r < 8; ++r) {
      int sc = player <= 4 ? zivo_nes_keys_get(nes_path(), player - 1, r) : 0;
      zivo_binds_key_label(sc, in->key_labels[r], sizeof in->key_labels[r]);
    }
    return;
  }
  if (!player_ok(player) || (f != kFamilySnes && f != kFamilyKeysOnly)) return;
  PlayerInput* in = player_of(m, player);
  // Key rows apply to both SNES and keys-only; pad labels apply to SNES only.
  int rows = keys_rows(m);
  for (int r = 0; r < rows; ++r)
    zivo_binds_key_label(zivo_keybinds_get(player, row_button(m, r)), in->key_labels[r], sizeof in->key_labels[r]);
  if (f != kFamilySnes) return;
  char names[kSnesMappingSlots][kSnesMappingName];
  zivo_binds_snes_mapping_by_row(player - 1, names);
  for (int r = 0; r < 12; ++r) zivo_binds_pad_input_label(names[r], in->pad_labels[r], sizeof in->pad_labels[r]);
}

void zivo_binds_refresh_all_labels(ZivoModel* m) {
  // Visits all eight players; the handlers ignore players they do not use.
  for (int p = 1; p <= 8; ++p) zivo_binds_refresh_labels(m, p);
}

void zivo_binds_reset_player(ZivoModel* m, int player) {
  Family f = family_of(m);
  if (f == kFamilyPsx) return zivo_binds_psx_reset_player(m, player);
  if (f == kFamilyN64) return zivo_binds_n64_reset_player(m, player);
  if (f == kFamilyGenesis) return zivo_binds_genesis_reset_player(m, player);
  if (f == kFamilyGb && player == 1) {
    zivo_gb_reset(gb_path());
    zivo_binds_refresh_labels(m, 1);
    return;
  }
  if (f == kFamilyNes && player >= 1 && player <= 4) {
    zivo_nes_keys_reset_player(nes_path(), player - 1);
    zivo_binds_refresh_labels(m, player);
    return;
  }
  if (!player_ok(player) || (f != kFamilySnes && f != kFamilyKeysOnly)) return;
  // The keyboard reset is saved before the SNES mapping is reset. The save result is not checked
  // here.
  zivo_keybinds_reset_pad(player);
  zivo_keybinds_save();
  if (f == kFamilySnes) zivo_binds_snes_reset_mapping(player - 1);
  zivo_binds_refresh_labels(m, player);
}

// Only PSX (rows 0..23) and GB player 1 (rows 0..7) take a slot. Slot 1 selects the alternate key,
// and any other slot value selects the primary.
void zivo_binds_set_key_slot(ZivoModel* m, int player, int row, int slot, int code) {
  if (family_of(m) == kFamilyPsx) {
    if (player >= 1 && player <= 8 && row >= 0 && row < 24) zivo_binds_psx_set_key_slot(m, player, row, slot, code);
    return;
  }
  if (family_of(m) != kFamilyGb || player != 1 || row < 0 || row > 7) return;
  zivo_gb_set(gb_path(), row, slot == 1 ? 1 : 0, code);
  zivo_binds_refresh_labels(m, 1);
}

void zivo_binds_set_key(ZivoModel* m, int player, int row, int scancode) {
  Family f = family_of(m);
  if (f == kFamilyPsx) return zivo_binds_set_key_slot(m, player, row, 0, scancode);
  if (f == kFamilyN64) return zivo_binds_n64_set_key(m, row, scancode);
  if (f == kFamilyGenesis) return zivo_binds_genesis_set_key(m, player, row, scancode);
  if (f == kFamilyGb) {
    zivo_binds_set_key_slot(m, player, row, 0, scancode);
    return;
  }
  // NES writes the key and updates only that row's label.
  if (f == kFamilyNes && player >= 1 && player <= 4 && row >= 0 && row < 8) {
    zivo_nes_keys_set(nes_path(), player - 1, row, scancode);
    zivo_binds_key_label(scancode, player_of(m, player)->key_labels[row], sizeof player_of(m, player)->key_labels[row]);
    return;
  }
  if (!player_ok(player) || (f != kFamilySnes && f != kFamilyKeysOnly) || row < 0 || row >= keys_rows(m)) return;
  // The old binding is kept so a failed save can restore the in-memory value.
  int button = row_button(m, row), before = zivo_keybinds_get(player, button);
  zivo_keybinds_set(player, button, scancode);
  if (!zivo_keybinds_save()) {
    zivo_keybinds_set(player, button, before);  // not kept: the row keeps showing the key it has
    return;
  }
  PlayerInput* in = player_of(m, player);
  zivo_binds_key_label(scancode, in->key_labels[row], sizeof in->key_labels[row]);
}

void zivo_binds_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign) {
  Family f = family_of(m);
  if (f == kFamilyPsx) return zivo_binds_psx_set_pad_input(m, player, row, kind, code, sign);
  if (f == kFamilyN64) return zivo_binds_n64_set_pad_input(m, player, row, kind, code, sign);
  if (f == kFamilyGenesis) return zivo_binds_genesis_set_pad_input(m, player, row, kind, code, sign);
  // The SNES handler takes a 0-based index.
  if (family_of(m) != kFamilySnes || !player_ok(player)) return;
  zivo_binds_snes_set_pad_input(m, player - 1, row, kind, code, sign);
}
