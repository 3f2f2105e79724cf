// The interpreter bridge, the scheduler and the fallbacks on small programs placed in a
// synthetic LoROM image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "native_fixture.h"
#include "runtime/coverage.h"
#include "runtime/interp_fallback.h"
#include "runtime/write_log.h"
#include "support/synth_image.h"
#include "support/test_paths.h"

namespace {
struct Calls {
  int count;
  uint8_t hrv;
  uint16_t s;
};
Calls g_calls[4];

// $00:9000: INX, RTS (or RTL) as a native body (it leaves S as after its RTS).
uint32_t nat_inx(CpuState* cpu) {
  g_calls[0].count++;
  g_calls[0].hrv = cpu->host_return_valid;
  g_calls[0].s = cpu->S;
  cpu->X = cpu->Xf ? (uint8_t)(cpu->X + 1) : (uint16_t)(cpu->X + 1);
  cpu->S = (uint16_t)(cpu->S + cpu->host_return_valid);  // as after its RTS or RTL
  return 0;
}
// $00:A000: yields at its entry when the deadline has passed.
uint32_t nat_deadline(CpuState* cpu) {
  g_calls[1].count++;
  call_stack_push("nat_deadline");
  if (deadline_reached(cpu)) {
    call_stack_pop_yield();
    return scheduler_yield(cpu, 0x00A000);
  }
  cpu->S = (uint16_t)(cpu->S + 2);
  call_stack_pop();
  return 0;
}
// $00:9100: calls the interpreted routine at $00:B000 through interp_call.
uint32_t nat_calls_interp(CpuState* cpu) {
  g_calls[2].count++;
  call_stack_push("nat_calls_interp");
  bus_write8(cpu, 0, cpu->S, 0x91);
  bus_write8(cpu, 0, (uint16_t)(cpu->S - 1), 0x02);
  cpu->S = (uint16_t)(cpu->S - 2);
  uint32_t r = interp_call(cpu, 0x00B000, 0x009100, 2, nullptr);
  g_calls[2].s = (uint16_t)r;
  call_stack_pop();
  if (r) return r - 1;
  cpu->S = (uint16_t)(cpu->S + 2);
  return 0;
}
// $00:9200: arms a yield and, wrongly, returns as if nothing happened.
uint32_t nat_forgets_yield(CpuState* cpu) {
  g_calls[3].count++;
  scheduler_yield(cpu, 0x00BEEF);
  cpu->S = (uint16_t)(cpu->S + 2);
  return 0;
}

const DispatchEntry kEntries[] = {
    {0x009000, {nat_inx, nat_inx, nat_inx, nat_inx}, 0},
    {0x009100, {nat_calls_interp, nat_calls_interp, nat_calls_interp, nat_calls_interp}, 0},
    {0x009200, {nat_forgets_yield, nat_forgets_yield, nat_forgets_yield, nat_forgets_yield}, 0},
    {0x009300, {nat_inx, nat_inx, nat_inx, nat_inx}, 2},
    {0x00A000, {nat_deadline, nat_deadline, nat_deadline, nat_deadline}, 0},
};
const ProgramModule kModule{"main", nullptr, kEntries, 5, nullptr, 0, 0, {}, nullptr, nullptr};

const Tier2Discovery* find_row(uint32_t site, uint32_t target, uint8_t kind) {
  for (uint32_t i = 0; i < coverage_discovery_count(); i++) {
    const Tier2Discovery* d = coverage_discovery_at(i);
    if (d->site == site && d->target == target && d->site_kind == kind) return d;
  }
  return nullptr;
}

struct BridgeTest : NativeFixture {
  SnesConsole* console = nullptr;
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x20000, 0xEA);

  void SetUp() override {
    NativeFixture::SetUp();
    std::memset(g_calls, 0, sizeof g_calls);
    // Interpreted stand-ins for the native bodies, for runs that do not bounce.
    img.put(0x009000, {0xE8, 0x60});  // INX; RTS
    img.put(0x009300, {0xE8, 0x60});
  }
  void TearDown() override {
    bus_attach_console(nullptr);
    if (console) snes_destroy(console);
    NativeFixture::TearDown();
  }
  void load(bool with_module = true) {
    console = snes_create(g_ram);
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(cart_load(console->cart, kCartLoRom, img.bytes.data(), (uint32_t)img.bytes.size(), 0));
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    if (with_module) dispatch_bind_module(&kModule);
  }
  uint8_t last_resume_reason() const {
    return g_interp_rings.resumes[(g_interp_rings.resume_count - 1) % kResumeRingSize].reason;
  }
};

TEST_F(BridgeTest, BranchToItselfIsQuiescentAfter65Instructions) {
  img.put(0x008000, {0x80, 0xFE});
  load();
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x008000u);
  EXPECT_EQ(last_resume_reason(), kResumeQuiescent);
  EXPECT_EQ(g_interp_rings.step_count, 65u);
  // The backward branch is one edge record whose count grows.
  EXPECT_EQ(g_interp_rings.edge_count, 2u);  // the run's entry, then the branch
  EXPECT_EQ(g_interp_rings.edges[1].kind, kEdgeBranch);
  EXPECT_EQ(g_interp_rings.edges[1].repeat, 64u);
  EXPECT_EQ(sched_depth, 0);
  EXPECT_EQ(interp_depth, 0);
  EXPECT_EQ(RecompCallStack.depth, 0);
}

TEST_F(BridgeTest, SpinOnWorkRamIsQuiescentButOnItsLowMirrorOnlyTheDeadlineEndsIt) {
  img.put(0x008000, {0xAF, 0x10, 0x00, 0x7E, 0xF0, 0xFA});  // LDA $7E0010; BEQ back
  img.put(0x008100, {0xAF, 0x10, 0x00, 0x00, 0xF0, 0xFA});  // LDA $000010; BEQ back
  load();
  uint64_t start = g_cpu.master_clock;
  deadline_set(start + 200000);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(last_resume_reason(), kResumeQuiescent);
  EXPECT_LT(g_cpu.master_clock, start + 20000);

  start = g_cpu.master_clock;
  deadline_set(start + 200000);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008100), 1);
  EXPECT_EQ(last_resume_reason(), kResumeDeadline);
  EXPECT_GE(g_cpu.master_clock, start + 200000);
  uint32_t pc = sched_resume_pc_get();
  EXPECT_TRUE(pc == 0x008100 || pc == 0x008104) << std::hex << pc;
}

