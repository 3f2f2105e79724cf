#include "mods/rom_patch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/hash.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

enum class Fn { Any, Ips, Bps };

// Applies a patch; nullopt-like by result flag. The buffer is checked to belong to the C heap.
bool apply(Fn fn, const Bytes& source, const Bytes& patch, Bytes* out = nullptr) {
    uint8_t* data = reinterpret_cast<uint8_t*>(0x1);  // must stay untouched on refusal
    uint64_t len = 12345;
    auto f = fn == Fn::Ips ? rom_patch_apply_ips : fn == Fn::Bps ? rom_patch_apply_bps : rom_patch_apply;
    bool ok = f(source.empty() ? nullptr : source.data(), source.size(), patch.empty() ? nullptr : patch.data(),
                patch.size(), &data, &len);
    if (!ok) {
        EXPECT_EQ(data, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(len, 12345u);
        return false;
    }
    if (out) out->assign(data, data + len);
    std::free(data);
    return true;
}

// IPS records, written the way the format spells them.
struct Ips {
    Bytes b;
    bool wide;
    explicit Ips(bool ips32 = false) : b(str(ips32 ? "IPS32" : "PATCH")), wide(ips32) {}
    Ips& offset(uint64_t o) {
        if (wide) b.push_back(uint8_t(o >> 24));
        b.push_back(uint8_t(o >> 16));
        b.push_back(uint8_t(o >> 8));
        b.push_back(uint8_t(o));
        return *this;
    }
    Ips& data(uint64_t o, const Bytes& d) {
        offset(o);
        b.push_back(uint8_t(d.size() >> 8));
        b.push_back(uint8_t(d.size()));
        b.insert(b.end(), d.begin(), d.end());
        return *this;
    }
    Ips& run(uint64_t o, uint16_t count, uint8_t fill) {
        offset(o);
        b.insert(b.end(), {0, 0, uint8_t(count >> 8), uint8_t(count), fill});
        return *this;
    }
    Ips& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes end() const {
        Bytes e = b;
        for (char c : std::string(wide ? "EEOF" : "EOF")) e.push_back(uint8_t(c));
        return e;
    }
};

TEST(RomPatchIps, Records) {
    Bytes src(16);
    for (int i = 0; i < 16; ++i) src[i] = uint8_t(0x40 + i);
    Bytes out;

    ASSERT_TRUE(apply(Fn::Any, src, str("PATCHEOF"), &out));
    EXPECT_EQ(out, src);
    ASSERT_TRUE(apply(Fn::Any, {}, str("PATCHEOF"), &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(apply(Fn::Any, src, str("PATCHEO")));
    EXPECT_FALSE(apply(Fn::Any, src, str("IPS32EOF")));
    ASSERT_TRUE(apply(Fn::Any, src, str("IPS32EEOF"), &out));
    EXPECT_EQ(out, src);

    // A data record past the end zero-fills the gap.
    ASSERT_TRUE(apply(Fn::Any, src, Ips().data(0x100, {1, 2, 3, 4}).end(), &out));
    ASSERT_EQ(out.size(), 0x104u);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
    for (size_t i = 0x10; i < 0x100; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[0x103], 4);

    // A run record writes exactly count bytes; a count of 0 still extends to its offset.
    ASSERT_TRUE(apply(Fn::Ips, src, Ips().run(2, 3, 0xAA).end(), &out));
    Bytes expect = src;
    expect[2] = expect[3] = expect[4] = 0xAA;
    EXPECT_EQ(out, expect);
    ASSERT_TRUE(apply(Fn::Ips, src, Ips().run(0x20, 0, 0xAA).end(), &out));
    EXPECT_EQ(out.size(), 0x20u);

    // IPS32 reaches past 16 MiB; a patch that grows the image record by record.
    Ips wide(true);
    wide.data(0x01000000, {9});
    ASSERT_TRUE(apply(Fn::Any, {}, wide.end(), &out));
    EXPECT_EQ(out.size(), 0x01000001u);
    EXPECT_EQ(out.back(), 9);
    Ips grow;
    for (int i = 0; i < 200; ++i) grow.data(uint64_t(i) * 5000, {uint8_t(i)});
    ASSERT_TRUE(apply(Fn::Any, src, grow.end(), &out));
    EXPECT_EQ(out.size(), 199u * 5000 + 1);
    EXPECT_EQ(out[150 * 5000], 150);

    // Endings: 2 leftover bytes without a marker are accepted; 3 that are not "EOF" are a record
    // missing its size; bytes after "EOF" are ignored.
    ASSERT_TRUE(apply(Fn::Any, src, Ips().data(0, {7}).raw("xy").b, &out));
    EXPECT_EQ(out[0], 7);
    EXPECT_FALSE(apply(Fn::Any, src, Ips().data(0, {7}).raw("xyz").b));
    Bytes trailing = Ips().data(0, {7}).end();
    trailing.insert(trailing.end(), {0, 0, 1, 0, 1, 5});
    ASSERT_TRUE(apply(Fn::Any, src, trailing, &out));
    EXPECT_EQ(out.size(), src.size());
    // A record at the offset whose bytes spell the end marker is read as the end.
    ASSERT_TRUE(apply(Fn::Any, src, Ips().data(0x454F46, {1}).end(), &out));
    EXPECT_EQ(out, src);
    // Truncated records.
    EXPECT_FALSE(apply(Fn::Any, src, Ips().raw("\x00\x00\x01\x00\x05" "ab").b));           // data cut short
    EXPECT_FALSE(apply(Fn::Any, src, Ips().raw(std::string("\x00\x00\x01\x00\x00\x00", 6)).b));  // run cut short
}

TEST(RomPatchIps, OutputCap) {
    Bytes out;
    // 20 bytes of IPS32 that would need 4 GiB: refused without trying.
    Bytes tiny = Ips(true).run(0xFFFF0000, 0xFFFF, 1).end();
    EXPECT_LE(tiny.size(), 20u);
    EXPECT_FALSE(apply(Fn::Ips, {}, tiny));
    EXPECT_FALSE(apply(Fn::Ips, {}, Ips(true).data(0xFFFFFFFE, {1, 2}).end()));
    // The limit itself is reachable, one byte more is not.
    ASSERT_TRUE(apply(Fn::Ips, {}, Ips(true).run(kRomPatchOutputLimit - 1, 1, 0x55).end(), &out));
    EXPECT_EQ(out.size(), kRomPatchOutputLimit);
    EXPECT_EQ(out.back(), 0x55);
    out.clear();
    out.shrink_to_fit();
    EXPECT_FALSE(apply(Fn::Ips, {}, Ips(true).run(kRomPatchOutputLimit, 1, 0x55).end()));
}

// BPS patches built from actions, with the three CRC-32 values filled in.
struct Bps {
    Bytes body;
    void num(uint64_t v) {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                body.push_back(0x80 | x);
                break;
            }
            body.push_back(x);
            --v;
        }
    }
    Bps(uint64_t source_size, uint64_t target_size, const std::string& metadata = {}) {
        body = str("BPS1");
        num(source_size);
        num(target_size);
        num(metadata.size());
        body.insert(body.end(), metadata.begin(), metadata.end());
    }
    Bps& source_read(uint64_t len) { return action(0, len); }
    Bps& target_read(const Bytes& d) {
        action(1, d.size());
        body.insert(body.end(), d.begin(), d.end());
        return *this;
    }
    Bps& copy(unsigned kind, uint64_t len, int64_t move) {
        action(kind, len);
        num(uint64_t(move < 0 ? -move : move) << 1 | (move < 0));
        return *this;
    }
    Bps& action(unsigned kind, uint64_t len) {
        num((len - 1) << 2 | kind);
        return *this;
    }
    Bytes finish(const Bytes& source, const Bytes& target) const {
        Bytes p = body;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
        };
        put32(crc32_compute(source.data(), source.size()));
        put32(crc32_compute(target.data(), target.size()));
        put32(crc32_compute(p.data(), p.size()));
        return p;
    }
};

