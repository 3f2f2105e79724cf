// Diagnostic journals: fixed rings and counters that the sound unit, the audio path, the frame
// entry and the DMA code feed on every relevant event, so that a dump or a crash report can
// show what happened just before. Each feed is a few stores into a preallocated ring indexed by
// a masked 64-bit counter; nothing here changes emulation. Readers take the newest
// min(counter, size) entries, oldest first.
#pragma once
#include <cstdint>
#include <cstdio>

struct PpuState;

// ---- APU-port event journal ----
enum ApuJournalKind : uint8_t {
  kApuJournalCpuWrite = 4,
  kApuJournalSpcRead = 5,
  kApuJournalSpcWrite = 6,
  kApuJournalCpuRead = 7,
  kApuJournalCpuApply = 8,
};
struct ApuJournalEntry {
  uint64_t samples;  // produced stereo frames at the time
  uint32_t frame;
  uint16_t line, clock;
  uint8_t kind, port, value;
};
constexpr uint32_t kApuJournalSize = 65536;

void apu_journal_cpu_write(int port, uint8_t value);
void apu_journal_spc_read(int port, uint8_t value);
void apu_journal_spc_write(int port, uint8_t value);
void apu_journal_cpu_read(int port, uint8_t value);
void apu_journal_cpu_apply(int port, uint8_t value);
// The position of an event: frame counter, scanline and horizontal clock (0 without one).
using JournalPositionFn = void (*)(uint32_t* frame, uint16_t* line, uint16_t* clock);
void apu_journal_set_clock_fn(JournalPositionFn fn);
// Under the emulator lock: copies the retained events from the later of the first retained
// one and `first_wanted`, at most `maximum`; reports the first retained index and the total.
uint32_t apu_journal_snapshot(uint64_t first_wanted, uint32_t maximum, ApuJournalEntry* out,
                              uint64_t* first_retained, uint64_t* total);

// ---- Audio statistics ----
struct AudioStats {
  uint64_t produced, consumed, dropped, dropped_audible, drop_runs, underflows, consume_calls;
  uint32_t occupancy, hiwater;
  uint64_t produced_cpu, produced_audio, missing_frames, priming;
  uint8_t context;
  // Drop-run bookkeeping and the totals no output shows.
  uint8_t run_open;
  uint64_t events, run_start_event;
  uint64_t sync_ticks[2], budget_steps, budget_ticks, dsp_writes;
  // The statistics line.
  uint8_t line_checked;
  FILE* line_out;
  uint8_t header_written;
  uint8_t have_line_time;
  uint64_t last_line_ms;
};
extern AudioStats g_audio_stats;

void audio_stats_produce(int16_t left, int16_t right, bool dropped, uint32_t occupancy);
void audio_stats_consume(uint32_t n, uint32_t occupancy);
void audio_stats_priming(uint32_t occupancy);
void audio_stats_underflow(uint32_t occupancy, uint32_t missing);
void audio_stats_set_context(int context);
// A CPU-side sync's run: its ticks, and the samples it made, counted as produced in context 1.
void apu_sync_stats_add(int frame_boundary, uint64_t ticks, uint64_t samples);
void apu_stats_budget(bool skipped, uint64_t ticks);
void apu_journal_dsp_write(int reg, uint8_t value);

// ---- Picture-processor heartbeat ----
struct HeartbeatEntry {
  int32_t frame;
  uint8_t inidisp, tm, ts, bgmode;
  uint16_t cgram_nz;
  int32_t vram_nz;
  uint16_t dma_a2b;
  uint16_t s;
  uint8_t game_state, game_mode;
  uint16_t probes[8];
};
constexpr uint32_t kHeartbeatSize = 4096;
// Where the heartbeat reads the console: its picture processor (null: none), work RAM and S.
struct HeartbeatSource {
  PpuState* (*ppu)();
  const uint8_t* wram;  // 128 KiB
  uint16_t (*stack_register)();
};
void journals_set_heartbeat_source(const HeartbeatSource* source);
void ppu_heartbeat_frame(int32_t frame);
void heartbeat_count_interrupt(int kind);

// ---- DMA journal ----
struct DmaJournalEntry {
  uint32_t frame, seq;
  uint8_t channel, direction, bank, b_reg;
  uint16_t address, size, line;
  uint8_t phase;
  uint16_t dest;
};
constexpr uint32_t kDmaJournalSize = 8192;
void dma_journal_add(int channel, bool b_to_a, uint8_t bank, uint16_t address, uint8_t b_reg, uint16_t size);
struct DmaQueryEntry {
  uint32_t frame;
  int32_t line;
  uint8_t phase, channel, direction, bank, b_reg;
  uint16_t address, dest;
  uint32_t size;  // 0 becomes 65,536
};
uint32_t dma_journal_query(uint32_t frame, DmaQueryEntry* out, uint32_t maximum, bool* evicted);

// The "ppu_frames", "wram_probes" and "dma_events" sections of the post-mortem report.
void journals_json(FILE* f);

// The millisecond clock of the statistics line (null: the system's).
void journals_set_clock(uint64_t (*now_ms)());
// The sound unit's journal hooks pointed at this journal (for apu_set_journal_hooks).
struct ApuJournalHooks;
extern const ApuJournalHooks kJournalApuHooks;
// Points the journals' feeds at them: the sound unit's port and sample hooks, the port code's
// CPU-side events, the event position (frame counter, line, dot of the runtime's console), the
// heartbeat's source, the interrupt counter and the console's MDMAEN feed. SnesInit calls it
// for every runner.
void journals_install_feeds();
// The feeds and the audio statistics of the synchronisation and the output path. The desktop
// host adds these once the console exists; they are left out elsewhere because a statistics
// hook makes the interpreter run the sound unit at every catch-up instead of owing the ticks.
void journals_install();
// Tests: empty every ring and counter and forget the cached switches.
void journals_reset_for_tests();

// Generated functions call this on entry; it does nothing.
void recomp_entry_hook();
