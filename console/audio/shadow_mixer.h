// The shadow mixer: a higher-fidelity mix of the S-DSP's eight voices (floating point, cubic
// interpolation, no intermediate clamping) that replaces the emulated main mix only while it
// demonstrably sounds like it. It compares its own levels with the emulated mix over windows of
// 65,536 samples (about two seconds) and falls back to the emulated mix when they diverge, for
// example when a sound driver uses a feature it does not model. Armed by QUARTZLINE_AUDIO_SHADOW
// (any value but "0"); only the per-sample S-DSP engine consults it.
#pragma once
#include <cstdint>

struct DspState;

constexpr int kShadowHistory = 1024;

struct ShadowMixer {
  double levels[4];  // emulated left, right, shadow left, right
  int decimation;    // 0-63
  float history[4][kShadowHistory];
  int fill;
  double gain;
  uint8_t calibrated;
  double calibration[3];
  int calibration_count;  // ratios recorded (the ring keeps the last three)
  int calibration_attempts;
  uint8_t trusted;
  int mismatch;
  int good_windows, required_good;
  int demotions;
  char message[160];
  uint8_t enabled;
};

// Installs the mixer's hooks into the S-DSP; S-DSPs created afterwards get a mixer when armed.
void shadow_mixer_install();
ShadowMixer* shadow_mixer_create();
void shadow_mixer_destroy(ShadowMixer* mixer);
void shadow_mixer_reset(ShadowMixer* mixer);
// The per-sample engine's main pair after main volume, before echo; replaced while trusted.
void shadow_mixer_step(ShadowMixer* mixer, DspState* dsp, int* left, int* right);
// The shadow pair of the voices as they stand.
void shadow_mixer_mix(const ShadowMixer* mixer, const DspState* dsp, float* left, float* right);
// One sample of the comparison (values scaled to -1..1); judges each full window.
void shadow_mixer_analyse(ShadowMixer* mixer, double emu_l, double emu_r, double sh_l, double sh_r);
// The decision on one judged window: correlation f, level ratio e.
void shadow_mixer_judge(ShadowMixer* mixer, double f, double e);
