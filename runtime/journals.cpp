/*
 * Keeps three ring journals (sound-port events, one PPU snapshot per frame, DMA transfers) and a
 * set of running audio counters, all fed through hooks that journals_install wires into the sound
 * unit, its CPU-side sync link, the audio output, the scheduler and the console's DMA. Each ring
 * is written at a running total masked by its size minus one, so each size must be a power of two.
 * Readers take the oldest retained entry as the total minus the size. Environment switches are
 * read once, on first use. journals_reset_for_tests clears the data, the counters and the
 * read-once flags but leaves the installed hooks in place.
 */
#include "runtime/journals.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/emulator_lock.h"
#include "common/env.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/apu_glue.h"
#include "runtime/audio_output.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

// Shared by every statistics hook below and by stats_line; zeroed only by
// journals_reset_for_tests.
AudioStats g_audio_stats;

// Positional initialiser: the six functions must stay in the field order of ApuJournalHooks, or a
// hook gets a function with the wrong role.
const ApuJournalHooks kJournalApuHooks = {apu_journal_cpu_apply, apu_journal_spc_read, apu_journal_spc_write,
                                          apu_journal_dsp_write, audio_stats_produce,  audio_stats_consume};

namespace {

ApuJournalEntry g_apu_ring[kApuJournalSize];
// Counts every event ever journaled; the slot is this total masked, so older entries are
// overwritten.
uint64_t g_apu_total = 0;
JournalPositionFn g_position = nullptr;
// Last value seen per port, used to journal only changes; since they start at zero, a first read
// of zero is never journaled.
uint8_t g_cpu_read_last[4], g_spc_read_last[4], g_spc_write_last[4];

HeartbeatEntry g_heart[kHeartbeatSize];
uint64_t g_heart_index = 0;
HeartbeatSource g_source{};
bool g_probes_read = false;
uint32_t g_probe_addr[8];
int g_probe_count = 0;
bool g_heartbeat_period_read = false;
long long g_heartbeat_period = 0;
bool g_wild_stack_reported = false;
// Per-frame counts that saturate at 65535 and are cleared at the end of each heartbeat frame.
uint32_t g_frame_dma_a2b = 0, g_frame_interrupts = 0;

DmaJournalEntry g_dma[kDmaJournalSize];
uint64_t g_dma_index = 0;
bool g_dma_log_read = false;
bool g_dma_log = false;

// Replaces the steady clock when set through journals_set_clock.
uint64_t (*g_now)() = nullptr;

uint64_t now_ms() {
  if (g_now) return g_now();
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reports frame, line and clock as zero until a position function is installed.
void position(uint32_t* frame, uint16_t* line, uint16_t* clock) {
  *frame = 0;
  *line = *clock = 0;
  if (g_position) g_position(frame, line, clock);
}

void apu_event(uint8_t kind, int port, uint8_t value) {
  // The sample count as it stands at the sound unit's current tick, however its runs so far were
  // cut and whether a frame in progress holds the S-DSP back (apu_dsp_hold).
  if (SnesConsole* c = bus_console(); c && c->apu) apu_dsp_sync(c->apu);
  ApuJournalEntry& e = g_apu_ring[g_apu_total & (kApuJournalSize - 1)];
  e.samples = g_audio_stats.produced;
  position(&e.frame, &e.line, &e.clock);
  e.kind = kind;
  // Only the low two bits are kept, so port 5 is recorded as port 1.
  e.port = (uint8_t)(port & 3);
  e.value = value;
  g_apu_total++;
  g_audio_stats.events++;
}

// Ends the current run of dropped samples, so the next dropped sample opens a new run.
void close_run() { g_audio_stats.run_open = 0; }

// Writes one status line at most once per second. The switch is read once: "1" writes to stderr,
// any other value except empty or "0" is a path opened for appending, and if that open fails
// nothing is written.
void stats_line() {
  AudioStats& s = g_audio_stats;
  if (!s.line_checked) {
    s.line_checked = 1;
    const char* v = env_get("QUARTZLINE_AUDIO_STATS");
    if (v && *v && strcmp(v, "0") != 0) s.line_out = strcmp(v, "1") == 0 ? stderr : fopen(v, "a");
  }
  if (!s.line_out) return;
  uint64_t now = now_ms();
  // With the last line at 5000 ms, a call at 5999 ms returns and one at 6000 ms writes.
  if (s.have_line_time && now - s.last_line_ms < 1000) return;
  s.have_line_time = 1;
  s.last_line_ms = now;
  if (!s.header_written) {
    s.header_written = 1;
    fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy hiwater "
          "prod_cpu prod_audio missing_frames priming\n",
          s.line_out);
  }
  fprintf(s.line_out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n", (unsigned long long)now,
          (unsigned long long)s.produced, (unsigned long long)s.consumed, (unsigned long long)s.dropped,
          (unsigned long long)s.dropped_audible, (unsigned long long)s.drop_runs, (unsigned long long)s.underflows,
          (unsigned long long)s.consume_calls, s.occupancy, s.hiwater, (unsigned long long)s.produced_cpu,
          (unsigned long long)s.produced_audio, (unsigned long long)s.missing_frames, (unsigned long long)s.priming);
  fflush(s.line_out);
}

// A stored count of zero means a full 65536-byte transfer, as in the console's DMA count
// registers.
uint32_t dma_size(uint16_t size) { return size ? size : 65536u; }

}  // namespace

