/*
 * Keeps config.ini keys and ZivoHostSettings fields in step through a table of rows, each giving a
 * section, a key, a byte offset and size in the settings, an optional descriptor gate, a kind and
 * a range. Load scans the file line by line and tracks the current [section]. For each key it
 * finds the row with the same section and key, ignoring case, and zivo_bridge_set_value parses the
 * text into the field. Store compares the settings with a snapshot and writes only the changed
 * rows through zivo_ini_set_value, turning enum codes back into their words. Both directions skip
 * rows whose gate word is zero, and both do nothing unless the descriptor names the Super Nintendo
 * console.
 */
#include "launcher/core/config_bridge.h"

#include "common/capped_read.h"

#include "launcher/services/ini_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// FIELD gives the offset and size pair of a whole field. FIELD_AT and TEXT_AT address element i of
// an array field. For example, FIELD_AT(input_source, 1) is the field's offset plus 4 with size 4,
// so the P1 and P2 rows write separate int32 slots.
#define FIELD(f) offsetof(ZivoHostSettings, f), sizeof(ZivoHostSettings::f)
#define GATE(f) (ptrdiff_t) offsetof(ZivoDescriptor, f)
#define FIELD_AT(f, i) offsetof(ZivoHostSettings, f) + (i) * sizeof(int32_t), sizeof(int32_t)
#define TEXT_AT(f, i) offsetof(ZivoHostSettings, f) + (i) * sizeof(ZivoHostSettings::f[0]), sizeof(ZivoHostSettings::f[0])

// min and max bound every non-text kind both on load and on store; text rows carry 0, 0 and are
// bounded only by their size. Store writes the rows in this order.
const ZivoBridgeRow kRows[26] = {
    {"Graphics", "WindowScale", FIELD(window_scale), -1, kBridgeInteger, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), -1, kBridgeInteger, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect), -1, kBridgeBoolean, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filter), -1, kBridgeBoolean, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), -1, kBridgeOutputMethod, 0, 2},
    {"Graphics", "Shader", FIELD(shader_path), GATE(offers_shader), kBridgeText, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(display_aspect), GATE(offers_display_aspect), kBridgeDisplayAspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), GATE(offers_frame_blend), kBridgeBoolean, 0, 1},
    {"Graphics", "VSync", FIELD(vsync_setting), GATE(offers_vsync), kBridgeVsync, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer_id), GATE(offers_renderer_choice), kBridgeText, 0, 0},
    {"Sound", "EnableAudio", FIELD(enable_audio), -1, kBridgeBoolean, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_freq), -1, kBridgeInteger, 8000, 96000},
    {"Sound", "Volume", FIELD(volume), -1, kBridgeInteger, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), GATE(offers_msu1), kBridgeBoolean, 0, 1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), GATE(offers_msu1), kBridgeText, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), -1, kBridgeBoolean, 0, 1},
    {"General", "RunAhead", FIELD(runahead_frames), GATE(offers_runahead), kBridgeInteger, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), GATE(offers_rewind_settings), kBridgeBoolean, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), GATE(offers_rewind_settings), kBridgeInteger, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), GATE(offers_rewind_settings), kBridgeInteger, 1, 60},
    {"Controller", "SourceP1", FIELD_AT(input_source, 0), -1, kBridgeInteger, 0, 2},
    {"Controller", "SourceP2", FIELD_AT(input_source, 1), -1, kBridgeInteger, 0, 2},
    {"GamepadMap", "Deadzone", FIELD_AT(deadzone_percent, 0), -1, kBridgeInteger, 0, 100},
    {"GamepadMap", "DeadzoneP2", FIELD_AT(deadzone_percent, 1), -1, kBridgeInteger, 0, 100},
    {"Controller", "GuidP1", TEXT_AT(device_id, 0), -1, kBridgeText, 0, 0},
    {"Controller", "GuidP2", TEXT_AT(device_id, 1), -1, kBridgeText, 0, 0},
};

const char* config_path_of(const ZivoDescriptor* d) {
  // A null descriptor, or a null or empty path, falls back to the bare name "config.ini", resolved
  // against the working directory.
  return d && d->config_path && *d->config_path ? d->config_path : "config.ini";
}

// gate holds a byte offset into the descriptor, so the word is copied out with memcpy rather than
// cast. A gate of -1 means the row is always open.
bool gate_open(const ZivoBridgeRow& r, const ZivoDescriptor* d) {
  if (r.gate < 0) return true;
  int32_t word;
  memcpy(&word, reinterpret_cast<const char*>(d) + r.gate, sizeof word);
  return word != 0;
}

