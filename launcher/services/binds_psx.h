// The psx family's binding files: keybinds.ini (at the binding path, "keybinds.ini" when unset)
// gives each of 24 DualShock inputs a primary and a secondary key for five players; gamepads use the
// pad-binding store "input.ini" beside it. The model operations tie the players' pads, their display
// names and the store together; all of them do nothing unless the profile is "psx".
#pragma once
#include <cstddef>

struct ZivoModel;
struct ZivoPadInfo;

// ---- keybinds.ini --------------------------------------------------------------------------
void zivo_psx_keys_load(const char* path);
void zivo_psx_keys_unload();  // the next access loads the file again
// PLAYER 0..4, INPUT 0..23, SLOT 0 primary / 1 secondary; 0 unbound, 513..517 mouse buttons.
int zivo_psx_keys_get(const char* path, int player, int input, int slot);
void zivo_psx_keys_set(const char* path, int player, int input, int slot, int scancode);
void zivo_psx_keys_reset_player(const char* path, int player);
void zivo_psx_keys_write(const char* path);
void zivo_psx_keys_save(const char* path);
int zivo_psx_key_name_to_scancode(const char* name);

// ---- model operations (players 1..8) --------------------------------------------------------
void zivo_binds_psx_pad_chosen(ZivoModel* m, int index);
void zivo_binds_psx_pad_forget(ZivoModel* m, int player);
void zivo_binds_psx_pad_names_refresh(ZivoModel* m);
void zivo_binds_psx_pad_rename(ZivoModel* m, int player, const char* name);
void zivo_binds_psx_profile_save(ZivoModel* m, int player);
void zivo_binds_psx_keys_save(ZivoModel* m, int player);
int zivo_binds_psx_store_device_count();
bool zivo_binds_psx_store_device_get(int n, char* id, size_t id_capacity, char* name, size_t name_capacity);
bool zivo_binds_psx_store_has_profile(const char* id);
bool zivo_binds_psx_device_used_elsewhere(const ZivoModel* m, int index, const char* id);
// Every launcher frame: pads to gamepad players without a device, devices found again by GUID text,
// display names. PADS may be null with COUNT 0.
void zivo_binds_psx_pads_sync(ZivoModel* m, const ZivoPadInfo* pads, int count);
// When the launcher closes to play or to rebuild: every gamepad player's device into the store.
void zivo_binds_psx_pads_save(ZivoModel* m, const ZivoPadInfo* pads, int count);

// Dispatch helpers (called by the binding front door for the psx profile).
void zivo_binds_psx_labels(ZivoModel* m, int player);
void zivo_binds_psx_load(ZivoModel* m);
void zivo_binds_psx_reset_player(ZivoModel* m, int player);
void zivo_binds_psx_set_key_slot(ZivoModel* m, int player, int input, int slot, int scancode);
void zivo_binds_psx_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign);
