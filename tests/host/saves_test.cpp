// The battery save through the console the program runs: SRAM read at start-up (with the older
// name's migration and the backup of a write cut short), written at exit crash-safely.
#include "host/play/saves.h"
#include "host/play/state_menu.h"
#include "host/play/runtime_state.h"
#include "host/play/savestate.h"

#include "common/hash.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "platform/fs.h"
#include "runtime/cpu_state.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"
#include "support/test_paths.h"
#include "support/kept_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<uint8_t> bytes_of(const std::string& path) { return test_read_file(path); }
void put(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(seed + i * 7);
  return v;
}

// The copies kept of saves/NAME under saves/kept/, first made first.
std::vector<std::vector<uint8_t>> kept_copies(const std::string& name) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& bytes : kept_bytes("saves/kept", name)) out.emplace_back(bytes.begin(), bytes.end());
  return out;
}

PlatformWriteStep g_fail_step;

// Each test runs in a folder of its own (the saves folder is relative to the working directory)
// with the SRAM cartridge (2 KiB of SRAM) started under the title id "vortles1".
class Saves : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    dir_ = test_temp_dir("saves");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    info_ = *generic_title_info();
    info_.title_id = "vortles1";
    runtime_set_game_info(&info_);
    runtime_state_install();
    rom_ = test_read_file(test_cart_path("desk_sram"));
    ASSERT_FALSE(rom_.empty());
    con_ = SnesInit(rom_.data(), rom_.size());
    ASSERT_NE(con_, nullptr);
    console_reset(1);  // the frame driver starts over with each console of the process
    ASSERT_EQ(con_->cart->sram_size, 2048u);
  }
  void TearDown() override {
    sram_set_image_kind(kSramImageUnknown);
    platform_set_write_fault(nullptr);
    runtime_set_game_info(generic_title_info());
    chdir(old_cwd_.c_str());
  }
  std::vector<uint8_t> sram() const { return {con_->cart->sram, con_->cart->sram + con_->cart->sram_size}; }
  void set_sram(const std::vector<uint8_t>& v) { memcpy(con_->cart->sram, v.data(), v.size()); }
  // A fresh saves folder and a console started over whose image an earlier build patched in
  // memory (one ROM byte flipped); *EARLIER is the identity text that build wrote for it.
  void start_patched_image(std::string* earlier) {
    std::filesystem::remove_all("saves");
    std::filesystem::create_directory("saves");
    con_ = SnesInit(rom_.data(), rom_.size());
    ASSERT_NE(con_, nullptr);
    console_reset(1);
    con_->cart->rom[0x4000] ^= 0xFF;  // the in-memory patch
    char text[96];
    snprintf(text, sizeof text, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", crc32_compute(con_->cart->rom, rom_.size()));
    *earlier = text;
  }
  // What the cartridge made of its SRAM: it adds one to the first byte at start.
  uint8_t started_count() {
    for (int i = 0; i < 3; ++i) run_frame(0);
    return g_ram[0x100];
  }

  std::string old_cwd_, dir_;
  GameInfo info_;
  std::vector<uint8_t> rom_;
  SnesConsole* con_ = nullptr;
};

TEST_F(Saves, TheOlderNameIsCopiedOnceAndTheGameSeesIt) {
  std::filesystem::create_directory("saves");
  std::vector<uint8_t> legacy = pattern(2048, 40);
  put("saves/vortles1.srm", legacy);
  CaptureStderr();
  sram_load();
  EXPECT_EQ(GetCapturedStderr(), "[saves] migrated legacy saves/vortles1.srm -> saves/save.srm\n");
  EXPECT_EQ(bytes_of("saves/save.srm"), legacy);
  EXPECT_EQ(bytes_of("saves/vortles1.srm"), legacy);  // left in place
  EXPECT_EQ(started_count(), 41);                      // the game counted on from the old save

  // The next start finds save.srm and copies nothing.
  put("saves/vortles1.srm", pattern(2048, 1));
  CaptureStderr();
  sram_load();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(sram(), legacy);
}

