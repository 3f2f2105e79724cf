/*
 * Decodes raw DEFLATE into a buffer of known size. mod_inflate reads each block header through a
 * BitReader and handles the block by its type. Stored blocks are copied as they are, and Huffman
 * blocks are decoded by inflate_codes through decode_symbol and canonical tables from
 * mod_inflate_huffman_build. The fixed tables are built once, in a function-local static. One set
 * of dynamic tables is rebuilt for each dynamic block. The output is checked against `expected`
 * before every append, and the stream must end on its final block holding exactly `expected`
 * bytes.
 */
#include "mods/inflate.h"

#include <cstring>

namespace {

// No DEFLATE stream yields more than 1,032 bytes per input byte: the cheapest copy is a 1-bit
// length code for 258 bytes plus a 1-bit distance code. A larger promise can never be met, so
// it is refused before the output is reserved.
constexpr uint64_t kMaxExpansionPerByte = 1032;

// Indexed by length symbol minus 257. For example, symbol 265 is index 8: base 11 plus 1 extra bit
// gives a length of 11 or 12.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol. For example, symbol 4 has base 5 plus 1 extra bit, giving a distance
// of 5 or 6.
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the code-length code's lengths; only the first HCLEN
// entries are read, and the rest stay 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits least significant first through a 64-bit accumulator, refilled a byte at a time and only
// when a field needs more bits than it holds, so nothing past the final block is ever touched.
struct BitReader {
    // The whole input; reads stop at `size`.
    const uint8_t* data;
    size_t size;
    // The next input byte not yet moved into the accumulator.
    size_t pos = 0;
    // Holds `have` unread bits, the next bit lowest.
    uint64_t acc = 0;
    unsigned have = 0;

    // Before a refill, have < n <= 16, so the accumulator never holds more than 23 bits. n = 0
    // reads nothing and yields 0, which the zero-extra-bit table entries rely on.
    bool bits(unsigned n, uint32_t& value) {  // n <= 16
        while (have < n) {
            // Running out of input fails without consuming anything; bits already gathered stay in
            // the accumulator.
            if (pos >= size) return false;
            acc |= uint64_t(data[pos++]) << have;
            have += 8;
        }
        value = uint32_t(acc & ((uint64_t(1) << n) - 1));
        acc >>= n;
        have -= n;
        return true;
    }
    // Drops only the bits up to the next byte boundary; whole bytes still in the accumulator are
    // kept, which is why stored blocks read them first.
    void align() {
        unsigned drop = have & 7;
        acc >>= drop;
        have -= drop;
    }
};

// Huffman codes arrive most significant bit first, so the code grows by shifting left, one bit per
// length. For lengths A=1, B=2, C=2: bit 0 gives code 0 < 0+1, so A. Bits 1,1: after length 1,
// index=1, first=2 and code=2; then code=3 < 2+2, so at = 1+(3-2) = 2, which is C.
bool decode_symbol(BitReader& in, const ModHuffmanTable& t, unsigned& symbol) {
    uint32_t code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
        uint32_t bit;
        if (!in.bits(1, bit)) return false;
        code |= bit;
        uint32_t count = t.count[len];
        if (code < first + count) {
            size_t at = size_t(index) + (code - first);
            if (at >= t.symbol.size()) return false;
            symbol = t.symbol[at];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    // No symbol matched within 15 bits, which an incomplete code allows.
    return false;
}

// The fixed code: literals 0–143 use 8 bits, 144–255 use 9, 256–279 use 7 and 280–287 use 8; all
// 32 distance codes use 5 bits. Symbols 286, 287, 30 and 31 get codes but are refused when
// decoded.
struct FixedTables {
    ModHuffmanTable lit, dist;
    FixedTables() {
        uint8_t l[288];
        for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        uint8_t d[32];
        std::memset(d, 5, sizeof d);
        mod_inflate_huffman_build(l, lit);
        mod_inflate_huffman_build(d, dist);
    }
};

// Header counts: HLIT is 5 bits plus 257, HDIST is 5 bits plus 1 and HCLEN is 4 bits plus 4. At
// most 288 + 32 lengths, which is exactly the size of `lengths`.
bool read_dynamic_tables(BitReader& in, ModHuffmanTable& cl, ModHuffmanTable& lit, ModHuffmanTable& dist) {
    uint32_t hlit, hdist, hclen;
    if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;

    uint8_t cl_lengths[19] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t v;
        if (!in.bits(3, v)) return false;
        cl_lengths[kCodeLengthOrder[i]] = uint8_t(v);
    }
    if (!mod_inflate_huffman_build(cl_lengths, cl)) return false;

    // Literal/length and distance lengths share one array, so a repeat may run across the boundary
    // between the two lists.
    uint8_t lengths[288 + 32] = {};
    const uint32_t total = hlit + hdist;
    uint32_t n = 0;
    while (n < total) {
        unsigned sym;
        if (!decode_symbol(in, cl, sym)) return false;
        if (sym < 16) {
            lengths[n++] = uint8_t(sym);
            continue;
        }
        uint32_t repeat, extra;
        uint8_t value = 0;
        if (sym == 16) {
            // Code 16 repeats the previous length 3 to 6 times, so it needs a previous length.
            if (n == 0) return false;
            value = lengths[n - 1];
            if (!in.bits(2, extra)) return false;
            repeat = 3 + extra;
        } else if (sym == 17) {
            if (!in.bits(3, extra)) return false;
            repeat = 3 + extra;
        } else {
            if (!in.bits(7, extra)) return false;
            repeat = 11 + extra;
        }
        // A run may not pass the announced total; e.g. with 2 lengths left, a repeat of 3 fails.
        if (n + repeat > total) return false;
        while (repeat--) lengths[n++] = value;
    }
    // Each half must pass mod_inflate_huffman_build's checks, including its refusal of an all-zero
    // list.
    return mod_inflate_huffman_build(std::span<const uint8_t>(lengths, hlit), lit) &&
           mod_inflate_huffman_build(std::span<const uint8_t>(lengths + hlit, hdist), dist);
}

// Decodes symbols until end-of-block (256). A literal is refused once `out` already holds
// `expected` bytes.
bool inflate_codes(BitReader& in, const ModHuffmanTable& lit, const ModHuffmanTable& dist, size_t expected,
                   std::vector<uint8_t>& out) {
    for (;;) {
        unsigned sym;
        if (!decode_symbol(in, lit, sym)) return false;
        if (sym < 256) {
            if (out.size() >= expected) return false;
            out.push_back(uint8_t(sym));
            continue;
        }
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;  // symbols 286 and 287
        uint32_t extra;
        if (!in.bits(kLengthExtra[sym], extra)) return false;
        size_t length = kLengthBase[sym] + extra;
        unsigned dsym;
        if (!decode_symbol(in, dist, dsym)) return false;
        if (dsym >= 30) return false;
        if (!in.bits(kDistExtra[dsym], extra)) return false;
        size_t distance = kDistBase[dsym] + extra;
        // A distance may not reach before the start of the output, and a copy may not pass
        // `expected`. With 10 bytes out, distance 3 and length 5, the copy reads positions 7 to
        // 11, the last two of which it has just written.
        if (distance > out.size() || length > expected - out.size()) return false;
        // One byte at a time: an overlapping copy repeats the last `distance` bytes.
        size_t from = out.size() - distance;
        for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
}

}  // namespace

// Counts lengths per size, checks the counts, then places each coded symbol at the next free slot
// of its length.
bool mod_inflate_huffman_build(std::span<const uint8_t> lengths, ModHuffmanTable& t) {
    std::memset(t.count, 0, sizeof t.count);
    t.symbol.clear();
    for (uint8_t len : lengths) {
        if (len > 15) return false;
        ++t.count[len];
    }
    // Also refuses the empty list, since 0 equals 0.
    if (t.count[0] == lengths.size()) return false;

    // Starts with one code of length 0; each step doubles the codes available and subtracts those
    // used. Three codes of length 1 give 2 − 3 = −1 and are refused; anything left over marks an
    // incomplete code, which is accepted.
    int left = 1;
    for (int n = 1; n <= 15; ++n) {
        left = 2 * left - t.count[n];
        if (left < 0) return false;
    }
    // offset[n] is where the length-n symbols start in `symbol`; offset[1] is 0.
    uint32_t offset[16] = {};
    for (int n = 1; n < 15; ++n) offset[n + 1] = offset[n] + t.count[n];
    t.symbol.resize(lengths.size() - t.count[0]);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) t.symbol[offset[lengths[s]]++] = uint16_t(s);
    return true;
}

