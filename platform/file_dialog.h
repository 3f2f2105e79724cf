// The desktop's open-file chooser, for picking the game file when the launcher is not used.
#pragma once
#include <cstddef>

// Shows a chooser titled TITLE offering files that match PATTERNS (null-terminated, such as
// "*.sfc"), described by FILTER_LABEL. Writes the chosen path to OUT and returns 1; returns 0
// when the player cancelled or no chooser is available (after a message on standard error that
// names --rom as the way to give the file instead).
int platform_open_file_dialog(const char* title, const char* filter_label, const char* const patterns[], char* out,
                              size_t out_size);

// The desktop's choosers for the launcher, each through zenity with an argument vector.
enum PlatformDialogKind { kDialogOpenFile = 0, kDialogSaveFile = 1, kDialogFolder = 2 };
// True when a chooser can be shown (zenity is on PATH).
bool platform_file_dialog_available();
// Shows the chooser of KIND titled TITLE; PATTERNS (null-terminated, may be null) with
// FILTER_LABEL filter the files; START (folder kind only; may be null) is where it opens. Returns
// 1 with the choice in OUT, 0 when the player cancelled, -1 when no chooser could run or it failed.
int platform_file_dialog(PlatformDialogKind kind, const char* title, const char* filter_label,
                         const char* const patterns[], const char* start, char* out, size_t out_size);
// A warning box with one button; false when none could be shown.
bool platform_warning_dialog(const char* title, const char* text);
