// The title's board keeps the game's records in battery-backed RAM at $10-$12:5000-$5FFF: both
// buses reach the same 12 KiB and count their accesses as before, save states carry it (and
// states without it leave it alone), and the vortle program keeps it in saves/records.srm from
// one start to the next. The image is vortle_records: the game's record check ($82:8E8E), update
// ($82:8F6F) and checksum ($82:8F27) rebuilt, its driver running the check on frame 3 and two
// races' end screens on frames 5 and 8 of its frame loop (tests/roms/vortle_shape.s).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hash.h"
#include "console/devices/snes_console.h"
#include "desk_run.h"
#include "host/play/records_file.h"
#include "host/play/saves.h"
#include "host/play/savestate.h"
#include "host/startup/runtime_link.h"
#include "platform/fs.h"
#include "port/game_hooks.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "support/kept_list.h"
#include "tools/headless/generic_title.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The image started as the vortle program starts it: its own title record, then the console.
struct TitleBoard : ::testing::Test {
  SnesConsole* con = nullptr;
  Bytes rom;
  void SetUp() override {
    frame_runtime_reset();
    port_flow_reset_for_tests();
    rom = test_read_file(test_cart_path("vortle_records"));
    ASSERT_FALSE(rom.empty());
    ASSERT_TRUE(host_runtime_start(&vortle_game_info, rom.data(), rom.size(), ""));
    con = runtime_console();
    ASSERT_NE(con, nullptr);
  }
  void TearDown() override {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
  }
};

TEST_F(TitleBoard, BothBusesReachOneWindowCountedAsBefore) {
  // Power-on: the window is blank, not the open-bus byte.
  g_cpu.open_bus = 0xEE;
  EXPECT_EQ(bus_read8(&g_cpu, 0x11, 0x5700), 0x00);
  EXPECT_EQ(snes_read(con, 0x125FFF), 0x00);

  // A byte written through one bus is read through the other, in a bank or its FastROM twin.
  struct Case {
    bool native_writes;
    uint32_t write_at, read_at;
    uint8_t value;
  } const cases[] = {
      {true, 0x115700, 0x915700, 0xA5}, {false, 0x125FFF, 0x125FFF, 0x3C},
      {true, 0x905000, 0x105000, 0x11}, {false, 0x9257FF, 0x1257FF, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write_at);
    const uint8_t bank = (uint8_t)(c.write_at >> 16), rbank = (uint8_t)(c.read_at >> 16);
    const uint16_t addr = (uint16_t)c.write_at, raddr = (uint16_t)c.read_at;
    if (c.native_writes) {
      bus_write8(&g_cpu, bank, addr, c.value);
      EXPECT_EQ(snes_read(con, c.read_at), c.value);
    } else {
      snes_write(con, c.write_at, c.value);
      g_cpu.open_bus = (uint8_t)~c.value;
      EXPECT_EQ(bus_read8(&g_cpu, rbank, raddr), c.value);
    }
  }

  // Words: one access each for the I/O count, as an access to the window always was.
  const uint64_t before = io_access_count;
  bus_write16(&g_cpu, 0x10, 0x5004, 0xBEEF);
  EXPECT_EQ(snes_read(con, 0x105004), 0xEF);
  EXPECT_EQ(snes_read(con, 0x105005), 0xBE);
  EXPECT_EQ(bus_read16(&g_cpu, 0x10, 0x5004), 0xBEEF);
  // The checksum's last word: $5FFF from the window, $6000 the open-bus byte (the byte just read).
  snes_write(con, 0x105FFF, 0x5A);
  EXPECT_EQ(bus_read16(&g_cpu, 0x10, 0x5FFF), 0x5A5A);
  EXPECT_EQ(bus_read8(&g_cpu, 0x11, 0x5700), 0xA5);
  bus_write8(&g_cpu, 0x11, 0x5701, 0x01);
  EXPECT_EQ(io_access_count - before, 5u * 256);

  // Beside the three banks nothing is mapped: the console bus reads 0 there, the native bus the
  // open-bus byte, and a write lands nowhere.
  for (uint32_t outside : {0x135000u, 0x0F5FFFu, 0x035000u}) {
    SCOPED_TRACE(outside);
    snes_write(con, outside, 0x99);
    EXPECT_EQ(snes_read(con, outside), 0x00);
    g_cpu.open_bus = 0x42;
    EXPECT_EQ(bus_read8(&g_cpu, (uint8_t)(outside >> 16), (uint16_t)outside), 0x42);
  }
  EXPECT_EQ(snes_read(con, 0x115700), 0xA5);
}

