#include "runtime/interp_bus.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/spc700.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "cpu/alu65816.h"
#include "cpu/decode.h"
#include "cpu/lle_cpu.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/write_log.h"

InterpBusState g_interp_bus;

namespace {
struct Switches {
  bool loaded;
  bool no_apu;
  bool port_diag;
  bool regwrite_diag;
  uint64_t threshold;
};
Switches g_sw;
uint32_t g_port_read_prints = 0;
uint32_t g_port_write_prints = 0;
uint16_t g_last_port_word_printed = 0;
bool g_port_word_printed = false;

void load_switches() {
  g_sw.loaded = true;
  g_sw.no_apu = env_present("QUARTZLINE_INTERP_NOAPU");
  g_sw.port_diag = env_present("QUARTZLINE_APU_PORT_DIAG");
  g_sw.regwrite_diag = env_present("QUARTZLINE_REGWRITE_DIAG");
  g_sw.threshold = 1024;
  const char* v = env_get("QUARTZLINE_LLE_APU_FLUSH_THRESH");
  if (v && *v) {
    long long n = std::strtoll(v, nullptr, 0);  // base detection: 0x hexadecimal, leading 0 octal
    g_sw.threshold = n < 0 ? 0 : (uint64_t)n;
  }
}
inline const Switches& sw() {
  if (!g_sw.loaded) load_switches();
  return g_sw;
}

inline bool system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
inline bool sound_port(uint32_t addr24) {
  uint16_t a = (uint16_t)addr24;
  return system_bank((uint8_t)(addr24 >> 16)) && a >= 0x2140 && a <= 0x217F;
}

inline void book(uint32_t addr24, int bytes) {
  InterpBusState& b = g_interp_bus;
  if (!b.access_armed) return;
  b.access_last = (uint16_t)addr24;
  b.access_off_lo = (uint32_t)b.access_sum;
  b.access_sum += access_cycles(addr24 & 0xFFFFFF);
  b.access_off_hi = (uint32_t)b.access_sum;
  b.access_count++;
  if (bytes == 2) {
    uint32_t hi = (addr24 & 0xFF0000) | ((addr24 + 1) & 0xFFFF);
    b.access_sum += access_cycles(hi);
    b.access_count++;
  }
}

inline __attribute__((always_inline)) void cache_note(uint32_t addr24, uint8_t value) {
  ReadCacheRow& row = g_interp_bus.read_cache[read_cache_row(addr24)];
  if (!row.valid || row.address != addr24 || row.value != value) {
    g_interp_bus.read_change_count++;
    row.address = addr24;
    row.value = value;
    row.valid = 1;
  }
}

inline bool word_hook_range(uint32_t lo24, uint32_t hi24) {
  uint16_t a = (uint16_t)lo24;
  return hi24 == ((lo24 + 1) & 0xFFFFFF) && a >= 0x2000 && a <= 0x5FFE && system_bank((uint8_t)(lo24 >> 16));
}

// Reads whose value may change without a CPU write: low work RAM (DMA, the other CPU), the
// I/O registers that report hardware state, and S-DD1 ROM (decompression).
inline int volatile_at(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t a = (uint16_t)addr24;
  if (!system_bank(bank)) {
    if ((bank & 0x7F) > 0x7D) return 0;
    SnesConsole* console = bus_console();
    return (console && console->cart && console->cart->type == kCartSdd1) ? 1 : 0;
  }
  if (a >= 0x8000) return 0;
  return a < 0x2000 || (a >= 0x2134 && a <= 0x217F) || (a >= 0x3000 && a <= 0x32FF) || a == 0x4016 || a == 0x4017 ||
         a == 0x4212;
}

// Master cycles to sound-unit ticks: 17,088 ticks per 357,368-cycle frame. The budget is a
// running double, so its sums must be these very values: the products of the few hundred cycle
// counts a step hands over are worked out once (the same operations, so the same roundings),
// which takes a division off every write of the step loop.
constexpr uint32_t kBudgetTableSize = 512;
struct BudgetTable {
  double of[kBudgetTableSize];
  BudgetTable() {
    for (uint32_t i = 0; i < kBudgetTableSize; i++) of[i] = (double)(uint64_t)i * 17088.0 / 357368.0;
  }
};
const BudgetTable g_budget_table;
inline double budget_of(uint64_t cycles) {
  return cycles < kBudgetTableSize ? g_budget_table.of[cycles] : (double)cycles * 17088.0 / 357368.0;
}

// Bring the sound unit level with the CPU, under the lock the caller holds.
void sync_sound(SnesConsole* console) {
  if (!console->apu) return;
  if (apu_sync(console->apu, &console->sound_budget)) snes_apu_catch_up(console);
}

// After a port write: the sound unit sees it at the CPU's time.
void port_sync(CpuState* cpu) {
  SnesConsole* console = bus_console();
  if (!console) return;
  emulator_lock();
  sync_sound(console);
  emulator_unlock();
}
}  // namespace

