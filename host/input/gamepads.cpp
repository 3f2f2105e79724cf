/*
 * Keeps eight player slots, each holding at most one opened SDL gamepad or raw joystick, and turns
 * their button and axis events into pad words and hotkey commands. Devices reach a slot through
 * gamepads_attach at start, pad_event on hot-plug, or gamepads_reattach. A gamepad goes first to
 * the enabled free player that last used it, then to its reported player index, then to the lowest
 * enabled free player that keeps no other connected device. A press looks up its command once and
 * keeps it until the release. Every device call goes through g_ops, which gamepads_set_device_ops
 * can replace.
 */
#include "host/input/gamepads.h"

#include "host/config/config_ini.h"
#include "host/input/hotkeys.h"
#include "host/input/pad_bindings.h"
#include "platform/sdl_adapter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

PlayerPadSlot g_pad_slots[8];
bool g_pad_hotkeys_blocked;

namespace {
// -1 means no self-test. Otherwise only the device with this id is taken into a slot, and
// gamepad_rule tries player 1 before the others.
int32_t g_selftest_id = -1;

// Copies at most MAX of SDL's joystick ids into IDS, frees SDL's list and returns how many were
// copied.
int sdl_list(int32_t* ids, int max) {
  int n = 0;
  SDL_JoystickID* all = SDL_GetJoysticks(&n);
  int k = 0;
  for (int i = 0; i < n && k < max; ++i) ids[k++] = all[i];
  SDL_free(all);
  return k;
}
bool sdl_is_gamepad(int32_t id) { return SDL_IsGamepad(id); }
const char* sdl_name_for_id(int32_t id) { return SDL_GetJoystickNameForID(id); }
void* sdl_open_gamepad(int32_t id) { return SDL_OpenGamepad(id); }
void* sdl_open_joystick(int32_t id) { return SDL_OpenJoystick(id); }
int32_t sdl_id_of(void* h, bool raw) {
  return raw ? SDL_GetJoystickID(static_cast<SDL_Joystick*>(h)) : SDL_GetGamepadID(static_cast<SDL_Gamepad*>(h));
}
const char* sdl_name_of(void* h, bool raw) {
  return raw ? SDL_GetJoystickName(static_cast<SDL_Joystick*>(h)) : SDL_GetGamepadName(static_cast<SDL_Gamepad*>(h));
}
int sdl_player_index_of(void* h) { return SDL_GetGamepadPlayerIndex(static_cast<SDL_Gamepad*>(h)); }
void sdl_close(void* h, bool raw) {
  if (raw) SDL_CloseJoystick(static_cast<SDL_Joystick*>(h));
  else SDL_CloseGamepad(static_cast<SDL_Gamepad*>(h));
}
const char* sdl_error() { return SDL_GetError(); }

const PadDeviceOps kSdlOps = {sdl_list, sdl_is_gamepad, sdl_name_for_id, sdl_open_gamepad, sdl_open_joystick,
                              sdl_id_of, sdl_name_of, sdl_player_index_of, sdl_close, sdl_error};
const PadDeviceOps* g_ops = &kSdlOps;

constexpr int kMaxDevices = 64;

// slot_free and slot_of treat instance_id -1 as empty, so the memset alone, which leaves 0, would
// not free the slot.
void slot_clear(PlayerPadSlot* s) {
  memset(s, 0, sizeof *s);
  s->instance_id = -1;
}

// A negative id never matches, so a lookup can never land on an empty slot.
int slot_of(int32_t id, int raw) {  // raw: 0 gamepad slots, 1 raw slots, -1 either
  if (id < 0) return -1;
  for (int p = 0; p < 8; ++p)
    if (g_pad_slots[p].instance_id == id && (raw < 0 || g_pad_slots[p].raw == raw)) return p;
  return -1;
}

bool player_enabled(int p) { return g_config.enable_gamepad[p] != 0; }
bool slot_free(int p) { return g_pad_slots[p].instance_id == -1; }

// A release is sent for every held button before the handle is closed and the slot emptied, so the
// device leaves no pad bit or hotkey held down.
void release_slot(int p) {
  PlayerPadSlot* s = &g_pad_slots[p];
  for (int b = 0; b < kPadButtonsPerPlayer; ++b)
    if (s->pressed & (1u << b)) pad_button_event(s, b, false);
  if (s->handle) g_ops->close(s->handle, s->raw != 0);
  slot_clear(s);
}

// Opens the device, and closes it again when it already has a slot or is not the self-test pad.
// The remembered device is stored as id + 1, so 0 means none.
void gamepad_rule(int32_t jid) {
  void* gp = g_ops->open_gamepad(jid);
  if (!gp) {
    fprintf(stderr, "Could not open gamepad %d: %s\n", (int)jid, g_ops->last_error ? g_ops->last_error() : "");
    return;
  }
  int32_t id = g_ops->id_of(gp, false);
  if (slot_of(id, -1) >= 0 || (g_selftest_id >= 0 && id != g_selftest_id)) {
    g_ops->close(gp, false);
    return;
  }
  int count = config_player_count();
  int chosen = -1;
  for (int p = 0; p < count && chosen < 0; ++p)
    if (player_enabled(p) && g_config.gamepad_device[p] == id + 1 && slot_free(p)) chosen = p;
  if (chosen < 0) {
    int preference[9];
    // The reported index comes first and may be -1 or out of range, which the loop skips. Players
    // 0..7 follow in order; a player tried twice just fails the same checks again.
    preference[0] = g_selftest_id >= 0 ? 0 : g_ops->player_index_of(gp);
    for (int p = 0; p < 8; ++p) preference[p + 1] = p;
    for (int e : preference) {
      // pad_slot_reserved_elsewhere keeps a player free for a different remembered device while
      // that device is still connected.
      if (e < 0 || e >= count || !player_enabled(e) || !slot_free(e) || pad_slot_reserved_elsewhere(e, id)) continue;
      chosen = e;
      break;
    }
  }
  if (chosen < 0) return;  // stays open without a slot
  const char* name = g_ops->name_of(gp, false);
  printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", chosen + 1);
  PlayerPadSlot* s = &g_pad_slots[chosen];
  slot_clear(s);
  s->player = (uint8_t)chosen;
  s->instance_id = id;
  s->handle = gp;
}

// Command 0 is unbound. Player 1's twelve buttons set bits 0-11 of gamepad12 and player 2's bits
// 12-23, mapped through kPadButtonBit. The next 72 commands are twelve per player for six more
// players, in the word hotkey_player_of picks; for example, kCmdControlsP3 + 13 uses button index
// 1. Any other command is a hotkey, dropped while g_pad_hotkeys_blocked is set.
void apply_command(const PlayerPadSlot* s, int cmd, bool pressed) {
  if (cmd == 0) return;
  auto set32 = [&](int bit) {
    if (pressed) g_pad_words.gamepad12 |= 1u << bit;
    else g_pad_words.gamepad12 &= ~(1u << bit);
  };
  if (cmd >= kCmdControls && cmd < kCmdControls + 12) return set32(kPadButtonBit[cmd - kCmdControls]);
  if (cmd >= kCmdControlsP2 && cmd < kCmdControlsP2 + 12) return set32(12 + kPadButtonBit[cmd - kCmdControlsP2]);
  if (cmd >= kCmdControlsP3 && cmd < kCmdControlsP3 + 72) {
    int player = hotkey_player_of(cmd);
    uint16_t bit = (uint16_t)(1u << kPadButtonBit[(cmd - kCmdControlsP3) % 12]);
    if (pressed) g_pad_words.gamepad[player] |= bit;
    else g_pad_words.gamepad[player] &= (uint16_t)~bit;
    return;
  }
  if (!g_pad_hotkeys_blocked) hotkey_command(cmd, pressed);
}
}  // namespace

