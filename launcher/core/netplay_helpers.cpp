/*
 * Parses and edits the port of a "host:port" text, probes UDP ports for one that can be bound, and
 * keeps a moderation list that maps lobby account ids to an ignored or blocked kind. The list
 * lives in a fixed table of up to 512 entries, shared by every moderation function here.
 * `zivo_moderation_load` fills the table from moderation.ini in a folder and records the file's
 * path. Each change made through `zivo_moderation_set` then rewrites the whole file. Until a load
 * has run, saving returns -1, so changes stay in memory only.
 */
#include "launcher/core/netplay_helpers.h"

#include "common/capped_read.h"

#include "host/config/text_helpers.h"
#include "platform/fs.h"
#include "platform/net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ModerationEntry {
  char id[40];
  char name[64];
  int kind;  // 1 ignored, 2 blocked
};

constexpr int kMaxEntries = 512;
ModerationEntry g_entries[kMaxEntries];
int g_count = 0;
bool g_loaded = false;
char g_path[1024];

// Linear search that returns the first match, so a duplicate id loaded from the file shadows the
// later one. A null or empty id is never found.
int find(const char* id) {
  if (!id || !*id) return -1;
  for (int i = 0; i < g_count; ++i)
    if (strcmp(g_entries[i].id, id) == 0) return i;
  return -1;
}

}  // namespace

// Reads the digits after the last ':'; trailing non-digits are ignored. For example "lobby:7000x"
// gives 7000. "lobby:", "lobby:0", a missing colon and "lobby:70000" all give the default port.
// The loop stops once the value passes 65535, which keeps long digit runs from overflowing.
int zivo_netplay_parse_port(const char* text) {
  const char* colon = text ? strrchr(text, ':') : nullptr;
  if (!colon || !colon[1]) return kNetplayDefaultPort;
  long value = 0;
  const char* p = colon + 1;
  if (*p < '0' || *p > '9') return kNetplayDefaultPort;
  for (; *p >= '0' && *p <= '9' && value <= 65535; ++p) value = value * 10 + (*p - '0');
  return value >= 1 && value <= 65535 ? (int)value : kNetplayDefaultPort;
}

int zivo_netplay_set_port(char* text, size_t size, int port) {
  if (!text || size <= 3 || port < 1 || port > 65535) return -1;
  const char* colon = strrchr(text, ':');
  size_t host_len = colon ? (size_t)(colon - text) : strlen(text);
  if (host_len > 63) host_len = 63;
  std::string host(text, host_len);
  if (host.empty()) host = "0.0.0.0";
  char result[80];
  int n = snprintf(result, sizeof result, "%s:%d", host.c_str(), port);
  if (n < 0 || (size_t)n >= size) return -1;
  memcpy(text, result, (size_t)n + 1);
  return 0;
}

bool zivo_netplay_port_free(int port) {
  if (port < 1 || port > 65535) return false;
  return platform_udp_port_bindable(port) == 1;
}

// Tries START, START+1 and so on for COUNT ports, stopping at 65535. Out-of-range arguments fall
// back to the default port and 32 tries.
int zivo_netplay_find_free_port(int start, int count) {
  if (start < 1 || start > 65535) start = kNetplayDefaultPort;
  if (count <= 0) count = 32;
  for (int i = 0; i < count; ++i) {
    int port = start + i;
    if (port > 65535) return -1;
    if (platform_udp_port_bindable(port) == 1) return port;  // a socket that cannot be made is skipped
  }
  return -1;
}

int zivo_netplay_default_bind_address(char* buffer, size_t size) {
  if (!buffer || size <= 15) return -1;
  int port = zivo_netplay_find_free_port(7778, 32);
  if (port < 0) return -1;
  int n = snprintf(buffer, size, "0.0.0.0:%d", port);
  return n >= 0 && (size_t)n < size ? 0 : -1;
}

// Leading blanks are only spaces and tabs. Trailing CR and LF are stripped too, which removes the
// newline fgets keeps.
void zivo_moderation_trim(char* text) {
  if (!text) return;
  size_t start = 0;
  while (text[start] == ' ' || text[start] == '\t') ++start;
  if (start) memmove(text, text + start, strlen(text + start) + 1);
  size_t len = strlen(text);
  while (len && (text[len - 1] == ' ' || text[len - 1] == '\t' || text[len - 1] == '\r' || text[len - 1] == '\n'))
    text[--len] = 0;
}

