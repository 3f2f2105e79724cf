// Stadiums and their courses through SnesInit (the title's init hook) on synthetic images: the
// game image s4 with its own course streams and race rows, the companion set s1 with streams whose
// runs are marked by bit 6 and race rows that differ from s4's in known words. The test program
// carries no built-in images, so s1 reaches the port only through VORTLE_GENA_ROM.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/hash.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "port/native/native_layer.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/settings.h"
#include "port/stadium.h"
#include "port/stadium_selector.h"
#include "port/title.h"
#include "host/startup/title_descriptor.h"
#include "console/video/ppu.h"
#include "runtime/dispatch.h"
#include "runtime/registries.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {

constexpr uint32_t kCourse = 0x14000;  // $7F:4000 in g_ram

// The code at $81:A18B that the course decoder continues into: it notes its widths and returns 7.
struct Continued {
  int calls;
  uint8_t m, x;
} g_continued;
uint32_t continued_body(CpuState* cpu) {
  g_continued.calls++;
  g_continued.m = cpu->M;
  g_continued.x = cpu->Xf;
  return 7;
}
const DispatchEntry kEntries[] = {{0x81A18B, {nullptr, nullptr, continued_body, nullptr}, 0}};
RamGuardRecord g_guards[] = {{0xFFFFFFFF, 0, 0}};
ProgramModule g_module{"stadium_test", nullptr, kEntries, 1, g_guards, 1, 0, {}, nullptr, nullptr};

void put_words(std::vector<uint8_t>& b, uint32_t at, const std::vector<uint16_t>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    b[at + 2 * i] = (uint8_t)words[i];
    b[at + 2 * i + 1] = (uint8_t)(words[i] >> 8);
  }
}

// Ten streams at a bank-$81 table triple (offsets, lengths, bytes).
void put_streams(std::vector<uint8_t>& b, uint32_t offsets, uint32_t lengths, uint32_t bytes,
                 const std::vector<std::vector<uint8_t>>& streams) {
  uint32_t at = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    put_words(b, offsets + 2 * (uint32_t)i, {(uint16_t)at});
    put_words(b, lengths + 2 * (uint32_t)i, {(uint16_t)streams[i].size()});
    std::copy(streams[i].begin(), streams[i].end(), b.begin() + bytes + at);
    at += (uint32_t)streams[i].size();
  }
}

// A race-row list pointer (index LIST) at $81:8010 / $81:8040.
void put_row_pointer(std::vector<uint8_t>& b, int list, uint16_t ptr) {
  b[0x8010 + list] = (uint8_t)ptr;
  b[0x8040 + list] = (uint8_t)(ptr >> 8);
}

// The companion set's stream i: a plain byte, a bit-6 run whose count itself has bit 6 set, a 9
// and another plain byte. Stream 8 is long: 16 runs of 255 and ten plain bytes.
std::vector<uint8_t> companion_stream(int i) {
  if (i == 8) {
    std::vector<uint8_t> s;
    for (int k = 0; k < 16; ++k) s.insert(s.end(), {0x41, 0xFF});
    s.insert(s.end(), 10, 0x22);
    return s;
  }
  return {(uint8_t)(0x20 + i), 0x45, 0x41, 0x09, (uint8_t)(0x30 + i)};
}

// What the game's decoder makes of companion stream i (i != 8), worked by hand: cell 0 the plain
// byte, cells 1-65 the run $85 (65 = $41), the 9 at 66 with its copies at 67-71, then the second
// plain byte over 67.
std::vector<uint8_t> companion_course(int i) {
  std::vector<uint8_t> c(4096, 0);
  c[0] = (uint8_t)(0x20 + i);
  for (int k = 1; k <= 65; ++k) c[k] = 0x85;
  for (int k = 66; k <= 71; ++k) c[k] = 9;
  c[67] = (uint8_t)(0x30 + i);
  return c;
}

// Race rows: list 0 at $81:9000 in both images, one row of count 27 (two tile words at rows 27 and
// 29) and one of count 29 (one word); the companion set differs in the first and the third word.
constexpr uint32_t kRowList = 0x9000;
const std::vector<uint16_t> kOwnRows = {27, 0x1111, 0x2222, 29, 0x3333, 0};
const std::vector<uint16_t> kCompanionRows = {27, 0xAAAA, 0x2222, 29, 0xCCCC, 0};

