// Gamepads: one device slot per player, the rules that give a connected device to a player, and
// the handling of the devices' buttons, sticks and triggers.
#pragma once
#include <cstdint>

union SDL_Event;

struct PlayerPadSlot {
  int32_t instance_id;        // joystick instance id of the device in the slot; -1 = free
  void* handle;               // the opened gamepad, or the joystick of a raw slot
  uint8_t raw;                // 1: a joystick SDL does not know as a gamepad
  uint8_t player;             // 0-7
  uint32_t pressed;           // 17 button bits (15 SDL buttons, then the left and right trigger)
  uint8_t stick_dir;          // Up 0x10, Down 0x20, Left 0x40, Right 0x80, as in the pad word
  uint16_t held_command[17];  // the command each button started when it was pressed
  int16_t stick_x, stick_y;
};

extern PlayerPadSlot g_pad_slots[8];
// Set while an overlay or the in-game launcher takes the pad: gamepad hotkeys do not run.
extern bool g_pad_hotkeys_blocked;

// The device services the attachment rules use; the default is SDL through the platform adapter,
// tests install a list of their own.
struct PadDeviceOps {
  int (*list)(int32_t* ids, int max);  // connected joysticks' instance ids
  bool (*is_gamepad)(int32_t id);
  const char* (*name_for_id)(int32_t id);
  void* (*open_gamepad)(int32_t id);
  void* (*open_joystick)(int32_t id);
  int32_t (*id_of)(void* handle, bool raw);
  const char* (*name_of)(void* handle, bool raw);
  int (*player_index_of)(void* gamepad);  // the player index SDL reports, -1 none
  void (*close)(void* handle, bool raw);
  const char* (*last_error)();
};
void gamepads_set_device_ops(const PadDeviceOps* ops);  // null: SDL
// The self-test virtual pad (instance id, -1 none): while it exists only it is attached, to player 1.
void gamepads_set_selftest_pad(int32_t id);

// All eight slots free and the gamepad words cleared (start-up).
void gamepads_reset_slots();
void gamepads_attach();
void gamepad_attach_one(int32_t joystick_id);
void raw_joystick_attach(int32_t joystick_id);
bool pad_slot_reserved_elsewhere(int player, int32_t joystick_id);
void gamepads_reattach();

// True for the joystick and gamepad events (handled here), false for every other event. Events
// must come through platform_sdl_poll_event (or be normalised) so "added" events carry instance ids.
bool pad_event(const SDL_Event* event);
void pad_button_event(PlayerPadSlot* slot, int button, bool pressed);
void pad_axis_event(PlayerPadSlot* slot, int axis, int value);
// Direction bits of a stick position with the given deadzone.
uint8_t pad_stick_direction(int x, int y, int deadzone);

// The 12-bit gamepad buttons word of a player (0-7) and the stick bits of the player's slots.
uint16_t pad_gamepad_word(int player);
uint8_t pad_stick_bits(int player);
// Forgets the stick directions of a player's slots: a direction pressed on the keyboard wins
// over a stick that was left off-centre (the stick sets its bits again when it moves).
void pad_clear_stick_bits(int player);
