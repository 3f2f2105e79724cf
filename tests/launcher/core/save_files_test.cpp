// The save section's file work: the password record and text file, and SRAM Import and Clear
// with the copies they keep, on files of the test's own.
#include "launcher/core/model.h"
#include "launcher/core/save_files.h"
#include "support/test_paths.h"
#include "support/kept_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string slurp(const std::string& path) {
  std::vector<uint8_t> b = test_read_file(path);
  return std::string(b.begin(), b.end());
}
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::unique_ptr<ZivoModel> model() {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof(ZivoModel));
  return m;
}

// Seed 0x5A, factor 0x1D: the running byte over 1,2,3,4,5,6,7,8,1,2,3,4 worked by hand is 0x86.
TEST(LauncherPassword, CheckByteHasItsKnownAnswer) {
  const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  EXPECT_EQ(zivo_password_check(digits), 0x86);
}

TEST(LauncherPassword, RecordIsWrittenOnlyForTwelveDigitsOneToEight) {
  std::string dir = test_temp_dir("password");
  std::string file = dir + "/save.bin";
  put(file, std::string(100, '\x77'));
  auto m = model();
  m->password_record_file = file.c_str();
  zivo_password_load(m.get());
  EXPECT_STREQ(m->password_display, "");  // no record yet: "(Not set)"

  // Eleven digits, a 9, a letter, thirteen digits: nothing is written.
  for (const char* bad : {"1234 5678-123", "1234 5678 1239", "1234 5678 123a", "1234 5678 1234 1", ""}) {
    zivo_password_store(m.get(), bad);
    EXPECT_EQ(slurp(file), std::string(100, '\x77')) << bad;
  }
  zivo_password_store(m.get(), "1234 5678-1234");
  EXPECT_STREQ(m->password_display, "1234-5678-1234");
  std::string bytes = slurp(file);
  ASSERT_EQ(bytes.size(), 2048u);  // grown to the default size
  const char record[22] = {'K', 'R', 'V', 'P', 'A', 'S', 'S', 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, (char)0x86};
  EXPECT_EQ(bytes.substr(0, 22), std::string(record, 22));
  EXPECT_EQ(bytes.substr(22, 78), std::string(78, '\x77'));  // the old content stays
  EXPECT_EQ(bytes.substr(100), std::string(1948, '\0'));

  // A version-2 record reads as not set.
  bytes[8] = 2;
  put(file, bytes);
  zivo_password_load(m.get());
  EXPECT_STREQ(m->password_display, "");
}

TEST(LauncherPassword, RecordOffsetAndTextFile) {
  std::string dir = test_temp_dir("password_offset");
  std::string file = dir + "/new.bin";
  auto m = model();
  m->password_record_file = file.c_str();
  m->password_record_offset = 3000;
  zivo_password_store(m.get(), "8888-7777-6666");
  EXPECT_EQ(slurp(file).size(), 3022u);  // created, and long enough for the record at 3000
  EXPECT_STREQ(m->password_display, "8888-7777-6666");

  auto t = model();
  std::string text = dir + "/password.txt";
  t->password_text_file = text.c_str();
  zivo_password_store(t.get(), "ANY LINE 99");
  EXPECT_EQ(slurp(text), "ANY LINE 99\n");
  EXPECT_STREQ(t->password_display, "ANY LINE 99");
}

TEST(LauncherSram, ImportKeepsTheOldSaveAsBakAndReplacesItWhole) {
  std::string dir = test_temp_dir("sram");
  std::string save = dir + "/save.srm", picked = dir + "/other.srm";
  put(save, "OLD SAVE");
  put(picked, std::string(20000, 'N'));  // more than two copy blocks
  auto m = model();
  m->save_path = save.c_str();
  EXPECT_TRUE(zivo_sram_import(m.get(), picked.c_str()));
  EXPECT_EQ(slurp(save), std::string(20000, 'N'));
  EXPECT_EQ(slurp(save + ".bak"), "OLD SAVE");
  EXPECT_FALSE(exists(save + ".import"));
}

