/*
 * Runs a line-per-command input script against the emulated frames. script_load parses the file
 * into a growable array of entries in the file-scope g_script. Each entry carries the frames to
 * wait before it, summed from the wait lines above it, and a repeat count. script_step, called
 * once per guest frame, walks a cursor through that array and returns the buttons for the frame;
 * for other entries it calls the installed g_actions hooks or writes into g_wram, both of which
 * are set beforehand. Pokes added by forcepoke are kept apart and rewritten at the start of every
 * step until script_free clears them.
 */
#include "host/loop/script.h"

#include "common/capped_read.h"

#include "host/config/host_env.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of work RAM that every poke and until address, plus its length, must stay within.
constexpr uint32_t kWramSize = 0x20000;
// Frames an until line waits when it gives no timeout of its own.
constexpr int32_t kUntilDefaultTimeout = 36000;

struct ScriptState {
  ScriptEntry* entries;
  // count is the number of parsed entries, capacity the slots allocated.
  int count, capacity;
  // Index of the current entry; equal to count once the script has run off its end.
  int pos;
  bool running;  // false: waiting for the entry's delay
  // While waiting, the delay frames left; while running, the repeats left for the entry.
  int32_t counter;
  // Pokes rewritten on every step; filled only by forcepoke entries as they run.
  ForcedPoke* pokes;
  int poke_count, poke_capacity;
  // Bit 0 when any press drives player 1, bit 1 when any press drives player 2.
  uint8_t players;
  // Set by quit, by a timeout or by a bad turbo or renderer line; script_step then returns 0.
  bool ended;
  // Set only when ending through a timeout or a bad turbo or renderer line, never by quit.
  bool timed_out;
};

ScriptState g_script;
ScriptActions g_actions;
// Null until script_set_wram; while null, pokes are skipped and until reads 0.
uint8_t* g_wram;

// Frame number for log lines; 0 when no frame_counter hook is installed.
uint32_t frame_now() { return g_actions.frame_counter ? g_actions.frame_counter() : 0; }

// Appends a zeroed entry with repeat 1 and moves the pending wait total into its delay, clearing
// the total, so "wait 30", "wait 10", "press a" gives one entry with delay 40. Capacity doubles
// from 64; on allocation failure it returns null with the old array intact, and the caller stops
// loading.
ScriptEntry* entry_new(int32_t* pending_delay) {
  if (g_script.count == g_script.capacity) {
    int cap = g_script.capacity ? g_script.capacity * 2 : 64;
    auto* grown = static_cast<ScriptEntry*>(realloc(g_script.entries, sizeof(ScriptEntry) * (size_t)cap));
    if (!grown) return nullptr;
    g_script.entries = grown;
    g_script.capacity = cap;
  }
  ScriptEntry* e = &g_script.entries[g_script.count++];
  memset(e, 0, sizeof(*e));
  e->repeat = 1;
  e->delay = *pending_delay;
  *pending_delay = 0;
  return e;
}

// Value of one hexadecimal digit in either case, or -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)tolower((unsigned char)c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whole-string base-16 parse: empty text or any character left after the number fails.
bool parse_hex_u32(const char* text, uint32_t* out) {
  if (!*text) return false;
  char* end = nullptr;
  unsigned long v = strtoul(text, &end, 16);
  if (*end) return false;
  *out = (uint32_t)v;
  return true;
}

