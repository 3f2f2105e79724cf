/*
 * Gives the console its devices: the picture and sound units are created, reset and called
 * straight through, the DMA unit is only a 128-byte register file, and most DMA, HDMA and input
 * calls just count themselves in g_stand_in_trace. The video hooks tie the picture unit to one
 * console through a file-scope pointer, so they must be installed before rendering, and
 * uninstalling clears them only for the console that installed them. Each call that reaches a
 * device on the console record first checks it for null and then does nothing or reads 0.
 */
#include "console/devices/stand_ins.h"

#include <cstdlib>
#include <cstring>

#include "console/audio/apu.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"

// Until the DMA unit lands, its record is the bare register file: enough for reads and writes of
// $4300-$437F and for MDMAEN to size its charge.
struct DmaState {
  SnesConsole* owner;
  uint8_t regs[0x80];
};

StandInTrace g_stand_in_trace;

// Zeroes every counter and every last-seen value at once.
void stand_in_trace_clear() { memset(&g_stand_in_trace, 0, sizeof g_stand_in_trace); }

namespace {

SnesConsole* g_video_console = nullptr;

int video_line() { return g_video_console ? g_video_console->line : 0; }
int video_position() { return g_video_console ? g_video_console->position : 0; }
uint8_t video_wrio_latch() { return g_video_console ? g_video_console->wrio_bit7 : 1; }
uint8_t video_hdmaen() { return g_snes_globals.hdma_enable_shadow; }

}  // namespace

PpuState* devices_ppu_create() {
  PpuState* ppu = ppu_create();
  if (ppu) ppu_reset(ppu);
  return ppu;
}

ApuState* devices_apu_create() {
  ApuState* apu = apu_create();
  if (apu) apu_reset(apu);
  return apu;
}

DmaState* devices_dma_create(SnesConsole* console) {
  DmaState* d = (DmaState*)calloc(1, sizeof(DmaState));
  if (!d) return nullptr;
  d->owner = console;
  // Registers start at $FF, so a read before any write returns $FF.
  memset(d->regs, 0xFF, sizeof d->regs);
  return d;
}

void devices_ppu_free(PpuState* ppu) {
  if (ppu) ppu_destroy(ppu);
}
void devices_apu_free(ApuState* apu) {
  if (apu) apu_destroy(apu);
}
void devices_dma_free(DmaState* dma) { free(dma); }

void devices_install_video_hooks(SnesConsole* console) {
  // Static so the table still exists after this function returns; its frame hook is null, so the
  // frame counter takes its default.
  static PpuConsoleHooks hooks;
  g_video_console = console;
  hooks = PpuConsoleHooks{console->ppu, video_line, video_position, video_wrio_latch, nullptr, video_hdmaen};
  ppu_set_console_hooks(&hooks);
  ppu_hv_latch_hook = snes_hv_position;
  snes_install_hv_source(console);
}

void devices_uninstall_video_hooks(SnesConsole* console) {
  // Only the console that installed the hooks removes them; a call for any other console leaves
  // them in place.
  if (g_video_console != console) return;
  g_video_console = nullptr;
  ppu_set_console_hooks(nullptr);
  ppu_hv_latch_hook = nullptr;
  snes_install_hv_source(nullptr);
}

void devices_ppu_write(SnesConsole* console, uint8_t reg, uint8_t value) {
  if (console->ppu) ppu_write(console->ppu, reg, value);
}

uint8_t devices_ppu_read(SnesConsole* console, uint8_t reg) {
  // ppu_read takes a full address, so the register's low byte is placed into $21xx.
  return console->ppu ? ppu_read(console->ppu, (uint16_t)(0x2100 | reg)) : 0;
}