std::vector<uint8_t> companion_set() {
  std::vector<uint8_t> b(1 << 20, 0x11);
  std::vector<std::vector<uint8_t>> streams;
  for (int i = 0; i < 10; ++i) streams.push_back(companion_stream(i));
  put_streams(b, 0x8C59, 0x8C6D, 0x8C81, streams);
  for (int list = 0; list < 48; ++list) put_row_pointer(b, list, 0x7000);
  put_row_pointer(b, 0, kRowList);
  put_words(b, kRowList, kCompanionRows);
  return b;
}

uint16_t word_at(const uint8_t* p, uint32_t at) { return (uint16_t)(p[at] | p[at + 1] << 8); }

struct Stadiums : ::testing::Test {
  std::string dir = test_temp_dir("port_stadium");
  std::string s1 = dir + "/s1.sfc";
  SnesConsole* con = nullptr;
  std::string err;

  void SetUp() override {
    settings("");
    setenv("VORTLE_DATA", (dir + "/data").c_str(), 1);
    write(s1, companion_set());
  }
  void TearDown() override {
    for (const char* v : {"VORTLE_SETTINGS", "VORTLE_DATA", "VORTLE_GENA_ROM", "VORTLE_STADIUM", "VORTLE_COURSES"})
      unsetenv(v);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_data_folder_reset_for_tests();
    dispatch_bind_module(nullptr);
  }
  static void write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
  }
  void settings(const std::string& text) {
    std::ofstream(dir + "/vortle.ini") << text;
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
  }
  // The game image: own streams 0-3 for the decoder cases, race rows as above.
  static SynthImage game_image() {
    SynthImage img = SynthImage::make(SynthImage::kLoRom, 1 << 20, 0x00);
    img.put(0x808000, {0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42, 0xCB, 0x80, 0xFD});
    img.put(0x808100, {0x40});
    img.set_vector(0xFFEA, 0x8100);
    img.set_vector(0xFFFC, 0x8000);
    std::vector<uint8_t> runs;
    for (int k = 0; k < 17; ++k) runs.insert(runs.end(), {0x81, 0xFF});
    put_streams(img.bytes, 0x8C62, 0x8C76, 0x8C8A,
                {{0x12, 0x34}, {0x09}, {0x85, 0x00, 0x12}, runs, {0x45, 0x03}});
    for (int list = 0; list < 48; ++list) put_row_pointer(img.bytes, list, 0x7000);
    put_row_pointer(img.bytes, 0, kRowList);
    put_words(img.bytes, kRowList, kOwnRows);
    img.fix_checksum();
    return img;
  }
  // A fresh runtime and console; the title's init hook runs inside SnesInit. EXPECTED_CRC as for
  // port_stadium_reset_for_tests.
  void start(int64_t expected_crc = -1) {
    frame_runtime_reset();
    port_settings_reset_for_tests();
    port_flow_reset_for_tests();
    port_stadium_reset_for_tests(expected_crc);
    port_data_folder_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    SynthImage img = game_image();
    testing::internal::CaptureStderr();
    con = SnesInit(img.bytes.data(), img.bytes.size());
    err = testing::internal::GetCapturedStderr();
    ASSERT_NE(con, nullptr);
  }
  uint8_t* image() { return con->cart->rom; }
  uint16_t row_word(int k) { return word_at(image(), kRowList + (uint32_t)k * 2); }
};

// Without a companion set Stadium 1 plays as 3 and Stadium 2 as 4, each saying what it needs; the
// ROM byte $81:800C follows.
TEST_F(Stadiums, WithoutTheCompanionSetStadiumsOneAndTwoFallBack) {
  settings("game.stadium = 1\n");
  start();
  EXPECT_NE(err.find("[vortle] Stadium 1 needs data/s1.sfc"), std::string::npos) << err;
  EXPECT_EQ(port_stadium_number(), 3);
  EXPECT_EQ(image()[0x800C], 0);
  EXPECT_EQ(port_course_set(), -1);

  struct Case {
    int chosen, played;
    uint8_t rom_byte;
  } cases[] = {{2, 4, 1}, {1, 3, 0}, {4, 4, 1}, {3, 3, 0}, {0, 4, 1}, {7, 4, 1}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    port_stadium_select(c.chosen);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(port_stadium_number(), c.played) << c.chosen;
    EXPECT_EQ(image()[0x800C], c.rom_byte) << c.chosen;
    bool needs = c.chosen == 1 || c.chosen == 2;
    EXPECT_EQ(out.find("needs data/s1.sfc") != std::string::npos, needs) << c.chosen << out;
  }
  // The own race rows stay.
  EXPECT_EQ(row_word(1), 0x1111);
}

