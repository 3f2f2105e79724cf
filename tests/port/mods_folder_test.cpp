// The mods folder applied by the title's init hook to a synthetic image; every expected byte is
// worked out by hand from the LoROM rule ($BB:AAAA at (BB & $7F) x $8000 + AAAA - $8000), the
// IPS record layout and the console's 15-bit BGR colour.
#include "port/mods_folder.h"

#include "tests/port/mods_test_support.h"

namespace {

using namespace mods_test;

using PortMods = ModsFixture;

std::string ips(std::initializer_list<std::string> records, bool eof = true) {
  std::string s = "PATCH";
  for (const std::string& r : records) s += r;
  if (eof) s += "EOF";
  return s;
}
std::string record(uint32_t offset, const std::string& data) {
  std::string s{(char)(offset >> 16), (char)(offset >> 8), (char)offset, (char)(data.size() >> 8), (char)data.size()};
  return s + data;
}
std::string run(uint32_t offset, uint16_t count, uint8_t value) {
  return std::string{(char)(offset >> 16), (char)(offset >> 8), (char)offset, 0, 0, (char)(count >> 8), (char)count,
                     (char)value};
}

// Folder order and switches: "A" and "b" both write $19:C000 = $99:C000 (offset $CC000), and b,
// later in the case-blind order, wins whatever order the listing gives; a folder holding
// "disabled" and one named "Preloaded" give nothing and no "loading" line.
TEST_F(PortMods, FoldersApplyInNameOrderAndSkipSwitchedOffOnes) {
  write(root + "/b/rom/99C000_b.bin", std::string("\xB1\xB2\xB3", 3));
  write(root + "/A/rom/19C000_a.bin", std::string("\xA1\xA2\xA3\xA4", 4));
  write(root + "/off/rom/008000.bin", std::string("\x11\x22", 2));
  write(root + "/off/disabled", "");
  write(root + "/Preloaded/rom/008000.bin", std::string("\x33\x44", 2));
  write(root + "/loose.bin", "a file in the root is no mod folder");
  start();
  EXPECT_EQ(at(0xCC000, 4), (std::vector<uint8_t>{0xB1, 0xB2, 0xB3, 0xA4})) << log;
  EXPECT_EQ(at(0, 2), (std::vector<uint8_t>{img.bytes.at(0), img.bytes.at(1)}));
  EXPECT_TRUE(logged("mods: loading " + root + "/A\n")) << log;
  EXPECT_TRUE(logged("mods: loading " + root + "/b\n")) << log;
  EXPECT_LT(log.find("mods: loading " + root + "/A"), log.find("mods: loading " + root + "/b"));
  EXPECT_FALSE(logged("/off")) << log;
  EXPECT_FALSE(logged("Preloaded")) << log;
  EXPECT_TRUE(logged("mods: 99C000_b.bin -> $99C000 (3 bytes)")) << log;
  EXPECT_TRUE(logged("mods: 2 change(s) applied from " + root + "\n")) << log;
}

// Raw blocks: an address in a bank's lower half is refused; a block one byte past the end of the
// 1 MiB image ($9F:FFF0 is offset $FFFF0, 17 bytes reach $100001) is refused whole, 16 bytes fit.
TEST_F(PortMods, RawBlocksFollowTheLoRomRule) {
  write(root + "/m/rom/7E0000.bin", std::string("\x01", 1));
  write(root + "/m/rom/9FFFF0_long.bin", std::string(17, '\x5A'));
  write(root + "/m/rom/1FFFF0_fits.bin", std::string(16, '\x6B'));
  write(root + "/m/rom/zz_not_an_address.bin", std::string(4, '\x7C'));
  start();
  EXPECT_TRUE(logged("mods: 7E0000.bin: address $7E0000 out of range")) << log;
  EXPECT_TRUE(logged("mods: 9FFFF0_long.bin: address $9FFFF0 out of range")) << log;
  EXPECT_EQ(at(0xFFFF0, 16), std::vector<uint8_t>(16, 0x6B));
  EXPECT_TRUE(logged("mods: 2 change(s)") == false);
  EXPECT_TRUE(logged("mods: 1 change(s) applied")) << log;
}

// Palettes: 008000.pal.txt belongs to a sheet and is ignored; 008000_two.txt holds a comment line
// "# FF0000" and red twice (0x001F: bytes 1F 00), 4 bytes; a file of 257 colours writes 256
// ($10,$20,$30 is 6 << 10 | 4 << 5 | 2 = $1882), the 257th is ignored.
TEST_F(PortMods, PaletteTexts) {
  write(root + "/m/pal/008000.pal.txt", "00FF00\n");
  write(root + "/m/pal/008000_two.txt", "# FF0000\n  0xFF0000 trailing words\r\nnot a colour\nff0000\n");
  std::string many;
  for (int i = 0; i < 256; ++i) many += "102030\n";
  many += "FFFFFF\n";
  write(root + "/m/pal/009000_many.txt", many);
  start();
  EXPECT_EQ(at(0, 6), (std::vector<uint8_t>{0x1F, 0x00, 0x1F, 0x00, img.bytes.at(4), img.bytes.at(5)})) << log;
  EXPECT_TRUE(logged("mods: 008000_two.txt -> $008000 (4 bytes)")) << log;
  EXPECT_EQ(at(0x1000, 2), (std::vector<uint8_t>{0x82, 0x18}));
  EXPECT_EQ(at(0x11FE, 4), (std::vector<uint8_t>{0x82, 0x18, img.bytes.at(0x1200), img.bytes.at(0x1201)}));
  PortPalette pal;
  EXPECT_EQ(port_palette_text_load((root + "/m/pal/009000_many.txt").c_str(), &pal), 256);
  EXPECT_EQ(port_palette_text_load((root + "/m/missing.txt").c_str(), &pal), 0);
}

// IPS patches at the folder's top level go through the mod runtime's checked applier: an RLE record
// fills and the log counts the bytes that really changed; a patch with a record past the 1 MiB
// image's end, one cut inside a record, a 7-byte file and one without "PATCH" are refused whole
// (nothing of them lands); a patch that writes the bytes already there changes nothing and is not
// counted; a link to /dev/zero is refused before a byte is read.
TEST_F(PortMods, IpsPatches) {
  write(root + "/m/a_rle.ips", ips({run(0x010000, 4, 0xEE)}));
  write(root + "/m/b_past_end.ips", ips({run(0x011000, 2, 0xEE), record(0x0FFFFE, "\x01\x02\x03\x04")}));
  write(root + "/m/c_cut.ips", ips({record(0x020000, "\xAB\xCD"), record(0x030000, std::string(10, 'x')).substr(0, 8)}, false));
  write(root + "/m/d_short.ips", std::string("PATCH\0\0", 7));
  write(root + "/m/e_magic.ips", "PITCH" + record(0x040000, "\x99") + "EOF");
  // named(0x50000) = $05 and named(0x50001) = $04: the bytes already in the image.
  write(root + "/m/f_same.ips", ips({record(0x050000, "\x05\x04")}));
  std::filesystem::create_symlink("/dev/zero", root + "/m/g_zero.ips");
  start();
  EXPECT_EQ(at(0x10000, 5), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, img.bytes.at(0x10004)})) << log;
  EXPECT_TRUE(logged("mods: a_rle.ips applied (4 bytes changed)")) << log;
  EXPECT_EQ(at(0x11000, 2), (std::vector<uint8_t>{img.bytes.at(0x11000), img.bytes.at(0x11001)}));
  EXPECT_EQ(at(0xFFFFE, 2), (std::vector<uint8_t>{img.bytes.at(0xFFFFE), img.bytes.at(0xFFFFF)}));
  EXPECT_TRUE(logged("mods: b_past_end.ips refused: its records reach byte 1048578, past the game image's end "
                     "(1048576 bytes)")) << log;
  EXPECT_EQ(at(0x20000, 2), (std::vector<uint8_t>{img.bytes.at(0x20000), img.bytes.at(0x20001)}));
  EXPECT_TRUE(logged("mods: c_cut.ips refused: IPS record is truncated")) << log;
  EXPECT_TRUE(logged("mods: d_short.ips refused: IPS patch is too short")) << log;
  EXPECT_TRUE(logged("mods: e_magic.ips refused: not an IPS patch")) << log;
  EXPECT_EQ(at(0x40000, 1), std::vector<uint8_t>{img.bytes.at(0x40000)});
  EXPECT_EQ(img.bytes.at(0x50000), 0x05);
  EXPECT_EQ(img.bytes.at(0x50001), 0x04);
  EXPECT_TRUE(logged("mods: f_same.ips changed nothing")) << log;
  EXPECT_TRUE(logged("mods: " + root + "/m/g_zero.ips: refused, a device, not a regular file")) << log;
  EXPECT_TRUE(logged("mods: 1 change(s) applied")) << log;
}

