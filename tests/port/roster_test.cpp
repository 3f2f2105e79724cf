// The roster through SnesInit (the title's init hook) on a synthetic game image whose rider tables
// hold bytes that name their address, and a synthetic companion set s3 in the data folder: image
// growth, Tasso's graphics, sound set and record, the roster and wheel queries, and the riders who
// ride in place of the Shelk riders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "port/data_files.h"
#include "port/extra_riders.h"
#include "port/widescreen.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/roster.h"
#include "port/settings.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

constexpr uint32_t kMiB = 1 << 20;

// A byte that names its image offset.
uint8_t named(uint32_t o) { return (uint8_t)(o ^ o >> 8 ^ o >> 16); }

void put_block(std::vector<uint8_t>& b, uint32_t& at, uint16_t address, const std::vector<uint8_t>& data) {
  uint16_t len = (uint16_t)data.size();
  b[at] = (uint8_t)len;
  b[at + 1] = (uint8_t)(len >> 8);
  b[at + 2] = (uint8_t)address;
  b[at + 3] = (uint8_t)(address >> 8);
  std::copy(data.begin(), data.end(), b.begin() + at + 4);
  at += 4 + len;
}

// The sample block's data: byte k names k.
std::vector<uint8_t> sample_data() {
  std::vector<uint8_t> d(18522);
  for (uint32_t k = 0; k < d.size(); ++k) d[k] = named(k);
  return d;
}

// s3: graphics at $9A:8000 (offset $D0000), the fallback upload area at $9D:8000 ($E8000), and at
// $9E:8000 ($F0000) an upload list whose last $5F00 block of at least 18,522 bytes is the sample.
std::vector<uint8_t> companion_s3(bool with_sample) {
  std::vector<uint8_t> b(kMiB, 0x33);
  for (uint32_t o = 0xD0000; o < 0xD4000; ++o) b[o] = named(o);
  for (uint32_t o = 0xE8000; o < 0xEB000; ++o) b[o] = named(o + 1);
  uint32_t at = 0xF0000;
  put_block(b, at, 0x5F00, std::vector<uint8_t>(100, 0x77));  // too short
  if (with_sample) put_block(b, at, 0x5F00, sample_data());
  put_block(b, at, 0x1234, {9, 9, 9, 9});
  put_block(b, at, 0, {});
  return b;
}

struct Roster : ::testing::Test {
  std::string dir = test_temp_dir("port_roster");
  SnesConsole* con = nullptr;
  SynthImage img;
  std::string err;

  void SetUp() override {
    settings("");
    setenv("VORTLE_DATA", (dir + "/data").c_str(), 1);
    std::filesystem::create_directories(dir + "/data");
    write(dir + "/data/s3.sfc", companion_s3(true));
  }
  void TearDown() override {
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_DATA", "VORTLE_TASSO", "VORTLE_ALL_RIDERS"}) unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_data_folder_reset_for_tests();
  }
  static void write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
  }
  void settings(const std::string& text) {
    std::ofstream(dir + "/vortle.ini") << text;
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
  }
  // The game image: every byte names its offset, an idle reset routine, and the image's own upload
  // list at $9D:8000.
  void make_image(size_t size = kMiB) {
    img = SynthImage::make(SynthImage::kLoRom, size, 0x00);
    for (uint32_t o = 0; o < size; ++o) img.bytes[o] = named(o);
    img.put(0x808000, {0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD});
    img.put(0x808100, {0x40});
    img.set_vector(0xFFEA, 0x8100);
    img.set_vector(0xFFFC, 0x8000);
    uint32_t at = 0xE8000;
    put_block(img.bytes, at, 0x0200, {1, 2, 3});
    put_block(img.bytes, at, 0x0400, {4, 5});
    put_block(img.bytes, at, 0, {});
    img.set_title("SYNTH ROSTER");
    img.fix_checksum();
  }
  void start(bool fail_allocation = false) {
    frame_runtime_reset();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_roster_reset_for_tests(fail_allocation);
    port_data_folder_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    if (img.bytes.empty()) make_image();
    testing::internal::CaptureStderr();
    con = SnesInit(img.bytes.data(), img.bytes.size());
    err = testing::internal::GetCapturedStderr();
    ASSERT_NE(con, nullptr);
    NativeRegs.DB = 0x80;
  }
  uint8_t rom(uint32_t addr24) { return img.bytes[img.offset_of(addr24)]; }
  uint16_t rom16(uint32_t addr24) { return (uint16_t)(rom(addr24) | rom(addr24 + 1) << 8); }
  const uint8_t* image() { return con->cart->rom; }
};

