// The course loader against the game's code for it: the course image's head ($81:A0F4) and item
// placement ($81:A18B) with the expansion between laid over it from race_course_game, run in the
// interpreter, against the hand-written loader from one saved state. The courses' run-length
// sources are the test's; the random bytes come from the image's script at $7F:80F0, which the
// native side's stand-in for $81:A304 reads the same way.
#include <fstream>
#include <iterator>

#include "port/settings.h"
#include "port/stadium.h"
#include "race_course_fixture.h"
#include "runtime/dispatch.h"
#include "runtime/registries.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kCourseRam = 0x14000;  // $7F:4000 in WRAM

// The image's random entry: the next script byte ($7F:80F1 + the index at $7F:80F0) in A's low
// byte; everything else as it was.
uint32_t script_random() {
  const uint8_t i = g_ram[0x180F0];
  g_ram[0x180F0] = (uint8_t)(i + 1);
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | g_ram[0x180F1 + i]);
  return native_rtl();
}

// The courses' sources, by table index.
const Bytes kSources[10] = {
    {0x01, 0x02, 0x80, 0x03, 0x05, 0x06, 0x81, 0x02, 0x80, 0x04, 0x07},  // 0: bytes and runs
    {0x01, 0x09, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80, 0x03},        // 1: a 9 overwritten
    {0x01, 0x02, 0x80, 0x02, 0x09, 0x03},                                // 2: a 9 near the end
    {0x05, 0x80, 0x00, 0x06},                                            // 3: a run of 256
    {0x11, 0x80, 0x03, 0x12, 0x09, 0x13, 0x80, 0x02, 0x14},              // 4: set 1, course 0
    {0x21, 0x22, 0x80, 0x01, 0x09},                                      // 5
    {0x31, 0x80, 0x04, 0x09, 0x32, 0x33, 0x34, 0x35, 0x36, 0x80, 0x01},  // 6
    {0x80, 0x05, 0x09},                                                  // 7: a loop of five $80
    {0x41, 0x42, 0x8B, 0x03, 0x80, 0x02},                                // 8: the extra course
    {0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00,  // 9: 17 runs of 256
     0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00,
     0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00, 0x85, 0x00},
};
// The placement's walk: $80 cells between separators.
const Bytes kWalkCourse = {0x01, 0x80, 0x02, 0x02, 0x80, 0x01, 0x09, 0x03, 0x04, 0x80, 0x03, 0x09};

void put16le(uint32_t at, uint16_t v) {
  g_ram[at] = (uint8_t)v;
  g_ram[at + 1] = (uint8_t)(v >> 8);
}

