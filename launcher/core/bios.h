// The BIOS a firmware title runs with: the title's check of each choice, the state PLAY reads
// (ready, warning, needs a rebuild, no user BIOS needed), and the switch to a retail BIOS the
// current build was not compiled for, which a prepare job makes real or puts back when it fails.
// An empty path is the title's built-in firmware ("OpenBIOS").
#pragma once
#include <cstdint>

struct ZivoModel;

// What the title's check hook fills (zeroed before every check).
struct ZivoBiosVerdict {
  int32_t usable;
  int32_t warning;
  char message[160];
  int32_t needs_rebuild;
  int32_t no_user_bios_needed;
};
static_assert(sizeof(ZivoBiosVerdict) == 176, "ZivoBiosVerdict is 176 bytes");

void zivo_refresh_bios_status(ZivoModel* m);
void zivo_select_bios(ZivoModel* m, const char* path);
void zivo_commit_bios(ZivoModel* m, const char* path);
void zivo_undo_bios_switch(ZivoModel* m);
// A switch being tried is kept (the job that makes it real succeeded).
void zivo_keep_bios_switch(ZivoModel* m);
void zivo_bios_switch_confirm(ZivoModel* m);
void zivo_bios_switch_cancel(ZivoModel* m);
void zivo_bios_not_ready_rebuild(ZivoModel* m);
void zivo_bios_not_ready_use_openbios(ZivoModel* m);
void zivo_bios_not_ready_cancel(ZivoModel* m);
bool zivo_bios_prepare_available(const ZivoModel* m);
const char* zivo_bios_prepare_title(const ZivoModel* m);
const char* zivo_bios_prepare_prompt(const ZivoModel* m);
const char* zivo_bios_prepare_label(const ZivoModel* m);
// The full-path form of a chosen BIOS (1..259 characters made absolute, else as given), at most 511.
void zivo_bios_full_path(const char* path, char* out, unsigned capacity);
