// The code generator run and the deferred rebuild: the project root found from the program's
// folder, the hooks the set-up stores, a generator fixture driven through the generate hook
// (progress, exit codes, the failure summary, arguments that reach it whole), the rebuild helper
// building a tiny CMake project with the real cmake and starting it, and the relaunch.
#include "host/startup/cmdline.h"
#include "launcher/core/entry.h"
#include "launcher/tools/codegen.h"
#include "launcher/tools/toolchain.h"
#include "tools_fixture.h"

using namespace tools_test;

namespace {

// The generator: records its arguments, prints what GEN_LINES names and exits with GEN_EXIT.
const char* kGenerator =
    "import json, os, sys\n"
    "open(os.environ['GEN_ARGV'], 'w').write(json.dumps(sys.argv[1:]))\n"
    "print('{\"event\":\"phase\",\"phase\":\"scan\",\"pct\": 0.25}')\n"
    "print('{\"event\":\"phase\",\"phase\":\"emit\",\"message\":\"Writing bank 00\",\"pct\":0.5}')\n"
    "print('{\"event\":\"phase\",\"phase\":\"tail\"}')\n"
    "print('{\"event\":\"log\",\"message\":\"wrote 12 files\"}')\n"
    "print('{\"event\": \"phase\",\"phase\": \"spaced\",\"pct\":0.9}')\n"
    "sys.stdout.write('plain line\\r\\n')\n"
    "n = int(os.environ.get('GEN_LINES', '0'))\n"
    "for i in range(1, n + 1): print('error line %d' % i)\n"
    "sys.stdout.write('last line without end')\n"
    "sys.exit(int(os.environ.get('GEN_EXIT', '0')))\n";

const char* kCMakeLists =
    "cmake_minimum_required(VERSION 3.16)\n"
    "project(tiny C)\n"
    "add_executable(tinyprog main.c)\n";
// The stand-in program writes started.txt under another name and renames it, so a test that
// sees the file sees it whole.
const char* kMain =
    "#include <stdio.h>\n#include <string.h>\n"
    "int main(int argc, char** argv) {\n"
    "  if (argc > 1 && strcmp(argv[1], \"--launcher\") == 0) { FILE* f = fopen(\"started.tmp\", \"w\"); "
    "fputs(\"launcher\", f); fclose(f); rename(\"started.tmp\", \"started.txt\"); }\n"
    "  return 0;\n}\n";

struct Progress {
  std::vector<std::pair<float, std::string>> lines;
  static int32_t fn(void* job, float f, const char* t) {
    static_cast<Progress*>(job)->lines.push_back({f, t ? t : "(null)"});
    return 1;
  }
};

struct CodegenTest : ::testing::Test {
  EnvGuard env{kToolVars};
  std::string dir, root;
  void SetUp() override {
    dir = test_temp_dir("codegen");
    // A root holding every character a shell would read.
    use_tree(dir + "/-proj dir \"q\" $(touch x);'s");
    for (const char* v : kToolVars)
      if (std::string(v) != "PATH") unsetenv(v);
    setenv("GEN_ARGV", (dir + "/argv.json").c_str(), 1);
    codegen_reset_for_tests();
  }
  // A project tree at ROOT, with the program in its build folder.
  void use_tree(const std::string& r) {
    root = r;
    write_file(root + "/quartzline/quartzline_cli.py", kGenerator);
    write_file(root + "/recomp/bank00.cfg", "");
    write_file(root + "/src/gen/dispatch_v2.c", "");
    write_file(root + "/CMakeLists.txt", kCMakeLists);
    write_file(root + "/main.c", kMain);
    exe_path_override_for_tests((root + "/build/tinyprog").c_str());
  }
  void TearDown() override {
    exe_path_override_for_tests(nullptr);
    codegen_reset_for_tests();
  }
  ZivoDescriptor setup() {
    ZivoDescriptor d{};
    codegen_install_hooks(&d, "Tiny");
    return d;
  }
};

}  // namespace

TEST_F(CodegenTest, SetupFindsTheTreeFromTheProgramsFolder) {
  ZivoDescriptor d = setup();
  EXPECT_EQ(std::string(codegen_project_root()), root);
  EXPECT_EQ(d.toolchain_present, 1u);
  EXPECT_EQ(d.toolchain_hooks, 1u);
  EXPECT_EQ(d.regenerate_offered, 1u);
  EXPECT_EQ(d.generate_uses_game_file, 1u);
  EXPECT_EQ(d.rebuild_after_generate, 1u);
  EXPECT_EQ(d.restart_after_build, 1u);
  EXPECT_TRUE(d.prepare_hook && d.rebuild_hook && d.toolchain_install_hook && d.toolchain_env_ok_hook &&
              d.toolchain_update_check_hook);
  EXPECT_STREQ(d.toolchain_action_text, "Generate & rebuild\u2026");
  EXPECT_STREQ(d.rebuild_status, "Scheduling rebuild\u2026");
  EXPECT_EQ(d.force_setup, 0u);
  EXPECT_EQ(std::string(codegen_build_dir()), root + "/build");

  // The force-setup switch: "0..." does not force, "1" does; a missing generated tree always does.
  setenv("QUARTZLINE_FORCE_SETUP", "0yes", 1);
  EXPECT_EQ(setup().force_setup, 0u);
  setenv("QUARTZLINE_FORCE_SETUP", "1", 1);
  d = setup();
  EXPECT_EQ(d.force_setup, 1u);
  EXPECT_EQ(d.setup_required, 1u);
  unsetenv("QUARTZLINE_FORCE_SETUP");
  std::filesystem::remove(root + "/src/gen/dispatch_v2.c");
  EXPECT_EQ(setup().force_setup, 1u);

  // An absolute build folder from the variable is taken as it is.
  setenv("QUARTZLINE_BUILD_DIR", (dir + "/elsewhere").c_str(), 1);
  setup();
  EXPECT_EQ(std::string(codegen_build_dir()), dir + "/elsewhere");
}

