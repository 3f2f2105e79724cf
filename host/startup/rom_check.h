// Identifying a game image against the title's expected digest and its known dumps, with the
// messages that tell a player why a file is refused.
#pragma once
#include <cstddef>
#include <cstdint>

struct KnownRomRow {
  const char* label;   // such as "Title (Region)"
  const char* sha256;  // 64 hexadecimal digits, or null
  const char* sha1;    // 40, or null
  const char* crc32;   // 8, or null
  const char* note;    // appended to a wrong-dump message, or null
};

enum RomVerdict : int32_t {
  kRomAccepted = 0,
  kRomKnownOtherDump = 1,
  kRomUnknownDump = 2,
  kRomArchive = 3,
  kRomUnreadable = 4,
};

struct RomCheckResult {
  int32_t verdict;
  const char* archive_kind;  // "ZIP", "7-Zip", "RAR", "gzip" for an archive
  int32_t matched_row;       // -1 none
  char sha256_hex[65];
  char sha1_hex[41];
  char crc32_hex[9];
};

struct RomCheckContext {
  const char* expected_sha256;  // null when the title's digests are not known
  const KnownRomRow* rows;
  int row_count;
  const char* display_name;     // "This game" when empty
  const char* hint;             // the title's hint, else kRomDefaultHint
};

extern const char* const kRomDefaultHint;

int rom_verify_file(const char* path, const KnownRomRow* rows, int count, const char* expected_sha256,
                    const char* game_name, const char* hint, RomCheckResult* out, char* msg, size_t msg_size);
int rom_identify(const uint8_t* bytes, size_t size, const KnownRomRow* rows, int count, const char* expected_sha256,
                 const char* game_name, const char* hint, RomCheckResult* out, char* msg, size_t msg_size);

int rom_header_text(const uint8_t* bytes, size_t size, bool short_form, char* buf, size_t buf_size);
int rom_header_sentence(const uint8_t* bytes, size_t size, char* buf, size_t buf_size);
int rom_header_score(const uint8_t* bytes, size_t size, size_t position);
uint16_t rom_checksum(const uint8_t* bytes, size_t size);

int known_rom_find_sha256(const KnownRomRow* rows, int count, const char* sha256);
bool known_rom_matches(const KnownRomRow* row, const char* sha256_hex, const char* sha1_hex, const char* crc32_hex);