// A battery file of the wrong size (cut, as a broken copy leaves it) is never loaded in part nor
// written over: it is kept under saves/kept/, and a whole backup is loaded (the first write then
// leaves that backup alone); without one nothing is written this run. A file with no identity and
// no whole backup is left alone, and the game saves to a file of its own.
TEST_F(Saves, AFileOfTheWrongSizeIsNeverLoadedInPart) {
  char own_file[64];
  snprintf(own_file, sizeof own_file, "saves/DESK_SRAM-%08X.srm", crc32_compute(rom_.data(), rom_.size()));
  const struct {
    const char* name;
    bool backup, identity;
    const char* battery;  // the file written
  } rows[] = {
      {"whole backup", true, true, "saves/save.srm"},
      {"no backup", false, true, nullptr},
      {"no identity, no backup", false, false, own_file},
  };
  const std::vector<uint8_t> whole = pattern(2048, 3), older = pattern(2048, 4), cut = pattern(1024, 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all("saves");
    sram_load();  // nothing there: the first write names the image
    set_sram(older);
    ASSERT_EQ(sram_save(), 1);  // writes save.srm.id
    set_sram(whole);
    ASSERT_EQ(sram_save(), 1);
    if (!row.backup) std::filesystem::remove("saves/save.srm.bak");
    if (!row.identity) std::filesystem::remove("saves/save.srm.id");
    put("saves/save.srm", cut);
    set_sram(pattern(2048, 90));
    sram_load();
    EXPECT_STREQ(sram_battery_path(), row.battery ? row.battery : "saves/save.srm");
    EXPECT_EQ(sram(), row.backup ? older : pattern(2048, 90));  // never the cut file in part
    EXPECT_EQ(kept_copies("save.srm"),
              row.identity ? std::vector<std::vector<uint8_t>>{cut} : std::vector<std::vector<uint8_t>>{});
    set_sram(pattern(2048, 91));
    EXPECT_EQ(sram_save(), row.battery ? 1 : 0);
    if (row.battery) EXPECT_EQ(bytes_of(row.battery), pattern(2048, 91));
    if (row.backup) EXPECT_EQ(bytes_of("saves/save.srm.bak"), older);
    if (!row.backup) EXPECT_EQ(bytes_of("saves/save.srm"), cut);
  }
}

TEST_F(Saves, TwoSavesLeaveTheNewestAndTheBackupAndNoTemporary) {
  std::vector<uint8_t> first = pattern(2048, 9), second = pattern(2048, 77);
  set_sram(first);
  EXPECT_EQ(sram_save(), 1);  // also makes the folder
  set_sram(second);
  EXPECT_EQ(sram_save(), 1);
  EXPECT_EQ(bytes_of("saves/save.srm"), second);
  EXPECT_EQ(bytes_of("saves/save.srm.bak"), first);
  EXPECT_FALSE(std::filesystem::exists("saves/save.srm.tmp"));
  EXPECT_FALSE(std::filesystem::exists("saves/save.srm.bak.tmp"));
}

