// The copies kept before a player's file is replaced: named by the UTC time, never written over
// (two in one millisecond both stay), the newest eight of each file kept.
#include "host/play/kept_copies.h"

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
  EXPECT_EQ(a.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z");
  EXPECT_EQ(b.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z-2");
  EXPECT_EQ(c.path, dir + "/saves/kept/save.srm.2001-09-09T01-46-40.123Z-3");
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

TEST_F(KeptCopies, TheNewestEightOfEachFileAreKept) {
  const std::string save = dir + "/save.srm", records = dir + "/records.srm";
  g_ms = 1000000000000ull;
  kept_copy_bytes(records.c_str(), "R", 1);
  // Ten copies of save.srm a second apart, two of them in one millisecond.
  for (int i = 0; i < 10; ++i) {
    g_ms = 1000000000000ull + 1000ull * (uint64_t)(i < 9 ? i : 8);
    std::string bytes = "copy " + std::to_string(i);
    ASSERT_TRUE(kept_copy_bytes(save.c_str(), bytes.data(), bytes.size()).kept);
  }
  std::set<std::string> want = {
      "records.srm.2001-09-09T01-46-40.000Z",   "save.srm.2001-09-09T01-46-42.000Z",
      "save.srm.2001-09-09T01-46-43.000Z",      "save.srm.2001-09-09T01-46-44.000Z",
      "save.srm.2001-09-09T01-46-45.000Z",      "save.srm.2001-09-09T01-46-46.000Z",
      "save.srm.2001-09-09T01-46-47.000Z",      "save.srm.2001-09-09T01-46-48.000Z",
      "save.srm.2001-09-09T01-46-48.000Z-2",
  };
  EXPECT_EQ(names_in(dir + "/kept"), want);
  EXPECT_EQ(read(dir + "/kept/save.srm.2001-09-09T01-46-42.000Z"), "copy 2");
  EXPECT_EQ(read(dir + "/kept/save.srm.2001-09-09T01-46-48.000Z-2"), "copy 9");
}

}  // namespace
