// The prepared copy of the game: the names both copies get, a ROM patch applied into the cache
// folder (digests worked out with an independent SHA-1 and CRC-32), the refusals that keep the
// launcher open, and the MSU-1 copy written beside the game and selected, or nothing at all.
#include "launcher/core/model.h"
#include "launcher/core/patched_copy.h"
#include "platform/fs.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const std::string kGame = "abc";
const std::string kIps = std::string("PATCH") + std::string("\x00\x00\x01\x00\x01", 5) + "XEOF";
const char* kGameSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const char* kIpsSha1 = "da3ea113a94db3eeb2160fe582cc308ac34441d0";
const char* kImageSha1 = "848ce36aa137e3a281cede20d743b09347c4bd8e";  // "aXc"

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(PatchedCopy, Names) {
  struct Case {
    const char *dir, *game, *want;
  } cases[] = {
      {"/cache", "/g/Rally.SFC", "/cache/A-B.SFC"},
      {"/cache/", "/g/rally", "/cache/A-B.rom"},
      {"C:\\cache\\", "/g/rally.averyverylongext", "C:\\cache\\A-B.rom"},
      {"/cache", "/g.d/rally", "/cache/A-B.rom"},
  };
  for (const Case& c : cases) {
    char out[512];
    ASSERT_TRUE(zivo_patched_copy_name(c.dir, "A", "B", c.game, out, sizeof out));
    EXPECT_STREQ(out, c.want) << c.game;
  }
  char small[8];
  EXPECT_FALSE(zivo_patched_copy_name("/cache", "A", "B", "/g/r.sfc", small, sizeof small));
  struct Msu {
    const char *game, *want;
  } msu[] = {{"/g/game.sfc", "/g/game.msu1.sfc"}, {"/g/game", "/g/game.msu1"}, {"/g.d/game", "/g.d/game.msu1"},
             {"game.smc", "game.msu1.smc"}};
  for (const Msu& c : msu) {
    char out[600];
    ASSERT_TRUE(zivo_msu1_copy_name(c.game, out, sizeof out));
    EXPECT_STREQ(out, c.want);
  }
}

struct Prepared : ::testing::Test {
  std::unique_ptr<ZivoModel> model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  std::string dir;
  void SetUp() override {
    dir = test_temp_dir("patched_copy");
    std::filesystem::remove_all(dir + "/cache");
    std::filesystem::create_directories(dir + "/cache");
    std::ofstream(dir + "/rally.sfc", std::ios::binary) << kGame;
    std::ofstream(dir + "/fix.ips", std::ios::binary) << kIps;
    memset(m, 0, sizeof *m);
    m->gate_rom_patch = 1;
    m->game_selected = 1;
    snprintf(m->game_path, sizeof m->game_path, "%s/rally.sfc", dir.c_str());
    m->rom_verdict = kRomVerified;
    snprintf(m->rom_sha1_hex, sizeof m->rom_sha1_hex, "%s", kGameSha1);
    cache = dir + "/cache";
    m->rom_patch_cache_dir = cache.c_str();
    zivo_set_rom_patch_path(m, (dir + "/fix.ips").c_str());
  }
  std::string cache;
};

TEST_F(Prepared, AnIpsPatchGivesTheCopyNamedByBothDigests) {
  EXPECT_EQ(m->settings.rom_patch_enabled, 1);
  ASSERT_TRUE(zivo_prepare_patched_copy(m)) << m->rom_patch_status;
  std::string want = cache + "/" + kGameSha1 + "-" + kIpsSha1 + ".sfc";
  EXPECT_EQ(std::string(zivo_launch_path(m)), want);
  EXPECT_EQ(slurp(want), "aXc");
  EXPECT_FALSE(std::filesystem::exists(want + ".tmp"));
  EXPECT_STREQ(m->settings.rom_patch_sha1, kImageSha1);
  EXPECT_STREQ(m->settings.rom_patch_crc32, "108d9fbb");
  EXPECT_STREQ(m->rom_patch_status, "Patch prepared and checksum-verified.");
  EXPECT_EQ(slurp(m->game_path), "abc");  // the player's file is untouched
  // A change of patch forgets the copy: the launch path is the game again.
  zivo_set_rom_patch_path(m, (dir + "/fix.ips").c_str());
  EXPECT_STREQ(zivo_launch_path(m), m->game_path);
}