// game.courses 2 with Stadium 4: the Stadium 2 streams (4-7 and the extra 9) replace the decoded
// course in the native engine; choosing Stadium 3 after 1 puts the image's own race rows back.
TEST_F(Stadiums, CompanionCoursesAndRaceRows) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  settings("game.courses = 2\ngame.stadium = 4\n");
  start();
  EXPECT_NE(err.find("[vortle] using Stadium 2 courses from the Gen A ROM\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[vortle] Gen A race rows: 2 tile words differ\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[vortle] this build knows no checksum of the Stadium 1 dump"), std::string::npos) << err;
  EXPECT_EQ(port_stadium_number(), 4);
  EXPECT_EQ(image()[0x800C], 1);
  EXPECT_EQ(port_course_set(), 1);
  EXPECT_EQ(row_word(1), 0xAAAA);
  EXPECT_EQ(row_word(2), 0x2222);
  EXPECT_EQ(row_word(4), 0xCCCC);

  EngineMode = 1;
  for (int course = 0; course <= 8; ++course) {
    memset(g_ram + kCourse, 0xEE, 4096);
    native_course_number_hook(course);
    int stream = course == 8 ? 9 : 4 + (course & 3);
    std::vector<uint8_t> got(g_ram + kCourse, g_ram + kCourse + 4096);
    EXPECT_EQ(got, companion_course(stream)) << "course " << course;
  }
  // Course numbers past 8 and the recompiled engine leave the buffer to the game's own decoder.
  memset(g_ram + kCourse, 0xEE, 4096);
  native_course_number_hook(9);
  EXPECT_EQ(g_ram[kCourse], 0xEE);
  EngineMode = 0;
  native_course_number_hook(0);
  EXPECT_EQ(g_ram[kCourse], 0xEE);

  // Stadium 1 and then 3, with no courses setting: the companion rows, then the image's own.
  settings("");
  port_settings_reset_for_tests();
  port_stadium_select(1);
  EXPECT_EQ(port_stadium_number(), 1);
  EXPECT_EQ(image()[0x800C], 0);
  EXPECT_EQ(port_course_set(), 0);
  EXPECT_EQ(row_word(1), 0xAAAA);
  EXPECT_EQ(port_stadium_branch_test(3, 0), 1);
  EXPECT_EQ(port_stadium_branch_test(1, 1), 0);
  port_stadium_select(3);
  EXPECT_EQ(port_course_set(), -1);
  EXPECT_EQ(row_word(1), 0x1111);
  EXPECT_EQ(row_word(4), 0x3333);
  EXPECT_EQ(port_stadium_branch_test(1, 1), 1);
  EXPECT_EQ(port_stadium_branch_test(3, 0), 0);
  port_stadium_select(2);
  EXPECT_EQ(port_course_set(), 1);
  EXPECT_EQ(port_stadium_number(), 2);
  EXPECT_EQ(image()[0x800C], 1);
}

// A console created again later in the run (a new image, the run's choices kept): the image grows
// again and the active Stadium 1 courses put their race rows into it.
TEST_F(Stadiums, AConsoleCreatedAgainInTheRun) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  settings("game.stadium = 1\n");
  start();
  ASSERT_EQ(row_word(1), 0xAAAA);
  SynthImage img = game_image();
  testing::internal::CaptureStderr();
  con = SnesInit(img.bytes.data(), img.bytes.size());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->cart->loaded_size, 4u << 20);
  EXPECT_EQ(port_stadium_number(), 1);
  EXPECT_EQ(row_word(1), 0xAAAA);
  EXPECT_EQ(row_word(4), 0xCCCC);
}

