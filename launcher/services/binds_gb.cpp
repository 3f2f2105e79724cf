/*
 * Keeps the gb keyboard bindings (eight buttons, two scancode slots each) in one process-wide
 * table that is filled from the bindings file on first access. Loading starts from the default
 * table and then applies lines "keyboard.<button>.<slot>=key:<n>" or "=none". It then resolves
 * duplicates so that each key sits on one slot. Setting a key takes that scancode off every other
 * slot before storing it. Setting and resetting both rewrite the file by replacing each matching
 * entry line in place and appending any that are missing, so unrelated lines are kept.
 */
#include "launcher/services/binds_gb.h"

#include "common/capped_read.h"

#include "launcher/services/ini_writer.h"
#include "platform/fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Index b here is row b of g_keys and kDefaults, and the name forms the file entry
// "keyboard.<name>.<slot>".
const char* const kButtons[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kDefaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};
// Current scancode per [button][slot], where 0 means unbound; the contents are only meaningful
// once g_loaded is set.
int g_keys[8][2];
bool g_loaded;

// Getters and setters call this first, so the file is read at most once; a reset marks the table
// loaded without reading.
void ensure(const char* path) {
  if (!g_loaded) zivo_gb_load(path);
}

// A key held by more than one slot stays on one: slots where it is not the default win over those
// where it is, and among the winners the first in slot order keeps it.
void resolve_duplicates() {
  // Both 8x2 tables are walked as flat arrays of 16, so index j is button j/2, slot j%2. For
  // example, j=5 is "left" slot 1.
  int* slot = &g_keys[0][0];
  const int* def = &kDefaults[0][0];
  for (int i = 0; i < 16; ++i) {
    int key = slot[i];
    // Zero is the unbound marker, so empty slots are never treated as duplicates of each other.
    if (key == 0) continue;
    int keeper = -1;
    // Pass 0 accepts only holders for which the key is not their default. Pass 1 accepts any
    // holder, so a keeper is always found, since slot i itself holds the key.
    for (int pass = 0; pass < 2 && keeper < 0; ++pass)
      for (int j = 0; j < 16 && keeper < 0; ++j)
        if (slot[j] == key && (pass == 1 || def[j] != key)) keeper = j;
    // Clears every other holder. Example: slot 0 holds its default and slot 9 holds the same key,
    // which is not slot 9's default. Slot 9 keeps the key and slot 0 becomes 0.
    for (int j = 0; j < 16; ++j)
      if (j != keeper && slot[j] == key) slot[j] = 0;
  }
}

// Matches ENTRY, then optional blanks, then '='. So "keyboard.a.0" does not match the line
// "keyboard.a.01=...", because '1' follows the name.
bool entry_line(const std::string& line, const char* entry) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t n = strlen(entry);
  if (line.compare(i, n, entry) != 0) return false;
  i += n;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == '=';
}

// Splits the existing file into lines, dropping a trailing '\r' from each. Each of the 16 entries
// then overwrites the first line that sets it, or is appended. The result is written atomically
// with '\n' endings.
void write_file(const char* path) {
  size_t len = 0;
  char* text = zivo_binds_read_file(path, &len);
  std::vector<std::string> lines;
  for (size_t at = 0; text && at < len;) {
    const char* nl = static_cast<const char*>(memchr(text + at, '\n', len - at));
    size_t end = nl ? (size_t)(nl - text) : len;
    size_t stop = end > at && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text + at, stop - at);
    // When no newline remains, end is len, so at becomes len+1 and the loop stops.
    at = end + 1;
  }
  free(text);
  for (int b = 0; b < 8; ++b)
    for (int s = 0; s < 2; ++s) {
      char entry[48], line[80];
      snprintf(entry, sizeof entry, "keyboard.%s.%d", kButtons[b], s);
      // An unbound slot is written as "none" rather than left out; otherwise the next load would
      // bring back the default.
      if (g_keys[b][s])
        snprintf(line, sizeof line, "%s=key:%d", entry, g_keys[b][s]);
      else
        snprintf(line, sizeof line, "%s=none", entry);
      bool replaced = false;
      for (std::string& l : lines)
        if (entry_line(l, entry)) {
          l = line;
          replaced = true;
          break;
        }
      if (!replaced) lines.emplace_back(line);
    }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  platform_write_file_atomic(path, out.data(), out.size());
}

}  // namespace

// Defaults are copied before reading, so slots the file omits keep their defaults and an
// unopenable file leaves all defaults in place. g_loaded is set first so a failed open is not
// retried by ensure.
void zivo_gb_load(const char* path) {
  memcpy(g_keys, kDefaults, sizeof g_keys);
  g_loaded = true;
  FILE* f = path ? fopen_capped(path, kCapTextFile) : nullptr;
  if (f) {
    char buf[258];
    // A line longer than the buffer arrives in several pieces, and each piece is parsed as its own
    // line.
    while (fgets(buf, sizeof buf, f)) {
      char* s = buf;
      while (*s == ' ' || *s == '\t') ++s;
      if (*s == '#' || *s == ';') continue;
      char* eq = strchr(s, '=');
      if (!eq) continue;
      *eq = 0;
      char* key_end = eq;
      while (key_end > s && (key_end[-1] == ' ' || key_end[-1] == '\t' || key_end[-1] == '\r' || key_end[-1] == '\n')) *--key_end = 0;
      char* value = eq + 1;
      while (*value == ' ' || *value == '\t') ++value;
      size_t n = strlen(value);
      while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r' || value[n - 1] == '\n')) value[--n] = 0;
      for (int b = 0; b < 8; ++b)
        for (int slot = 0; slot < 2; ++slot) {
          char entry[48];
          snprintf(entry, sizeof entry, "keyboard.%s.%d", kButtons[b], slot);
          if (strcmp(s, entry) != 0) continue;
          // Only "key:" followed by a digit, or exactly "none", changes a slot; any other value
          // keeps the current one. atoi stops at the first non-digit, so "key:26x" stores 26.
          if (strncmp(value, "key:", 4) == 0 && value[4] >= '0' && value[4] <= '9')
            g_keys[b][slot] = atoi(value + 4);
          else if (strcmp(value, "none") == 0)
            g_keys[b][slot] = 0;
        }
    }
    fclose(f);
  }
  // Runs after the whole file is applied, because the file can give one key to several slots or
  // collide with a kept default.
  resolve_duplicates();
}

int zivo_gb_get(const char* path, int button, int slot) {
  ensure(path);
  return button >= 0 && button < 8 && slot >= 0 && slot < 2 ? g_keys[button][slot] : 0;
}

void zivo_gb_set(const char* path, int button, int slot, int scancode) {
  ensure(path);
  // Scancode must be 0..511, where 0 unbinds the slot.
  if (button < 0 || button > 7 || slot < 0 || slot > 1 || scancode >= 512 || scancode < 0) return;
  // A nonzero key is first removed from every slot, this one included, so it ends up on exactly
  // one slot.
  if (scancode)
    for (auto& b : g_keys)
      for (int& k : b)
        if (k == scancode) k = 0;
  g_keys[button][slot] = scancode;
  write_file(path);
}

// Marks the table loaded without reading the file, so the defaults just copied are what gets
// written.
void zivo_gb_reset(const char* path) {
  memcpy(g_keys, kDefaults, sizeof g_keys);
  g_loaded = true;
  write_file(path);
}
