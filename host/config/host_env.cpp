/*
 * Looks up the host's run-time switches in the environment. The fixed QUARTZLINE_ name is tried
 * first, then the title's own prefix, which host_env_set_prefix keeps in a static buffer and
 * truncates to 63 characters.
 */
#include "host/config/host_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static char g_env_prefix[64];

const char* host_env_prefix() { return g_env_prefix; }

void host_env_set_prefix(const char* prefix) {
  snprintf(g_env_prefix, sizeof(g_env_prefix), "%s", prefix ? prefix : "");
}

const char* host_getenv(const char* name) {
  char buf[96];
  snprintf(buf, sizeof(buf), "QUARTZLINE_%s", name);
  const char* v = getenv(buf);
  if (v && *v) return v;
  if (g_env_prefix[0]) {
    snprintf(buf, sizeof(buf), "%s_%s", g_env_prefix, name);
    v = getenv(buf);
    if (v && *v) return v;
  }
  return nullptr;
}

long host_getenv_long(const char* name, long fallback, bool c_style) {
  const char* v = host_getenv(name);
  if (!v) return fallback;
  char* end = nullptr;
  // Base 0 also accepts octal with a leading 0, and text after the digits is ignored, so "12ms"
  // gives 12.
  long n = strtol(v, &end, c_style ? 0 : 10);
  if (end == v) return fallback;
  return n;
}