// VORTLE_STADIUM and VORTLE_COURSES win over vortle.ini.
TEST_F(Stadiums, EnvironmentSwitches) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  settings("game.stadium = 3\ngame.courses = 0\n");
  setenv("VORTLE_STADIUM", "2", 1);
  start();
  EXPECT_EQ(port_stadium_number(), 2);
  EXPECT_EQ(port_course_set(), 1);
  setenv("VORTLE_STADIUM", "3", 1);
  setenv("VORTLE_COURSES", "1", 1);
  start();
  EXPECT_EQ(port_stadium_number(), 3);
  EXPECT_EQ(port_course_set(), 0);
}

// The native path clears the buffer and stops at output position 4,088; a run may still fill up
// to 4,096.
TEST_F(Stadiums, NativeCourseStopsAt4088) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  settings("game.stadium = 1\n");
  start();
  ASSERT_EQ(port_course_set(), 0);
  EngineMode = 1;
  memset(g_ram + kCourse, 0xEE, 4096);
  g_ram[kCourse + 4096] = 0xEE;
  native_course_number_hook(8);  // Stadium 1's extra course: stream 8
  for (int k = 0; k < 4080; ++k) ASSERT_EQ(g_ram[kCourse + k], 0x81) << k;
  for (int k = 4080; k < 4088; ++k) EXPECT_EQ(g_ram[kCourse + k], 0x22) << k;
  for (int k = 4088; k < 4096; ++k) EXPECT_EQ(g_ram[kCourse + k], 0) << k;
  EXPECT_EQ(g_ram[kCourse + 4096], 0xEE);
  EngineMode = 0;
}

