#include "console/audio/apu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/state_stream.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"

ApuJournalHooks g_apu_hooks;

void apu_set_journal_hooks(const ApuJournalHooks* hooks) {
  if (hooks) g_apu_hooks = *hooks;
  else memset(&g_apu_hooks, 0, sizeof(g_apu_hooks));
}

namespace {

struct ApuLogSettings {
  bool loaded;
  bool port_log;
  bool dsp_log;
  bool exec_log;
  long long exec_from, exec_to;
};
ApuLogSettings g_log;

const ApuLogSettings& log_settings() {
  if (!g_log.loaded) {
    g_log.loaded = true;
    g_log.port_log = env_present("QUARTZLINE_PORT_LOG");
    g_log.dsp_log = env_present("QUARTZLINE_DSP_LOG");
    const char* r = env_get("QUARTZLINE_SPC_EXEC_LOG");
    if (r && sscanf(r, "%lld-%lld", &g_log.exec_from, &g_log.exec_to) == 2) g_log.exec_log = true;
  }
  return g_log;
}


inline void report_cpu_apply(int port, uint8_t value) {
  if (g_apu_hooks.cpu_apply) g_apu_hooks.cpu_apply(port, value);
}

inline void apply_due(ApuState* apu, uint64_t limit) {
  while (apu->queue_head != apu->queue_tail) {
    const ApuQueuedWrite& w = apu->queue[apu->queue_head & (kApuQueueSize - 1)];
    if (w.tick > limit) break;
    apu->cpu_to_apu[w.port & 3] = w.value;
    report_cpu_apply(w.port & 3, w.value);
    apu->queue_head++;
  }
}

void port_log(ApuState* apu, char kind, uint8_t value, int port) {
  SpcCore* c = apu->processor;
  fprintf(stderr, "[pl] S%c %02X %llu %04X %02X %u %u\n", kind, value,
          (unsigned long long)(apu->tick + c->last_access_index), c->instruction_pc, c->opcode,
          c->last_access_index, port);
}

void dsp_step_logged(ApuState* apu) {
  uint8_t before = dsp_read(apu->sound_generator, 0x7C);
  dsp_sample_step(apu->sound_generator);
  uint8_t after = dsp_read(apu->sound_generator, 0x7C);
  uint8_t fresh = after & (uint8_t)~before;
  if (fresh) fprintf(stderr, "[pl] SX %02X %llu 7C\n", fresh, (unsigned long long)apu->tick);
}

bool g_dsp_batch = true;
uint64_t g_dsp_batched_runs = 0;
bool g_predict_batch = true;
uint64_t g_predict_batched = 0;

// Whether a run (or a dry run) may leave with the per-clock S-DSP behind: held, and the lag far from the wrap
// of the 32-bit phase it is counted in.
inline bool dsp_stays_behind(const ApuState* apu) {
  return apu->dsp_held && g_dsp_batch && (int32_t)(apu->phase - apu->dsp_done) < (1 << 24);
}

// A predicting run looks at an instruction before it starts only when it starts fewer than this
// many ticks before the target, and stops before it when its port access, with the larger bias,
// falls past the target. Shared by the run itself and the landing worked out without running.
constexpr uint64_t kPredictLookAhead = 16;
inline bool predict_looks_at(uint64_t tick, uint64_t target) { return target < tick + kPredictLookAhead; }
inline bool predict_stops_before(const ApuState* apu, uint64_t tick, int k, uint64_t target) {
  const int64_t bias = apu->read_bias > apu->write_bias ? apu->read_bias : apu->write_bias;
  return k >= 0 && (int64_t)tick + k + bias > (int64_t)target;
}

// Starts the next instruction at an instruction boundary. False when the loop declined to
// start one whose port access lies past the target tick (no tick then elapses).
inline bool start_instruction(ApuState* apu) {
  if (apu->predicting && predict_looks_at(apu->tick, apu->target_tick)) {
    // A dry run reads the S-DSP's registers without bringing it forward: up to date first. Held,
    // it is brought forward only if the dry run reads them (dry_read); the statistics still take
    // it as brought here (apu_dsp_settled).
    if (apu->dsp_lagging) {
      if (dsp_stays_behind(apu)) apu->dsp_run_end = apu->phase;
      else apu_dsp_sync(apu);
    }
    int k = spc_dry_run_predicting(apu->processor);
    if (predict_stops_before(apu, apu->tick, k, apu->target_tick)) {
      apu->stopped_before_port = 1;
      return false;
    }
  }
  if (__builtin_expect(g_log.exec_log, 0) && (long long)apu->tick >= g_log.exec_from &&
      (long long)apu->tick <= g_log.exec_to) {
    SpcCore* c = apu->processor;
    fprintf(stderr, "[sx] %04X %llu %02X %02X %02X a=%02X y=%02X\n", c->pc, (unsigned long long)apu->tick,
            apu->ram[c->pc], apu->ram[(uint16_t)(c->pc + 1)], apu->ram[(uint16_t)(c->pc + 2)], c->a, c->y);
  }
  apu->cycles_left = (uint8_t)spc_step_predicting(apu->processor);
  return true;
}

// Runs `k` ticks of the S-DSP (timers follow lazily), all inside one
// instruction: the instruction made all its accesses at its first tick, so nothing in this
// span depends on the order of the ticks beyond what is kept here.
inline void advance_devices(ApuState* apu, uint32_t k) {
  if (apu->dsp_per_clock) {
    apu->dsp_lagging = 1;  // the clocks of this span run when someone needs them
  } else {
    // A sample step runs at every tick whose phase has its low five bits 0.
    uint32_t to_next = (32 - (apu->phase & 31)) & 31;
    for (uint32_t at = to_next; at < k; at += 32) {
      if (__builtin_expect(g_log.dsp_log, 0)) dsp_step_logged(apu);
      else dsp_sample_step(apu->sound_generator);
    }
  }
  apu->phase += k;
  apu->tick += k;
  apu->cycles_left = (uint8_t)(apu->cycles_left - k);
}

// Brings the per-clock S-DSP up to (not including) the tick with phase `upto`.
inline void dsp_sync_to(ApuState* apu, uint32_t upto) {
  int32_t n = (int32_t)(upto - apu->dsp_done);
  if (n > 0) {
    dsp_clocks(apu->sound_generator, (uint32_t)n);
    apu->dsp_done = upto;
  }
}

// The memory the echo unit may write before the S-DSP is next brought up to date: both the
// latched and the registered echo start, each with the larger of the latched and registered
// lengths (at least the 4 bytes of EDL 0). Nothing when echo writes are off in both.
void update_echo_window(ApuState* apu) {
  DspState* d = apu->sound_generator;
  const DspClockEngine& m = d->clock;
  apu->echo_may_write = !(m.t_echo_enabled & 0x20) || !(d->regs[0x6C] & 0x20);
  uint32_t len = m.echo_length;
  uint32_t reg_len = (uint32_t)(d->regs[0x7D] & 15) * 0x800;
  if (reg_len > len) len = reg_len;
  apu->echo_len = len + 4;
  apu->echo_lo[0] = (uint16_t)(m.t_esa << 8);
  apu->echo_lo[1] = (uint16_t)(d->regs[0x6D] << 8);
  // From the latched start forward past the end of the registered window (the two usually
  // coincide).
  uint32_t span = (uint32_t)(uint16_t)(apu->echo_lo[1] - apu->echo_lo[0]) + apu->echo_len;
  apu->read_sync_lo = apu->echo_lo[0];
  apu->read_sync_len = !apu->echo_may_write ? 0 : span > apu->echo_len ? span : apu->echo_len;
  if (!apu->read_fast_ready || apu->read_fast_lo != apu->read_sync_lo || apu->read_fast_len != apu->read_sync_len) {
    apu->read_fast_ready = 1;
    apu->read_fast_lo = apu->read_sync_lo;
    apu->read_fast_len = apu->read_sync_len;
    // Page $00 holds the I/O registers and page $FF the boot program's window: never fast.
    for (uint32_t p = 0; p < 256; p++) {
      uint16_t start = (uint16_t)(p << 8);
      bool in_range = (uint16_t)(start - apu->read_sync_lo) < apu->read_sync_len ||
                      (uint16_t)(apu->read_sync_lo - start) < 256;
      if (apu->read_sync_len == 0) in_range = false;
      apu->read_fast[p] = p != 0 && p != 0xFF && !in_range;
    }
  }
}

// Up to n ticks; answers the ticks run. Stops early before a port access past the target.
uint64_t run_ticks(ApuState* apu, uint64_t n) {
  uint64_t done = 0;
  // S-DSP registers may have been set from outside the SPC700 (a direct upload) since the
  // last run: take the echo window afresh before the S-DSP can fall behind.
  if (apu->dsp_per_clock) update_echo_window(apu);
  // With no port write waiting (none can arrive while the unit runs), no port prediction and no
  // execution log, nothing happens between instructions but the count: run them back to back.
  if (!apu->predicting && apu->queue_head == apu->queue_tail && !__builtin_expect(g_log.exec_log, 0)) {
    SpcCore* core = apu->processor;
    if (apu->dsp_per_clock) {
      // The S-DSP's clocks run when someone needs them: only the count moves here.
      uint32_t left = apu->cycles_left;
      done = spc_run_lazy(core, n, &left);
      apu->cycles_left = (uint8_t)left;
    } else {
      while (done < n) {
        if (apu->cycles_left == 0) apu->cycles_left = (uint8_t)spc_step(core);
        uint64_t k = apu->cycles_left;
        if (k > n - done) k = n - done;
        advance_devices(apu, (uint32_t)k);
        done += k;
      }
    }
  }
  // Predicting, an instruction that starts 16 ticks or more before the target is not looked at
  // before it runs: up to there the run goes on as the one above (a wait loop's turns whole),
  // and only the instructions after it one by one.
  if (apu->predicting && g_predict_batch && apu->dsp_per_clock && apu->queue_head == apu->queue_tail &&
      !__builtin_expect(g_log.exec_log, 0) && !predict_looks_at(apu->tick, apu->target_tick)) {
    uint64_t free = apu->target_tick - (kPredictLookAhead - 1) - apu->tick;
    if (free > n) free = n;
    uint32_t left = apu->cycles_left;
    apu->predicting = 0;
    done = spc_run_lazy(apu->processor, free, &left);
    apu->predicting = 1;
    apu->cycles_left = (uint8_t)left;
    g_predict_batched += done;
  }
  while (done < n) {
    if (apu->queue_head != apu->queue_tail) apply_due(apu, apu->tick);
    if (apu->cycles_left == 0 && !start_instruction(apu)) break;
    uint64_t k = apu->cycles_left;
    if (k > n - done) k = n - done;
    advance_devices(apu, (uint32_t)k);
    done += k;
    // Writes that fell due inside the span reach their ports as they would have tick by tick.
    if (apu->queue_head != apu->queue_tail) apply_due(apu, apu->tick - 1);
  }
  if (apu->dsp_lagging) {
    if (dsp_stays_behind(apu)) g_dsp_batched_runs++;
    else apu_dsp_sync(apu);
  }
  apu->dsp_run_end = apu->phase;
  // Lazy timers count their lag in 32-bit phase units: never let it grow near the wrap.
  for (int i = 0; i < 3; i++)
    if ((int32_t)(apu->phase - apu->timer_done[i]) > (1 << 24)) apu_timer_sync(apu, i, apu->phase);
  return done;
}

inline bool tick_one(ApuState* apu) { return run_ticks(apu, 1) == 1; }

}  // namespace

