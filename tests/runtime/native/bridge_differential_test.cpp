// One cartridge, three ways: the interpreter alone; native stand-ins for its subroutines,
// bounced into from the interpreter; and stand-ins that give the processor back at every loop
// head. The work RAM, the registers and the stack pointer must end the same.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "native_fixture.h"
#include "runtime/coverage.h"
#include "cpu/alu65816.h"
#include "src/gen/kit/kit.h"
#include "support/test_paths.h"

namespace {
// The three runs being compared. kNative and kNativeYieldAtLoops differ only through g_force,
// which run() sets.
enum Mode { kInterpreterOnly, kNative, kNativeYieldAtLoops };

struct Addrs {
  uint16_t add_words, inline_word, outer, inner, long_loop, step;
  uint32_t far_mul;
  uint16_t wrapper, dropper;
};
Addrs g_at;
bool g_force;  // yield at every loop head

// Zeroed at the start of every run, so after a run it holds that run's calls alone.
struct Counts {
  int add_words, far_mul, inline_word, outer, inner, long_loop, step;
  int inner_unwinds;  // inner's return landed in outer's caller
  int dropper;
  int dropper_escapes;  // dropper's return left the bounce for the interpreter's caller
};
Counts g_n;

// A block head; with `force` it also gives the processor back whenever native code runs inside
// a bounce, deadline or not.
inline uint32_t head(CpuState* cpu, uint16_t block, bool force) {
  // With bounce_owner_depth at 0, native code is not running inside a bounce, so even a forced
  // head takes the ordinary kit_head path.
  if (force && bounce_owner_depth > 0) {
    WatchdogCheck();
    return kit_yield(cpu, block);
  }
  return kit_head(cpu, block);
}

// The cast keeps the address within 16 bits. For example, D = $FFF0 with offset $20 gives $0010.
inline uint16_t dp(const CpuState* cpu, uint16_t off) { return (uint16_t)(cpu->D + off); }
// The carry-in is the current C and Df is passed through, so callers clear C first, as the
// routine's CLC before ADC does.
inline void adc16(CpuState* cpu, uint16_t m) {
  AluFlags f;
  cpu->A = alu_adc16(cpu->A, m, cpu->C, cpu->Df, &f);
  cpu->C = f.c;
  cpu->V = f.v;
  cpu->N = f.n;
  cpu->Z = f.z;
}

// Adds the word at direct page $12 into the word at $10. For example, 5 and 7 leave 12 at $10.
uint32_t sb_add_words(CpuState* cpu) {
  g_n.add_words++;
  BodyFrame f;
  const uint16_t at = g_at.add_words;
  KIT_GO(kit_prologue(cpu, &f, "add_words_M0X0", at));
  KIT_GO(head(cpu, at, false));
  // Spells out a cost for each emulated instruction, so the cycle total can be read back against
  // the routine's instructions.
  kit_charge(cpu, 4 + 2 + 4 + 4 + 6);
  cpu->A = bus_read16(cpu, 0, dp(cpu, 0x10));
  kit_nz16(cpu, cpu->A);
  cpu->C = 0;
  adc16(cpu, bus_read16(cpu, 0, dp(cpu, 0x12)));
  bus_write16(cpu, 0, dp(cpu, 0x10), cpu->A);
  return kit_return(cpu, &f, 2, (uint16_t)(at + 7));
}

// Clears A and then adds the word at direct page $10 five times while Y counts from 5 to 0,
// storing the sum at $14. For example, 3 at $10 gives 15. It is the only far routine, and it
// passes 3 to kit_return where the near ones pass 2.
uint32_t sb_far_mul(CpuState* cpu) {
  g_n.far_mul++;
  BodyFrame f;
  const uint16_t at = (uint16_t)g_at.far_mul;
  KIT_GO(kit_prologue(cpu, &f, "far_mul_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 3 + 3);
  cpu->A = 0;
  kit_nz16(cpu, cpu->A);
  cpu->Y = 5;
  kit_nz16(cpu, cpu->Y);
  do {
    // The loop head at +6 is where the yielding run hands the processor back on each pass.
    KIT_GO(head(cpu, (uint16_t)(at + 6), g_force));
    kit_charge(cpu, 2 + 5 + 2 + 2);
    cpu->C = 0;
    adc16(cpu, bus_read16(cpu, 0, dp(cpu, 0x10)));
    cpu->Y--;
    kit_nz16(cpu, cpu->Y);
    // The extra charge is made only on passes that branch back, so the last pass, with Y = 0, does
    // not pay it.
    if (!cpu->Z) kit_extra(cpu);
  } while (!cpu->Z);
  KIT_GO(head(cpu, (uint16_t)(at + 12), false));
  kit_charge(cpu, 5 + 6);
  bus_write16(cpu, 0, dp(cpu, 0x14), cpu->A);
  return kit_return(cpu, &f, 3, g_at.far_mul + 14);
}

// Hand-written (behind an entry wrapper): it knows the inline word after its call and returns
// as after its own RTS; the dispatcher's inline byte count moves the caller past the data.
uint32_t sb_inline_word(CpuState* cpu) {
  // Has no kit_prologue, so it pushes and pops its own call-stack frame. The pop before returning
  // keeps RecompCallStack.depth at 0, which run() checks after each slice.
  g_n.inline_word++;
  last_recomp_func = "inline_word";
  call_stack_push("inline_word");
  tail_frame_adopt(nullptr, nullptr);
  WatchdogCheck();
  kit_charge(cpu, 5 + 2 + 5 + 5 + 2 + 2 + 3 + 5 + 6);
  // With D = 0 and the stacked return word at $8010, the inline word is read from $8011. The
  // stacked address then becomes $8012, and S moves past it as an RTS would.
  uint16_t ret = bus_read16(cpu, 0, (uint16_t)(cpu->S + 1));
  cpu->X = ret;
  cpu->A = bus_read16(cpu, 0, (uint16_t)(cpu->D + 1 + cpu->X));
  bus_write16(cpu, 0, dp(cpu, 0x16), cpu->A);
  cpu->A = cpu->X;
  cpu->C = 0;
  adc16(cpu, 2);
  bus_write16(cpu, 0, (uint16_t)(cpu->S + 1), cpu->A);
  cpu->S = (uint16_t)(cpu->S + 2);
  call_stack_pop();
  return 0;
}

uint32_t sb_inner(CpuState* cpu);
uint32_t sb_step(CpuState* cpu);
// Rows for kit_jsr. Only the first of the four function slots is filled, as in the rows run()
// builds.
const RecompFunc kInnerRow[4] = {sb_inner, nullptr, nullptr, nullptr};
const RecompFunc kStepRow[4] = {sb_step, nullptr, nullptr, nullptr};

// Pulls the two return bytes its caller pushed, so its own return lands in outer's caller.
// kit_return then gives 1, which the differential test expects exactly once.
uint32_t sb_inner(CpuState* cpu) {
  g_n.inner++;
  BodyFrame f;
  const uint16_t at = g_at.inner;
  KIT_GO(kit_prologue(cpu, &f, "inner_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 5 + 3 + 4 + 6);
  uint8_t lo = kit_pull8(cpu), hi = kit_pull8(cpu);
  cpu->A = (uint16_t)(hi << 8 | lo);
  kit_nz16(cpu, cpu->A);
  // The pulled word lands in A only to be overwritten here. The pull matters for S, not for A.
  cpu->A = 0xBEEF;
  kit_nz16(cpu, cpu->A);
  bus_write16(cpu, 0, dp(cpu, 0x1A), cpu->A);
  uint32_t k = kit_return(cpu, &f, 2, (uint16_t)(at + 6));
  if (k == 1) g_n.inner_unwinds++;
  return k;
}

// Also pulls its caller's return bytes before returning. The return is counted as an escape only
// when kit_return gives YIELD_UNWIND, and the native test expects exactly one escape.
uint32_t sb_dropper(CpuState* cpu) {
  g_n.dropper++;
  BodyFrame f;
  const uint16_t at = g_at.dropper;
  KIT_GO(kit_prologue(cpu, &f, "dropper_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 5 + 3 + 4 + 6);
  uint8_t lo = kit_pull8(cpu), hi = kit_pull8(cpu);
  cpu->A = (uint16_t)(hi << 8 | lo);
  kit_nz16(cpu, cpu->A);
  cpu->A = 0xCAFE;
  kit_nz16(cpu, cpu->A);
  bus_write16(cpu, 0, dp(cpu, 0x1E), cpu->A);
  uint32_t k = kit_return(cpu, &f, 2, (uint16_t)(at + 6));
  if (k == YIELD_UNWIND) g_n.dropper_escapes++;
  return k;
}

// Calls inner from its own entry block and then, from the block at +3, writes $DEAD to direct page
// $1C. Inner drops outer's return address, so what follows the call depends on what kit_jsr gives
// back after that unwind.
uint32_t sb_outer(CpuState* cpu) {
  g_n.outer++;
  BodyFrame f;
  const uint16_t at = g_at.outer;
  KIT_GO(kit_prologue(cpu, &f, "outer_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 6);
  KIT_GO(kit_jsr(cpu, at, g_at.inner, kInnerRow));
  KIT_GO(head(cpu, (uint16_t)(at + 3), false));
  kit_charge(cpu, 3 + 4 + 6);
  cpu->A = 0xDEAD;
  kit_nz16(cpu, cpu->A);
  bus_write16(cpu, 0, dp(cpu, 0x1C), cpu->A);
  return kit_return(cpu, &f, 2, (uint16_t)(at + 8));
}

// Adds one to the word at direct page $20, which long_loop both adds into A and hands to this
// routine on each pass.
uint32_t sb_step(CpuState* cpu) {
  g_n.step++;
  BodyFrame f;
  const uint16_t at = g_at.step;
  KIT_GO(kit_prologue(cpu, &f, "step_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 8 + 6);
  uint16_t v = (uint16_t)(bus_read16(cpu, 0, dp(cpu, 0x20)) + 1);
  bus_write16(cpu, 0, dp(cpu, 0x20), v);
  kit_nz16(cpu, v);
  return kit_return(cpu, &f, 2, (uint16_t)(at + 2));
}

// X counts 3000 passes. Each pass adds the word at direct page $20 (starting at 1) to A and then
// calls step to add one to it, so A sums 1 through 3000. With decimal mode off, that is 4,501,500,
// which wraps to $AFFC in 16 bits and is stored at $18. Running this long is what makes the loop
// cross many slice deadlines.
uint32_t sb_long_loop(CpuState* cpu) {
  g_n.long_loop++;
  BodyFrame f;
  const uint16_t at = g_at.long_loop;
  KIT_GO(kit_prologue(cpu, &f, "long_loop_M0X0", at));
  KIT_GO(head(cpu, at, false));
  kit_charge(cpu, 3 + 3 + 5 + 3);
  cpu->X = 3000;
  kit_nz16(cpu, cpu->X);
  cpu->Y = 1;
  kit_nz16(cpu, cpu->Y);
  bus_write16(cpu, 0, dp(cpu, 0x20), cpu->Y);
  cpu->A = 0;
  kit_nz16(cpu, cpu->A);
  do {
    // The loop head at +11 is where the yielding run gives the processor back. The call to step is
    // made from +14, and the code after it resumes at +17.
    KIT_GO(head(cpu, (uint16_t)(at + 11), g_force));
    kit_charge(cpu, 2 + 5 + 6);
    cpu->C = 0;
    adc16(cpu, bus_read16(cpu, 0, dp(cpu, 0x20)));
    KIT_GO(kit_jsr(cpu, (uint16_t)(at + 14), g_at.step, kStepRow));
    KIT_GO(head(cpu, (uint16_t)(at + 17), false));
    kit_charge(cpu, 2 + 2);
    cpu->X--;
    kit_nz16(cpu, cpu->X);
    if (!cpu->Z) kit_extra(cpu);
  } while (!cpu->Z);
  KIT_GO(head(cpu, (uint16_t)(at + 20), false));
  kit_charge(cpu, 5 + 6);
  bus_write16(cpu, 0, dp(cpu, 0x18), cpu->A);
  return kit_return(cpu, &f, 2, (uint16_t)(at + 22));
}

// The end state the runs must agree on. The flags keep the order C, Z, V, N, I, Df, M, Xf, E that
// run() fills them in.
struct EndState {
  std::vector<uint8_t> ram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, flags[9];
  uint32_t resume;
  int slices;
};

struct BridgeDifferential : NativeFixture {
  std::vector<uint8_t> rom;
  SnesConsole* console = nullptr;
  std::vector<DispatchEntry> entries;
  ProgramModule module{};
  // When true, run() turns the coverage capture on before starting.
  bool capture = false;  // run with the coverage capture on

  void SetUp() override {
    NativeFixture::SetUp();
    rom = test_read_file(test_cart_path("rt_bridge"));
    // Guarantees the header reads and the reset vector at $7FFC lie inside the image.
    ASSERT_GE(rom.size(), 0x10000u);
    auto word = [&](size_t off) { return (uint16_t)(rom[off] | rom[off + 1] << 8); };
    g_at.add_words = word(0x05);
    g_at.inline_word = word(0x07);
    g_at.outer = word(0x09);
    g_at.inner = word(0x0B);
    g_at.long_loop = word(0x0D);
    g_at.step = word(0x0F);
    g_at.far_mul = (uint32_t)rom[0x11] | rom[0x12] << 8 | rom[0x13] << 16;
    // Pins the far routine to bank $01, so its call is a true far call.
    ASSERT_EQ(g_at.far_mul, 0x018000u);
    g_at.wrapper = word(0x14);
    g_at.dropper = word(0x16);
  }
  void TearDown() override {
    bus_attach_console(nullptr);
    if (console) snes_destroy(console);
    NativeFixture::TearDown();
  }

  // Every run resets the runtime, rebuilds the console from the same ROM and zeroes the counters,
  // so the three modes start alike and can be compared byte for byte.
  EndState run(Mode mode) {
    native_runtime_reset();
    if (capture) {
      coverage_set_launch(0, -1, 1);
      coverage_set_identity("rt_bridge", "main", "", "lorom");
    }
    g_n = {};
    g_force = mode == kNativeYieldAtLoops;
    if (console) snes_destroy(console);
    console = snes_create(g_ram);
    EXPECT_TRUE(snes_load(console, rom.data(), rom.size()));
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    // The interpreter-only run registers no module, so every call in it is interpreted.
    if (mode != kInterpreterOnly) {
      auto row = [](uint32_t key, RecompFunc fn, uint8_t inline_bytes) {
        return DispatchEntry{key, {fn, nullptr, nullptr, nullptr}, inline_bytes};
      };
      // Only inline_word carries an inline byte count. Its 2 moves the caller past the data word
      // after the call.
      entries = {row(g_at.add_words, sb_add_words, 0), row(g_at.inline_word, sb_inline_word, 2),
                 row(g_at.outer, sb_outer, 0),         row(g_at.inner, sb_inner, 0),
                 row(g_at.long_loop, sb_long_loop, 0), row(g_at.step, sb_step, 0),
                 row(g_at.far_mul, sb_far_mul, 0),     row(g_at.dropper, sb_dropper, 0)};
      // Puts the rows in ascending pc24 order, whatever order they are listed in above.
      std::sort(entries.begin(), entries.end(),
                [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
      // The module points into entries' storage, which is a fixture member and so outlives the
      // registration.
      module = ProgramModule{"main", nullptr, entries.data(), (uint32_t)entries.size(), nullptr, 0, 0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    // Slices from the reset vector, each with a deadline a little way ahead, until the program
    // has written its result and sits in its final loop.
    sched_resume_pc = rom[0x7FFC] | rom[0x7FFD] << 8;
    EndState end{};
    // Allows at most 5000 slices, each with a deadline 20,000 master clocks ahead. After each
    // slice there must be no call-stack frame and no pending yield.
    for (end.slices = 0; end.slices < 5000; ++end.slices) {
      deadline_set(g_cpu.master_clock + 20000);
      EXPECT_EQ(interp_run_slice(&g_cpu, sched_resume_pc_get()), 1);
      deadline_set(0);
      EXPECT_EQ(RecompCallStack.depth, 0);
      EXPECT_EQ(yield_pending(), 0);
      // The program is done once the word at RAM 0 is nonzero and the next slice would resume at
      // $00:8003.
      if ((g_ram[0] | g_ram[1]) && sched_resume_pc == 0x008003) break;
    }
    end.ram.assign(g_ram, g_ram + kRamSize);
    end.a = g_cpu.A;
    end.x = g_cpu.X;
    end.y = g_cpu.Y;
    end.s = g_cpu.S;
    end.d = g_cpu.D;
    end.db = g_cpu.DB;
    end.pb = g_cpu.PB;
    const uint8_t fl[9] = {g_cpu.C, g_cpu.Z, g_cpu.V, g_cpu.N, g_cpu.I, g_cpu.Df, g_cpu.M, g_cpu.Xf, g_cpu.E};
    std::copy(fl, fl + 9, end.flags);
    end.resume = sched_resume_pc;
    return end;
  }
};

int count_resumes(uint8_t reason) {
  int n = 0;
  // The ring keeps at most kResumeRingSize records. Once more than that have been written, only
  // the held ones are scanned, and their order does not matter.
  uint64_t held = std::min<uint64_t>(g_interp_rings.resume_count, kResumeRingSize);
  for (uint64_t i = 0; i < held; ++i)
    if (g_interp_rings.resumes[i].reason == reason) n++;
  return n;
}

// Checks both the expected end (resume at $8003 with $600D in RAM 0) and equality with the
// reference run. first_diff reaches the full size only when all of work RAM matches.
void expect_same(const EndState& want, const EndState& got, const char* what) {
  EXPECT_EQ(got.resume, 0x008003u) << what;
  EXPECT_EQ(got.ram[0] | got.ram[1] << 8, 0x600D) << what;
  size_t first_diff = 0;
  while (first_diff < want.ram.size() && want.ram[first_diff] == got.ram[first_diff]) first_diff++;
  EXPECT_EQ(first_diff, want.ram.size()) << what << ": work RAM differs first at offset " << first_diff;
  EXPECT_EQ(got.a, want.a) << what;
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.s, want.s) << what;
  EXPECT_EQ(got.d, want.d) << what;
  EXPECT_EQ(got.db, want.db) << what;
  EXPECT_EQ(got.pb, want.pb) << what;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got.flags[i], want.flags[i]) << what << " flag " << i;
}

TEST_F(BridgeDifferential, InterpreterAloneNativeStandInsAndLoopYieldsAgree) {
  EndState interp = run(kInterpreterOnly);
  EXPECT_EQ(interp.ram[0] | interp.ram[1] << 8, 0x600D);
  EXPECT_EQ(interp.resume, 0x008003u);
  EXPECT_GT(interp.slices, 10);  // the long loop crossed many deadlines
  EXPECT_EQ(g_n.step, 0);

  EndState native = run(kNative);
  expect_same(interp, native, "native stand-ins");
  EXPECT_EQ(g_n.add_words, 1);
  EXPECT_EQ(g_n.far_mul, 1);
  EXPECT_EQ(g_n.inline_word, 1);
  EXPECT_EQ(g_n.outer, 1);
  EXPECT_EQ(g_n.inner_unwinds, 1);
  // At least one, because after a deadline unwind the loop can be entered again.
  EXPECT_GE(g_n.long_loop, 1);
  EXPECT_GT(g_n.step, 100);
  EXPECT_GT(count_resumes(kResumeDeadlineUnwind), 0);  // native code gave the processor back
  EXPECT_EQ(g_n.dropper, 1);
  EXPECT_EQ(g_n.dropper_escapes, 1);

  EndState yielding = run(kNativeYieldAtLoops);
  expect_same(interp, yielding, "stand-ins yielding at loop heads");
  EXPECT_EQ(g_n.far_mul, 1);
  // Two or more yield unwinds, since far_mul's and long_loop's heads are both forced.
  EXPECT_GE(count_resumes(kResumeYieldUnwind), 2);  // both loops were handed back at their heads
  EXPECT_GT(g_n.step, 100);
}

// The capture only watches: each of the three runs ends the same with it on as with it off, and
// it saw the calls that had no native form.
TEST_F(BridgeDifferential, CaptureOnChangesNothingInAnyOfTheThreeRuns) {
  const std::string dir = test_temp_dir("bridge_coverage");
  // Points the capture at a temporary directory for the length of the loop. The variable is unset
  // again after the loop.
  setenv("QUARTZLINE_COVERAGE_DIR", dir.c_str(), 1);
  const struct {
    Mode mode;
    const char* name;
    // The lowest number of discovery rows the capture must hold after the run. All calls are
    // interpreted in the first mode, so more are expected there.
    uint32_t min_sites;
  } runs[] = {{kInterpreterOnly, "interpreter alone", 9},
              {kNative, "native stand-ins", 1},
              {kNativeYieldAtLoops, "stand-ins yielding at loop heads", 1}};
  for (const auto& r : runs) {
    // Each mode runs with the capture off and then on. The run with it off is the reference.
    capture = false;
    EndState off = run(r.mode);
    capture = true;
    EndState on = run(r.mode);
    expect_same(off, on, r.name);
    // The execution share's interpreted cycles: all of them without native code, a part with it.
    if (r.mode == kInterpreterOnly) EXPECT_EQ(interp_total_cycles, g_cpu.cycles);
    else EXPECT_TRUE(interp_total_cycles > 0 && interp_total_cycles < g_cpu.cycles) << r.name;
    EXPECT_GE(coverage_discovery_count(), r.min_sites) << r.name;
    ASSERT_NE(coverage_cost_table(), nullptr) << r.name;
    EXPECT_EQ(coverage_dropped_cost_samples(), 0u) << r.name;
  }
  // Leaves the capture off and its state cleared, so later tests start without it.
  capture = false;
  unsetenv("QUARTZLINE_COVERAGE_DIR");
  coverage_reset_for_tests();
}
}  // namespace
