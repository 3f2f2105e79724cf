/*
 * Keeps one in-memory copy of a gamepad bindings file for each console spec and rewrites that file
 * after every change. pad_binds_open parses the file into a store: a default [mapping] table plus
 * up to 16 device records claimed from the [gamepads] and [mapping.<guid>] sections. It then
 * repairs duplicated d-pad sources and writes the file back if it was missing, repaired or
 * unsigned. Every public call loads through open_for, so the first call for a spec parses the
 * file. Each setter edits a device record and then calls pad_binds_write, which keeps foreign
 * sections and regenerates the managed ones.
 */
#include "launcher/services/pad_binds.h"

#include "host/config/text_helpers.h"
#include "launcher/services/ini_writer.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// PSX keys in file order. Index i pairs with kPsxDefaults[i], and indices 0..3 form the d-pad
// group that kPsxPadSpec hands to pad_binds_repair_group.
const char* const kPsxNames[24] = {"up",    "down",    "left",  "right", "triangle", "circle",  "cross",   "square",
                                   "l1",    "l2",      "r1",    "r2",    "l3",       "r3",      "start",   "select",
                                   "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};
const char* const kPsxDefaults[24] = {"dpup",         "dpdown",      "dpleft",     "dpright",   "y",      "b",
                                      "a",            "x",           "leftshoulder", "lefttrigger", "rightshoulder",
                                      "righttrigger", "leftstick",   "rightstick", "start",     "back",   "lefty-",
                                      "lefty+",       "leftx-",      "leftx+",     "righty-",   "righty+", "rightx-",
                                      "rightx+"};
// A PSX file with no trimmed line beginning with either prefix (for example no ls_up key) is
// rewritten on open, so its [mapping] gains all 24 keys.
const char* const kPsxSignatures[2] = {"ls_", "rs_"};
// Written only when the target file keeps no lines outside the managed sections. Its [controller]
// section is foreign here and survives later rewrites, but its blank lines do not.
const char kPsxHeader[] =
    "; AmberTide input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// N64 keys, with indices 4..7 as the repair group. Because key_width is 0, the written key column
// is max(11, longest name), which is 11, set by stick_right.
const char* const kN64Names[18] = {"a",      "b",          "z",         "start",      "dpad_up",    "dpad_down",
                                   "dpad_left", "dpad_right", "l",       "r",          "c_up",       "c_down",
                                   "c_left", "c_right",    "stick_up",  "stick_down", "stick_left", "stick_right"};
const char* const kN64Defaults[18] = {"a",      "b",       "lefttrigger+", "start",  "dpup",    "dpdown",
                                      "dpleft", "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                      "rightx-", "rightx+", "lefty-",      "lefty+", "leftx-",  "leftx+"};
const char kN64Header[] =
    "; tessoc input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

}  // namespace

// Field order: names, defaults, count, repair_first, repair_count, default_deadzone, key_width,
// header, signatures, signature_count.
const PadBindsSpec kPsxPadSpec = {kPsxNames, kPsxDefaults, 24, 0, 4, 10, 9, kPsxHeader, kPsxSignatures, 2};
const PadBindsSpec kN64PadSpec = {kN64Names, kN64Defaults, 18, 4, 4, 15, 0, kN64Header, nullptr, 0};

// One remembered controller. used marks a claimed slot, sources hold one source per input (empty
// means unbound), and name_custom protects name from pad_binds_note_device.
struct PadBindsDevice {
  char id[40];
  char name[64];
  bool name_custom;
  int deadzone;
  char sources[kPadBindsMaxInputs][48];
  bool used;
};

// All bindings for one spec. New devices copy mapping, and loaded together with path lets
// pad_binds_open skip reparsing the same file. A spec has at most one store, so opening it with
// another path replaces its contents.
struct PadBindsStore {
  const PadBindsSpec* spec;
  char mapping[kPadBindsMaxInputs][48];
  PadBindsDevice devices[kPadBindsMaxDevices];
  bool loaded;
  char path[1024];
};

namespace {

// A store is claimed by setting spec; a zeroed store is free, which is the state
// pad_binds_clear_all restores.
PadBindsStore g_stores[kPadBindsMaxStores];

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
void lower_in_place(char* s) {
  for (; *s; ++s) *s = (char)tolower((unsigned char)*s);
}
int count_of(const PadBindsSpec* spec) { return clampi(spec->count, 0, kPadBindsMaxInputs); }
// "Gamepad" is the name pad_slots gives a pad that SDL reports without one, so it counts as no
// name.
bool is_placeholder(const char* name) { return !name || !*name || strcmp(name, "Gamepad") == 0; }

// Exact, case-sensitive match. Ids read from the file are lowercased, while ids claimed through
// the public setters keep the caller's case.
PadBindsDevice* find(PadBindsStore* s, const char* id) {
  if (!s || !id || !*id) return nullptr;
  for (PadBindsDevice& d : s->devices)
    if (d.used && strcmp(d.id, id) == 0) return &d;
  return nullptr;
}

// The record of ID, or a newly claimed one starting from the default bindings under the file's
// [mapping] sources; null when all 16 are in use.
PadBindsDevice* claim(PadBindsStore* s, const char* id) {
  if (PadBindsDevice* d = find(s, id)) return d;
  for (PadBindsDevice& d : s->devices) {
    if (d.used) continue;
    memset(&d, 0, sizeof d);
    d.used = true;
    d.deadzone = s->spec->default_deadzone;
    text_copy(d.id, sizeof d.id, id ? id : "");
    // An unbound [mapping] entry is not inherited; the device takes the spec default instead.
    // Devices claimed from [gamepads], which the writer puts before [mapping], copy the spec
    // defaults, and their own [mapping.<guid>] keys then override them.
    for (int i = 0; i < count_of(s->spec); ++i)
      text_copy(d.sources[i], sizeof d.sources[i], s->mapping[i][0] ? s->mapping[i] : s->spec->defaults[i]);
    return &d;
  }
  return nullptr;
}

// Unknown keys are ignored, and a repeated key keeps its last value. Example: "Cross = A, X"
// stores a for cross, and "square = None" stores empty, which the writer emits as none.
void parse_source(const PadBindsSpec* spec, char (*mapping)[48], const char* key, const char* value) {
  char k[32], v[48];
  text_copy(k, sizeof k, key);
  lower_in_place(k);
  for (int i = 0; i < count_of(spec); ++i) {
    if (strcmp(k, spec->names[i]) != 0) continue;
    text_copy(v, sizeof v, value);
    if (char* comma = strchr(v, ',')) *comma = 0;  // the first listed source only
    char* t = trim_in_place(v);
    lower_in_place(t);
    if (strcmp(t, "none") == 0 || strcmp(t, "disabled") == 0) *t = 0;
    text_copy(mapping[i], sizeof mapping[i], t);
    return;
  }
}

// Reads the file into the store; true when some line starts with a signature prefix.
bool parse(PadBindsStore* s, const char* path, bool* exists) {
  const PadBindsSpec* spec = s->spec;
  // Parsing starts from the spec defaults and no devices, so keys absent from the file keep their
  // defaults and devices from an earlier parse are dropped.
  for (int i = 0; i < count_of(spec); ++i) text_copy(s->mapping[i], sizeof s->mapping[i], spec->defaults[i]);
  memset(s->devices, 0, sizeof s->devices);
  FILE* f = fopen(path, "rb");
  *exists = f != nullptr;
  if (!f) return false;
  bool signed_file = false;
  char section[96] = "";
  PadBindsDevice* device = nullptr;
  zivo_read_lines(f, 258, ZivoLongLine::kFirstPieceOnly, [&](char* buf) {
    char* line = trim_in_place(buf);
    // The signature test runs on every trimmed line, before comments and sections are sorted out.
    for (int k = 0; k < spec->signature_count; ++k)
      if (strncmp(line, spec->signatures[k], strlen(spec->signatures[k])) == 0) signed_file = true;
    if (!*line || *line == '#' || *line == ';') return;
    // A missing ] keeps the rest of the line as the section name. When all 16 records are taken,
    // claim returns null and the keys of that section are skipped.
    if (*line == '[') {
      char* close = strchr(line, ']');
      if (close) *close = 0;
      text_copy(section, sizeof section, line + 1);
      lower_in_place(section);
      device = nullptr;
      if (strncmp(section, "mapping.", 8) == 0 && section[8]) device = claim(s, section + 8);
      return;
    }
    char* eq = strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    char* key = trim_in_place(line);
    char* value = eq + 1;
    while (isspace((unsigned char)*value)) ++value;
    if (strcmp(section, "mapping") == 0) {
      parse_source(spec, s->mapping, key, value);
    } else if (strncmp(section, "mapping.", 8) == 0 && section[8]) {
      if (!device) return;
      char k[32];
      text_copy(k, sizeof k, key);
      lower_in_place(k);
      // Percent clamped to 0..100; atoi reads text that is not a number as 0.
      if (strcmp(k, "deadzone") == 0)
        device->deadzone = clampi(atoi(value), 0, 100);
      else if (strcmp(k, "name_custom") == 0)
        device->name_custom = atoi(value) != 0;
      else if (strcmp(k, "name") == 0) {
        // A name key here only fills an empty name, whereas a [gamepads] entry always replaces it.
        if (!device->name[0]) text_copy(device->name, sizeof device->name, value);
      } else
        parse_source(spec, device->sources, key, value);
    } else if (strcmp(section, "gamepads") == 0) {
      // Each [gamepads] key claims a device even without a [mapping.<guid>] section; once 16 are
      // in use, further ids are ignored.
      char id[40];
      text_copy(id, sizeof id, key);
      lower_in_place(id);
      if (!id[0]) return;
      if (PadBindsDevice* d = claim(s, id)) text_copy(d->name, sizeof d->name, value);
    }
  });
  fclose(f);
  return signed_file;
}

// LINE points at the opening [. mapping, any mapping.<suffix> and gamepads, in any case, belong to
// this store; every other section is left as found.
bool managed_section(const char* line) {
  char name[96];
  text_copy(name, sizeof name, line + 1);
  if (char* close = strchr(name, ']')) *close = 0;
  lower_in_place(name);
  return strcmp(name, "mapping") == 0 || strncmp(name, "mapping.", 8) == 0 || strcmp(name, "gamepads") == 0;
}

// Because every query and setter loads through here, any of them may parse, and possibly rewrite,
// the file on first use.
PadBindsStore* open_for(const PadBindsSpec* spec, const char* path) { return pad_binds_open(spec, path); }

}  // namespace

void pad_binds_clear_all() { memset(g_stores, 0, sizeof g_stores); }

// Input i is restored when it holds another group member j's default while j still holds it,
// leaving two inputs on one source. Example PSX: up = dpdown and down = dpdown resets up to dpup.
// A swap (up = dpdown, down = dpup) stays, as does an unbound input.
bool pad_binds_repair_group(const PadBindsSpec* spec, char (*mapping)[48]) {
  bool changed = false;
  int first = spec->repair_first, n = spec->repair_count;
  for (int i = first; i < first + n; ++i) {
    if (!mapping[i][0] || strcmp(mapping[i], spec->defaults[i]) == 0) continue;
    for (int j = first; j < first + n; ++j) {
      const char* d = spec->defaults[j];
      if (j == i || strcmp(mapping[i], d) != 0 || strcmp(mapping[j], d) != 0) continue;
      text_copy(mapping[i], sizeof mapping[i], spec->defaults[i]);
      changed = true;
      break;
    }
  }
  return changed;
}

PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path) {
  if (!spec) return nullptr;
  PadBindsStore* s = nullptr;
  // Reuses the spec's existing store; otherwise takes the first unclaimed one.
  for (PadBindsStore& st : g_stores)
    if (st.spec == spec) s = &st;
  for (int k = 0; !s && k < kPadBindsMaxStores; ++k)
    if (!g_stores[k].spec) {
      s = &g_stores[k];
      memset(s, 0, sizeof *s);
      s->spec = spec;
    }
  if (!s) {
    fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise ZIVO_PAD_MAX_STORES\n", (const void*)spec);
    return nullptr;
  }
  // Only a loaded store with the same non-null path is returned untouched. A null path always
  // reparses input.ini.
  if (s->loaded && path && s->path[0] && strcmp(s->path, path) == 0) return s;
  text_copy(s->path, sizeof s->path, path ? path : "input.ini");
  bool exists = false;
  bool signed_file = parse(s, s->path, &exists);
  bool repaired = pad_binds_repair_group(spec, s->mapping);
  for (PadBindsDevice& d : s->devices)
    if (d.used) repaired |= pad_binds_repair_group(spec, d.sources);
  // Writes back when the file is missing (creating it with the header), when a repair changed
  // something, or when a signed spec finds no signature line.
  if (!exists || repaired || (spec->signature_count > 0 && !signed_file)) pad_binds_write(s, s->path);
  s->loaded = true;
  return s;
}

