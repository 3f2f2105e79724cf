// The one shape of every entry wrapper: a generated function that runs none of its entry's
// 65816 instructions itself but hands the whole entry to a delegate (a bridge into a
// hand-written routine, or a port routine), keeping the shadow call stack in step around it.
//
// The wrapper keeps no state, checks no deadline, charges no cycles and touches no register,
// flag or memory: all of that is the delegate's. Its frame is plain data, as the watchdog's long
// jump may cross it (steps 7 and 8 then do not run).
#pragma once
#include <cstdint>

#include "runtime/journals.h"
#include "runtime/call_stack.h"
#include "runtime/registries.h"
#include "runtime/watchdog.h"

inline uint32_t gen_entry_wrapper(CpuState* cpu, const char* name, RecompFunc delegate) {
  last_recomp_func = name;
  call_stack_push(name);
  // Clears the new frame's live mark (no return search may land on a wrapper) and drops a
  // pending tail frame without taking it over; a return search counts nothing across the
  // wrapper, which hands its delegate's count on unchanged.
  tail_frame_adopt(nullptr, nullptr);
  call_stack_mark_wrapper();
  recomp_entry_hook();
  WatchdogCheck();
  uint32_t result = delegate(cpu);
  call_stack_pop();
  return result;  // unchanged: the caller decides what a nonzero count means
}
