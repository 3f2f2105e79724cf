// Choosing the game file without the launcher: the command line, rom.cfg (the last accepted file)
// or the desktop's file chooser, each checked against the known dumps.
#pragma once
#include "host/startup/rom_check.h"

#include <cstddef>

// rom.cfg beside the executable, else in the working directory: one line, the last accepted path.
int rom_cfg_read(char* buf, size_t size);
int rom_cfg_write(const char* path);
// The chooser titled "Select SNES ROM" with the filter "SNES ROMs (*.sfc;*.smc)". 1 when chosen.
int rom_file_dialog(char* buf, size_t size);

// Whether PATH can be a game image at all: an existing, readable regular file whose size the
// loader accepts (a copier header included). False with the reason, one sentence, in WHY; an
// empty file, a device, a folder or a missing path never reaches the console or rom.cfg.
bool rom_file_usable(const char* path, char* why, size_t why_size);
// Prints the refusal of rom_file_usable: the path and the reason, on standard error.
void rom_report_unusable(const char* path, const char* why);

typedef bool (*RomCheckFn)(const char* path, bool lenient, const RomCheckContext* ctx);
// The check used by rom_select: prints why a file is refused; lenient accepts anyway.
bool rom_check_cb(const char* path, bool lenient, const RomCheckContext* ctx);
// 1 with a path in OUT, 0 when none was chosen, -1 when the command line's file cannot be a game
// image (the reason printed).
int rom_select(int count, char** vector, char* out, size_t size, const RomCheckContext* ctx);
int rom_choose(int count, char** vector, char* out, size_t size, const RomCheckContext* ctx, RomCheckFn check);

// Whether the start-up launcher opens. The launcher stays closed for --paused, --script,
// --framedump, --no-launcher, the dummy video driver or QUARTZLINE_NO_LAUNCHER; --launcher opens it;
// a ROM on the command line keeps it closed; with SKIP_LAUNCHER and a rom.cfg naming a file that
// can be a game image, that file is the resolved ROM (written to RESOLVED, not checked further).
enum LauncherDecision { kLauncherClosed = 0, kLauncherOpen = 1, kLauncherSkippedCachedRom = 2 };
struct HostCliOptions;
int launcher_decision(const HostCliOptions* opts, bool skip_launcher, char* resolved, size_t size);

// The warning shown to the player when a chosen file is refused (the desktop program installs its
// message box); without one the refusal is only printed.
typedef void (*RomWarningFn)(const char* caption, const char* text);
void rom_set_warning_box(RomWarningFn fn);
// Replaces the chooser (tests, and a launcher that brings its own).
typedef int (*RomDialogFn)(char* buf, size_t size);
void rom_set_file_dialog(RomDialogFn fn);
