// The disc of a disc-based platform: the title's check of the selected image (or a placeholder
// verdict without one), and the current disc of a multi-disc set.
#include "launcher/core/model.h"

#include "common/capped_read.h"
#include "launcher/core/profiles.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "Disc %d" labels for rows that give none.
char g_labels[8][32];

// An index counts only when a disc set exists and the index lies below disc_count. Every accessor
// below uses this as its guard.
bool in_set(const ZivoModel* m, int index) { return m->disc_set && index >= 0 && index < m->disc_count; }

// Presence is tested by opening the file and closing it at once. A null or empty path counts as
// absent.
bool opens(const char* path) {
  if (!path || !*path) return false;
  FILE* f = fopen_capped(path, kCapAnySize);
  if (!f) return false;
  fclose(f);
  return true;
}

// Both '/' and '\\' separate components. The result points into p, for example "a/b\\c.bin" gives
// "c.bin", and a path with no separator comes back whole.
const char* last_component(const char* p) {
  const char* last = p;
  for (const char* c = p; *c; ++c)
    if (*c == '/' || *c == '\\') last = c + 1;
  return last;
}

}  // namespace

void zivo_check_disc(ZivoModel* m) {
  if (!(m->profile && m->profile->disc_based)) return;
  // Disc info and verdict are cleared before each check, so a failed or skipped check leaves no
  // stale serial or message.
  memset(&m->disc, 0, sizeof m->disc);
  m->disc_verdict = 0;
  const ZivoDescriptor* d = m->descriptor;
  // The hook runs only for a selected game. A hook that returns false falls through to the
  // placeholder verdict below.
  if (d && d->disc_check_hook && m->game_selected) {
    ZivoDiscCheckResult r;
    memset(&r, 0, sizeof r);
    if (d->disc_check_hook(m->game_path, &r)) {
      // The check itself can end the launcher by setting the close action and marking why.
      if (r.close_launcher) {
        m->closed_by_disc_check = 1;
        m->action = kZivoActionClose;
      }
      // The precisions limit how much of the hook's text is read, and snprintf always terminates
      // the result.
      snprintf(m->disc.serial, sizeof m->disc.serial, "%.15s", r.serial);
      snprintf(m->disc.region, sizeof m->disc.region, "%.7s", r.region);
      m->disc.header_ok = r.header_ok ? 1 : 0;
      m->disc_verdict = r.verdict;
      m->disc.sbi_state = r.sbi_state;
      m->disc.track_count = r.track_count;
      m->disc.tracks_ok = r.tracks_ok;
      snprintf(m->disc.title_text, sizeof m->disc.title_text, "%.64s", r.title_text);
      snprintf(m->disc.message, sizeof m->disc.message, "%.159s", r.message);
      return;
    }
  }
  // With nothing selected, the verdict stays 0 and the disc info stays zeroed.
  if (!m->game_selected) return;
  // No check to ask: a placeholder serial in the disc console's format, the title's region.
  snprintf(m->disc.serial, sizeof m->disc.serial, "SLUS-00000");
  snprintf(m->disc.region, sizeof m->disc.region, "%.7s", m->subtitle && *m->subtitle ? m->subtitle : "NTSC-U");
  m->disc.header_ok = 1;
  m->disc_verdict = 1;
}

int zivo_current_disc(const ZivoModel* m) {
  if (!m->disc_set || m->disc_count < 1) return -1;
  // An index outside the set is clamped, so index 5 with 3 discs gives 2 and a negative index
  // gives 0. The result is -1 only without a set.
  return m->disc_index < 0 ? 0 : (m->disc_index >= m->disc_count ? m->disc_count - 1 : m->disc_index);
}

int zivo_disc_number(const ZivoModel* m, int row) {
  if (!in_set(m, row)) return 0;
  // A row number of 0 or less falls back to the position plus one.
  return m->disc_set[row].number > 0 ? m->disc_set[row].number : row + 1;
}

const char* zivo_disc_label(ZivoModel* m, int index) {
  if (!in_set(m, index)) return "";
  const char* label = m->disc_set[index].label;
  if (label && *label) return label;
  // Generated labels live in a static buffer per index, so the returned pointer outlives the call.
  // The next call for the same index overwrites it.
  snprintf(g_labels[index], sizeof g_labels[index], "Disc %d", zivo_disc_number(m, index));
  return g_labels[index];
}

