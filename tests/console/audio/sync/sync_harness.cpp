/*
 * Runs a cartridge image on a fresh console with the LLE interpreter, whose bus callbacks count
 * sound-port accesses into the global harness state. The ApuSyncLink points at that state's master
 * clock, frame counter and touch count, so the synchronisation sees what the loop advances. Each
 * step runs one opcode, catches the console up and, outside budget mode, closes and reopens a
 * frame at each boundary; results and sound-unit state are copied out before the link and console
 * are torn down.
 */
#include "sync_harness.h"

#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/apu_glue.h"
#include "runtime/bus.h"
#include "cpu/lle_cpu.h"
#include "runtime/cpu_state.h"

namespace {

struct Harness {
  SnesConsole* console;
  uint64_t master;
  uint32_t frame;
  uint64_t touch;
};
Harness g_h;

bool is_port(uint32_t a) {
  uint16_t lo = (uint16_t)a;
  // Bank bit 6 clear and offset $2140 to $217F: $00:2140 and $80:2143 match, $7E:2140 and $40:2140
  // do not.
  return ((a >> 16) & 0x40) == 0 && lo >= 0x2140 && lo < 0x2180;
}

// Port accesses count as native touches: budget mode turns them into sound-unit time.
uint8_t rd(void*, uint32_t a) {
  if (is_port(a)) g_h.touch += 256;
  return snes_read(g_h.console, a & 0xFFFFFF);
}
void wr(void*, uint32_t a, uint8_t v) {
  if (is_port(a)) g_h.touch += 256;
  snes_write(g_h.console, a & 0xFFFFFF, v);
}

// The host clock never moves, so time-based budget growth does not depend on wall time.
uint64_t fixed_ms() { return 1000; }

}  // namespace

void sync_reset_globals(bool master_clock) {
  if (master_clock) setenv("QUARTZLINE_APU_MASTER_CLOCK", "1", 1);
  else unsetenv("QUARTZLINE_APU_MASTER_CLOCK");
  // The cache is cleared before the settings reload so the changed variable is read.
  env_cache_clear_for_tests();
  memset(&g_apu_sync, 0, sizeof g_apu_sync);
  apu_sync_settings_reload();
}

SyncRun sync_run_cart(const std::vector<uint8_t>& image, SyncMode mode, bool direct, uint32_t max_frames,
                      uint32_t result_bytes) {
  SyncRun out;
  sync_reset_globals(mode == SyncMode::kMaster);
  // Work RAM starts zeroed because any non-zero byte at $0000 or $0001 is taken as the verdict.
  memset(g_ram, 0, sizeof g_ram);
  g_h = Harness{};
  g_h.console = snes_create(g_ram);
  if (!g_h.console || !snes_load(g_h.console, image.data(), image.size())) return out;
  bus_attach_console(g_h.console);

  ApuSyncLink link{};
  link.master_clock = &g_h.master;
  link.frame_counter = &g_h.frame;
  link.touch_count = &g_h.touch;
  link.now_ms = fixed_ms;
  apu_sync_set_link(&link);
  apu_sync_clocks_reset();

  LleCpu* cpu = lle_cpu_create(nullptr, rd, wr);
  lle_cpu_reset(cpu);
  const bool frames = mode != SyncMode::kBudget;
  if (frames) apu_sync_frame_start();
  uint64_t frame_end = kMasterCyclesPerGuestFrame;
  uint32_t stop_frame = max_frames;
  while (g_h.frame < stop_frame) {
    // Reaching $01:8000 means the upload routine was just called; it is served directly and
    // control returns to the caller without running it.
    if (direct && cpu->pb == 0x01 && cpu->pc == 0x8000) {
      CpuState st;
      cpu_state_init(&st, g_ram);
      st.D = cpu->dp;
      out.upload_ok = apu_direct_upload_game(&st);
      out.direct_uploads++;
      // Return as RTL would.
      uint16_t sp = cpu->sp;
      uint8_t lo = snes_read(g_h.console, (uint16_t)(sp + 1));
      uint8_t hi = snes_read(g_h.console, (uint16_t)(sp + 2));
      uint8_t bank = snes_read(g_h.console, (uint16_t)(sp + 3));
      cpu->sp = (uint16_t)(sp + 3);
      // JSL pushed the address of its own last byte, so one is added: stacked bytes $05, $80, $00
      // resume at $00:8006.
      cpu->pc = (uint16_t)((lo | hi << 8) + 1);
      cpu->pb = bank;
      continue;
    }
    uint32_t cycles = runOpcode(cpu);
    g_h.master += cycles * 8ull;
    snes_catch_up(g_h.console, g_h.master);
    if (g_h.master >= frame_end) {
      // Frame ends advance by a fixed step, so an opcode overshooting a boundary does not shift
      // the later ones.
      frame_end += kMasterCyclesPerGuestFrame;
      g_h.frame++;
      if (frames) {
        apu_sync_frame_boundary(g_h.console->apu);
        apu_sync_frame_start();
      }
    }
    // Two more frames after the verdict let the sound unit finish its last instructions.
    if (!out.finished && (g_ram[0] | g_ram[1])) {
      out.finished = true;
      stop_frame = g_h.frame + 2;
    }
  }
  out.frames = g_h.frame;
  out.result = (uint16_t)(g_ram[0] | g_ram[1] << 8);
  out.results.assign(g_ram + 0x1000, g_ram + 0x1000 + result_bytes);
  ApuState* apu = g_h.console->apu;
  out.sound_ram.assign(apu->ram, apu->ram + sizeof apu->ram);
  out.spc = *apu->processor;
  out.timeouts = g_apu_sync.timeouts;
  lle_cpu_destroy(cpu);
  apu_sync_set_link(nullptr);
  bus_attach_console(nullptr);
  snes_destroy(g_h.console);
  return out;
}
