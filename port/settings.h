// The port's own options: vortle.ini beside the program (or the file VORTLE_SETTINGS names), key
// and value lines separate from the host's config.ini. Loaded on first use and kept for the run;
// callers set and then save, nothing saves on its own.
#pragma once

// Entry index of KEY (exact, case-sensitive, first of equal keys) or -1.
int port_settings_find(const char* key);
// The stored value (also when empty) or FALLBACK.
const char* port_settings_get(const char* key, const char* fallback);
// ENV_NAME's value when set and not empty, else the stored value when not empty, else FALLBACK;
// both read as a decimal integer from their leading digits ("abc" gives 0).
int port_settings_int(const char* env_name, const char* key, int fallback);
int port_settings_flag(const char* key, int fallback);
// Changes or appends KEY; a null value stores "". A key or
// value that would break the file's line form (CR or LF anywhere, "=" or a leading "#" in the key)
// is refused with a "[vortle]" line, since it could add keys of its own.
void port_settings_set(const char* key, const char* value);
// Writes the file through the replacing write, line by line: only the lines of changed keys differ,
// comments and lines this program does not read stay. 1 written, 0 failed (or the file was unreadable).
int port_settings_save();
// Sets KEY and saves; when the file cannot be written the store is put back as it was, so that the
// value in memory is the one the file keeps. 1 saved, 0 refused.
int port_settings_set_saved(const char* key, const char* value);
// Why the last save failed, naming the file and the reason; "" after a save that worked.
const char* port_settings_save_error();
// Clears the store and reads the file again (a missing file leaves it empty).
void port_settings_load();

// The program folder with its trailing separator, or "" when it is unknown.
const char* port_program_folder();
// Where the port's own files live (vortle.ini, rom.cfg, the data folder): the folder --config named,
// else the program folder.
const char* port_files_folder();

// Tests only: forget the store so that the next lookup reads the file again.
void port_settings_reset_for_tests();