TEST_F(BridgeTest, WaitForInterruptEndsASliceAfterTheWai) {
  img.put(0x008000, {0xCB, 0x80, 0xFE});  // WAI; BRA self
  load();
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x008001u);
  EXPECT_EQ(last_resume_reason(), kResumeWai);
  EXPECT_EQ(sched_waiting_take(), 1);
  EXPECT_EQ(sched_waiting_take(), 0);
}

TEST_F(BridgeTest, TimerIrqEndsASliceFromItsSecondStep) {
  // Interrupts enabled and the IRQ already signalled at entry: the first instruction still runs
  // (the slice stops neither at $8000, the first step, nor at $8002, the third).
  img.put(0x008000, {0xEA, 0xEA, 0xEA, 0x80, 0xFE});  // NOP; NOP; NOP; BRA self
  load();
  g_cpu.I = 0;
  console->irq_line = 1;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x008001u);
  EXPECT_EQ(last_resume_reason(), kResumeIrqPending);
}

TEST_F(BridgeTest, CallWithANativeBodyRunsNoInterpretedCalleeAndSkipsInlineBytes) {
  // JSR $9300 (2 inline bytes follow), JSL $009000, BRA self.
  img.put(0x008000, {0x20, 0x00, 0x93, 0xFF, 0xFF, 0x22, 0x00, 0x90, 0x00, 0x80, 0xFE});
  load();
  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x008009u);
  EXPECT_EQ(g_calls[0].count, 2);
  EXPECT_EQ(g_calls[0].hrv, 3);    // the JSL
  EXPECT_EQ(g_calls[0].s, 0x01ED);  // three return bytes pushed
  EXPECT_EQ(g_cpu.S, 0x01F0);
  EXPECT_EQ(g_cpu.X, 2);
  EXPECT_EQ(g_cpu.PB, 0x00);
  uint64_t held = g_interp_rings.step_count;
  for (uint64_t i = 0; i < held; ++i) EXPECT_LT(g_interp_rings.steps[i].pc, 0x009000u);
}

TEST_F(BridgeTest, BounceSwitchForbidsSliceBouncesOnly) {
  ScopedEnv off("QUARTZLINE_LLE_BOUNCE", "0");
  img.put(0x008000, {0x20, 0x00, 0x90, 0x80, 0xFE});  // JSR $9000; BRA self
  img.put(0x008100, {0x20, 0x00, 0x90, 0x60});        // JSR $9000; RTS
  load();
  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(g_calls[0].count, 0);
  EXPECT_EQ(g_cpu.X, 1);  // the interpreted INX
  // A fallback run still bounces.
  g_cpu.S = 0x01EE;
  EXPECT_EQ(interp_call(&g_cpu, 0x008100, 0x008000, 2, nullptr), 0u);
  EXPECT_EQ(g_calls[0].count, 1);
  EXPECT_EQ(g_cpu.S, 0x01F0);
  EXPECT_EQ(g_cpu.X, 2);
}

TEST_F(BridgeTest, ForcedInterpretTargetsIgnoreTheFastRomBit) {
  std::string dir = test_temp_dir("rt_targets");
  std::string file = dir + "/targets.txt";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("# forced\n809000\nnot a number\n", f);
  fclose(f);
  ScopedEnv env("QUARTZLINE_LLE_INTERP_TARGET_FILE", file.c_str());
  ScopedEnv one("QUARTZLINE_LLE_INTERP_TARGET", "C12345");
  img.put(0x008000, {0x20, 0x00, 0x90, 0x80, 0xFE});
  load();
  EXPECT_TRUE(interp_forced_target(0x009000));
  EXPECT_TRUE(interp_forced_target(0x809000));
  EXPECT_TRUE(interp_forced_target(0x412345));
  EXPECT_FALSE(interp_forced_target(0x009001));
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(g_calls[0].count, 0);
  EXPECT_EQ(g_cpu.X, 1);
}

TEST_F(BridgeTest, StepCapBailsAFallbackRunButNotASliceThatKeepsWriting) {
  ScopedEnv cap("QUARTZLINE_INTERP_STEP_CAP", "10");
  EXPECT_EQ(interp_step_cap(), 1000);
  img.put(0x008000, {0x80, 0xFE});                    // BRA self
  img.put(0x008100, {0xEE, 0x00, 0x02, 0x80, 0xFB});  // INC $0200; BRA back
  load();
  g_cpu.S = 0x01F0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_goto(&g_cpu, 0x008000, 0x00C123, 0x01F5), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_interp_rings.step_count, 1000u);
  EXPECT_EQ(g_cpu.S, 0x01F5);
  EXPECT_EQ(interp_fallback_capped, 1u);
  EXPECT_NE(err.find("[interp_cap] entry=$008000 last=$008000 op=$80"), std::string::npos) << err;
  EXPECT_NE(err.find("[interp_fallback] interp_goto site=$00C123 target=$008000 stopped at the step cap"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[diag] PC=$008000 op=$80"), std::string::npos) << err;
  EXPECT_EQ(last_resume_reason(), kResumeStepCap);

  deadline_set(g_cpu.master_clock + 8 * 50000);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008100), 1);
  EXPECT_EQ(last_resume_reason(), kResumeDeadline);
  EXPECT_GT(g_interp_rings.step_count, 1000u + 4000u);  // far past the cap, no bail
}

TEST_F(BridgeTest, FallbackCallResults) {
  img.put(0x00B000, {0xE8, 0x60});        // INX; RTS
  img.put(0x00B100, {0x68, 0x68, 0x60});  // PLA; PLA (drop the pushed return address); RTS
  load();
  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_call(&g_cpu, 0x00B000, 0x008000, 2, nullptr), 0u);
  EXPECT_EQ(g_cpu.S, 0x01F2);

  // Two native frames: F0 entered at $01F0 and F1 at $01EE; F1's call pushed two more bytes.
  // The routine drops F1's return address and returns into F0: F1 must unwind.
  call_stack_clear();
  g_cpu.host_return_valid = 2;
  g_cpu.S = 0x01F0;
  call_stack_push("F0");
  g_cpu.S = 0x01EE;
  call_stack_push("F1");
  g_cpu.S = 0x01EC;
  uint32_t r = interp_call(&g_cpu, 0x00B100, 0x008000, 2, nullptr);
  EXPECT_GE(r, 1u);
  EXPECT_EQ(g_cpu.S, 0x01F0);
  EXPECT_EQ(interp_fallback_count, 2u);
}

