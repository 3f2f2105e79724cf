// Raw DEFLATE (no zlib or gzip wrapper) expanded into a buffer of an exact, known size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A canonical Huffman code: count[n] symbols have code length n (count[0] counts the symbols
// without a code); symbol lists the coded symbols by code length, then by symbol value.
struct ModHuffmanTable {
    uint16_t count[16] = {};
    std::vector<uint16_t> symbol;
};

// Builds the canonical code of the given code lengths (one byte per symbol). Refuses lengths
// above 15, an all-zero list (the empty list included) and an over-subscribed code; an
// incomplete code is accepted.
bool mod_inflate_huffman_build(std::span<const uint8_t> lengths, ModHuffmanTable& table);

// Expands one raw DEFLATE stream into `out`, which must come out holding exactly `expected`
// bytes. Strict: a damaged stream, a stream that ends early or one that would produce more or
// fewer bytes than expected yields false. Never reads past `size` input bytes, never grows `out`
// past `expected` and never reads input after the final block.
bool mod_inflate(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);