bool spc_access_timing_enabled() {
  static int cached = -1;
  if (cached < 0) {
    const char* v = env_get("QUARTZLINE_SPC_ACCESS_CYCLES");
    cached = (v && v[0] == '0') ? 0 : 1;
  }
  return cached == 1;
}

ApuState* apu_create() {
  ApuState* apu = (ApuState*)calloc(1, sizeof(ApuState));
  log_settings();
  const char* v = env_get("QUARTZLINE_SPC_ACCESS_CYCLES");
  apu->access_exact = (v && v[0] == '0') ? 0 : 1;
  apu->read_bias = (int32_t)env_int("QUARTZLINE_SPC_READ_BIAS", 0);
  apu->write_bias = (int32_t)env_int("QUARTZLINE_SPC_WRITE_BIAS", 0);
  apu->processor = spc_create(apu);
  apu->sound_generator = dsp_create(apu->ram);
  apu->dsp_per_clock = apu->sound_generator->per_clock;
  return apu;
}

void apu_destroy(ApuState* apu) {
  if (!apu) return;
  spc_destroy(apu->processor);
  dsp_destroy(apu->sound_generator);
  free(apu);
}

void apu_reset(ApuState* apu) {
  apu->ipl_mapped = 1;
  memset(apu->ram, 0, sizeof(apu->ram));
  apu->dsp_address = 0;
  memset(apu->spare1, 0, sizeof(apu->spare1));
  apu->phase = 0;
  memset(apu->cpu_to_apu, 0, 4);
  memset(apu->apu_to_cpu, 0, 4);
  memset(apu->aux, 0, 2);
  memset(apu->spare2, 0, sizeof(apu->spare2));
  // The timers' first stage steps at the tick of the S-DSP's clock 0 (timer 2 again at clock 16):
  // phase 0, every countdown at 0, so the first step falls on tick 0.
  long long p = env_int("QUARTZLINE_SPC_TIMER_PHASE", 0);
  for (int i = 0; i < 3; i++) {
    ApuTimer* t = &apu->timers[i];
    t->divider = t->target = t->output = t->enabled = 0;
    t->prescaler = p == 0 ? 0 : (uint8_t)((kApuPrescalerReload[i] - p) & 255);
  }
  spc_reset(apu->processor);
  dsp_reset(apu->sound_generator);
  apu->tick = 0;
  apu->predicting = 0;
  apu->stopped_before_port = 0;
  apu->target_tick = 0;
  apu->cycles_left = apu->access_exact ? 3 : 7;
  memset(apu->timer_catch_up, 0, 3);
  for (int i = 0; i < 3; i++) apu->timer_done[i] = 0;
  apu->dsp_catch_up = 0;
  apu->dsp_done = 0;
  apu->dsp_lagging = 0;
  memset(apu->port_seen, 0, sizeof(apu->port_seen));
  apu->dsp_run_end = 0;
  update_echo_window(apu);
  apu_clear_port_queue(apu);
  // The unit runs from power-on on its own clock: its tick 0 is the console's guest time 0 (the
  // frame counter starts again with the reset), whether or not the CPU ever writes a port.
  apu->guest_mapping_valid = 1;
}

