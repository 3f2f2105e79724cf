/*
 * Keeps the [KeyMap] table as a 255-bucket hash of packed keys chained through array indices,
 * turns SDL key events into command numbers and carries the commands out. keymap_parse_keys splits
 * a row into key names, packs each with its modifiers and hands it to keymap_bind; hotkey_lookup
 * packs a live key the same way and walks its bucket. hotkey_command sets pad bits in g_pad_words
 * for the Controls rows and Turbo, and on a press runs the g_config toggles and the matching
 * g_hotkey_actions callback. Only keymap_clear empties the table and the keyboard_pad_players
 * bits.
 */
#include "host/input/hotkeys.h"

#include "host/config/config_ini.h"
#include "host/startup/fatal.h"
#include "host/config/text_helpers.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by position in a Controls row: Up (0) sets bit 4 and B (7) sets bit 0 of the pad word.
const uint8_t kPadButtonBit[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

HostPadWords g_pad_words;
HotkeyActions g_hotkey_actions;

namespace {
// One binding: a packed key, its command, and the index of the next binding in the same bucket,
// with kNone ending the chain. Bindings are only appended, so indices stay valid until
// keymap_clear.
struct KeyBinding {
  uint16_t key;
  uint16_t command;
  uint16_t next;
};
constexpr uint16_t kNone = 0xFFFF;
constexpr int kBuckets = 255;
KeyBinding g_keys[kMaxKeyBindings];
uint16_t g_key_heads[kBuckets];
int g_key_count;
bool g_keys_ready;

// Zero-initialised heads would point every bucket at g_keys[0], so bind and lookup call this in
// case keymap_clear has not run yet.
void keys_init() {
  if (g_keys_ready) return;
  for (uint16_t& h : g_key_heads) h = kNone;
  g_keys_ready = true;
}

bool is_state_slot(int c) { return c >= kCmdLoad && c < kCmdFullscreen; }
bool is_menu_command(int c) { return c == kCmdSaveStateMenu || c == kCmdRewind; }
}  // namespace

void keymap_clear() {
  for (uint16_t& h : g_key_heads) h = kNone;
  g_key_count = 0;
  g_keys_ready = true;
  g_pad_words.keyboard_pad_players = 0;
}

// Bucket example: 'a' packs to 0x61 = 97, bucket 97; Shift+a packs to 0x861 = 2145, bucket 2145 %
// 255 = 105. Only an exact packed match is the same key, so a and Shift+a are separate bindings.
int keymap_bind(uint16_t packed, int command) {
  keys_init();
  // Only the exact first command of the player 1 or player 2 row marks that player in
  // keyboard_pad_players; the row's other buttons do not.
  if (command == kCmdControls) g_pad_words.keyboard_pad_players |= 1;
  if (command == kCmdControlsP2) g_pad_words.keyboard_pad_players |= 2;
  int bucket = packed % kBuckets;
  for (uint16_t i = g_key_heads[bucket]; i != kNone; i = g_keys[i].next) {
    if (g_keys[i].key != packed) continue;
    // A menu key wins over a state-slot key on the same key, whichever came first.
    if (is_menu_command(command) && is_state_slot(g_keys[i].command)) {
      g_keys[i].command = (uint16_t)command;
      return 1;
    }
    if (is_menu_command(g_keys[i].command) && is_state_slot(command)) return 2;
    // Any other repeat keeps the first binding and reports 0.
    return 0;
  }
  if (g_key_count >= kMaxKeyBindings) host_fatal("Too many keys");
  KeyBinding& b = g_keys[g_key_count];
  b.key = packed;
  b.command = (uint16_t)command;
  b.next = g_key_heads[bucket];
  g_key_heads[bucket] = (uint16_t)g_key_count;
  ++g_key_count;
  return 1;
}

static uint16_t pack_key(SDL_Keycode key, uint16_t mods) {
  // The low nine bits of the code, plus 0x200 for scancode-derived codes. Callers refuse codes
  // with any other bits, so a valid nonzero key never packs to 0.
  return (uint16_t)((key & 0x1FF) | ((key & SDLK_SCANCODE_MASK) ? 0x200 : 0) | mods);
}

// Splits "Shift+Ctrl+F1" into modifiers and the key code; false when the name is unknown.
static bool parse_key_item(const char* item, uint16_t* mods_out, SDL_Keycode* key_out) {
  uint16_t mods = 0;
  const char* p = item;
  while (true) {
    // A prefix is taken only when something follows it, so "Ctrl++" is Ctrl with the '+' key,
    // while a bare "Shift+" goes to SDL as a key name. Prefixes may repeat in any order.
    if (const char* r = text_starts_nocase(p, "Shift+"); r && *r) {
      mods |= kKeyShift;
      p = r;
    } else if (const char* r2 = text_starts_nocase(p, "Ctrl+"); r2 && *r2) {
      mods |= kKeyCtrl;
      p = r2;
    } else if (const char* r3 = text_starts_nocase(p, "Alt+"); r3 && *r3) {
      mods |= kKeyAlt;
      p = r3;
    } else {
      break;
    }
  }
  SDL_Keycode key = SDL_GetKeyFromName(p);
  // Codes beyond the packed range (characters above 0x1FF) cannot be looked up, so they count as unknown.
  if (key == SDLK_UNKNOWN || (key & ~(SDL_Keycode)(0x1FF | SDLK_SCANCODE_MASK))) return false;
  *mods_out = mods;
  *key_out = key;
  return true;
}

uint16_t keymap_pack_name(const char* name) {
  uint16_t mods;
  SDL_Keycode key;
  if (!name || !parse_key_item(name, &mods, &key)) return 0;
  return pack_key(key, mods);
}

void keymap_parse_keys(const char* value, int first, int count) {
  if (!value) return;
  // Copied because text_token_split writes into the text it splits.
  char* copy = strdup(value);
  if (!copy) host_fatal("memory allocation failed");
  char* cur = copy;
  int taken = 0;
  // With count 1, every item binds the same command; otherwise item i binds first + i, and items
  // past count are not read.
  while (cur && (count == 1 || taken < count)) {
    char* item = trim_in_place(text_token_split(&cur, ','));
    int command = first + (count == 1 ? 0 : taken);
    // Counted before the skips below, so None, blank and unknown items still use up their
    // command's position.
    ++taken;
    if (!*item || text_equal_nocase(item, "None") || text_equal_nocase(item, "(unbound)")) continue;
    uint16_t mods;
    SDL_Keycode key;
    if (!parse_key_item(item, &mods, &key)) {
      fprintf(stderr, "Unknown key: '%s'\n", item);
      continue;
    }
    // With the function key defaults option on, an unmodified F7 on load slot 6 becomes F11, and
    // F8 on load slot 7 becomes F12.
    if (config_function_key_defaults_on() && mods == 0) {
      if (key == SDLK_F7 && command == kCmdLoad + 6) key = SDLK_F11;
      if (key == SDLK_F8 && command == kCmdLoad + 7) key = SDLK_F12;
    }
    // Shift+= on Volume Up and Shift+- on Volume Down are bound as unmodified keypad plus and
    // minus, and the change is recorded.
    if (mods == kKeyShift && ((key == SDLK_EQUALS && command == kCmdVolumeUp) || (key == SDLK_MINUS && command == kCmdVolumeDown))) {
      key = key == SDLK_EQUALS ? SDLK_KP_PLUS : SDLK_KP_MINUS;
      mods = 0;
      config_mark_volume_keys_migrated();
    }
    // Result 2, a state-slot key under a menu key, is dropped without a message.
    if (keymap_bind(pack_key(key, mods), command) == 0) fprintf(stderr, "Duplicate key: '%s'\n", item);
  }
  free(copy);
}

int hotkey_lookup(int32_t key, uint16_t mods) {
  keys_init();
  if (key & ~(int32_t)(0x1FF | SDLK_SCANCODE_MASK)) return 0;
  // SDL's modifier state includes the modifier being pressed, so that key's own flag is dropped:
  // pressing Left Ctrl alone looks up plain Left Ctrl, not Ctrl+Left Ctrl.
  bool is_ctrl = key == SDLK_LCTRL || key == SDLK_RCTRL;
  bool is_shift = key == SDLK_LSHIFT || key == SDLK_RSHIFT;
  bool is_alt = key == SDLK_LALT || key == SDLK_RALT;
  uint16_t m = 0;
  if ((mods & SDL_KMOD_CTRL) && !is_ctrl) m |= kKeyCtrl;
  if ((mods & SDL_KMOD_SHIFT) && !is_shift) m |= kKeyShift;
  if ((mods & SDL_KMOD_ALT) && !is_alt) m |= kKeyAlt;
  uint16_t packed = pack_key(key, m);
  for (uint16_t i = g_key_heads[packed % kBuckets]; i != kNone; i = g_keys[i].next)
    if (g_keys[i].key == packed) return g_keys[i].command;
  return 0;
}

int hotkey_player_of(int command) {
  if (command >= kCmdControls && command < kCmdControls + 12) return 0;
  if (command >= kCmdControlsP2 && command < kCmdControlsP2 + 12) return 1;
  // Example: command 93 gives (93 - 81) / 12 + 2 = 3, the fourth player.
  if (command >= kCmdControlsP3 && command < kCmdControlsP3 + 72) return (command - kCmdControlsP3) / 12 + 2;
  return -1;
}

static void set_bit32(uint32_t* word, int bit, bool on) {
  if (on) *word |= 1u << bit;
  else *word &= ~(1u << bit);
}
static void set_bit16(uint16_t* word, int bit, bool on) {
  if (on) *word = (uint16_t)(*word | 1u << bit);
  else *word = (uint16_t)(*word & ~(1u << bit));
}

void hotkey_command(int n, bool pressed) {
  // 0 is what hotkey_lookup returns for an unbound key.
  if (n == 0) return;
  if (n >= kCmdControls && n < kCmdControls + 12) {
    set_bit32(&g_pad_words.keyboard12, kPadButtonBit[n - kCmdControls], pressed);
    return;
  }
  if (n >= kCmdControlsP2 && n < kCmdControlsP2 + 12) {
    set_bit32(&g_pad_words.keyboard12, 12 + kPadButtonBit[n - kCmdControlsP2], pressed);
    return;
  }
  // Example: 94 is player index 3 at row position (94 - 81) % 12 = 1, Down, so it sets bit 5 of
  // keyboard[3].
  if (n >= kCmdControlsP3 && n < kCmdControlsP3 + 72) {
    int player = hotkey_player_of(n);
    set_bit16(&g_pad_words.keyboard[player], kPadButtonBit[(n - kCmdControlsP3) % 12], pressed);
    return;
  }
  // Turbo follows the key both ways. Every command below acts on the press only, so each toggle
  // flips once per press.
  if (n == kCmdTurbo) {
    g_pad_words.turbo_held = pressed;
    return;
  }
  if (!pressed) return;
  const HotkeyActions& a = g_hotkey_actions;
  if (n >= kCmdLoad && n < kCmdSave) {
    if (a.load_state) a.load_state(n - kCmdLoad);
    return;
  }
  if (n >= kCmdSave && n < kCmdFullscreen) {
    if (a.save_state) a.save_state(n - kCmdSave);
    return;
  }
  switch (n) {
    case kCmdFullscreen:
      g_config.fullscreen = g_config.fullscreen ? 0 : 1;
      g_settings_changed = true;
      if (a.toggle_fullscreen) a.toggle_fullscreen(g_config.fullscreen != 0);
      break;
    case kCmdReset:
      if (a.reset) a.reset();
      break;
    case kCmdPause:
      g_pad_words.paused = !g_pad_words.paused;
      break;
    case kCmdPauseDimmed:
      g_pad_words.paused = !g_pad_words.paused;
      if (a.pause_dimmed) a.pause_dimmed(g_pad_words.paused);
      break;
    case kCmdWindowBigger:
    case kCmdWindowSmaller:
      if (a.window_scale_step) a.window_scale_step(n == kCmdWindowBigger ? 1 : -1);
      break;
    case kCmdDisplayPerf:
      if (a.toggle_perf) a.toggle_perf();
      break;
    case kCmdToggleRenderer:
      g_config.new_renderer = !g_config.new_renderer;
      printf("New renderer = %x\n", (unsigned)g_config.new_renderer);
      if (a.renderer_changed) a.renderer_changed(g_config.new_renderer != 0);
      break;
    case kCmdToggleWidescreen:
      printf("Widescreen is a per-title presentation setting; see the launcher's Mods page.\n");
      break;
    case kCmdVolumeUp:
    case kCmdVolumeDown:
      if (a.volume_step) a.volume_step(n == kCmdVolumeUp ? 1 : -1);
      break;
    case kCmdSaveStateMenu:
      if (a.request_save_menu) a.request_save_menu();
      break;
    case kCmdRewind:
      if (a.request_rewind) a.request_rewind();
      break;
    case kCmdScreenshot:
      if (a.request_screenshot) a.request_screenshot();
      break;
    case kCmdOpenLauncher:
      if (config_ingame_launcher_on() && a.request_launcher) a.request_launcher();
      break;
    case kCmdToggleVSync:
      g_config.vsync = g_config.vsync == 0 ? 1 : 0;
      g_settings_changed = true;
      if (a.vsync_changed) a.vsync_changed(g_config.vsync);
      break;
    case kCmdToggleFrameBlend:
      g_config.frame_blend = !g_config.frame_blend;
      g_settings_changed = true;
      if (a.frame_blend_changed) a.frame_blend_changed(g_config.frame_blend != 0);
      break;
    case kCmdToggleRunAhead:
      // A negative value becomes 1, and any other value rises by one. The callback gets at most 4:
      // 3 becomes 4, and 4 is stored as 5 but reported as 4.
      g_config.run_ahead = g_config.run_ahead < 0 ? 1 : g_config.run_ahead + 1;
      g_settings_changed = true;
      if (a.runahead_changed) a.runahead_changed(g_config.run_ahead < 4 ? g_config.run_ahead : 4);
      break;
    default:
      break;
  }
}