TEST_F(CodegenTest, RootByVariableButNeverByTheWorkingFolder) {
  // The program lies outside the tree: the working folder inside it finds nothing...
  exe_path_override_for_tests((dir + "/bin/tinyprog").c_str());
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(root.c_str()), 0);
  ZivoDescriptor d = setup();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(d.toolchain_present, 0u);
  EXPECT_EQ(d.prepare_hook, nullptr);
  // ...the variable does; a folder that is no tree named by it does not.
  setenv("QUARTZLINE_PROJECT_ROOT", root.c_str(), 1);
  EXPECT_EQ(setup().toolchain_present, 1u);
  setenv("QUARTZLINE_PROJECT_ROOT", dir.c_str(), 1);
  EXPECT_EQ(setup().toolchain_present, 0u);
}

TEST_F(CodegenTest, GenerateHookRunsTheGeneratorWithItsArgumentsWhole) {
  ZivoDescriptor d = setup();
  const std::string game = dir + "/-game \"x\" $(touch y);.sfc";
  write_file(game, "rom");
  Progress pr;
  char out[512] = "", err[256] = "";
  ASSERT_EQ(d.prepare_hook(game.c_str(), out, sizeof out, err, sizeof err, Progress::fn, &pr), 1) << err;
  EXPECT_EQ(std::string(out), game);
  const std::string argv = read_file(dir + "/argv.json");
  // json.dumps of the list the generator received.
  auto q = [](const std::string& s) {
    std::string r = "\"";
    for (char c : s) r += c == '"' ? std::string("\\\"") : std::string(1, c);
    return r + "\"";
  };
  EXPECT_EQ(argv, "[\"generate\", \"--project-root\", " + q(root) + ", \"--rom\", " + q(game) +
                      ", \"--cfg-dir\", \"recomp\", \"--out-dir\", \"src/gen\", \"--funcs-h\", \"recomp/funcs.h\", "
                      "\"--cfg-roots\", \"--json-progress\"]");
  EXPECT_FALSE(exists(root + "/x"));
  EXPECT_FALSE(exists(dir + "/y"));
  // Progress: the start, three phases (no pct: -1; no message: the phase name), the log line,
  // the spaced line ignored, and the end.
  const std::vector<std::pair<float, std::string>> want = {{0.02f, "Starting quartzline generate\u2026"},
                                                           {0.25f, "scan"},
                                                           {0.5f, "Writing bank 00"},
                                                           {-1.0f, "tail"},
                                                           {-1.0f, "wrote 12 files"},
                                                           {1.0f, "Generate complete"}};
  EXPECT_EQ(pr.lines, want);
  const std::string log = read_file(root + "/build/quartzline_rebuild.log");
  EXPECT_NE(log.find("==== quartzline generate ===="), std::string::npos);
  EXPECT_NE(log.find("plain line\nlast line without end\n"), std::string::npos) << log;
}

