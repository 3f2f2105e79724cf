// The host's run-time switches and its log line.
#pragma once
#include <cstdarg>

// QUARTZLINE_<name> when set and non-empty; else <prefix>_<name> for the title's own prefix (when
// it has one) when set and non-empty; else null.
const char* host_getenv(const char* name);
void host_env_set_prefix(const char* prefix);
// The title's own prefix ("" for none).
const char* host_env_prefix();
// A C-style integer (base prefixes accepted) from a switch; FALLBACK when absent or not a number.
long host_getenv_long(const char* name, long fallback, bool c_style);

// One host log line (at most 191 characters) on standard error, "[host +S.mmms] " and the text,
// then both standard streams flushed; the last 160 lines are the crash report's breadcrumbs
// (host/reports/post_mortem.cpp). Any thread may log.
void host_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
