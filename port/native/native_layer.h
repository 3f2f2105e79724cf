// The layer the hand-written game routines run on: their register file, the copy of it to and
// from the runtime's CpuState, the two byte accessors through which every routine reaches the
// emulated bus, the two computed control transfers, and the per-access clock of the native
// engine.
//
// Two engines use it, chosen by EngineMode: 0 (the recompiled engine: generated code runs the
// game and reaches hand-written routines through bridges; computed transfers go back into the
// runtime's dispatch) or nonzero (the native engine: hand-written code runs the whole game, 2 on
// fibers, anything else on the host thread; computed transfers go through the routine table and
// every bus access advances the master clock).
//
// Calling convention of hand-written routines: JSR and JSL push the real return bytes on the
// emulated stack (bank $00) and call the callee as a host function; RTS and RTL pull them again.
// Where execution continues is decided by the host call stack, never by the pulled bytes.
//
// Hand-written routines run inside frames that the watchdog's long jump can cross: they keep
// plain data only.
#pragma once
#include <cstdint>

struct CpuState;

// The register file: one process-wide set, never a record passed around. Flags hold exactly 0
// or 1. There is no emulation flag: hand-written code always runs in native mode.
struct NativeRegisterFile {
  uint16_t A, X, Y, S, D;
  uint8_t DB, PB;
  uint8_t fc, fz, fi, fd, fx, fm, fv, fn;
};
extern NativeRegisterFile NativeRegs;

// The register file as before anything loaded it: S = $1FF0, DB = PB = $80, M = X = 1.
void native_regs_reset();
// The packed P byte of the register file (N V M X D I Z C from bit 7 down).
uint8_t native_pack_p();

// 0 recompiled engine; 2 native engine on fibers; any other nonzero value native engine on the
// host thread. Written by the title's frame hook and by the fiber runner when fibers fail.
extern int EngineMode;

// Jump capture of the recompiled engine: set by native_jump, cleared and read by the bridges.
extern int native_jump_taken;
extern uint32_t native_jump_result;

// The 17-bit WRAM port address as hand-written code last wrote it ($2181-$2183).
extern uint32_t native_wram_port_shadow;

// CpuState into the register file (the P byte of CpuState is refreshed from its flag bytes).
// Gives the packed P.
uint8_t native_regs_load(CpuState* cpu);
// The register file into CpuState, PB excepted, and n cycles charged (n CPU cycles, 8n master).
void native_regs_store(CpuState* cpu, uint32_t cycles);
// The same with PB included and nothing charged: the native engine's register hand-over.
void native_regs_load_all(CpuState* cpu);
void native_regs_store_all(CpuState* cpu);

// Native engine: the access's master cycles (6 in the FastROM area, else 8), the console caught
// up before a B-bus, CPU I/O or DMA register access, and the fiber's slice checked.
void native_timing_hook(uint32_t addr24);

uint8_t native_read8(uint32_t addr24);
void native_write8(uint32_t addr24, uint8_t value);

// A call of a ROM routine whose return bytes the caller already pushed (kind 3: a JSL's three).
// Native engine: the routine table (1 found, 0 missing). Recompiled engine: the runtime's
// dispatch with the deadline held for the call; gives 1.
int native_call_long(uint32_t target24, uint8_t kind);
// A computed jump; the routine that jumps returns at once and passes the result on. Native
// engine: the routine table (1 found, 0 missing, capture untouched). Recompiled engine: the
// runtime's jump, its unwind count captured; gives 1.
int native_jump(uint32_t target24);

// Three bytes at direct page +0, +1, +2, straight to the bus (no clock, no shadow).
void native_store_dp_pointer24(uint32_t value);
// Cycle estimate of the delay routine at $80:B38B from the count byte its pointer at direct
// page +2 reaches: (inner x 22 + 60) x outer + 30, a nibble of 0 counting 16.
uint32_t native_delay_loop_cycles();

// The console's and the runtime's pieces the runners and tests share.
void native_layer_reset_for_tests();
