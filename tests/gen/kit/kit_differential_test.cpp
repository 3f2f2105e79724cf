// The kit_bodies cartridge's routines, entered by a JSR or JSL from interpreted code inside a
// scheduler slice: once with the interpreter alone, once with the translated bodies on the kit
// bounced into. Work RAM, registers, flag bytes and CPU cycles must end the same. Then a deadline
// swept across a run makes the bodies yield at each block head in turn, and
// the interpreter finishing from there must end as the straight run.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "kit_bodies.h"
#include "runtime/native/native_fixture.h"
#include "support/test_paths.h"

namespace {
constexpr uint16_t kEntryS = 0x1E7D;  // S inside every routine, after its caller's push
constexpr uint16_t kCaller = 0x1F00;  // the calling code, in the work RAM of bank $00

struct Case {
  const char* what;
  uint32_t routine;
  uint8_t kind;  // 2: JSR, 3: JSL
  uint8_t m, x;
  uint16_t d, a, xr, y;
  uint8_t c;
  uint32_t seed;
  uint16_t jump_pointer;  // the word at $0060 (0: left to the pattern)
};

const Case kCases[] = {
    // addressing: every mode at both widths, D off its page or not, indexes crossing or not
    {"modes 8-bit, D=0, no page crossed", kModes, 2, 1, 1, 0x0000, 0x12A7, 0x00D4, 0x0010, 0, 1, 0},
    {"modes 8-bit, D=$0001, pages crossed", kModes, 2, 1, 1, 0x0001, 0x4C01, 0x00D5, 0x00E0, 1, 2, 0},
    {"modes 16-bit, D=0", kModes, 2, 0, 0, 0x0000, 0x8001, 0x0123, 0x0045, 0, 3, 0},
    {"modes 16-bit, D=$0001", kModes, 2, 0, 0, 0x0001, 0x7FFF, 0x00F0, 0x0110, 1, 4, 0},
    // arithmetic, logic, compares, BIT, shifts, INC/DEC, TSB/TRB, binary and decimal
    {"arith D=0", kArith, 2, 0, 0, 0x0000, 0x0000, 0x0000, 0x0000, 0, 5, 0},
    {"arith D=$0001", kArith, 2, 0, 0, 0x0001, 0x1234, 0x0001, 0x0002, 1, 6, 0},
    {"arith other data", kArith, 2, 0, 0, 0x0000, 0xFFFF, 0x00FF, 0x0080, 1, 7, 0},
    // stack and status
    {"stack D=0", kStackOps, 2, 0, 0, 0x0000, 0x1357, 0x2468, 0x0ACE, 0, 8, 0},
    {"stack D=$0101", kStackOps, 2, 0, 0, 0x0101, 0xFEDC, 0x00BA, 0x9876, 1, 9, 0},
    // control
    {"control, seed 10", kControl, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 10, 0},
    {"control, seed 11", kControl, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 1, 11, 0},
    {"control, seed 12, D=$0001", kControl, 2, 1, 1, 0x0001, 0x0000, 0x0000, 0x0000, 0, 12, 0},
    {"control, seed 13", kControl, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 13, 0},
    {"JML into bank 1", kJumper, 3, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 14, 0},
    {"running on into the next entry", kRunOn, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 15, 0},
    {"JMP (abs) to a listed target", kJmpInd, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 16, 0x8B10},
    {"JMP (abs) to a listed target without the variant", kJmpInd, 2, 1, 1, 0x0000, 0, 0, 0, 0, 17, 0x8B20},
    {"JMP (abs) to an unlisted target", kJmpInd, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 18, 0x8B30},
    {"MVN and MVP", kMover, 2, 0, 0, 0x0000, 0x0000, 0x0000, 0x0000, 0, 19, 0},
    {"RTI", kRtiOut, 3, 0, 0, 0x0000, 0x0000, 0x0000, 0x0000, 0, 20, 0},
    // odd returns
    {"a dropped return address", kOuterDrop, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 21, 0},
    {"a pushed new return address", kPusher, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 22, 0},
    // hand-overs to the interpreter
    {"JMP (abs,X) without targets", kJmpIndX, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 23, 0},
    {"COP", kCopOut, 2, 1, 1, 0x0000, 0x0000, 0x0000, 0x0000, 0, 24, 0},
};

struct End {
  std::vector<uint8_t> ram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb;
  uint8_t flags[9];
  uint64_t cycles;
  bool done;  // the caller's WAI was reached
};

struct KitDifferential : NativeFixture {
  std::vector<uint8_t> rom;
  SnesConsole* console = nullptr;
  std::vector<DispatchEntry> entries;
  ProgramModule module{};
  std::vector<uint32_t> yields;  // where the deadline made native code yield, per run
  uint64_t end_clock = 0;