const char* zivo_disc_path(const ZivoModel* m, int index) {
  if (!in_set(m, index)) return "";
  // A path chosen for the disc overrides the row's default. With neither, the result is empty.
  if (m->disc_paths[index][0]) return m->disc_paths[index];
  const char* p = m->disc_set[index].default_path;
  return p ? p : "";
}

void zivo_switch_disc(ZivoModel* m, int index) {
  // Choosing the current disc does nothing. The path is copied first so zivo_select_game_file
  // receives a buffer that is not part of the model it updates.
  if (!in_set(m, index) || index == m->disc_index) return;
  m->disc_index = index;
  char path[512];
  snprintf(path, sizeof path, "%s", zivo_disc_path(m, index));
  zivo_select_game_file(m, path);
}

int zivo_disc_count(const ZivoModel* m) { return m && m->disc_set ? m->disc_count : 0; }

bool zivo_disc_present(const ZivoModel* m, int index) { return opens(zivo_disc_path(m, index)); }

const char* zivo_disc_default_name(const ZivoModel* m, int index) {
  if (!in_set(m, index) || !m->disc_set[index].default_path) return "";
  return last_component(m->disc_set[index].default_path);
}

// One open per disc; the result is the number of disc paths that open.
int zivo_discs_located(const ZivoModel* m) {
  int n = 0;
  for (int i = 0; i < zivo_disc_count(m); ++i) n += zivo_disc_present(m, i);
  return n;
}

void zivo_match_disc_index(ZivoModel* m) {
  // Without a set the index is -1. An index out of range is pulled to 0 before matching, so the
  // fallback write below always has a valid row.
  if (!m->disc_set || m->disc_count < 1) {
    m->disc_index = -1;
    return;
  }
  if (m->disc_index < 0 || m->disc_index >= m->disc_count) m->disc_index = 0;
  bool matched = false;
  // The first disc whose path has the same file stem as the selected game becomes current.
  if (m->game_path[0])
    for (int i = 0; i < m->disc_count && !matched; ++i)
      if (zivo_same_file_stem(zivo_disc_path(m, i), m->game_path)) {
        m->disc_index = i;
        matched = true;
        // The chosen file is where this disc is: a default that is only a file name would
        // otherwise stand in for it, and the sibling search would start from nowhere.
        if (strcmp(zivo_disc_path(m, i), m->game_path) != 0)
          snprintf(m->disc_paths[i], sizeof m->disc_paths[i], "%.511s", m->game_path);
      }
  // When no disc matches, the selected file is recorded as the current disc's path. The saved disc
  // number then follows the index.
  if (!matched && m->game_selected) snprintf(m->disc_paths[m->disc_index], sizeof m->disc_paths[0], "%.511s", m->game_path);
  m->settings.disc_number = zivo_disc_number(m, m->disc_index);
}

bool zivo_is_sbi_path(const char* path) {
  size_t n = path ? strlen(path) : 0;
  // The match is a case-insensitive ".sbi" suffix, so "x.SBI" is true and "sbi" is false, being
  // shorter than four characters.
  return n >= 4 && strcasecmp(path + n - 4, ".sbi") == 0;
}