void recomp_entry_hook() {}

// ---- APU-port journal ----

void apu_journal_set_clock_fn(JournalPositionFn fn) { g_position = fn; }

// CPU writes and applies are journaled every time; only reads and sound-CPU writes skip repeated
// values.
void apu_journal_cpu_write(int port, uint8_t value) { apu_event(kApuJournalCpuWrite, port, value); }
void apu_journal_cpu_apply(int port, uint8_t value) { apu_event(kApuJournalCpuApply, port, value); }

// Reads 0xAA, 0xAA, 0xBB on one port journal two events: 0xAA (differs from the initial zero) and
// 0xBB.
void apu_journal_spc_read(int port, uint8_t value) {
  uint8_t& last = g_spc_read_last[port & 3];
  if (last == value) return;
  last = value;
  apu_event(kApuJournalSpcRead, port, value);
}

void apu_journal_spc_write(int port, uint8_t value) {
  uint8_t& last = g_spc_write_last[port & 3];
  if (last == value) return;
  last = value;
  apu_event(kApuJournalSpcWrite, port, value);
}

void apu_journal_cpu_read(int port, uint8_t value) {
  uint8_t& last = g_cpu_read_last[port & 3];
  if (last == value) return;
  last = value;
  apu_event(kApuJournalCpuRead, port, value);
}

// Copies, under the emulator lock, up to maximum entries from the later of first_wanted and the
// oldest retained entry. Were the ring 4096 entries with 5000 events so far, the oldest kept is
// 904, and a request from 100 starts at 904.
uint32_t apu_journal_snapshot(uint64_t first_wanted, uint32_t maximum, ApuJournalEntry* out, uint64_t* first_retained,
                              uint64_t* total) {
  emulator_lock();
  uint64_t all = g_apu_total;
  uint64_t first = all > kApuJournalSize ? all - kApuJournalSize : 0;
  uint64_t from = first_wanted > first ? first_wanted : first;
  uint32_t n = 0;
  for (uint64_t i = from; i < all && n < maximum; i++) out[n++] = g_apu_ring[i & (kApuJournalSize - 1)];
  if (first_retained) *first_retained = first;
  if (total) *total = all;
  emulator_unlock();
  return n;
}

// ---- Audio statistics ----

