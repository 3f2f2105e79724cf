// The binding capture: after a click on a binding the launcher listens for the next key, mouse
// button, gamepad button or stick movement and stores it. Three captures exist (a player's button
// row or an assist row, a camera key, a host hotkey); each start clears the others. Escape cancels,
// Backspace unbinds. The UI loop offers every window event to `zivo_capture_event` before the UI
// library sees it and runs `zivo_capture_upkeep` once a frame after refreshing the pad list.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZivoModel;
union SDL_Event;

void zivo_capture_key_begin(ZivoModel* m, int row);
void zivo_capture_key_slot_begin(ZivoModel* m, int row, int slot);
void zivo_capture_pad_begin(ZivoModel* m, int row);
// psx "Map All Bindings": the rows in the capture-all order, on the pad when the configuration
// player has a gamepad device, else from the keyboard.
void zivo_capture_sequence_begin(ZivoModel* m);
void zivo_capture_camera_begin(ZivoModel* m, int row);
void zivo_capture_camera_end(ZivoModel* m);
void zivo_capture_hotkey(ZivoModel* m, int row);
void zivo_capture_hotkey_end(ZivoModel* m);
void zivo_capture_assist_key(ZivoModel* m, int row, bool pad);
// True while any of the three captures listens.
bool zivo_capture_listening(const ZivoModel* m);

// Raw codes for titles that read bindings from the model: 0 unbound; 1..99 button + 1; 100 + 2 x
// axis (+1 positive); 1000 + a mask of buttons for a chord; keys are scancodes (512 + n mouse).
void zivo_raw_key_store(ZivoModel* m, int code);
void zivo_raw_pad_store(ZivoModel* m, int code);
int zivo_pad_button_code(const ZivoModel* m, int row, int button);

// True when the event was taken by a listening capture and must not reach the UI library.
bool zivo_capture_event(ZivoModel* m, const SDL_Event* event);
void zivo_capture_upkeep(ZivoModel* m);
// The instance id of the configuration player's pad (pad_instance, else the listed pad with its
// device id); -1 when none is known.
int64_t zivo_capture_player_pad(const ZivoModel* m);

// The binding rows of player P (the profile's count, or its kind's; 12 without a profile; 0..24).
int zivo_player_button_count(const ZivoModel* m, int p);
// SDL's short name of a gamepad button, with "back" as "select", the sticks as l3/r3 and the
// shoulders as l1/r1; "button" when SDL has none.
const char* zivo_pad_button_name(int button);
// The text of a raw pad code.
void zivo_pad_binding_label(int code, char* out, size_t capacity);
