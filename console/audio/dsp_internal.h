// Shared between the S-DSP's files; not part of the sound unit's face.
#pragma once
#include <cstdint>

struct DspState;

uint16_t dsp_rate_period(int rate);
// Stores one produced frame into the output ring (or drops it when the ring is full).
void dsp_ring_put(DspState* d, int left, int right);
// The per-clock engine's view of a register write.
void dsp_clock_register_written(DspState* d, int reg, uint8_t value);

enum : uint8_t { kDspEnvRelease = 0, kDspEnvAttack = 1, kDspEnvDecay = 2, kDspEnvSustain = 3 };

// One envelope step outside release, as the hardware computes it every sample: the next level
// is worked out (and the mode moves on: attack into decay when the level leaves 0-2047, decay
// into sustain when the level's top three bits reach the sustain level) on every sample, but
// the level is only kept when `rate` fires. `hidden` is the unclamped result, which the bent
// GAIN line compares with $600. Both engines call this so that they step alike.
struct DspEnvelopeStep {
  int level;  // the level to keep when the rate fires
  int rate;
};
inline DspEnvelopeStep dsp_envelope_next(int env, int16_t* hidden, uint8_t* mode, uint8_t adsr1, uint8_t adsr2,
                                         uint8_t gain) {
  int rate;
  int env_data = adsr2;
  if (adsr1 & 0x80) {
    if (*mode >= kDspEnvDecay) {
      env--;
      env -= env >> 8;
      rate = env_data & 0x1F;
      if (*mode == kDspEnvDecay) rate = ((adsr1 >> 3) & 0x0E) + 0x10;
    } else {
      rate = (adsr1 & 0x0F) * 2 + 1;
      env += rate < 31 ? 0x20 : 0x400;
    }
  } else {
    env_data = gain;
    int gain_mode = env_data >> 5;
    if (gain_mode < 4) {  // direct level
      env = env_data * 0x10;
      rate = 31;
    } else {
      rate = env_data & 0x1F;
      if (gain_mode == 4) {
        env -= 0x20;
      } else if (gain_mode == 5) {
        env--;
        env -= env >> 8;
      } else {
        env += 0x20;
        if (gain_mode == 7 && (unsigned)*hidden >= 0x600) env += 0x8 - 0x20;
      }
    }
  }
  if ((env >> 8) == (env_data >> 5) && *mode == kDspEnvDecay) *mode = kDspEnvSustain;
  *hidden = (int16_t)env;
  // Unsigned: a linear decrease below 0 leaves the range too.
  if ((unsigned)env > 0x7FF) {
    env = env < 0 ? 0 : 0x7FF;
    if (*mode == kDspEnvAttack) *mode = kDspEnvDecay;
  }
  return {env, rate};
}
