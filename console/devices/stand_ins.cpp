#include "console/devices/stand_ins.h"

#include <cstdlib>
#include <cstring>

#include "console/devices/snes_console.h"

// Until the DMA unit lands, its record is the bare register file: enough for reads and writes of
// $4300-$437F and for MDMAEN to size its charge.
struct DmaState {
  SnesConsole* owner;
  uint8_t regs[0x80];
};

StandInTrace g_stand_in_trace;

void stand_in_trace_clear() { memset(&g_stand_in_trace, 0, sizeof g_stand_in_trace); }

PpuState* devices_ppu_create() { return nullptr; }
ApuState* devices_apu_create() { return nullptr; }
DmaState* devices_dma_create(SnesConsole* console) {
  DmaState* d = (DmaState*)calloc(1, sizeof(DmaState));
  if (!d) return nullptr;
  d->owner = console;
  memset(d->regs, 0xFF, sizeof d->regs);
  return d;
}
void devices_ppu_free(PpuState*) {}
void devices_apu_free(ApuState*) {}
void devices_dma_free(DmaState* dma) { free(dma); }

void devices_install_video_hooks(SnesConsole* console) { snes_install_hv_source(console); }

void devices_ppu_write(SnesConsole*, uint8_t reg, uint8_t value) {
  g_stand_in_trace.ppu_writes++;
  g_stand_in_trace.last_ppu_reg = reg;
  g_stand_in_trace.last_ppu_value = value;
}

uint8_t devices_ppu_read(SnesConsole*, uint8_t reg) {
  g_stand_in_trace.ppu_reads++;
  g_stand_in_trace.last_ppu_reg = reg;
  if (reg == 0x37) {
    uint16_t dot, line;
    snes_hv_position(&dot, &line);
    g_stand_in_trace.counter_latches++;
  }
  return 0;
}

void devices_ppu_vram_word(SnesConsole* console, uint16_t word) {
  devices_ppu_write(console, 0x18, word & 0xFF);
  devices_ppu_write(console, 0x19, word >> 8);
}

void devices_ppu_journal_flip(SnesConsole*) { g_stand_in_trace.journal_flips++; }
void devices_ppu_journal_record(SnesConsole*, uint8_t, uint16_t, uint8_t) { g_stand_in_trace.journal_records++; }

void devices_apu_sync_port(SnesConsole*, uint16_t) { g_stand_in_trace.apu_syncs++; }

uint8_t devices_apu_read_port(SnesConsole*, uint8_t port) {
  g_stand_in_trace.apu_reads++;
  g_stand_in_trace.last_apu_port = port & 3;
  return g_stand_in_trace.apu_to_cpu[port & 3];
}

void devices_apu_write_port(SnesConsole*, uint8_t port, uint8_t value) {
  g_stand_in_trace.apu_writes++;
  g_stand_in_trace.last_apu_port = port & 3;
  g_stand_in_trace.last_apu_value = value;
  g_stand_in_trace.cpu_to_apu[port & 3] = value;
  if (g_stand_in_trace.apu_write_order_count < 8)
    g_stand_in_trace.apu_write_order[g_stand_in_trace.apu_write_order_count++] = port & 3;
}

void devices_apu_run(SnesConsole*, uint32_t) {}

uint8_t devices_dma_read_register(SnesConsole* console, uint16_t addr) {
  g_stand_in_trace.dma_reads++;
  g_stand_in_trace.last_dma_addr = addr;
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
  const uint8_t* r = console->dma->regs + ((channel & 7) << 4);
  return (uint32_t)r[5] | (uint32_t)r[6] << 8;
}

void devices_dma_start(SnesConsole*, uint8_t, bool) {}
bool devices_dma_step(SnesConsole*) { return false; }
void devices_hdma_init_frame(SnesConsole*) { g_stand_in_trace.hdma_frames++; }
void devices_hdma_run_line(SnesConsole*) { g_stand_in_trace.hdma_lines++; }

void devices_input_auto_read(SnesConsole*) { g_stand_in_trace.auto_reads++; }
uint8_t devices_input_serial_read(SnesConsole*, int) { return 0; }
void devices_input_latch_write(SnesConsole*, uint8_t) {}
uint8_t devices_input_auto_register(SnesConsole*, uint16_t) { return 0; }

namespace {
uint8_t g_wrio = 0xFF;
}
void devices_input_wrio_write(SnesConsole*, uint8_t value) { g_wrio = value; }
uint8_t devices_input_rdio(SnesConsole*) { return g_wrio & 0xC0; }