void apu_tick(ApuState* apu) { tick_one(apu); }

void apu_run(ApuState* apu, uint64_t n) {
  // In slices, so the lazy timers are brought forward well before their lag could wrap.
  while (n) {
    uint64_t slice = n < (1u << 24) ? n : (1u << 24);
    uint64_t ran = run_ticks(apu, slice);
    if (ran < slice) return;  // stopped before a port access
    n -= slice;
  }
}

bool apu_run_until(ApuState* apu, uint64_t target, uint64_t bound) {
  apu->target_tick = target;
  apu->predicting = 1;
  apu->stopped_before_port = 0;
  bool ok = false;
  uint64_t left = bound;
  for (;;) {
    if (apu->tick > target || apu->stopped_before_port) {
      ok = true;
      break;
    }
    if (left == 0) break;
    uint64_t chunk = target - apu->tick + 1;
    if (chunk > left) chunk = left;
    apu_run(apu, chunk);
    left -= chunk;
  }
  apu->predicting = 0;
  apu->stopped_before_port = 0;
  return ok;
}

bool apu_run_until_guest(ApuState* apu, uint64_t guest_time, uint64_t bound) {
  if (!apu->guest_mapping_valid) {
    // The pairing was dropped (a direct upload): the unit goes on in step from here.
    apu->tick_base = apu->tick;
    apu->guest_base = guest_time;
    apu->guest_mapping_valid = 1;
    return true;
  }
  if (guest_time < apu->guest_base) return true;
  uint64_t goal = apu->tick_base + (guest_time - apu->guest_base);
  if (goal < apu->last_queued_tick) goal = apu->last_queued_tick;
  apu->target_tick = goal;
  apu->stopped_before_port = 0;
  apu->predicting = apu->access_exact;
  bool ok = false;
  uint64_t left = bound;
  for (;;) {
    apu_apply_due_port_writes(apu);
    if (apu->tick >= goal || apu->stopped_before_port) {
      ok = true;
      break;
    }
    if (left == 0) break;
    uint64_t n = goal - apu->tick;
    if (n > left) n = left;
    apu_run(apu, n);
    left -= n;
  }
  apu->predicting = 0;
  apu->stopped_before_port = 0;
  return ok;
}

