// state.toml in the mods root: the user's selected versions, feature switches, option values,
// resource paths and shared resource paths, kept across runs.
#pragma once

#include <string>
#include <string_view>

#include "mods/manifest.h"
#include "mods/mod_runtime.h"

// Clears and refills `package_states` and `shared_resources` from <root>/state.toml; a missing
// file is an empty state. Malformed lines are skipped. Option values that no longer pass their
// installed option's rule are dropped, so the option falls back to its default. Errors:
// "cannot read mod state: <path>: <reason>" (not a regular file, larger than kModStateSizeLimit,
// more than kModStateRecordLimit records, a read error); a failed existence test throws
// std::filesystem::filesystem_error.
// Needs `installed` filled first (a resource record without "feature_id" is attached through
// the package's selected manifest).
bool mod_state_load(ModRuntime& runtime, std::string& error);

// The same over a text already read (NAME stands for the file in messages); the record bound holds.
bool mod_state_load_text(ModRuntime& runtime, std::string_view text, const std::string& name, std::string& error);

// Bounds of state.toml, far above what any set of installed packages writes.
constexpr uint64_t kModStateSizeLimit = 4u << 20;
constexpr size_t kModStateRecordLimit = 65536;

// Fault hook for the tests: makes the next loads fail the way the system can make them fail,
// whoever runs them (file permissions do not bind the superuser). OpenRefused: the file exists
// but will not open; ReadFails: a read error after the first line.
enum class ModStateReadFault { None, OpenRefused, ReadFails };
void mod_state_set_read_fault(ModStateReadFault fault);

// Writes both maps to <root>/state.toml: the whole text goes to state.toml.tmp, which is
// flushed to disk and then renamed over state.toml in one step, so a reader sees the old file or
// the new one and a failed save keeps the old file. Errors: "cannot write mod state",
// "cannot finish writing mod state", "cannot publish mod state: <reason>". The maps are unchanged.
bool mod_state_save(const ModRuntime& runtime, std::string& error);

// The exact text mod_state_save writes for the runtime's maps.
std::string mod_state_text(const ModRuntime& runtime);

// The package's state, created for the manifest's id when missing; an empty selected version
// becomes the manifest's version.
ModPackageState& mod_package_state(ModRuntime& runtime, const ModManifest& manifest);