TEST_F(Roster, ImageGrowth) {
  settings("game.tasso = 0\n");
  start();
  ASSERT_EQ(con->cart->loaded_size, 4u * kMiB);
  ASSERT_EQ(con->cart->rom_size, 4u * kMiB);
  for (uint32_t copy = 1; copy < 4; ++copy)
    for (uint32_t o : {0x0u, 0x7FC0u, 0x9000u, 0xFFFFFu})
      EXPECT_EQ(image()[copy * kMiB + o], img.bytes[o]) << copy << " " << o;
  // The bus maps the grown banks: $A0:8000 is offset $100000 (Tasso's graphics), $A1:8000 $108000.
  EXPECT_EQ(native_read8(0xA08000), image()[0x100000]);
  EXPECT_EQ(native_read8(0xA18000), image()[0x108000]);
  EXPECT_EQ(native_read8(0xC08000 | 0x123), image()[0x200123]);

  // A 4 MiB image is not copied: its upper banks keep their own bytes.
  make_image(4 * kMiB);
  start();
  EXPECT_EQ(con->cart->loaded_size, 4u * kMiB);
  EXPECT_EQ(image()[0x300000 + 0x1234], named(0x301234));

  // A failed allocation leaves the image and five riders, and the roster not set up.
  make_image();
  start(true);
  EXPECT_EQ(con->cart->loaded_size, kMiB);
  EXPECT_EQ(port_rider_count(), 5);
  EXPECT_NE(err.find("[roster] no memory"), std::string::npos) << err;
  g_ram[0x154F] = 0;
  EXPECT_EQ(port_race_slot_rider(4), -1);
}