// The table is emptied and marked loaded even when the file cannot be opened, so a later save
// creates the file. Lines before any recognised section, and lines under an unknown section, are
// skipped. A line without '=' gives an id with an empty name. Reading stops at 512 entries.
void zivo_moderation_load(const char* folder) {
  g_count = 0;
  g_loaded = true;
  snprintf(g_path, sizeof g_path, "%s/moderation.ini", folder && *folder ? folder : ".");
  FILE* f = fopen_capped(g_path, kCapTextFile);
  if (!f) return;
  char line[512];
  int kind = 0;
  while (fgets(line, sizeof line, f)) {
    zivo_moderation_trim(line);
    if (!line[0] || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      kind = strcmp(line, "[ignored]") == 0 ? 1 : strcmp(line, "[blocked]") == 0 ? 2 : 0;
      continue;
    }
    if (!kind) continue;
    if (g_count >= kMaxEntries) break;
    char* eq = strchr(line, '=');
    char* label = eq ? eq + 1 : line + strlen(line);
    if (eq) *eq = 0;
    zivo_moderation_trim(line);
    zivo_moderation_trim(label);
    // Ids longer than 39 characters are dropped rather than cut short.
    if (!line[0] || strlen(line) > 39) continue;
    ModerationEntry& e = g_entries[g_count++];
    text_copy(e.id, sizeof e.id, line);
    text_copy(e.name, sizeof e.name, label);
    e.kind = kind;
  }
  fclose(f);
}

// The file is replaced whole through a temporary file, so a failed write keeps the old list.
int zivo_moderation_save() {
  if (!g_loaded) return -1;
  std::string text =
      "# Players you have chosen not to hear from, or not to meet.\n"
      "#\n"
      "# The key on the left is an opaque account id from the lobby server.\n"
      "# The name on the right is only a LABEL, so this file is readable --\n"
      "# it is never matched on, and it is whatever the player was last\n"
      "# called. Renaming does not escape this list, and nobody inherits an\n"
      "# entry by taking a name.\n"
      "#\n"
      "#   [ignored]  their chat is hidden\n"
      "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
      "#              pair you\n"
      "#\n"
      "# Written by the launcher; safe to edit by hand while it is closed.\n";
  // Indexed by kind, so slot 0 is unused. A kind with no entries gets no section.
  const char* sections[3] = {nullptr, "ignored", "blocked"};
  for (int kind = 1; kind <= 2; ++kind) {
    bool any = false;
    for (int i = 0; i < g_count; ++i) any |= g_entries[i].kind == kind;
    if (!any) continue;
    text += std::string("\n[") + sections[kind] + "]\n";
    for (int i = 0; i < g_count; ++i)
      if (g_entries[i].kind == kind) text += std::string(g_entries[i].id) + " = " + g_entries[i].name + "\n";
  }
  return platform_write_file_atomic(g_path, text.data(), text.size()) ? 0 : -1;
}

void zivo_moderation_set(const char* id, const char* name, int kind) {
  if (!id || !*id) return;
  int at = find(id);
  // A new id is dropped when the table is full, and nothing is saved. An empty NAME keeps the
  // stored label.
  if (kind != 0) {
    if (at < 0) {
      if (g_count >= kMaxEntries) return;
      at = g_count++;
      g_entries[at] = ModerationEntry{};
      text_copy(g_entries[at].id, sizeof g_entries[at].id, id);
    }
    if (name && *name) text_copy(g_entries[at].name, sizeof g_entries[at].name, name);
    g_entries[at].kind = kind;
  } else {
    if (at < 0) return;
    // Removal moves the last entry into the freed slot, so indices from `zivo_moderation_get`
    // shift.
    g_entries[at] = g_entries[g_count - 1];
    --g_count;
  }
  zivo_moderation_save();
}

int zivo_moderation_kind(const char* id) {
  int at = find(id);
  return at < 0 ? 0 : g_entries[at].kind;
}
// Blocked entries count as ignored too.
bool zivo_moderation_is_ignored(const char* id) { return zivo_moderation_kind(id) != 0; }
bool zivo_moderation_is_blocked(const char* id) { return zivo_moderation_kind(id) == 2; }
int zivo_moderation_count() { return g_count; }

int zivo_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* kind) {
  if (index < 0 || index >= g_count) return 0;
  if (id && id_size) text_copy(id, id_size, g_entries[index].id);
  if (name && name_size) text_copy(name, name_size, g_entries[index].name);
  if (kind) *kind = g_entries[index].kind;
  return 1;
}

// Joins blocked ids with ';' and returns the full length needed, without the terminator. For
// example "a" and "bc" give "a;bc" and 4, so 5 bytes are needed. After the first id that does not
// fit, no later id is written, so the buffer holds a prefix.
int zivo_moderation_blocked_list(char* buffer, size_t size) {
  if (buffer && size) buffer[0] = 0;
  size_t needed = 0, written = 0;
  bool stopped = false;
  for (int i = 0; i < g_count; ++i) {
    if (g_entries[i].kind != 2) continue;
    size_t add = strlen(g_entries[i].id) + (needed ? 1 : 0);
    if (!stopped && buffer && written + add + 1 <= size) {
      if (written) buffer[written++] = ';';
      strcpy(buffer + written, g_entries[i].id);
      written += strlen(g_entries[i].id);
    } else {
      stopped = true;
    }
    needed += add;
  }
  return (int)needed;
}