TEST_F(Saves, AFailedStepKeepsTheSaveAndNamesTheStep) {
  std::vector<uint8_t> kept = pattern(2048, 5), previous = pattern(2048, 6);
  set_sram(previous);
  ASSERT_EQ(sram_save(), 1);
  set_sram(kept);
  ASSERT_EQ(sram_save(), 1);
  struct Row {
    PlatformWriteStep step;
    const char* message;
  } rows[] = {
      // The step's failure comes with the system's reason (the fault hook's EIO).
      {kWriteStepCreate, "Unable to write saves/save.srm.tmp: Input/output error\n"},
      {kWriteStepData, "Unable to write saves/save.srm.tmp: Input/output error\n"},
      {kWriteStepFlush, "Unable to write saves/save.srm.tmp: Input/output error\n"},
      {kWriteStepBackup, "Unable to rotate saves/save.srm to saves/save.srm.bak: Input/output error\n"},
      {kWriteStepRename, "Unable to publish saves/save.srm: Input/output error\n"},
  };
  set_sram(pattern(2048, 99));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    g_fail_step = row.step;
    platform_set_write_fault([](PlatformWriteStep s) { return s == g_fail_step; });
    CaptureStderr();
    EXPECT_EQ(sram_save(), 0);
    EXPECT_EQ(GetCapturedStderr(), row.message);
    platform_set_write_fault(nullptr);
    EXPECT_EQ(bytes_of("saves/save.srm"), kept);
    EXPECT_FALSE(std::filesystem::exists("saves/save.srm.tmp"));
  }
  // A start after all that still has the kept save.
  set_sram(pattern(2048, 0));
  sram_load();
  EXPECT_EQ(sram(), kept);
}

TEST_F(Saves, AMissingSaveIsReadFromItsBackupAndTheBackupSurvivesTheNextSave) {
  // A write cut short on an older build (its temporary is left): only the backup is left.
  std::filesystem::create_directory("saves");
  std::vector<uint8_t> backup = pattern(2048, 12);
  put("saves/save.srm.bak", backup);
  put("saves/save.srm.tmp", pattern(100, 1));
  put("saves/vortles1.srm", pattern(2048, 100));  // older than any backup: not migrated over it
  CaptureStderr();
  sram_load();
  EXPECT_EQ(GetCapturedStderr(), "[saves] saves/save.srm is missing; loading its backup saves/save.srm.bak\n");
  EXPECT_EQ(started_count(), 13);
  EXPECT_EQ(sram_save(), 1);
  EXPECT_EQ(bytes_of("saves/save.srm")[0], 13);
  EXPECT_EQ(bytes_of("saves/save.srm.bak"), backup);
}

// During play a changed SRAM goes to the battery file from the writer's thread, as it was when the
// write was asked for; the next write starts no sooner than a second of the main loop's clock
// (given here) after the last one was seen to end, not after it started.
TEST_F(Saves, WritesDuringPlayRunASecondFromTheEndOfTheLastWrite) {
  std::filesystem::create_directory("saves");
  sram_load();
  set_sram(pattern(2048, 1));
  EXPECT_EQ(sram_flush_if_changed(10.0), 1);  // the first write starts
  set_sram(pattern(2048, 2));                  // the game goes on meanwhile
  sram_battery_path();                         // waits for the write under way
  EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 1));
  EXPECT_EQ(sram_flush_if_changed(10.5), 1);  // the write is seen to have ended
  EXPECT_EQ(sram_flush_if_changed(11.4), 1);  // 1.4 s after it started, 0.9 s after it ended
  sram_battery_path();
  EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 1));
  EXPECT_EQ(sram_flush_if_changed(11.5), 1);  // a second after it ended
  sram_battery_path();
  EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 2));
  EXPECT_EQ(bytes_of("saves/save.srm.bak"), pattern(2048, 1));
}

TEST_F(Saves, NoSaveLeavesSramAsTheLoaderMadeIt) {
  std::vector<uint8_t> before = sram();
  CaptureStderr();
  sram_load();
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(sram(), before);
  EXPECT_FALSE(std::filesystem::exists("saves"));
}

TEST_F(Saves, SlotNamesForTheThreeTitleForms) {
  struct Row {
    const char* prefix;
    const char* id;
    int slot;
    const char* path;
  } rows[] = {
      {"save_genb", "vortles1", 7, "saves/save_genb7.sav"},
      {"save_genb", "vortles1", 12, "saves/save_genbquick.sav"},
      {"save_genb", "vortles1", 11, "saves/save_genb11.sav"},
      {"", "vortles1", 0, "saves/vortles1_save0.sav"},
      {nullptr, "vortles1", 12, "saves/vortles1_quick.sav"},
      {nullptr, nullptr, 3, "saves/save3.sav"},
      {"", "", 12, "saves/quick.sav"},
  };
  for (const Row& row : rows) {
    info_.save_prefix = row.prefix;
    info_.title_id = row.id;
    char path[64];
    savestate_path(row.slot, path, sizeof path);
    EXPECT_STREQ(path, row.path);
  }
  char tiny[8];
  info_.save_prefix = "save_genb";
  savestate_path(3, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "saves/s");  // truncated, still a string
}

