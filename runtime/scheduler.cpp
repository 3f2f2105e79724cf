/*
 * Tracks the nesting of interpreter runs, the slice deadline and yields, all in plain global data.
 * interp_enter wraps every interpreter run: it saves the current-run record, breadcrumb and active
 * flag on the C stack, bumps the depth counters, runs the interpreter and restores everything in
 * reverse, so a nested run hands back its outer run's values. deadline_reached and scheduler_yield
 * let native code inside a slice's bounce stop and unwind to the run that bounced. The stack
 * helpers compare 16-bit S values, allowing for wrap-around, against the run's exit S and the
 * bounce base's entry S.
 */
#include "runtime/scheduler.h"

#include <cstdio>
#include <cstring>

#include "common/env.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

int sched_depth = 0;
int interp_depth = 0;
int bounce_owner_depth = 0;
int bounce_base = 0;
uint64_t sched_deadline = 0;
int deadline_fired = 0;
int sched_deadline_hold = 0;
uint32_t sched_resume_pc = 0;
int sched_waiting = 0;
uint8_t interp_active = 0;
YieldInFlight g_yield;
CurrentRun g_current_run;

namespace {
// Must stay a power of two, because slot indices are masked with kNameSlots - 1.
constexpr int kNameSlots = 4096;
struct NameSlot {
  uint32_t address;
  uint8_t used;
  char name[20];
};
NameSlot g_names[kNameSlots];

struct SchedSwitches {
  bool loaded;
  bool deadline_diag;
  bool trap_yield;
  unsigned long trap_lo, trap_hi;
};
SchedSwitches g_sw;
InterruptCountFn g_interrupt_counter = nullptr;
int g_diag_suppressed_prints = 0;
int g_diag_fired_prints = 0;

// Reads the environment once. The trap range is on only when both hex bounds parse from "lo-hi",
// and scheduler_reset_for_tests forces a reread.
const SchedSwitches& sw() {
  if (!g_sw.loaded) {
    g_sw.loaded = true;
    g_sw.deadline_diag = env_present("QUARTZLINE_DEADLINE_DIAG");
    const char* r = env_get("QUARTZLINE_TRAP_YIELD");
    g_sw.trap_yield = r && std::sscanf(r, "%lx-%lx", &g_sw.trap_lo, &g_sw.trap_hi) == 2;
  }
  return g_sw;
}

void clear_yield() {
  g_yield.pending = 0;
  g_yield.owner_depth = 0;
  g_yield.was_deadline = 0;
  deadline_fired = 0;
}
}  // namespace

// Open addressing: the address picks a start slot, and probing moves forward until it finds the
// address's own slot or a free one, which it claims. Names are never removed, so a returned
// pointer stays valid; when all 4096 slots hold other addresses, a shared fallback text comes
// back.
const char* interp_frame_name(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  uint32_t slot = (0u - 1615u * addr24) & (kNameSlots - 1);
  for (int n = 0; n < kNameSlots; ++n) {
    NameSlot& s = g_names[(slot + n) & (kNameSlots - 1)];
    if (s.used && s.address == addr24) return s.name;
    if (!s.used) {
      s.used = 1;
      s.address = addr24;
      std::snprintf(s.name, sizeof s.name, "interp@$%06X", addr24);
      return s.name;
    }
  }
  return "interp@(table full)";
}

