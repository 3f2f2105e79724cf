// The console's sound unit: 64 KiB of sound RAM shared by the SPC700 and the S-DSP, the SPC700's
// I/O registers at $F0-$FF (control, S-DSP address and data, four ports each way, two auxiliary
// bytes, three timers), the 64-byte boot program and the queue of time-stamped CPU port writes.
// It advances in ticks of one SPC700 cycle. The CPU side never touches sound RAM: it writes the
// ports through the queue (or at once with apu_write_port) and reads what the SPC700 wrote with
// apu_read_port. Every operation here is called with the emulator lock held.
#pragma once
#include <cstddef>
#include <cstdint>

struct SpcCore;
struct SpcParkedLoop;
struct DspState;
struct StateStream;

struct ApuTimer {
  uint8_t prescaler;  // countdown to the next divider step
  uint8_t divider;
  uint8_t target;  // 0 means 256
  uint8_t output;  // 4-bit
  uint8_t enabled;
};

struct ApuQueuedWrite {
  uint64_t tick;
  uint8_t port;
  uint8_t value;
  uint8_t zero[6];
};

constexpr uint32_t kApuQueueSize = 1024;
constexpr uint32_t kApuTicksPerSecond = 1025280;
constexpr uint32_t kApuTicksPerGuestFrame = 17088;

struct ApuState {
  SpcCore* processor;
  DspState* sound_generator;
  // From here to spare2 is the register image the state stream writes as one block.
  uint8_t ram[65536];
  uint8_t ipl_mapped;
  uint8_t dsp_address;
  uint8_t spare1[2];
  uint32_t phase;
  uint8_t cpu_to_apu[4];
  uint8_t aux[2];
  uint8_t apu_to_cpu[4];
  ApuTimer timers[3];
  uint8_t cycles_left;
  uint8_t spare2[6];
  ApuQueuedWrite queue[kApuQueueSize];
  uint32_t queue_head, queue_tail;
  uint64_t tick;
  uint64_t guest_base, tick_base;
  uint64_t last_guest_time;
  uint64_t last_queued_tick;
  uint8_t guest_mapping_valid;
  uint8_t predicting;
  uint8_t stopped_before_port;
  uint64_t target_tick;
  uint8_t timer_catch_up[3];
  uint8_t dsp_catch_up;
  // Settings cached when the unit is created (not part of any saved state).
  uint8_t access_exact;    // cycle-exact port, timer and S-DSP access timing
  uint8_t dsp_per_clock;   // per-clock S-DSP engine
  uint8_t flat_io_page;    // tests only: $F0-$FF behave as plain RAM, no I/O
  int32_t read_bias, write_bias;
  // Timers are stepped lazily: timer i has taken every tick whose phase lies before
  // timer_done[i]. They are brought up to date at each access and before a save.
  uint32_t timer_done[3];
  // The per-clock S-DSP is run lazily as well: it has taken every tick whose phase lies before
  // dsp_done. It is brought up to the access's own cycle before every SPC700 write, every S-DSP
  // register access and every read of the memory its echo writes may reach (the window below),
  // and up to the current tick before a dry run, a save, and at the end of every run call, so the
  // SPC700 and the host see exactly what a tick-by-tick run would show.
  uint32_t dsp_done;
  uint8_t dsp_lagging;
  uint8_t echo_may_write;
  uint16_t echo_lo[2];
  uint32_t echo_len;
  // One range covering both windows above (empty when echo writes are off): a plain RAM read
  // inside it brings the S-DSP up to date. It may cover more than the windows; bringing the S-DSP
  // up to date early changes nothing.
  uint16_t read_sync_lo;
  uint32_t read_sync_len;
  // Per 256-byte page: 1 when every address in it is plain RAM outside the range above, so the
  // SPC700 may read it with no further test. Rebuilt when the range moves.
  uint8_t read_fast_ready;
  uint16_t read_fast_lo;
  uint32_t read_fast_len;
  uint8_t read_fast[256];
  // Set while the frame driver holds the S-DSP back across runs (apu_dsp_hold; not saved).
  uint8_t dsp_held;
  // What the SPC700's latest read of each CPU port gave (not saved): a remembered wait loop
  // resumes on a port only when its reads would repeat that value (spc_set_spin_recall).
  uint8_t port_seen[4];
  // The phase at the end of the latest run or before the latest dry run (not saved): where the
  // S-DSP would stand had those brought it up to date.
  uint32_t dsp_run_end;
};

