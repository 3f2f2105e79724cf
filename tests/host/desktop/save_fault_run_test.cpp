// The player's battery save under the faults a player's machine has, each through the vortle-cart
// program, with the files' bytes looked at before and after: a read that fails, links and pipes
// planted at the names the program writes, a linked save whose file is not there yet, a backup
// left beside a removed save, a closed output pipe, a --config folder that is not there, a second
// copy of the game on the same folder, slow flushes and writes that fail during play. The faults
// of the disk come from a small library the test puts under the program (LD_PRELOAD).
#include "desk_run.h"
#include "common/hash.h"
#include "support/test_paths.h"
#include "support/kept_list.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> headless(std::vector<std::string> extra = {}) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The same with the fault library under the program (the address checker, which wants to come
// first, is told that it does not).
std::vector<std::string> with_faults(std::vector<std::string> faults) {
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "") +
                        "verify_asan_link_order=0";
  faults.push_back("LD_PRELOAD=" IO_FAULT_SHIM);
  faults.push_back("ASAN_OPTIONS=" + options);
  return headless(faults);
}

// One scripted run of PROGRAM on cartridge CART in DIR; a run that hangs is killed after two
// minutes (exit code -1).
DeskRun play(const std::string& dir, const std::string& program, const char* cart, const std::string& script,
             const std::vector<std::string>& env, std::vector<std::string> args = {}) {
  std::string path = dir + "/t.txt";
  std::ofstream(path) << script;
  for (const std::string& a : {std::string("--no-launcher"), std::string("--script"), path, std::string("--rom"),
                               test_cart_path(cart)})
    args.push_back(a);
  return desk_run_until(program, args, env, dir, dir + "/never-written", 120);
}

std::string count_script(int count) {
  char text[80];
  snprintf(text, sizeof text, "wait 3\nuntil 0100 == %02d 30\nquit\n", count);
  return text;
}

// A start on desk_sram that counts to 1 and keeps that play in state slot 1.
DeskRun save_slot_one(const std::string& dir, const std::string& program, const std::vector<std::string>& args = {}) {
  return play(dir, program, "desk_sram", "wait 3\nuntil 0100 == 01 30\nsavestate 1\nwait 5\nquit\n", headless(), args);
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string sram_of(int first, uint8_t last = 0x5A) {
  std::string s(2048, '\0');
  s[0] = (char)first;
  s[0x7FF] = (char)last;
  return s;
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// A run whose save.srm cannot be read (an I/O error, as a flaky stick or share gives) plays from
// empty SRAM but writes nothing over the save or its backup, says so, and ends with status 1; the
// next start goes on from the kept save.
TEST(SaveFaultRun, AFailedReadNeverWritesOverTheSaveOrItsBackup) {
  std::string dir = test_temp_dir("fault_read");
  std::string program = private_program(dir);
  for (int count : {1, 2}) ASSERT_EQ(play(dir, program, "desk_sram", count_script(count), headless()).exit_code, 0);
  std::string save = desk_read(dir + "/saves/save.srm"), backup = desk_read(dir + "/saves/save.srm.bak");
  ASSERT_EQ(save, sram_of(2));
  ASSERT_EQ(backup, sram_of(1));

  DeskRun r = play(dir, program, "desk_sram", "wait 3\nuntil 0100 == 01 30\nwait 90\nquit\n",
                   with_faults({"IOFAULT_READ_EIO=/saves/save.srm"}));
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "until 00100 ok")) << r.output;  // it played, from empty SRAM
  EXPECT_TRUE(has(r.output, "[saves] battery save not loaded: saves/save.srm: read failed: Input/output error"))
      << r.output;
  EXPECT_TRUE(has(r.output, "shown on screen: Battery save OFF: saves/save.srm could not be read, so nothing is "
                            "written over it or its backup this run"))
      << r.output;
  EXPECT_TRUE(has(r.output, "Battery save NOT written: saves/save.srm: ")) << r.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), save);
  EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), backup);

  EXPECT_EQ(play(dir, program, "desk_sram", count_script(3), headless()).exit_code, 0);
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));
}

// Links to a file outside, and pipes, planted at the names of the battery file's temporaries and of
// the run report: the outside file is never written, save.srm stays a plain file with the game's
// save, no run hangs, and the report replaces a link (a pipe is refused with the reason).
TEST(SaveFaultRun, LinksAndPipesPlantedAtTheWrittenNamesAreNeverFollowed) {
  for (bool pipes : {false, true}) {
    SCOPED_TRACE(pipes ? "pipes" : "links");
    std::string dir = test_temp_dir(pipes ? "fault_planted_pipes" : "fault_planted_links");
    std::string program = private_program(dir);
    fs::create_directories(dir + "/saves");
    fs::create_directories(dir + "/outside");
    put(dir + "/outside/victim", "NOT THE GAME'S");
    for (const char* name : {"saves/save.srm.tmp", "saves/save.srm.bak.tmp", "last_run_report.json"}) {
      std::string at = dir + "/" + name;
      if (pipes) {
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << name;
      } else {
        fs::create_symlink(dir + "/outside/victim", at);
      }
    }
    for (int count : {1, 2}) {
      DeskRun r = play(dir, program, "desk_sram", count_script(count), headless());
      EXPECT_EQ(r.exit_code, 0) << r.output;
      if (pipes) {
        EXPECT_TRUE(has(r.output, "[post_mortem] cannot write last_run_report.json: refused, a pipe stands there, not a file")) << r.output;
      }
    }
    EXPECT_EQ(desk_read(dir + "/outside/victim"), "NOT THE GAME'S");
    EXPECT_FALSE(fs::is_symlink(dir + "/saves/save.srm"));
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(2));
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(1));
    if (!pipes) {
      EXPECT_FALSE(fs::is_symlink(dir + "/last_run_report.json"));
      EXPECT_EQ(desk_read(dir + "/last_run_report.json").rfind("{\n  \"reason\": ", 0), 0u);
    }
  }
}

// The run report's write fails part-way (as on a full disk): the report of the run before stays
// whole, and the failure is said with its reason.
TEST(SaveFaultRun, AReportThatCannotBeWrittenLeavesTheLastOneWhole) {
  std::string dir = test_temp_dir("fault_report");
  std::string program = private_program(dir);
  ASSERT_EQ(play(dir, program, "desk_sram", count_script(1), headless()).exit_code, 0);
  std::string before = desk_read(dir + "/last_run_report.json");
  ASSERT_EQ(before.rfind("{\n  \"reason\": ", 0), 0u);
  ASSERT_EQ(before.substr(before.size() - 2), "}\n");
  DeskRun r = play(dir, program, "desk_sram", count_script(2), with_faults({"IOFAULT_WRITE_EIO=/last_run_report.json"}));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "[post_mortem] cannot write last_run_report.json: Input/output error")) << r.output;
  EXPECT_EQ(desk_read(dir + "/last_run_report.json"), before);
}

