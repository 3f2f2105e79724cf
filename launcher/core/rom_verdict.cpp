// Game-file identification: read the selected file whole, hash it, and say in the player's words
// whether it is the dump the title needs.
#include "host/config/text_helpers.h"

#include "common/capped_read.h"
#include "launcher/core/hash_copy.h"
#include "launcher/core/model.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The largest image the game loads; a larger file, a folder or a device is never read whole (it
// could stall the launcher or exhaust memory, and the game would refuse it anyway).
constexpr uint64_t kMaxGameFile = 64ull << 20;

// Only ASCII capitals are folded; all other bytes compare unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Succeeds only when both strings end together after equal letters.
bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The length test comes first so text + n - k never points before TEXT. Example: "game.SBI" (8)
// with ".sbi" (4) compares from offset 4.
bool ends_with_nocase(const char* text, const char* tail) {
  size_t n = strlen(text), k = strlen(tail);
  return n >= k && equal_nocase(text + n - k, tail);
}

// Compares fixed leading signatures of common archive formats, each guarded by its own length
// check so short files are never over-read. The returned name is printed in the player's message,
// and null means no archive was recognised.
const char* archive_kind(const uint8_t* d, size_t n) {
  if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
      ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
    return "ZIP";
  static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  if (n >= 6 && memcmp(d, k7z, 6) == 0) return "7-Zip";
  if (n >= 6 && memcmp(d, "Rar!\x1A\x07", 6) == 0) return "RAR";
  if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
  return nullptr;
}

// A null pointer and an empty string both count as absent.
bool empty_text(const char* t) { return !t || !*t; }

}  // namespace

const char* zivo_model_game_path(const ZivoModel* m) { return m->game_path; }

// Every digest the row fills in must equal ours, ignoring case; empty fields of the row are
// skipped. A row with only sha1 matches on SHA-1 alone. A row with no digests never matches,
// because any stays false, and a missing value of ours fails a filled field.
bool zivo_known_row_matches(const ZivoKnownDump* row, const char* sha256_hex, const char* sha1_hex,
                            const char* crc32_hex) {
  const char* row_texts[3] = {row->sha256, row->sha1, row->crc32};
  const char* ours[3] = {sha256_hex, sha1_hex, crc32_hex};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    if (empty_text(row_texts[i])) continue;
    any = true;
    if (!ours[i] || !equal_nocase(row_texts[i], ours[i])) return false;
  }
  return any;
}

// Lists each accepted known dump joined by " or ", giving its strongest digest: SHA-256 first,
// then SHA-1, then CRC32. Only when no row is accepted does it fall back to the model's own
// expected digests, in the same order of preference. OUT is emptied first, so an empty result
// means nothing is required.
void zivo_rom_requirement_text(const ZivoModel* m, char* out, size_t capacity) {
  if (!out || !capacity) return;
  out[0] = 0;
  int written = 0;
  for (int i = 0; i < m->known_dump_count; ++i) {
    const ZivoKnownDump& r = m->known_dumps[i];
    if (!r.accepted) continue;
    if (written++) buf_appendf(out, capacity, " or ");
    buf_appendf(out, capacity, "%s", r.label ? r.label : "the supported ROM");
    if (!empty_text(r.sha256))
      buf_appendf(out, capacity, " (SHA-256 %s)", r.sha256);
    else if (!empty_text(r.sha1))
      buf_appendf(out, capacity, " (SHA-1 %s)", r.sha1);
    else if (!empty_text(r.crc32))
      buf_appendf(out, capacity, " (CRC32 %s)", r.crc32);
  }
  if (written) return;
  if (m->expected_sha256_count > 0 && m->expected_sha256) {
    buf_appendf(out, capacity, "the ROM it was built from (SHA-256 ");
    // Prints the first expected SHA-256 only, as 64 lower-case hex digits.
    for (int i = 0; i < 32; ++i) buf_appendf(out, capacity, "%02x", m->expected_sha256[i]);
    buf_appendf(out, capacity, ")");
  } else if (m->accepted_sha1_count > 0 && m->accepted_sha1 && m->accepted_sha1[0]) {
    buf_appendf(out, capacity, "the ROM it was built from (SHA-1 %s)", m->accepted_sha1[0]);
  } else if (m->expected_crc32_set) {
    buf_appendf(out, capacity, "the ROM it was built from (CRC32 %08X)", m->expected_crc32);
  }
}