TEST_F(CodegenTest, GeneratorFailures) {
  ZivoDescriptor d = setup();
  const std::string game = dir + "/game.sfc";
  write_file(game, "rom");
  char out[512], err[256];
  setenv("GEN_EXIT", "3", 1);
  setenv("GEN_LINES", "7", 1);
  EXPECT_EQ(d.prepare_hook(game.c_str(), out, sizeof out, err, sizeof err, nullptr, nullptr), 0);
  EXPECT_STREQ(err, "ROM verification failed (wrong dump).");
  setenv("GEN_EXIT", "7", 1);
  char big[1024];
  EXPECT_EQ(d.prepare_hook(game.c_str(), out, sizeof out, big, sizeof big, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(big), "quartzline generate failed (exit 7).\nerror line 7\nerror line 6\nLog: " + root +
                                  "/build/quartzline_rebuild.log");
  EXPECT_EQ(d.prepare_hook("", out, sizeof out, err, sizeof err, nullptr, nullptr), 0);
  EXPECT_STREQ(err, "No ROM selected.");
}

TEST(CodegenTables, ProgressLinesAndTheSummaryBound) {
  codegen_reset_for_tests();
  Progress pr;
  codegen_parse_progress_line("{\"event\":\"phase\",\"phase\":\"a\",\"message\":\"\",\"pct\":  0.75}", Progress::fn, &pr);
  codegen_parse_progress_line("{\"event\":\"error\",\"message\":\"bad thing\"}", Progress::fn, &pr);
  codegen_parse_progress_line("{\"event\":\"other\",\"message\":\"x\"}", Progress::fn, &pr);
  codegen_parse_progress_line("{\"event\":\"phase\"}", Progress::fn, &pr);
  codegen_parse_progress_line("{\"event\":\"phase\",\"phase\":\"b\"}", nullptr, nullptr);
  const std::vector<std::pair<float, std::string>> want = {{0.75f, "a"}, {-1.0f, "bad thing"}, {-1.0f, "(null)"}};
  EXPECT_EQ(pr.lines, want);
  codegen_log_line("make: still dirty after 100 tries");
  codegen_log_line("there were no errors");
  char small[48];
  codegen_failure_summary(small, sizeof small, "quartzline generate", 9);
  // The hint starts while 8 characters of room are left, and is cut where the text fills it.
  EXPECT_EQ(std::string(small), "quartzline generate failed (exit 9).\nFiles in t");
  char out[512];
  codegen_failure_summary(out, sizeof out, "quartzline generate", 9);
  EXPECT_EQ(std::string(out),
            "quartzline generate failed (exit 9).\nFiles in this folder are dated in the future (zip from another "
            "time zone). In this folder run: find . -exec touch {} +\nthere were no errors");
}

// CMake itself cannot work in a folder whose name holds ';' (its list separator), so the rebuild
// runs in a tree whose name has blanks and a leading '-' only.
TEST_F(CodegenTest, DeferredRebuildBuildsAndStartsTheProgram) {
  use_tree(dir + "/-rebuild tree");
  ZivoDescriptor d = setup();
  char out[1100], err[256];
  ASSERT_EQ(d.rebuild_hook(nullptr, out, sizeof out, err, sizeof err, nullptr, nullptr), 1) << err;
  EXPECT_EQ(std::string(out), root + "/build/recomp_deferred_rebuild.sh");
  ASSERT_TRUE(codegen_rebuild_scheduled());
  // The relaunch, as the host makes it when the launcher asks for a rebuild: the helper starts,
  // this process ends, and the helper builds with the real cmake and starts the program.
  zivo_set_relaunch_target(out);
  EXPECT_EXIT(codegen_relaunch_after_exit(nullptr), ::testing::ExitedWithCode(0), "starting deferred rebuild helper");
  ASSERT_TRUE(wait_for_file(root + "/started.txt", 300)) << read_file(root + "/build/quartzline_rebuild.log");
  EXPECT_EQ(read_file(root + "/started.txt"), "launcher");
  EXPECT_TRUE(exists(root + "/build/tinyprog"));
  EXPECT_FALSE(exists(root + "/x"));
}

TEST_F(CodegenTest, ACompileErrorStartsNothing) {
  use_tree(dir + "/-rebuild tree");
  write_file(root + "/main.c", "int main(void) { return undefined_name; }\n");
  ZivoDescriptor d = setup();
  char out[1100], err[256];
  ASSERT_EQ(d.rebuild_hook(nullptr, out, sizeof out, err, sizeof err, nullptr, nullptr), 1) << err;
  // The helper run directly, its parent already gone.
  const std::string pid = std::to_string(ended_pid());
  const std::string build = root + "/build", exe = build + "/tinyprog";
  const char* argv[] = {"/bin/sh", out, pid.c_str(), toolchain_cmake_path(), build.c_str(), exe.c_str(),
                        root.c_str(), "tinyprog", "Tiny", nullptr};
  EXPECT_EQ(platform_run_piped(argv, root.c_str(), nullptr, nullptr), 1);
  EXPECT_FALSE(exists(root + "/started.txt"));
  const std::string log = read_file(build + "/quartzline_rebuild.log");
  EXPECT_NE(log.find("undefined_name"), std::string::npos) << log;
  EXPECT_NE(log.find("Build failed. Fix the errors above, then rebuild manually."), std::string::npos);
}

TEST_F(CodegenTest, PlainRelaunchStartsTheTargetsLauncher) {
  ZivoDescriptor d = setup();
  // A prebuilt stand-in for the program: a script writing the same file.
  const std::string prog = dir + "/prog.sh";
  write_file(prog, "#!/bin/sh\n[ \"$1\" = --launcher ] && { echo launcher > started.tmp && mv started.tmp started.txt; }\n", true);
  zivo_set_relaunch_target(prog.c_str());
  // The game path goes to rom.cfg in the working folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EXIT(codegen_relaunch_after_exit((dir + "/g.sfc").c_str()), ::testing::ExitedWithCode(0), "relaunching");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(read_file(dir + "/rom.cfg"), dir + "/g.sfc\n");
  ASSERT_TRUE(wait_for_file(root + "/started.txt", 30));
  zivo_set_relaunch_target("");
  EXPECT_EXIT(codegen_relaunch_after_exit(nullptr), ::testing::ExitedWithCode(1), "relaunch requested but no path");
}
