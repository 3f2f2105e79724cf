/*
 * Decides whether a game image is the dump a title expects and words any refusal. rom_verify_file
 * reads the file under a size cap and passes it to rom_identify. rom_identify strips a copier
 * header, hashes the image three ways into the caller's RomCheckResult, matches the known-dump
 * rows and compares the SHA-256 with the expected one. A refusal is classed as another known dump,
 * an archive or an unknown dump, and its message may quote the image's internal header.
 */
#include "host/startup/rom_check.h"

#include "common/capped_read.h"
#include "common/hash.h"
#include "console/devices/cartridge.h"
#include "host/config/text_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// Used by rom_check_cb when a title gives no hint; only the messages that name a game end with a
// hint.
const char* const kRomDefaultHint =
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file does not change which "
    "dump it is.";

// Null and empty strings count alike, so a row may leave out a digest either way.
static bool has_text(const char* s) { return s && *s; }

// Every digest the row carries must equal the computed one, with case ignored, and a row with no
// digest never matches. A row holding only crc32 matches on the CRC alone.
bool known_rom_matches(const KnownRomRow* row, const char* sha256_hex, const char* sha1_hex, const char* crc32_hex) {
  if (!row) return false;
  bool any = false;
  if (has_text(row->sha256)) {
    if (!text_equal_nocase(row->sha256, sha256_hex)) return false;
    any = true;
  }
  if (has_text(row->sha1)) {
    if (!text_equal_nocase(row->sha1, sha1_hex)) return false;
    any = true;
  }
  if (has_text(row->crc32)) {
    if (!text_equal_nocase(row->crc32, crc32_hex)) return false;
    any = true;
  }
  return any;
}

// Returns the first row whose SHA-256 equals the given one, with case ignored, or -1 when there is
// none or rows is null.
int known_rom_find_sha256(const KnownRomRow* rows, int count, const char* sha256) {
  for (int i = 0; rows && i < count; ++i)
    if (has_text(rows[i].sha256) && text_equal_nocase(rows[i].sha256, sha256)) return i;
  return -1;
}

// Sums the bytes as if the image were padded to a power of two by repeating its tail, wrapping to
// 16 bits. Example: 3 MiB gives n = 2 MiB, so the last 1 MiB is added twice; a size of 0 gives 0.
uint16_t rom_checksum(const uint8_t* bytes, size_t size) {
  size_t n = 1;
  while (n * 2 <= size) n *= 2;
  uint32_t sum = 0;
  size_t first = n < size ? n : size;
  for (size_t i = 0; i < first; ++i) sum += bytes[i];
  if (size > n) {
    size_t rest = size - n;
    for (size_t i = 0; i < n; ++i) sum += bytes[n + (i % rest)];
  }
  return (uint16_t)sum;
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
static uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Returns -1 when the 64 bytes at p run past the end. Otherwise it gives 4 when the words at 28
// and 30 are complements. That is replaced by 6 with the pair, or 2 without it, when byte 21
// passes this position's rule. It adds 2 for at least 19 printable title bytes and 1 for bit 15 of
// the word at 60, so the most is 9.
int rom_header_score(const uint8_t* bytes, size_t size, size_t p) {
  if (size < p + 64) return -1;
  const uint8_t* h = bytes + p;
  bool pair = (uint16_t)(rd16(h + 28) ^ rd16(h + 30)) == 0xFFFF;
  int score = pair ? 4 : 0;
  uint8_t m = h[21];
  if ((m & 0xE0) == 0x20) {
    bool fits;
    if ((p & 0xFFFF) == 0xFFC0) {
      fits = (m & 0x0F) == 1 || (m & 0x0F) == 5;
    } else {
      fits = (m & 0x0C) == 0 && (m & 0x0F) != 1;
    }
    if (fits) score = pair ? 6 : 2;
  }
  int printable = 0;
  for (int i = 0; i < 21; ++i) {
    uint8_t c = h[i];
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF)) ++printable;
  }
  if (printable >= 19) score += 2;
  if (rd16(h + 60) & 0x8000) score += 1;
  return score;
}

// Indexed by header byte 25; a value of 18 or above gets no name in the message.
static const char* const kDestinations[] = {
    "Japan", "North America", "Europe", "Sweden", "Finland", "Denmark", "France", "Netherlands", "Spain",
    "Germany", "Italy", "China", "Indonesia", "South Korea", "International", "Canada", "Brazil", "Australia"};

