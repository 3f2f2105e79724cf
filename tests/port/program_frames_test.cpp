// The program's own engine on the game-shaped images: the generated tree the program links (its
// module, registered before main), the program's routine table and the title's frame hook, run
// through SnesInit and run_frame from each image's reset. The default engine enters the tree's
// functions (the NMI handler and its video upload, the game-mode script runner, the frame
// machinery's wrappers), runs a share of the frame's cycles outside the interpreter, and every
// frame ends in the main loop at its stack level.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/hash.h"
#include "common/state_stream.h"
#include "console/devices/dma.h"
#include "desk_run.h"

#include "gen_entries.h"
#include "main_module_seen.h"
#include "port/game_hooks.h"
#include "port/native/native_routines.h"
#include "runtime/coverage.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/kit.h"

namespace {

// The stack pointer the images' reset code sets before it enters its main loop, which it never
// leaves: $1FFF (vortle_shape.s, `ldx #$1FFF; txs`).
constexpr uint16_t kMainLoopS = 0x1FFF;
// The last frames of a run, all of which end in the main loop's wait.
constexpr int kSettledFrames = 60;

std::set<std::string> g_entered;
void note_entry(const char* name, int) { g_entered.insert(name); }

int found_in_log(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

struct ProgramFrames : FrameFixture {
  void SetUp() override {
    FrameFixture::SetUp();
    ASSERT_NE(main_module_seen(), nullptr) << "the program's generated tree registers no module";
    ASSERT_EQ(program_module_register(main_module_seen()), 1);
    native_routines_install();
    port_flow_reset_for_tests();
    runtime_set_game_info(&vortle_game_info);
    g_entered.clear();
    call_stack_wlog_push_hook = note_entry;
  }
  void TearDown() override {
    call_stack_wlog_push_hook = nullptr;
    frame_runtime_reset();
  }

  struct Run {
    std::set<uint32_t> found;  // keys the dispatcher found a function for
    uint64_t interp_cycles = 0, cpu_cycles = 0;
    int frames_off_level = 0;
  };
  // Frames from the reset; `start` runs once the image's main loop waits for its start.
  Run run(const char* cart, int count, void (*start)() = nullptr) {
    Run r;
    load(cart);
    bool started = start == nullptr;
    for (int i = 0; i < count; ++i) {
      if (!started && g_ram[0x0823] == 1) {
        start();
        started = true;
      }
      frame();
      // The log keeps the last 1,024 events: read it frame by frame.
      const DispatchLog& log = g_dispatch_log;
      const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
      for (uint32_t k = log.total - shown; k < log.total; ++k)
        if (log.events[k % kDispatchLogSize].found) r.found.insert(log.events[k % kDispatchLogSize].pc24);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
      // No frame ends above the main loop's level (a return or pull too many), and once the
      // reset's set-up and the first mode's set-up, which take frames of their own, are done,
      // every frame ends in the main loop's wait.
      const bool settled = i >= count - kSettledFrames;
      if ((g_cpu.S > kMainLoopS || (settled && g_cpu.S != kMainLoopS)) && r.frames_off_level++ < 4)
        ADD_FAILURE() << cart << ": frame " << i << " ends with S = $" << std::hex << g_cpu.S;
    }
    EXPECT_TRUE(started) << cart;
    r.interp_cycles = interp_total_cycles;
    r.cpu_cycles = g_cpu.cycles;
    return r;
  }
};

TEST_F(ProgramFrames, TheDefaultEngineRunsTheTreeOnEveryGameShapedImage) {
  // The modes image's main loop in bank $00 calls the game-mode script runner at $85A9 once a
  // frame once it is started: mode $00, its set-up list from the first step.
  const struct {
    const char* cart;
    void (*start)();
    std::set<uint32_t> keys;  // found by the dispatcher
    std::set<std::string> entered;
  } kImages[] = {
      {"vortle_modes",
       [] {
         g_ram[0x0076] = 0x00, g_ram[0x0075] = 0, g_ram[0x0077] = 0;
         g_ram[0x0822] = 1;
       },
       {0x0085A9, 0x808256},
       {"RunGameModeScript_M1X1", "bank_80_8256_M1X1", "bank_80_83D2_M1X1"}},
      {"vortle_frame",
       nullptr,
       {0x808256, 0x80F850, 0x828000, 0x8286EB, 0x828782},
       {"bank_80_8256_M1X1", "bank_80_83D2_M1X1", "bank_80_F850_M1X1", "bank_82_8000_M1X1"}},
      {"vortle_course", nullptr, {0x808256, 0x81C1AE}, {"bank_80_8256_M1X1", "bank_80_83D2_M1X1"}},
  };
  for (const auto& img : kImages) {
    SCOPED_TRACE(img.cart);
    frame_runtime_reset();
    SetUp();
    Run r = run(img.cart, 180, img.start);
    for (uint32_t key : img.keys) EXPECT_TRUE(r.found.count(key)) << std::hex << key;
    for (const std::string& name : img.entered) EXPECT_TRUE(g_entered.count(name)) << name;
    EXPECT_EQ(r.frames_off_level, 0);
    ASSERT_GT(r.cpu_cycles, 0u);
    EXPECT_LT(r.interp_cycles, r.cpu_cycles) << "every cycle ran in the interpreter";
    EXPECT_EQ(interp_fallback_capped, 0u);
  }
}

// General DMA in blocks against byte-by-byte runs on the program's own engine: each game-shaped
// image from its reset (the modes image started), every frame's work RAM, processor clock,
// console stream (VRAM, colour RAM, object memory, registers, DMA channels) and picture alike.
TEST_F(ProgramFrames, DmaBlockRunsLeaveEveryFrameAsByteRuns) {
  struct Digest {
    std::vector<uint8_t> wram, stream;
    std::vector<uint32_t> picture;
    uint64_t cycles;
  };
  auto start_modes = [] {
    g_ram[0x0076] = 0x00, g_ram[0x0075] = 0, g_ram[0x0077] = 0;
    g_ram[0x0822] = 1;
  };
  for (const char* cart : {"vortle_modes", "vortle_frame", "vortle_course"}) {
    SCOPED_TRACE(cart);
    std::vector<Digest> runs[2];
    uint64_t moved = 0;
    for (int on = 1; on >= 0; on--) {
      frame_runtime_reset();
      SetUp();
      dma_set_block_run(on != 0);
      const uint64_t before = dma_block_run_bytes();
      load(cart);
      bool started = std::strcmp(cart, "vortle_modes") != 0;
      for (int i = 0; i < 120; ++i) {
        if (!started && g_ram[0x0823] == 1) {
          start_modes();
          started = true;
        }
        frame();
        Digest d;
        d.wram.assign(g_ram, g_ram + kRamSize);
        StateStream counter = state_stream_counter();
        snes_state(con, &counter);
        d.stream.resize(counter.position);
        StateStream w = state_stream_memory_writer(d.stream.data(), d.stream.size());
        snes_state(con, &w);
        d.picture = pixels;
        d.cycles = g_cpu.cycles;
        runs[on].push_back(std::move(d));
      }
      if (on) moved = dma_block_run_bytes() - before;
      dma_set_block_run(true);
    }
    EXPECT_GT(moved, 0u) << "no DMA ran in blocks";
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t f = 0; f < runs[0].size(); f++) {
      SCOPED_TRACE(f);
      EXPECT_EQ(runs[1][f].cycles, runs[0][f].cycles);
      EXPECT_TRUE(runs[1][f].wram == runs[0][f].wram);
      EXPECT_TRUE(runs[1][f].picture == runs[0][f].picture);
      ASSERT_TRUE(runs[1][f].stream == runs[0][f].stream);
    }
  }
}

// A body caught in a loop that never reaches its next block: it only passes its watchdog check.
// The watchdog's clock is the test's own, which the loop moves on by a millisecond a turn.
uint64_t g_still_ms = 0;
uint64_t still_clock() { return g_still_ms; }
uint32_t spin_forever(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "spin_forever_M1X1", 0x85A9));
  for (;;) {
    g_still_ms++;
    WatchdogCheck();
  }
}

