// Small services the host, run-ahead and the sound catch-up take from the runtime: the host's
// output sample rate, the S-DSP output ring's written-frame counter, and the switch that lets
// the frame-boundary sound clock follow the master cycles a frame really took. The deferred-work
// callback (host_deferred_set, host_deferred_run) lives in common/emulator_lock.h.
#pragma once
#include <cstdint>

// The host's output sample rate in Hz: 32,040 until the host sets it.
double audio_output_rate();
void audio_output_rate_set(double hz);

// Under the emulator lock, the S-DSP output ring's written-frame counter of the console the bus
// is attached to; 0 without a console. The set keeps the S-DSP's own floor.
uint32_t dsp_sample_pos_get();
void dsp_sample_pos_set(uint32_t pos);

// Makes the frame-boundary sound clock follow the master cycles elapsed in each frame instead of
// a fixed 17,088 ticks a frame. Set once by the host at the end of its start-up.
void apu_clock_elastic_enable();
bool apu_clock_elastic_enabled();