TEST(LauncherSram, FailuresLeaveTheSaveAsItWas) {
  std::string dir = test_temp_dir("sram_fail");
  std::string save = dir + "/save.srm";
  put(save, "KEEP ME");
  auto m = model();
  m->save_path = save.c_str();
  // A folder is no save: it reads as an error, never as an empty file.
  EXPECT_FALSE(zivo_copy_file(dir.c_str(), (dir + "/copy").c_str()));
  EXPECT_FALSE(zivo_sram_import(m.get(), dir.c_str()));
  EXPECT_FALSE(zivo_sram_import(m.get(), (dir + "/missing.srm").c_str()));
  EXPECT_EQ(slurp(save), "KEEP ME");
  // A copy cannot be made (a folder stands at ".bak", a file where the kept folder goes): nothing
  // else happens, and the reason is given.
  put(dir + "/new.srm", "NEW");
  put(dir + "/kept", "NOT A FOLDER");
  EXPECT_FALSE(zivo_sram_import(m.get(), (dir + "/new.srm").c_str()));
  EXPECT_FALSE(zivo_sram_clear(m.get()));
  EXPECT_EQ(m->save_import_result, -1);
  EXPECT_NE(std::string(m->save_import_text).find(dir + "/kept"), std::string::npos) << m->save_import_text;
  EXPECT_EQ(slurp(save), "KEEP ME");
  ASSERT_EQ(remove((dir + "/kept").c_str()), 0);
  ASSERT_EQ(mkdir((save + ".bak").c_str(), 0755), 0);
  EXPECT_FALSE(zivo_sram_import(m.get(), (dir + "/new.srm").c_str()));
  EXPECT_EQ(slurp(save), "KEEP ME");
  ASSERT_EQ(rmdir((save + ".bak").c_str()), 0);
  EXPECT_FALSE(exists(save + ".bak"));
}

// The copies of SAVE's name under DIR/kept, first made first.
std::vector<std::string> kept_in(const std::string& dir, const std::string& name) {
  return kept_bytes(dir + "/kept", name);
}

// Clear keeps its copy in the kept folder, which the game never loads from (the game may load
// save.srm.bak after a write was cut short), so the cleared save does not come back at the next
// start; a second clear keeps a second copy beside the first. Import keeps the save it replaces
// there too, as well as in save.srm.bak.
TEST(LauncherSram, ClearAndImportKeepEveryReplacedSave) {
  std::string dir = test_temp_dir("sram_clear");
  std::string save = dir + "/save.srm";
  auto m = model();
  m->save_path = save.c_str();
  EXPECT_FALSE(zivo_save_file_exists(m.get()));
  EXPECT_FALSE(zivo_sram_clear(m.get()));  // no save yet: nothing to clear
  put(save, "PROGRESS");
  EXPECT_TRUE(zivo_save_file_exists(m.get()));
  EXPECT_TRUE(zivo_sram_clear(m.get()));
  EXPECT_FALSE(exists(save));
  EXPECT_EQ(kept_in(dir, "save.srm"), std::vector<std::string>{"PROGRESS"});
  EXPECT_NE(std::string(m->save_import_text).find(dir + "/kept/save.srm."), std::string::npos) << m->save_import_text;
  EXPECT_FALSE(exists(save + ".bak"));
  put(save, "MORE PROGRESS");
  EXPECT_TRUE(zivo_sram_clear(m.get()));
  EXPECT_EQ(kept_in(dir, "save.srm"), (std::vector<std::string>{"PROGRESS", "MORE PROGRESS"}));

  put(save, "BEFORE IMPORT");
  put(dir + "/picked.srm", "IMPORTED");
  EXPECT_TRUE(zivo_sram_import(m.get(), (dir + "/picked.srm").c_str()));
  EXPECT_EQ(slurp(save), "IMPORTED");
  EXPECT_EQ(slurp(save + ".bak"), "BEFORE IMPORT");
  EXPECT_EQ(kept_in(dir, "save.srm"), (std::vector<std::string>{"PROGRESS", "MORE PROGRESS", "BEFORE IMPORT"}));
  EXPECT_NE(std::string(m->save_import_text).find("kept as " + dir + "/kept/save.srm."), std::string::npos)
      << m->save_import_text;
}

