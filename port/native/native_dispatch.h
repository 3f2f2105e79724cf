// The native engine's routine table: computed calls and jumps of hand-written code name their
// target only by a 24-bit ROM address, and this table maps that address, with the flags M and
// X, to the hand-written routine. The routine registry installs the table; until it does, every
// lookup misses.
#pragma once
#include <cstdint>

// A hand-written routine: no arguments, works on NativeRegs. Its result is the last byte its
// return pulled (or what a jump gave); callers through the table ignore it.
using NativeRoutineFn = uint32_t (*)();

struct NativeRoutineEntry {
  uint32_t address;  // 24-bit, banks $80-$82
  uint8_t m;         // flag M the entry is meant for
  uint8_t x;         // flag X the entry is meant for
  uint8_t reserved[2];
  NativeRoutineFn routine;
};

// Installs the table (sorted by address, then M, then X); null or 0 rows: an empty table.
void native_routine_table_install(const NativeRoutineEntry* table, uint32_t count);
const NativeRoutineEntry* native_routine_table();
uint32_t native_routine_table_count();

// Finds and runs the routine for the target with the current flags: the exact M/X row, else the
// address's first row. 1 when a routine ran; 0 when none exists (reported for the first eight).
int native_dispatch(uint32_t target24);
// Runs one row's routine; with VORTLE_NATIVE_CHECK on, reports a return that left S anywhere
// but two or three above where it was.
void native_run_entry(const NativeRoutineEntry* entry);

// Diagnostic counters, process-wide.
extern uint64_t native_missing_count;
extern uint64_t native_stack_check_count;

void native_dispatch_reset_for_tests();
