// The one way the launcher changes a setting in an INI-style file it does not own: rewrite the
// single "key = value" line of one section and keep every other line as it was. Beside it, the file
// and path helpers that the binding files share.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>

// Rewrites PATH with KEY = VALUE in SECTION (absent value: empty). CR and LF in the value become
// blanks; a key holding '=', CR or LF or a section holding ']', CR or LF writes nothing, so a name
// can never add lines or sections. A file that exists but cannot be read is left untouched; the
// rewrite replaces the file in one step.
void zivo_ini_set_value(const char* path, const char* section, const char* key, const char* value);
// The same for files whose readers compare section names exactly (the nes keybinds.ini): a
// [Player1] that the reader skips is not where player1's line goes, or the value would be lost.
void zivo_ini_set_value_exact(const char* path, const char* section, const char* key, const char* value);

// The folder part of BASE (through its last '/' or '\') followed by NAME, cut to CAPACITY - 1.
void zivo_sibling_path(const char* base, const char* name, char* dst, size_t capacity);

// The remembered configuration and binding-file paths of this opening (null or empty: defaults).
void zivo_binds_set_paths(const char* config_path, const char* binding_path);
const char* zivo_binds_config_path();  // never null: "config.ini" when unset
// The console's own binding file, or FALLBACK when unset.
const char* zivo_binds_file_path(const char* fallback);
const char* zivo_psx_pad_store_path();
const char* zivo_n64_pad_store_path();

// The whole file plus a NUL byte (the caller frees it); null and a length of 0 when it cannot be
// opened or read.
char* zivo_binds_read_file(const char* path, size_t* length);
bool zivo_ini_name_equals(const char* text, size_t length, const char* name);
// Skips leading spaces and tabs; cuts trailing spaces, tabs and CRs in place.
char* zivo_ini_trim(char* text);

// What a binding-file reader does with a line longer than its buffer holds: skip it whole, or take
// the piece that fits and skip the rest (either way the rest is never read as lines of its own).
enum class ZivoLongLine { kSkipWhole, kFirstPieceOnly };
// Reads F line by line into a buffer of CAPACITY bytes (at most CAPACITY - 1 characters of a line,
// its line end included) and hands each line to LINE as it stands, to be trimmed and cut in place.
void zivo_read_lines(FILE* f, size_t capacity, ZivoLongLine long_lines, const std::function<void(char* line)>& line);