// The file word defaults to "ROM". Before any verdict (the default branch), the text depends on
// whether a game is selected.
void zivo_rom_verdict_label(const ZivoModel* m, char* out, size_t capacity) {
  if (!out || !capacity) return;
  const char* w = m->file_word && *m->file_word ? m->file_word : "ROM";
  switch (m->rom_verdict) {
    case kRomVerified: snprintf(out, capacity, "%s verified", w); break;
    case kRomNotVerified: snprintf(out, capacity, "%s not verified", w); break;
    case kRomWrongDump: snprintf(out, capacity, "Wrong %s", w); break;
    case kRomArchive: snprintf(out, capacity, "Archive, not a %s", w); break;
    case kRomUnreadable: snprintf(out, capacity, "%s unreadable", w); break;
    case kRomNotAnImage: snprintf(out, capacity, "Not a game image"); break;
    case kRomUnknown: snprintf(out, capacity, "%s not recognized", w); break;
    default:
      if (m->game_selected)
        snprintf(out, capacity, "%s not recognized", w);
      else
        snprintf(out, capacity, "No %s loaded", w);
  }
}

// Digest lines appear only once rom_sha256_hex is filled, which happens only in zivo_identify_rom.
// Returns the length of the text written.
size_t zivo_rom_details_text(const ZivoModel* m, char* out, size_t capacity) {
  if (!out || !capacity) return 0;
  out[0] = 0;
  char label[64], requirement[640];
  zivo_rom_verdict_label(m, label, sizeof label);
  buf_appendf(out, capacity, "%s: %s\n", m->title ? m->title : "", label);
  buf_appendf(out, capacity, "File: %s\n", m->game_selected ? m->game_path : "(none)");
  if (m->rom_sha256_hex[0]) {
    buf_appendf(out, capacity, "SHA-256: %s\n", m->rom_sha256_hex);
    buf_appendf(out, capacity, "SHA-1: %s\n", m->rom_sha1_hex);
    buf_appendf(out, capacity, "CRC32: %s\n", m->rom_crc32_hex);
  }
  if (m->rom_identified_as[0]) buf_appendf(out, capacity, "Identified as: %s\n", m->rom_identified_as);
  zivo_rom_requirement_text(m, requirement, sizeof requirement);
  if (requirement[0]) buf_appendf(out, capacity, "Required: %s\n", requirement);
  if (m->rom_message[0]) buf_appendf(out, capacity, "%s\n", m->rom_message);
  return strlen(out);
}