TEST_F(Saves, SlotFilesAreReplacedWholeOrNotAtAll) {
  for (int i = 0; i < 3; ++i) run_frame(0);
  testing::internal::CaptureStdout();
  savestate_slot(1, 4);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "*** Saving slot 4: saves/generic4.sav\n");
  std::vector<uint8_t> first = bytes_of("saves/generic4.sav");
  ASSERT_GT(first.size(), 52u);
  EXPECT_EQ(memcmp(first.data(), "RSGUARD\x02", 8), 0);
  uint8_t count = g_ram[0x100];

  // A later save whose write fails at any step keeps the first file.
  for (int i = 0; i < 2; ++i) run_frame(0);
  for (PlatformWriteStep step : {kWriteStepCreate, kWriteStepData, kWriteStepFlush, kWriteStepRename}) {
    g_fail_step = step;
    platform_set_write_fault([](PlatformWriteStep s) { return s == g_fail_step; });
    EXPECT_FALSE(savestate_write_file("saves/generic4.sav"));
    platform_set_write_fault(nullptr);
    EXPECT_EQ(bytes_of("saves/generic4.sav"), first);
  }
  // The kept file loads; the loaded game is the one saved (its SRAM count included).
  con_->cart->sram[0] = 77;
  g_ram[0x100] = 0;
  testing::internal::CaptureStdout();
  savestate_slot(2, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Loading slot 4: saves/generic4.sav\n");
  EXPECT_EQ(g_ram[0x100], count);
  EXPECT_EQ(con_->cart->sram[0], count);

  // Files that are no state change nothing: missing, empty, one byte beyond 16 MiB.
  put("saves/empty.sav", {});
  std::vector<uint8_t> huge((16u << 20) + 1);
  memcpy(huge.data(), first.data(), first.size());
  put("saves/huge.sav", huge);
  const struct {
    const char* path;
    const char* reason;
  } refused[] = {
      {"saves/none.sav", "No such file or directory"},
      {"saves/empty.sav", "empty file"},
      {"saves/huge.sav", "refused, 16777217 bytes is more than the 16777216 this file may hold"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.path);
    g_ram[0x100] = 55;
    EXPECT_FALSE(savestate_load_file(row.path));
    EXPECT_STREQ(savestate_last_error(), row.reason);
    EXPECT_EQ(g_ram[0x100], 55);
  }

  // A slot that fails is said on the line after the slot's own, and in a toast.
  overlay_set_clock([]() -> uint64_t { return 1000; });
  testing::internal::CaptureStdout();
  EXPECT_FALSE(savestate_slot(2, 6));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** Loading slot 6: saves/generic6.sav\n"
            "*** Loading slot 6 failed: saves/generic6.sav: No such file or directory\n");
  EXPECT_STREQ(overlay_toast_text(1000), "Slot 6 load failed: No such file or directory");
  overlay_set_clock(nullptr);
}

