/*
 * Keeps the interpreter's three diagnostic rings and the native forms of two known polling loops.
 * The edge and resume rings are written by interp_edge_record_search and resume_record_add and
 * read back oldest-first by the print functions, each showing at most what its ring still holds.
 * Before a slice step, wait_loop_step checks the program address. The wait at $C0:84B2 runs
 * natively in d9_loop until one of its exits. A vertical-blank poll at a listed address lets
 * vff_loop advance the master clock by whole poll periods. Both loops charge time by the same
 * route: the master clock, then the pending sound cycles, then console and coprocessor catch-up.
 */
#include "runtime/wait_loops.h"

#include <cstddef>
#include <cstring>

#include <cstdio>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "cpu/lle_cpu.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

// Zero-initialised as a global. Each count only grows, and a record's slot is its count modulo the
// ring size, so once a ring is full each new record overwrites the oldest.
InterpRings g_interp_rings;

void interp_edge_record_search(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
  InterpRings& r = g_interp_rings;
  // Looks back over at most the eight newest records, fewer while fewer exist. A match only counts
  // the repeat and moves last_frame; first_frame, s and opcode stay those of the first sighting.
  uint64_t look = r.edge_count < 8 ? r.edge_count : 8;
  for (uint64_t n = 1; n <= look; ++n) {
    InterpEdgeRecord& e = r.edges[(r.edge_count - n) % kEdgeRingSize];
    if (e.from == from && e.to == to && e.kind == kind) {
      e.repeat++;
      e.last_frame = g_frame_counter;
      return;
    }
  }
  // No match: a new record goes in the next slot, replacing the oldest once the count has passed
  // kEdgeRingSize.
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

// Both addresses are stored as 24-bit values and both depths as their low bytes, taken from
// interp_depth and sched_depth at the moment of the write.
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

// Classifies by the opcode byte alone. Every opcode not listed is kEdgeExternal, so kEdgeAotCall
// and kEdgeEntry never come from here.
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
  // Only kinds 1 to 8 have names; 0 and anything above 8 give "?".
  return kind <= 8 && kind >= 1 ? names[kind] : "?";
}

const char* resume_reason_name(uint8_t reason) {
  static const char* const names[] = {"irq_pending", "deadline", "d9_irq", "d9_deadline", "quiescent",
                                      "stable_poll", "joypad_wait", "nested_handoff", "yield_flag", "wai",
                                      "deadline_unwind", "yield_unwind", "yield_primitive", "step_cap", "external",
                                      "rollback"};
  // The table follows ResumeReason order; 16 and above give "?".
  return reason < 16 ? names[reason] : "?";
}

const char* resume_action_name(uint8_t action) {
  static const char* const names[] = {"set", "unwind_arm", "unwind_consume", "restore"};
  return action < 4 ? names[action] : "?";
}

namespace {
// Picks how many records to print. That is the count asked for, or every record the ring still
// holds when count is zero, negative or too large. Example: count 0, 20,000 written, ring of
// 8,192: prints 8,192.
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
  // Walks from the oldest shown record to the newest, n counting back from the write position.
  for (uint64_t n = shown; n > 0; --n) {
    const InterpStepRecord& s = r.steps[(r.step_count - n) % kStepRingSize];
    std::fprintf(f, "  f%-6d $%06X op=%02X sp=%04X\n", (int)s.frame, s.pc, s.opcode, s.s);
  }
  // After the steps come a quarter as many edges, then the last 64 resume writes. When that
  // quarter is zero, count itself is used, so counts of 1 to 3 show that many edges and 0 shows
  // them all.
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

// The caller's trace buffers are a ring of 256 entries indexed by step number. The head path shows
// at most its first eight entries, and the tail at most the last 48 steps.
void bail_trace_print(uint32_t entry_pc, const uint32_t* head_pc, const uint8_t* head_op, int head_count,
                      const uint32_t* trace_pc, const uint8_t* trace_op, long total_steps) {
  std::fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry_pc, total_steps);
  std::fprintf(stderr, "[interp_trace] entry path:\n");
  for (int i = 0; i < head_count && i < 8; ++i)
    std::fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head_pc[i], head_op[i]);
  long shown = total_steps < 48 ? total_steps : 48;
  std::fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", shown);
  // Without a trace buffer, only the headers and the entry path are printed.
  if (!trace_pc) return;
  for (long n = shown; n > 0; --n) {
    long i = (total_steps - n) & 255;
    std::fprintf(stderr, "    $%06X op=$%02X\n", trace_pc[i], trace_op[i]);
  }
}

// ---- quiescence ----

void quiescent_reset(QuiescentRing* ring) {
  // Stamp 0 makes quiescent_check ignore every slot. The counts set to ~0 force its first call to
  // clear the address filter and adopt the real counts.
  for (auto& e : ring->entries) {
    e.stamp = 0;
    e.repeat = 0;
  }
  ring->seen = 0;
  ring->seen_writes = ring->seen_volatile_reads = ~0ull;
}

// ---- known polling loops ----