void zivo_identify_rom(ZivoModel* m, const uint8_t* data, size_t size) {
  // A size that leaves 512 over a multiple of 1024 drops a 512-byte header. For example, 1049088
  // bytes is 1024 × 1024 + 512, so hashing starts at byte 512. The four-byte signature test below
  // overrides this with a 16-byte skip, and it needs more than 16 bytes.
  size_t skip = size % 1024 == 512 ? 512 : 0;
  if (size > 16 && memcmp(data, "NES\x1A", 4) == 0) skip = 16;
  const uint8_t* body = data + skip;
  size_t body_size = size - skip;
  uint32_t crc = zivo_crc32(body, body_size);
  uint8_t sha256[32], sha1[20];
  zivo_sha256(body, body_size, sha256);
  zivo_sha1(body, body_size, sha1);
  // Each snprintf writes two digits and a terminator that the next one overwrites, leaving 64
  // lower-case digits. The CRC is written as eight upper-case digits.
  for (int i = 0; i < 32; ++i) snprintf(m->rom_sha256_hex + 2 * i, 3, "%02x", sha256[i]);
  snprintf(m->rom_crc32_hex, sizeof m->rom_crc32_hex, "%08X", crc);
  zivo_sha1_hex(sha1, m->rom_sha1_hex);

  // The SHA-256 and SHA-1 flags are only set here, never cleared; zivo_select_game_file zeroes all
  // three before calling.
  m->rom_crc_matched = m->expected_crc32_set && crc == m->expected_crc32;
  for (uint64_t i = 0; i < m->expected_sha256_count && m->expected_sha256; ++i)
    if (memcmp(sha256, m->expected_sha256 + 32 * i, 32) == 0) {
      m->rom_sha256_matched = 1;
      break;
    }
  for (uint64_t i = 0; i < m->accepted_sha1_count && m->accepted_sha1; ++i)
    if (!empty_text(m->accepted_sha1[i]) && equal_nocase(m->accepted_sha1[i], m->rom_sha1_hex)) {
      m->rom_sha1_matched = 1;
      break;
    }

  // The first matching row is kept, unless a later match is accepted while the kept one is not;
  // then the accepted row replaces it.
  const ZivoKnownDump* chosen = nullptr;
  bool any_accepted = false;
  for (int i = 0; i < m->known_dump_count; ++i) {
    const ZivoKnownDump& r = m->known_dumps[i];
    any_accepted |= r.accepted != 0;
    if (!zivo_known_row_matches(&r, m->rom_sha256_hex, m->rom_sha1_hex, m->rom_crc32_hex)) continue;
    if (!chosen || (!chosen->accepted && r.accepted)) chosen = &r;
  }
  // The label is truncated to 127 characters.
  if (chosen && chosen->label) snprintf(m->rom_identified_as, sizeof m->rom_identified_as, "%.127s", chosen->label);

  // stated means the model declares at least one digest kind. all_matched needs every declared
  // kind to match. For example, with CRC and SHA-1 declared and only the CRC equal, the result is
  // false.
  bool stated = m->expected_crc32_set || m->expected_sha256_count > 0 || m->accepted_sha1_count > 0;
  bool all_matched = (!m->expected_crc32_set || m->rom_crc_matched) &&
                     (m->expected_sha256_count == 0 || m->rom_sha256_matched) &&
                     (m->accepted_sha1_count == 0 || m->rom_sha1_matched);
  // A full match of the declared digests is verified at once, whatever the known-dump rows say.
  if (stated && all_matched) {
    m->rom_verdict = kRomVerified;
    return;
  }
  const char* title = m->title && *m->title ? m->title : "This game";
  char requirement[640];
  char* msg = m->rom_message;
  const size_t cap = sizeof m->rom_message;
  // An accepted row verifies the file. A rejected row with nothing declared and nothing accepted
  // cannot be judged, so the file is only "not verified". Otherwise it is the wrong dump, and the
  // message names it and what is needed.
  if (chosen) {
    if (chosen->accepted) {
      m->rom_verdict = kRomVerified;
      return;
    }
    if (!(stated || any_accepted)) {
      m->rom_verdict = kRomNotVerified;
      return;
    }
    m->rom_verdict = kRomWrongDump;
    zivo_rom_requirement_text(m, requirement, sizeof requirement);
    snprintf(msg, cap, "This is %s. %s needs %s.", chosen->label ? chosen->label : "a different ROM", title,
             requirement);
    if (!empty_text(chosen->note)) buf_appendf(msg, cap, " %s", chosen->note);
  } else if (const char* kind = archive_kind(data, size)) {
    const char* w = m->file_word;
    m->rom_verdict = kRomArchive;
    snprintf(msg, cap, "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
             kind, w, w);
    return;
  } else if (!(stated || any_accepted)) {
    m->rom_verdict = kRomNotVerified;
    return;
  } else {
    m->rom_verdict = kRomUnknown;
    zivo_rom_requirement_text(m, requirement, sizeof requirement);
    char described[256] = "";
    if (m->describe_unknown_dump &&
        m->describe_unknown_dump(m->describe_unknown_dump_user, body, body_size, described, sizeof described) &&
        described[0])
      snprintf(msg, cap, "This file matches no known dump. %s %s needs %s.", described, title, requirement);
    else
      snprintf(msg, cap,
               "This file matches no known dump: it may be another revision or region, a hack, a translation or a "
               "bad dump. %s needs %s.",
               title, requirement);
  }
  // Reached only for the wrong-dump and unknown verdicts; every other verdict has returned
  // already.
  if (!empty_text(m->dump_note)) buf_appendf(msg, cap, " %s", m->dump_note);
}