// The image a battery file belongs to is the file as it was loaded: the CRC-32 of its bytes
// (after a copier header) and its header title. A patch of the mods folder, which writes into the
// loaded image, and the roster's growth of it to a larger size change neither, so the same game
// goes on with its own saves/save.srm, whether or not it is known to be the title's own image.
TEST_F(Saves, TheIdentityIsTheFileAsLoadedWhateverPatchesFollow) {
  const uint32_t crc = crc32_compute(rom_.data(), rom_.size());
  char id_text[96];
  snprintf(id_text, sizeof id_text, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", crc);
  const struct {
    SramImageKind kind;
    bool copier_header;
  } rows[] = {{kSramImageUnknown, false}, {kSramImageTitle, false}, {kSramImageUnknown, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << row.kind << (row.copier_header ? " with a copier header" : ""));
    std::filesystem::remove_all("saves");
    std::vector<uint8_t> file(row.copier_header ? 512 : 0, 0);
    file.insert(file.end(), rom_.begin(), rom_.end());
    con_ = SnesInit(file.data(), file.size());
    ASSERT_NE(con_, nullptr);
    console_reset(1);
    sram_set_image_kind(row.kind);
    sram_load();
    set_sram(pattern(2048, 21));
    ASSERT_EQ(sram_save(), 1);
    EXPECT_EQ(bytes_of("saves/save.srm.id"), std::vector<uint8_t>(id_text, id_text + strlen(id_text)));

    // A one-byte patch into the loaded image, then the image grown to 1 MiB by repeating it.
    con_->cart->rom[0x4000] ^= 0xFF;
    const uint32_t grown_size = 1u << 20;
    uint8_t* grown = (uint8_t*)malloc(grown_size);
    for (uint32_t at = 0; at < grown_size; at += con_->cart->rom_size)
      memcpy(grown + at, con_->cart->rom, con_->cart->rom_size);
    ASSERT_TRUE(runtime_replace_rom(grown, grown_size));

    set_sram(pattern(2048, 0));
    CaptureStderr();
    sram_load();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_STREQ(sram_battery_path(), "saves/save.srm");
    EXPECT_EQ(sram(), pattern(2048, 21));
    set_sram(pattern(2048, 22));
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 22));
    EXPECT_EQ(bytes_of("saves/save.srm.id"), std::vector<uint8_t>(id_text, id_text + strlen(id_text)));
    int battery_files = 0;
    for (const auto& e : std::filesystem::directory_iterator("saves"))
      battery_files += e.path().extension() == ".srm";
    EXPECT_EQ(battery_files, 1);
  }
}

// An earlier build named the image by the CRC-32 of the image as patched in memory: such an
// identity is this image's. The save is taken over (never moved away, nor left for a blank file),
// the identity file is written again in today's form, and the old one is kept under saves/kept/.
TEST_F(Saves, AnIdentityOfThePatchedImageIsThisImages) {
  char today[96];
  snprintf(today, sizeof today, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", crc32_compute(rom_.data(), rom_.size()));
  for (SramImageKind kind : {kSramImageUnknown, kSramImageTitle}) {
    SCOPED_TRACE(kind);
    std::string earlier;
    ASSERT_NO_FATAL_FAILURE(start_patched_image(&earlier));
    ASSERT_STRNE(earlier.c_str(), today);
    put("saves/save.srm", pattern(2048, 70));
    put("saves/save.srm.id", std::vector<uint8_t>(earlier.begin(), earlier.end()));
    sram_set_image_kind(kind);
    set_sram(pattern(2048, 0));
    sram_load();
    EXPECT_STREQ(sram_battery_path(), "saves/save.srm");
    EXPECT_EQ(sram(), pattern(2048, 70));
    EXPECT_EQ(bytes_of("saves/save.srm.id"), std::vector<uint8_t>(today, today + strlen(today)));
    EXPECT_EQ(kept_copies("save.srm.id"), (std::vector<std::vector<uint8_t>>{{earlier.begin(), earlier.end()}}));
    set_sram(pattern(2048, 71));
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 71));
    int battery_files = 0;
    for (const auto& e : std::filesystem::directory_iterator("saves")) battery_files += e.path().extension() == ".srm";
    EXPECT_EQ(battery_files, 1);
  }
}