TEST_F(Roster, TassoFromTheCompanionSet) {
  start();
  ASSERT_EQ(port_rider_count(), 6);
  EXPECT_EQ(port_roster_is_expanded(), 1);
  EXPECT_NE(err.find("[roster] Tasso added (character 5)"), std::string::npos) << err;
  std::vector<uint8_t> s3 = companion_s3(true);
  EXPECT_TRUE(std::equal(s3.begin() + 0xD0000, s3.begin() + 0xD4000, image() + 0x100000));

  // The sound set, worked by hand: the image's two blocks with their headers, the sample's 6,381
  // bytes from byte 12,141 of the $5F00 block for $C400, its bounds at $5C30, the end at $0800.
  std::vector<uint8_t> want = {3, 0, 0x00, 0x02, 1, 2, 3, 2, 0, 0x00, 0x04, 4, 5, 0xED, 0x18, 0x00, 0xC4};
  std::vector<uint8_t> sample = sample_data();
  want.insert(want.end(), sample.begin() + 12141, sample.begin() + 12141 + 6381);
  want.insert(want.end(), {4, 0, 0x30, 0x5C, 0x00, 0xC4, 0xED, 0xDC, 0, 0, 0x00, 0x08});
  EXPECT_EQ(want.size(), 6410u);
  EXPECT_EQ(std::vector<uint8_t>(image() + 0x108000, image() + 0x108000 + want.size()), want);
  EXPECT_NE(err.find("[roster] Tasso sound set: 6410 bytes"), std::string::npos) << err;
  EXPECT_EQ(port_rider_sound_bank(5), 0xA18000u);
  EXPECT_EQ(port_rider_sound_bank(1), 0u);

  // Record 5: Drako's (slot 1) with the changes Tasso needs, read off the image's tables by hand.
  const RiderRecord* t = port_rider_record(5);
  EXPECT_STREQ(t->name, "Tasso");
  EXPECT_STREQ(port_rider_record(1)->name, "Drako");
  for (int row = 0; row < 2; ++row) {
    uint32_t bytes = row ? 0x8288DC : 0x8288C8, words = row ? 0x828918 : 0x8288F0;
    EXPECT_EQ(t->table_bytes[row][0], 0xA0);
    EXPECT_EQ(t->table_bytes[row][1], rom(bytes + 4 + 1));
    EXPECT_EQ(t->table_bytes[row][2], rom(bytes + 4 + 2));
    EXPECT_EQ(t->table_bytes[row][3], rom(bytes + 4));
    EXPECT_EQ(t->table_words[row][0], 0x8000);
    EXPECT_EQ(t->table_words[row][2], rom16(words + 8 + 4));
    EXPECT_EQ(t->table_words[row][3], rom16(words + 8));
  }
  const uint32_t pointer_rows[4] = {0x828A08, 0x828A3A, 0x828A6C, 0x828A9E};
  for (int row = 0; row < 4; ++row) {
    uint32_t from = pointer_rows[(row & 1) ? 3 : 2];
    EXPECT_EQ(t->table_pointers[row][0], 0x828AF0u);
    EXPECT_EQ(t->table_pointers[row][1], 0x820000u | rom16(pointer_rows[row] + 10 + 2));
    EXPECT_EQ(t->table_pointers[row][3], 0x820000u | rom16(from + 10));
    EXPECT_EQ(t->table_pointers[row][4], 0x820000u | rom16(pointer_rows[row] + 10 + 8));
    EXPECT_EQ(t->attr_rows[row][0], 0x38);
    EXPECT_EQ(t->attr_rows[row][3], rom(0x80C8E9 + 40 * ((row & 1) ? 3 : 2) + 8));
    EXPECT_EQ(t->attr_rows[row][5], rom(0x80C8E9 + 40 * row + 8 + 5));
  }
  EXPECT_EQ(t->data_address, 0x80A5A7u);
  EXPECT_EQ(port_rider_record(3)->data_address, 0x80A5E3u + 45);
  for (int e = 0; e < 8; ++e) EXPECT_EQ(t->table_bytes8[e], rom(0x81C158 + 8 + e));

  // With Tasso chosen, character 1 is answered from his record, character 2 from the game's table.
  port_set_extra_rider_choice(5);
  EXPECT_EQ(g_ram[0x15FE], 5);
  EXPECT_EQ(port_rider_byte(1, 0, 0), 0xA0);
  EXPECT_EQ(port_rider_word(1, 1, 0), 0x8000);
  EXPECT_EQ(port_rider_pointer(1, 0, 1, 5), 0x828AF0u);
  EXPECT_EQ(port_rider_data_address(0, 1, 0x1234), 0x80A5A7u);
  EXPECT_EQ(port_rider_byte(2, 0, 1), rom(0x8288C8 + 9));
  EXPECT_EQ(port_rider_byte8(2, 3), rom(0x81C158 + 19));
  port_set_extra_rider_choice(3);
  EXPECT_EQ(g_ram[0x15FE], 0);
  EXPECT_EQ(port_rider_byte(1, 0, 0), rom(0x8288C8 + 4));
  EXPECT_EQ(port_rider_character(5), 1);
  EXPECT_EQ(port_rider_character(6), 6);
  EXPECT_EQ(port_rider_character(0x104), 4);

  // The six-rider wheel.
  const int riders[6] = {0, 3, 2, 4, 1, 5};
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(port_select_slot_rider(slot), riders[slot]) << slot;
  EXPECT_EQ(port_roster_wheel_slot(214), 1);
  EXPECT_EQ(port_roster_wheel_slot(128), 3);
  EXPECT_EQ(port_roster_wheel_slot(0), 0);
  g_ram[0x1554] = 0;
  EXPECT_EQ(port_roster_wheel_order(3, 0), 0);
  EXPECT_EQ(port_roster_wheel_order(3, 5), 72);
  EXPECT_EQ(port_roster_wheel_order(3, 4), 180);
  EXPECT_EQ(port_roster_wheel_angle(3), 170);
  EXPECT_EQ(port_roster_wheel_angle(4), 128);
  EXPECT_EQ(port_roster_wheel_angle(6), 0);
  for (int a = 0; a < 256; ++a)
    EXPECT_EQ(port_roster_wheel_stop(a), a == 0 || a == 42 || a == 86 || a == 128 || a == 170 || a == 214) << a;
  EXPECT_EQ(port_roster_wheel_row(0, 9), 3);
  int p1 = -1, p2 = -1, p3 = -1;
  port_roster_wheel_params(1, 11, &p1, &p2, &p3);
  EXPECT_EQ(p1, 96);
  EXPECT_EQ(p2, 1);
  EXPECT_EQ(p3, 44);
}

