#include "common/json_text.h"

#include <cstdio>

namespace {
// The letter after the backslash for the characters with a short escape, else 0.
char short_escape(unsigned char c) {
  switch (c) {
    case '\\': return '\\';
    case '"': return '"';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}
}  // namespace

const char* json_escape(const char* text, char* out, size_t capacity) {
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
    if (capacity - n < 6) break;
    const unsigned char c = *p;
    if (char e = short_escape(c)) {
      out[n++] = '\\';
      out[n++] = e;
    } else if (c < 32) {
      if (capacity - n < 7) break;  // six characters and the terminator, or nothing
      n += (size_t)std::snprintf(out + n, capacity - n, "\\u%04x", c);
    } else {
      out[n++] = (char)c;
    }
  }
  out[n] = 0;
  return out;
}
