// The interpreter fallbacks of generated code: every way control can leave translated code for
// code without a native form (a call, a jump, a return, a tail jump, the rest of a body) runs
// the target in the interpreter and turns the outcome into the unwind count the generated
// caller returns.
//
// Their frames lie between generated code and the interpreter and are crossed by the
// watchdog's long jump: plain data only, no object with a destructor.
#pragma once
#include <cstdint>

struct CpuState;

extern uint32_t interp_fallback_count;

uint32_t interp_call(CpuState* cpu, uint32_t target, uint32_t site, uint8_t kind, uint32_t* out_ret);
uint32_t interp_goto(CpuState* cpu, uint32_t target, uint32_t site, uint16_t s_restore);
uint32_t interp_return(CpuState* cpu, uint32_t target, uint32_t site);
uint32_t interp_tail_jump(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t kind);
uint32_t interp_dispatch(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t kind, int scoped);

// Fallback runs that stopped at the interpreter's step cap before the routine returned (the
// caller then carries on as if it had); each prints a capped "[interp_fallback]" line.
extern uint64_t interp_fallback_capped;

// Tests: forget the cached switches.
void interp_fallback_reset_for_tests();