constexpr size_t kApuRegisterImageSize = 65576;
static_assert(offsetof(ApuState, spare2) + 6 - offsetof(ApuState, ram) == kApuRegisterImageSize,
              "register image layout");

// Upward calls into the diagnostics journal and audio statistics, installed by the host. Any
// of them may be null.
struct ApuJournalHooks {
  void (*cpu_apply)(int port, uint8_t value);
  // A read that repeats the value of the port's previous read must change nothing: the turns of a
  // wait loop after its first may be counted without their reads (spc_run_lazy).
  void (*spc_read)(int port, uint8_t value);
  void (*spc_write)(int port, uint8_t value);
  void (*dsp_write)(int reg, uint8_t value);
  void (*stats_produce)(int16_t left, int16_t right, bool dropped, uint32_t waiting);
  void (*stats_consume)(uint32_t taken, uint32_t waiting);
};
void apu_set_journal_hooks(const ApuJournalHooks* hooks);
extern ApuJournalHooks g_apu_hooks;

ApuState* apu_create();
void apu_destroy(ApuState* apu);
void apu_reset(ApuState* apu);
void apu_tick(ApuState* apu);
void apu_run(ApuState* apu, uint64_t n);
bool apu_run_until(ApuState* apu, uint64_t target, uint64_t bound);
bool apu_run_until_guest(ApuState* apu, uint64_t guest_time, uint64_t bound);

// CPU side of the ports.
bool apu_queue_port_write(ApuState* apu, int port, uint8_t value, uint64_t tick);
bool apu_queue_port_write_guest(ApuState* apu, int port, uint8_t value, uint64_t guest_time);
void apu_write_port(ApuState* apu, int port, uint8_t value);
// What the SPC700 last wrote to port (port AND 3): the byte the CPU reads at $2140-$2143.
inline uint8_t apu_read_port(const ApuState* apu, int port) { return apu->apu_to_cpu[port & 3]; }
void apu_apply_due_port_writes(ApuState* apu);
bool apu_drain_port_queue(ApuState* apu, uint64_t bound);
void apu_clear_port_queue(ApuState* apu);
inline uint32_t apu_pending_port_writes(const ApuState* apu) { return apu->queue_tail - apu->queue_head; }

// Boot-program hand-shakes.
bool apu_wait_ipl_ready(ApuState* apu, int port, uint8_t value, uint64_t bound);
bool apu_ipl_execute(ApuState* apu, uint16_t entry, uint64_t bound);
// The console's standard 64-byte boot program mapped at $FFC0 (clears $01-$EF, ready signature
// $AA/$BB, kick $CC, counted block transfer, jump to the entry).
extern const uint8_t kApuIplRom[64];

// The SPC700's bus.
uint8_t apu_spc_read(ApuState* apu, uint16_t address);
// The byte the SPC700 would read at a RAM or boot-program address, looked at without any effect
// (the I/O page gives its RAM byte: callers ask only about code and operands there).
inline uint8_t apu_peek(const ApuState* apu, uint16_t address) {
  return address >= 0xFFC0 && apu->ipl_mapped ? kApuIplRom[address - 0xFFC0] : apu->ram[address];
}
// Whether an SPC700 read of the address has no effect beyond its value and keeps giving the same
// value while the unit runs on its own (no port write waiting, no outside access): the boot
// program, RAM outside the window the echo may write, and the CPU's ports $F4-$F7 when the port
// log is off (the journal hook ignores a repeated value).
bool apu_read_is_still(const ApuState* apu, uint16_t address);
void apu_spc_write(ApuState* apu, uint16_t address, uint8_t value);
void apu_timers_catch_up(ApuState* apu, int index);
// Brings the timers up to the current tick (their fields are then what a tick-by-tick run
// would show).
void apu_timers_sync(ApuState* apu);
void apu_dsp_catch_up(ApuState* apu, int index);

void apu_state(ApuState* apu, StateStream* s);