int32_t* int_field(ZivoHostSettings* s, const ZivoBridgeRow& r) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + r.offset);
}
// Read through memcpy so a const settings block can be compared; int_field is the writable
// counterpart used when loading.
int32_t int_value(const ZivoHostSettings* s, const ZivoBridgeRow& r) {
  int32_t v;
  memcpy(&v, reinterpret_cast<const char*>(s) + r.offset, sizeof v);
  return v;
}

// A base-10 number over the whole text.
bool parse_whole_int(const char* text, long* out) {
  // Empty text fails. errno is cleared so an overflow reported by strtol is seen. Any character
  // left after the digits fails, so "12x" is rejected.
  if (!*text) return false;
  char* end;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || *end) return false;
  *out = v;
  return true;
}

}  // namespace

const ZivoBridgeRow* zivo_bridge_rows(int* count) {
  // The count is the fixed length of kRows.
  if (count) *count = 26;
  return kRows;
}

bool zivo_str_ieq(const char* a, const char* b) {
  // A null on either side compares unequal. The final check needs both strings to end together, so
  // "true" does not equal "truex".
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  return *a == *b;
}

// The start moves forward, but the end is cut by writing NULs into the buffer. The result
// therefore points inside the caller's buffer, which must be writable.
char* zivo_trim(char* text) {
  while (isspace((unsigned char)*text)) ++text;
  size_t n = strlen(text);
  while (n > 0 && isspace((unsigned char)text[n - 1])) text[--n] = 0;
  return text;
}

bool zivo_is_snes_console(const ZivoDescriptor* d) {
  return d && d->console_name && zivo_str_ieq(d->console_name, "SUPER NINTENDO");
}

void zivo_bridge_set_value(const ZivoBridgeRow* row, const char* value, ZivoHostSettings* s) {
  const ZivoBridgeRow& r = *row;
  long v;
  switch (r.kind) {
    // The text is copied with its terminator only when n < size. A longer value leaves the field
    // unchanged rather than truncating it.
    case kBridgeText: {
      size_t n = strlen(value);
      if (n < r.size) memcpy(reinterpret_cast<char*>(s) + r.offset, value, n + 1);
      return;
    }
    case kBridgeBoolean:
      if (zivo_str_ieq(value, "true")) {
        *int_field(s, r) = 1;
        return;
      }
      if (zivo_str_ieq(value, "false")) {
        *int_field(s, r) = 0;
        return;
      }
      // Any word other than true or false falls through to the integer parse, so "1" and "0" also
      // work, bounded by the row's 0..1 range.
      [[fallthrough]];
    case kBridgeInteger:
      // A non-numeric or out-of-range value leaves the field as it was. For example, WindowScale=9
      // with max 8 is ignored.
      if (parse_whole_int(value, &v) && v >= r.min && v <= r.max) *int_field(s, r) = (int32_t)v;
      return;
    case kBridgeOutputMethod:
      if (zivo_str_ieq(value, "SDL")) *int_field(s, r) = 0;
      else if (zivo_str_ieq(value, "SDL-Software")) *int_field(s, r) = 1;
      else if (zivo_str_ieq(value, "OpenGL")) *int_field(s, r) = 2;
      return;
    // Stored codes are 1 on, 2 off and 3 adaptive, so "0" becomes 2, not 0. Unrecognised words are
    // ignored.
    case kBridgeVsync:
      if (zivo_str_ieq(value, "1") || zivo_str_ieq(value, "true")) *int_field(s, r) = 1;
      else if (zivo_str_ieq(value, "0") || zivo_str_ieq(value, "false")) *int_field(s, r) = 2;
      else if (zivo_str_ieq(value, "adaptive")) *int_field(s, r) = 3;
      return;
    case kBridgeDisplayAspect:
      // Each of the three codes accepts a ratio, a name and its own digit.
      if (zivo_str_ieq(value, "4:3") || zivo_str_ieq(value, "CRT") || zivo_str_ieq(value, "0")) *int_field(s, r) = 0;
      else if (zivo_str_ieq(value, "8:7") || zivo_str_ieq(value, "SquarePixels") || zivo_str_ieq(value, "1"))
        *int_field(s, r) = 1;
      else if (zivo_str_ieq(value, "1:1") || zivo_str_ieq(value, "SquareFrame") || zivo_str_ieq(value, "2"))
        *int_field(s, r) = 2;
      return;
  }
}

