// The input-script language: parsing, the per-frame interpreter and the permanent pokes, over a
// work RAM of the test's own.
#include "host/loop/script.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

uint8_t g_wram[0x20000];
uint32_t g_frame;
int g_resets;

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(g_wram, 0, sizeof(g_wram));
    g_frame = 0;
    g_resets = 0;
    ScriptActions a{};
    a.reset = []() { ++g_resets; };
    a.frame_counter = []() { return g_frame; };
    script_set_actions(&a);
    script_set_wram(g_wram);
  }
  void TearDown() override { script_free(); }
  void load(const std::string& text) {
    std::string path = test_temp_dir("script") + "/t.txt";
    std::ofstream(path) << text;
    script_load(path.c_str());
  }
  // The button words of N frames.
  std::vector<uint32_t> run(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(script_step());
      ++g_frame;
    }
    return out;
  }
};

TEST_F(Script, ButtonNamesAndPlayers) {
  struct {
    const char* text;
    uint32_t word;
  } const cases[] = {
      {"a", 0x100},          {"b+y", 0x3},       {"p2:start+a", 0x8100}, {"up,down|left", 0x70},
      {"x+", 0x200},         {"p1:r", 0x800},    {"A", 0},               {"a++b", 0},
      {"nonsense", 0},       {"select", 0x4},    {"p2:l", 0x400000},
  };
  for (const auto& c : cases) EXPECT_EQ(script_buttons_parse(c.text), c.word) << c.text;
}

TEST_F(Script, WaitThenPressHoldsForItsFrames) {
  load("wait 10\npress a 3\npress p2:start 1 # player 2\n");
  std::vector<uint32_t> w = run(17);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w[i], 0u) << i;
  EXPECT_EQ(w[10], 0x100u);  // frames 11, 12 and 13 of the script
  EXPECT_EQ(w[11], 0x100u);
  EXPECT_EQ(w[12], 0x100u);
  EXPECT_EQ(w[13], 0u);  // the frame that moves on
  EXPECT_EQ(w[14], 0x8000u);
  EXPECT_EQ(script_players(), 3);
  EXPECT_FALSE(script_ended());
}

TEST_F(Script, UntilWaitsForWorkRamAndTimesOut) {
  load("until 1f00 == 5 3\npoke 10 aa\nuntil16 20 != 1234\nquit\n");
  run(2);
  g_wram[0x1F00] = 5;
  run(2);  // the until holds; the poke runs on the next frame
  EXPECT_EQ(g_wram[0x10], 0xAA);
  g_wram[0x20] = 0x34;
  g_wram[0x21] = 0x12;  // little-endian 0x1234: still equal, keep waiting
  run(3);
  EXPECT_FALSE(script_ended());
  g_wram[0x21] = 0x13;
  run(1);
  EXPECT_TRUE(script_ended());
  EXPECT_FALSE(script_timed_out());

  script_free();
  g_wram[0x1F00] = 0;
  load("until 1f00 == 5 4\n");
  run(4);
  EXPECT_FALSE(script_ended());
  run(1);  // the fifth waited frame exceeds the time-out
  EXPECT_TRUE(script_ended());
  EXPECT_TRUE(script_timed_out());
}

TEST_F(Script, BadLinesAreDroppedOrStopTheRun) {
  load("poke 1fffe aabbcc\npoke 1fffe aabb\npoke 10 abc\nforcepoke 30 0102\nuntil 10 = 5\nbogus\nreset\n");
  run(6);
  EXPECT_EQ(g_wram[0x1FFFE], 0xAA);
  EXPECT_EQ(g_wram[0x1FFFF], 0xBB);
  EXPECT_EQ(g_wram[0x10], 0);
  g_wram[0x30] = 0;
  forced_pokes_apply();  // the permanent poke stays in force
  EXPECT_EQ(g_wram[0x30], 0x01);
  EXPECT_EQ(g_wram[0x31], 0x02);
  EXPECT_EQ(g_resets, 1);

  script_free();
  load("turbo maybe\npress a\n");
  EXPECT_TRUE(script_ended());  // stops before the first frame
  EXPECT_TRUE(script_timed_out());
}

// A dump name becomes part of file names: only one plain component reaches the dump action.
TEST_F(Script, DumpNamesAreOneFileNameComponent) {
  static std::vector<std::string> dumped;
  dumped.clear();
  ScriptActions a{};
  a.frame_counter = []() { return g_frame; };
  a.dump = [](const char* name) {
    dumped.push_back(name);
    return true;
  };
  script_set_actions(&a);
  testing::internal::CaptureStderr();
  load("dump ok-1.a_B\ndump ..\ndump .\ndump ../x\ndump a/b\ndump /abs\ndump a\\b\ndump\ndump .hidden\n");
  std::string err = testing::internal::GetCapturedStderr();
  run(2);
  EXPECT_EQ(dumped, (std::vector<std::string>{"ok-1.a_B", ".hidden"}));
  for (const char* bad : {"dump ..\n", "dump .\n", "dump ../x\n", "dump a/b\n", "dump /abs\n", "dump a\\b\n", "dump\n"})
    EXPECT_NE(err.find(std::string("script: bad dump line: ") + bad), std::string::npos) << bad << err;
}

TEST_F(Script, PokeforRepeatsOnConsecutiveFrames) {
  load("pokefor 40 07 3\n");
  for (int i = 0; i < 3; ++i) {
    g_wram[0x40] = 0;
    script_step();
    EXPECT_EQ(g_wram[0x40], 7) << i;
  }
  g_wram[0x40] = 0;
  script_step();
  EXPECT_EQ(g_wram[0x40], 0);
}

}  // namespace
