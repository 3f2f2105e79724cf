// Every call the console makes into the devices around it goes through this one file, so that
// each device swaps in at one place.
//
// Wired to their units: the picture processor ($2100-$213F, the journal, the H/V latch), the
// sound unit's CPU-side ports ($2140-$217F), the DMA unit (dma.h) and the controller ports
// (pads.h). The sound ports go through the CPU-to-sound-unit synchronisation
// (console/audio/apu_sync.h).
#pragma once
#include <cstdint>

struct SnesConsole;
struct PpuState;
struct ApuState;
struct DmaState;
struct StateStream;

// Units owned by the console record.
PpuState* devices_ppu_create();
ApuState* devices_apu_create();
DmaState* devices_dma_create(SnesConsole* console);
void devices_ppu_free(PpuState* ppu);
void devices_apu_free(ApuState* apu);
void devices_dma_free(DmaState* dma);
// Makes this console the picture processor's source of line, position, WRIO latch bit, HDMAEN
// and H/V latch; the uninstall undoes it when that console goes away.
void devices_install_video_hooks(SnesConsole* console);
void devices_uninstall_video_hooks(SnesConsole* console);

// Picture processor: register writes $00-$33, reads $34-$3F ($37 latches the counters).
void devices_ppu_write(SnesConsole* console, uint8_t reg, uint8_t value);
uint8_t devices_ppu_read(SnesConsole* console, uint8_t reg);
// A whole VRAM word through $2118 (the native word-write fast path).
void devices_ppu_vram_word(SnesConsole* console, uint16_t word);
void devices_ppu_journal_flip(SnesConsole* console);
void devices_ppu_journal_record(SnesConsole* console, uint16_t reg, uint16_t line, uint8_t value);
void devices_ppu_journal_clear();
// Marks who writes the picture processor's registers (0 CPU, 1 DMA, 2 HDMA) for its write log;
// gives the previous mark.
uint8_t devices_ppu_write_source(uint8_t source);
uint16_t devices_ppu_vram_address(SnesConsole* console);
void devices_ppu_reset(SnesConsole* console);
void devices_ppu_state(SnesConsole* console, StateStream* s);
void devices_apu_reset(SnesConsole* console);
void devices_apu_state(SnesConsole* console, StateStream* s);

// Sound unit, CPU side: bring the unit up to a port access, read the byte the sound unit wrote
// to port (addr & 3), hand a CPU write to port (addr & 3). Called with the emulator lock held.
void devices_apu_sync_port(SnesConsole* console, uint16_t addr);
uint8_t devices_apu_read_port(SnesConsole* console, uint8_t port);
void devices_apu_write_port(SnesConsole* console, uint8_t port, uint8_t value);
// Runs the sound unit `ticks` ticks (budget mode).
void devices_apu_run(SnesConsole* console, uint32_t ticks);

// DMA unit.
uint8_t devices_dma_read_register(SnesConsole* console, uint16_t addr);
void devices_dma_write_register(SnesConsole* console, uint16_t addr, uint8_t value);
uint32_t devices_dma_channel_size(SnesConsole* console, int channel);  // $43x5/$43x6 as written
void devices_dma_start(SnesConsole* console, uint8_t value, bool hdma);
bool devices_dma_step(SnesConsole* console);
void devices_dma_run(SnesConsole* console);
void devices_hdma_init_frame(SnesConsole* console);
void devices_hdma_run_line(SnesConsole* console);

// Controller ports.
void devices_input_auto_read(SnesConsole* console);
uint8_t devices_input_serial_read(SnesConsole* console, int port);
void devices_input_latch_write(SnesConsole* console, uint8_t value);
uint8_t devices_input_auto_register(SnesConsole* console, uint16_t addr);
void devices_input_wrio_write(SnesConsole* console, uint8_t value);
uint8_t devices_input_rdio(SnesConsole* console);

// What crossed the seam (tests use it to check the routing of both buses and the clock's
// HDMA and joypad events).
struct DeviceLinkTrace {
  uint32_t dma_writes, dma_reads, dma_starts, hdma_starts;
  uint32_t auto_reads, hdma_lines, hdma_frames, apu_syncs;
  uint16_t last_dma_addr;
  uint8_t last_dma_value;
  uint8_t last_hdma_value;
};
extern DeviceLinkTrace g_device_link_trace;
void device_link_trace_clear();