// The guarded state's envelope: a 48-byte head, the payload, the 32-byte block naming the game
// image, the CRC-32. REWRAP puts the payload length and the CRC right after the payload changed size.
constexpr size_t kStateHead = 48, kImageBlock = 32, kStateCrc = 4;
void rewrap(Bytes& b) {
  const uint64_t payload = b.size() - kStateHead - kImageBlock - kStateCrc;
  for (int i = 0; i < 8; ++i) b[8 + i] = (uint8_t)(payload >> (8 * i));
  const uint32_t crc = crc32_compute(b.data(), b.size() - 4);
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = (uint8_t)(crc >> (8 * i));
}

Bytes save_state() {
  const uint64_t n = savestate_write_memory(nullptr, 0);
  Bytes b(n);
  EXPECT_EQ(savestate_write_memory(b.data(), b.size()), n);
  return b;
}

TEST_F(TitleBoard, StatesCarryTheWindowAndOlderStatesLeaveIt) {
  bus_write8(&g_cpu, 0x11, 0x572C, 0x04);
  bus_write8(&g_cpu, 0x12, 0x5FFF, 0x5A);
  Bytes state = save_state();
  ASSERT_GT(state.size(), kStateHead + kImageBlock + kStateCrc + 8 + 12288);
  // The block ends the payload: its tag, its size and the 12,288 bytes.
  const size_t block = state.size() - kStateCrc - kImageBlock - 12288 - 8;
  EXPECT_EQ(memcmp(state.data() + block, "CRW1\x00\x30\x00\x00", 8), 0);
  EXPECT_EQ(state[block + 8 + 0x172C], 0x04);
  EXPECT_EQ(state[block + 8 + 0x2FFF], 0x5A);

  // A state loads its window back.
  snes_write(con, 0x11572C, 0x10);
  snes_write(con, 0x125FFF, 0x00);
  ASSERT_TRUE(savestate_load_memory(state.data(), state.size()));
  EXPECT_EQ(snes_read(con, 0x11572C), 0x04);
  EXPECT_EQ(snes_read(con, 0x125FFF), 0x5A);

  // A state written before the window existed ends with the journal: it loads, and the window
  // keeps what it holds.
  Bytes older(state.begin(), state.begin() + (std::ptrdiff_t)block);
  older.insert(older.end(), state.end() - (std::ptrdiff_t)(kImageBlock + kStateCrc), state.end());
  rewrap(older);
  snes_write(con, 0x11572C, 0x07);
  ASSERT_TRUE(savestate_load_memory(older.data(), older.size()));
  EXPECT_EQ(snes_read(con, 0x11572C), 0x07);
  EXPECT_EQ(snes_read(con, 0x125FFF), 0x5A);

  // A block whose tag is damaged is refused whole.
  Bytes damaged = state;
  damaged[block] = 'X';
  rewrap(damaged);
  EXPECT_FALSE(savestate_load_memory(damaged.data(), damaged.size()));
  EXPECT_EQ(snes_read(con, 0x11572C), 0x07);
}

// ---- the files written during play ---------------------------------------------------------------

// The board's two files as the program keeps them during play, in a folder of the test's own: the
// battery file and the records file, read at start-up as the program reads them.
struct PlayWrites : TitleBoard {
  fs::path old_cwd;
  void SetUp() override {
    old_cwd = fs::current_path();
    fs::current_path(test_temp_dir("records_play_writes"));
    fs::create_directory("saves");
    TitleBoard::SetUp();
    if (HasFatalFailure()) return;
    sram_load();
    records_load();
  }
  void TearDown() override {
    platform_set_write_fault(nullptr);
    sram_release_folder();
    fs::current_path(old_cwd);
    TitleBoard::TearDown();
  }
};

