// The small line-based TOML subset shared by manifest.toml, state.toml and the package store:
// line cleaning, single-value readers, string quoting and the whole-file reader.
//
// Every reader takes the value text as the line splitter hands it over (the part after the first
// '=', already trimmed) and returns true on success. Unless noted, a failed read leaves the
// output untouched. Texts are byte strings; no character-set conversion happens anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ModBootPoke;  // defined in mods/manifest.h

// Most boot pokes one variant may carry.
constexpr size_t kModBootPokeLimit = 8;

// White space: space, tab, line feed, vertical tab, form feed, carriage return.
bool mod_is_space(char c);

// The text without leading and trailing white space.
std::string mod_trim(std::string_view text);
// The line cut at its first '#' that stands outside a double-quoted value.
std::string mod_strip_comment(std::string_view line);

// A double-quoted basic string with the escapes \" \\ \n \r \t.
bool mod_toml_parse_string(std::string_view text, std::string& out);
// Exactly "true" or "false" (after trimming).
bool mod_toml_parse_bool(std::string_view text, bool& out);
// A signed base-10 64-bit integer with an optional sign; the whole text must be the number.
bool mod_toml_parse_int(std::string_view text, int64_t& out);
// An unsigned number, bare or inside double quotes, with C base prefixes (0x hex, 0 octal),
// at most 0xFFFFFFFF.
bool mod_toml_parse_u32(std::string_view text, uint32_t& out);
// Comma-separated "package/feature" references; at least one. Clears `out` first.
bool mod_toml_parse_feature_refs(std::string_view text, std::vector<std::string>& out);
// Comma-separated address=value pairs (address <= 0xFFFFFF, value <= 255, at most 8 pairs);
// empty pieces are skipped, so an empty text is an empty list. Clears `out` first.
bool mod_toml_parse_boot_pokes(std::string_view text, std::vector<ModBootPoke>& out);
// One address=value pair: a work-RAM offset below 0x20000 and a byte value.
bool mod_toml_parse_selector_wram(std::string_view text, uint32_t& address, uint8_t& value);
// Replaces `target` by the content of a basic string; a bad string leaves it unchanged.
bool mod_toml_assign_string(std::string_view text, std::string& target);
// A basic string that mod_toml_parse_string reads back to `text`.
std::string mod_toml_quote(std::string_view text);

