// A strict JSON syntax check (RFC 8259) for files the program writes: objects, arrays, strings with
// their escapes, numbers, true, false and null; nothing but white space after the value.
// Header-only; it answers whether the text parses, and where it stopped when it does not.
#pragma once
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

namespace json_check {

struct Parser {
  const std::string& s;
  size_t i = 0;
  int depth = 0;

  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
  }
  bool lit(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (s.compare(i, n, w) != 0) return false;
    i += n;
    return true;
  }
  bool string() {
    if (i >= s.size() || s[i] != '"') return false;
    i++;
    while (i < s.size()) {
      unsigned char c = (unsigned char)s[i++];
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i >= s.size()) return false;
        char e = s[i++];
        if (e == 'u') {
          for (int k = 0; k < 4; k++, i++)
            if (i >= s.size() || !isxdigit((unsigned char)s[i])) return false;
        } else if (!strchr("\"\\/bfnrt", e)) {
          return false;
        }
      }
    }
    return false;
  }
  bool digits() {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    return i > start;
  }
  bool number() {
    if (i < s.size() && s[i] == '-') i++;
    if (i < s.size() && s[i] == '0') i++;
    else if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
      i++;
      if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      i++;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
      if (!digits()) return false;
    }
    return true;
  }
  bool value() {
    ws();
    if (i >= s.size() || ++depth > 256) return false;
    bool ok;
    char c = s[i];
    if (c == '{') {
      i++;
      ws();
      ok = true;
      if (i < s.size() && s[i] == '}') {
        i++;
      } else {
        for (;;) {
          ws();
          if (!string()) { ok = false; break; }
          ws();
          if (i >= s.size() || s[i++] != ':' || !value()) { ok = false; break; }
          ws();
          if (i < s.size() && s[i] == ',') { i++; continue; }
          ok = i < s.size() && s[i++] == '}';
          break;
        }
      }
    } else if (c == '[') {
      i++;
      ws();
      ok = true;
      if (i < s.size() && s[i] == ']') {
        i++;
      } else {
        for (;;) {
          if (!value()) { ok = false; break; }
          ws();
          if (i < s.size() && s[i] == ',') { i++; continue; }
          ok = i < s.size() && s[i++] == ']';
          break;
        }
      }
    } else if (c == '"') {
      ok = string();
    } else if (c == 't') {
      ok = lit("true");
    } else if (c == 'f') {
      ok = lit("false");
    } else if (c == 'n') {
      ok = lit("null");
    } else {
      ok = number();
    }
    depth--;
    return ok;
  }
};

// True when TEXT is one JSON value; otherwise *where (when given) is the offset it stopped at.
inline bool valid(const std::string& text, size_t* where = nullptr) {
  Parser p{text};
  bool ok = p.value();
  if (ok) {
    p.ws();
    ok = p.i == text.size();
  }
  if (!ok && where) *where = p.i;
  return ok;
}

}  // namespace json_check