// ADDR HEX with the work-RAM bounds; false drops the line.
bool parse_poke(const char* addr_text, const char* hex, uint32_t* addr, uint8_t** bytes, int32_t* len) {
  size_t n = strlen(hex);
  // An odd digit count cannot make whole bytes, so "poke 7E0 123" is dropped.
  if (n == 0 || (n & 1) || !parse_hex_u32(addr_text, addr)) return false;
  for (size_t i = 0; i < n; ++i)
    if (hex_digit(hex[i]) < 0) return false;
  // The write must end at or before the end of work RAM, so address 1FFFF with two bytes is
  // refused; the sum is widened to 64 bits so a large address cannot wrap it.
  if ((uint64_t)*addr + n / 2 > kWramSize) return false;
  *bytes = static_cast<uint8_t*>(malloc(n / 2));
  if (!*bytes) return false;
  // Digits pair high nibble first: "0A1B" gives bytes 0x0A, 0x1B and length 2.
  for (size_t i = 0; i < n / 2; ++i) (*bytes)[i] = (uint8_t)(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
  *len = (int32_t)(n / 2);
  return true;
}

// Marks the script finished; a later call with false keeps an earlier timed_out.
void end_script(bool timed_out) {
  g_script.ended = true;
  if (timed_out) g_script.timed_out = true;
}

// Moves the cursor to POS in the waiting phase with that entry's delay loaded; past the end it
// loads 0 and the step loop stops.
void start_entry(int pos) {
  g_script.pos = pos;
  g_script.running = false;
  g_script.counter = pos < g_script.count ? g_script.entries[pos].delay : 0;
}

// Bit of one button name in the low 12 bits for player 1; a "p2:" prefix shifts it up 12, so
// "p2:start" is 0x8000, while "p1:" leaves it as is. Names after the prefix match in lower case
// only; an unknown name prints a message and gives 0.
uint32_t single_button(const char* part) {
  if ((part[0] == 'p' || part[0] == 'P') && (part[1] == '1' || part[1] == '2') && part[2] == ':') {
    // Only the low 12 bits of the inner lookup are kept before any shift.
    uint32_t v = single_button(part + 3) & 0xFFF;
    return part[1] == '2' ? v << 12 : v;
  }
  static const struct {
    const char* name;
    uint32_t bit;
  } kNames[] = {{"b", 0x1},     {"y", 0x2},     {"select", 0x4}, {"start", 0x8}, {"up", 0x10},  {"down", 0x20},
                {"left", 0x40}, {"right", 0x80}, {"a", 0x100},   {"x", 0x200},   {"l", 0x400},  {"r", 0x800}};
  for (const auto& n : kNames)
    if (strcmp(part, n.name) == 0) return n.bit;
  fprintf(stderr, "script: unknown button '%s'\n", part);
  return 0;
}

// Accepts only letters, digits, '.', '_' and '-', and refuses an empty name, "." and "..", so no
// separator or parent reference can reach a file name.
bool dump_name_ok(const char* name) {
  if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p)
    if (!isalnum((unsigned char)*p) && *p != '.' && *p != '_' && *p != '-') return false;
  return true;
}

}  // namespace

// Copies the hooks; null clears them all, so each action is then reported or skipped.
void script_set_actions(const ScriptActions* actions) {
  if (actions)
    g_actions = *actions;
  else
    memset(&g_actions, 0, sizeof(g_actions));
}
void script_set_wram(uint8_t* wram) { g_wram = wram; }

// A single name without separators is looked up directly; otherwise the parts split on '+', ',' or
// '|' are ORed together, so "a+p2:b" gives 0x100 | 0x1000 = 0x1100.
uint32_t script_buttons_parse(const char* text) {
  if (!strpbrk(text, "+,|")) {
    if (strlen(text) < 1 || strlen(text) > 31) return 0;
    return single_button(text);
  }
  uint32_t result = 0;
  const char* p = text;
  while (*p) {
    size_t n = strcspn(p, "+,|");
    // An empty part, as in "a++b" or a leading separator, or a part over 31 characters makes the
    // whole text 0.
    if (n == 0 || n > 31) return 0;
    char part[32];
    memcpy(part, p, n);
    part[n] = 0;
    result |= single_button(part);
    p += n;
    if (*p) ++p;  // a trailing separator is allowed
  }
  return result;
}

// Also clears the cursor, the players and the ended and timed-out flags, so the next load starts
// from nothing.
void script_free() {
  for (int i = 0; i < g_script.count; ++i) {
    free(g_script.entries[i].bytes);
    free(g_script.entries[i].name);
  }
  free(g_script.entries);
  for (int i = 0; i < g_script.poke_count; ++i) free(g_script.pokes[i].bytes);
  free(g_script.pokes);
  memset(&g_script, 0, sizeof(g_script));
}