void audio_stats_produce(int16_t left, int16_t right, bool dropped, uint32_t occupancy) {
  AudioStats& s = g_audio_stats;
  if (dropped) {
    s.dropped++;
    // A dropped sample counts as audible when either channel is beyond ±256.
    if (left < -256 || left > 256 || right < -256 || right > 256) s.dropped_audible++;
    // A run opens when none is open, or when 16,384 events have passed since the open run began;
    // opening a run is itself counted as an event.
    if (!s.run_open || s.events - s.run_start_event >= 16384) {
      // A run still open after 16,384 further audio events counts as a new one.
      s.run_open = 1;
      s.drop_runs++;
      s.run_start_event = s.events;
      s.events++;
    }
  } else {
    // A sample that is kept breaks the run, as do a consume call and a DSP write.
    close_run();
  }
  s.produced++;
  // Samples of a CPU-side sync are counted with its run (apu_sync_stats_add): the S-DSP may work
  // them out later, when a hold on it ends.
  if (s.context == 2) s.produced_audio++;
  s.occupancy = occupancy;
  if (occupancy > s.hiwater) s.hiwater = occupancy;
  stats_line();
}

void audio_stats_consume(uint32_t n, uint32_t occupancy) {
  AudioStats& s = g_audio_stats;
  s.consume_calls++;
  s.consumed += n;
  s.occupancy = occupancy;
  s.events++;
  close_run();
}

void audio_stats_priming(uint32_t occupancy) {
  g_audio_stats.priming++;
  g_audio_stats.occupancy = occupancy;
}

void audio_stats_underflow(uint32_t occupancy, uint32_t missing) {
  g_audio_stats.underflows++;
  g_audio_stats.missing_frames += missing;
  g_audio_stats.occupancy = occupancy;
}

void audio_stats_set_context(int context) { g_audio_stats.context = (uint8_t)context; }

// A nonzero frame_boundary adds its ticks to the second counter, zero to the first.
void apu_sync_stats_add(int frame_boundary, uint64_t ticks, uint64_t samples) {
  g_audio_stats.sync_ticks[frame_boundary ? 1 : 0] += ticks;
  g_audio_stats.produced_cpu += samples;
}

// Skipped budget steps leave the counters untouched.
void apu_stats_budget(bool skipped, uint64_t ticks) {
  if (skipped) return;
  g_audio_stats.budget_steps++;
  g_audio_stats.budget_ticks += ticks;
}

void apu_journal_dsp_write(int, uint8_t) {
  g_audio_stats.dsp_writes++;
  g_audio_stats.events++;
  close_run();
}

// ---- Heartbeat ----

void journals_set_heartbeat_source(const HeartbeatSource* source) { g_source = source ? *source : HeartbeatSource{}; }

void heartbeat_count_interrupt(int) {
  if (g_frame_interrupts < 65535) g_frame_interrupts++;
}

