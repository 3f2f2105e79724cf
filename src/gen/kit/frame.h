// The frame of a translated body: its prologue, its block heads and the cycle charges.
//
// A body is a RecompFunc written as the routine's blocks, one after the other:
//
//   uint32_t bank_00_9000_M0X0(CpuState* cpu) {
//     BodyFrame f;
//     KIT_GO(kit_prologue(cpu, &f, "bank_00_9000_M0X0", 0x9000));
//   b9000:
//     KIT_GO(kit_head(cpu, 0x9000));
//     kit_charge(cpu, 3 + 2 + 2);
//     ...
//     if (kit_taken(cpu, !cpu->Z)) goto b9000;  // BNE: its extra cycle when taken
//     ...
//     return kit_return(cpu, &f, 2, 0x009010);
//   }
//
// Every kit step that may end the body gives kKitGoOn to go on, or the unwind count the body
// returns at once (KIT_GO does that). Body frames are plain data: the watchdog's long jump out
// of WatchdogCheck crosses them.
#pragma once
#include <cstdint>
#include <type_traits>

#include "runtime/journals.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

// What a kit step gives when the body goes on. No unwind count ever has this value: counts are
// small, or YIELD_UNWIND minus the native levels it has crossed.
constexpr uint32_t kKitGoOn = 0xFFFFFFFFu;
// The expected return of a body entered without a return address.
constexpr uint32_t kNoExpectedReturn = 0xFFFFFFFFu;

#define KIT_GO(step)                                           \
  do {                                                         \
    const uint32_t kit_step_result_ = (step);                  \
    if (kit_step_result_ != kKitGoOn) return kit_step_result_; \
  } while (0)

// The three values a body keeps from its prologue to its exit.
struct BodyFrame {
  uint16_t entry_s;          // S at entry, or the tail-jumping caller's
  uint8_t entry_hrv;         // host_return_valid at entry, or the tail-jumping caller's
  uint32_t expected_return;  // where the caller goes on, or kNoExpectedReturn
};

static_assert(std::is_trivially_destructible_v<BodyFrame>, "body frames are crossed by the watchdog's long jump");

// PB:address, the form of every resume address.
inline uint32_t kit_pc(const CpuState* cpu, uint16_t addr) { return (uint32_t)cpu->PB << 16 | addr; }

// Master clocks per CPU cycle: 6 under FastROM in banks $80 and up, else 8. PB is read at the
// moment of the charge, so a long call's own cycles use the caller's bank.
inline uint32_t kit_rate(const CpuState* cpu) { return (fastrom_enabled & 1) && (cpu->PB & 0x80) ? 6u : 8u; }

// The block charge: n cycles at once, the instruction-start clock at the block's start.
inline void kit_charge(CpuState* cpu, uint32_t n) {
  cpu->instr_master_clock = cpu->master_clock;
  cpu->cycles += n;
  cpu->master_clock += (uint64_t)n * kit_rate(cpu);
}

// A run-time extra (a taken branch, a page crossing, a direct page off its page, another byte
// of a block move): charged right before its instruction; the instruction-start clock stays.
inline void kit_extra(CpuState* cpu, uint32_t n = 1) {
  cpu->cycles += n;
  cpu->master_clock += (uint64_t)n * kit_rate(cpu);
}

// A yield: the frame goes, and the interpreter resumes at PB:addr with everything as it is.
inline uint32_t kit_yield(CpuState* cpu, uint16_t addr) {
  call_stack_pop_yield();
  return scheduler_yield(cpu, kit_pc(cpu, addr));
}

// The entry prologue. Gives kKitGoOn, or the yield's count when the deadline had passed (then
// nothing else has happened: no adoption, no stack read). A body whose waits must not hold a
// slice (`slice_yield`) also yields at its entry whenever a scheduler slice is running.
inline uint32_t kit_prologue(CpuState* cpu, BodyFrame* f, const char* name, uint16_t entry, bool slice_yield = false) {
  last_recomp_func = name;
  call_stack_push(name);
  recomp_entry_hook();
  if (deadline_reached(cpu) || (slice_yield && in_scheduler_slice())) return kit_yield(cpu, entry);
  f->entry_s = cpu->S;
  f->entry_hrv = cpu->host_return_valid;
  if (tail_frame_adopt(&f->entry_s, &f->entry_hrv)) cpu->host_return_valid = f->entry_hrv;
  f->expected_return = kNoExpectedReturn;
  if (f->entry_hrv == 2 || f->entry_hrv == 3) {
    const uint8_t lo = bus_read8(cpu, 0, (uint16_t)(f->entry_s + 1));
    const uint8_t hi = bus_read8(cpu, 0, (uint16_t)(f->entry_s + 2));
    const uint8_t bank = f->entry_hrv == 3 ? bus_read8(cpu, 0, (uint16_t)(f->entry_s + 3)) : cpu->PB;
    f->expected_return = (uint32_t)bank << 16 | (uint16_t)((hi << 8 | lo) + 1);
  }
  // A push refused at the 64-frame cap left the caller's frame innermost: it keeps its own S.
  RecompCallStackRecord& cs = RecompCallStack;
  if (cs.depth >= 1 && cs.overflow == 0) cs.entry_s[cs.depth - 1] = f->entry_s;
  return kKitGoOn;
}

// A block head (the entry block's too): the watchdog, then a yield at PB:addr once the deadline
// has passed. The block's charge follows it.
inline uint32_t kit_head(CpuState* cpu, uint16_t addr) {
  WatchdogCheck();
  if (deadline_reached(cpu)) return kit_yield(cpu, addr);
  return kKitGoOn;
}

// A block head with its charge, the common case.
inline uint32_t kit_block(CpuState* cpu, uint16_t addr, uint32_t n) {
  WatchdogCheck();
  if (deadline_reached(cpu)) return kit_yield(cpu, addr);
  kit_charge(cpu, n);
  return kKitGoOn;
}

// A taken conditional branch: its extra cycle, before control reaches the target's head.
inline bool kit_taken(CpuState* cpu, bool cond) {
  if (cond) kit_extra(cpu);
  return cond;
}