// The queue part of the runtime state record: 16,384-byte queue image, u32 head, u32 tail, u64
// tick counter, u64 guest base, u64 tick base, u64 last guest time, u64 last queued tick, byte
// mapping valid.
constexpr size_t kApuPortQueueRecordSize = 16384 + 4 + 4 + 8 * 5 + 1;
void apu_capture_port_queue(const ApuState* apu, uint8_t* record);
void apu_restore_port_queue(ApuState* apu, const uint8_t* record);

bool spc_access_timing_enabled();

// Timers: stepping, lazy catch-up and the read of an output counter ($FD-$FF), shared by the
// unit's bus and the SPC700's fast path.
constexpr uint8_t kApuPrescalerReload[3] = {128, 128, 16};
// Each tick: a prescaler at 0 is reloaded and steps the divider (when the timer is on), then it
// counts down by one. The divider counts to its target (0 means 256) and then restarts from 0
// with the 4-bit output one higher. Taken in one step for any number of ticks: a timer nobody
// reads is brought forward lazily, sometimes by many frames at once.
inline void apu_timer_advance(ApuTimer* t, uint8_t reload, uint32_t n) {
  // Most advances end before the next divider step.
  if (n <= t->prescaler) {
    t->prescaler = (uint8_t)(t->prescaler - n);
    return;
  }
  // The tick after the prescaler reached 0 steps; then every `reload` ticks.
  const uint32_t after_first = n - t->prescaler - 1;
  const uint32_t steps = 1 + after_first / reload;
  t->prescaler = (uint8_t)(reload - 1 - after_first % reload);
  if (!t->enabled) return;
  uint32_t to_target = (uint8_t)(t->target - t->divider);  // the divider wraps at 256
  if (to_target == 0) to_target = 256;
  if (steps < to_target) {
    t->divider = (uint8_t)(t->divider + steps);
    return;
  }
  const uint32_t period = t->target ? t->target : 256;
  const uint32_t beyond = steps - to_target;
  t->output = (uint8_t)((t->output + 1 + beyond / period) & 15);
  t->divider = (uint8_t)(beyond % period);
}
// Steps timer i up to (not including) the tick with phase `upto`.
inline void apu_timer_sync(ApuState* apu, int i, uint32_t upto) {
  int32_t n = (int32_t)(upto - apu->timer_done[i]);
  if (n > 0) {
    apu_timer_advance(&apu->timers[i], kApuPrescalerReload[i], (uint32_t)n);
    apu->timer_done[i] = upto;
  }
}
// The SPC700 reads timer i's output at cycle `index` of its instruction: the timer has taken
// the ticks up to that cycle (access-exact timing; otherwise those before the instruction),
// then the output is handed over and cleared.
inline uint8_t apu_read_timer_output(ApuState* apu, int i, int index) {
  apu_timer_sync(apu, i, apu->phase + (apu->access_exact ? (uint32_t)index : 0));
  uint8_t v = apu->timers[i].output;
  apu->timers[i].output = 0;
  return v;
}

