// libFuzzer target: archive images from arbitrary bytes, through the directory walk, the path
// rule and every file row's content (local header, payload, expansion, CRC-32), all in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mods/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image(data, size);
    std::vector<ModZipEntry> rows;
    std::string error;
    if (!mod_zip_read_directory(image, rows, &error)) return 0;
    // An accepted directory never has the extraction read more compressed bytes than the image
    // holds, nor one local header twice.
    uint64_t compressed = 0;
    std::vector<uint32_t> headers;
    for (const ModZipEntry& e : rows) {
        if (e.is_directory) continue;
        compressed += e.compressed_size;
        headers.push_back(e.local_header_offset);
    }
    if (compressed > size) __builtin_trap();
    std::sort(headers.begin(), headers.end());
    if (std::adjacent_find(headers.begin(), headers.end()) != headers.end()) __builtin_trap();
    for (const ModZipEntry& e : rows) {
        std::string normal;
        std::string_view name = e.name;
        if (e.is_directory) name.remove_suffix(1);
        if (!mod_zip_path_normalize(name, normal)) __builtin_trap();  // the walk already passed it
        if (e.is_directory) continue;
        std::vector<uint8_t> buffer;
        std::span<const uint8_t> content;
        if (mod_zip_entry_content(image, e, buffer, content, &error) && content.size() != e.uncompressed_size)
            __builtin_trap();
    }
    return 0;
}
