// The launcher's built-in file browser and its two-button modals as a player meets them, and what
// a launcher that changed nothing leaves on disk. Each run is `vortle --launcher` on a private X
// server, driven by its debug script, from a folder of its own; the checks read the screenshots
// it writes and the files it leaves.
#include "host/desktop/desk_run.h"
#include "support/synth_image.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/files_under.h"
#include "support/launcher_shots.h"

namespace {

namespace fs = std::filesystem;

using launcher_shots::changed_pixels;
using launcher_shots::items_of;
using launcher_shots::load_png;
using launcher_shots::Picture;
using launcher_shots::Rect;

// The two files every run writes afresh and nothing reads: the program's report of its last run
// and the test's record of what the run printed.
const std::vector<std::string> kRewrittenEachRun{"last_run_report.json", "run_output.txt"};

// The save file the game reads: the only .srm under DIR other than the ones named.
std::string save_under(const std::string& dir, const std::vector<std::string>& given) {
  std::string save;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string p = e.path().string();
    if (p.size() > 4 && p.substr(p.size() - 4) == ".srm" && std::find(given.begin(), given.end(), p) == given.end())
      save = p;
  }
  return save;
}

class LauncherDialogs : public XvfbSuite {
 protected:
  static void SetUpTestSuite() { start_server("2000x1200x24"); }
  // A folder with a game that keeps an 8 KiB save (in games/), an empty folder on PATH (no
  // desktop file chooser, so the built-in browser serves every request) and HOME in home/.
  static std::string game_folder(const char* tag, std::vector<std::string>* env, std::vector<std::string>* args) {
    std::string dir = test_temp_dir(tag);
    fs::create_directories(dir + "/games");
    fs::create_directories(dir + "/home");
    fs::create_directories(dir + "/nopicker");
    EXPECT_TRUE(SynthImage::with_battery_save("DIALOG SAVE GAME").write(dir + "/games/game.sfc"));
    *env = {"PATH=" + dir + "/nopicker", "HOME=" + dir + "/home"};
    *args = {"--rom", dir + "/games/game.sfc"};
    return dir;
  }
};

// A name typed in the browser's File field without a folder is the file of that name in the folder
// the browser shows, not in the program's working folder. The browser is taken to the home folder
// (Home), which is not the working folder; a file of the same name in the working folder holds
// other bytes. Import makes the home folder's file the game's save; "Browse For ROM (built-in)"
// picks the home folder's image, which the game card then names.
TEST_F(LauncherDialogs, ANameTypedInTheBrowserIsTakenInTheFolderShown) {
  const std::string type_in_home = "wait-item:Name field;wait:4;click-item:Home;wait:3;click-item:Name field;wait:2;";
  {
    SCOPED_TRACE("Import");
    std::vector<std::string> env, args;
    std::string dir = game_folder("dialogs_typed_import", &env, &args);
    std::ofstream(dir + "/home/good.srm", std::ios::binary) << std::string(8192, 'G');
    std::ofstream(dir + "/good.srm", std::ios::binary) << std::string(8192, 'W');
    DeskRun r = run_launcher(dir, "wait-item:save:*;click-item:Import;" + type_in_home + "text:good.srm;key:Return;wait:6;quit",
                    env, args);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    std::string save = save_under(dir, {dir + "/home/good.srm", dir + "/good.srm"});
    ASSERT_FALSE(save.empty()) << "no save was written\n" << r.output;
    EXPECT_TRUE(desk_read(save) == std::string(8192, 'G')) << save;
  }
  {
    SCOPED_TRACE("Browse For ROM (built-in)");
    std::vector<std::string> env, args;
    std::string dir = game_folder("dialogs_typed_rom", &env, &args);
    fs::copy_file(dir + "/games/game.sfc", dir + "/home/picked.sfc");
    DeskRun r = run_launcher(dir,
                    "wait-item:Browse For ROM (built-in);click-item:Browse For ROM (built-in);" + type_in_home +
                        "text:picked.sfc;key:Return;wait:4;wait-item:file: picked.sfc;quit",
                    env, args);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << "the game card does not name picked.sfc\n"
                                                                     << r.output;
  }
}

