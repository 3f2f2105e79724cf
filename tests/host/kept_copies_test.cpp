// The copies kept before a player's file is replaced: named by the UTC time and the number of the
// copy, never written over (two in one millisecond both stay), the newest eight of each file kept
// in the order they were made whatever the clock says, and the same bytes not kept twice in a row.
#include "host/play/kept_copies.h"

#include "support/kept_list.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

uint64_t g_ms = 0;
uint64_t fixed_clock() { return g_ms; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

struct KeptCopies : testing::Test {
  std::string dir = test_temp_dir("kept_copies");
  void SetUp() override { kept_copies_set_clock(fixed_clock); }
  void TearDown() override { kept_copies_set_clock(nullptr); }
};

TEST_F(KeptCopies, EachCopyIsNamedByItsTimeAndNoneIsWrittenOver) {
  const std::string save = dir + "/saves/save.srm";
  fs::create_directories(dir + "/saves");
  // 10^12 ms after 1970 is 2001-09-09 01:46:40 UTC.
  g_ms = 1000000000123ull;
  std::ofstream(save, std::ios::binary) << "FIRST";
  KeptCopy a = kept_copy_file(save.c_str());
  std::ofstream(save, std::ios::binary) << "SECOND";
  KeptCopy b = kept_copy_file(save.c_str());  // the same millisecond
  KeptCopy c = kept_copy_bytes(save.c_str(), "THIRD", 5);
  ASSERT_TRUE(a.kept && b.kept && c.kept) << a.error << b.error << c.error;
  EXPECT_EQ(a.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z.1");
  EXPECT_EQ(b.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z.2");
  EXPECT_EQ(c.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z.3");
  EXPECT_EQ(read(a.path), "FIRST");
  EXPECT_EQ(read(b.path), "SECOND");
  EXPECT_EQ(read(c.path), "THIRD");
  // Nothing but the copies is left in the folder (no temporary).
  EXPECT_EQ(names_in(dir + "/saves/kept").size(), 3u);

  // A missing file has nothing to keep; a folder in the way of the copies is named.
  KeptCopy none = kept_copy_file((dir + "/saves/records.srm").c_str());
  EXPECT_TRUE(none.absent);
  EXPECT_FALSE(none.kept);
  fs::create_directories(dir + "/other");
  std::ofstream(dir + "/other/kept") << "x";
  KeptCopy blocked = kept_copy_bytes((dir + "/other/save.srm").c_str(), "X", 1);
  EXPECT_FALSE(blocked.kept);
  EXPECT_NE(blocked.error.find("other/kept"), std::string::npos) << blocked.error;
}

// The copies are made with the clock running on, stopped, set back midway, and beside copies an
// older build stamped years later (a folder from a machine whose clock ran ahead): after the 9th
// and the 10th copy the newest 8 in the order they were made are there, the one just made among
// them under the name it was reported by, and another file's copy is left alone.
TEST_F(KeptCopies, TheNewestEightAreKeptInTheOrderTheyWereMadeWhateverTheClock) {
  // 10^12 ms after 1970 is 2001-09-09 01:46:40 UTC; 1.9 * 10^12 is 2030-03-17.
  const uint64_t base = 1000000000000ull, later = 1900000000000ull;
  struct Case {
    const char* name;
    uint64_t (*clock)(int i);  // the clock at the I-th copy made here
    int planted;               // copies an older build made, stamped a second apart from `later`
  } const cases[] = {
      {"running", [](int i) -> uint64_t { return 1000000000000ull + 1000ull * (uint64_t)i; }, 0},
      {"stopped", [](int) -> uint64_t { return 1000000000000ull; }, 0},
      {"set_back",
       [](int i) -> uint64_t { return (i < 5 ? 1900000000000ull : 1000000000000ull) + (uint64_t)i; }, 0},
      {"older_copies_later", [](int i) -> uint64_t { return 1000000000000ull + 1000ull * (uint64_t)i; }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/" + c.name;
    fs::create_directories(folder + "/kept");
    const std::string save = folder + "/save.srm";
    g_ms = base;
    ASSERT_TRUE(kept_copy_bytes((folder + "/records.srm").c_str(), "R", 1).kept);
    std::vector<std::string> made;  // every copy's bytes, first made first
    for (int i = 0; i < c.planted; ++i) {
      // save.srm.2030-03-17T17-46-4N.000Z, and one more in the last one's millisecond
      g_ms = later + 1000ull * (uint64_t)(i < c.planted - 1 ? i : i - 1);
      made.push_back("older " + std::to_string(i));
      KeptCopy planted = kept_copy_bytes(save.c_str(), made.back().data(), made.back().size());
      ASSERT_TRUE(planted.kept) << planted.error;
      // as an older build named it: no number, "-2" for the second in one millisecond
      std::string old_name = planted.path.substr(0, planted.path.rfind('.'));
      if (i == c.planted - 1) old_name += "-2";
      fs::rename(planted.path, old_name);
    }
    for (int i = 0; (int)made.size() < 10; ++i) {
      g_ms = c.clock(i);
      std::string bytes = "copy " + std::to_string(i);
      made.push_back(bytes);
      KeptCopy copy = kept_copy_bytes(save.c_str(), bytes.data(), bytes.size());
      ASSERT_TRUE(copy.kept) << copy.error;
      ASSERT_FALSE(copy.already);
      EXPECT_EQ(read(copy.path), bytes);
      if (made.size() >= 9) {
        SCOPED_TRACE(made.size());
        EXPECT_EQ(kept_bytes(folder + "/kept", "save.srm"), std::vector<std::string>(made.end() - 8, made.end()));
        EXPECT_EQ(kept_names(folder + "/kept", "save.srm").back(), fs::path(copy.path).filename().string());
      }
    }
    EXPECT_EQ(kept_bytes(folder + "/kept", "records.srm"), std::vector<std::string>{"R"});
    EXPECT_EQ(names_in(folder + "/kept").size(), 9u);  // nothing else (no temporary) is left
  }
}

// Bytes the newest copy already holds are not kept again (it stands for them), though bytes an
// older copy holds are; and a file that holds the bytes about to replace it needs no copy.
TEST_F(KeptCopies, TheSameBytesAreNotKeptTwiceInARow) {
  const std::string save = dir + "/save.srm";
  g_ms = 1000000000000ull;
  KeptCopy a = kept_copy_bytes(save.c_str(), "AAAA", 4);
  KeptCopy again = kept_copy_bytes(save.c_str(), "AAAA", 4);
  ASSERT_TRUE(a.kept && again.kept) << a.error << again.error;
  EXPECT_TRUE(again.already);
  EXPECT_EQ(again.path, a.path);
  EXPECT_TRUE(kept_copy_bytes(save.c_str(), "BBBB", 4).kept);
  EXPECT_FALSE(kept_copy_bytes(save.c_str(), "AAAA", 4).already);  // not the newest: kept again
  EXPECT_EQ(kept_bytes(dir + "/kept", "save.srm"), (std::vector<std::string>{"AAAA", "BBBB", "AAAA"}));

  std::ofstream(save, std::ios::binary) << "CCCC";
  KeptCopy same = kept_copy_file(save.c_str(), "CCCC", 4);
  EXPECT_TRUE(same.absent);
  EXPECT_FALSE(same.kept);
  EXPECT_FALSE(same.failed());
  KeptCopy other = kept_copy_file(save.c_str(), "CCCD", 4);
  ASSERT_TRUE(other.kept) << other.error;
  EXPECT_EQ(kept_bytes(dir + "/kept", "save.srm"), (std::vector<std::string>{"AAAA", "BBBB", "AAAA", "CCCC"}));
}

}  // namespace