// Replaces any loaded script with the one at PATH; a file that cannot be opened leaves no script,
// and the capped open's refusal reason is printed when it gives one.
void script_load(const char* path) {
  script_free();
  std::string reason;
  CappedRead status = CappedRead::kOk;
  FILE* f = fopen_capped(path, kCapTextFile, &reason, &status);
  if (!f) {
    if (status == CappedRead::kRefused)
      fprintf(stderr, "script: %s\n", reason.c_str());
    else
      fprintf(stderr, "script: cannot open '%s'\n", path);
    return;
  }
  char line[256];
  int32_t pending = 0;
  // For each line, text after '#' is dropped, then a command word, an argument and an optional
  // number are read; lines with no word are skipped.
  while (fgets(line, sizeof(line), f)) {
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    line[strcspn(line, "\r\n")] = 0;
    char cmd[64] = "", arg[64] = "";
    int num = 0;
    int fields = sscanf(line, "%63s %63s %d", cmd, arg, &num);
    if (fields < 1) continue;
    if (strcmp(cmd, "wait") == 0) {
      int n = 0;
      // Waits add up, and only the next entry created takes them, so waits after the last command
      // land on no entry.
      if (sscanf(line, "%*63s %d", &n) == 1) pending += n;
    } else if (strcmp(cmd, "turbo") == 0) {
      if (strcmp(arg, "on") != 0 && strcmp(arg, "off") != 0) {
        fprintf(stderr, "script: expected 'turbo on' or 'turbo off': %s\n", line);
        // A malformed turbo or renderer line ends the script as timed out and stops parsing,
        // keeping the entries before it.
        end_script(true);
        break;
      }
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptTurbo;
      e->buttons = strcmp(arg, "on") == 0;
    } else if (strcmp(cmd, "renderer") == 0) {
      if (strcmp(arg, "toggle") != 0) {
        fprintf(stderr, "script: expected 'renderer toggle': %s\n", line);
        end_script(true);
        break;
      }
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptRendererToggle;
    } else if (strcmp(cmd, "loadstate") == 0 || strcmp(cmd, "savestate") == 0) {
      int slot = 0;
      sscanf(line, "%*63s %d", &slot);
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = cmd[0] == 'l' ? kScriptLoadState : kScriptSaveState;
      // The slot keeps its low four bits, so "savestate 17" uses slot 1; a missing slot is 0.
      e->address = (uint32_t)(slot & 15);
    } else if (strcmp(cmd, "reset") == 0) {
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptReset;
    } else if (strcmp(cmd, "rewind") == 0) {
      int back = 1;
      sscanf(line, "%*63s %d", &back);
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptRewind;
      // A missing or non-positive count rewinds one snapshot.
      e->address = (uint32_t)(back > 0 ? back : 1);
    } else if (strcmp(cmd, "poke") == 0 || strcmp(cmd, "forcepoke") == 0 || strcmp(cmd, "pokefor") == 0) {
      char addr[64] = "", hex[64] = "";
      int frames = 1;
      int got = sscanf(line, "%*63s %63s %63s %d", addr, hex, &frames);
      uint32_t a = 0;
      uint8_t* bytes = nullptr;
      int32_t len = 0;
      if (got < 2 || !parse_poke(addr, hex, &a, &bytes, &len)) continue;  // dropped silently
      ScriptEntry* e = entry_new(&pending);
      if (!e) {
        free(bytes);
        break;
      }
      // pokefor is stored as a plain poke whose repeat rewrites it on each of FRAMES frames;
      // forcepoke keeps repeat 1 and so registers one permanent poke.
      e->kind = strcmp(cmd, "forcepoke") == 0 ? kScriptForcePoke : kScriptPoke;
      e->address = a;
      e->bytes = bytes;
      e->length = len;
      if (strcmp(cmd, "pokefor") == 0) e->repeat = (got >= 3 && frames >= 1) ? frames : 1;
    } else if (strcmp(cmd, "until") == 0 || strcmp(cmd, "until16") == 0) {
      char addr[64] = "", op[64] = "", value[64] = "";
      int timeout = kUntilDefaultTimeout;
      int got = sscanf(line, "%*63s %63s %63s %63s %d", addr, op, value, &timeout);
      // "until16" has '1' at index 5 and reads two bytes, low byte first.
      uint8_t width = cmd[5] == '1' ? 2 : 1;
      uint32_t a = 0, v = 0;
      if (got < 3 || (strcmp(op, "==") != 0 && strcmp(op, "!=") != 0) || !parse_hex_u32(addr, &a) ||
          !parse_hex_u32(value, &v) || (uint64_t)a + width > kWramSize) {
        fprintf(stderr, "script: bad %s line: %s\n", cmd, line);
        continue;
      }
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptUntil;
      e->address = a;
      e->width = width;
      e->negate = op[0] == '!';
      e->value = (uint16_t)v;
      e->timeout = got >= 4 ? timeout : kUntilDefaultTimeout;
    } else if (strcmp(cmd, "dump") == 0) {
      // The name becomes part of file names: one plain component, so a script cannot write
      // outside the dump folder.
      if (fields < 2 || !dump_name_ok(arg)) {
        fprintf(stderr, "script: bad dump line: %s\n", line);
        continue;
      }
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptDump;
      e->name = strdup(arg);
    } else if (strcmp(cmd, "quit") == 0) {
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptQuit;
    } else if (strcmp(cmd, "press") == 0) {
      ScriptEntry* e = entry_new(&pending);
      if (!e) break;
      e->kind = kScriptPress;
      e->buttons = script_buttons_parse(arg);
      // A count after the buttons sets how many frames they are held.
      e->repeat = fields >= 3 ? num : 1;
      // The low 12 bits belong to player 1 and the next 12 to player 2.
      if (e->buttons & 0xFFF) g_script.players |= 1;
      if (e->buttons & 0xFFF000) g_script.players |= 2;
    } else {
      fprintf(stderr, "script: unknown command '%s'\n", cmd);
    }
  }
  fclose(f);
  // With no entries the cursor stays unset and script_step returns 0 at once.
  if (g_script.count > 0) {
    fprintf(stderr, "script: loaded %d entries from '%s'\n", g_script.count, path);
    start_entry(0);
  }
}