// A companion set that is not the known dump, or cannot be read, leaves Stadium 1 to Stadium 3.
TEST_F(Stadiums, RefusedCompanionSets) {
  std::vector<uint8_t> good = companion_set();
  uint32_t crc = crc32_compute(good.data(), good.size());
  std::string short_set = dir + "/short.sfc";
  write(short_set, std::vector<uint8_t>(good.begin(), good.end() - 1));
  std::string huge = dir + "/huge.sfc";
  write(huge, {});
  ASSERT_EQ(truncate(huge.c_str(), (off_t)8 << 30), 0);
  struct Case {
    const char* what;
    std::string path;
    int64_t expected;
    std::string message;
  } cases[] = {
      {"wrong checksum", s1, (int64_t)(crc ^ 1), "[vortle] the Stadium 1 dump is not the expected one\n"},
      {"one byte short", short_set, -2, "[vortle] the Stadium 1 dump is not the expected one\n"},
      {"set empty", "", (int64_t)crc, "[vortle] cannot open VORTLE_GENA_ROM ''\n"},
      {"missing file", dir + "/none.sfc", (int64_t)crc, "[vortle] cannot open VORTLE_GENA_ROM '" + dir + "/none.sfc'\n"},
      // Special and oversized files are refused before a byte is read, naming the file and the reason.
      {"a device", "/dev/zero", (int64_t)crc,
       "[vortle] cannot use VORTLE_GENA_ROM: /dev/zero: refused, a device, not a regular file\n"},
      {"a sparse 8 GB file", huge, (int64_t)crc,
       "[vortle] cannot use VORTLE_GENA_ROM: " + huge + ": refused, 8589934592 bytes is more than the 1048576 this file may hold\n"},
  };
  for (const Case& c : cases) {
    setenv("VORTLE_GENA_ROM", c.path.c_str(), 1);
    settings("game.stadium = 1\n");
    start(c.expected);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << err;
    EXPECT_NE(err.find("[vortle] Stadium 1 needs data/s1.sfc"), std::string::npos) << c.what << err;
    EXPECT_EQ(port_stadium_number(), 3) << c.what;
    EXPECT_EQ(port_course_set(), -1) << c.what;
    EXPECT_EQ(row_word(1), 0x1111) << c.what;
    // The load is tried once per run: asking again says nothing more.
    testing::internal::CaptureStderr();
    EXPECT_EQ(port_stadium_data_load(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
  // The known checksum is accepted without the unverified line.
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  start((int64_t)crc);
  EXPECT_EQ(port_course_set(), 0);
  EXPECT_EQ(err.find("unverified"), std::string::npos) << err;
}

// The recompiled engine's replacement of the game's decoder, from a CpuState as the generated
// code hands it over.
TEST_F(Stadiums, CourseLoadBodyLeavesTheGameLoopsState) {
  start();
  dispatch_bind_module(&g_module);
  struct Case {
    int course;
    uint16_t read, out;
    int last_run;
    std::vector<uint8_t> cells;  // the first cells; the rest stay 0
  } cases[] = {
      {0, 2, 2, -1, {0x12, 0x34}},
      {1, 1, 1, -1, {9, 9, 9, 9, 9, 9}},
      {2, 3, 1, 0x85, {0x12}},
      {4, 2, 2, -1, {0x45, 0x03}},  // the game's own format: $45 has bit 7 clear, a plain byte
  };
  for (const Case& c : cases) {
    g_continued = {};
    memset(g_ram + kCourse, 0, 4096);
    CpuState cpu;
    cpu_state_init(&cpu, g_ram);
    cpu.D = 0x0100;
    cpu.S = 0x01F0;
    cpu.DB = 0x80;
    cpu.PB = 0x81;
    cpu.M = 0;
    cpu.Xf = 0;
    cpu.E = 0;
    cpu.X = (uint16_t)(2 * c.course);
    g_ram[0x100] = g_ram[0x101] = g_ram[0x102] = 0xEE;
    uint64_t cycles = cpu.cycles, master = cpu.master_clock;
    EXPECT_EQ(port_course_load_body(&cpu), 7u) << c.course;
    EXPECT_EQ(g_continued.calls, 1);
    EXPECT_EQ(g_continued.m, 1);
    EXPECT_EQ(g_continued.x, 0);
    const DispatchLogEvent& jump = g_dispatch_log.events[(g_dispatch_log.total - 1) % kDispatchLogSize];
    EXPECT_EQ(jump.pc24, 0x81A18Bu);
    EXPECT_EQ(jump.source_pc24, 0x81A130u);
    EXPECT_EQ(g_ram[0x100], 0);
    EXPECT_EQ(g_ram[0x101], 0);
    EXPECT_EQ(g_ram[0x102], c.last_run < 0 ? 0xEE : c.last_run) << c.course;
    EXPECT_EQ(g_ram[0x1F0], 0x80);  // DB pushed
    EXPECT_EQ(cpu.S, 0x01EF);
    EXPECT_EQ(cpu.P & 0x30, 0x20);
    EXPECT_EQ(cpu.M, 1);
    EXPECT_EQ(cpu.Xf, 0);
    EXPECT_EQ(cpu.DB, 0x7F);
    EXPECT_EQ(cpu.PB, 0x81);
    EXPECT_EQ(cpu.X, c.read) << c.course;
    EXPECT_EQ(cpu.Y, c.out) << c.course;
    EXPECT_EQ(cpu.cycles - cycles, 30u * c.read + 40) << c.course;
    EXPECT_EQ(cpu.master_clock - master, 8u * (30u * c.read + 40)) << c.course;
    std::vector<uint8_t> want(4096, 0);
    std::copy(c.cells.begin(), c.cells.end(), want.begin());
    EXPECT_EQ(std::vector<uint8_t>(g_ram + kCourse, g_ram + kCourse + 4096), want) << c.course;
  }

  // Seventeen runs of 255 cells: the buffer ends at $7F:4FFF, the rest of bank $7F stays.
  CpuState cpu;
  cpu_state_init(&cpu, g_ram);
  cpu.S = 0x01F0;
  cpu.X = 6;
  g_ram[kCourse + 4096] = 0xEE;
  EXPECT_EQ(port_course_load_body(&cpu), 7u);
  EXPECT_EQ(cpu.X, 34);
  EXPECT_EQ(cpu.Y, 4096);
  EXPECT_EQ(g_ram[kCourse + 4095], 0x81);
  EXPECT_EQ(g_ram[kCourse + 4096], 0xEE);
}

// With Stadium 1's courses active the recompiled decoder takes the extracted streams.
TEST_F(Stadiums, CourseLoadBodyTakesTheActiveSet) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  settings("game.stadium = 1\n");
  start();
  dispatch_bind_module(&g_module);
  for (int course : {2, 6}) {
    CpuState cpu;
    cpu_state_init(&cpu, g_ram);
    cpu.S = 0x01F0;
    cpu.X = (uint16_t)(2 * course);
    memset(g_ram + kCourse, 0, 4096);
    EXPECT_EQ(port_course_load_body(&cpu), 7u);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + kCourse, g_ram + kCourse + 4096), companion_course(course & 3)) << course;
    EXPECT_EQ(cpu.X, 5);
    EXPECT_EQ(cpu.Y, 68);
    EXPECT_EQ(g_ram[2], 0x85);
  }
}

