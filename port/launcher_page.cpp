/*
 * Builds the provider table the launcher's Mods screen reads, laid over the mod runtime's table.
 * Each slot first answers for the port's package "vortle" and for the folders of the mods root
 * listed in g_folders, then hands any other package id to the runtime's slot, shifting list
 * indexes down past the port's own entries. The count slots rescan the folders, so the get slots
 * index the list the last count built. Option, flag and path changes go through store and saved
 * into vortle.ini, and a refusal leaves its text in g_port_error, which error reports ahead of the
 * runtime's. port_launcher_provider must run before any slot, since every slot reads g_runtime.
 */
#include "port/launcher_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "port/game_hooks.h"
#include "port/mods_folder.h"
#include "port/settings.h"

namespace {

// One offered choice: value is the word the launcher shows and may set as the option's value,
// label the text shown for it.
struct PortChoice {
  const char* value;
  const char* label;
};
// key is the vortle.ini key the option is read from and written to; fallback is what
// port_settings_get returns when the key is absent, and is also reported as the default.
struct PortOption {
  const char *id, *label, *description, *key, *fallback;
  const PortChoice* choices;
  int choice_count;
};
// key is the vortle.ini key holding the chosen path; pattern and file_description fill the picker
// fields, and kind ("file" or "directory") is reported as the format.
struct PortResource {
  const char *id, *label, *description, *key, *pattern, *file_description, *kind;
};
// A feature carries either options or resources; the other pointer is null with a count of 0, so
// the option and resource slots answer 0 for it.
struct PortFeature {
  const char *id, *name, *description, *group;
  const PortOption* options;
  int option_count;
  const PortResource* resources;
  int resource_count;
};

const PortChoice kEngine[] = {{"recompiled", "Recompiled (the original program, recompiled)"},
                              {"native", "Native: the decompiled C runs the whole game"}};
const PortChoice kFlow[] = {{"menu", "Play without the broadcast clock"}, {"broadcast", "Original broadcast timing"}};
const PortChoice kStadium[] = {{"4", "Stadium 4"},
                               {"3", "Stadium 3"},
                               {"2", "Stadium 2 (needs data/s1.sfc)"},
                               {"1", "Stadium 1 (needs data/s1.sfc)"}};
const PortChoice kCourses[] = {{"own", "The Stadium's own courses"},
                               {"1", "Stadium 1 courses (needs data/s1.sfc)"},
                               {"2", "Stadium 2 courses (needs data/s1.sfc)"}};
const PortChoice kOnOff[] = {{"1", "On"}, {"0", "Off"}};
const PortChoice kWidescreen[] = {{"off", "Off (4:3, the original picture)"},
                                  {"16:9", "16:9: races and the jump contest wide, menus pillarboxed"}};
const PortChoice kPace[] = {{"normal", "Normal (original)"},
                            {"easy", "Easy: rivals 15% slower"},
                            {"hard", "Hard: rivals 15% faster"}};
const PortChoice kRivals[] = {{"all", "Seven CPU rivals in every race"}, {"final", "Only in the final (original)"}};

// Expands to an array and its element count, filling a pointer/count pair: CHOICES(kEngine) gives
// kEngine, 2. It works only on true arrays; a pointer would give a wrong count.
#define CHOICES(a) a, (int)(sizeof(a) / sizeof(a[0]))
// Table order is the option index feature_option_get takes, so Engine is option 0 of the game
// feature.
const PortOption kGameOptions[] = {
    {"engine", "Engine",
     "Native runs the game entirely from the hand-written C of the decompilation instead of the recompiled program. "
     "Takes effect when the game restarts.",
     "game.engine", "recompiled", CHOICES(kEngine)},
    {"flow", "Game flow",
     "Without the clock the port moves on as soon as a screen is done; the original waits for the satellite "
     "broadcast's schedule.",
     "game.flow", "menu", CHOICES(kFlow)},
    {"stadium", "Stadium", "Which Stadium to play. Stadiums 1 and 2 run their courses in this engine.", "game.stadium",
     "4", CHOICES(kStadium)},
    {"courses", "Courses", "Play the Stadium 1 or 2 courses in this engine.", "game.courses", "own", CHOICES(kCourses)},
    {"tasso", "Expanded roster", "Add Tasso (from data/s3.sfc) as a sixth character.", "game.tasso", "1",
     CHOICES(kOnOff)},
    {"allriders", "Every character races",
     "Characters not in the race's lineup ride in place of Shelk riders, so all of them race together.",
     "game.allriders", "1", CHOICES(kOnOff)},
    {"widescreen", "Widescreen",
     "Show more of the track to both sides in races. Takes effect when the game restarts.", "display.widescreen",
     "off", CHOICES(kWidescreen)},
    {"pace", "Rival pace", "The target speed every CPU rival accelerates toward.", "game.pace", "normal",
     CHOICES(kPace)},
    {"rivals", "CPU rivals",
     "The original runs the course alone and meets the seven rivals only in the final; this fills every race with "
     "them.",
     "game.rivals", "all", CHOICES(kRivals)},
};

// Table order is the resource index; each row's key holds a path that port_mods_apply reads
// through its own sheet table.
const PortResource kSprites[] = {
    {"renzo", "Renzo rider sheet", "PNG, 8 tiles wide, 4 bpp (tools/assets export).", "sprites.renzo", "*.png",
     "PNG image", "file"},
    {"drako", "Drako rider sheet", "", "sprites.drako", "*.png", "PNG image", "file"},
    {"mushlet", "Mushlet rider sheet", "", "sprites.mushlet", "*.png", "PNG image", "file"},
    {"garlo", "Garlo rider sheet", "", "sprites.garlo", "*.png", "PNG image", "file"},
    {"zinna", "Zinna rider sheet", "", "sprites.zinna", "*.png", "PNG image", "file"},
    {"tasso", "Tasso rider sheet", "", "sprites.tasso", "*.png", "PNG image", "file"},
};
const PortResource kSound[] = {
    {"folder", "Sample folder",
     "WAV files named like tools/sound export (BBAAAA_....wav); each replaces that sample.", "sound.folder", "", "",
     "directory"},
};
const PortResource kCourseFiles[] = {
    {"c0", "Course 1", "courseN.bin from the course editor.", "course.0", "*.bin", "Course file", "file"},
    {"c1", "Course 2", "", "course.1", "*.bin", "Course file", "file"},
    {"c2", "Course 3", "", "course.2", "*.bin", "Course file", "file"},
    {"c3", "Course 4", "", "course.3", "*.bin", "Course file", "file"},
    {"c4", "Course 5", "", "course.4", "*.bin", "Course file", "file"},
    {"c5", "Course 6", "", "course.5", "*.bin", "Course file", "file"},
    {"c6", "Course 7", "", "course.6", "*.bin", "Course file", "file"},
    {"c7", "Course 8", "", "course.7", "*.bin", "Course file", "file"},
};

// Table order defines the feature indexes port_feature_index returns and feature_get lists, so
// reordering it renumbers them.
const PortFeature kFeatures[] = {
    {"game", "Game", "How the game flows, which Stadium and courses, and the roster.", "Game", CHOICES(kGameOptions),
     nullptr, 0},
    {"sprites", "Sprite swaps", "Replace a character's rider sprites with your own sheet.", "Graphics", nullptr, 0,
     CHOICES(kSprites)},
    {"sound", "Music & sound", "Replace instrument, voice and effect samples.", "Audio", nullptr, 0, CHOICES(kSound)},
    {"courses", "Custom courses", "Play your own courses (make them with tools/editor/course_editor.html).", "Courses",
     nullptr, 0, CHOICES(kCourseFiles)},
};
#undef CHOICES

// Must equal kFeatures' length: feature_get and port_feature_index index kFeatures up to this
// bound, and a larger value would read past the array.
constexpr int kPortFeatures = 4;
// port_mods_folder_scan stops adding names once this many are listed; later folders are not shown.
constexpr int kMaxFolders = 64;
const char kPackageId[] = "vortle";
const char kPackageName[] = "Vortle Renzo Rally";

// The table handed back by pointer; it has static storage, so the pointer stays valid for the run
// while each call to port_launcher_provider refills it.
LauncherProvider g_table;
LauncherProvider g_runtime;  // the runtime's table as it was handed in (all empty without one)
// Why the last change of a port setting or a mods/ folder was refused ("" when none was).
std::string g_port_error;
// Folder names from the last scan, in listing order, each cut to 127 bytes; folder package k is
// g_folders[k].
std::vector<std::string> g_folders;

// snprintf cuts TEXT to N - 1 bytes and always ends the field with NUL; a null TEXT writes an
// empty string.
template <size_t N>
void put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text ? text : "");
}

