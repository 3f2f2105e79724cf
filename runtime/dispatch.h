// Entry-table dispatch: every computed control transfer (a call or jump through a table, a
// return that does not match, an interpreter call into code that has a native form) finds its
// native function here, by address and the current M and X widths.
//
// The call, jump and bounce frames sit between native functions and are crossed by the
// watchdog's long jump: they hold plain data only, never an object with a destructor.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/registries.h"

struct CpuState;
struct Cartridge;

// The module whose entry table dispatch searches. Without one bound, the module "main" is used
// once it has registered.
void dispatch_bind_module(const ProgramModule* module);
const ProgramModule* dispatch_module();
// The cartridge the mirror rule consults. Unset, it is the cartridge of the console the native
// bus is attached to (none attached, or nothing loaded: no cartridge).
void dispatch_set_cartridge(const Cartridge* cart);


const DispatchEntry* dispatch_lookup(uint32_t addr24);
RecompFunc dispatch_variant(CpuState* cpu, uint32_t addr24);
int ram_guard_check(CpuState* cpu, uint32_t addr24);
int dispatch_mirror_ok(uint32_t addr24);
int dispatch_has_body(CpuState* cpu, uint32_t addr24);
uint8_t dispatch_inline_bytes(uint32_t addr24);
void dispatch_call(CpuState* cpu, uint32_t target24, uint32_t return_site, uint8_t kind);
uint32_t dispatch_jump(CpuState* cpu, uint32_t target24, uint16_t s_without_entry, uint32_t site);
uint32_t dispatch_bounce(CpuState* cpu, uint32_t target24, uint8_t hrv);
const char* dispatch_fallback_reason(uint32_t addr24, int variant_index);

// FNV-1a 32 (offset basis 0x811C9DC5, prime 16,777,619) of the live bytes at bank:addr.
uint32_t ram_guard_hash(CpuState* cpu, uint32_t addr24, uint32_t length);

// ---- dispatch log ----
struct DispatchLogEvent {
  uint32_t pc24;
  uint32_t source_pc24;  // $FFFFFF for bounces
  const char* func;
  uint8_t mx;
  uint8_t found;
  uint8_t mirror;
  uint8_t zero;
  uint32_t frame;
};
constexpr uint32_t kDispatchLogSize = 1024;
struct DispatchLog {
  DispatchLogEvent events[kDispatchLogSize];
  uint32_t total;
  uint64_t found_count;
  uint64_t missing_count;
};
extern DispatchLog g_dispatch_log;
void dispatch_log_add(uint32_t pc24, uint32_t source, int variant_index, int found, int mirror);
void dispatch_log_json(FILE* f);

// ---- guard report ----
constexpr int kGuardReportSites = 32;
struct GuardReport {
  uint32_t address[kGuardReportSites];
  uint64_t count[kGuardReportSites];
  int sites;
};
extern GuardReport g_guard_report;

// The hook the interpreter bridge installs; the interpreter calls it between instructions.
using InterpHookFn = void (*)(CpuState* cpu);
void interp_hook_set(InterpHookFn fn);
void interp_hook_call(CpuState* cpu);

// Tests: forget the log, the guard report, the bound module and cartridge.
void dispatch_reset_for_tests();
