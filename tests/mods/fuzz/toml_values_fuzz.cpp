// libFuzzer target: the TOML value readers shared by manifest.toml and state.toml, each fed the
// same arbitrary text; a string that reads is quoted and read back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mods/manifest.h"
#include "mods/toml_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string line = mod_strip_comment(text);
    if (line.size() > text.size()) __builtin_trap();
    (void)mod_trim(text);
    std::string s;
    if (mod_toml_parse_string(text, s)) {
        std::string back;
        if (!mod_toml_parse_string(mod_toml_quote(s), back) || back != s) __builtin_trap();
    }
    bool b = false;
    (void)mod_toml_parse_bool(text, b);
    int64_t i = 0;
    (void)mod_toml_parse_int(text, i);
    uint32_t u = 0;
    if (mod_toml_parse_u32(text, u) && u > 0xFFFFFFFFull) __builtin_trap();
    std::vector<std::string> refs;
    (void)mod_toml_parse_feature_refs(text, refs);
    std::vector<ModBootPoke> pokes;
    if (mod_toml_parse_boot_pokes(text, pokes) && pokes.size() > 8) __builtin_trap();
    uint32_t address = 0;
    uint8_t value = 0;
    if (mod_toml_parse_selector_wram(text, address, value) && address >= 0x20000) __builtin_trap();
    std::string target = "kept";
    (void)mod_toml_assign_string(text, target);
    return 0;
}
