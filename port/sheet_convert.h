// Sprite sheets from mods: a PNG picture turned into the console's planar tiles (2, 4 or 8 bits
// a pixel, from the file name) and written at a ROM address through the block writer.
#pragma once
#include <cstdint>

// FOLDER holds the sheet's palette text (the display name with ".pal.txt" for ".png"); PATH is
// the PNG; DISPLAY_NAME its file name, which gives the depth ("2bpp", "8bpp") and a tile limit
// ("_n" and a number).
void port_sheet_convert(const char* folder, const char* path, const char* display_name, uint32_t address);
// One 8x8 tile of colour indices (rows of 8) as DEPTH x 8 bytes of planar data.
void port_tile_encode(const uint8_t indices[64], int depth, uint8_t* out);
// The depth a display name asks for (2, 4 or 8).
int port_sheet_depth(const char* display_name);