// With cache_path_fixed, only reselecting the current path goes on; a null or different path is
// ignored. An .sbi choice never replaces the game. It is passed with the current game to sbi_hook,
// and on success the path the hook writes is selected through this same function.
void zivo_select_game_file(ZivoModel* m, const char* path) {
  if (m->cache_path_fixed && (!path || strcmp(path, m->game_path) != 0)) return;
  if (path && strlen(path) >= 4 && ends_with_nocase(path, ".sbi")) {
    m->job_error[0] = 0;
    if (m->game_selected && m->sbi_hook) {
      char out[512] = "";
      if (m->sbi_hook(m->game_path, path, out, sizeof out, m->job_error, sizeof m->job_error))
        zivo_select_game_file(m, out);
    } else {
      text_copy(m->job_error, sizeof m->job_error, "Select a supported disc first, then select its matching SBI file.");
    }
    return;
  }
  // Everything derived from the previous file is reset before the new one is examined, so a failed
  // read never leaves old digests or verdicts behind.
  m->job_error[0] = 0;
  m->game_selected = path && *path;
  text_copy(m->game_path, sizeof m->game_path, m->game_selected ? path : "");
  m->rom_sha1_hex[0] = 0;
  m->settings.prepared_rom_path[0] = 0;
  if (m->game_selected) {
    // The display name is the text after the later of the last '/' and the last '\\'. It is
    // truncated to 127 characters.
    const char* slash = strrchr(m->game_path, '/');
    const char* back = strrchr(m->game_path, '\\');
    const char* sep = slash > back ? slash : back;
    snprintf(m->game_display_name, sizeof m->game_display_name, "%.127s", sep ? sep + 1 : m->game_path);
  } else {
    text_copy(m->game_display_name, sizeof m->game_display_name, "(none)");
  }
  m->game_size_text[0] = m->rom_sha256_hex[0] = m->rom_crc32_hex[0] = 0;
  m->rom_identified_as[0] = m->rom_message[0] = 0;
  m->rom_crc_matched = m->rom_sha256_matched = m->rom_sha1_matched = 0;
  m->rom_verdict = kRomNone;

  // Disc games are never read or hashed here, and open failures give them no verdict.
  bool disc_based = m->profile && m->profile->disc_based;
  if (m->game_selected) {
    struct stat st;
    // Opened without blocking: a pipe picked as the game is refused at once, like a folder.
    CappedRead status = CappedRead::kMissing;
    FILE* f = fopen_capped(m->game_path, kCapAnySize, nullptr, &status);
    // A refused open still counts as opened, which selects the "could not be read" text rather
    // than "moved or deleted".
    bool opened = f != nullptr || status == CappedRead::kRefused;
    if (!f && opened && !disc_based) {
      m->rom_verdict = kRomUnreadable;
      text_copy(m->rom_message, sizeof m->rom_message, "This file could not be read.");
    }
    // Folders, devices and other non-regular files are closed and treated like a failed read.
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
      fclose(f);
      f = nullptr;
      if (!disc_based) {
        m->rom_verdict = kRomUnreadable;
        text_copy(m->rom_message, sizeof m->rom_message, "This file could not be read.");
      }
    }
    if (f) {
      uint64_t size = (uint64_t)st.st_size;
      // For example, 4194304 bytes gives "4.00 MB (32 Mbit)". An empty file gets no size text
      // here.
      if (size > 0)
        snprintf(m->game_size_text, sizeof m->game_size_text, "%.2f MB (%ld Mbit)", size / 1048576.0,
                 (long)(size * 8 / 1048576));
      if (!disc_based && size > 0) {
        // Files above kMaxGameFile are never allocated; buf stays null, and the file is reported
        // unreadable without reading.
        uint8_t* buf = size <= kMaxGameFile ? static_cast<uint8_t*>(malloc(size)) : nullptr;
        if (buf && fread(buf, 1, size, f) == size) {
          zivo_identify_rom(m, buf, size);
        } else {
          m->rom_verdict = kRomUnreadable;
          text_copy(m->rom_message, sizeof m->rom_message, "This file could not be read.");
        }
        free(buf);
      }
      fclose(f);
    }
    // The verdict is still unset only when the file opened but was empty, or could not be opened.
    if (!disc_based && m->rom_verdict == kRomNone) {
      m->rom_verdict = kRomUnreadable;
      text_copy(m->rom_message, sizeof m->rom_message,
                opened ? "This file is empty." : "This file could not be opened. It may have been moved or deleted.");
    }
    // The game's own image check has the last word: a file it would refuse at start (too short,
    // too long) is not offered as playable, whatever its digest says, and the card gives its reason.
    char why[256] = "";
    // Skipped for unreadable files and archives. It can override any other verdict, including
    // verified, when the game itself would refuse the file.
    if (!disc_based && m->game_file_check && m->rom_verdict != kRomUnreadable && m->rom_verdict != kRomArchive &&
        !m->game_file_check(m->game_path, why, sizeof why)) {
      m->rom_verdict = kRomNotAnImage;
      text_copy(m->rom_message, sizeof m->rom_message, why[0] ? why : "The game cannot load this file.");
    }
  }
  // "--" marks a missing size for disc games, empty files and failed opens alike.
  if (!m->game_size_text[0]) text_copy(m->game_size_text, sizeof m->game_size_text, "--");
  // Cleared along with prepared_rom_path, so nothing prepared from the previous game remains. The
  // MSU-1 offer and the disc checks then run against the new selection.
  m->prepared_copy_sha1[0] = 0;
  zivo_msu1_offer_update(m);
  zivo_match_disc_index(m);
  zivo_check_disc(m);
}
