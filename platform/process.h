// Starting a helper program with an argument vector (never through a shell, so no argument can
// change what runs) and collecting what it prints.
#pragma once
#include <cstddef>

// True when NAME is an executable file in one of the folders of PATH.
bool platform_find_program(const char* name);
// The same, with the full path of the file found in OUT (a NAME holding '/' is only checked).
bool platform_find_program_path(const char* name, char* out, size_t out_size);
// Runs argv[0] (a path, or a name looked up in PATH) with the null-terminated vector in folder
// CWD (null: the current one), its standard output on a pipe handed block by block to ON_OUTPUT
// (may be null), its standard input and error this process's. Waits for it and returns the exit
// status (0..255; 128 + the signal when a signal ended it), or -1 when it could not be started.
int platform_run_piped(const char* const argv[], const char* cwd,
                       void (*on_output)(void* user, const char* data, size_t size), void* user);
// Runs argv[0] (looked up in PATH) with the arguments of the null-terminated vector, waits for it,
// and keeps the first out_size - 1 bytes of its standard output in OUT (NUL-terminated). Returns
// the exit status (0..255), or -1 when the program could not be started or did not exit normally.
int platform_run_capture(const char* const argv[], char* out, size_t out_size);
// Starts argv[0] (a path, not looked up) with the null-terminated vector and does not wait for it:
// the new process outlives this one. False when it could not be started.
bool platform_spawn_detached(const char* const argv[]);
// The same, started in folder CWD (null: the current one), in a session of its own and with its
// standard streams on /dev/null, so that nothing of this process stays open in it.
bool platform_spawn_detached_in(const char* const argv[], const char* cwd);
// The running process's id.
long platform_process_id();
// The ids of the processes this one started that still run, at most CAP of them, in OUT; the
// count found. Read from /proc with plain system calls only, so a termination handler may ask.
int platform_child_processes(long* out, int cap);

// A process this one forks without starting another program in it (the video library shows its
// message boxes from one) inherits every descriptor, and with them the locks they hold. The one
// descriptor named here is closed in every such child; -1 forgets it.
void platform_fork_drops_descriptor(int fd);
// While ON, a child forked from now on is killed when the thread that forked it ends (the process
// killed outright too), and ends at once when that process is gone before it could ask for this:
// a box left up never outlives the program that showed it.
void platform_forked_children_end_with_parent(bool on);
