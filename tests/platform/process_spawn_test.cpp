// Starting a program with an argument vector and not waiting for it (the program's relaunch).
#include "platform/process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <string>

TEST(PlatformSpawn, DetachedStartTakesTheVectorVerbatim) {
  // An argument that a shell would expand or split reaches the program as one word.
  std::string dir = test_temp_dir("spawn");
  std::string target = dir + "/touched; rm -rf $HOME";
  const char* argv[] = {"/usr/bin/touch", target.c_str(), nullptr};
  ASSERT_TRUE(platform_spawn_detached(argv));
  int status = 0;
  // The child is ours to reap here; the program itself never waits for its successor.
  ASSERT_GT(wait(&status), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::ifstream(target).good());

  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_FALSE(platform_spawn_detached(missing));
  const char* empty[] = {nullptr};
  EXPECT_FALSE(platform_spawn_detached(empty));
}
