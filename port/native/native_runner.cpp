/*
 * Runs one guest frame of the hand-written game, either on the host thread or on three fibers
 * under a scheduler, and keeps the console and coprocessors up with the CPU clock. The plain form
 * runs the reset on the first frame. On each later frame it runs the NMI routine and one main-loop
 * turn to completion, then hands out slices of master cycles and serves timer IRQs between them.
 * The fiber form keeps a run stack of levels (main, NMI, IRQ) and switches each pass to the fiber
 * on top. That fiber comes back through native_fiber_slice_over once native_slice_end is reached,
 * or with native_interrupt_done set once its interrupt routine ends. Both forms finish by forcing
 * the clock to the frame's end and running the console up to it.
 */
#include "port/native/native_runner.h"

#include <cstdio>

#include "common/diag.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "platform/fiber.h"
#include "port/native/native_layer.h"
#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

int native_started = 0;
int native_fibers_created = 0;
// Index 0 holds the main level; entries 1 to native_run_depth are the interrupt levels pushed
// since, and the top entry picks the fiber for the next pass.
int native_run_stack[kNativeRunSlots] = {0, 0, 0, 0};
int native_run_depth = 0;
int native_interrupt_done = 0;
// All ones stands for no slice in progress; restored after each fiber frame and by the test reset.
uint64_t native_slice_end = ~(uint64_t)0;
int native_fiber_running = 0;

namespace {

NativeEntryPoints g_points{};
PlatformFiber* g_scheduler = nullptr;
// Indexed by run level (0 main, 1 NMI, 2 IRQ), so a run-stack entry selects its fiber directly.
PlatformFiber* g_fibers[3] = {nullptr, nullptr, nullptr};

constexpr size_t kMainStack = 262144;
constexpr size_t kInterruptStack = 131072;
// The pass cap keeps a frame from looping forever when routines stop advancing the clock;
// finish_frame then forces the clock to the frame's end.
constexpr int kMaxPasses = 4096;
constexpr int kMaxEndRuns = 1200;

DiagCap g_nmi_held_cap{};

void run(NativeRoutineFn fn) {
  if (fn) fn();
}

// The CPU clock moved by itself: refresh accounting rebased, console and coprocessors brought to it.
void catch_up_to_clock(SnesConsole* con) {
  refresh_rebase();
  snes_catch_up(con, g_cpu.master_clock);
  if (con->cart) cart_sync_coprocessors(con->cart, g_cpu.master_clock);
}

void frame_switches(SnesConsole* con) {
  snes_enable_clock_hdma(con, false);  // the render hook runs HDMA line by line
  snes_enable_timer_irq(true);
  ppu_journal_begin(con->ppu);
}

void frame_boundary(SnesConsole* con) {
  ppu_latch_overscan(con->ppu);
  ppu_start_vblank(con->ppu);
}

// The clock forced to the frame's end when the passes stopped short, then the console run to it.
void finish_frame(SnesConsole* con, uint64_t frame_end) {
  if (g_cpu.master_clock < frame_end) {
    g_cpu.master_clock = frame_end;
    catch_up_to_clock(con);
  }
  // Each run is clipped to 32 bits for snes_run_cycles; a run that leaves the console clock
  // unchanged ends the loop instead of spinning up to the cap.
  for (int i = 0; i < kMaxEndRuns && con->clock < frame_end; i++) {
    const uint64_t left = frame_end - con->clock;
    const uint64_t before = con->clock;
    snes_run_cycles(con, left > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)left);
    if (con->clock == before) break;
  }
  if (con->cart) cart_sync_coprocessors(con->cart, g_cpu.master_clock);
}

// The next slice ends one slice length past the CPU clock, but never past the frame: clock 1000,
// slice 500, frame end 1200 gives 1200.
uint64_t slice_end_for(uint64_t frame_end) {
  const uint64_t end = g_cpu.master_clock + native_slice_length();
  return end < frame_end ? end : frame_end;
}

// ---- fiber bodies ----

void back_to_scheduler() {
  if (g_scheduler) fiber_switch(g_scheduler);
}

void main_fiber_main(void*) {
  run(g_points.main_program);
  // The main program never returns; should it be missing, the fiber idles to each slice's end.
  for (;;) {
    // Moving the clock to the slice end lets the scheduler's pass loop progress toward the frame's
    // end even with no main program.
    if (g_cpu.master_clock < native_slice_end) g_cpu.master_clock = native_slice_end;
    back_to_scheduler();
  }
}

