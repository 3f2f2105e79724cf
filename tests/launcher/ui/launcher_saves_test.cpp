// The launcher's save row as the player uses it: `vortle --launcher` on a private X server, driven by
// its debug script, between scripted runs of the game (`vortle --script`) in the same folder. The
// checks read the files' bytes before and after: Clear and Import act on the battery file the
// selected image plays from, and a cleared save stays cleared at the next start.
#include "common/hash.h"
#include "host/desktop/desk_run.h"
#include "support/synth_image.h"
#include "support/test_paths.h"
#include "support/kept_list.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// desk_sram's battery RAM after COUNT starts: the count in its first byte, $5A in its last.
std::string sram_of(int count) {
  std::string s(2048, '\0');
  s[0] = (char)count;
  s[0x7FF] = (char)0x5A;
  return s;
}

// The bytes of the copies of NAME under DIR/saves/kept, first made first.
std::vector<std::string> kept_copies(const std::string& dir, const std::string& name) {
  return kept_bytes(dir + "/saves/kept", name);
}

class LauncherSaves : public XvfbSuite {
 protected:
  // A scripted run of the game ROM over DIR's config.
  static DeskRun play(const std::string& dir, const std::string& program, const std::string& rom,
                      const std::string& script_text) {
    const std::string script = dir + "/t.txt";
    std::ofstream(script) << script_text;
    return desk_run_program(program,
                            {"--config", dir + "/config.ini", "--no-launcher", "--script", script, "--rom", rom},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  }
};

// Another image selected (one whose battery file is its own TITLE-CRC.srm, since save.srm names the
// first image): the row names that file, Import replaces it and Clear removes it, each keeping the
// replaced bytes under saves/kept/; save.srm, the other image's save, is never touched. Import
// copies the replaced save over its backup only after keeping the backup there too.
TEST_F(LauncherSaves, ImportAndClearActOnTheSelectedImagesOwnFile) {
  struct Case {
    const char* name;
    const char* steps;
    bool cleared;
  } const cases[] = {
      {"clear", "click-item:Clear;wait:4;", true},
      {"import", "click-item:Import;wait-item:Name field;wait:4;text:DIR/good.srm;key:Return;wait:6;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test_temp_dir(std::string("launcher_saves_other_") + c.name);
    const std::string program = private_program(dir + "/program", "vortle");
    fs::create_directories(dir + "/saves");
    fs::create_directories(dir + "/games");
    // The other image: a LoROM image whose header names an 8 KiB battery save.
    const std::string game = dir + "/games/other.sfc";
    ASSERT_TRUE(SynthImage::with_battery_save("OTHER SAVE GAME").write(game));
    const std::string image = desk_read(game);
    char own[128];
    snprintf(own, sizeof own, "saves/OTHER_SAVE_GAME-%08X.srm", crc32_compute(image.data(), image.size()));
    // save.srm belongs to desk_sram, as its identity file says.
    const std::string desk = desk_read(test_cart_path("desk_sram"));
    char id[96];
    snprintf(id, sizeof id, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", crc32_compute(desk.data(), desk.size()));
    put(dir + "/saves/save.srm", sram_of(4));
    put(dir + "/saves/save.srm.id", id);
    const std::string mine(8192, 'M'), backup(8192, 'B');
    put(dir + "/" + own, mine);
    put(dir + "/" + own + ".bak", backup);
    put(dir + "/good.srm", std::string(8192, 'G'));
    fs::create_directories(dir + "/nopicker");

    // The row names the image's own file, shortened to the card (the script waits for it, and gives
    // up on "save: save.srm").
    std::string steps = c.steps;
    if (size_t at = steps.find("DIR"); at != std::string::npos) steps.replace(at, 3, dir);
    DeskRun r = run_launcher(dir, "wait-item:save: OTHER_*;" + steps + "quit", {"PATH=" + dir + "/nopicker"},
                                 {"--rom", game}, program);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(has(r.output, "wait-item gave up")) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(4)) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.id"), id);
    EXPECT_FALSE(fs::exists(dir + "/saves/kept/save.srm")) << r.output;
    EXPECT_TRUE(kept_copies(dir, own + 6) == std::vector<std::string>{mine}) << r.output;
    if (c.cleared) {
      EXPECT_FALSE(fs::exists(dir + "/" + own)) << r.output;
      EXPECT_TRUE(desk_read(dir + "/" + own + ".bak") == backup) << r.output;
    } else {
      EXPECT_TRUE(desk_read(dir + "/" + own) == std::string(8192, 'G')) << r.output;
      EXPECT_TRUE(desk_read(dir + "/" + own + ".bak") == mine) << r.output;
      EXPECT_TRUE(kept_copies(dir, std::string(own + 6) + ".bak") == std::vector<std::string>{backup}) << r.output;
    }
  }
}

// Import over a torn save.srm (cut to 4,096 bytes, or empty, where desk_sram's battery holds 2,048)
// beside a whole save.srm.bak, the file the game loads in the torn one's place: the picked file
// becomes save.srm, the backup stays as it is, and the torn bytes (when there are any) are kept
// under saves/kept/. Every file's bytes before the import are somewhere after it.
TEST_F(LauncherSaves, ImportOverATornSaveLeavesTheWholeBackup) {
  struct Case {
    const char* name;
    std::string torn;
  } const cases[] = {
      {"cut", std::string(4096, 'T')},
      {"empty", ""},
  };
  const std::string rom = test_cart_path("desk_sram");
  const std::string desk = desk_read(rom);
  char id[96];
  snprintf(id, sizeof id, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", crc32_compute(desk.data(), desk.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test_temp_dir(std::string("launcher_saves_torn_") + c.name);
    const std::string program = private_program(dir + "/program", "vortle");
    fs::create_directories(dir + "/saves");
    put(dir + "/saves/save.srm", c.torn);
    put(dir + "/saves/save.srm.id", id);
    put(dir + "/saves/save.srm.bak", sram_of(7));
    put(dir + "/good.srm", sram_of(9));
    fs::create_directories(dir + "/nopicker");

    DeskRun r = run_launcher(dir,
                             "wait-item:save: save.srm;click-item:Import;wait-item:Name field;wait:4;text:" + dir +
                                 "/good.srm;key:Return;wait:6;quit",
                             {"PATH=" + dir + "/nopicker"}, {"--rom", rom}, program);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(has(r.output, "wait-item gave up")) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(9)) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(7)) << r.output;
    const std::vector<std::string> kept_torn =
        c.torn.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.torn};
    EXPECT_EQ(kept_copies(dir, "save.srm"), kept_torn) << r.output;
    EXPECT_TRUE(kept_copies(dir, "save.srm.bak").empty()) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.id"), id);
  }
}

