#include "runtime/interp_poll.h"

#include <cstring>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "cpu/decode.h"
#include "cpu/lle_cpu.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

namespace {

bool g_on = true;
uint64_t g_passes = 0;

constexpr int kMaxLoopSteps = 4;
// The longest whitelisted step: opcode, three operand bytes and a word of data.
constexpr int kMaxAccesses = 6;

enum AccessKind : uint8_t { kAccessWram, kAccessLowWram, kAccessRom };

struct Access {
  uint32_t addr;
  uint8_t value;
  uint8_t kind;
};

// One instruction of the loop as the trial pass ran it.
struct LoopStep {
  LleCpu before;  // the registers at its start
  uint32_t pc;
  uint32_t fall;
  uint32_t delta;  // master cycles: its accesses and 6 per internal cycle
  uint32_t volatile_reads;
  uint64_t seen_bit;
  uint8_t op;
  uint8_t cycles;
  bool rom;  // one of its accesses read plain ROM
  int access_count;
  Access access[kMaxAccesses];
};

struct Trial {
  LoopStep* step;
  bool refused;
};

inline bool system_bank(uint8_t bank) { return (bank & 0x40) == 0; }

// The trial pass's bus: work RAM and plain ROM read as the interpreter's hooks read them, with
// nothing noted anywhere; any other access (I/O, SRAM, a write) refuses the loop.
uint8_t trial_read(void* owner, uint32_t addr24) {
  Trial* t = (Trial*)owner;
  addr24 &= 0xFFFFFF;
  LoopStep* st = t->step;
  if (st->access_count == kMaxAccesses) {
    t->refused = true;
    return 0;
  }
  const uint8_t bank = (uint8_t)(addr24 >> 16);
  const uint16_t a = (uint16_t)addr24;
  Access& ac = st->access[st->access_count];
  if ((bank & 0xFE) == 0x7E) {
    ac.value = g_ram[(uint32_t)(bank & 1) << 16 | a];
    ac.kind = kAccessWram;
  } else if (system_bank(bank) && a < 0x2000) {
    ac.value = g_ram[a];
    ac.kind = kAccessLowWram;
  } else if (const uint8_t* p = bus_plain_rom(bank, a)) {
    ac.value = *p;
    ac.kind = kAccessRom;
  } else {
    t->refused = true;
    return 0;
  }
  ac.addr = addr24;
  st->access_count++;
  return ac.value;
}

void trial_write(void* owner, uint32_t, uint8_t) { ((Trial*)owner)->refused = true; }

// The instructions a polling loop is made of: loads, compares and tests of A, X or Y against
// memory or an immediate, and the branches.
bool polling_opcode(uint8_t op) {
  switch (op & 0xE0) {
    case 0x00:  // ORA
    case 0x20:  // AND
    case 0x40:  // EOR
    case 0xA0:  // LDA
    case 0xC0:  // CMP
      switch (op & 0x1F) {
        case 0x05: case 0x09: case 0x0D: case 0x0F: case 0x15: case 0x19: case 0x1D: case 0x1F: return true;
        default: break;
      }
      break;
    default: break;
  }
  switch (op) {
    case 0x24: case 0x2C: case 0x34: case 0x3C: case 0x89:                // BIT
    case 0xA2: case 0xA6: case 0xAE: case 0xB6: case 0xBE:                // LDX
    case 0xA0: case 0xA4: case 0xAC: case 0xB4: case 0xBC:                // LDY
    case 0xE0: case 0xE4: case 0xEC: case 0xC0: case 0xC4: case 0xCC:     // CPX CPY
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x90: case 0xB0: case 0xD0: case 0xF0:
      return true;
    default: return false;
  }
}

inline bool branch_opcode(uint8_t op) { return (op & 0x1F) == 0x10 || op == 0x80; }

inline uint32_t pc24_of(const LleCpu* c) { return (uint32_t)c->pb << 16 | c->pc; }

// The opcode byte at pc as the step loop looks at it (work RAM above the low mirror or plain
// ROM), or null where the loop would read it through the bus.
const uint8_t* code_at(uint8_t bank, uint16_t pc) {
  if ((bank & 0xFE) == 0x7E) return &g_ram[(uint32_t)(bank & 1) << 16 | pc];
  return bus_plain_rom(bank, pc);
}

}  // namespace