TEST_F(BridgeTest, ReturnInsideABounceYieldsWithTheReturnAddress) {
  load();
  call_stack_push("bounced_body");
  bounce_owner_depth = 1;
  bounce_base = 0;
  EXPECT_EQ(interp_return(&g_cpu, 0x80ABCD, 0x008000), YIELD_UNWIND);
  EXPECT_EQ(g_yield.pending, 1);
  EXPECT_EQ(g_yield.resume_pc, 0x80ABCDu);
  EXPECT_EQ(g_yield.owner_depth, 1);
  EXPECT_EQ(g_yield.was_deadline, 0);
  EXPECT_EQ(interp_tail_jump(&g_cpu, 0x008123, 0x008000, 0x01F0, 2), YIELD_UNWIND);
  EXPECT_EQ(g_yield.resume_pc, 0x008123u);
}

// Inside a bounce with a base (a native body called from native code the run bounced into), a
// return yields only when it does not climb above the running fallback run's exit stack
// pointer; above it, the return belongs to the fallback run and is interpreted.
TEST_F(BridgeTest, ReturnInsideANestedBounceYieldsUnlessItClimbsAboveTheRunsExit) {
  img.put(0x00C000, {0x60});  // RTS
  load();
  const struct {
    int16_t s_offset;  // S relative to the run's exit S
    bool yields;
  } cases[] = {{0, true}, {-2, true}, {-0x100, true}, {2, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.s_offset);
    call_stack_clear();
    call_stack_push("bouncer");
    call_stack_push("bounced_body");
    bounce_owner_depth = 1;
    bounce_base = 1;
    g_current_run = CurrentRun{0x01E0, 1, 0};
    g_yield = YieldInFlight{};
    g_cpu.S = (uint16_t)(0x01E0 + t.s_offset);
    uint32_t r = interp_return(&g_cpu, 0x00C000, 0x008000);
    EXPECT_EQ(g_yield.pending, t.yields ? 1 : 0);
    if (t.yields) {
      EXPECT_EQ(r, (uint32_t)YIELD_UNWIND);
      EXPECT_EQ(g_yield.resume_pc, 0x00C000u);
    }
  }
  // In a slice the return always yields, wherever S stands.
  g_current_run = CurrentRun{0x01E0, 1, 1};
  g_yield = YieldInFlight{};
  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_return(&g_cpu, 0x00C000, 0x008000), (uint32_t)YIELD_UNWIND);
  g_yield = YieldInFlight{};
  g_current_run = CurrentRun{};
  bounce_owner_depth = 0;
  bounce_base = 0;
  call_stack_clear();
}

// A slice bounces into A; A falls back to the interpreter for B; B calls C natively, and C
// meets the deadline. The fallback run hands the yield on, A passes it out, and the slice
// stores C's address as the next resume address.
TEST_F(BridgeTest, DeadlineYieldTravelsThroughANestedFallbackRun) {
  img.put(0x008000, {0x20, 0x00, 0x91, 0x80, 0xFE});  // JSR $9100 (A); BRA self
  img.put(0x00B000, {0x20, 0x00, 0xA0, 0x60});        // B: JSR $A000 (C); RTS
  load();
  g_cpu.S = 0x01F0;
  deadline_set(g_cpu.master_clock + 1);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(g_calls[2].count, 1);
  EXPECT_EQ(g_calls[2].s, (uint16_t)YIELD_UNWIND);  // what interp_call gave A
  EXPECT_EQ(g_calls[1].count, 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x00A000u);
  EXPECT_EQ(last_resume_reason(), kResumeDeadlineUnwind);
  EXPECT_EQ(yield_pending(), 0);
  EXPECT_EQ(RecompCallStack.depth, 0);
  EXPECT_EQ(interp_depth, 0);
  EXPECT_EQ(bounce_owner_depth, 0);
  // The return addresses of the JSR to A, A's call of B and B's JSR to C stay on the stack.
  EXPECT_EQ(g_cpu.S, 0x01F0 - 6);
}

TEST_F(BridgeTest, YieldLeftPendingAtTheEndOfASliceIsCleared) {
  img.put(0x008000, {0x20, 0x00, 0x92, 0x80, 0xFE});  // JSR $9200; BRA self
  load();
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$00BEEF)\n");
  EXPECT_EQ(yield_pending(), 0);
}

using SchedulerTest = NativeFixture;

TEST_F(SchedulerTest, DeadlineReachedOnlyInsideASliceAndABounce) {
  const struct {
    const char* what;
    int sched, bounce;
    uint64_t deadline, clock;
    int want;
  } cases[] = {
      {"slice, bounce, past", 1, 1, 1000, 1000, 1},
      {"slice, bounce, before", 1, 1, 1000, 999, 0},
      {"no deadline", 1, 1, 0, 5000, 0},
      {"interrupt run: no slice", 0, 1, 1000, 5000, 0},
      {"slice without a bounce", 1, 0, 1000, 5000, 0},
  };
  for (const auto& c : cases) {
    sched_depth = c.sched;
    bounce_owner_depth = c.bounce;
    deadline_fired = 0;
    deadline_set(c.deadline);
    g_cpu.master_clock = c.clock;
    EXPECT_EQ(deadline_reached(&g_cpu), c.want) << c.what;
    EXPECT_EQ(deadline_fired, c.want) << c.what;
  }
  EXPECT_EQ(deadline_reached(nullptr), 0);
  sched_depth = 1;
  bounce_owner_depth = 1;
  deadline_set(10);
  g_cpu.master_clock = 10;
  ASSERT_EQ(deadline_reached(&g_cpu), 1);
  EXPECT_EQ(scheduler_yield(&g_cpu, 0x1808123), YIELD_UNWIND);
  EXPECT_EQ(g_yield.was_deadline, 1);
  EXPECT_EQ(g_yield.resume_pc, 0x808123u);
  EXPECT_EQ(deadline_fired, 0);
  scheduler_reset_idle();
  EXPECT_EQ(sched_depth, 0);
  EXPECT_EQ(g_yield.pending, 0);
}

