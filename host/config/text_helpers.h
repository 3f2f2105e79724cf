// Small text operations shared by the readers of config.ini, config.local.ini, keybinds.ini and the
// other host text files. The splitting operations cut a writable text in place: they write NUL
// bytes into it and move a cursor (a pointer into the text; none = null). A blank is a space or a tab.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ByteBuffer {
  uint8_t* data;
  uint64_t len;
  uint64_t capacity;
};

// Appends COUNT bytes; growth is capacity + capacity / 2 + 8, or the needed length when larger.
void byte_buffer_append(ByteBuffer* buf, const void* bytes, size_t count);
void byte_buffer_free(ByteBuffer* buf);

// The whole file plus a NUL byte, or null when it is missing or refused; the caller frees it. The
// file is opened without blocking and must be a regular file of at most 4 MiB (the host's text
// files are a few kilobytes). *REFUSED (when given) is set when the file exists but was refused, and
// *REASON then holds "PATH: why".
char* file_read_whole(const char* path, size_t* length_out, bool* refused = nullptr, std::string* reason = nullptr);
// Makes a text read whole (LEN bytes, from PATH) ready for the line readers: returns where its lines
// start (after a leading UTF-8 byte order mark), and reports and blanks every line holding a NUL
// byte (text_refuse_nul_lines), so that one stray byte costs that line alone, never the lines after it.
char* text_lines_start(char* text, size_t len, const char* path);

// 3 when TEXT (LEN bytes) starts with a UTF-8 byte order mark, else 0. Some editors put one before the
// first line; it belongs to no section, key or value.
size_t text_bom_length(const char* text, size_t len);
// The line end TEXT (LEN bytes) mostly uses: "\r\n" when more lines end in CR LF than in a bare LF,
// else "\n" (so also without any line end).
const char* text_line_end_of(const char* text, size_t len);
// Reports every line of TEXT (LEN bytes) that holds a NUL byte, "PATH:LINE: NUL byte in the line;
// line ignored" on standard error, and turns that line's bytes into spaces (its line end stays), so
// the readers skip it as blank and go on with the next one. Returns the number of such lines.
int text_refuse_nul_lines(char* text, size_t len, const char* path);

// Next line: a '#' ends it early, trailing blanks, CR and LF are cut off, leading blanks skipped.
char* text_next_line(char** cursor);
// Next word: a double-quoted word runs to the next quote and comes back without the quotes.
char* text_next_word(char** cursor);
// Next token up to SEPARATOR (leading blanks skipped); the last token sets the cursor to null.
char* text_token_split(char** cursor, char separator);
// Cuts LINE at its '=' (the key keeps no trailing blanks) and returns the value (without leading
// blanks), or null without an '='.
char* config_split_key_value(char* line);
// "0", "false", "no", "off" and "1", "true", "yes", "on", in any case. Returns 1 for an accepted
// word (storing it in *out when given); without OUT the value itself is returned.
int config_bool_parse(const char* text, uint8_t* out);
bool text_equal_nocase(const char* a, const char* b);
// The rest of TEXT after PREFIX when it begins with it, else null.
const char* text_starts_nocase(const char* text, const char* prefix);
const char* text_skip_prefix(const char* text, const char* prefix);
// Replaces the owned string in *SLOT by a heap copy of TEXT (null stays null).
void text_assign_copy(char** slot, const char* text);
// The folder part of PATH (through its last separator) followed by NAME; the caller frees it.
char* path_replace_file(const char* path, const char* name);
// Creates one directory (no parents); 0 on success.
int host_mkdir(const char* path);
// Removes blanks, CR and LF from both ends, in place; returns the trimmed start.
char* trim_in_place(char* text);
// Bounded copy that always terminates (DST of SIZE bytes); false when TEXT was cut.
bool text_copy(char* dst, size_t size, const char* text);
// Appends the formatted text after the current end of BUF (CAPACITY bytes), never past the
// capacity; nothing when BUF is already full. Returns the formatter's count, or the current length.
int buf_appendf(char* buf, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
