// Sprite sheets: PNG pictures written with libpng, converted by the init hook's pass into planar
// tiles. Expected tiles are worked out by hand from the planar layout (bit p of the pixel in row
// r, column c is bit 7 - c of byte (p / 2) x 16 + r x 2 + p mod 2).
#include "port/mods_folder.h"
#include "port/sheet_convert.h"

#include "tests/port/mods_test_support.h"

namespace {

using namespace mods_test;

using PortModsSheets = ModsFixture;

TEST(PortModsSheetDepth, FromTheName) {
  struct Case {
    const char* name;
    int depth;
  } cases[] = {{"x_2bpp.png", 2}, {"8bpp_x.png", 8}, {"x_6bpp.png", 4}, {"bpp.png", 4}, {"plain.png", 4}, {"x_4bpp.png", 4}};
  for (const Case& c : cases) EXPECT_EQ(port_sheet_depth(c.name), c.depth) << c.name;
}

// One tile: index 3 at (0,0) and 2 at (7,7) at 2 bpp; $F and 4 at 4 bpp; $80 and $41 at 8 bpp.
TEST(PortModsSheetTile, PlanarBytes) {
  uint8_t idx[64] = {};
  std::vector<uint8_t> out(64, 0xAA);
  idx[0] = 3;
  idx[63] = 2;
  port_tile_encode(idx, 2, out.data());
  std::vector<uint8_t> two(16, 0);
  two[0] = two[1] = 0x80;
  two[15] = 0x01;
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), two);
  idx[0] = 0xF;
  idx[63] = 4;
  port_tile_encode(idx, 4, out.data());
  std::vector<uint8_t> four(32, 0);
  four[0] = four[1] = four[16] = four[17] = 0x80;
  four[30] = 0x01;
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 32), four);
  idx[0] = 0x80;
  idx[63] = 0x41;
  port_tile_encode(idx, 8, out.data());
  std::vector<uint8_t> eight(64, 0);
  eight[49] = 0x80;
  eight[14] = 0x01;
  eight[62] = 0x01;
  EXPECT_EQ(out, eight);
}

// Sizes: 64 x 64 at 4 bpp is 64 tiles, 2,048 bytes; "_n10" keeps 10 tiles, 320 bytes; 70 pixels
// wide reads 8 tiles across (one row of 8 tiles at 2 bpp: 128 bytes); under 8 pixels a 0-byte
// write is still logged.
TEST_F(PortModsSheets, OutputSizes) {
  write_rgba(root + "/m/gfx/888000_sheet.png", 64, 64, 255, 255, 255);
  write_rgba(root + "/m/gfx/898000_n10.png", 64, 64, 255, 255, 255);
  write_rgba(root + "/m/gfx/8A8000_wide_2bpp.png", 70, 8, 255, 255, 255);
  write_rgba(root + "/m/gfx/8B8000_tiny.png", 7, 7, 255, 255, 255);
  write(root + "/m/gfx/8C8000_broken.png", "not a picture");
  start();
  EXPECT_TRUE(logged("mods: 888000_sheet.png -> $888000 (2048 bytes)")) << log;
  EXPECT_TRUE(logged("mods: 898000_n10.png -> $898000 (320 bytes)")) << log;
  EXPECT_TRUE(logged("mods: 8A8000_wide_2bpp.png -> $8A8000 (128 bytes)")) << log;
  EXPECT_TRUE(logged("mods: 8B8000_tiny.png -> $8B8000 (0 bytes)")) << log;
  EXPECT_TRUE(logged("mods: 8C8000_broken.png: ")) << log;
  EXPECT_FALSE(logged("$8C8000 (")) << log;
  // White at 4 bpp without a palette text is index 15: every plane byte set.
  EXPECT_EQ(at(lorom(0x888000), 2048), std::vector<uint8_t>(2048, 0xFF));
}

// Colours: without a palette text black is 0 and white 15 (grey scale); alpha below 128 is 0;
// with a palette text the nearest colour wins and a tie goes to the lower index ($101010 is as
// far from $000000 as from $202020); an 8-bit palette picture keeps its indices (5: planes 0 and
// 2).
TEST_F(PortModsSheets, ColourIndices) {
  write_rgba(root + "/m/gfx/908000_black.png", 8, 8, 0, 0, 0);
  write_rgba(root + "/m/gfx/918000_clear.png", 8, 8, 255, 255, 255, 127);
  write_rgba(root + "/m/gfx/928000_tie.png", 8, 8, 0x10, 0x10, 0x10);
  write(root + "/m/gfx/928000_tie.pal.txt", "000000\n202020\n");
  write_rgba(root + "/m/gfx/938000_near.png", 8, 8, 0x11, 0x11, 0x11);
  write(root + "/m/gfx/938000_near.pal.txt", "000000\n202020\n");
  std::vector<png_color> pal(16, png_color{0, 0, 0});
  write_png(root + "/m/gfx/948000_indexed.png", 8, 8, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint8_t>(64, 5), pal);
  start();
  EXPECT_EQ(at(lorom(0x908000), 32), std::vector<uint8_t>(32, 0x00)) << log;
  EXPECT_EQ(at(lorom(0x918000), 32), std::vector<uint8_t>(32, 0x00));
  EXPECT_EQ(at(lorom(0x928000), 32), std::vector<uint8_t>(32, 0x00));
  std::vector<uint8_t> one(32, 0);
  for (int r = 0; r < 8; ++r) one[r * 2] = 0xFF;
  EXPECT_EQ(at(lorom(0x938000), 32), one);
  std::vector<uint8_t> five(32, 0);
  for (int r = 0; r < 8; ++r) five[r * 2] = five[16 + r * 2] = 0xFF;
  EXPECT_EQ(at(lorom(0x948000), 32), five);
}

// The launcher's rider sheets: 64 x 1,024 pixels (1,024 tiles) is cut to 16,384 bytes; Tasso's
// $A0:8000 lies past a 1 MiB image (refused) and inside the grown 4 MiB one (written).
TEST_F(PortModsSheets, RiderSheetsFromTheSettings) {
  write_rgba(dir + "/sheets/renzo.png", 64, 1024, 255, 255, 255);
  write_rgba(dir + "/sheets/tasso.png", 8, 8, 255, 255, 255);
  settings("game.tasso = 0\nsprites.renzo = " + dir + "/sheets/renzo.png\nsprites.tasso = " + dir + "/sheets/tasso.png\n");
  start();
  EXPECT_TRUE(logged("mods: renzo.png -> $99C000 (16384 bytes)")) << log;
  EXPECT_TRUE(logged("mods: tasso.png: address $A08000 out of range")) << log;
  start(false);
  ASSERT_EQ(size(), 4 * kMiB);
  EXPECT_TRUE(logged("mods: tasso.png -> $A08000 (32 bytes)")) << log;
  EXPECT_EQ(at(0x100000, 32), std::vector<uint8_t>(32, 0xFF));
  // With the switch off the settings' sheets are not applied.
  settings("game.tasso = 0\nfeature.sprites = 0\nsprites.renzo = " + dir + "/sheets/renzo.png\n");
  start();
  EXPECT_FALSE(logged("renzo.png")) << log;
}

}  // namespace
