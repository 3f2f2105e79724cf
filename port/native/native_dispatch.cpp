/*
 * Keeps the installed routine table as a pointer and a row count, finds a target by scanning every
 * row, runs the chosen routine and, when the check setting is on, compares S before and after.
 * Misses and stack faults are counted without limit but printed to stderr only up to fixed limits.
 * Nothing is found until a table is installed, and the test reset clears the table, both counters
 * and the cached setting.
 */
#include "port/native/native_dispatch.h"

#include <cstdio>

#include "common/env.h"
#include "port/native/native_layer.h"
#include "runtime/cpu_state.h"

uint64_t native_missing_count = 0;
uint64_t native_stack_check_count = 0;

namespace {
const NativeRoutineEntry* g_table = nullptr;
uint32_t g_count = 0;
// Read once, on the first routine that returns, and kept for the rest of the process.
int g_check = -1;  // VORTLE_NATIVE_CHECK: -1 not read yet, 0 off, 1 on

constexpr uint64_t kMissReports = 8;
constexpr uint64_t kStackReports = 16;

// Offsets wrap within $7E:0000-$FFFF, so S+1 to S+4 past $FFFF read from the bottom of the bank.
uint8_t wram7e(uint32_t offset) { return g_ram[offset & 0xFFFF]; }

void report_miss(uint32_t target) {
  const NativeRegisterFile& r = NativeRegs;
  // Prints S with the four bytes above it, then the bytes at $0116-$011D and the flags, for the
  // first misses.
  const uint16_t s = r.S;
  std::fprintf(stderr,
               "[native] no hand-written routine at $%06X (S=%04X, stack %02X %02X %02X %02X, $76=%02X DB=%02X "
               "X=%04X)\n",
               target, s, wram7e((uint16_t)(s + 1)), wram7e((uint16_t)(s + 2)), wram7e((uint16_t)(s + 3)),
               wram7e((uint16_t)(s + 4)), g_ram[0x0076], r.DB, r.X);
  std::fprintf(stderr, "[native]   $0116-$011D: %02X %02X %02X %02X %02X %02X %02X %02X  Y=%04X fm=%d fx=%d\n",
               g_ram[0x116], g_ram[0x117], g_ram[0x118], g_ram[0x119], g_ram[0x11A], g_ram[0x11B], g_ram[0x11C],
               g_ram[0x11D], r.Y, r.fm, r.fx);
}
}  // namespace

void native_routine_table_install(const NativeRoutineEntry* table, uint32_t count) {
  // A null pointer and a zero count each install an empty table, so g_count is 0 and every
  // dispatch misses.
  g_table = table && count ? table : nullptr;
  g_count = g_table ? count : 0;
}

const NativeRoutineEntry* native_routine_table() { return g_table; }
uint32_t native_routine_table_count() { return g_count; }

void native_run_entry(const NativeRoutineEntry* entry) {
  const uint16_t before = NativeRegs.S;
  entry->routine();
  if (g_check < 0) {
    const char* v = env_get("VORTLE_NATIVE_CHECK");
    g_check = v && v[0] == '1' ? 1 : 0;
  }
  if (!g_check) return;
  const uint16_t after = NativeRegs.S;
  // Only a move of +2 or +3 passes, as after a routine pulls the two or three return bytes its
  // caller pushed. Before $1FEC, after $1FEE passes; after $1FEB is printed as -1.
  if (after == (uint16_t)(before + 2) || after == (uint16_t)(before + 3)) return;
  if (++native_stack_check_count <= kStackReports)
    std::fprintf(stderr, "[native] $%06X (m%dx%d) moved S by %d\n", entry->address, entry->m, entry->x,
                 (int)(int16_t)(uint16_t)(after - before));
}

int native_dispatch(uint32_t target24) {
  const uint32_t t = target24 & 0xFFFFFF;
  const uint8_t m = NativeRegs.fm, x = NativeRegs.fx;
  const NativeRoutineEntry* first = nullptr;
  // The scan covers every row: an exact M/X row wins wherever it sits, and otherwise the first row
  // with the address runs, so a flag mismatch still runs something.
  for (uint32_t i = 0; i < g_count; i++) {
    const NativeRoutineEntry* e = &g_table[i];
    if (e->address != t) continue;
    if (e->m == m && e->x == x) {
      native_run_entry(e);
      return 1;
    }
    if (!first) first = e;
  }
  if (first) {
    native_run_entry(first);
    return 1;
  }
  // The count keeps rising past the limit; only the first eight misses are printed.
  if (++native_missing_count <= kMissReports) report_miss(t);
  return 0;
}

void native_dispatch_reset_for_tests() {
  g_table = nullptr;
  g_count = 0;
  g_check = -1;
  native_missing_count = 0;
  native_stack_check_count = 0;
}
