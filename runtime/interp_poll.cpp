#include "runtime/interp_poll.h"

#include <cstring>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/cpu65816/decode.h"
#include "runtime/cpu65816/lle_cpu.h"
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

  // The steps, counted. The first step's checks are behind it; every later one meets the
  // slice's checks (only the deadline can stop it here) and the quiescence ring's filter.
  const uint64_t limit = cpu->master_clock + horizon;
  const uint64_t deadline = sched_deadline;
  const uint64_t ssp0 = *run->ssp;
  const long cap = run->step_cap;
  const uint64_t threshold = run->apu_threshold;
  uint64_t clock = cpu->master_clock, acc = g_refresh.acc, cycles = cpu->cycles;
  uint64_t pending = g_interp_bus.apu_pending_cycles, vol = vol0, ssp = ssp0;
  uint64_t seen = q->seen, seen_writes = q->seen_writes, seen_vol = q->seen_volatile_reads;
  uint64_t cycle_sum = 0, starts = 0;
  long k = 0;
  int j = 0;
  bool rom = false;
  for (;;) {
    const LoopStep& st = steps[j];
    if (k > 0) {
      if (deadline != 0 && clock >= deadline) break;
    }
    uint64_t next_acc = acc + st.delta, next_clock = clock + st.delta;
    if (next_acc >= kRefreshLineMaster) {
      next_acc -= kRefreshLineMaster;
      next_clock += kRefreshStallMaster;
    }
    if (next_clock > limit || (long)(ssp + 1) >= cap) break;
    if (k > 0) {
      if (writes != seen_writes || vol != seen_vol) {
        seen = 0;
        seen_writes = writes;
        seen_vol = vol;
      }
      seen |= st.seen_bit;
    }
    interp_step_record(st.pc, st.before.sp, st.op);
    clock = next_clock;
    acc = next_acc;
    cycles += st.cycles;
    cycle_sum += st.cycles;
    pending += st.delta;
    vol += st.volatile_reads;
    rom |= st.rom;
    ssp++;
    if (j == 0) {
      // The closing branch's transfer, recorded by the ring's own rule at the first pass begun
      // here; every later pass finds the same record first.
      if (starts++ == 0) interp_edge_record(*run->prev_pc, start, edge_kind_of(*run->prev_op), *run->prev_op, st.before.sp);
    }
    k++;
    j = j + 1 == n ? 0 : j + 1;
    if (pending >= threshold) {
      // The sound unit's note at the very step the loop makes it, with everything it can see
      // where the step loop would have left it.
      run->write_back(cpu, &st.before);
      cpu->master_clock = clock;
      cpu->instr_master_clock = clock;
      cpu->cycles = cycles;
      g_refresh.acc = acc;
      g_refresh.base = clock;
      g_interp_bus.apu_pending_cycles = pending;
      g_interp_bus.volatile_read_count = vol;
      snes_catch_up(con, clock);
      interp_apu_note(cpu);
      pending = g_interp_bus.apu_pending_cycles;
    }
  }
  if (k == 0) return false;

  const LoopStep& last = steps[(j + n - 1) % n];
  std::memcpy(&c->a, &steps[j].before.a, 23);
  c->cycles = last.cycles;
  cpu->master_clock = clock;
  cpu->instr_master_clock = clock;
  cpu->cycles = cycles;
  g_refresh.acc = acc;
  g_refresh.base = clock;
  InterpBusState& b = g_interp_bus;
  b.apu_pending_cycles = pending;
  b.volatile_read_count = vol;
  // What the last step's accesses leave: the bus notes, open bus and the access accounting.
  const Access& final_access = last.access[last.access_count - 1];
  cpu->open_bus = final_access.value;
  cart_note_bus_address(cart, (uint8_t)(final_access.addr >> 16), (uint16_t)final_access.addr);
  if (rom) bus_last_state = cpu;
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
  lle_detail::g_total_steps += (uint64_t)k;
  lle_detail::g_total_cycles += cycle_sum;
  snes_catch_up(con, clock);

  // The closing branch's transfer, once per pass begun.
  if (starts > 1) {
    InterpRings& rings = g_interp_rings;
    const uint8_t kind = edge_kind_of(*run->prev_op);
    const uint64_t look = rings.edge_count < 8 ? rings.edge_count : 8;
    for (uint64_t m = 1; m <= look; ++m) {
      InterpEdgeRecord& e = rings.edges[(rings.edge_count - m) % kEdgeRingSize];
      if (e.from == *run->prev_pc && e.to == start && e.kind == kind) {
        e.repeat += (uint32_t)(starts - 1);
        e.last_frame = g_frame_counter;
        break;
      }
    }
  }
  // The quiescence ring: the entries of the last checks (steps 1 to k - 1 were checked here),
  // none of them a repeat.
  const long first_check = k - 1 > kQuiescentEntries ? k - kQuiescentEntries : 1;
  for (long i = first_check; i < k; i++) {
    const int jj = (int)(i % n);
    const uint64_t v = vol0 + (uint64_t)(i / n) * per_pass + before_read[jj];
    const uint64_t stamp = ssp0 + (uint64_t)i;
    QuiescentEntry& e = q->entries[stamp % kQuiescentEntries];
    quiescent_regs_of(e.regs, &steps[jj].before);
    e.writes = writes;
    e.volatile_reads = v;
    e.stamp = stamp;
    e.repeat = 0;
  }
  q->seen = seen;
  q->seen_writes = seen_writes;
  q->seen_volatile_reads = seen_vol;

  *run->ssp = ssp;
  *run->total += k;
  *run->prev_pc = last.pc;
  *run->prev_op = last.op;
  *run->fall = last.fall;
  g_passes += starts;
  return true;
}