TEST_F(Roster, WithoutTheSampleTheCompanionUploadAreaIsTaken) {
  write(dir + "/data/s3.sfc", companion_s3(false));
  start();
  ASSERT_EQ(port_rider_count(), 6);
  std::vector<uint8_t> s3 = companion_s3(false);
  EXPECT_TRUE(std::equal(s3.begin() + 0xE8000, s3.begin() + 0xE8000 + 12288, image() + 0x108000));
  EXPECT_NE(err.find("[roster] Tasso sound set: 0 bytes"), std::string::npos) << err;
}

// game.tasso 0, or no s3: five riders, and every query answers the game's own tables.
TEST_F(Roster, FiveRidersAnswerTheGamesTables) {
  // The front-slot thresholds at $80:8CEC, falling as the wheel's stops do.
  make_image();
  img.put(0x808CEC, {204, 154, 102, 52, 0});
  img.fix_checksum();
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 0) {
      settings("game.tasso = 0\n");
    } else {
      settings("");
      std::filesystem::remove(dir + "/data/s3.sfc");
    }
    start();
    EXPECT_EQ(con->cart->loaded_size, 4u * kMiB);
    EXPECT_EQ(port_rider_count(), 5);
    EXPECT_EQ(port_roster_is_expanded(), 0);
    if (variant == 1) {
      EXPECT_NE(err.find("[roster] data/s3.sfc not found: Tasso is not available"), std::string::npos) << err;
    }
    EXPECT_STREQ(port_rider_record(4)->name, "Zinna");
    EXPECT_EQ(port_rider_record(2)->table_bytes[1][2], rom(0x8288DC + 8 + 2));
    g_ram[0x15FE] = 5;  // a stale choice names no rider of a five-rider roster
    EXPECT_EQ(port_rider_byte(1, 0, 2), rom(0x8288C8 + 6));
    EXPECT_EQ(port_rider_byte(1, 1, 0x103), rom(0x8288DC + 7));
    EXPECT_EQ(port_rider_word(3, 0, 2), rom16(0x8288F0 + 26));
    EXPECT_EQ(port_rider_word(3, 1, 4), rom16(0x828918 + 28));
    EXPECT_EQ(port_rider_pointer(1, 1, 2, 1), 0x820000u | rom16(0x828A08 + 2 + 170));
    EXPECT_EQ(port_rider_byte8(4, 7), rom(0x81C158 + 39));
    EXPECT_EQ(port_rider_data_address(0, 4, 0xA5F0), 0x80A5F0u);
    EXPECT_EQ(port_rider_sound_bank(5), 0u);
    settings("game.allriders = 0\n");
    port_settings_reset_for_tests();
    port_roster_reset_for_tests();  // the option is read again; the roster is not set up now
    EXPECT_EQ(port_rider_attr_byte(1, 1, 2, 3), rom(0x80C8E9 + 3 + 80 + 40 + 16));
    EXPECT_EQ(port_rider_attr_byte(0, 1, 1, 9), rom(0x80C8E9 + 9 + 40 + 8));
    for (int slot = 0; slot < 5; ++slot) {
      EXPECT_EQ(port_select_slot_rider(slot), rom(0x808B21 + slot));
      EXPECT_EQ(port_roster_wheel_angle(slot), rom(0x808F64 + slot));
      EXPECT_EQ(port_roster_wheel_order(2, slot), rom(0x808CF1 + 10 + slot));
      int p1, p2, p3;
      port_roster_wheel_params(0, slot, &p1, &p2, &p3);
      EXPECT_EQ(p1, rom(0x808D0A + slot));
      EXPECT_EQ(p2, rom(0x808D14 + slot));
      EXPECT_EQ(p3, rom(0x808D0F + slot));
      port_roster_wheel_params(1, slot, &p1, &p2, &p3);
      EXPECT_EQ(p1, rom(0x808D19 + slot));
      EXPECT_EQ(p2, rom(0x808D23 + slot));
      EXPECT_EQ(p3, rom(0x808D1E + slot));
    }
    EXPECT_EQ(port_roster_wheel_row(0, 3), rom(0x808E46));
    EXPECT_EQ(port_roster_wheel_row(1, 3), rom(0x808E47));
    EXPECT_EQ(port_roster_wheel_row(1, 2), 2);
    for (int a = 0; a < 256; ++a)
      EXPECT_EQ(port_roster_wheel_stop(a), a == 0 || a == 52 || a == 102 || a == 154 || a == 204) << a;
    // The first i with the angle at least threshold i, worked by hand: 204 and up 0, 154-203 1,
    // 102-153 2, 52-101 3, 0-51 4.
    const std::pair<int, int> fronts[] = {{255, 0}, {204, 0}, {203, 1}, {154, 1}, {153, 2}, {102, 2},
                                          {101, 3}, {52, 3},  {51, 4},  {1, 4},   {0, 4}};
    for (const auto& [angle, front] : fronts) EXPECT_EQ(port_roster_wheel_slot(angle), front) << angle;
  }
}

