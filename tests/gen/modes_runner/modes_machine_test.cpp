// The mode machine where the game runs it: the game-shaped image whose main loop in bank $80
// calls the game-mode script runner with the JSR at $80:818B once a frame, run through SnesInit
// and run_frame from its reset vector, once with the interpreter alone and once with the bank
// $80 runner, handler and step bodies bound. Each start mode goes through its set-up list into
// its handler; after every frame the CPU registers, work RAM, VRAM, CGRAM and OAM are the same,
// and the runner runs as a body that calls the set-up and handler bodies on the way directly.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/video/ppu.h"
#include "gen_entries.h"
#include "port/game_hooks.h"
#include "runtime/call_stack.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "runtime/scheduler.h"
#include "src/gen/kit/kit.h"
#include "src/gen/kit/status.h"


namespace {
struct Frame {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
  uint32_t resume;  // where the CPU goes on in the next frame
  // The stack's free part, from the stack page's start up to S, set to 0.
  void ram_below_s_cleared() {
    for (uint32_t a = 0x1F00; a <= s; ++a) ram[a] = 0;
  }
};

int found(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

// Every generated function entered, by name (the call stack's push hook).
std::set<std::string> g_entered;
int g_exits = 0;  // the credits exit's wrappers entered
void note_entry(const char* name, int) {
  g_entered.insert(name);
  if (std::string(name).find("_9F17_") != std::string::npos) g_exits++;
}

struct ModesMachine : FrameFixture {
  ProgramModule module{};
  int dispatcher_found = 0;

  // `script` runs before each frame with the frame's number: the test's own mode switches and
  // presets, written alike on both sides.
  std::vector<Frame> run(uint8_t mode, bool tree, int frames = 60, std::function<void(int)> script = {}) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    load("vortle_modes80");
    if (tree) {
      module = ProgramModule{"main", nullptr, dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count,
                             0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    // The reset code up to the loop's wait for its start.
    for (int i = 0; i < 60 && g_ram[0x0823] != 1; ++i) frame();
    EXPECT_EQ(g_ram[0x0823], 1);
    g_ram[0x0076] = mode;
    g_ram[0x0075] = 0;
    g_ram[0x0077] = 0;
    g_ram[0x0822] = 1;
    dispatcher_found = 0;
    g_entered.clear();
    std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    auto* kept = call_stack_wlog_push_hook;
    call_stack_wlog_push_hook = note_entry;
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
      if (script) script(i);
      frame();
      const PpuState* ppu = con->ppu;
      cpu_pack_p(&g_cpu);
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                          std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256),
                          std::vector<uint8_t>(ppu->oam, ppu->oam + 544), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D,
                          g_cpu.DB, g_cpu.PB, g_cpu.P, sched_resume_pc_get()});
      // The log keeps the last 1,024 events: count them frame by frame.
      dispatcher_found += found(0x8085A9);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    call_stack_wlog_push_hook = kept;
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(ModesMachine, EachStartModeRunsItsSetUpIntoItsHandlerAsTheInterpreterDoes) {
  const struct {
    uint8_t mode;
    std::vector<std::string> bodies;  // set-up and handler bodies the runner calls
  } kModes[] = {
      {0x00, {"bank_80_8F69_M1X1"}},
      // The race and its slot pass: the race's code in the interpreter calls the pass's body.
      {0x03, {"bank_80_CA93_M1X1"}},
      {0x09, {"bank_80_D81B_M1X1"}},
      {0x0C, {}},
      {0x0F, {"bank_80_97B9_M1X1"}},
      {0x12, {"bank_80_9DDA_M1X1", "bank_80_9E9F_M1X1"}},
      {0x18, {}},
  };
  for (const auto& m : kModes) {
    const std::string what = "mode " + std::to_string(m.mode);
    std::vector<Frame> interp = run(m.mode, false);
    EXPECT_EQ(dispatcher_found, 0) << what;
    std::vector<Frame> tree = run(m.mode, true);
    ASSERT_EQ(interp.size(), tree.size());
    int compared = 0;
    // A frame that ends inside the dispatcher's work ends at different instructions on the two
    // sides: the interpreter times every bus access, a body charges whole cycles at its block
    // heads, so the NMI and the frame's end meet them at different places. Both are compared
    // where both frames end in the main loop's wait for the next frame (its two instructions),
    // which is every frame once the set-up's heavy steps are over.
    auto waiting = [](uint32_t pc) { return pc == 0x808181 || pc == 0x808184; };
    for (size_t f = 0; f < interp.size(); ++f) {
      Frame& a = interp[f];
      Frame& b = tree[f];
      if (!waiting(a.resume) || !waiting(b.resume)) continue;
      compared++;
      // The stack below S is free: an NMI that met the two sides at different places (the
      // upload's waits on the sound unit, for one) left different bytes there.
      a.ram_below_s_cleared();
      b.ram_below_s_cleared();
      EXPECT_TRUE(a.ram == b.ram) << what << ": work RAM, frame " << f << " from $" << std::hex
                                  << (std::mismatch(a.ram.begin(), a.ram.end(), b.ram.begin()).first - a.ram.begin())
                                  << std::dec;
      EXPECT_TRUE(a.vram == b.vram) << what << ": VRAM, frame " << f;
      EXPECT_TRUE(a.cgram == b.cgram) << what << ": CGRAM, frame " << f;
      EXPECT_TRUE(a.oam == b.oam) << what << ": OAM, frame " << f;
      EXPECT_EQ(a.a, b.a) << what << " " << f;
      EXPECT_EQ(a.x, b.x) << what << " " << f;
      EXPECT_EQ(a.y, b.y) << what << " " << f;
      EXPECT_EQ(a.s, b.s) << what << " " << f;
      EXPECT_EQ(a.d, b.d) << what << " " << f;
      EXPECT_EQ(a.db, b.db) << what << " " << f;
      EXPECT_EQ(a.pb, b.pb) << what << " " << f;
      EXPECT_EQ(a.p & 0x3F, b.p & 0x3F) << what << " " << f;
      if (a.ram != b.ram || a.vram != b.vram || a.x != b.x || a.a != b.a) break;
    }
    EXPECT_TRUE(waiting(interp.back().resume) && waiting(tree.back().resume)) << what;
    EXPECT_GE(compared, 50) << what;
    EXPECT_NE(interp.back().ram[0x75], 0) << what;
    // The set-up ended: the handler runs, once a frame through the dispatcher's body.
    EXPECT_NE(tree.back().ram[0x75], 0) << what;
    EXPECT_GE(dispatcher_found, 55) << what;
    EXPECT_EQ(g_entered.count("bank_80_85A9_M1X1"), 1u) << what;
    EXPECT_EQ(g_entered.count("RunGameModeScript_M1X1"), 0u) << what;
    for (const std::string& b : m.bodies) EXPECT_EQ(g_entered.count(b), 1u) << what << ": " << b;
  }
}
}  // namespace

namespace {
// Both sides' frames alike where both end in the main loop's wait; gives how many were compared.
int compare(std::vector<Frame>& interp, std::vector<Frame>& tree, size_t upto, const std::string& what) {
  auto waiting = [](uint32_t pc) { return pc == 0x808181 || pc == 0x808184; };
  int compared = 0;
  for (size_t f = 0; f < upto; ++f) {
    Frame& a = interp[f];
    Frame& b = tree[f];
    if (!waiting(a.resume) || !waiting(b.resume)) continue;
    compared++;
    a.ram_below_s_cleared();
    b.ram_below_s_cleared();
    EXPECT_TRUE(a.ram == b.ram) << what << ": work RAM, frame " << f << " from $" << std::hex
                                << (std::mismatch(a.ram.begin(), a.ram.end(), b.ram.begin()).first - a.ram.begin())
                                << std::dec;
    EXPECT_TRUE(a.vram == b.vram) << what << ": VRAM, frame " << f;
    EXPECT_TRUE(a.cgram == b.cgram) << what << ": CGRAM, frame " << f;
    EXPECT_EQ(a.a, b.a) << what << " " << f;
    EXPECT_EQ(a.x, b.x) << what << " " << f;
    EXPECT_EQ(a.y, b.y) << what << " " << f;
    EXPECT_EQ(a.s, b.s) << what << " " << f;
    EXPECT_EQ(a.d, b.d) << what << " " << f;
    EXPECT_EQ(a.db, b.db) << what << " " << f;
    EXPECT_EQ(a.pb, b.pb) << what << " " << f;
    EXPECT_EQ(a.p & 0x3F, b.p & 0x3F) << what << " " << f;
    if (a.ram != b.ram || a.vram != b.vram || a.x != b.x || a.a != b.a) break;
  }
  return compared;
}

// Modes $0C, 9, 3 and $12 in turn, switched by the test between frames as the game's own code
// does (DP $76 written with DP $75 and $77 cleared), the counters preset so that each mode shows
// its ways within a few frames: mode 9's countdown two frames before its 60 tick, the credits
// just before $0700, then just before $0780, the wait nearly over; then Start newly pressed on
// pad 1. Up to the exit both sides are the same after every frame; the exit's frame requests the
// restart through the port's exit on the body side (the interpreter runs the image's stand-in
// there).
TEST_F(ModesMachine, AScriptedRunThroughFourModesUpToTheCreditsExit) {
  constexpr int kToNine = 30, kToRace = 100, kToCredits = 130, kCreditsPreset = 140, kEndPreset = 180,
                kWaitPreset = 220, kStart = 230, kFrames = kStart + 1;
  auto script = [](int i) {
    auto w16 = [](uint32_t a, uint16_t v) {
      g_ram[a] = (uint8_t)v;
      g_ram[a + 1] = (uint8_t)(v >> 8);
    };
    auto to_mode = [](uint8_t m) {
      g_ram[0x76] = m;
      g_ram[0x75] = 0;
      g_ram[0x77] = 0;
      g_ram[0x50] = 0;
    };
    switch (i) {
      case kToNine + 8:
        w16(0x88, 0x003E);  // mode 9's countdown: its 60 tick in two frames, 0 in 62
        break;
      case kToNine: to_mode(0x09); break;
      case kToRace: to_mode(0x03); break;
      case kToCredits: to_mode(0x12); break;
      case kCreditsPreset:
        EXPECT_NE(g_ram[0x75], 0);
        w16(0xA6, 0x06F8);
        w16(0xC1, 0);
        g_ram[0x88] = 0;
        w16(0x21, 0);
        break;
      case kEndPreset:
        EXPECT_GE(g_ram[0xA6] | g_ram[0xA7] << 8, 0x0700);
        w16(0xA6, 0x0778);
        break;
      case kWaitPreset:
        EXPECT_EQ(g_ram[0xC1], 1);
        w16(0x8A, 4);
        break;
      case kStart:
        EXPECT_EQ(g_ram[0x8A] | g_ram[0x8B] << 8, 0);
        w16(0x21, 0x0010);  // Start newly pressed on pad 1
        break;
      default:
        break;
    }
  };
  g_exits = 0;
  restart_request = 0;
  std::vector<Frame> interp = run(0x0C, false, kFrames, script);
  EXPECT_EQ(g_exits, 0);
  EXPECT_EQ(restart_request, 0);
  std::vector<Frame> tree = run(0x0C, true, kFrames, script);
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(restart_request, 1) << "the port's exit asks for the restart";
  ASSERT_EQ(interp.size(), tree.size());
  EXPECT_GE(compare(interp, tree, kStart, "script"), kStart - 30);
  // Each mode reached its handler; the credits' second fade-in started and the end was reached.
  EXPECT_NE(tree[kToRace - 1].ram[0x75], 0);
  EXPECT_EQ(tree[kToRace - 1].ram[0x76], 0x09);
  EXPECT_NE(tree[kToCredits - 1].ram[0x75], 0);
  EXPECT_EQ(tree[kToCredits - 1].ram[0x76], 0x03);
  EXPECT_EQ(tree[kEndPreset - 1].ram[0x1905], 0x05);
  EXPECT_EQ(tree[kStart - 1].ram[0xA6] | tree[kStart - 1].ram[0xA7] << 8, 0x0780);
  // The exit's frame: the body side left through the port's exit, back in the main loop's wait.
  EXPECT_TRUE(tree.back().resume == 0x808181 || tree.back().resume == 0x808184);
  EXPECT_EQ(tree.back().s, interp.back().s);
  for (const char* b : {"bank_80_85A9_M1X1", "bank_80_D81B_M1X1", "bank_80_9E9F_M1X1", "bank_80_9DDA_M1X1",
                        "bank_80_CA93_M1X1", "bank_80_9F17_M0X1", "bank_80_A9C1_M1X1", "bank_80_F2D2_M1X1",
                        "bank_80_F266_M1X1"})
    EXPECT_EQ(g_entered.count(b), 1u) << b;
  EXPECT_EQ(g_entered.count("RunGameModeScript_M1X1"), 0u);
}
}  // namespace
