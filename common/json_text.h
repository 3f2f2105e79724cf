// JSON text escaping for the reports: backslash and double quote get a backslash, line feed,
// carriage return and tab become \n, \r and \t, other bytes below 32 become \u00XX, everything
// else is copied. The copy stops (cutting the text) as soon as fewer than 6 bytes of the target
// would remain, so an escape is never cut in half; the result is always terminated.
#pragma once
#include <cstddef>

// Escapes `text` (null: the empty text) into `out` of `capacity` bytes (at least 1). Gives out.
const char* json_escape(const char* text, char* out, size_t capacity);