// saves/save.srm is a link to a file that is not there yet: the file is made through the link
// when its folder exists; otherwise nothing is written, the reason is said, and the link stays.
TEST(SaveFaultRun, ALinkedSaveWhoseFileIsNotThereYet) {
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "the folder exists" : "the folder is missing");
    std::string dir = test_temp_dir(folder ? "fault_link_new" : "fault_link_unmounted");
    std::string program = private_program(dir);
    fs::create_directories(dir + "/saves");
    if (folder) fs::create_directories(dir + "/cloud");
    std::string target = dir + "/cloud/save.srm";
    fs::create_symlink(target, dir + "/saves/save.srm");
    DeskRun r = play(dir, program, "desk_sram", count_script(1), headless());
    EXPECT_TRUE(fs::is_symlink(dir + "/saves/save.srm")) << r.output;
    if (folder) {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_EQ(desk_read(target), sram_of(1));
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.output;
      EXPECT_TRUE(has(r.output, "Battery save NOT written: saves/save.srm: a link to " + target +
                                    ", whose folder does not exist"))
          << r.output;
      EXPECT_FALSE(fs::exists(dir + "/cloud"));
    }
  }
}

// A backup beside a missing save.srm is loaded only when a write was cut short (its temporary is
// still there); a save removed on purpose stays removed, and its backup is left as it was.
TEST(SaveFaultRun, TheBackupIsLoadedOnlyAfterAWriteThatWasCutShort) {
  struct Case {
    const char* name;
    const char* leftover;  // a temporary left beside the backup, or null
    bool older;            // written before the backup (an hour before)
    int count;             // the count the start shows
  } cases[] = {{"removed", nullptr, false, 1},
               {"cut_short", "saves/save.srm.tmp", false, 8},
               {"older_leftover", "saves/save.srm.tmpAb12Cd", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("fault_backup_") + c.name);
    std::string program = private_program(dir);
    fs::create_directories(dir + "/saves");
    put(dir + "/saves/save.srm.bak", sram_of(7));
    if (c.leftover) {
      put(dir + "/" + c.leftover, std::string(100, 'x'));  // an interrupted write's temporary
      auto bak_time = fs::last_write_time(dir + "/saves/save.srm.bak");
      fs::last_write_time(dir + "/" + c.leftover, c.older ? bak_time - std::chrono::hours(1) : bak_time);
    }
    DeskRun r = play(dir, program, "desk_sram", count_script(c.count), headless());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(c.count)) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(7));
  }
}

// The copies under saves/kept/ of saves/NAME, first made first.
std::vector<std::string> kept_copies(const std::string& dir, const std::string& name) {
  return kept_bytes(dir + "/saves/kept", name);
}

// The state file of SLOT in DIR/saves (NAME + SLOT + ".sav").
std::string slot_file(const std::string& dir, int slot) {
  std::string suffix = std::to_string(slot) + ".sav";
  for (const auto& e : fs::directory_iterator(dir + "/saves")) {
    std::string n = e.path().filename().string();
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        !isdigit((unsigned char)n[n.size() - suffix.size() - 1]))
      return e.path().string();
  }
  return "";
}

// With Autosave on, a run that is killed has written its battery file during play but not its
// autosave. The next start finds the battery file holding play made after the autosave: it starts
// from the battery file, leaves the autosave as it was and says so. After an orderly exit the
// autosave is resumed as before.
TEST(SaveFaultRun, AKilledRunsBatteryFileWinsOverTheOlderAutosave) {
  std::string dir = test_temp_dir("fault_autosave_killed");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
  const std::vector<std::string> config = {"--config", dir};
  ASSERT_EQ(play(dir, program, "desk_sram", count_script(1), headless(), config).exit_code, 0);
  const std::string autosave = slot_file(dir, 0);
  ASSERT_FALSE(autosave.empty());
  const std::string autosaved = desk_read(autosave);
  ASSERT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1));

  // The killed run: the autosave is resumed, the console reset counts on, and the battery file
  // is written a second later; then the run is killed.
  std::string script = dir + "/k.txt";
  std::ofstream(script) << "wait 3\nreset\nuntil 0100 == 02 60\nwait 120\ndump played\nwait 1000000\n";
  DeskRun killed = desk_run_until(
      program, {"--config", dir, "--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram")},
      headless(), dir, dir + "/played.info.json", 120, SIGKILL, 2);
  EXPECT_EQ(killed.exit_code, -1) << killed.output;
  ASSERT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(2)) << killed.output;
  ASSERT_EQ(desk_read(autosave), autosaved);

  // The next start goes on from the battery file: the game counts its start on from 2.
  DeskRun next = play(dir, program, "desk_sram", count_script(3), headless(), config);
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(has(next.output, "shown on screen: Autosave not resumed: the saved game is newer")) << next.output;
  EXPECT_TRUE(has(next.output, "the autosave " + std::string("saves/") + fs::path(autosave).filename().string() +
                                   " (the last run ended without its exit): the game starts from it, and the "
                                   "autosave is left as it is"))
      << next.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));

  // That run ended in order: its autosave is resumed (no new start is counted).
  DeskRun resumed = play(dir, program, "desk_sram", "wait 3\nuntil 0100 == 03 30\nwait 30\nquit\n", headless(), config);
  EXPECT_EQ(resumed.exit_code, 0) << resumed.output;
  EXPECT_FALSE(has(resumed.output, "Autosave not resumed")) << resumed.output;
  EXPECT_TRUE(has(resumed.output, "*** Loading slot 0")) << resumed.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));
}

// The other side of the autosave's rule: an orderly exit whose battery write failed (every write
// of the temporary gives an I/O error) wrote its autosave, newer than save.srm; the next start
// resumes that autosave, so the play after the failed write goes on from where it ended.
TEST(SaveFaultRun, AnExitWhoseBatteryWriteFailedResumesTheNewerAutosave) {
  std::string dir = test_temp_dir("fault_autosave_failed_write");
  std::string program = private_program(dir);
  std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
  const std::vector<std::string> config = {"--config", dir};
  ASSERT_EQ(play(dir, program, "desk_sram", count_script(1), headless(), config).exit_code, 0);
  // The autosave (the count at 1) is resumed, and two resets count 3; no battery write lands.
  DeskRun failed = play(dir, program, "desk_sram",
                        "wait 3\nuntil 0100 == 01 30\nreset\nuntil 0100 == 02 30\nreset\nuntil 0100 == 03 30\n"
                        "wait 60\nquit\n",
                        with_faults({"IOFAULT_WRITE_EIO=/saves/save.srm.tmp"}), config);
  EXPECT_EQ(failed.exit_code, 1) << failed.output;
  ASSERT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1)) << failed.output;

  // The next start resumes the count at 3 (from save.srm the game would count 2).
  DeskRun next = play(dir, program, "desk_sram", "wait 3\nuntil 0100 == 03 30\nwait 90\nquit\n", headless(), config);
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_FALSE(has(next.output, "Autosave not resumed")) << next.output;
  EXPECT_TRUE(has(next.output, "until 00100 ok")) << next.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));
}

