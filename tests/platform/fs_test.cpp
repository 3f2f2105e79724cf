#include "platform/fs.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}

TEST(PlatformFs, FailedAtomicWriteLeavesTheOldFile) {
  std::string dir = test_temp_dir("fs");
  std::string path = dir + "/user.ini";
  ASSERT_TRUE(platform_write_file_atomic(path.c_str(), "keep me\n", 8));
  EXPECT_FALSE(platform_write_file_atomic((dir + "/no/such/folder.ini").c_str(), "x", 1));
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  EXPECT_FALSE(platform_write_file_atomic(path.c_str(), "lost\n", 5));
  chmod(dir.c_str(), 0700);
  auto bytes = test_read_file(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me\n");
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
