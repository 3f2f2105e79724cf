#include "runtime/interp_bridge.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/diag.h"
#include "common/env.h"
#include "console/audio/apu_sync.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "cpu/decode.h"
#include "cpu/lle_cpu.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bus.h"
#include "runtime/interp_poll.h"
#include "runtime/scheduler.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

uint32_t interp_ipc = 0;
uint64_t interp_total_cycles = 0;
uint64_t interp_bounce_cycles = 0;

namespace {
struct BridgeSwitches {
  bool loaded;
  long step_cap;
  bool bounce_forbidden;  // in slices
  bool trace;
  bool trap_badpb;
  uint32_t* targets;  // sorted, 23-bit
  size_t target_count;
  bool dtrace;
  bool xce_trace;
  long pctrace;  // 0 off
  bool ibr;
  unsigned long ibr_lo, ibr_hi;
  bool ibr_any_frame;
  long ibr_frame;
  bool cyc;
  unsigned long cyc_lo, cyc_hi;
};
BridgeSwitches g_sw;
int g_cap_prints = 0;
int g_contained_prints = 0;
DiagCap g_tail_cap;
uint32_t g_last_diag_pc = 0xFFFFFFFF;

int cmp_u32(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y;
}

void add_target(size_t* cap, uint32_t addr) {
  if (g_sw.target_count == *cap) {
    size_t grown = *cap ? *cap * 2 : 256;
    uint32_t* p = (uint32_t*)std::realloc(g_sw.targets, grown * sizeof(uint32_t));
    if (!p) return;  // out of memory: the list stops growing
    g_sw.targets = p;
    *cap = grown;
  }
  g_sw.targets[g_sw.target_count++] = addr & 0x7FFFFF;
}

void load_switches() {
  g_sw.loaded = true;
  const char* cap = env_get("QUARTZLINE_INTERP_STEP_CAP");
  g_sw.step_cap = 2000000;
  if (cap && *cap) {
    long n = std::strtol(cap, nullptr, 10);
    g_sw.step_cap = n < 1000 ? 1000 : n;
  }
  const char* b = env_get("QUARTZLINE_LLE_BOUNCE");
  g_sw.bounce_forbidden = b && b[0] == '0';
  g_sw.trace = env_present("QUARTZLINE_INTERP_TRACE");
  g_sw.dtrace = env_present("QUARTZLINE_INTERP_DTRACE");
  g_sw.xce_trace = env_present("QUARTZLINE_XCE_TRACE");
  const char* pct = env_get("QUARTZLINE_INTERP_PCTRACE");
  g_sw.pctrace = pct ? std::strtol(pct, nullptr, 10) : 0;
  if (g_sw.pctrace < 0) g_sw.pctrace = 0;
  const char* ibr = env_get("QUARTZLINE_IBRWATCH");
  g_sw.ibr = ibr && std::sscanf(ibr, "%lx-%lx", &g_sw.ibr_lo, &g_sw.ibr_hi) == 2;
  const char* ibrf = env_get("QUARTZLINE_IBRWATCH_FRAME");
  g_sw.ibr_any_frame = !(ibrf && *ibrf);
  g_sw.ibr_frame = ibrf ? std::strtol(ibrf, nullptr, 0) : 0;
  const char* cyc = env_get("QUARTZLINE_CYC_WATCH");
  g_sw.cyc = cyc && std::sscanf(cyc, "%lx-%lx", &g_sw.cyc_lo, &g_sw.cyc_hi) == 2;
  g_sw.trap_badpb = env_present("QUARTZLINE_TRAP_BADPB");
  size_t tcap = 0;
  const char* one = env_get("QUARTZLINE_LLE_INTERP_TARGET");
  if (one && *one) add_target(&tcap, (uint32_t)std::strtoul(one, nullptr, 16) & 0xFFFFFF);
  const char* file = env_get("QUARTZLINE_LLE_INTERP_TARGET_FILE");
  if (file && *file) {
    FILE* f = std::fopen(file, "r");
    if (f) {
      char line[64];
      while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        bool cut = len == sizeof line - 1 && line[len - 1] != '\n';
        char* end = nullptr;
        unsigned long v = std::strtoul(line, &end, 16);
        if (end != line) add_target(&tcap, (uint32_t)(v & 0xFFFFFF));
        // Skip the rest of an overlong line.
        while (cut) {
          int ch = std::fgetc(f);
          if (ch == '\n' || ch == EOF) break;
        }
      }
      std::fclose(f);
    }
  }
  if (g_sw.target_count > 1) std::qsort(g_sw.targets, g_sw.target_count, sizeof(uint32_t), cmp_u32);
}

inline const BridgeSwitches& sw() {
  if (!g_sw.loaded) load_switches();
  return g_sw;
}

