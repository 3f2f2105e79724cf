#include "runtime/wait_loops.h"

#include <cstring>

#include "runtime/cpu65816/lle_cpu.h"
#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

InterpRings g_interp_rings;

void interp_step_record(uint32_t pc, uint16_t s, uint8_t opcode) {
  InterpRings& r = g_interp_rings;
  InterpStepRecord& rec = r.steps[r.step_count % kStepRingSize];
  rec.pc = pc & 0xFFFFFF;
  rec.frame = g_frame_counter;
  rec.s = s;
  rec.opcode = opcode;
  rec.zero = 0;
  r.step_count++;
}

void interp_edge_record(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
  InterpRings& r = g_interp_rings;
  uint64_t look = r.edge_count < 8 ? r.edge_count : 8;
  for (uint64_t n = 1; n <= look; ++n) {
    InterpEdgeRecord& e = r.edges[(r.edge_count - n) % kEdgeRingSize];
    if (e.from == from && e.to == to && e.kind == kind) {
      e.repeat++;
      e.last_frame = g_frame_counter;
      return;
    }
  }
  InterpEdgeRecord& e = r.edges[r.edge_count % kEdgeRingSize];
  e.from = from;
  e.to = to;
  e.first_frame = e.last_frame = g_frame_counter;
  e.repeat = 1;
  e.s = s;
  e.kind = kind;
  e.opcode = opcode;
  r.edge_count++;
}

void resume_record_add(uint32_t from, uint32_t to, uint16_t s, int reason, int action) {
  InterpRings& r = g_interp_rings;
  ResumeRecord& rec = r.resumes[r.resume_count % kResumeRingSize];
  rec.from = from & 0xFFFFFF;
  rec.to = to & 0xFFFFFF;
  rec.frame = g_frame_counter;
  rec.s = s;
  rec.reason = (uint8_t)reason;
  rec.action = (uint8_t)action;
  rec.interp_depth = (uint8_t)interp_depth;
  rec.sched_depth = (uint8_t)sched_depth;
  rec.zero[0] = rec.zero[1] = 0;
  r.resume_count++;
}

uint8_t edge_kind_of(uint8_t op) {
  switch (op) {
    case 0x00: case 0x02: return kEdgeVector;
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x82: case 0x90: case 0xB0: case 0xD0: case 0xF0:
      return kEdgeBranch;
    case 0x20: case 0x22: case 0xFC: return kEdgeCall;
    case 0x40: case 0x60: case 0x6B: return kEdgeReturn;
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC: return kEdgeJump;
    default: return kEdgeExternal;
  }
}

const char* edge_kind_name(uint8_t kind) {
  static const char* const names[] = {"?", "branch", "jump", "call", "return", "vector", "external", "aot_call", "entry"};
  return kind <= 8 && kind >= 1 ? names[kind] : "?";
}

const char* resume_reason_name(uint8_t reason) {
  static const char* const names[] = {"irq_pending", "deadline", "d9_irq", "d9_deadline", "quiescent",
                                      "stable_poll", "joypad_wait", "nested_handoff", "yield_flag", "wai",
                                      "deadline_unwind", "yield_unwind", "yield_primitive", "step_cap", "external",
                                      "rollback"};
  return reason < 16 ? names[reason] : "?";
}

const char* resume_action_name(uint8_t action) {
  static const char* const names[] = {"set", "unwind_arm", "unwind_consume", "restore"};
  return action < 4 ? names[action] : "?";
}

namespace {
uint64_t shown_of(int count, uint64_t written, uint64_t size) {
  uint64_t held = written < size ? written : size;
  if (count <= 0 || (uint64_t)count > held) return held;
  return (uint64_t)count;
}
}  // namespace

void recent_steps_print(int count, FILE* f) {
  if (!f) f = stderr;
  const InterpRings& r = g_interp_rings;
  uint64_t shown = shown_of(count, r.step_count, kStepRingSize);
  std::fprintf(f, "[interp_recent] last %d interp steps (of %llu total):\n", (int)shown,
               (unsigned long long)r.step_count);
  for (uint64_t n = shown; n > 0; --n) {
    const InterpStepRecord& s = r.steps[(r.step_count - n) % kStepRingSize];
    std::fprintf(f, "  f%-6d $%06X op=%02X sp=%04X\n", (int)s.frame, s.pc, s.opcode, s.s);
  }
  int quarter = count / 4;
  edges_print(quarter > 0 ? quarter : count, f);
  resume_writes_print(64, f);
}

void edges_print(int count, FILE* f) {
  if (!f) f = stderr;
  const InterpRings& r = g_interp_rings;
  uint64_t shown = shown_of(count, r.edge_count, kEdgeRingSize);
  std::fprintf(f, "[interp_edges] last %d control transfers (of %llu recorded):\n", (int)shown,
               (unsigned long long)r.edge_count);
  for (uint64_t n = shown; n > 0; --n) {
    const InterpEdgeRecord& e = r.edges[(r.edge_count - n) % kEdgeRingSize];
    std::fprintf(f, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", (int)e.first_frame, (int)e.last_frame,
                 edge_kind_name(e.kind), e.from, e.to, e.opcode, e.s, e.repeat);
  }
}

