/*
 * Maps gamepad buttons, alone or held together with other buttons, to host command numbers. Each
 * player-and-button pair has its own chain of bindings, ordered by how many modifier buttons they
 * need. gamepad_binding_lookup returns the most specific chord whose modifiers are all held.
 * gamepad_map_parse_row turns a [GamepadMap] row of chords into bindings. gamepad_default_bindings
 * fills a standard layout for players whose bit in controls_mask is clear.
 */
#include "host/input/pad_bindings.h"

#include "host/startup/fatal.h"
#include "host/config/text_helpers.h"
#include "platform/sdl_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// mask holds the other buttons that must be held, and next chains bindings of the same player and
// button, ending at kNone.
struct PadBinding {
  uint32_t mask;
  uint16_t command;
  uint16_t next;
};
constexpr uint16_t kNone = 0xFFFF;
constexpr int kHeads = 8 * kPadButtonsPerPlayer;
PadBinding g_pad_bindings[kMaxGamepadBindings];
uint16_t g_pad_heads[kHeads];
int g_pad_binding_count;
bool g_pad_ready;

// Zero heads would all point at binding 0, so bind and lookup set them to kNone first.
void pad_init() {
  if (g_pad_ready) return;
  for (uint16_t& h : g_pad_heads) h = kNone;
  g_pad_ready = true;
}

struct ButtonName {
  const char* name;
  int button;
};
// Matched as prefixes in this order, so "Back" is tried before "B" and "DpadDown" before "Dpad...".
const ButtonName kButtonNames[] = {
    {"Back", kPadBack}, {"Guide", kPadGuide}, {"Start", kPadStart}, {"L3", kPadL3}, {"R3", kPadR3},
    {"L1", kPadL1}, {"R1", kPadR1}, {"DpadUp", kPadDpadUp}, {"DpadDown", kPadDpadDown},
    {"DpadLeft", kPadDpadLeft}, {"DpadRight", kPadDpadRight}, {"L2", kPadL2}, {"R2", kPadR2},
    {"Lb", kPadL1}, {"Rb", kPadR1}, {"A", kPadA}, {"B", kPadB}, {"X", kPadX}, {"Y", kPadY},
};
}  // namespace

void gamepad_bindings_clear() {
  for (uint16_t& h : g_pad_heads) h = kNone;
  g_pad_binding_count = 0;
  g_pad_ready = true;
}

void gamepad_bind(int key, uint32_t mask, int command) {
  pad_init();
  // Out-of-range keys are dropped silently. Repeats are not checked, and among equal modifier
  // counts the newer binding goes first.
  if (key < 0 || key >= kHeads) return;
  if (g_pad_binding_count >= kMaxGamepadBindings) host_fatal("Too many joypad keys");
  int mods = __builtin_popcount(mask);
  uint16_t idx = (uint16_t)g_pad_binding_count++;
  g_pad_bindings[idx].mask = mask;
  g_pad_bindings[idx].command = (uint16_t)command;
  // Chords with more modifier buttons come first, so the most specific one wins the lookup.
  uint16_t* link = &g_pad_heads[key];
  while (*link != kNone && __builtin_popcount(g_pad_bindings[*link].mask) > mods) link = &g_pad_bindings[*link].next;
  // Example: a new one-modifier Back chord lands between an L1+R1 chord and an L1 chord.
  g_pad_bindings[idx].next = *link;
  *link = idx;
}

int gamepad_binding_lookup(int key, uint32_t pressed) {
  pad_init();
  if (key < 0 || key >= kHeads) return 0;
  for (uint16_t i = g_pad_heads[key]; i != kNone; i = g_pad_bindings[i].next)
    if ((g_pad_bindings[i].mask & ~pressed) == 0) return g_pad_bindings[i].command;
  return 0;
}

// On a match, *text moves past the name; on -1 it is left as it was.
int gamepad_button_from_name(const char** text) {
  for (const ButtonName& b : kButtonNames) {
    if (const char* rest = text_starts_nocase(*text, b.name)) {
      *text = rest;
      return b.button;
    }
  }
  return -1;
}

// One chord: names joined by '+', blanks allowed after a name. Returns the bound button or -1.
static int parse_chord(const char* item, uint32_t* mask_out) {
  const char* p = item;
  uint32_t mask = 0;
  int last = -1;
  while (true) {
    int b = gamepad_button_from_name(&p);
    if (b < 0) return -1;
    while (*p == ' ' || *p == '\t') ++p;
    // Each name followed by '+' becomes a modifier, and the final name is the bound button.
    // Example: "L1+R1+A" gives mask bits L1 and R1 and returns A. Blanks right after '+' are not
    // skipped, so "L1 + A" fails.
    if (*p == '+') {
      mask |= 1u << b;
      ++p;
      continue;
    }
    if (*p) return -1;
    last = b;
    break;
  }
  *mask_out = mask;
  return last;
}

void gamepad_map_parse_row(const char* value, int first, int count, int player) {
  if (!value || player < 0 || player > 7) return;
  char* copy = strdup(value);
  if (!copy) host_fatal("memory allocation failed");
  char* cur = copy;
  // Item i binds first + i. Blank and unknown items still use their position, and items past count
  // are ignored.
  for (int i = 0; cur && i < count; ++i) {
    char* item = trim_in_place(text_token_split(&cur, ','));
    if (!*item) continue;
    uint32_t mask = 0;
    int button = parse_chord(item, &mask);
    if (button < 0) {
      fprintf(stderr, "Unknown gamepad button: '%s'\n", item);
      continue;
    }
    gamepad_bind(player * kPadButtonsPerPlayer + button, mask, first + i);
  }
  free(copy);
}

int pad_first_command(int player) {
  if (player == 0) return 1;
  if (player == 1) return 13;
  // Player 2 gives 81, the first command for players 3 to 8; player 7 gives 141, and its row ends
  // at 152.
  return player * 12 + 57;
}

void gamepad_default_bindings(int player_count, uint8_t controls_mask) {
  // Pad command order: Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R.
  static const int kDefaultButtons[12] = {
      SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT,
      SDL_GAMEPAD_BUTTON_DPAD_RIGHT, SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_START,
      SDL_GAMEPAD_BUTTON_EAST, SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_NORTH,
      SDL_GAMEPAD_BUTTON_WEST, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER};
  // Kept within 2 to 8, so players 1 and 2 always get defaults unless their controls_mask bit is
  // set.
  if (player_count < 2) player_count = 2;
  if (player_count > 8) player_count = 8;
  for (int p = 0; p < player_count; ++p) {
    if (controls_mask & (1u << p)) continue;
    int first = pad_first_command(p);
    // Defaults have no modifiers. A goes on the east face button and B on the south.
    for (int k = 0; k < 12; ++k) gamepad_bind(p * kPadButtonsPerPlayer + kDefaultButtons[k], 0, first + k);
  }
}
