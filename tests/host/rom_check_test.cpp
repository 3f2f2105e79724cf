// Verdicts and messages for game images, over synthetic images.
#include "host/startup/rom_check.h"

#include "common/hash.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::string sha256_of(const std::vector<uint8_t>& b) {
  uint8_t d[32];
  sha256_digest(b.data(), b.size(), d);
  return hash_hex(d, 32);
}
std::string sha1_of(const std::vector<uint8_t>& b) {
  uint8_t d[20];
  sha1_digest(b.data(), b.size(), d);
  return hash_hex(d, 20);
}
std::string upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

SynthImage game_image(uint8_t fill = 0xFF) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 1 << 20, fill);
  img.bytes[img.header_offset() + 27] = 0;  // version 1.0
  img.fix_checksum();
  return img;
}

struct Verdict {
  int verdict;
  RomCheckResult result;
  std::string message;
};

// Passes nullptr rather than data() for an empty vector, so the empty case always reaches
// rom_identify as a null pointer with size 0. The 2048-byte message buffer holds the longest
// message checked below.
Verdict identify(const std::vector<uint8_t>& bytes, const KnownRomRow* rows, int count, const char* expected,
                 const char* game) {
  Verdict v;
  char msg[2048];
  v.verdict = rom_identify(bytes.empty() ? nullptr : bytes.data(), bytes.size(), rows, count, expected, game,
                           kRomDefaultHint, &v.result, msg, sizeof msg);
  v.message = msg;
  return v;
}
}  // namespace

// Three images are used: fill 0xFF is the wanted dump, 0x00 is a known other dump, and 0x11 (built
// in the tests) matches no row. Each fill gives a different digest.
class RomCheck : public ::testing::Test {
 protected:
  SynthImage right = game_image();
  SynthImage other = game_image(0x00);
  std::string right_sha = sha256_of(right.bytes);
  std::string other_sha1 = sha1_of(other.bytes);
  // Row 0 is matched by SHA-256 and row 1 only by SHA-1. Row 1's last field is a note that the
  // wrong-dump message quotes.
  KnownRomRow rows[2] = {
      // The wanted dump is given in upper case: digest texts compare without regard to case.
      {"Racer (USA)", nullptr, nullptr, nullptr, nullptr},
      {"Racer (Japan)", nullptr, nullptr, nullptr, "The Japanese release plays differently."},
  };
  // This is declared after rows, so rows cannot use it in their initializer. SetUp stores the
  // pointers instead. They stay valid for the fixture's lifetime because they point into member
  // strings.
  std::string right_sha_upper = upper(right_sha);
  void SetUp() override {
    rows[0].sha256 = right_sha_upper.c_str();
    rows[1].sha1 = other_sha1.c_str();  // a row known only by its SHA-1
  }
  // The wanted dump as messages name it: the row's name and the digest as the caller passed it,
  // here in upper case.
  std::string wanted() const { return "Racer (USA) (SHA-256 " + right_sha_upper + ")"; }
};

