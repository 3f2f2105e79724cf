// The launcher's entry steps that need no window: the netplay hand-off that starts a negotiated
// match without showing the launcher, launcher-window.ini, the boot-timing trace, the relaunch
// target after a rebuild, and the hosted-in-game switch.
#pragma once
#include "host/startup/launcher_records.h"

#include <cstddef>

// 0 when RECOMP_NETPLAY_LAUNCH is unset or empty; else 1, with the run result (0 launch, 1 quit)
// stored through RESULT. The variable is emptied by the first call that sees it.
int zivo_netplay_handoff(ZivoHostSettings* settings, const ZivoDescriptor* d, const char* initial_path, char* out,
                         size_t out_size, int* result);
// Writes "<record>.status": {"ok":true} or {"ok":false,"why":"..."} and a line feed.
void zivo_write_handoff_status(const char* record_path, bool ok, const char* reason);

// The size value of a launcher-window.ini line (200..16,384), or 0 when invalid.
int zivo_parse_window_extent(const char* text);
// launcher-window.ini beside the game's configuration file; false when there is none.
bool zivo_window_ini_path(const ZivoDescriptor* d, char* out, size_t capacity);
// The remembered logical size, or 1100 x 880 when the file is missing or either value is invalid.
void zivo_read_window_ini(const char* path, int* width, int* height);
// Rewrites the file when both values lie in 200..16,384; false when nothing was written.
bool zivo_write_window_ini(const char* path, int width, int height);

void zivo_boot_checkpoint(const char* tag);
const char* zivo_tr(const char* text);
void zivo_set_hosted_in_game(bool hosted);
bool zivo_video_owned();

// The program to start after a rebuild (emptied at every opening).
void zivo_set_relaunch_target(const char* path);
bool zivo_relaunch_path(char* buffer, size_t size);