// A save.srm cut to half (as a broken copy leaves it) is never loaded in part nor written over: it
// is kept under saves/kept/; with a whole backup the game goes on from the backup and the backup
// stays as it was; without one, or when no copy of the torn file can be kept (a file stands at
// saves/kept), the game plays without writing and says why.
TEST(SaveFaultRun, ATornSaveIsNeverLoadedInPart) {
  struct Case {
    const char* name;
    bool backup, kept_blocked;
    const char* why;  // on screen, when nothing is written
  } const cases[] = {
      {"backup", true, false, nullptr},
      {"alone", false, false,
       "Battery save OFF: saves/save.srm holds 1024 bytes, not this game's 2048, and has no whole backup"},
      {"kept_blocked", true, true,
       "Battery save OFF: saves/save.srm holds 1024 bytes, not this game's 2048, and no copy of it could be kept "
       "(something other than a folder stands at saves/kept)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("fault_torn_") + c.name);
    std::string program = private_program(dir);
    for (int count : {1, 2}) ASSERT_EQ(play(dir, program, "desk_sram", count_script(count), headless()).exit_code, 0);
    ASSERT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(1));
    const std::string torn = sram_of(2).substr(0, 1024);
    put(dir + "/saves/save.srm", torn);
    if (!c.backup) fs::remove(dir + "/saves/save.srm.bak");
    if (c.kept_blocked) put(dir + "/saves/kept", "NOT A FOLDER");
    // From the backup the start counts 2; from nothing, 1.
    const bool from_backup = c.backup && !c.kept_blocked;
    DeskRun r = play(dir, program, "desk_sram", count_script(from_backup ? 2 : 1), headless());
    if (!c.kept_blocked) EXPECT_EQ(kept_copies(dir, "save.srm"), std::vector<std::string>{torn}) << r.output;
    if (from_backup) {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_TRUE(has(r.output, "shown on screen: saves/save.srm is torn: loaded its backup")) << r.output;
      EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(2));
      EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(1));
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.output;
      EXPECT_TRUE(has(r.output, std::string("shown on screen: ") + c.why)) << r.output;
      EXPECT_EQ(desk_read(dir + "/saves/save.srm"), torn);
      if (c.backup) {
        EXPECT_FALSE(has(r.output, "no whole backup")) << r.output;
        EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(1));
        EXPECT_EQ(desk_read(dir + "/saves/kept"), "NOT A FOLDER");
      } else {
        EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.bak"));
      }
    }
  }
}

// A whole temporary left by a write cut short after its data reached the disk may hold the newest
// play. Beside a torn save.srm (the backup is loaded) it is kept under saves/kept/ at once, and
// said, though it is an hour older than the backup; it stays until save.srm is whole again, and the
// next start removes it with its bytes kept once.
TEST(SaveFaultRun, AWholeLeftoverBesideATornSaveIsKept) {
  std::string dir = test_temp_dir("fault_whole_leftover_torn");
  std::string program = private_program(dir);
  for (int count : {1, 2}) ASSERT_EQ(play(dir, program, "desk_sram", count_script(count), headless()).exit_code, 0);
  const std::string left = dir + "/saves/save.srm.tmpWh0l3x";
  put(left, sram_of(9));
  fs::last_write_time(left, fs::last_write_time(dir + "/saves/save.srm.bak") - std::chrono::hours(1));
  const std::string cut = sram_of(2).substr(0, 1024);
  put(dir + "/saves/save.srm", cut);
  DeskRun first = play(dir, program, "desk_sram", count_script(2), headless());  // from the backup
  EXPECT_EQ(first.exit_code, 0) << first.output;
  EXPECT_TRUE(has(first.output, "[saves] saves/save.srm.tmpWh0l3x, left by a write that was cut short, is whole and "
                                "holds play no other file holds: a copy is kept as saves/kept/save.srm."))
      << first.output;
  EXPECT_TRUE(fs::exists(left)) << first.output;
  DeskRun next = play(dir, program, "desk_sram", count_script(3), headless());
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_FALSE(fs::exists(left)) << next.output;
  EXPECT_EQ(kept_copies(dir, "save.srm"), (std::vector<std::string>{sram_of(9), cut})) << first.output << next.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));
}

// A temporary left by a killed write is removed at the next start once save.srm is whole; a save
// removed after that (the launcher's Clear, or by hand) stays removed: its backup is not loaded.
TEST(SaveFaultRun, ALeftoverTemporaryIsRemovedAndAClearedSaveStaysCleared) {
  std::string dir = test_temp_dir("fault_leftover");
  std::string program = private_program(dir);
  for (int count : {1, 2}) ASSERT_EQ(play(dir, program, "desk_sram", count_script(count), headless()).exit_code, 0);
  put(dir + "/saves/save.srm.tmpK1ll3d", sram_of(3).substr(0, 512));
  put(dir + "/saves/save.srm.bak.tmpK1ll3d", sram_of(2).substr(0, 512));
  DeskRun r = play(dir, program, "desk_sram", count_script(3), headless());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.tmpK1ll3d")) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.bak.tmpK1ll3d")) << r.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(3));

  fs::remove(dir + "/saves/save.srm");  // cleared
  DeskRun cleared = play(dir, program, "desk_sram", count_script(1), headless());
  EXPECT_EQ(cleared.exit_code, 0) << cleared.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1));
  EXPECT_EQ(desk_read(dir + "/saves/save.srm.bak"), sram_of(2));
}

// The identity file is flushed and published before the battery file, so a kill between the two
// never leaves a save.srm without the name of its image; and a save.srm that names no image is
// kept under saves/kept/ at each takeover, the second beside the first.
TEST(SaveFaultRun, TheIdentityGoesFirstAndEachTakeoverKeepsTheSave) {
  std::string dir = test_temp_dir("fault_identity_first");
  std::string program = private_program(dir);
  std::string log = dir + "/fsync.log";
  ASSERT_EQ(play(dir, program, "desk_sram", count_script(1), with_faults({"IOFAULT_FSYNC_LOG=" + log})).exit_code, 0);
  std::istringstream lines(desk_read(log));
  int at = 0, id_at = -1, battery_at = -1;
  for (std::string line; std::getline(lines, line); ++at) {
    if (id_at < 0 && has(line, "/saves/save.srm.id.tmp")) id_at = at;
    if (battery_at < 0 && has(line, "/saves/save.srm.tmp")) battery_at = at;
  }
  ASSERT_GE(id_at, 0) << desk_read(log);
  ASSERT_GE(battery_at, 0) << desk_read(log);
  EXPECT_LT(id_at, battery_at) << desk_read(log);

  // Two saves that name no image, one after the other: each is kept before it is taken on.
  for (int first : {5, 7}) {
    fs::remove(dir + "/saves/save.srm.id");
    put(dir + "/saves/save.srm", sram_of(first));
    DeskRun r = play(dir, program, "desk_sram", count_script(first + 1), headless());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "[saves] saves/save.srm names no game, and DESK_SRAM takes it on: a copy is kept as "
                              "saves/kept/save.srm."))
        << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(first + 1));
  }
  EXPECT_EQ(kept_copies(dir, "save.srm"), (std::vector<std::string>{sram_of(5), sram_of(7)}));
}