namespace {
// Environment switches, read once on the first wsw() call. d9_bytes caches whether the bytes at
// $C0:84B2 match the expected loop; it is tested once and reset only by
// interp_rings_reset_for_tests.
struct WaitSwitches {
  bool loaded;
  bool no_d9;
  bool no_vff;
  bool vff_log;
  int d9_bytes;  // -1 not tested yet, 0 no match, 1 match
};
WaitSwitches g_wsw = {false, false, false, false, -1};

const WaitSwitches& wsw() {
  if (!g_wsw.loaded) {
    g_wsw.loaded = true;
    g_wsw.no_d9 = env_switch_on("QUARTZLINE_NO_D9FF");
    g_wsw.no_vff = env_switch_on("QUARTZLINE_NO_VBLANK_FF");
    g_wsw.vff_log = env_present("QUARTZLINE_VFF_LOG");
  }
  return g_wsw;
}

void catch_up(SnesConsole* console, CpuState* cpu) {
  snes_catch_up(console, cpu->master_clock);
  if (console->cart) cart_sync_coprocessors(console->cart, cpu->master_clock);
}

// Charges one native instruction. Cycles and master time go to the processor, and the same master
// time is queued for the sound unit. The instruction start then moves to the new clock, and the
// console and any cartridge coprocessors are caught up to it.
void charge(SnesConsole* console, CpuState* cpu, uint32_t cycles, uint32_t master) {
  cpu->cycles += cycles;
  cpu->master_clock += master;
  g_interp_bus.apu_pending_cycles += master;
  cpu->instr_master_clock = cpu->master_clock;
  catch_up(console, cpu);
}

// The wait loop's exits: an IRQ condition (with I clear) or the deadline.
bool d9_exit(SnesConsole* console, CpuState* cpu, const LleCpu* c, uint32_t at) {
  // The IRQ is checked first, so it wins over a deadline reached at the same moment; a
  // sched_deadline of 0 means none is set. Either exit records at as the resume address.
  if (!c->i && (console->irq_line || cart_irq_line(console->cart))) {
    sched_resume_set(at, kResumeD9Irq, c->sp);
    return true;
  }
  if (sched_deadline != 0 && cpu->master_clock >= sched_deadline) {
    sched_resume_set(at, kResumeD9Deadline, c->sp);
    return true;
  }
  return false;
}

int d9_loop(CpuState* cpu, LleCpu* c, SnesConsole* console) {
  // LDA $D9 is read straight from work RAM, so the direct page must be 0; binary mode keeps the
  // loop's flags those of a plain load.
  if (c->i || g_interp_bus.access_armed || !c->mf || c->e || c->d || c->dp != 0) return kWaitNone;
  // Only taken with the vertical IRQ enabled and its line set to 216; otherwise the interpreter
  // runs the loop itself.
  if (!console->v_irq_enable || console->vtime != 216) return kWaitNone;
  // Compares the four bytes at $C0:84B2 with the expected ones, only on the first call. A mismatch
  // leaves d9_bytes at 0 and turns the native form off for the rest of the run.
  if (g_wsw.d9_bytes < 0) {
    const uint8_t want[4] = {0xA5, 0xD9, 0xF0, 0xFC};
    g_wsw.d9_bytes = 1;
    for (int i = 0; i < 4; ++i)
      if (bus_read8(cpu, 0xC0, (uint16_t)(0x84B2 + i)) != want[i]) g_wsw.d9_bytes = 0;
  }
  if (!g_wsw.d9_bytes) return kWaitNone;
  for (;;) {
    // Exits are tested before every load and again right after it, so time charged in one pass can
    // end the slice at the next instruction's address.
    if (d9_exit(console, cpu, c, 0xC00000 | c->pc)) return kWaitStop;
    if (c->pc == 0x84B2) {
      // LDA $D9 straight from work RAM into the accumulator's low byte.
      uint8_t v = g_ram[0xD9];
      c->a = (uint16_t)((c->a & 0xFF00) | v);
      c->z = v == 0;
      c->n = v >> 7;
      c->pc = 0x84B4;
      charge(console, cpu, 3, 18);
      if (d9_exit(console, cpu, c, 0xC084B4)) return kWaitStop;
    }
    // Entering at $84B4 uses the Z flag the interpreter left. A zero byte branches back at 3
    // cycles / 18 master. A non-zero byte falls through at 2 / 12 and hands control back.
    if (c->z) {
      c->pc = 0x84B2;
      charge(console, cpu, 3, 18);
    } else {
      c->pc = 0x84B6;  // past the BEQ (two bytes at $84B4)
      charge(console, cpu, 2, 12);
      return kWaitContinue;
    }
  }
}

bool vff_address(uint32_t pc) {
  static const uint32_t kAt[] = {0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87,
                                 0xC2DB39, 0xC2DB3E, 0xC618D1, 0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A,
                                 0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553};
  for (uint32_t a : kAt)
    if (a == pc) return true;
  return false;
}

void vff_loop(CpuState* cpu, const LleCpu* c, SnesConsole* console) {
  uint32_t pc = (uint32_t)c->pb << 16 | c->pc;
  if (!vff_address(pc)) return;
  if (c->i || sched_deadline != 0 || g_frame_counter <= 10 || console->h_irq_enable) return;
  // Position within the frame in master cycles; all the skip arithmetic below works on it.
  uint64_t pos = cpu->master_clock % kMasterCyclesPerFrame;
  if (wsw().vff_log)
    std::fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
                 (int)g_frame_counter, pc, (unsigned long long)cpu->master_clock, (unsigned long long)pos,
                 console->line, console->position, (unsigned long long)console->clock,
                 (unsigned long long)g_interp_bus.apu_pending_cycles);
  uint8_t op = bus_read8(cpu, c->pb, c->pc);
  uint8_t lo = bus_read8(cpu, c->pb, (uint16_t)(c->pc + 1)), hi = bus_read8(cpu, c->pb, (uint16_t)(c->pc + 2));
  // Only a poll whose operand bytes are 0x12, 0x42 is taken. The opcode then fixes the period (42
  // or 48 master cycles) and where the following branch byte sits (3 or 4 bytes on).
  if (lo != 0x12 || hi != 0x42) return;
  uint64_t period;
  uint16_t next;
  if (op == 0xAD) {
    period = 42;
    next = (uint16_t)(c->pc + 3);
  } else if (op == 0xAF) {
    period = 48;
    next = (uint16_t)(c->pc + 4);
  } else {
    return;
  }
  uint8_t branch = bus_read8(cpu, c->pb, next);
  uint16_t v = console->line;
  uint64_t skip = 0;
  if (branch == 0x10 && v >= 1 && v <= 224) {
    uint16_t l = console->vtime;
    if (console->v_irq_enable && l > v && l <= 224) {
      uint64_t at = (uint64_t)l * kMasterCyclesPerLine;
      if (at > pos) {
        // Stays strictly before the IRQ point and needs at least one whole period. Example: at -
        // pos = 100, period 42: q = 99 / 42 = 2, skip 84, landing 16 cycles short.
        uint64_t q = (at - pos - 1) / period;
        if (q >= 1) skip = q * period;
      }
    } else {
      uint64_t start225 = (uint64_t)kVblankLine * kMasterCyclesPerLine;  // 306,900
      // Rounds up, so the clock lands at or just past the start of vertical blank. Example: 100
      // cycles to go, period 42: (100 + 41) / 42 = 3, skip 126.
      if (start225 > pos && start225 - pos >= period) skip = (start225 - pos + period - 1) / period * period;
    }
  } else if (branch == 0x30 && v >= 225 && v <= 261) {
    bool irq_ahead = console->v_irq_enable && console->vtime >= v && console->vtime <= 261;
    uint64_t d = kMasterCyclesPerFrame - pos;
    if (!irq_ahead && d >= period) skip = d / period * period;
  }
  // Nothing to skip: the poll is left to the interpreter.
  if (skip == 0) return;
  uint64_t target = cpu->master_clock + skip;
  if (wsw().vff_log)
    std::fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
                 (int)g_frame_counter, pc, (unsigned long long)cpu->master_clock, v, console->position,
                 (unsigned long long)skip, (unsigned long long)target, (unsigned long long)(skip / period));
  // The sound unit gets the skipped time in bounded chunks.
  uint64_t left = skip;
  // Sound time goes in chunks of at most 188,220 master cycles, each flushed before the next, for
  // at most 64 chunks.
  for (int n = 0; n < 64 && left > 0; ++n) {
    uint64_t chunk = left < 188220 ? left : 188220;
    g_interp_bus.apu_pending_cycles += chunk;
    interp_apu_flush(cpu);
    left -= chunk;
  }
  // Both clocks jump together, so the next instruction starts at the target; the console and
  // coprocessors are then caught up across the skip.
  cpu->master_clock = target;
  cpu->instr_master_clock = target;
  catch_up(console, cpu);
}
}  // namespace