bool is_port(const char* package_id) { return package_id && strcmp(package_id, kPackageId) == 0; }
// Only a folder present in the current g_folders counts, so a folder added since the last scan is
// passed to the runtime.
bool is_folder(const char* package_id) { return port_mods_folder_index(package_id) >= 0; }

const PortFeature* feature_of(const char* feature_id) {
  int i = port_feature_index(feature_id);
  return i < 0 ? nullptr : &kFeatures[i];
}

const PortOption* option_of(const PortFeature* f, const char* option_id) {
  if (!f || !option_id) return nullptr;
  for (int i = 0; i < f->option_count; ++i)
    if (strcmp(f->options[i].id, option_id) == 0) return &f->options[i];
  return nullptr;
}

// A runtime without that slot, or no runtime at all, adds 0 entries.
int runtime_count(int32_t (*count)(void*)) { return count ? count(g_runtime.user_data) : 0; }

// Rescans the mods root on every call; with two folders and a runtime that lists three packages it
// answers 1 + 2 + 3 = 6.
int32_t package_count(void*) {
  port_mods_folder_scan();
  return 1 + (int32_t)g_folders.size() + runtime_count(g_runtime.package_count);
}

// Index 0 is the port, 1 to folders are the folders, and anything higher goes to the runtime
// shifted down: with two folders, index 3 asks the runtime for its index 0.
int32_t package_get(void* user, int32_t index, ProviderPackageInfo* out) {
  int folders = (int)g_folders.size();
  if (index == 0) {
    // Cleared first so every field this branch does not set reads as empty or zero.
    memset(out, 0, sizeof *out);
    put(out->id, kPackageId);
    put(out->version, "1");
    put(out->name, kPackageName);
    put(out->author, "port");
    put(out->description,
        "The port's own options: game flow, Stadium, roster, sprite swaps, sounds and custom courses.");
    out->enabled = 1;
    return 1;
  }
  if (index >= 1 && index <= folders) {
    const std::string& name = g_folders[index - 1];
    memset(out, 0, sizeof *out);
    snprintf(out->id, sizeof out->id, "folder.%s", name.c_str());
    put(out->version, "folder");
    put(out->name, name.c_str());
    put(out->author, "mods/ folder");
    snprintf(out->description, sizeof out->description,
             "Files from mods/%s (graphics, palettes, sounds, courses, patches; docs/MODDING.md).", name.c_str());
    // Folder packages read their state from the "disabled" marker, not from vortle.ini.
    out->enabled = port_mods_folder_enabled(index - 1);
    return 1;
  }
  return g_runtime.package_get ? g_runtime.package_get(user, index - 1 - folders, out) : 0;
}

