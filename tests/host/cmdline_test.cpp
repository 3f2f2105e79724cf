// The command line as the start-up step sees it: exit codes, messages, the compacted vector and
// the absolute paths.
#include "host/startup/cmdline.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Holds everything one call of cli_startup leaves behind, so a case can check the code, the
// messages, the compacted arguments and the options together.
struct CliRun {
  int code;
  std::string err;
  std::vector<std::string> rest;
  HostCliOptions opts;
  std::vector<std::string> args;  // the strings the options point into
};

// Puts the program name first, as a real argv has, and passes a null-terminated array of pointers
// into ARGS. cli_startup may lower argc and move the pointers it leaves.
CliRun run(std::vector<std::string> args) {
  args.insert(args.begin(), "game");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = (int)args.size();
  CliRun r;
  testing::internal::CaptureStderr();
  r.code = cli_startup(&argc, argv.data(), &r.opts, "game");
  r.err = testing::internal::GetCapturedStderr();
  for (int i = 0; i < argc; ++i) r.rest.push_back(argv[i]);
  // Compaction must keep the null entry right after the last remaining argument.
  EXPECT_EQ(argv[argc], nullptr);
  // Moving the vector hands over its element storage without relocating the strings, so option
  // pointers into them stay valid in the returned CliRun.
  r.args = std::move(args);
  return r;
}

// Call count and last arguments of the coverage hook, checked after each run.
int g_hook_calls, g_hook_expose, g_hook_config, g_hook_cli;
void coverage_hook(bool expose, int config_value, int cli_value) {
  ++g_hook_calls;
  g_hook_expose = expose;
  g_hook_config = config_value;
  g_hook_cli = cli_value;
}

// Returns an empty string if getcwd fails or the path does not fit the buffer.
std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}
}  // namespace

// Code 0 means the help was printed, 2 a usage error, 1 a refused path, and -1 that start-up goes
// on. Each message is searched for, not matched in full.
TEST(CommandLine, ExitCodesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;  // must appear on standard error
    bool usage;
  } const cases[] = {
      {{"--help"}, 0, "usage: game [options] [<rom>]\n\n  <rom>                 ROM to run.", true},
      {{"-h", "--launcher", "--no-launcher"}, 0, "  --help, -h            this message.\n", true},
      {{"--help", "--config"}, 2, "--config requires a path\n\nusage: game", true},
      {{"--launcher", "--no-launcher"}, 2, "--launcher and --no-launcher are mutually exclusive\n\nusage: game", true},
      {{"-x"}, 2, "unknown option: -x\n\nusage: game", true},
      {{"a.sfc", "--config"}, 2, "--config requires a path\n\n", true},
      {{"--rom"}, 2, "--rom requires a path\n\n", true},
      {{"--coverage-capture=maybe"}, 2, "--coverage-capture requires on or off\n", false},
      {{"a.sfc", "b.sfc", "-"}, -1, "", false},
      {{"--no-launcher", "--paused", "--expose-coverage-mod", "--coverage-capture=on"}, -1, "", false},
  };
  // The help wins over the launcher clash, but a --config with no path still fails with 2 even
  // after --help. A bad --coverage-capture value fails without the usage text.
  for (const Case& c : cases) {
    CliRun r = run(c.args);
    std::string label = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(r.code, c.code) << label;
    // An empty message is found in any output, so the passing cases only check that no usage text
    // appeared.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << label << ": " << r.err;
    EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.usage) << label;
  }
}

TEST(CommandLine, FlagsPathsAndCompaction) {
  // Relative paths get the current folder prefixed, while the absolute --config path is kept as
  // given. The first positional argument becomes the ROM, and the rest stays in argv.
  CliRun r = run({"--no-launcher", "--paused", "--expose-coverage-mod", "--coverage-capture=off", "--config",
               "/etc/game/config.ini", "--script", "run.txt", "--framedump", "frames", "--resume-state",
               "saves/resume.sav", "", "game.sfc", "second.sfc", "-"});
  EXPECT_EQ(r.code, -1);
  EXPECT_TRUE(r.opts.no_launcher && r.opts.paused && r.opts.expose_coverage_mod);
  EXPECT_FALSE(r.opts.launcher || r.opts.help);
  // --coverage-capture=off gives 0; when the switch is absent the value is -1, as the empty run
  // shows.
  EXPECT_EQ(r.opts.coverage_capture, 0);
  std::string here = cwd();
  EXPECT_EQ(std::string(r.opts.rom), here + "/game.sfc");
  EXPECT_EQ(std::string(r.opts.config), "/etc/game/config.ini");
  EXPECT_EQ(std::string(r.opts.script), here + "/run.txt");
  EXPECT_EQ(std::string(r.opts.framedump), here + "/frames");
  EXPECT_EQ(std::string(r.opts.resume_state), here + "/saves/resume.sav");
  // The program name first, then what the parser did not take, in order.
  EXPECT_EQ(r.rest, (std::vector<std::string>{"game", "", "second.sfc", "-"}));

  CliRun none = run({});
  EXPECT_EQ(none.code, -1);
  EXPECT_EQ(none.opts.rom, nullptr);
  EXPECT_EQ(none.opts.coverage_capture, -1);
}

