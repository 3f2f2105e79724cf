// The launcher's digests against the published FIPS 180-4 and CRC-32 check values, and against the
// shared digests on random buffers of every length around the block edges.
#include "common/hash.h"
#include "launcher/core/hash_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Both digests go through the shared hash_hex, so a mismatch shows up as differing text.
std::string hex(const uint8_t* d, size_t n) { return hash_hex(d, n); }

// The SHA-1 text comes from the launcher's own zivo_sha1_hex: 40 hex digits plus the terminator in
// 41 bytes. That tests the formatter as well.
std::string sha1_of(const std::string& s) {
  uint8_t d[20];
  zivo_sha1(s.data(), s.size(), d);
  char text[41];
  zivo_sha1_hex(d, text);
  return text;
}

std::string sha256_of(const std::string& s) {
  uint8_t d[32];
  zivo_sha256(s.data(), s.size(), d);
  return hex(d, 32);
}

// The inputs have lengths 0, 3, 56, 112 and one million bytes. At 56 bytes the padding and length
// no longer fit the first 64-byte block.
TEST(LauncherHashCopy, PublishedVectors) {
  struct Case {
    std::string in, sha1, sha256;
  } const cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "a49b2446a02c645bf419f995b67091253a04a259",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // The failure message streams the input size, not the text, so the million-byte case prints
    // one number.
    EXPECT_EQ(sha1_of(c.in), c.sha1) << c.in.size();
    EXPECT_EQ(sha256_of(c.in), c.sha256) << c.in.size();
  }
  EXPECT_EQ(zivo_crc32("123456789", 9), 0xCBF43926u);
  // A null pointer with length 0 is expected to give 0.
  EXPECT_EQ(zivo_crc32(nullptr, 0), 0u);
}

TEST(LauncherHashCopy, EqualsTheSharedDigestsOnRandomBuffers) {
  // The fixed seed makes the buffer and the random lengths the same on every run.
  std::mt19937 rng(31);
  std::vector<uint8_t> buf(4096);
  for (uint8_t& b : buf) b = (uint8_t)rng();
  std::vector<size_t> lengths;
  // Every length from 0 to 200 crosses the 64-byte block edges several times. Twenty random
  // lengths below 4096 follow.
  for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (int i = 0; i < 20; ++i) lengths.push_back(rng() % buf.size());
  for (size_t n : lengths) {
    uint8_t a[32], b[32];
    zivo_sha256(buf.data(), n, a);
    sha256_digest(buf.data(), n, b);
    EXPECT_EQ(hex(a, 32), hex(b, 32)) << n;
    zivo_sha1(buf.data(), n, a);
    sha1_digest(buf.data(), n, b);
    EXPECT_EQ(hex(a, 20), hex(b, 20)) << n;
    EXPECT_EQ(zivo_crc32(buf.data(), n), crc32_compute(buf.data(), n)) << n;
  }
}

}  // namespace