// Each case checks that the returned verdict and result.verdict agree. It also checks matched_row,
// which is -1 when no row matched, and archive_kind, which is null unless the signature names an
// archive.
TEST_F(RomCheck, VerdictsOverSyntheticImages) {
  // A ZIP local-header signature padded to 4096 bytes. The three-byte "PK" case below is an
  // unknown dump, not an archive and not unreadable.
  std::vector<uint8_t> zip = {'P', 'K', 3, 4, 20, 0, 0, 0};
  zip.resize(4096, 0);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    int verdict;
    int matched_row;
    const char* archive;
  } const cases[] = {
      {"right dump", right.bytes, kRomAccepted, 0, nullptr},
      {"right dump with copier header", right.with_copier_header(), kRomAccepted, 0, nullptr},
      {"known other dump (SHA-1 row)", other.bytes, kRomKnownOtherDump, 1, nullptr},
      {"unknown dump", game_image(0x11).bytes, kRomUnknownDump, -1, nullptr},
      {"ZIP", zip, kRomArchive, -1, "ZIP"},
      {"7-Zip", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0, 4}, kRomArchive, -1, "7-Zip"},
      {"RAR", {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0}, kRomArchive, -1, "RAR"},
      {"gzip", {0x1F, 0x8B, 8, 0}, kRomArchive, -1, "gzip"},
      {"short PK is no ZIP", {'P', 'K', 3}, kRomUnknownDump, -1, nullptr},
      {"empty", {}, kRomUnreadable, -1, nullptr},
  };
  for (const Case& c : cases) {
    Verdict v = identify(c.bytes, rows, 2, right_sha_upper.c_str(), "Racer");
    EXPECT_EQ(v.verdict, c.verdict) << c.label;
    EXPECT_EQ(v.result.verdict, c.verdict) << c.label;
    EXPECT_EQ(v.result.matched_row, c.matched_row) << c.label;
    if (c.archive) {
      ASSERT_NE(v.result.archive_kind, nullptr) << c.label;
      EXPECT_STREQ(v.result.archive_kind, c.archive);
    } else {
      EXPECT_EQ(v.result.archive_kind, nullptr) << c.label;
    }
  }
}

// 1049088 is 1048576 plus a 512-byte copier header. All three digests must equal those of the bare
// image. The expected digest is given in lower case here and still accepted, and an accepted image
// leaves the message empty.
TEST_F(RomCheck, CopierHeaderIsSkippedForTheDigests) {
  std::vector<uint8_t> headered = right.with_copier_header();
  ASSERT_EQ(headered.size(), 1049088u);
  Verdict v = identify(headered, rows, 2, right_sha.c_str(), "Racer");
  EXPECT_EQ(std::string(v.result.sha256_hex), right_sha);
  EXPECT_EQ(std::string(v.result.sha1_hex), sha1_of(right.bytes));
  char crc[9];
  // The CRC text is eight upper-case hex digits; crc holds nine bytes so the terminating NUL fits.
  snprintf(crc, sizeof crc, "%08X", crc32_compute(right.bytes.data(), right.bytes.size()));
  EXPECT_STREQ(v.result.crc32_hex, crc);
  EXPECT_EQ(v.message, "");
}

TEST_F(RomCheck, MessagesTellThePlayerWhy) {
  // A ZIP holding the right game is an archive, not a dump that matches nothing.
  std::vector<uint8_t> zip = {'P', 'K', 3, 4};
  // The archive signature decides the verdict even when real game bytes follow it.
  zip.insert(zip.end(), right.bytes.begin(), right.bytes.begin() + 2048);
  EXPECT_EQ(identify(zip, rows, 2, right_sha.c_str(), "Racer").message,
            "This is a ZIP archive, not a ROM. Extract it first, then select the .sfc or .smc file that was inside.");
  // With no game name (nullptr, or "" as at 133) each message takes its short form, without the
  // default hint.
  EXPECT_EQ(identify(zip, rows, 2, right_sha.c_str(), nullptr).message,
            "This is a ZIP archive: extract the ROM from it first.");

  // The long form names the matched row and the wanted dump, quotes the row's note, then appends
  // kRomDefaultHint.
  EXPECT_EQ(identify(other.bytes, rows, 2, right_sha_upper.c_str(), "Racer").message,
            "This is Racer (Japan). Racer needs " + wanted() + ". The Japanese release plays differently. " +
                kRomDefaultHint);
  EXPECT_EQ(identify(other.bytes, rows, 2, right_sha_upper.c_str(), "").message,
            "Wrong ROM: this is Racer (Japan). Select " + wanted() + ".");

  SynthImage unknown = game_image(0x11);
  std::string unknown_sha = sha256_of(unknown.bytes);
  // The header sentence is the one rom_header_sentence produces (see the RomHeader test), and the
  // file's own SHA-256 is printed in full.
  EXPECT_EQ(identify(unknown.bytes, rows, 2, right_sha_upper.c_str(), "Racer").message,
            "Its header reads \"SYNTHETIC TEST IMAGE\" v1.0 (North America). This file does not match any known dump "
            "(its SHA-256 is " + unknown_sha + "). It may be another revision or region, a hack, a translation or a "
            "bad dump. Racer needs " + wanted() + ". " + kRomDefaultHint);
  EXPECT_EQ(identify(unknown.bytes, rows, 2, right_sha_upper.c_str(), nullptr).message,
            "Not a known dump (header \"SYNTHETIC TEST IMAGE\" v1.0, North America). Select " + wanted() + ".");

  // Without a row for the wanted digest the dump is named generically; no header, no header text.
  std::vector<uint8_t> noise(3000, 0x42);
  // With no rows the wanted dump is "the original ROM". 3000 bytes of 0x42 hold no plausible
  // header, so no header text appears.
  EXPECT_EQ(identify(noise, nullptr, 0, right_sha.c_str(), nullptr).message,
            "Not a known dump. Select the original ROM (SHA-256 " + right_sha + ").");

  EXPECT_EQ(identify({}, rows, 2, right_sha.c_str(), "Racer").message, "This file is empty.");
  EXPECT_EQ(identify({}, rows, 2, right_sha.c_str(), nullptr).message, "Cannot read this file (it is empty).");
}