// The script runner's slot of the program's table, replaced by the spinning body for one frame:
// the watchdog reports the frame and the body's name, jumps back to the frame entry, and the
// frames after it, with the program's table bound again, run the script runner as before.
TEST_F(ProgramFrames, TheWatchdogEndsASpinningBodysFrameAndTheNextFrameRuns) {
  watchdog_set_clock(still_clock);
  load("vortle_modes");
  for (int i = 0; i < 60 && g_ram[0x0823] != 1; ++i) frame();
  ASSERT_EQ(g_ram[0x0823], 1);
  g_ram[0x0822] = 1;
  frames(30);  // mode $00's set-up done: the runner's call ends in every frame
  ASSERT_EQ(g_cpu.S, kMainLoopS);
  std::vector<DispatchEntry> rows(dispatch_table, dispatch_table + dispatch_table_count);
  for (DispatchEntry& r : rows)
    if (r.pc24 == 0x0085A9) r.variants[kVariantM1X1] = spin_forever;
  ProgramModule spinning = *main_module_seen();
  spinning.entries = rows.data();
  dispatch_bind_module(&spinning);

  const uint32_t before = g_frame_counter;
  testing::internal::CaptureStderr();
  frame();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_frame_counter, before + 1);
  EXPECT_NE(report.find("=== WATCHDOG: Frame " + std::to_string(before) + " exceeded"), std::string::npos) << report;
  EXPECT_NE(report.find("  [0] spin_forever_M1X1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("=== stack-balance auditor: disabled ==="), std::string::npos) << report;
  EXPECT_FALSE(watchdog_armed());

  dispatch_bind_module(main_module_seen());
  std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
  g_entered.clear();
  const uint8_t runs = g_ram[0x0063];  // the mode loop's count of its frames
  // The jump abandons the runner's call: its JSR's two return bytes stay on the stack, and the
  // loop goes on two bytes deeper, frame after frame.
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_EQ(g_cpu.S, kMainLoopS - 2) << i;
  }
  EXPECT_TRUE(watchdog_armed());
  EXPECT_EQ(RecompCallStack.depth, 0);
  EXPECT_GE(found_in_log(0x0085A9), 1);
  EXPECT_TRUE(g_entered.count("RunGameModeScript_M1X1"));
  EXPECT_EQ(g_ram[0x0063], (uint8_t)(runs + 3)) << "the main loop's frames";
  watchdog_set_clock(nullptr);
}

}  // namespace