TEST_F(SchedulerTest, ReturnTestsAgainstTheBounceBase) {
  // Frames: the interpreter run (0), the bounced body (1) entered at $01E0, its callee (2).
  g_cpu.S = 0x01F0;
  call_stack_push_interp("interp@$008000");
  g_cpu.S = 0x01E0;
  call_stack_push("bounced");
  g_cpu.S = 0x01E0;
  call_stack_push("callee");
  EXPECT_EQ(returns_to_bouncer(), 0);  // no bounce active
  bounce_owner_depth = 1;
  bounce_base = 1;
  EXPECT_EQ(returns_to_bouncer(), 1);  // the callee shares the base's entry S
  RecompCallStack.entry_s[2] = 0x01DE;
  EXPECT_EQ(returns_to_bouncer(), 0);
  RecompCallStack.depth = 2;
  EXPECT_EQ(returns_to_bouncer(), 1);  // nothing above the base

  g_current_run = CurrentRun{0x01F0, 1, 1};  // a slice
  EXPECT_EQ(return_escapes_bounce(0x01E2, 0x01E4), 1);
  EXPECT_EQ(return_escapes_bounce(0x01E0, 0x01E2), 0);  // S before is the base's own entry S
  EXPECT_EQ(above_s_exit(0x01F2), 0);                  // slices have no exit level
  g_current_run = CurrentRun{0x01F0, 1, 0};             // a fallback run
  EXPECT_EQ(above_s_exit(0x01F2), 1);
  EXPECT_EQ(above_s_exit(0x01F0), 0);
  EXPECT_EQ(return_escapes_bounce(0x01E2, 0x01F2), 0);  // its return leaves the fallback level
  EXPECT_EQ(return_escapes_bounce(0x01F0, 0x01F2), 1);  // unless it starts right at it
  g_current_run = CurrentRun{};
  EXPECT_EQ(return_escapes_bounce(0x01E2, 0x01E4), 0);  // no run active
}

TEST_F(SchedulerTest, InterpreterFrameNames) {
  const char* a = interp_frame_name(0x808000);
  EXPECT_STREQ(a, "interp@$808000");
  EXPECT_EQ(interp_frame_name(0x808000), a);
  for (uint32_t i = 1; i < 4096; ++i) interp_frame_name(0x010000 + i);
  EXPECT_STREQ(interp_frame_name(0x7F0000), "interp@(table full)");
  EXPECT_EQ(interp_frame_name(0x808000), a);
}

using InterpBusTest = NativeFixture;

TEST_F(InterpBusTest, FlushThresholdSwitch) {
  const struct {
    const char* value;
    uint64_t want;
  } cases[] = {{nullptr, 1024}, {"", 1024}, {"-1", 0}, {"0x10", 16}, {"010", 8}, {"5000", 5000}};
  for (const auto& c : cases) {
    unsetenv("QUARTZLINE_LLE_APU_FLUSH_THRESH");
    if (c.value) setenv("QUARTZLINE_LLE_APU_FLUSH_THRESH", c.value, 1);
    env_cache_clear_for_tests();
    interp_bus_reset_for_tests();
    EXPECT_EQ(apu_flush_threshold(), c.want) << (c.value ? c.value : "unset");
  }
  unsetenv("QUARTZLINE_LLE_APU_FLUSH_THRESH");
}

TEST_F(InterpBusTest, VolatileReadsAndTheReadCache) {
  EXPECT_TRUE(interp_volatile_address(0x000010));
  EXPECT_TRUE(interp_volatile_address(0x804212));
  EXPECT_TRUE(interp_volatile_address(0x002140));
  EXPECT_FALSE(interp_volatile_address(0x7E0010));
  EXPECT_FALSE(interp_volatile_address(0x008000));
  g_ram[0x10] = 5;
  interp_bus_read8(&g_cpu, 0x000010);
  EXPECT_EQ(g_interp_bus.volatile_read_count, 1u);
  EXPECT_EQ(g_interp_bus.read_change_count, 1u);
  interp_bus_read8(&g_cpu, 0x000010);  // unchanged: no change counted
  EXPECT_EQ(g_interp_bus.read_change_count, 1u);
  uint32_t other = 0x000010 ^ 0x0100 ^ 0x01;  // another address, same cache row
  ASSERT_EQ(read_cache_row(other), read_cache_row(0x000010));
  interp_bus_read8(&g_cpu, other);
  interp_bus_read8(&g_cpu, 0x000010);
  EXPECT_EQ(g_interp_bus.read_change_count, 3u);
  EXPECT_EQ(g_interp_bus.volatile_read_count, 4u);
  // Work RAM through bank $7E is not volatile.
  interp_bus_read8(&g_cpu, 0x7E0010);
  EXPECT_EQ(g_interp_bus.volatile_read_count, 4u);
}

TEST_F(InterpBusTest, WordHooksServeOnlyPlainIoWords) {
  uint16_t w = 0;
  // A word read of $2140 counts one volatile read.
  EXPECT_TRUE(interp_bus_read16(&g_cpu, 0x002140, 0x002141, &w));
  EXPECT_EQ(g_interp_bus.volatile_read_count, 1u);
  EXPECT_FALSE(interp_bus_read16(&g_cpu, 0x000010, 0x000011, &w));  // not I/O: bytes
  EXPECT_FALSE(interp_bus_read16(&g_cpu, 0x7E2140, 0x7E2141, &w));
  EXPECT_FALSE(interp_bus_read16(&g_cpu, 0x005FFF, 0x006000, &w));
  EXPECT_EQ(g_interp_bus.volatile_read_count, 1u);
  EXPECT_TRUE(interp_bus_write16(&g_cpu, 0x002100, 0x002101, 0x0F0F, 0));
  EXPECT_EQ(g_interp_bus.bus_write_count, 1u);
  EXPECT_FALSE(interp_bus_write16(&g_cpu, 0x002100, 0x002101, 0x0F0F, 1));  // read-modify-write
  EXPECT_EQ(g_interp_bus.bus_write_count, 1u);
}

