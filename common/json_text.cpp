#include "common/json_text.h"

#include <cstdio>

const char* json_escape(const char* text, char* out, size_t capacity) {
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
    if (capacity - n < 6) break;  // room for the longest escape and the terminator
    unsigned char c = *p;
    switch (c) {
      case '\\': out[n++] = '\\'; out[n++] = '\\'; break;
      case '"': out[n++] = '\\'; out[n++] = '"'; break;
      case '\n': out[n++] = '\\'; out[n++] = 'n'; break;
      case '\r': out[n++] = '\\'; out[n++] = 'r'; break;
      case '\t': out[n++] = '\\'; out[n++] = 't'; break;
      default:
        if (c < 32) {
          if (capacity - n < 7) goto done;
          n += (size_t)std::snprintf(out + n, capacity - n, "\\u%04x", c);
        } else {
          out[n++] = (char)c;
        }
    }
  }
done:
  out[n] = 0;
  return out;
}
