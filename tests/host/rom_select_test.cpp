// Choosing the game file without the launcher: command line, rom.cfg and the chooser.
#include "host/startup/rom_select.h"

#include "common/env.h"
#include "host/startup/cmdline.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// The fake chooser's answers, used front first; an empty queue means cancel. g_dialog_calls counts
// how often the chooser opened.
std::vector<std::string> g_dialog_answers;
int g_dialog_calls;
// Returns 1 with the next answer copied into buf (truncated to size), or 0 when no answers are
// left.
int dialog(char* buf, size_t size) {
  ++g_dialog_calls;
  if (g_dialog_answers.empty()) return 0;
  snprintf(buf, size, "%s", g_dialog_answers.front().c_str());
  g_dialog_answers.erase(g_dialog_answers.begin());
  return 1;
}
// Each warning box is recorded as "caption|text".
std::vector<std::string> g_boxes;
void box(const char* caption, const char* text) { g_boxes.push_back(std::string(caption) + "|" + text); }

void write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}
// A file of the smallest size the loader takes, told apart by its first bytes.
std::string image(const std::string& tag) { return tag + std::string(32768 - tag.size(), '\0'); }
std::string read(const std::string& path) {
  auto b = test_read_file(path);
  return std::string(b.begin(), b.end());
}
}  // namespace

// SetUp points the executable path into the temp dir, so rom.cfg is read and written at
// dir/rom.cfg. The two images have the minimum size and differ only in their first bytes.
class RomSelect : public ::testing::Test {
 protected:
  std::string dir;
  std::string good, bad;
  std::string expected;
  RomCheckContext ctx{};
  void SetUp() override {
    dir = test_temp_dir("select");
    exe_path_override_for_tests((dir + "/game").c_str());
    good = dir + "/good.sfc";
    bad = dir + "/bad.sfc";
    write(good, image("the right game"));
    write(bad, image("another game"));
    RomCheckResult r;
    // The dummy expected digest "0" makes rom_verify_file read and hash the file, because a null
    // or empty digest accepts without reading. The resulting SHA-256 becomes the wanted digest.
    rom_verify_file(good.c_str(), nullptr, 0, "0", nullptr, nullptr, &r, nullptr, 0);
    expected = r.sha256_hex;
    ctx.expected_sha256 = expected.c_str();
    ctx.display_name = "Racer";
    rom_set_file_dialog(dialog);
    rom_set_warning_box(box);
    g_dialog_answers.clear();
    g_dialog_calls = 0;
    g_boxes.clear();
  }
  // Clears the path override and the two fake callbacks so later tests get the defaults.
  void TearDown() override {
    exe_path_override_for_tests(nullptr);
    rom_set_file_dialog(nullptr);
    rom_set_warning_box(nullptr);
  }
  // argv is built from the by-value copies in args, which outlive the call. err receives stderr
  // followed by stdout. rom_select returns 1 when a file is chosen, 0 when the chooser is
  // cancelled, and -1 when a command-line file is refused.
  int select(std::vector<std::string> args, std::string* out_path, std::string* err = nullptr) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    char out[1024];
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int r = rom_select((int)v.size(), v.data(), out, sizeof out, &ctx);
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e + o;
    *out_path = out;
    return r;
  }
};