// Returns 0 with buf emptied unless some candidate scores above 5. Without the complement pair at
// most 2 + 2 + 1 = 5 is possible, so only headers that have the pair are described.
static int header_describe(const uint8_t* bytes, size_t size, bool short_form, bool sentence, char* buf,
                           size_t buf_size) {
  if (buf && buf_size) buf[0] = 0;
  static const size_t kCandidates[] = {0x7FC0, 0xFFC0, 0x40FFC0, 0x407FC0};
  int best = -1;
  size_t at = 0;
  for (size_t c : kCandidates) {
    int s = rom_header_score(bytes, size, c);
    // The comparison is strict, so on a tie the earlier candidate wins.
    if (s > best) {
      best = s;
      at = c;
    }
  }
  if (best <= 5) return 0;
  const uint8_t* h = bytes + at;
  char title[22];
  for (int i = 0; i < 21; ++i) {
    uint8_t c = h[i];
    // Quotes are blanked so the title cannot close the quotes around it in the message; non-ASCII
    // bytes also become spaces.
    title[i] = (c < 0x20 || c > 0x7E || c == '"') ? ' ' : (char)c;
  }
  title[21] = 0;
  for (int i = 20; i >= 0 && title[i] == ' '; --i) title[i] = 0;
  uint8_t dest = h[25];
  const char* dest_name = dest < 18 ? kDestinations[dest] : nullptr;
  unsigned version = h[27];
  // The checksum is valid only when the pair holds and the word at 30 equals rom_checksum over the
  // whole buffer given.
  bool valid = (uint16_t)(rd16(h + 28) ^ rd16(h + 30)) == 0xFFFF && rd16(h + 30) == rom_checksum(bytes, size);
  std::string s;
  char tmp[128];
  // Every other combination writes the sentence form, including rom_header_text with short_form
  // false.
  if (!sentence && short_form) {
    snprintf(tmp, sizeof tmp, "header \"%s\" v1.%u", title, version);
    s = tmp;
    if (dest_name) s += std::string(", ") + dest_name;
    if (!valid) s += ", checksum mismatch";
  } else {
    snprintf(tmp, sizeof tmp, "Its header reads \"%s\" v1.%u", title, version);
    s = tmp;
    if (dest_name) s += std::string(" (") + dest_name + ")";
    s += valid ? "." : ", but its checksum no longer matches, so it has been patched or is a bad dump.";
  }
  if (buf && buf_size) text_copy(buf, buf_size, s.c_str());
  return 1;
}

int rom_header_text(const uint8_t* bytes, size_t size, bool short_form, char* buf, size_t buf_size) {
  return header_describe(bytes, size, short_form, false, buf, buf_size);
}

int rom_header_sentence(const uint8_t* bytes, size_t size, char* buf, size_t buf_size) {
  return header_describe(bytes, size, false, true, buf, buf_size);
}

static void clear_result(RomCheckResult* out) {
  // Zeroing leaves the verdict at kRomAccepted, archive_kind null and the digest strings empty.
  memset(out, 0, sizeof *out);
  out->matched_row = -1;
}