TEST_F(InterpBusTest, AccessOffsetsWithinTheInstruction) {
  interp_access_arm();
  interp_bus_read8(&g_cpu, 0x7E0000 | 0x1234);  // 8 master cycles
  uint16_t w;
  interp_bus_read16(&g_cpu, 0x004016, 0x004017, &w);  // 12 + 12
  EXPECT_EQ(interp_access_offset(0x4016, -1), 8 + 2);
  EXPECT_EQ(interp_access_offset(0x4017, -1), 8 + 12 + 2);
  EXPECT_EQ(interp_access_offset(0x1234, -1), -1);
  EXPECT_EQ(g_interp_bus.access_count, 3u);
  EXPECT_EQ(g_interp_bus.access_sum, 32u);
  interp_access_disarm();
  EXPECT_EQ(interp_access_offset(0x4016, -1), -1);
}

TEST_F(InterpBusTest, RecentStepsPrintsWhatWasWritten) {
  for (uint32_t i = 0; i < 100; ++i) interp_step_record(0x008000 + i, 0x01F0, 0xEA);
  for (int i = 0; i < 5; ++i) interp_edge_record(0x008010, 0x008000, kEdgeBranch, 0x80, 0x01F0);
  resume_record_add(0, 0x008000, 0x01F0, kResumeDeadline, kResumeSet);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  recent_steps_print(512, f);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  EXPECT_EQ(out.rfind("[interp_recent] last 100 interp steps (of 100 total):\n  f0      $008000 op=EA sp=01F0\n", 0), 0u);
  EXPECT_EQ(count_lines_with(out, " op=EA sp=01F0\n"), 100);
  EXPECT_NE(out.find("[interp_edges] last 1 control transfers (of 1 recorded):\n"
                     "  f0     ..0      branch   $008010 -> $008000 op=80 sp=01F0 x5\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[interp_resume] last 1 resume-PC writes (of 1 total):\n"
                     "  f0      deadline        set            $000000 -> $008000 sp=01F0 depth=0 sched=0\n"),
            std::string::npos)
      << out;
}
}  // namespace

namespace {
struct WaitLoopTest : BridgeTest {
  // Bank $C0 of a 128 KiB LoROM image mirrors its first 32 KiB: $C0:xxxx lives at offset xxxx - $8000.
  void put_c0(uint16_t addr, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) img.bytes[(size_t)(addr - 0x8000) + i] = bytes[i];
  }
  void native_8bit_a() {
    g_cpu.E = 0;
    g_cpu.M = 1;
    g_cpu.Xf = 1;
    g_cpu.I = 0;
  }
};

TEST_F(WaitLoopTest, ZeroByteWaitRunsNativelyUntilTheIrqThenLeavesOnAByte) {
  put_c0(0x84B2, {0xA5, 0xD9, 0xF0, 0xFC, 0x80, 0xFE});  // LDA $D9; BEQ back; BRA self
  load(false);
  g_snes_globals.timer_irq_enabled = 1;
  console->v_irq_enable = 1;
  console->vtime = 216;
  native_8bit_a();
  EXPECT_EQ(interp_run_slice(&g_cpu, 0xC084B2), 1);
  uint8_t reason = last_resume_reason();
  EXPECT_TRUE(reason == kResumeD9Irq) << int(reason);
  EXPECT_EQ(g_interp_rings.step_count, 0u);  // nothing was interpreted
  EXPECT_GE(console->line, 216);
  uint32_t pc = sched_resume_pc_get();
  EXPECT_TRUE(pc == 0xC084B2 || pc == 0xC084B4) << std::hex << pc;

  console->irq_line = 0;
  g_ram[0xD9] = 0x80;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0xC084B2), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0xC084B6u);  // quiescent on the BRA after the loop
  EXPECT_EQ(g_cpu.A & 0xFF, 0x80);
  EXPECT_EQ(g_cpu.N, 1);
}

TEST_F(WaitLoopTest, VerticalBlankPollSkipsWholePeriods) {
  put_c0(0x849E, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0x80, 0xFE});  // LDA $4212; BPL back; BRA self
  load(false);
  g_frame_counter = 11;
  native_8bit_a();
  g_cpu.master_clock = 1364 * 10 + 100;
  snes_catch_up(console, g_cpu.master_clock);
  ASSERT_EQ(console->line, 10);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0xC0849E), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0xC084A3u);
  EXPECT_GE(g_cpu.master_clock, 306900u);
  // Without the jump the poll would have been interpreted some 7,000 times.
  EXPECT_LT(g_interp_rings.step_count, 100u);
}

TEST_F(WaitLoopTest, VerticalBlankPollIsInterpretedWhenSwitchedOff) {
  ScopedEnv off("QUARTZLINE_NO_VBLANK_FF", "1");
  put_c0(0x849E, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0x80, 0xFE});
  load(false);
  g_frame_counter = 11;
  native_8bit_a();
  g_cpu.master_clock = 1364 * 10 + 100;
  snes_catch_up(console, g_cpu.master_clock);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0xC0849E), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0xC084A3u);
  EXPECT_GT(g_interp_rings.step_count, 1000u);
}
}  // namespace