void zivo_set_disc_path(ZivoModel* m, int index, const char* path) {
  if (!in_set(m, index)) return;
  char chosen[512] = "";
  // An SBI file is never stored as a disc path. The hook combines the disc and the SBI into a new
  // path written to out. On failure the hook's message is left in job_error and the row is not
  // changed.
  if (path && zivo_is_sbi_path(path)) {
    m->job_error[0] = 0;
    char disc[512];
    snprintf(disc, sizeof disc, "%s", zivo_disc_path(m, index));
    // Both the disc path and the hook must already exist, otherwise the row stays as it was and
    // the message tells the user the order.
    if (!disc[0] || !m->sbi_hook) {
      snprintf(m->job_error, sizeof m->job_error, "%s",
               "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    char out[512];
    memset(out, 0, sizeof out);
    if (!m->sbi_hook(disc, path, out, sizeof out, m->job_error, sizeof m->job_error)) return;
    // Forces a terminator in case the hook filled the whole buffer.
    out[sizeof out - 1] = 0;
    snprintf(chosen, sizeof chosen, "%s", out);
  } else if (path) {
    snprintf(chosen, sizeof chosen, "%.511s", path);
  }
  // A null path leaves chosen empty, which clears the row so it falls back to its default.
  snprintf(m->disc_paths[index], sizeof m->disc_paths[index], "%s", chosen);
  // Only the current disc re-selects the game file.
  if (index == m->disc_index) {
    char effective[512];
    snprintf(effective, sizeof effective, "%s", zivo_disc_path(m, index));
    zivo_select_game_file(m, effective);
  }
}

// At each position the scan tries the word (ignoring case), an optional single blank, then the
// from-number's digits not followed by another digit. A hit keeps the word and blank as written
// and puts the to-number in place of the digits. For example, "Game (Disc 1).cue" with word
// "disc", a blank, and 1 to 2 gives "Game (Disc 2).cue" and returns 1, while "Disc 12" is left
// alone. The return is 0 for bad arguments, for no room, and for no replacement.
int zivo_replace_disc_number(const char* source, const char* word, bool with_blank, int from, int to, char* out,
                             size_t capacity) {
  if (!source || !word || !out || capacity == 0) return 0;
  char from_digits[16], to_digits[16];
  snprintf(from_digits, sizeof from_digits, "%d", from);
  snprintf(to_digits, sizeof to_digits, "%d", to);
  size_t wn = strlen(word), fn = strlen(from_digits), tn = strlen(to_digits);
  std::string result;
  int count = 0;
  size_t i = 0, n = strlen(source);
  while (i < n) {
    size_t k = i;
    bool match = k + wn <= n && strncasecmp(source + k, word, wn) == 0;
    if (match) {
      k += wn;
      // Exactly one space must follow the word. ++k is never zero, so the expression is true
      // whenever the space is present.
      if (with_blank) match = k < n && source[k] == ' ' && ++k;
    }
    if (match) match = k + fn <= n && strncmp(source + k, from_digits, fn) == 0;
    // k + fn is at most n here, so at the end of the source this reads the terminating NUL, which
    // is not a digit.
    if (match) match = !isdigit((unsigned char)source[k + fn]);
    if (match) {
      result.append(source + i, k - i);  // the word and blank as written
      result.append(to_digits, tn);
      i = k + fn;
      ++count;
    } else {
      result.push_back(source[i++]);
    }
  }
  // The result must fit with its terminator; otherwise out is left untouched and 0 is returned.
  if (result.size() + 1 > capacity) return 0;
  memcpy(out, result.c_str(), result.size() + 1);
  return count;
}

bool zivo_same_file_stem(const char* a, const char* b) {
  // Identical strings match. Otherwise the last components are compared with the extension removed
  // (a leading dot is kept), capped at 127 characters and with ASCII letters lowered. "A/Game.cue"
  // matches "b\\GAME.bin", but an empty stem, as in "dir/", never matches.
  if (!a || !b || !*a || !*b) return false;
  if (strcmp(a, b) == 0) return true;
  auto stem = [](const char* p) {
    std::string c = last_component(p);
    size_t dot = c.rfind('.');
    if (dot != std::string::npos && dot != 0) c.resize(dot);
    if (c.size() > 127) c.resize(127);
    for (char& ch : c)
      if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
    return c;
  };
  std::string sa = stem(a), sb = stem(b);
  return !sa.empty() && sa == sb;
}

int zivo_find_other_discs(ZivoModel* m) {
  int count = zivo_disc_count(m);
  // The first disc whose path opens is the anchor. Each missing disc with a different number gets
  // the anchor's path with its number rewritten after "disc", then after "cd", each with and
  // without a blank. The first candidate that opens becomes that disc's path. The return counts
  // the discs found, and is 0 with fewer than two discs or none present.
  if (count < 2) return 0;
  int anchor = -1;
  for (int i = 0; i < count && anchor < 0; ++i)
    if (zivo_disc_present(m, i)) anchor = i;
  if (anchor < 0) return 0;
  char anchor_path[512];
  snprintf(anchor_path, sizeof anchor_path, "%s", zivo_disc_path(m, anchor));
  int b = zivo_disc_number(m, anchor), found = 0;
  for (int i = 0; i < count; ++i) {
    if (i == anchor || zivo_disc_present(m, i)) continue;
    int c = zivo_disc_number(m, i);
    // Equal numbers would rewrite the anchor's path into itself.
    if (b == c) continue;
    for (const char* word : {"disc", "cd"}) {
      // Stops trying "cd" once a "disc" candidate has been set.
      if (zivo_disc_present(m, i)) break;
      for (bool blank : {true, false}) {
        char candidate[512];
        if (zivo_replace_disc_number(anchor_path, word, blank, b, c, candidate, sizeof candidate) > 0 &&
            opens(candidate)) {
          zivo_set_disc_path(m, i, candidate);
          ++found;
          break;
        }
      }
    }
  }
  return found;
}
