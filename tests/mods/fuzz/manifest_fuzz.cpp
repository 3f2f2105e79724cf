// libFuzzer target: manifest.toml texts from arbitrary bytes, through the line reader, every field
// rule and the validation, with the record bound a manifest file gets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mods/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModManifest manifest;
    std::string error;
    const bool ok = mod_manifest_parse_text(std::string_view(reinterpret_cast<const char*>(data), size), manifest,
                                            error, kModManifestRecordLimit);
    // An accepted manifest has no error text and a refused one always says why.
    if (ok != error.empty()) __builtin_trap();
    if (ok && manifest.features.size() + manifest.options.size() > kModManifestRecordLimit) __builtin_trap();
    return 0;
}
