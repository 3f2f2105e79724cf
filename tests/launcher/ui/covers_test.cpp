// The cover gallery's scan: which files of a disc's artwork folder show, and in which order.
#include "launcher/ui/covers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

void touch(const std::string& path, long size = 4) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (size > 0) {
    fseek(f, size - 1, SEEK_SET);
    fputc(0, f);
  }
  fclose(f);
}

TEST(LauncherCovers, OrderKindsThenPaths) {
  std::string base = test_temp_dir("covers");
  std::string dir = base + "/SLUS-00001";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const char* n : {"front.png", "Back.JPG", "disc1.tga", "zcover.png", "a_front.png", "notes.txt", "scan.jpeg"})
    touch(dir + "/" + n);
  touch(dir + "/huge.png", 40L * 1024 * 1024);  // 40 MB: over the 32 MiB limit
  ASSERT_EQ(symlink((dir + "/front.png").c_str(), (dir + "/link_front.png").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/folder.png").c_str(), 0755), 0);
  std::vector<std::string> got = zivo_scan_covers(base, "SLUS-00001");
  std::vector<std::string> want;
  for (const char* n : {"a_front.png", "front.png", "Back.JPG", "disc1.tga", "scan.jpeg", "zcover.png"})
    want.push_back(dir + "/" + n);
  EXPECT_EQ(got, want);
  // The same folder through a relative, unnormalised base.
  EXPECT_EQ(zivo_scan_covers(base + "/./x/..", "SLUS-00001"), want);
}

TEST(LauncherCovers, OnlyPlainNamesNameAFolder) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"SLUS-00001", true},  {"a.b_c", true}, {"../etc", false},  {"x/y", false},
               {".hidden", false},    {"", false},     {"sp ace", false},  {"\xC3\xA9", false}};
  for (const Case& c : cases) EXPECT_EQ(zivo_is_plain_file_name(c.name), c.plain) << c.name;
  EXPECT_TRUE(zivo_is_plain_file_name(std::string(64, 'a')));
  EXPECT_FALSE(zivo_is_plain_file_name(std::string(65, 'a')));
  std::string base = test_temp_dir("covers_serial");
  ASSERT_EQ(mkdir((base + "/a").c_str(), 0755), 0);
  touch(base + "/a/front.png");
  EXPECT_TRUE(zivo_scan_covers(base, "a/..").empty());  // a serial with '/' never names a folder
  EXPECT_TRUE(zivo_scan_covers(base, "missing").empty());
  EXPECT_EQ(zivo_cover_kind_of("/x/FRONT_1.png"), kCoverFront);
  EXPECT_EQ(zivo_cover_kind_of("/front/back.png"), kCoverBack);  // the file name alone counts
  EXPECT_EQ(zivo_cover_kind_of("/x/Disc.tga"), kCoverDisc);
  EXPECT_EQ(zivo_cover_kind_of("/x/spine.png"), kCoverOther);
}

// The texture budget: 32 Mi pixels over the covers kept, in sorted order; a cover that would
// pass it is skipped and a later, smaller one may still fit.
TEST(LauncherCovers, PixelBudgetKeepsTheFirstCovers) {
  unsigned long long total = 0;
  EXPECT_TRUE(zivo_cover_within_budget(&total, 4096, 4096));   // 16 Mi
  EXPECT_TRUE(zivo_cover_within_budget(&total, 4096, 2048));   // 24 Mi
  EXPECT_FALSE(zivo_cover_within_budget(&total, 4096, 4096));  // would reach 40 Mi
  EXPECT_EQ(total, 25165824ull);
  EXPECT_TRUE(zivo_cover_within_budget(&total, 2048, 4096));   // exactly 32 Mi
  EXPECT_FALSE(zivo_cover_within_budget(&total, 1, 1));
  EXPECT_FALSE(zivo_cover_within_budget(&total, 0, 10));
  EXPECT_EQ(total, 33554432ull);
}

}  // namespace
