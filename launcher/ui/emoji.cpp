/*
 * Finds emoji clusters in UTF-8 text, turns each into a colour picture, and lets ImGui draw that
 * picture as a private code point in the font atlas. zivo_emoji_find_cluster splits text into
 * clusters. zivo_glyph_for_cluster draws a new cluster once, from the bundled 26-by-26 flag sheet
 * when its cell has pixels and otherwise through the registered rasterizer, and hands out the next
 * private code point. zivo_text_to_glyphs and zivo_glyphs_to_text swap clusters and those code
 * points in both directions, and zivo_emoji_edit_callback keeps an input field in glyph form. All
 * of this shares the file-level glyph cache, flag sheet and rasterizer pointer. A new glyph only
 * raises a rebuild request; zivo_fonts_build must then clear the atlas, re-add the fonts, reserve
 * a rect for each drawn glyph, build the texture and copy the pictures in.
 */
#include "launcher/ui/emoji.h"

#include "launcher/core/profiles.h"
#include "launcher/ui/backend.h"
#include "launcher/ui/platform_window.h"
#include "launcher/ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>


namespace {

// Inclusive code point interval; a range with lo == hi holds one code point.
struct Range {
  uint32_t lo, hi;
};

// Code points that count as an emoji unit with no selector after them; zivo_emoji_unit_length
// reads this table through zivo_emoji_is_presentation.
const Range kPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points that count as emoji only when U+FE0F follows them directly; without it
// zivo_emoji_unit_length returns 0.
const Range kTextDefault[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2697},   {0x2699, 0x2699},   {0x269B, 0x269C},
    {0x26A0, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},
    {0x26E9, 0x26F1},   {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},
    {0x270C, 0x270D},   {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},
    {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x2763, 0x2764},   {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},
    {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F202, 0x1F202}, {0x1F237, 0x1F237},
};

