/*
 * Every link between the console record and the units around it passes through here: the picture
 * processor, the sound unit's ports, the DMA unit and the controller ports. Units are created,
 * reset and freed here, register accesses are routed, and crossings are counted in the global
 * trace. The picture and sound paths check for a missing unit and return 0 or do nothing. The DMA
 * paths use console->dma unchecked, so they need a DMA unit. One console at a time feeds the
 * picture processor's line, position and latch queries. It is set through a file-level pointer and
 * a static hook record, installed by devices_install_video_hooks and removed only by that same
 * console.
 */
#include "console/devices/device_links.h"

#include <cstdlib>
#include <cstring>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/devices/dma.h"
#include "console/devices/pads.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"

// The counters only grow here. Only device_link_trace_clear zeroes them.
DeviceLinkTrace g_device_link_trace;

void device_link_trace_clear() { memset(&g_device_link_trace, 0, sizeof g_device_link_trace); }

namespace {

// This is the console whose counters the picture processor reads. When it is null, the hook
// functions below return defaults.
SnesConsole* g_video_console = nullptr;

// With no console installed, line and position read 0 and the WRIO latch bit reads 1.
int video_line() { return g_video_console ? g_video_console->line : 0; }
int video_position() { return g_video_console ? g_video_console->position : 0; }
uint8_t video_wrio_latch() { return g_video_console ? g_video_console->wrio_bit7 : 1; }
// Unlike its neighbours, this reads a global shadow rather than the installed console.
uint8_t video_hdmaen() { return g_snes_globals.hdma_enable_shadow; }

}  // namespace

// A unit is reset before it is returned. If creation fails, null comes back unreset.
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

DmaState* devices_dma_create(SnesConsole* console) { return dma_create(console); }

void devices_ppu_free(PpuState* ppu) {
  if (ppu) ppu_destroy(ppu);
}
void devices_apu_free(ApuState* apu) {
  if (apu) apu_destroy(apu);
}
void devices_dma_free(DmaState* dma) { dma_free(dma); }

void devices_install_video_hooks(SnesConsole* console) {
  // The record is static so that the pointer handed to ppu_set_console_hooks stays valid after
  // return. A later install overwrites it, and the newer console takes over.
  static PpuConsoleHooks hooks;
  g_video_console = console;
  hooks = PpuConsoleHooks{console->ppu, video_line, video_position, video_wrio_latch, nullptr, video_hdmaen};
  ppu_set_console_hooks(&hooks);
  ppu_hv_latch_hook = snes_hv_position;
  snes_install_hv_source(console);
}

void devices_uninstall_video_hooks(SnesConsole* console) {
  // Only the installed console can take the hooks down. Tearing down a different console leaves
  // the active one wired.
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
  // The register comes in as its low byte and is read at $21xx. For example, reg 0x37 reads $2137.
  // With no picture processor the result is 0.
  return console->ppu ? ppu_read(console->ppu, (uint16_t)(0x2100 | reg)) : 0;
}

void devices_ppu_vram_word(SnesConsole* console, uint16_t word) {
  // Whole words only: no address remapping and no increment-mode test on this path.
  if (console->ppu) ppu_vram_word_write(console->ppu, word);
}

void devices_ppu_journal_flip(SnesConsole*) { ppu_journal_flip(); }
void devices_ppu_journal_record(SnesConsole*, uint16_t reg, uint16_t line, uint8_t value) {
  ppu_journal_record(reg, line, value);
}

// The sync is counted even when there is no sound unit. A catch-up runs only when apu_sync_port
// returns true. The budget is passed by pointer so the sync can adjust it.
void devices_apu_sync_port(SnesConsole* console, uint16_t addr) {
  g_device_link_trace.apu_syncs++;
  if (console->apu && apu_sync_port(console->apu, &console->sound_budget, addr)) snes_apu_catch_up(console);
}

