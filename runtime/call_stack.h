// The shadow call stack: one frame for every native function (and every interpreter run) that
// is running, so that a return whose S does not match its own frame can unwind several native
// frames at once, tail jumps can hand a frame on, and every diagnostic can print the chain.
//
// Frames that the watchdog's long jump can cross never own objects with destructors; this
// record is plain data for the same reason.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/cpu_state.h"

// The one register record of the run. Generated functions receive a pointer to it; the call
// stack, the watchdog and the scheduler read it directly, as they take no arguments.
extern CpuState g_cpu;

constexpr int kCallStackCap = 64;
// The unwind count a yield returns: deeper than any native nesting, so it reaches the
// interpreter run that bounced; the runtime recognises the yield by its pending flag.
constexpr uint32_t YIELD_UNWIND = 0x40000000u;

struct RecompCallStackRecord {
  int32_t depth;
  const char* name[kCallStackCap];
  uint16_t entry_s[kCallStackCap];
  uint8_t hrv[kCallStackCap];
  uint8_t live[kCallStackCap];
  uint8_t tail[kCallStackCap];
  // The frame is an entry wrapper's: it hands its delegate's count on unchanged.
  uint8_t wrapper[kCallStackCap];
  uint8_t pending_tail;
  uint8_t pending_hrv;
  uint16_t pending_entry_s;
  // Pushes refused at the cap. Their pops consume this count before a recorded frame, so a
  // chain that went past the cap cannot pop live frames of its callers.
  uint32_t overflow;
};

extern RecompCallStackRecord RecompCallStack;
extern const char* last_recomp_func;

void call_stack_push(const char* name);
void call_stack_push_interp(const char* name);
void call_stack_pop();
void call_stack_pop_yield();
// Empties the stack and drops any pending tail frame (start of every frame).
void call_stack_clear();

void tail_frame_pass(uint16_t entry_s, uint8_t hrv);
// Entry wrappers pass null outputs: that clears the current frame's live mark and drops any
// pending tail frame, marking the frame as entered by that tail jump. Gives 1 when a pending
// frame was taken.
int tail_frame_adopt(uint16_t* out_entry_s, uint8_t* out_hrv);
// Marks the innermost frame as an entry wrapper's.
void call_stack_mark_wrapper();

// Unwind count for a return that lands at an ancestor whose entry S equals S, or -1: one for
// every boundary between that ancestor and the innermost frame at which the lower frame called
// the upper one. A boundary counts nothing when the upper frame was entered by a tail jump or
// the lower frame is an entry wrapper: neither takes one off the count on its way down. That
// holds for the frame directly above the ancestor too: when the ancestor's body tail-jumped, the
// count comes back through the ancestor unchanged, so a match with only a tail frame above it
// gives 0.
int return_frame_search(uint16_t s);
// The same search by entry S + return-address size (after an interpreter fallback).
int return_frame_by_hrv(uint16_t s);

// An interpreter fallback that ended without returning: restore the stack as if the function
// had returned and record the site. Gives 0.
uint32_t abandon_balanced(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);

void call_stack_print(FILE* f);
void unresolved_abandons_json(FILE* f);
void stack_balance_json(FILE* f);

// The per-call write log hooks in here; null when no write log is open.
extern void (*call_stack_wlog_push_hook)(const char* name, int depth);
extern void (*call_stack_wlog_pop_hook)(int depth);

struct AbandonSite {
  uint32_t site;
  uint64_t hits;
  uint32_t first_frame;
  uint32_t last_frame;
  uint8_t last_hrv;
};
constexpr int kAbandonSites = 256;
struct AbandonTable {
  AbandonSite sites[kAbandonSites];
  int distinct;
  uint64_t total_hits;
  uint64_t overflowed_hits;
  uint8_t legacy_reported;
};
extern AbandonTable g_abandons;

// Tests: forget the abandon table and the cached trap switches.
void call_stack_reset_for_tests();