int interp_volatile_address(uint32_t addr24) { return volatile_at(addr24); }
double interp_sound_budget_of(uint64_t cycles) { return budget_of(cycles); }

namespace {
// Everything but work RAM and plain ROM, out of line so that the common case stays a leaf.
[[gnu::noinline]] uint8_t read8_general(CpuState* cpu, uint32_t addr24) {
  interp_record_settle();  // a device may look at the processor record
  interp_apu_settle();  // I/O, SRAM and coprocessors may reach the sound unit
  bool vol = volatile_at(addr24);
  if (vol) g_interp_bus.volatile_read_count++;
  if (sound_port(addr24)) interp_apu_flush(cpu);
  uint8_t v = bus_read8(cpu, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
  if (vol) cache_note(addr24, v);
  return v;
}

}  // namespace

namespace {
// The read hook's body: inline into the interpreter's own step, where a call per operand byte
// cost more than the work-RAM or ROM read itself; interp_bus_read8 is the same body for the
// record's pointer.
inline __attribute__((always_inline)) uint8_t read8_inline(void* owner, uint32_t addr24) {
  CpuState* cpu = (CpuState*)owner;
  addr24 &= 0xFFFFFF;
  book(addr24, 1);
  Cartridge* const cart = bus_cart;
  // Work RAM and plain ROM, served here with exactly the effects of the general path below
  // (bus_read8's address note and open bus, the volatile count of low work RAM): they are
  // nearly every access an instruction makes.
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if ((bank & 0xFE) == 0x7E) {
    if (cart) cart_note_bus_address(cart, bank, a);
    uint8_t v = g_ram[(uint32_t)(bank & 1) << 16 | a];
    cpu->open_bus = v;
    return v;
  }
  if (system_bank(bank) && a < 0x2000) {
    g_interp_bus.volatile_read_count++;
    if (cart) cart_note_bus_address(cart, bank, a);
    uint8_t v = g_ram[a];
    cpu->open_bus = v;
    cache_note(addr24, v);
    return v;
  }
  if (const uint8_t* p = bus_plain_rom(bank, a)) {
    if (cart) cart_note_bus_address(cart, bank, a);
    bus_last_state = cpu;
    uint8_t v = *p;
    cpu->open_bus = v;
    return v;
  }
  return read8_general(cpu, addr24);
}
}  // namespace

uint8_t interp_bus_read8(void* owner, uint32_t addr24) { return read8_inline(owner, addr24); }

bool interp_bus_read16(void* owner, uint32_t lo24, uint32_t hi24, uint16_t* out) {
  CpuState* cpu = (CpuState*)owner;
  lo24 &= 0xFFFFFF;
  hi24 &= 0xFFFFFF;
  if (!word_hook_range(lo24, hi24)) return false;
  interp_record_settle();
  interp_apu_settle();
  book(lo24, 2);
  bool vol_lo = volatile_at(lo24), vol_hi = volatile_at(hi24);
  if (vol_lo || vol_hi) g_interp_bus.volatile_read_count++;
  bool port = sound_port(lo24);
  if (port) interp_apu_flush(cpu);
  uint16_t v = bus_read16(cpu, (uint8_t)(lo24 >> 16), (uint16_t)lo24);
  if (vol_lo) cache_note(lo24, (uint8_t)v);
  if (vol_hi) cache_note(hi24, (uint8_t)(v >> 8));
  if (port && sw().port_diag && (uint16_t)lo24 == 0x2140 && (!g_port_word_printed || v != g_last_port_word_printed) &&
      g_port_read_prints < 256) {
    g_port_read_prints++;
    g_port_word_printed = true;
    g_last_port_word_printed = v;
    std::fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", v,
                 (unsigned long long)cpu->master_clock, (unsigned long long)g_interp_bus.apu_pending_cycles);
  }
  *out = v;
  return true;
}

