/*
 * Keeps the sound unit in step with the CPU side in one of three modes, chosen on each call. In
 * master mode, targets come from the master clock plus a lead, scaled and halved into unit ticks
 * and offset by a drift. In guest mode, a guest clock is built from the frame counter or a
 * continuous base. In budget mode, a sound budget grows with touches and with wall time while
 * audio output stalls. Port accesses and frame boundaries run the unit to the mode's target and
 * count timeouts, and CPU port writes are queued at a stamped tick or applied at once. Settings
 * come lazily from the environment into g_apu_sync, which also holds the shared clock and budget
 * state.
 */
#include "console/audio/apu_sync.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/diag.h"
#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"

ApuSyncState g_apu_sync;

namespace {

ApuSyncLink g_link{};

DiagCap g_cap_master_port, g_cap_guest_port, g_cap_master_frame, g_cap_guest_frame;

uint64_t monotonic_ms() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A missing or empty variable gives 0, and the base-10 value is truncated to 32 bits.
int32_t env_i32(const char* name) {
  const char* v = env_get(name);
  return v && *v ? (int32_t)strtol(v, nullptr, 10) : 0;
}

void load_settings() {
  ApuSyncState& s = g_apu_sync;
  s.settings_loaded = 1;
  // Only a value whose first character is '1' turns master-clock mode on.
  const char* mc = env_get("QUARTZLINE_APU_MASTER_CLOCK");
  s.master_clock_mode = mc && mc[0] == '1';
  s.lead = env_i32("QUARTZLINE_APU_LEAD");
  s.kw = env_i32("QUARTZLINE_APU_KW");
  s.kr = env_i32("QUARTZLINE_APU_KR");
  s.touch_factor = 1.0;
  const char* tc = env_get("QUARTZLINE_APU_TOUCH_CYCLES");
  if (tc && *tc) {
    double v = strtod(tc, nullptr);
    // Cycles are given per 256 touches, so 512 gives a factor of 2; zero, negative or unparsable
    // values keep the factor at 1.
    if (v > 0) s.touch_factor = v / 256.0;
  }
  s.port_log = env_present("QUARTZLINE_PORT_LOG");
  const char* w = env_get("QUARTZLINE_SYNC_WATCH");
  s.sync_watch_set = w && *w;
  s.sync_watch = s.sync_watch_set ? strtoull(w, nullptr, 10) : 0;
}

// Settings load on first use and again after apu_sync_settings_reload clears the flag.
inline const ApuSyncState& settings() {
  if (!g_apu_sync.settings_loaded) load_settings();
  return g_apu_sync;
}

// A link field left null gives 0 here, or falls back to the process's steady clock for
// milliseconds.
inline uint64_t frame_counter() { return g_link.frame_counter ? *g_link.frame_counter : 0; }
inline uint64_t touch_count() { return g_link.touch_count ? *g_link.touch_count : 0; }
inline uint64_t now_ms() { return g_link.now_ms ? g_link.now_ms() : monotonic_ms(); }
inline void stats_context(int c) {
  if (g_link.stats_context) g_link.stats_context(c);
}

// Pulls a target that strayed too far from the unit's tick counter back onto it, folding the
// difference into the drift, so that state loads and resets never run millions of ticks.
int64_t rebase(ApuState* apu, int64_t e) {
  // The accepted window runs from 4096 ticks behind the unit to 4194304 ahead; anything outside
  // lands exactly on the unit's tick.
  int64_t tick = (int64_t)apu->tick;
  if (e > tick + 4194304 || e < tick - 4096) {
    g_apu_sync.drift += e - tick;
    e = tick;
  }
  return e;
}

void timed_out(DiagCap* cap, const char* what) {
  g_apu_sync.timeouts++;
  diag_capped(cap, "[apu]", "%s", what);
}

// Queues a CPU write, running the unit a tick whenever the queue is full.
void queue_at_tick(ApuState* apu, int port, uint8_t value, uint64_t tick) {
  while (!apu_queue_port_write(apu, port, value, tick)) apu_tick(apu);
}

void queue_at_guest(ApuState* apu, int port, uint8_t value, uint64_t guest) {
  while (!apu_queue_port_write_guest(apu, port, value, guest)) apu_tick(apu);
}

}  // namespace

void apu_sync_stats_report(const ApuState* apu, bool frame_boundary, uint64_t ticks, uint32_t from, uint32_t to) {
  if (g_link.sync_stats_add) g_link.sync_stats_add(frame_boundary ? 1 : 0, ticks, apu_samples_over(apu, from, to));
}