// Every rider races: the riders of the roster outside the lineup take race slots 4 on.
TEST_F(Roster, RidersOutsideTheLineupTakeTheShelkSlots) {
  // Each rider's entry 0 of row 0 is its own graphics (bank $90 + r, address $8000 + $100 r). The
  // player's rider (character 0) lists itself and riders 1, 2 and 3 as the lineup; rider 4 (Zinna)
  // is the one left over.
  make_image();
  for (int r = 0; r < 5; ++r)
    for (int i = 0; i < 4; ++i) {
      int lineup = r == 0 ? i : r;
      img.put8(0x8288C8 + 4 * r + i, (uint8_t)(0x90 + lineup));
      img.put16(0x8288F0 + 8 * r + 2 * i, (uint16_t)(0x8000 + 0x100 * lineup));
    }
  img.fix_checksum();
  settings("game.tasso = 0\n");
  start();
  g_ram[0x154F] = 0;
  g_ram[0x1E91] = 0;
  g_ram[0x15FE] = 0;
  const int want[8] = {-1, -1, -1, -1, 4, -1, -1, -1};
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(port_race_slot_rider(slot), want[slot]) << slot;
  // The attribute byte of race slot 4 comes from Zinna's record, entry 0 of the row.
  EXPECT_EQ(port_rider_attr_byte(1, 0, 3, 4), rom(0x80C8E9 + 80 + 32));

  // With Tasso the two riders outside the lineup are Zinna and Tasso.
  settings("");
  start();
  EXPECT_EQ(port_race_slot_rider(4), 4);
  EXPECT_EQ(port_race_slot_rider(5), 5);
  EXPECT_EQ(port_race_slot_rider(6), -1);

  settings("game.allriders = 0\n");
  start();
  EXPECT_EQ(port_race_slot_rider(4), -1);
}

}  // namespace

