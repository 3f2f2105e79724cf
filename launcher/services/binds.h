// The launcher's binding front door: every page that shows or changes an input binding calls the
// dispatch operations here, which hand the work to the binding file of the model's console family.
// The Super Nintendo family keeps its keys in the launcher keybinds.ini and its gamepad mapping in
// the game's config.ini ([GamepadMap] Controls rows, per-device [Controller.<guid>] profiles);
// the host's shortcuts live in [KeyMap]. Families whose binding files have not joined yet are
// left alone: their rows do nothing. Player numbers are 1..8 unless the name says index (0..7).
#pragma once
#include <cstddef>
#include <cstdint>

struct ZivoModel;
struct ZivoPadInfo;

constexpr int kSnesMappingSlots = 12;
constexpr int kSnesMappingName = 48;

// ---- model operations ----------------------------------------------------------------------
// Source 0 none, 1 keyboard, 2 gamepad (with its instance, name and GUID text).
void zivo_set_player_input_source(ZivoModel* m, int index, int source, int32_t instance, const char* name,
                                  const char* id);

// ---- dispatch ------------------------------------------------------------------------------
void zivo_binds_load(ZivoModel* m, const char* config_path, const char* binding_path);
void zivo_binds_refresh_labels(ZivoModel* m, int player);
void zivo_binds_refresh_all_labels(ZivoModel* m);
void zivo_binds_reset_player(ZivoModel* m, int player);
void zivo_binds_set_key(ZivoModel* m, int player, int row, int scancode);
// A key of a two-slot family (SLOT 0 primary, 1 alternate; mouse buttons as 512 + n).
void zivo_binds_set_key_slot(ZivoModel* m, int player, int row, int slot, int code);
// KIND 0 unbinds, 1 a gamepad button (CODE = SDL button), 2 an axis (CODE = SDL axis, SIGN +1/-1).
void zivo_binds_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign);

// ---- SNES gamepad mapping in config.ini ----------------------------------------------------
// "Controls" for index 0 (and any index outside 1..7), else "ControlsP<index + 1>".
void zivo_binds_controls_key(int index, char* out, size_t capacity);
void zivo_binds_snes_read_mapping(int index, char names[kSnesMappingSlots][kSnesMappingName]);
void zivo_binds_snes_write_mapping(int index, const char names[kSnesMappingSlots][kSnesMappingName]);
void zivo_binds_snes_reset_mapping(int index);
void zivo_binds_snes_mapping_by_row(int index, char names[kSnesMappingSlots][kSnesMappingName]);
// The trimmed value of KEY in [Controller.<device id>]; true when it is not empty.
bool zivo_binds_controller_read(const char* device_id, const char* key, char* out, size_t capacity);
void zivo_binds_snes_pad_chosen(ZivoModel* m, int player);
void zivo_binds_snes_profile_save(ZivoModel* m, int player);
void zivo_binds_snes_profile_delete(ZivoModel* m, int player);
void zivo_binds_snes_pad_rename(ZivoModel* m, int player, const char* name);
bool zivo_binds_snes_set_pad_input(ZivoModel* m, int index, int row, int kind, int code, int sign);
// Every frame: free pads to gamepad players without a device, pads found again by GUID text, and
// the display names. PADS may be null (then only the names).
void zivo_binds_snes_pads_sync(ZivoModel* m, const ZivoPadInfo* pads, int count);

// ---- labels --------------------------------------------------------------------------------
void zivo_binds_pad_input_label(const char* name, char* out, size_t capacity);
void zivo_binds_key_label(int scancode, char* out, size_t capacity);

// ---- hotkeys ([KeyMap]) --------------------------------------------------------------------
constexpr int kZivoHotkeyCount = 20;
const char* zivo_hotkey_key(int index);
void zivo_binds_hotkey_labels(ZivoModel* m);
// KEYCODE is an SDL keycode (0 none), MODIFIERS SDL's modifier bits.
void zivo_binds_set_hotkey(ZivoModel* m, int index, int32_t keycode, uint16_t modifiers);
