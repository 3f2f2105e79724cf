/*
 * Holds the process-wide register file and engine globals, converts between it and CpuState, and
 * routes hand-written byte accesses through the bus. With EngineMode nonzero, each access also
 * charges master clock, catches the console up before register pages and checks the fiber slice.
 * Computed calls and jumps go to the routine table in the native engine; in the recompiled engine
 * they store the registers to g_cpu, run the runtime's dispatch and load them back. That
 * store-then-load order keeps both register copies in step around the call.
 */
#include "port/native/native_layer.h"

#include "console/devices/snes_console.h"
#include "port/native/native_dispatch.h"
#include "port/native/native_runner.h"
#include "port/native/native_upload.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

// Positional order is A X Y S D DB PB, then fc fz fi fd fx fm fv fn, so only fx and fm start at 1.
NativeRegisterFile NativeRegs = {0, 0, 0, 0x1FF0, 0, 0x80, 0x80, 0, 0, 0, 0, 1, 1, 0, 0};
int EngineMode = 0;
int native_jump_taken = 0;
uint32_t native_jump_result = 0;
uint32_t native_wram_port_shadow = 0;

void native_regs_reset() { NativeRegs = NativeRegisterFile{0, 0, 0, 0x1FF0, 0, 0x80, 0x80, 0, 0, 0, 0, 1, 1, 0, 0}; }

uint8_t native_pack_p() {
  const NativeRegisterFile& r = NativeRegs;
  return (uint8_t)(r.fn << 7 | r.fv << 6 | r.fm << 5 | r.fx << 4 | r.fd << 3 | r.fi << 2 | r.fz << 1 | r.fc);
}

uint8_t native_regs_load(CpuState* cpu) {
  // P is rebuilt from the separate flag bytes, with any nonzero byte counting as 1, and written
  // back so cpu->P agrees before the flags are split out.
  const uint8_t p = (uint8_t)((cpu->N ? 0x80 : 0) | (cpu->V ? 0x40 : 0) | (cpu->M ? 0x20 : 0) | (cpu->Xf ? 0x10 : 0) |
                              (cpu->Df ? 0x08 : 0) | (cpu->I ? 0x04 : 0) | (cpu->Z ? 0x02 : 0) | (cpu->C ? 0x01 : 0));
  cpu->P = p;
  NativeRegisterFile& r = NativeRegs;
  r.A = cpu->A;
  r.X = cpu->X;
  r.Y = cpu->Y;
  r.S = cpu->S;
  r.D = cpu->D;
  r.DB = cpu->DB;
  r.PB = cpu->PB;
  r.fc = p & 1;
  r.fz = p >> 1 & 1;
  r.fi = p >> 2 & 1;
  r.fd = p >> 3 & 1;
  r.fx = p >> 4 & 1;
  r.fm = p >> 5 & 1;
  r.fv = p >> 6 & 1;
  r.fn = p >> 7 & 1;
  return p;
}

void native_regs_store(CpuState* cpu, uint32_t cycles) {
  const NativeRegisterFile& r = NativeRegs;
  const uint8_t p = native_pack_p();
  cpu->A = r.A;
  cpu->S = r.S;
  cpu->D = r.D;
  cpu->DB = r.DB;
  cpu->P = p;
  cpu->C = p & 1;
  cpu->Z = p >> 1 & 1;
  cpu->I = p >> 2 & 1;
  cpu->Df = p >> 3 & 1;
  cpu->Xf = p >> 4 & 1;
  cpu->M = p >> 5 & 1;
  cpu->V = p >> 6 & 1;
  cpu->N = p >> 7 & 1;
  // With 8-bit index registers the record holds only their low bytes; the globals keep theirs.
  cpu->X = (p & 0x10) ? (uint16_t)(r.X & 0xFF) : r.X;
  cpu->Y = (p & 0x10) ? (uint16_t)(r.Y & 0xFF) : r.Y;
  // One CPU cycle is eight master cycles: 15 cycles charged add 120 to master_clock.
  cpu->cycles += cycles;
  cpu->master_clock += 8ull * cycles;
}

// Identical to native_regs_load, which already copies PB.
void native_regs_load_all(CpuState* cpu) { native_regs_load(cpu); }

void native_regs_store_all(CpuState* cpu) {
  // Charges nothing; PB is written afterwards because native_regs_store leaves it alone.
  native_regs_store(cpu, 0);
  cpu->PB = NativeRegs.PB;
}

