/*
 * Plays the console's sound through a single platform audio stream whose callback pulls data on
 * demand. Under the emulator mutex it fills one stereo 16-bit block at a time from the console's
 * S-DSP, or from test hooks when they are set, and hands the bytes out in order. It renders only
 * after the output ring has refilled past a threshold, and keeps rendering until the ring runs
 * nearly dry. It scales by the master volume while copying. Opening allocates the block for the
 * rate the device actually granted and registers hooks that reset the refill and clear the stream;
 * closing undoes both.
 */
#include "host/audio/audio_device.h"

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/devices/snes_console.h"
#include "host/config/config_ini.h"
#include "host/config/host_env.h"
#include "host/play/status_overlays.h"
#include "platform/sdl_adapter.h"
#include "runtime/audio_output.h"
#include "runtime/bus.h"
#include "runtime/host_glue.h"
#include "runtime/journals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

PlatformAudioStream* g_stream;
char g_open_error[256];  // why the last opening failed; "" after one that worked
int g_rate;
// Interleaved stereo samples, g_block_frames * 2 entries; g_read and g_end index into it, and the
// callback reads it under the emulator mutex.
int16_t* g_block;
int g_block_frames;
int g_read, g_end;  // in samples; equal: used up
uint8_t* g_scratch;
int g_scratch_size;
// True between the ring reaching kAudioRefillFrames and dropping below kAudioStopFrames, so short
// dips do not stop rendering.
bool g_rendering;
// Set by the first callback only, so the start of audio is logged once.
std::atomic<int> g_first_call{0};
AudioBlockRenderFn g_render_fn;
AudioQueuedFn g_queued_fn;

// Frames waiting in the ring: the test hook's count when one is set, else the console S-DSP's, and
// 0 while there is no console, APU or sound generator.
uint32_t ring_queued() {
  if (g_queued_fn) return g_queued_fn();
  SnesConsole* c = bus_console();
  if (!c || !c->apu || !c->apu->sound_generator) return 0;
  apu_dsp_sync(c->apu);  // a frame in progress holds the S-DSP back
  return dsp_samples_available(c->apu->sound_generator);
}

// Marks the block used up and stops rendering, so the next callback checks the ring fill again
// before it renders.
void reset_refill() {
  g_rendering = false;
  g_end = g_read;
}

void clear_stream() { SDL_ClearAudioStream(g_stream); }

// Frees any previous block and allocates a zeroed one for RATE. Read position and rendering state
// restart, so no stale samples are played. Returns false when allocation fails; g_block is then
// null and the callback outputs silence.
bool block_alloc(int rate) {
  g_block_frames = audio_block_frames(rate);
  free(g_block);
  g_block = static_cast<int16_t*>(calloc((size_t)g_block_frames * 2, sizeof(int16_t)));
  g_read = g_end = 0;
  g_rendering = false;
  return g_block != nullptr;
}

}  // namespace

// Rounds rate * 534 / 32040 to the nearest frame, since 30 * 534 is half of 32040: 48000 gives
// 800, 44100 gives 735, 32040 gives 534.
int audio_block_frames(int device_rate) { return ((device_rate + 30) * 534) / 32040; }

void audio_settings_clamp(int32_t* freq, int32_t* channels, int32_t* samples) {
  if (*freq < 11025 || *freq > 48000) *freq = 44100;
  if (*channels <= 0 || *channels > 2) *channels = 2;
  // (n & (n - 1)) is zero only for powers of two: 2048 passes, 1000 becomes 2048.
  if (*samples <= 0 || (*samples & (*samples - 1)) != 0) *samples = 2048;
}

void host_audio_callback(void*, PlatformAudioStream* stream, int additional, int) {
  if (additional <= 0) return;
  // The scratch buffer only grows, outside the mutex; if growth fails this request is skipped
  // entirely.
  if (g_scratch_size < additional) {
    auto* grown = static_cast<uint8_t*>(realloc(g_scratch, (size_t)additional));
    if (!grown) return;
    g_scratch = grown;
    g_scratch_size = additional;
  }
  int expected = 0;
  if (g_first_call.compare_exchange_strong(expected, 1)) host_log("first audio callback (len=%d)", additional);
  emulator_mutex_lock();
  uint8_t* dst = g_scratch;
  int want = additional;
  int scale = audio_volume_scale();
  // A null block (not opened, or allocation failed) leaves want unchanged, and the tail is
  // zero-filled below.
  while (want > 0 && g_block) {
    if (g_read >= g_end) {
      uint32_t queued = ring_queued();
      // Hysteresis: rendering starts once the ring holds kAudioRefillFrames and, once started,
      // continues regardless of the fill.
      if (g_rendering || queued >= (uint32_t)kAudioRefillFrames) {
        g_rendering = true;
        if (g_render_fn)
          g_render_fn(g_block, g_block_frames, 2);
        else
          audio_render(g_block, g_block_frames, 2);
        // Re-read after rendering, because rendering itself drains the ring.
        if (ring_queued() < (uint32_t)kAudioStopFrames) g_rendering = false;
      } else {
        // Silence while the ring refills, but first the rest of the fade-out an underrun began
        // (a block that ended before its fade did): cut short, the sound drops at once, and the
        // resampler would play the rest after the gap, a click on each side of it.
        audio_fade_out(g_block, g_block_frames);
        audio_stats_underflow(queued, (uint32_t)g_block_frames);
      }
      // Either branch leaves a full block to hand out; positions count samples, two per frame.
      g_read = 0;
      g_end = g_block_frames * 2;
    }
    int bytes = (g_end - g_read) * 2;
    // Trimmed to an even byte count so a sample is never split; a one-byte request yields 0 and
    // ends the loop.
    if (bytes > want) bytes = want & ~1;
    if (bytes <= 0) break;
    // 128 is unity gain, so the samples are copied unchanged; below that they are mixed at the
    // scale into a zeroed buffer.
    if (scale >= 128) {
      memcpy(dst, g_block + g_read, (size_t)bytes);
    } else {
      memset(dst, 0, (size_t)bytes);
      SDL_MixAudioFormat(dst, reinterpret_cast<const Uint8*>(g_block + g_read), AUDIO_S16LSB, (Uint32)bytes,
                         scale);
    }
    g_read += bytes / 2;
    dst += bytes;
    want -= bytes;
  }
  emulator_mutex_unlock();
  // Whatever the block could not supply, after a break or with no block, is silence.
  if (want > 0) memset(dst, 0, (size_t)want);
  // A null stream is the test path; the bytes stay in g_scratch for audio_device_pull_for_tests.
  if (stream) SDL_PutAudioStreamData(stream, g_scratch, additional);
}

