/*
 * Prints diagnostic lines to standard error, each cut to 1023 characters; a DiagCap counts its
 * hits and decides whether the current one prints.
 */
#include "common/diag.h"

#include <cstdarg>
#include <cstdio>

bool diag_cap_hit(DiagCap* cap) {
  uint64_t n = ++cap->hits;
  // Hits 1 to 4 print, then only powers of two: hits 5, 6 and 7 are silent, 8 and 16 print.
  return n <= kDiagFirstFew || (n & (n - 1)) == 0;
}

static void vline(const char* tag, uint64_t hits, const char* fmt, va_list ap) {
  char msg[1024];
  vsnprintf(msg, sizeof msg, fmt, ap);
  if (hits > kDiagFirstFew)
    fprintf(stderr, "%s %s (x%llu)\n", tag, msg, (unsigned long long)hits);
  else
    fprintf(stderr, "%s %s\n", tag, msg);
}

void diag_capped(DiagCap* cap, const char* tag, const char* fmt, ...) {
  if (!diag_cap_hit(cap)) return;
  va_list ap;
  va_start(ap, fmt);
  vline(tag, cap->hits, fmt, ap);
  va_end(ap);
}

void diag_line(const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vline(tag, 0, fmt, ap);
  va_end(ap);
}
