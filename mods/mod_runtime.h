// The one mod runtime object of the process, the records it holds that several parts of the
// runtime share, the process-wide values beside it, and the common report that turns an
// exception caught by a C entry or provider function into a message and a last-error text.
//
// Every ordered map keys on std::string, whose ordering compares bytes as unsigned values (a
// prefix sorts before its longer texts), which is the byte-wise order the state file and the
// launcher rely on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mods/manifest.h"

struct KnownRomRow;  // one row of the title's known-ROM list, owned by the host

// The state of one feature. `explicit_` ("explicit" is a keyword) says `enabled` was decided by
// the user, by the runtime's enable and disable rules or by an "enabled" line of the state file;
// while it is false the feature follows its manifest default.
struct ModFeatureState {
  bool enabled = false;
  bool explicit_ = false;
  std::map<std::string, std::string> values;          // option id -> value text
  std::map<std::string, std::string> resource_paths;  // resource id -> path text
  bool operator==(const ModFeatureState&) const = default;
};

// The user's choices for one package; entries are created on demand and never removed.
struct ModPackageState {
  std::string selected_version;
  std::map<std::string, ModFeatureState> features;
  bool operator==(const ModPackageState&) const = default;
};

struct ModDiagnostic {
  std::string package_id;
  std::string feature_id;
  std::string related_package_id;
  std::string related_feature_id;
  std::string key;
  std::string message;
};

struct ModPluginBinding {
  std::string plugin_id;
  std::string package_id;
  std::string feature_id;
  void (*activate)() = nullptr;
};

struct ModCatalog {
  bool ok = true;
  std::vector<ModDiagnostic> diagnostics;
  std::vector<ModPluginBinding> bindings;  // ordered by plugin id
  uint64_t generation = 0;  // unique to each resolution (0: none), so readers can tell catalogs apart
};

struct ModRuntime {
  std::filesystem::path root;
  std::string game_id;
  std::string rom_sha256;
  // package id -> version text -> manifest
  std::map<std::string, std::map<std::string, ModManifest>> installed;
  // Unique to each scan that rebuilt `installed` (0: none yet): while it stays the same, the
  // installed manifests stay where they are, so readers may keep pointers to them.
  uint64_t installed_generation = 0;
  std::map<std::string, ModPackageState> package_states;
  std::map<std::string, std::string> shared_resources;  // shared key -> path text
  ModCatalog resolved_catalog;
  ModCatalog active_catalog;
  std::string last_error;
  bool initialised = false;
};

// Process-wide values beside the object. The known-ROM rows are borrowed from the host, which
// keeps them alive for the whole run.
extern const KnownRomRow* mod_known_roms;
extern int32_t mod_known_rom_count;
extern int32_t mod_rom_catalog_generation;
extern int32_t mod_synthetic_sram_size;

using ModHookFn = void (*)();
using ModApuWriteFilterFn = bool (*)(uint16_t address, uint8_t value);

// The three hook lists: built empty on first use, kept in insertion order, released at exit.
// Walkers skip null entries.
std::vector<ModHookFn>& mod_plugin_activators();
std::vector<ModHookFn>& mod_frame_tick_hooks();
std::vector<ModApuWriteFilterFn>& mod_apu_write_filters();

// The one runtime, built empty on first use.
ModRuntime& mod_runtime();
// A freshly built empty runtime (catalogs ok with no rows, not initialised).
ModRuntime mod_runtime_init();
// Releases every member of the runtime; used at process exit.
void mod_runtime_destroy();

// Writes "mods: <entry> failed: <message>\n" to standard error (control bytes of the message
// shown as \xNN, so a name read from a file cannot rewrite the terminal) and sets the runtime's
// last error to "Mods are unavailable: " followed by the message as given. Nothing else changes.
void mod_report_failure(const char* entry, std::string_view message);
// For a catch (...) block: reports the exception in flight through mod_report_failure, with its
// message for a standard exception and "unknown exception" for anything else.
void mod_report_current_exception(const char* entry);

// The text with every control byte (below 0x20, and 0x7F), every C1 control in UTF-8 form
// (U+0080 to U+009F) and every byte that is not part of a well-formed UTF-8 character written as
// \xNN per byte; printable ASCII and other UTF-8 characters unchanged.
std::string mod_printable(std::string_view text);
// The runtime's last error as the host and the launcher print it: mod_printable of it. The text
// stays valid until a later call finds the last error changed.
const char* mod_last_error_printable();