// Lazy S-DSP: brings it up to the current tick.
void apu_dsp_sync(ApuState* apu);
// The S-DSP held back across runs. While held, a run ends with the per-clock S-DSP where the
// SPC700's own accesses last needed it rather than at the run's last tick: a frame's clocks then
// run in a few long batches (mostly whole samples, many of them in the steady form) instead of
// one short piece per catch-up. Every access of the SPC700 that can see the S-DSP still brings it
// to that access's cycle first, so the unit itself notices nothing. Anyone else who looks at the
// output ring, the S-DSP's registers or sound RAM while it is held calls apu_dsp_sync first (the
// audio thread does); apu_dsp_release ends the hold and brings the S-DSP up to the current tick,
// which leaves everything as a run that brought it there at its end would have.
void apu_dsp_hold(ApuState* apu);
void apu_dsp_release(ApuState* apu);
// Where the S-DSP stands, in phase units, as it would had it been brought up to date at the end
// of each run and before each dry run (held or not: the same position either way).
uint32_t apu_dsp_settled(const ApuState* apu);
// The stereo frames the S-DSP puts out (kept or dropped) over its clocks from phase `from` up to
// phase `to` (not included), with its clock where it stands now; none while its output is
// suppressed. The audio statistics count a run's samples by this, whenever the held S-DSP
// works them out.
uint64_t apu_samples_over(const ApuState* apu, uint32_t from, uint32_t to);
// The same count taken apart: where the S-DSP's frames fall (the phase residue modulo 32 at which
// one is put out; the S-DSP keeps it while it only runs forward, whoever brings it forward) and
// whether its output is suppressed. Taken under the emulator lock, used after it.
struct ApuSampleGrid {
  uint32_t residue;
  bool suppressed;
};
ApuSampleGrid apu_sample_grid(const ApuState* apu);
// The stereo frames in the output ring once the S-DSP is brought up to the current tick, worked
// out without running it: what is waiting now, the frames its owed clocks put out, and no more
// than the ring holds (a full ring drops what is put out). The back-pressure check reads the
// queue level by this every time the emulator lock is released, where bringing the held S-DSP
// forward each time would run it in many short pieces.
uint32_t apu_output_waiting(const ApuState* apu);
inline uint64_t apu_grid_samples(const ApuSampleGrid& grid, uint32_t from, uint32_t to) {
  const int32_t n = (int32_t)(to - from);
  if (grid.suppressed || n <= 0) return 0;
  const uint32_t first = (grid.residue - from) & 31u;  // clocks from `from` to the first frame
  return (uint32_t)n > first ? ((uint32_t)n - first - 1) / 32 + 1 : 0;
}
// On by default; off, apu_dsp_hold does nothing and every run ends with the S-DSP up to date
// (the reference the tests compare). Process-wide.
void apu_set_dsp_batch(bool on);
// Runs that ended with the S-DSP held back, process-wide (diagnostics and tests).
uint64_t apu_dsp_batched_runs();
// A run that predicts port accesses (it stops before one past its target) looks at each
// instruction only from 16 ticks before the target on: the instructions before run as in a run
// without prediction, a wait loop's turns counted whole. On by default; off, every instruction
// of such a run is stepped one by one. Process-wide.
void apu_set_predict_batch(bool on);
// Ticks run that way, process-wide (diagnostics and tests).
uint64_t apu_predict_batched_ticks();
// A unit whose SPC700 stands in the remembered wait loop (spc_parked_loop), with no port write
// waiting, no prediction under way and the per-clock S-DSP: *loop describes where. False when it
// does not, or the shortcut is off. Until the unit runs or anything touches it, the answer and
// *loop stay the same.
bool apu_parked_loop(const ApuState* apu, SpcParkedLoop* loop);
// Where a catch-up of such a unit to `goal` from tick `from` (at or after apu->tick, the ticks
// between run without prediction) followed by apu_run_until_guest to the same goal would leave
// it, worked out without running it. Inside the loop the core at a tick is the same however the
// run to it was split, so running the unit later from apu->tick to *landing in one go leaves it
// exactly as the two runs would have; the caller owes those ticks and leaves the
// synchronisation's fields as the runs would (apu_run_until_guest). False (nothing worked out)
// when the span is not one the synchronisation runs in one slice.
bool apu_parked_landing(const ApuState* apu, const SpcParkedLoop& loop, uint64_t from, uint64_t goal,
                        uint64_t* landing);
// On by default; off, apu_parked_loop always answers false. Process-wide.
void apu_set_parked_sync(bool on);
// Landings worked out that way, process-wide (diagnostics and tests).
uint64_t apu_parked_syncs();
// Brings the per-clock S-DSP up to the tick of cycle `index` of the running instruction (the
// instruction's first tick without access-exact timing), unless it is there already.
void apu_dsp_catch_up_read(ApuState* apu, uint32_t index);
// The check made for a plain RAM read on cycle `index` of the running instruction: inside the
// window the echo may write, the read sees every S-DSP write of the ticks before its own cycle.
// Anywhere else the S-DSP writes nothing, and the read costs one compare.
__attribute__((always_inline)) inline void apu_dsp_before_read(ApuState* apu, uint16_t addr, uint32_t index) {
  if ((uint16_t)(addr - apu->read_sync_lo) < apu->read_sync_len) apu_dsp_catch_up_read(apu, index);
}