namespace {
// The write hook's body, inline into the interpreter's own step as the read hook's is.
inline __attribute__((always_inline)) void write8_inline(void* owner, uint32_t addr24, uint8_t value) {
  CpuState* cpu = (CpuState*)owner;
  addr24 &= 0xFFFFFF;
  book(addr24, 1);
  g_interp_bus.bus_write_count++;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t a = (uint16_t)addr24;
  if ((bank & 0xFE) != 0x7E && !(system_bank(bank) && a < 0x2000)) interp_apu_settle();
  bool reg_diag = sw().regwrite_diag && system_bank(bank) && a >= 0x2100 && a <= 0x43FF;
  if (reg_diag) std::fprintf(stderr, "[regwrite] -> $%04X = %02X\n", a, value);
  if (!sound_port(addr24)) {
    bus_write8(cpu, bank, a, value);
  } else {
    interp_apu_flush(cpu);
    if (sw().port_diag && g_port_write_prints < 131072) {
      g_port_write_prints++;
      std::fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", a, value,
                   (unsigned long long)cpu->master_clock);
    }
    bus_write8(cpu, bank, a, value);
    port_sync(cpu);
  }
  if (reg_diag) std::fprintf(stderr, "[regwrite]    $%04X done\n", a);
}
}  // namespace

void interp_bus_write8(void* owner, uint32_t addr24, uint8_t value) { write8_inline(owner, addr24, value); }

bool interp_bus_write16(void* owner, uint32_t lo24, uint32_t hi24, uint16_t value, int order) {
  CpuState* cpu = (CpuState*)owner;
  lo24 &= 0xFFFFFF;
  hi24 &= 0xFFFFFF;
  if (order != 0 || !word_hook_range(lo24, hi24)) return false;
  interp_record_settle();
  interp_apu_settle();
  book(lo24, 2);
  g_interp_bus.bus_write_count++;
  uint8_t bank = (uint8_t)(lo24 >> 16);
  uint16_t a = (uint16_t)lo24;
  if (sound_port(lo24)) {
    interp_apu_flush(cpu);
    if (sw().port_diag && g_port_write_prints < 131072) {
      g_port_write_prints++;
      std::fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", a, value,
                   (unsigned long long)cpu->master_clock);
    }
    bus_write16(cpu, bank, a, value);
    port_sync(cpu);
  } else {
    bus_write16(cpu, bank, a, value);
  }
  return true;
}

int interp_access_offset(uint16_t addr16, int dflt) {
  const InterpBusState& b = g_interp_bus;
  if (!b.access_armed || b.access_last == 0) return dflt;
  if (addr16 == b.access_last) return (int)b.access_off_lo + 2;
  if (addr16 == (uint16_t)(b.access_last + 1)) return (int)b.access_off_hi + 2;
  return dflt;
}

int interp_link_access_offset(uint16_t addr16) { return interp_access_offset(addr16, -1); }
bool interp_link_interpreting() { return interp_active != 0; }

uint64_t apu_flush_threshold() { return sw().threshold; }

