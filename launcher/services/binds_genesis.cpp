/*
 * Keeps genesis bindings for four players and twelve buttons in process-wide tables loaded on
 * first access from sections "[input.p1]" to "[input.p4]". Each button has one keyboard scancode
 * and one gamepad input: none, an SDL button, or an SDL axis with a sign. Loading resets every
 * player to defaults and then applies lines found in those sections. Any set or reset rewrites
 * only that player's section, replacing existing lines and inserting missing ones, and leaves the
 * rest of the file as it was. The model helpers check for the genesis profile, map 1-based players
 * to table rows, call these setters and refresh the model's labels.
 */
#include "launcher/services/binds_genesis.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/ini_writer.h"
#include "platform/fs.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Kind 0 is none, 1 is a button with CODE, and 2 is an axis with CODE and SIGN -1 or +1; SIGN is 0
// for the other kinds.
struct Pad {
  int kind, code, sign;
};

const char* const kButtons[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
// Only players 1 and 2 have keyboard defaults; defaults_for gives players 3 and 4 zero (unbound)
// keys.
const int kKeyDefaults[2][12] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                                 {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
// Every player's pad starts as the button kind with these codes.
const int kPadDefaults[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

int g_keys[4][12];
Pad g_pads[4][12];
bool g_loaded;

bool is_genesis(const ZivoModel* m) {
  return m && m->profile && m->profile->id && strcmp(m->profile->id, "genesis") == 0;
}
const char* file_path() { return zivo_binds_file_path("settings.ini"); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

void defaults_for(int p) {
  for (int b = 0; b < 12; ++b) {
    g_keys[p][b] = p < 2 ? kKeyDefaults[p][b] : 0;
    g_pads[p][b] = {1, kPadDefaults[b], 0};
  }
}

void ensure(const char* path) {
  if (!g_loaded) zivo_genesis_load(path);
}

// Skips leading blanks by advancing the pointer, and cuts trailing blanks and line ends by writing
// NULs in place; returns the new start.
char* trim_all(char* s) {
  while (is_blank(*s)) ++s;
  size_t n = strlen(s);
  while (n > 0 && (is_blank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
  return s;
}

// A value not starting with "button:" or "axis:" followed by a digit parses as none. For an axis,
// the sign comes from the character after the last ':'. So "axis:3:-" gives {2, 3, -1}, and
// "axis:3" gives sign +1, because its last ':' is the one before the 3.
Pad parse_pad(const char* v) {
  if (strncmp(v, "button:", 7) == 0 && v[7] >= '0' && v[7] <= '9') return {1, atoi(v + 7), 0};
  if (strncmp(v, "axis:", 5) == 0 && v[5] >= '0' && v[5] <= '9') {
    const char* last = strrchr(v, ':');
    return {2, atoi(v + 5), last[1] == '-' ? -1 : 1};
  }
  return {0, 0, 0};
}

// Produces the text that parse_pad reads back, so a written value survives the next load
// unchanged.
void pad_field(const Pad& p, char* out, size_t capacity) {
  if (p.kind == 1)
    snprintf(out, capacity, "button:%d", p.code);
  else if (p.kind == 2)
    snprintf(out, capacity, "axis:%d:%c", p.code, p.sign < 0 ? '-' : '+');
  else
    snprintf(out, capacity, "none");
}

// Splits PATH's bytes into lines (line feeds and carriage returns cut from each line's end).
std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> lines;
  size_t len = 0;
  char* text = zivo_binds_read_file(path, &len);
  for (size_t at = 0; text && at < len;) {
    const char* nl = static_cast<const char*>(memchr(text + at, '\n', len - at));
    size_t end = nl ? (size_t)(nl - text) : len;
    std::string line(text + at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  free(text);
  return lines;
}

size_t first_non_blank(const std::string& l) {
  size_t i = 0;
  while (i < l.size() && is_blank(l[i])) ++i;
  return i;
}
bool is_header(const std::string& l) {
  size_t i = first_non_blank(l);
  return i < l.size() && l[i] == '[';
}
bool blank_line(const std::string& l) { return first_non_blank(l) == l.size(); }

// NAME, then blanks and '=' after the line's leading blanks.
bool sets(const std::string& l, const std::string& name) {
  size_t i = first_non_blank(l);
  if (l.compare(i, name.size(), name) != 0) return false;
  i += name.size();
  while (i < l.size() && is_blank(l[i])) ++i;
  return i < l.size() && l[i] == '=';
}

// Builds the 24 lines this player owns: 12 key lines, then 12 pad lines. It then finds the first
// header line that starts with "[input.p<n>]". Because the closing ']' is part of the match,
// "[input.p1]" never matches "[input.p10]".
void write_player(const char* path, int p) {
  std::vector<std::string> lines = read_lines(path);
  std::vector<std::pair<std::string, std::string>> own;  // name, whole line
  char buf[96];
  for (int b = 0; b < 12; ++b) {
    snprintf(buf, sizeof buf, "key.%s = %d", kButtons[b], g_keys[p][b]);
    own.emplace_back(std::string("key.") + kButtons[b], buf);
  }
  for (int b = 0; b < 12; ++b) {
    char field[32];
    pad_field(g_pads[p][b], field, sizeof field);
    snprintf(buf, sizeof buf, "pad.%s = %s", kButtons[b], field);
    own.emplace_back(std::string("pad.") + kButtons[b], buf);
  }
  char header[24];
  snprintf(header, sizeof header, "[input.p%d]", p + 1);
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size() && start == lines.size(); ++i)
    if (is_header(lines[i]) && lines[i].compare(first_non_blank(lines[i]), strlen(header), header) == 0) start = i;
  // When there is no section yet, one is appended, preceded by an empty line if the file's last
  // line has text.
  if (start == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.emplace_back(header);
    for (auto& o : own) lines.push_back(o.second);
  } else {
    for (auto& o : own) {
      // The section end is recomputed for each owned line, because earlier insertions shift it.
      size_t end = start + 1;
      while (end < lines.size() && !is_header(lines[end])) ++end;
      bool done = false;
      for (size_t i = start + 1; i < end && !done; ++i)
        if (sets(lines[i], o.first)) lines[i] = o.second, done = true;
      if (done) continue;
      size_t at = end;
      while (at > start + 1 && blank_line(lines[at - 1])) --at;
      lines.insert(lines.begin() + (std::ptrdiff_t)at, o.second);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  platform_write_file_atomic(path, out.data(), out.size());
}

}  // namespace

// Every player is reset before reading, so players missing from the file keep their defaults, and
// a missing file leaves all defaults.
void zivo_genesis_load(const char* path) {
  for (int p = 0; p < 4; ++p) defaults_for(p);
  g_loaded = true;
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return;
  int player = -1;
  zivo_read_lines(f, 514, ZivoLongLine::kFirstPieceOnly, [&](char* buf) {
    char* line = trim_all(buf);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
      // Any header clears the current player, so lines under other sections are ignored until a
      // valid player header appears.
      player = -1;
      char* close = strchr(line, ']');
      if (close) *close = 0;
      // After the cut at ']', the text must be exactly "[input.p" followed by one digit from 1 to
      // 4. For example, "[input.p3]" gives player index 2, while "[input.p5]" and "[input.p12]"
      // select no player.
      if (strncmp(line + 1, "input.p", 7) == 0 && line[8] >= '1' && line[8] <= '4' && !line[9]) player = line[8] - '1';
      return;
    }
    char* eq = strchr(line, '=');
    if (!eq || player < 0) return;
    *eq = 0;
    char* key = trim_all(line);
    char* value = trim_all(eq + 1);
    for (int b = 0; b < 12; ++b) {
      // Key values go through atoi, so a non-numeric value stores 0 (unbound). Names that match no
      // button are ignored.
      if (strncmp(key, "key.", 4) == 0 && strcmp(key + 4, kButtons[b]) == 0) g_keys[player][b] = atoi(value);
      if (strncmp(key, "pad.", 4) == 0 && strcmp(key + 4, kButtons[b]) == 0) g_pads[player][b] = parse_pad(value);
    }
  });
  fclose(f);
}

void zivo_genesis_unload() { g_loaded = false; }

int zivo_genesis_get_key(const char* path, int player, int button) {
  ensure(path);
  return player >= 0 && player < 4 && button >= 0 && button < 12 ? g_keys[player][button] : 0;
}

void zivo_genesis_get_pad(const char* path, int player, int button, int* kind, int* code, int* sign) {
  ensure(path);
  // Out-of-range arguments report kind 0 with code and sign 0.
  Pad p = player >= 0 && player < 4 && button >= 0 && button < 12 ? g_pads[player][button] : Pad{0, 0, 0};
  if (kind) *kind = p.kind;
  if (code) *code = p.code;
  if (sign) *sign = p.sign;
}

void zivo_genesis_set_key(const char* path, int player, int button, int scancode) {
  ensure(path);
  if (player < 0 || player > 3 || button < 0 || button > 11) return;
  // The scancode is stored as given and may also remain on other buttons.
  g_keys[player][button] = scancode;
  write_player(path, player);
}

void zivo_genesis_set_pad(const char* path, int player, int button, int kind, int code, int sign) {
  ensure(path);
  if (player < 0 || player > 3 || button < 0 || button > 11) return;
  // The sign is kept only for axes and is normalized to -1 or +1; for example, kind 2 with sign 0
  // stores +1.
  g_pads[player][button] = {kind, code, kind != 2 ? 0 : sign < 0 ? -1 : 1};
  write_player(path, player);
}

void zivo_genesis_reset_player(const char* path, int player) {
  ensure(path);
  if (player < 0 || player > 3) return;
  defaults_for(player);
  write_player(path, player);
}

void zivo_binds_pad_capture_label(int kind, int code, int sign, char* out, size_t capacity) {
  if (!out || !capacity) return;
  if (kind == 1) {
    const char* n = SDL_GetGamepadStringForButton(code);
    text_copy(out, capacity, n && *n ? n : "(unbound)");
  } else if (kind == 2) {
    const char* n = SDL_GetGamepadStringForAxis(code);
    snprintf(out, capacity, "%s%c", n && *n ? n : "axis", sign < 0 ? '-' : '+');
  } else {
    text_copy(out, capacity, "(unbound)");
  }
}

// Accepts players 1 to 8, but only 1 to 4 have stored bindings. Players 5 to 8 get the key label
// of scancode 0 and "(unbound)" pads.
void zivo_binds_genesis_labels(ZivoModel* m, int player) {
  if (!is_genesis(m) || player < 1 || player > 8) return;
  PlayerInput& in = m->players[player - 1];
  for (int r = 0; r < 12; ++r) {
    int kind = 0, code = 0, sign = 0;
    int sc = player <= 4 ? zivo_genesis_get_key(file_path(), player - 1, r) : 0;
    if (player <= 4) zivo_genesis_get_pad(file_path(), player - 1, r, &kind, &code, &sign);
    zivo_binds_key_label(sc, in.key_labels[r], sizeof in.key_labels[r]);
    zivo_binds_pad_capture_label(kind, code, sign, in.pad_labels[r], sizeof in.pad_labels[r]);
  }
}

void zivo_binds_genesis_reset_player(ZivoModel* m, int player) {
  // Changes are limited to players 1 and 2, even though storage holds four players.
  if (!is_genesis(m) || player < 1 || player > 2) return;
  zivo_genesis_reset_player(file_path(), player - 1);
  zivo_binds_genesis_labels(m, player);
}

void zivo_binds_genesis_set_key(ZivoModel* m, int player, int row, int scancode) {
  if (!is_genesis(m) || player < 1 || player > 2 || row < 0 || row > 11) return;
  zivo_genesis_set_key(file_path(), player - 1, row, scancode);
  PlayerInput& in = m->players[player - 1];
  // Only the changed row's key label is refreshed, from the scancode just stored.
  zivo_binds_key_label(scancode, in.key_labels[row], sizeof in.key_labels[row]);
}

void zivo_binds_genesis_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign) {
  if (!is_genesis(m) || player < 1 || player > 2 || row < 0 || row > 11) return;
  zivo_genesis_set_pad(file_path(), player - 1, row, kind, code, sign);
  PlayerInput& in = m->players[player - 1];
  zivo_binds_pad_capture_label(kind, code, sign, in.pad_labels[row], sizeof in.pad_labels[row]);
}