// During play each file goes to the disk from a writer's thread of its own, on one schedule of the
// main loop's clock (given here): a new write starts a second after the last one was seen to end
// (not after it started), and half a minute after one that failed.
TEST_F(PlayWrites, EachFileIsWrittenASecondAfterItsLastWriteEndedAndHalfAMinuteAfterAFailure) {
  struct File {
    const char* name;
    int (*flush)(double now);
    void (*wait)();  // waits for the write under way
    const char* path;
    uint8_t* bytes;
    size_t size;
  } const files[] = {
      {"battery file", sram_flush_if_changed, [] { sram_battery_path(); }, "saves/save.srm", con->cart->sram,
       con->cart->sram_size},
      {"records file", records_flush_if_changed, [] { records_file_path(); }, "saves/records.srm", con->cart->records,
       12288},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_NE(f.bytes, nullptr);
    ASSERT_GT(f.size, 0u);
    auto fill = [&](uint8_t seed) {
      for (size_t i = 0; i < f.size; ++i) f.bytes[i] = (uint8_t)(seed + i * 7);
      return std::string((const char*)f.bytes, f.size);
    };
    auto on_disk = [&] {
      f.wait();
      std::ifstream in(f.path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = fill(1);
    EXPECT_EQ(f.flush(10.0), 1);  // the first write starts
    const std::string second = fill(2);  // the game goes on meanwhile
    EXPECT_EQ(on_disk(), first);
    EXPECT_EQ(f.flush(10.5), 1);  // the write is seen to have ended
    EXPECT_EQ(f.flush(11.4), 1);  // 1.4 s after it started, 0.9 s after it ended: nothing starts
    EXPECT_EQ(on_disk(), first);
    EXPECT_EQ(f.flush(11.5), 1);  // a second after it ended
    EXPECT_EQ(on_disk(), second);

    // A write that fails: the next starts half a minute after the failure was seen.
    EXPECT_EQ(f.flush(20.0), 1);  // the last write is seen to have ended
    const std::string third = fill(3);
    platform_set_write_fault([](PlatformWriteStep step) { return step == kWriteStepCreate; });
    EXPECT_EQ(f.flush(21.0), 1);  // starts, and fails
    f.wait();
    platform_set_write_fault(nullptr);
    EXPECT_EQ(f.flush(21.5), 0);  // the failure is seen
    EXPECT_EQ(f.flush(22.5), 1);  // a second later: nothing starts
    EXPECT_EQ(f.flush(51.4), 1);  // 29.9 s later: nothing starts
    EXPECT_EQ(on_disk(), second);
    EXPECT_EQ(f.flush(51.5), 1);  // half a minute after it
    EXPECT_EQ(on_disk(), third);
    EXPECT_EQ(f.flush(60.0), 1);  // that write is seen to have ended
  }
}

// ---- the vortle program, from one start to the next ---------------------------------------------

// The record block as the file holds it: bank $11's window starts at 4,096.
constexpr size_t kBlock = 0x1000 + 0x700;

// The sum the checksum at $10:5004 must equal, worked from the file's bytes: every byte of the
// three windows, with the two checksum fields counted as $FF $FF (complement) and $00 $00.
uint16_t hand_sum(const std::string& file) {
  uint32_t sum = 0;
  for (size_t i = 0; i < file.size(); ++i) sum += (i == 2 || i == 3) ? 0xFF : (i == 4 || i == 5) ? 0 : (uint8_t)file[i];
  return (uint16_t)sum;
}

// The records the image's two races leave (vortle_shape.s): the fast race's total 4:00.50 with its
// four part times (frames turned into hundredths), and the slower race's larger result.
void expect_raced_records(const std::string& file, const Bytes& rom) {
  ASSERT_EQ(file.size(), 12288u);
  // The identity: the image's header title (at $7FC0 of a LoROM image), the version word.
  for (int i = 0; i < 16; ++i) EXPECT_EQ((uint8_t)file[kBlock + i], rom[0x7FC0 + i]) << i;
  EXPECT_EQ((uint8_t)file[kBlock + 0x16], 0x01);
  const uint8_t parts[12] = {1, 2, 50, 0, 59, 75, 1, 0, 0, 0, 58, 25};
  for (int i = 0; i < 12; ++i) EXPECT_EQ((uint8_t)file[kBlock + 0x20 + i], parts[i]) << i;
  const uint8_t total[3] = {4, 0, 50};
  for (int i = 0; i < 3; ++i) EXPECT_EQ((uint8_t)file[kBlock + 0x2C + i], total[i]) << i;
  const uint8_t result[5] = {0x00, 0x00, 0x12, 0x34, 0x57};
  for (int i = 0; i < 5; ++i) EXPECT_EQ((uint8_t)file[kBlock + 0x30 + i], result[i]) << i;
  const uint16_t sum = hand_sum(file);
  EXPECT_EQ((uint8_t)file[4] | (uint8_t)file[5] << 8, sum);
  EXPECT_EQ((uint8_t)file[2] | (uint8_t)file[3] << 8, sum ^ 0xFFFF);
}

struct RecordsFile : ::testing::Test {
  std::string dir, program;
  Bytes rom = test_read_file(test_cart_path("vortle_records"));
  void make(const char* name) {
    dir = test_temp_dir(name);
    program = private_program(dir, "vortle");
  }
  // Every script holds $0817 (the frame-sync byte) at 1 at the start of each frame, so that the
  // image's NMI skips its video upload: the upload's DMA start keeps its operands at DP $02 and
  // $04, the very words the checksum loop adds, and an NMI between the loop's store and its add
  // would leave a sum that is not the windows' (the game never checks its own sum; this test does).
  std::vector<std::string> args(const std::string& script_text) {
    const std::string script = dir + "/t.txt";
    std::ofstream(script) << "forcepoke 0817 01\n" << script_text;
    return {"--no-launcher", "--script", script, "--rom", test_cart_path("vortle_records")};
  }
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  // The first start: both races run, the second ends the frame loop's twelfth pass, then THEN.
  // *RECORDS is the records file it leaves, checked to hold what the races set.
  void race_both(const std::string& then, std::string* records) {
    DeskRun first = desk_run_program(program, args("turbo on\nuntil 0818 == 0C 900\n" + then), env, dir);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    *records = desk_read(dir + "/saves/records.srm");
    expect_raced_records(*records, rom);
  }
};

TEST_F(RecordsFile, RecordsSetInOneRunAreTheGamesInTheNext) {
  make("records_two_runs");
  std::string kept;
  ASSERT_NO_FATAL_FAILURE(race_both("quit\n", &kept));

  // The next start checks the kept block and finds it the game's own: the same two races set no
  // new best time (4:00.50 equals the best) and no new result (the fast race's is smaller, the
  // slower one's equal), which the end screen shows from $085C and $085D. With the block lost,
  // the check's defaults (16:00.00, 00000) would make both races records.
  DeskRun next = desk_run_program(
      program, args("turbo on\nuntil 0818 == 07 900\nuntil 085C == 00 0\nuntil 085D == 00 0\n"
                    "until 0818 == 0C 900\nuntil 085C == 00 0\nuntil 085D == 00 0\nquit\n"),
      env, dir);
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_EQ(next.output.find("timed out"), std::string::npos) << next.output;
  expect_raced_records(desk_read(dir + "/saves/records.srm"), rom);
  // The file is the battery file's neighbour; the battery file itself is the SRAM's alone.
  EXPECT_EQ(desk_read(dir + "/saves/save.srm").size(), 8192u);
}

TEST_F(RecordsFile, TheFileSurvivesAKillAfterItsWrite) {
  make("records_killed");
  // The dump marks the races' end; the program plays on until it is killed three seconds later,
  // by which time the write a second after the last change has happened.
  DeskRun r = desk_run_until(program, args("until 0818 == 0C 900\ndump raced\nwait 1000000\n"), env, dir,
                             dir + "/raced.info.json", 300, SIGKILL, 3);
  EXPECT_EQ(r.exit_code, -1) << r.output;  // killed, no orderly exit
  expect_raced_records(desk_read(dir + "/saves/records.srm"), rom);
}

// The copies kept of saves/NAME under saves/kept/, first made first.
std::vector<std::string> kept_copies(const std::string& dir, const std::string& name) {
  return kept_bytes(dir + "/saves/kept", name);
}

// RECORDS with the last digit of the slower race's result set to DIGIT, the checksum and its
// complement worked out again as the game's check wants them: a file of records set later.
std::string with_result_digit(std::string records, uint8_t digit) {
  records[kBlock + 0x34] = (char)digit;
  const uint16_t sum = hand_sum(records);
  records[4] = (char)(sum & 0xFF);
  records[5] = (char)(sum >> 8);
  records[2] = (char)((sum ^ 0xFFFF) & 0xFF);
  records[3] = (char)((sum ^ 0xFFFF) >> 8);
  return records;
}

// A state loaded in a later run brings the window back from the state, and the records file
// follows it within a second; the records it replaces (set after the state was saved) are kept
// under saves/kept/. A second load in the next run keeps its own copy beside the first.
TEST_F(RecordsFile, EachStateLoadKeepsTheRecordsItReplaces) {
  make("records_state_load");
  std::string in_state;
  ASSERT_NO_FATAL_FAILURE(race_both("savestate 1\nquit\n", &in_state));

  std::vector<std::string> replaced;
  for (uint8_t digit : {0x58, 0x59}) {
    const std::string later = with_result_digit(in_state, digit);
    std::ofstream(dir + "/saves/records.srm", std::ios::binary) << later;
    replaced.push_back(later);
    DeskRun next = desk_run_program(program, args("wait 5\nloadstate 1\nwait 120\nquit\n"), env, dir);
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_NE(next.output.find("shown on screen: Copy kept: saves/kept/records.srm."), std::string::npos)
        << next.output;
    EXPECT_TRUE(desk_read(dir + "/saves/records.srm") == in_state);  // the state's records
  }
  const std::vector<std::string> kept = kept_copies(dir, "records.srm");
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept == replaced);
}

// Whether FILE holds the records the two races set (the totals and results expect_raced_records
// checks in full).
bool holds_raced_records(const std::string& file) {
  static const uint8_t total[3] = {4, 0, 50};
  static const uint8_t result[5] = {0x00, 0x00, 0x12, 0x34, 0x57};
  return file.size() == 12288u && memcmp(file.data() + kBlock + 0x2C, total, 3) == 0 &&
         memcmp(file.data() + kBlock + 0x30, result, 5) == 0;
}

// Records set at the finish and a state from before the races loaded at once (in turbo, long before
// the next write would be due): the records reach a file before the state's window replaces them.
TEST_F(RecordsFile, ALoadAtTheFinishKeepsTheRecordsJustSet) {
  make("records_load_at_finish");
  DeskRun r = desk_run_program(
      program, args("turbo on\nuntil 0818 == 04 900\nsavestate 1\nuntil 0818 == 0C 900\nloadstate 1\nquit\n"),
      env, dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(holds_raced_records(desk_read(dir + "/saves/records.srm")));  // the state's window, from before
  std::vector<std::string> files = kept_copies(dir, "records.srm");
  files.push_back(desk_read(dir + "/saves/records.srm.bak"));
  const auto raced = std::find_if(files.begin(), files.end(), holds_raced_records);
  ASSERT_NE(raced, files.end()) << r.output;
  expect_raced_records(*raced, rom);
}

// A state load whose copy of the records file cannot be kept (a file stands at saves/kept): the
// records set after the state was saved stay in records.srm for the rest of the run, and the
// screen, standard error and the exit say why.
TEST_F(RecordsFile, ALoadWhoseCopyCannotBeKeptWritesNothingOverTheRecords) {
  make("records_load_unkept");
  std::string in_state;
  ASSERT_NO_FATAL_FAILURE(race_both("savestate 1\nquit\n", &in_state));
  const std::string later = with_result_digit(in_state, 0x58);
  std::ofstream(dir + "/saves/records.srm", std::ios::binary) << later;
  std::ofstream(dir + "/saves/kept") << "NOT A FOLDER";

  DeskRun next = desk_run_program(program, args("wait 5\nloadstate 1\nwait 120\nquit\n"), env, dir);
  EXPECT_EQ(next.exit_code, 1) << next.output;
  const std::string why = "no copy of saves/records.srm could be kept before the loaded state's records replace it "
                          "(something other than a folder stands at saves/kept), so nothing is written over it "
                          "this run";
  EXPECT_NE(next.output.find("shown on screen: No copy kept: something other than a folder stands at saves/kept\n"),
            std::string::npos)
      << next.output;
  EXPECT_NE(next.output.find("[saves] " + why + "\n"), std::string::npos) << next.output;
  EXPECT_NE(next.output.find("shown on screen: Records save OFF: no copy of saves/records.srm could be kept"),
            std::string::npos)
      << next.output;
  EXPECT_NE(next.output.find("Records NOT written: saves/records.srm: " + why), std::string::npos) << next.output;
  EXPECT_TRUE(desk_read(dir + "/saves/records.srm") == later);
  EXPECT_EQ(desk_read(dir + "/saves/kept"), "NOT A FOLDER");
}

// Every write of the records (their file and any copy of it) fails with no space left until the
// script's dump "room" makes room. A state from before the races, loaded over the records they set,
// is then not carried out and the screen says why. Once there is room the same load works: the
// records it replaced are afterwards in a file (the run quits at once, before the game could race
// again and set them anew), and records.srm holds the state's.
TEST_F(RecordsFile, ALoadWhoseRecordsCanReachNoFileIsNotCarriedOut) {
  make("records_load_full");
  DeskRun first = desk_run_program(program, args("wait 5\nsavestate 1\nquit\n"), env, dir);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  std::vector<std::string> run_env = env;
  const char* asan = getenv("ASAN_OPTIONS");
  run_env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan : "") + (asan && *asan ? ":" : "") +
                    "verify_asan_link_order=0");
  run_env.push_back("LD_PRELOAD=" IO_FAULT_SHIM);
  run_env.push_back("IOFAULT_WRITE_ENOSPC=records.srm");
  run_env.push_back("IOFAULT_WRITE_ENOSPC_UNTIL=" + dir + "/room.info.json");
  DeskRun r = desk_run_program(program,
                               args("turbo on\nuntil 0818 == 0C 900\nturbo off\nloadstate 1\nwait 2\n"
                                    "dump room\nloadstate 1\nwait 2\nquit\n"),
                               run_env, dir);
  EXPECT_NE(r.output.find("shown on screen: Load refused: can't save play: No space left on device\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("[saves] the state load is not carried out: the records it replaces reached no file "
                          "(saves/records.srm: its write failed ("),
            std::string::npos)
      << r.output;
  size_t failed = 0;
  for (size_t at = r.output.find("*** Loading slot 1 failed"); at != std::string::npos;
       at = r.output.find("*** Loading slot 1 failed", at + 1))
    ++failed;
  EXPECT_EQ(failed, 1u) << r.output;
  std::vector<std::string> files = kept_copies(dir, "records.srm");
  files.push_back(desk_read(dir + "/saves/records.srm"));
  files.push_back(desk_read(dir + "/saves/records.srm.bak"));
  const auto raced = std::find_if(files.begin(), files.end(), holds_raced_records);
  ASSERT_NE(raced, files.end()) << r.output;
  expect_raced_records(*raced, rom);
  EXPECT_FALSE(holds_raced_records(desk_read(dir + "/saves/records.srm"))) << r.output;  // the state's, from before
}

