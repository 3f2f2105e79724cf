/*
 * Turns a mod's PNG sprite sheet into the console's planar tiles and writes them at a ROM address.
 * load_png decodes the file into a Picture, and port_sheet_convert maps every pixel of each whole
 * 8x8 tile to a colour index. RGBA pixels are matched against a palette text beside the sheet, or
 * spread over a grey ramp when it gives no colours. port_tile_encode then packs each tile's
 * indices into bitplanes. A load failure is logged and nothing is written.
 */
#include "port/sheet_convert.h"

#include "common/capped_read.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl_adapter.h"
#include "port/game_hooks.h"
#include "port/mods_folder.h"

namespace {

// Wider or taller pictures are refused before their pixels are decoded: no game sheet comes near.
constexpr uint32_t kMaxSide = 16384;

// px holds h rows of png_get_rowbytes each, which after the transforms is w bytes when indexed and
// 4*w for RGBA; the converter indexes px on that layout.
struct Picture {
  uint32_t w = 0, h = 0;
  bool indexed = false;        // one palette index a pixel
  std::vector<uint8_t> px;     // indices, or RGBA with straight alpha
  std::vector<png_bytep> rows; // kept here, out of the frame the decoder's long jump returns to
};

struct ReadError {
  char text[256] = "";
};

// Copies libpng's message into the ReadError given at creation and jumps back to load_png's
// setjmp, so it never returns.
void on_error(png_structp png, png_const_charp message) {
  ReadError* e = static_cast<ReadError*>(png_get_error_ptr(png));
  snprintf(e->text, sizeof e->text, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// Loads PATH: an 8-bit palette picture keeps its indices, any other is expanded to RGBA. A
// picture whose tiles at DEPTH would take more than MAX_BYTES (the game image) is refused before
// its pixels are read, so that no file makes a huge allocation.
bool load_png(const char* path, Picture* pic, std::string* error, uint64_t max_bytes, int depth) {
  std::string reason;
  CappedRead status = CappedRead::kOk;
  FILE* f = fopen_capped(path, kCapPatchFile, &reason, &status);
  if (!f) {
    *error = status == CappedRead::kMissing ? std::string("cannot open ") + path : reason;
    return false;
  }
  ReadError err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    *error = "out of memory";
    return false;
  }
  // Reached again through on_error from any later libpng call: all is freed and the saved message,
  // or "invalid PNG", is the error.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    *error = err.text[0] ? err.text : "invalid PNG";
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int bit_depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
  if (w > kMaxSide || h > kMaxSide) {
    snprintf(err.text, sizeof err.text, "%ux%u pixels is larger than %u on a side", (unsigned)w, (unsigned)h, kMaxSide);
    png_error(png, err.text);
  }
  // Partial tiles at the right and bottom edges are not counted. Example: 256x256 at 4 bits is 32
  // x 32 tiles of 32 bytes, 32,768 bytes, checked against the game image size.
  if ((uint64_t)(w / 8) * (h / 8) * (uint64_t)depth * 8 > max_bytes) {
    snprintf(err.text, sizeof err.text, "%ux%u pixels make more tiles than the game image holds", (unsigned)w,
             (unsigned)h);
    png_error(png, err.text);
  }
  pic->w = w;
  pic->h = h;
  // A 1, 2 or 4-bit palette is not kept as indices; it is expanded to RGBA below and matched by
  // colour.
  pic->indexed = colour == PNG_COLOR_TYPE_PALETTE && bit_depth == 8;
  if (!pic->indexed) {
    // Everything else becomes 8-bit RGBA: palettes and grey expanded, palette transparency as
    // alpha, 16-bit channels cut, an opaque alpha added where there is none.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t stride = png_get_rowbytes(png, info);
  pic->px.assign(stride * h, 0);
  pic->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) pic->rows[y] = pic->px.data() + y * stride;
  png_read_image(png, pic->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return true;
}

}  // namespace

// Reads the character just before the first "bpp": "font_2bpp.png" gives 2. No "bpp", "bpp" at the
// start, or any other character ("16bpp") gives 4.
int port_sheet_depth(const char* name) {
  const char* at = strstr(name, "bpp");
  if (!at || at == name) return 4;
  char c = at[-1];
  return c == '2' ? 2 : c == '4' ? 4 : c == '8' ? 8 : 4;
}

// Planes go in pairs of 16 bytes, each row as two bytes (even plane, then odd), leftmost pixel in
// bit 7. Example at 4 bits: index 5 (planes 0 and 2) at row 0, column 0 sets bit 7 of out[0] and
// of out[16].
void port_tile_encode(const uint8_t indices[64], int depth, uint8_t* out) {
  memset(out, 0, (size_t)depth * 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      for (int p = 0; p < depth; ++p)
        if (indices[r * 8 + c] >> p & 1) out[(p / 2) * 16 + r * 2 + (p % 2)] |= (uint8_t)(0x80 >> c);
}

void port_sheet_convert(const char* folder, const char* path, const char* name, uint32_t address) {
  int depth = port_sheet_depth(name);
  uint32_t tile_bytes = (uint32_t)depth * 8;
  Picture pic;
  std::string error;
  uint32_t image_size = 0;
  port_game_image(&image_size);
  if (!load_png(path, &pic, &error, image_size, depth)) {
    SDL_Log("mods: %s: %s", name, error.c_str());
    return;
  }
  PortPalette pal;
  if (!pic.indexed) {
    size_t n = strlen(name);
    char pal_path[1200];
    // The last four characters of the name (".png") are dropped and ".pal.txt" added.
    snprintf(pal_path, sizeof pal_path, "%s/%.*s.pal.txt", folder, (int)(n >= 4 ? n - 4 : 0), name);
    port_palette_text_load(pal_path, &pal);
  }
  uint32_t across = pic.w / 8, down = pic.h / 8;
  uint64_t size = (uint64_t)across * down * tile_bytes;
  // Clipped to port_sheet_limit when that is not zero, then by "_n" and a tile count:
  // "hud_4bpp_n10.png" keeps 10 x 32 = 320 bytes. Only the first "_n" is read, so "_name_n5" has
  // no limit.
  if (port_sheet_limit && size > port_sheet_limit) size = port_sheet_limit;
  if (const char* n = strstr(name, "_n"); n && n[2] >= '0' && n[2] <= '9') {
    uint64_t limit = strtoull(n + 2, nullptr, 10) * tile_bytes;
    if (size > limit) size = limit;
  }
  // At least one byte so out.data() is valid; a zero size writes a zero length.
  std::vector<uint8_t> out(size ? size : 1, 0);
  uint32_t mask = (1u << depth) - 1;
  int colours = pal.count < (int)(1u << depth) ? pal.count : (int)(1u << depth);
  for (uint32_t ty = 0; ty < down; ++ty) {
    for (uint32_t tx = 0; tx < across; ++tx) {
      uint64_t place = ((uint64_t)ty * across + tx) * tile_bytes;
      // Tiles go left to right, then down; those past the clipped size are skipped.
      if (place + tile_bytes > size) continue;
      uint8_t idx[64];
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          uint32_t x = tx * 8 + c, y = ty * 8 + r;
          uint32_t v;
          if (pic.indexed) {
            // Indices above the depth lose their high bits: 17 at 4 bits becomes 1.
            v = pic.px[(size_t)y * pic.w + x] & mask;
          } else {
            const uint8_t* p = &pic.px[((size_t)y * pic.w + x) * 4];
            // Pixels under half alpha become index 0.
            if (p[3] < 128) {
              v = 0;
            } else if (colours == 0) {
              // Weights of 30/59/11: at 4 bits grey 255 gives 4080 / 256 = 15, and grey 128 gives
              // 8.
              uint32_t grey = (30u * p[0] + 59u * p[1] + 11u * p[2]) / 100;
              v = (grey << depth) / 256 & mask;
            } else {
              int64_t best = -1;
              v = 0;
              // Nearest colour by squared RGB distance; the strict comparison keeps the lowest
              // index on ties.
              for (int i = 0; i < colours; ++i) {
                int64_t dr = (int)pal.rgb[i][0] - p[0], dg = (int)pal.rgb[i][1] - p[1], db = (int)pal.rgb[i][2] - p[2];
                int64_t d = dr * dr + dg * dg + db * db;
                if (best < 0 || d < best) {
                  best = d;
                  v = (uint32_t)i;
                }
              }
              v &= mask;
            }
          }
          idx[r * 8 + c] = (uint8_t)v;
        }
      }
      port_tile_encode(idx, depth, &out[place]);
    }
  }
  port_rom_write(address, out.data(), (uint32_t)size, name);
}