// Custom courses: with feature.courses off the course.3 setting is ignored, but course3.bin of an
// enabled folder applies; a 5,000-byte file fills 4,088 bytes of the 4,096-byte buffer and the
// last 8 stay zero; a switched-off folder's course is never taken.
TEST_F(PortMods, CourseFiles) {
  write(dir + "/setting_course.bin", std::string(100, '\x11'));
  settings("game.tasso = 0\nfeature.courses = 0\ncourse.3 = " + dir + "/setting_course.bin\n");
  write(root + "/a/courses/course3.bin", std::string(5000, '\x5A'));
  write(root + "/z/courses/course3.bin", std::string(10, '\x77'));
  write(root + "/z/disabled", "");
  start();
  std::vector<uint8_t> buffer(4096, 0xCC);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port_course_override(3, buffer.data(), 4096), 1);
  std::string course_log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4088), std::vector<uint8_t>(4088, 0x5A));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 4088, buffer.end()), std::vector<uint8_t>(8, 0));
  EXPECT_NE(course_log.find("mods: course 3 from " + root + "/a/courses/course3.bin (4088 columns)"), std::string::npos)
      << course_log;
  std::vector<uint8_t> untouched(4096, 0xCC);
  EXPECT_EQ(port_course_override(4, untouched.data(), 4096), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4096, 0xCC));
  // With the switch on, the setting's file comes first; a shorter file leaves the rest zero.
  settings("game.tasso = 0\ncourse.3 = " + dir + "/setting_course.bin\n");
  EXPECT_EQ(port_course_override(3, buffer.data(), 4096), 1);
  EXPECT_EQ(buffer[99], 0x11);
  EXPECT_EQ(buffer[100], 0);
}