namespace {

// The lineup image of the test above, with rider 4's graphics and palette where the test knows
// them: graphics at $94:8400 (row 0 entry 0), palette at $82:9000 (pointer row 2 entry 0).
struct ExtraRiders : Roster {
  PpuState* ppu = nullptr;
  void start_race(const std::string& ini) {
    make_image();
    for (int r = 0; r < 5; ++r)
      for (int i = 0; i < 4; ++i) {
        int lineup = r == 0 ? i : r;
        img.put8(0x8288C8 + 4 * r + i, (uint8_t)(0x90 + lineup));
        img.put16(0x8288F0 + 8 * r + 2 * i, (uint16_t)(0x8000 + 0x100 * lineup));
      }
    // Stadium 4 (the ROM byte $81:800C is 1) takes pointer row 2 + row; row 0's palette is another.
    img.put16(0x828A6C + 40, 0x9000);
    img.put16(0x828A08 + 40, 0x9100);
    for (int k = 0; k < 16; ++k) img.put16(0x829000 + 2 * k, (uint16_t)(0x8000 | 0x0421 * k));
    for (int k = 0; k < 16; ++k) img.put16(0x829100 + 2 * k, 0x7C00);
    // The cell of frame 0, part 0: four tiles at $94:8400, +32, +512, +544.
    std::vector<uint8_t> tiles(1024, 0);
    tiles[0] = 0x80;       // row 0 plane 0: pixel (0, 0) colour 1
    tiles[3] = 0x01;       // row 1 plane 1: pixel (7, 1) colour 2
    tiles[16 + 4] = 0x10;  // row 2 plane 2: pixel (3, 2) colour 4
    tiles[17 + 6] = 0x08;  // row 3 plane 3: pixel (4, 3) colour 8
    for (int k : {14, 15, 30, 31}) tiles[32 + k] = 0xFF;  // top-right tile, row 7: colour 15
    tiles[512] = tiles[513] = 0x0F;                       // bottom-left tile, row 0, pixels 4-7: colour 3
    img.put(0x948400, tiles);
    img.fix_checksum();
    settings(ini);
    start();
    ppu = con->ppu;
    g_ram[0x154F] = 0;
    g_ram[0x1E91] = 0;
    g_ram[0x15FE] = 0;
  }
  // An object of race slot SLOT whose four sprites start at OAM byte index O, drawn by the game.
  void object(int slot, uint8_t o, uint8_t y = 0x50, uint8_t last_y = 0x50) {
    for (int part = 0; part < 4; ++part) {
      g_ram[0x1600 + o + 4 * part] = (uint8_t)(0x20 + 16 * part);
      g_ram[0x1601 + o + 4 * part] = part == 3 ? last_y : y;
      g_ram[0x1602 + o + 4 * part] = 0x44;
      g_ram[0x1603 + o + 4 * part] = 0x31;
    }
    g_ram[0x0007] = o;
    NativeRegs.X = (uint16_t)slot;
    port_object_sprite_hook();
  }
  // The game's sprite upload: the work-RAM table into OAM.
  void upload() { memcpy(ppu->oam, g_ram + 0x1600, 544); }
};

TEST_F(ExtraRiders, TaggedShelkSpritesAreDrawnAsTheRider) {
  start_race("game.tasso = 0\n");
  g_ram[0x1961 + 4] = 0;
  object(4, 0x20);
  object(4, 0x20, 0x50, 0xE0);  // drawn again, part 3 hidden by the game: tags 4 to 6
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(g_ram[0x1601 + 0x20 + 4 * part], 0xF0) << part;
    EXPECT_EQ(g_ram[0x1602 + 0x20 + 4 * part], 4 + part) << part;
    EXPECT_EQ(g_ram[0x1603 + 0x20 + 4 * part], 0xA5) << part;
  }
  EXPECT_EQ(g_ram[0x1601 + 0x2C], 0xE0);
  object(5, 0x40);  // race slot 5 rides as the game's own Shelk rider
  EXPECT_EQ(g_ram[0x1641], 0x50);
  upload();
  port_extra_sprites_frame();
  ASSERT_EQ(ppu->overlay_count, 3);
  const OverlaySprite& s = ppu->overlay[0];
  EXPECT_EQ(s.x, 0x20);
  EXPECT_EQ(s.y, 0x50);
  EXPECT_EQ(s.width, 16);
  EXPECT_EQ(s.height, 16);
  EXPECT_EQ(s.stride, 16);
  EXPECT_EQ(s.priority, 2);
  EXPECT_EQ(s.order, 8);
  EXPECT_EQ(s.sequence, 1u);
  EXPECT_EQ(ppu->overlay[2].order, 10);

  // The cell of part 0, worked by hand from the tiles and the palette (colour k = $0421 x k).
  std::vector<uint16_t> want(256, 0);
  auto colour = [](int k) { return (uint16_t)(0x8000 | 0x0421 * k); };
  want[0] = colour(1);
  want[1 * 16 + 7] = colour(2);
  want[2 * 16 + 3] = colour(4);
  want[3 * 16 + 4] = colour(8);
  for (int x = 8; x < 16; ++x) want[7 * 16 + x] = colour(15);
  for (int x = 4; x < 8; ++x) want[8 * 16 + x] = colour(3);
  EXPECT_EQ(std::vector<uint16_t>(s.pixels, s.pixels + 256), want);

  // An entry the game moved is not drawn; tags older than eight frames are not drawn.
  ppu->oam[4 * 9 + 1] = 0x60;
  port_extra_sprites_frame();
  EXPECT_EQ(ppu->overlay_count, 2);
  for (int age = 3; age <= 8; ++age) port_extra_sprites_frame();
  EXPECT_EQ(ppu->overlay_count, 2);
  port_extra_sprites_frame();
  EXPECT_EQ(ppu->overlay_count, 0);
}

