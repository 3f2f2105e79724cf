// The program on hostile files and a bare machine, each run a program copy of its own: pipes where
// config.ini, keybinds.ini and the battery save belong; --config keeping every write in its folder
// and --help writing nothing; no display; no sound device; a game image the loader refuses, whose
// reason reaches standard error while the error box is up, and SIGTERM ending the run meanwhile.
#include "desk_run.h"
#include "support/synth_image.h"
#include "support/test_paths.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every name below DIR, folders included, relative to it.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Pipes at the names of config.ini, keybinds.ini and the battery save: each is refused at once
// with its name and the reason, and the run plays on to its scripted end. The battery file cannot be
// written over the pipe, which the run's end says and its status shows.
TEST(HostileRun, PipesAtTheProgramsFileNamesAreRefused) {
  std::string dir = test_temp_dir("hostile_pipes");
  std::string program = private_program(dir);
  fs::create_directories(dir + "/saves");
  for (const char* name : {"config.ini", "keybinds.ini", "saves/save.srm"})
    ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0) << name;
  std::ofstream(dir + "/t.txt") << "wait 30\nquit\n";
  DeskRun r = desk_run_program(program, {"--no-launcher", "--script", dir + "/t.txt", "--rom", test_cart_path("desk_sram")},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "exit: script quit after 30 frames")) << r.output;
  EXPECT_TRUE(has(r.output, "Battery save NOT written: saves/save.srm")) << r.output;
  EXPECT_TRUE(has(r.output, "config.ini: refused, a pipe, not a regular file")) << r.output;
  EXPECT_TRUE(has(r.output, dir + "/keybinds.ini: refused, a pipe, not a regular file")) << r.output;
  EXPECT_TRUE(has(r.output, "saves/save.srm: refused, a pipe, not a regular file")) << r.output;
  for (const char* name : {"config.ini", "keybinds.ini", "saves/save.srm"}) {
    struct stat st;
    ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name << ": the player's pipe stays as it was";
  }
}

// With --config (a folder, or a config.ini in it) every file the run writes lands in that folder:
// nothing beside the program, nothing in the working folder but the test's own output file.
TEST(HostileRun, ConfigFolderTakesEveryWrite) {
  for (bool as_file : {false, true}) {
    SCOPED_TRACE(as_file ? "--config <folder>/config.ini" : "--config <folder>");
    std::string dir = test_temp_dir(as_file ? "hostile_config_file" : "hostile_config_folder");
    std::string program = private_program(dir + "/prog");
    fs::create_directories(dir + "/conf");
    fs::create_directories(dir + "/cwd");
    std::ofstream(dir + "/t.txt") << "wait 30\nquit\n";
    std::string config = as_file ? dir + "/conf/config.ini" : dir + "/conf";
    DeskRun r = desk_run_program(program,
                                 {"--config", config, "--no-launcher", "--script", dir + "/t.txt", "--rom",
                                  test_cart_path("desk_sram")},
                                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir + "/cwd");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(names_in(dir + "/prog"), std::set<std::string>{"vortle-cart"}) << r.output;
    EXPECT_EQ(names_in(dir + "/cwd"), std::set<std::string>{"run_output.txt"}) << r.output;
    std::set<std::string> written = names_in(dir + "/conf");
    for (const char* name : {"keybinds.ini", "last_run_report.json", "saves/save.srm"})
      EXPECT_TRUE(written.count(name)) << name << "\n" << r.output;
  }
}

// The help writes nothing anywhere, for the bare host and for the port (which otherwise writes its
// built-in image and rom.cfg before the command line is read).
TEST(HostileRun, HelpWritesNothing) {
  for (const char* name : {"vortle-cart", "vortle"}) {
    SCOPED_TRACE(name);
    std::string dir = test_temp_dir(std::string("hostile_help_") + name);
    private_program(dir + "/prog", name);
    fs::create_directories(dir + "/cwd");
    DeskRun r = desk_run_program(dir + "/prog/" + name, {"--help"}, {"SDL_VIDEODRIVER=dummy"}, dir + "/cwd");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "--help, -h")) << r.output;
    EXPECT_EQ(names_in(dir + "/prog"), std::set<std::string>{name});
    EXPECT_EQ(names_in(dir + "/cwd"), std::set<std::string>{"run_output.txt"});
  }
}