uint8_t devices_apu_read_port(SnesConsole* console, uint8_t port) {
  if (!console->apu) return 0;
  // The port is masked to 0-3, so port 5 reads $2141. The raw byte goes through the read filter,
  // and the filtered value is both logged as 'R' and returned.
  uint16_t addr = (uint16_t)(0x2140 | (port & 3));
  uint8_t v = apu_port_read_filter(addr, apu_read_port(console->apu, port & 3));
  apu_port_log_cpu(console->apu, addr, 'R', v);
  return v;
}

void devices_apu_write_port(SnesConsole* console, uint8_t port, uint8_t value) {
  if (!console->apu) return;
  // When prepare asks for it, the console catches the sound unit up before the write lands.
  if (apu_port_write_prepare(console->apu, &console->sound_budget)) snes_apu_catch_up(console);
  apu_port_write_land(console->apu, (uint16_t)(0x2140 | (port & 3)), value);
}

void devices_apu_run(SnesConsole* console, uint32_t ticks) {
  if (console->apu) apu_run(console->apu, ticks);
}

uint8_t devices_dma_read_register(SnesConsole* console, uint16_t addr) {
  g_device_link_trace.dma_reads++;
  g_device_link_trace.last_dma_addr = addr;
  return dma_read_register(console->dma, addr);
}

void devices_dma_write_register(SnesConsole* console, uint16_t addr, uint8_t value) {
  g_device_link_trace.dma_writes++;
  g_device_link_trace.last_dma_addr = addr;
  g_device_link_trace.last_dma_value = value;
  dma_write_register(console->dma, addr, value);
}

// The channel is masked to 0-7, and the count is returned as stored in $43x5/$43x6.
uint32_t devices_dma_channel_size(SnesConsole* console, int channel) { return console->dma->ch[channel & 7].count; }

void devices_dma_start(SnesConsole* console, uint8_t value, bool hdma) {
  if (hdma) {
    g_device_link_trace.hdma_starts++;
    g_device_link_trace.last_hdma_value = value;
  } else {
    g_device_link_trace.dma_starts++;
  }
  dma_start(console->dma, value, hdma);
}
bool devices_dma_step(SnesConsole* console) { return dma_step(console->dma); }
void devices_dma_run(SnesConsole* console) { dma_run(console->dma); }
void devices_hdma_init_frame(SnesConsole* console) {
  g_device_link_trace.hdma_frames++;
  hdma_init_frame(console->dma);
}
void devices_hdma_run_line(SnesConsole* console) {
  g_device_link_trace.hdma_lines++;
  hdma_run_line(console->dma);
}

void devices_input_auto_read(SnesConsole* console) {
  g_device_link_trace.auto_reads++;
  input_auto_read(console);
}
uint8_t devices_input_serial_read(SnesConsole* console, int port) { return input_serial_read(console, port); }
void devices_input_latch_write(SnesConsole* console, uint8_t value) { input_latch_write(console, value); }
uint8_t devices_input_auto_register(SnesConsole* console, uint16_t addr) { return input_auto_register(console, addr); }
void devices_input_wrio_write(SnesConsole*, uint8_t value) { input_set_iobits(value); }
uint8_t devices_input_rdio(SnesConsole*) { return input_rdio(); }

void devices_ppu_journal_clear() { ppu_journal_clear(); }

// This swaps the global mark and returns the old one, which the caller restores afterwards;
// hdma_run_line does so around its bytes.
uint8_t devices_ppu_write_source(uint8_t source) {
  uint8_t prev = ppu_write_source;
  ppu_write_source = source;
  return prev;
}

uint16_t devices_ppu_vram_address(SnesConsole* console) { return console->ppu ? ppu_vram_address(console->ppu) : 0; }

void devices_ppu_reset(SnesConsole* console) {
  if (console->ppu) ppu_reset(console->ppu);
}

void devices_ppu_state(SnesConsole* console, StateStream* s) {
  ppu_state(console->ppu, s);
}

void devices_apu_reset(SnesConsole* console) {
  if (console->apu) apu_reset(console->apu);
}

void devices_apu_state(SnesConsole* console, StateStream* s) { apu_state(console->apu, s); }
