// The address write log: lines for writes inside its window through the console bus's work-RAM
// hook and the native bus, the cap, and the halt at a chosen work-RAM byte.
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "frame_fixture.h"
#include "runtime/write_log.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct WriteLog : ::testing::Test {
  std::string path;
  void SetUp() override {
    path = test_temp_dir("wlog") + "/w.txt";
    setenv("QUARTZLINE_WLOG_ADDR", ("1E70:1E7F:" + path).c_str(), 1);
    env_cache_clear_for_tests();
    wlog_reset_for_tests();
  }
  void TearDown() override {
    unsetenv("QUARTZLINE_WLOG_ADDR");
    unsetenv("QUARTZLINE_WLOG_ADDR_CAP");
    unsetenv("QUARTZLINE_WLOG_ADDR_HALT");
    env_cache_clear_for_tests();
    wlog_reset_for_tests();
  }
};

TEST_F(WriteLog, WindowWidthsAndCap) {
  g_frame_counter = 7;
  last_recomp_func = nullptr;
  wlog_addr(0x7E, 0x1E7E, 0xBEEF, 2, nullptr);
  wlog_addr_hook(0x1E70, 0x12, "snes_write_mirror");
  wlog_addr(0x7E, 0x1E80, 0x34, 1, nullptr);  // outside the window
  wlog_addr_hook(0x11E71, 0x56, "snes_write");  // bank $7F
  std::string text = slurp(path);
  EXPECT_NE(text.find("f7      7E:1E7E=BEEF w2 "), std::string::npos) << text;
  EXPECT_NE(text.find("7E:1E70=12 w1 ? via=snes_write_mirror"), std::string::npos) << text;
  EXPECT_NE(text.find("7F:1E71=56 w1"), std::string::npos) << text;
  EXPECT_EQ(text.find("1E80"), std::string::npos);
  g_frame_counter = 0;

  EXPECT_EQ(wlog_ram_offset(0x00, 0x1E70), 0x1E70);
  EXPECT_EQ(wlog_ram_offset(0x80, 0x1FFF), 0x1FFF);
  EXPECT_EQ(wlog_ram_offset(0x7F, 0x0001), 0x10001);
  EXPECT_EQ(wlog_ram_offset(0x40, 0x1E70), -1);
  EXPECT_EQ(wlog_ram_offset(0x00, 0x2000), -1);
}

TEST_F(WriteLog, CapStopsLinesAndHalt) {
  setenv("QUARTZLINE_WLOG_ADDR_CAP", "0x2", 1);
  setenv("QUARTZLINE_WLOG_ADDR_HALT", "1E7F:0", 1);
  env_cache_clear_for_tests();
  wlog_addr(0x7E, 0x1E70, 1, 1, nullptr);
  wlog_addr(0x7E, 0x1E71, 2, 1, nullptr);
  // Past the cap: no line and no halt, even on the halt byte.
  wlog_addr(0x7E, 0x1E7E, 0x0100, 2, nullptr);
  std::string text = slurp(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(WriteLog, HaltOnTheHighByteOfAWordExitsWith42) {
  setenv("QUARTZLINE_WLOG_ADDR_HALT", "1E7F:0", 1);
  env_cache_clear_for_tests();
  EXPECT_EXIT(wlog_addr(0x7E, 0x1E7E, 0x0100, 2, nullptr), ::testing::ExitedWithCode(42),
              "HALT: write of 01 to g_ram\\[1E7F\\]");
}

TEST(PerCallLog, FirstCallsOfPrefixedFunctions) {
  std::string path = test_temp_dir("wlog_call") + "/calls.txt";
  setenv("QUARTZLINE_WLOG", path.c_str(), 1);
  setenv("QUARTZLINE_WLOG_MAXCALLS", "2", 1);
  env_cache_clear_for_tests();
  wlog_reset_for_tests();
  call_stack_reset_for_tests();
  // The default prefix is read once per process.
  const std::string name = std::string(wlog_func_prefix()) + "1X1";
  cpu_state_init(&g_cpu, g_ram);
  g_cpu.A = 0x1234;
  // A call that writes nothing leaves no lines and does not count.
  call_stack_push(name.c_str());
  call_stack_pop();
  for (int call = 0; call < 3; call++) {
    call_stack_push(name.c_str());
    call_stack_push("other_func");  // a nested callee's writes belong to the logged call
    if (wlog_call_logging()) wlog_call_line(0x7E, (uint16_t)(0x100 + call), 0xAB, 1);
    call_stack_pop();
    if (wlog_call_logging()) wlog_call_line(0x00, 0x2118, 0xBEEF, 2);
    call_stack_pop();
  }
  EXPECT_EQ(wlog_calls_left(), 0);
  unsetenv("QUARTZLINE_WLOG");
  unsetenv("QUARTZLINE_WLOG_MAXCALLS");
  env_cache_clear_for_tests();
  wlog_reset_for_tests();  // closes the file
  std::string text = slurp(path);
  const std::string expected = "# CALL 0 " + name +
                               " A=1234 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n7E:0100=AB w1\n00:2118=BEEF w2\n"
                               "# EXIT 1 A=1234 X=0000 Y=0000 M=1 Xf=1 DB=00\n# CALL 1 " +
                               name +
                               " A=1234 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n7E:0101=AB w1\n00:2118=BEEF w2\n"
                               "# EXIT 2 A=1234 X=0000 Y=0000 M=1 Xf=1 DB=00\n";
  EXPECT_EQ(text, expected);
  call_stack_reset_for_tests();
}

}  // namespace