// Row 0 matches by CRC (written in lower case) and row 1 by the SHA-256 that is also the expected
// digest. matched_row is 1, so the row matching the wanted digest is chosen over an earlier match.
TEST_F(RomCheck, LaterRowMatchingTheWantedDumpWins) {
  KnownRomRow both[2] = {{"first by CRC", nullptr, nullptr, nullptr, nullptr},
                         {"wanted", right_sha.c_str(), nullptr, nullptr, nullptr}};
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(right.bytes.data(), right.bytes.size()));
  both[0].crc32 = crc;
  EXPECT_EQ(identify(right.bytes, both, 2, right_sha.c_str(), "Racer").result.matched_row, 1);
  // A row without any digest never matches.
  KnownRomRow empty = {"nothing", nullptr, "", nullptr, nullptr};
  EXPECT_FALSE(known_rom_matches(&empty, right_sha.c_str(), "", ""));
  // The lookup ignores case and returns -1 when no row has the digest; "00" matches none.
  EXPECT_EQ(known_rom_find_sha256(both, 2, upper(right_sha).c_str()), 1);
  EXPECT_EQ(known_rom_find_sha256(both, 2, "00"), -1);
}

TEST_F(RomCheck, FilesOnDisk) {
  std::string dir = test_temp_dir("rom");
  std::string path = dir + "/game.smc";
  FILE* f = fopen(path.c_str(), "wb");
  auto headered = right.with_copier_header();
  fwrite(headered.data(), 1, headered.size(), f);
  fclose(f);
  char msg[1024];
  RomCheckResult r;
  // rom_verify_file reads the file from disk. The headered file is accepted as row 0, just like
  // the in-memory image.
  EXPECT_EQ(rom_verify_file(path.c_str(), rows, 2, right_sha.c_str(), "Racer", nullptr, &r, msg, sizeof msg), kRomAccepted);
  EXPECT_EQ(r.matched_row, 0);

  std::string missing = dir + "/gone.sfc";
  EXPECT_EQ(rom_verify_file(missing.c_str(), rows, 2, right_sha.c_str(), "Racer", nullptr, &r, msg, sizeof msg),
            kRomUnreadable);
  EXPECT_STREQ(msg, "This file could not be read. It may have been moved or deleted.");
  EXPECT_EQ(rom_verify_file(dir.c_str(), rows, 2, right_sha.c_str(), nullptr, nullptr, &r, msg, sizeof msg), kRomUnreadable);
  EXPECT_STREQ(msg, "Cannot read this file.");

  std::string empty = dir + "/empty.sfc";
  // fclose(fopen(...)) creates a zero-length file.
  fclose(fopen(empty.c_str(), "wb"));
  EXPECT_EQ(rom_verify_file(empty.c_str(), rows, 2, right_sha.c_str(), "Racer", nullptr, &r, msg, sizeof msg), kRomUnreadable);
  EXPECT_STREQ(msg, "This file is empty.");

  // With no expected digest every file is accepted without being read.
  EXPECT_EQ(rom_verify_file(missing.c_str(), rows, 2, nullptr, "Racer", nullptr, &r, msg, sizeof msg), kRomAccepted);
  EXPECT_EQ(rom_verify_file(missing.c_str(), rows, 2, "", "Racer", nullptr, &r, msg, sizeof msg), kRomAccepted);
  EXPECT_EQ(r.sha256_hex[0], 0);
}

