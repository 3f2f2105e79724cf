/*
 * Turns the S-DSP ring into device blocks on the audio thread. audio_render takes the raw mutex,
 * brings the ring up to date and hands it to audio_resample. The resampler's state in g_resampler
 * carries the fractional read position, the fill-level average and the fade and priming flags from
 * one block to the next. After a reset or an underrun the last sample fades out, the resampler
 * waits for 2136 buffered frames, then fades in over 64. On the main thread,
 * audio_backpressure_wait polls the same ring under the lock until it holds 4096 frames or fewer.
 */
#include "runtime/audio_output.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/msu1.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/host_glue.h"

// Starts priming, with no average yet and fade_out at 0, so priming can end as soon as enough
// frames are buffered.
ResamplerState g_resampler = {1, -1.0, 0.0, 1, 0, 0, 0, 0};

namespace {

AudioOutputStatsHooks g_stats{};
AudioDeviceHooks g_device{};
// Atomic because the main thread writes it and the audio thread reads it.
std::atomic<int> g_volume_scale{128};
AudioRingSourceFn g_ring_source = nullptr;
AudioClockMsFn g_now = nullptr;
AudioSleepMsFn g_sleep = nullptr;

// The attached console's output ring, with every sample the unit's ticks so far have made (a
// frame in progress holds the S-DSP back: apu_dsp_hold). Called with the emulator lock held.
DspState* attached_ring() {
  SnesConsole* c = bus_console();
  if (!c || !c->apu) return nullptr;
  apu_dsp_sync(c->apu);
  return c->apu->sound_generator;
}

uint64_t now_ms() {
  if (g_now) return g_now();
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(uint32_t ms) {
  if (g_sleep) g_sleep(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void put_le(FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) fputc((int)(v >> (8 * i)) & 0xFF, f);
}

void write_wav_header(FILE* f, uint32_t data_bytes) {
  fwrite("RIFF", 1, 4, f);
  put_le(f, 36 + data_bytes, 4);
  fwrite("WAVEfmt ", 1, 8, f);
  put_le(f, 16, 4);
  put_le(f, 1, 2);  // PCM
  put_le(f, 2, 2);  // stereo
  put_le(f, 32040, 4);
  put_le(f, 32040 * 4, 4);
  put_le(f, 4, 2);
  put_le(f, 16, 2);
  fwrite("data", 1, 4, f);
  put_le(f, data_bytes, 4);
}

}  // namespace

void audio_output_set_stats_hooks(const AudioOutputStatsHooks* hooks) { g_stats = hooks ? *hooks : AudioOutputStatsHooks{}; }

// fade_out = 64 keeps priming from ending until the last output sample has faded to silence.
// last_left and last_right stay, since they are the source of that fade.
void resampler_reset() {
  ResamplerState& r = g_resampler;
  r.fraction = 0;
  r.smoothed = -1.0;
  r.priming = 1;
  r.fade_in_active = 1;
  r.fade_in_count = 0;
  r.fade_out = kAudioFadeFrames;
}

// A linear ramp from the last output sample. From 1000 with fade_out 64 the frames are 984, 968
// and so on down to 0. The sample is then cleared, so later calls give silence.
void audio_fade_out(int16_t* block, int frames) {
  ResamplerState& r = g_resampler;
  for (int i = 0; i < frames; i++) {
    int c = 0;
    if (r.fade_out > 0) c = --r.fade_out;
    block[2 * i] = (int16_t)(r.last_left * c / kAudioFadeFrames);
    block[2 * i + 1] = (int16_t)(r.last_right * c / kAudioFadeFrames);
  }
  if (r.fade_out == 0) r.last_left = r.last_right = 0;
}

void audio_resample(DspState* ring, int16_t* block, int frames) {
  if (frames <= 0) return;
  ResamplerState& r = g_resampler;
  const int avail = (int)dsp_samples_available(ring);
  if (r.priming) {
    // While priming, the whole block is fade-out. The average starts at the fill level found when
    // priming ends.
    if (avail < kAudioPrimeFrames || r.fade_out != 0) {
      audio_fade_out(block, frames);
      if (g_stats.priming) g_stats.priming((uint32_t)avail);
      return;
    }
    r.priming = 0;
    r.fade_in_active = 1;
    r.fade_in_count = 0;
    r.smoothed = avail;
  }
  if (r.smoothed < 0) r.smoothed = avail;
  r.smoothed += (avail - r.smoothed) * 0.05;
  // A fuller ring reads faster, by up to 0.5%. A level of 2563 gives 1.01, clamped to 1.005. The
  // ratio is then scaled to input frames per output frame, for example by 32040 / 48000.
  double ratio = 1.0 + 0.05 * (r.smoothed - kAudioPrimeFrames) / kAudioPrimeFrames;
  if (ratio < 0.995) ratio = 0.995;
  if (ratio > 1.005) ratio = 1.005;
  ratio *= 32040.0 / audio_output_rate();

  int n;
  // A full block needs the frame after the last index as well. For 512 frames at ratio 0.6675 and
  // fraction 0, that means 341 + 2 = 343 available.
  if (avail >= (int)((frames - 1) * ratio + r.fraction) + 2) {
    n = frames;
  } else if (avail < 2 || avail - 2 - r.fraction <= 0) {
    n = 0;
  } else {
    // With 100 available, fraction 0.5 and ratio 0.6675: 97.5 / 0.6675 = 146, plus 1 gives 147
    // frames. The last of them reads frames 97 and 98.
    n = (int)((avail - 2 - r.fraction) / ratio) + 1;
    if (n > frames) n = frames;
  }
  for (int i = 0; i < n; i++) {
    double p = i * ratio + r.fraction;
    uint32_t k = (uint32_t)p;
    double t = p - k;
    int16_t l0, r0, l1, r1;
    dsp_peek_sample(ring, k, &l0, &r0);
    dsp_peek_sample(ring, k + 1, &l1, &r1);
    int left = (int)((l1 - l0) * t + l0);
    int right = (int)((r1 - r0) * t + r0);
    if (r.fade_in_active) {
      int g = r.fade_in_count < kAudioFadeFrames ? r.fade_in_count : kAudioFadeFrames;
      left = left * g / kAudioFadeFrames;
      right = right * g / kAudioFadeFrames;
      if (++r.fade_in_count >= kAudioFadeFrames) r.fade_in_active = 0;
    }
    block[2 * i] = (int16_t)left;
    block[2 * i + 1] = (int16_t)right;
  }
  // Consumes only whole input frames and carries the rest. For example, e = 341.76 consumes 341
  // and keeps 0.76.
  if (n > 0) {
    r.last_left = block[2 * (n - 1)];
    r.last_right = block[2 * (n - 1) + 1];
    double e = n * ratio + r.fraction;
    double whole = std::floor(e);
    dsp_consume_samples(ring, (uint32_t)whole);
    r.fraction = e - whole;
  }
  // Underrun: the block's remainder fades from the last sample, and priming starts again.
  if (n < frames) {
    r.fraction = 0;
    r.fade_in_active = 1;
    r.fade_in_count = 0;
    r.priming = 1;
    r.fade_out = kAudioFadeFrames;
    if (g_stats.underflow) g_stats.underflow((uint32_t)avail, (uint32_t)(frames - n));
    audio_fade_out(block + 2 * n, frames - n);
  }
}

void audio_render(int16_t* block, int frames, int channels) {
  if (frames <= 0) return;
  emulator_mutex_lock();
  DspState* ring = attached_ring();
  // Zero-fills by the given channel count, or by 2 when that count is not positive.
  if (!ring || channels != 2) {
    memset(block, 0, (size_t)frames * (size_t)(channels > 0 ? channels : 2) * sizeof(int16_t));
  } else {
    audio_resample(ring, block, frames);
    msu1_mix(block, frames, audio_output_rate());
  }
  emulator_mutex_unlock();
}

void audio_volume_scale_set(int scale) { g_volume_scale.store(scale < 0 ? 0 : scale > 128 ? 128 : scale); }
int audio_volume_scale() { return g_volume_scale.load(std::memory_order_relaxed); }

void audio_apply_volume(int16_t* samples, int count) {
  int scale = audio_volume_scale();
  if (scale == 128) return;
  for (int i = 0; i < count; i++) samples[i] = (int16_t)(samples[i] * scale / 128);
}

void audio_backpressure_set_ring_source(AudioRingSourceFn fn) { g_ring_source = fn; }
void audio_set_clock(AudioClockMsFn now, AudioSleepMsFn sleep) {
  g_now = now;
  g_sleep = sleep;
}

// Returns at once unless this thread paces audio. Otherwise it samples the ring level, returning
// at 4096 frames or fewer, and retries every millisecond until 250 ms have passed.
void audio_backpressure_wait() {
  EmulatorLockThreadState* ts = emulator_lock_thread_state();
  if (!ts->audio_pacing) return;
  const uint64_t start = now_ms();
  for (;;) {
    emulator_mutex_lock();
    ts->lock_depth++;
    // The queue level as it stands once the held S-DSP is brought up to the current tick: what
    // the ring holds and the frames its owed clocks put out, worked out without running it (the
    // device's callback brings it forward when it takes samples).
    bool have = false;
    uint32_t queued = 0, read = 0;
    if (g_ring_source) {
      if (DspState* ring = g_ring_source()) {
        have = true;
        queued = ring->written - ring->read;
        read = ring->read;
      }
    } else if (SnesConsole* c = bus_console(); c && c->apu && c->apu->sound_generator) {
      have = true;
      queued = apu_output_waiting(c->apu);
      read = c->apu->sound_generator->read;
    }
    ts->lock_depth--;
    emulator_mutex_unlock();
    if (!have) return;  // no console or no sound unit: nothing to pace against
    // Deferred work runs only when the thread holds no nested lock level.
    if (ts->lock_depth == 0 && ts->audio_pacing) host_deferred_run();
    if (queued <= kAudioBackpressureFrames) {
      ts->backpressure_gave_up = 0;
      return;
    }
    // A device that has not consumed anything since the last give-up is stalled (paused,
    // unplugged): waiting again would cost 250 ms on every unlock.
    if (ts->backpressure_gave_up && read == ts->gave_up_read_count) return;
    ts->backpressure_gave_up = 0;
    if (now_ms() - start >= kAudioBackpressureGiveUpMs) {
      ts->backpressure_gave_up = 1;
      ts->gave_up_read_count = read;
      return;
    }
    sleep_ms(1);
  }
}

void audio_set_device_hooks(const AudioDeviceHooks* hooks) { g_device = hooks ? *hooks : AudioDeviceHooks{}; }

// The refill reset runs under the lock and the stream clear after it, with the deferred run in
// between.
void audio_resync() {
  emulator_mutex_lock();
  if (g_device.reset_refill) g_device.reset_refill();
  emulator_mutex_unlock();
  EmulatorLockThreadState* ts = emulator_lock_thread_state();
  if (ts->lock_depth == 0 && ts->audio_pacing) host_deferred_run();
  if (g_device.clear_stream) g_device.clear_stream();
}

bool wav_open(WavWriter* w, const char* path) {
  w->frames = 0;
  w->file = fopen(path, "wb");
  if (!w->file) return false;
  write_wav_header(w->file, 0);
  return true;
}

// Writes each frame as 4 little-endian bytes, left then right, whatever the host's byte order,
// then consumes all of them. With no file or no ring it consumes nothing.
uint32_t wav_drain_ring(WavWriter* w, DspState* ring) {
  if (!w->file || !ring) return 0;
  uint32_t n = dsp_samples_available(ring);
  uint8_t bytes[4];
  for (uint32_t i = 0; i < n; i++) {
    int16_t l, r;
    dsp_peek_sample(ring, i, &l, &r);
    bytes[0] = (uint8_t)l;
    bytes[1] = (uint8_t)((uint16_t)l >> 8);
    bytes[2] = (uint8_t)r;
    bytes[3] = (uint8_t)((uint16_t)r >> 8);
    fwrite(bytes, 1, 4, w->file);
  }
  dsp_consume_samples(ring, n);
  w->frames += n;
  return n;
}

uint32_t audio_wav_drain(WavWriter* w) {
  emulator_lock();
  uint32_t n = wav_drain_ring(w, attached_ring());
  emulator_unlock();
  return n;
}

bool wav_close(WavWriter* w) {
  if (!w->file) return false;
  uint64_t bytes = w->frames * 4;
  // Caps the data size so that the RIFF size, 36 + data, fits in 32 bits.
  if (bytes > 0xFFFFFFFFull - 36) bytes = 0xFFFFFFFFull - 36;  // the format's own limit
  // Each step is written as `call && ok`, so the seek, header write and fclose still run after an
  // earlier failure.
  bool ok = !ferror(w->file);
  ok = fseek(w->file, 0, SEEK_SET) == 0 && ok;
  write_wav_header(w->file, (uint32_t)bytes);
  ok = !ferror(w->file) && ok;
  ok = fclose(w->file) == 0 && ok;
  w->file = nullptr;
  return ok;
}
