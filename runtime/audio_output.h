// The audio output path: turns the S-DSP output ring (nominally 32,040 frames a second) into
// the blocks the host's audio device asks for on its own thread. It waits until enough sound is
// buffered, resamples with a rate that follows the ring's fill level so producer and consumer
// stay locked together, fades in after a gap and out on an underrun, and mixes the MSU-1 on top.
// Also here: the main thread's audio back-pressure wait, the resynchronisation after an overlay,
// the master volume the audio thread reads, and the WAV drain of headless runs.
#pragma once
#include <cstdint>
#include <cstdio>

struct DspState;

constexpr int kAudioPrimeFrames = 2136;
constexpr int kAudioFadeFrames = 64;
constexpr uint32_t kAudioBackpressureFrames = 4096;
constexpr uint64_t kAudioBackpressureGiveUpMs = 250;

struct ResamplerState {
  uint8_t priming;
  double smoothed;  // negative: none yet
  double fraction;
  uint8_t fade_in_active;
  int fade_in_count;
  int fade_out;
  int16_t last_left, last_right;
};
extern ResamplerState g_resampler;

// Fills `frames` interleaved stereo 16-bit frames from the attached console's S-DSP ring under
// the emulator lock (taken on the raw mutex: this is the audio thread), then mixes the MSU-1.
// Silence without a console or for a channel count other than 2.
void audio_render(int16_t* block, int frames, int channels);
void audio_resample(DspState* ring, int16_t* block, int frames);
void audio_fade_out(int16_t* block, int frames);
// Priming again, after the 64-frame fade-out has run down (console reset, state load).
void resampler_reset();

// Statistics hooks of the audio path (installed by the host's journals; may be null).
struct AudioOutputStatsHooks {
  void (*priming)(uint32_t occupancy);
  void (*underflow)(uint32_t occupancy, uint32_t missing);
};
void audio_output_set_stats_hooks(const AudioOutputStatsHooks* hooks);

// Master volume scale 0-128 (128 is unity), written by the main thread, read by the audio thread.
void audio_volume_scale_set(int scale);
int audio_volume_scale();
// Scales `samples` 16-bit samples by the master volume.
void audio_apply_volume(int16_t* samples, int count);

// Back-pressure: the host installs audio_backpressure_wait with host_deferred_set once its
// audio device is open. The ring it watches, the clock and the sleep are injectable.
void audio_backpressure_wait();
using AudioRingSourceFn = DspState* (*)();
using AudioClockMsFn = uint64_t (*)();
using AudioSleepMsFn = void (*)(uint32_t ms);
void audio_backpressure_set_ring_source(AudioRingSourceFn fn);  // null: the attached console's
void audio_set_clock(AudioClockMsFn now, AudioSleepMsFn sleep);  // null: the system's

// After an overlay, an in-game launcher or a state epoch change. The two device hooks are the
// host audio device's: drop its refill state and the rest of its current block (under the
// lock), and clear the data queued in its stream (after).
struct AudioDeviceHooks {
  void (*reset_refill)();
  void (*clear_stream)();
};
void audio_set_device_hooks(const AudioDeviceHooks* hooks);
void audio_resync();

// WAV output of headless runs: the ring drained into a stereo 16-bit file at 32,040 Hz.
struct WavWriter {
  FILE* file;
  uint64_t frames;
};
bool wav_open(WavWriter* w, const char* path);
// Appends every frame waiting in the ring and consumes them; answers the frames written.
uint32_t wav_drain_ring(WavWriter* w, DspState* ring);
// Drains the attached console's ring, under the emulator lock.
uint32_t audio_wav_drain(WavWriter* w);
// Writes the final sizes into the header and closes; false when a write failed.
bool wav_close(WavWriter* w);