void apu_sync_set_link(const ApuSyncLink* link) { g_link = link ? *link : ApuSyncLink{}; }
const ApuSyncLink* apu_sync_link() { return &g_link; }

bool apu_sync_config() { return settings().master_clock_mode != 0; }

void apu_sync_settings_reload() { g_apu_sync.settings_loaded = 0; }

ApuSyncMode apu_sync_mode() {
  if (apu_sync_config()) return kApuSyncMaster;
  return g_apu_sync.guest_clock_active ? kApuSyncGuest : kApuSyncBudget;
}

uint64_t master_clock_now() { return g_link.master_clock ? *g_link.master_clock : 0; }

uint64_t apu_master_target() {
  const ApuSyncState& s = settings();
  int64_t lead = s.lead;
  // Only during a port access is the lead adjusted per address through the link; a write stamp
  // adds 4 more.
  if (s.port_address && g_link.access_offset) lead = g_link.access_offset(s.port_address, (int)lead);
  if (s.stamping) lead += 4;
  int64_t sb = (int64_t)master_clock_now() + lead;
  uint64_t b = sb < 0 ? 0 : (uint64_t)sb;
  // The conversion is split into whole periods plus remainder so the product with kApuMasterUnitHz
  // cannot overflow for large clock values; negative sums clamp to 0.
  return (b / kMasterClockHz) * kApuMasterUnitHz + ((b % kMasterClockHz) * kApuMasterUnitHz) / kMasterClockHz;
}

uint64_t apu_port_clock_target(ApuState* apu) {
  // A rebase inside can change the drift, so two calls in a row may give different targets.
  int64_t e = ((int64_t)apu_master_target() - settings().kw) / 2 - g_apu_sync.drift;
  e = rebase(apu, e);
  return e < 0 ? 0 : (uint64_t)e;
}

uint64_t apu_master_write_stamp(ApuState* apu, uint16_t address) {
  ApuSyncState& s = g_apu_sync;
  // The stamping and port_address flags exist only for the nested apu_master_target call and are
  // cleared right after it.
  settings();
  s.port_address = address;
  s.stamping = 1;
  int64_t t = ((int64_t)apu_master_target() + s.kr + 3) / 2 - s.drift;
  s.stamping = 0;
  s.port_address = 0;
  t = rebase(apu, t);
  return t < 0 ? 0 : (uint64_t)t;
}

bool apu_guest_clock_active() { return g_apu_sync.guest_clock_active != 0; }
bool apu_guest_clock_continuous() { return g_link.continuous_clock && g_link.continuous_clock(); }

uint64_t apu_guest_clock() {
  const ApuSyncState& s = g_apu_sync;
  uint64_t m = master_clock_now();
  if (apu_guest_clock_continuous()) {
    uint64_t e = m > s.continuous_base_master ? m - s.continuous_base_master : 0;
    return e * kApuTicksPerGuestFrame / kMasterCyclesPerGuestFrame + s.continuous_base_guest;
  }
  uint64_t e = m > s.frame_start_master ? m - s.frame_start_master : 0;
  // The clamp keeps the result below the next frame's start: at most (frame_counter + 1) * 17088 -
  // 1, however late the master clock runs.
  if (e > kMasterCyclesPerGuestFrame - 1) e = kMasterCyclesPerGuestFrame - 1;
  return frame_counter() * kApuTicksPerGuestFrame + e * kApuTicksPerGuestFrame / kMasterCyclesPerGuestFrame;
}

// Must be entered with the emulator lock held; the lock is released between slices, so other
// threads may touch the unit between them.
bool apu_run_to_guest_clock(ApuState* apu, uint64_t guest_time) {
  if (apu_run_until_guest(apu, guest_time, kApuGuestSliceTicks)) return true;
  // The first slice is already spent, so the remaining slices share the rest of
  // kApuGuestSyncBound.
  uint64_t left = kApuGuestSyncBound - kApuGuestSliceTicks;
  while (left > 0) {
    // Let the audio thread in between slices; at the outermost hold this is also where the
    // host's back-pressure wait runs.
    emulator_unlock();
    emulator_lock();
    uint64_t slice = left < kApuGuestSliceTicks ? left : kApuGuestSliceTicks;
    left -= slice;
    if (apu_run_until_guest(apu, guest_time, slice)) return true;
  }
  return false;
}

