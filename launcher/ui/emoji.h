// Colour emoji and flag glyphs. ImGui draws only the glyphs of its font atlas, so every emoji
// cluster of a launcher text becomes one private code point whose glyph is a colour picture in
// the atlas. Debian's ImGui keeps 16-bit characters: the private code points are U+E000 + index
// (1,024 of them) and font ranges above U+FFFF are left out. This system has no colour-emoji
// source of its own ("none"); a rasteriser can be installed, and flags come from a picture sheet.
#pragma once
#include <vector>
#include <cstddef>
#include <cstdint>

struct ImFont;
struct ImFontAtlas;
struct ImGuiInputTextCallbackData;
struct ZivoTheme;

struct ZivoEmojiImage {
  int32_t width, height;
  unsigned char* pixels;  // RGBA, not premultiplied, rows top-down; owned (malloc)
};
void zivo_emoji_image_free(ZivoEmojiImage* image);

constexpr uint32_t kZivoGlyphFirst = 0xE000;
constexpr int kZivoGlyphLimit = 1024;
constexpr size_t kZivoGlyphByteBudget = 8388607;

// UTF-8 of one code point: its length, 0 for no input; a broken sequence is U+FFFD of 1 byte.
int zivo_utf8_decode(const char* bytes, size_t length, uint32_t* code_point);
bool zivo_emoji_is_presentation(uint32_t c);
bool zivo_emoji_is_text_default(uint32_t c);
// Bytes of one emoji unit at the start of BYTES, 0 when there is none.
size_t zivo_emoji_unit_length(const char* bytes, size_t length);
// The first cluster (units joined by U+200D) at or after byte FROM.
bool zivo_emoji_find_cluster(const char* text, size_t length, size_t from, size_t* start, size_t* cluster_length);

// The colour rasteriser: none here. A replacement (and its name) may be installed, e.g. by tests.
typedef bool (*ZivoEmojiRasterizer)(const char* cluster, size_t length, int pixel_size, ZivoEmojiImage* out);
void zivo_emoji_set_rasterizer(const char* name, ZivoEmojiRasterizer rasterizer);
bool zivo_emoji_available();
const char* zivo_emoji_backend_name();
bool zivo_emoji_rasterize(const char* cluster, size_t length, int pixel_size, ZivoEmojiImage* out);

// The flag sheet: 26 x 26 cells, cell (r, c) the flag of the letters A + r, A + c.
bool zivo_flag_sheet_load(const char* path);
bool zivo_flag_sheet_loaded();
bool zivo_flag_letters(const char* cluster, size_t length, char* first, char* second);
bool zivo_flag_cell_present(char first, char second);
bool zivo_flag_rasterize(char first, char second, int pixel_height, ZivoEmojiImage* out);

// The glyph cache (process-wide; entries are never removed).
uint32_t zivo_glyph_for_cluster(const char* cluster, size_t length);
void zivo_glyph_cache_rebuild(ImFontAtlas* atlas, ImFont* font, float size);
int zivo_glyph_cache_count();
bool zivo_fonts_rebuild_requested();
// Forgets every entry and the size (a fresh process's cache, for tests).
void zivo_glyph_cache_clear();

// Clusters to private code points and back; both always end the output with a NUL.
void zivo_text_to_glyphs(const char* text, char* out, size_t size);
void zivo_glyphs_to_text(const char* glyph_text, char* out, size_t size);
// Text-field edit callback: typed or pasted emoji become single glyphs, the cursor behind them.
int zivo_emoji_edit_callback(ImGuiInputTextCallbackData* data);

// The atlas: the main font (or ImGui's default), the merged fonts that exist, the cached colour
// glyphs, the built atlas with their pixels, and the widget style. The caller re-creates the
// renderer's font texture. ImGui 1.86 has no raster density: the fonts are built at SCALE times
// their size and drawn back at 1 / SCALE, so the glyph pictures are made at the built size.
void zivo_fonts_build(const ZivoTheme* theme, float scale, const char* main_font, const char* japanese_font,
                      const char* symbols_font, const char* emoji_font);
void zivo_font_merge(const char* path, float size, float density, const uint16_t* ranges);
// The system's sans-serif font file (Debian's DejaVu Sans) where it is installed, else "".
const char* zivo_system_font_path();
// The installed CJK fallback font (Debian's fonts-droid-fallback), or "" when none is.
const char* zivo_system_cjk_font_path();
// The characters the texts use beyond Latin-1 and the ASCII that draws each where the built-in
// font stands in for a missing font file.
struct ZivoAsciiStandIn {
  uint32_t code_point;
  const char* ascii;
};
const std::vector<ZivoAsciiStandIn>& zivo_ascii_stand_ins();