  void SetUp() override {
    NativeFixture::SetUp();
    rom = test_read_file(test_cart_path("kit_bodies"));
    ASSERT_EQ(rom.size(), 0x20000u);
  }
  void TearDown() override {
    bus_attach_console(nullptr);
    if (console) snes_destroy(console);
    console = nullptr;
    NativeFixture::TearDown();
  }

  End run(const Case& k, bool kit, uint64_t deadline = 0) {
    native_runtime_reset();
    kit_body_runs_reset();
    if (!console) {
      console = snes_create(g_ram);
      EXPECT_TRUE(snes_load(console, rom.data(), rom.size()));
    } else {
      snes_reset(console, true);
    }
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);

    // Work RAM: a pattern from the seed, with the pointers the routines follow fixed so that
    // they stay in work RAM and away from the stack and the caller.
    uint32_t h = k.seed * 2654435761u + 1;
    for (uint32_t i = 0; i < kRamSize; ++i) {
      h ^= h << 13;
      h ^= h >> 17;
      h ^= h << 5;
      g_ram[i] = (uint8_t)h;
    }
    const uint8_t pointers[16] = {0x00, 0x22, 0x22, 0x7E,   // (dp) at $50 and $51
                                  0x00, 0x00, 0x30, 0x00,   // (dp),Y at $54 and $55
                                  0x00, 0x23, 0x7E, 0x7E,   // [dp] at $58 and $59
                                  0x00, 0x24, 0x7F, 0x7F};  // [dp],Y at $5C and $5D
    std::memcpy(&g_ram[0x50], pointers, sizeof pointers);
    g_ram[kEntryS + 5] = 0x00;  // (5,S),Y
    g_ram[kEntryS + 6] = 0x31;
    g_ram[kEntryS + 7] = 0x00;  // (7,S),Y
    g_ram[kEntryS + 8] = 0x32;
    if (k.jump_pointer) {
      g_ram[0x60] = (uint8_t)k.jump_pointer;
      g_ram[0x61] = (uint8_t)(k.jump_pointer >> 8);
    }
    uint8_t* c = &g_ram[kCaller];
    c[0] = k.kind == 2 ? 0x20 : 0x22;  // JSR abs / JSL long
    c[1] = (uint8_t)k.routine;
    c[2] = (uint8_t)(k.routine >> 8);
    c[3] = (uint8_t)(k.routine >> 16);
    c[k.kind + 1] = 0xCB;  // WAI

    g_cpu.E = 0;
    g_cpu.M = k.m;
    g_cpu.Xf = k.x;
    g_cpu.I = 1;
    g_cpu.C = k.c;
    g_cpu.A = k.a;
    g_cpu.X = k.x ? (uint16_t)(k.xr & 0xFF) : k.xr;
    g_cpu.Y = k.x ? (uint16_t)(k.y & 0xFF) : k.y;
    g_cpu.D = k.d;
    g_cpu.DB = 0x7E;
    g_cpu.PB = 0x00;
    g_cpu.S = (uint16_t)(kEntryS + k.kind);

    if (kit) {
      entries = kit_entry_table();
      module = ProgramModule{"main", nullptr, entries.data(), (uint32_t)entries.size(), nullptr, 0, 0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }

    yields.clear();
    End e{};
    uint32_t pc = kCaller;
    for (int slice = 0; slice < 8 && !e.done; ++slice) {
      deadline_set(slice == 0 ? deadline : 0);
      EXPECT_EQ(interp_run_slice(&g_cpu, pc), 1) << k.what;
      deadline_set(0);
      EXPECT_EQ(RecompCallStack.depth, 0) << k.what;
      EXPECT_EQ(yield_pending(), 0) << k.what;
      e.done = sched_waiting_take() != 0;
      const InterpRings& r = g_interp_rings;
      if (!e.done && r.resume_count > 0) {
        const ResumeRecord& last = r.resumes[(r.resume_count - 1) % kResumeRingSize];
        if (last.reason == kResumeDeadlineUnwind) yields.push_back(last.to);
      }
      pc = sched_resume_pc_get();
    }
    EXPECT_EQ(interp_fallback_capped, 0u) << k.what;
    end_clock = g_cpu.master_clock;
    e.ram.assign(g_ram, g_ram + kRamSize);
    e.a = g_cpu.A;
    e.x = g_cpu.X;
    e.y = g_cpu.Y;
    e.s = g_cpu.S;
    e.d = g_cpu.D;
    e.db = g_cpu.DB;
    e.pb = g_cpu.PB;
    const uint8_t fl[9] = {g_cpu.C, g_cpu.Z, g_cpu.V, g_cpu.N, g_cpu.I, g_cpu.Df, g_cpu.M, g_cpu.Xf, g_cpu.E};
    std::copy(fl, fl + 9, e.flags);
    e.cycles = g_cpu.cycles;
    return e;
  }
};

void expect_same(const End& want, const End& got, const std::string& what) {
  EXPECT_TRUE(want.done) << what;
  EXPECT_TRUE(got.done) << what;
  size_t first = 0;
  while (first < want.ram.size() && want.ram[first] == got.ram[first]) first++;
  EXPECT_EQ(first, want.ram.size()) << what << ": work RAM differs first at offset $" << std::hex << first;
  EXPECT_EQ(got.a, want.a) << what;
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.s, want.s) << what;
  EXPECT_EQ(got.d, want.d) << what;
  EXPECT_EQ(got.db, want.db) << what;
  EXPECT_EQ(got.pb, want.pb) << what;
  static const char* names[9] = {"C", "Z", "V", "N", "I", "D", "M", "X", "E"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got.flags[i], want.flags[i]) << what << ": flag " << names[i];
  EXPECT_EQ(got.cycles, want.cycles) << what << ": CPU cycles";
}