// A save.srm that names no image cannot be kept (a file stands at saves/kept): it is not taken on
// nor written over, and the run says why.
TEST(SaveFaultRun, ASaveThatNamesNoImageIsNotTakenOnWithoutItsCopy) {
  std::string dir = test_temp_dir("fault_unnamed_unkept");
  std::string program = private_program(dir);
  fs::create_directories(dir + "/saves");
  put(dir + "/saves/save.srm", sram_of(5));
  put(dir + "/saves/kept", "NOT A FOLDER");
  DeskRun r = play(dir, program, "desk_sram", count_script(6) + "wait 60\nquit\n", headless());
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "shown on screen: Battery save OFF: no copy of saves/save.srm, which names no game, could "
                            "be kept (something other than a folder stands at saves/kept)"))
      << r.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(5));
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.bak"));
}

// A state written before states named their image, loaded by the image that owns save.srm: the
// battery file its battery RAM replaces is kept under saves/kept/, and the screen says that the
// state names no image.
TEST(SaveFaultRun, AStateThatNamesNoImageKeepsTheBatteryFileItReplaces) {
  std::string dir = test_temp_dir("fault_state_unnamed");
  std::string program = private_program(dir);
  ASSERT_EQ(save_slot_one(dir, program).exit_code, 0);
  const std::string slot = slot_file(dir, 1);
  ASSERT_FALSE(slot.empty());
  // The older form: "RSGUARD" 0x01, the payload length, the identity, the payload and the CRC-32
  // of all before it, with no image block.
  std::string state = desk_read(slot);
  ASSERT_GT(state.size(), 48u + 36u);
  ASSERT_EQ(state.substr(0, 8), std::string("RSGUARD\x02", 8));
  std::string old = state.substr(0, state.size() - 36);
  old[7] = 1;
  uint32_t crc = crc32_compute(old.data(), old.size());
  for (int i = 0; i < 4; ++i) old.push_back((char)(crc >> (8 * i)));
  put(slot, old);

  DeskRun r = play(dir, program, "desk_sram", "wait 3\nuntil 0100 == 02 30\nwait 90\nloadstate 1\nwait 120\nquit\n",
                   headless());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "shown on screen: The state names no game image")) << r.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1));  // the state's battery RAM
  EXPECT_EQ(kept_copies(dir, "save.srm"), std::vector<std::string>{sram_of(2)});
}

// What stands in the way of saves/kept: a file, a pipe, or a folder on a read-only disk.
void block_kept(const std::string& dir, const std::string& how) {
  fs::create_directories(dir + "/saves");
  const std::string kept = dir + "/saves/kept";
  if (how == "file") put(kept, "NOT A FOLDER");
  if (how == "pipe") ASSERT_EQ(mkfifo(kept.c_str(), 0600), 0);
  if (how == "read_only") fs::create_directories(kept);
}

// A state load, or the autosave resumed at start, whose copy of the battery file cannot be kept
// (a file, a pipe or a read-only folder at saves/kept): the file is not written over for the rest
// of the run, the screen and standard error say so with the real reason, and the exit says the
// save was not written; the play made before the load stays in save.srm.
TEST(SaveFaultRun, ALoadWhoseCopyCannotBeKeptWritesNothingOverTheSave) {
  struct Case {
    const char* how;
    bool autosave;       // the autosave resumed at start, else a state slot loaded during play
    const char* reason;  // as the screen says it
  } const cases[] = {
      {"file", false, "something other than a folder stands at saves/kept"},
      {"pipe", true, "something other than a folder stands at saves/kept"},
      {"read_only", false, "a copy cannot be made in saves/kept: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::string dir = test_temp_dir(std::string("fault_load_unkept_") + c.how);
    std::string program = private_program(dir);
    std::vector<std::string> config;
    if (c.autosave) {
      std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
      config = {"--config", dir};
    }
    ASSERT_EQ(save_slot_one(dir, program, config).exit_code, 0);
    ASSERT_NO_FATAL_FAILURE(block_kept(dir, c.how));
    const std::vector<std::string> faults =
        !strcmp(c.how, "read_only") ? std::vector<std::string>{"IOFAULT_MKTEMP_EROFS=saves/kept/"}
                                    : std::vector<std::string>{};
    // The autosave (the count at 1) is resumed, and a reset counts 2; or the start counts 2, is
    // written, and slot 1 (the count at 1) is loaded.
    std::string newest = c.autosave ? sram_of(1) : sram_of(2);
    std::string script = c.autosave ? "wait 3\nuntil 0100 == 01 30\nreset\nuntil 0100 == 02 30\nwait 120\nquit\n"
                                    : "wait 3\nuntil 0100 == 02 30\nwait 90\nloadstate 1\nwait 120\nquit\n";
    DeskRun r = play(dir, program, "desk_sram", script, with_faults(faults), config);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const std::string why = std::string("no copy of saves/save.srm could be kept before the loaded state's battery "
                                        "RAM replaces it (") + c.reason + "), so nothing is written over it this run";
    EXPECT_TRUE(has(r.output, std::string("shown on screen: No copy kept: ") + c.reason + "\n")) << r.output;
    EXPECT_TRUE(has(r.output, "[saves] " + why + "\n")) << r.output;
    EXPECT_TRUE(has(r.output, "shown on screen: Battery save OFF: no copy of saves/save.srm could be kept"))
        << r.output;
    EXPECT_TRUE(has(r.output, "Battery save NOT written: saves/save.srm: " + why)) << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), newest);
    if (!strcmp(c.how, "file")) EXPECT_EQ(desk_read(dir + "/saves/kept"), "NOT A FOLDER");
    if (!strcmp(c.how, "pipe")) EXPECT_TRUE(fs::is_fifo(dir + "/saves/kept"));
    if (!strcmp(c.how, "read_only")) EXPECT_TRUE(fs::is_empty(dir + "/saves/kept"));
  }
}