// The race-row comparison's bounds, on one list (or five) of hand-made rows.
TEST(RaceRows, ListsAndRecordsAreBounded) {
  struct Case {
    const char* what;
    std::vector<uint16_t> own, companion;  // list 0's words
    int lists;                             // lists 0..lists-1 hold the same rows
    int expected;
  };
  std::vector<uint16_t> own40, comp40;
  for (int r = 0; r < 40; ++r) {
    own40.insert(own40.end(), {29, 0x0100});
    comp40.insert(comp40.end(), {29, 0x0200});
  }
  std::vector<uint16_t> own15 = {1}, comp15 = {1};
  for (int k = 0; k < 15; ++k) {
    own15.push_back(0x0100);
    comp15.push_back(0x0200);
  }
  own15.push_back(0);
  comp15.push_back(0);
  Case cases[] = {
      {"32 rows at most", own40, comp40, 1, 32},
      {"64 records at most", own15, comp15, 5, 64},
      {"a count of 0 ends the list", {29, 1, 0, 29, 1}, {29, 2, 0, 29, 2}, 1, 1},
      {"a count above 29 ends the list", {29, 1, 30, 1}, {29, 2, 30, 2}, 1, 1},
      {"differing counts end the list", {29, 1, 29, 1}, {29, 2, 27, 2, 2}, 1, 1},
      {"equal words are not recorded", {27, 5, 6, 29, 7, 0}, {27, 5, 9, 29, 7, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> own(1 << 20, 0), comp(1 << 20, 0);
    for (int list = 0; list < c.lists; ++list) {
      uint16_t at = (uint16_t)(0x9000 + list * 0x100);
      put_row_pointer(own, list, at);
      put_row_pointer(comp, list, at);
      put_words(own, at, c.own);
      put_words(comp, at, c.companion);
    }
    port_race_rows_compare(comp.data(), own.data(), (uint32_t)own.size());
    int count = 0;
    const RaceRowDiff* rows = port_race_rows(&count);
    EXPECT_EQ(count, c.expected) << c.what;
    if (std::string(c.what) == "equal words are not recorded") {
      EXPECT_EQ(rows[0].offset, 0x9004u);
      EXPECT_EQ(rows[0].companion, 9);
      EXPECT_EQ(rows[0].own, 6);
    }
  }
  // A pointer below $8000 is no list; a tile word reaching past the image's end ends everything,
  // the later lists too.
  std::vector<uint8_t> own(1 << 20, 0), comp(1 << 20, 0);
  put_row_pointer(own, 0, 0x7FFF);
  put_row_pointer(comp, 0, 0x9000);
  put_words(own, 0x7FFF, {29, 1});
  put_words(comp, 0x9000, {29, 2});
  put_row_pointer(own, 1, 0xFFFC);
  put_row_pointer(comp, 1, 0xFFFC);
  put_words(own, 0xFFFC, {1, 1});
  put_words(comp, 0xFFFC, {1, 2});
  put_row_pointer(own, 2, 0x9100);
  put_row_pointer(comp, 2, 0x9100);
  put_words(own, 0x9100, {29, 1});
  put_words(comp, 0x9100, {29, 2});
  port_race_rows_compare(comp.data(), own.data(), 0xFFFF);
  int count = -1;
  port_race_rows(&count);
  EXPECT_EQ(count, 0);
  port_stadium_reset_for_tests();
}

// A custom course written in the companion set's run spelling is converted once; one that already
// uses $80-$BF is left as it is.
TEST(CourseFiles, RunBytesInTheCompanionSpellingAreConverted) {
  struct Case {
    std::vector<uint8_t> in, out;
  } cases[] = {
      {{0x40, 0x05, 0x7F, 0x09, 0x3F, 0xC0}, {0x80, 0x05, 0xBF, 0x09, 0x3F, 0xC0}},
      {{0x40, 0x85, 0x7F}, {0x40, 0x85, 0x7F}},
      {{0x01, 0xBF, 0x55}, {0x01, 0xBF, 0x55}},
      {{0x01, 0x02, 0xC5}, {0x01, 0x02, 0xC5}},
  };
  for (Case& c : cases) {
    std::vector<uint8_t> b = c.in;
    port_course_runs_convert(b.data(), (uint32_t)b.size());
    EXPECT_EQ(b, c.out);
  }
}

// The label for Stadium 4, looked at once as a picture ("< STADIUM 4 >" in white with a dark
// outline on a clear ground) and pinned by its CRC-32; the probes pin what the design states.
TEST(StadiumSelector, LabelBitmap) {
  std::vector<uint16_t> b(kLabelWidth * kLabelHeight, 0x1234);
  port_stadium_label_render(b.data(), "< STADIUM 4 >");
  EXPECT_EQ(crc32_compute(b.data(), b.size() * 2), 0x36F2790Bu);
  int first = kLabelWidth, last = -1;
  for (int y = 0; y < kLabelHeight; ++y)
    for (int x = 0; x < kLabelWidth; ++x) {
      uint16_t v = b[y * kLabelWidth + x];
      EXPECT_TRUE(v == 0 || v == 0xFFFF || v == 0xA000) << x << "," << y;
      if (v == 0xFFFF) {
        EXPECT_TRUE(y >= 1 && y <= 8) << y;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  // '<' starts at column 1 + 4 of its cell's first row; '>' ends at column 97 + 5.
  EXPECT_EQ(first, 1 + 1);
  EXPECT_EQ(last, 97 + 5);
  EXPECT_EQ(b[1 * kLabelWidth + 5], 0xFFFF);
  EXPECT_EQ(b[1 * kLabelWidth + 4], 0xA000);
  EXPECT_EQ(b[0 * kLabelWidth + 5], 0xA000);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[9 * kLabelWidth + 105], 0);
  // Column 104 is the last of the thirteenth cell: "< STADIUM 4 >" fills columns 1 to 104.
  std::vector<uint16_t> full(kLabelWidth * kLabelHeight);
  port_stadium_label_render(full.data(), "UUUUUUUUUUUUUX");
  EXPECT_EQ(full[2 * kLabelWidth + 104], 0xFFFF);  // 'U' row 1: "##....##", last pixel of cell 13
  EXPECT_EQ(full[2 * kLabelWidth + 105], 0xA000);
  EXPECT_EQ(full[2 * kLabelWidth + 1], 0xFFFF);
}

struct Selector : Stadiums {
  const TitleDescriptor* title = port_title_descriptor();
  PpuState* ppu() { return con->ppu; }
  void frame_end(uint8_t mode, uint8_t pad = 0) {
    g_ram[0x76] = mode;
    g_ram[0x26] = pad;
    title->on_frame_end(1);
  }
  std::string ini() {
    std::vector<uint8_t> b = test_read_file(dir + "/vortle.ini");
    return std::string(b.begin(), b.end());
  }
};

TEST_F(Selector, LabelOnTheWaitingScreens) {
  start();
  for (uint8_t mode : {0, 12, 14, 3, 1}) {
    frame_end(mode);
    bool shown = mode == 0 || mode == 12 || mode == 14;
    EXPECT_EQ(port_stadium_selector_shown(), shown ? 1 : 0) << (int)mode;
    EXPECT_EQ(ppu()->overlay_count, shown ? 1 : 0) << (int)mode;
    if (!shown) continue;
    const OverlaySprite& s = ppu()->overlay[0];
    EXPECT_EQ(s.x, 75);
    EXPECT_EQ(s.y, 213);
    EXPECT_EQ(s.width, 106);
    EXPECT_EQ(s.height, 10);
    EXPECT_EQ(s.stride, 106);
    EXPECT_EQ(s.priority, 3);
    EXPECT_EQ(s.order, 0);
    EXPECT_EQ(s.sequence, 1u);
    EXPECT_EQ(crc32_compute(s.pixels, 106 * 10 * 2), 0x36F2790Bu);
  }
}

// Without the companion set: R on Stadium 4 wraps to 1 and falls back to 3; L on 3 goes to 2 and
// falls back to 4. Each choice is kept in vortle.ini.
TEST_F(Selector, LAndRWithoutTheCompanionSet) {
  start();
  EXPECT_EQ(port_stadium_number(), 4);
  testing::internal::CaptureStderr();
  frame_end(0, 0x10);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(port_stadium_number(), 3);
  EXPECT_EQ(image()[0x800C], 0);
  EXPECT_NE(ini().find("game.stadium = 3\n"), std::string::npos) << ini();
  testing::internal::CaptureStderr();
  frame_end(12, 0x20);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(port_stadium_number(), 4);
  EXPECT_NE(ini().find("game.stadium = 4\n"), std::string::npos) << ini();
  frame_end(3, 0x20);  // not on a waiting screen
  EXPECT_EQ(port_stadium_number(), 4);
}

// The automatic save after an L or R press keeps the player's file: comments, every one of many
// entries and a line longer than any buffer stay as they were; only game.stadium's line changes.
TEST_F(Selector, AStadiumChangeRewritesOnlyItsLine) {
  std::string before = "# my settings\r\n";
  for (int i = 0; i < 150; ++i) before += "extra." + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
  before += "sprites.renzo = /" + std::string(1500, 'p') + ".png\n";
  before += "game.stadium = 4   # set by hand\n";
  before += "unknown line without an equals sign\n# the end";
  settings(before);
  start();
  testing::internal::CaptureStderr();
  frame_end(0, 0x10);  // R: Stadium 4 wraps to 1, falls back to 3 without the companion set
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(port_stadium_number(), 3);
  std::string after = before;
  size_t at = after.find("game.stadium = 4   # set by hand\n");
  after.replace(at, strlen("game.stadium = 4   # set by hand"), "game.stadium = 3   # set by hand");
  EXPECT_EQ(ini(), after);
  EXPECT_EQ(port_settings_find("unknown line without an equals sign"), -1);
  EXPECT_EQ(std::string(port_settings_get("sprites.renzo", "")).size(), 1505u);
  EXPECT_EQ(port_settings_find("extra.1500"), -1);  // the long line's tail is no key of its own
  EXPECT_STREQ(port_settings_get("extra.149", ""), "1043");
}

// With the companion set R on 4 chooses Stadium 1 with its courses; in the credits (mode 4) the
// line that names Stadiums 3 and 4 is blanked every frame once its nine words were seen.
TEST_F(Selector, StadiumOneAndTheCreditsLine) {
  setenv("VORTLE_GENA_ROM", s1.c_str(), 1);
  start();
  frame_end(14, 0x10);
  EXPECT_EQ(port_stadium_number(), 1);
  EXPECT_EQ(port_course_set(), 0);
  EXPECT_NE(ini().find("game.stadium = 1\n"), std::string::npos) << ini();

  const uint16_t credits[9] = {0x200B, 0x200E, 0x202C, 0x202D, 0x20FF, 0x2023, 0x202E, 0x2026, 0x2029};
  for (int i = 0; i < 128; ++i) ppu()->vram[0x1A60 + i] = 0x1111;
  frame_end(4);
  EXPECT_EQ(ppu()->vram[0x1A60], 0x1111) << "not seen yet";
  for (int i = 0; i < 9; ++i) ppu()->vram[0x1A64 + i] = credits[i];
  frame_end(4);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(ppu()->vram[0x1A60 + i], 0x20FF) << i;
  ppu()->vram[0x1A60] = 0x1111;
  ppu()->vram[0x1A64] = 0x2222;
  frame_end(4);
  EXPECT_EQ(ppu()->vram[0x1A60], 0x20FF) << "every frame once seen";
  EXPECT_EQ(ppu()->vram[0x1A64], 0x20FF);

  // Stadium 3: the line stays.
  frame_end(0, 0x20);
  frame_end(0, 0x20);
  EXPECT_EQ(port_stadium_number(), 3);
  for (int i = 0; i < 9; ++i) ppu()->vram[0x1A64 + i] = credits[i];
  ppu()->vram[0x1A60] = 0x1111;
  frame_end(4);
  EXPECT_EQ(ppu()->vram[0x1A60], 0x1111);
}

}  // namespace
