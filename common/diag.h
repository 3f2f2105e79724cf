// The capped diagnostic printer: one line to standard error, prefixed by the bracketed tag of
// the mechanism. A repeated message prints on its first hit, the first few hits, then on every
// power of two, so a hot path cannot flood the log.
#pragma once
#include <cstdint>

struct DiagCap {
  uint64_t hits;
};

constexpr uint64_t kDiagFirstFew = 4;

// Counts one hit; true when this hit should print.
bool diag_cap_hit(DiagCap* cap);
// Prints "TAG message" (TAG as given, e.g. "[apu]") when the cap allows it; the hit count is
// appended as " (xN)" once a message has repeated past the first few.
void diag_capped(DiagCap* cap, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Prints one uncapped line "TAG message".
void diag_line(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
