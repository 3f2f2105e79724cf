// Scheduler slices, the deadline and yields.
//
// The frame driver runs the game's main line in slices: each interprets from a stored resume
// address until a master-clock deadline, an IRQ, a wait or a quiescent spin, bouncing into
// generated code at calls. Generated code running inside such a bounce gives the processor
// back once the deadline passes by yielding: it records where execution continues and returns
// YIELD_UNWIND, which unwinds every native frame back to the interpreter run that bounced.
//
// interp_enter and the frames it calls into are crossed by the watchdog's long jump: they keep
// only plain data (no object with a destructor lives in them).
//
// What the frame driver does with these:
//   before a frame:  scheduler_reset_idle(); watchdog_arm(); setjmp(frame_jump_buffer)
//   a slice:         deadline_set(end); interp_run_slice(&g_cpu, sched_resume_pc_get());
//                    deadline_set(0); after a WAI, sched_waiting_take() tells it to idle
//   an interrupt:    deadline_set(end); interp_run_interrupt(&g_cpu, vector); deadline_set(0)
//   clock moved by itself (idle skip, DMA): refresh_rebase()
//   states:          interp_bridge_save / _verify / _load, refresh_state_get / _set
#pragma once
#include <cstdint>

#include "runtime/call_stack.h"

struct CpuState;

extern int sched_depth;         // slices running
extern int interp_depth;        // interpreter runs nested
extern int bounce_owner_depth;  // interp_depth of the run that bounced into running native code; 0 none
extern int bounce_base;         // call-stack depth when that bounce began
extern uint64_t sched_deadline;  // master clock at which the running slice stops; 0 none
extern int deadline_fired;
// While nonzero, deadline_reached answers 0: a hand-written routine that calls back into the
// runtime holds the deadline for that call, so no yield can leave the callee to be resumed
// after its caller has already gone on. scheduler_reset_idle clears it.
extern int sched_deadline_hold;
extern uint32_t sched_resume_pc;  // where the next slice starts
extern int sched_waiting;         // the last slice stopped at WAI
extern uint8_t interp_active;     // the interpreter is executing (not inside a bounce)

struct YieldInFlight {
  int pending;
  uint32_t resume_pc;
  int owner_depth;
  int was_deadline;
};
extern YieldInFlight g_yield;

struct CurrentRun {
  uint16_t s_exit;
  uint8_t active;
  uint8_t slice;
};
extern CurrentRun g_current_run;

constexpr int kRunKindFallback = 0;
constexpr int kRunKindSlice = -2;

int interp_enter(CpuState* cpu, uint32_t entry_pc, uint16_t s_exit, uint32_t* out_pc, uint32_t* out_ret,
                 int run_kind, int stop_at_rti);
int interp_run_slice(CpuState* cpu, uint32_t pc);
int interp_run_interrupt(CpuState* cpu, uint32_t pc);
// The heartbeat journal's interrupt counter (a higher floor installs it): nmi is 1 while the
// console is in its NMI, 0 for an IRQ run.
using InterruptCountFn = void (*)(int nmi);
void scheduler_set_interrupt_counter(InterruptCountFn fn);

void deadline_set(uint64_t master_cycles);
int deadline_reached(CpuState* cpu);
int in_scheduler_slice();
int yield_pending();
uint32_t scheduler_yield(CpuState* cpu, uint32_t resume_pc);
int return_escapes_bounce(uint16_t s_before, uint16_t s_after);
int returns_to_bouncer();
int above_s_exit(uint16_t s);
uint32_t sched_resume_pc_get();
int sched_waiting_take();
// Moves the resume address and writes a resume record (reason and action of the rings).
void sched_resume_set(uint32_t pc, int reason, uint16_t s);

// Back to idle: no slice, run, bounce or yield (the frame entry calls it before every frame, so
// a frame the watchdog abandoned leaves nothing behind).
void scheduler_reset_idle();

// The "interp@$XXXXXX" breadcrumb of an interpreter run; names are never removed.
const char* interp_frame_name(uint32_t addr24);

// Tests: everything back to its start values, the name table and cached switches included.
void scheduler_reset_for_tests();
