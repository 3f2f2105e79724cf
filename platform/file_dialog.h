// The desktop's open-file chooser, for picking the game file when the launcher is not used.
#pragma once
#include <cstddef>

// Shows a chooser titled TITLE offering files that match PATTERNS (null-terminated, such as
// "*.sfc"), described by FILTER_LABEL. Writes the chosen path to OUT and returns 1; returns 0
// when the player cancelled or no chooser is available (after a message on standard error that
// names --rom as the way to give the file instead).
int platform_open_file_dialog(const char* title, const char* filter_label, const char* const patterns[], char* out,
                              size_t out_size);
