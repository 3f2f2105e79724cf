// The host's one way out for failures that leave nothing sensible to continue with.
#pragma once

// Keeps nothing and returns nowhere: runs the installed handler (the desktop program installs one
// that records the message for its report and shows it to the player), else prints
// "Error: %s\n" on standard error, and ends the process with code 1.
[[noreturn]] void host_fatal(const char* message);

typedef void (*HostFatalHandler)(const char* message);
// The handler runs before the process ends; it may end the process itself.
void host_fatal_set_handler(HostFatalHandler handler);
