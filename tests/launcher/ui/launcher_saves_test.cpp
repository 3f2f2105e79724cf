// The launcher's save row as the player uses it: `vortle --launcher` on a private X server, driven by
// its debug script, between scripted runs of the game (`vortle --script`) in the same folder. The
// checks read the files' bytes before and after: Clear and Import act on the battery file the
// selected image plays from, and a cleared save stays cleared at the next start.
#include "common/hash.h"
#include "host/desktop/desk_run.h"
#include "launcher/core/model.h"
#include "launcher/core/save_files.h"
#include "support/synth_image.h"
#include "support/test_paths.h"
#include "support/kept_list.h"
#include "support/launcher_shots.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// desk_sram_b's battery RAM (8 KiB) as a start that counted COUNT starts leaves it, told apart from
// every other save by TAG in its middle: the count in its first byte, a frame count in its third
// and fourth, $A5 in its last.
std::string sram_b(int count, char tag) {
  std::string s(8192, '\0');
  s[0] = (char)count;
  s[2] = (char)(count * 16);
  for (size_t i = 0x10; i < 0x1000; ++i) s[i] = tag;
  s[0x1FFF] = (char)0xA5;
  return s;
}

// The identity file saying that save.srm is desk_sram_b's.
std::string desk_sram_b_id() {
  const std::string desk = desk_read(test_cart_path("desk_sram_b"));
  char id[96];
  snprintf(id, sizeof id, "title=DESK_SRAM_B\ncrc32=%08X\nsram=8192\n", crc32_compute(desk.data(), desk.size()));
  return id;
}

// The bytes of every file under DIR/saves, kept copies included.
std::vector<std::string> files_under_saves(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir + "/saves"))
    if (e.is_regular_file()) out.push_back(desk_read(e.path().string()));
  return out;
}

bool held_by(const std::vector<std::string>& files, const std::string& bytes) {
  return std::find(files.begin(), files.end(), bytes) != files.end();
}