bool apu_queue_port_write(ApuState* apu, int port, uint8_t value, uint64_t tick) {
  if (apu->queue_tail - apu->queue_head >= kApuQueueSize) return false;
  uint64_t stamp = tick > apu->tick ? tick : apu->tick;
  uint32_t i = apu->queue_tail;
  while (i != apu->queue_head && apu->queue[(i - 1) & (kApuQueueSize - 1)].tick > stamp) {
    apu->queue[i & (kApuQueueSize - 1)] = apu->queue[(i - 1) & (kApuQueueSize - 1)];
    i--;
  }
  ApuQueuedWrite& w = apu->queue[i & (kApuQueueSize - 1)];
  memset(&w, 0, sizeof(w));
  w.tick = stamp;
  w.port = (uint8_t)(port & 3);
  w.value = value;
  apu->queue_tail++;
  if (stamp > apu->last_queued_tick) apu->last_queued_tick = stamp;
  return true;
}

bool apu_queue_port_write_guest(ApuState* apu, int port, uint8_t value, uint64_t g) {
  if (apu->queue_tail - apu->queue_head >= kApuQueueSize) return false;
  if (!apu->guest_mapping_valid || g < apu->last_guest_time) {
    apu->tick_base = apu->tick;
    apu->guest_base = g;
    apu->guest_mapping_valid = 1;
  }
  uint64_t mapped = apu->tick_base + (g - apu->guest_base);
  if (mapped < apu->tick) {
    bool rebase = !apu->access_exact || apu->tick - mapped > 64;
    mapped = apu->tick;
    if (rebase) {
      apu->tick_base = apu->tick;
      apu->guest_base = g;
    }
  }
  uint64_t stamp = mapped > apu->last_queued_tick ? mapped : apu->last_queued_tick;
  ApuQueuedWrite& w = apu->queue[apu->queue_tail & (kApuQueueSize - 1)];
  memset(&w, 0, sizeof(w));
  w.tick = stamp;
  w.port = (uint8_t)(port & 3);
  w.value = value;
  apu->queue_tail++;
  apu->last_guest_time = g;
  apu->last_queued_tick = stamp;
  return true;
}

