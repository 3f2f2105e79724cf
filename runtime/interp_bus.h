// The interpreter's bus hooks: around every byte or word the interpreted CPU moves they time
// the access inside the instruction, count writes and volatile reads (the progress signals of
// a scheduler slice) and keep the sound unit in step with interpreted CPU time.
#pragma once
#include <cstdint>

struct CpuState;
struct LleCpu;

constexpr int kReadCacheRows = 64;
struct ReadCacheRow {
  uint32_t address;  // 24 bits used
  uint8_t value;
  uint8_t valid;
};

struct InterpBusState {
  uint64_t apu_pending_cycles;  // interpreted master cycles the sound unit has not seen yet
  uint64_t bus_write_count;
  uint64_t volatile_read_count;
  uint64_t read_change_count;
  // Access-offset accounting of the instruction in progress.
  uint32_t access_armed;
  uint32_t access_count;
  uint64_t access_sum;
  uint16_t access_last;
  uint32_t access_off_lo;
  uint32_t access_off_hi;
  ReadCacheRow read_cache[kReadCacheRows];
};
extern InterpBusState g_interp_bus;

int interp_volatile_address(uint32_t addr24);
// The sound budget the step loop adds for this many interpreted master cycles:
// cycles * 17,088 / 357,368, evaluated in doubles in that order.
double interp_sound_budget_of(uint64_t cycles);
inline __attribute__((always_inline)) int read_cache_row(uint32_t addr24) { return (int)(((addr24 >> 8) ^ (addr24 >> 16) ^ addr24) & 63); }

// The four hooks the bridge gives its interpreter; owner is the CpuState.
uint8_t interp_bus_read8(void* owner, uint32_t addr24);
bool interp_bus_read16(void* owner, uint32_t lo24, uint32_t hi24, uint16_t* out);
void interp_bus_write8(void* owner, uint32_t addr24, uint8_t value);
bool interp_bus_write16(void* owner, uint32_t lo24, uint32_t hi24, uint16_t value, int order);

// Arm, clear and disarm the per-instruction access accounting.
inline void interp_access_arm() {
  InterpBusState& b = g_interp_bus;
  b.access_armed = 1;
  b.access_count = 0;
  b.access_sum = 0;
  b.access_last = 0;
  b.access_off_lo = 0;
  b.access_off_hi = 0;
}
inline void interp_access_disarm() { g_interp_bus.access_armed = 0; }
// Master-cycle offset of the access to addr16 within the instruction being interpreted, or
// dflt when it is not the latest access (or its next byte).
int interp_access_offset(uint16_t addr16, int dflt);

// For the console's CPU link: the offset of an access within the interpreted instruction (-1
// when unknown), and whether the interpreter is executing (not inside a bounce).
int interp_link_access_offset(uint16_t addr16);
bool interp_link_interpreting();

void interp_apu_flush(CpuState* cpu);
// interp_apu_flush for the interpreter's step loop: where nothing can see the sound unit before
// the next flush, it keeps the budget and guest-clock bookkeeping exact but owes the unit's
// ticks instead of running them. Every flush, every access outside work RAM and plain ROM,
// every bounce into native code and the end of every run settle the debt first.
void interp_apu_note(CpuState* cpu);
// interp_apu_note for the direct step's loop, with the settings that hold for a whole run taken
// once by interp_apu_note_refresh (at the start of the run and after each bounce into native
// code): the same effects while they hold.
void interp_apu_note_in_run(CpuState* cpu);
// Also called at the start of every run of either loop: what the notes remember of the sound
// unit is asked again afterwards.
void interp_apu_note_refresh();
// Runs the owed ticks (nothing when none are owed).
void interp_apu_settle();
// On by default; off, every note flushes as interp_apu_flush does (the reference the tests
// compare). Process-wide. The count is of notes that owed the unit its ticks.
void interp_set_owed_ticks(bool on);
uint64_t interp_owing_notes();
uint64_t apu_flush_threshold();
// The catch-up hook interp_enter installs (called by the interpreter between instructions).
void interp_catch_up_hook(CpuState* cpu);

// One 65816 step (runOpcode's contract) for a record whose owner is a CpuState and whose hooks
// are the four above: the same accesses through the same hooks, called directly. The switch
// (on by default; read by the interpreter at the start of each run) sends the interpreter
// through runOpcode and the record's pointers instead, for the differential tests and the
// frame benchmark's ratio.
uint32_t interp_step_direct(LleCpu* c);
void interp_set_direct_step(bool on);
bool interp_direct_step();

// The processor record the direct step's loop owes. That loop does not write its registers back
// to CpuState before every step: it keeps the registers the record would hold (those before the
// step in progress) aside and writes them only where code outside the interpreter could look
// (every path out of the step's work-RAM and plain-ROM accesses, the sound unit's runs, the
// console's catch-up past the quiet part of a line, the watchdog's jump). Anything that can read
// CpuState while a run is in progress settles the debt first.
extern uint8_t g_interp_record_owed;
void interp_record_pay();  // writes the registers kept aside into their CpuState
inline void interp_record_settle() {
  if (__builtin_expect(g_interp_record_owed, 0)) interp_record_pay();
}

// Tests: zero the state and forget the cached switches.
void interp_bus_reset_for_tests();