// One start of desk_sram_b from DIR, long enough for two battery writes and more (they come a
// second apart): it shows the count it started from, plays 150 frames and quits.
DeskRun start_desk_sram_b(const std::string& dir, const std::string& program, int count) {
  const std::string script = dir + "/t.txt";
  char text[96];
  snprintf(text, sizeof text, "wait 3\nuntil 0100 == %02X 30\nwait 150\nquit\n", count);
  std::ofstream(script) << text;
  return desk_run_program(program,
                          {"--config", dir + "/config.ini", "--no-launcher", "--script", script, "--rom",
                           test_cart_path("desk_sram_b")},
                          {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
}

// Import and Clear in the launcher over a save.srm cut to 4,096 bytes (or empty) beside the whole
// save.srm.bak that the game loads in its place, then one start of the game with its battery
// writes, the second of which replaces the backup: the backup's bytes are afterwards still in a
// file under saves/, as are the cut bytes. After the import the game plays the imported save; after
// the clear it starts a new game.
TEST_F(LauncherSaves, ImportAndClearOverACutSaveKeepTheSaveTheGameWouldHaveLoaded) {
  struct Case {
    const char* name;
    bool import;
    std::string cut;
  } const cases[] = {
      {"import_cut", true, std::string(4096, 'T')},
      {"import_empty", true, ""},
      {"clear_cut", false, std::string(4096, 'T')},
  };
  const std::string rom = test_cart_path("desk_sram_b");
  const std::string backup = sram_b(7, 'B'), good = sram_b(0x20, 'G');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test_temp_dir(std::string("launcher_saves_cut_") + c.name);
    const std::string program = private_program(dir + "/program", "vortle");
    fs::create_directories(dir + "/saves");
    put(dir + "/saves/save.srm", c.cut);
    put(dir + "/saves/save.srm.id", desk_sram_b_id());
    put(dir + "/saves/save.srm.bak", backup);
    put(dir + "/good.srm", good);
    fs::create_directories(dir + "/nopicker");

    const std::string act = c.import ? "click-item:Import;wait-item:Name field;wait:4;text:" + dir +
                                           "/good.srm;key:Return;wait:6;wait-item:save import: Imported*;"
                                     : "click-item:Clear;wait:6;wait-item:save import: Cleared*;";
    DeskRun r = run_launcher(dir, "wait-item:save: save.srm;" + act + "quit", {"PATH=" + dir + "/nopicker"},
                             {"--rom", rom}, program);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(has(r.output, "wait-item gave up")) << r.output;
    EXPECT_EQ(kept_copies(dir, "save.srm.bak"), std::vector<std::string>{backup}) << r.output;

    DeskRun next = start_desk_sram_b(dir, program, c.import ? 0x21 : 1);
    EXPECT_TRUE(has(next.output, "until 00100 ok")) << next.output;
    const std::vector<std::string> files = files_under_saves(dir);
    EXPECT_TRUE(held_by(files, backup)) << r.output << next.output;
    if (!c.cut.empty()) {
      EXPECT_TRUE(held_by(files, c.cut)) << r.output;
    }
    EXPECT_EQ((uint8_t)desk_read(dir + "/saves/save.srm")[0], c.import ? 0x21 : 1) << next.output;
  }
}

// At the launcher's least window (640 x 480) the player scrolls to the save row, imports a save
// kept in nested folders over a cut save.srm, then clears it. Each outcome is said whole: its
// text, which names that long path and the copies kept, is not cut short, and the window scrolls
// so that its first and its last line are both drawn, not hidden under the header or the footer.
TEST_F(LauncherSaves, EachOutcomeReadsWholeAtTheLeastWindow) {
  const std::string dir = test_temp_dir("launcher_saves_least");
  const std::string program = private_program(dir + "/program", "vortle");
  fs::create_directories(dir + "/saves");
  put(dir + "/saves/save.srm", std::string(4096, 'T'));
  put(dir + "/saves/save.srm.id", desk_sram_b_id());
  put(dir + "/saves/save.srm.bak", sram_b(7, 'B'));
  std::string folder = dir;
  for (int i = 0; i < 3; ++i) folder += "/a_folder_with_a_rather_long_name_for_the_players_saves_" + std::to_string(i);
  fs::create_directories(folder);
  const std::string picked = folder + "/good.srm";
  ASSERT_LT(picked.size(), 255u);  // the most the script types in one go
  put(picked, sram_b(0x20, 'G'));
  fs::create_directories(dir + "/nopicker");

  DeskRun r = run_launcher(dir,
                           "size:640x480;wait:6;wheel:320,240,-1;wait:6;wait-item:Import;click-item:Import;"
                           "wait-item:Name field;wait:4;text:" + picked + ";key:Return;wait:12;"
                           "wait-item:save import: Imported*;wait:12;wait-item:save import: Imported*;shot:" + dir +
                           "/import.png;click-item:Clear;wait:12;wait-item:save import: Cleared*;wait:12;"
                           "wait-item:save import: Cleared*;shot:" + dir + "/clear.png;quit",
                           {"PATH=" + dir + "/nopicker"}, {"--rom", test_cart_path("desk_sram_b")}, program);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_FALSE(has(r.output, "wait-item gave up")) << r.output;
  // The texts, whole: each ends with the last copy it names.
  const std::string imported = "[launcher] Imported " + picked +
                               " as the battery save. The save it replaced held 4096 bytes, not this game's 8192; it "
                               "is kept as saves/kept/save.srm.";
  const size_t at = r.output.find(imported);
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
  EXPECT_NE(line.find(". Its backup saves/save.srm.bak is kept as saves/kept/save.srm.bak."), std::string::npos)
      << line;
  EXPECT_EQ(line.back(), '.') << line;
  EXPECT_TRUE(has(r.output, "[launcher] Cleared the battery save. A copy is kept as saves/kept/save.srm.")) << r.output;

  // On the screen: message-coloured (cyan) ink on the outcome's first and last lines.
  auto items = launcher_shots::items_of(r.output);
  for (const char* shot : {"import", "clear"}) {
    SCOPED_TRACE(shot);
    const launcher_shots::Rect rect =
        items[std::string("save import: ") + (strcmp(shot, "import") == 0 ? "Imported*" : "Cleared*")];
    const launcher_shots::Picture pic = launcher_shots::load_png(dir + "/" + shot + ".png");
    ASSERT_EQ(pic.w, 640) << r.output;
    ASSERT_GT(rect.y1 - rect.y0, 30) << r.output;  // more than one line
    int first = -1, last = -1;
    for (int y = std::max(0, rect.y0); y < std::min(pic.h, rect.y1); ++y)
      for (int x = std::max(0, rect.x0); x < std::min(pic.w, rect.x1); ++x) {
        const unsigned char* p = pic.at(x, y);
        if (p[1] > 150 && p[2] > 150 && p[0] < 120) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    EXPECT_GE(first, 0);
    EXPECT_LE(first, rect.y0 + 20) << "the first line is hidden: " << rect.y0 << ".." << rect.y1;
    EXPECT_GE(last, rect.y1 - 20) << "the last line is hidden: " << rect.y0 << ".." << rect.y1;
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

// The save row's acts (Import, Clear, or none) over the files a player's saves folder may hold,
// each followed by one start of the game with its battery writes (the acts are called as their
// buttons call them; the start is the program's own). Before the act: save.srm whole, cut, empty,
// longer than the game's 8 KiB, or missing; save.srm.bak whole, cut or missing; with or without a
// whole leftover save.srm.tmp... newer than the backup (a write cut short). After the start, every
// file that held bytes before the act is in some file under saves/ (saves/kept included), but for
// the save the start went on from and, when that was save.srm, the backup its write replaced; the
// game plays the imported save after an Import, a new game after a Clear, and else the save it
// would have loaded (save.srm when whole, else a whole backup when save.srm is not of its size or
// a write was cut short).
TEST(SaveActs, NoActLeavesABeforeSaveInNoFile) {
  enum Act { kImport, kClear, kNone };
  struct Row {
    Act act;
    const char* save;    // "whole", "cut", "empty", "longer", "missing"
    const char* backup;  // "whole", "cut", "missing"
    bool leftover;
  };
  // Each row keeps a different set of files.
  std::vector<Row> rows = {
      {kImport, "whole", "whole", false},   {kImport, "cut", "whole", false},   {kImport, "empty", "whole", false},
      {kImport, "longer", "cut", false},    {kImport, "missing", "whole", true}, {kImport, "missing", "missing", false},
      {kClear, "whole", "whole", true},     {kClear, "cut", "whole", false},    {kClear, "empty", "missing", false},
      {kClear, "longer", "cut", true},      {kNone, "whole", "whole", false},   {kNone, "cut", "whole", true},
      {kNone, "missing", "whole", false},   {kNone, "missing", "whole", true},  {kNone, "empty", "cut", false},
      {kNone, "whole", "cut", false},
  };
  // QL_EVERY_SAVE_ROW=1 tries every row of the table instead.
  if (const char* every = getenv("QL_EVERY_SAVE_ROW"); every && *every == '1') {
    rows.clear();
    for (Act act : {kImport, kClear, kNone})
      for (const char* save : {"whole", "cut", "empty", "longer", "missing"})
        for (const char* backup : {"whole", "cut", "missing"})
          for (bool leftover : {false, true}) rows.push_back({act, save, backup, leftover});
  }
  const std::string whole_save = sram_b(4, 'S'), whole_backup = sram_b(7, 'B'), left = sram_b(9, 'L'),
                    picked = sram_b(0x20, 'I');
  const std::map<std::string, std::string> saves = {{"whole", whole_save},
                                                    {"cut", sram_b(5, 's').substr(0, 4096)},
                                                    {"empty", ""},
                                                    {"longer", sram_b(6, 'l') + std::string(100, 'x')}};
  const std::map<std::string, std::string> backups = {{"whole", whole_backup}, {"cut", sram_b(8, 'b').substr(0, 4096)}};
  int n = 0;
  for (const Row& row : rows) {
    const char* act_name = row.act == kImport ? "import" : row.act == kClear ? "clear" : "none";
    const std::string name = std::string(act_name) + "_" + row.save + "_" + row.backup + (row.leftover ? "_left" : "");
    SCOPED_TRACE(name);
    const std::string dir = test_temp_dir("save_acts_" + std::to_string(n++) + "_" + name);
    const std::string program = private_program(dir + "/program", "vortle");
    const std::string saves_dir = dir + "/saves";
    fs::create_directories(saves_dir);
    put(saves_dir + "/save.srm.id", desk_sram_b_id());
    std::vector<std::string> before;  // the bytes of every file that held some
    if (saves.count(row.save)) put(saves_dir + "/save.srm", saves.at(row.save));
    if (saves.count(row.save) && !saves.at(row.save).empty()) before.push_back(saves.at(row.save));
    if (backups.count(row.backup)) {
      put(saves_dir + "/save.srm.bak", backups.at(row.backup));
      before.push_back(backups.at(row.backup));
    }
    if (row.leftover) {
      put(saves_dir + "/save.srm.tmpL3ft0v", left);
      const fs::path stamp = fs::exists(saves_dir + "/save.srm.bak") ? fs::path(saves_dir + "/save.srm.bak")
                                                                      : fs::path(saves_dir + "/save.srm.id");
      fs::last_write_time(saves_dir + "/save.srm.tmpL3ft0v", fs::last_write_time(stamp) + std::chrono::seconds(5));
      before.push_back(left);
    }
    // What the game would load before the act, as its start reads the files.
    const std::string& s = row.save;
    const bool backup_whole = std::string(row.backup) == "whole";
    const std::string* loads = nullptr;
    if (s == "whole")
      loads = &whole_save;
    else if (s != "missing" && backup_whole)
      loads = &whole_backup;
    else if (s == "missing" && backup_whole && row.leftover)
      loads = &whole_backup;

    auto model = std::make_unique<ZivoModel>();
    memset(model.get(), 0, sizeof(ZivoModel));
    const std::string save_path = saves_dir + "/save.srm", picked_path = dir + "/picked.srm";
    put(picked_path, picked);
    model->save_path = save_path.c_str();
    model->game_save_size = [](const char*) -> int64_t { return 8192; };
    model->game_selected = 1;
    snprintf(model->game_path, sizeof model->game_path, "%s", test_cart_path("desk_sram_b").c_str());
    bool acted = false;
    if (row.act == kImport) acted = zivo_sram_import(model.get(), picked_path.c_str());
    if (row.act == kClear) acted = zivo_sram_clear(model.get());
    EXPECT_EQ(acted, row.act == kImport || (row.act == kClear && s != "missing")) << model->save_import_text;

    // The count the start shows: one past the save it plays.
    const std::string* plays = row.act == kImport ? &picked : row.act == kClear && acted ? nullptr : loads;
    const int count = plays ? (uint8_t)(*plays)[0] + 1 : 1;
    DeskRun next = start_desk_sram_b(dir, program, count);
    EXPECT_TRUE(has(next.output, "until 00100 ok")) << next.output;
    const std::vector<std::string> files = files_under_saves(dir);
    for (const std::string& bytes : before) {
      const bool went_on = !acted && loads && (bytes == *loads || (*loads == whole_save && bytes == whole_backup));
      if (went_on) continue;
      EXPECT_TRUE(held_by(files, bytes)) << "a save of " << (int)(uint8_t)bytes[0] << ", " << bytes.size()
                                         << " bytes, is in no file\n" << model->save_import_text << "\n"
                                         << next.output;
    }
    if (acted) {
      EXPECT_EQ((uint8_t)desk_read(save_path)[0], count) << next.output;
    }
  }
}

}  // namespace
