// The n64 family's input.cfg (at the binding path, "input.cfg" when unset): one keyboard mapping and
// one gamepad mapping shared by every pad, each of 18 inputs with two bindings, as lines
// "<dev>.<input>.<idx>=<field>". Per-device pad mappings live in the n64 pad-binding store
// "input.ini" beside it. The model operations do nothing unless the profile is "n64".
#pragma once
#include <cstddef>

struct ZivoModel;

// Binding kinds: 0 none (code -1), 1 key, 2 button, 3 axis+, 4 axis-, 5 joybtn, 6 joyaxis+, 7 joyaxis-.
void zivo_n64_cfg_load(const char* path);
void zivo_n64_cfg_unload();  // the next access loads the file again
// DEVICE 0 kb / 1 pad, INPUT 0..17, INDEX 0..1.
void zivo_n64_cfg_get(const char* path, int device, int input, int index, int* kind, int* code);
void zivo_n64_cfg_set(const char* path, int device, int input, int index, int kind, int code);
void zivo_n64_cfg_reset_device(const char* path, int device);
void zivo_n64_cfg_write(const char* path);
void zivo_n64_binding_label(int kind, int code, char* out, size_t capacity);

// Model operations (players 1..8).
void zivo_binds_n64_set_input(ZivoModel* m, int player, int input, int index, int kind, int code);
void zivo_binds_n64_pad_forget(ZivoModel* m, int player);
void zivo_binds_n64_pad_rename(ZivoModel* m, int player, const char* name);
void zivo_binds_n64_profile_save(ZivoModel* m, int player);

// Dispatch helpers for the n64 profile.
void zivo_binds_n64_load(ZivoModel* m);
void zivo_binds_n64_labels(ZivoModel* m, int player);
void zivo_binds_n64_reset_player(ZivoModel* m, int player);
void zivo_binds_n64_set_key(ZivoModel* m, int row, int scancode);
void zivo_binds_n64_set_pad_input(ZivoModel* m, int player, int row, int kind, int code, int sign);
