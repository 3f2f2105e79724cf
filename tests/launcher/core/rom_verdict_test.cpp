// Game-file verdicts over files the test writes, judged against descriptors built from those files'
// own digests (computed by the shared hash helpers, not the launcher's copy).
#include "common/hash.h"
#include "launcher/core/model.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Hashes the bytes from SKIP to the end and returns lowercase-or-whatever hex from the shared
// helper, so a test can hash a body without its header (skip 16 for the NES file); SKIP must not
// exceed the vector's size.
std::string sha256_hex(const std::vector<uint8_t>& v, size_t skip = 0) {
  uint8_t d[32];
  sha256_digest(v.data() + skip, v.size() - skip, d);
  return hash_hex(d, 32);
}
// The SHA-1 twin of sha256_hex, with a 20-byte digest instead of 32.
std::string sha1_hex(const std::vector<uint8_t>& v, size_t skip = 0) {
  uint8_t d[20];
  sha1_digest(v.data() + skip, v.size() - skip, d);
  return hash_hex(d, 20);
}

// ASSERT_NE in a void helper only returns from this function on failure; an empty vector still
// leaves a zero-length file, which the "empty.sfc" case needs.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A fixed seed gives the same bytes on every run, and each seed used here (1 to 4) gives a
// different file; each byte is the low 8 bits of one generator output.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = (uint8_t)rng();
  return v;
}

constexpr const char* kNote = "Both header forms work.";

class RomVerdict : public ::testing::Test {
 protected:
  std::string dir = test_temp_dir("verdict");
  // 1 << 20 is 1,048,576 bytes, the size the table expects as "1.00 MB (8 Mbit)".
  std::vector<uint8_t> game = random_bytes(1 << 20, 1);
  std::string game_sha256 = sha256_hex(game), game_sha1 = sha1_hex(game);
  uint8_t game_digest[32];
  std::string usa_sha256, rev_sha1;
  // Only rows 0 and 1 are set up here; the third is filled by the known-dumps test, which raises
  // known_dump_count to 3.
  ZivoKnownDump rows[3];
  ZivoDescriptor d{};

  // The rows hold c_str pointers into the fixture's strings, so those strings must stay unchanged
  // while any model is opened.
  void SetUp() override {
    sha256_digest(game.data(), game.size(), game_digest);
    usa_sha256 = game_sha256;
    // rev_sha1 is the digest of unrelated bytes, so no file these tests write matches the Rev 1
    // row.
    rev_sha1 = sha1_hex(random_bytes(1000, 2));
    rows[0] = ZivoKnownDump{"Game (USA)", usa_sha256.c_str(), nullptr, nullptr, 1, nullptr};
    rows[1] = ZivoKnownDump{"Game (Rev 1)", nullptr, rev_sha1.c_str(), nullptr, 1, nullptr};
    d.game_title = "Game";
    d.console_name = "SUPER NINTENDO";
    d.media_word = "ROM";
    d.expected_crc32 = crc32_compute(game.data(), game.size());
    d.expected_crc32_set = 1;
    d.expected_sha256 = game_digest;
    d.expected_sha256_count = 1;
    d.known_dumps = rows;
    d.known_dump_count = 2;
    d.dump_note = kNote;
    d.cache_path_fixed = 1;  // the path is the test's; no cache stands in for it
  }

  // Each call reads the file afresh against whatever d holds at that moment, so a test can change
  // or swap d between opens.
  std::unique_ptr<ZivoModel> open(const std::string& path) {
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), nullptr, &d, path.c_str());
    return m;
  }
  std::string label(const ZivoModel& m) {
    char t[64];
    zivo_rom_verdict_label(&m, t, sizeof t);
    return t;
  }
  // The text the launcher is expected to give for the two rows set in SetUp, in row order.
  std::string requirement() {
    return "Game (USA) (SHA-256 " + usa_sha256 + ") or Game (Rev 1) (SHA-1 " + rev_sha1 + ")";
  }
};

