/*
 * Implements the host's small text helpers: a growable byte buffer, whole-file reading through the
 * capped reader, and in-place line, word and key-value splitting that the config readers chain
 * together. A reader gets the file from file_read_whole and calls text_lines_start once to skip a
 * byte order mark and blank any NUL lines. It then pulls lines with text_next_line and splits each
 * one with config_split_key_value or with the word and token splitters. Allocation failures end
 * the program through host_fatal.
 */
#include "host/config/text_helpers.h"

#include "common/capped_read.h"

#include "host/startup/fatal.h"
#include "platform/fs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static bool is_blank(char c) { return c == ' ' || c == '\t'; }
static char fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Example: capacity 0 and append 5 gives capacity 8; a following append of 10 (need 15) gives 8 +
// 4 + 8 = 20. A count of 0 copies nothing, so BYTES may then be null.
void byte_buffer_append(ByteBuffer* buf, const void* bytes, size_t count) {
  uint64_t need = buf->len + count;
  if (need > buf->capacity) {
    uint64_t cap = buf->capacity + buf->capacity / 2 + 8;
    if (cap < need) cap = need;
    void* grown = realloc(buf->data, (size_t)cap);
    if (!grown) host_fatal("memory allocation failed");
    buf->data = static_cast<uint8_t*>(grown);
    buf->capacity = cap;
  }
  if (count) memcpy(buf->data + buf->len, bytes, count);
  buf->len = need;
}

void byte_buffer_free(ByteBuffer* buf) {
  free(buf->data);
  buf->data = nullptr;
  buf->len = 0;
  buf->capacity = 0;
}

