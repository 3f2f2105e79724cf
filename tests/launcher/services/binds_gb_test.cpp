// The gb family's runtime_prefs.ini: duplicate keys resolved on load, a key moved by a set, foreign
// lines kept, and the capture of a second key through the dispatch.
#include "launcher/core/capture.h"
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/binds.h"
#include "launcher/services/binds_gb.h"
#include "platform/sdl_adapter.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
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

TEST(GbPrefs, DuplicatesResolvedOnLoad) {
  struct Case {
    const char* name;
    const char* file;
    int button, slot, scancode;  // a slot the load must give
  } const cases[] = {
      // W (26) on select's second key: up's default second key gives it up.
      {"W moved to select", "keyboard.select.1=key:26\n", 0, 1, 0},
      {"W moved to select (select)", "keyboard.select.1=key:26\n", 7, 1, 26},
      // The same key put on two buttons stays on the first.
      {"twice", "keyboard.a.0=key:10\nkeyboard.b.0=key:10\n", 5, 0, 0},
      {"twice (a)", "keyboard.a.0=key:10\nkeyboard.b.0=key:10\n", 4, 0, 10},
      {"none unbinds", "keyboard.start.0=none\n", 6, 0, 0},
      {"other values keep the slot", "keyboard.start.0=Return\nKeyboard.a.0=key:9\n", 4, 0, 29},
  };
  for (const Case& c : cases) {
    std::string path = test_temp_dir("gb") + "/runtime_prefs.ini";
    write_text(path, c.file);
    zivo_gb_load(path.c_str());
    EXPECT_EQ(zivo_gb_get(path.c_str(), c.button, c.slot), c.scancode) << c.name;
  }
}

TEST(GbPrefs, SetMovesTheKeyAndKeepsForeignLines) {
  std::string path = test_temp_dir("gb_set") + "/runtime_prefs.ini";
  write_text(path, "video.scale=3\r\n  keyboard.a.0 = key:29\r\n");
  zivo_gb_load(path.c_str());
  zivo_gb_set(path.c_str(), 6, 1, 29);  // Z from a's first key to start's second
  EXPECT_EQ(zivo_gb_get(path.c_str(), 4, 0), 0);
  std::string text = read_text(path);
  // The line that existed is replaced where it stood; the others are appended in order.
  EXPECT_EQ(text.rfind("video.scale=3\nkeyboard.a.0=none\nkeyboard.up.0=key:82\nkeyboard.up.1=key:26\n", 0), 0u) << text;
  EXPECT_NE(text.find("keyboard.start.1=key:29\n"), std::string::npos) << text;
  EXPECT_NE(text.find("keyboard.up.0=key:82\n"), std::string::npos) << text;
  zivo_gb_set(path.c_str(), 6, 1, 600);  // a mouse button or worse: refused
  EXPECT_EQ(read_text(path), text);
}

// The gb page keeps two keys per button: a key capture of the second slot reaches the file and
// the alternate label.
TEST(GbPrefs, CaptureOfTheSecondKey) {
  auto holder = std::make_unique<ZivoModel>();
  ZivoModel* m = holder.get();
  memset(m, 0, sizeof *m);
  m->profile = zivo_profile_by_id("gb");
  m->player_count = 1;
  std::string dir = test_temp_dir("gb_capture");
  zivo_binds_load(m, (dir + "/config.ini").c_str(), (dir + "/runtime_prefs.ini").c_str());
  EXPECT_STREQ(m->players[0].key_labels_alt[7], "Right Shift");
  zivo_capture_key_slot_begin(m, 7, 1);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_Q;
  ASSERT_TRUE(zivo_capture_event(m, &e));
  EXPECT_STREQ(m->players[0].key_labels_alt[7], "Q");
  EXPECT_NE(read_text(dir + "/runtime_prefs.ini").find("keyboard.select.1=key:20\n"), std::string::npos);
  zivo_binds_reset_player(m, 1);
  EXPECT_STREQ(m->players[0].key_labels_alt[7], "Right Shift");
}

}  // namespace