TEST(RomPatchBps, Actions) {
    const Bytes src = str("The quick brown fox jumps over the lazy dog");
    // target: "The quick red fox fox fox jumps over" built from every action kind.
    Bytes target = str("The quick red fox fox fox jumps over");
    Bps b(src.size(), target.size(), "<meta/>");
    b.source_read(10);                // "The quick "
    b.target_read(str("red"));        // "red"
    b.copy(2, 4, 15);                 // " fox" from the source at 15
    b.copy(3, 8, 13);                 // " fox fox" from the output at 13 (overlapping)
    b.copy(2, 11, 19 - 15 - 4);       // " jumps over" from the source at 19
    Bytes patch = b.finish(src, target);
    Bytes out;
    ASSERT_TRUE(apply(Fn::Any, src, patch, &out));
    EXPECT_EQ(out, target);

    // A target copy one byte behind the output repeats that byte.
    Bytes runs = str("abbbbbbbbb");
    Bps r(0, runs.size());
    r.target_read(str("ab"));
    r.copy(3, 8, 1);
    ASSERT_TRUE(apply(Fn::Bps, {}, r.finish({}, runs), &out));
    EXPECT_EQ(out, runs);

    // Target size 0, no actions, target CRC-32 0.
    ASSERT_TRUE(apply(Fn::Bps, src, Bps(src.size(), 0).finish(src, {}), &out));
    EXPECT_TRUE(out.empty());
}

