#include "port/native/native_routines.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "common/diag.h"
#include "native_routine_decls.h"
#include "port/native/native_layer.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_fallback.h"

uint64_t native_unbuilt_count = 0;
uint32_t native_unbuilt_last = 0;

namespace {
void (*g_entry_point_installer)() = nullptr;

// One cap per routine: each missing routine shows up in the log at least once.
DiagCap g_missing_caps[kNativeRoutineCount];

int slot_of_address(uint32_t addr24) {
  for (unsigned i = 0; i < kNativeRoutineRowCount; i++)
    if (native_routine_rows[i].address == addr24) return native_routine_row_slots[i];
  return -1;
}

// A routine not built: the entry's own code runs in the interpreter from where its wrapper was
// entered (the slow or the FastROM bank, whichever the caller used), as for an address without
// native code. Its return pulls the bytes the wrapper's caller pushed.
uint32_t interpret_entry(CpuState* cpu, uint32_t entry24) {
  const uint8_t bank = (uint8_t)(entry24 >> 16);
  const uint8_t pb = ((cpu->PB ^ bank) & 0x7F) == 0 ? cpu->PB : bank;
  const uint32_t target = (uint32_t)pb << 16 | (entry24 & 0xFFFF);
  return interp_goto(cpu, target, target, cpu->S);
}

// Slots a test took for unbuilt ones, and the address each one's stand-in reports.
bool g_unbuilt_for_tests[kNativeRoutineCount];
uint32_t g_unbuilt_address[kNativeRoutineCount];

bool unbuilt_now(uint16_t slot) {
  return (!native_routine_list[slot].built && native_routine_slots[slot] == native_routine_list[slot].initial) ||
         g_unbuilt_for_tests[slot];
}

template <unsigned... I>
constexpr std::array<NativeRoutineFn, sizeof...(I)> missing_standins(std::integer_sequence<unsigned, I...>) {
  return {[]() -> uint32_t { return native_routine_missing(g_unbuilt_address[I]); }...};
}
const std::array<NativeRoutineFn, kNativeRoutineCount> g_missing_for_tests =
    missing_standins(std::make_integer_sequence<unsigned, kNativeRoutineCount>{});
}  // namespace

uint32_t native_routine_missing(uint32_t addr24) {
  native_unbuilt_count++;
  native_unbuilt_last = addr24;
  const int slot = slot_of_address(addr24);
  static DiagCap stray;
  diag_capped(slot >= 0 ? &g_missing_caps[slot] : &stray, "[native]", "missing routine $%06X", addr24);
  return 0;
}

void native_routines_install() {
  native_routine_table_install(native_routine_rows, kNativeRoutineRowCount);
  // The runners start the kernel's reset, main loop, interrupt routines and sound upload.
  if (g_entry_point_installer) g_entry_point_installer();
}

void native_routines_set_entry_point_installer(void (*install)()) { g_entry_point_installer = install; }

NativeRoutineFn* native_routine_slot(uint32_t addr24) {
  const int slot = slot_of_address(addr24 & 0xFFFFFF);
  return slot < 0 ? nullptr : &native_routine_slots[slot];
}

void native_routine_slots_reset() {
  for (unsigned i = 0; i < kNativeRoutineCount; i++) native_routine_slots[i] = native_routine_list[i].initial;
  std::fill(std::begin(g_unbuilt_for_tests), std::end(g_unbuilt_for_tests), false);
}

void native_routine_unbuild_for_tests(uint32_t addr24) {
  const int slot = slot_of_address(addr24 & 0xFFFFFF);
  if (slot < 0) return;
  g_unbuilt_for_tests[slot] = true;
  g_unbuilt_address[slot] = native_routine_list[slot].address;
  native_routine_slots[slot] = g_missing_for_tests[slot];
}

uint32_t native_bridge_run(CpuState* cpu, uint16_t slot, uint32_t entry24, uint32_t cycles) {
  if (unbuilt_now(slot)) {
    native_routine_slots[slot]();
    return interpret_entry(cpu, entry24);
  }
  native_jump_taken = 0;
  native_routine_slots[slot]();
  native_regs_store(cpu, cycles);
  return native_jump_taken ? native_jump_result : 0;
}

uint32_t native_bridge_run_after(CpuState* cpu, uint16_t slot, uint32_t entry24, uint32_t (*charge)()) {
  if (unbuilt_now(slot)) {
    native_routine_slots[slot]();
    return interpret_entry(cpu, entry24);
  }
  native_jump_taken = 0;
  native_routine_slots[slot]();
  native_regs_store(cpu, charge());
  return native_jump_taken ? native_jump_result : 0;
}

void native_routines_reset_for_tests() {
  native_routine_slots_reset();
  native_unbuilt_count = 0;
  native_unbuilt_last = 0;
  for (DiagCap& c : g_missing_caps) c.hits = 0;
}
