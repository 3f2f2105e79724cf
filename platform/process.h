// Starting a helper program with an argument vector (never through a shell, so no argument can
// change what runs) and collecting what it prints.
#pragma once
#include <cstddef>

// True when NAME is an executable file in one of the folders of PATH.
bool platform_find_program(const char* name);
// Runs argv[0] (looked up in PATH) with the arguments of the null-terminated vector, waits for it,
// and keeps the first out_size - 1 bytes of its standard output in OUT (NUL-terminated). Returns
// the exit status (0..255), or -1 when the program could not be started or did not exit normally.
int platform_run_capture(const char* const argv[], char* out, size_t out_size);
// Starts argv[0] (a path, not looked up) with the null-terminated vector and does not wait for it:
// the new process outlives this one. False when it could not be started.
bool platform_spawn_detached(const char* const argv[]);
// The running process's id.
long platform_process_id();