// When both are given, --rom wins and a note names both. A positional ROM that matches it prints
// nothing.
TEST(CommandLine, RomFlagOverridesThePositionalRom) {
  CliRun r = run({"b.sfc", "--rom", "a.sfc"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(std::string(r.opts.rom), cwd() + "/a.sfc");
  EXPECT_NE(r.err.find("note: --rom a.sfc overrides the positional ROM b.sfc\n"), std::string::npos);
  CliRun same = run({"a.sfc", "--rom", "a.sfc"});
  EXPECT_EQ(same.err, "");
}

// The path is made absolute against the folder current during the parse, so changing back
// afterward does not move it.
TEST(CommandLine, PathsAreMadeAbsoluteBeforeTheFolderChanges) {
  std::string dir = test_temp_dir("cli");
  std::string before = cwd();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  CliRun r = run({"--rom", "./roms/game.sfc"});
  ASSERT_EQ(chdir(before.c_str()), 0);
  char real[4096];
  // getcwd reports the folder with links resolved, so the temp folder is resolved with realpath
  // before comparing. The argument's leading ./ is dropped.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(std::string(r.opts.rom), std::string(real) + "/roms/game.sfc");

  // A long path is made absolute all the same; one longer than the system takes in a path (4,095
  // characters) is refused with the reason and status 1.
  std::string long_name(1100, 'x');
  // 1,100 characters still fit, so the ROM path is the current folder, a slash and the name.
  CliRun l = run({"--rom", long_name});
  EXPECT_EQ(l.code, -1);
  EXPECT_EQ(std::string(l.opts.rom), cwd() + "/" + long_name);
  // A slash plus 4,095 characters makes 4,096, one more than the 4,095 in the message, so start-up
  // stops with code 1.
  std::string too_long = "/" + std::string(4095, 'y');
  CliRun t = run({"--script", too_long});
  EXPECT_EQ(t.code, 1);
  EXPECT_NE(t.err.find("--script: the path is 4096 characters long, more than this system takes (4095); nothing was "
                       "started.\n"),
            std::string::npos)
      << t.err;
}

TEST(CommandLine, ExecutableFolderAndAnchor) {
  std::string dir = test_temp_dir("exe");
  std::string exe = dir + "/Game.EXE";
  // Sets the executable path these helpers read, until nullptr clears it at the end.
  exe_path_override_for_tests(exe.c_str());
  char buf[1024];
  // The folder comes back with its trailing slash.
  exe_dir_of(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), dir + "/");
  // The base name drops the folder and the .EXE extension.
  ASSERT_TRUE(exe_base_name(buf, sizeof buf));
  EXPECT_STREQ(buf, "Game");
  ASSERT_TRUE(exe_dir_path("rom.cfg", buf, sizeof buf));
  EXPECT_EQ(std::string(buf), dir + "/rom.cfg");
  char small[8];
  // The folder plus /rom.cfg cannot fit in eight bytes, so the call reports failure.
  EXPECT_FALSE(exe_dir_path("rom.cfg", small, sizeof small));

  std::string before = cwd();
  testing::internal::CaptureStderr();
  // Anchoring changes into the executable's folder, returns 1 and reports it. The probe file it
  // writes to test the folder is gone afterward.
  EXPECT_EQ(workdir_anchor_to_exe(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cwd(), dir);
  EXPECT_EQ(err, "[Launcher] Config/saves anchored to '" + dir + "/'.\n");
  EXPECT_FALSE(file_exists((dir + "/.quartzline_write_probe").c_str()));
  ASSERT_EQ(chdir(before.c_str()), 0);

  // Without a folder part the anchor declines silently.
  exe_path_override_for_tests("game");
  exe_dir_of(buf, sizeof buf);
  EXPECT_STREQ(buf, "./");
  EXPECT_EQ(workdir_anchor_to_exe(), 0);
  EXPECT_FALSE(exe_dir_path("rom.cfg", buf, sizeof buf));
  EXPECT_EQ(cwd(), before);

  // A folder that cannot be written keeps the current folder.
  exe_path_override_for_tests((dir + "/missing/game").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(workdir_anchor_to_exe(), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is not writable; config and saves stay in the current directory."), std::string::npos);
  // Clears the override so later tests use the real executable path.
  exe_path_override_for_tests(nullptr);
}

TEST(CommandLine, CoverageSwitchesReachTheCoverageCapture) {
  // The hook receives the expose switch, the config value and the command-line value of the
  // capture setting.
  cli_set_coverage_hook(coverage_hook);
  g_hook_calls = 0;
  run({"--expose-coverage-mod", "--coverage-capture=on"});
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_hook_expose, 1);
  // No config was read, so the config value is -1, while --coverage-capture=on gives 1.
  EXPECT_EQ(g_hook_config, -1);
  EXPECT_EQ(g_hook_cli, 1);
  run({"--help"});  // the help stores nothing
  run({"--coverage-capture=sometimes"});
  // Neither the help nor a refused value reaches the hook. The run with no arguments does, with
  // expose 0 and a command-line value of -1.
  EXPECT_EQ(g_hook_calls, 1);
  run({});
  EXPECT_EQ(g_hook_calls, 2);
  EXPECT_EQ(g_hook_expose, 0);
  EXPECT_EQ(g_hook_cli, -1);
  cli_set_coverage_hook(nullptr);
}