// The member pointer picks the NMI or IRQ entry. The loop lets the same fiber rerun its routine
// the next time its level is pushed, and the done flag tells the scheduler to pop the level.
void interrupt_fiber_main(NativeRoutineFn NativeEntryPoints::*which) {
  for (;;) {
    run(g_points.*which);
    native_interrupt_done = 1;
    back_to_scheduler();
  }
}
void nmi_fiber_main(void*) { interrupt_fiber_main(&NativeEntryPoints::nmi); }
void irq_fiber_main(void*) { interrupt_fiber_main(&NativeEntryPoints::irq); }

bool level_on_stack(int level) {
  // Starts at 1: index 0 is always the main level, never an interrupt.
  for (int i = 1; i <= native_run_depth; i++)
    if (native_run_stack[i] == level) return true;
  return false;
}

void push_level(int level) {
  if (native_run_depth + 1 >= kNativeRunSlots) return;  // cannot happen: one NMI and one IRQ at most
  native_run_stack[++native_run_depth] = level;
}

void delete_worker_fibers() {
  for (PlatformFiber*& f : g_fibers) {
    fiber_delete(f);
    f = nullptr;
  }
}

bool create_fibers() {
  // Reuses the current fiber when the thread already is one; otherwise the thread itself becomes
  // the scheduler fiber.
  g_scheduler = fiber_thread_is_fiber() ? fiber_current() : fiber_convert_thread();
  g_fibers[0] = fiber_create(kMainStack, main_fiber_main, nullptr);
  g_fibers[1] = fiber_create(kInterruptStack, nmi_fiber_main, nullptr);
  g_fibers[2] = fiber_create(kInterruptStack, irq_fiber_main, nullptr);
  if (g_scheduler && g_fibers[0] && g_fibers[1] && g_fibers[2]) return true;
  // A partial creation counts as failure: all three workers are dropped.
  delete_worker_fibers();
  return false;
}

}  // namespace

void native_entry_points_install(const NativeEntryPoints* points) { g_points = points ? *points : NativeEntryPoints{}; }
const NativeEntryPoints* native_entry_points() { return &g_points; }

uint64_t native_frame_length() {
  SnesConsole* con = runtime_console();
  if (!con) return kMasterCyclesPerFrame;
  const uint32_t n = snes_cycles_to_line(con, kVblankLine);
  // A count of zero falls back to the constant frame length.
  return n ? n : kMasterCyclesPerFrame;
}

uint64_t native_slice_length() {
  SnesConsole* con = runtime_console();
  const uint32_t n = con ? snes_cycles_to_irq(con) : 0;
  // A due IRQ within the line shortens the slice to end one cycle past it (300 cycles away gives
  // 301); none due, or one a line or more away, gives a full line.
  return (n >= 1 && n <= kMasterCyclesPerLine - 1) ? (uint64_t)n + 1 : kMasterCyclesPerLine;
}

void native_interrupt_push() {
  NativeRegisterFile& r = NativeRegs;
  const uint8_t p = native_pack_p();
  // Written top down with S decremented after each byte: PB, two $FF bytes in the return address's
  // place, then the packed P.
  const uint8_t bytes[4] = {r.PB, 0xFF, 0xFF, p};
  for (uint8_t b : bytes) {
    native_write8(r.S, b);
    r.S = (uint16_t)(r.S - 1);
  }
  r.fi = 1;
  r.fd = 0;
  r.PB = 0x80;
}

void native_run_frame() {
  if (EngineMode == 2) native_run_frame_fibers();
  else native_run_frame_plain();
}

