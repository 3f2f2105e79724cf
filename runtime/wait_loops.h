// Recognising code that only waits, and the rings that tell afterwards what the interpreter did.
//
// Inside a slice a processor state that repeats without touching the machine ends the slice
// at once (the frame driver then skips the clock to the next console event). Every run keeps
// three rings: recent steps, control transfers and changes of the scheduler's resume address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cpu/lle_cpu.h"
#include "runtime/interp_bus.h"
#include "runtime/watchdog.h"

enum ResumeReason : uint8_t {
  kResumeIrqPending = 0,
  kResumeDeadline = 1,
  kResumeD9Irq = 2,
  kResumeD9Deadline = 3,
  kResumeQuiescent = 4,
  kResumeStablePoll = 5,
  kResumeJoypadWait = 6,
  kResumeNestedHandoff = 7,
  kResumeYieldFlag = 8,
  kResumeWai = 9,
  kResumeDeadlineUnwind = 10,
  kResumeYieldUnwind = 11,
  kResumeYieldPrimitive = 12,
  kResumeStepCap = 13,
  kResumeExternal = 14,
  kResumeRollback = 15,
};
enum ResumeAction : uint8_t { kResumeSet = 0, kResumeUnwindArm = 1, kResumeUnwindConsume = 2, kResumeRestore = 3 };

enum EdgeKind : uint8_t {
  kEdgeBranch = 1,
  kEdgeJump = 2,
  kEdgeCall = 3,
  kEdgeReturn = 4,
  kEdgeVector = 5,
  kEdgeExternal = 6,
  kEdgeAotCall = 7,
  kEdgeEntry = 8,
};

struct InterpStepRecord {
  uint32_t pc;
  uint32_t frame;
  uint16_t s;
  uint8_t opcode;
  uint8_t zero;
};
struct InterpEdgeRecord {
  uint32_t from;
  uint32_t to;
  uint32_t first_frame;
  uint32_t last_frame;
  uint32_t repeat;
  uint16_t s;
  uint8_t kind;
  uint8_t opcode;
};
struct ResumeRecord {
  uint32_t from;
  uint32_t to;
  uint32_t frame;
  uint16_t s;
  uint8_t reason;
  uint8_t action;
  uint8_t interp_depth;
  uint8_t sched_depth;
  uint8_t zero[2];
};
static_assert(sizeof(InterpStepRecord) == 12);
static_assert(sizeof(InterpEdgeRecord) == 24);
static_assert(sizeof(ResumeRecord) == 20);

constexpr uint32_t kStepRingSize = 8192;
constexpr uint32_t kEdgeRingSize = 16384;
constexpr uint32_t kResumeRingSize = 1024;

struct InterpRings {
  InterpStepRecord steps[kStepRingSize];
  uint64_t step_count;
  InterpEdgeRecord edges[kEdgeRingSize];
  uint64_t edge_count;
  ResumeRecord resumes[kResumeRingSize];
  uint64_t resume_count;
};
extern InterpRings g_interp_rings;

// One record of the recent-steps ring (inline: the interpreter records every step).
inline __attribute__((always_inline)) void interp_step_record(uint32_t pc, uint16_t s, uint8_t opcode) {
  InterpRings& r = g_interp_rings;
  InterpStepRecord& rec = r.steps[r.step_count % kStepRingSize];
  rec.pc = pc & 0xFFFFFF;
  rec.frame = g_frame_counter;
  rec.s = s;
  rec.opcode = opcode;
  rec.zero = 0;
  r.step_count++;
}
// The edge ring: a transfer equal to one of the last eight recorded counts as a repeat of it
// (the newest first), else it is recorded anew. Inline for the newest, which a loop repeats on
// every turn (forced: left to itself the compiler may keep it a call); the rest of the search
// out of line.
void interp_edge_record_search(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s);
inline __attribute__((always_inline)) void interp_edge_record(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode,
                                                             uint16_t s) {
  InterpRings& r = g_interp_rings;
  if (r.edge_count != 0) {
    InterpEdgeRecord& e = r.edges[(r.edge_count - 1) % kEdgeRingSize];
    if (e.from == from && e.to == to && e.kind == kind) {
      e.repeat++;
      e.last_frame = g_frame_counter;
      return;
    }
  }
  interp_edge_record_search(from, to, kind, opcode, s);
}
void resume_record_add(uint32_t from, uint32_t to, uint16_t s, int reason, int action);
// The edge kind a transfer after this opcode has.
uint8_t edge_kind_of(uint8_t opcode);