// The browser stays inside the launcher window at its least size and at larger ones, for Import
// and "Browse For ROM (built-in)" alike (opened, then the window sized): its title, source line, Folder field, buttons, File
// field and error line lie inside the window, and the texts carry all the ink they carry at
// 1,920 x 1,080 (a line cut by the window's edge loses some). The list gives up the height.
TEST_F(LauncherDialogs, TheBrowserFitsTheWindowAtEverySize) {
  struct Opener {
    const char* name;
    std::string steps;
  } const openers[] = {{"Import", "wait-item:save:*;click-item:Import;"},
                       {"ROM", "wait-item:Browse For ROM (built-in);click-item:Browse For ROM (built-in);"}};
  const char* const parts[] = {"browser title", "browser source", "Folder field", "Up",    "Home",
                               "Name field",    "error:*",        "Cancel",       "Use selected file"};
  // Texts whose ink is compared with the largest window's.
  const char* const texts[] = {"browser title", "browser source", "error:*", "Cancel", "Use selected file"};
  struct Size {
    int w, h;
  } const sizes[] = {{1920, 1080}, {800, 600}, {640, 480}};
  for (const Opener& o : openers) {
    std::map<std::string, int> reference;
    for (const Size& z : sizes) {
      const std::string size = std::to_string(z.w) + "x" + std::to_string(z.h);
      SCOPED_TRACE(std::string(o.name) + " at " + size);
      std::vector<std::string> env, args;
      std::string dir = game_folder("dialogs_fit", &env, &args);
      std::string waits;
      for (const char* p : parts) waits += std::string("wait-item:") + p + ";";
      // Opened in a window where the dashboard shows its buttons, then the window takes the size;
      // a name that names nothing makes the error line show.
      DeskRun r = run_launcher(dir,
                      "size:1280x900;wait:3;" + o.steps +
                          "wait-item:Name field;wait:4;text:nothing.here;key:Return;wait:4;size:" + size + ";wait:6;" +
                          waits + "shot:" + dir + "/browser.png;quit",
                      env, args);
      ASSERT_EQ(r.exit_code, 0) << r.output;
      EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
      Picture pic = load_png(dir + "/browser.png");
      ASSERT_EQ(pic.w, z.w) << r.output;
      ASSERT_EQ(pic.h, z.h) << r.output;
      auto items = items_of(r.output);
      for (const char* p : parts) {
        ASSERT_TRUE(items.count(p)) << p << "\n" << r.output;
        const Rect c = items[p];
        EXPECT_GE(c.x0, 0) << p;
        EXPECT_GE(c.y0, 0) << p;
        EXPECT_LE(c.x1, z.w) << p;
        EXPECT_LE(c.y1, z.h) << p;
      }
      for (const char* p : texts) {
        int ink = pic.ink(items[p]);
        EXPECT_GT(ink, 20) << p << " shows no text";
        if (z.w == 1920)
          reference[p] = ink;
        else
          EXPECT_NEAR(ink, reference[p], reference[p] / 8 + 6) << p << " is not drawn whole";
      }
    }
  }
}

