// Drawing primitives for the host's own pictures (the rewind filmstrip and the other overlays):
// 32-bit 0xAARRGGBB pixels, rows top to bottom, WIDTH pixels a row. Every primitive clips to its
// picture; coordinates may be negative.
#pragma once
#include <cstdint>

// A rectangle of a picture (a text's box, a strip of its own), in its pixels.
struct OverlayBox {
  int x, y, w, h;
};

void overlay_fill_rect(uint32_t* picture, int width, int height, int x, int y, int w, int h, uint32_t colour);
// A 1-pixel outline.
void overlay_frame_rect(uint32_t* picture, int width, int height, int x, int y, int w, int h, uint32_t colour);
// An outline THICKNESS pixels wide inside the rectangle.
void overlay_frame_thick(uint32_t* picture, int width, int height, int x, int y, int w, int h, uint32_t colour,
                         int thickness);
// Every pixel within R of the centre.
void overlay_circle(uint32_t* picture, int width, int height, int cx, int cy, int r, uint32_t colour);
// Font A (8 x 8 glyphs, codes 32 to 90; a to z drawn as A to Z, anything else as "?"), each glyph
// pixel a SCALE x SCALE block, the pen moving 8 x SCALE a character.
void overlay_text(uint32_t* picture, int width, int height, int x, int y, const char* text, uint32_t colour, int scale);
// Font B (8 x 8 glyphs, codes 32 to 126, anything else as "?") at scale 2, at most 64 characters;
// X and Y are in 1x units (glyph bit (bit, row) of character k covers the 2 x 2 block at
// 2 (x + 8k + bit), 2 (y + row)).
void overlay_text2x(uint32_t* picture, int width, int height, int x, int y, const char* text, uint32_t colour);
const uint8_t* overlay_font_b_glyph(char c);
// A round button mark with a letter: an outer circle of radius 9 in the colour, an inner one of 8
// in the footer colour, the glyph in the colour.
void overlay_badge(uint32_t* picture, int width, int height, int x, int y, char letter, uint32_t colour);
// Font A's glyph for a character (8 rows, bit 0 the leftmost pixel).
const uint8_t* overlay_font_a_glyph(char c);
// Draws SOURCE scaled to w x h at (x, y) of TARGET (PITCH in bytes): row i takes source row
// sh x i / h, column k source column sw x k / w; alpha 0 is skipped, 255 copied, others blended.
void overlay_blit_scaled(uint32_t* target, int pitch, int tw, int th, const uint32_t* source, int sw, int sh, int x,
                         int y, int w, int h);