const char* edge_kind_name(uint8_t kind);
const char* resume_reason_name(uint8_t reason);
const char* resume_action_name(uint8_t action);

void recent_steps_print(int count, FILE* f);
void edges_print(int count, FILE* f);
void resume_writes_print(int count, FILE* f);
void bail_trace_print(uint32_t entry_pc, const uint32_t* head_pc, const uint8_t* head_op, int head_count,
                      const uint32_t* trace_pc, const uint8_t* trace_op, long total_steps);

// ---- quiescence (one ring per slice run, kept in the run's frame) ----
// A state is the processor's registers and flags with the bus write and volatile-read counts;
// the check fires at the third sighting of a state among the last 64 recorded (stamped within
// 256 steps since progress, stamp 0 never counting; the earliest slot's sighting is the one
// counted). Both counts only grow, so a state recorded before either changed can never be seen
// again: the ring keeps a filter of the program addresses recorded since they last changed and
// compares whole states only when the address may have been seen.
constexpr int kQuiescentEntries = 64;
struct QuiescentEntry {
  uint64_t regs[3];  // a x y sp pc dp pb db c z v n i d xf mf e, as the core keeps them; one zero byte
  uint64_t writes;
  uint64_t volatile_reads;
  uint64_t stamp;
  uint32_t repeat;
};
struct QuiescentRing {
  QuiescentEntry entries[kQuiescentEntries];
  uint64_t seen;  // one bit per hashed program address recorded under the counts below
  uint64_t seen_writes, seen_volatile_reads;
};
void quiescent_reset(QuiescentRing* ring);
// The register block of the core record, a through e: 23 bytes kept contiguous by its layout.
static_assert(offsetof(LleCpu, e) - offsetof(LleCpu, a) == 22);

inline void quiescent_regs_of(uint64_t out[3], const LleCpu* c) {
  out[2] = 0;
  std::memcpy(out, &c->a, 23);
}

inline uint64_t quiescent_seen_bit(const LleCpu* c) {
  uint32_t pc = (uint32_t)c->pb << 16 | c->pc;
  return 1ull << ((pc * 0x9E3779B1u) >> 26);
}

// True when the state of cpu has repeated often enough that the slice is only spinning.
// Inline: the interpreter asks after every step where a state may repeat.
inline bool quiescent_check(QuiescentRing* ring, const LleCpu* cpu, uint64_t ssp) {
  const uint64_t writes = g_interp_bus.bus_write_count, vol = g_interp_bus.volatile_read_count;
  if (writes != ring->seen_writes || vol != ring->seen_volatile_reads) {
    ring->seen = 0;
    ring->seen_writes = writes;
    ring->seen_volatile_reads = vol;
  }
  const uint64_t bit = quiescent_seen_bit(cpu);
  QuiescentEntry& dst = ring->entries[ssp % kQuiescentEntries];
  uint32_t repeat = 0;
  if (ring->seen & bit) {
    uint64_t regs[3];
    quiescent_regs_of(regs, cpu);
    for (const QuiescentEntry& e : ring->entries) {
      if (e.stamp == 0 || ssp - e.stamp > 256) continue;
      if (e.regs[0] != regs[0] || e.regs[1] != regs[1] || e.regs[2] != regs[2]) continue;
      if (e.writes != writes || e.volatile_reads != vol) continue;
      repeat = e.repeat + 1;
      break;
    }
    if (repeat >= 2) return true;
    std::memcpy(dst.regs, regs, sizeof regs);
  } else {
    quiescent_regs_of(dst.regs, cpu);
  }
  dst.writes = writes;
  dst.volatile_reads = vol;
  dst.stamp = ssp;
  dst.repeat = repeat;
  ring->seen |= bit;
  return false;
}

// ---- known polling loops (slices only) ----
struct CpuState;
enum WaitLoopResult : int {
  kWaitNone = 0,      // nothing taken: interpret the step
  kWaitStop = 1,      // the slice ends here; the resume address is set
  kWaitContinue = 2,  // the loop ran natively and left it: start the next step
};
// Runs before a slice step: the LDA $D9 / BEQ wait at $C0:84B2 runs natively until an IRQ, the
// deadline or a non-zero byte; a vertical-blank poll at one of the known addresses jumps the
// master clock over the whole periods it would spin. c is the bridge's interpreter record.
int wait_loop_step(CpuState* cpu, LleCpu* c);
// True at the addresses wait_loop_step has a form of its own for.
bool wait_loop_at(uint32_t pc24);

void interp_rings_reset_for_tests();
