// Shared between the S-DSP's files; not part of the sound unit's face.
#pragma once
#include <cstdint>

struct DspState;

uint16_t dsp_rate_period(int rate);
// Stores one produced frame into the output ring (or drops it when the ring is full).
void dsp_ring_put(DspState* d, int left, int right);
// The per-clock engine's view of a register write.
void dsp_clock_register_written(DspState* d, int reg, uint8_t value);