// records.srm follows the battery file's rules: a file the player removed stays removed (its
// backup is not loaded without a write that was cut short, and is kept under saves/kept/ before
// the run's writes replace it), a torn file (cut to half) is never loaded in part: it is kept
// under saves/kept/ and its whole backup is loaded, and a cut backup is kept before the file's
// first write makes the file its backup.
TEST_F(RecordsFile, ARemovedFileStaysRemovedAndATornOneLoadsItsBackup) {
  make("records_removed_torn");
  std::string raced;
  ASSERT_NO_FATAL_FAILURE(race_both("quit\n", &raced));
  const std::string stop = "until 0818 == 04 900\nquit\n";  // after the check, before the races

  // Removed, with a backup of the raced records beside it: the game starts from its defaults.
  std::ofstream(dir + "/saves/records.srm.bak", std::ios::binary) << raced;
  fs::remove(dir + "/saves/records.srm");
  DeskRun removed = desk_run_program(program, args(stop), env, dir);
  EXPECT_EQ(removed.exit_code, 0) << removed.output;
  const std::string defaults = desk_read(dir + "/saves/records.srm");
  EXPECT_EQ(defaults.size(), 12288u);
  EXPECT_TRUE(defaults != raced) << removed.output;
  EXPECT_TRUE(kept_copies(dir, "records.srm.bak") == std::vector<std::string>{raced}) << removed.output;

  // Torn, with a whole backup: the raced records come back from it, and the torn file is kept.
  std::ofstream(dir + "/saves/records.srm.bak", std::ios::binary) << raced;
  const std::string torn = raced.substr(0, 6144);
  std::ofstream(dir + "/saves/records.srm", std::ios::binary) << torn;
  DeskRun again = desk_run_program(program, args(stop), env, dir);
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("shown on screen: saves/records.srm is torn: loaded its backup"), std::string::npos)
      << again.output;
  expect_raced_records(desk_read(dir + "/saves/records.srm"), rom);
  EXPECT_TRUE(desk_read(dir + "/saves/records.srm.bak") == raced);
  EXPECT_TRUE(kept_copies(dir, "records.srm") == std::vector<std::string>{torn});

  // Whole, with a cut backup: the races' write makes the file the backup, and the cut one is kept.
  std::ofstream(dir + "/saves/records.srm", std::ios::binary) << defaults;
  const std::string cut_backup = raced.substr(0, 4096);
  std::ofstream(dir + "/saves/records.srm.bak", std::ios::binary) << cut_backup;
  DeskRun raced_again = desk_run_program(program, args("turbo on\nuntil 0818 == 0C 900\nquit\n"), env, dir);
  EXPECT_EQ(raced_again.exit_code, 0) << raced_again.output;
  expect_raced_records(desk_read(dir + "/saves/records.srm"), rom);
  EXPECT_TRUE(desk_read(dir + "/saves/records.srm.bak") == defaults);
  EXPECT_TRUE(kept_copies(dir, "records.srm.bak") == (std::vector<std::string>{raced, cut_backup}))
      << raced_again.output;
}

