// The emulated console: one record for the run that owns the CPU stub, the sound unit, the
// picture processor, the DMA unit and the cartridge, and keeps the console's own clock.
//
// The CPU side (native code, the interpreter, the frame driver) runs ahead on its master clock
// and brings the console up to date on demand (snes_catch_up); the console then advances line
// by line, 1,364 master cycles a line and 262 lines a frame.
//
// Work RAM: the 128 KiB array belongs to the runtime, which sits above the console. The console
// never names it: snes_create takes a pointer to it, and every console path (WMDATA, the
// console bus, the state stream) works through SnesConsole::wram. Tests hand in their own
// array, which keeps this library free of the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

struct Cartridge;
struct StateStream;
// The sound unit and the picture processor live in their own libraries; the console holds them
// by pointer, and only console/devices/device_links.cpp calls into them.
struct ApuState;
struct PpuState;
struct DmaState;

constexpr uint32_t kWorkRamSize = 0x20000;
constexpr uint32_t kMasterCyclesPerLine = 1364;
constexpr uint32_t kLinesPerFrame = 262;
constexpr uint32_t kMasterCyclesPerFrame = kMasterCyclesPerLine * kLinesPerFrame;  // 357,368
constexpr uint16_t kVblankLine = 225;
constexpr uint16_t kHdmaPosition = 1024;
constexpr uint16_t kAutoJoypadBusyCycles = 4224;

// A 24-byte block carried first in every console stream; nothing in the system reads it.
struct CpuStub {
  uint8_t bytes[24];
};

// Field order is part of the save-state format. The block from `position` to the end travels
// through snes_console_block_state (field by field, little-endian), never as raw memory.
struct SnesConsole {
  CpuStub* cpu_stub;
  ApuState* apu;
  PpuState* ppu;
  DmaState* dma;
  Cartridge* cart;
  uint16_t pad_word[2];        // the two 12-bit button words of the last frame
  uint8_t joypad_latch;        // bit 0 of the last $4016 write
  uint8_t serial_bits[2];      // bits already shifted out on port 1 and port 2
  uint16_t serial_words[2];    // words latched for serial reading
  uint32_t wram_port_address;  // 17-bit WMDATA address
  uint8_t* wram;
  uint8_t nmi_flag;  // RDNMI bit 7
  uint64_t clock;    // master cycles the console has run
  // --- stored block ---
  uint16_t position;  // 0-1,363 master cycles into the line
  uint16_t line;      // 0-261
  double sound_budget;
  uint8_t h_irq_enable;
  uint8_t v_irq_enable;
  uint8_t nmi_enable;
  uint16_t htime;
  uint16_t vtime;
  uint8_t in_nmi;
  uint8_t irq_line;  // TIMEUP bit 7
  uint32_t irq_count;
  uint32_t silent_frames;
  uint16_t silent_vtime;
  uint8_t irq_raised_this_frame;
  uint32_t missed_irqs;
  uint32_t last_missed_key;
  uint16_t missed_line;
  uint16_t missed_by;
  uint32_t late_vtime_writes;
  uint16_t late_vtime;
  uint16_t late_vtime_line;
  uint8_t vblank;
  uint8_t console_hdma_off;  // 1 while the frame driver runs HDMA itself
  uint8_t auto_joypad_enable;
  uint16_t auto_joypad_busy;  // master cycles left of the automatic read
  uint8_t wrio_bit7;
  uint8_t wrmpya;
  uint16_t rdmpy;
  uint16_t wrdiv;
  uint16_t rddiv;
};

// Size of the stored block in the console stream.
constexpr size_t kConsoleBlockSize = 96;

// What the console needs to know of the CPU side, installed by the runtime (a higher floor).
// Every member may be null; the defaults are given beside each.
struct SnesCpuLink {
  const uint64_t* master_clock;                  // the CPU side's master clock (default: the console clock)
  int (*access_offset)(uint16_t address);        // in-instruction cycle offset of an access, or -1 unknown
  bool (*interpreting)();                        // the interpreter is executing (default false)
  bool (*master_clock_sound_sync)();             // master-clock sound synchronisation active (default false)
};
void snes_set_cpu_link(const SnesCpuLink* link);
const SnesCpuLink* snes_cpu_link();

using SnesDmaChargeFn = void (*)(SnesConsole* console, uint64_t cycles);
using SnesWramWriteFn = void (*)(uint32_t offset, uint8_t value, const char* tag);
// One general-purpose DMA channel started through MDMAEN (size as written: 0 means 65,536).
using SnesDmaJournalFn = void (*)(int channel, bool b_to_a, uint8_t bank, uint16_t address, uint8_t b_reg,
                                  uint16_t size);

// Console-wide settings and counters (not part of the record).
struct SnesConsoleGlobals {
  uint8_t timer_irq_enabled;  // timer IRQ evaluation (on by default)
  SnesDmaChargeFn dma_charge_hook;
  SnesWramWriteFn wram_write_hook;
  SnesDmaJournalFn dma_journal_hook;
  uint64_t sound_catch_up_calls;
  uint64_t sound_catch_up_ticks;
  uint64_t dma_cycle_total;
  uint8_t hdma_enable_shadow;  // last $420C value; the frame driver's renderer reads it
};
extern SnesConsoleGlobals g_snes_globals;