// Linear scan over every range, so the tables need no sort order and may overlap.
template <size_t N>
bool in(const Range (&table)[N], uint32_t c) {
  for (const Range& r : table)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// These three inclusive bounds drive the extension steps in zivo_emoji_unit_length: modifiers may
// follow a base, regional letters pair up, and tag runs must end in U+E007F.
bool is_modifier(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool is_regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_tag(uint32_t c) { return c >= 0xE0020 && c <= 0xE007E; }

// The code point at byte AT (0 bytes at the end).
int peek(const char* s, size_t len, size_t at, uint32_t* c) {
  // Returning 0 at the end lets callers treat "nothing follows" the same way as "something else
  // follows".
  if (at >= len) return 0;
  return zivo_utf8_decode(s + at, len - at, c);
}

// ---- rasterisers ----

const char* g_raster_name = "none";
// Null until zivo_emoji_set_rasterizer supplies one; zivo_emoji_rasterize then relies on the flag
// sheet alone.
ZivoEmojiRasterizer g_rasterizer;

// One RGBA image cut into a 26 by 26 grid: the row is the first flag letter and the column is the
// second. Width and height are whole multiples of 26, checked by zivo_flag_sheet_load.
struct FlagSheet {
  std::vector<unsigned char> rgba;
  int width = 0, height = 0, cell_w = 0, cell_h = 0;
  // True for a cell holding at least one pixel with non-zero alpha; empty cells fall through to
  // the rasterizer.
  bool present[26][26] = {};
  bool loaded = false;
} g_sheet;

// Maps either letter case to 0..25 and anything else to -1, which zivo_flag_cell_present rejects.
int letter_index(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// ---- glyph cache ----

struct GlyphEntry {
  std::string cluster;
  // Private code point that stands in for the cluster: kZivoGlyphFirst plus the entry's index,
  // fixed for the entry's life.
  uint32_t code_point;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  bool has_picture = false;
  // Index of the atlas custom rect from the latest zivo_glyph_cache_rebuild, or -1 when the entry
  // has no picture or no font.
  int rect_id = -1;
};

// Append-only until zivo_glyph_cache_clear, so entry indexes, and the code points derived from
// them, stay valid for zivo_glyphs_to_text.
struct GlyphCache {
  std::vector<GlyphEntry> entries;
  // Maps the cluster bytes to the entry index, so each distinct cluster is drawn at most once per
  // pixel size.
  std::unordered_map<std::string, int> index;
  // Pixel height glyphs are drawn at; 0 until the first zivo_glyph_cache_rebuild, and while it is
  // 0 no cluster gets a glyph.
  int pixel_size = 0;
  // Sum of the pixel bytes of all drawn entries, checked against kZivoGlyphByteBudget before
  // adding or redrawing.
  size_t total = 0;
  ImFont* font = nullptr;
  // Raised when a new glyph is drawn and lowered only by zivo_fonts_build, which must run before
  // the glyph shows.
  bool rebuild = false;
} g_cache;

// Rasterises the cluster at SIZE pixels and copies the result into owned storage, then frees the
// rasterizer's buffer. On failure the entry keeps its old empty state.
bool draw_entry(GlyphEntry& e, int size) {
  ZivoEmojiImage img{};
  if (!zivo_emoji_rasterize(e.cluster.data(), e.cluster.size(), size, &img)) return false;
  e.width = img.width;
  e.height = img.height;
  // 4 bytes per RGBA pixel; a 32 by 24 image gives 3072 bytes.
  e.pixels.assign(img.pixels, img.pixels + (size_t)img.width * img.height * 4);
  e.has_picture = true;
  g_cache.total += e.pixels.size();
  zivo_emoji_image_free(&img);
  return true;
}

// Makes zivo_fonts_build print the backend line on its first run only.
bool g_backend_line_printed;

}  // namespace

// Resets the struct after freeing, so a second call frees a null pointer instead of the same
// buffer.
void zivo_emoji_image_free(ZivoEmojiImage* image) {
  if (!image) return;
  free(image->pixels);
  *image = ZivoEmojiImage{};
}

// Decodes one UTF-8 sequence and returns its byte length. A bad lead byte, a cut-off sequence or a
// bad continuation byte all yield U+FFFD with length 1, so callers still move forward one byte.
// Only null or empty input returns 0.
int zivo_utf8_decode(const char* bytes, size_t length, uint32_t* out) {
  if (!bytes || length == 0) return 0;
  const unsigned char* s = (const unsigned char*)bytes;
  unsigned char b = s[0];
  int n = 0;
  uint32_t c = 0;
  // Lead byte masks pick the sequence length: 110xxxxx gives 2 bytes, 1110xxxx gives 3, and
  // 11110xxx gives 4; the remaining bits start the code point.
  if (b < 0x80) {
    *out = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    c = b & 0x07;
  }
  // n stays 0 for a stray continuation byte or a 11111xxx lead, which fails here.
  bool ok = n > 0 && (size_t)n <= length;
  for (int i = 1; ok && i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) ok = false;
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (!ok) {
    *out = 0xFFFD;
    return 1;
  }
  *out = c;
  return n;
}

bool zivo_emoji_is_presentation(uint32_t c) { return in(kPresentation, c); }
bool zivo_emoji_is_text_default(uint32_t c) { return in(kTextDefault, c); }

// Returns the byte length of one emoji unit at the start of S, or 0 when S does not start with
// one. Joiners between units are handled by zivo_emoji_find_cluster, not here.
size_t zivo_emoji_unit_length(const char* s, size_t len) {
  uint32_t c = 0, n = 0;
  int k = peek(s, len, 0, &c);
  if (k == 0) return 0;
  size_t at = (size_t)k;
  // A digit, '#' or '*' is an emoji only as a keycap: an optional U+FE0F, then U+20E3. "1" with
  // both gives 1+3+3 = 7 bytes; a bare "1" gives 0.
  if (c == '#' || c == '*' || (c >= '0' && c <= '9')) {
    int m = peek(s, len, at, &n);
    if (m && n == 0xFE0F) at += m, m = peek(s, len, at, &n);
    return m && n == 0x20E3 ? at + m : 0;
  }
  // Two regional letters pair into one 8-byte unit; a lone one still counts as a 4-byte unit.
  if (is_regional(c)) {
    int m = peek(s, len, at, &n);
    return m && is_regional(n) ? at + m : at;
  }
  if (!zivo_emoji_is_presentation(c) && !is_modifier(c)) {
    if (!zivo_emoji_is_text_default(c)) return 0;
    int m = peek(s, len, at, &n);
    if (!m || n != 0xFE0F) return 0;
    at += m;
    m = peek(s, len, at, &n);
    if (m && is_modifier(n)) at += m;
    return at;
  }
  // Presentation bases and bare modifiers take, in this order: an optional U+FE0F, one modifier if
  // the base is not itself a modifier, and then a tag run.
  int m = peek(s, len, at, &n);
  if (m && n == 0xFE0F) at += m, m = peek(s, len, at, &n);
  if (!is_modifier(c) && m && is_modifier(n)) at += m, m = peek(s, len, at, &n);
  if (m && is_tag(n)) {
    size_t run = at;
    while (m && is_tag(n)) run += m, m = peek(s, len, run, &n);
    if (m && n == 0xE007F) at = run + m;  // a run without its cancel tag stays outside
  }
  return at;
}

// Scans from FROM for the first emoji cluster, meaning one unit plus any units linked to it by
// joiners. Writes its start and byte length and returns true, or returns false when the text holds
// none.
bool zivo_emoji_find_cluster(const char* text, size_t length, size_t from, size_t* start, size_t* cluster_length) {
  for (size_t at = from; at < length;) {
    size_t unit = zivo_emoji_unit_length(text + at, length - at);
    if (unit == 0) {
      uint32_t c;
      int n = zivo_utf8_decode(text + at, length - at, &c);
      // Non-emoji text is skipped one code point at a time, and at least one byte, so the scan
      // always advances.
      at += n > 0 ? (size_t)n : 1;
      continue;
    }
    size_t end = at + unit;
    // Each joiner must be followed by a full unit to be absorbed; otherwise the cluster ends
    // before the joiner.
    for (;;) {
      uint32_t c;
      int j = peek(text, length, end, &c);
      if (!j || c != 0x200D) break;
      size_t next = zivo_emoji_unit_length(text + end + j, length - end - j);
      if (next == 0) break;  // a joiner with nothing after it is left out
      end += j + next;
    }
    *start = at;
    *cluster_length = end - at;
    return true;
  }
  return false;
}

// A null rasterizer reports "none" whatever name is given.
void zivo_emoji_set_rasterizer(const char* name, ZivoEmojiRasterizer rasterizer) {
  g_rasterizer = rasterizer;
  g_raster_name = rasterizer && name ? name : "none";
}
bool zivo_emoji_available() { return g_rasterizer != nullptr; }
const char* zivo_emoji_backend_name() { return g_raster_name; }

// A flag with a non-empty cell in the loaded sheet is drawn from the sheet; every other cluster,
// including flags with empty cells, goes to the registered rasterizer, and without one this
// returns false.
bool zivo_emoji_rasterize(const char* cluster, size_t length, int pixel_size, ZivoEmojiImage* out) {
  char a, b;
  if (zivo_flag_letters(cluster, length, &a, &b) && zivo_flag_cell_present(a, b))
    return zivo_flag_rasterize(a, b, pixel_size, out);
  return g_rasterizer && g_rasterizer(cluster, length, pixel_size, out);
}

// Loads the flag sheet from PATH and records which of its 676 cells hold any pixels. A failed load
// or a bad size leaves any earlier sheet untouched.
bool zivo_flag_sheet_load(const char* path) {
  int w = 0, h = 0;
  unsigned char* px = zivo_image_load_rgba(path, &w, &h);
  if (!px) return false;
  // Both sides must be at least 26 pixels and whole multiples of 26, so every cell is at least 1
  // pixel; a 1040 by 780 sheet gives 40 by 30 cells.
  if (w <= 25 || h <= 25 || w % 26 != 0 || h % 26 != 0) {
    free(px);
    return false;
  }
  FlagSheet& s = g_sheet;
  s.rgba.assign(px, px + (size_t)w * h * 4);
  free(px);
  s.width = w;
  s.height = h;
  s.cell_w = w / 26;
  s.cell_h = h / 26;
  // Checks only alpha, stopping at the first non-zero pixel in each cell.
  for (int r = 0; r < 26; ++r)
    for (int c = 0; c < 26; ++c) {
      bool any = false;
      for (int y = 0; y < s.cell_h && !any; ++y)
        for (int x = 0; x < s.cell_w && !any; ++x)
          any = s.rgba[((size_t)(r * s.cell_h + y) * w + (c * s.cell_w + x)) * 4 + 3] != 0;
      s.present[r][c] = any;
    }
  s.loaded = true;
  return true;
}

bool zivo_flag_sheet_loaded() { return g_sheet.loaded; }

// Accepts exactly two 4-byte units whose first three bytes match the fixed prefix and whose last
// byte lies in 0xA6..0xBF. That last byte gives the letter: 0xA6 is 'A' and 0xBF is 'Z'.
bool zivo_flag_letters(const char* cluster, size_t length, char* first, char* second) {
  const unsigned char* s = (const unsigned char*)cluster;
  if (!cluster || length != 8) return false;
  for (int i = 0; i < 8; i += 4)
    if (s[i] != 0xF0 || s[i + 1] != 0x9F || s[i + 2] != 0x87 || s[i + 3] < 0xA6 || s[i + 3] > 0xBF) return false;
  *first = (char)('A' + (s[3] - 0xA6));
  *second = (char)('A' + (s[7] - 0xA6));
  return true;
}

bool zivo_flag_cell_present(char first, char second) {
  int r = letter_index(first), c = letter_index(second);
  return r >= 0 && c >= 0 && g_sheet.loaded && g_sheet.present[r][c];
}

// Scales the cell for FIRST/SECOND to H pixels high while keeping its aspect ratio, by
// box-filtering the source pixels. The result is a calloc'd buffer that the caller releases with
// zivo_emoji_image_free.
bool zivo_flag_rasterize(char first, char second, int h, ZivoEmojiImage* out) {
  if (!zivo_flag_cell_present(first, second) || h <= 0) return false;
  const FlagSheet& s = g_sheet;
  int r = letter_index(first), c = letter_index(second);
  // A 64 by 48 cell drawn at h = 24 gives w = round(64*24/48) = 32.
  int w = (int)std::lround((double)s.cell_w * h / s.cell_h);
  if (w <= 0) return false;
  unsigned char* px = (unsigned char*)calloc((size_t)w * h, 4);
  if (!px) return false;
  for (int y = 0; y < h; ++y) {
    // Each output row covers source rows [y0, y1). With cell_h 48 and h 24, row y covers 2y and
    // 2y+1. When enlarging, the max() keeps at least one source row, and the min() keeps the span
    // inside the cell.
    int y0 = (int)((long)y * s.cell_h / h);
    int y1 = std::min(std::max((int)((long)(y + 1) * s.cell_h / h), y0 + 1), s.cell_h);
    for (int x = 0; x < w; ++x) {
      int x0 = (int)((long)x * s.cell_w / w);
      int x1 = std::min(std::max((int)((long)(x + 1) * s.cell_w / w), x0 + 1), s.cell_w);
      // Colours are summed weighted by alpha, so transparent pixels do not darken the average.
      double a = 0, cr = 0, cg = 0, cb = 0;
      int count = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          const unsigned char* p = &s.rgba[((size_t)(r * s.cell_h + sy) * s.width + (c * s.cell_w + sx)) * 4];
          a += p[3];
          cr += (double)p[0] * p[3];
          cg += (double)p[1] * p[3];
          cb += (double)p[2] * p[3];
          ++count;
        }
      unsigned char* o = px + ((size_t)y * w + x) * 4;
      // calloc already zeroed the pixel, so skipping leaves it fully transparent.
      if (count == 0 || a == 0) continue;  // transparent black
      o[0] = (unsigned char)std::lround(cr / a);
      o[1] = (unsigned char)std::lround(cg / a);
      o[2] = (unsigned char)std::lround(cb / a);
      // Colour is the alpha-weighted mean, while alpha is the plain mean over all covered pixels.
      // Two pixels with alpha 255 and 0 give alpha 128 and the first pixel's colour.
      o[3] = (unsigned char)std::lround(a / count);
    }
  }
  out->width = w;
  out->height = h;
  out->pixels = px;
  return true;
}

// Returns the private code point for CLUSTER, or 0 when it has no picture. A new cluster is drawn
// here at the current pixel size, and the fonts must then be rebuilt before the glyph can be
// drawn.
uint32_t zivo_glyph_for_cluster(const char* cluster, size_t length) {
  if (g_cache.pixel_size <= 0 || !cluster || length == 0) return 0;
  std::string key(cluster, length);
  auto it = g_cache.index.find(key);
  if (it != g_cache.index.end()) {
    const GlyphEntry& e = g_cache.entries[(size_t)it->second];
    return e.has_picture ? e.code_point : 0;
  }
  // New clusters are refused once the entry count reaches kZivoGlyphLimit or the drawn bytes
  // exceed the budget; known clusters are still answered above.
  if ((int)g_cache.entries.size() > kZivoGlyphLimit - 1 || g_cache.total > kZivoGlyphByteBudget) return 0;
  int index = (int)g_cache.entries.size();
  g_cache.entries.push_back(GlyphEntry{});
  GlyphEntry& e = g_cache.entries.back();
  e.cluster = key;
  // The third new cluster, for example, gets kZivoGlyphFirst + 2.
  e.code_point = kZivoGlyphFirst + (uint32_t)index;
  g_cache.index[key] = index;
  // The entry and its index stay even when drawing fails, so later lookups of this cluster return
  // 0 without trying again.
  if (!draw_entry(e, g_cache.pixel_size)) return 0;
  g_cache.rebuild = true;
  return e.code_point;
}

// Called during font building, after the atlas is cleared and before it is built. A new pixel size
// redraws every entry, and each call re-registers one custom glyph rect per drawn entry, since
// earlier rect ids are gone with the cleared atlas.
void zivo_glyph_cache_rebuild(ImFontAtlas* atlas, ImFont* font, float size) {
  g_cache.font = font;
  int s = (int)std::lround(size);
  // Redrawing is skipped when the rounded size is unchanged, which keeps the existing pixels.
  if (s != g_cache.pixel_size) {
    g_cache.pixel_size = s;
    g_cache.total = 0;
    for (GlyphEntry& e : g_cache.entries) {
      e.has_picture = false;
      e.pixels.clear();
      e.width = e.height = 0;
      // Entries are redrawn in order while the running total is at most the byte budget; later
      // ones keep no picture and look up as 0.
      if (g_cache.total < kZivoGlyphByteBudget + 1) draw_entry(e, s);
    }
  }
  for (GlyphEntry& e : g_cache.entries) {
    e.rect_id = -1;
    // The glyph advances its width plus one pixel and is centred vertically in the line: a
    // 20-pixel picture at size 24 sits 2 pixels down.
    if (font && atlas && e.has_picture)
      e.rect_id = atlas->AddCustomRectFontGlyph(font, (ImWchar)e.code_point, e.width, e.height, (float)e.width + 1,
                                                ImVec2(0, (size - (float)e.height) / 2));
  }
}

int zivo_glyph_cache_count() { return (int)g_cache.entries.size(); }
bool zivo_fonts_rebuild_requested() { return g_cache.rebuild; }

// Resets the pixel size to 0 as well, so no cluster gets a glyph until the next rebuild.
void zivo_glyph_cache_clear() { g_cache = GlyphCache{}; }

// Copies TEXT into OUT, a buffer of SIZE bytes that is always terminated, replacing each emoji
// cluster that has a picture with its private code point. Clusters without one are copied as they
// are.
void zivo_text_to_glyphs(const char* text, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!text) return;
  size_t len = strlen(text), at = 0, w = 0;
  // Copies as much of N bytes as fits before the terminator and reports whether all of it fit; one
  // short copy ends the conversion.
  auto put = [&](const char* p, size_t n) {
    size_t room = size - 1 - w;
    size_t k = n < room ? n : room;
    memcpy(out + w, p, k);
    w += k;
    return k == n;
  };
  size_t start = 0, clen = 0;
  bool full = false;
  // The ordinary text between clusters is copied first, then the cluster or its glyph, then the
  // scan resumes after the cluster.
  while (!full && zivo_emoji_find_cluster(text, len, at, &start, &clen)) {
    if (!put(text + at, start - at)) {
      full = true;
      break;
    }
    uint32_t g = zivo_glyph_for_cluster(text + start, clen);
    if (g) {
      char enc[4];
      int n = zivo_utf8_encode(g, enc);
      if (w + (size_t)n > size - 1) {
        full = true;  // a private code point never goes in cut
        break;
      }
      put(enc, (size_t)n);
    } else if (!put(text + start, clen)) {
      full = true;
    }
    at = start + clen;
  }
  // Plain text after the last cluster is copied only when nothing was cut before it.
  if (!full && at < len) put(text + at, len - at);
  out[w] = 0;
}