// The copies are kept in the order they were made whatever the wall clock says: with seven copies
// an older build stamped years after the clock (a clock set back, or a folder from a machine whose
// clock ran ahead), with the clock stopped at the very millisecond of seven copies, and with a
// clock years ahead. Each run keeps one copy (the play a state load replaces); after the 9th and
// the 10th the newest 8 in making order are there, and the copy the screen names exists.
TEST(SaveFaultRun, KeptCopiesStayInTheOrderTheyWereMadeWhateverTheClock) {
  // 10^12 ms after 1970 is 2001-09-09 01:46:40 UTC; 1.9 * 10^12 is 2030-03-17 17:46:40; 2.2 * 10^12
  // is 2039-09-18.
  struct Case {
    const char* name;
    const char* planted;  // the older build's copies: this time, then a second apart ("" one millisecond)
    bool same_ms;
    const char* clock;    // the clock of every run, in ms since 1970
  } const cases[] = {
      {"set_back", "2030-03-17T17-46-4", false, "1000000000000"},
      {"stopped", "2001-09-09T01-46-40.000Z", true, "1000000000000"},
      {"ahead", "2001-09-09T01-46-4", false, "2200000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("fault_kept_clock_") + c.name);
    std::string program = private_program(dir);
    ASSERT_EQ(save_slot_one(dir, program).exit_code, 0);
    fs::create_directories(dir + "/saves/kept");
    std::vector<std::string> made;
    for (int i = 0; i < 7; ++i) {
      std::string name = c.same_ms ? std::string(c.planted) + (i ? "-" + std::to_string(i + 1) : "")
                                   : std::string(c.planted) + std::to_string(i) + ".000Z";
      made.push_back("older " + std::to_string(i));
      put(dir + "/saves/kept/save.srm." + name, made.back());
    }
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      // The start counts 2 and each reset one more; that play is written, then slot 1 (the count
      // at 1) is loaded, and its write keeps the play it replaces.
      std::string script = "wait 3\nuntil 0100 == 02 30\n";
      for (int i = 0; i < run; ++i) script += "reset\nwait 5\n";
      script += "wait 120\nloadstate 1\nwait 120\nquit\n";
      DeskRun r = play(dir, program, "desk_sram", script, with_faults({std::string("IOFAULT_CLOCK_MS=") + c.clock}));
      ASSERT_EQ(r.exit_code, 0) << r.output;
      made.push_back(sram_of(2 + run));
      const std::string said = "shown on screen: Copy kept: ";
      size_t at = r.output.find(said);
      ASSERT_NE(at, std::string::npos) << r.output;
      std::string path = r.output.substr(at + said.size(), r.output.find('\n', at) - at - said.size());
      EXPECT_EQ(desk_read(dir + "/" + path), made.back()) << r.output;
      if (made.size() >= 9)
        EXPECT_EQ(kept_copies(dir, "save.srm"), std::vector<std::string>(made.end() - 8, made.end())) << r.output;
      EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1));
    }
  }
}

// The battery file's write takes its SRAM on the main thread; a rewind (which goes back without
// waiting for the write) lands while that write is held before it reaches the disk: from the
// script's first dump on, a write's first step waits for the file the second dump makes, after
// the rewind. desk_sram_b counts its frames in its battery RAM, so each write holds other bytes.
// The rewind does not wait for the held write: the battery RAM it replaces (the script's dump just
// before it) goes to a copy of its own under saves/kept. The held write publishes the play from
// before the rewind (read from save.srm when the script's third dump appears, half a second on), and
// the next write, of the rewound battery RAM, keeps that play under saves/kept before it replaces it.
TEST(SaveFaultRun, ARewindDuringTheBatteryWriteKeepsThePlayThatWritePublished) {
  std::string dir = test_temp_dir("fault_rewind_during_write");
  std::string program = private_program(dir);
  ASSERT_EQ(play(dir, program, "desk_sram_b", "wait 30\nquit\n", headless()).exit_code, 0);
  const std::string script = dir + "/t.txt";
  std::ofstream(script) << "wait 120\ndump hold\nwait 90\ndump replaced\nrewind 10\ndump go\nwait 30\n"
                           "dump published\nwait 150\nquit\n";
  pid_t pid = desk_spawn(program, {"--no-launcher", "--script", script, "--rom", test_cart_path("desk_sram_b")},
                         with_faults({"IOFAULT_WORKER_MKDIR_WAIT=" + dir + "/hold.info.json:" + dir + "/go.info.json"}),
                         dir);
  ASSERT_GT(pid, 0);
  std::string published;
  for (int i = 0; i < 12000 && published.empty(); ++i) {
    if (fs::exists(dir + "/published.info.json"))
      published = desk_read(dir + "/saves/save.srm");
    else
      usleep(10000);
  }
  int status = 0;
  for (int i = 0; i < 12000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  const std::string output = desk_read(dir + "/run_output.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_TRUE(has(output, "rewind 10: resumed 10 snapshot(s) back")) << output;
  ASSERT_EQ(published.size(), 8192u) << output;
  EXPECT_NE(desk_read(dir + "/saves/save.srm"), published);  // replaced since, by the rewound play
  const std::string replaced = desk_read(dir + "/replaced.sram.bin");
  ASSERT_EQ(replaced.size(), 8192u) << output;
  EXPECT_NE(replaced, published);
  EXPECT_EQ(kept_copies(dir, "save.srm"), (std::vector<std::string>{replaced, published})) << output;
}

// A state load and a rewind replace the battery RAM: the play made since its last write (at most a
// second before) reaches a file first. desk_sram_b counts its frames in its battery RAM, so its bytes
// at the script's dump, just before each load, differ from every earlier write's; in turbo the
// frames run far faster than the writes. Those bytes are afterwards in save.srm or a kept copy.
TEST(SaveFaultRun, EachLoadKeepsTheBatteryRamItReplaces) {
  std::string dir = test_temp_dir("fault_load_keeps_ram");
  std::string program = private_program(dir);
  ASSERT_EQ(play(dir, program, "desk_sram_b", "wait 20\nsavestate 1\nwait 5\nquit\n", headless()).exit_code, 0);
  DeskRun r = play(dir, program, "desk_sram_b",
                   "turbo on\nwait 300\ndump slot\nloadstate 1\nwait 120\ndump rewind\nrewind 5\nwait 20\nquit\n",
                   headless());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "rewind 5: resumed 5 snapshot(s) back")) << r.output;
  std::vector<std::string> files = kept_copies(dir, "save.srm");
  files.push_back(desk_read(dir + "/saves/save.srm"));
  files.push_back(desk_read(dir + "/saves/save.srm.bak"));
  for (const char* at : {"slot", "rewind"}) {
    SCOPED_TRACE(at);
    const std::string ram = desk_read(dir + "/" + at + ".sram.bin");
    ASSERT_EQ(ram.size(), 8192u) << r.output;
    EXPECT_NE(std::find(files.begin(), files.end(), ram), files.end()) << r.output;
  }
}