void apu_write_port(ApuState* apu, int port, uint8_t value) {
  apu->cpu_to_apu[port & 3] = value;
  report_cpu_apply(port & 3, value);
}

void apu_apply_due_port_writes(ApuState* apu) { apply_due(apu, apu->tick); }

bool apu_drain_port_queue(ApuState* apu, uint64_t bound) {
  uint64_t left = bound;
  while (apu->queue_head != apu->queue_tail) {
    if (left == 0) return false;
    uint64_t due = apu->queue[apu->queue_head & (kApuQueueSize - 1)].tick;
    uint64_t n = (due > apu->tick ? due - apu->tick : 0) + 1;
    if (n > left) n = left;
    apu_run(apu, n);
    left -= n;
    if (apu->stopped_before_port) break;
  }
  return apu->queue_head == apu->queue_tail;
}

void apu_clear_port_queue(ApuState* apu) {
  apu->queue_head = apu->queue_tail = 0;
  apu->guest_base = apu->tick_base = apu->last_guest_time = apu->last_queued_tick = 0;
  apu->guest_mapping_valid = 0;
}

bool apu_wait_ipl_ready(ApuState* apu, int port, uint8_t value, uint64_t bound) {
  while (!(apu->apu_to_cpu[0] == 0xAA && apu->apu_to_cpu[1] == 0xBB)) {
    if (apu->cpu_to_apu[port & 3] != value) apu_write_port(apu, port, value);
    if (bound == 0) return false;
    bound--;
    tick_one(apu);
  }
  return true;
}

bool apu_ipl_execute(ApuState* apu, uint16_t entry, uint64_t bound) {
  apu_write_port(apu, 2, (uint8_t)entry);
  apu_write_port(apu, 3, (uint8_t)(entry >> 8));
  apu_write_port(apu, 1, 0);
  apu_write_port(apu, 0, 0xCC);
  while (apu->apu_to_cpu[0] != 0xCC) {
    if (bound == 0) return false;
    bound--;
    tick_one(apu);
  }
  for (int p = 0; p < 4; p++) apu_write_port(apu, p, 0);
  return true;
}

void apu_timers_catch_up(ApuState* apu, int index) {
  for (int i = 0; i < 3; i++) apu_timer_sync(apu, i, apu->phase + (uint32_t)index);
}

void apu_timers_sync(ApuState* apu) {
  for (int i = 0; i < 3; i++) apu_timer_sync(apu, i, apu->phase);
}

