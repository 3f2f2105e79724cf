// The host's sound device: one playback stream whose callback renders the console's sound in
// blocks of about one guest frame, waits for the output ring to fill before it starts, and applies
// the master volume.
#pragma once
#include <cstdint>

struct PlatformAudioStream;

constexpr int kAudioRefillFrames = 2136;  // queued frames before rendering starts
constexpr int kAudioStopFrames = 4;       // below this after a block, wait for a refill again

// Frames per block for a device rate: about one guest frame of output.
int audio_block_frames(int device_rate);
// Clamps of the [Sound] settings: frequency outside 11,025..48,000 -> 44,100; channels 0 or above
// 2 -> 2; samples 0 or not a power of two -> 2,048.
void audio_settings_clamp(int32_t* freq, int32_t* channels, int32_t* samples);

// Opens the default playback device (signed 16-bit, stereo, FREQ). Logs and returns false when
// none can be opened.
bool audio_device_open(int freq, int samples);
// The reason the last audio_device_open failed, as the sound system gave it then ("" after one
// that worked).
const char* audio_device_open_error();
void audio_device_close();
bool audio_device_is_open();
int audio_device_rate();
void audio_device_pause(bool paused);

void host_audio_callback(void* userdata, PlatformAudioStream* stream, int additional, int total);

// Master volume: clamps Volume to 0..100 and derives the scale (128 = unity).
void volume_init();
void volume_step(int direction);
int volume_scale();
// Tests: where the block rendering and the ring fill come from (null: the console's).
using AudioBlockRenderFn = void (*)(int16_t* block, int frames, int channels);
using AudioQueuedFn = uint32_t (*)();
void audio_device_set_source_for_tests(AudioBlockRenderFn render, AudioQueuedFn queued);
// Tests: allocates the block for a rate without opening a device.
bool audio_device_prepare_for_tests(int rate);
// Tests: runs the callback for BYTES and copies what it produced into OUT.
void audio_device_pull_for_tests(int16_t* out, int bytes);
