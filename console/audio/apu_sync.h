// Keeping the sound unit in step with the CPU side. The two meet only at the four ports: before
// every CPU access of $2140-$2143 and at every frame boundary the sound unit is run up to the
// CPU's time, and every CPU port write is stamped with the sound-unit tick at which the SPC700
// sees it. Three models of "the CPU's time":
//   - master clock (QUARTZLINE_APU_MASTER_CLOCK): the CPU's master clock converted to ticks;
//   - guest clock (once frames run): the frame count plus the share of the frame elapsed,
//     17,088 ticks a frame;
//   - budget (after a reset, before the first frame): every native port access buys a fixed
//     amount of sound-unit time, run off in bursts by the console.
// Everything here runs on the main thread with the emulator lock held.
#pragma once
#include <cstdint>

struct ApuState;

constexpr uint64_t kApuGuestSliceTicks = 17088;
constexpr uint64_t kApuGuestSyncBound = 1048576;
constexpr uint64_t kApuMasterPortBound = 4194304;
constexpr uint64_t kApuMasterFrameBound = 16777216;
constexpr uint64_t kMasterCyclesPerGuestFrame = 357368;
constexpr uint64_t kMasterClockHz = 21477270;
constexpr uint64_t kApuMasterUnitHz = 2050560;  // two units per tick

// What the synchronisation needs of the CPU side, installed by the runtime (a higher floor).
// Every member may be null; the defaults are given beside each.
struct ApuSyncLink {
  const uint64_t* master_clock;                  // CPU master clock (default 0)
  const uint32_t* frame_counter;                 // frames completed (default 0)
  const uint64_t* touch_count;                   // +256 per native port access (default 0)
  int (*access_offset)(uint16_t address, int dflt);  // in-instruction offset of an access (default dflt)
  bool (*bridge_running)();                      // the interpreter bridge feeds the unit itself
  bool (*run_ahead_on)();                        // run-ahead is on: no stall allowance
  bool (*continuous_clock)();                    // the frame-boundary clock follows elapsed cycles
  uint64_t (*now_ms)();                          // host milliseconds (default: a monotonic clock)
  void (*stats_context)(int context);            // 1 while a CPU-side sync runs the unit
  // A CPU-side sync's run: its ticks and the samples they make (apu_samples_over).
  void (*sync_stats_add)(int frame_boundary, uint64_t ticks, uint64_t samples);
  void (*stats_budget)(bool skipped, uint64_t ticks);
  void (*journal_cpu_write)(int port, uint8_t value);  // every CPU write of $2140-$2143
  void (*journal_cpu_read)(int port, uint8_t value);   // every CPU read (the journal drops repeats)
};
void apu_sync_set_link(const ApuSyncLink* link);
// The link in force.
const ApuSyncLink* apu_sync_link();
// Reports a CPU-side sync's run to the statistics: `ticks` run from the S-DSP position `from`
// (apu_dsp_settled before the run) to `to` (after it). Nothing without the hook.
void apu_sync_stats_report(const ApuState* apu, bool frame_boundary, uint64_t ticks, uint32_t from, uint32_t to);

// The clocks a frame's sound timing depends on: the part of the synchronisation's state a saved
// state carries (apu_sync_clocks_get / apu_sync_clocks_restore below).
struct ApuSyncClocks {
  uint8_t guest_clock_active;
  uint64_t frame_start_master;
  uint64_t continuous_base_master, continuous_base_guest;
  uint64_t boundary_guest_time;
  uint64_t last_frame_advance;
  uint64_t budget_base;
  uint64_t last_budget_master;
};

struct ApuSyncState : ApuSyncClocks {
  // Settings, read once.
  uint8_t settings_loaded;
  uint8_t master_clock_mode;
  int32_t lead, kw, kr;
  double touch_factor;
  uint8_t port_log;
  uint8_t sync_watch_set;
  uint64_t sync_watch;
  // Running state.
  uint16_t port_address;  // CPU address being synchronised, 0 none
  uint8_t stamping;
  int64_t drift;
  // The clocks (guest_clock_active .. last_budget_master) come from ApuSyncClocks.
  // Stall watch.
  uint32_t seen_read_count;
  uint8_t read_count_seen;  // the read counter has changed at least once
  uint64_t read_changed_ms;
  uint8_t have_prev_update;
  uint64_t prev_update_ms;
  // Counters for tests and reports.
  uint64_t timeouts;
};
extern ApuSyncState g_apu_sync;

enum ApuSyncMode : uint8_t { kApuSyncBudget = 0, kApuSyncGuest = 1, kApuSyncMaster = 2 };
ApuSyncMode apu_sync_mode();

// Master-clock mode (reads QUARTZLINE_APU_MASTER_CLOCK, _LEAD, _KW, _KR on the first call).
bool apu_sync_config();
// Forget the cached settings (tests change the environment between cases).
void apu_sync_settings_reload();

uint64_t master_clock_now();
uint64_t apu_master_target();
uint64_t apu_port_clock_target(ApuState* apu);
bool apu_guest_clock_active();
bool apu_guest_clock_continuous();
uint64_t apu_guest_clock();
bool apu_run_to_guest_clock(ApuState* apu, uint64_t guest_time);
// Grows the console's sound budget from the native port touches and the stall allowance.
void apu_budget_update(ApuState* apu, double* sound_budget);
// Budget accounting restarts here (a direct upload).
void apu_budget_restart();

// Brings the sound unit up to a CPU port access. True when the caller must then run the
// console's budget catch-up (budget mode: the budget was updated, nothing ran yet).
bool apu_sync_port(ApuState* apu, double* sound_budget, uint16_t address);
bool apu_sync(ApuState* apu, double* sound_budget);

// A CPU port write in two halves: prepare answers true in budget mode after updating the
// budget (the caller runs the console's catch-up), then land queues or writes the value.
bool apu_port_write_prepare(ApuState* apu, double* sound_budget);
void apu_port_write_land(ApuState* apu, uint16_t address, uint8_t value);
// The write stamp of master-clock mode for an access of `address`.
uint64_t apu_master_write_stamp(ApuState* apu, uint16_t address);

// The CPU side's port log line and its APU-port journal entry ('R' or 'W').
void apu_port_log_cpu(ApuState* apu, uint16_t address, char kind, uint8_t value);
uint8_t apu_port_read_filter(uint16_t address, uint8_t value);
// A test hook on the unit's output ports as the CPU reads them: when set, it answers in the
// unit's place. Unset in the program.
using ApuPortReadHook = uint8_t (*)(uint16_t address, uint8_t value);
extern ApuPortReadHook g_apu_port_read_hook;

// Frame entry and boundary, called by the frame driver with the emulator lock held (the
// boundary after the frame counter moved on; not for run-ahead's hidden frames).
void apu_sync_frame_start();
void apu_sync_frame_boundary(ApuState* apu);

// The synchronisation's part of a clock reset (the runtime also clears its counters).
void apu_sync_clocks_reset();

// The clocks a frame's sound timing depends on (held in g_apu_sync), as a saved state holds
// them. A load puts them back whole so that the unit's next run targets the saved moment, not
// the live session's.
ApuSyncClocks apu_sync_clocks_get();
// Also forgets the stall watch's host times: the time between the save and the load is not
// time the sound unit waited.
void apu_sync_clocks_restore(const ApuSyncClocks& clocks);
// The guest ticks the last boundary advanced over 17,088 (1.0 without the continuous clock).
double apu_frame_tick_ratio();