// Reverses zivo_text_to_glyphs: each private code point with a live cache entry is replaced by
// that entry's cluster bytes, and every other sequence is copied as decoded.
void zivo_glyphs_to_text(const char* glyph_text, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!glyph_text) return;
  size_t len = strlen(glyph_text), w = 0;
  for (size_t at = 0; at < len;) {
    uint32_t c;
    int n = zivo_utf8_decode(glyph_text + at, len - at, &c);
    const char* piece = glyph_text + at;
    size_t plen = (size_t)n;
    // Only a three-byte sequence decoding into the cache's current range is swapped; other code
    // points pass through.
    if (c >= kZivoGlyphFirst && c < kZivoGlyphFirst + (uint32_t)g_cache.entries.size() && n == 3) {
      const std::string& cl = g_cache.entries[c - kZivoGlyphFirst].cluster;
      piece = cl.data();
      plen = cl.size();
    }
    // Stops at the first piece that does not fit, so neither a cluster nor a code point is ever
    // cut.
    if (w + plen > size - 1) break;
    memcpy(out + w, piece, plen);
    w += plen;
    at += (size_t)n;
  }
  out[w] = 0;
}

// Input-text edit callback that keeps a field's buffer in glyph form. It converts the buffer back
// to plain text and then forward again, so newly typed or pasted emoji become private code points
// and existing ones are kept.
int zivo_emoji_edit_callback(ImGuiInputTextCallbackData* data) {
  if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  // Working copies are 1024 bytes, so only that much of the buffer takes part in the conversion.
  char plain[1024], mapped[1024];
  zivo_glyphs_to_text(data->Buf, plain, sizeof plain);
  zivo_text_to_glyphs(plain, mapped, sizeof mapped);
  size_t n = strlen(mapped);
  // Leaves the buffer alone when nothing changed or the mapped text would not fit the field's
  // buffer.
  if (strcmp(mapped, data->Buf) == 0 || (int)n >= data->BufSize) return 0;
  // Clamps the cursor to the text, then to 1023 so the prefix plus terminator fits in head.
  int cursor = data->CursorPos < 0 ? 0 : data->CursorPos > data->BufTextLen ? data->BufTextLen : data->CursorPos;
  if (cursor > 1023) cursor = 1023;
  // Running the text before the cursor through the same two conversions gives the cursor's byte
  // position in the new text.
  char head[1024], head_plain[1024], head_mapped[1024];
  memcpy(head, data->Buf, (size_t)cursor);
  head[cursor] = 0;
  zivo_glyphs_to_text(head, head_plain, sizeof head_plain);
  zivo_text_to_glyphs(head_plain, head_mapped, sizeof head_mapped);
  int at = (int)strlen(head_mapped);
  // The whole buffer is replaced, and the selection collapses onto the new cursor.
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, mapped);
  data->CursorPos = data->SelectionStart = data->SelectionEnd = at;
  return 0;
}

