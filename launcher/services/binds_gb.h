// The gb and gbc families' runtime_prefs.ini (at the binding path, "runtime_prefs.ini" when unset):
// one player, eight buttons with two keys each, as lines "keyboard.<button>.<slot>=key:<scancode>"
// or "=none". A key lives on one slot only: loading resolves duplicates, setting moves the key.
#pragma once

void zivo_gb_load(const char* path);
int zivo_gb_get(const char* path, int button, int slot);
void zivo_gb_set(const char* path, int button, int slot, int scancode);
void zivo_gb_reset(const char* path);