namespace {
uint32_t g_unwind_to_return = 0;
int g_interrupts[2];
void count_interrupt(int nmi) { g_interrupts[nmi ? 1 : 0]++; }

// $00:9400: gives the unwind count the test chose (as after its own RTS).
uint32_t nat_unwinds(CpuState* cpu) {
  cpu->S = (uint16_t)(cpu->S + 2);
  return g_unwind_to_return;
}
// $00:9500: falls back to the interpreter for $00:B200 and passes the result on.
uint32_t nat_nested(CpuState* cpu) {
  call_stack_push("nat_nested");
  bus_write8(cpu, 0, cpu->S, 0x95);
  bus_write8(cpu, 0, (uint16_t)(cpu->S - 1), 0x02);
  cpu->S = (uint16_t)(cpu->S - 2);
  uint32_t r = interp_call(cpu, 0x00B200, 0x009500, 2, nullptr);
  g_calls[2].s = (uint16_t)r;
  call_stack_pop();
  return r ? r - 1 : 0;
}
const DispatchEntry kUnwindEntries[] = {
    {0x009400, {nat_unwinds, nat_unwinds, nat_unwinds, nat_unwinds}, 0},
    {0x009500, {nat_nested, nat_nested, nat_nested, nat_nested}, 0},
};
const ProgramModule kUnwindModule{"main", nullptr, kUnwindEntries, 2, nullptr, 0, 0, {}, nullptr, nullptr};

using UnwindTest = BridgeTest;

// A nested run whose bounce returns 3 gives 5; its fallback gives 3 to the native caller.
TEST_F(UnwindTest, CountsTravelOutOfNestedRuns) {
  img.put(0x008000, {0x20, 0x00, 0x95, 0x60});  // JSR $9500; RTS
  img.put(0x00B200, {0x20, 0x00, 0x94, 0x60});  // JSR $9400; RTS
  load(false);
  dispatch_bind_module(&kUnwindModule);
  g_unwind_to_return = 3;
  g_cpu.S = 0x01F0;
  uint32_t r = interp_call(&g_cpu, 0x008000, 0x00C000, 2, nullptr);
  EXPECT_EQ(g_calls[2].s, 3);  // the nested fallback turned run result 5 into 3
  EXPECT_GE(r, 1u);             // the outer run stopped at the bounce: the call did not return normally
  EXPECT_EQ(interp_depth, 0);
  EXPECT_EQ(RecompCallStack.depth, 0);
}

TEST_F(UnwindTest, UnexpectedUnwindInASliceIsAContainedBail) {
  img.put(0x008000, {0x20, 0x00, 0x94, 0x80, 0xFE});  // JSR $9400; BRA self
  load(false);
  dispatch_bind_module(&kUnwindModule);
  g_unwind_to_return = 2;
  g_cpu.S = 0x01F0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[interp_bridge] yield-mode NLR exit (non-unwind) _air=2 target=$009400 frame=0 site=$008000 "
                     "sp_pre=$01EE sp=$01F0 s_enter=$01F0 - contained bail\n"),
            std::string::npos)
      << err;
  // Count 1 in a slice is an ordinary return.
  g_unwind_to_return = 1;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x008003u);
}

TEST_F(UnwindTest, InterruptRunStopsAfterItsRti) {
  img.put(0x008800, {0xE8, 0x40, 0xE8});  // INX; RTI; INX (never run)
  load(false);
  scheduler_set_interrupt_counter(count_interrupt);
  g_interrupts[0] = g_interrupts[1] = 0;
  g_cpu.E = 0;
  g_cpu.Xf = 1;
  // The interrupt entry's frame: PB, PC $8123, P.
  g_cpu.S = 0x01F0;
  bus_write8(&g_cpu, 0, 0x01F0, 0x00);
  bus_write8(&g_cpu, 0, 0x01EF, 0x81);
  bus_write8(&g_cpu, 0, 0x01EE, 0x23);
  bus_write8(&g_cpu, 0, 0x01ED, 0x30);
  g_cpu.S = 0x01EC;
  console->in_nmi = 1;
  EXPECT_EQ(interp_run_interrupt(&g_cpu, 0x008800), 1);
  EXPECT_EQ(g_cpu.X, 1);
  EXPECT_EQ(g_cpu.S, 0x01F0);
  EXPECT_EQ(g_interrupts[1], 1);
  console->in_nmi = 0;
  g_cpu.S = 0x01EC;
  interp_run_interrupt(&g_cpu, 0x008800);
  EXPECT_EQ(g_interrupts[0], 1);
  scheduler_set_interrupt_counter(nullptr);
}
}  // namespace