// Without a PPU nothing is recorded and the per-frame DMA and interrupt counts carry over into the
// next frame.
void ppu_heartbeat_frame(int32_t frame) {
  PpuState* ppu = g_source.ppu ? g_source.ppu() : nullptr;
  if (!ppu) return;
  if (!g_probes_read) {
    g_probes_read = true;
    const char* v = env_get("QUARTZLINE_HEARTBEAT_WRAM");
    const char* p = v;
    // Probes are up to eight hexadecimal work-RAM offsets separated by commas, each masked to 17
    // bits, so "7E0100,1F" gives 0x0100 and 0x1F.
    while (p && *p && g_probe_count < 8) {
      char* end = nullptr;
      unsigned long a = strtoul(p, &end, 16);
      if (end == p) break;  // the first text that is not a number ends the list
      g_probe_addr[g_probe_count++] = (uint32_t)(a & 0x1FFFF);
      if (*end != ',') break;
      p = end + 1;
    }
  }
  HeartbeatEntry& e = g_heart[g_heart_index & (kHeartbeatSize - 1)];
  // Clearing the slot leaves probe values beyond the configured count at zero.
  memset(&e, 0, sizeof e);
  e.frame = frame;
  e.inidisp = ppu->r.inidisp;
  e.tm = ppu->r.tm;
  e.ts = ppu->r.ts;
  e.bgmode = ppu->r.bgmode;
  uint32_t cgram_nz = 0, vram_nz = 0;
  ppu_nonzero_words(ppu, &cgram_nz, &vram_nz);
  e.cgram_nz = (uint16_t)cgram_nz;
  e.vram_nz = (int32_t)vram_nz;
  e.dma_a2b = (uint16_t)(g_frame_dma_a2b > 65535 ? 65535 : g_frame_dma_a2b);
  e.s = g_source.stack_register ? g_source.stack_register() : 0;
  const uint8_t* w = g_source.wram;
  if (w) {
    e.game_state = w[0x0998];
    e.game_mode = w[0x0100];
    for (int i = 0; i < g_probe_count; i++)
      e.probes[i] = (uint16_t)(w[g_probe_addr[i]] | w[(g_probe_addr[i] + 1) & 0x1FFFF] << 8);
  }
  g_heart_index++;
  if (!g_heartbeat_period_read) {
    g_heartbeat_period_read = true;
    g_heartbeat_period = env_decimal("QUARTZLINE_PPU_HEARTBEAT", 0);
  }
  // With a period of 60, frames 0, 60, 120 and so on are printed.
  if (g_heartbeat_period > 0 && frame % g_heartbeat_period == 0) {
    fprintf(stderr, "[ppu] f%d inidisp=%02X(%s bri=%u) TM=%02X bgmode=%u cgram_nz=%u vram_nz=%u dma_a2b=%u S=%04X gs=%02X gm=%02X",
            frame, e.inidisp, (e.inidisp & 0x80) ? "BLANK" : "on", e.inidisp & 15u, e.tm, e.bgmode & 7u, e.cgram_nz,
            (unsigned)e.vram_nz, e.dma_a2b, e.s, e.game_state, e.game_mode);
    for (int i = 0; i < g_probe_count; i++) fprintf(stderr, " [%04X]=%04X", g_probe_addr[i], e.probes[i]);
    fputc('\n', stderr);
  }
  // Reported once per process (or per test reset): the first frame whose stack register is above
  // 0x1FFF.
  if (!g_wild_stack_reported && e.s > 0x1FFF) {
    g_wild_stack_reported = true;
    fprintf(stderr, "[ppu] *** WILD STACK: frame %d S=%04X (was sane until here) gs=%02X gm=%02X ***\n", frame, e.s,
            e.game_state, e.game_mode);
  }
  g_frame_dma_a2b = 0;
  g_frame_interrupts = 0;
}

// ---- DMA journal ----

void dma_journal_add(int channel, bool b_to_a, uint8_t bank, uint16_t address, uint8_t b_reg, uint16_t size) {
  DmaJournalEntry& e = g_dma[g_dma_index & (kDmaJournalSize - 1)];
  // The picture processor's position (the line it last rendered in this frame), which is what
  // the dump's per-line view lines the entries up with; the console line runs ahead of it.
  int32_t line = 0;
  // The entry's frame is written straight into the slot; the line goes through a local because the
  // slot keeps it as 16 bits.
  ppu_render_progress(&e.frame, &line);
  e.line = (uint16_t)line;
  e.seq = (uint32_t)g_dma_index;
  e.channel = (uint8_t)channel;
  e.direction = b_to_a ? 1 : 0;
  e.bank = bank;
  e.b_reg = b_reg;
  e.address = address;
  e.size = size;
  e.phase = 0;
  e.dest = 0;
  if (!b_to_a) {
    PpuState* ppu = g_source.ppu ? g_source.ppu() : nullptr;
    if (ppu) {
      // Captures where the transfer will land: the VRAM address for the two VRAM data ports, the
      // CGRAM address for the palette port, and the OAM address with its ninth bit for the OAM
      // port; other ports keep zero.
      if (b_reg == 0x18 || b_reg == 0x19) e.dest = ppu->vram_addr;
      else if (b_reg == 0x22) e.dest = ppu->cg_addr;
      else if (b_reg == 0x04) e.dest = (uint16_t)(ppu->oam_addr | (ppu->oam_high & 1) << 8);
    }
    // Only transfers from memory to the picture side count toward the frame's dma_a2b.
    if (g_frame_dma_a2b < 65535) g_frame_dma_a2b++;
  }
  g_dma_index++;
  if (!g_dma_log_read) {
    g_dma_log_read = true;
    g_dma_log = env_decimal("QUARTZLINE_DMA_LOG", 0) != 0;
  }
  if (g_dma_log)
    fprintf(stderr, "[dma] f%d ch%d %s src=%02X:%04X dst=$21%02X size=%u\n", (int)e.frame, channel,
            b_to_a ? "B->A" : "A->B", bank, address, b_reg, dma_size(size));
}