// The error is cleared first so a refusal from an earlier change is not reported for this one.
int32_t package_enable(void* user, const char* package_id, int32_t on) {
  g_port_error.clear();
  int k = port_mods_folder_index(package_id);
  if (k >= 0) return port_mods_folder_set_enabled(k, on);
  // The port's own package cannot be switched off; the call succeeds without changing anything.
  if (is_port(package_id)) return 1;
  return g_runtime.enable ? g_runtime.enable(user, package_id, on) : 0;
}

// Writes vortle.ini before the runtime commits; without a runtime commit slot the commit counts as
// done (1).
int32_t commit(void* user, const char* rom_path) {
  port_settings_save();
  return g_runtime.commit ? g_runtime.commit(user, rom_path) : 1;
}

// The port's refusal takes priority over the runtime's error; the answer is never null, "" meaning
// no error.
const char* error(void* user) {
  if (!g_port_error.empty()) return g_port_error.c_str();
  const char* e = g_runtime.error ? g_runtime.error(user) : nullptr;
  return e ? e : "";
}

// The four port features, then one feature per folder, then the runtime's features.
int32_t feature_count(void*) {
  port_mods_folder_scan();
  return kPortFeatures + (int32_t)g_folders.size() + runtime_count(g_runtime.feature_count);
}

