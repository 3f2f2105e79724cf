/*
 * Cleans lines and reads single values of the line-based TOML subset. mod_strip_comment and
 * mod_trim clean a line, and the parse functions turn the value text into a string, bool, integer,
 * feature list, poke list or address pair. mod_toml_quote writes a string that
 * mod_toml_parse_string reads back. The single-value readers write their output only on success.
 * The two list readers clear their output first, and a failure part way through leaves the pieces
 * read so far.
 */
#include "mods/toml_subset.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "mods/manifest.h"

bool mod_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string mod_trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && mod_is_space(text[begin])) ++begin;
  while (end > begin && mod_is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// A backslash inside quotes skips the next byte, so an escaped quote does not end the string. For
// example, `id = "a#b" # note` is cut to `id = "a#b" `, with the trailing blank left for the
// caller to trim.
std::string mod_strip_comment(std::string_view line) {
  bool in_string = false;
  bool escape = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (escape) {
      escape = false;
      continue;
    }
    if (in_string) {
      if (c == '\\') escape = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '#') {
      return std::string(line.substr(0, i));
    }
  }
  return std::string(line);
}

bool mod_toml_parse_string(std::string_view text, std::string& out) {
  const std::string t = mod_trim(text);
  // Both quotes are required. A lone `"` is refused and `""` yields the empty string.
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  std::string result;
  result.reserve(t.size() - 2);
  const size_t end = t.size() - 1;
  for (size_t i = 1; i < end; ++i) {
    const char c = t[i];
    if (c != '\\') {
      result.push_back(c);
      continue;
    }
    // For `"ab\"` the content is `ab\`: the backslash sits at i=3 with end=4, so the closing quote
    // counts as escaped and the string is unterminated.
    if (i + 1 >= end) return false;  // a backslash as the last byte of the content
    switch (t[++i]) {
      case '"': result.push_back('"'); break;
      case '\\': result.push_back('\\'); break;
      case 'n': result.push_back('\n'); break;
      case 'r': result.push_back('\r'); break;
      case 't': result.push_back('\t'); break;
      default: return false;
    }
  }
  out = std::move(result);
  return true;
}

bool mod_toml_parse_bool(std::string_view text, bool& out) {
  const std::string t = mod_trim(text);
  if (t == "true") {
    out = true;
    return true;
  }
  if (t == "false") {
    out = false;
    return true;
  }
  return false;
}

bool mod_toml_parse_int(std::string_view text, int64_t& out) {
  const std::string t = mod_trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 10 only: "0x10" stops at 'x' and then fails the end test below.
  const long long value = std::strtoll(t.c_str(), &end, 10);
  // The end test also refuses an embedded NUL byte, where strtoll would stop early.
  if (end == t.c_str() || end != t.c_str() + t.size() || errno == ERANGE) return false;
  out = static_cast<int64_t>(value);
  return true;
}

bool mod_toml_parse_u32(std::string_view text, uint32_t& out) {
  std::string t = mod_trim(text);
  // A quoted number is unquoted and trimmed again, so `" 0x10 "` reads as 16.
  if (t.size() >= 2 && t.front() == '"') {
    std::string content;
    if (!mod_toml_parse_string(t, content)) return false;
    t = mod_trim(content);
  }
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes C prefixes: "0x1F" is 31 and "010" is 8. strtoull also accepts a leading '-', so
  // "-1" wraps to the largest value and is refused by the range test below.
  const unsigned long long value = std::strtoull(t.c_str(), &end, 0);
  if (end == t.c_str() || end != t.c_str() + t.size() || errno == ERANGE) return false;
  // unsigned long long is wider than 32 bits, so values above 0xFFFFFFFF pass the ERANGE test and
  // need this bound.
  if (value > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

namespace {

// Splits at every ',' keeping empty pieces (a trailing comma leaves a final empty piece).
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// Only spaces and tabs are removed, unlike mod_trim.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parse_pair(std::string_view text, uint32_t& address, uint32_t& value) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  return mod_toml_parse_u32(text.substr(0, eq), address) && mod_toml_parse_u32(text.substr(eq + 1), value);
}

}  // namespace

bool mod_toml_parse_feature_refs(std::string_view text, std::vector<std::string>& out) {
  out.clear();
  for (std::string_view piece : split_commas(text)) {
    piece = trim_blanks(piece);
    const size_t slash = piece.find('/');
    // Each piece needs exactly one '/' with text on both sides. "pkg/feat" passes, while "/feat",
    // "pkg/", "a/b/c" and an empty piece left by a trailing comma are refused.
    if (piece.empty() || slash == std::string_view::npos || slash == 0 || slash + 1 == piece.size() ||
        piece.find('/', slash + 1) != std::string_view::npos) {
      return false;
    }
    out.emplace_back(piece);
  }
  return !out.empty();
}

bool mod_toml_parse_boot_pokes(std::string_view text, std::vector<ModBootPoke>& out) {
  out.clear();
  for (std::string_view raw : split_commas(text)) {
    const std::string piece = mod_trim(raw);
    // Empty pieces are skipped, so "" and "1=2," are both accepted.
    if (piece.empty()) continue;
    uint32_t address = 0;
    uint32_t value = 0;
    // Both sides go through mod_toml_parse_u32, so "0x10=0xFF" works, but a value of 256 is
    // refused.
    if (!parse_pair(piece, address, value) || address > 0xFFFFFF || value > 0xFF) return false;
    out.push_back(ModBootPoke{address, static_cast<uint8_t>(value)});
    // The bound is tested after the push, so a ninth pair fails with nine entries left in out.
    if (out.size() > kModBootPokeLimit) return false;
  }
  return true;
}

bool mod_toml_parse_selector_wram(std::string_view text, uint32_t& address, uint8_t& value) {
  if (text.empty()) return false;
  uint32_t a = 0;
  uint32_t v = 0;
  // The outputs are written only after both bounds pass.
  if (!parse_pair(text, a, v) || a >= 0x20000 || v > 0xFF) return false;
  address = a;
  value = static_cast<uint8_t>(v);
  return true;
}

bool mod_toml_assign_string(std::string_view text, std::string& target) {
  return mod_toml_parse_string(text, target);
}

// Escapes exactly the five characters that mod_toml_parse_string decodes. Any other control byte
// is copied raw.
std::string mod_toml_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c); break;
    }
  }
  out.push_back('"');
  return out;
}