// Clearing loaded makes pad_binds_open parse again even for an unchanged path, picking up changes
// made to the file since it was loaded.
void pad_binds_reload(const PadBindsSpec* spec, const char* path) {
  for (PadBindsStore& st : g_stores)
    if (st.spec == spec) st.loaded = false;
  pad_binds_open(spec, path ? path : "input.ini");
}

void pad_binds_write(PadBindsStore* s, const char* path) {
  if (!s || !path || !*path) return;
  const PadBindsSpec* spec = s->spec;
  // Example N64: key_width 0 and names of up to 11 characters give width 11, so every key is
  // left-aligned in an 11-wide column before " = ".
  int width = spec->key_width;
  if (width <= 0) {
    width = 11;
    for (int i = 0; i < count_of(spec); ++i) width = (int)strlen(spec->names[i]) > width ? (int)strlen(spec->names[i]) : width;
  }
  // Lines of foreign sections (and before any section) stay; the managed ones come from memory.
  std::string out, kept;
  size_t len = 0;
  char* text = zivo_binds_read_file(path, &len);
  bool managed = false;
  // Splits on newlines and strips carriage returns. Blank lines are dropped everywhere, and lines
  // before the first section header are foreign and kept.
  for (size_t at = 0; text && at < len;) {
    const char* nl = static_cast<const char*>(memchr(text + at, '\n', len - at));
    size_t end = nl ? (size_t)(nl - text) : len;
    std::string line(text + at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    size_t first = line.find_first_not_of(" \t");
    // A header line decides whether all following lines, up to the next header, are managed.
    if (first != std::string::npos && line[first] == '[') managed = managed_section(line.c_str() + first);
    if (!managed) kept += line + "\n";
  }
  free(text);
  // Kept text comes first and the managed sections are appended after it, so they end up last on
  // each rewrite. The header is used only when nothing was kept.
  out = kept.empty() ? std::string(spec->header) : kept;
  char buf[160];
  bool any_name = false;
  for (const PadBindsDevice& d : s->devices) any_name |= d.used && d.name[0];
  if (any_name) {
    out += "[gamepads]\n";
    for (const PadBindsDevice& d : s->devices)
      if (d.used && d.name[0]) out += std::string(d.id) + " = " + d.name + "\n";
    out += "\n";
  }
  out += "[mapping]\n";
  for (int i = 0; i < count_of(spec); ++i) {
    // Empty sources are written as none, which parse_source reads back as empty.
    snprintf(buf, sizeof buf, "%-*s = %s\n", width, spec->names[i], s->mapping[i][0] ? s->mapping[i] : "none");
    out += buf;
  }
  out += "\n";
  // Every used device gets a full section, in slot order, with its deadzone clamped to 0..100.
  for (const PadBindsDevice& d : s->devices) {
    if (!d.used) continue;
    out += std::string("[mapping.") + d.id + "]\n";
    snprintf(buf, sizeof buf, "%-*s = %d\n", width, "deadzone", clampi(d.deadzone, 0, 100));
    out += buf;
    snprintf(buf, sizeof buf, "%-*s = %d\n", width, "name_custom", d.name_custom ? 1 : 0);
    out += buf;
    for (int i = 0; i < count_of(spec); ++i) {
      snprintf(buf, sizeof buf, "%-*s = %s\n", width, spec->names[i], d.sources[i][0] ? d.sources[i] : "none");
      out += buf;
    }
    out += "\n";
  }
  // The write result is not checked; the store keeps its changes either way.
  platform_write_file_atomic(path, out.data(), out.size());
}

int pad_binds_device_count(const PadBindsSpec* spec, const char* path) {
  PadBindsStore* s = open_for(spec, path);
  int n = 0;
  for (int k = 0; s && k < kPadBindsMaxDevices; ++k) n += s->devices[k].used;
  return n;
}

bool pad_binds_device_at(const PadBindsSpec* spec, const char* path, int n, char* id, size_t id_capacity, char* name,
                         size_t name_capacity) {
  PadBindsStore* s = open_for(spec, path);
  for (int k = 0; s && k < kPadBindsMaxDevices; ++k) {
    const PadBindsDevice& d = s->devices[k];
    // n-- counts down only over used slots, so N selects the Nth used device in slot order; the
    // call returns false when N is out of range.
    if (!d.used || n-- != 0) continue;
    if (id && id_capacity) text_copy(id, id_capacity, d.id);
    if (name && name_capacity) {
      size_t len = strlen(d.id);
      // Unlike pad_binds_fallback_name, an id shorter than 8 characters gives plain "Controller"
      // here.
      if (!is_placeholder(d.name))
        text_copy(name, name_capacity, d.name);
      else if (len < 8)
        text_copy(name, name_capacity, "Controller");
      else
        snprintf(name, name_capacity, "Controller \xE2\x80\xA6%s", d.id + len - 8);
    }
    return true;
  }
  return false;
}

bool pad_binds_has_profile(const PadBindsSpec* spec, const char* path, const char* id) {
  PadBindsDevice* d = find(open_for(spec, path), id);
  // True only for a known device whose name_custom was set, by pad_binds_rename,
  // pad_binds_save_profile or a name_custom = 1 key.
  return d && d->name_custom;
}

void pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* id, char* out, size_t capacity) {
  if (!out || !capacity) return;
  PadBindsDevice* d = find(open_for(spec, path), id);
  text_copy(out, capacity, d ? d->name : "");
}

int pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* id) {
  PadBindsDevice* d = find(open_for(spec, path), id);
  // A known device reports its clamped percent, an unknown id the spec default, and a null spec 0.
  return d ? clampi(d->deadzone, 0, 100) : spec ? spec->default_deadzone : 0;
}

void pad_binds_source_label(const PadBindsSpec* spec, const char* path, const char* id, int input, char* out,
                            size_t capacity) {
  if (!out || !capacity) return;
  PadBindsStore* s = open_for(spec, path);
  if (!s || input < 0 || input >= count_of(spec)) {
    text_copy(out, capacity, "(unbound)");
    return;
  }
  PadBindsDevice* d = find(s, id);
  // Falls back from the device source to the [mapping] source to the spec default. Example: a
  // device with cross unbound and [mapping] cross = a shows a.
  const char* src = d && d->sources[input][0] ? d->sources[input] : s->mapping[input];
  if (!*src) src = spec->defaults[input];
  text_copy(out, capacity, src && *src ? src : "(unbound)");
}

void pad_binds_note_device(const PadBindsSpec* spec, const char* path, const char* id, const char* name, int deadzone) {
  PadBindsStore* s = open_for(spec, path);
  // Claims a record for any new id, so every noted pad is remembered and written out.
  PadBindsDevice* d = s && id && *id ? claim(s, id) : nullptr;
  if (!d) return;
  // Placeholder names never replace anything, and a custom name is replaced only while it is
  // empty.
  if (!is_placeholder(name) && (!d->name_custom || !d->name[0])) text_copy(d->name, sizeof d->name, name);
  // A negative DEADZONE keeps the stored one; values above 100 become 100.
  if (deadzone >= 0) d->deadzone = deadzone > 100 ? 100 : deadzone;
  pad_binds_write(s, s->path);
}

void pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* id, const char* name) {
  // After this the name counts as custom, so later pad_binds_note_device calls keep it.
  if (!id || !*id || !name || !*name) return;
  PadBindsStore* s = open_for(spec, path);
  PadBindsDevice* d = s ? claim(s, id) : nullptr;
  if (!d) return;
  text_copy(d->name, sizeof d->name, name);
  d->name_custom = true;
  pad_binds_write(s, s->path);
}

void pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* id, const char* name, bool flag,
                            int deadzone) {
  PadBindsStore* s = open_for(spec, path);
  PadBindsDevice* d = s && id && *id ? claim(s, id) : nullptr;
  if (!d) return;
  // An empty NAME keeps the current name, while FLAG still sets name_custom.
  if (name && *name) text_copy(d->name, sizeof d->name, name);
  d->name_custom = flag;
  // A negative DEADZONE means the spec default, itself floored at 0; values above 100 are capped.
  if (deadzone < 0) deadzone = spec->default_deadzone < 0 ? 0 : spec->default_deadzone;
  d->deadzone = deadzone > 100 ? 100 : deadzone;
  pad_binds_write(s, s->path);
}

void pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* id) {
  PadBindsStore* s = open_for(spec, path);
  PadBindsDevice* d = s && id && *id ? claim(s, id) : nullptr;
  if (!d) return;
  // Restores the spec defaults, not the file's [mapping] table; name and deadzone stay.
  for (int i = 0; i < count_of(spec); ++i) text_copy(d->sources[i], sizeof d->sources[i], spec->defaults[i]);
  pad_binds_write(s, s->path);
}