TEST_F(Prepared, RefusalsKeepTheLauncherOpen) {
  struct Case {
    const char* what;
    void (*change)(ZivoModel*, const std::string&);
    const char* status;
  } cases[] = {
      {"unverified", [](ZivoModel* m, const std::string&) { m->rom_verdict = (ZivoRomVerdict)4; },
       "The source ROM must verify before applying a patch."},
      {"no cache", [](ZivoModel* m, const std::string&) { m->rom_patch_cache_dir = ""; },
       "Patch file or cache directory is unavailable."},
      {"unreadable patch",
       [](ZivoModel* m, const std::string& d) { zivo_set_rom_patch_path(m, (d + "/missing.ips").c_str()); },
       "Could not read the source ROM or patch file."},
      {"bps for another source",
       [](ZivoModel* m, const std::string& d) {
         // A BPS patch whose header names a 4-byte source: its checks fail on this game.
         std::ofstream(d + "/other.bps", std::ios::binary) << std::string("BPS1\x84\x84\x80", 7) << std::string(12, '\0');
         zivo_set_rom_patch_path(m, (d + "/other.bps").c_str());
       },
       "Patch rejected: wrong source, invalid data, or checksum failure."},
      {"upper-case expectation",
       [](ZivoModel* m, const std::string&) { m->rom_patch_expected_sha1 = "848CE36AA137E3A281CEDE20D743B09347C4BD8E"; },
       "This executable was built for a different patch release."},
      {"unwritable cache", [](ZivoModel*, const std::string& d) {
         // A file where the cache folder should be: nothing can be made in it.
         std::filesystem::remove_all(d + "/cache");
         std::ofstream(d + "/cache") << "not a folder";
       },
       "Could not write the patched-ROM cache."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change(m, dir);
    EXPECT_FALSE(zivo_prepare_patched_copy(m));
    EXPECT_STREQ(m->rom_patch_status, c.status);
    EXPECT_STREQ(zivo_launch_path(m), m->game_path);
  }
  // Without the gate (or the patch switched off) there is nothing to prepare.
  SetUp();
  m->settings.rom_patch_enabled = 0;
  EXPECT_TRUE(zivo_prepare_patched_copy(m));
  EXPECT_STREQ(m->settings.rom_patch_source, m->game_path);
  EXPECT_STREQ(zivo_launch_path(m), m->game_path);
}

TEST_F(Prepared, Msu1CopyIsWrittenBesideTheGameAndSelected) {
  m->gate_msu1 = 1;
  std::string patch = dir + "/fix.ips";
  m->msu1_patch_path = patch.c_str();
  m->rom_crc_matched = 1;
  zivo_msu1_offer_update(m);
  ASSERT_TRUE(m->msu1_offer_ready);
  // A copy that cannot be written leaves nothing behind.
  platform_set_write_fault([](PlatformWriteStep step) { return step == kWriteStepCreate; });
  zivo_apply_msu1_patch(m);
  platform_set_write_fault(nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir + "/rally.msu1.sfc"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 3);
  zivo_apply_msu1_patch(m);
  EXPECT_EQ(slurp(dir + "/rally.msu1.sfc"), "aXc");
  EXPECT_EQ(std::string(m->game_path), dir + "/rally.msu1.sfc");
  EXPECT_TRUE(m->msu1_offer_answered);
  EXPECT_FALSE(m->msu1_offer_ready);
}

// A file or a link someone left at the names the copies' temporaries once had (NAME.tmp) is left
// as it is and never written through: each copy is written to a temporary of its own.
TEST_F(Prepared, FilesAndLinksAtTheOldTemporaryNamesAreLeftAlone) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "links" : "files");
    SetUp();
    std::ofstream(dir + "/outside", std::ios::binary) << "NOT THE GAME'S";
    const std::string copy = cache + "/" + kGameSha1 + "-" + kIpsSha1 + ".sfc", msu = dir + "/rally.msu1.sfc";
    for (const std::string& at : {copy + ".tmp", msu + ".tmp"}) {
      if (link) std::filesystem::create_symlink(dir + "/outside", at);
      else std::ofstream(at, std::ios::binary) << "PLANTED";
    }
    ASSERT_TRUE(zivo_prepare_patched_copy(m)) << m->rom_patch_status;
    std::string patch = dir + "/fix.ips";
    m->gate_msu1 = 1;
    m->msu1_patch_path = patch.c_str();
    m->rom_crc_matched = 1;
    zivo_msu1_offer_update(m);
    zivo_apply_msu1_patch(m);
    for (const std::string& written : {copy, msu}) {
      SCOPED_TRACE(written);
      EXPECT_FALSE(std::filesystem::is_symlink(written));
      EXPECT_EQ(slurp(written), "aXc");
      EXPECT_EQ(std::filesystem::is_symlink(written + ".tmp"), link);
      EXPECT_EQ(slurp(written + ".tmp"), link ? "NOT THE GAME'S" : "PLANTED");
    }
    EXPECT_EQ(slurp(dir + "/outside"), "NOT THE GAME'S");
    m->msu1_patch_path = nullptr;
  }
}

}  // namespace