void resume_writes_print(int count, FILE* f) {
  if (!f) f = stderr;
  const InterpRings& r = g_interp_rings;
  uint64_t shown = shown_of(count, r.resume_count, kResumeRingSize);
  std::fprintf(f, "[interp_resume] last %d resume-PC writes (of %llu total):\n", (int)shown,
               (unsigned long long)r.resume_count);
  for (uint64_t n = shown; n > 0; --n) {
    const ResumeRecord& e = r.resumes[(r.resume_count - n) % kResumeRingSize];
    std::fprintf(f, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n", (int)e.frame,
                 resume_reason_name(e.reason), resume_action_name(e.action), e.from, e.to, e.s, e.interp_depth,
                 e.sched_depth);
  }
}

void bail_trace_print(uint32_t entry_pc, const uint32_t* head_pc, const uint8_t* head_op, int head_count,
                      const uint32_t* trace_pc, const uint8_t* trace_op, long total_steps) {
  std::fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry_pc, total_steps);
  std::fprintf(stderr, "[interp_trace] entry path:\n");
  for (int i = 0; i < head_count && i < 8; ++i)
    std::fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head_pc[i], head_op[i]);
  long shown = total_steps < 48 ? total_steps : 48;
  std::fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", shown);
  if (!trace_pc) return;
  for (long n = shown; n > 0; --n) {
    long i = (total_steps - n) & 255;
    std::fprintf(stderr, "    $%06X op=$%02X\n", trace_pc[i], trace_op[i]);
  }
}

// ---- quiescence ----

namespace {
inline uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
inline uint64_t finalize(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void fill(QuiescentEntry* e, const LleCpu* c) {
  e->pc = (uint32_t)c->pb << 16 | c->pc;
  e->a = c->a;
  e->x = c->x;
  e->y = c->y;
  e->s = c->sp;
  e->d = c->dp;
  e->db = c->db;
  e->pb = c->pb;
  const uint8_t f[9] = {c->c, c->z, c->v, c->n, c->i, c->d, c->mf, c->xf, c->e};
  std::memcpy(e->flags, f, 9);
  e->writes = g_interp_bus.bus_write_count;
  e->volatile_reads = g_interp_bus.volatile_read_count;
}

bool same_state(const QuiescentEntry& a, const QuiescentEntry& b) {
  return a.pc == b.pc && a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s && a.d == b.d && a.db == b.db &&
         a.pb == b.pb && std::memcmp(a.flags, b.flags, 9) == 0 && a.writes == b.writes;
}
}  // namespace

void quiescent_reset(QuiescentRing* ring) {
  std::memset(ring->buckets, 0, sizeof ring->buckets);
  for (auto& e : ring->entries) {
    e.bucket = -1;
    e.stamp = 0;
    e.repeat = 0;
  }
}

bool quiescent_check(QuiescentRing* ring, const LleCpu* cpu, uint64_t ssp) {
  QuiescentEntry cur;
  fill(&cur, cpu);
  uint64_t h = 0;
  h = mix(h, cur.pc);
  h = mix(h, (uint64_t)cur.a | (uint64_t)cur.x << 16 | (uint64_t)cur.y << 32 | (uint64_t)cur.s << 48);
  h = mix(h, (uint64_t)cur.d | (uint64_t)cur.db << 16 | (uint64_t)cur.pb << 24);
  uint64_t fl = 0;
  for (int i = 0; i < 9; ++i) fl |= (uint64_t)cur.flags[i] << i;
  h = mix(h, fl);
  h = mix(h, cur.writes);
  h = mix(h, cur.volatile_reads);
  int bucket = (int)(finalize(h) >> 58);

  uint32_t repeat = 0;
  uint64_t mask = ring->buckets[bucket];
  while (mask) {
    int i = __builtin_ctzll(mask);
    mask &= mask - 1;
    const QuiescentEntry& e = ring->entries[i];
    if (e.stamp == 0 || ssp - e.stamp > 256 || !same_state(e, cur)) continue;
    if (e.volatile_reads != cur.volatile_reads) continue;
    repeat = e.repeat + 1;
    break;
  }
  if (repeat >= 2) return true;

  int slot = (int)(ssp % kQuiescentEntries);
  QuiescentEntry& dst = ring->entries[slot];
  if (dst.bucket >= 0) ring->buckets[dst.bucket] &= ~(1ull << slot);
  cur.stamp = ssp;
  cur.repeat = repeat;
  cur.bucket = (int8_t)bucket;
  dst = cur;
  ring->buckets[bucket] |= 1ull << slot;
  return false;
}

void interp_rings_reset_for_tests() { std::memset(&g_interp_rings, 0, sizeof g_interp_rings); }
