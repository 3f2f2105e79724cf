/*
 * Holds the host's output rate and the elastic sound-clock switch as plain file-level values. It
 * also reads or sets the bus console's S-DSP written-frame counter, bracketing each access with
 * the emulator lock and syncing the S-DSP first.
 */
#include "runtime/host_glue.h"

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"

namespace {
double g_output_rate = 32040.0;
bool g_elastic = false;

// Up to the unit's tick (a frame in progress holds the S-DSP back); under the emulator lock.
DspState* attached_dsp() {
  SnesConsole* c = bus_console();
  if (!c || !c->apu) return nullptr;
  apu_dsp_sync(c->apu);
  return c->apu->sound_generator;
}
}  // namespace

double audio_output_rate() { return g_output_rate; }
void audio_output_rate_set(double hz) { g_output_rate = hz; }

uint32_t dsp_sample_pos_get() {
  emulator_lock();
  DspState* dsp = attached_dsp();
  // Without a console or sound unit the position reads as 0, and a set is dropped.
  uint32_t pos = dsp ? dsp_write_count(dsp) : 0;
  emulator_unlock();
  return pos;
}

void dsp_sample_pos_set(uint32_t pos) {
  emulator_lock();
  if (DspState* dsp = attached_dsp()) dsp_set_write_count(dsp, pos);
  emulator_unlock();
}

void apu_clock_elastic_enable() { g_elastic = true; }
bool apu_clock_elastic_enabled() { return g_elastic; }