// The saves folder is full (every write under it fails with no space left) until the script's
// dump "room" makes room. A state load then replaces battery RAM that neither its write nor a kept
// copy can take: it is not carried out, and the screen says why. desk_sram_b counts its frames in
// its battery RAM: the play goes on from where it was, 60 frames on by the next dump, never back
// at slot 1's count. Once there is room the same load works, and the battery RAM it replaces (the
// dump just before it) is afterwards in save.srm or a kept copy. The player's program, vortle.
TEST(SaveFaultRun, ALoadWhoseBatteryRamCanReachNoFileIsNotCarriedOut) {
  std::string dir = test_temp_dir("fault_load_full");
  std::string program = private_program(dir, "vortle");
  ASSERT_EQ(play(dir, program, "desk_sram_b", "wait 20\nsavestate 1\nwait 5\nquit\n", headless()).exit_code, 0);
  const std::string slot = slot_file(dir, 1);
  ASSERT_FALSE(slot.empty());
  DeskRun r = play(dir, program, "desk_sram_b",
                   "wait 120\ndump full\nloadstate 1\nwait 60\ndump room\nloadstate 1\nwait 30\nquit\n",
                   with_faults({"IOFAULT_WRITE_ENOSPC=/saves/", "IOFAULT_WRITE_ENOSPC_UNTIL=" + dir + "/room.info.json"}));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string name = "saves/" + fs::path(slot).filename().string();
  EXPECT_TRUE(has(r.output, "shown on screen: Load refused: can't save play: No space left on device\n")) << r.output;
  EXPECT_TRUE(has(r.output, "[saves] the state load is not carried out: the battery RAM it replaces reached no file "
                            "(saves/save.srm: its write failed (No space left on device); no copy could be kept: "))
      << r.output;
  EXPECT_TRUE(has(r.output, "*** Loading slot 1 failed: " + name + ": can't save play: No space left on device\n"))
      << r.output;
  EXPECT_EQ(count_of(r.output, "*** Loading slot 1 failed"), 1u) << r.output;
  const std::string full = desk_read(dir + "/full.sram.bin"), room = desk_read(dir + "/room.sram.bin");
  ASSERT_EQ(full.size(), 8192u) << r.output;
  ASSERT_EQ(room.size(), 8192u) << r.output;
  auto frames = [](const std::string& s) { return (uint8_t)s[2] | (uint8_t)s[3] << 8; };
  EXPECT_GE(frames(room), frames(full) + 60) << r.output;
  std::vector<std::string> files = kept_copies(dir, "save.srm");
  files.push_back(desk_read(dir + "/saves/save.srm"));
  files.push_back(desk_read(dir + "/saves/save.srm.bak"));
  EXPECT_NE(std::find(files.begin(), files.end(), room), files.end()) << r.output;
}

// A copy whose bytes the newest copy already holds is not made again: one run loads slot 1 (the
// count at 1) three times, each time over the same play (a reset counts it to 2 again), and the
// seven copies kept before it (the last of a Clear among them) all stay.
TEST(SaveFaultRun, CopiesOfTheSameBytesDoNotUseUpTheEight) {
  std::string dir = test_temp_dir("fault_kept_same");
  std::string program = private_program(dir);
  ASSERT_EQ(save_slot_one(dir, program).exit_code, 0);
  fs::create_directories(dir + "/saves/kept");
  std::vector<std::string> before;
  for (int i = 0; i < 7; ++i) {
    before.push_back("older " + std::to_string(i));
    put(dir + "/saves/kept/save.srm.2001-09-09T01-46-4" + std::to_string(i) + ".000Z", before.back());
  }
  std::string script = "wait 3\nuntil 0100 == 02 30\nwait 90\n";
  for (int i = 0; i < 3; ++i) script += "loadstate 1\nwait 90\nreset\nuntil 0100 == 02 30\nwait 90\n";
  DeskRun r = play(dir, program, "desk_sram", script + "quit\n", headless());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(count_of(r.output, "[saves] saves/save.srm as it was before the loaded state's battery RAM replaces it: "
                               "a copy is kept as saves/kept/save.srm."),
            1u)
      << r.output;
  before.push_back(sram_of(2));
  EXPECT_EQ(kept_copies(dir, "save.srm"), before) << r.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(2));
}

// A run killed at start-up, inside the write of one of the program's own files, leaves its
// temporary beside the file (rom.cfg.tmpXXXXXX, config.ini.tmpXXXXXX, ...). The next start removes
// them, each named on standard error, as it removes the save files' leftovers; a file that is not
// the program's is left as it was.
TEST(SaveFaultRun, LeftoversOfTheProgramsOwnFilesAreRemovedAtStart) {
  std::string dir = test_temp_dir("fault_own_leftovers");
  std::string program = private_program(dir + "/program", "vortle");
  const std::vector<std::string> config = {"--config", dir};
  ASSERT_EQ(play(dir, program, "desk_sram", count_script(1), headless(), config).exit_code, 0);
  const char* const own[] = {"rom.cfg.tmpAb12Cd", "config.ini.tmpZz99Yy", "keybinds.ini.tmpQw12Er",
                             "vortle.ini.tmpVv11Ww", "last_run_report.json.tmpRr22Tt",
                             "launcher-window.ini.tmpLw33Xx"};
  for (const char* name : own) put(dir + "/" + name, "cut short");
  // The player's files, whatever their names look like: no write of the program makes them.
  const char* const players[] = {"notes.txt.tmpAb12Cd", "my.ini.tmp",         "Notes.ini.tmpABC123",
                                 "game.cfg.tmp",        "rom.cfg.tmp",        "config.ini.tmpAb12Cd3",
                                 "x.ini.tmp",           "keybinds.ini.tmp-1"};
  for (const char* name : players) put(dir + "/" + name, std::string("the player's ") + name);
  DeskRun r = play(dir, program, "desk_sram", count_script(2), headless(), config);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const char* name : own) {
    EXPECT_FALSE(fs::exists(dir + "/" + name)) << name << "\n" << r.output;
    EXPECT_TRUE(has(r.output, std::string("[startup] removed ") + name + ", left by a write of ")) << name;
  }
  for (const char* name : players) EXPECT_EQ(desk_read(dir + "/" + name), std::string("the player's ") + name);
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(2));

  // The config file named on the command line is the program's own under the name it has: a
  // leftover of its write goes, the file itself stays, byte for byte.
  const std::string named = "[General]\nAutosave = 0\n";
  put(dir + "/x.ini.tmp", named);
  put(dir + "/x.ini.tmp.tmpXy12Zz", "cut short");
  DeskRun by_name = play(dir, program, "desk_sram", count_script(3), headless(), {"--config", dir + "/x.ini.tmp"});
  EXPECT_EQ(by_name.exit_code, 0) << by_name.output;
  EXPECT_FALSE(fs::exists(dir + "/x.ini.tmp.tmpXy12Zz")) << by_name.output;
  EXPECT_EQ(desk_read(dir + "/x.ini.tmp"), named) << by_name.output;
  for (const char* name : players)
    if (strcmp(name, "x.ini.tmp") != 0) EXPECT_EQ(desk_read(dir + "/" + name), std::string("the player's ") + name);
}