// With Autosave on, a save is cleared in the launcher after a run that was killed inside its write
// (its temporary is newer than the backup). The next start plays from empty battery RAM: it neither
// resumes the autosave (whose battery RAM holds the cleared save) nor loads the backup as for a
// cut write. Both are set aside under saves/kept/ with the cleared save, never deleted.
TEST_F(LauncherSaves, AClearedSaveStaysClearedAtTheNextStart) {
  const std::string dir = test_temp_dir("launcher_saves_clear_stays");
  const std::string program = private_program(dir + "/program", "vortle");
  const std::string rom = test_cart_path("desk_sram");
  // Three starts, the last with Autosave on: save.srm and the autosave hold the third start.
  for (int count : {1, 2, 3}) {
    std::ofstream(dir + "/config.ini") << "[General]\nAutosave = " << (count == 3 ? 1 : 0) << "\n";
    char text[80];
    snprintf(text, sizeof text, "wait 3\nuntil 0100 == %02d 30\nquit\n", count);
    DeskRun r = play(dir, program, rom, text);
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  ASSERT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));
  std::string autosave_name;
  for (const auto& e : fs::directory_iterator(dir + "/saves")) {
    const std::string n = e.path().filename().string();
    if (n.size() > 5 && n.compare(n.size() - 5, 5, "0.sav") == 0) autosave_name = n;
  }
  ASSERT_FALSE(autosave_name.empty());
  const std::string autosave = desk_read(dir + "/saves/" + autosave_name);
  // The killed write: its temporary (a fourth start) whole and newer than the backup.
  const std::string backup = desk_read(dir + "/saves/save.srm.bak");
  ASSERT_EQ(backup, sram_of(2));
  put(dir + "/saves/save.srm.tmpK1ll3d", sram_of(4));
  fs::last_write_time(dir + "/saves/save.srm.tmpK1ll3d",
                      fs::last_write_time(dir + "/saves/save.srm.bak") + std::chrono::seconds(5));

  DeskRun cleared = run_launcher(dir, "wait-item:save:*;click-item:Clear;wait:4;quit", {}, {"--rom", rom}, program);
  ASSERT_EQ(cleared.exit_code, 0) << cleared.output;
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm")) << cleared.output;
  EXPECT_FALSE(fs::exists(dir + "/saves/" + autosave_name)) << cleared.output;
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.tmpK1ll3d")) << cleared.output;
  EXPECT_EQ(kept_copies(dir, "save.srm"), std::vector<std::string>{sram_of(3)}) << cleared.output;
  EXPECT_EQ(kept_copies(dir, autosave_name), std::vector<std::string>{autosave}) << cleared.output;
  EXPECT_EQ(kept_copies(dir, "save.srm.tmpK1ll3d"), std::vector<std::string>{sram_of(4)}) << cleared.output;

  // The next start counts its first start from empty battery RAM (the autosave would keep 3, the
  // backup would count on to 3).
  DeskRun next = play(dir, program, rom, "wait 3\nuntil 0100 == 01 30\nwait 30\nquit\n");
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_FALSE(has(next.output, "*** Loading slot 0")) << next.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1)) << next.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), backup);
}

}  // namespace
