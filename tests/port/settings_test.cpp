// vortle.ini as the port reads and writes it: comments, blanks, empty values, the environment
// overrides, the line-by-line rewrite, unreadable files and the refused keys and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>

#include "common/env.h"
#include "port/settings.h"
#include "support/test_paths.h"

namespace {

struct PortSettingsTest : ::testing::Test {
  std::string dir = test_temp_dir("port_settings");
  std::string path = dir + "/vortle.ini";

  void SetUp() override { use_file(""); }
  void TearDown() override {
    unsetenv("VORTLE_SETTINGS");
    unsetenv("VORTLE_STADIUM");
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
  }
  void use_file(const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    setenv("VORTLE_SETTINGS", path.c_str(), 1);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
  }
  std::string file() {
    std::vector<uint8_t> b = test_read_file(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(PortSettingsTest, LinesLoseCommentsBlanksAndLineEnds) {
  use_file(
      "game.pace = hard # chosen by hand\n"
      "sprites.renzo = a#b.png\n"
      "# game.rivals = final\n"
      " \tgame.flow\t =  broadcast \t\r\n"
      "= orphan\n"
      "no equals sign\n"
      "game.courses =\n"
      "game.pace = easy\n");
  EXPECT_STREQ(port_settings_get("game.pace", "x"), "hard");  // the first of two equal keys
  EXPECT_STREQ(port_settings_get("sprites.renzo", "x"), "a#b.png");
  EXPECT_EQ(port_settings_find("game.rivals"), -1);
  EXPECT_EQ(port_settings_find("# game.rivals"), -1);
  EXPECT_STREQ(port_settings_get("game.flow", "x"), "broadcast");
  EXPECT_EQ(port_settings_find(""), -1);
  EXPECT_STREQ(port_settings_get("game.courses", "default"), "");  // empty, not the default
  EXPECT_EQ(port_settings_int(nullptr, "game.courses", 7), 7);     // an empty value is no number
  EXPECT_EQ(port_settings_find("game.pace"), 0);
  EXPECT_EQ(port_settings_find("Game.pace"), -1);
}

TEST_F(PortSettingsTest, IntegersTakeTheEnvironmentFirst) {
  use_file("game.stadium = 3\ngame.tasso = abc\ngame.courses = 2nd\n");
  EXPECT_EQ(port_settings_int("VORTLE_STADIUM", "game.stadium", 0), 3);
  setenv("VORTLE_STADIUM", "2", 1);
  env_cache_clear_for_tests();
  EXPECT_EQ(port_settings_int("VORTLE_STADIUM", "game.stadium", 0), 2);
  setenv("VORTLE_STADIUM", "zero", 1);  // converts to 0 and still wins
  env_cache_clear_for_tests();
  EXPECT_EQ(port_settings_int("VORTLE_STADIUM", "game.stadium", 4), 0);
  setenv("VORTLE_STADIUM", "", 1);  // empty: as if unset
  env_cache_clear_for_tests();
  EXPECT_EQ(port_settings_int("VORTLE_STADIUM", "game.stadium", 0), 3);
  EXPECT_EQ(port_settings_flag("game.tasso", 1), 0);
  EXPECT_EQ(port_settings_flag("game.courses", 0), 2);
  EXPECT_EQ(port_settings_flag("game.allriders", 1), 1);
}

// A save changes only the lines of changed keys; comments, blank lines, the order and line ends stay,
// and a new key goes at the end (after a line end the file's last line lacked).
TEST_F(PortSettingsTest, SaveRewritesOnlyTheChangedLines) {
  use_file("# my notes\r\nb = 2\r\n\na = 1 # why\nstray text\nb = 3");
  port_settings_set("a", "one");
  port_settings_set("b", "two");  // the first of two equal keys
  port_settings_set("c", nullptr);
  ASSERT_EQ(port_settings_save(), 1);
  EXPECT_EQ(file(), "# my notes\r\nb = two\r\n\na = one # why\nstray text\nb = 3\nc = \n");
}

// No entry limit and whole lines: 300 keys all load, a new key is kept, and a 5000-byte value is one value.
// A byte order mark before the first key, CRLF line ends and a NUL byte in one line: the first key
// is read, the NUL costs its own line alone (reported with file and line, and kept as it was), and
// the rewrite keeps the mark and gives a new key the file's CRLF.
TEST_F(PortSettingsTest, ByteOrderMarkCrlfAndNulLine) {
  const std::string nul_line = std::string("game.flow = broad") + '\0' + "cast\r\n";
  use_file("\xEF\xBB\xBFgame.pace = hard\r\n" + nul_line + "game.rivals = final\r\n");
  testing::internal::CaptureStderr();
  EXPECT_STREQ(port_settings_get("game.pace", "x"), "hard");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[vortle] " + path + ":2: NUL byte in the line; line ignored\n");
  EXPECT_EQ(port_settings_find("game.flow"), -1);
  EXPECT_STREQ(port_settings_get("game.rivals", "x"), "final");
  port_settings_set("game.pace", "easy");
  port_settings_set("game.courses", "1");
  ASSERT_EQ(port_settings_save(), 1);
  EXPECT_EQ(file(), "\xEF\xBB\xBFgame.pace = easy\r\n" + nul_line + "game.rivals = final\r\ngame.courses = 1\r\n");
}

TEST_F(PortSettingsTest, ManyEntriesAndLongLinesStayWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "long = " + std::string(5000, 'v') + "\n";
  use_file(text);
  EXPECT_EQ(port_settings_find("k299"), 299);
  EXPECT_EQ(std::string(port_settings_get("long", "")), std::string(5000, 'v'));
  port_settings_set("fresh", "1");
  EXPECT_STREQ(port_settings_get("fresh", ""), "1");
  ASSERT_EQ(port_settings_save(), 1);
  EXPECT_EQ(file(), text + "fresh = 1\n");
}

// A fresh file starts with the header line.
TEST_F(PortSettingsTest, AFreshFileGetsTheHeader) {
  std::remove(path.c_str());
  port_settings_reset_for_tests();
  port_settings_set("game.pace", "hard");
  ASSERT_EQ(port_settings_save(), 1);
  EXPECT_EQ(file(), "# Vortle Renzo Rally port settings (edited by the launcher's Mods page)\ngame.pace = hard\n");
}

// A pipe or a device named as the settings file is refused at once with the file and the reason; the
// options take their defaults and a save leaves the special file alone.
TEST_F(PortSettingsTest, SpecialFilesAreRefusedWithoutBlocking) {
  std::string fifo = dir + "/fifo.ini";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, std::string("/dev/zero")}) {
    setenv("VORTLE_SETTINGS", special.c_str(), 1);
    env_cache_clear_for_tests();
    port_settings_reset_for_tests();
    testing::internal::CaptureStderr();
    EXPECT_STREQ(port_settings_get("game.pace", "normal"), "normal");
    port_settings_set("game.pace", "hard");
    EXPECT_EQ(port_settings_save(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(special + ": refused, a "), std::string::npos) << err;
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A value or key that would break the line form could smuggle in keys of its own.
TEST_F(PortSettingsTest, RefusesKeysAndValuesThatBreakTheLineForm) {
  use_file("game.pace = normal\n");
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"game.pace", "hard\ngame.engine = native"},
      {"game.pace", "hard\r"},
      {"game.engine = native\ngame.pace", "x"},
      {"a=b", "x"},
      {"#game.pace", "x"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    port_settings_set(c.key, c.value);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[vortle]"), std::string::npos) << c.key;
  }
  EXPECT_STREQ(port_settings_get("game.pace", ""), "normal");
  EXPECT_EQ(port_settings_find("game.engine"), -1);
  ASSERT_EQ(port_settings_save(), 1);
  EXPECT_EQ(file(), "game.pace = normal\n");
}

TEST_F(PortSettingsTest, MissingFileGivesDefaultsAndAFailedSaveKeepsValues) {
  setenv("VORTLE_SETTINGS", (dir + "/no/such/folder/vortle.ini").c_str(), 1);
  env_cache_clear_for_tests();
  port_settings_reset_for_tests();
  EXPECT_STREQ(port_settings_get("game.rivals", "all"), "all");
  port_settings_set("game.rivals", "final");
  EXPECT_EQ(port_settings_save(), 0);
  EXPECT_STREQ(port_settings_get("game.rivals", "all"), "final");
}

}  // namespace