void gamepads_set_device_ops(const PadDeviceOps* ops) { g_ops = ops ? ops : &kSdlOps; }
void gamepads_set_selftest_pad(int32_t id) { g_selftest_id = id; }

// Empties every slot and zeroes all pad words without closing any handle; gamepads_reattach closes
// the handles before calling this.
void gamepads_reset_slots() {
  for (PlayerPadSlot& s : g_pad_slots) slot_clear(&s);
  g_pad_words.gamepad12 = 0;
  memset(g_pad_words.gamepad, 0, sizeof g_pad_words.gamepad);
}

// Example: with a remembered value of 5 and id 7, the player is reserved when device 4 is in the
// list. With a remembered value of 8 it is not, because that is this device.
bool pad_slot_reserved_elsewhere(int player, int32_t id) {
  int32_t remembered = g_config.gamepad_device[player];
  if (remembered == 0 || remembered == id + 1) return false;
  int32_t ids[kMaxDevices];
  int n = g_ops->list(ids, kMaxDevices);
  for (int i = 0; i < n; ++i)
    if (ids[i] + 1 == remembered) return true;
  return false;
}

// Handles only joysticks that are not gamepads. They take the lowest enabled free player that is
// not reserved elsewhere, with no remembered-device preference, and are closed again when no
// player takes them.
void raw_joystick_attach(int32_t jid) {
  if (g_ops->is_gamepad(jid)) return;
  void* js = g_ops->open_joystick(jid);
  if (!js) {
    fprintf(stderr, "Could not open raw joystick %d: %s\n", (int)jid, g_ops->last_error ? g_ops->last_error() : "");
    return;
  }
  int32_t id = g_ops->id_of(js, true);
  if (slot_of(id, -1) >= 0 || (g_selftest_id >= 0 && id != g_selftest_id)) {
    g_ops->close(js, true);
    return;
  }
  int count = config_player_count();
  for (int p = 0; p < count; ++p) {
    if (!player_enabled(p) || !slot_free(p) || pad_slot_reserved_elsewhere(p, id)) continue;
    PlayerPadSlot* s = &g_pad_slots[p];
    slot_clear(s);
    s->handle = js;
    s->raw = 1;
    s->player = (uint8_t)p;
    s->instance_id = id;
    const char* name = g_ops->name_of(js, true);
    printf("Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)", p + 1);
    return;
  }
  g_ops->close(js, true);
}