TEST_F(KitDifferential, EveryRoutineEndsAsInTheInterpreter) {
  for (const Case& k : kCases) {
    End interp = run(k, false);
    EXPECT_EQ(kit_body_runs(k.routine), 0) << k.what;
    End kit = run(k, true);
    EXPECT_GE(kit_body_runs(k.routine), 1) << k.what << ": the body did not run";
    EXPECT_TRUE(yields.empty()) << k.what;
    expect_same(interp, kit, k.what);
  }
}

// The callees of the control routine ran as bodies or in the interpreter as their rows say.
TEST_F(KitDifferential, CallsReachBodiesAndPlainRoutines) {
  run(kCases[9], true);
  EXPECT_EQ(kit_body_runs(kControl), 1);
  EXPECT_EQ(kit_body_runs(kSubBody), 1);
  EXPECT_EQ(kit_body_runs(kFarBody), 1);
  EXPECT_GE(interp_fallback_count, 2u);  // the two plain routines
  run(kCases[13], true);
  EXPECT_EQ(kit_body_runs(kJmlTarget), 1);
  run(kCases[14], true);
  EXPECT_EQ(kit_body_runs(kRunOnTarget), 1);
  run(kCases[15], true);
  EXPECT_EQ(kit_body_runs(kJmpListed), 1);
  run(kCases[16], true);
  EXPECT_EQ(kit_body_runs(kJmpListedOtherWidth), 0);  // the M1X1 jump has no variant there
  run(kCases[20], true);
  EXPECT_EQ(kit_body_runs(kDropper), 1);
}

// A deadline every 12 master clocks of the run (closer than any two block heads lie: a block
// charges at least 2 cycles of 8): each block head yields in turn (a block move between its
// bytes), and the interpreter finishing from there ends as the straight run.
TEST_F(KitDifferential, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  struct Sweep {
    int c;                          // index into kCases
    std::vector<uint32_t> heads;    // resume addresses that must be seen
  };
  const Sweep sweeps[] = {
      {9, {0x008700, 0x008704, 0x00870E, 0x008716, 0x00871A, 0x008720, 0x008726, 0x00872A, 0x008780, 0x00872D,
           0x008730, 0x018000, 0x008734, 0x008738}},
      {18, {0x008C00, 0x008C09, 0x008C0C, 0x008C15, 0x008C18}},
      {13, {0x008900, 0x018040}},
      {14, {0x008A00, 0x008A05}},
      {15, {0x008B00, 0x008B10}},
      {20, {0x008E00, 0x008E10}},
      {0, {0x008100}},
      {3, {0x008100}},
      {4, {0x008300}},
      {7, {0x008500}},
      {16, {0x008B00}},
      {17, {0x008B00}},
      {19, {0x008D00}},
      {21, {0x008F00}},
      {22, {0x009000}},
      {23, {0x009100}},
  };
  for (const Sweep& sw : sweeps) {
    const Case& k = kCases[sw.c];
    End straight = run(k, false);
    run(k, true);
    const uint64_t last = end_clock;
    std::set<uint32_t> seen;
    for (uint64_t deadline = 1; deadline <= last; deadline += 12) {
      End e = run(k, true, deadline);
      for (uint32_t y : yields) seen.insert(y);
      expect_same(straight, e, std::string(k.what) + " with the deadline at " + std::to_string(deadline));
      if (HasFailure()) return;
    }
    for (uint32_t h : sw.heads) EXPECT_TRUE(seen.count(h)) << k.what << ": no yield at $" << std::hex << h;
  }
}
}  // namespace
