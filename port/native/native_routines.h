// The registry of the title's hand-written routines: one slot per routine through which every
// call of it runs (direct calls through the emitted native_BB_AAAA, table dispatch through the
// routine table's rows), the routine table itself, and the bridges that run a routine from a
// generated entry and charge the cycles the game's own code for it is taken to need.
//
// The lists are emitted from port/native/native_routines.txt (see native_routine_decls.h in the build
// tree). A routine not built yet keeps a stand-in in its slot that prints "[native] missing
// routine $BBAAAA" and counts it; registers and the stacked return bytes stay as they were, as
// for a table miss. Its bridges then run the entry's own code in the interpreter instead.
#pragma once
#include <cstdint>

#include "native_routine_counts.h"
#include "port/native/native_dispatch.h"
#include "runtime/registries.h"

struct CpuState;

struct NativeRoutineInfo {
  uint32_t address;  // the routine's lowest table address; its name is native_BB_AAAA
  uint8_t built;
  NativeRoutineFn initial;  // what its slot holds at start: the body, or the missing stand-in
};

struct NativeBridgeInfo {
  uint32_t address;  // bridge_BB_AAAA
  uint32_t routine;  // the routine it runs
  uint16_t slot;
  uint32_t cycles;           // constant charge; 0 when computed
  const char* charge_name;   // computed charge: its function's name, else null
  uint32_t (*charge)();      // computed charge, else null
  uint8_t after;             // the charge samples the state the routine leaves
  RecompFunc bridge;
};

extern NativeRoutineFn native_routine_slots[kNativeRoutineCount];
extern const NativeRoutineInfo native_routine_list[kNativeRoutineCount];
// The routine table: sorted by address, then M, then X; each row's routine is its slot call.
extern const NativeRoutineEntry native_routine_rows[kNativeRoutineRowCount];
extern const uint16_t native_routine_row_slots[kNativeRoutineRowCount];
extern const NativeBridgeInfo native_bridge_list[kNativeBridgeCount];

// Installs the routine table into the native layer's lookup, then calls the game's installer of
// the runners' entry points (reset, main loop, interrupts, sound upload).
void native_routines_install();
// The game's kernel names that installer at start-up, so this layer includes none of its code.
void native_routines_set_entry_point_installer(void (*install)());

// The slot of the routine that any of its table addresses (banks $80-$82) reaches; null when
// none does. Tests point it at a stand-in.
NativeRoutineFn* native_routine_slot(uint32_t addr24);
// Every slot back to its body or its missing stand-in.
void native_routine_slots_reset();

// What a routine not built yet does when reached: reports and counts it; gives 0.
uint32_t native_routine_missing(uint32_t addr24);
extern uint64_t native_unbuilt_count;
extern uint32_t native_unbuilt_last;

// A bridge after native_regs_load and its sampling: clears the jump capture, runs the routine's
// slot, stores the register file with the charge and gives the captured jump's unwind count, or
// 0. A routine not built is reported, and the entry's own code runs in the interpreter instead.
uint32_t native_bridge_run(CpuState* cpu, uint16_t slot, uint32_t entry24, uint32_t cycles);
// The same with the charge estimated from the state the routine leaves.
uint32_t native_bridge_run_after(CpuState* cpu, uint16_t slot, uint32_t entry24, uint32_t (*charge)());

// Slots, counts and the report caps back to their start.
void native_routines_reset_for_tests();
// Tests: take the routine of a table address for one not built yet, as a table with unbuilt rows
// does: its slot holds the missing-routine stand-in and its bridges run the entry's own code in
// the interpreter. Undone by native_routine_slots_reset.
void native_routine_unbuild_for_tests(uint32_t addr24);