TEST_F(RomVerdict, FilesOnDiskAgainstTheTitlesDigests) {
  // 512 bytes of 0xEE before the game make 1,049,088 bytes, 512 past a multiple of 1,024; the
  // table expects it verified with the same 1.00 MB size text.
  std::vector<uint8_t> headered(512, 0xEE);
  headered.insert(headered.end(), game.begin(), game.end());
  // A 40,976-byte cartridge with a 16-byte "NES" header: the header is skipped although the size
  // is not 512 past a multiple of 1,024.
  std::vector<uint8_t> nes = random_bytes(40976, 3);
  // The comma operator sets all four header bytes in one statement.
  nes[0] = 'N', nes[1] = 'E', nes[2] = 'S', nes[3] = 0x1A;
  std::string unknown_tail = "This file matches no known dump: it may be another revision or region, a hack, a "
                             "translation or a bad dump. Game needs " + requirement() + ". " + kNote;
  // Verdicts as these cases expect them: 1 verified, 4 not recognized, 5 archive, 6 unreadable (3
  // and 2 appear in the last test).
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int verdict;
    std::string label, message, size_text;
  } const cases[] = {
      {"game.sfc", game, 1, "ROM verified", "", "1.00 MB (8 Mbit)"},
      {"game.smc", headered, 1, "ROM verified", "", "1.00 MB (8 Mbit)"},
      {"nes.nes", nes, 4, "ROM not recognized", unknown_tail, "0.04 MB (0 Mbit)"},
      {"zip.zip", {'P', 'K', 3, 4}, 5, "Archive, not a ROM",
       "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.", "0.00 MB (0 Mbit)"},
      {"pk12.bin", {'P', 'K', 1, 2}, 4, "ROM not recognized", unknown_tail, "0.00 MB (0 Mbit)"},
      {"a.7z", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, 5, "Archive, not a ROM",
       "This is a 7-Zip archive, not a ROM. Extract it first, then select the ROM file that was inside.", "0.00 MB (0 Mbit)"},
      {"a.rar", {'R', 'a', 'r', '!', 0x1A, 0x07}, 5, "Archive, not a ROM",
       "This is a RAR archive, not a ROM. Extract it first, then select the ROM file that was inside.", "0.00 MB (0 Mbit)"},
      {"short.rar", {'R', 'a', 'r', '!', 0x1A}, 4, "ROM not recognized", unknown_tail, "0.00 MB (0 Mbit)"},
      {"a.gz", {0x1F, 0x8B}, 5, "Archive, not a ROM",
       "This is a gzip archive, not a ROM. Extract it first, then select the ROM file that was inside.", "0.00 MB (0 Mbit)"},
      {"empty.sfc", {}, 6, "ROM unreadable", "This file is empty.", "--"},
  };
  // Every case gets its own file, and local readiness is expected exactly when the verdict is 1.
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    write_file(path, c.bytes);
    auto m = open(path);
    EXPECT_EQ(m->rom_verdict, c.verdict) << c.name;
    EXPECT_EQ(label(*m), c.label) << c.name;
    EXPECT_EQ(std::string(m->rom_message), c.message) << c.name;
    EXPECT_EQ(std::string(m->game_size_text), c.size_text) << c.name;
    EXPECT_EQ(zivo_local_ready(m.get()), c.verdict == 1) << c.name;
  }
  // The NES body is hashed without its 16-byte header, and a 1 MiB + 512 file without its first
  // 512 bytes: against descriptors built from those bodies' digests both are verified.
  auto m = open(dir + "/nes.nes");
  // Both digests cover the bytes after the 16-byte header.
  EXPECT_EQ(std::string(m->rom_sha256_hex), sha256_hex(nes, 16));
  EXPECT_EQ(std::string(m->rom_sha1_hex), sha1_hex(nes, 16));
  uint8_t nes_digest[32];
  sha256_digest(nes.data() + 16, nes.size() - 16, nes_digest);
  // A descriptor with only the body's digests; swapping it into d makes the next open use it, and
  // the swap at the end puts the fixture's descriptor back.
  ZivoDescriptor own{};
  own.cache_path_fixed = 1;
  own.expected_sha256 = nes_digest;
  own.expected_sha256_count = 1;
  own.expected_crc32 = crc32_compute(nes.data() + 16, nes.size() - 16);
  own.expected_crc32_set = 1;
  std::swap(d, own);
  EXPECT_EQ(open(dir + "/nes.nes")->rom_verdict, 1);
  // The same CRC-32 with a SHA-256 that differs is not enough.
  nes_digest[0] ^= 1;
  EXPECT_EQ(open(dir + "/nes.nes")->rom_verdict, 4);
  std::swap(d, own);

  auto missing = open(dir + "/missing.sfc");
  EXPECT_EQ(missing->rom_verdict, 6);
  EXPECT_STREQ(missing->rom_message, "This file could not be opened. It may have been moved or deleted.");
  // A folder is never read whole.
  ASSERT_EQ(mkdir((dir + "/folder.sfc").c_str(), 0755), 0);
  auto folder = open(dir + "/folder.sfc");
  EXPECT_EQ(folder->rom_verdict, 6);
  EXPECT_STREQ(folder->rom_message, "This file could not be read.");
  EXPECT_STREQ(folder->game_size_text, "--");
  auto none = open("");
  EXPECT_EQ(label(*none), "No ROM loaded");
  EXPECT_STREQ(none->game_display_name, "(none)");
}

