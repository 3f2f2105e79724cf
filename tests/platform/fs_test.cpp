#include "platform/fs.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Entries of DIR whose name starts with PREFIX: the writer's temporaries are PATH.tmpXXXXXX.
int entries_starting(const std::string& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}
std::string text_of(const std::string& path) {
  auto bytes = test_read_file(path);
  return std::string(bytes.begin(), bytes.end());
}
PlatformWriteStep g_failing_step;
std::string g_probe_dir;
int g_temporaries_seen = -1;
bool fail_one_step(PlatformWriteStep step) { return step == g_failing_step; }
}  // namespace

TEST(PlatformFs, ExecutablePathIsAbsoluteAndExists) {
  char path[1024];
  ASSERT_TRUE(platform_exe_path(path, sizeof path));
  EXPECT_TRUE(platform_path_is_absolute(path));
  EXPECT_TRUE(platform_file_exists(path));
  char tiny[4];
  EXPECT_FALSE(platform_exe_path(tiny, sizeof tiny));
}

TEST(PlatformFs, AtomicWriteReplacesWholeAndKeepsPermissions) {
  std::string dir = test_temp_dir("fs");
  std::string path = dir + "/user.ini";
  ASSERT_TRUE(platform_write_file_atomic(path.c_str(), "first\n", 6));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(platform_write_file_atomic(path.c_str(), "second version\n", 15));
  auto bytes = test_read_file(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second version\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(entries_starting(dir, "user.ini.tmp"), 0);
  EXPECT_EQ(entries_starting(dir, "user.ini"), 1);
}

TEST(PlatformFs, FailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  std::string dir = test_temp_dir("fs");
  std::string path = dir + "/user.ini";
  ASSERT_TRUE(platform_write_file_atomic(path.c_str(), "keep me\n", 8));
  EXPECT_FALSE(platform_write_file_atomic((dir + "/no/such/folder.ini").c_str(), "x", 1));
  // A failure at each step of the write, whoever runs the test.
  for (PlatformWriteStep step : {kWriteStepCreate, kWriteStepData, kWriteStepFlush, kWriteStepRename}) {
    SCOPED_TRACE(step);
    g_failing_step = step;
    platform_set_write_fault(fail_one_step);
    EXPECT_FALSE(platform_write_file_atomic(path.c_str(), "lost\n", 5));
    platform_set_write_fault(nullptr);
    EXPECT_EQ(text_of(path), "keep me\n");
    EXPECT_EQ(entries_starting(dir, "user.ini.tmp"), 0);
  }
  // The name looked for above is the one the writer uses: just before the rename the temporary
  // stands beside the file under it.
  g_probe_dir = dir;
  platform_set_write_fault([](PlatformWriteStep step) {
    if (step != kWriteStepRename) return false;
    g_temporaries_seen = entries_starting(g_probe_dir, "user.ini.tmp");
    return true;
  });
  EXPECT_FALSE(platform_write_file_atomic(path.c_str(), "lost\n", 5));
  platform_set_write_fault(nullptr);
  EXPECT_EQ(g_temporaries_seen, 1);
  EXPECT_EQ(entries_starting(dir, "user.ini.tmp"), 0);
}

TEST(PlatformFs, AReadOnlyFileIsNotReplaced) {
  std::string dir = test_temp_dir("fs");
  std::string path = dir + "/config.ini";
  ASSERT_TRUE(platform_write_file_atomic(path.c_str(), "mine\n", 5));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  errno = 0;
  EXPECT_FALSE(platform_write_file_atomic(path.c_str(), "replaced\n", 9));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(text_of(path), "mine\n");
  EXPECT_EQ(entries_starting(dir, "config.ini.tmp"), 0);
  // A folder in the file's place is not replaced either.
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  EXPECT_FALSE(platform_write_file_atomic((dir + "/sub").c_str(), "x", 1));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/sub"));
}

TEST(PlatformFs, AtomicWriteThroughASymbolicLinkKeepsTheLink) {
  std::string dir = test_temp_dir("fs");
  std::string target = dir + "/real.ini", link = dir + "/config.ini";
  ASSERT_TRUE(platform_write_file_atomic(target.c_str(), "old\n", 4));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(platform_write_file_atomic(link.c_str(), "new\n", 4));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  auto bytes = test_read_file(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new\n");
}

TEST(PlatformFs, BackupWriteKeepsThePreviousVersionAndNeverMovesTheFileAway) {
  std::string dir = test_temp_dir("fs");
  std::string path = dir + "/save.srm";
  ASSERT_TRUE(platform_write_file_with_backup(path.c_str(), "one", 3, nullptr));
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));  // nothing was replaced
  ASSERT_TRUE(platform_write_file_with_backup(path.c_str(), "two", 3, nullptr));
  ASSERT_TRUE(platform_write_file_with_backup(path.c_str(), "three", 5, nullptr));
  EXPECT_EQ(text_of(path), "three");
  EXPECT_EQ(text_of(path + ".bak"), "two");
  EXPECT_EQ(entries_starting(dir, "save.srm"), 2);  // no temporary of either file is left

  // A failure at any step leaves the file as it was and no temporary; the backup is the previous
  // version, or (once the copy step passed) a copy of the kept file. The file exists at every
  // moment of the write: a hook looking at each step finds it whole.
  for (PlatformWriteStep step :
       {kWriteStepCreate, kWriteStepData, kWriteStepFlush, kWriteStepBackup, kWriteStepRename}) {
    SCOPED_TRACE(step);
    g_failing_step = step;
    g_probe_dir = path;
    platform_set_write_fault([](PlatformWriteStep s) {
      EXPECT_EQ(text_of(g_probe_dir), "three");
      return s == g_failing_step;
    });
    PlatformWriteStep failed = kWriteStepCreate;
    EXPECT_FALSE(platform_write_file_with_backup(path.c_str(), "lost", 4, &failed));
    platform_set_write_fault(nullptr);
    EXPECT_EQ(failed, step);
    EXPECT_EQ(text_of(path), "three");
    EXPECT_EQ(text_of(path + ".bak"), step == kWriteStepRename ? "three" : "two");
    EXPECT_EQ(entries_starting(dir, "save.srm"), 2);
  }

  // Without the file, its backup may be the only copy of the save: a write keeps it.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_TRUE(platform_write_file_with_backup(path.c_str(), "four", 4, nullptr));
  EXPECT_EQ(text_of(path), "four");
  EXPECT_EQ(text_of(path + ".bak"), "three");
  // Refusals: no path, no data with a length, a folder where the file should be.
  EXPECT_FALSE(platform_write_file_with_backup(nullptr, "x", 1, nullptr));
  EXPECT_FALSE(platform_write_file_with_backup(path.c_str(), nullptr, 1, nullptr));
  EXPECT_FALSE(platform_write_file_with_backup(dir.c_str(), "x", 1, nullptr));
}
