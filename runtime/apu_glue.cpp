#include "runtime/apu_glue.h"

#include <cstdio>

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/spc_upload.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/host_glue.h"
#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/watchdog.h"

namespace {

bool bridge_running() { return interp_active != 0; }

ApuSyncLink g_link = {
    &g_cpu.master_clock, &g_frame_counter, &apu_touch_count, interp_access_offset, bridge_running, nullptr,
    apu_clock_elastic_enabled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

ApuSyncLink* runtime_apu_sync_link() { return &g_link; }
void runtime_apu_sync_install() { apu_sync_set_link(&g_link); }

void runtime_apu_frame_start() {
  emulator_lock();
  apu_sync_frame_start();
  // The statistics count each sync's samples by its run (apu_samples_over), not as the S-DSP
  // works them out: they need no up-to-date S-DSP at the end of every run.
  if (SnesConsole* c = bus_console()) apu_dsp_hold(c->apu);
  emulator_unlock();
}

void runtime_apu_frame_end() {
  emulator_lock();
  if (SnesConsole* c = bus_console()) apu_dsp_release(c->apu);
  emulator_unlock();
}

bool apu_direct_upload_game(CpuState* cpu) {
  SnesConsole* c = bus_console();
  if (!c || !c->apu) return false;
  uint16_t d = cpu->D;
  uint32_t addr24 = (uint32_t)bus_read8(cpu, 0, d) | (uint32_t)bus_read8(cpu, 0, (uint16_t)(d + 1)) << 8 |
                    (uint32_t)bus_read8(cpu, 0, (uint16_t)(d + 2)) << 16;
  const uint8_t* p = rom_pointer(addr24);
  // The pointer is the game's: it must land inside the image, and the stream may use only the
  // bytes from there to the image's end.
  if (!rom_image || p < rom_image || p >= rom_image + rom_image_size) {
    fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", addr24 >> 16, addr24 & 0xFFFF);
    return false;
  }
  size_t available = (size_t)(rom_image + rom_image_size - p);
  return apu_upload_stream(c->apu, &c->sound_budget, p, available, addr24, true);
}
