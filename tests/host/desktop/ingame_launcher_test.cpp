// The in-game launcher over a running game, with a scripted launcher and a spawn hook that records
// the restart's argument vector: what can be taken live is, what cannot restarts the program
// from this moment (saves/resume.sav), another game restarts without a resume state, and a
// resume state that cannot be written keeps the game running.
#include "host/loop/ingame_launcher.h"

#include "host/config/config_ini.h"
#include "host/config/host_env.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/runtime_link.h"
#include "host/startup/title_descriptor.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Script for the fake launcher window: the value it returns, the game path it hands back (empty
// means none), an optional edit applied to the settings, and how many times it was opened. Each
// test fills the global `g_launcher` before calling `ingame_launcher_session`.
struct Scripted {
  int result;
  std::string path;
  void (*edit)(ZivoHostSettings*);
  int calls;
} g_launcher;

// Stands in for the launcher window. It counts the call, applies the scripted edit to the settings
// the session passed in, copies the scripted path into `out` (cut to `size` by snprintf), and
// returns the scripted result. The rows treat 1 as quit and 2 as "nothing applied".
int run_window(const char*, ZivoHostSettings* s, const ZivoDescriptor*, const char*, const char* initial, char* out,
               size_t size) {
  ++g_launcher.calls;
  // The session must open the launcher on the game that is running now, so the initial path is the
  // current ROM path.
  EXPECT_STREQ(initial, g_run.rom_path);
  if (g_launcher.edit) g_launcher.edit(s);
  snprintf(out, size, "%s", g_launcher.path.c_str());
  return g_launcher.result;
}

std::vector<std::string> g_argv;
// Replaces the real process spawn. It keeps a copy of the argument vector up to its null end, so
// the test can compare it, and reports success without starting anything.
bool record_spawn(const char* const argv[]) {
  g_argv.clear();
  for (int i = 0; argv[i]; ++i) g_argv.push_back(argv[i]);
  return true;
}

// Each test runs inside its own temporary folder with a started runtime. Relative writes such as
// the mods edit's `state.toml` land there, and a saved resume state has a live machine to capture.
class IngameLauncher : public testing::Test {
 protected:
  // Order matters here: the old working folder is saved before `chdir`, so TearDown can return to
  // it. The hooks are installed before any session runs.
  void SetUp() override {
    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    dir_ = test_temp_dir("ingame_launcher");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    title_ = TitleDescriptor{};
    title_.display_name = "Game";
    title_.ingame_launcher = 1;
    title_.game_info = generic_title_info();
    g_title = &title_;
    LauncherEntries e{};
    e.run_window = run_window;
    launcher_set_entries(&e);
    host_set_spawn_hook(record_spawn);
    memset(&g_run, 0, sizeof g_run);
    renderer_list_build();
    config_reset_defaults();
    g_config.enable_audio = 1;
    config_ = dir_ + "/config.ini";
    g_run.config_path = config_.c_str();
    snprintf(g_run.program_path, sizeof g_run.program_path, "%s/vortle", dir_.c_str());
    rom_ = test_read_file(test_cart_path("desk_input"));
    ASSERT_FALSE(rom_.empty());
    // `game.sfc` and `copy.sfc` are identical, and `other.sfc` differs by one byte at offset 100.
    // So the "renamed copy" row counts as the same game, and "another ROM" counts as a different
    // one.
    std::ofstream(dir_ + "/game.sfc", std::ios::binary).write((const char*)rom_.data(), (long)rom_.size());
    std::ofstream(dir_ + "/copy.sfc", std::ios::binary).write((const char*)rom_.data(), (long)rom_.size());
    std::vector<uint8_t> other = rom_;
    other[100] ^= 1;
    std::ofstream(dir_ + "/other.sfc", std::ios::binary).write((const char*)other.data(), (long)other.size());
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(generic_title_info(), rom_.data(), rom_.size(), ""));
    // A few frames are run so the machine has advanced past startup before a resume state is
    // taken.
    for (int i = 0; i < 5; ++i) run_frame(0);
  }
  // Clears the global hooks and run state, and leaves the temporary folder, so later tests in the
  // process see none of this fixture.
  void TearDown() override {
    launcher_set_entries(nullptr);
    host_set_spawn_hook(nullptr);
    g_title = nullptr;
    memset(&g_run, 0, sizeof g_run);
    ASSERT_EQ(chdir(home_.c_str()), 0);
  }
  std::string home_, dir_, config_;
  std::vector<uint8_t> rom_;
  TitleDescriptor title_;
};

