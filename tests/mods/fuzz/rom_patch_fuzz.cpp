// libFuzzer target: IPS, IPS32 and BPS patches from arbitrary bytes against a small source image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mods/rom_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static uint8_t source[4096];
    static bool filled = false;
    if (!filled) {
        for (size_t i = 0; i < sizeof source; ++i) source[i] = uint8_t(i * 131 + 7);
        filled = true;
    }
    // The first byte picks the source length (0 to 4,080 bytes); the rest is the patch.
    const uint64_t source_len = uint64_t(data[0]) * 16;
    uint8_t* out = nullptr;
    uint64_t out_len = 0;
    if (rom_patch_apply(source_len ? source : nullptr, source_len, data + 1, size - 1, &out, &out_len)) {
        if (out_len > kRomPatchOutputLimit) __builtin_trap();
        std::free(out);
    }
    return 0;
}