// A zeroed console over `work_ram` (kWorkRamSize bytes) with its CPU stub, sound unit, DMA unit,
// picture processor and cartridge, and this console installed as the picture processor's line
// and latch source. Null when out of memory. The registers hold their reset values.
SnesConsole* snes_create(uint8_t* work_ram);
void snes_destroy(SnesConsole* console);
// Register reset values of the console record (the part of the full console reset this library
// owns): timers, WRAM port, position, enables, multiply/divide results. The console clock, the
// diagnostic counters, raised-this-frame and console-HDMA-off keep their values.
void snes_reset_registers(SnesConsole* console);

uint32_t snes_clock_run(SnesConsole* console, uint32_t n);
uint32_t snes_run_cycles(SnesConsole* console, uint32_t n);
// Brings the console's clock up to target (a target behind it only moves the clock back).
// Inline: the CPU side catches up after every instruction, a few dozen cycles; when those end
// inside the line with no event on the way (no line end, HDMA point, automatic joypad read or
// timer IRQ point in this line), only the position moves. Anything else runs out of line.
void snes_catch_up_run(SnesConsole* console, uint64_t target);
// The inline part of snes_catch_up alone: true when it brought the console up to target (or
// nothing was to do), false when snes_catch_up_run must.
inline bool snes_catch_up_quiet(SnesConsole* c, uint64_t target) {
  if (target > c->clock) {
    const uint64_t want = target - c->clock;
    if (want < (uint64_t)(kMasterCyclesPerLine - c->position) &&
        !(c->line == kVblankLine && c->position == 0 && c->auto_joypad_enable)) {
      const bool irq_here = g_snes_globals.timer_irq_enabled && (c->h_irq_enable || c->v_irq_enable) &&
                            !(c->v_irq_enable && c->line != c->vtime) &&
                            (c->h_irq_enable ? (uint32_t)c->htime * 4 : 0u) < kMasterCyclesPerLine;
      if (!irq_here) {
        const uint32_t n = (uint32_t)want;
        const bool hdma_ahead = c->line < kVblankLine && c->position < kHdmaPosition &&
                                (!c->console_hdma_off || c->auto_joypad_busy);
        if (!hdma_ahead || c->position + n < kHdmaPosition) {
          c->auto_joypad_busy = c->auto_joypad_busy > n ? (uint16_t)(c->auto_joypad_busy - n) : 0;
          c->position = (uint16_t)(c->position + n);
          c->vblank = c->line >= kVblankLine;
          c->clock += n;
          return true;
        }
      }
    }
    return false;
  }
  return target == c->clock;
}
// The console clock up to which (exclusive) snes_catch_up_quiet, from this state and with no
// register of the console changed in between, would do nothing but move the position and clock
// by the cycles asked: the end of the line, or the HDMA point ahead in it. 0 when it would do more
// (an automatic joypad read counting down, a timer IRQ point in this line, the blanking flag
// not yet set for this line).
inline uint64_t snes_quiet_until(const SnesConsole* c) {
  if (c->auto_joypad_busy || c->vblank != (c->line >= kVblankLine) || c->position >= kMasterCyclesPerLine) return 0;
  if (c->line == kVblankLine && c->position == 0 && c->auto_joypad_enable) return 0;
  const bool irq_here = g_snes_globals.timer_irq_enabled && (c->h_irq_enable || c->v_irq_enable) &&
                        !(c->v_irq_enable && c->line != c->vtime) &&
                        (c->h_irq_enable ? (uint32_t)c->htime * 4 : 0u) < kMasterCyclesPerLine;
  if (irq_here) return 0;
  const bool hdma_ahead = c->line < kVblankLine && c->position < kHdmaPosition && !c->console_hdma_off;
  return c->clock + ((hdma_ahead ? kHdmaPosition : kMasterCyclesPerLine) - c->position);
}
inline void snes_catch_up(SnesConsole* c, uint64_t target) {
  if (!snes_catch_up_quiet(c, target)) snes_catch_up_run(c, target);
}
uint32_t snes_cycles_to_irq(const SnesConsole* console);
uint32_t snes_cycles_to_line(const SnesConsole* console, uint16_t line);
void snes_apu_catch_up(SnesConsole* console);
// The whole ticks of the sound budget (at most 10,000), taken out of it and counted as a
// catch-up, without running the unit: snes_apu_catch_up is this and then the run (outside
// master-clock synchronisation).
// Inline: the interpreter takes the budget after every write that buys sound-unit time.
inline uint32_t snes_apu_budget_take(SnesConsole* c) {
  if (c->sound_budget > 10000.0) c->sound_budget = 10000.0;
  double whole = c->sound_budget < 0 ? 0 : (double)(uint32_t)c->sound_budget;
  uint32_t ticks = (uint32_t)whole;
  c->sound_budget -= whole;
  if (c->sound_budget < 0) c->sound_budget = 0;
  g_snes_globals.sound_catch_up_calls++;
  g_snes_globals.sound_catch_up_ticks += ticks;
  return ticks;
}
// The counters a latch at this moment sees, for the console last installed as the latch source.
void snes_hv_position(uint16_t* dot, uint16_t* line);
void snes_install_hv_source(SnesConsole* console);