// One launcher session per row. The row gives the scripted result and edit, then checks whether
// the game keeps running, whether a restart is requested, whether `saves/resume.sav` exists, and a
// fragment of the stderr log.
TEST_F(IngameLauncher, EachChangeIsTakenLiveOrRestarts) {
  struct Row {
    const char* what;
    int result;
    const char* path;  // relative to the test's folder; "" none
    void (*edit)(ZivoHostSettings*);
    bool mods_change;
    bool running;
    bool restart;
    bool resume;
    const char* rom;  // the restart's game
    const char* logged;
  } const rows[] = {
      // Renderer choice 1 is "opengl" (after "auto").
      {"nothing", 0, "", nullptr, false, true, false, false, nullptr, "settings applied, guest resuming"},
      {"renamed copy", 0, "copy.sfc", nullptr, false, true, false, false, nullptr, "settings applied"},
      {"volume only", 0, "", [](ZivoHostSettings* s) { s->volume = 20; }, false, true, false, false, nullptr,
       "settings applied"},
      {"AudioFreq", 0, "", [](ZivoHostSettings* s) { s->audio_freq = 48000; }, false, false, true, true, "game.sfc",
       "the audio rate changed, which a running game cannot take; restarting from this moment"},
      {"renderer", 0, "", [](ZivoHostSettings* s) { s->renderer_index = 1; }, false, false, true, true, "game.sfc",
       "the renderer changed"},
      {"another ROM", 0, "other.sfc", nullptr, false, false, true, false, "other.sfc",
       "a different ROM changed, which a running game cannot take; restarting\n"},
      {"state.toml", 0, "", nullptr, true, false, true, true, "game.sfc", "the mods changed"},
      {"quit", 1, "", nullptr, false, false, false, false, nullptr, "action=1"},
      {"unavailable", 2, "", [](ZivoHostSettings* s) { s->volume = 5; }, false, true, false, false, nullptr,
       "action=2"},
  };
  // Config, run state, the mods state file and the saves folder are reset for every row, so no row
  // inherits another's changes or resume file.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    config_reset_defaults();
    g_config.enable_audio = 1;
    g_config.volume = 70;
    g_config.mode7_enabled = 0;  // the launcher's "auto" renderer is then the SDL one the game runs on
    snprintf(g_run.rom_path, sizeof g_run.rom_path, "%s/game.sfc", dir_.c_str());
    g_run.restart_requested = g_run.resume_written = false;
    g_run.mods_started = true;
    snprintf(g_run.mods_state_path, sizeof g_run.mods_state_path, "%s/state.toml", dir_.c_str());
    std::filesystem::remove(dir_ + "/state.toml");
    std::filesystem::remove_all(dir_ + "/saves");
    // An empty row path means the launcher returns no game. Any other path is made absolute under
    // the test folder.
    g_launcher = Scripted{r.result, r.path[0] ? dir_ + "/" + r.path : "", r.edit, 0};
    if (r.mods_change)  // the launcher's mods page writes the state file while it is open
      g_launcher.edit = [](ZivoHostSettings*) { std::ofstream("state.toml") << "[mods]\n"; };
    bool running = true;
    const char* reason = "loop ended";
    // The session's reasons go to standard error, which is captured to match each row's `logged`
    // fragment.
    testing::internal::CaptureStderr();
    ingame_launcher_session(&running, &reason);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_launcher.calls, 1);
    EXPECT_NE(log.find(r.logged), std::string::npos) << log;
    EXPECT_EQ(running, r.running) << log;
    EXPECT_EQ(g_run.restart_requested, r.restart);
    EXPECT_EQ(std::filesystem::exists(dir_ + "/saves/resume.sav"), r.resume);
    // Result 2 must leave the volume at 70, even though the edit set it to 5.
    if (r.result == 2) {
      EXPECT_EQ(g_config.volume, 70);  // nothing applied
    }
    if (std::string(r.what) == "volume only") {
      EXPECT_EQ(g_config.volume, 20);
    }
    if (r.result == 1) {
      EXPECT_STREQ(reason, "player quit from the in-game launcher");
    }
    // The restart's vector is checked exactly: program, `--no-launcher`, `--config` and its path,
    // then `--resume-state` only when a resume file was written, and `--rom` last.
    if (r.restart) {
      EXPECT_STREQ(reason, "in-game launcher: restarting to apply a setting");
      ASSERT_TRUE(host_relaunch());
      std::vector<std::string> want = {g_run.program_path, "--no-launcher", "--config", config_};
      if (r.resume) {
        want.push_back("--resume-state");
        want.push_back(dir_ + "/saves/resume.sav");
      }
      want.push_back("--rom");
      want.push_back(dir_ + "/" + r.rom);
      EXPECT_EQ(g_argv, want);
    }
  }
}