// An unrecognized file on the command line still runs with printed warnings and is remembered in
// rom.cfg. No chooser or box appears.
TEST_F(RomSelect, CommandLineRomRunsEvenWhenRefused) {
  std::string path, err;
  EXPECT_EQ(select({bad}, &path, &err), 1);
  EXPECT_EQ(path, bad);
  EXPECT_NE(err.find("[Launcher] ROM not recognized: '" + bad + "'\n[Launcher] "), std::string::npos) << err;
  EXPECT_NE(err.find("[Launcher] Warning: continuing anyway with an unverified ROM\n"), std::string::npos);
  EXPECT_NE(err.find("[Launcher] ROM: " + bad + "\n"), std::string::npos);
  EXPECT_EQ(read(dir + "/rom.cfg"), bad + "\n");
  EXPECT_EQ(g_dialog_calls, 0);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(RomSelect, RomCfgThenChooserUntilAcceptedOrCancelled) {
  // rom.cfg names a deleted file: straight to the chooser, without a warning box.
  write(dir + "/rom.cfg", dir + "/deleted.sfc\r\n");
  g_dialog_answers = {bad, good};
  std::string path, err;
  // An option-like argument is not taken as a ROM path.
  EXPECT_EQ(select({"--not-a-path"}, &path, &err), 1);
  EXPECT_EQ(path, good);
  EXPECT_EQ(g_dialog_calls, 2);
  ASSERT_EQ(g_boxes.size(), 1u);  // only for the refused file that exists
  EXPECT_EQ(g_boxes[0].rfind("ROM not recognized|This file does not match any known dump", 0), 0u) << g_boxes[0];
  EXPECT_NE(g_boxes[0].find("\n\nPlease select the correct ROM file."), std::string::npos);
  EXPECT_EQ(read(dir + "/rom.cfg"), good + "\n");

  // Next start: rom.cfg's file is accepted without the chooser.
  g_dialog_calls = 0;
  EXPECT_EQ(select({}, &path), 1);
  EXPECT_EQ(path, good);
  EXPECT_EQ(g_dialog_calls, 0);

  // A cancelled chooser selects nothing.
  remove((dir + "/rom.cfg").c_str());
  // With no rom.cfg and no answers queued, the chooser is cancelled and nothing is selected.
  EXPECT_EQ(select({}, &path, &err), 0);
  EXPECT_NE(err.find("[Launcher] No ROM selected - exiting.\n"), std::string::npos);
}

TEST_F(RomSelect, RomCfgReadAndWrite) {
  char buf[16];
  // A fresh dir has no rom.cfg. A file holding only a newline also reads as nothing.
  EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 0);
  ASSERT_EQ(rom_cfg_write("/games/a.sfc"), 1);
  ASSERT_EQ(rom_cfg_read(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/games/a.sfc");
  write(dir + "/rom.cfg", "\n");
  EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 0);
}

TEST_F(RomSelect, LauncherDecision) {
  HostCliOptions opts{};
  char resolved[1024];
  unsetenv("QUARTZLINE_NO_LAUNCHER");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // Environment values are cached, so the cache is cleared after every change. Without a ROM the
  // launcher opens. A ROM closes it, the launcher flag reopens it, and paused closes it again.
  env_cache_clear_for_tests();
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherOpen);
  opts.rom = good.c_str();
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherClosed);
  opts.launcher = true;
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherOpen);
  opts.paused = true;
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherClosed);

  // SkipLauncher takes rom.cfg's file unchecked, when it opens.
  opts = HostCliOptions{};
  write(dir + "/rom.cfg", bad + "\n");
  testing::internal::CaptureStderr();
  // SkipLauncher takes rom.cfg's file without checking it. When that file is missing, the launcher
  // opens instead.
  EXPECT_EQ(launcher_decision(&opts, true, resolved, sizeof resolved), kLauncherSkippedCachedRom);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher skipped (SkipLauncher=1, cached rom)\n");
  EXPECT_EQ(std::string(resolved), bad);
  write(dir + "/rom.cfg", dir + "/deleted.sfc\n");
  EXPECT_EQ(launcher_decision(&opts, true, resolved, sizeof resolved), kLauncherOpen);

  setenv("QUARTZLINE_NO_LAUNCHER", "1", 1);
  env_cache_clear_for_tests();
  opts.launcher = true;
  // QUARTZLINE_NO_LAUNCHER=1 overrides the launcher flag, and so does the dummy video driver.
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherClosed);
  unsetenv("QUARTZLINE_NO_LAUNCHER");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  env_cache_clear_for_tests();
  EXPECT_EQ(launcher_decision(&opts, false, resolved, sizeof resolved), kLauncherClosed);
}

// What cannot be a game image is refused with its path and reason wherever it comes from, and is
// never remembered in rom.cfg.
TEST_F(RomSelect, FilesThatCannotBeGameImagesAreRefused) {
  write(dir + "/empty.sfc", "");
  // 32767 bytes is one byte below the minimum size.
  write(dir + "/short.sfc", image("x").substr(0, 32767));
  struct Case {
    std::string path;
    const char* reason;
  } const cases[] = {
      {dir + "/empty.sfc", "This file is empty."},
      {dir + "/short.sfc", "holds only 32767 bytes; a game image holds at least 32768"},
      {dir, "This is a folder, not a game image file."},
      {"/dev/zero", "This is a device or special file"},
      {dir + "/missing.sfc", "There is no file at this path."},
  };
  // Each path is refused by rom_file_usable. On the command line it returns -1 and keeps the old
  // rom.cfg. From rom.cfg it opens the chooser once. Under SkipLauncher the launcher opens with an
  // empty resolved path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char why[256];
    EXPECT_FALSE(rom_file_usable(c.path.c_str(), why, sizeof why));
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << why;
    // On the command line: refused outright, even by the lenient check.
    write(dir + "/rom.cfg", good + "\n");
    std::string path, err;
    EXPECT_EQ(select({c.path}, &path, &err), -1);
    EXPECT_NE(err.find("[Launcher] Not a game image: '" + c.path + "'\n[Launcher] "), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(read(dir + "/rom.cfg"), good + "\n");
    // Remembered in rom.cfg by an older run: refused, and the chooser opens instead.
    write(dir + "/rom.cfg", c.path + "\n");
    g_dialog_calls = 0;
    g_dialog_answers = {good};
    EXPECT_EQ(select({}, &path, &err), 1);
    EXPECT_EQ(path, good);
    EXPECT_EQ(g_dialog_calls, 1);
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // With SkipLauncher the cached file is not taken either.
    write(dir + "/rom.cfg", c.path + "\n");
    HostCliOptions opts{};
    char resolved[1024];
    unsetenv("QUARTZLINE_NO_LAUNCHER");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    env_cache_clear_for_tests();
    EXPECT_EQ(launcher_decision(&opts, true, resolved, sizeof resolved), kLauncherOpen);
    EXPECT_STREQ(resolved, "");
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  env_cache_clear_for_tests();
  char why[256];
  // The good file holds exactly 32768 bytes, the smallest size accepted.
  EXPECT_TRUE(rom_file_usable(good.c_str(), why, sizeof why));
}