void snes_enable_clock_hdma(SnesConsole* console, bool on);
void snes_enable_timer_irq(bool on);
void snes_set_dma_charge_hook(SnesDmaChargeFn fn);
void snes_set_wram_write_hook(SnesWramWriteFn fn);
void snes_set_dma_journal_hook(SnesDmaJournalFn fn);

// The console bus (interpreter, DMA, frame driver).
uint8_t snes_read(SnesConsole* console, uint32_t addr24);
void snes_write(SnesConsole* console, uint32_t addr24, uint8_t value);
uint8_t snes_read_b_bus(SnesConsole* console, uint8_t b);
void snes_write_b_bus(SnesConsole* console, uint8_t b, uint8_t value);

// A stretch of plain memory on the A bus, for general DMA's block run.
struct SnesPlainRun {
  uint8_t* p;        // the byte at the address asked for
  uint32_t n;        // bytes reached from it by the step without leaving the block (within the bank)
  bool wram;         // work RAM: each write is shown to the write hook
  const char* tag;   // the hook's tag for such a write
};
// Work RAM, or the ROM or battery RAM of a LoROM or HiROM board, at bank:addr, moving by step
// (-1, 0 or 1; 0 gives an unbounded count). False where snes_read (or, for WRITE, snes_write)
// does anything else there: I/O, chip windows, unmapped space, ROM as a write target, work RAM
// written on a board whose chip sees the console's writes.
bool snes_plain_run(SnesConsole* console, uint8_t bank, uint16_t addr, int step, bool write, SnesPlainRun* out);
// True when every B-bus register of REGS is a port a block run moves as the byte path does:
// the picture unit's data ports ($2104, $2118, $2119, $2122 written; $2138-$213B read) or the
// work-RAM port $2180, not mixed with each other.
bool snes_b_bus_block_ports(const SnesConsole* console, const uint8_t regs[4], bool from_b);
// N bytes of a general DMA channel between plain memory and those ports, byte k at the run's
// pointer + k * step and B-bus register regs[(unit + k) & 3], as N byte transfers would move them.
void snes_b_bus_write_run(SnesConsole* console, const uint8_t regs[4], unsigned unit, const uint8_t* src, int step,
                          uint32_t n);
void snes_b_bus_read_run(SnesConsole* console, const uint8_t regs[4], unsigned unit, const SnesPlainRun& dst,
                         int step, uint32_t n);
// The CPU I/O registers ($4016/$4017, $4200-$421F) as native code sees them: a $4212 poll from
// outside the interpreter moves the line position (the console bus does not).
uint8_t snes_read_cpu_io(SnesConsole* console, uint16_t addr);
void snes_write_cpu_io(SnesConsole* console, uint16_t addr, uint8_t value);
bool reg_trace_enabled();

// A whole VRAM word written through $2118 by native code: the picture processor's fast path.
void snes_vram_word_write(SnesConsole* console, uint16_t word);

// The CPU-side half of the sound ports: a locked port read and a port write.
uint8_t apu_port_read(SnesConsole* console, uint16_t addr);
void apu_port_write(SnesConsole* console, uint16_t addr, uint8_t value);

// The stored block of the record (kConsoleBlockSize bytes, little-endian, field by field).
// Reading refuses a position or line out of range; a failed read leaves the record untouched.
void snes_console_block_state(SnesConsole* console, StateStream* s);
// The record's port fields: WRAM port address, joypad latch, serial bit counters of port 1 and
// port 2, latched serial words of port 1 and port 2, in this order (4 + 3 + 4 bytes); a failed
// read leaves them untouched.
void snes_console_ports_state(SnesConsole* console, StateStream* s);

void cpu_stub_reset(CpuStub* stub);
void cpu_stub_state(CpuStub* stub, StateStream* s);

// The whole console back to power-on state: coprocessors, CPU stub, sound unit, DMA unit,
// picture processor and its journal, the record's registers and the controller ports. A hard
// reset also clears work RAM. The console clock, the diagnostic counters, raised-this-frame and
// console-HDMA-off keep their values.
void snes_reset(SnesConsole* console, bool hard);

// The console stream: CPU stub, sound unit, DMA block, picture processor, cartridge, the
// record's block, work RAM, the port fields, the controller-port record and the NMI flag, in
// this order, at the current state version. The stream decides whether it saves or loads.
constexpr uint32_t kStateVersion = 11;
void snes_state(SnesConsole* console, StateStream* s);
uint32_t snes_state_version();
void snes_set_state_version(uint32_t version);  // 0 means the current version