// A player of an earlier build played in save.srm, whose identity named the image as patched in
// memory; the build after it took that for another image's save and played on in the image's own
// saves/DESK_SRAM-CRC.srm (and its records file). The start goes on from the battery file written
// last, in save.srm, keeps the other one and its records file under saves/kept/, and says so.
TEST_F(Saves, AnUpgradeGoesOnFromTheBatteryFileWrittenLast) {
  char today[96], own[64], own_records[80];
  const uint32_t image_crc = crc32_compute(rom_.data(), rom_.size());
  snprintf(today, sizeof today, "title=DESK_SRAM\ncrc32=%08X\nsram=2048\n", image_crc);
  snprintf(own, sizeof own, "saves/DESK_SRAM-%08X.srm", image_crc);
  snprintf(own_records, sizeof own_records, "saves/DESK_SRAM-%08X.records.srm", image_crc);
  const std::vector<uint8_t> main_save = pattern(2048, 70), own_save = pattern(2048, 90);
  const std::vector<uint8_t> main_records = pattern(12288, 1), newer_records = pattern(12288, 2);
  for (bool own_newer : {true, false}) {
    SCOPED_TRACE(own_newer ? "the image's own file is newer" : "save.srm is newer");
    std::string earlier;
    ASSERT_NO_FATAL_FAILURE(start_patched_image(&earlier));
    put("saves/save.srm", main_save);
    put("saves/save.srm.id", std::vector<uint8_t>(earlier.begin(), earlier.end()));
    put("saves/records.srm", main_records);
    put(own, own_save);
    put(std::string(own) + ".id", std::vector<uint8_t>(today, today + strlen(today)));
    put(own_records, newer_records);
    const auto at = std::filesystem::last_write_time("saves/save.srm");
    const auto other = own_newer ? at + std::chrono::seconds(60) : at - std::chrono::hours(1);
    std::filesystem::last_write_time(own, other);
    std::filesystem::last_write_time(own_records, other);
    sram_set_image_kind(kSramImageUnknown);
    set_sram(pattern(2048, 0));
    CaptureStderr();
    sram_load();
    const std::string said = GetCapturedStderr();
    EXPECT_STREQ(sram_battery_path(), "saves/save.srm");
    EXPECT_EQ(sram(), own_newer ? own_save : main_save);
    EXPECT_NE(said.find(std::string("[saves] saves/save.srm and ") + own + " both hold this game's play; " +
                        (own_newer ? own : "saves/save.srm") + " was written last and is continued"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(own)) << said;
    EXPECT_FALSE(std::filesystem::exists(own_records)) << said;
    EXPECT_EQ(bytes_of("saves/save.srm.id"), std::vector<uint8_t>(today, today + strlen(today)));
    if (own_newer) {
      EXPECT_TRUE(bytes_of("saves/records.srm") == newer_records);
      EXPECT_TRUE(kept_copies("save.srm") == std::vector<std::vector<uint8_t>>{main_save});
      EXPECT_TRUE(kept_copies("records.srm") == std::vector<std::vector<uint8_t>>{main_records});
    } else {
      EXPECT_TRUE(bytes_of("saves/records.srm") == main_records);
      EXPECT_TRUE(kept_copies(own + 6) == std::vector<std::vector<uint8_t>>{own_save});
      EXPECT_TRUE(kept_copies(own_records + 6) == std::vector<std::vector<uint8_t>>{newer_records});
    }
    set_sram(pattern(2048, 91));
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(bytes_of("saves/save.srm"), pattern(2048, 91));
  }
}

// A save.srm from before the identity files (none beside it) is the title's own image's: known to
// be that image, the game takes it; another image gets a file of its own, its slots are keyed by
// it too, and save.srm is left as it is; an image nothing is known about takes it on only after
// keeping it whole under saves/kept/.
TEST_F(Saves, ASaveWithoutItsIdentityIsTheTitlesOwnImagesOnly) {
  const std::vector<uint8_t> legacy = pattern(2048, 60);
  char own_file[64], own_slot[64];
  snprintf(own_file, sizeof own_file, "saves/DESK_SRAM-%08X.srm", crc32_compute(rom_.data(), rom_.size()));
  snprintf(own_slot, sizeof own_slot, "saves/DESK_SRAM-%08X-generic0.sav", crc32_compute(rom_.data(), rom_.size()));
  const struct {
    SramImageKind kind;
    const char* battery;  // the file the game writes
    bool takes_the_save;
    const char* slot0;
  } rows[] = {
      {kSramImageTitle, "saves/save.srm", true, "saves/generic0.sav"},
      {kSramImageOther, own_file, false, own_slot},
      {kSramImageUnknown, "saves/save.srm", true, "saves/generic0.sav"},
  };
  info_.title_id = nullptr;
  info_.save_prefix = "generic";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    std::filesystem::remove_all("saves");
    std::filesystem::create_directory("saves");
    put("saves/save.srm", legacy);
    sram_set_image_kind(row.kind);
    set_sram(pattern(2048, 0));
    sram_load();
    EXPECT_STREQ(sram_battery_path(), row.battery);
    EXPECT_EQ(sram() == legacy, row.takes_the_save);
    char slot[96];
    savestate_path(0, slot, sizeof slot);
    EXPECT_STREQ(slot, row.slot0);
    set_sram(pattern(2048, 61));
    EXPECT_EQ(sram_save(), 1);
    set_sram(pattern(2048, 62));
    EXPECT_EQ(sram_save(), 1);
    EXPECT_EQ(bytes_of(row.battery), pattern(2048, 62));
    if (row.kind == kSramImageOther) {
      EXPECT_EQ(bytes_of("saves/save.srm"), legacy);
      EXPECT_FALSE(std::filesystem::exists("saves/save.srm.id"));
      EXPECT_FALSE(std::filesystem::exists("saves/save.srm.bak"));
    }
    EXPECT_EQ(kept_copies("save.srm"), row.kind == kSramImageUnknown ? std::vector<std::vector<uint8_t>>{legacy}
                                                                       : std::vector<std::vector<uint8_t>>{});
  }
}