uint32_t dma_journal_query(uint32_t frame, DmaQueryEntry* out, uint32_t maximum, bool* evicted) {
  uint64_t total = g_dma_index;
  uint64_t first = total > kDmaJournalSize ? total - kDmaJournalSize : 0;
  if (evicted) {
    *evicted = false;
    // Once the ring has wrapped, the oldest retained entry already lying in or after F's window
    // means earlier entries of that window may have been overwritten.
    if (total > kDmaJournalSize) {
      const DmaJournalEntry& o = g_dma[first & (kDmaJournalSize - 1)];
      *evicted = o.frame >= frame || (frame > 0 && o.frame == frame - 1 && o.line > 224);
    }
  }
  uint32_t n = 0;
  for (uint64_t i = first; i < total && n < maximum; i++) {
    const DmaJournalEntry& e = g_dma[i & (kDmaJournalSize - 1)];
    bool mine = e.frame == frame && e.line < 225;
    bool before = frame > 0 && e.frame == frame - 1 && e.line > 224;  // the vertical blank before F
    if (!mine && !before) continue;
    DmaQueryEntry& q = out[n++];
    q.frame = frame;
    q.line = before ? -1 : e.line;
    q.phase = e.phase;
    q.channel = e.channel;
    q.direction = e.direction;
    q.bank = e.bank;
    q.b_reg = e.b_reg;
    q.address = e.address;
    q.dest = e.dest;
    q.size = dma_size(e.size);
  }
  return n;
}

// ---- Report sections ----

void journals_json(FILE* f) {
  // Writes the retained heartbeat snapshots, then one value list per probe address over those same
  // frames, then the DMA events.
  uint64_t hb_first = g_heart_index > kHeartbeatSize ? g_heart_index - kHeartbeatSize : 0;
  fprintf(f, "  \"ppu_frames\": {\"write_idx\": %llu, \"snaps\": [", (unsigned long long)g_heart_index);
  for (uint64_t i = hb_first; i < g_heart_index; i++) {
    const HeartbeatEntry& e = g_heart[i & (kHeartbeatSize - 1)];
    fprintf(f,
            "%s{\"frame\":%d,\"inidisp\":%u,\"forced_blank\":%u,\"brightness\":%u,\"tm\":%u,\"ts\":%u,\"bgmode\":%u,"
            "\"cgram_nz\":%u,\"vram_nz\":%u,\"dma_a2b\":%u,\"s_reg\":%u,\"game_state\":%u,\"game_mode\":%u}",
            i == hb_first ? "" : ",", e.frame, e.inidisp, e.inidisp >> 7, e.inidisp & 15u, e.tm, e.ts, e.bgmode,
            e.cgram_nz, (unsigned)e.vram_nz, e.dma_a2b, e.s, e.game_state, e.game_mode);
  }
  fputs("]},\n", f);
  fputs("  \"wram_probes\": {", f);
  for (int p = 0; p < g_probe_count; p++) {
    fprintf(f, "%s\"0x%04X\": [", p ? "," : "", g_probe_addr[p]);
    for (uint64_t i = hb_first; i < g_heart_index; i++)
      fprintf(f, "%s%u", i == hb_first ? "" : ",", g_heart[i & (kHeartbeatSize - 1)].probes[p]);
    fputs("]", f);
  }
  fputs("},\n", f);
  // Only the newest 512 DMA entries are written, which relies on the DMA ring holding at least
  // that many.
  uint64_t dma_first = g_dma_index > 512 ? g_dma_index - 512 : 0;
  fprintf(f, "  \"dma_events\": {\"write_idx\": %llu, \"events\": [", (unsigned long long)g_dma_index);
  for (uint64_t i = dma_first; i < g_dma_index; i++) {
    const DmaJournalEntry& e = g_dma[i & (kDmaJournalSize - 1)];
    fprintf(f,
            "%s{\"seq\":%u,\"frame\":%d,\"line\":%d,\"phase\":%u,\"ch\":%u,\"dir\":\"%s\",\"src\":%u,\"dst_reg\":%u,"
            "\"dest\":%u,\"size\":%u}",
            i == dma_first ? "" : ",", e.seq, (int)e.frame, (int)e.line, e.phase, e.channel,
            e.direction ? "B2A" : "A2B", (unsigned)e.bank * 65536u + e.address, 0x2100u + e.b_reg, e.dest,
            dma_size(e.size));
  }
  fputs("]},\n", f);
}