bool interp_poll_may_loop(const LleCpu* c) {
  uint8_t bank = c->pb;
  uint16_t pc = c->pc;
  for (int i = 0; i < kMaxLoopSteps; i++) {
    const uint8_t* code = code_at(bank, pc);
    if (!code || !polling_opcode(*code)) return false;
    if (branch_opcode(*code)) return true;
    // The instructions before the branch never change the widths or leave the straight line.
    pc = (uint16_t)(pc + lle_op_length(*code, c->mf, c->xf));
  }
  return false;
}

namespace {
// Runs one pass of the loop starting at c's address on a copy of the record over the trial bus.
// Returns the number of instructions, 0 when the code is not a polling loop that comes back to
// its start in the very state it left (then every pass is the same pass).
int trial_pass(const LleCpu* c, LoopStep* steps) {
  const uint32_t start = pc24_of(c);
  LleCpu s = *c;
  s.read8 = trial_read;
  s.write8 = trial_write;
  s.read16 = nullptr;
  s.write16 = nullptr;
  s.brk_report = 0;
  // The trial's instructions are not executed instructions: the totals stay as they are.
  const uint64_t steps_before = lle_detail::g_total_steps, cycles_before = lle_detail::g_total_cycles;
  int n = 0;
  for (int i = 0; i < kMaxLoopSteps && n == 0; i++) {
    LoopStep& st = steps[i];
    st.before = *c;
    std::memcpy(&st.before.a, &s.a, 23);
    st.pc = pc24_of(&s);
    const uint8_t* code = code_at(s.pb, s.pc);
    if (!code || !polling_opcode(*code)) break;
    st.op = *code;
    st.access_count = 0;
    Trial t{&st, false};
    s.owner = &t;
    uint32_t cycles = runOpcode(&s);
    if (t.refused || s.waiting || s.stopped) break;
    if (cycles < 1) cycles = 1;
    st.cycles = (uint8_t)cycles;
    uint32_t sum = 0;
    st.volatile_reads = 0;
    st.rom = false;
    for (int k = 0; k < st.access_count; k++) {
      sum += access_cycles(st.access[k].addr);
      if (st.access[k].kind == kAccessLowWram) st.volatile_reads++;
      if (st.access[k].kind == kAccessRom) st.rom = true;
    }
    if (cycles > (uint32_t)st.access_count) sum += 6 * (cycles - (uint32_t)st.access_count);
    st.delta = sum;
    st.fall = (st.pc & 0xFF0000) | ((st.pc + (uint32_t)lle_op_length(st.op, s.mf, s.xf)) & 0xFFFF);
    st.seen_bit = quiescent_seen_bit(&st.before);
    const uint32_t next = pc24_of(&s);
    if (next == start) {
      // Back at the start: the last instruction is the branch that closes the loop, and the
      // pass has changed nothing.
      if (branch_opcode(st.op) && next != st.fall && std::memcmp(&s.a, &c->a, 23) == 0) n = i + 1;
      break;
    }
    if (next != st.fall) break;  // only the last instruction may leave the straight line
  }
  lle_detail::g_total_steps = steps_before;
  lle_detail::g_total_cycles = cycles_before;
  return n;
}

// Master cycles the console can run from its clock with nothing happening but its position
// moving (snes_catch_up's inline case: no line end, HDMA point, timer IRQ point or automatic
// joypad read on the way); there one catch-up leaves it as many small ones do.
uint64_t quiet_horizon(const SnesConsole* con) {
  if (con->line == kVblankLine && con->position == 0 && con->auto_joypad_enable) return 0;
  const bool irq_here = g_snes_globals.timer_irq_enabled && (con->h_irq_enable || con->v_irq_enable) &&
                        !(con->v_irq_enable && con->line != con->vtime) &&
                        (con->h_irq_enable ? (uint32_t)con->htime * 4 : 0u) < kMasterCyclesPerLine;
  if (irq_here) return 0;
  const bool hdma_ahead = con->line < kVblankLine && con->position < kHdmaPosition &&
                          (!con->console_hdma_off || con->auto_joypad_busy);
  const uint32_t end = hdma_ahead ? kHdmaPosition - 1 : kMasterCyclesPerLine - 1;
  return con->position < end ? end - con->position : 0;
}

// The counted steps' running state.
struct Walk {
  uint64_t clock;  // the master clock
  uint64_t base;   // the clock the refresh account last stood at (the clock, but after an event)
  uint64_t acc, cycles, pending, vol, ssp;
  long k;  // steps counted
  int j;   // the loop's next instruction
  uint64_t starts, cycle_sum;
  uint64_t counted_steps, counted_cycles;  // already in the executed-instruction totals
  bool rom;
  const LoopStep* last;
};

// Everything outside the step loop's own frame as the step loop leaves it after w's last step,
// with pending as the sound backlog: what the console, the sound unit and later code see.
void materialize(CpuState* cpu, Cartridge* cart, const PollRunLocals* run, Walk* w, uint64_t pending) {
  const LoopStep& last = *w->last;
  run->write_back(cpu, &last.before);
  cpu->master_clock = w->clock;
  cpu->instr_master_clock = w->base;
  cpu->cycles = w->cycles;
  g_refresh.acc = w->acc;
  g_refresh.base = w->base;
  InterpBusState& b = g_interp_bus;
  b.apu_pending_cycles = pending;
  b.volatile_read_count = w->vol;
  // The last step's accesses: the bus notes, open bus and the access accounting.
  const Access& final_access = last.access[last.access_count - 1];
  cpu->open_bus = final_access.value;
  cart_note_bus_address(cart, (uint8_t)(final_access.addr >> 16), (uint16_t)final_access.addr);
  if (w->rom) bus_last_state = cpu;
  b.access_armed = 0;
  b.access_count = 0;
  b.access_sum = 0;
  for (int a = 0; a < last.access_count; a++) {
    b.access_last = (uint16_t)last.access[a].addr;
    b.access_off_lo = (uint32_t)b.access_sum;
    b.access_sum += access_cycles(last.access[a].addr);
    b.access_off_hi = (uint32_t)b.access_sum;
    b.access_count++;
  }
  interp_ipc = last.pc;
  lle_detail::g_total_steps += (uint64_t)w->k - w->counted_steps;
  lle_detail::g_total_cycles += w->cycle_sum - w->counted_cycles;
  w->counted_steps = (uint64_t)w->k;
  w->counted_cycles = w->cycle_sum;
}

// True while every byte the trial pass read still holds the value it read.
bool reads_unchanged(const LoopStep* steps, int n) {
  for (int j = 0; j < n; j++) {
    for (int a = 0; a < steps[j].access_count; a++) {
      const Access& ac = steps[j].access[a];
      const uint8_t bank = (uint8_t)(ac.addr >> 16);
      const uint16_t at = (uint16_t)ac.addr;
      uint8_t now;
      if (ac.kind == kAccessWram) now = g_ram[(uint32_t)(bank & 1) << 16 | at];
      else if (ac.kind == kAccessLowWram) now = g_ram[at];
      else continue;  // plain ROM
      if (now != ac.value) return false;
    }
  }
  return true;
}

}  // namespace