size_t text_bom_length(const char* text, size_t len) {
  return len >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// Each LF counts as CR LF when the byte before it is CR. Example: two CR LF lines and one bare LF
// give "\r\n"; a tie gives "\n".
const char* text_line_end_of(const char* text, size_t len) {
  size_t crlf = 0, lf = 0;
  for (const char* p = static_cast<const char*>(memchr(text, '\n', len)); p;
       p = static_cast<const char*>(memchr(p + 1, '\n', len - (size_t)(p + 1 - text))))
    ++(p > text && p[-1] == '\r' ? crlf : lf);
  return crlf > lf ? "\r\n" : "\n";
}

// Lines are split at LF only and numbered from 1, so in a CR LF file the reported numbers still
// match the file's lines.
int text_refuse_nul_lines(char* text, size_t len, const char* path) {
  int refused = 0, lineno = 0;
  size_t start = 0;
  while (start < len) {
    char* nl = static_cast<char*>(memchr(text + start, '\n', len - start));
    size_t end = nl ? (size_t)(nl - text) : len;
    ++lineno;
    if (memchr(text + start, 0, end - start)) {
      fprintf(stderr, "%s:%d: NUL byte in the line; line ignored\n", path, lineno);
      // A CR before the line end stays, so the line counts as blank whatever the file's line ends.
      for (size_t i = start; i < end; ++i)
        if (text[i] != '\r') text[i] = ' ';
      ++refused;
    }
    start = end + 1;
  }
  return refused;
}

// REASON is emptied on success, so a caller can test it. REFUSED is set only for kRefused, never
// for a plain read of a missing file.
char* file_read_whole(const char* path, size_t* length_out, bool* refused, std::string* reason) {
  CappedRead status = CappedRead::kOk;
  std::string why;
  char* text = read_file_capped_malloc(path, kCapTextFile, length_out, &why, &status);
  if (refused) *refused = status == CappedRead::kRefused;
  if (reason) *reason = status == CappedRead::kOk ? std::string() : why;
  return text;
}

// The result points into TEXT, so the caller still frees TEXT itself, never the returned pointer.
char* text_lines_start(char* text, size_t len, const char* path) {
  size_t bom = text_bom_length(text, len);
  text_refuse_nul_lines(text + bom, len - bom, path);
  return text + bom;
}

// Returns null once an earlier call consumed the last line. A line that holds only blanks or a
// comment comes back as an empty string, which readers skip. A '#' anywhere, even inside quotes,
// cuts off the rest of the line.
char* text_next_line(char** cursor) {
  char* p = *cursor;
  if (!p) return nullptr;
  char* nl = strchr(p, '\n');
  if (nl) {
    *nl = 0;
    *cursor = nl + 1;
  } else {
    *cursor = nullptr;
  }
  if (char* hash = strchr(p, '#')) *hash = 0;
  size_t n = strlen(p);
  while (n > 0 && (is_blank(p[n - 1]) || p[n - 1] == '\r' || p[n - 1] == '\n')) p[--n] = 0;
  while (is_blank(*p)) ++p;
  return p;
}

// At the end of the text this returns an empty word and leaves the cursor on the NUL, so callers
// stop on an empty result. A quote without a closing quote runs to the end. Blanks after the word
// are skipped so the cursor rests on the next word.
char* text_next_word(char** cursor) {
  char* p = *cursor;
  while (is_blank(*p)) ++p;
  if (!*p) {
    *cursor = p;
    return p;
  }
  char* word;
  char* end;
  if (*p == '"') {
    word = p + 1;
    end = strchr(word, '"');
    if (!end) end = word + strlen(word);
  } else {
    word = p;
    end = p;
    while (*end && !is_blank(*end)) ++end;
  }
  char* next = end;
  if (*end) {
    *end = 0;
    next = end + 1;
  }
  while (is_blank(*next)) ++next;
  *cursor = next;
  return word;
}

// Only leading blanks are removed. Example with ',': "a, b" gives "a", then "b" with a null
// cursor, and after that null.
char* text_token_split(char** cursor, char separator) {
  char* p = *cursor;
  if (!p) return nullptr;
  while (is_blank(*p)) ++p;
  char* sep = strchr(p, separator);
  if (sep) {
    *sep = 0;
    *cursor = sep + 1;
  } else {
    *cursor = nullptr;
  }
  return p;
}

// Example: "Volume  =  80" leaves "Volume" in LINE and returns "80"; trailing blanks of the value
// were already cut by text_next_line. Only the first '=' splits, so a value may contain more of
// them.
char* config_split_key_value(char* line) {
  char* eq = strchr(line, '=');
  if (!eq) return nullptr;
  char* k = eq;
  while (k > line && is_blank(k[-1])) --k;
  *k = 0;
  *eq = 0;
  char* v = eq + 1;
  while (is_blank(*v)) ++v;
  return v;
}

int config_bool_parse(const char* text, uint8_t* out) {
  static const char* const kFalse[] = {"0", "false", "no", "off"};
  static const char* const kTrue[] = {"1", "true", "yes", "on"};
  if (!text) return 0;
  for (int i = 0; i < 4; ++i) {
    if (text_equal_nocase(text, kFalse[i])) {
      if (!out) return 0;
      *out = 0;
      return 1;
    }
    if (text_equal_nocase(text, kTrue[i])) {
      if (out) *out = 1;
      return 1;
    }
  }
  return 0;
}

// Folds ASCII letters only; bytes above 127 must match exactly.
bool text_equal_nocase(const char* a, const char* b) {
  if (!a || !b) return false;
  while (*a && fold(*a) == fold(*b)) ++a, ++b;
  return *a == 0 && *b == 0;
}

// A TEXT shorter than PREFIX fails at its NUL, because NUL matches no prefix character.
const char* text_starts_nocase(const char* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  while (*prefix) {
    if (fold(*text) != fold(*prefix)) return nullptr;
    ++text, ++prefix;
  }
  return text;
}

const char* text_skip_prefix(const char* text, const char* prefix) {
  if (!text || !prefix) return nullptr;
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

void text_assign_copy(char** slot, const char* text) {
  char* copy = nullptr;
  if (text) {
    copy = strdup(text);
    if (!copy) host_fatal("memory allocation failed");
  }
  free(*slot);
  *slot = copy;
}

// Example: "cfg/config.ini" with "config.local.ini" gives "cfg/config.local.ini"; a null path, or
// one without '/' or '\\', gives NAME alone.
char* path_replace_file(const char* path, const char* name) {
  size_t keep = 0;
  for (size_t i = 0; path && path[i]; ++i)
    if (path[i] == '/' || path[i] == '\\') keep = i + 1;
  size_t n = strlen(name);
  char* out = static_cast<char*>(malloc(keep + n + 1));
  if (!out) host_fatal("memory allocation failed");
  if (keep) memcpy(out, path, keep);
  memcpy(out + keep, name, n + 1);
  return out;
}

int host_mkdir(const char* path) { return platform_mkdir(path); }

char* trim_in_place(char* text) {
  while (is_blank(*text) || *text == '\r' || *text == '\n') ++text;
  size_t n = strlen(text);
  while (n > 0 && (is_blank(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
  return text;
}

// Example: SIZE 4 with "hello" stores "hel" and returns false; a null TEXT stores an empty string.
bool text_copy(char* dst, size_t size, const char* text) {
  if (!dst || size == 0) return false;
  if (!text) text = "";
  size_t n = strlen(text);
  bool fits = n < size;
  if (!fits) n = size - 1;
  memcpy(dst, text, n);
  dst[n] = 0;
  return fits;
}

// strnlen bounds the scan when BUF holds no NUL within CAPACITY. vsnprintf returns the untruncated
// length, which can exceed the space that was left.
int buf_appendf(char* buf, size_t capacity, const char* format, ...) {
  if (!buf || capacity == 0) return 0;
  size_t len = strnlen(buf, capacity);
  if (len + 1 >= capacity) return (int)len;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf + len, capacity - len, format, ap);
  va_end(ap);
  return n;
}
