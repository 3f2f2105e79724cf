// The 65816 interpreter core: one instruction (or one interrupt entry) per call, counting CPU
// cycles. It owns no memory; every access goes through its owner's callbacks. The interpreter
// bridge loads it from and stores it back to the main CPU's register record around each run;
// the SA-1 keeps one of its own.
#pragma once
#include <cstdint>

struct StateStream;

// (owner, 24-bit address) -> byte
using LleRead8Fn = uint8_t (*)(void* owner, uint32_t addr);
// (owner, 24-bit address, byte)
using LleWrite8Fn = void (*)(void* owner, uint32_t addr, uint8_t value);
// (owner, address of the low byte, address of the high byte, out word) -> true when served.
// When it returns false the core reads the two bytes through read8, low byte first.
using LleRead16Fn = bool (*)(void* owner, uint32_t lo, uint32_t hi, uint16_t* out);
// (owner, low address, high address, word, order) -> true when served; order 0 = plain store,
// 1 = read-modify-write. When it returns false the core writes bytes: low then high for a
// store, high then low for a read-modify-write.
using LleWrite16Fn = bool (*)(void* owner, uint32_t lo, uint32_t hi, uint16_t value, int order);

// One processor. Field order is fixed (owners and tools reach the fields directly).
// Kept by the core: while xf = 1 the high bytes of x and y are 0; while e = 1, mf = xf = 1 and
// every push or pull leaves sp in page 1; with mf = 1 the high byte of a (B) is untouched by
// 8-bit accumulator operations. The packed P is built on demand, never stored.
struct LleCpu {
  void* owner;
  LleRead8Fn read8;
  LleWrite8Fn write8;
  LleRead16Fn read16;    // may be null
  LleWrite16Fn write16;  // may be null
  uint16_t a, x, y, sp, pc, dp;
  uint8_t pb, db;
  uint8_t c, z, v, n, i, d, xf, mf, e;  // flag bytes, 0 or 1
  uint8_t irq_wanted, nmi_wanted;       // requests posted by the owner, cleared when taken
  uint8_t waiting, stopped;             // set by WAI and STP
  uint8_t brk_report;                   // print the capped BRK report
  uint8_t cycles;                       // CPU cycles of the step in progress
};

// Size of the register block of the state stream.
constexpr int kLleStateBytes = 28;

// A new record with every register, flag and request 0, no word callbacks and the BRK report
// on. It does not reset. Null (after a message on standard error) when memory is exhausted.
LleCpu* lle_cpu_create(void* owner, LleRead8Fn read8, LleWrite8Fn write8);
void lle_cpu_destroy(LleCpu* cpu);

// Power-on / reset: emulation mode, I set, S = $0100, PC from $00:FFFC (two read8 calls).
void lle_cpu_reset(LleCpu* cpu);

// One step: an instruction, an interrupt entry, or one idle cycle of a stopped or waiting
// processor. Returns the step's CPU cycles (also left in cpu->cycles).
uint32_t runOpcode(LleCpu* cpu);

// A hardware interrupt's entry (NMI or IRQ) as the core takes it: its CPU cycles, of which one per
// stack push (PB in native mode, then PC high, PC low and P) and one per vector byte reach the
// bus, the rest being internal. The core's own entry takes its cycles from here, and so does the
// runtime's frame driver when it enters a handler for native code.
struct LleInterruptEntry {
  uint32_t cycles;
  uint32_t pushes;
  uint32_t vector_reads;
};
constexpr LleInterruptEntry lle_interrupt_entry(bool emulation) {
  return emulation ? LleInterruptEntry{7, 3, 2} : LleInterruptEntry{8, 4, 2};
}

// The entry's length in master cycles on a bus whose access at an address costs ACCESS(address)
// and whose internal cycle costs INTERNAL: each push at the stack address it writes (from
// S_BEFORE down, kept in page 1 in emulation mode) and both vector bytes at VECTOR and VECTOR + 1.
template <class AccessCost>
uint64_t lle_interrupt_entry_master(bool emulation, uint16_t s_before, uint16_t vector, AccessCost access,
                                    uint32_t internal) {
  const LleInterruptEntry entry = lle_interrupt_entry(emulation);
  uint64_t master = 0;
  uint16_t s = s_before;
  for (uint32_t i = 0; i < entry.pushes; i++) {
    master += access(s);
    s = emulation ? uint16_t(0x0100 | ((s - 1) & 0xFF)) : uint16_t(s - 1);
  }
  for (uint32_t i = 0; i < entry.vector_reads; i++) master += access(uint16_t(vector + i));
  master += uint64_t(internal) * (entry.cycles - entry.pushes - entry.vector_reads);
  return master;
}

// The packed status byte N V M X D I Z C, and a write of it with the mode rules applied (in
// emulation mode M = X = 1 and S stays in page 1; with X = 1 the index high bytes are cleared).
uint8_t lle_cpu_get_p(const LleCpu* cpu);
void lle_cpu_set_p(LleCpu* cpu, uint8_t p);

// Saves or loads the 28-byte register block (a, x, y, sp, pc, dp little-endian, then pb, db,
// c, z, v, n, i, d, xf, mf, e, irq_wanted, nmi_wanted, waiting, stopped, brk_report). A load
// applies nothing unless the whole block arrived.
void lle_cpu_state(LleCpu* cpu, StateStream* s);

// The BRK report switch; a null record is ignored.
void lle_cpu_set_brk_report(LleCpu* cpu, int on);

// Process-wide totals over every record: executed instructions and their cycles (interrupt
// entries and the idle steps of a stopped or waiting processor are not counted).
uint64_t lle_total_steps();
uint64_t lle_total_cycles();

// The counters behind those totals and the BRK report cap, shared by every compiled copy of the
// step (lle_step.inc); only the step touches them.
namespace lle_detail {
extern uint64_t g_total_steps;
extern uint64_t g_total_cycles;
extern int g_brk_reports;
}  // namespace lle_detail

// Nanoseconds of a monotonic high-resolution clock; 0 when there is none.
uint64_t monotonic_ns();