// Same index layout as package_get, with four port features ahead of the folders.
int32_t feature_get(void* user, int32_t index, ProviderFeatureInfo* out) {
  int folders = (int)g_folders.size();
  if (index >= 0 && index < kPortFeatures) {
    const PortFeature& f = kFeatures[index];
    memset(out, 0, sizeof *out);
    put(out->feature_id, f.id);
    put(out->package_id, kPackageId);
    put(out->version, "1");
    put(out->package_name, kPackageName);
    put(out->name, f.name);
    put(out->author, "port");
    put(out->description, f.description);
    put(out->group, f.group);
    char key[64];
    snprintf(key, sizeof key, "feature.%s", f.id);
    // A port feature is on unless vortle.ini holds "feature.<id>" as off; absent keys count as on.
    out->enabled = port_settings_flag(key, 1) ? 1 : 0;
    put(out->status, out->enabled ? "On" : "Off");
    out->option_count = f.option_count;
    // The game's own options sit on the dashboard's Quick Mods card.
    out->quick_mod = strcmp(f.id, "game") == 0 ? 1 : 0;
    return 1;
  }
  // Each folder package has a single feature, "main", whose state is the folder's marker.
  if (index >= kPortFeatures && index < kPortFeatures + folders) {
    int k = index - kPortFeatures;
    const std::string& name = g_folders[k];
    memset(out, 0, sizeof *out);
    put(out->feature_id, "main");
    snprintf(out->package_id, sizeof out->package_id, "folder.%s", name.c_str());
    put(out->version, "folder");
    put(out->package_name, name.c_str());
    put(out->name, name.c_str());
    put(out->author, "mods/ folder");
    snprintf(out->description, sizeof out->description, "Files from mods/%s.", name.c_str());
    put(out->group, "Mods folder");
    out->enabled = port_mods_folder_enabled(k);
    put(out->status, out->enabled ? "On" : "Off (a 'disabled' file is in the folder)");
    return 1;
  }
  // With two folders, index 6 asks the runtime for its index 0.
  return g_runtime.feature_get ? g_runtime.feature_get(user, index - kPortFeatures - folders, out) : 0;
}