void gamepad_attach_one(int32_t jid) {
  if (g_ops->is_gamepad(jid)) gamepad_rule(jid);
  else raw_joystick_attach(jid);
}

void gamepads_attach() {
  int32_t ids[kMaxDevices];
  int n = g_ops->list(ids, kMaxDevices);
  const uint8_t* e = g_config.enable_gamepad;
  // Only the first five enable flags are printed.
  printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d,%d,%d,%d]\n", n, e[0], e[1], e[2], e[3], e[4]);
  for (int i = 0; i < n; ++i) {
    const char* name = g_ops->name_for_id(ids[i]);
    bool is_gamepad = g_ops->is_gamepad(ids[i]);
    printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", (int)ids[i], name ? name : "(null)", is_gamepad ? 1 : 0);
    if (is_gamepad) gamepad_rule(ids[i]);
    else raw_joystick_attach(ids[i]);
  }
  if (n == 0)
#ifdef _WIN32
    printf("[Gamepad] No joysticks detected. On Windows, plug controller in BEFORE launching, or check that XInput "
           "drivers are installed.\n");
#else
    printf("[Gamepad] No joysticks detected.\n");
#endif
}

// The reset only clears the slots, so the handles are closed first; then every listed device is
// attached anew.
void gamepads_reattach() {
  for (PlayerPadSlot& s : g_pad_slots)
    if (s.instance_id >= 0 && s.handle) g_ops->close(s.handle, s.raw != 0);
  gamepads_reset_slots();
  gamepads_attach();
}

// Repeated events (a press while held, a release while up) are ignored. The command is looked up
// at the press, using index player * kPadButtonsPerPlayer + button and a pressed mask that already
// includes this button. It is kept in held_command, so the release applies that same command even
// if other buttons changed in between.
void pad_button_event(PlayerPadSlot* s, int button, bool pressed) {
  if (button < 0 || button >= kPadButtonsPerPlayer) return;
  uint32_t bit = 1u << button;
  if (((s->pressed & bit) != 0) == pressed) return;
  s->pressed ^= bit;
  if (pressed) s->held_command[button] = (uint16_t)gamepad_binding_lookup(s->player * kPadButtonsPerPlayer + button, s->pressed);
  int cmd = s->held_command[button];
  if (!pressed) s->held_command[button] = 0;
  apply_command(s, cmd, pressed);
}

