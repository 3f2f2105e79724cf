// The report every run of the vortle-cart program leaves: a normal quit, the fatal and the fault
// drills, and an abort signal, each in a program copy of its own (the program writes the report in
// its own folder), checked through last_run_report.json, the kept copy and the exit code.
#include "desk_run.h"
#include "support/json_check.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// The processes whose parent is PID and that still run (a process that ended but was not collected
// yet counts as ended), from /proc.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = desk_read(e.path().string() + "/stat");
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 4 >= stat.size()) continue;
    char state = stat[close_paren + 2];
    if (state == 'Z' || state == 'X') continue;
    if (std::atol(stat.c_str() + close_paren + 4) == (long)pid) out.push_back((pid_t)std::atol(name.c_str()));
  }
  return out;
}

bool still_runs(pid_t pid) {
  std::string stat = desk_read("/proc/" + std::to_string(pid) + "/stat");
  size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] != 'Z' &&
         stat[close_paren + 2] != 'X';
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The fatal drill started on an X server of its own from a new folder (test_temp_dir(`name`)) with
// the cartridge, run until the video library's box is up: the box comes up after the fatal's
// "Error:" line, in a process the program starts then. The program's output goes to
// run_output.txt in the folder. Skips the test when no X server starts.
struct BoxedRun {
  XvfbServer x;
  std::string dir;
  pid_t pid = -1;
  std::vector<pid_t> box;  // the box's processes
  std::string out_path;
};
void start_until_box(const char* name, const char* cart, BoxedRun* run) {
  if (!run->x.start()) GTEST_SKIP() << "no X server for the fatal box: " << run->x.error;
  run->dir = test_temp_dir(name);
  std::string program = private_program(run->dir);
  std::string script = run->dir + "/t.txt";
  std::ofstream(script) << "wait 100000\nquit\n";
  run->out_path = run->dir + "/run_output.txt";
  run->pid = desk_spawn(program, {"--no-launcher", "--script", script, "--rom", test_cart_path(cart)},
                        {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "QUARTZLINE_CRASH_TEST=die",
                         "DISPLAY=" + run->x.name()},
                        run->dir);
  ASSERT_GT(run->pid, 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 120 * 20 && run->box.empty() && !ended; i++) {
    ended = waitpid(run->pid, &status, WNOHANG) == run->pid;
    if (!ended && has(desk_read(run->out_path), "Error: QUARTZLINE_CRASH_TEST=die drill\n"))
      run->box = children_of(run->pid);
    if (run->box.empty() && !ended) usleep(50000);
  }
  ASSERT_FALSE(ended) << desk_read(run->out_path);
  if (run->box.empty()) {
    kill(run->pid, SIGKILL);
    waitpid(run->pid, &status, 0);
    FAIL() << "no box within two minutes:\n" << desk_read(run->out_path);
  }
  usleep(500000);  // the box's process has its window up
}

// Ends the program with the signal (it must end by it), then gives the box's processes still
// running (a little time for the kill to land) in `left`, and kills those: none is left behind on
// the test's X server.
void end_program(const BoxedRun& run, int sig, std::vector<pid_t>* left) {
  int status = 0;
  kill(run.pid, sig);
  ASSERT_EQ(waitpid(run.pid, &status, 0), run.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  for (int i = 0; i < 40; i++) {
    left->clear();
    for (pid_t b : run.box)
      if (still_runs(b)) left->push_back(b);
    if (left->empty()) break;
    usleep(50000);
  }
  for (pid_t b : *left) kill(b, SIGKILL);
}

// The fatal drill on a real X server: the video library shows the error box from a process of its
// own. SIGTERM while the box is up ends the program, and the box with it; the report holds the
// fatal reason and the log its "FATAL:" line once.
TEST(CrashRun, FatalBoxEndsWithTheProgram) {
  BoxedRun run;
  ASSERT_NO_FATAL_FAILURE(start_until_box("crash_box", "desk_input", &run));
  if (IsSkipped()) return;
  // The box's process ends with the program.
  std::vector<pid_t> left;
  ASSERT_NO_FATAL_FAILURE(end_program(run, SIGTERM, &left));
  EXPECT_TRUE(left.empty()) << left.size() << " process(es) of the box outlived the program";

  std::string report = desk_read(run.dir + "/last_run_report.json");
  size_t where = 0;
  EXPECT_TRUE(json_check::valid(report, &where)) << "stops at " << where << ":\n" << report;
  EXPECT_TRUE(has(report, "\"fatal\": \"QUARTZLINE_CRASH_TEST=die drill\",")) << report;
  EXPECT_EQ(count_of(report, "\"msg\": \"FATAL: QUARTZLINE_CRASH_TEST=die drill\""), 1u) << report;
  std::string output = desk_read(run.out_path);
  EXPECT_EQ(count_of(output, "FATAL: QUARTZLINE_CRASH_TEST=die drill"), 1u) << output;
}

// The fatal drill with a battery save on a real X server, the game then killed outright while its
// box is up: the box's process never holds saves/save.lock, and it ends with the game, so the
// next start owns the saves folder again.
TEST(CrashRun, AFatalBoxHoldsNoLockAndEndsWithAKilledGame) {
  BoxedRun run;
  ASSERT_NO_FATAL_FAILURE(start_until_box("crash_box_lock", "desk_sram", &run));
  if (IsSkipped()) return;
  std::string lock = run.dir + "/saves/save.lock";
  ASSERT_TRUE(fs::exists(lock)) << desk_read(run.out_path);
  // No descriptor of the box's process names the lock file.
  for (pid_t b : run.box) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(b) + "/fd", ec)) {
      std::error_code link_ec;
      EXPECT_NE(fs::read_symlink(fd.path(), link_ec).string(), lock) << "the box's process " << b << " holds it";
    }
  }
  std::vector<pid_t> left;
  ASSERT_NO_FATAL_FAILURE(end_program(run, SIGKILL, &left));
  EXPECT_TRUE(left.empty()) << left.size() << " process(es) of the box outlived the killed program";

  // The lock is free for the next start.
  int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << strerror(errno);
  close(fd);
}

}  // namespace