void native_timing_hook(uint32_t addr24) {
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t offset = (uint16_t)addr24;
  // Banks $80 and above at offsets $8000 and above cost 6: $80:9000 costs 6, while $00:9000 and
  // $7E:0000 cost 8.
  g_cpu.master_clock += (bank >= 0x80 && offset >= 0x8000) ? 6 : 8;
  // Only banks with bit 6 clear are tested for pages $21, $42 and $43; the console is caught up to
  // the clock before the access reaches it.
  if (!(bank & 0x40)) {
    const uint8_t page = (uint8_t)(offset >> 8);
    if (page == 0x21 || page == 0x42 || page == 0x43) {
      if (SnesConsole* con = bus_console()) snes_catch_up(con, g_cpu.master_clock);
    }
  }
  if (EngineMode == 2) {
    // On fibers the routine yields once the clock reaches the slice end; the access itself still
    // happens after the hook returns.
    if (g_cpu.master_clock >= native_slice_end) native_fiber_slice_over();
  } else {
    // Hand-written code charges its own clock, so the watchdog's wall-clock test alone: an
    // endless wait ends its frame after five seconds.
    watchdog_wall_check();
  }
}

uint8_t native_read8(uint32_t addr24) {
  if (EngineMode) native_timing_hook(addr24);
  return bus_read8(&g_cpu, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
}

void native_write8(uint32_t addr24, uint8_t value) {
  if (EngineMode) native_timing_hook(addr24);
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t offset = (uint16_t)addr24;
  // Writes are observed before the bus sees them: a nonzero $420B is logged, and $2181-$2183
  // update the shadow. Only bit 0 of $2183 is kept, so writing $00, $20, $01 gives $12000.
  if (!(bank & 0x40)) {
    switch (offset) {
      case 0x420B:
        if (value) native_dma_log(value);
        break;
      case 0x2181: native_wram_port_shadow = (native_wram_port_shadow & 0x1FF00) | value; break;
      case 0x2182: native_wram_port_shadow = (native_wram_port_shadow & 0x100FF) | (uint32_t)value << 8; break;
      case 0x2183: native_wram_port_shadow = (native_wram_port_shadow & 0x0FFFF) | (uint32_t)(value & 1) << 16; break;
      default: break;
    }
  }
  bus_write8(&g_cpu, bank, offset, value);
}

int native_call_long(uint32_t target24, uint8_t kind) {
  target24 &= 0xFFFFFF;
  // The native engine returns the dispatch's 1 or 0 and leaves g_cpu untouched.
  if (EngineMode) return native_dispatch(target24);
  native_regs_store(&g_cpu, 0);
  // The hold is raised for the call and lowered only while still positive, so it never goes below
  // zero.
  sched_deadline_hold++;
  dispatch_call(&g_cpu, target24, target24, kind);
  if (sched_deadline_hold > 0) sched_deadline_hold--;
  native_regs_load(&g_cpu);
  return 1;
}

int native_jump(uint32_t target24) {
  target24 &= 0xFFFFFF;
  if (EngineMode) return native_dispatch(target24);
  native_regs_store(&g_cpu, 0);
  // The first target argument is forced into bank $80 or above; the unwind result is captured for
  // the bridges to read and clear.
  const uint32_t r = dispatch_jump(&g_cpu, target24 | 0x800000, g_cpu.S, target24);
  native_jump_result = r;
  native_jump_taken = 1;
  native_regs_load(&g_cpu);
  return 1;
}

void native_store_dp_pointer24(uint32_t value) {
  const uint16_t d = NativeRegs.D;
  // Uses bus_write8 in bank 0 directly; D+1 and D+2 wrap within 16 bits.
  bus_write8(&g_cpu, 0, d, (uint8_t)value);
  bus_write8(&g_cpu, 0, (uint16_t)(d + 1), (uint8_t)(value >> 8));
  bus_write8(&g_cpu, 0, (uint16_t)(d + 2), (uint8_t)(value >> 16));
}

uint32_t native_delay_loop_cycles() {
  const uint16_t d = NativeRegs.D;
  // The pointer and the count byte are read through native_read8, so in the native engine these
  // reads run the timing hook. Count $23 gives outer 2 and inner 3: (66+60)*2+30 = 282. Count 0
  // gives (16*22+60)*16+30 = 6622.
  const uint8_t lo = native_read8((uint16_t)(d + 2));
  const uint8_t hi = native_read8((uint16_t)(d + 3));
  const uint32_t p = (uint32_t)hi << 8 | lo;
  const uint8_t n = native_read8((uint32_t)NativeRegs.DB << 16 | p);
  const uint32_t outer = (n >> 4) ? (n >> 4) : 16;
  const uint32_t inner = (n & 15) ? (n & 15) : 16;
  return (inner * 22 + 60) * outer + 30;
}

void native_layer_reset_for_tests() {
  native_regs_reset();
  EngineMode = 0;
  native_jump_taken = 0;
  native_jump_result = 0;
  native_wram_port_shadow = 0;
}