// Checks the leading signature bytes of four archive formats, each test guarded by the length it
// reads; returns null when none fits.
static const char* archive_kind_of(const uint8_t* b, size_t n) {
  if (n >= 4 && b[0] == 'P' && b[1] == 'K' &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
    return "ZIP";
  if (n >= 6) {
    static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    static const uint8_t kRar[6] = {'R', 'a', 'r', '!', 0x1A, 0x07};
    if (!memcmp(b, k7z, 6)) return "7-Zip";
    if (!memcmp(b, kRar, 6)) return "RAR";
  }
  if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return "gzip";
  return nullptr;
}

// The verdict is returned and also stored in out, which is a local when out is null; msg stays
// empty when the image is accepted.
int rom_identify(const uint8_t* bytes, size_t size, const KnownRomRow* rows, int count, const char* expected,
                 const char* game, const char* hint, RomCheckResult* out, char* msg, size_t msg_size) {
  RomCheckResult local;
  if (!out) out = &local;
  clear_result(out);
  if (msg && msg_size) msg[0] = 0;
  bool named = has_text(game);
  auto finish = [&](int verdict, const std::string& text) {
    out->verdict = verdict;
    if (msg && msg_size) text_copy(msg, msg_size, text.c_str());
    return verdict;
  };
  if (!bytes || size == 0) return finish(kRomUnreadable, named ? "This file is empty." : "Cannot read this file (it is empty).");

  const uint8_t* img = bytes;
  size_t n = size;
  // When the size is 512 past a multiple of 1024, the first 512 bytes are skipped: 1,049,088 bytes
  // hash as 1,048,576. The archive checks below still use the unstripped bytes.
  if (n % 1024 == 512) {
    img += 512;
    n -= 512;
  }
  uint8_t d256[32], d1[20];
  sha256_digest(img, n, d256);
  sha1_digest(img, n, d1);
  text_copy(out->sha256_hex, sizeof out->sha256_hex, hash_hex(d256, 32).c_str());
  text_copy(out->sha1_hex, sizeof out->sha1_hex, hash_hex(d1, 20).c_str());
  snprintf(out->crc32_hex, sizeof out->crc32_hex, "%08X", crc32_compute(img, n));

  // The first matching row is kept, unless a later matching row's SHA-256 is the expected digest.
  for (int i = 0; rows && i < count; ++i) {
    if (!known_rom_matches(&rows[i], out->sha256_hex, out->sha1_hex, out->crc32_hex)) continue;
    if (out->matched_row < 0 || (has_text(expected) && has_text(rows[i].sha256) && text_equal_nocase(rows[i].sha256, expected)))
      out->matched_row = i;
  }
  // Without an expected digest any image is accepted; otherwise only an exact SHA-256 match is,
  // even when a known row matched.
  if (!has_text(expected) || text_equal_nocase(out->sha256_hex, expected)) return finish(kRomAccepted, "");

  // An image that matched a known row is never reported as an archive.
  if (out->matched_row < 0) {
    if (const char* kind = archive_kind_of(bytes, size)) {
      out->archive_kind = kind;
      char text[256];
      if (named)
        snprintf(text, sizeof text,
                 "This is a %s archive, not a ROM. Extract it first, then select the .sfc or .smc file that was inside.",
                 kind);
      else
        snprintf(text, sizeof text, "This is a %s archive: extract the ROM from it first.", kind);
      return finish(kRomArchive, text);
    }
  }
  int verdict = out->matched_row >= 0 ? kRomKnownOtherDump : kRomUnknownDump;
  // Without a message buffer the wording below is skipped.
  if (!msg || msg_size == 0) {
    out->verdict = verdict;
    return verdict;
  }

  int wanted_row = known_rom_find_sha256(rows, count, expected);
  char wanted[256];
  snprintf(wanted, sizeof wanted, "%s (SHA-256 %s)",
           wanted_row >= 0 && has_text(rows[wanted_row].label) ? rows[wanted_row].label : "the original ROM", expected);

  std::string text;
  char tmp[1024];
  if (verdict == kRomUnknownDump) {
    char header[256];
    // The terse header form goes with the terse message used when no game is named.
    bool has_header = rom_header_text(img, n, !named, header, sizeof header) == 1;
    if (!named) {
      text = "Not a known dump";
      if (has_header) text += std::string(" (") + header + ")";
      snprintf(tmp, sizeof tmp, ". Select %s.", wanted);
      text += tmp;
      return finish(verdict, text);
    }
    if (has_header) text = std::string(header) + " ";
    snprintf(tmp, sizeof tmp,
             "This file does not match any known dump (its SHA-256 is %s). It may be another revision or region, a "
             "hack, a translation or a bad dump. %s needs %s.",
             out->sha256_hex, game, wanted);
    text += tmp;
  } else {
    const KnownRomRow& row = rows[out->matched_row];
    const char* label = has_text(row.label) ? row.label : "a different ROM";
    if (!named) {
      snprintf(tmp, sizeof tmp, "Wrong ROM: this is %s. Select %s.", label, wanted);
      return finish(verdict, tmp);
    }
    snprintf(tmp, sizeof tmp, "This is %s. %s needs %s.", label, game, wanted);
    text = tmp;
    if (has_text(row.note)) text += std::string(" ") + row.note;
  }
  if (has_text(hint)) text += std::string(" ") + hint;
  return finish(verdict, text);
}

// With no expected digest the file is not read and the digests stay empty. When zero bytes are
// read, rom_identify gets a null buffer and reports an empty file.
int rom_verify_file(const char* path, const KnownRomRow* rows, int count, const char* expected, const char* game,
                    const char* hint, RomCheckResult* out, char* msg, size_t msg_size) {
  RomCheckResult local;
  if (!out) out = &local;
  clear_result(out);
  if (msg && msg_size) msg[0] = 0;
  if (!has_text(expected)) return kRomAccepted;

  bool read_ok = false;
  uint8_t* data = nullptr;
  size_t size = 0;
  // Opened without blocking and bounded by the largest image with a copier header: a pipe, a
  // device or an 8 GB file is "unreadable" at once instead of being read whole.
  data = reinterpret_cast<uint8_t*>(read_file_capped_malloc(path, kCartMaxImage + 512, &size));
  read_ok = data != nullptr;
  if (!read_ok) {
    free(data);
    out->verdict = kRomUnreadable;
    if (msg && msg_size)
      text_copy(msg, msg_size,
                has_text(game) ? "This file could not be read. It may have been moved or deleted." : "Cannot read this file.");
    return kRomUnreadable;
  }
  int verdict = rom_identify(size ? data : nullptr, size, rows, count, expected, game, hint, out, msg, msg_size);
  free(data);
  return verdict;
}
