// Thousands of deterministic mutations of valid inputs through every reader of outside bytes:
// the DEFLATE decoder, the archive reader (directory, entry content and extraction) and the
// patch appliers. Run under AddressSanitizer this catches over-reads and crashes; the allocation
// watch below catches requests that the input's size does not justify.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures/archive/zip_builder.h"
#include "mods/inflate.h"
#include "mods/rom_patch.h"
#include "mods/zip_reader.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using zipfix::Bytes;
using zipfix::bytes;

// The largest single allocation made while armed. Under the sanitizers every allocation (the C
// heap included) reports through the allocator's hooks; elsewhere only the checks that need no
// hook run.
std::atomic<bool> g_armed{false};
// Reset by each AllocationWatch; written by on_malloc only while g_armed is true.
std::atomic<size_t> g_largest{0};

#if defined(QL_SANITIZED)
// Declared here because it is provided by the sanitizer runtime; both hooks run for every
// allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
void on_malloc(const volatile void*, size_t size) {
    if (g_armed.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
        g_largest.store(size, std::memory_order_relaxed);
}
void on_free(const volatile void*) {}
// Installed during static initialisation; a nonzero return means the hooks are live, and
// AllocationWatchIsLive skips when they are not.
const bool g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
#else
const bool g_hooks_installed = false;
#endif

// Arms recording for its lifetime and starts from zero. Because the counters are global, only one
// watch can be live at a time.
struct AllocationWatch {
    AllocationWatch() {
        g_largest = 0;
        g_armed = true;
    }
    ~AllocationWatch() { g_armed = false; }
    size_t largest() const { return g_largest.load(); }
};

struct Mutator {
    std::mt19937_64 rng;
    explicit Mutator(uint64_t seed) : rng(seed) {}
    // Returns 0 for n == 0 instead of taking a modulo by zero, so callers can pass an empty
    // buffer's size.
    size_t below(size_t n) { return n ? size_t(rng() % n) : 0; }

    // Applies 1 to 4 random edits. Each case guards its own size, so any input, including an empty
    // one, comes out valid.
    Bytes mutate(Bytes b) {
        const int steps = 1 + int(below(4));
        for (int s = 0; s < steps; ++s) {
            switch (below(8)) {
            case 0:  // flip one bit
                if (!b.empty()) b[below(b.size())] ^= uint8_t(1u << below(8));
                break;
            case 1:  // a random byte
                if (!b.empty()) b[below(b.size())] = uint8_t(rng());
                break;
            case 2: {  // an interesting 16- or 32-bit value, either byte order
                static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x8000, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000000};
                if (b.size() < 4) break;
                uint32_t v = values[below(std::size(values))];
                // A start below size - 3 leaves room for a 4-byte write, and a 2-byte write fits
                // as well.
                size_t at = below(b.size() - 3);
                const bool big = below(2);
                const size_t width = below(2) ? 2 : 4;
                // For example, v = 0x8000 with width 2 gives bytes 80 00 when big and 00 80
                // otherwise; wider values are truncated to their low bytes.
                for (size_t i = 0; i < width; ++i) b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
                break;
            }
            case 3: {  // insert random bytes
                // at may equal size, so bytes can be appended after the end as well as inserted.
                size_t at = below(b.size() + 1), n = 1 + below(16);
                Bytes add(n);
                for (uint8_t& x : add) x = uint8_t(rng());
                b.insert(b.begin() + long(at), add.begin(), add.end());
                break;
            }
            case 4:  // erase a range
                if (!b.empty()) {
                    // n is capped at 32 and by the bytes left after at, so the erased range never
                    // passes the end.
                    size_t at = below(b.size()), n = 1 + below(std::min<size_t>(32, b.size() - at));
                    b.erase(b.begin() + long(at), b.begin() + long(at + n));
                }
                break;
            case 5:  // truncate
                // Keeps a length from 0 up to the full size, so an empty result is possible.
                b.resize(below(b.size() + 1));
                break;
            case 6:  // duplicate a range somewhere else
                if (b.size() > 2) {
                    // The chunk is copied out before inserting, because inserting into b would
                    // invalidate iterators into it.
                    size_t from = below(b.size()), n = 1 + below(std::min<size_t>(64, b.size() - from));
                    Bytes chunk(b.begin() + long(from), b.begin() + long(from + n));
                    size_t at = below(b.size() + 1);
                    b.insert(b.begin() + long(at), chunk.begin(), chunk.end());
                }
                break;
            default:  // a run of one byte value
                if (!b.empty()) {
                    size_t at = below(b.size()), n = 1 + below(std::min<size_t>(16, b.size() - at));
                    std::fill_n(b.begin() + long(at), n, uint8_t(rng()));
                }
            }
        }
        return b;
    }
};

// Mostly whole words, with roughly one draw in five adding one random byte. This gives text that
// compresses well but has some noise; the final resize cuts the last word to the exact size.
Bytes text_sample(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"lap ", "course ", "vortle ", "boost ", "\n"};
    std::string s;
    while (s.size() < size) s += rng() % 5 ? words[rng() % 5] : std::string(1, char(rng()));
    s.resize(size);
    return bytes(s);
}