void zivo_config_bridge_load(ZivoHostSettings* s, const ZivoDescriptor* d) {
  if (!s || !zivo_is_snes_console(d)) return;
  FILE* f = fopen_capped(config_path_of(d), kCapTextFile);
  if (!f) return;
  char buf[2048];
  char section[64] = "";
  bool in_section = false;
  while (fgets(buf, sizeof buf, f)) {
    size_t n = strlen(buf);
    // A full buffer without a newline at its end means the line ran longer than the buffer. The
    // rest up to the newline is consumed so its tail is not read as a new line.
    if (n == sizeof buf - 1 && buf[n - 1] != '\n') {
      // Longer than a line may be: drop the whole of it.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    char* line = zivo_trim(buf);
    if (!*line || *line == '#' || *line == ';') continue;
    if (*line == '[') {
      // A header without ']' leaves the section empty, so no row matches the keys after it. Names
      // are cut to 63 characters.
      section[0] = 0;
      in_section = true;
      if (char* close = strchr(line, ']')) {
        *close = 0;
        snprintf(section, sizeof section, "%.63s", zivo_trim(line + 1));
      }
      continue;
    }
    char* eq = strchr(line, '=');
    // Key lines before the first header, and lines without '=', are skipped.
    if (!in_section || !eq) continue;
    *eq = 0;
    char* key = zivo_trim(line);
    char* value = zivo_trim(eq + 1);
    for (const ZivoBridgeRow& r : kRows) {
      if (!zivo_str_ieq(r.section, section) || !zivo_str_ieq(r.key, key)) continue;
      // A gated-off row ends the search, so the key is ignored rather than matched elsewhere.
      if (!gate_open(r, d)) break;
      if (r.kind != kBridgeText) {
        // Non-text values lose an inline comment, so "Volume = 80 ; loud" gives "80". Text values
        // keep '#' and ';' because a path may contain them.
        value[strcspn(value, "#;")] = 0;
        value = zivo_trim(value);
      }
      zivo_bridge_set_value(&r, value, s);
      break;
    }
  }
  fclose(f);
}

void zivo_config_bridge_store(const ZivoHostSettings* s, const ZivoHostSettings* snap, const ZivoDescriptor* d) {
  if (!s || !snap || !zivo_is_snes_console(d)) return;
  const char* path = config_path_of(d);
  for (const ZivoBridgeRow& r : kRows) {
    if (!gate_open(r, d)) continue;
    if (r.kind == kBridgeText) {
      const char* now = reinterpret_cast<const char*>(s) + r.offset;
      const char* was = reinterpret_cast<const char*>(snap) + r.offset;
      // Either buffer without a terminator inside its size is skipped. A value that is unchanged,
      // or that contains a line break, is not written, since each value must stay on one ini line.
      if (!memchr(now, 0, r.size) || !memchr(was, 0, r.size)) continue;
      if (strcmp(now, was) == 0 || strpbrk(now, "\r\n")) continue;
      zivo_ini_set_value(path, r.section, r.key, now);
      continue;
    }
    int32_t v = int_value(s, r);
    // Unchanged or out-of-range values are skipped. The range check also keeps v at 0..2 for the
    // kMethods and kAspects lookups.
    if (v == int_value(snap, r) || v < r.min || v > r.max) continue;
    char text[16];
    static const char* const kMethods[] = {"SDL", "SDL-Software", "OpenGL"};
    static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
    const char* word = text;
    switch (r.kind) {
      case kBridgeOutputMethod: word = kMethods[v]; break;
      case kBridgeDisplayAspect: word = kAspects[v]; break;
      // Code 2 writes "0", code 3 writes "adaptive" and code 1 writes "1", the reverse of the load
      // mapping.
      case kBridgeVsync: word = v == 2 ? "0" : (v == 3 ? "adaptive" : "1"); break;
      default: snprintf(text, sizeof text, "%d", v);
    }
    zivo_ini_set_value(path, r.section, r.key, word);
  }
  // EnableGamepad1/2 follow the input source: "true" when the source is 2, "false" otherwise,
  // written only when the source changed.
  for (int p = 0; p < 2; ++p) {
    if (s->input_source[p] == snap->input_source[p]) continue;
    zivo_ini_set_value(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                       s->input_source[p] == 2 ? "true" : "false");
  }
}