void apu_dsp_catch_up(ApuState* apu, int index) {
  dsp_sync_to(apu, apu->phase + (uint32_t)index);
  apu->dsp_lagging = 0;
  update_echo_window(apu);
}

void apu_dsp_catch_up_read(ApuState* apu, uint32_t index) {
  if (!apu->dsp_per_clock) return;
  uint32_t upto = apu->phase + (apu->access_exact ? index : 0);
  if ((int32_t)(upto - apu->dsp_done) <= 0) return;
  dsp_sync_to(apu, upto);
  apu->dsp_lagging = 0;
  update_echo_window(apu);
}

void apu_dsp_sync(ApuState* apu) {
  if (!apu->dsp_per_clock) return;
  dsp_sync_to(apu, apu->phase);
  apu->dsp_lagging = 0;
  update_echo_window(apu);
}

void apu_dsp_hold(ApuState* apu) {
  if (apu && g_dsp_batch) apu->dsp_held = 1;
}

void apu_dsp_release(ApuState* apu) {
  if (!apu) return;
  apu->dsp_held = 0;
  apu_dsp_sync(apu);
}

uint32_t apu_dsp_settled(const ApuState* apu) {
  if (!apu->dsp_per_clock) return apu->phase;
  const uint32_t upto = (int32_t)(apu->phase - apu->dsp_run_end) < 0 ? apu->phase : apu->dsp_run_end;
  return (int32_t)(upto - apu->dsp_done) > 0 ? upto : apu->dsp_done;
}

ApuSampleGrid apu_sample_grid(const ApuState* apu) {
  const DspState* d = apu->sound_generator;
  ApuSampleGrid g{0, !d || d->output_suppressed};
  // The clock-by-clock S-DSP puts a frame out at clock 27 of its 32, its clock standing at phase
  // dsp_done; the sample-step one at every tick whose phase has its low five bits 0.
  if (d && apu->dsp_per_clock) g.residue = (27u - (uint32_t)d->clock.clock + apu->dsp_done) & 31u;
  return g;
}

uint64_t apu_samples_over(const ApuState* apu, uint32_t from, uint32_t to) {
  return apu_grid_samples(apu_sample_grid(apu), from, to);
}

uint32_t apu_output_waiting(const ApuState* apu) {
  const DspState* d = apu ? apu->sound_generator : nullptr;
  if (!d) return 0;
  uint64_t waiting = d->written - d->read;
  if (apu->dsp_per_clock) waiting += apu_samples_over(apu, apu->dsp_done, apu->phase);
  return waiting > kDspRingFrames ? kDspRingFrames : (uint32_t)waiting;
}

void apu_set_dsp_batch(bool on) { g_dsp_batch = on; }
void apu_set_predict_batch(bool on) { g_predict_batch = on; }
uint64_t apu_predict_batched_ticks() { return g_predict_batched; }
uint64_t apu_dsp_batched_runs() { return g_dsp_batched_runs; }

namespace {
bool g_parked_sync = true;
uint64_t g_parked_syncs = 0;
}  // namespace

void apu_set_parked_sync(bool on) { g_parked_sync = on; }
uint64_t apu_parked_syncs() { return g_parked_syncs; }

bool apu_parked_loop(const ApuState* apu, SpcParkedLoop* loop) {
  return g_parked_sync && apu->processor && apu->dsp_per_clock && apu->queue_head == apu->queue_tail &&
         !apu->predicting && !g_log.exec_log && spc_parked_loop(apu->processor, apu->cycles_left, loop);
}

bool apu_parked_landing(const ApuState* apu, const SpcParkedLoop& loop, uint64_t from, uint64_t goal,
                        uint64_t* landing) {
  if (from < apu->tick || from - apu->tick > 0x7FFFFFFFu || goal <= from || goal - from > kApuGuestSliceTicks)
    return false;
  g_parked_syncs++;
  *landing = goal;
  if (!apu->access_exact) return true;  // the synchronisation's run does not predict
  // The predicting run stops before the first instruction it looks at whose port access falls
  // past the goal (start_instruction). In the loop instructions start at the read's and the
  // branch's offsets of a turn.
  const uint64_t first_looked_at = goal >= kPredictLookAhead - 1 ? goal - (kPredictLookAhead - 1) : 0;
  uint64_t t = first_looked_at > from ? first_looked_at : from;
  uint32_t offset = (loop.offset + (uint32_t)(t - apu->tick)) % loop.turn;  // under 2^31 + a slice + a turn
  // From t to the next start of an instruction, then from start to start.
  if (offset != 0 && offset != loop.read) {
    const uint32_t to_next = offset < loop.read ? loop.read - offset : loop.turn - offset;
    t += to_next;
    offset = offset < loop.read ? loop.read : 0;
  }
  while (t < goal) {
    if (predict_stops_before(apu, t, loop.dry[offset == 0 ? 0 : 1], goal)) {
      *landing = t;
      return true;
    }
    if (offset == 0) {
      t += loop.read;
      offset = loop.read;
    } else {
      t += loop.turn - loop.read;
      offset = 0;
    }
  }
  return true;
}