// A run killed inside a write after its data reached the disk leaves a whole temporary: the newest
// play may be in it, whatever its file time says. The next start keeps each whole one whose bytes no
// other file holds (one newer than the file, one an hour older) under saves/kept/ as a copy of the
// file, says so on standard error and on screen, and only then removes it; a short temporary, and
// one that holds the file's own bytes (the backup's copy), are only removed. The same for the
// battery file and the records file.
TEST_F(RecordsFile, AWholeLeftoverIsKeptBeforeItIsRemoved) {
  make("records_leftover_whole");
  const std::string stop = "until 0818 == 04 900\nquit\n";  // after the check, before the races
  DeskRun first = desk_run_program(program, args(stop), env, dir);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  struct Case {
    const char* file;
    size_t size;
    std::string newer;  // the whole newer leftover's bytes
    std::string older;  // the whole older one's
  } cases[] = {{"records.srm", 12288, "", ""}, {"save.srm", 8192, "", ""}};
  for (Case& c : cases) {
    const std::string file = dir + "/saves/" + c.file;
    const std::string bytes = desk_read(file);
    ASSERT_EQ(bytes.size(), c.size);
    const auto at = fs::last_write_time(file);
    c.newer = bytes;
    c.newer[c.size - 1] ^= 0x3C;
    std::string& older = c.older;
    older = bytes;
    older[c.size - 2] ^= 0x3C;
    std::ofstream(file + ".tmpK1ll3d", std::ios::binary) << c.newer;
    fs::last_write_time(file + ".tmpK1ll3d", at + std::chrono::seconds(2));
    std::ofstream(file + ".tmpOld123", std::ios::binary) << older;
    fs::last_write_time(file + ".tmpOld123", at - std::chrono::hours(1));
    std::ofstream(file + ".tmpShort1", std::ios::binary) << c.newer.substr(0, 100);
    fs::last_write_time(file + ".tmpShort1", at + std::chrono::seconds(2));
    std::ofstream(file + ".bak.tmpB4kup1", std::ios::binary) << bytes;
    fs::last_write_time(file + ".bak.tmpB4kup1", at + std::chrono::seconds(2));
  }
  DeskRun r = desk_run_program(program, args(stop), env, dir);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string("saves/") + c.file;
    std::vector<std::string> kept = kept_copies(dir, c.file);
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> both = {c.newer, c.older};
    std::sort(both.begin(), both.end());
    EXPECT_TRUE(kept == both) << r.output;
    for (const char* left : {".tmpK1ll3d", ".tmpOld123"})
      EXPECT_NE(r.output.find(name + left + ", left by a write that was cut short, is whole and holds play no other "
                              "file holds: a copy is kept as saves/kept/" + c.file + "."),
                std::string::npos)
          << left << "\n" << r.output;
    EXPECT_NE(r.output.find("shown on screen: Copy kept: saves/kept/" + std::string(c.file) + "."), std::string::npos)
        << r.output;
    for (const char* left : {".tmpK1ll3d", ".tmpOld123", ".tmpShort1", ".bak.tmpB4kup1"})
      EXPECT_FALSE(fs::exists(dir + "/" + name + left)) << left;
    EXPECT_EQ(desk_read(dir + "/" + name).size(), c.size);
  }
}