// Import writes over no file unkept. The game (16 bytes of battery here) loads save.srm.bak in place
// of a save.srm of another size, so a torn save.srm is never copied over the backup: the torn bytes
// go under the kept folder (an empty file has none), the backup stays, and since the imported
// save's next writes replace it, it is kept there too. Over a whole save, the backup it replaces is
// kept there, and the backup itself may be the file imported. A copy that cannot be made refuses
// the import, every file left as it was.
TEST(LauncherSram, ImportWritesOverNoFileUnkept) {
  const std::string whole(16, 'S'), backup(16, 'B'), picked_bytes(16, 'N');
  struct Case {
    const char* name;
    std::string save;                       // save.srm before
    std::vector<std::string> kept_save;     // copies of save.srm kept after
    std::vector<std::string> kept_backup;   // copies of save.srm.bak kept after
    std::string backup_after;
  } const cases[] = {
      {"whole", whole, {whole}, {backup}, whole},
      // The backup holds the save's bytes already: nothing of it is lost, no copy is made.
      {"same", backup, {backup}, {}, backup},
      {"cut", std::string(8, 'T'), {std::string(8, 'T')}, {backup}, backup},
      {"longer", std::string(20, 'L'), {std::string(20, 'L')}, {backup}, backup},
      {"empty", "", {}, {backup}, backup},
  };
  auto size_16 = [](const char*) -> int64_t { return 16; };
  // A model whose selected game (DIR/game.sfc) saves to SAVE.
  auto game_model = [&](const std::string& dir, const std::string& save) {
    auto m = model();
    m->save_path = save.c_str();
    m->game_save_size = size_16;
    m->game_selected = 1;
    snprintf(m->game_path, sizeof m->game_path, "%s/game.sfc", dir.c_str());
    return m;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("sram_unkept_") + c.name);
    std::string save = dir + "/save.srm", picked = dir + "/picked.srm";
    put(save, c.save);
    put(save + ".bak", backup);
    put(picked, picked_bytes);
    auto m = game_model(dir, save);
    EXPECT_TRUE(zivo_sram_import(m.get(), picked.c_str())) << m->save_import_text;
    EXPECT_EQ(slurp(save), picked_bytes);
    EXPECT_EQ(slurp(save + ".bak"), c.backup_after);
    EXPECT_EQ(kept_in(dir, "save.srm"), c.kept_save);
    EXPECT_EQ(kept_in(dir, "save.srm.bak"), c.kept_backup);
  }
  // A save picked from folders nested as deep as the system takes: the outcome names its whole
  // path and every copy, to its last full stop.
  {
    std::string dir = test_temp_dir("sram_unkept_deep");
    std::string folder = dir;
    while (folder.size() < 3000) folder += "/a_folder_whose_name_runs_on_and_on_for_the_players_own_saves";
    std::filesystem::create_directories(folder);
    std::string save = dir + "/save.srm", picked = folder + "/picked.srm";
    put(save, std::string(8, 'T'));
    put(save + ".bak", backup);
    put(picked, picked_bytes);
    auto m = game_model(dir, save);
    EXPECT_TRUE(zivo_sram_import(m.get(), picked.c_str())) << m->save_import_text;
    const std::string said = m->save_import_text;
    EXPECT_EQ(said.rfind("Imported " + picked + " as the battery save. The save it replaced held 8 bytes", 0), 0u)
        << said;
    const std::vector<std::string> names = kept_names(dir + "/kept", "save.srm.bak");
    ASSERT_EQ(names.size(), 1u);
    const std::string tail = "Its backup " + save + ".bak is kept as " + dir + "/kept/" + names[0] + ".";
    ASSERT_GE(said.size(), tail.size());
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail);
  }
  // The backup itself picked (to go back to it): it is read before it is replaced, so save.srm
  // becomes the backup's bytes and the backup the save's.
  {
    std::string dir = test_temp_dir("sram_unkept_backup_picked");
    std::string save = dir + "/save.srm";
    put(save, whole);
    put(save + ".bak", backup);
    auto m = game_model(dir, save);
    const std::string picked = save + ".bak";
    EXPECT_TRUE(zivo_sram_import(m.get(), picked.c_str())) << m->save_import_text;
    EXPECT_EQ(slurp(save), backup);
    EXPECT_EQ(slurp(save + ".bak"), whole);
    EXPECT_EQ(kept_in(dir, "save.srm"), std::vector<std::string>{whole});
    EXPECT_EQ(kept_in(dir, "save.srm.bak"), std::vector<std::string>{backup});
  }
  // The backup cannot be read (more than any save holds): nothing is written.
  std::string dir = test_temp_dir("sram_unkept_unread");
  std::string save = dir + "/save.srm", picked = dir + "/picked.srm";
  put(save, whole);
  put(picked, picked_bytes);
  const uintmax_t huge = (64u << 20) + 1;
  {
    std::ofstream(save + ".bak", std::ios::binary) << "B";
  }
  std::filesystem::resize_file(save + ".bak", huge);
  auto m = game_model(dir, save);
  EXPECT_FALSE(zivo_sram_import(m.get(), picked.c_str()));
  EXPECT_EQ(m->save_import_result, -1);
  EXPECT_NE(std::string(m->save_import_text).find(save + ".bak"), std::string::npos) << m->save_import_text;
  EXPECT_EQ(slurp(save), whole);
  EXPECT_EQ(std::filesystem::file_size(save + ".bak"), huge);
}

}  // namespace