void apu_budget_update(ApuState* apu, double* sound_budget) {
  if (g_link.bridge_running && g_link.bridge_running()) return;
  ApuSyncState& s = g_apu_sync;
  settings();
  uint64_t touches = touch_count();
  uint64_t growth = touches - s.budget_base;
  s.budget_base = touches;
  *sound_budget += (double)growth * s.touch_factor * 2.0 / 7.0;
  s.last_budget_master = master_clock_now();

  bool skipped = g_link.run_ahead_on && g_link.run_ahead_on();
  uint64_t added = 0;
  if (!skipped) {
    uint64_t now = now_ms();
    uint32_t read = apu && apu->sound_generator ? apu->sound_generator->read : 0;
    if (read != s.seen_read_count) {
      s.seen_read_count = read;
      s.read_changed_ms = now;
      s.read_count_seen = 1;
    }
    // The output counts as stalled until its read counter is first seen, and again once that
    // counter has stayed unchanged for 250 ms.
    bool stalled = !s.read_count_seen || now - s.read_changed_ms >= 250;
    if (stalled && s.have_prev_update) {
      uint64_t ms = now - s.prev_update_ms;
      // Wall time is capped at 32 ms per update, so a long pause adds at most 32768.
      if (ms > 32) ms = 32;
      added = ms * 1024;
      *sound_budget += (double)added;
    }
    // The update time is kept only when run-ahead is off, so the next stalled interval is measured
    // from the last counted update.
    s.prev_update_ms = now;
    s.have_prev_update = 1;
  }
  if (g_link.stats_budget) g_link.stats_budget(skipped, added);
}

void apu_budget_restart() {
  g_apu_sync.budget_base = touch_count();
  g_apu_sync.last_budget_master = master_clock_now();
}

bool apu_sync_port(ApuState* apu, double* sound_budget, uint16_t address) {
  ApuSyncState& s = g_apu_sync;
  if (apu_sync_config()) {
    s.port_address = address;
    if (s.sync_watch_set) {
      uint64_t m = master_clock_now();
      uint64_t d = m > s.sync_watch ? m - s.sync_watch : s.sync_watch - m;
      if (d <= 200)
        fprintf(stderr, "[sync] master=%llu portClock=%llu last=%llu out0=%02X pc=%04X\n", (unsigned long long)m,
                (unsigned long long)apu->tick, (unsigned long long)apu_port_clock_target(apu), apu->apu_to_cpu[0],
                apu->processor ? apu->processor->pc : 0u);
    }
    uint64_t target = apu_port_clock_target(apu);
    // port_address stays set through the run so both target computations use the per-address lead.
    if (!apu_run_until(apu, target, kApuMasterPortBound))
      timed_out(&g_cap_master_port, "CPU-port master-clock sync timed out");
    // target_tick is recomputed after the run because a rebase may have moved the drift; the port
    // log shows this value for reads.
    apu->target_tick = apu_port_clock_target(apu);
    s.port_address = 0;
    // False tells the caller the unit has been synchronised and no budget step is needed; only
    // budget mode returns true.
    return false;
  }
  if (s.guest_clock_active) {
    stats_context(1);
    const uint64_t before = apu->tick;
    const uint32_t from = apu_dsp_settled(apu);
    bool ok = apu_run_to_guest_clock(apu, apu_guest_clock());
    apu_sync_stats_report(apu, false, apu->tick - before, from, apu_dsp_settled(apu));
    stats_context(0);
    if (!ok) timed_out(&g_cap_guest_port, "CPU-port guest-clock sync timed out");
    return false;
  }
  apu_budget_update(apu, sound_budget);
  return true;
}

bool apu_sync(ApuState* apu, double* sound_budget) { return apu_sync_port(apu, sound_budget, 0); }

bool apu_port_write_prepare(ApuState* apu, double* sound_budget) {
  // True only in budget mode, where the caller must run the unit on the budget before landing the
  // write.
  if (apu_sync_config() || g_apu_sync.guest_clock_active) return false;
  apu_budget_update(apu, sound_budget);
  return true;
}

void apu_port_write_land(ApuState* apu, uint16_t address, uint8_t value) {
  int port = address & 3;
  if (apu_sync_config()) {
    // Each queued mode retries, ticking the unit until the queue accepts the write; budget mode
    // writes the port at once.
    queue_at_tick(apu, port, value, apu_master_write_stamp(apu, address));
  } else if (g_apu_sync.guest_clock_active) {
    queue_at_guest(apu, port, value, apu_guest_clock());
  } else {
    apu_write_port(apu, port, value);
  }
  apu_port_log_cpu(apu, address, 'W', value);
}