void audio_device_pull_for_tests(int16_t* out, int bytes) {
  host_audio_callback(nullptr, nullptr, bytes, bytes);
  memcpy(out, g_scratch, (size_t)bytes);
}

bool audio_device_open(int freq, int samples) {
  g_open_error[0] = 0;
  int n = platform_sdl_audio_output_count();
  host_log("audio outputs: %d device(s)", n < 0 ? 0 : n);
  for (int i = 0; i < n && i < 8; ++i) {
    const char* name = platform_sdl_audio_output_name(i);
    host_log("audio output[%d]: %s", i, name ? name : "(unnamed)");
  }
  g_stream = SDL_OpenAudioDeviceStream(freq, AUDIO_S16LSB, 2, samples, host_audio_callback, nullptr);
  if (!g_stream) {
    // Kept now: a later failure elsewhere (the window, the renderer) replaces SDL's error text.
    const char* why = SDL_GetError();
    snprintf(g_open_error, sizeof g_open_error, "%s", why && *why ? why : "the sound system gave no reason");
    host_log("audio device open FAILED: %s", g_open_error);
    return false;
  }
  int have_freq = freq, have_channels = 2, have_samples = 0;
  SDL_AudioFormat fmt = AUDIO_S16LSB;
  // The device may grant a different rate; g_rate and the block size follow what was granted, not
  // FREQ.
  SDL_GetAudioStreamFormat(g_stream, &have_freq, &fmt, &have_channels, &have_samples);
  g_rate = have_freq;
  // The callback reads the block under this mutex.
  emulator_mutex_lock();
  bool ok = block_alloc(g_rate);
  emulator_mutex_unlock();
  if (!ok) {
    SDL_DestroyAudioStream(g_stream);
    g_stream = nullptr;
    snprintf(g_open_error, sizeof g_open_error, "%s", "out of memory for the sound block");
    host_log("audio device open FAILED: out of memory");
    return false;
  }
  // Static so the registered hooks outlive this call.
  static const AudioDeviceHooks hooks = {reset_refill, clear_stream};
  audio_set_device_hooks(&hooks);
  host_deferred_set(audio_backpressure_wait);
  audio_output_rate_set((double)g_rate);
  host_log("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d", g_rate, freq, have_channels,
           have_samples, g_block_frames);
  // Streams open paused; sound starts now.
  SDL_ResumeAudioStreamDevice(g_stream);
  return true;
}

// Pauses before destroying so the stream is stopped first. Safe to call when nothing is open; the
// open error and test hooks are left as they are.
void audio_device_close() {
  if (g_stream) {
    SDL_PauseAudioStreamDevice(g_stream);
    SDL_DestroyAudioStream(g_stream);
  }
  g_stream = nullptr;
  host_deferred_set(nullptr);
  audio_set_device_hooks(nullptr);
  free(g_block);
  g_block = nullptr;
  free(g_scratch);
  g_scratch = nullptr;
  g_scratch_size = 0;
  g_rate = 0;
}

const char* audio_device_open_error() { return g_open_error; }

bool audio_device_is_open() { return g_stream != nullptr; }
int audio_device_rate() { return g_stream ? g_rate : 0; }

void audio_device_pause(bool paused) {
  if (!g_stream) return;
  if (paused)
    SDL_PauseAudioStreamDevice(g_stream);
  else
    SDL_ResumeAudioStreamDevice(g_stream);
}

void volume_init() {
  if (g_config.volume < 0) g_config.volume = 0;
  if (g_config.volume > 100) g_config.volume = 100;
  // Maps 0..100 to 0..128, rounded: 100 gives 128, 50 gives 64, 5 gives 6.
  audio_volume_scale_set((g_config.volume * 128 + 50) / 100);
}

// Steps by 5 and re-clamps through volume_init: 100 stepped up becomes 105 and is clamped back to
// 100. The change is flagged for saving and shown.
void volume_step(int direction) {
  g_config.volume += 5 * direction;
  g_settings_changed = true;
  volume_init();
  overlay_volume_show(g_config.volume);
}

int volume_scale() { return audio_volume_scale(); }

void audio_device_set_source_for_tests(AudioBlockRenderFn render, AudioQueuedFn queued) {
  g_render_fn = render;
  g_queued_fn = queued;
}

bool audio_device_prepare_for_tests(int rate) {
  g_rate = rate;
  return block_alloc(rate);
}
