/*
 * Holds the one installed fatal handler; host_fatal runs it, else prints to standard error, and
 * exits with code 1 either way.
 */
#include "host/startup/fatal.h"

#include <cstdio>
#include <cstdlib>

static HostFatalHandler g_fatal_handler;

void host_fatal_set_handler(HostFatalHandler handler) { g_fatal_handler = handler; }

void host_fatal(const char* message) {
  if (g_fatal_handler) {
    g_fatal_handler(message);
  } else {
    fprintf(stderr, "Error: %s\n", message ? message : "(null)");
    fflush(stderr);
  }
  exit(1);
}