TEST_F(ExtraRiders, LimitsPlacesAndTheSwitch) {
  start_race("game.tasso = 0\n");
  // Eight objects and one sprite of a ninth: 33 candidates give 32 sprites.
  for (int n = 0; n < 8; ++n) object(4, (uint8_t)(16 * n));
  for (int part = 1; part < 4; ++part) g_ram[0x1601 + 128 + 4 * part] = 0xE8;
  g_ram[0x0007] = 128;
  g_ram[0x1601 + 128] = 0x50;
  NativeRegs.X = 4;
  port_tag_rider_sprites();
  upload();
  port_extra_sprites_frame();
  EXPECT_EQ(ppu->overlay_count, 32);

  // X 400 and 300 (bit 8 in the high table) with a right extension of 46.
  ppu_set_extra_width(ppu, 46);
  object(4, 0);
  upload();
  ppu->oam[0] = 144;  // 400
  ppu->oam[4] = 44;   // 300
  ppu->oam[512] = 0x05;
  port_extra_sprites_frame();
  ASSERT_GE(ppu->overlay_count, 2);
  EXPECT_EQ(ppu->overlay[0].x, -112);
  EXPECT_EQ(ppu->overlay[1].x, 300);

  // With game.allriders 0 nothing is tagged and the list stays empty.
  start_race("game.tasso = 0\ngame.allriders = 0\n");
  object(4, 0x20);
  EXPECT_EQ(g_ram[0x1621], 0x50);
  EXPECT_EQ(g_ram[0x1623], 0x31);
  upload();
  port_extra_sprites_frame();
  EXPECT_EQ(ppu->overlay_count, 0);
}

}  // namespace

namespace {

// The upload-list scan: a block whose data would reach past the data ends the list; the data
// addresses step from $FFFF of a bank to $8000 of the next; at most MAX blocks.
TEST(UploadBlocks, ScanBounds) {
  std::vector<uint8_t> d(0x30000, 0);
  uint32_t at = 0x17FF0;  // $82:FFF0
  put_block(d, at, 0x1000, std::vector<uint8_t>(0x20, 1));  // crosses into $83:8000
  put_block(d, at, 0x2000, {2, 2});
  put_block(d, at, 0, {});
  UploadBlock b[4];
  ASSERT_EQ(port_upload_blocks_scan(d.data(), (uint32_t)d.size(), 0x82FFF0, b, 4), 2);
  EXPECT_EQ(b[0].address, 0x1000);
  EXPECT_EQ(b[0].length, 0x20);
  EXPECT_EQ(b[0].data, 0x82FFF4u);
  EXPECT_EQ(b[1].address, 0x2000);
  EXPECT_EQ(b[1].data, 0x838018u);  // 4 + $20 + 4 bytes on, past $82:FFFF
  EXPECT_EQ(port_upload_blocks_scan(d.data(), (uint32_t)d.size(), 0x82FFF0, b, 1), 1);
  // A block reaching past the data's end, or a header past it, ends the list.
  std::vector<uint8_t> short_data(d.begin(), d.begin() + 0x17FF0 + 4 + 0x20 + 4 + 1);
  EXPECT_EQ(port_upload_blocks_scan(short_data.data(), (uint32_t)short_data.size(), 0x82FFF0, b, 4), 1);
  std::vector<uint8_t> cut(d.begin(), d.begin() + 0x17FF0 + 4 + 0x1F);
  EXPECT_EQ(port_upload_blocks_scan(cut.data(), (uint32_t)cut.size(), 0x82FFF0, b, 4), 0);
}

// The environment switches win over vortle.ini: VORTLE_TASSO 0 keeps five riders; VORTLE_ALL_RIDERS
// 0 keeps the Shelk riders.
TEST_F(Roster, EnvironmentSwitches) {
  settings("game.tasso = 1\ngame.allriders = 1\n");
  setenv("VORTLE_TASSO", "0", 1);
  setenv("VORTLE_ALL_RIDERS", "0", 1);
  start();
  EXPECT_EQ(port_rider_count(), 5);
  EXPECT_EQ(port_all_riders_active(), 0);
  unsetenv("VORTLE_ALL_RIDERS");
  unsetenv("VORTLE_TASSO");
  start();
  EXPECT_EQ(port_rider_count(), 6);
  EXPECT_EQ(port_all_riders_active(), 1);
}

}  // namespace