// No display and no driver asked for: one line saying so and a failed exit, before any window,
// launcher or file. A driver asked for by name is the player's choice and is left to the library.
TEST(HostileRun, NoDisplayEndsTheRunWithTheReason) {
  std::string dir = test_temp_dir("hostile_no_display");
  std::string program = private_program(dir);
  DeskRun r = desk_run_program(program, {"--rom", test_cart_path("desk_input")},
                               {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="}, dir);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "No display found: neither DISPLAY nor WAYLAND_DISPLAY is set")) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/config.ini"));
}

// No sound device: one warning naming config.ini by its full path, then the game plays silently
// (its frames are dumped) to the script's end.
TEST(HostileRun, NoSoundDevicePlaysSilently) {
  std::string dir = test_temp_dir("hostile_no_sound");
  std::string program = private_program(dir);
  std::ofstream(dir + "/t.txt") << "wait 30\nquit\n";
  DeskRun r = desk_run_program(program,
                               {"--no-launcher", "--framedump", dir + "/frames", "--script", dir + "/t.txt", "--rom",
                                test_cart_path("desk_input")},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(count(r.output, "Warning: no sound device could be opened"), 1u) << r.output;
  EXPECT_TRUE(has(r.output, "set EnableAudio = 0 under [Sound] in " + dir + "/config.ini.")) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/frames/frame_000005.json")) << r.output;
}

struct Spawned {
  pid_t pid = -1;
  std::string out_path;
};

Spawned spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& cwd) {
  Spawned s;
  s.out_path = cwd + "/run_output.txt";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& o : env) replaced |= strncmp(*e, o.c_str(), o.find('=') + 1) == 0;
    if (!replaced) env_store.push_back(*e);
  }
  env_store.insert(env_store.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, s.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  if (posix_spawn(&s.pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return s;
}

// Waits for the process, at most SECONDS (a hang guard, not a timing check); -1 when it is still running.
int wait_status(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(50000);
  }
  return -1;
}

// A game image the loader refuses (its header asks for 1 MiB of battery RAM, above the 512 KiB a
// cartridge may have): the loader's reason is in the fatal line on standard error, written before
// the error box opens; with the box up on a real display, SIGTERM ends the run.
TEST(HostileRun, RefusedImageGivesTheReasonAndSigtermEndsTheBox) {
  XvfbServer x;
  if (!x.start()) GTEST_SKIP() << "no X server for the error box: " << x.error;
  std::string dir = test_temp_dir("hostile_refused");
  std::string program = private_program(dir);
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 1 << 17, 0x00);
  img.set_cart_type(0x02);
  img.set_sram_size(10);
  img.fix_checksum();
  std::ofstream(dir + "/refused.sfc", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.bytes.data()), (std::streamsize)img.bytes.size());
  Spawned s = spawn(program, {"--no-launcher", "--rom", dir + "/refused.sfc"},
                    {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, dir);
  ASSERT_GT(s.pid, 0);
  const std::string fatal = "Error: unable to load rom '" + dir +
                            "/refused.sfc': the console cannot start this image: header SRAM size 1048576 bytes is "
                            "above the limit of 524288";
  bool seen = false;
  for (int i = 0; i < 60 * 20 && !seen; ++i) {
    seen = has(desk_read(s.out_path), fatal);
    if (!seen) {
      int status = 0;
      if (waitpid(s.pid, &status, WNOHANG) == s.pid) break;  // ended without the box
      usleep(50000);
    }
  }
  ASSERT_TRUE(seen) << desk_read(s.out_path);
  sleep(1);  // the box is up now, waiting for a click
  int status = wait_status(s.pid, 0);
  EXPECT_EQ(status, -1) << "the run should wait in the box";
  kill(s.pid, SIGTERM);
  status = wait_status(s.pid, 30);
  if (status == -1) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, &status, 0);
    FAIL() << "SIGTERM did not end the run while the box was up";
  }
  // Ended by the signal itself, or by the fatal path's own exit once the signal closed the box.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
      << status;
}

}  // namespace
