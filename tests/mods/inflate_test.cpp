#include "mods/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Raw DEFLATE from zlib, the reference encoder.
Bytes zlib_deflate(const Bytes& in, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes zlib_inflate(const Bytes& in, size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(size + 1);  // never a null buffer, which zlib refuses
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Mixed content: runs, repeated phrases, text and noise, so every code path of the encoder shows up.
Bytes sample(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    const std::string words[] = {"course ", "rally ", "vortle ", "checkpoint ", "\n", "lap 3 "};
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0: out.insert(out.end(), rng() % 300, uint8_t(rng())); break;
        case 1:
            for (int i = rng() % 40; i > 0; --i) {
                const std::string& w = words[rng() % 6];
                out.insert(out.end(), w.begin(), w.end());
            }
            break;
        case 2:
            for (int i = rng() % 200; i > 0; --i) out.push_back(uint8_t(rng()));
            break;
        default:
            if (out.size() > 10) {
                size_t from = rng() % out.size(), n = rng() % 500;
                for (size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
            }
        }
    }
    out.resize(size);
    return out;
}

TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
    const size_t sizes[] = {0, 1, 257, 70000, 300000};
    for (size_t size : sizes) {
        Bytes plain = sample(size, uint32_t(size) + 7);
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
                if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                Bytes packed = zlib_deflate(plain, level, strategy);
                Bytes out;
                ASSERT_TRUE(mod_inflate(packed.data(), packed.size(), plain.size(), out))
                    << "size " << size << " level " << level << " strategy " << strategy;
                ASSERT_EQ(out, plain) << "size " << size << " level " << level << " strategy " << strategy;
                ASSERT_EQ(out, zlib_inflate(packed, plain.size()));
            }
        }
    }
}

TEST(Inflate, SizeMustComeOutExactly) {
    Bytes plain = sample(5000, 3);
    Bytes packed = zlib_deflate(plain, 6);
    Bytes out;
    EXPECT_FALSE(mod_inflate(packed.data(), packed.size(), plain.size() + 1, out));  // one short
    EXPECT_FALSE(mod_inflate(packed.data(), packed.size(), plain.size() - 1, out));  // one more
    EXPECT_LE(out.size(), plain.size() - 1);
    // Every prefix of the stream ends early.
    for (size_t cut = 0; cut < packed.size(); cut += 97)
        EXPECT_FALSE(mod_inflate(packed.data(), cut, plain.size(), out)) << cut;
    // Input after the final block is never read.
    Bytes padded = packed;
    padded.insert(padded.end(), 10000, 0xFF);
    EXPECT_TRUE(mod_inflate(padded.data(), padded.size(), plain.size(), out));
    EXPECT_EQ(out, plain);
    // A promise no stream could keep is refused before anything is reserved.
    EXPECT_FALSE(mod_inflate(packed.data(), packed.size(), size_t(1) << 40, out));
    EXPECT_FALSE(mod_inflate(nullptr, 0, 0, out));
}

// Hand-made streams. DEFLATE fields go least significant bit first, Huffman codes most significant
// bit first.
struct BitWriter {
    Bytes bytes;
    unsigned used = 0;
    void bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (used == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << used);
            used = (used + 1) & 7;
        }
    }
    void code(uint32_t code, unsigned len) {
        for (unsigned i = len; i-- > 0;) bits((code >> i) & 1, 1);
    }
};