void devices_ppu_vram_word(SnesConsole* console, uint16_t word) {
  // Whole words only: no address remapping and no increment-mode test on this path.
  PpuState* ppu = console->ppu;
  if (!ppu) return;
  // The word address wraps into the 32768-word array while the latch keeps its unmasked value: at
  // $7FFF with step 1 this writes word $7FFF and leaves the latch at $8000, which the next write
  // maps to word 0.
  uint16_t at = ppu->vram_addr & 0x7FFF;
  ppu->vram[at] = word;
  ppu->vram_writes++;
  ws_bg_mirror_write(at, word);
  ppu->vram_addr = (uint16_t)(ppu->vram_addr + ppu->vram_step);
}

void devices_ppu_journal_flip(SnesConsole*) { ppu_journal_flip(); }
void devices_ppu_journal_record(SnesConsole*, uint16_t reg, uint16_t line, uint8_t value) {
  ppu_journal_record(reg, line, value);
}

void devices_apu_sync_port(SnesConsole*, uint16_t) { g_stand_in_trace.apu_syncs++; }

uint8_t devices_apu_read_port(SnesConsole* console, uint8_t port) {
  // Only four ports exist, so the port number is taken modulo 4.
  return console->apu ? apu_read_port(console->apu, port & 3) : 0;
}

void devices_apu_write_port(SnesConsole* console, uint8_t port, uint8_t value) {
  if (console->apu) apu_write_port(console->apu, port & 3, value);
}

void devices_apu_run(SnesConsole* console, uint32_t ticks) {
  if (console->apu) apu_run(console->apu, ticks);
}

uint8_t devices_dma_read_register(SnesConsole* console, uint16_t addr) {
  g_stand_in_trace.dma_reads++;
  g_stand_in_trace.last_dma_addr = addr;
  // addr & 0x7F maps $4300-$437F onto the 128 bytes, e.g. $4315 reads regs[0x15].
  return console->dma ? console->dma->regs[addr & 0x7F] : 0;
}

void devices_dma_write_register(SnesConsole* console, uint16_t addr, uint8_t value) {
  g_stand_in_trace.dma_writes++;
  g_stand_in_trace.last_dma_addr = addr;
  g_stand_in_trace.last_dma_value = value;
  if (console->dma) console->dma->regs[addr & 0x7F] = value;
}

uint32_t devices_dma_channel_size(SnesConsole* console, int channel) {
  if (!console->dma) return 0;
  // Each channel owns 16 bytes, and bytes 5 and 6 form a little-endian count: channel 2 reads
  // regs[0x25] as the low byte and regs[0x26] as the high byte.
  const uint8_t* r = console->dma->regs + ((channel & 7) << 4);
  return (uint32_t)r[5] | (uint32_t)r[6] << 8;
}

void devices_dma_start(SnesConsole*, uint8_t value, bool hdma) {
  if (hdma) {
    g_stand_in_trace.hdma_starts++;
    g_stand_in_trace.last_hdma_value = value;
  } else {
    g_stand_in_trace.dma_starts++;
  }
}
// Returns false on every call, so no transfer ever advances.
bool devices_dma_step(SnesConsole*) { return false; }
void devices_hdma_init_frame(SnesConsole*) { g_stand_in_trace.hdma_frames++; }
void devices_hdma_run_line(SnesConsole*) { g_stand_in_trace.hdma_lines++; }

void devices_input_auto_read(SnesConsole*) { g_stand_in_trace.auto_reads++; }
uint8_t devices_input_serial_read(SnesConsole*, int) { return 0; }
void devices_input_latch_write(SnesConsole*, uint8_t) {}
uint8_t devices_input_auto_register(SnesConsole*, uint16_t) { return 0; }

namespace {
// One value shared by every console rather than kept per console.
uint8_t g_wrio = 0xFF;
}
void devices_input_wrio_write(SnesConsole*, uint8_t value) { g_wrio = value; }
// Only bits 6 and 7 of the last WRIO write read back; the other six bits read 0.
uint8_t devices_input_rdio(SnesConsole*) { return g_wrio & 0xC0; }