int interp_enter(CpuState* cpu, uint32_t entry_pc, uint16_t s_exit, uint32_t* out_pc, uint32_t* out_ret,
                 int run_kind, int stop_at_rti) {
  interp_hook_set(interp_catch_up_hook);
  uint8_t saved_active = interp_active;
  interp_active = 1;
  bool slice = run_kind == kRunKindSlice;
  if (slice) sched_depth++;
  CurrentRun saved_run = g_current_run;
  g_current_run.s_exit = s_exit;
  g_current_run.active = 1;
  // Any nonzero kind marks the run as a slice here, while sched_depth counts only kRunKindSlice.
  g_current_run.slice = run_kind != 0 ? 1 : 0;
  interp_depth++;
  const char* saved_last = last_recomp_func;
  const char* name = interp_frame_name(entry_pc);
  last_recomp_func = name;
  call_stack_push_interp(name);
  // The run's interpreted cycles: what it charged less what native code charged in its bounces.
  const uint64_t cycles_before = cpu->cycles, bounced_before = interp_bounce_cycles;
  int r = interp_run(cpu, entry_pc & 0xFFFFFF, s_exit, out_pc, out_ret, run_kind, stop_at_rti);
  interp_total_cycles += (cpu->cycles - cycles_before) - (interp_bounce_cycles - bounced_before);
  interp_apu_settle();  // nothing outside a run sees a sound unit that is owed ticks
  interp_ipc = 0;
  call_stack_pop();
  interp_depth--;
  last_recomp_func = saved_last;
  g_current_run = saved_run;
  // A slice is the outermost run a yield can unwind to, so a yield still pending here has nowhere
  // left to go and is dropped with a message.
  if (slice) {
    sched_depth--;
    if (g_yield.pending) {
      uint32_t pc = g_yield.resume_pc;
      clear_yield();
      std::fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n", pc);
    }
  }
  interp_active = saved_active;
  return r;
}

int interp_run_slice(CpuState* cpu, uint32_t pc) {
  return interp_enter(cpu, pc, cpu->S, nullptr, nullptr, kRunKindSlice, 0);
}

void scheduler_set_interrupt_counter(InterruptCountFn fn) { g_interrupt_counter = fn; }

// Counts the interrupt before running, then interprets until an RTI, taking the current S as the
// exit.
int interp_run_interrupt(CpuState* cpu, uint32_t pc) {
  if (g_interrupt_counter) {
    SnesConsole* console = bus_console();
    g_interrupt_counter(console && console->in_nmi ? 1 : 0);
  }
  return interp_enter(cpu, pc, cpu->S, nullptr, nullptr, kRunKindFallback, 1);
}

void deadline_set(uint64_t master_cycles) { sched_deadline = master_cycles; }

// Answers 1 only when a nonzero deadline has passed, no hold is active, and native code is running
// in a slice's bounce. Otherwise it answers 0; with the diagnostic switch on, the suppressed case
// logs at most eight times and a firing at most four.
int deadline_reached(CpuState* cpu) {
  if (!cpu) return 0;
  bool past = sched_deadline != 0 && cpu->master_clock >= sched_deadline;
  if (!past || sched_deadline_hold > 0) return 0;
  if (sched_depth <= 0 || bounce_owner_depth <= 0) {
    if (sw().deadline_diag && g_diag_suppressed_prints < 8) {
      g_diag_suppressed_prints++;
      std::fprintf(stderr,
                   "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d master=%llu "
                   "deadline=%llu\n",
                   sched_depth, bounce_owner_depth, (unsigned long long)cpu->master_clock,
                   (unsigned long long)sched_deadline);
    }
    return 0;
  }
  deadline_fired = 1;
  if (sw().deadline_diag && g_diag_fired_prints < 4) {
    g_diag_fired_prints++;
    std::fprintf(stderr,
                 "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X Y=%04X DB=%02X "
                 "D=%04X PB=%02X m=%u x=%u\n",
                 (unsigned long long)cpu->master_clock, (unsigned long long)sched_deadline, sched_depth,
                 bounce_owner_depth, cpu->S, cpu->X, cpu->Y, cpu->DB, cpu->D, cpu->PB, cpu->M, cpu->Xf);
  }
  return 1;
}

int in_scheduler_slice() { return sched_depth > 0 ? 1 : 0; }
int yield_pending() { return g_yield.pending; }