// Canonical codes of a list of code lengths (the encoder's side of RFC 1951 3.2.2).
std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths) {
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t code = 0;
    for (int n = 1; n < 16; ++n) next[n] = code = (code + count[n - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

struct Code {
    std::vector<uint8_t> len;
    std::vector<uint32_t> code;
    explicit Code(std::vector<uint8_t> l) : len(std::move(l)), code(canonical(len)) {}
    void put(BitWriter& w, unsigned sym) const { w.code(code.at(sym), len.at(sym)); }
};

Code fixed_lit() {
    std::vector<uint8_t> l(288);
    for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return Code(l);
}
Code fixed_dist() { return Code(std::vector<uint8_t>(32, 5)); }

// A dynamic header whose code-length code gives all 19 symbols 5 bits (symbol s has code s), then
// the given code-length symbols, each with its extra bits.
struct ClItem {
    unsigned sym;
    uint32_t extra = 0;
};
void dynamic_header(BitWriter& w, bool final, unsigned hlit, unsigned hdist, const std::vector<ClItem>& items) {
    w.bits(final, 1);
    w.bits(2, 2);
    w.bits(hlit - 257, 5);
    w.bits(hdist - 1, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(5, 3);
    for (const ClItem& it : items) {
        w.code(it.sym, 5);
        if (it.sym == 16) w.bits(it.extra, 2);
        if (it.sym == 17) w.bits(it.extra, 3);
        if (it.sym == 18) w.bits(it.extra, 7);
    }
}
std::vector<ClItem> literal_lengths(const std::vector<uint8_t>& lengths) {
    std::vector<ClItem> items;
    for (uint8_t l : lengths) items.push_back({l});
    return items;
}

bool run(const Bytes& s, size_t expected, Bytes* result = nullptr) {
    Bytes out;
    bool ok = mod_inflate(s.data(), s.size(), expected, out);
    if (result) *result = out;
    return ok;
}

TEST(Inflate, StoredBlocks) {
    EXPECT_TRUE(run({0x01, 0x00, 0x00, 0xFF, 0xFF}, 0));
    EXPECT_FALSE(run({}, 0));
    Bytes out;
    EXPECT_TRUE(run({0x00, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x01, 0x01, 0x00, 0xFE, 0xFF, 'c'}, 3, &out));
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));
    EXPECT_FALSE(run({0x01, 0x01, 0x00, 0xFF, 0xFF, 'a'}, 1));           // NLEN not the complement
    EXPECT_FALSE(run({0x01, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b'}, 1));      // one byte more than expected
    EXPECT_FALSE(run({0x01, 0x02, 0x00, 0xFD, 0xFF, 'a'}, 2));           // data cut short
    EXPECT_FALSE(run({0x00, 0x00, 0x00, 0xFF, 0xFF}, 0));                // no final block
    EXPECT_FALSE(run({0x07}, 0));                                        // block type 3
}

TEST(Inflate, FixedBlocks) {
    const Code lit = fixed_lit(), dist = fixed_dist();
    auto stream = [&](unsigned dist_sym, unsigned len_sym) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        lit.put(w, 'a');
        lit.put(w, len_sym);
        dist.put(w, dist_sym);
        lit.put(w, 256);
        return w.bytes;
    };
    Bytes out;
    ASSERT_TRUE(run(stream(0, 285), 259, &out));  // 258 at distance 1 repeats the last byte
    EXPECT_EQ(out, Bytes(259, 'a'));
    EXPECT_FALSE(run(stream(0, 285), 258));      // the copy would pass the expected size
    EXPECT_FALSE(run(stream(0, 285), 260));      // ends one short
    EXPECT_FALSE(run(stream(1, 285), 259));      // distance 2 reaches before the first byte
    EXPECT_FALSE(run(stream(30, 285), 259));     // distance symbols 30 and 31
    EXPECT_FALSE(run(stream(31, 285), 259));
    EXPECT_FALSE(run(stream(0, 286), 259));      // length symbols 286 and 287
    EXPECT_FALSE(run(stream(0, 287), 259));

    BitWriter w;  // a literal once the output is full
    w.bits(1, 1);
    w.bits(1, 2);
    lit.put(w, 'a');
    lit.put(w, 'b');
    lit.put(w, 256);
    EXPECT_FALSE(run(w.bytes, 1));
    EXPECT_TRUE(run(w.bytes, 2));
}

TEST(Inflate, DynamicHeaders) {
    // HLIT 288 and HDIST 32: literal/length lengths 9 for all 288 symbols except 64 of length 8
    // (a complete code), distance lengths 5 for all 32.
    std::vector<uint8_t> ll(288, 9);
    for (int i = 0; i < 32; ++i) ll[i] = 8;  // 32*2^-8 + 256*2^-9 = 0.625: incomplete, usable
    std::vector<uint8_t> dl(32, 5);
    std::vector<uint8_t> all = ll;
    all.insert(all.end(), dl.begin(), dl.end());
    const Code lit(ll), dist(dl);
    auto block = [&](unsigned len_sym, unsigned dist_sym) {
        BitWriter w;
        dynamic_header(w, true, 288, 32, literal_lengths(all));
        lit.put(w, 'x');
        if (len_sym) {
            lit.put(w, len_sym);
            dist.put(w, dist_sym);
        }
        lit.put(w, 256);
        return w.bytes;
    };
    Bytes out;
    EXPECT_TRUE(run(block(0, 0), 1, &out));
    EXPECT_EQ(out, Bytes{'x'});
    EXPECT_TRUE(run(block(257, 0), 4));
    EXPECT_FALSE(run(block(286, 0), 4));
    EXPECT_FALSE(run(block(287, 0), 4));
    EXPECT_FALSE(run(block(257, 30), 4));
    EXPECT_FALSE(run(block(257, 31), 4));

    // Literals only, but every distance length 0: refused.
    {
        BitWriter w;
        std::vector<ClItem> items = literal_lengths(std::vector<uint8_t>(257, 9));
        items.push_back({0});
        dynamic_header(w, true, 257, 1, items);
        EXPECT_FALSE(run(w.bytes, 0));
    }
    // An incomplete code: one distance code of length 1, then a copy through it.
    {
        std::vector<uint8_t> l2(257, 9);
        std::vector<ClItem> items = literal_lengths(l2);
        items.push_back({1});
        BitWriter w;
        dynamic_header(w, true, 258, 1, [&] {
            auto v = literal_lengths(std::vector<uint8_t>(258, 9));
            v.push_back({1});
            return v;
        }());
        const Code c(std::vector<uint8_t>(258, 9));
        c.put(w, 'q');
        c.put(w, 257);  // length 3
        w.code(0, 1);   // distance symbol 0
        c.put(w, 256);
        ASSERT_TRUE(run(w.bytes, 4, &out));
        EXPECT_EQ(out, Bytes(4, 'q'));
    }
    // Repeats: 16 first is refused; 17/18 zeros and 16 across the literal/distance border work; a
    // repeat past HLIT + HDIST is refused.
    {
        BitWriter w;
        dynamic_header(w, true, 257, 1, {{16, 0}});
        EXPECT_FALSE(run(w.bytes, 0));
    }
    {
        // 0..255 length 9 ... written as 9, then 16 repeats; symbol 256 and the distance share a
        // final 16 that runs from one part into the other.
        std::vector<ClItem> items{{9}};
        for (int left = 257 - 1 - 2; left > 0;) {
            unsigned n = std::min(left, 6);
            items.push_back({16, n - 3});
            left -= n;
            if (left > 0 && left < 3) {  // finish with plain lengths
                while (left--) items.push_back({9});
                left = 0;
            }
        }
        items.push_back({16, 0});  // three more 9s: symbols 255, 256 and distance 0
        BitWriter ok;
        dynamic_header(ok, true, 257, 1, items);
        const Code c(std::vector<uint8_t>(257, 9));
        c.put(ok, 'z');
        c.put(ok, 256);
        ASSERT_TRUE(run(ok.bytes, 1, &out));
        EXPECT_EQ(out, Bytes{'z'});

        std::vector<ClItem> too_long = items;
        too_long.back() = {16, 1};  // four repeats: one past HLIT + HDIST
        BitWriter bad;
        dynamic_header(bad, true, 257, 1, too_long);
        EXPECT_FALSE(run(bad.bytes, 1));
        BitWriter bad18;
        dynamic_header(bad18, true, 257, 1, {{18, 127}, {18, 127}, {18, 0}});  // 138+138+11 > 258
        EXPECT_FALSE(run(bad18.bytes, 0));
    }
    // An over-subscribed literal/length code.
    {
        BitWriter w;
        std::vector<uint8_t> over(257, 8);
        over.push_back(1);
        dynamic_header(w, true, 257, 1, literal_lengths(over));
        EXPECT_FALSE(run(w.bytes, 0));
    }
}

TEST(InflateHuffman, TableRules) {
    ModHuffmanTable t;
    EXPECT_FALSE(mod_inflate_huffman_build({}, t));
    const uint8_t zeros[4] = {};
    EXPECT_FALSE(mod_inflate_huffman_build(zeros, t));
    const uint8_t too_long[2] = {16, 1};
    EXPECT_FALSE(mod_inflate_huffman_build(too_long, t));
    const uint8_t over[3] = {1, 1, 1};
    EXPECT_FALSE(mod_inflate_huffman_build(over, t));
    const uint8_t incomplete[3] = {0, 1, 0};
    EXPECT_TRUE(mod_inflate_huffman_build(incomplete, t));
    EXPECT_EQ(t.symbol, (std::vector<uint16_t>{1}));
    // RFC 1951's example: lengths (3,3,3,3,3,2,4,4) for A..H.
    const uint8_t rfc[8] = {3, 3, 3, 3, 3, 2, 4, 4};
    ASSERT_TRUE(mod_inflate_huffman_build(rfc, t));
    EXPECT_EQ(t.count[2], 1);
    EXPECT_EQ(t.count[3], 5);
    EXPECT_EQ(t.count[4], 2);
    EXPECT_EQ(t.symbol, (std::vector<uint16_t>{5, 0, 1, 2, 3, 4, 6, 7}));
}

}  // namespace