void journals_set_clock(uint64_t (*fn)()) { g_now = fn; }

namespace {
// Frame, line and clock of the running console, with zero line and clock when no console exists.
void runtime_position(uint32_t* frame, uint16_t* line, uint16_t* clock) {
  *frame = g_frame_counter;
  SnesConsole* c = runtime_console();
  *line = c ? c->line : 0;
  *clock = c ? c->position : 0;
}
PpuState* runtime_ppu() {
  SnesConsole* c = runtime_console();
  return c ? c->ppu : nullptr;
}
uint16_t runtime_stack() { return g_cpu.S; }
void count_interrupt(int nmi) { heartbeat_count_interrupt(nmi); }
}  // namespace

// Connects every journal feed; the link's journal functions are set before
// runtime_apu_sync_install is called.
void journals_install_feeds() {
  apu_set_journal_hooks(&kJournalApuHooks);
  ApuSyncLink* link = runtime_apu_sync_link();
  link->journal_cpu_write = apu_journal_cpu_write;
  link->journal_cpu_read = apu_journal_cpu_read;
  runtime_apu_sync_install();
  apu_journal_set_clock_fn(runtime_position);
  // Kept in static storage, though journals_set_heartbeat_source copies it.
  static const HeartbeatSource source = {runtime_ppu, g_ram, runtime_stack};
  journals_set_heartbeat_source(&source);
  scheduler_set_interrupt_counter(count_interrupt);
  snes_set_dma_journal_hook(dma_journal_add);
}

// Connects the journal feeds, then the audio statistics hooks, running runtime_apu_sync_install
// again after the statistics fields are set on the link.
void journals_install() {
  journals_install_feeds();
  static const AudioOutputStatsHooks output = {audio_stats_priming, audio_stats_underflow};
  audio_output_set_stats_hooks(&output);
  ApuSyncLink* link = runtime_apu_sync_link();
  link->stats_context = audio_stats_set_context;
  link->sync_stats_add = apu_sync_stats_add;
  link->stats_budget = apu_stats_budget;
  runtime_apu_sync_install();
}

void journals_reset_for_tests() {
  // A statistics file opened by stats_line is closed; stderr is left open.
  if (g_audio_stats.line_out && g_audio_stats.line_out != stderr) fclose(g_audio_stats.line_out);
  memset(&g_audio_stats, 0, sizeof g_audio_stats);
  memset(g_apu_ring, 0, sizeof g_apu_ring);
  g_apu_total = 0;
  memset(g_cpu_read_last, 0, 4);
  memset(g_spc_read_last, 0, 4);
  memset(g_spc_write_last, 0, 4);
  memset(g_heart, 0, sizeof g_heart);
  g_heart_index = 0;
  g_probes_read = false;
  g_probe_count = 0;
  // Clearing the read-once flags makes the probe list, heartbeat period and DMA log switch be read
  // again on next use.
  g_heartbeat_period_read = false;
  g_wild_stack_reported = false;
  g_frame_dma_a2b = g_frame_interrupts = 0;
  memset(g_dma, 0, sizeof g_dma);
  g_dma_index = 0;
  g_dma_log_read = false;
}