Bytes read_cart(const char* name) {
  std::ifstream f(test_cart_path(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct NativeRaceCourseLoad : RaceCourseFixture {
  // The set word at $81:800C (the course image holds 1).
  virtual uint16_t set_word() const { return 1; }
  void SetUp() override {
    NativePortFixture::SetUp();
    image.bytes = read_cart("vortle_course");
    ASSERT_FALSE(image.bytes.empty());
    const Bytes ours = read_cart("race_course_game");
    ASSERT_FALSE(ours.empty());
    // The expansion: $81:A130-$A18A and its body at $81:B000 (LoROM bank $81 from file offset $8000).
    image.put(0x81A130, Bytes(ours.begin() + 0xA130, ours.begin() + 0xA18B));
    image.put(0x81B000, Bytes(ours.begin() + 0xB000, ours.begin() + 0xB100));
    image.put16(0x81800C, set_word());
    uint16_t offset = 0;
    for (int i = 0; i < 10; i++) {
      image.put16(0x818C62 + 2 * i, offset);
      image.put16(0x818C76 + 2 * i, (uint16_t)kSources[i].size());
      if (!kSources[i].empty()) image.put(0x818C8A + offset, kSources[i]);
      offset = (uint16_t)(offset + kSources[i].size());
    }
    native_routines_install();
    boot();
    *native_routine_slot(0x81A304) = script_random;
    memset(g_ram, 0, 0x20000);
    pull = 3;
    open_regs = true;
  }
  Bytes cells(int n) const { return Bytes(g_ram + kCourseRam, g_ram + kCourseRam + n); }
  void load(const std::string& what) { check(0x81A0F4, 0x00, 0x00, 0x00, what, false); }
  void fresh(uint8_t segment, uint8_t mode = 2) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + kCourseRam, 0xEE, 0x1000);
    g_ram[0x7C] = segment;
    g_ram[0x76] = mode;
  }
};

struct NativeRaceCourseLoadSet0 : NativeRaceCourseLoad {
  uint16_t set_word() const override { return 0; }
};

// Set 0 reaches courses 0-3 by the segment: bytes, runs, a 9 whose copies later cells overwrite,
// a 9 near the stream's end whose copies stay, and a run of count 0 (256 cells).
TEST_F(NativeRaceCourseLoadSet0, ExpansionByTheFormat) {
  const Bytes want[4] = {
      {1, 2, 0x80, 0x80, 0x80, 5, 6, 0x81, 0x81, 0x80, 0x80, 0x80, 0x80, 7, 0},
      {1, 9, 2, 3, 4, 5, 6, 7, 0x80, 0x80, 0x80, 0},
      {1, 2, 0x80, 0x80, 9, 3, 9, 9, 9, 9, 0},
      {},
  };
  for (uint8_t seg = 0; seg < 4; seg++) {
    fresh(seg);
    load("set 0 course " + std::to_string(seg));
    if (seg < 3) {
      EXPECT_EQ(cells((int)want[seg].size()), want[seg]) << (int)seg;
    } else {
      EXPECT_EQ(g_ram[kCourseRam], 5);
      for (int c = 1; c <= 256; c++) ASSERT_EQ(g_ram[kCourseRam + c], 0x80) << c;
      EXPECT_EQ(g_ram[kCourseRam + 257], 6);
      EXPECT_EQ(g_ram[kCourseRam + 258], 0);
    }
    EXPECT_EQ(g_ram[kCourseRam + 0xFFF], 0);  // the whole buffer cleared first
  }
}

// Set 1 reaches courses 4-7; the extra course is 8 whatever the set and segment; a course kept
// for the second half is not touched.
TEST_F(NativeRaceCourseLoad, SetWordExtraCourseAndKeptBuffer) {
  for (uint8_t seg = 0; seg < 4; seg++) {
    fresh(seg);
    load("set 1 course " + std::to_string(seg));
    EXPECT_EQ(g_ram[kCourseRam], kSources[4 + seg][0]) << (int)seg;
  }
  fresh(2);
  put16le(0x0CD7, 0x0100);
  load("extra course");
  EXPECT_EQ(cells(7), (Bytes{0x41, 0x42, 0x8B, 0x8B, 0x8B, 0x80, 0x80}));
  // Kept: a course present and the second half.
  fresh(1);
  g_ram[kCourseRam] = 0x33;
  g_ram[0x7D] = 1;
  load("kept");
  EXPECT_EQ(g_ram[kCourseRam], 0x33);
  EXPECT_EQ(g_ram[kCourseRam + 1], 0xEE);
  // The second half with an empty buffer loads; a present course in the first half is replaced.
  for (uint8_t first : {0x00, 0x33}) {
    fresh(1);
    memset(g_ram + kCourseRam, 0, 2);
    g_ram[kCourseRam] = first;
    g_ram[0x7D] = first ? 0 : 1;
    load("half " + std::to_string(first));
    EXPECT_EQ(g_ram[kCourseRam], 0x21);
  }
}

// Mode 3 places an item: the walk's count from the script's first two bytes, restarting at
// cell 1 after a 9, then on (every second cell) to a $80; the third byte's bit 0 picks $8B/$8C.
TEST_F(NativeRaceCourseLoad, ItemPlacementWalks) {
  struct Case {
    const char* what;
    uint8_t seg;
    Bytes script;
    int cell;
    uint8_t item;
  } cases[] = {
      {"count 3", 3, {0x00, 0x03, 0x01}, 2, 0x8C},
      {"count 7 restarts after the 9", 3, {0xFC, 0x07, 0x02}, 1, 0x8B},
      {"count 0 walks 65536 cells", 3, {0x00, 0x00, 0x00}, 2, 0x8B},
      {"count $301", 3, {0x03, 0x01, 0x03}, 3, 0x8C},
      {"a cell not free skips on", 2, {0x00, 0x01, 0x00}, 2, 0x8B},
  };
  for (const Case& c : cases) {
    fresh(c.seg, 3);
    g_ram[0x180F0] = 0;
    std::copy(c.script.begin(), c.script.end(), g_ram + 0x180F1);
    load(c.what);
    EXPECT_EQ(g_ram[0x180F0], 3) << c.what;
    for (int k = 0; k < 12; k++) {
      const uint8_t v = g_ram[kCourseRam + k];
      if (k == c.cell)
        EXPECT_EQ(v, c.item) << c.what;
      else
        EXPECT_NE(v & 0xFE, 0x8A) << c.what << " cell " << k;
    }
  }
  // Other modes take no random byte and place nothing.
  for (uint8_t mode : {0, 2, 4, 0x18}) {
    fresh(3, mode);
    g_ram[0x180F0] = 0;
    load("mode " + std::to_string(mode));
    EXPECT_EQ(g_ram[0x180F0], 0);
    EXPECT_EQ(cells(5), Bytes(5, 0x80));
  }
}

// What the game leaves open: a course expanding past $7F:4FFF stops there, and a walk that never
// reaches a free cell places nothing; each says so once.
TEST_F(NativeRaceCourseLoadSet0, BoundsOfTheBufferAndTheWalk) {
  // Table index 9 (segment 9 of set 0): 17 runs of 256 cells of $85, no free cell, in mode 3.
  fresh(9, 3);
  g_ram[kCourseRam + 0x1000] = 0xEE;
  std::copy_n(Bytes{0x00, 0x02, 0x00}.begin(), 3, g_ram + 0x180F1);
  testing::internal::CaptureStderr();
  save();
  saved[0x1FF3] = 0x80;
  native_end(0x81A0F4, 0, 0, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[native] course 9 expands past $7F:4FFF"), std::string::npos) << err;
  EXPECT_NE(err.find("[native] no free course cell"), std::string::npos) << err;
  EXPECT_EQ(cells(4096), Bytes(4096, 0x85));
  EXPECT_EQ(g_ram[kCourseRam + 0x1000], 0xEE);
  EXPECT_EQ(NativeRegs.S, entry_s + 3);
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.fx, 1);
}

// The code at $81:A18B that the recompiled engine's expansion continues into: nothing to do here.
uint32_t placement_stub(CpuState*) { return 7; }
const DispatchEntry kPlacement[] = {{0x81A18B, {nullptr, nullptr, placement_stub, nullptr}, 0}};
RamGuardRecord g_no_guards[] = {{0xFFFFFFFF, 0, 0}};
ProgramModule g_placement_module{"course_load_test", nullptr, kPlacement, 1, g_no_guards, 1, 0, {}, nullptr, nullptr};

// The recompiled engine's expansion (port_course_load_body) and the hand-written loader with its
// course-number hook leave the same buffer for the game's streams without a count-0 run, also
// when a course file replaces the course.
TEST_F(NativeRaceCourseLoad, RecompiledAndNativeLeaveTheSameBuffer) {
  const std::string dir = test_temp_dir("native_race_course_load");
  Bytes file(4096, 0);
  for (int k = 0; k < 64; k++) file[k] = (uint8_t)(k % 7 == 3 ? 0x80 : k % 5 + 1);
  std::ofstream(dir + "/course5.bin", std::ios::binary).write((const char*)file.data(), (std::streamsize)file.size());
  for (bool with_file : {false, true}) {
    std::ofstream(dir + "/vortle.ini") << (with_file ? "course.5 = " + dir + "/course5.bin\n" : std::string());
    setenv("VORTLE_SETTINGS", (dir + "/vortle.ini").c_str(), 1);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    for (uint8_t seg = 0; seg < 5; seg++) {
      const int course = seg == 4 ? 8 : 4 + seg;
      const std::string what = "course " + std::to_string(course) + (with_file ? " with the file" : "");
      // Recompiled: the expansion's replacement as the generated head hands over to it.
      memset(g_ram, 0, 0x20000);
      EngineMode = 0;
      dispatch_bind_module(&g_placement_module);
      CpuState cpu;
      cpu_state_init(&cpu, g_ram);
      cpu.E = 0;
      cpu.M = cpu.Xf = 0;
      cpu.S = 0x1FF0;
      cpu.DB = 0x80;
      cpu.PB = 0x81;
      cpu.X = (uint16_t)(2 * course);
      EXPECT_EQ(port_course_load_body(&cpu), 7u) << what;
      const Bytes recompiled = cells(4096);
      dispatch_reset_for_tests();
      // Native: the loader from its entry, outside the race mode.
      fresh(seg == 4 ? 0 : seg);
      memset(g_ram + kCourseRam, 0, 0x1000);
      if (seg == 4) put16le(0x0CD7, 1);
      save();
  saved[0x1FF3] = 0x80;
  native_end(0x81A0F4, 0, 0, 0);
      EXPECT_EQ(cells(4096), recompiled) << what;
      if (course == 5) {
        if (with_file) {
          EXPECT_EQ(cells(64), Bytes(file.begin(), file.begin() + 64)) << what;
        } else {
          EXPECT_EQ(g_ram[kCourseRam], 0x21) << what;
        }
      }
    }
  }
  unsetenv("VORTLE_SETTINGS");
  env_cache_clear_for_tests();
  port_settings_reset_for_tests();
}

}  // namespace