namespace {
using DispatchFallbackTest = BridgeTest;

TEST_F(DispatchFallbackTest, HandedOverBodyReturnsOrIsAbandonedBalanced) {
  ScopedEnv cap("QUARTZLINE_INTERP_STEP_CAP", "1000");
  img.put(0x00B000, {0xE8, 0x60});  // INX; RTS
  img.put(0x00B100, {0x80, 0xFE});  // BRA self
  load(false);
  g_cpu.S = 0x01E0;
  EXPECT_EQ(interp_dispatch(&g_cpu, 0x00B000, 0x00B000, 0x01E0, 2, 1), 0u);
  EXPECT_EQ(g_cpu.S, 0x01E2);
  EXPECT_EQ(g_cpu.X, 1);

  g_cpu.S = 0x01D0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_dispatch(&g_cpu, 0x00B100, 0x008F00, 0x01E0, 3, 0), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_cpu.S, 0x01E3);  // as if the body had returned
  ASSERT_EQ(g_abandons.distinct, 1);
  EXPECT_EQ(g_abandons.sites[0].site, 0x008F00u);
  EXPECT_NE(err.find("[interp_fallback] interp_dispatch site=$008F00 target=$00B100 stopped at the step cap"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[unresolved-abandon] first hit site=$008F00"), std::string::npos) << err;
}
// QUARTZLINE_WLOG_INTERP_TARGET names a hand-over target whose writes go to the per-call write
// log under the name "interp:scoped_target"; other targets are not logged.
TEST_F(DispatchFallbackTest, WatchedTargetsWritesGoToThePerCallLog) {
  std::string log = test_temp_dir("wlog_interp") + "/calls.txt";
  img.put(0x00B000, {0xA9, 0x42, 0x8D, 0x00, 0x03, 0x60});  // LDA #$42; STA $0300; RTS
  img.put(0x00B200, {0xA9, 0x17, 0x8D, 0x10, 0x03, 0x60});  // LDA #$17; STA $0310; RTS
  ScopedEnv file("QUARTZLINE_WLOG", log.c_str());
  ScopedEnv target("QUARTZLINE_WLOG_INTERP_TARGET", "00b000");
  load(false);
  interp_fallback_reset_for_tests();
  wlog_reset_for_tests();
  g_cpu.M = 1;
  g_cpu.S = 0x01E0;
  interp_dispatch(&g_cpu, 0x00B200, 0x00B200, 0x01E0, 2, 1);
  g_cpu.S = 0x01E0;
  interp_dispatch(&g_cpu, 0x00B000, 0x00B000, 0x01E0, 2, 1);
  EXPECT_EQ(g_ram[0x0300], 0x42);
  wlog_reset_for_tests();  // closes the log
  interp_fallback_reset_for_tests();
  std::vector<uint8_t> bytes = test_read_file(log);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("# CALL 0 interp:scoped_target "), std::string::npos) << text;
  EXPECT_NE(text.find("00:0300=42 w1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("0310"), std::string::npos) << text;
  EXPECT_NE(text.find("# EXIT 1 "), std::string::npos) << text;
}

// With the capture on, each fallback counts an entry and its outcome under its site, a scoped
// hand-over names the target as its site, and the interpreter notes its call and jump gaps and
// the routine it called in work RAM.
TEST_F(BridgeTest, FallbacksAndGapsFeedTheCoverageCapture) {
  ScopedEnv dir("QUARTZLINE_COVERAGE_DIR", test_temp_dir("bridge_capture").c_str());
  ScopedEnv cap("QUARTZLINE_INTERP_STEP_CAP", "10");
  img.put(0x00B000, {0xE8, 0x60});                    // INX; RTS
  img.put(0x008000, {0x80, 0xFE});                    // BRA self
  img.put(0x008100, {0x18, 0xFB, 0x6C, 0x00, 0x03});  // CLC; XCE; JMP ($0300)
  img.put(0x00C000, {0x20, 0x00, 0xB0, 0x22, 0x00, 0x20, 0x7E, 0x80, 0xFE});  // JSR $B000; JSL $7E2000; BRA self
  load();
  coverage_set_launch(0, -1, 1);
  coverage_set_reason_fn(dispatch_fallback_reason);
  g_ram[0x0300] = 0x00;
  g_ram[0x0301] = 0xC0;
  g_ram[0x2000] = 0x6B;  // RTL
  const uint8_t emulation_key = 1 << 1 | 1 | 1 << 2;  // M and X set, emulation

  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_call(&g_cpu, 0x00B000, 0x008000, 2, nullptr), 0u);
  const Tier2Discovery* call = find_row(0x008000, 0x00B000, kSiteIndirectDispatch);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->entry_key, emulation_key);
  EXPECT_EQ(call->completed, 1u);
  EXPECT_EQ(call->pending, 0u);
  EXPECT_STREQ(call->fallback_reason, "missing_entry");

  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_goto(&g_cpu, 0x008000, 0x00C123, 0x01F0), 0u);  // spins to the step cap
  testing::internal::GetCapturedStderr();
  const Tier2Discovery* spin = find_row(0x00C123, 0x008000, kSiteIndirectDispatch);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->bail, 1u);
  EXPECT_EQ(spin->pending, 0u);

  g_cpu.S = 0x01F0;
  const uint32_t rows_before = coverage_discovery_count();
  EXPECT_EQ(interp_dispatch(&g_cpu, 0x00B000, 0x009999, 0x01EE, 2, 1), 0u);
  EXPECT_EQ(coverage_discovery_count(), rows_before + 1);
  const Tier2Discovery* scoped = find_row(0x00B000, 0x00B001, kSiteIndirectDispatch);  // after the INX
  ASSERT_NE(scoped, nullptr);
  EXPECT_EQ(scoped->completed, 1u);
  EXPECT_EQ(scoped->pending, 0u);
  EXPECT_EQ(interp_fallback_count, 3u);

  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008100), 1);
  const uint8_t native_key = 1 << 1 | 1;
  const Tier2Discovery* jump = find_row(0x008102, 0x00C000, kSiteGotoGap);
  const Tier2Discovery* jsr = find_row(0x00C000, 0x00B000, kSiteCallGap);
  const Tier2Discovery* jsl = find_row(0x00C003, 0x7E2000, kSiteCallGap);
  ASSERT_TRUE(jump && jsr && jsl);
  EXPECT_EQ(jump->observed, 1u);
  EXPECT_EQ(jump->entry_key, native_key);
  EXPECT_EQ(jsr->observed, 1u);
  EXPECT_EQ(jsl->observed, 1u);
  ASSERT_EQ(coverage_ram_routine_count(), 1);
  EXPECT_EQ(coverage_ram_routine_at(0)->entry, 0x7E2000u);
  EXPECT_EQ(coverage_ram_routine_at(0)->first_caller, 0x00C003u);
  EXPECT_EQ(coverage_ram_routine_at(0)->snapshot[0], 0x6B);
  EXPECT_NE(coverage_cost_table(), nullptr);  // every interpreted instruction was charged
}

TEST_F(BridgeTest, AFallbackWhoseRunYieldsCountsAYield) {
  img.put(0x008000, {0x20, 0x00, 0x91, 0x80, 0xFE});  // JSR $9100 (native; falls back for $B000); BRA self
  img.put(0x00B000, {0x20, 0x00, 0xA0, 0x60});        // JSR $A000 (native; meets the deadline); RTS
  load();
  ScopedEnv dir("QUARTZLINE_COVERAGE_DIR", test_temp_dir("bridge_yield").c_str());
  coverage_set_launch(0, -1, 1);
  g_cpu.S = 0x01F0;
  deadline_set(g_cpu.master_clock + 1);
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008000), 1);
  const Tier2Discovery* row = find_row(0x009100, 0x00B000, kSiteIndirectDispatch);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->yielded, 1u);
  EXPECT_EQ(row->pending, 0u);
  EXPECT_EQ(row->completed, 0u);
}
}  // namespace

// The sound budget of a step's cycles is summed into a running double: whatever the step loop
// adds must be the very double of cycles * 17,088 / 357,368 worked in that order, or budgets
// (and the ticks they buy) drift apart from a run that computed each one. Operands through
// volatile so that nothing here is folded at compile time.
TEST_F(InterpBusTest, SoundBudgetOfEveryCycleCountIsTheDirectQuotient) {
  volatile double per_frame = 17088.0, frame_cycles = 357368.0;
  for (uint64_t cycles = 0; cycles < 5000; cycles++) {
    volatile double n = (double)cycles;
    const double want = n * per_frame / frame_cycles;
    const double got = interp_sound_budget_of(cycles);
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << cycles;
  }
  EXPECT_EQ(interp_sound_budget_of(357368), 17088.0);
}