uint8_t pad_stick_direction(int x, int y, int deadzone) {
  // Inside the deadzone the result is 0; both lengths are compared squared, in 64 bits.
  int64_t len2 = (int64_t)x * x + (int64_t)y * y;
  if (len2 < (int64_t)deadzone * deadzone) return 0;
  // The angle in quarter turns from +x towards +y (y grows downwards), by a rational approximation
  // of the arc tangent that is exact at the axes and the diagonals.
  double fx = x, fy = y;
  double h = std::fabs(0.596227 * fx * fy);
  double q = (fy * fy + h) / (fx * fx + h + fy * fy + h + 0.000001);
  double base = x < 0 ? 2.0 : (y < 0 ? 4.0 : 0.0);
  double angle = ((x < 0) != (y < 0)) ? base - q : base + q;
  static const uint8_t kSectors[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};
  // The angle times 64 gives 256 steps per turn; adding 80 and keeping 8 bits wraps it, and the
  // top three bits pick one of eight sectors. Examples: (100, 0) gives angle 0 and (0 + 80) >> 5 =
  // 2; (0, 100) gives q near 1 and 144 >> 5 = 4; (-100, 0) gives 2 - 0 = 2 and 208 >> 5 = 6.
  int sector = (((int)(angle * 64 + 0.5) + 80) & 0xFF) >> 5;
  return kSectors[sector];
}

// Axes 0 and 1 are the stick, and each update recomputes the direction from both stored halves.
// Axes 4 and 5 are the triggers; a value from 12,000 to 15,999 leaves the trigger as it is. Other
// axes are ignored.
void pad_axis_event(PlayerPadSlot* s, int axis, int value) {
  if (axis == 0 || axis == 1) {
    if (axis == 0) s->stick_x = (int16_t)value;
    else s->stick_y = (int16_t)value;
    s->stick_dir = pad_stick_direction(s->stick_x, s->stick_y, g_config.gamepad_deadzone);
  } else if (axis == 4 || axis == 5) {
    // Hysteresis: a trigger presses at 16,000 and releases below 12,000.
    if (value < 12000 || value >= 16000) pad_button_event(s, axis == 4 ? kPadL2 : kPadR2, value >= 12000);
  }
}

// Returns true for each device event it recognises, whether or not a slot matched. A removal looks
// only at slots of the matching kind, gamepad or raw. Buttons numbered 15 and above are ignored.
// raw_joystick_attach returns early for gamepads.
bool pad_event(const SDL_Event* ev) {
  int32_t id = platform_sdl_event_device(ev);
  switch (ev->type) {
    case SDL_EVENT_GAMEPAD_ADDED:
      gamepad_attach_one(id);
      return true;
    case SDL_EVENT_JOYSTICK_ADDED:
      raw_joystick_attach(id);
      return true;
    case SDL_EVENT_GAMEPAD_REMOVED:
    case SDL_EVENT_JOYSTICK_REMOVED: {
      int p = slot_of(id, ev->type == SDL_EVENT_GAMEPAD_REMOVED ? 0 : 1);
      if (p >= 0) release_slot(p);
      return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
      int p = slot_of(id, 0);
      if (p >= 0 && ev->cbutton.button < 15)
        pad_button_event(&g_pad_slots[p], ev->cbutton.button, ev->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN);
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP: {
      int p = slot_of(id, 1);
      if (p >= 0 && ev->jbutton.button < 15)
        pad_button_event(&g_pad_slots[p], ev->jbutton.button, ev->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN);
      return true;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      int p = slot_of(id, 0);
      if (p >= 0) pad_axis_event(&g_pad_slots[p], ev->caxis.axis, ev->caxis.value);
      return true;
    }
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
      int p = slot_of(id, 1);
      if (p >= 0) pad_axis_event(&g_pad_slots[p], ev->jaxis.axis, ev->jaxis.value);
      return true;
    }
    default:
      return false;
  }
}

// Players 1 and 2 share gamepad12 with twelve bits each, players 3 to 8 have words of their own,
// and any other index gives 0.
uint16_t pad_gamepad_word(int player) {
  if (player == 0) return (uint16_t)(g_pad_words.gamepad12 & 0xFFF);
  if (player == 1) return (uint16_t)(g_pad_words.gamepad12 >> 12 & 0xFFF);
  return player >= 2 && player < 8 ? g_pad_words.gamepad[player] : 0;
}

void pad_clear_stick_bits(int player) {
  for (PlayerPadSlot& s : g_pad_slots)
    if (s.instance_id >= 0 && s.player == player) s.stick_dir = 0;
}

// ORs the stick directions of every filled slot assigned to PLAYER.
uint8_t pad_stick_bits(int player) {
  uint8_t bits = 0;
  for (const PlayerPadSlot& s : g_pad_slots)
    if (s.instance_id >= 0 && s.player == player) bits |= s.stick_dir;
  return bits;
}