void interp_set_poll_skip(bool on) { g_on = on; }
bool interp_poll_skip() { return g_on; }
uint64_t interp_poll_passes() { return g_passes; }

bool interp_poll_run(CpuState* cpu, LleCpu* c, PollRunLocals* run) {
  // The refresh account and the console link follow the one CPU record.
  if (cpu != &g_cpu) return false;
  if (c->irq_wanted | c->nmi_wanted | c->waiting | c->stopped) return false;
  SnesConsole* const con = bus_console();
  if (!con) return false;
  Cartridge* const cart = con->cart;
  // Only boards with nothing beside the CPU: no processor, no decompressing ROM.
  if (!cart || (cart->type != kCartLoRom && cart->type != kCartHiRom) || cart->cx4 || cart->dsp1 || cart->sa1 ||
      cart->gsu)
    return false;
  // An IRQ the step loop would take at the next step.
  if (!c->i && con->irq_line) return false;
  // The console and the refresh account stand at the CPU's clock, as after every step.
  if (con->clock != cpu->master_clock || g_refresh.base != cpu->master_clock || g_refresh.base == 0) return false;
  const uint64_t horizon = quiet_horizon(con);
  if (horizon == 0) return false;

  const uint32_t start = pc24_of(c);
  LoopStep steps[kMaxLoopSteps];
  const int n = trial_pass(c, steps);
  if (n == 0) return false;
  if (steps[n - 1].pc != *run->prev_pc || steps[n - 1].op != *run->prev_op) return false;

  // Every pass reads low work RAM (a volatile read), so no processor state repeats with the
  // same counts and the quiescence check never fires inside the loop; each of those reads
  // finds its byte already in the read-change cache, so no pass counts as progress.
  uint32_t per_pass = 0;
  uint32_t before_read[kMaxLoopSteps];  // volatile reads of a pass before each instruction
  for (int j = 0; j < n; j++) {
    const LoopStep& st = steps[j];
    if (wait_loop_at(st.pc)) return false;  // those loops have a form of their own
    before_read[j] = per_pass;
    per_pass += st.volatile_reads;
    for (int k = 0; k < st.access_count; k++) {
      const Access& ac = st.access[k];
      if (ac.kind != kAccessLowWram) continue;
      const ReadCacheRow& row = g_interp_bus.read_cache[read_cache_row(ac.addr)];
      if (!row.valid || row.address != ac.addr || row.value != ac.value) return false;
    }
  }
  if (per_pass == 0) return false;

  const uint64_t writes = g_interp_bus.bus_write_count, vol0 = g_interp_bus.volatile_read_count;
  QuiescentRing* const q = run->quiescent;
  // The checks before the pass's first volatile read see the counts of now: no state the ring
  // holds under them may come again there.
  for (int j = 1; j < n && before_read[j] == 0; j++) {
    uint64_t regs[3];
    quiescent_regs_of(regs, &steps[j].before);
    for (const QuiescentEntry& e : q->entries) {
      if (e.stamp != 0 && e.writes == writes && e.volatile_reads == vol0 && e.regs[0] == regs[0] &&
          e.regs[1] == regs[1] && e.regs[2] == regs[2])
        return false;
    }
  }

  const long cap = run->step_cap;
  const uint64_t ssp0 = *run->ssp;
  if ((long)(ssp0 + 1) >= cap) return false;

  // The pass as a whole.
  uint64_t pass_delta = 0, pass_cycles = 0;
  bool pass_rom = false;
  for (int j = 0; j < n; j++) {
    pass_delta += steps[j].delta;
    pass_cycles += steps[j].cycles;
    pass_rom |= steps[j].rom;
  }
  if (pass_delta == 0 || pass_delta >= kRefreshLineMaster) return false;

  // The first step runs here: its transfer goes into the edge ring by the ring's own rule.
  // Every later pass finds the same record first; they are counted into it at the end.
  interp_edge_record(*run->prev_pc, start, edge_kind_of(*run->prev_op), *run->prev_op, c->sp);

  Walk w;
  w.clock = w.base = cpu->master_clock;
  w.acc = g_refresh.acc;
  w.cycles = cpu->cycles;
  w.pending = g_interp_bus.apu_pending_cycles;
  w.vol = vol0;
  w.ssp = ssp0;
  w.k = 0;
  w.j = 0;
  w.starts = 0;
  w.cycle_sum = 0;
  w.counted_steps = 0;
  w.counted_cycles = 0;
  w.rom = false;
  w.last = nullptr;

  // The steps, counted. The first step's checks are behind it; every later one meets the
  // slice's checks, of which only the deadline can stop it here.
  uint64_t limit = cpu->master_clock + horizon;
  uint64_t deadline = sched_deadline;
  const uint64_t threshold = run->apu_threshold;
  const uint64_t read_changes = g_interp_bus.read_change_count;
  for (;;) {
    if (w.j == 0) {
      // Whole passes with no stop point inside: no note, the step cap, the console's quiet
      // stretch and the deadline out of reach (a pass of P cycles charges at most one refresh
      // stall, so m passes end at most m * (P + 40) cycles later).
      uint64_t until = limit;
      if (deadline != 0 && deadline < until) until = deadline;
      uint64_t m = 0;
      if (w.pending < threshold && until > w.clock) {
        // Two divisions of at most 32 bits: the note's distance and the clock's.
        const uint64_t to_note = threshold - 1 - w.pending, to_clock = until - w.clock;
        const uint32_t a = to_note > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)to_note;
        const uint32_t b = to_clock > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)to_clock;
        const uint32_t by_note = a / (uint32_t)pass_delta;
        const uint32_t by_clock = b / (uint32_t)(pass_delta + kRefreshStallMaster);
        m = by_note < by_clock ? by_note : by_clock;
        const uint64_t cap_left = (uint64_t)(cap - 1) - w.ssp;
        if (m * (uint64_t)n > cap_left) m = cap_left / (uint64_t)n;
      }
      if (m > 0) {
        const uint64_t d = m * pass_delta;
        w.acc += d;
        const uint64_t stalls = w.acc / kRefreshLineMaster;
        w.acc %= kRefreshLineMaster;
        w.clock += d + kRefreshStallMaster * stalls;
        w.base = w.clock;
        w.cycles += m * pass_cycles;
        w.cycle_sum += m * pass_cycles;
        w.pending += d;
        w.vol += m * per_pass;
        w.ssp += m * (uint64_t)n;
        w.k += (long)(m * (uint64_t)n);
        w.starts += m;
        w.rom |= pass_rom;
        w.last = &steps[n - 1];
        continue;
      }
    }
    const LoopStep& st = steps[w.j];
    if (w.k > 0 && deadline != 0 && w.clock >= deadline) break;
    if ((long)(w.ssp + 1) >= cap) break;
    uint64_t next_acc = w.acc + st.delta, next_clock = w.clock + st.delta;
    if (next_acc >= kRefreshLineMaster) {
      next_acc -= kRefreshLineMaster;
      next_clock += kRefreshStallMaster;
    }
    const bool crossing = next_clock > limit;
    bool moved = false;
    if (crossing && w.clock > con->clock) snes_catch_up(con, w.clock);  // the quiet stretch
    w.clock = w.base = next_clock;
    w.acc = next_acc;
    w.cycles += st.cycles;
    w.cycle_sum += st.cycles;
    w.vol += st.volatile_reads;
    w.rom |= st.rom;
    w.ssp++;
    if (w.j == 0) w.starts++;
    w.k++;
    w.last = &st;
    w.j = w.j + 1 == n ? 0 : w.j + 1;
    if (crossing) {
      // A console event on the way: the console is caught up at this step with everything it
      // can see where the step loop leaves it, as the step loop catches it up after each step.
      materialize(cpu, cart, run, &w, w.pending);
      snes_catch_up(con, w.clock);
      moved = cpu->master_clock != w.clock;
      if (moved) w.clock = cpu->master_clock;  // charged by the console; the refresh account follows later
    }
    w.pending += st.delta;
    if (w.pending >= threshold) {
      // The sound unit's note at the very step the loop makes it.
      if (!crossing && w.clock > con->clock) snes_catch_up(con, w.clock);
      materialize(cpu, cart, run, &w, w.pending);
      interp_apu_note(cpu);
      w.pending = g_interp_bus.apu_pending_cycles;
      deadline = sched_deadline;
    }
    if (crossing) {
      // What the event changed may end the loop: an IRQ the next step takes, a byte the loop
      // reads, a clock moved by the console, or no quiet stretch ahead.
      if (moved || con->clock != w.clock) break;
      if ((!c->i && con->irq_line) || g_interp_bus.bus_write_count != writes ||
          g_interp_bus.read_change_count != read_changes || !reads_unchanged(steps, n))
        break;
      deadline = sched_deadline;
      const uint64_t ahead = quiet_horizon(con);
      if (ahead == 0) break;
      limit = w.clock + ahead;
    }
  }

  const LoopStep& last = *w.last;
  std::memcpy(&c->a, &steps[w.j].before.a, 23);
  c->cycles = last.cycles;
  materialize(cpu, cart, run, &w, w.pending);
  if (w.clock > con->clock) snes_catch_up(con, w.clock);
  const long k = w.k;

  // The recent-steps ring: the records of the last steps counted.
  {
    InterpRings& rings = g_interp_rings;
    const uint64_t held = (uint64_t)k < kStepRingSize ? (uint64_t)k : kStepRingSize;
    const uint64_t first = (uint64_t)k - held;
    int jj = (int)(first % (uint64_t)n);
    uint64_t at = rings.step_count + first;
    for (uint64_t i = 0; i < held; i++, at++) {
      InterpStepRecord& rec = rings.steps[at % kStepRingSize];
      rec.pc = steps[jj].pc & 0xFFFFFF;
      rec.frame = g_frame_counter;
      rec.s = steps[jj].before.sp;
      rec.opcode = steps[jj].op;
      rec.zero = 0;
      jj = jj + 1 == n ? 0 : jj + 1;
    }
    rings.step_count += (uint64_t)k;
    // The closing branch's transfer, once more for every further pass begun.
    if (w.starts > 1) {
      const uint8_t kind = edge_kind_of(*run->prev_op);
      const uint64_t look = rings.edge_count < 8 ? rings.edge_count : 8;
      for (uint64_t m = 1; m <= look; ++m) {
        InterpEdgeRecord& e = rings.edges[(rings.edge_count - m) % kEdgeRingSize];
        if (e.from == *run->prev_pc && e.to == start && e.kind == kind) {
          e.repeat += (uint32_t)(w.starts - 1);
          e.last_frame = g_frame_counter;
          break;
        }
      }
    }
  }
  // The quiescence ring: the checks of steps 1 to k - 1 were made here, none of them a repeat
  // (each pass's volatile read gives every state counts of its own). The last 64 fill the
  // entries; the address filter restarts at each change of the counts, at least once a pass, so
  // the same checks rebuild it.
  {
    const long from = k > kQuiescentEntries ? k - kQuiescentEntries : 1;
    int jj = (int)((uint64_t)from % (uint64_t)n);
    uint64_t v = vol0 + (uint64_t)from / (uint64_t)n * per_pass + before_read[jj];
    for (long i = from; i < k; i++) {
      const uint64_t stamp = ssp0 + (uint64_t)i;
      if (writes != q->seen_writes || v != q->seen_volatile_reads) {
        q->seen = 0;
        q->seen_writes = writes;
        q->seen_volatile_reads = v;
      }
      QuiescentEntry& e = q->entries[stamp % kQuiescentEntries];
      quiescent_regs_of(e.regs, &steps[jj].before);
      e.writes = writes;
      e.volatile_reads = v;
      e.stamp = stamp;
      e.repeat = 0;
      q->seen |= steps[jj].seen_bit;
      v += steps[jj].volatile_reads;
      jj = jj + 1 == n ? 0 : jj + 1;
    }
  }

  *run->ssp = w.ssp;
  *run->total += k;
  *run->prev_pc = last.pc;
  *run->prev_op = last.op;
  *run->fall = last.fall;
  g_passes += w.starts;
  return true;
}
