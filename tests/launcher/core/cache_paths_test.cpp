// The game-path cache over a temporary working folder and a temporary program folder: the probe
// program is copied into the program folder and run from the working folder.
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

class CachePaths : public ::testing::Test {
 protected:
  std::string root = test_temp_dir("cache");
  std::string work = root + "/work", prog = root + "/prog", probe = prog + "/probe";
  void SetUp() override {
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(prog.c_str(), 0755), 0);
    std::vector<uint8_t> bin = test_read_file(test_bin_path("launcher_cache_probe"));
    ASSERT_FALSE(bin.empty());
    FILE* f = fopen(probe.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bin.data(), 1, bin.size(), f);
    fclose(f);
    chmod(probe.c_str(), 0755);
  }
  // Runs the probe in the working folder and returns what it printed.
  std::string run(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      if (chdir(work.c_str()) != 0) _exit(3);
      std::vector<char*> argv{const_cast<char*>(probe.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(probe.c_str(), argv.data());
      _exit(4);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return out;
  }
};

TEST_F(CachePaths, LookupOrder) {
  std::string game = root + "/game.sfc", other = root + "/other.sfc";
  write_text(game, "g");
  write_text(other, "o");
  // A host path that does not exist, nothing in the working folder: the program folder's rom.cfg.
  write_text(prog + "/rom.cfg", game + "\n");
  EXPECT_EQ(run({"load", "-", root + "/gone.sfc"}), "1 " + game);
  // A host path that opens stays.
  EXPECT_EQ(run({"load", "-", other}), "0 ");
  // The working folder comes first; its line may end in CR LF.
  write_text(work + "/rom.cfg", other + "\r\nignored\n");
  EXPECT_EQ(run({"load", "-", "-"}), "1 " + other);
  // A first line naming a deleted file gives way to disc.cfg.
  write_text(work + "/rom.cfg", root + "/deleted.sfc\n");
  write_text(prog + "/rom.cfg", root + "/deleted.sfc\n");
  write_text(work + "/disc.cfg", game + "\n");
  EXPECT_EQ(run({"load", "-", "-"}), "1 " + game);
  // The title's own cache name: a path ending in ROM.CFG is not followed by a second look at plain
  // rom.cfg; disc.cfg still answers.
  write_text(work + "/rom.cfg", other + "\n");
  EXPECT_EQ(run({"load", "sub/ROM.CFG", "-"}), "1 " + game);
  remove((work + "/disc.cfg").c_str());
  EXPECT_EQ(run({"load", "sub/ROM.CFG", "-"}), "0 ");
  EXPECT_EQ(run({"load", "sub/mine.cfg", "-"}), "1 " + other);
}

TEST_F(CachePaths, SavedOnlyForAFileThePlayerMayStart) {
  std::string game = root + "/game.sfc";
  write_text(game, "not the expected dump");
  write_text(work + "/rom.cfg", "previous\n");
  // Verdict 4 on a title that states a digest: nothing is written, the previous cache stays.
  EXPECT_EQ(run({"save", game, "1"}), "4");
  EXPECT_EQ(read_text(work + "/rom.cfg"), "previous\n");
  EXPECT_FALSE(std::ifstream(prog + "/rom.cfg").good());
  // A title that states nothing: the full path goes to both folders.
  EXPECT_EQ(run({"save", "../game.sfc", "0"}), "2");
  EXPECT_EQ(read_text(work + "/rom.cfg"), game + "\n");
  EXPECT_EQ(read_text(prog + "/rom.cfg"), game + "\n");
  // On a title that states nothing, files the verdict calls unplayable (6: empty, a folder; 5: an
  // archive) are not remembered either: the cache keeps the playable game.
  write_text(root + "/empty.sfc", "");
  mkdir((root + "/folder.sfc").c_str(), 0755);
  write_text(root + "/packed.sfc", std::string("PK\x03\x04", 4) + std::string(60, '\0'));
  struct Case {
    const char* file;
    const char* verdict;
  } cases[] = {{"/empty.sfc", "6"}, {"/folder.sfc", "6"}, {"/packed.sfc", "5"}};
  for (const Case& c : cases) {
    EXPECT_EQ(run({"save", root + c.file, "0"}), c.verdict) << c.file;
    EXPECT_EQ(read_text(work + "/rom.cfg"), game + "\n") << c.file;
    EXPECT_EQ(read_text(prog + "/rom.cfg"), game + "\n") << c.file;
  }
}

TEST_F(CachePaths, AllThreeFilesForJobsAndSetup) {
  std::string game = root + "/game.sfc";
  write_text(game, "g");
  write_text(work + "/bios.cfg", "old bios\n");
  // A cartridge title: disc.cfg takes the game path too; bios.cfg goes, as no BIOS is needed.
  EXPECT_EQ(run({"saveall", game}), "game 7 [" + game + "] []");
  for (const std::string& folder : {work, prog}) {
    EXPECT_EQ(read_text(folder + "/rom.cfg"), game + "\n");
    EXPECT_EQ(read_text(folder + "/disc.cfg"), game + "\n");
    EXPECT_FALSE(std::ifstream(folder + "/bios.cfg").good());
  }
  // A set of three discs on disk: one line per disc; none on disk: the game path.
  std::string d1 = root + "/d1.cue", d2 = root + "/d2.cue", d3 = root + "/d3.cue";
  EXPECT_EQ(run({"saveall", game, d1, d2, d3}), "discs 3 [" + d1 + "] [" + d2 + "] [" + d3 + "]");
  EXPECT_EQ(read_text(work + "/disc.cfg"), game + "\n");
  write_text(d1, "1");
  write_text(d2, "2");
  write_text(d3, "3");
  run({"saveall", game, d1, d2, d3});
  EXPECT_EQ(read_text(work + "/disc.cfg"), d1 + "\n" + d2 + "\n" + d3 + "\n");
  EXPECT_EQ(read_text(prog + "/disc.cfg"), d1 + "\n" + d2 + "\n" + d3 + "\n");
  EXPECT_EQ(read_text(work + "/rom.cfg"), game + "\n");
}

}  // namespace
