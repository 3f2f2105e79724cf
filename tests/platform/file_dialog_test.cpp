// The file chooser runs zenity with an argument vector, and says how to go on without it.
#include "platform/file_dialog.h"
#include "platform/process.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
// Sets PATH for the test's scope and restores it on destruction; a PATH that was unset comes back
// as an empty string.
struct PathGuard {
  std::string saved;
  explicit PathGuard(const std::string& path) {
    const char* p = getenv("PATH");
    saved = p ? p : "";
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};
// This list ends with a null pointer; its entries appear space-separated after " | " in the filter
// argument.
const char* const kPatterns[] = {"*.sfc", "*.smc", nullptr};
}  // namespace

// PATH names only an empty folder, so zenity cannot be found. The call returns 0, empties the
// "stale" buffer, and its stderr message points to the --rom option.
TEST(FileDialog, WithoutZenityNothingIsChosenAndTheMessageNamesRom) {
  std::string empty = test_temp_dir("nodialog");
  PathGuard guard(empty);
  char out[256] = "stale";
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform_open_file_dialog("Select SNES ROM", "SNES ROMs (*.sfc;*.smc)", kPatterns, out, sizeof out), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out[0], 0);
  EXPECT_NE(err.find("--rom"), std::string::npos) << err;
}

TEST(FileDialog, ZenityGetsEachArgumentWholeAndItsAnswerIsTheChoice) {
  std::string dir = test_temp_dir("dialog");
  // The ';' and $( ) would split the name or run a command if it passed through a shell, so
  // getting it back verbatim shows that no shell is involved.
  std::string chosen = dir + "/my game; $(echo hacked).sfc";
  FILE* g = fopen(chosen.c_str(), "wb");
  ASSERT_NE(g, nullptr);
  fclose(g);
  // A stand-in zenity that records its arguments one per line and answers with the file.
  std::string script = dir + "/zenity";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // %% is fprintf's escape for the script's own %s.
  fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s/args'\nprintf '%%s\\n' '%s'\n",
          dir.c_str(), chosen.c_str());
  fclose(f);
  chmod(script.c_str(), 0755);
  PathGuard guard(dir + ":/usr/bin:/bin");
  ASSERT_TRUE(platform_find_program("zenity"));

  char out[1024];
  ASSERT_EQ(platform_open_file_dialog("Select SNES ROM", "SNES ROMs (*.sfc;*.smc)", kPatterns, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), chosen);
  auto args = test_read_file(dir + "/args");
  // Title and filter each arrive as one argument despite their spaces, and the newline after the
  // script's answer is not kept in out.
  EXPECT_EQ(std::string(args.begin(), args.end()),
            "--file-selection\n--title=Select SNES ROM\n--file-filter=SNES ROMs (*.sfc;*.smc) | *.sfc *.smc\n");
}

TEST(FileDialog, CancelledChooserChoosesNothing) {
  std::string dir = test_temp_dir("dialog");
  std::string script = dir + "/zenity";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Exiting with 1 plays a cancelled chooser: the result is 0 and out is emptied.
  fprintf(f, "#!/bin/sh\nexit 1\n");
  fclose(f);
  chmod(script.c_str(), 0755);
  PathGuard guard(dir + ":/usr/bin:/bin");
  char out[256];
  EXPECT_EQ(platform_open_file_dialog("t", "f", kPatterns, out, sizeof out), 0);
  EXPECT_EQ(out[0], 0);
}