// The records file cannot be kept: a folder stands at its name (it cannot be read, so nothing is
// written over it), the disk is full, the working folder is read-only so the saves folder cannot
// be made. The real reason is shown on screen once, the exit names it and ends with status 1, and
// what stood at the name is left as it was.
TEST_F(RecordsFile, AFailureIsShownOnScreenWithItsRealReason) {
  struct Case {
    const char* name;
    const char* fault;  // for the fault library, "" none
    const char* shown;  // on screen
    const char* exit;   // the exit's reason
  } const cases[] = {
      {"folder", "", "Records save OFF: saves/records.srm: refused, a folder, not a regular file",
       "the file could not be read at start-up, so it is not written over"},
      {"full_disk", "IOFAULT_WRITE_ENOSPC=/saves/records.srm.tmp", "Records save failed: No space left on device",
       "No space left on device"},
      {"read_only", "IOFAULT_MKDIR_EROFS=saves",
       "Records save failed: the folder saves cannot be made: Read-only file system",
       "the folder saves cannot be made: Read-only file system"},
  };
  const std::string before(12288, '\x5A');  // records kept from before (not the game's block)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make((std::string("records_fail_") + c.name).c_str());
    if (!strcmp(c.name, "folder")) fs::create_directories(dir + "/saves/records.srm/inside");
    if (!strcmp(c.name, "full_disk")) {
      fs::create_directories(dir + "/saves");
      std::ofstream(dir + "/saves/records.srm", std::ios::binary) << before;
    }
    std::vector<std::string> run_env = env;
    if (*c.fault) {
      const char* asan = getenv("ASAN_OPTIONS");
      run_env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan : "") + (asan && *asan ? ":" : "") +
                        "verify_asan_link_order=0");
      run_env.push_back("LD_PRELOAD=" IO_FAULT_SHIM);
      run_env.push_back(c.fault);
    }
    DeskRun r = desk_run_program(program, args("turbo on\nuntil 0818 == 0C 900\nturbo off\nwait 120\nquit\n"),
                                 run_env, dir);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const std::string shown = std::string("shown on screen: ") + c.shown + "\n";
    size_t shown_count = 0;
    for (size_t at = r.output.find(shown); at != std::string::npos; at = r.output.find(shown, at + 1)) ++shown_count;
    EXPECT_EQ(shown_count, 1u) << r.output;
    EXPECT_NE(r.output.find(std::string("Records NOT written: saves/records.srm: ") + c.exit), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("No such file or directory"), std::string::npos) << r.output;
    if (!strcmp(c.name, "folder")) {
      EXPECT_TRUE(fs::is_directory(dir + "/saves/records.srm/inside"));
      EXPECT_EQ(desk_read(dir + "/saves/save.srm").size(), 8192u);  // the battery file is written as usual
    }
    if (!strcmp(c.name, "full_disk")) EXPECT_EQ(desk_read(dir + "/saves/records.srm"), before);
    if (!strcmp(c.name, "read_only")) EXPECT_FALSE(fs::exists(dir + "/saves"));
  }
}

}  // namespace