namespace {
// With the guest clock and either an SA-1 running or the continuous guest clock with the sound
// unit's guest mapping in place, the synchronisation follows the master clock (linked to
// CpuState) by itself: turning the backlog into budget as well would run the unit twice for the
// same time. Without the mapping the guest-clock sync does nothing yet, so the budget drives it.
bool guest_clock_follows_master(SnesConsole* console) {
  if (!apu_guest_clock_active()) return false;
  if (console->cart && console->cart->type == kCartSa1 && cart_has_chip(console->cart)) return true;
  return apu_guest_clock_continuous() && console->apu && console->apu->guest_mapping_valid;
}

// Sound-unit ticks the budget has bought that interp_apu_note has not run yet.
uint64_t g_owed_ticks = 0;
// Whether interp_apu_note may owe the ticks (off: every note flushes), and the notes that did.
bool g_owe_ticks = true;
uint64_t g_owing_notes = 0;

// Bumped wherever something other than a note may have run or touched the sound unit: a run's
// start, each settle and flush, and a note's own run.
uint32_t g_unit_epoch = 0;

// The wait loop the unit's SPC700 was last found parked in (apu_parked_loop), with the unit's
// tick and the count its instruction still owed then. Between notes nothing runs or touches the
// unit (each access outside work RAM and ROM settles first, and a run's start and end flush), so
// while the epoch, the tick and that count are the same the answer is too.
struct ParkedMemo {
  const ApuState* apu;
  uint64_t tick;
  uint32_t epoch;
  uint8_t cycles_left;
  bool parked;
  SpcParkedLoop loop;
  // For the statistics' report of a landing (with their hook installed): where the S-DSP's
  // frames fall. That does not move while the unit does not run: the audio thread brings a held
  // S-DSP forward only up to the unit's tick.
  bool grid_taken;
  ApuSampleGrid grid;
};
ParkedMemo g_parked_memo = {};

const SpcParkedLoop* parked_loop(const ApuState* apu) {
  ParkedMemo& m = g_parked_memo;
  if (m.apu != apu || m.tick != apu->tick || m.epoch != g_unit_epoch || m.cycles_left != apu->cycles_left) {
    m.apu = apu;
    m.tick = apu->tick;
    m.epoch = g_unit_epoch;
    m.cycles_left = apu->cycles_left;
    m.parked = apu_parked_loop(apu, &m.loop);
    m.grid_taken = false;
  }
  return m.parked ? &m.loop : nullptr;
}

// The sync runs the landings stand for, told to the statistics when the owed ticks are settled:
// their ticks and samples, the last run's S-DSP span kept open while the next one starts where
// it ended (one after another under the continuous guest clock).
struct LandingReport {
  bool open;
  uint32_t from, to;
  ApuSampleGrid grid;
  uint64_t ticks, samples;
};
LandingReport g_landings = {};

void report_landings() {
  LandingReport& r = g_landings;
  if (!r.open && r.ticks == 0) return;
  const uint64_t samples = r.samples + (r.open ? apu_grid_samples(r.grid, r.from, r.to) : 0);
  const uint64_t ticks = r.ticks;
  r = LandingReport{};
  const ApuSyncLink* sl = apu_sync_link();
  if (sl->sync_stats_add) sl->sync_stats_add(0, ticks, samples);
}

// Notes the sync run a landing stands for: from the end of the owed ticks' run (`owed` ticks on)
// to the landing (`landing` ticks on). The loop touches no S-DSP register.
void report_landing(const ApuState* apu, uint64_t owed, uint64_t landing) {
  if (!apu_sync_link()->sync_stats_add) return;
  // The sync's run would count from apu_dsp_settled, which here is the unit's own position (after
  // the owed ticks, which stay in the loop): the S-DSP is ahead of the unit only while an
  // instruction that brought it forward within its cycles is in progress, and the one in progress
  // here is the loop's read or branch, which read only still bytes (those never bring it forward).
  const uint32_t from = apu->phase + (uint32_t)owed, to = apu->phase + (uint32_t)landing;
  LandingReport& r = g_landings;
  r.ticks += landing - owed;
  if (r.open && r.to == from) {
    r.to = to;
    return;
  }
  // A span of its own: the sample grid it lies on (the same whenever it is read: bringing the
  // S-DSP forward moves its clock and its position alike).
  ParkedMemo& m = g_parked_memo;
  if (!m.grid_taken) {
    emulator_lock();  // the audio thread may be bringing the held S-DSP forward
    m.grid = apu_sample_grid(apu);
    emulator_unlock();
    m.grid_taken = true;
  }
  if (r.open) r.samples += apu_grid_samples(r.grid, r.from, r.to);
  r.open = true;
  r.from = from;
  r.to = to;
  r.grid = m.grid;
}

// True when interp_apu_flush would, at this moment, turn the backlog into budget (none when the
// guest clock follows the master clock), run the unit by the budget's whole ticks and then
// sync it to the guest clock, and nothing could see the unit before the next flush:
// guest-clock synchronisation without an SA-1, no CPU write waiting in the port queue, HDMA not run by the console's clock (it could
// reach the ports). The unit then need not run yet; the ticks are owed instead. The statistics
// hooks are told of the sync's run as it would have been made (apu_note).
bool note_applies(SnesConsole* console) {
  if (!g_owe_ticks) return false;
  ApuState* apu = console->apu;
  if (!apu || !console->console_hdma_off || apu->queue_head != apu->queue_tail) return false;
  if (!apu_guest_clock_active() || apu_sync_config()) return false;
  if (console->cart && console->cart->type == kCartSa1 && cart_has_chip(console->cart)) return false;
  const SnesCpuLink* cl = snes_cpu_link();
  return !(cl && cl->master_clock_sound_sync && cl->master_clock_sound_sync());
}

// note_applies' settings that hold for a whole interpreter run, taken at its start and after each
// bounce (interp_apu_note_refresh): the switch, the synchronisation settings, the board
// (an SA-1 with its chip) and whether the guest clock is the continuous one.
struct NoteRun {
  bool possible;  // none of the settings rules the ticks out
  bool continuous;
};
NoteRun g_note_run = {false, false};

// note_applies with those settings taken from g_note_run: the same answer while they hold.
inline bool note_applies_in_run(SnesConsole* console) {
  if (!g_note_run.possible) return false;
  const bool active = apu_guest_clock_active();
  ApuState* apu = console->apu;
  if (!apu || !console->console_hdma_off || apu->queue_head != apu->queue_tail) return false;
  return active;
}
}  // namespace

