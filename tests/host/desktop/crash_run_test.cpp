// The report every run of the vortle-cart program leaves: a normal quit, the fatal and the fault
// drills, and an abort signal, each in a program copy of its own (the program writes the report in
// its own folder), checked through last_run_report.json, the kept copy and the exit code.
#include "desk_run.h"
#include "support/json_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string private_program(const std::string& dir) {
  std::string program = dir + "/vortle-cart";
  fs::copy_file(test_bin_path("vortle-cart"), program);
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::vector<std::string> kept_copies(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("crash_report_", 0) == 0 && name.size() == strlen("crash_report_20261214_120000.json") &&
        name.substr(name.size() - 5) == ".json")
      out.push_back(e.path().string());
  }
  return out;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(CrashRun, EveryEndLeavesAReport) {
  struct Case {
    const char* name;
    const char* crash_test;  // QUARTZLINE_CRASH_TEST, "" unset
    bool abort_signal;
    int exit_code;
    std::vector<std::string> expected;
    bool copy;
    std::string said = "";  // a line the run prints
  } const cases[] = {
      {"quit", "", false, 0, {"\"reason\": \"atexit\",", "\"seh\": null,", "\"msg\": \"entering main loop\""}, false},
      {"die",
       "die",
       false,
       1,
       {"\"reason\": \"atexit\",", "\"fatal\": \"QUARTZLINE_CRASH_TEST=die drill\",",
        "\"msg\": \"QUARTZLINE_CRASH_TEST firing (mode=die)\"", "\"seh\": null,"},
       true},
      {"fault",
       "1",
       false,
       128 + SIGSEGV,
       {"\"reason\": \"seh\",", "\"code\": 11,", "\"access\": \"write\",", "\"fault_addr\": 0\n",
        "\"msg\": \"QUARTZLINE_CRASH_TEST firing (mode=1)\"", "\"threads\": [\n    {\"tid\":"},
       true,
       "*** CRASH: signal 11 (SIGSEGV, invalid memory access) at "},
      {"abort", "", true, 128 + SIGABRT, {"\"reason\": \"signal\",", "\"seh\": null,"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir("crash_run");
    std::string program = private_program(dir);
    std::string script = dir + "/t.txt";
    std::ofstream(script) << (c.abort_signal ? "wait 100000\nquit\n" : "wait 400\nquit\n");
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    if (*c.crash_test) env.push_back(std::string("QUARTZLINE_CRASH_TEST=") + c.crash_test);
    std::vector<std::string> args = {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_input")};
    DeskRun r;
    if (c.abort_signal) {
      args.insert(args.begin(), {"--framedump", dir + "/frames"});
      r = desk_run_until(program, args, env, dir, dir + "/frames/frame_000005.json", 60, SIGABRT, 0);
    } else {
      r = desk_run_program(program, args, env, dir);
    }
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    if (!c.said.empty()) EXPECT_TRUE(has(r.output, c.said)) << r.output;
    std::string report = desk_read(dir + "/last_run_report.json");
    size_t where = 0;
    EXPECT_TRUE(json_check::valid(report, &where)) << "stops at " << where << ":\n" << report;
    for (const std::string& e : c.expected) EXPECT_TRUE(has(report, e)) << e << "\n" << report;
    EXPECT_TRUE(has(report, "\"os\": {\"platform\": \"linux\", ")) << report;
    EXPECT_TRUE(has(report, "\"build\": {\"game\": \"")) << report;
    std::vector<std::string> copies = kept_copies(dir);
    ASSERT_EQ(copies.size(), c.copy ? 1u : 0u);
    if (c.copy) {
      EXPECT_EQ(desk_read(copies[0]), report);
      EXPECT_TRUE(has(r.output, "[post_mortem] crash report preserved: ./" + fs::path(copies[0]).filename().string()))
          << r.output;
    }
  }
}

}  // namespace
