/*
 * Shows each frame from a few frames ahead while the game itself advances one frame per call.
 * runahead_frame runs the real frame, renders it through the host hook at phase 0, and saves a
 * snapshot into g_buffer: the save state, the title's part, that part's u32 size, then the runtime
 * state record. It then runs g_frames muted look-ahead frames through the hook. Finally it puts
 * back the DSP write count, loads the snapshot and restores the frame counters. The buffer is
 * grown on demand and kept between frames. Problems either cost one frame its look-ahead or set
 * g_frames to 0.
 */
#include "host/play/runahead.h"

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "console/devices/snes_console.h"
#include "host/play/runtime_state.h"
#include "host/play/savestate.h"
#include "runtime/apu_glue.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFrames = 4;
// The record sits last, with the title part's u32 size just before it; that is how
// runahead_snapshot_load finds both from the end.
constexpr uint64_t kRecordPart = 4 + kRuntimeStateRecordSize;  // the title part's size, then the record
// Room reserved for the save state itself, which the title's and host's sizes are added to.
constexpr uint64_t kStateRoom = 1ull << 20;
// Consecutive frames in which the title reports size 0 before run-ahead is turned off.
constexpr int kCannotSnapshotLimit = 120;

int g_frames = 0;
RunaheadCaptureHook g_hook = nullptr;
void* g_hook_context = nullptr;
uint64_t (*g_host_size)() = nullptr;
uint8_t* g_buffer = nullptr;
uint64_t g_capacity = 0;
int g_cannot_snapshot = 0;
bool g_said_no_hook = false;
bool g_said_no_buffer = false;
bool g_link_installed = false;

// Little-endian, matching put32.
uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// The sound generator, or null without a console or sound unit.
DspState* output_dsp() {
  SnesConsole* con = runtime_console();
  return con && con->apu ? con->apu->sound_generator : nullptr;
}

// The hook is checked before use here, although runahead_frame already refuses to run without one.
void show(int phase) {
  if (g_hook) g_hook(g_hook_context, phase);
}

// Look-ahead frames write no samples, skip the frame-boundary sound synchronisation and never
// wait for the audio device.
void set_lookahead(bool on) {
  if (DspState* dsp = output_dsp()) {
    emulator_lock();
    dsp->output_suppressed = on ? 1 : 0;
    emulator_unlock();
  }
  runtime_set_lookahead(on);
  host_deferred_set_suppressed(on);
}

// Grows and never shrinks. A size of 0, or UINT64_MAX from an overflowing sum, leaves it without a
// buffer. When allocation fails, the capacity drops to 0.
bool ensure_buffer() {
  uint64_t want = runahead_snapshot_size();
  if (want == 0 || want == UINT64_MAX || want > SIZE_MAX) return false;
  if (g_buffer && g_capacity >= want) return true;
  free(g_buffer);
  g_buffer = (uint8_t*)malloc((size_t)want);
  g_capacity = g_buffer ? want : 0;
  if (!g_buffer) return false;
  fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", (size_t)want);
  return true;
}

}  // namespace

// Clamped to 0..4. The sound link is installed on the first call even when the value is 0, and the
// message prints only on a change.
void runahead_set_frames(int frames) {
  if (frames < 0) frames = 0;
  if (frames > kMaxFrames) frames = kMaxFrames;
  if (!g_link_installed) {
    // The sound budget's wall-clock stall allowance would let look-ahead frames run the sound
    // unit by real time; it stays off while run-ahead is on.
    g_link_installed = true;
    runtime_apu_sync_link()->run_ahead_on = runahead_active;
    runtime_apu_sync_install();
  }
  if (frames == g_frames) return;
  g_frames = frames;
  fprintf(stderr, "[runahead] %d frame(s)%s\n", frames, frames == 0 ? " (off)" : "");
}

int runahead_frames() { return g_frames; }

void runahead_configure(int config_frames) {
  runahead_set_frames(config_frames);
  const char* v = getenv("QUARTZLINE_RUNAHEAD");
  // The environment overrides the config; a value that is not a number parses as 0 and turns
  // run-ahead off.
  if (v && *v) runahead_set_frames((int)strtol(v, nullptr, 10));
}

bool runahead_active() { return g_frames > 0 && runtime_console() != nullptr; }

void runahead_set_capture_hook(RunaheadCaptureHook hook, void* context) {
  g_hook = hook;
  g_hook_context = context;
}

void runahead_set_host_size_fn(uint64_t (*fn)()) { g_host_size = fn; }

// Returns UINT64_MAX when the sum would overflow, which ensure_buffer refuses.
uint64_t runahead_snapshot_size() {
  const GameInfo* info = runtime_game_info();
  uint64_t title = info && info->runahead_size_fn ? info->runahead_size_fn() : 0;
  uint64_t host = g_host_size ? g_host_size() : 0;
  uint64_t base = kStateRoom + kRecordPart;
  if (title > UINT64_MAX - base) return UINT64_MAX;
  if (host > UINT64_MAX - base - title) return UINT64_MAX;
  return base + title + host;
}

