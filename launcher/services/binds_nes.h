// The nes family's keybinds.ini (at the binding path, "keybinds.ini" when unset): keys for four
// players, the Zapper light-gun flags and twelve keys of the optional 3D camera, beside two gamepad
// sections that the launcher writes once and never reads. Loaded once; every change rewrites its
// own lines and keeps everything else in the file.
#pragma once

struct ZivoModel;

void zivo_nes_keys_load(const char* path);
// Forgets the loaded table (the next access loads the file again).
void zivo_nes_keys_unload();
int zivo_nes_keys_get(const char* path, int player, int button);
void zivo_nes_keys_set(const char* path, int player, int button, int scancode);
void zivo_nes_keys_reset_player(const char* path, int player);
int zivo_nes_camera_get(const char* path, int index);
void zivo_nes_camera_set(const char* path, int index, int scancode);
void zivo_nes_camera_reset(const char* path);
void zivo_nes_zapper_get(const char* path, bool* mouse, bool* crosshair);
void zivo_binds_nes_zapper_set(const char* path, bool mouse, bool crosshair);

// Model operations (nothing while the host keeps the light-gun settings).
void zivo_binds_nes_camera_labels(ZivoModel* m);
void zivo_binds_nes_camera_reset(ZivoModel* m);
void zivo_binds_nes_camera_set(ZivoModel* m, int index, int scancode);