inline uint8_t flag(uint8_t v) { return v ? 1 : 0; }

void load_private(LleCpu* c, const CpuState* cpu) {
  c->a = cpu->A;
  c->x = cpu->X;
  c->y = cpu->Y;
  c->sp = cpu->S;
  c->dp = cpu->D;
  c->db = cpu->DB;
  c->pb = cpu->PB;
  c->c = flag(cpu->C);
  c->z = flag(cpu->Z);
  c->v = flag(cpu->V);
  c->n = flag(cpu->N);
  c->i = flag(cpu->I);
  c->d = flag(cpu->Df);
  c->xf = flag(cpu->Xf);
  c->mf = flag(cpu->M);
  c->e = flag(cpu->E);
}

// The core keeps its flags as bytes c z v n i d xf mf (then e), each 0 or 1 by its own rules;
// the record gets them as 0 or 1 whatever they hold, and the packed P beside them. The bytes are
// read one by one: the instruction just stored them one by one, and a single 8-byte read of
// them would wait for those stores to reach the cache instead of taking them from the queue.
inline __attribute__((always_inline)) void write_back_inline(CpuState* cpu, const LleCpu* c) {
  // Bit k of g is flag byte k.
  const uint32_t g = (uint32_t)(c->c != 0) | (uint32_t)(c->z != 0) << 1 | (uint32_t)(c->v != 0) << 2 |
                     (uint32_t)(c->n != 0) << 3 | (uint32_t)(c->i != 0) << 4 | (uint32_t)(c->d != 0) << 5 |
                     (uint32_t)(c->xf != 0) << 6 | (uint32_t)(c->mf != 0) << 7;
  cpu->A = c->a;
  cpu->X = c->x;
  cpu->Y = c->y;
  cpu->S = c->sp;
  cpu->D = c->dp;
  cpu->DB = c->db;
  cpu->PB = c->pb;
  cpu->E = flag(c->e);
  cpu->C = (uint8_t)(g & 1);
  cpu->Z = (uint8_t)(g >> 1 & 1);
  cpu->V = (uint8_t)(g >> 2 & 1);
  cpu->N = (uint8_t)(g >> 3 & 1);
  cpu->I = (uint8_t)(g >> 4 & 1);
  cpu->Df = (uint8_t)(g >> 5 & 1);
  cpu->Xf = (uint8_t)(g >> 6 & 1);
  cpu->M = (uint8_t)(g >> 7 & 1);
  // N V M X D I Z C from c z v n i d xf mf.
  cpu->P = (uint8_t)((g & 0x03) | (g >> 2 & 0x3C) | (g & 0x0C) << 4);
}

// The record as the run leaves it: whatever registers were kept aside are older.
void write_back(CpuState* cpu, const LleCpu* c) {
  g_interp_record_owed = 0;
  write_back_inline(cpu, c);
}

// The registers the direct step's loop keeps aside (those before the step in progress) and the
// record they belong to.
CpuState* g_owed_cpu = nullptr;
LleCpu g_owed_regs;
// The register block, a through e (as quiescent_regs_of takes it).
constexpr size_t kRegBlock = offsetof(LleCpu, e) + 1 - offsetof(LleCpu, a);

inline uint32_t pc24_of(const LleCpu* c) { return (uint32_t)c->pb << 16 | c->pc; }

inline bool above(uint16_t s, uint16_t s_exit) { return (int16_t)(uint16_t)(s - s_exit) > 0; }

// Whether the board has a processor of its own that runs beside the CPU or can raise its IRQ
// line (cart_sync_coprocessors and cart_irq_line do nothing else): asked inline, because the step
// loop asks after every instruction and most boards have none.
inline bool cart_runs_beside(const Cartridge* cart) {
  return cart && (cart->cx4 || cart->dsp1 || cart->sa1 || cart->gsu);
}

void catch_up_console(CpuState* cpu) {
  SnesConsole* console = bus_console();
  if (!console) return;
  snes_catch_up(console, cpu->master_clock);
  if (cart_runs_beside(console->cart)) cart_sync_coprocessors(console->cart, cpu->master_clock);
}

// catch_up_console for the direct step's loop (console and beside as the run found them): the
// record is written before anything but the quiet part of a line runs. quiet_end is the loop's
// snes_quiet_until: while the record is still owed at the catch-up, nothing outside the
// interpreter ran since the step began (every way out of it settles the record), so no register
// of the console changed, and the loop clears quiet_end where something else may have run
// between a catch-up and the next step (a bounce into native code, a coprocessor's sync).
inline void catch_up_console_owing(CpuState* cpu, SnesConsole* console, bool beside, uint64_t& quiet_end) {
  if (!console) return;
  const uint64_t target = cpu->master_clock;
  if (g_interp_record_owed && target > console->clock && target < quiet_end) {
    console->position = (uint16_t)(console->position + (uint32_t)(target - console->clock));
    console->clock = target;
  } else if (snes_catch_up_quiet(console, target)) {
    quiet_end = snes_quiet_until(console);
  } else {
    quiet_end = 0;
    interp_record_settle();
    snes_catch_up_run(console, target);
  }
  if (beside) {
    quiet_end = 0;
    interp_record_settle();
    cart_sync_coprocessors(console->cart, target);
  }
}