// Returns 0 on any failure, including a state that leaves no room for the record. A title that
// saves 0 bytes, or more than fits before the record, fails too. Without a title save function the
// size word holds 0.
uint64_t runahead_snapshot_save(uint8_t* buffer, uint64_t capacity) {
  if (!buffer || !runtime_console()) return 0;
  uint64_t state = savestate_write_memory(buffer, capacity);
  if (state == 0 || capacity - state < kRecordPart) return 0;
  uint64_t part = 0;
  const GameInfo* info = runtime_game_info();
  if (info && info->runahead_save_fn) {
    part = info->runahead_save_fn(buffer + state, capacity - state - kRecordPart);
    if (part == 0 || part > capacity - state - kRecordPart || part > UINT32_MAX) return 0;
  }
  put32(buffer + state + part, (uint32_t)part);
  RuntimeStateRecord record;
  emulator_lock();
  runtime_state_capture(&record);
  emulator_unlock();
  memcpy(buffer + state + part + 4, record.bytes, kRuntimeStateRecordSize);
  return state + part + kRecordPart;
}

// Reads from the end. The record must start with the RBRS tag followed by the little-endian word
// 8. The part size just before it must leave a state length of at least 0.
bool runahead_snapshot_load(const uint8_t* buffer, uint64_t size) {
  if (!buffer || !runtime_console() || size <= kRecordPart) return false;
  const uint8_t* record = buffer + size - kRuntimeStateRecordSize;
  if (memcmp(record, "RBRS", 4) != 0 || get32(record + 4) != 8) return false;
  uint64_t part = get32(record - 4);
  if (part > size - kRecordPart) return false;
  uint64_t state = size - kRecordPart - part;
  // The restoring flag is raised around the load so the save-state code can tell a rollback from a
  // player's load.
  savestate_set_runahead_restoring(true);
  bool ok = savestate_load_memory(buffer, state);
  savestate_set_runahead_restoring(false);
  // A nonzero title part needs the title's load function; without one the load counts as failed.
  if (ok && part > 0) {
    const GameInfo* info = runtime_game_info();
    ok = info && info->runahead_load_fn && info->runahead_load_fn(buffer + state, part);
  }
  if (!ok) {
    // Lets a waiting audio thread in once before the caller gives up on run-ahead.
    emulator_lock();
    emulator_unlock();
    return false;
  }
  RuntimeStateRecord r;
  memcpy(r.bytes, record, kRuntimeStateRecordSize);
  emulator_lock();
  runtime_state_apply(&r);
  emulator_unlock();
  return true;
}

// Returns false only when run-ahead is off or there is no console; in every other case the real
// frame has already run.
bool runahead_frame(uint32_t input) {
  if (g_frames == 0 || !runtime_console()) return false;
  if (!g_hook) {
    if (!g_said_no_hook) fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
    g_said_no_hook = true;
    g_frames = 0;
    return false;
  }
  run_frame(input);

  const GameInfo* info = runtime_game_info();
  // A title size of 0 means this frame cannot be snapshotted, so the real frame is finished at
  // phase 1. After 120 such frames in a row, run-ahead turns off.
  if (info && info->runahead_size_fn) {
    if (info->runahead_size_fn() == 0) {
      if (++g_cannot_snapshot >= kCannotSnapshotLimit) {
        fprintf(stderr, "[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n");
        g_frames = 0;
        g_cannot_snapshot = 0;
      }
      show(1);
      return true;
    }
    g_cannot_snapshot = 0;
  }
  // Without a buffer every frame runs without look-ahead; the message is printed once.
  if (!ensure_buffer()) {
    if (!g_said_no_buffer) fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
    g_said_no_buffer = true;
    show(1);
    return true;
  }

  show(0);
  // A failed snapshot costs this frame its look-ahead: the real frame's picture, drawn at phase 0,
  // is the one shown (rendering it again would advance the picture processor a second time).
  uint64_t used = runahead_snapshot_save(g_buffer, g_capacity);
  if (used == 0) return true;

  // Look-ahead frames advance these counters and the DSP's write count; they are put back so that
  // only the real frame counts.
  uint32_t frame_counter = g_frame_counter;
  uint64_t last_frame = g_last_frame_number;
  DspState* dsp = output_dsp();
  uint32_t written = dsp_write_count(dsp);
  int frames = g_frames;
  set_lookahead(true);
  for (int i = 1; i <= frames; ++i) {
    run_frame(input);
    // Phase 2 for each look-ahead frame before the last, phase 1 for the last, which is shown.
    show(i < frames ? 2 : 1);
  }
  if (dsp) {
    emulator_lock();
    dsp_set_write_count(dsp, written);
    emulator_unlock();
  }

  // After a failed rollback the counters are still restored and look-ahead ends, but the guest
  // stays the extra frames ahead.
  if (!runahead_snapshot_load(g_buffer, used)) {
    fprintf(stderr,
            "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
            frames);
    g_frames = 0;
  }
  g_frame_counter = frame_counter;
  g_last_frame_number = last_frame;
  set_lookahead(false);
  return true;
}

void runahead_release() {
  free(g_buffer);
  g_buffer = nullptr;
  g_capacity = 0;
}

// The sound link stays installed.
void runahead_reset_for_tests() {
  runahead_release();
  g_frames = 0;
  g_hook = nullptr;
  g_hook_context = nullptr;
  g_host_size = nullptr;
  g_cannot_snapshot = 0;
  g_said_no_hook = g_said_no_buffer = false;
}