// Starts PROGRAM with ARGS (after its own name) in CWD, in the test's environment with the headless
// one added; OUTPUT sets up where its output goes. The process id, or -1.
template <class Output>
pid_t spawn_program(const std::string& program, std::vector<std::string> args, const std::string& cwd,
                    Output output) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  for (const std::string& e : headless()) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  output(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Starts PROGRAM with ARGS in CWD, its output into OUT; the process id, or -1.
pid_t start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::string& out) {
  return spawn_program(program, args, cwd, [&](posix_spawn_file_actions_t* fa) {
    posix_spawn_file_actions_addopen(fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(fa, 1, 2);
  });
}

// Standard output and error lead into a pipe nobody reads any more: the run and its orderly exit
// go on, and the battery file and the autosave are written; for the bare host and the port.
TEST(SaveFaultRun, AClosedOutputPipeEndsNothing) {
  for (const char* name : {"vortle-cart", "vortle"}) {
    SCOPED_TRACE(name);
    std::string dir = test_temp_dir(std::string("fault_closed_pipe_") + name);
    std::string program = private_program(dir + "/program", name);
    std::ofstream(dir + "/config.ini") << "[General]\nAutosave = 1\n";
    std::string script = dir + "/t.txt";
    std::ofstream(script) << count_script(1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = spawn_program(program,
                              {"--config", dir, "--no-launcher", "--script", script, "--rom",
                               test_cart_path("desk_sram")},
                              dir, [&](posix_spawn_file_actions_t* fa) {
                                posix_spawn_file_actions_adddup2(fa, fds[1], 1);
                                posix_spawn_file_actions_adddup2(fa, fds[1], 2);
                              });
    close(fds[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string battery;
    bool autosave = false;
    for (const auto& e : fs::directory_iterator(dir + "/saves")) {
      if (e.path().extension() == ".srm") battery = desk_read(e.path().string());
      if (e.path().extension() == ".sav" && fs::file_size(e.path()) > 1000) autosave = true;
    }
    EXPECT_EQ(battery, sram_of(1));
    EXPECT_TRUE(autosave);
  }
}

// --config naming a folder that is not there: made when the folder holding it exists (and said),
// else the start stops with the reason; either way nothing lands in the working folder.
TEST(SaveFaultRun, AConfigFolderThatIsNotThere) {
  for (bool parent : {true, false}) {
    SCOPED_TRACE(parent ? "its parent exists" : "its parent is missing");
    std::string dir = test_temp_dir(parent ? "fault_config_made" : "fault_config_gone");
    fs::create_directories(dir + "/cwd");
    std::string folder = parent ? dir + "/conf" : dir + "/gone/conf";
    std::string script = dir + "/t.txt";
    std::ofstream(script) << count_script(1);
    DeskRun r = desk_run_program(private_program(dir + "/prog"),
                                 {"--config", folder, "--no-launcher", "--script", script, "--rom",
                                  test_cart_path("desk_sram")},
                                 headless(), dir + "/cwd");
    EXPECT_EQ(names_in(dir + "/cwd"), std::set<std::string>{"run_output.txt"}) << r.output;
    if (parent) {
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_TRUE(has(r.output, "[Launcher] The config folder " + folder + " did not exist; it was made.")) << r.output;
      EXPECT_EQ(desk_read(folder + "/saves/save.srm"), sram_of(1));
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.output;
      EXPECT_TRUE(has(r.output, "The config folder " + folder + " does not exist, nor does the folder " + dir +
                                    "/gone that would hold it; nothing was started."))
          << r.output;
      EXPECT_FALSE(fs::exists(dir + "/gone"));
    }
  }
}

// Paths far longer than 1,023 characters (but within what the system takes) on the command line:
// --config, --rom and --script each name a file deep in nested folders. The run plays the game
// from there and keeps its save in the config folder, and nothing lands in the working folder. A
// --config longer than the system takes is refused with the reason and status 1, writing nothing.
TEST(SaveFaultRun, LongPathsOnTheCommandLine) {
  std::string dir = test_temp_dir("fault_long_paths");
  fs::create_directories(dir + "/cwd");
  std::string deep = dir;
  for (int i = 0; deep.size() < 1500; ++i) deep += "/" + std::string(200, (char)('a' + i));
  ASSERT_LT(deep.size(), 3000u);
  fs::create_directories(deep);
  fs::copy_file(test_cart_path("desk_sram"), deep + "/game.sfc");
  std::string script = deep + "/t.txt";
  std::ofstream(script) << count_script(1);
  const std::string program = private_program(dir + "/prog");
  DeskRun r = desk_run_program(program, {"--config", deep, "--no-launcher", "--script", script, "--rom",
                                         deep + "/game.sfc"},
                               headless(), dir + "/cwd");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "until 00100 ok")) << r.output;
  EXPECT_EQ(desk_read(deep + "/saves/save.srm"), sram_of(1));
  EXPECT_TRUE(fs::exists(deep + "/keybinds.ini"));
  EXPECT_TRUE(fs::exists(deep + "/last_run_report.json"));
  EXPECT_EQ(names_in(dir + "/cwd"), std::set<std::string>{"run_output.txt"}) << r.output;

  std::string too_long = dir;
  while (too_long.size() < 4200) too_long += "/" + std::string(200, 'z');
  r = desk_run_program(program, {"--config", too_long, "--no-launcher", "--script", script, "--rom", deep + "/game.sfc"},
                       headless(), dir + "/cwd");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_TRUE(has(r.output, "--config: the path is " + std::to_string(too_long.size() + strlen("/config.ini")) +
                                " characters long, more than this system takes (4095); nothing was started."))
      << r.output;
  EXPECT_EQ(names_in(dir + "/cwd"), std::set<std::string>{"run_output.txt"}) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/" + std::string(200, 'z')));
}

// Two copies of the game on one saves folder: the second says so, plays, and writes nothing, so
// the first one's save is never written over by the other's.
TEST(SaveFaultRun, ASecondCopyOnTheSameFolderWritesNothing) {
  std::string dir = test_temp_dir("fault_two_copies");
  std::string program = private_program(dir);
  pid_t first = start(program, {"--no-launcher", "--rom", test_cart_path("desk_sram")}, dir, dir + "/first.txt");
  ASSERT_GT(first, 0);
  bool written = false;
  for (int i = 0; i < 2400 && !written; ++i) {
    written = desk_read(dir + "/saves/save.srm").size() == 2048;
    if (!written) usleep(50000);
  }
  ASSERT_TRUE(written) << desk_read(dir + "/first.txt");
  std::string save = desk_read(dir + "/saves/save.srm");
  EXPECT_EQ(save, sram_of(1));

  DeskRun second = play(dir, program, "desk_sram", count_script(2) + "wait 90\nquit\n", headless());
  EXPECT_EQ(second.exit_code, 1) << second.output;
  EXPECT_TRUE(has(second.output, "until 00100 ok")) << second.output;
  EXPECT_TRUE(has(second.output, "[saves] another copy of the game is playing from this folder")) << second.output;
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), save);
  EXPECT_FALSE(fs::exists(dir + "/saves/save.srm.bak"));

  kill(first, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << desk_read(dir + "/first.txt");
  EXPECT_EQ(desk_read(dir + "/saves/save.srm"), save);
}

// Every flush to the disk takes 100 ms: during play the battery file's writes flush from the
// writer's thread only, so the frame never waits for them; the main thread flushes only the last
// write at exit (its temporary, its backup's temporary and the folder), after every write of the
// writer's thread.
TEST(SaveFaultRun, SlowFlushesNeverHoldUpTheFrame) {
  std::string dir = test_temp_dir("fault_slow_fsync");
  std::string program = private_program(dir);
  std::string log = dir + "/fsync.log";
  DeskRun r = play(dir, program, "desk_sram_b", "wait 240\nquit\n",
                   with_faults({"IOFAULT_FSYNC_MS=100", "IOFAULT_FSYNC_LOG=" + log}));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::istringstream lines(desk_read(log));
  std::vector<bool> on_main;  // the battery file's flushes in order: true for the main thread
  for (std::string line; std::getline(lines, line);) {
    bool battery =
        has(line, "/saves/save.srm.") || (line.size() >= 6 && line.compare(line.size() - 6, 6, "/saves") == 0);
    if (battery) on_main.push_back(line.rfind("main ", 0) == 0);
  }
  size_t last_worker = 0, workers = 0, mains = 0;
  for (size_t i = 0; i < on_main.size(); ++i) {
    if (on_main[i]) {
      ++mains;
    } else {
      last_worker = i;
      ++workers;
    }
  }
  EXPECT_GE(workers, 3u) << desk_read(log);  // at least one whole write: temporary, backup, folder
  EXPECT_LE(mains, 3u) << desk_read(log);
  for (size_t i = 0; i < on_main.size(); ++i) {
    if (on_main[i]) {
      EXPECT_GT(i, last_worker) << desk_read(log);
    }
  }
  std::string save = desk_read(dir + "/saves/save.srm");
  ASSERT_EQ(save.size(), 8192u);
  EXPECT_EQ(save[0], 1);
}

// Battery writes that fail during play (every write of the temporary gives an I/O error; the
// working folder is read-only, so the saves folder cannot be made): the real reason is shown on
// screen once, named on standard error, and the exit says the save was not written; a save from
// before stays as it was.
TEST(SaveFaultRun, AWriteFailureDuringPlayIsShownOnceWithItsReason) {
  struct Case {
    const char* name;
    const char* fault;
    const char* reason;  // on screen and at the exit
    const char* line;    // on standard error at each failed write
  } cases[] = {
      {"io_error", "IOFAULT_WRITE_EIO=/saves/save.srm.tmp", "Input/output error",
       "Unable to write saves/save.srm.tmp: Input/output error"},
      {"read_only", "IOFAULT_MKDIR_EROFS=saves", "the folder saves cannot be made: Read-only file system",
       "Unable to write saves/save.srm: the folder saves cannot be made: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("fault_write_") + c.name);
    std::string program = private_program(dir);
    bool earlier = !strcmp(c.name, "io_error");
    if (earlier) ASSERT_EQ(play(dir, program, "desk_sram_b", "wait 30\nquit\n", headless()).exit_code, 0);
    std::string before = desk_read(dir + "/saves/save.srm");
    DeskRun r = play(dir, program, "desk_sram_b", "wait 120\nquit\n", with_faults({c.fault}));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(count_of(r.output, std::string("shown on screen: Battery save failed: ") + c.reason + "\n"), 1u)
        << r.output;
    EXPECT_TRUE(has(r.output, c.line)) << r.output;
    EXPECT_TRUE(has(r.output, std::string("Battery save NOT written: saves/save.srm: ") + c.reason)) << r.output;
    EXPECT_FALSE(has(r.output, "No such file or directory")) << r.output;
    if (earlier) {
      EXPECT_EQ(before.size(), 8192u);
      EXPECT_EQ(desk_read(dir + "/saves/save.srm"), before);
    } else {
      EXPECT_FALSE(fs::exists(dir + "/saves"));
    }
  }
}

}  // namespace

namespace {

// saves/save.lock cannot be locked for a reason other than a second copy holding it: something
// planted at its name (a folder, a link, a pipe), a file system without locks, a folder where the
// lock file cannot be made. The run says on screen and on standard error that a second copy
// would not be noticed, with the reason, and plays and saves as usual; what stands at the name
// is left as it was.
TEST(SaveFaultRun, ALockThatCannotBeTakenIsSaidWithItsReason) {
  struct Case {
    const char* name;
    const char* fault;   // for the fault library, "" none
    const char* reason;  // on standard error
    const char* shown;   // on screen, in a line of at most 64 characters
  } const cases[] = {
      {"folder", "", "a folder stands at its name", "save.lock is a folder"},
      {"link", "", "a link stands at its name", "save.lock is a link"},
      {"pipe", "", "a pipe stands at its name", "save.lock is a pipe"},
      {"no_locks", "IOFAULT_FLOCK_ENOLCK=1", "this file system keeps no locks", "no file locks on this disk"},
      {"read_only", "IOFAULT_OPEN_EROFS=saves/save.lock", "Read-only file system", "save.lock: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = test_temp_dir(std::string("fault_lock_") + c.name);
    std::string program = private_program(dir);
    fs::create_directories(dir + "/saves");
    fs::create_directories(dir + "/outside");
    put(dir + "/outside/kept", "NOT THE GAME'S");
    std::string lock = dir + "/saves/save.lock";
    if (!strcmp(c.name, "folder")) fs::create_directories(lock + "/inside");
    if (!strcmp(c.name, "link")) fs::create_symlink(dir + "/outside/kept", lock);
    if (!strcmp(c.name, "pipe")) ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    DeskRun r = play(dir, program, "desk_sram", count_script(1), *c.fault ? with_faults({c.fault}) : headless());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::string shown = std::string("Second copy would go unnoticed: ") + c.shown;
    EXPECT_LE(shown.size(), 64u);
    EXPECT_EQ(count_of(r.output, "shown on screen: " + shown + "\n"), 1u) << r.output;
    EXPECT_TRUE(has(r.output, std::string("[saves] saves/save.lock cannot be locked (") + c.reason +
                                  "): a second copy of the game playing from this folder would not be noticed, and "
                                  "the last one to write would win\n"))
        << r.output;
    EXPECT_EQ(desk_read(dir + "/saves/save.srm"), sram_of(1));
    EXPECT_EQ(desk_read(dir + "/outside/kept"), "NOT THE GAME'S");
    if (!strcmp(c.name, "folder")) EXPECT_TRUE(fs::is_directory(lock + "/inside"));
    if (!strcmp(c.name, "link")) EXPECT_TRUE(fs::is_symlink(lock));
    if (!strcmp(c.name, "pipe")) EXPECT_TRUE(fs::is_fifo(lock));
  }
}

}  // namespace
