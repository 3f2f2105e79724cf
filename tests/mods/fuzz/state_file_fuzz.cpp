// libFuzzer target: state.toml texts from arbitrary bytes through the state-file loader, against a
// runtime with one installed package whose options the loader checks the stored values by; what
// loads is written back, and that text must load again and write back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mods/state_file.h"

namespace {

ModRuntime installed_runtime() {
    ModRuntime rt;
    rt.root = "/nonexistent-fuzz-root";
    ModManifest m;
    m.id = "pack";
    m.version = "1.0";
    ModFeature f;
    f.id = "main";
    m.features.push_back(f);
    ModOption o;
    o.feature = "main";
    o.id = "level";
    o.type = kModOptionInteger;
    o.min = 0;
    o.max = 9;
    m.options.push_back(o);
    rt.installed["pack"]["1.0"] = m;
    return rt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ModRuntime base = installed_runtime();
    ModRuntime rt = base;
    std::string error;
    if (!mod_state_load_text(rt, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", error))
        return 0;
    ModRuntime again = base;
    std::string error2;
    const std::string text = mod_state_text(rt);
    if (!mod_state_load_text(again, text, "fuzz", error2)) __builtin_trap();
    if (mod_state_text(again) != text) __builtin_trap();
    return 0;
}