// A vertical-blank skip only moves the clock, so this still returns kWaitNone and the poll's
// instruction is interpreted.
int wait_loop_step(CpuState* cpu, LleCpu* c) {
  SnesConsole* console = bus_console();
  if (!console) return kWaitNone;
  // Each native form can be turned off by its environment switch. A kWaitNone from d9_loop falls
  // through to the vertical-blank check.
  if (c->pb == 0xC0 && (c->pc == 0x84B2 || c->pc == 0x84B4) && !wsw().no_d9) {
    int r = d9_loop(cpu, c, console);
    if (r != kWaitNone) return r;
  }
  if (c->pb >= 0xC0 && !wsw().no_vff) vff_loop(cpu, c, console);
  return kWaitNone;
}

// Uses the same address tests as wait_loop_step on a 24-bit address, without the register, bank or
// switch conditions.
bool wait_loop_at(uint32_t pc24) {
  pc24 &= 0xFFFFFF;
  return pc24 == 0xC084B2 || pc24 == 0xC084B4 || vff_address(pc24);
}

// Clears the switches too, so the next wsw() rereads the environment and d9_loop tests the loop
// bytes again.
void interp_rings_reset_for_tests() {
  g_wsw = WaitSwitches{false, false, false, false, -1}; std::memset(&g_interp_rings, 0, sizeof g_interp_rings); }
