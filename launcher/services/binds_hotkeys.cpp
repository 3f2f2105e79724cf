/*
 * Owns the launcher's hotkey list, pairing each hotkey's name in the config file's [KeyMap]
 * section with its default label. Refreshing labels copies the defaults first, then overrides them
 * from [KeyMap] entries in the config file. Setting a hotkey writes the combination text to that
 * section and copies it into the model's label.
 */
#include "launcher/services/binds.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/ini_writer.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The index is the hotkey number used by zivo_hotkey_key and the model's hotkey_labels. An empty
// label shows as empty text unless the config sets a value.
const struct {
  const char* key;
  const char* label;
} kHotkeys[kZivoHotkeyCount] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},       {"Pause", "Shift+P"},    {"PauseDimmed", "P"},
    {"Turbo", "Tab"},             {"WindowBigger", ""},      {"WindowSmaller", ""},   {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},   {"DisplayPerf", "F"},      {"ToggleRenderer", "R"}, {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},         {"Rewind", "F8"},        {"SaveStateMenu", "F7"},
    {"OpenLauncher", "Ctrl+L"},   {"TurboToggle", "F9"},     {"QuickSave", "F5"},     {"QuickLoad", "Shift+F5"},
};

// Cuts trailing spaces, tabs and '\r' in place, and returns whether any text is left.
bool cut_trailing_blanks(char* s) {
  size_t n = strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) s[--n] = 0;
  return n > 0;
}

}  // namespace

const char* zivo_hotkey_key(int index) { return index >= 0 && index < kZivoHotkeyCount ? kHotkeys[index].key : nullptr; }

void zivo_binds_hotkey_labels(ZivoModel* m) {
  for (int i = 0; i < kZivoHotkeyCount; ++i) text_copy(m->hotkey_labels[i], sizeof m->hotkey_labels[i], kHotkeys[i].label);
  // The psx family's assist shortcuts join with that family's binding files.
  size_t len = 0;
  char* text = zivo_binds_read_file(zivo_binds_config_path(), &len);
  // Without a config file the default labels stay.
  if (!text) return;
  bool in_section = false;
  char* s = text;
  char* end = text + len;
  while (s < end) {
    char* nl = static_cast<char*>(memchr(s, '\n', (size_t)(end - s)));
    char* stop = nl ? nl : end;
    *stop = 0;
    char* line = zivo_ini_trim(s);
    s = stop + 1;
    if (!*line || line[0] == '#') continue;
    if (line[0] == '[') {
      const char* close = strchr(line + 1, ']');
      // A header with no ']' still names a section, using the rest of the line.
      size_t n = close ? (size_t)(close - line - 1) : strlen(line + 1);
      in_section = zivo_ini_name_equals(line + 1, n, "KeyMap");
      continue;
    }
    char* eq = strchr(line, '=');
    if (!in_section || !eq) continue;
    *eq = 0;
    cut_trailing_blanks(line);
    char* value = eq + 1;
    while (*value == ' ' || *value == '\t') ++value;
    // A '#' anywhere in the value starts a trailing comment that is dropped.
    if (char* hash = strchr(value, '#')) *hash = 0;
    cut_trailing_blanks(value);
    for (int i = 0; i < kZivoHotkeyCount; ++i) {
      if (!zivo_ini_name_equals(line, strlen(line), kHotkeys[i].key)) continue;
      // An empty value, "None" or "(unbound)" (in any case) shows as "(unbound)". Every hotkey
      // whose name matches takes the value.
      bool unbound = !*value || text_equal_nocase(value, "None") || text_equal_nocase(value, "(unbound)");
      text_copy(m->hotkey_labels[i], sizeof m->hotkey_labels[i], unbound ? "(unbound)" : value);
    }
  }
  free(text);
}

void zivo_binds_set_hotkey(ZivoModel* m, int index, int32_t keycode, uint16_t mods) {
  if (index < 0 || index >= kZivoHotkeyCount) return;
  char text[96] = "";
  const char* name = keycode ? SDL_GetKeyName((SDL_Keycode)keycode) : "";
  if (name && *name) {
    // Prefixes are added in the order Ctrl, Alt, Shift, so a key named "F5" with a Shift bit set
    // becomes "Shift+F5".
    if (mods & 0x00C0) buf_appendf(text, sizeof text, "Ctrl+");
    if (mods & 0x0300) buf_appendf(text, sizeof text, "Alt+");
    if (mods & 0x0003) buf_appendf(text, sizeof text, "Shift+");
    buf_appendf(text, sizeof text, "%s", name);
  }
  // Caps the stored text at 63 characters, whatever the buffer holds.
  text[63] = 0;
  // An empty combination (keycode 0 or a key with no name) is written as "None" and shown as
  // "(unbound)", matching how refreshing reads it back.
  zivo_ini_set_value(zivo_binds_config_path(), "KeyMap", kHotkeys[index].key, text[0] ? text : "None");
  text_copy(m->hotkey_labels[index], sizeof m->hotkey_labels[index], text[0] ? text : "(unbound)");
}