// Merges the glyphs in RANGES from the font at PATH into the last font added, rasterised at SIZE
// times DENSITY.
void zivo_font_merge(const char* path, float size, float density, const uint16_t* ranges) {
  if (!path || !*path) return;
  FILE* f = fopen(path, "rb");
  if (!f) return;
  // The file is only opened to test that it exists, so a missing file is skipped here and never
  // reaches the atlas.
  fclose(f);
  // Zero, negative and NaN densities all fall back to 1.
  if (!(density > 0)) density = 1;
  ImFontConfig cfg;
  cfg.MergeMode = true;
  cfg.PixelSnapH = true;
  cfg.OversampleH = cfg.OversampleV = 2;
  ImGui::GetIO().Fonts->AddFontFromFileTTF(path, size * density, &cfg, ranges);
}

namespace {

// A character the built-in font lacks, drawn as the ASCII text that stands for it.
struct StandIn {
  uint32_t code_point;
  const char* ascii;
  int width = 0, height = 0;
  float advance = 0;
  // One alpha byte per pixel, width times height, filled by ascii_stand_ins.
  std::vector<unsigned char> alpha;
  int rect_id = -1;
};

// Builds FONT once to read its ASCII glyphs, composes each stand-in's picture from them and leaves
// the atlas unbuilt for the caller's final build.
std::vector<StandIn> ascii_stand_ins(ImFontAtlas* atlas, ImFont* font) {
  std::vector<StandIn> out;
  for (const ZivoAsciiStandIn& s : zivo_ascii_stand_ins()) {
    StandIn in;
    in.code_point = s.code_point;
    in.ascii = s.ascii;
    out.push_back(std::move(in));
  }
  unsigned char* tex = nullptr;
  int tw = 0, th = 0;
  // This builds the atlas, which the glyph lookups and texture coordinates below need.
  atlas->GetTexDataAsAlpha8(&tex, &tw, &th);
  if (!tex) return {};
  int height = (int)std::ceil(font->FontSize);
  // First pass sums the advances to size the picture; the second pass stamps each glyph's texels
  // at its pen position. The width of "->" is ceil(advance('-') + advance('>')).
  for (StandIn& s : out) {
    float pen = 0;
    for (const char* c = s.ascii; *c; ++c) {
      const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)*c);
      if (g) pen += g->AdvanceX;
    }
    s.advance = pen;
    s.width = std::max(1, (int)std::ceil(pen));
    s.height = std::max(1, height);
    s.alpha.assign((size_t)s.width * s.height, 0);
    pen = 0;
    for (const char* c = s.ascii; *c; ++c) {
      const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)*c);
      if (!g) continue;
      // Converts the glyph's UV corners back into texel positions in the Alpha8 texture.
      int gx = (int)std::lround(g->U0 * tw), gy = (int)std::lround(g->V0 * th);
      int gw = (int)std::lround((g->U1 - g->U0) * tw), gh = (int)std::lround((g->V1 - g->V0) * th);
      int ox = (int)std::lround(pen + g->X0), oy = (int)std::lround(g->Y0);
      for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
          int dx = ox + x, dy = oy + y;
          if (dx < 0 || dy < 0 || dx >= s.width || dy >= s.height) continue;
          unsigned char a = tex[(size_t)(gy + y) * tw + gx + x];
          unsigned char& d = s.alpha[(size_t)dy * s.width + dx];
          // Overlapping letters keep the stronger alpha rather than adding up.
          d = std::max(d, a);
        }
      pen += g->AdvanceX;
    }
  }
  atlas->ClearTexData();
  return out;
}

}  // namespace