void pad_binds_forget(const PadBindsSpec* spec, const char* path, const char* id) {
  PadBindsStore* s = open_for(spec, path);
  PadBindsDevice* d = find(s, id);
  if (!d) return;
  // Zeroing frees the slot, so a later claim of this id starts over from [mapping]. The rewrite
  // drops its sections.
  memset(d, 0, sizeof *d);
  pad_binds_write(s, s->path);
}

void pad_binds_set_source(const PadBindsSpec* spec, const char* path, const char* id, int input, int kind, int code,
                          int sign) {
  if (!spec || input < 0 || input >= count_of(spec)) return;
  PadBindsStore* s = open_for(spec, path);
  PadBindsDevice* d = s && id && *id ? claim(s, id) : nullptr;
  if (!d) return;
  char* src = d->sources[input];
  src[0] = 0;
  // Example: kind 2 with the left-x axis and sign -1 stores SDL's axis name plus -, such as
  // leftx-. Any other kind leaves the input empty, written as none.
  if (kind == 1) {
    const char* n = SDL_GetGamepadStringForButton(code);
    text_copy(src, 48, n ? n : "");
  } else if (kind == 2) {
    const char* n = SDL_GetGamepadStringForAxis(code);
    snprintf(src, 48, "%s%c", n && *n ? n : "axis", sign >= 0 ? '+' : '-');
  }
  pad_binds_write(s, s->path);
}

void pad_binds_fallback_name(const char* id, char* out, size_t capacity) {
  if (!out || !capacity) return;
  // A null id counts as empty.
  size_t len = id ? strlen(id) : 0;
  if (len == 0)
    text_copy(out, capacity, "Controller");
  else if (len < 8)
    snprintf(out, capacity, "Controller %s", id);
  else
    snprintf(out, capacity, "Controller \xE2\x80\xA6%s", id + len - 8);
}
