// libFuzzer target: raw DEFLATE streams and Huffman code lengths from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mods/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first three bytes promise the output size (up to 16 MiB); the rest is the stream.
    const size_t expected = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16;
    std::vector<uint8_t> out;
    mod_inflate(data + 3, size - 3, expected, out);
    if (out.size() > expected) __builtin_trap();
    ModHuffmanTable table;
    mod_inflate_huffman_build(std::span<const uint8_t>(data + 3, size - 3 < 320 ? size - 3 : 320), table);
    return 0;
}