// The bail report: the run is spinning or too long for its kind.
struct RunTrace {
  uint32_t head_pc[8];
  uint8_t head_op[8];
  int head_count;
  uint32_t ring_pc[256];
  uint8_t ring_op[256];
};

int g_low_exec_prints = 0;
int g_cop_prints = 0;

// The interpreter's own earlier steps, newest last, from the recent-steps ring.
void print_prior_steps(int count) {
  const InterpRings& r = g_interp_rings;
  uint64_t held = r.step_count < kStepRingSize ? r.step_count : kStepRingSize;
  // The newest record is the step being reported; the prior ones come before it.
  uint64_t n = held > 0 ? held - 1 : 0;
  if (n > (uint64_t)count) n = (uint64_t)count;
  for (uint64_t k = n; k > 0; --k) {
    const InterpStepRecord& st = r.steps[(r.step_count - 1 - k) % kStepRingSize];
    std::fprintf(stderr, " $%06X/%02X", st.pc, st.opcode);
  }
  std::fprintf(stderr, "\n");
}

void report_bail(CpuState* cpu, const LleCpu* c, uint32_t entry, uint8_t last_op, int run_kind, const RunTrace* t,
                 long total) {
  if (g_cap_prints < 32) {
    g_cap_prints++;
    uint8_t flagbyte = run_kind == kRunKindSlice ? interp_bus_read8(cpu, 0x000000) : 0;
    std::fprintf(stderr, "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
                 entry, pc24_of(c), last_op, c->mf, c->xf, c->db, c->sp, c->a, flagbyte);
    std::fprintf(stderr, "[interp_cap] head:");
    for (int i = 0; i < t->head_count; ++i) std::fprintf(stderr, " $%06X/%02X", t->head_pc[i], t->head_op[i]);
    std::fprintf(stderr, "\n[interp_cap] edges:");
    const InterpRings& r = g_interp_rings;
    uint64_t n = r.edge_count < 8 ? r.edge_count : 8;
    for (uint64_t k = n; k > 0; --k) {
      const InterpEdgeRecord& e = r.edges[(r.edge_count - k) % kEdgeRingSize];
      std::fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, edge_kind_name(e.kind), e.repeat);
    }
    std::fprintf(stderr, "\n");
    if (sw().trace) {
      bail_trace_print(entry, t->head_pc, t->head_op, t->head_count, t->ring_pc, t->ring_op, total);
      edges_print(64, stderr);
      resume_writes_print(32, stderr);
    }
  }
}
}  // namespace

uint8_t g_interp_record_owed = 0;
void interp_record_pay() {
  g_interp_record_owed = 0;
  write_back_inline(g_owed_cpu, &g_owed_regs);
}

long interp_step_cap() { return sw().step_cap; }

bool interp_forced_target(uint32_t addr24) {
  const BridgeSwitches& s = sw();
  if (s.target_count == 0) return false;
  uint32_t key = addr24 & 0x7FFFFF;
  return std::bsearch(&key, s.targets, s.target_count, sizeof(uint32_t), cmp_u32) != nullptr;
}

bool interp_irq_signalled() {
  SnesConsole* console = bus_console();
  return console && (console->irq_line || cart_irq_line(console->cart));
}

// The capture's part of one interpreted step, kept out of line so that the step loop stays as
// tight with the capture off as without it.
static __attribute__((noinline, cold)) void coverage_step(CpuState* cpu, const LleCpu* c, uint32_t pc24, uint8_t op,
                                                   uint32_t cycles) {
  // CpuState still holds the widths the instruction ran with (written back before the step).
  coverage_record_cost_snes(pc24, (uint8_t)(cpu->M << 1 | cpu->Xf), cpu->E, cycles);
  if ((g_interp_rings.step_count & 16383) == 0) coverage_cadence();
  // A computed jump to code without a native form: the generator's next run should know it.
  if (op == 0x6C || op == 0x7C || op == 0xDC) {
    const uint32_t target = pc24_of(c);
    if (!dispatch_has_body(cpu, target))
      coverage_record_outcome(pc24, target, (uint8_t)(c->mf << 1 | c->xf | c->e << 2), kSiteGotoGap,
                              kOutcomeObserved);
  }
}