// A plain file named `saves` makes creating `saves/resume.sav` fail.
TEST_F(IngameLauncher, AResumeStateThatCannotBeWrittenKeepsTheGameRunning) {
  // A file where the saves folder would be (permission bits would not stop a test run as root).
  std::ofstream(dir_ + "/saves") << "not a folder";
  config_reset_defaults();
  g_config.enable_audio = 1;
  g_config.mode7_enabled = 0;
  snprintf(g_run.rom_path, sizeof g_run.rom_path, "%s/game.sfc", dir_.c_str());
  // Changing the audio rate normally forces a restart. With no resume state possible, the game
  // must keep running and the log says the change waits for the next start.
  g_launcher = Scripted{0, "", [](ZivoHostSettings* s) { s->audio_freq = 44100; }, 0};
  bool running = true;
  const char* reason = "loop ended";
  testing::internal::CaptureStderr();
  ingame_launcher_session(&running, &reason);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(running);
  EXPECT_FALSE(g_run.restart_requested);
  EXPECT_NE(log.find("in-game launcher: the audio rate changed but the game could not be saved to restart; it "
                     "applies next time the game starts"),
            std::string::npos)
      << log;
}

// The self-test's restart switch under the title's own prefix restarts, and the switches are
// emptied under both names so the restarted program does not open the launcher again.
TEST_F(IngameLauncher, TheSelfTestRestartSwitchIsClearedForTheNewProcess) {
  // The switches are set under the `VORTLE` prefix. Afterwards they must exist but be empty under
  // both the `VORTLE` and `QUARTZLINE` names.
  host_env_set_prefix("VORTLE");
  setenv("VORTLE_INGAME_LAUNCHER_SELFTEST", "5", 1);
  setenv("VORTLE_INGAME_LAUNCHER_SELFTEST_RESTART", "1", 1);
  config_reset_defaults();
  g_config.enable_audio = 1;
  g_config.mode7_enabled = 0;
  snprintf(g_run.rom_path, sizeof g_run.rom_path, "%s/game.sfc", dir_.c_str());
  g_launcher = Scripted{0, "", nullptr, 0};
  bool running = true;
  const char* reason = "loop ended";
  testing::internal::CaptureStderr();
  ingame_launcher_session(&running, &reason);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("in-game launcher: the self-test changed"), std::string::npos) << log;
  EXPECT_FALSE(running);
  for (const char* name : {"VORTLE_INGAME_LAUNCHER_SELFTEST", "VORTLE_INGAME_LAUNCHER_SELFTEST_RESTART",
                           "QUARTZLINE_INGAME_LAUNCHER_SELFTEST", "QUARTZLINE_INGAME_LAUNCHER_SELFTEST_RESTART"}) {
    // Set to an empty string rather than removed, then unset here so later tests start clean.
    ASSERT_NE(getenv(name), nullptr) << name;
    EXPECT_STREQ(getenv(name), "") << name;
    unsetenv(name);
  }
  // The prefix is process-wide, so it is restored for later tests.
  host_env_set_prefix("");
}

// No session runs here. The restart flag is set directly, so `host_relaunch` builds the vector
// from `g_run` alone.
TEST_F(IngameLauncher, ATrailingBackslashReachesTheNewProcessUnchanged) {
  snprintf(g_run.rom_path, sizeof g_run.rom_path, "%s/dir\\", dir_.c_str());
  g_run.restart_requested = true;
  ASSERT_TRUE(host_relaunch());
  ASSERT_FALSE(g_argv.empty());
  // The ROM path is the last argument and keeps its trailing backslash.
  EXPECT_EQ(g_argv.back(), dir_ + "/dir\\");
}

}  // namespace