// Port options come from the kFeatures tables; folder packages have no options and answer 0.
int32_t feature_option_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                           ProviderOptionInfo* out) {
  if (is_port(package_id)) {
    const PortFeature* f = feature_of(feature_id);
    if (!f || index < 0 || index >= f->option_count) return 0;
    const PortOption& o = f->options[index];
    memset(out, 0, sizeof *out);
    put(out->id, o.id);
    put(out->label, o.label);
    put(out->description, o.description);
    // A refused engine word shows the engine that runs; the refusal stands beside it.
    bool refused_engine = strcmp(o.key, "game.engine") == 0 && *port_engine_refusal();
    // Any other option shows the stored word, or its fallback when vortle.ini has none.
    put(out->value, refused_engine ? "recompiled" : port_settings_get(o.key, o.fallback));
    put(out->default_value, o.fallback);
    out->type = 1;
    out->choice_count = o.choice_count;
    return 1;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_option_get ? g_runtime.feature_option_get(user, package_id, feature_id, index, out) : 0;
}

// Looks up the option by feature and option id; an unknown id or an index outside the choice list
// answers 0.
int32_t feature_choice_get(void* user, const char* package_id, const char* feature_id, const char* option_id,
                           int32_t index, ProviderChoiceInfo* out) {
  if (is_port(package_id)) {
    const PortOption* o = option_of(feature_of(feature_id), option_id);
    if (!o || index < 0 || index >= o->choice_count) return 0;
    memset(out, 0, sizeof *out);
    put(out->value, o->choices[index].value);
    put(out->label, o->choices[index].label);
    return 1;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_choice_get
             ? g_runtime.feature_choice_get(user, package_id, feature_id, option_id, index, out)
             : 0;
}

// A port setting changed only when vortle.ini takes it: a refused save leaves the value in memory
// as the file keeps it, and the reason (the file and why) is the provider's error.
int32_t saved(const char* key, const char* value) {
  // The value read back must match the one asked for, so a save that succeeds while the store
  // keeps something else still answers 0.
  if (port_settings_set_saved(key, value)) {
    if (strcmp(port_settings_get(key, ""), value) == 0) return 1;
    return 0;  // a value the store refuses to hold
  }
  // Only a failed write of vortle.ini sets the error text; the store's own refusal above sets
  // none.
  g_port_error = std::string(port_settings_save_error()) + " The change was not kept.";
  return 0;
}

// Folder features toggle the folder's marker; port features store "feature.<id>" as "1" or "0", so
// switching Sprite swaps off writes feature.sprites=0, which port_mods_apply reads to skip the
// rider sheets.
int32_t feature_enable(void* user, const char* package_id, const char* feature_id, int32_t on) {
  g_port_error.clear();
  int k = port_mods_folder_index(package_id);
  if (k >= 0) return port_mods_folder_set_enabled(k, on);
  if (is_port(package_id)) {
    const PortFeature* f = feature_of(feature_id);
    if (!f) return 0;
    char key[64];
    snprintf(key, sizeof key, "feature.%s", f->id);
    return saved(key, on ? "1" : "0");
  }
  return g_runtime.feature_enable ? g_runtime.feature_enable(user, package_id, feature_id, on) : 0;
}

// The settings store refuses a value holding CR or LF (it could add keys of its own): the slot
// then answers 0 and vortle.ini stays as it was.
int32_t store(const char* key, const char* value) {
  g_port_error.clear();
  const char* v = value ? value : "";
  if (strchr(v, '\r') || strchr(v, '\n')) return 0;
  return saved(key, v);
}

// The option is found by feature and option id and its vortle.ini key takes the value; an unknown
// option answers 0.
int32_t feature_set_option(void* user, const char* package_id, const char* feature_id, const char* option_id,
                           const char* value) {
  if (is_port(package_id)) {
    const PortOption* o = option_of(feature_of(feature_id), option_id);
    return o ? store(o->key, value) : 0;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_set_option ? g_runtime.feature_set_option(user, package_id, feature_id, option_id, value)
                                      : 0;
}

// The game feature's one diagnostic: a refused engine word, keyed to the Engine option so that
// the launcher shows it beside that row.
int32_t diagnostic_count(void* user, const char* package_id, const char* feature_id) {
  // Answers 1 only for the port's game feature while port_engine_refusal has text; every other
  // port feature has none.
  if (is_port(package_id)) return feature_id && strcmp(feature_id, "game") == 0 && *port_engine_refusal() ? 1 : 0;
  if (is_folder(package_id)) return 0;
  return g_runtime.diagnostic_count ? g_runtime.diagnostic_count(user, package_id, feature_id) : 0;
}

int32_t diagnostic_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                       ProviderDiagnosticInfo* out) {
  // Index 0 is the only diagnostic; the count check keeps it from being returned once the refusal
  // is empty.
  if (is_port(package_id)) {
    if (index != 0 || diagnostic_count(user, package_id, feature_id) < 1) return 0;
    memset(out, 0, sizeof *out);
    out->severity = 2;
    // Ties the message to the Engine option so the launcher shows it beside that row.
    put(out->key, "option:engine");
    put(out->message, port_engine_refusal());
    return 1;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.diagnostic_get ? g_runtime.diagnostic_get(user, package_id, feature_id, index, out) : 0;
}

// The game feature answers 0 since its resources pointer is null and its count 0.
int32_t resource_count(void* user, const char* package_id, const char* feature_id) {
  if (is_port(package_id)) {
    const PortFeature* f = feature_of(feature_id);
    return f ? f->resource_count : 0;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_resource_count ? g_runtime.feature_resource_count(user, package_id, feature_id) : 0;
}

// Reports the stored path and whether it exists, which sets ok and one of three status texts.
int32_t resource_get(void* user, const char* package_id, const char* feature_id, int32_t index,
                     ProviderResourceInfo* out) {
  if (is_port(package_id)) {
    const PortFeature* f = feature_of(feature_id);
    if (!f || index < 0 || index >= f->resource_count) return 0;
    const PortResource& r = f->resources[index];
    memset(out, 0, sizeof *out);
    put(out->id, r.id);
    put(out->label, r.label);
    put(out->description, r.description);
    const char* path = port_settings_get(r.key, "");
    put(out->path, path);
    put(out->file_patterns, r.pattern);
    put(out->file_description, r.file_description);
    put(out->format, r.kind);
    // An empty path is never checked on disk; a set path counts if it names a file or a directory.
    bool exists = *path && (platform_file_exists(path) || platform_dir_exists(path));
    out->ok = exists ? 1 : 0;
    put(out->status, !*path ? "Not set (original)" : exists ? "Selected" : "File not found");
    return 1;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_resource_get ? g_runtime.feature_resource_get(user, package_id, feature_id, index, out) : 0;
}

// Resources are matched by id within the feature; an unknown feature or resource id answers 0.
int32_t resource_set_path(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                          const char* path) {
  if (is_port(package_id)) {
    const PortFeature* f = feature_of(feature_id);
    if (!f || !resource_id) return 0;
    for (int i = 0; i < f->resource_count; ++i)
      if (strcmp(f->resources[i].id, resource_id) == 0) return store(f->resources[i].key, path);
    return 0;
  }
  if (is_folder(package_id)) return 0;
  return g_runtime.feature_resource_set_path
             ? g_runtime.feature_resource_set_path(user, package_id, feature_id, resource_id, path)
             : 0;
}

}  // namespace

// A linear search of kFeatures by id; null or unknown ids give -1.
int port_feature_index(const char* id) {
  if (!id) return -1;
  for (int i = 0; i < kPortFeatures; ++i)
    if (strcmp(kFeatures[i].id, id) == 0) return i;
  return -1;
}

// The list is cleared first, so a mods root that cannot be listed leaves no folder packages.
void port_mods_folder_scan() {
  g_folders.clear();
  std::vector<PlatformDirEntry> entries;
  std::string root = port_mods_root();
  if (!platform_list_dir(root.c_str(), &entries)) return;
  for (const PlatformDirEntry& e : entries) {
    // Only real folders inside mods/: a link to a folder elsewhere is not a mod of this folder,
    // and its "disabled" mark would be written outside it.
    if (!e.is_dir || e.is_link || port_name_compare(e.name, "preloaded") == 0) continue;
    if ((int)g_folders.size() >= kMaxFolders) break;
    g_folders.push_back(e.name.substr(0, 127));
  }
}

int port_mods_folder_count() { return (int)g_folders.size(); }

// The id must start with "folder." (7 bytes); the rest must equal a listed name byte for byte,
// case included.
int port_mods_folder_index(const char* package_id) {
  if (!package_id || strncmp(package_id, "folder.", 7) != 0) return -1;
  for (size_t k = 0; k < g_folders.size(); ++k)
    if (g_folders[k] == package_id + 7) return (int)k;
  return -1;
}

// An entry named "disabled", file or directory, switches the folder off; an index outside the list
// answers 0.
int port_mods_folder_enabled(int k) {
  if (k < 0 || k >= (int)g_folders.size()) return 0;
  std::string marker = port_mods_root() + "/" + g_folders[k] + "/disabled";
  return platform_file_exists(marker.c_str()) || platform_dir_exists(marker.c_str()) ? 0 : 1;
}

// On removes the marker and off creates it as an empty file; each refusal sets g_port_error and
// also logs it to stderr.
int port_mods_folder_set_enabled(int k, int on) {
  if (k < 0 || k >= (int)g_folders.size()) return 0;
  std::string folder = port_mods_root() + "/" + g_folders[k], marker = folder + "/disabled";
  // The folder may have been swapped for a link since the scan, or hold a "disabled" link: the
  // mark is never written through one.
  if (platform_is_link(folder.c_str())) return 0;
  auto refused = [&](int error_number) {
    g_port_error = "Could not " + std::string(on ? "remove " : "save ") + marker + ": " +
                   (error_number ? strerror(error_number) : "the file could not be written") + ". The change was not kept.";
    fprintf(stderr, "[vortle] %s\n", g_port_error.c_str());
    return 0;
  };
  if (on) {
    // errno is reset so a failure that sets none gives the refusal's generic text.
    errno = 0;
    // Success when the removal worked or no marker remains, as when the folder was already on.
    if (platform_remove(marker.c_str()) || !(platform_file_exists(marker.c_str()) || platform_dir_exists(marker.c_str())))
      return 1;
    return refused(errno);
  }
  // A "disabled" link answers 0 without an error text.
  if (platform_is_link(marker.c_str())) return 0;
  // The marker already exists, so the folder is already off.
  if (platform_file_exists(marker.c_str())) return 1;
  FILE* f = fopen(marker.c_str(), "wb");
  if (!f) return refused(errno);
  // A failed close removes the marker it may have left behind before reporting the close's error.
  if (fclose(f) == 0) return 1;
  int error_number = errno;
  platform_remove(marker.c_str());
  return refused(error_number);
}

// Copies the runtime's table first so every slot the port does not replace keeps the runtime's
// function; a null runtime leaves g_runtime zeroed, so every pass-through path finds a null slot
// and answers with its default.
const LauncherProvider* port_launcher_provider(const LauncherProvider* runtime) {
  if (runtime)
    g_runtime = *runtime;
  else
    memset(&g_runtime, 0, sizeof g_runtime);
  g_table = g_runtime;
  g_table.package_count = package_count;
  g_table.package_get = package_get;
  g_table.enable = package_enable;
  g_table.commit = commit;
  g_table.error = error;
  g_table.feature_count = feature_count;
  g_table.feature_get = feature_get;
  g_table.feature_option_get = feature_option_get;
  g_table.feature_choice_get = feature_choice_get;
  g_table.feature_enable = feature_enable;
  g_table.feature_set_option = feature_set_option;
  g_table.diagnostic_count = diagnostic_count;
  g_table.diagnostic_get = diagnostic_get;
  g_table.feature_resource_count = resource_count;
  g_table.feature_resource_get = resource_get;
  g_table.feature_resource_set_path = resource_set_path;
  // The launcher commits through slot 12 on its own thread: no background preparation.
  g_table.prepare_check = nullptr;
  g_table.prepare_context = nullptr;
  // The Quick Mods setter and commit progress slots are cleared along with the preparation slots,
  // so the launcher sees none of them.
  g_table.quick_mods_set = nullptr;
  g_table.commit_progress = nullptr;
  g_table.flags.use_prepare_job = 0;
  return &g_table;
}