// VORTLE_MODS_DUMP: a pass without changes writes no summary and no file; with changes the file
// holds the whole patched image.
TEST_F(PortMods, DumpOfThePatchedImage) {
  setenv("VORTLE_MODS_DUMP", (dir + "/dump.sfc").c_str(), 1);
  std::filesystem::remove(dir + "/dump.sfc");
  write(root + "/m/readme.txt", "nothing to apply");
  start();
  EXPECT_FALSE(logged("change(s) applied")) << log;
  EXPECT_FALSE(std::filesystem::exists(dir + "/dump.sfc"));
  write(root + "/m/rom/808000.bin", std::string("\xEA\xEA", 2));
  start();
  ASSERT_TRUE(logged("mods: 1 change(s) applied from " + root)) << log;
  std::ifstream in(dir + "/dump.sfc", std::ios::binary);
  std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(dump.size(), size());
  // The image as the pass left it: the original bytes with the block at $80:8000 (offset 0).
  std::string expected(img.bytes.begin(), img.bytes.end());
  expected[0] = expected[1] = '\xEA';
  EXPECT_TRUE(dump == expected);
  // A game restart keeps the patched image and applies nothing again.
  testing::internal::CaptureStderr();
  console_reset(0);
  std::string again = testing::internal::GetCapturedStderr();
  EXPECT_EQ(image()[0], 0xEA);
  EXPECT_EQ(again.find("mods:"), std::string::npos) << again;
}

// Names sort with ASCII letters folded and other bytes by value: "a" and "B" fold, "É" (C3 89)
// follows "z", and "é" (C3 A9) follows "É" because SDL2 folds no letters beyond ASCII.
TEST(PortModsOrder, NamesCompareAsciiFoldedThenByCodePoint) {
  std::string d = test_temp_dir("port_mods_order");
  std::filesystem::remove_all(d);
  for (const char* n : {"\xC3\xA9", "z", "B", "a", "\xC3\x89"}) std::filesystem::create_directories(d + "/" + n);
  std::vector<PlatformDirEntry> entries;
  ASSERT_TRUE(port_dir_collect(d.c_str(), &entries));
  std::vector<std::string> names;
  for (const PlatformDirEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "z", "\xC3\x89", "\xC3\xA9"}));
  EXPECT_TRUE(entries[0].is_dir);
}

}  // namespace