// Null or empty input always yields false: a positive `expected` fails the size check, and 0 fails
// on the first header bit.
bool mod_inflate(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
    out.clear();
    if (data == nullptr) size = 0;
    // Skipped when size * 1032 could overflow. Otherwise 10 input bytes allow at most 10,320 bytes
    // of output.
    if (size < UINT64_MAX / kMaxExpansionPerByte && uint64_t(expected) > uint64_t(size) * kMaxExpansionPerByte)
        return false;
    // Reserved once; no path appends past `expected`, so the buffer never reallocates while
    // decoding.
    out.reserve(expected);

    // Built on the first call, once for the process.
    static const FixedTables fixed;
    // One set of dynamic tables for the whole stream: a stream of many small blocks then costs
    // no allocation per block.
    ModHuffmanTable cl, lit, dist;
    BitReader in{data, size};
    for (;;) {
        uint32_t final_block, type;
        // Each block starts with its final flag, then a 2-bit type.
        if (!in.bits(1, final_block) || !in.bits(2, type)) return false;
        if (type == 0) {
            // Stored block: skip to a byte boundary, then LEN and NLEN, which must be each other's
            // complement (e.g. 0x0005 and 0xFFFA).
            in.align();
            uint32_t len, nlen;
            if (!in.bits(16, len) || !in.bits(16, nlen)) return false;
            if ((len ^ 0xFFFFu) != nlen || len > expected - out.size()) return false;
            // Whole bytes still in the accumulator come first, then the rest straight from the input.
            while (len > 0 && in.have >= 8) {
                uint32_t byte;
                // Cannot fail: the loop condition ensures at least 8 bits are held.
                in.bits(8, byte);
                out.push_back(uint8_t(byte));
                --len;
            }
            // The rest of the stored bytes must all be present in the input.
            if (len > in.size - in.pos) return false;
            out.insert(out.end(), in.data + in.pos, in.data + in.pos + len);
            in.pos += len;
        } else if (type == 1) {
            if (!inflate_codes(in, fixed.lit, fixed.dist, expected, out)) return false;
        } else if (type == 2) {
            if (!read_dynamic_tables(in, cl, lit, dist)) return false;
            if (!inflate_codes(in, lit, dist, expected, out)) return false;
        } else {
            // Type 3 is refused.
            return false;
        }
        // The final block ends the stream, and its total must be exact; any input bytes after it
        // are never read.
        if (final_block) return out.size() == expected;
    }
}
