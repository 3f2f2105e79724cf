/*
 * Writes optional per-frame diagnostics, each switched on by an environment variable that is read
 * once. These are JSON-lines byte-change traces of the first 8 KiB of work RAM, all 64 KiB of
 * sound RAM and the 128 DSP registers; raw 16-bit stereo samples copied from the DSP's output
 * ring; and the summed time of a timed phase. Sample capture is two-step: frame_capture_begin
 * remembers the ring's write count within the current reset epoch, and frame_capture_samples
 * writes out the frames added since then. Sound state is read under the emulator lock.
 */
#include "runtime/frame_capture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/devices/snes_console.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"

namespace {

// ---- Byte-change traces ----

struct ByteTrace {
  const char* name;  // the switch naming the file
  uint32_t size;
  bool checked;
  FILE* file;
  uint32_t frame;  // the trace's own frame number, 1 for its first frame
  uint8_t* previous;
  uint8_t* current;
};

// Each size is the number of bytes compared per frame; the work RAM trace covers only the first 8
// KiB of g_ram.
ByteTrace g_traces[3] = {
    {"QUARTZLINE_WRAM_TRACE_FILE", 8192, false, nullptr, 0, nullptr, nullptr},
    {"QUARTZLINE_APURAM_TRACE_FILE", 65536, false, nullptr, 0, nullptr, nullptr},
    {"QUARTZLINE_DSPREG_TRACE_FILE", 128, false, nullptr, 0, nullptr, nullptr},
};

// Opens the trace's file on first use; a file that cannot be opened (or memory that cannot be
// had) switches the trace off for the run.
bool trace_open(ByteTrace& t) {
  if (!t.checked) {
    t.checked = true;
    const char* path = env_get(t.name);
    if (!path || !*path) return false;
    t.previous = (uint8_t*)calloc(1, t.size);
    t.current = (uint8_t*)calloc(1, t.size);
    // Opened in append mode, so each run adds to the end of an existing file.
    t.file = t.previous && t.current ? fopen(path, "a") : nullptr;
    if (!t.file) {
      free(t.previous);
      free(t.current);
      t.previous = t.current = nullptr;
    }
  }
  return t.file != nullptr;
}

void trace_step(ByteTrace& t) {
  t.frame++;
  // The first frame writes every byte with an old value of 0, giving a full baseline; later frames
  // write only bytes that changed.
  const bool first = t.frame == 1;
  for (uint32_t i = 0; i < t.size; i++) {
    uint8_t old = first ? 0 : t.previous[i];
    if (!first && old == t.current[i]) continue;
    fprintf(t.file, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", t.frame, i, old,
            t.current[i]);
  }
  memcpy(t.previous, t.current, t.size);
  // Buffered lines are flushed every 30th trace frame.
  if (t.frame % 30 == 0) fflush(t.file);
}

// ---- Sample capture ----

constexpr uint32_t kRingMask = kDspRingFrames - 1;

bool g_dspout_checked = false;
const char* g_dspout_path = nullptr;
FILE* g_dspout = nullptr;
bool g_dspout_remembered = false;
uint32_t g_dspout_pos = 0;
// The reset counter recorded at begin; a reset before the samples step makes the span invalid.
uint64_t g_dspout_epoch = 0;
// Holds up to a full ring of 4-byte stereo frames, filled under the lock and written after it is
// released.
uint8_t g_dspout_bytes[kDspRingFrames * 4];

const char* dspout_path() {
  if (!g_dspout_checked) {
    g_dspout_checked = true;
    const char* v = env_get("QUARTZLINE_DSPOUT");
    g_dspout_path = v && *v ? v : nullptr;
  }
  return g_dspout_path;
}

DspState* console_dsp() {
  SnesConsole* c = runtime_console();
  return c && c->apu ? c->apu->sound_generator : nullptr;
}

[[noreturn]] void capture_fail(const char* message, uint32_t span, bool with_span) {
  if (with_span) fprintf(stderr, message, span);
  else fputs(message, stderr);
  fflush(stderr);
  exit(1);
}

// ---- Phase timer ----

bool g_phase_checked = false;
bool g_phase_on = false;
uint64_t g_phase_ns = 0;
uint64_t g_phase_frames = 0;

uint64_t now_ns() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void frame_capture_begin() {
  if (!dspout_path()) return;
  // Already positioned in this epoch: the position left by the last samples step is kept, so no
  // frames are skipped between frames.
  if (g_dspout_remembered && g_dspout_epoch == g_reset_counter) return;
  emulator_lock();
  DspState* dsp = console_dsp();
  g_dspout_pos = dsp ? dsp_write_count(dsp) : 0;
  emulator_unlock();
  g_dspout_epoch = g_reset_counter;
  g_dspout_remembered = true;
}

void frame_capture_traces() {
  SnesConsole* con = runtime_console();
  if (trace_open(g_traces[0])) {
    memcpy(g_traces[0].current, g_ram, g_traces[0].size);
    trace_step(g_traces[0]);
  }
  bool apu_ram = trace_open(g_traces[1]), dsp_regs = trace_open(g_traces[2]);
  if (!apu_ram && !dsp_regs) return;
  // The audio thread may run the sound unit between frames: copy under the lock.
  emulator_lock();
  ApuState* apu = con ? con->apu : nullptr;
  DspState* dsp = console_dsp();
  if (apu_ram) {
    if (apu) memcpy(g_traces[1].current, apu->ram, 65536);
    else memset(g_traces[1].current, 0, 65536);
  }
  if (dsp_regs) {
    if (dsp) memcpy(g_traces[2].current, dsp->regs, 128);
    else memset(g_traces[2].current, 0, 128);
  }
  emulator_unlock();
  if (apu_ram) trace_step(g_traces[1]);
  if (dsp_regs) trace_step(g_traces[2]);
}

void frame_capture_samples() {
  const char* path = dspout_path();
  if (!path) return;
  if (!g_dspout) {
    g_dspout = fopen(path, "wb");
    // Opened once with "wb", which truncates the file; later frames keep writing to the same
    // handle.
    if (!g_dspout) capture_fail("[dsp_capture] cannot open requested output\n", 0, false);
  }
  emulator_lock();
  DspState* dsp = console_dsp();
  // Without a DSP, now equals the old position, so span is 0 and dsp is never dereferenced.
  uint32_t now = dsp ? dsp_write_count(dsp) : g_dspout_pos;
  // Unsigned subtraction survives counter wrap: a position of 0xFFFFFFFE and now 2 gives a span of
  // 4.
  uint32_t span = now - g_dspout_pos;
  // A span larger than the ring means unread frames were overwritten.
  bool valid = g_dspout_remembered && g_dspout_epoch == g_reset_counter && span <= kDspRingFrames;
  if (valid) {
    for (uint32_t i = 0; i < span; i++) {
      const int16_t* frame = dsp->ring[(g_dspout_pos + i) & kRingMask];
      uint8_t* out = g_dspout_bytes + i * 4;
      // Each 16-bit sample is written low byte first.
      out[0] = (uint8_t)frame[0];
      out[1] = (uint8_t)((uint16_t)frame[0] >> 8);
      out[2] = (uint8_t)frame[1];
      out[3] = (uint8_t)((uint16_t)frame[1] >> 8);
    }
  }
  emulator_unlock();
  // Failure exits only after the unlock, so the lock is never held at exit.
  if (!valid) capture_fail("[dsp_capture] invalid epoch or overwritten sample span: %u\n", span, true);
  if (span && fwrite(g_dspout_bytes, 4, span, g_dspout) != span)
    capture_fail("[dsp_capture] sample write failed\n", 0, false);
  if (fflush(g_dspout) != 0) capture_fail("[dsp_capture] sample flush failed\n", 0, false);
  g_dspout_pos = now;
}

// Makes the next begin read the ring counter again rather than trust the old position.
void frame_capture_state_loaded() { g_dspout_remembered = false; }

uint64_t frame_phase_start() {
  if (!g_phase_checked) {
    g_phase_checked = true;
    // Only the variable's presence counts; its value is ignored.
    g_phase_on = env_present("QUARTZLINE_PHASE_MS");
  }
  return g_phase_on ? now_ns() : 0;
}

void frame_phase_end(uint64_t start) {
  if (!g_phase_on) return;
  g_phase_ns += now_ns() - start;
  g_phase_frames++;
}

void frame_phase_totals(uint64_t* nanoseconds, uint64_t* frames) {
  if (nanoseconds) *nanoseconds = g_phase_ns;
  if (frames) *frames = g_phase_frames;
}

// Closes and frees everything so the next use checks the switches again.
void frame_capture_reset_for_tests() {
  for (ByteTrace& t : g_traces) {
    if (t.file) fclose(t.file);
    free(t.previous);
    free(t.current);
    t.checked = false;
    t.file = nullptr;
    t.frame = 0;
    t.previous = t.current = nullptr;
  }
  if (g_dspout) fclose(g_dspout);
  g_dspout = nullptr;
  g_dspout_checked = false;
  g_dspout_path = nullptr;
  g_dspout_remembered = false;
  g_dspout_pos = 0;
  g_dspout_epoch = 0;
  g_phase_checked = g_phase_on = false;
  g_phase_ns = g_phase_frames = 0;
}