uint8_t apu_spc_read(ApuState* apu, uint16_t address) {
  if ((address & 0xFFF0) == 0x00F0 && !apu->flat_io_page) {
    SpcCore* c = apu->processor;
    switch (address) {
      case 0xF2: return apu->dsp_address;
      case 0xF3: {
        if (apu->dsp_per_clock && !c->dry_run) apu_dsp_catch_up(apu, apu->access_exact ? c->last_access_index : 0);
        uint8_t v = dsp_read(apu->sound_generator, apu->dsp_address & 0x7F);
        if (g_log.dsp_log && !c->dry_run)
          fprintf(stderr, "[pl] SD %02X %llu %02X\n", v, (unsigned long long)(apu->tick + c->last_access_index),
                  apu->dsp_address);
        return v;
      }
      case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
        int port = address - 0xF4;
        int idx = c->last_access_index;
        if (apu->access_exact && idx != 0 && idx + apu->read_bias > 0)
          apply_due(apu, apu->tick + (uint64_t)(idx + apu->read_bias));
        uint8_t v = apu->cpu_to_apu[port];
        apu->port_seen[port] = v;
        if (g_log.port_log) port_log(apu, 'R', v, port);
        if (g_apu_hooks.spc_read) g_apu_hooks.spc_read(port, v);
        return v;
      }
      case 0xF8: return apu->aux[0];
      case 0xF9: return apu->aux[1];
      case 0xFD: case 0xFE: case 0xFF: {
        return apu_read_timer_output(apu, address - 0xFD, c->last_access_index);
      }
      default: return 0;
    }
  }
  if (address >= 0xFFC0 && apu->ipl_mapped) return kApuIplRom[address - 0xFFC0];
  // A dry run makes no writes: its reads take the S-DSP no further than the instruction's start
  // (a write of the instruction may still come before the cycle read).
  SpcCore* c = apu->processor;
  apu_dsp_before_read(apu, address, c->dry_run ? 0 : c->last_access_index);
  return apu->ram[address];
}

bool apu_read_is_still(const ApuState* apu, uint16_t address) {
  if ((address & 0xFFF0) == 0x00F0 && !apu->flat_io_page)
    return address >= 0xF4 && address <= 0xF7 && !g_log.port_log;
  if (address >= 0xFFC0 && apu->ipl_mapped) return true;
  // apu_dsp_before_read brings the S-DSP forward exactly inside this window.
  return (uint16_t)(address - apu->read_sync_lo) >= apu->read_sync_len;
}