void apu_port_log_cpu(ApuState* apu, uint16_t address, char kind, uint8_t value) {
  // Only addresses whose low six bits are 0-3 (the $2140-$2143 ports and their mirrors) are
  // journalled or logged.
  if ((address & 0x3F) > 3) return;
  if (kind == 'W' && g_link.journal_cpu_write) g_link.journal_cpu_write(address & 3, value);
  if (kind == 'R' && g_link.journal_cpu_read) g_link.journal_cpu_read(address & 3, value);
  if (!settings().port_log) return;
  uint64_t t;
  // Queued modes log a write at its stamped tick and a read at the last sync target, and budget
  // mode logs the unit's own tick.
  if (apu_sync_config() || g_apu_sync.guest_clock_active) t = kind == 'W' ? apu->last_queued_tick : apu->target_tick;
  else t = apu->tick;
  fprintf(stderr, "[pl] C%c %02X %llu %llu %u\n", kind, value, (unsigned long long)master_clock_now(),
          (unsigned long long)t, (unsigned)(address & 3));
}

ApuPortReadHook g_apu_port_read_hook = nullptr;
uint8_t apu_port_read_filter(uint16_t address, uint8_t value) {
  return g_apu_port_read_hook ? g_apu_port_read_hook(address, value) : value;
}

void apu_sync_frame_start() {
  ApuSyncState& s = g_apu_sync;
  s.guest_clock_active = 1;
  // The continuous clock restarts here from the last frame boundary, so guest time carries on
  // across frames without a jump.
  s.frame_start_master = s.continuous_base_master = master_clock_now();
  s.continuous_base_guest = s.boundary_guest_time;
}

void apu_sync_frame_boundary(ApuState* apu) {
  ApuSyncState& s = g_apu_sync;
  bool continuous = apu_guest_clock_continuous();
  if (continuous) {
    uint64_t m = master_clock_now();
    uint64_t e = m > s.continuous_base_master ? m - s.continuous_base_master : 0;
    uint64_t elapsed = e * kApuTicksPerGuestFrame / kMasterCyclesPerGuestFrame;
    // A boundary always moves at least one frame: an elapsed 16000 ticks still advances 17088,
    // while 18000 advances 18000.
    uint64_t advance = elapsed > kApuTicksPerGuestFrame ? elapsed : kApuTicksPerGuestFrame;
    s.boundary_guest_time = s.continuous_base_guest + advance;
    s.last_frame_advance = advance;
  }
  // The boundary is worked out even without a unit, so the guest clock keeps moving.
  if (!apu) return;
  if (apu_sync_config()) {
    if (!apu_run_until(apu, apu_port_clock_target(apu), kApuMasterFrameBound))
      timed_out(&g_cap_master_frame, "frame-boundary master-clock sync timed out");
    return;
  }
  stats_context(1);
  uint64_t goal = continuous ? s.boundary_guest_time : frame_counter() * kApuTicksPerGuestFrame;
  const uint64_t before = apu->tick;
  const uint32_t from = apu_dsp_settled(apu);
  bool ok = apu_run_to_guest_clock(apu, goal);
  apu_sync_stats_report(apu, true, apu->tick - before, from, apu_dsp_settled(apu));
  stats_context(0);
  if (!ok) timed_out(&g_cap_guest_frame, "frame-boundary guest-clock sync timed out");
}

void apu_sync_clocks_reset() {
  ApuSyncState& s = g_apu_sync;
  s.guest_clock_active = 0;
  s.continuous_base_master = s.continuous_base_guest = 0;
  s.boundary_guest_time = 0;
  s.last_frame_advance = 0;
  s.frame_start_master = s.last_budget_master = master_clock_now();
  s.budget_base = 0;
  s.port_address = 0;
  s.stamping = 0;
}

// Slices the shared state down to its clock part for saving.
ApuSyncClocks apu_sync_clocks_get() { return static_cast<const ApuSyncClocks&>(g_apu_sync); }

void apu_sync_clocks_restore(const ApuSyncClocks& c) {
  ApuSyncState& s = g_apu_sync;
  static_cast<ApuSyncClocks&>(s) = c;
  // The active flag is normalised to 0 or 1, and the transient fields are cleared so stall
  // detection and stamping start over after a restore.
  s.guest_clock_active = c.guest_clock_active ? 1 : 0;
  s.port_address = 0;
  s.stamping = 0;
  s.read_count_seen = 0;
  s.have_prev_update = 0;
}

double apu_frame_tick_ratio() {
  if (apu_guest_clock_continuous() && g_apu_sync.last_frame_advance)
    return (double)g_apu_sync.last_frame_advance / (double)kApuTicksPerGuestFrame;
  return 1.0;
}
