// The native engine's runners: one guest frame of the hand-written game, started from the
// reset routine on the first frame, with the NMI at the start of every later frame, timer IRQs
// when they fall due, and the console and coprocessors kept up with the CPU clock.
//
// Two forms, chosen by EngineMode: 2 runs the main program, the NMI routine and the IRQ routine
// on three fibers of the main thread under a scheduler that hands out slices of master cycles
// (the main program is suspended at a bus access once its slice is used up, so interrupts land
// in the middle of its work); any other nonzero value runs everything on the host thread, the
// NMI routine and one turn of the main loop to completion at the start of the frame.
#pragma once
#include <cstdint>

#include "port/native/native_dispatch.h"

// The game routines the runners start. The routines land with the hand-written kernel; until
// then, and in tests, whoever has them installs the record. A null member is skipped (a main
// program that is missing or returns leaves the main fiber idling to the end of each slice).
struct NativeEntryPoints {
  NativeRoutineFn reset_boot_all;  // ResetBootAll: the whole reset sequence
  NativeRoutineFn main_loop_turn;  // MainLoopTurn: one turn of the main loop
  NativeRoutineFn main_program;    // native_80_FFA5: the reset, then the main loop forever
  NativeRoutineFn nmi;             // native_80_FFA1, ends with RTI
  NativeRoutineFn irq;             // native_80_FFA9, ends with RTI
  NativeRoutineFn spc_upload_ipl;  // native_spc_upload_ipl: the sound upload by handshake
};
void native_entry_points_install(const NativeEntryPoints* points);  // null: none
const NativeEntryPoints* native_entry_points();

// Levels of the fiber form's run stack.
constexpr int kNativeLevelMain = 0;
constexpr int kNativeLevelNmi = 1;
constexpr int kNativeLevelIrq = 2;
constexpr int kNativeRunSlots = 4;

extern int native_started;
extern int native_fibers_created;
extern int native_run_stack[kNativeRunSlots];
extern int native_run_depth;
extern int native_interrupt_done;
extern uint64_t native_slice_end;
// Nonzero while one of the three fibers runs (the scheduler is suspended).
extern int native_fiber_running;

// One guest frame in the form EngineMode names.
void native_run_frame();
void native_run_frame_plain();
void native_run_frame_fibers();
// The 65816 interrupt entry on the emulated stack: PB, $FF, $FF, P; then I = 1, D = 0, PB = $80.
void native_interrupt_push();
// Forgets both forms' progress: the next native frame starts from the reset.
void native_fibers_delete();
// The timing hook's call when the clock reached the slice end: back to the scheduler when a
// fiber runs.
void native_fiber_slice_over();

// Master cycles from the console's position to the start of line 225 (a whole frame when it
// stands there), and the slice length the runners hand out from the console's position.
uint64_t native_frame_length();
uint64_t native_slice_length();

void native_runner_reset_for_tests();
