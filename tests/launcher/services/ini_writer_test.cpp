// The INI line writer: golden pairs of file before and after one setting, the hardening of values,
// keys and sections, and a file that exists but cannot be read.
#include "launcher/services/ini_writer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
  std::vector<uint8_t> v = test_read_file(path);
  return std::string(v.begin(), v.end());
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

TEST(LauncherIniWriter, GoldenPairs) {
  std::string dir = test_temp_dir("ini");
  struct Case {
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } const cases[] = {
      {"[controller.x]\ndeadzone=10\nOther = 1\n", "Controller.X", "Deadzone", "25",
       "[controller.x]\nDeadzone = 25\nOther = 1\n"},
      {"[KeyMap]\nUp = W\n# Fullscreen = Alt+Return\nDown = S\n", "KeyMap", "Fullscreen", "F11",
       "[KeyMap]\nUp = W\nFullscreen = F11\nDown = S\n"},
      {"[A]\nx = 1\n\n\n[B]\ny = 2\n", "A", "z", "3", "[A]\nx = 1\nz = 3\n\n\n[B]\ny = 2\n"},
      // CRLF line ends stay; a line added takes them too, and a byte order mark hides no header.
      {"[A]\r\nx = 1\r\n; note\r\n[B]\r\ny = 2\r\n", "B", "y", "5", "[A]\r\nx = 1\r\n; note\r\n[B]\r\ny = 5\r\n"},
      {"\xEF\xBB\xBF[A]\r\nx = 1\r\n", "A", "z", "3", "\xEF\xBB\xBF[A]\r\nx = 1\r\nz = 3\r\n"},
      {"x = 1", "S", "k", "v", "x = 1\n\n[S]\nk = v\n"},
      {"", "S", "k", "v", "[S]\nk = v\n"},
      {nullptr, "S", "k", "v", "[S]\nk = v\n"},
      // The key Name is not NameCustom; blanks and case do not hide a live line.
      {"[P]\nNameCustom = 1\n  NAME   = old\n", "P", "Name", "new", "[P]\nNameCustom = 1\nName = new\n"},
      // A line of the same key in a commented form is taken only when no live line exists.
      {"[P]\n#Name=a\nName=b\n", "P", "Name", "c", "[P]\n#Name=a\nName = c\n"},
      // A pad name can never add lines to the file.
      {"[Controller]\n", "Controller", "NameP1", "Pad\r\n[Evil]\nx=1", "[Controller]\nNameP1 = Pad  [Evil] x=1\n"},
      // An empty body takes the line right after its header.
      {"[S]\n\n[T]\n", "S", "k", "v", "[S]\nk = v\n\n[T]\n"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = dir + "/case" + std::to_string(i++) + ".ini";
    if (c.before) write_text(path, c.before);
    zivo_ini_set_value(path.c_str(), c.section, c.key, c.value);
    EXPECT_EQ(read_text(path), c.after) << (c.before ? c.before : "(no file)");
  }
}

TEST(LauncherIniWriter, RefusedNamesAndUnreadableFilesChangeNothing) {
  std::string dir = test_temp_dir("ini-refuse");
  std::string path = dir + "/config.ini";
  const std::string original = "[Graphics]\nVolume = 3\n";
  write_text(path, original);
  zivo_ini_set_value(path.c_str(), "Graphics", "Key=Other", "1");
  zivo_ini_set_value(path.c_str(), "Sec]tion", "Key", "1");
  zivo_ini_set_value(path.c_str(), "Sec\ntion", "Key", "1");
  zivo_ini_set_value(path.c_str(), "Graphics", "Key\r", "1");
  EXPECT_EQ(read_text(path), original);

  // A file this process may not read stays as it is (the writer would otherwise rewrite it as an
  // empty file plus one line). Run as an ordinary user so the permission bits apply.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
    zivo_ini_set_value(path.c_str(), "Graphics", "Volume", "9");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  chmod(path.c_str(), 0644);
  EXPECT_EQ(read_text(path), original);
}

TEST(LauncherIniWriter, PathHelpers) {
  char out[64];
  zivo_sibling_path("C:/games\\keys/keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "C:/games\\keys/input.ini");
  zivo_sibling_path("dir/sub\\keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "dir/sub\\input.ini");
  zivo_sibling_path("keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "input.ini");
  zivo_sibling_path("folder/x", "input.ini", out, 10);
  EXPECT_STREQ(out, "folder/in");
  zivo_binds_set_paths(nullptr, nullptr);
  EXPECT_STREQ(zivo_psx_pad_store_path(), "input.ini");
  EXPECT_STREQ(zivo_binds_config_path(), "config.ini");
  char text[] = "  a b \t\r";
  EXPECT_STREQ(zivo_ini_trim(text), "a b");
  EXPECT_TRUE(zivo_ini_name_equals("GraphicsX", 8, "graphics"));
  EXPECT_TRUE(zivo_ini_name_equals("", 0, ""));
  EXPECT_FALSE(zivo_ini_name_equals("Graph", 5, "graphics"));
}

}  // namespace