bool script_ended() { return g_script.ended; }
bool script_timed_out() { return g_script.timed_out; }
uint8_t script_players() { return g_script.players; }
// Also true when parsing stopped on a bad line before any entry was added, since that sets ended.
bool script_loaded() { return g_script.count > 0 || g_script.ended; }

// Appends a copy of BYTES; on allocation failure nothing is added. At least one byte is allocated,
// so a zero length still gets a buffer.
void forced_poke_add(uint32_t offset, const uint8_t* bytes, int32_t length) {
  if (g_script.poke_count == g_script.poke_capacity) {
    int cap = g_script.poke_capacity ? g_script.poke_capacity * 2 : 8;
    auto* grown = static_cast<ForcedPoke*>(realloc(g_script.pokes, sizeof(ForcedPoke) * (size_t)cap));
    if (!grown) return;
    g_script.pokes = grown;
    g_script.poke_capacity = cap;
  }
  ForcedPoke* p = &g_script.pokes[g_script.poke_count];
  p->bytes = static_cast<uint8_t*>(malloc(length > 0 ? (size_t)length : 1));
  if (!p->bytes) return;
  memcpy(p->bytes, bytes, length > 0 ? (size_t)length : 0);
  p->offset = offset;
  p->length = length;
  g_script.poke_count++;
}

// Rewrites each permanent poke that fits inside work RAM; nothing happens before work RAM is set.
void forced_pokes_apply() {
  if (!g_wram) return;
  for (int i = 0; i < g_script.poke_count; ++i) {
    const ForcedPoke& p = g_script.pokes[i];
    if (!p.bytes || p.length <= 0 || (uint64_t)p.offset + (uint64_t)p.length > kWramSize) continue;
    memcpy(g_wram + p.offset, p.bytes, (size_t)p.length);
  }
}