namespace {
// $00:9600, $00:9700, $00:9800: the tail of an interrupt handler as a live row: INX, then its
// RTI (P and the return address pulled, P left as it is here), 7 cycles.
uint32_t nat_handler_tail(CpuState* cpu) {
  g_calls[0].count++;
  g_calls[0].hrv = cpu->host_return_valid;
  g_calls[0].s = cpu->S;
  cpu->X = (uint16_t)(cpu->X + 1);
  cpu->cycles += 7;
  cpu->S = (uint16_t)(cpu->S + 4);
  return 0;
}
const DispatchEntry kTailEntries[] = {
    {0x009600, {nat_handler_tail, nat_handler_tail, nat_handler_tail, nat_handler_tail}, 0},
    {0x009700, {nat_handler_tail, nat_handler_tail, nat_handler_tail, nat_handler_tail}, 0},
    {0x009800, {nat_handler_tail, nat_handler_tail, nat_handler_tail, nat_handler_tail}, 0},
    {0x009A00, {nullptr, nullptr, nullptr, nullptr}, 0},  // declared, not built yet
};
const ProgramModule kTailModule{"main", nullptr, kTailEntries, 4, nullptr, 0, 0, {}, nullptr, nullptr};

using JumpHandOverTest = BridgeTest;

// An interrupt's vector stub is one long jump: into a live row it is the handler's tail, entered
// with no return address, and the row's RTI ends the run as the interpreter's own would (S past
// the frame, PB from it). Into a pending row, after a push, or in a slice, the jump stays in the
// interpreter, whose code for the targets gives X + 2 where the row gives X + 1.
TEST_F(JumpHandOverTest, LongJumpAtTheTopOfAnInterruptRunEntersALiveRowAsItsTail) {
  img.put(0x008800, {0x5C, 0x00, 0x96, 0x00});  // JML $009600
  img.put(0x008810, {0xDC, 0x40, 0x00});        // JML [$0040]
  img.put(0x008820, {0x5C, 0x00, 0x9A, 0x00});  // JML $009A00
  img.put(0x008830, {0x48, 0x5C, 0x00, 0x97, 0x00});  // PHA; JML $009700
  img.put(0x008840, {0x5C, 0x00, 0x98, 0x00});  // JML $009800 (run as a slice)
  img.put(0x009600, {0xE8, 0xE8, 0x40});        // INX; INX; RTI
  img.put(0x009700, {0x68, 0xE8, 0xE8, 0x40});  // PLA; INX; INX; RTI
  img.put(0x009800, {0xE8, 0x80, 0xFE});        // INX; BRA self
  img.put(0x009A00, {0xE8, 0xE8, 0x40});        // INX; INX; RTI
  load(false);
  dispatch_bind_module(&kTailModule);
  g_ram[0x40] = 0x00;
  g_ram[0x41] = 0x96;
  g_ram[0x42] = 0x00;

  struct Case {
    uint32_t vector;
    bool row_runs;
    uint64_t jump_cycles;  // the jump's own: JML 4, JML [abs] 6
  };
  const Case cases[] = {{0x008800, true, 4}, {0x008810, true, 6}, {0x008820, false, 0}, {0x008830, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.vector);
    std::memset(g_calls, 0, sizeof g_calls);
    std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    g_cpu.E = 0;
    g_cpu.M = 1;
    g_cpu.Xf = 1;
    g_cpu.X = 0;
    g_cpu.PB = 0x00;
    // The interrupt entry's frame: PB $12, PC $3456, P $30.
    g_ram[0x01F0] = 0x12;
    g_ram[0x01EF] = 0x34;
    g_ram[0x01EE] = 0x56;
    g_ram[0x01ED] = 0x30;
    g_cpu.S = 0x01EC;
    const uint64_t cycles = g_cpu.cycles;
    EXPECT_EQ(interp_run_interrupt(&g_cpu, k.vector), 1);
    EXPECT_EQ(g_cpu.S, 0x01F0);
    EXPECT_EQ(g_cpu.PB, 0x12);
    EXPECT_EQ(g_cpu.X, k.row_runs ? 1 : 2);
    EXPECT_EQ(g_calls[0].count, k.row_runs ? 1 : 0);
    if (k.row_runs) {
      EXPECT_EQ(g_calls[0].hrv, 0);       // a jump pushes no return address
      EXPECT_EQ(g_calls[0].s, 0x01EC);    // and the row starts on the interrupt's frame
      EXPECT_EQ(g_cpu.cycles - cycles, k.jump_cycles + 7);
      EXPECT_EQ(g_dispatch_log.total, 1u);
      EXPECT_EQ(g_dispatch_log.events[0].pc24, 0x009600u);
      EXPECT_EQ(g_dispatch_log.events[0].found, 1);
    }
    EXPECT_EQ(interp_depth, 0);
    EXPECT_EQ(RecompCallStack.depth, 0);
  }

  // The main line's long jump is no tail of anything the interpreter can name.
  std::memset(g_calls, 0, sizeof g_calls);
  g_cpu.X = 0;
  g_cpu.S = 0x01F0;
  EXPECT_EQ(interp_run_slice(&g_cpu, 0x008840), 1);
  EXPECT_EQ(g_calls[0].count, 0);
  EXPECT_EQ(g_cpu.X, 1);
  EXPECT_EQ(sched_resume_pc_get(), 0x009801u);
}

// A row that gives 0 without leaving the interrupt's frame leaves the interpreter no address to
// go on from: the run ends there, and says so.
TEST_F(JumpHandOverTest, ATailThatStaysInsideTheFrameEndsTheRunWithALine) {
  img.put(0x008800, {0x5C, 0x00, 0x95, 0x00});  // JML $009500
  img.put(0x00B200, {0x60});                    // RTS
  load(false);
  dispatch_bind_module(&kUnwindModule);  // $00:9500 calls $00:B200 in the interpreter, gives 0
  g_cpu.E = 0;
  g_cpu.S = 0x01EC;
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_run_interrupt(&g_cpu, 0x008800), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[interp_bridge] jump hand-over to $009500 at $008800 returned with S=$01EC, inside the "
                     "interrupt's frame (S=$01EC at the jump); the interrupt run ends there"),
            std::string::npos)
      << err;
  EXPECT_EQ(interp_depth, 0);
}
}  // namespace
