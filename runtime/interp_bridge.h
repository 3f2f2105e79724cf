// The interpreter bridge: runs main-CPU code that has no native form on a private interpreter
// record loaded from CpuState, keeps the console, coprocessors and sound unit in step with every
// instruction, and at each call whose target has a native form bounces into it through the
// entry table, continuing after the call (and the callee's inline bytes) when it returns.
//
// interp_run's frame is crossed by the watchdog's long jump: it holds plain data only.
#pragma once
#include <cstdint>

struct CpuState;

// Address of the instruction being interpreted; 0 outside a run.
extern uint32_t interp_ipc;
// CPU cycles interpreted since the process began (the execution share; the instructions are the
// step ring's count), kept by interp_enter from the cycles a run charged less those of native code
// it bounced into (interp_bounce_cycles, a running total).
extern uint64_t interp_total_cycles;
extern uint64_t interp_bounce_cycles;

// 1 stopped normally, 0 bail (step cap, or a contained bail in a slice), k + 2 a bounced native
// function returned the unwind count k that must travel further out (nested runs only).
// Call through interp_enter, which keeps the scheduler's nesting state.
int interp_run(CpuState* cpu, uint32_t entry_pc, uint16_t s_exit, uint32_t* out_pc, uint32_t* out_ret, int run_kind,
               int stop_at_rti);

// The step cap in force (QUARTZLINE_INTERP_STEP_CAP, at least 1,000; 2,000,000 unset).
long interp_step_cap();
// True when the target is on the forced-interpret list (FastROM bank bit ignored).
bool interp_forced_target(uint32_t addr24);
// Where the console's timer IRQ flag (and the coprocessors' IRQ lines) are read for slices.
bool interp_irq_signalled();

// Tests: forget the cached switches and forced-target list.
void interp_bridge_reset_for_tests();