// Writes a resume record chained to any yield already pending (its resume address, else 0). It
// then arms the yield with the bouncing run's depth and whether the deadline caused it, and clears
// deadline_fired so the next check starts over.
uint32_t scheduler_yield(CpuState* cpu, uint32_t resume_pc) {
  resume_pc &= 0xFFFFFF;
  if (sw().trap_yield && resume_pc >= g_sw.trap_lo && resume_pc <= g_sw.trap_hi) {
    std::fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n", (int)g_frame_counter,
                 resume_pc, cpu->S, last_recomp_func ? last_recomp_func : "?", deadline_fired, bounce_owner_depth);
    std::fflush(stderr);
  }
  tail_frame_adopt(nullptr, nullptr);
  resume_record_add(g_yield.pending ? g_yield.resume_pc : 0, resume_pc, cpu->S, kResumeYieldPrimitive,
                    kResumeUnwindArm);
  g_yield.pending = 1;
  g_yield.resume_pc = resume_pc;
  g_yield.owner_depth = bounce_owner_depth;
  g_yield.was_deadline = deadline_fired;
  deadline_fired = 0;
  return YIELD_UNWIND;
}

// The difference is read as signed, which handles wrap-around: with s_exit $01F0, S $01F2 gives +2
// (above) and $01EE gives -2. Slices and idle answer 0.
int above_s_exit(uint16_t s) {
  if (!g_current_run.active || g_current_run.slice) return 0;
  return (int16_t)(uint16_t)(s - g_current_run.s_exit) > 0 ? 1 : 0;
}

// 1 only inside an active bounced run with a valid base frame index, when S before the return lies
// above that frame's entry S. In addition, either above_s_exit says no for S after (it always does
// in a slice) or S before equals the exit S.
int return_escapes_bounce(uint16_t s_before, uint16_t s_after) {
  const RecompCallStackRecord& cs = RecompCallStack;
  if (bounce_owner_depth <= 0) return 0;
  if (bounce_base < 0 || bounce_base >= cs.depth || bounce_base >= kCallStackCap) return 0;
  if (!g_current_run.active) return 0;
  if ((int16_t)(uint16_t)(s_before - cs.entry_s[bounce_base]) <= 0) return 0;
  return (!above_s_exit(s_after) || s_before == g_current_run.s_exit) ? 1 : 0;
}

// True when no frame lies above the bounce base, or when every frame above it (counted up to the
// stack's capacity) was entered at the base's S. A negative base also gives true.
int returns_to_bouncer() {
  const RecompCallStackRecord& cs = RecompCallStack;
  if (bounce_owner_depth <= 0) return 0;
  if (bounce_base < 0 || cs.depth - 1 <= bounce_base) return 1;
  int top = cs.depth > kCallStackCap ? kCallStackCap : cs.depth;
  for (int i = bounce_base + 1; i < top; ++i)
    if (cs.entry_s[i] != cs.entry_s[bounce_base]) return 0;
  return 1;
}

uint32_t sched_resume_pc_get() { return sched_resume_pc; }

// Read and clear, so one WAI is reported once.
int sched_waiting_take() {
  int w = sched_waiting;
  sched_waiting = 0;
  return w;
}

void sched_resume_set(uint32_t pc, int reason, uint16_t s) {
  pc &= 0xFFFFFF;
  // The record logs the old and new addresses before the overwrite.
  resume_record_add(sched_resume_pc, pc, s, reason, kResumeSet);
  sched_resume_pc = pc;
}

// Leaves sched_deadline, sched_resume_pc and sched_waiting alone; the frame driver sets those for
// each slice.
void scheduler_reset_idle() {
  sched_depth = 0;
  interp_depth = 0;
  bounce_owner_depth = 0;
  bounce_base = 0;
  g_current_run = CurrentRun{};
  clear_yield();
  g_yield.resume_pc = 0;
  interp_active = 0;
  interp_ipc = 0;
  sched_deadline_hold = 0;
}

void scheduler_reset_for_tests() {
  scheduler_reset_idle();
  sched_deadline = 0;
  sched_resume_pc = 0;
  sched_waiting = 0;
  std::memset(g_names, 0, sizeof g_names);
  g_sw.loaded = false;
  g_diag_suppressed_prints = g_diag_fired_prints = 0;
}