namespace {
// interp_poll_may_loop for the direct step's loop, with its last refusal of a start in plain ROM
// remembered in `refused` (see run_loop): every instruction it looks at then lies in the same
// stretch of ROM ($8000 up to $FFF0 leaves room for the four it looks at; banks $7E and $7F are
// work RAM whatever the board maps there).
template <bool Fast>
inline bool may_poll(const LleCpu* c, uint32_t& refused) {
  if constexpr (!Fast) return interp_poll_may_loop(c);
  const uint32_t key = (uint32_t)c->pb << 16 | c->pc | (uint32_t)c->mf << 24 | (uint32_t)c->xf << 25;
  if (key == refused) return false;
  if (interp_poll_may_loop(c)) return true;
  if ((c->pb & 0xFE) != 0x7E && c->pc >= 0x8000 && c->pc <= 0xFFF0 && bus_plain_rom_mapped(c->pb, c->pc))
    refused = key;
  return false;
}

// The step loop. Plain (Fast false) it writes the processor record back before every step and
// steps through runOpcode and the record's hook pointers; with the direct step (Fast true) it
// steps through interp_step_direct, keeps the record's registers aside instead of writing them
// (interp_record_settle writes them where anything could look) and takes the refresh account and
// the console's catch-up by their quick forms. Both leave every register, clock, ring, memory
// and device as the other does.
template <bool Fast>
int run_loop(CpuState* cpu, uint32_t entry_pc, uint16_t s_exit, uint32_t* out_pc, uint32_t* out_ret, int run_kind,
             int stop_at_rti) {
  const bool slice = run_kind == kRunKindSlice;
  const long cap = sw().step_cap;
  // An interrupt run still going a whole frame past the frame's deadline is off the rails (a
  // handler that never returns and starts a long DMA at every step would otherwise take the step
  // cap's millions of steps of them): it ends there as at the step cap.
  const uint64_t overrun_at =
      stop_at_rti && sched_deadline != 0 ? sched_deadline + kMasterCyclesPerFrame : ~(uint64_t)0;
  LleCpu c;
  std::memset(&c, 0, sizeof c);
  c.owner = cpu;
  c.read8 = interp_bus_read8;
  c.write8 = interp_bus_write8;
  c.read16 = interp_bus_read16;
  c.write16 = interp_bus_write16;
  c.brk_report = 1;
  load_private(&c, cpu);
  c.pb = (uint8_t)(entry_pc >> 16);
  c.pc = (uint16_t)entry_pc;

  QuiescentRing q;
  if (slice) quiescent_reset(&q);
  RunTrace t;
  t.head_count = 0;

  interp_edge_record(0, entry_pc, kEdgeEntry, 0, c.sp);
  const bool ibr = sw().ibr && entry_pc >= sw().ibr_lo && entry_pc <= sw().ibr_hi &&
                   (sw().ibr_any_frame || (long)g_frame_counter == sw().ibr_frame);
  if (ibr)
    std::fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)g_frame_counter, entry_pc,
                 s_exit, cpu->S);
  uint64_t ssp = 0;
  long total = 0;
  uint32_t prev_pc = 0;
  uint8_t prev_op = 0;
  uint32_t fall = 0;
  bool first = true;
  uint64_t noted_writes = g_interp_bus.bus_write_count;
  uint64_t noted_changes = g_interp_bus.read_change_count;
  const uint64_t threshold = apu_flush_threshold();
  SnesConsole* const run_console = bus_console();
  // An SA-1 board with its processor: under a guest clock that does not follow the master
  // clock, the sound unit is fed by the synchronisation, not by interpreted time.
  const bool sa1_board = run_console && run_console->cart && run_console->cart->type == kCartSa1 &&
                         cart_has_chip(run_console->cart);

  // The diagnostic switches, read once: they do not change while a run is in progress.
  const bool trace = sw().trace, trap_badpb = sw().trap_badpb, xce_trace = sw().xce_trace, dtrace = sw().dtrace;
  const long pctrace = sw().pctrace;
  const bool cyc = sw().cyc;
  const bool diagnostics = trace || trap_badpb || xce_trace || dtrace || pctrace > 0 || cyc;
  // The capture is switched between frames, never inside a run.
  const bool coverage = g_coverage_on;
  // The diagnostics and the capture look at the record at every step: with either on, the direct
  // step's loop writes it as the plain one does.
  const bool owe = Fast && !(diagnostics || coverage);
  // The direct step's loop asks the console, the board, its ROM mapping and the sound unit's
  // synchronisation settings once per run (and again after each bounce): nothing the
  // interpreter reaches attaches another console, changes a cartridge's mapping or the settings.
  SnesConsole* console = bus_console();
  bool beside = console && cart_runs_beside(console->cart);
  uint64_t quiet_end = 0;
  if (Fast) bus_plain_rom_refresh();
  // Both loops: it also tells the notes that anything may have touched the sound unit since.
  interp_apu_note_refresh();
  // Polling loops counted whole: slices only, with every diagnostic and the capture off.
  const bool poll = slice && !stop_at_rti && interp_poll_skip() && !diagnostics && !coverage && !ibr;
  // The direct step's loop remembers the last start in plain ROM that interp_poll_may_loop
  // refused, with the widths it was asked at: the answer depends on those and on ROM bytes alone,
  // which nothing changes while the run lasts. ~0: none.
  uint32_t refused_start = ~0u;

  for (;;) {
    if constexpr (Fast) {
      refresh_account_quick();
      if (owe) {
        g_owed_cpu = cpu;
        std::memcpy(&g_owed_regs.a, &c.a, kRegBlock);
        g_interp_record_owed = 1;
      } else {
        write_back_inline(cpu, &c);
      }
    } else {
      write_back_inline(cpu, &c);
      refresh_account();
    }
    uint32_t pc24 = pc24_of(&c);

    if (slice) {
      bool irq;
      if constexpr (Fast) irq = total > 0 && !c.i && console && (console->irq_line || (beside && cart_irq_line(console->cart)));
      else
        irq = total > 0 && !c.i && bus_console() &&
              (bus_console()->irq_line ||
               (cart_runs_beside(bus_console()->cart) && cart_irq_line(bus_console()->cart)));  // interp_irq_signalled(), inline
      if (irq) {
        if (Fast) write_back(cpu, &c);
        sched_resume_set(pc24, kResumeIrqPending, c.sp);
        interp_apu_flush(cpu);
        return 1;
      }
      if (sched_deadline != 0 && cpu->master_clock >= sched_deadline) {
        if (Fast) write_back(cpu, &c);
        sched_resume_set(pc24, kResumeDeadline, c.sp);
        interp_apu_flush(cpu);
        return 1;
      }
      // The known polling loops all lie in banks $C0 and up.
      int w = kWaitNone;
      if (c.pb >= 0xC0) {
        if (Fast) write_back(cpu, &c);
        w = wait_loop_step(cpu, &c);
      }
      if (w == kWaitStop) {
        write_back(cpu, &c);
        interp_apu_flush(cpu);
        return 1;
      }
      if (w == kWaitContinue) continue;
      if (quiescent_check(&q, &c, ssp)) {
        if (Fast) write_back(cpu, &c);
        sched_resume_set(pc24, kResumeQuiescent, c.sp);
        interp_apu_flush(cpu);
        write_back(cpu, &c);
        return 1;
      }
      // A taken transfer back to a polling loop's start: its passes may be counted whole.
      if (poll && !first && pc24 != fall && pc24 < prev_pc && t.head_count == 8 && may_poll<Fast>(&c, refused_start)) {
        PollRunLocals locals{&q, &ssp, &total, &prev_pc, &prev_op, &fall, cap, threshold, write_back};
        // The counted passes reach the console and the sound unit: the record first, and the
        // console's quiet span asked again afterwards.
        if constexpr (Fast) interp_record_settle();
        const bool counted = interp_poll_run(cpu, &c, &locals);
        if constexpr (Fast) quiet_end = 0;
        if (counted) continue;
      }
    }

    // The opcode byte for the records. From work RAM above the low mirror or plain ROM it is
    // only looked at: the step's own fetch of the same byte comes next and leaves every trace a
    // read leaves (address note, open bus), so reading it twice changes nothing. An interrupt
    // request or a stopped processor skips that fetch: then the read is made here.
    uint8_t op;
    const uint8_t* code = nullptr;
    if (!(c.irq_wanted | c.nmi_wanted | c.waiting | c.stopped)) {
      const uint8_t bank = c.pb;
      if ((bank & 0xFE) == 0x7E) code = &g_ram[(uint32_t)(bank & 1) << 16 | c.pc];
      else code = Fast ? bus_plain_rom_mapped(bank, c.pc) : bus_plain_rom(bank, c.pc);
    }
    op = code ? *code : interp_bus_read8(cpu, pc24);
    interp_step_record(pc24, c.sp, op);
    if (!first && pc24 != fall) interp_edge_record(prev_pc, pc24, edge_kind_of(prev_op), prev_op, c.sp);
    if (t.head_count < 8) {
      t.head_pc[t.head_count] = pc24;
      t.head_op[t.head_count] = op;
      t.head_count++;
    }
    if (diagnostics) {
    if (trace) {
      t.ring_pc[total & 255] = pc24;
      t.ring_op[total & 255] = op;
    }
    if (trap_badpb && ((c.pb >= 0x40 && c.pb <= 0x7D) || c.pb >= 0xC0)) {
      std::fprintf(stderr,
                   "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \u2014 corrupted "
                   "control transfer\n",
                   c.pb, pc24, op, (int)g_frame_counter, c.sp);
      bail_trace_print(entry_pc, t.head_pc, t.head_op, t.head_count, sw().trace ? t.ring_pc : nullptr, t.ring_op,
                       total);
      recent_steps_print(512, stderr);
      std::fflush(stderr);
      std::exit(43);
    }

    if (trace && !first && (pc24 & 0xFFFF) < 0x8000 && (prev_pc & 0xFFFF) >= 0x8000 && g_low_exec_prints < 8) {
      g_low_exec_prints++;
      std::fprintf(stderr, "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:",
                   prev_pc, prev_op, pc24, c.mf, c.xf, c.db, c.sp, c.a);
      print_prior_steps(64);
    }
    if (trace && op == 0x02 && g_cop_prints < 8) {
      g_cop_prints++;
      std::fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc24, c.mf, c.xf, c.db,
                   c.sp, c.a);
      print_prior_steps(16);
    }
    if (xce_trace && op == 0xFB)
      std::fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)g_frame_counter, pc24, c.e, c.c, c.sp);
    if (pctrace > 0) {
      if (ssp % (uint64_t)pctrace == 0)
        std::fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", (long)ssp, pc24, op);
      if (ssp < 4) std::fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", (long)ssp, pc24);
    }
    }
    const uint16_t d_before = c.dp, s_before = c.sp;

    // One instruction, timed by its bus accesses.
    interp_ipc = pc24;
    interp_access_arm();
    cpu->instr_master_clock = cpu->master_clock;
    uint32_t cycles = Fast ? interp_step_direct(&c) : runOpcode(&c);
    interp_access_disarm();
    if (cycles < 1) cycles = 1;
    uint64_t delta = g_interp_bus.access_sum;
    if (cycles > g_interp_bus.access_count) delta += 6ull * (cycles - g_interp_bus.access_count);
    // The clock first and the cycle count after the refresh account: written side by side the
    // two were merged into one 16-byte load and store, which waits on the clock's own earlier
    // 8-byte stores.
    cpu->master_clock += delta;
    if constexpr (Fast) refresh_account_quick();
    else refresh_account();
    cpu->cycles += cycles;
    cpu->instr_master_clock = cpu->master_clock;
    if constexpr (Fast) catch_up_console_owing(cpu, console, beside, quiet_end);
    else catch_up_console(cpu);

    if (!(sa1_board && apu_guest_clock_active() && !apu_guest_clock_continuous()))
      g_interp_bus.apu_pending_cycles += delta;
    if (g_interp_bus.apu_pending_cycles >= threshold) {
      if (Fast) interp_apu_note_in_run(cpu);
      else interp_apu_note(cpu);
    }

    if (coverage) coverage_step(cpu, &c, pc24, op, cycles);

    if (diagnostics) {
    if (pctrace > 0 && ssp < 4)
      std::fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", (long)ssp, (int)cycles, c.pb, c.pc);
    if (dtrace && c.dp != d_before)
      std::fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)g_frame_counter,
                   pc24, op, d_before, c.dp, s_before, c.sp);
    if (cyc && pc24 >= sw().cyc_lo && pc24 <= sw().cyc_hi) {
      uint32_t xfers = g_interp_bus.access_count;
      std::fprintf(stderr,
                   "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu "
                   "now=%llu\n",
                   (int)g_frame_counter, pc24, op, (int)cycles, xfers, (unsigned long long)g_interp_bus.access_sum,
                   cycles > xfers ? cycles - xfers : 0u, (unsigned long long)delta,
                   (unsigned long long)cpu->master_clock);
    }
    }

    prev_pc = pc24;
    prev_op = op;
    fall = (pc24 & 0xFF0000) | ((pc24 + (uint32_t)lle_op_length(op, c.mf, c.xf)) & 0xFFFF);
    // lle_op_length sizes immediates by the widths after the step; REP/SEP/XCE/PLP change
    // widths but take no width-dependent immediate, so the length is still exact.
    bool made_progress = false;
    if (g_interp_bus.bus_write_count != noted_writes || g_interp_bus.read_change_count != noted_changes) {
      noted_writes = g_interp_bus.bus_write_count;
      noted_changes = g_interp_bus.read_change_count;
      made_progress = true;
      if (slice) {
        if (Fast) interp_apu_note_in_run(cpu);
        else interp_apu_note(cpu);
        ssp = 0;
      }
    }
    if (out_pc && (first || (slice && made_progress))) *out_pc = pc24_of(&c);
    first = false;

    if (c.waiting) {
      c.waiting = 0;
      if (slice) {
        write_back(cpu, &c);
        sched_resume_set(pc24_of(&c), kResumeWai, c.sp);
        sched_waiting = 1;
        interp_apu_flush(cpu);
        return 1;
      }
    }

    if (stop_at_rti && op == 0x40) {
      write_back(cpu, &c);
      interp_apu_flush(cpu);
      return 1;
    }

    // A long jump (JML, JML [abs]) at the top of an interrupt run is the handler's tail, as the
    // vector stubs' jumps are: what the jumped-to code returns through is the run's own frame,
    // so its RTI ends the run. Anywhere else the interpreter cannot tell what return the code it
    // is in expects (a routine entered without a return address continues its caller's code
    // itself when it returns), so those jumps stay in the interpreter.
    const bool tail = (op == 0x5C || op == 0xDC) && stop_at_rti && c.sp == s_exit;
    if (op == 0x20 || op == 0x22 || op == 0xFC || tail) {
      // Bounce decision: the return address is pushed (none for the tail) and PB:PC is the target.
      write_back(cpu, &c);
      uint32_t target = pc24_of(&c);
      bool allowed = !(slice && sw().bounce_forbidden);
      bool bounce = allowed && !interp_forced_target(target) && dispatch_has_body(cpu, target);
      if (!bounce && coverage && !tail && !dispatch_has_body(cpu, target))
        coverage_record_outcome(pc24, target, (uint8_t)(c.mf << 1 | c.xf | c.e << 2), kSiteCallGap, kOutcomeObserved);
      if (!bounce && ibr)
        std::fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, pc24, target,
                     c.sp);
      if (bounce) {
        if (g_interp_bus.apu_pending_cycles >= threshold) interp_apu_flush(cpu);
        interp_apu_settle();  // native code reaches the sound unit directly
        int saved_base = bounce_base, saved_owner = bounce_owner_depth;
        bounce_base = RecompCallStack.depth;
        bounce_owner_depth = interp_depth;
        uint8_t saved_active = interp_active;
        interp_active = 0;
        deadline_fired = 0;
        interp_edge_record(pc24, target, kEdgeAotCall, op, c.sp);
        interp_ipc = 0;
        uint16_t sp_pre = c.sp;
        // Native cycles of the bounce, nested interpreter runs included (they count their own).
        const uint64_t cycles_before = cpu->cycles, bounced_before = interp_bounce_cycles;
        uint32_t k = dispatch_bounce(cpu, target, tail ? 0 : op == 0x22 ? 3 : 2);
        interp_bounce_cycles = bounced_before + (cpu->cycles - cycles_before);
        if (g_interp_bus.apu_pending_cycles != 0) {
          refresh_account();
          interp_hook_call(cpu);
        }
        interp_active = saved_active;
        bounce_base = saved_base;
        bounce_owner_depth = saved_owner;
        load_private(&c, cpu);
        if constexpr (Fast) {
          console = bus_console();
          beside = console && cart_runs_beside(console->cart);
          quiet_end = 0;
          bus_plain_rom_refresh();
          interp_apu_note_refresh();
        }
        if (ibr)
          std::fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op,
                       pc24, target, sp_pre, (int)k, c.sp);

        bool fallback_above = !slice && above(c.sp, s_exit);
        if (tail && k == 0) {
          // The tail returned: the run ends as at the interpreter's own RTI, PB from the frame.
          if (fallback_above) {
            const uint16_t pb_at = (uint16_t)(s_exit + 4);
            if (!c.e && pb_at < 0x2000) cpu->PB = g_ram[pb_at];
          } else {
            diag_capped(&g_tail_cap, "[interp_bridge]",
                        "jump hand-over to $%06X at $%06X returned with S=$%04X, inside the interrupt's frame "
                        "(S=$%04X at the jump); the interrupt run ends there",
                        target, pc24, c.sp, s_exit);
          }
          interp_apu_flush(cpu);
          return 1;
        }
        if (!tail && (k == 0 || (k == 1 && !fallback_above))) {
          uint32_t len = op == 0x22 ? 4 : 3;
          uint32_t next = (pc24 & 0xFF0000) | ((pc24 + len + dispatch_inline_bytes(target)) & 0xFFFF);
          c.pb = (uint8_t)(next >> 16);
          c.pc = (uint16_t)next;
          fall = (pc24 & 0xFF0000) | ((pc24 + len) & 0xFFFF);
        } else if (g_yield.pending) {
          if (g_yield.was_deadline) {
            if (slice) {
              sched_resume_set(g_yield.resume_pc, kResumeDeadlineUnwind, c.sp);
              g_yield.pending = 0;
              g_yield.owner_depth = 0;
              g_yield.was_deadline = 0;
            }
            write_back(cpu, &c);
            return 1;
          }
          if (g_yield.owner_depth != interp_depth) {
            write_back(cpu, &c);
            return 1;
          }
          uint32_t resume = g_yield.resume_pc;
          if (ibr)
            std::fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", resume,
                         c.sp, resume, sched_depth, interp_depth);
          if (g_frame_counter >= 5390 && env_present("QUARTZLINE_YIELD_STACK_DIAG"))
            std::fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
                         (int)g_frame_counter, target, sp_pre, c.sp, resume);
          resume_record_add(pc24, resume, c.sp, kResumeYieldUnwind, kResumeUnwindConsume);
          g_yield.pending = 0;
          g_yield.owner_depth = 0;
          g_yield.was_deadline = 0;
          load_private(&c, cpu);
          if (run_kind == kRunKindFallback && above(c.sp, s_exit)) {
            if (out_ret) *out_ret = resume;
            write_back(cpu, &c);
            interp_apu_flush(cpu);
            return 1;
          }
          interp_edge_record(pc24, resume, kEdgeExternal, op, c.sp);
          c.pb = (uint8_t)(resume >> 16);
          c.pc = (uint16_t)resume;
          fall = resume;
        } else {
          if (slice) {
            if (g_contained_prints < 8) {
              g_contained_prints++;
              std::fprintf(stderr,
                           "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X frame=%d site=$%06X "
                           "sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                           (int)k, target, (int)g_frame_counter, pc24, sp_pre, c.sp, s_exit);
            }
            write_back(cpu, &c);
            interp_apu_flush(cpu);
            return 0;
          }
          write_back(cpu, &c);
          return interp_depth < 2 ? 1 : (int)(k + 2);
        }
      }
    }

    if (ibr && (op == 0x60 || op == 0x6B))
      std::fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op, pc24_of(&c), c.sp,
                   s_exit, (run_kind == kRunKindFallback && !stop_at_rti && s_exit < c.sp) ? 1 : 0);
    if ((op == 0x60 || op == 0x6B) && run_kind == kRunKindFallback && !stop_at_rti && s_exit < c.sp) {
      if (out_ret) *out_ret = pc24_of(&c);
      write_back(cpu, &c);
      interp_apu_flush(cpu);
      return 1;
    }

    ssp++;
    total++;
    if ((long)ssp >= cap || cpu->master_clock >= overrun_at) {
      interp_record_settle();
      report_bail(cpu, &c, entry_pc, op, run_kind, &t, total);
      if (!stop_at_rti) sched_resume_set(pc24_of(&c), kResumeStepCap, c.sp);
      write_back(cpu, &c);
      interp_apu_flush(cpu);
      uint32_t stop = pc24_of(&c);
      if (stop != g_last_diag_pc) {
        g_last_diag_pc = stop;
        uint8_t sop = interp_bus_read8(cpu, stop);
        std::fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n", stop,
                     sop, c.mf, c.xf, c.db, c.a, c.x, c.y, c.sp);
        if (sop == 0xCD) {
          uint16_t operand = (uint16_t)(interp_bus_read8(cpu, (stop & 0xFF0000) | ((stop + 1) & 0xFFFF)) |
                                        interp_bus_read8(cpu, (stop & 0xFF0000) | ((stop + 2) & 0xFFFF)) << 8);
          uint8_t mem = interp_bus_read8(cpu, (uint32_t)c.db << 16 | operand);
          std::fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, mem);
        }
      }
      return 0;
    }
  }
}
}  // namespace

int interp_run(CpuState* cpu, uint32_t entry_pc, uint16_t s_exit, uint32_t* out_pc, uint32_t* out_ret, int run_kind,
               int stop_at_rti) {
  // A run entered from inside another (a bounce's native code, a device) starts from the record
  // as the outer run would have left it.
  interp_record_settle();
  if (interp_direct_step()) return run_loop<true>(cpu, entry_pc, s_exit, out_pc, out_ret, run_kind, stop_at_rti);
  return run_loop<false>(cpu, entry_pc, s_exit, out_pc, out_ret, run_kind, stop_at_rti);
}

void interp_bridge_reset_for_tests() {
  std::free(g_sw.targets);
  std::memset(&g_sw, 0, sizeof g_sw);
  g_cap_prints = 0;
  g_contained_prints = 0;
  g_tail_cap.hits = 0;
  g_low_exec_prints = 0;
  g_cop_prints = 0;
  interp_total_cycles = 0;
  interp_bounce_cycles = 0;
  g_last_diag_pc = 0xFFFFFFFF;
  g_interp_record_owed = 0;
}