const std::vector<ZivoAsciiStandIn>& zivo_ascii_stand_ins() {
  static const std::vector<ZivoAsciiStandIn> kStandIns = {
      {0x2026, "..."}, {0x2014, "-"}, {0x2013, "-"}, {0x2192, "->"}, {0x2713, "v"}, {0x26A1, "!"},
  };
  return kStandIns;
}

// Returns the first font path in the list that can be opened for reading, or an empty string when
// none can.
const char* zivo_system_font_path() {
  static const char* const kPaths[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  for (const char* path : kPaths)
    if (FILE* f = fopen(path, "rb")) {
      fclose(f);
      return path;
    }
  return "";
}

// Same search as zivo_system_font_path over a separate list of CJK fallback fonts.
const char* zivo_system_cjk_font_path() {
  static const char* const kPaths[] = {
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
      "/usr/share/fonts-droid-fallback/truetype/DroidSansFallbackFull.ttf",
      "/usr/share/fonts/google-droid-sans-fonts/DroidSansFallbackFull.ttf",
  };
  for (const char* path : kPaths)
    if (FILE* f = fopen(path, "rb")) {
      fclose(f);
      return path;
    }
  return "";
}

void zivo_fonts_build(const ZivoTheme* theme, float scale, const char* main_font, const char* japanese_font,
                      const char* symbols_font, const char* emoji_font) {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  atlas->Clear();
  float density = scale > 0 ? scale : 1;
  // Without a theme the base size is 18 pixels.
  float size = theme ? theme->metrics[7] : 18;
  // Fonts are rasterised at SIZE times the density and shown at 1/density scale below; size 18 at
  // scale 2 is built at 36 pixels and drawn at 0.5.
  float built = size * density;
  // Pairs of inclusive bounds, ended by 0.
  static const ImWchar kMainRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
  ImFont* main = nullptr;
  FILE* f = main_font && *main_font ? fopen(main_font, "rb") : nullptr;
  if (f) {
    fclose(f);
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    main = atlas->AddFontFromFileTTF(main_font, built, &cfg, kMainRanges);
  }
  std::vector<StandIn> stand_ins;
  // Used when no main font was given, it could not be opened, or the atlas did not return one.
  if (!main) {
    ImFontConfig cfg;
    cfg.SizePixels = built;
    main = atlas->AddFontDefault(&cfg);
    // The built-in font holds Latin-1 only: the punctuation and signs the texts use are drawn
    // with its own ASCII letters (a "..." for the ellipsis) rather than its "?".
    stand_ins = ascii_stand_ins(atlas, main);
    for (StandIn& s : stand_ins)
      s.rect_id = atlas->AddCustomRectFontGlyph(main, (ImWchar)s.code_point, s.width, s.height, s.advance);
  }
  // Merges into the main font, so its glyphs fill gaps in the main font's ranges.
  f = japanese_font && *japanese_font ? fopen(japanese_font, "rb") : nullptr;
  if (f) {
    fclose(f);
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.OversampleH = cfg.OversampleV = 2;
    atlas->AddFontFromFileTTF(japanese_font, built, &cfg, atlas->GetGlyphRangesJapanese());
  }
  static const ImWchar kSymbols[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0, 0x25FF,
                                     0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
  zivo_font_merge(symbols_font, size, density, kSymbols);
  // The monochrome emoji font's ranges all lie above U+FFFF, which 16-bit characters never reach:
  // it adds nothing here, and the emoji stay as text unless a colour glyph stands in.
  (void)emoji_font;
  // Registers the emoji glyph rects on the main font at the built size, which also sets the pixel
  // size new clusters are drawn at.
  zivo_glyph_cache_rebuild(atlas, main, built);
  unsigned char* px = nullptr;
  int tw = 0, th = 0;
  // Builds the atlas, which places every custom rect, so their X and Y are valid from here on.
  atlas->GetTexDataAsRGBA32(&px, &tw, &th);
  // Rows and bytes are clipped to both the rect and the picture, so neither is overrun.
  for (const GlyphEntry& e : g_cache.entries) {
    if (e.rect_id < 0 || !px) continue;
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(e.rect_id);
    int rows = std::min((int)r->Height, e.height);
    int bytes = std::min((int)r->Width, e.width) * 4;
    for (int y = 0; y < rows; ++y)
      memcpy(px + ((size_t)(r->Y + y) * tw + r->X) * 4, e.pixels.data() + (size_t)y * e.width * 4, (size_t)bytes);
  }
  for (const StandIn& s : stand_ins) {
    if (s.rect_id < 0 || !px) continue;
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(s.rect_id);
    for (int y = 0; y < s.height && y < (int)r->Height; ++y)
      for (int x = 0; x < s.width && x < (int)r->Width; ++x) {
        unsigned char* d = px + ((size_t)(r->Y + y) * tw + r->X + x) * 4;
        d[0] = d[1] = d[2] = 255;
        d[3] = s.alpha[(size_t)y * s.width + x];
      }
  }
  io.FontGlobalScale = 1.0f / density;
  // Every glyph drawn so far now has a rect in the atlas.
  g_cache.rebuild = false;
  if (!g_backend_line_printed) {
    g_backend_line_printed = true;
    fprintf(stderr, "[zivo] color emoji backend: %s; flags: %s\n", zivo_emoji_backend_name(),
            zivo_flag_sheet_loaded() ? "bundled sheet" : "provider");
  }
  // Theme styling is applied after the fonts, only when a theme was given.
  if (theme) zivo_widget_style(theme);
}