// The program itself: `vortle --no-launcher --script` on each game-shaped image, in a folder of
// its own, leaves a run report whose dispatch log holds found entries and whose execution share
// gives the generated code a part of the cycles; nothing goes off the rails. A coverage run's
// identity names the linked tree's module and program digest (the entry data's SHA-256).
namespace {
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// An event of the report's dispatch log for the key with a function found.
bool logged_found(const std::string& report, uint32_t key) {
  const std::string at = "\"pc24\":" + std::to_string(key) + ",";
  for (size_t p = report.find(at); p != std::string::npos; p = report.find(at, p + 1)) {
    const size_t end = report.find('}', p);
    if (report.substr(p, end - p).find("\"found\":1,") != std::string::npos) return true;
  }
  return false;
}

double aot_share(const std::string& report) {
  const std::string key = "\"aot_cycle_pct\": ";
  size_t at = report.find(key);
  return at == std::string::npos ? -1.0 : std::strtod(report.c_str() + at + key.size(), nullptr);
}

TEST(ProgramRun, TheRunReportShowsTheTreeAtWork) {
  const struct {
    const char* cart;
    const char* script;
    std::vector<uint32_t> found;  // among the log's last 1,024 events: keys entered every frame
  } kRuns[] = {
      {"vortle_modes", "until 0823 == 1\npoke 0822 01\nwait 180\nquit\n", {0x0085A9, 0x808256}},
      {"vortle_frame", "wait 180\nquit\n", {0x808256, 0x80F850, 0x828000, 0x80B88F}},
      {"vortle_course", "wait 180\nquit\n", {0x808256, 0x80F850}},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.cart);
    const std::string dir = test_temp_dir("program_run");
    std::ofstream(dir + "/script.txt") << run.script;
    DeskRun r = desk_run_program(test_bin_path("vortle"),
                                 {"--no-launcher", "--config", dir + "/config.ini", "--script", dir + "/script.txt",
                                  "--rom", test_cart_path(run.cart)},
                                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(has(r.output, "script f=")) << r.output;
    for (const char* bad : {"[brk]", "off-rails", "WILD STACK", "WATCHDOG"}) EXPECT_FALSE(has(r.output, bad)) << bad;
    const std::string report = desk_read(dir + "/last_run_report.json");
    ASSERT_TRUE(has(report, "\"dispatch_log\": {\"total\": ")) << report.substr(0, 400);
    for (uint32_t key : run.found) EXPECT_TRUE(logged_found(report, key)) << std::hex << key;
    EXPECT_GT(aot_share(report), 0.0);
  }

  // A coverage run: the identity carries the linked module's id and its program digest.
  const std::string dir = test_temp_dir("program_coverage");
  std::ofstream(dir + "/script.txt") << "wait 30\nquit\n";
  DeskRun r = desk_run_program(test_bin_path("vortle"),
                               {"--coverage-capture=on", "--no-launcher", "--config", dir + "/config.ini", "--script",
                                dir + "/script.txt", "--rom", test_cart_path("vortle_frame")},
                               {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<uint8_t> data = test_read_file("src/gen/entry_table.txt");
  ASSERT_FALSE(data.empty());
  uint8_t sha[32];
  sha256_digest(data.data(), data.size(), sha);
  std::string manifest;
  for (const auto& title : std::filesystem::directory_iterator(dir + "/quartzline-coverage"))
    for (const auto& e : std::filesystem::directory_iterator(title.path()))
      if (e.path().extension() == ".json") manifest = desk_read(e.path().string());
  ASSERT_FALSE(manifest.empty()) << r.output;
  EXPECT_TRUE(has(manifest, "\"module_id\":\"main\",\"program_digest\":\"" + hash_hex(sha, 32) + "\"")) << manifest;
}
}  // namespace