TEST(RomHeader, ScoresTextAndChecksum) {
  SynthImage lo = game_image();
  char text[256];
  ASSERT_EQ(rom_header_sentence(lo.bytes.data(), lo.bytes.size(), text, sizeof text), 1);
  EXPECT_STREQ(text, "Its header reads \"SYNTHETIC TEST IMAGE\" v1.0 (North America).");
  // 0x7FC0 is the LoROM header place, where the synthetic header scores 9. An offset leaving only
  // 63 bytes is refused with -1.
  EXPECT_EQ(rom_header_score(lo.bytes.data(), lo.bytes.size(), 0x7FC0), 9);
  EXPECT_EQ(rom_header_score(lo.bytes.data(), lo.bytes.size(), lo.bytes.size() - 63), -1);

  // A patched byte breaks the checksum; a quote in the title becomes a space; an unknown region has no name.
  lo.bytes[0x100] ^= 1;
  lo.bytes[lo.header_offset() + 3] = '"';
  lo.bytes[lo.header_offset() + 25] = 40;
  ASSERT_EQ(rom_header_text(lo.bytes.data(), lo.bytes.size(), true, text, sizeof text), 1);
  EXPECT_STREQ(text, "header \"SYN HETIC TEST IMAGE\" v1.0, checksum mismatch");
  ASSERT_EQ(rom_header_sentence(lo.bytes.data(), lo.bytes.size(), text, sizeof text), 1);
  EXPECT_STREQ(text,
               "Its header reads \"SYN HETIC TEST IMAGE\" v1.0, but its checksum no longer matches, so it has been "
               "patched or is a bad dump.");

  // A HiROM header wins over the empty LoROM place.
  SynthImage hi = SynthImage::make(SynthImage::kHiRom, 1 << 20);
  // The HiROM header place in a 1 MiB image is 0xFFC0.
  EXPECT_EQ(rom_header_score(hi.bytes.data(), hi.bytes.size(), 0xFFC0), 9);
  EXPECT_EQ(rom_header_text(hi.bytes.data(), hi.bytes.size(), true, text, sizeof text), 1);
  // Noise has no plausible header.
  std::vector<uint8_t> noise(1 << 16, 0x00);
  // 64 KiB of zeros has no plausible header: the call returns 0 and leaves the text empty.
  EXPECT_EQ(rom_header_text(noise.data(), noise.size(), true, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST(RomHeader, ChecksumMirrorsTheRemainder) {
  const uint8_t three[] = {1, 2, 3};
  // Three bytes are padded to four by repeating the tail: 1+2+3, plus 3 again, gives 9.
  EXPECT_EQ(rom_checksum(three, 3), 1 + 2 + 3 + 3);  // the last byte mirrored to fill the second half
  const uint8_t six[] = {1, 1, 1, 1, 5, 7};
  // The first four bytes sum to 4. The remaining two (5, 7) repeat to fill another four: 4+5+7+5+7
  // = 28. Zero bytes give 0 and one byte gives itself.
  EXPECT_EQ(rom_checksum(six, 6), 4 + 5 + 7 + 5 + 7);
  EXPECT_EQ(rom_checksum(three, 0), 0);
  EXPECT_EQ(rom_checksum(three, 1), 1);
}