void interp_apu_note_refresh() {
  g_unit_epoch++;
  SnesConsole* console = bus_console();
  g_note_run.continuous = apu_guest_clock_continuous();
  const SnesCpuLink* cl = snes_cpu_link();
  g_note_run.possible = g_owe_ticks && console && !apu_sync_config() &&
                        !(console->cart && console->cart->type == kCartSa1 && cart_has_chip(console->cart)) &&
                        !(cl && cl->master_clock_sound_sync && cl->master_clock_sound_sync());
}

void interp_apu_settle() {
  g_unit_epoch++;
  report_landings();  // before anything the unit's run could change
  if (g_owed_ticks == 0) return;
  interp_record_settle();  // the unit's journals may look at the processor record
  uint64_t n = g_owed_ticks;
  g_owed_ticks = 0;
  SnesConsole* console = bus_console();
  if (!console || !console->apu) return;
  emulator_lock();
  // One run of the owed ticks leaves the unit as the separate runs would have: nothing outside
  // the unit touched it in between, and it keeps its lazily run parts exact at any split.
  apu_run(console->apu, n);
  emulator_unlock();
}

namespace {
template <bool InRun>
inline void apu_note(CpuState* cpu) {
  InterpBusState& b = g_interp_bus;
  if (sw().no_apu) {
    b.apu_pending_cycles = 0;
    return;
  }
  if (b.apu_pending_cycles == 0) return;
  SnesConsole* console = bus_console();
  if (!console || !(InRun ? note_applies_in_run(console) : note_applies(console))) {
    interp_apu_flush(cpu);
    return;
  }
  // Up to the unit's run below, only the budget and the guest clock are looked at.
  // interp_apu_flush's arithmetic, step for step. A guest clock that follows the master clock
  // buys no budget: the sync alone moves the unit.
  ApuState* apu = console->apu;
  const bool follows = InRun ? g_note_run.continuous && apu->guest_mapping_valid
                             : guest_clock_follows_master(console);
  g_owing_notes++;
  if (!follows) {
    console->sound_budget += budget_of(b.apu_pending_cycles);
    if (InRun && console->sound_budget >= 0.0 && console->sound_budget < 1.0) {
      // snes_apu_budget_take with no whole tick bought: the budget stays, the call is counted.
      g_snes_globals.sound_catch_up_calls++;
    } else {
      g_owed_ticks += snes_apu_budget_take(console);
    }
  }
  b.apu_pending_cycles = 0;
  uint64_t guest = apu_guest_clock();
  if (!apu->guest_mapping_valid || guest < apu->guest_base) return;  // the sync would do nothing
  uint64_t goal = apu->tick_base + (guest - apu->guest_base);
  if (goal < apu->last_queued_tick) goal = apu->last_queued_tick;
  if (apu->tick + g_owed_ticks >= goal) {
    // What the sync leaves behind when the unit is already there.
    apu->target_tick = goal;
    apu->predicting = 0;
    apu->stopped_before_port = 0;
    return;
  }
  // The unit must run up to the guest clock: everything owed first, then the real sync. In the
  // remembered wait loop where those runs end is known without running them: the unit is owed
  // the ticks up to there as well, and the sync's fields are left as its run leaves them.
  uint64_t landing;
  const SpcParkedLoop* loop = parked_loop(apu);
  if (loop && apu_parked_landing(apu, *loop, apu->tick + g_owed_ticks, goal, &landing)) {
    report_landing(apu, g_owed_ticks, landing - apu->tick);
    g_owed_ticks = landing - apu->tick;
    apu->target_tick = goal;
    apu->predicting = 0;
    apu->stopped_before_port = 0;
    return;
  }
  interp_record_settle();
  g_unit_epoch++;
  emulator_lock();
  uint64_t n = g_owed_ticks;
  g_owed_ticks = 0;
  apu_run(apu, n);
  sync_sound(console);
  emulator_unlock();
}
}  // namespace