// Negative window bits make zlib emit raw DEFLATE with no header or trailer. The output is sized
// from deflateBound plus slack, so a single Z_FINISH call completes, and it is trimmed to
// total_out afterwards.
Bytes zlib_raw(const Bytes& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy);
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(FuzzSmoke, Inflate) {
    Mutator m(0x1F1A7E);
    const Bytes plain = text_sample(2000, 5);
    // The levels and strategies produce stored, fixed-Huffman, dynamic-Huffman and run-length
    // streams, so mutation reaches each block type.
    const Bytes seeds[] = {zlib_raw(plain, 0, Z_DEFAULT_STRATEGY), zlib_raw(plain, 1, Z_DEFAULT_STRATEGY),
                           zlib_raw(plain, 9, Z_DEFAULT_STRATEGY), zlib_raw(plain, 6, Z_FIXED),
                           zlib_raw(plain, 6, Z_HUFFMAN_ONLY), zlib_raw(plain, 6, Z_RLE)};
    for (const Bytes& seed : seeds) {
        for (int i = 0; i < 700; ++i) {
            const Bytes input = m.mutate(seed);
            size_t expected = plain.size();
            // One round in four asks for a random size up to 1 MiB, and one in four for the true
            // size within plus or minus 2. The other rounds ask for the exact size. The allocation
            // bound below then tracks the requested size, not the stream.
            if (i % 4 == 1) expected = m.below(1 << 20);
            if (i % 4 == 2) expected = plain.size() + m.below(5) - 2;
            Bytes out;
            AllocationWatch watch;
            mod_inflate(input.data(), input.size(), expected, out);
            ASSERT_LE(out.size(), expected);
            // The decoder may allocate no more than the promised output, or 4,096 bytes when that
            // is smaller.
            ASSERT_LE(watch.largest(), std::max<size_t>(expected, 4096)) << "iteration " << i;
        }
    }
}

TEST(FuzzSmoke, ArchiveReader) {
    Mutator m(0xA4C41E);
    // Method 0 is stored and 8 is DEFLATE in ZIP. The seeds hold a directory row, a compressed
    // file, a stored file and a name containing "..", so the path rule sees both accepted and
    // rejected names.
    zipfix::ZipBuilder a;
    a.add("manifest.toml", bytes("format_version = 1\nid = \"x\"\n"));
    a.add("gfx/", {}, 0);
    a.add("gfx/tiles.bin", text_sample(2000, 1));
    a.add("sfx/a.brr", bytes("stored bytes"), 0, true);
    zipfix::ZipBuilder b;
    b.add("a/../b.txt", text_sample(500, 2), 8, true);
    b.add("empty", {}, 0);
    const Bytes seeds[] = {a.finish(), a.finish("a comment"), b.finish()};

    // The extraction target sits alone inside the sandbox, so anything else that appears there was
    // written outside staging.
    const fs::path sandbox = test_temp_dir("fuzz_smoke_zip");
    const fs::path staging = sandbox / "staging";
    int extracted = 0;
    for (const Bytes& seed : seeds) {
        for (int i = 0; i < 1500; ++i) {
            const Bytes image = m.mutate(seed);
            std::vector<ModZipEntry> rows;
            std::string error;
            AllocationWatch watch;
            if (!mod_zip_read_directory(image, rows, &error)) continue;
            for (const ModZipEntry& e : rows) {
                if (e.is_directory) continue;
                Bytes buffer;
                std::span<const uint8_t> content;
                if (mod_zip_entry_content(image, e, buffer, content, &error)) {
                    ASSERT_EQ(content.size(), e.uncompressed_size);
                }
            }
            // Expansion never asks for more than DEFLATE could produce from the whole image.
            ASSERT_LE(watch.largest(), image.size() * 1032 + (1 << 20));
            // Extraction touches the disk, so it runs on only every eighth accepted image.
            if (i % 8 == 0) {
                mod_archive_extract(image, rows, staging, &error);
                ++extracted;
                // Whatever the archive said, nothing was written beside the staging folder.
                for (const auto& entry : fs::directory_iterator(sandbox)) ASSERT_EQ(entry.path(), staging);
                fs::remove_all(staging);
            }
        }
    }
    // Proves the escape check above actually ran at least once, rather than passing because
    // nothing was extracted.
    EXPECT_GT(extracted, 0);
}