// A state load replaces SRAM with the state's, which may be older than the battery file: the
// first battery write after each load keeps the file it replaces under saves/kept/ (writes between
// loads keep nothing, and the next load's copy is one more: none is written over).
TEST_F(Saves, TheFirstBatteryWriteAfterAStateLoadKeepsTheFileItReplaces) {
  for (int i = 0; i < 3; ++i) run_frame(0);
  sram_load();
  const std::vector<uint8_t> in_state = pattern(2048, 30), newer = pattern(2048, 31), later = pattern(2048, 32);
  set_sram(in_state);
  std::vector<uint8_t> state(savestate_write_memory(nullptr, 0));
  ASSERT_EQ(savestate_write_memory(state.data(), state.size()), state.size());
  set_sram(newer);
  ASSERT_EQ(sram_save(), 1);
  EXPECT_TRUE(kept_copies("save.srm").empty());  // no load yet

  ASSERT_TRUE(savestate_load_memory(state.data(), state.size())) << savestate_last_error();
  EXPECT_EQ(sram(), in_state);
  EXPECT_EQ(sram_save(), 1);
  EXPECT_EQ(bytes_of("saves/save.srm"), in_state);
  EXPECT_EQ(kept_copies("save.srm"), (std::vector<std::vector<uint8_t>>{newer}));
  set_sram(later);
  EXPECT_EQ(sram_save(), 1);
  EXPECT_EQ(kept_copies("save.srm"), (std::vector<std::vector<uint8_t>>{newer}));

  ASSERT_TRUE(savestate_load_memory(state.data(), state.size()));
  EXPECT_EQ(sram_flush_if_changed(1e6), 1);  // during play the write runs on the writer's thread
  sram_battery_path();                         // waits for it
  EXPECT_EQ(bytes_of("saves/save.srm"), in_state);
  EXPECT_EQ(kept_copies("save.srm"), (std::vector<std::vector<uint8_t>>{newer, later}));
}

}  // namespace