void interp_apu_note(CpuState* cpu) { apu_note<false>(cpu); }
void interp_set_owed_ticks(bool on) {
  g_owe_ticks = on;
  interp_apu_note_refresh();
}
uint64_t interp_owing_notes() { return g_owing_notes; }
void interp_apu_note_in_run(CpuState* cpu) { apu_note<true>(cpu); }

void interp_apu_flush(CpuState* cpu) {
  g_unit_epoch++;
  InterpBusState& b = g_interp_bus;
  if (sw().no_apu) {
    b.apu_pending_cycles = 0;
    return;
  }
  interp_record_settle();
  interp_apu_settle();
  if (b.apu_pending_cycles == 0) return;
  SnesConsole* console = bus_console();
  if (console) {
    emulator_lock();
    if (!guest_clock_follows_master(console)) {
      console->sound_budget += budget_of(b.apu_pending_cycles);
      snes_apu_catch_up(console);
    }
    sync_sound(console);
    emulator_unlock();
  }
  b.apu_pending_cycles = 0;
}

void interp_catch_up_hook(CpuState* cpu) {
  if (interp_depth <= 0) return;
  SnesConsole* console = bus_console();
  if (!console) return;
  uint64_t pending = g_interp_bus.apu_pending_cycles;
  if (pending == 0 || pending < apu_flush_threshold()) return;
  interp_record_settle();
  snes_catch_up(console, cpu->master_clock);
  interp_apu_flush(cpu);
}

void interp_bus_reset_for_tests() {
  std::memset(&g_interp_bus, 0, sizeof g_interp_bus);
  g_owed_ticks = 0;
  g_landings = LandingReport{};
  g_unit_epoch++;
  g_sw.loaded = false;
  g_port_read_prints = g_port_write_prints = 0;
  g_port_word_printed = false;
}