void apu_spc_write(ApuState* apu, uint16_t address, uint8_t value) {
  SpcCore* c = apu->processor;
  // The S-DSP's clocks up to the write's own cycle still see the old byte (a BRR header or echo
  // word read there), so it is brought to that cycle first.
  if (apu->dsp_per_clock) apu_dsp_catch_up(apu, apu->access_exact ? c->last_access_index : 0);
  apu->ram[address] = value;
  if ((address & 0xFFF0) != 0x00F0 || apu->flat_io_page) return;
  switch (address) {
    case 0xF1:
      apu_timers_catch_up(apu, apu->access_exact ? c->last_access_index : 0);
      for (int i = 0; i < 3; i++) {
        uint8_t on = (value >> i) & 1;
        if (on && !apu->timers[i].enabled) {
          apu->timers[i].divider = 0;
          apu->timers[i].output = 0;
        }
        apu->timers[i].enabled = on;
      }
      if (value & 0x10) apu->cpu_to_apu[0] = apu->cpu_to_apu[1] = 0;
      if (value & 0x20) apu->cpu_to_apu[2] = apu->cpu_to_apu[3] = 0;
      apu->ipl_mapped = value >> 7;
      return;
    case 0xF2: apu->dsp_address = value; return;
    case 0xF3:
      if (g_log.dsp_log)
        fprintf(stderr, "[pl] SE %02X %llu %02X\n", value, (unsigned long long)(apu->tick + c->last_access_index),
                apu->dsp_address);
      if (!(apu->dsp_address & 0x80)) dsp_write(apu->sound_generator, apu->dsp_address, value);
      if (apu->dsp_per_clock) update_echo_window(apu);
      return;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
      int port = address - 0xF4;
      if (g_log.port_log) port_log(apu, 'W', value, port);
      if (g_apu_hooks.spc_write) g_apu_hooks.spc_write(port, value);
      apu->apu_to_cpu[port] = value;
      return;
    }
    case 0xF8: apu->aux[0] = value; return;
    case 0xF9: apu->aux[1] = value; return;
    case 0xFA: case 0xFB: case 0xFC:
      apu_timer_sync(apu, address - 0xFA, apu->phase + (apu->access_exact ? c->last_access_index : 0));
      apu->timers[address - 0xFA].target = value;
      return;
    default: return;
  }
}

void apu_state(ApuState* apu, StateStream* s) {
  if (state_stream_writing(s)) {
    apu_dsp_sync(apu);
    if (apu->dsp_per_clock) apu->dsp_catch_up = (uint8_t)(apu->dsp_done - apu->phase);
    // The saved form is the tick-by-tick one: timers up to the current tick, plus the ticks of
    // the current instruction a mid-instruction access already gave them.
    apu_timers_sync(apu);
    for (int i = 0; i < 3; i++) apu->timer_catch_up[i] = (uint8_t)(apu->timer_done[i] - apu->phase);
  }
  s->transfer(s, apu->ram, kApuRegisterImageSize);
  s->transfer(s, apu->timer_catch_up, 3);
  if (state_stream_reading(s) && s->kind != kStateStreamDry && !s->failed) {
    for (int i = 0; i < 3; i++) apu->timer_done[i] = apu->phase + (apu->timer_catch_up[i] & 15);
    apu->dsp_done = apu->phase + (apu->dsp_catch_up & 15);
    apu->dsp_lagging = 0;
    apu->dsp_run_end = apu->phase;
  }
  s->transfer(s, &apu->dsp_catch_up, 1);
  dsp_state(apu->sound_generator, s);
  spc_state(apu->processor, s);
  if (state_stream_reading(s) && s->kind != kStateStreamDry && !s->failed) update_echo_window(apu);
}

void apu_capture_port_queue(const ApuState* apu, uint8_t* record) {
  if (!apu || !record) return;
  uint8_t* p = record;
  memcpy(p, apu->queue, sizeof(apu->queue)); p += sizeof(apu->queue);
  memcpy(p, &apu->queue_head, 4); p += 4;
  memcpy(p, &apu->queue_tail, 4); p += 4;
  memcpy(p, &apu->tick, 8); p += 8;
  memcpy(p, &apu->guest_base, 8); p += 8;
  memcpy(p, &apu->tick_base, 8); p += 8;
  memcpy(p, &apu->last_guest_time, 8); p += 8;
  memcpy(p, &apu->last_queued_tick, 8); p += 8;
  *p = apu->guest_mapping_valid;
}

void apu_restore_port_queue(ApuState* apu, const uint8_t* record) {
  if (!apu || !record) return;
  const uint8_t* p = record;
  memcpy(apu->queue, p, sizeof(apu->queue)); p += sizeof(apu->queue);
  memcpy(&apu->queue_head, p, 4); p += 4;
  memcpy(&apu->queue_tail, p, 4); p += 4;
  // A damaged record must not leave more writes pending than the ring holds.
  if (apu->queue_tail - apu->queue_head > kApuQueueSize) apu->queue_head = apu->queue_tail = 0;
  memcpy(&apu->tick, p, 8); p += 8;
  memcpy(&apu->guest_base, p, 8); p += 8;
  memcpy(&apu->tick_base, p, 8); p += 8;
  memcpy(&apu->last_guest_time, p, 8); p += 8;
  memcpy(&apu->last_queued_tick, p, 8); p += 8;
  apu->guest_mapping_valid = *p;
}
