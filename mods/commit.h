// The commit every run with mods passes before the console is created (and the launcher's PLAY):
// it proves the ROM is the stock ROM the mods were made for, resolves the catalog a final time
// and refuses to run while any diagnostic remains, writes the user's choices to the state file,
// makes the resolved catalog the active one, points the console's MSU-1 device at the selected
// pack and publishes the package variants to the variant registry.
#pragma once

#include <filesystem>
#include <string>

#include "mods/mod_runtime.h"

// The environment variable the console's MSU-1 device reads when the console is created.
inline constexpr const char* kModMsu1Environment = "QUARTZLINE_MSU1";

// Succeeds at once when the runtime is not initialised. An empty ROM path skips the ROM check. On
// failure the reason is in the runtime's last error and, when `error` is given, copied there; the
// steps before the failing one keep their effect (the resolved catalog, the state file, the active
// catalog), nothing after it happens.
bool mod_runtime_commit(ModRuntime& runtime, const std::filesystem::path& rom_path, std::string* error = nullptr);

// Sets QUARTZLINE_MSU1 to the first selected MSU-1 pack of an enabled feature, or to the empty
// text when there is none; every enabled MSU-1 resource must have a good status.
bool mod_msu1_pack_apply(ModRuntime& runtime, std::string& error);

// Replaces every package variant in the registry with the variants of the selected version of
// every installed package, enabled or not.
void mod_variants_register(ModRuntime& runtime);