TEST(RomPatchBps, Refusals) {
    const Bytes src = str("0123456789abcdef");
    const Bytes target = str("0123xyz789abcdef");
    auto good = [&] {
        Bps b(src.size(), target.size());
        b.source_read(4).target_read(str("xyz")).copy(2, 9, 7);
        return b;
    };
    const Bytes patch = good().finish(src, target);
    ASSERT_TRUE(apply(Fn::Bps, src, patch));

    Bytes flipped = patch;
    flipped[6] ^= 0x01;
    struct Whole {
        const char* what;
        Bytes source, patch;
        const char* why;
    } wholes[] = {
        {"flipped body byte", src, flipped, "BPS patch checksum failed"},  // before the source is read
        {"another source", str("0123456789abcdeX"), patch, "BPS source checksum failed"},
        {"shorter source", str("0123456789abcde"), patch, "BPS source checksum failed"},
        {"stray byte after the actions", src, [&] { Bps b = good(); b.body.push_back(0x80); return b.finish(src, target); }(),
         "BPS patch has bytes after its actions"},
        {"wrong target", src, good().finish(src, str("0123xyz789abcdeX")), "BPS target checksum failed"},
    };
    for (const Whole& c : wholes) {
        EXPECT_FALSE(apply(Fn::Bps, c.source, c.patch)) << c.what;
        EXPECT_STREQ(rom_patch_refusal(), c.why) << c.what;
    }

    // Each patch below is well formed but for its one fault, and its target checksum is that of
    // the output an applier without the check would produce where one exists: the refusal
    // must come from the step named.
    const Bytes four(4, 0);
    struct Case {
        const char* what;
        Bytes patch;
        const char* why;
    } cases[] = {
        {"source read past the source", [&] { Bps b(src.size(), 20); b.source_read(20); return b.finish(src, Bytes(20)); }(),
         "BPS source read runs past the source"},
        {"target read into the footer", [&] { Bps b(src.size(), 4); b.action(1, 4); b.body.push_back('x'); return b.finish(src, four); }(),
         "BPS target read runs into the footer"},
        {"length past the target", [&] { Bps b(src.size(), 4); b.source_read(5); return b.finish(src, four); }(),
         "BPS action runs past the target"},
        {"source copy before 0", [&] { Bps b(src.size(), 4); b.copy(2, 4, -1); return b.finish(src, four); }(),
         "BPS copy starts before the first byte"},
        {"source copy past the end", [&] { Bps b(src.size(), 4); b.copy(2, 4, 13); return b.finish(src, four); }(),
         "BPS source copy runs past the source"},
        {"target copy ahead of output", [&] { Bps b(src.size(), 4); b.target_read(str("a")).copy(3, 3, 1); return b.finish(src, str("aaaa")); }(),
         "BPS target copy reads ahead of the output"},
        {"actions missing", [&] { Bps b(src.size(), 4); return b.finish(src, four); }(), "BPS number runs into the footer"},
        {"source size differs", [&] { Bps b(src.size() + 1, 1); b.source_read(1); return b.finish(src, str("0")); }(),
         "BPS source size differs"},
        {"metadata past the body", [&] { Bps b(src.size(), 0); b.body.back() = 0x80 | 100; return b.finish(src, {}); }(),
         "BPS metadata runs into the footer"},
        {"number overflows", [&] { Bps b(src.size(), 1); b.body.insert(b.body.end(), 10, 0x7F); b.body.push_back(0x81); return b.finish(src, str("0")); }(),
         "BPS number exceeds 64 bits"},
        {"cursor far past the source", [&] { Bps b(src.size(), 1); b.action(2, 1); b.num(~uint64_t(0) - 1); return b.finish(src, str("0")); }(),
         "BPS source copy runs past the source"},
        // The cursor stands at 4 after the first copy; moving it on by 2^63 - 1 leaves int64.
        {"cursor leaves int64 upwards", [&] { Bps b(src.size(), 5); b.copy(2, 4, 0); b.action(2, 1); b.num(~uint64_t(0) - 1); return b.finish(src, str("01230")); }(),
         "BPS copy offset leaves the signed 64-bit range"},
        // Moved back by 2^63 - 1 from 4, the cursor stays in range but lies below 0.
        {"cursor below 0 but in range", [&] { Bps b(src.size(), 5); b.copy(2, 4, 0); b.action(2, 1); b.num(~uint64_t(0)); return b.finish(src, str("01230")); }(),
         "BPS copy starts before the first byte"},
        {"target above the limit", [&] { Bps b(src.size(), kRomPatchOutputLimit + 1); b.source_read(1); return b.finish(src, str("0")); }(),
         "BPS target exceeds the output limit"},
        {"gigantic target", [&] { Bps b(src.size(), uint64_t(1) << 40); return b.finish(src, {}); }(),
         "BPS target exceeds the output limit"},
        {"short", [] { Bytes b = str("BPS1"); b.resize(18); return b; }(), "BPS patch is too short"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(apply(Fn::Bps, src, c.patch)) << c.what;
        EXPECT_STREQ(rom_patch_refusal(), c.why) << c.what;
    }
    ASSERT_TRUE(apply(Fn::Bps, src, patch));
    EXPECT_STREQ(rom_patch_refusal(), "");
}

TEST(RomPatch, Dispatcher) {
    const Bytes src = str("abcd");
    EXPECT_FALSE(apply(Fn::Any, src, str("PAT")));
    EXPECT_FALSE(apply(Fn::Any, src, str("NOTAPATCHEOF")));
    EXPECT_FALSE(apply(Fn::Any, src, {}));
    EXPECT_FALSE(apply(Fn::Ips, src, str("BPS1")));
    // A null source is allowed only with length 0; the outputs must be given.
    uint8_t* data = nullptr;
    uint64_t len = 0;
    const Bytes patch = str("PATCHEOF");
    EXPECT_FALSE(rom_patch_apply(nullptr, 4, patch.data(), patch.size(), &data, &len));
    EXPECT_FALSE(rom_patch_apply(src.data(), 4, patch.data(), patch.size(), nullptr, &len));
    EXPECT_FALSE(rom_patch_apply(src.data(), 4, patch.data(), patch.size(), &data, nullptr));
    EXPECT_FALSE(rom_patch_apply(nullptr, 4, patch.data(), patch.size(), &data, &len));
    Bps b(4, 4);
    b.source_read(4);
    Bytes bps = b.finish(src, src);
    EXPECT_FALSE(rom_patch_apply_bps(nullptr, 4, bps.data(), bps.size(), &data, &len));
    Bytes out;
    EXPECT_TRUE(apply(Fn::Any, src, bps, &out));
    EXPECT_EQ(out, src);
    EXPECT_FALSE(apply(Fn::Ips, src, bps));
}

}  // namespace