void native_run_frame_plain() {
  SnesConsole* con = runtime_console();
  if (!con) return;
  const uint64_t frame_end = con->clock + native_frame_length();
  // Only later frames close the previous frame with the overscan latch and vblank start.
  if (native_started) frame_boundary(con);
  frame_switches(con);
  if (!native_started) {
    std::fprintf(stderr, "[native] running the hand-written C (no recompiled code)\n");
    run(g_points.reset_boot_all);
    native_started = 1;
  } else {
    // Registers come from g_cpu on each later frame and are stored back after finish_frame.
    native_regs_load_all(&g_cpu);
    if (con->nmi_enable) {
      con->in_nmi = 1;
      native_interrupt_push();
      run(g_points.nmi);
      con->in_nmi = 0;
    }
    run(g_points.main_loop_turn);
  }
  for (int pass = 0; pass < kMaxPasses && g_cpu.master_clock < frame_end; pass++) {
    // The continue skips the clock step, so the next pass checks the line again after the IRQ
    // routine ran; the pass cap bounds repeats.
    if (!NativeRegs.fi && irq_line_active()) {
      native_interrupt_push();
      run(g_points.irq);
      continue;
    }
    const uint64_t end = slice_end_for(frame_end);
    // The clock moves only forward: a routine that already ran past the slice end keeps its clock.
    if (g_cpu.master_clock < end) g_cpu.master_clock = end;
    catch_up_to_clock(con);
  }
  finish_frame(con, frame_end);
  native_regs_store_all(&g_cpu);
}

void native_run_frame_fibers() {
  SnesConsole* con = runtime_console();
  if (!con) return;
  bool first = false;
  if (!native_fibers_created) {
    if (!create_fibers()) {
      std::fprintf(stderr, "[native] could not create the fibers\n");
      // With no fibers, EngineMode 0 keeps later frames from trying again in this form.
      EngineMode = 0;
      return;
    }
    native_run_stack[0] = kNativeLevelMain;
    native_run_depth = 0;
    native_fibers_created = 1;
    std::fprintf(stderr, "[native] running the hand-written C (no recompiled code)\n");
    first = true;
  }
  const uint64_t frame_end = con->clock + native_frame_length();
  // On the first frame the reset runs inside the main fiber's program, so there is no previous
  // frame to close.
  if (!first) frame_boundary(con);
  frame_switches(con);
  if (!first && con->nmi_enable) {
    if (level_on_stack(kNativeLevelNmi)) {
      // The last NMI routine has not finished: a second level would stack one unfinished NMI on
      // another, and the run stack would overflow after a few frames.
      diag_capped(&g_nmi_held_cap, "[native]", "NMI held back: the previous NMI routine is still running");
    } else {
      con->in_nmi = 1;
      native_interrupt_push();
      // The NMI routine runs at the next pass, since the pushed level is then on top.
      push_level(kNativeLevelNmi);
    }
  }
  for (int pass = 0; pass < kMaxPasses && g_cpu.master_clock < frame_end; pass++) {
    // An IRQ level is pushed only when none is stacked already, which with the NMI check keeps the
    // depth within kNativeRunSlots.
    if (!NativeRegs.fi && irq_line_active() && !level_on_stack(kNativeLevelIrq)) {
      native_interrupt_push();
      push_level(kNativeLevelIrq);
    }
    // Cleared before each switch, so only a routine that ended during this pass pops its level.
    native_interrupt_done = 0;
    native_slice_end = slice_end_for(frame_end);
    const int level = native_run_stack[native_run_depth];
    native_fiber_running = 1;
    fiber_switch(g_fibers[level]);
    native_fiber_running = 0;
    if (native_interrupt_done) {
      if (level == kNativeLevelNmi) con->in_nmi = 0;
      if (native_run_depth > 0) native_run_depth--;
    } else {
      // The fiber yielded with its slice used up: the clock is forced to the slice end and the
      // console caught up.
      if (g_cpu.master_clock < native_slice_end) g_cpu.master_clock = native_slice_end;
      catch_up_to_clock(con);
    }
  }
  native_slice_end = ~(uint64_t)0;
  // Cleared even when an NMI routine is still stacked across the frame's end.
  con->in_nmi = 0;
  finish_frame(con, frame_end);
}

void native_fiber_slice_over() {
  // Outside a fiber switch the call does nothing, so the plain form's timing hook never yields.
  if (native_fiber_running) back_to_scheduler();
}

void native_fibers_delete() {
  // Also clears the plain form's start flag, so either form begins again from the reset.
  native_started = 0;
  if (native_fibers_created) {
    delete_worker_fibers();
    native_fibers_created = 0;
  }
  native_run_depth = 0;
  native_run_stack[0] = kNativeLevelMain;
}

void native_runner_reset_for_tests() {
  native_fibers_delete();
  native_entry_points_install(nullptr);
  native_interrupt_done = 0;
  native_slice_end = ~(uint64_t)0;
  native_fiber_running = 0;
  g_nmi_held_cap = DiagCap{};
}
