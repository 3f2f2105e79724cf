#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "common/hash.h"

namespace {

std::string sha1_hex(const std::string& s) {
  uint8_t d[20];
  sha1_digest(s.data(), s.size(), d);
  return hash_hex(d, 20);
}
std::string sha256_hex(const std::string& s) {
  uint8_t d[32];
  sha256_digest(s.data(), s.size(), d);
  return hash_hex(d, 32);
}

TEST(Hash, KnownAnswers) {
  struct Case { std::string in, sha1, sha256; } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding needs a second final block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha1_hex(c.in), c.sha1) << c.in;
    EXPECT_EQ(sha256_hex(c.in), c.sha256) << c.in;
  }
  // 55 bytes still fit one final block; a million 'a's crosses many blocks.
  EXPECT_EQ(sha256_hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Hash, Crc32CheckValueAndIncrementalUpdate) {
  EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute("", 0), 0u);
  EXPECT_EQ(crc32_compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);  // eight at a time and the tail
  uint8_t d[32];
  sha256_digest(nullptr, 0, d);  // an empty file may come with no buffer at all
  EXPECT_EQ(hash_hex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  std::string rows = "row one|row two|row three";
  uint32_t whole = crc32_update(0, rows.data(), rows.size());
  uint32_t parts = crc32_update(0, rows.data(), 8);
  parts = crc32_update(parts, rows.data() + 8, 8);
  parts = crc32_update(parts, rows.data() + 16, rows.size() - 16);
  EXPECT_EQ(whole, parts);
}

// Long inputs take a folding path where the processor has one: known values (worked out with an
// independent CRC-32), and each path gives the byte tables' register for every length around the
// 16-, 64- and 128-byte steps, every start alignment and starting value.
TEST(Hash, Crc32LongInputsAgreeWithTheByteTables) {
  std::vector<uint8_t> bytes(100000 + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 7 + 3);
  EXPECT_EQ(crc32_compute(bytes.data(), 100000), 0xF730CAA8u);
  std::vector<uint8_t> zeros(65536, 0);
  EXPECT_EQ(crc32_compute(zeros.data(), zeros.size()), 0xD7978EEBu);
  for (size_t len : {255, 256, 257, 271, 319, 320, 383, 384, 1000, 4109, 366034 % 100000})
    for (size_t offset = 0; offset < 4; ++offset)
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        uint32_t got[3];
        for (int limit = 0; limit < 3; ++limit) {
          crc32_set_path_limit(limit);
          got[limit] = crc32_update(start, bytes.data() + offset, len);
        }
        EXPECT_EQ(got[1], got[0]) << len << " at " << offset;
        EXPECT_EQ(got[2], got[0]) << len << " at " << offset;
      }
  crc32_set_path_limit(2);
}

}  // namespace