TEST_F(RomVerdict, RequirementAndDetailsTexts) {
  std::string path = dir + "/game.sfc";
  write_file(path, game);
  auto m = open(path);
  // 640 bytes hold the requirement text with its 64-character SHA-256 and 40-character SHA-1.
  char req[640];
  zivo_rom_requirement_text(m.get(), req, sizeof req);
  EXPECT_EQ(std::string(req), requirement());
  char details[4096];
  // The returned count is the text's length without the terminator, checked against
  // expected.size() below.
  size_t n = zivo_rom_details_text(m.get(), details, sizeof details);
  char crc[9];
  // Eight uppercase hex digits plus the terminator fill crc[9].
  snprintf(crc, sizeof crc, "%08X", crc32_compute(game.data(), game.size()));
  std::string expected = "Game: ROM verified\nFile: " + path + "\nSHA-256: " + game_sha256 + "\nSHA-1: " + game_sha1 +
                         "\nCRC32: " + crc + "\nIdentified as: Game (USA)\nRequired: " + requirement() + "\n";
  EXPECT_EQ(std::string(details), expected);
  EXPECT_EQ(n, expected.size());
  EXPECT_STREQ(m->game_display_name, "game.sfc");
  // Another file while the host's path is authoritative: the selection stays.
  zivo_select_game_file(m.get(), (dir + "/other.sfc").c_str());
  EXPECT_EQ(std::string(m->game_path), path);
  // With no buffer the call writes nothing and returns 0.
  EXPECT_EQ(zivo_rom_details_text(m.get(), nullptr, 10), 0u);
}

TEST_F(RomVerdict, KnownDumpsDescriberAndUnstatedTitles) {
  std::vector<uint8_t> beta = random_bytes(2048, 4);
  std::string beta_sha = sha256_hex(beta);
  // Accepted flag 0: a match by SHA-256 gives verdict 3, and the row's note goes before kNote in
  // the message.
  rows[2] = ZivoKnownDump{"Game (Beta)", beta_sha.c_str(), nullptr, nullptr, 0, "Betas differ."};
  d.known_dump_count = 3;
  write_file(dir + "/beta.sfc", beta);
  auto m = open(dir + "/beta.sfc");
  EXPECT_EQ(m->rom_verdict, 3);
  EXPECT_EQ(label(*m), "Wrong ROM");
  EXPECT_EQ(std::string(m->rom_message),
            "This is Game (Beta). Game needs " + requirement() + ". Betas differ. " + kNote);
  EXPECT_STREQ(m->rom_identified_as, "Game (Beta)");

  // A second matching row that is accepted wins over a first one that is not.
  std::string beta_sha1 = sha1_hex(beta);
  // Beta matches both rows, the first by SHA-256 (not accepted) and the second by SHA-1
  // (accepted); the test expects verdict 1 and "Second".
  ZivoKnownDump two[2] = {{"First", beta_sha.c_str(), nullptr, nullptr, 0, nullptr},
                          {"Second", nullptr, beta_sha1.c_str(), nullptr, 1, nullptr}};
  d.known_dumps = two;
  d.known_dump_count = 2;
  EXPECT_EQ(open(dir + "/beta.sfc")->rom_verdict, 1);
  EXPECT_STREQ(open(dir + "/beta.sfc")->rom_identified_as, "Second");

  // The host's describer names what the file's header says.
  d.known_dumps = rows;
  // With user 1 and the 3-byte file below, 1 + 3 = 4 gives "v1.4", which the message places after
  // "This file matches no known dump."
  d.describe_unknown_dump = [](uint64_t user, const uint8_t*, size_t size, char* text, size_t cap) {
    snprintf(text, cap, "Its header reads \"X\" v1.%u.", (unsigned)(user + size));
    return 1;
  };
  d.describe_unknown_dump_user = 1;
  write_file(dir + "/odd.sfc", {1, 2, 3});
  auto odd = open(dir + "/odd.sfc");
  EXPECT_EQ(odd->rom_verdict, 4);
  EXPECT_EQ(std::string(odd->rom_message), "This file matches no known dump. Its header reads \"X\" v1.4. Game needs " +
                                               requirement() + ". " + kNote);

  // A title that states nothing: any readable file is "not verified", an archive still an archive.
  ZivoDescriptor plain{};
  plain.cache_path_fixed = 1;
  d = plain;
  EXPECT_EQ(open(dir + "/odd.sfc")->rom_verdict, 2);
  EXPECT_TRUE(zivo_local_ready(open(dir + "/odd.sfc").get()));
  // "PK" 5 6 is still an archive here, whereas "PK" 1 2 in the first test was not recognized.
  write_file(dir + "/zip.zip", {'P', 'K', 5, 6});
  EXPECT_EQ(open(dir + "/zip.zip")->rom_verdict, 5);
}

}  // namespace