// Rewrites the permanent pokes, then works through entries until one uses up this frame. A waiting
// entry counts its delay down one frame at a time. A counted entry (press, poke, reset, rewind,
// state slots) acts once per repeat, then spends one more frame returning 0 as it moves on, so
// "press a 3" holds a for three frames and the next delay starts on the fifth. One-shot entries
// act and fall through to the next entry in the same frame.
uint32_t script_step() {
  forced_pokes_apply();
  if (g_script.count == 0 || g_script.ended) return 0;
  while (g_script.pos < g_script.count) {
    ScriptEntry* e = &g_script.entries[g_script.pos];
    if (!g_script.running) {
      if (g_script.counter > 0) {
        g_script.counter--;
        return 0;
      }
      // Entering the running phase reuses the counter for the repeat count.
      g_script.counter = e->repeat;
      g_script.running = true;
    }
    switch (e->kind) {
      case kScriptPress:
      case kScriptPoke:
      case kScriptForcePoke:
      case kScriptReset:
      case kScriptRewind:
      case kScriptLoadState:
      case kScriptSaveState: {
        if (g_script.counter <= 0) {
          start_entry(g_script.pos + 1);
          return 0;
        }
        g_script.counter--;
        switch (e->kind) {
          case kScriptPress:
            return e->buttons;
          case kScriptPoke:
            // Address and length were checked against work RAM when parsing.
            if (g_wram) memcpy(g_wram + e->address, e->bytes, (size_t)e->length);
            return 0;
          case kScriptForcePoke:
            forced_poke_add(e->address, e->bytes, e->length);
            return 0;
          case kScriptReset:
            if (g_actions.reset) g_actions.reset();
            return 0;
          case kScriptRewind:
            if (g_actions.rewind)
              g_actions.rewind((int)e->address);
            else
              fprintf(stderr, "script f=%u rewind %u: rewind is not available\n", frame_now(), e->address);
            return 0;
          default:
            // Op 1 saves and op 2 loads.
            if (g_actions.state_slot)
              g_actions.state_slot(e->kind == kScriptSaveState ? 1 : 2, (int)e->address);
            else
              fprintf(stderr, "script f=%u %s %u: state slots are not available\n", frame_now(),
                      e->kind == kScriptSaveState ? "savestate" : "loadstate", e->address);
            return 0;
        }
      }
      case kScriptUntil: {
        uint16_t v = 0;
        if (g_wram) {
          v = g_wram[e->address];
          if (e->width == 2) v |= (uint16_t)(g_wram[e->address + 1] << 8);
        }
        // The comparison is flipped for "!=": with value 5, a read of 5 holds for "==" and fails
        // for "!=".
        bool holds = (v == e->value) != (e->negate != 0);
        if (!holds) {
          // Counts only failing frames; the script ends as timed out on the first failing frame
          // past the timeout, the 36001st by default.
          e->waited++;
          if (e->waited > e->timeout) {
            fprintf(stderr, "script f=%u until %05X timed out after %d frames\n", frame_now(), e->address, e->timeout);
            end_script(true);
          }
          return 0;
        }
        fprintf(stderr, "script f=%u until %05X ok after %d frames\n", frame_now(), e->address, e->waited);
        // Breaking here moves on, so the next entry may run in this same frame.
        break;
      }
      case kScriptDump: {
        // A missing dump hook is logged as "partial".
        bool ok = g_actions.dump ? g_actions.dump(e->name) : false;
        fprintf(stderr, "script f=%u dump %s %s\n", frame_now(), e->name, ok ? "ok" : "partial");
        break;
      }
      case kScriptTurbo:
        if (g_actions.set_turbo) g_actions.set_turbo(e->buttons != 0);
        fprintf(stderr, "script f=%u turbo %s\n", frame_now(), e->buttons ? "on" : "off");
        break;
      case kScriptRendererToggle: {
        bool now_new = g_actions.renderer_toggle ? g_actions.renderer_toggle() : false;
        fprintf(stderr, "script f=%u renderer=%s\n", frame_now(), now_new ? "new" : "reference");
        break;
      }
      case kScriptQuit:
        fprintf(stderr, "script f=%u quit\n", frame_now());
        end_script(false);
        break;
    }
    // After a one-shot entry the loop continues; quit has ended the script, so the step returns at
    // once.
    start_entry(g_script.pos + 1);
    if (g_script.ended) return 0;
  }
  return 0;
}
