// The wrapper rig: the emitted table and wrappers compiled a second time in namespace gen_rig,
// where every wrapper's delegate is a recording stand-in, so that all wrappers can run before
// the port layer provides a single bridge.
#pragma once
#include <cstdint>

#include "runtime/registries.h"

namespace gen_rig {

// Every stand-in delegate calls this with its own name; the test defines it.
uint32_t rig_delegate_hit(const char* delegate, CpuState* cpu);

// One row per declared generated function, in table order.
struct DeclaredFunction {
  uint32_t pc24;
  uint8_t variant;  // slot index, M << 1 | X
  uint8_t form;     // 1 wrapper, 2 translated body
  uint8_t live;     // its slot is filled in the tree's own table
  const char* name;
  const char* delegate;  // wrappers only
};
extern const DeclaredFunction declared_functions[];
extern const uint32_t declared_function_count;

// The rig's own table: the tree's rows, with every wrapper slot filled and every body slot empty.
extern const DispatchEntry dispatch_table[];
extern const uint32_t dispatch_table_count;

}  // namespace gen_rig