TEST(FuzzSmoke, PatchAppliers) {
    Mutator m(0xB5B5);
    Bytes source(4096);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 131 + 7);

    // Builds an IPS or IPS32 patch: each record is a big-endian offset (3 bytes, or 4 for IPS32),
    // a 2-byte size, then the data. Writing "grow" at 0x2000, past the 4,096-byte source, makes
    // the output larger than the source.
    auto ips = [](bool wide) {
        Bytes p = bytes(wide ? "IPS32" : "PATCH");
        auto rec = [&](uint32_t off, const Bytes& d) {
            if (wide) p.push_back(uint8_t(off >> 24));
            p.insert(p.end(), {uint8_t(off >> 16), uint8_t(off >> 8), uint8_t(off), uint8_t(d.size() >> 8), uint8_t(d.size())});
            p.insert(p.end(), d.begin(), d.end());
        };
        rec(0x10, bytes("hello"));
        rec(0x2000, bytes("grow"));
        if (wide) p.push_back(0);
        // A size of zero marks a run record: offset 0x003000, run length 8, byte 0xAA. For IPS32
        // the 0 pushed just before it supplies the high offset byte.
        p.insert(p.end(), {0, 0x30, 0, 0, 0, 8, 0xAA});  // a run record
        Bytes end = bytes(wide ? "EEOF" : "EOF");
        p.insert(p.end(), end.begin(), end.end());
        return p;
    };
    // A BPS seed: source read, target read, source copy, target copy.
    Bytes bps = bytes("BPS1");
    // BPS numbers carry 7 bits per byte, low bits first, with the high bit marking the last byte
    // and one subtracted after each continuation byte. For example, 400 is written as 0x10 0x82,
    // and decodes as 16 + 128 + 2 * 128.
    auto num = [&](uint64_t v) {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bps.push_back(0x80 | x);
                return;
            }
            bps.push_back(x);
            --v;
        }
    };
    Bytes target(source.begin(), source.begin() + 100);
    target.insert(target.end(), {'x', 'y', 'z'});
    target.insert(target.end(), source.begin() + 200, source.begin() + 250);
    for (int i = 0; i < 30; ++i) target.push_back(target[target.size() - 3]);
    num(source.size());
    num(target.size());
    // No metadata. Each command after it is (length - 1) << 2 followed by the action: 0 is a
    // source read, 1 a target read, 2 a source copy, 3 a target copy.
    num(0);
    num((100 - 1) << 2 | 0);
    num((3 - 1) << 2 | 1);
    bps.insert(bps.end(), {'x', 'y', 'z'});
    num((50 - 1) << 2 | 2);
    // A copy offset is (distance << 1) | sign. Here it moves the source cursor from 0 to 200, so
    // bytes 200 to 249 follow the 103 already written.
    num(200 << 1);
    num((30 - 1) << 2 | 3);
    // The target cursor moves from 0 to 150. Target holds 153 bytes at that point, so the 30-byte
    // copy overlaps itself and repeats the last 3 bytes, matching the loop that built target.
    num(uint64_t(153 - 3) << 1);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bps.push_back(uint8_t(v >> (8 * i)));
    };
    // The trailer holds the CRC-32 of the source, then of the target, then of every patch byte
    // before it, each little-endian.
    put32(crc32_compute(source.data(), source.size()));
    put32(crc32_compute(target.data(), target.size()));
    put32(crc32_compute(bps.data(), bps.size()));

    uint8_t* out = nullptr;
    uint64_t out_len = 0;
    // The unmutated seed must apply exactly; this proves the hand-built BPS stream is valid before
    // mutations start from it.
    ASSERT_TRUE(rom_patch_apply(source.data(), source.size(), bps.data(), bps.size(), &out, &out_len));
    EXPECT_EQ(Bytes(out, out + out_len), target);
    std::free(out);

    const Bytes seeds[] = {ips(false), ips(true), bps};
    // Fewer IPS rounds: a mutated offset often asks for a legitimate image of several MiB, and
    // filling those under the sanitizers is what costs time here.
    const int rounds[] = {300, 300, 2000};
    for (const Bytes& seed : seeds) {
        // seed refers into the array, so its index is found by pointer difference.
        for (int i = 0; i < rounds[&seed - seeds]; ++i) {
            Bytes patch = m.mutate(seed);
            // seeds[2] is the BPS seed. Its last 4 bytes are the CRC of everything before them, so
            // recomputing them lets mutated bodies get past the checksum test.
            if (&seed == &seeds[2] && patch.size() >= 16 && i % 2 == 0) {
                // Repair the patch checksum half of the time, so the mutation reaches the body.
                const uint32_t crc = crc32_compute(patch.data(), patch.size() - 4);
                for (int k = 0; k < 4; ++k) patch[patch.size() - 4 + k] = uint8_t(crc >> (8 * k));
            }
            // Every third round passes no source at all, a null pointer with length 0.
            const uint64_t len = i % 3 == 0 ? 0 : source.size();
            AllocationWatch watch;
            if (rom_patch_apply(len ? source.data() : nullptr, len, patch.data(), patch.size(), &out, &out_len)) {
                ASSERT_LE(out_len, kRomPatchOutputLimit);
                std::free(out);
            }
            // A patch, even one that is rejected, may never make a single allocation larger than
            // the output limit.
            ASSERT_LE(watch.largest(), kRomPatchOutputLimit);
        }
    }
}

// The volatile pointer keeps the compiler from removing the malloc and free pair, so the hook must
// see a request of 12,345 bytes.
TEST(FuzzSmoke, AllocationWatchIsLive) {
    if (!g_hooks_installed) GTEST_SKIP() << "allocation hooks need the sanitizer build";
    AllocationWatch watch;
    void* volatile p = std::malloc(12345);
    std::free(p);
    EXPECT_GE(watch.largest(), 12345u);
}

}  // namespace