// The direct step's read and write hooks: the same effects as read8_inline and write8_inline,
// in the same order, with the bank decided once and plain ROM found through the mapping the step
// loop took at the start of its run (bus_plain_rom_mapped). Work RAM and its low mirror cost 8 master cycles
// an access, plain ROM 6 in banks $80 and up with FastROM on and 8 elsewhere (access_cycles'
// answers for those addresses); a work-RAM write while no write log listens is bus_write8's
// store without the call. Every other access takes the hooks' own general paths, after the
// processor record the step loop owes is written.
namespace {
inline __attribute__((always_inline)) void book_at(uint32_t addr24, uint32_t cycles) {
  InterpBusState& b = g_interp_bus;
  if (!b.access_armed) return;
  b.access_last = (uint16_t)addr24;
  b.access_off_lo = (uint32_t)b.access_sum;
  b.access_sum += cycles;
  b.access_off_hi = (uint32_t)b.access_sum;
  b.access_count++;
}

inline __attribute__((always_inline)) uint8_t read8_fast(void* owner, uint32_t addr24) {
  CpuState* cpu = (CpuState*)owner;
  addr24 &= 0xFFFFFF;
  Cartridge* const cart = bus_cart;
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  if ((bank & 0xFE) == 0x7E) {
    book_at(addr24, 8);
    if (cart) cart_note_bus_address(cart, bank, a);
    uint8_t v = g_ram[(uint32_t)(bank & 1) << 16 | a];
    cpu->open_bus = v;
    return v;
  }
  if (system_bank(bank) && a < 0x2000) {
    book_at(addr24, 8);
    g_interp_bus.volatile_read_count++;
    if (cart) cart_note_bus_address(cart, bank, a);
    uint8_t v = g_ram[a];
    cpu->open_bus = v;
    cache_note(addr24, v);
    return v;
  }
  if (const uint8_t* p = bus_plain_rom_mapped(bank, a)) {
    book_at(addr24, (bank & 0x80) && fastrom_enabled ? 6 : 8);
    if (cart) cart_note_bus_address(cart, bank, a);
    bus_last_state = cpu;
    uint8_t v = *p;
    cpu->open_bus = v;
    return v;
  }
  book(addr24, 1);
  return read8_general(cpu, addr24);
}

[[gnu::noinline]] void write8_general(void* owner, uint32_t addr24, uint8_t value) {
  interp_record_settle();
  write8_inline(owner, addr24, value);
}

inline __attribute__((always_inline)) void write8_fast(void* owner, uint32_t addr24, uint8_t value) {
  addr24 &= 0xFFFFFF;
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  uint8_t* ram = nullptr;
  if ((bank & 0xFE) == 0x7E) ram = &g_ram[(uint32_t)(bank & 1) << 16 | a];
  else if (system_bank(bank) && a < 0x2000) ram = &g_ram[a];
  if (ram && !wlog_bus_armed) {
    CpuState* cpu = (CpuState*)owner;
    book_at(addr24, 8);
    g_interp_bus.bus_write_count++;
    if (bus_cart) cart_note_bus_address(bus_cart, bank, a);
    cpu->open_bus = value;
    *ram = value;
    return;
  }
  write8_general(owner, addr24, value);
}
}  // namespace

// The interpreter's own copy of the 65816 step: the hooks above called by name, not through the
// record's pointers, so that their work-RAM and ROM paths inline into every instruction (the
// read and write hooks' bodies are forced inline: left to itself the compiler kept them calls). Each
// access still goes through the same hook, in the same order, as through runOpcode.
namespace interp_core {
#define LLE_BUS_READ8(c, a) read8_fast((c)->owner, (a))
#define LLE_BUS_WRITE8(c, a, v) write8_fast((c)->owner, (a), (v))
// The word hooks serve only I/O words: their refusal of every other word is asked inline.
#define LLE_BUS_READ16(c, lo, hi, out) \
  (word_hook_range((lo) & 0xFFFFFF, (hi) & 0xFFFFFF) && interp_bus_read16((c)->owner, (lo), (hi), (out)))
#define LLE_BUS_WRITE16(c, lo, hi, v, order)                                       \
  ((order) == 0 && word_hook_range((lo) & 0xFFFFFF, (hi) & 0xFFFFFF) && \
   interp_bus_write16((c)->owner, (lo), (hi), (v), (order)))
#include "cpu/lle_step.inc"
#undef LLE_BUS_READ8
#undef LLE_BUS_WRITE8
#undef LLE_BUS_READ16
#undef LLE_BUS_WRITE16
}  // namespace interp_core

namespace {
bool g_direct_step = true;
}  // namespace

uint32_t interp_step_direct(LleCpu* c) { return interp_core::lle_step(c); }
void interp_set_direct_step(bool on) { g_direct_step = on; }
bool interp_direct_step() { return g_direct_step; }