// Enter takes a modal's default button and Escape cancels: "Skip the launcher on boot?" skips on
// Enter or the keypad's Enter (config.ini then gains the one line SkipLauncher = 1) and cancels
// on Escape (config.ini stays as it was); the built-in browser takes a picked entry on Enter (it becomes
// the game's save) and closes on Escape, also while its File field has the keyboard (nothing is
// imported). Each time the modal is gone from the next screenshot: the window's header, dimmed
// behind the open modal, shows again as it showed before the modal opened (the pointer parked in
// the window's corner for both shots, so that no hover differs).
TEST_F(LauncherDialogs, ModalsTakeTheirDefaultOnEnterAndCancelOnEscape) {
  const std::string skip = "click-item:Skip launcher on boot;";
  const std::string pick = "click-item:Import;wait-item:entry:good.srm;wait:4;click-item:entry:good.srm;";
  struct Case {
    const char* name;
    const char* ready;  // an item of the dashboard, waited for before the first shot
    std::string open;   // script steps that open the modal
    const char* shown;  // an item of the modal, waited for before the key and read in the shots
    const char* key;
    bool taken;  // the default button's effect, else a cancel
  } const cases[] = {
      {"skip, Enter", "Skip launcher on boot", skip, "Skip on Boot", "Return", true},
      {"skip, keypad Enter", "Skip launcher on boot", skip, "Skip on Boot", "Keypad Enter", true},
      {"skip, Escape", "Skip launcher on boot", skip, "Skip on Boot", "escape", false},
      {"browser, Enter", "save:*", pick, "browser title", "Return", true},
      {"browser, keypad Enter", "save:*", pick, "browser title", "Keypad Enter", true},
      {"browser, Escape", "save:*", "click-item:Import;wait-item:Name field;", "browser title", "escape", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env, args;
    std::string dir = game_folder("dialogs_keys", &env, &args);
    const bool browser = std::string(c.name).rfind("browser", 0) == 0;
    // The saves live beside the config, where the Import browser opens.
    std::ofstream(dir + "/good.srm", std::ios::binary) << std::string(8192, 'G');
    // A first opening writes what a first start writes (config.ini from its template).
    DeskRun first = run_launcher(dir, "wait:2;quit", env, args);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const std::string config = desk_read(dir + "/config.ini");
    ASSERT_FALSE(config.empty());
    const std::string base = dir + "/base.png", open = dir + "/open.png", after = dir + "/after.png";
    DeskRun r = run_launcher(dir,
                    std::string("size:1280x900;wait:3;wait-item:") + c.ready + ";wheel:2,2,0;wait:6;shot:" + base +
                        ";" + c.open + "wait-item:" + c.shown + ";wait:4;wait-item:" + c.shown + ";shot:" + open +
                        ";key:" + c.key + ";wheel:2,2,0;wait:6;shot:" + after + ";quit",
                    env, args);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("wait-item gave up"), std::string::npos) << r.output;
    auto items = items_of(r.output);
    ASSERT_TRUE(items.count(c.shown)) << r.output;
    // The header band, away from the modal and from what the modal's answer changes: a modal
    // dims everything behind it, so the band differs from the first shot exactly while one is open.
    const Rect at{0, 0, 1280, 60};
    Picture b0 = load_png(base), b1 = load_png(open), b2 = load_png(after);
    ASSERT_EQ(b0.w, 1280);
    ASSERT_EQ(b1.w, 1280);
    ASSERT_EQ(b2.w, 1280);
    const int opened = changed_pixels(b1, b0, at), closed = changed_pixels(b2, b0, at);
    EXPECT_GT(opened, 20) << "the modal was not drawn";
    EXPECT_LT(closed, opened / 4) << "the modal is still open after " << c.key;
    const std::string now = desk_read(dir + "/config.ini");
    std::string save = save_under(dir, {dir + "/good.srm"});
    if (browser) {
      if (c.taken) {
        ASSERT_FALSE(save.empty()) << "nothing was imported\n" << r.output;
        EXPECT_TRUE(desk_read(save) == std::string(8192, 'G')) << save;
      } else {
        EXPECT_TRUE(save.empty() || desk_read(save) != std::string(8192, 'G')) << "imported after Escape";
      }
    } else if (c.taken) {
      // That one line is added; nothing else in the file changes.
      size_t at = now.find("SkipLauncher = 1\n");
      ASSERT_NE(at, std::string::npos) << now;
      EXPECT_TRUE(now.substr(0, at) + now.substr(at + 17) == config) << now;
    } else {
      EXPECT_TRUE(now == config) << "config.ini changed after Escape:\n" << now;
    }
  }
}

// A launcher opened and closed without a change leaves every file it reads as it was, byte for
// byte, and writes no new one: config.ini as a first start generated it (a second opening of a
// folder), and a hand-written config.ini that names few keys, with comments, odd spacing and
// CRLF line ends (lines the host's own reader refuses), beside vortle.ini and rom.cfg. The
// window's own record (launcher-window.ini) is rewritten with the same size, so it too reads the
// same.
TEST_F(LauncherDialogs, ALauncherClosedWithoutAChangeLeavesItsFilesAsTheyWere) {
  struct Case {
    const char* name;
    const char* config;  // null: the one a first start generates
  } const cases[] = {
      {"generated", nullptr},
      {"hand-written",
       "; mine\r\n[Graphics]\r\nWindowScale=4   ; bigger\r\n\r\n[Sound]\r\n# quiet\r\nVolume =  70\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir("dialogs_untouched");
    fs::create_directories(dir + "/program");
    if (c.config) {
      std::ofstream(dir + "/config.ini", std::ios::binary) << c.config;
      std::ofstream(dir + "/program/vortle.ini", std::ios::binary) << "game.stadium = 3\n";
      std::ofstream(dir + "/program/rom.cfg", std::ios::binary) << dir + "/missing.sfc\n";
    }
    DeskRun first = run_launcher(dir, "wait:3;quit");
    ASSERT_EQ(first.exit_code, 0) << first.output;
    auto before = files_under(dir, kRewrittenEachRun);
    ASSERT_TRUE(before.count("config.ini"));
    DeskRun r = run_launcher(dir, "wait:3;view:settings;wait:3;view:dashboard;wait:3;quit");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto after = files_under(dir, kRewrittenEachRun);
    for (const auto& [name, bytes] : after) {
      ASSERT_TRUE(before.count(name)) << name << " was written";
      EXPECT_TRUE(before[name] == bytes) << name << " changed:\n" << bytes;
    }
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << name << " was removed";
    if (c.config) EXPECT_TRUE(after["config.ini"] == c.config) << after["config.ini"];
  }
}

}  // namespace
