// The shortcuts of the frame path against their plain forms, through SnesInit and run_frame:
// the sound unit counting a driver's wait loop whole (spc_set_spin_skip), the S-DSP's silent
// samples (dsp_set_silent_skip) and its steady ones (dsp_set_steady_skip), the interpreter's
// own copy of the 65816 step over its bus hooks called by name (interp_set_direct_step) and its
// polling loops counted whole (interp_set_poll_skip) must leave every frame as the plain path
// does: work RAM, the CPU's registers and clocks, the whole console stream (sound RAM, S-SMP,
// S-DSP, timers, picture unit, console record), the S-DSP's output ring, the picture, the
// interpreter's rings, its bus counters and the executed-instruction totals. Also the self-test
// text-screen cartridge of the frame benchmark: its 320 cases
// pass and their lines reach the BG1 map through the NMI's copy of the text buffer.
// The picture unit's line reuse (ppu_set_line_reuse) likewise, also with a host that swaps or
// draws over its buffer, pokes video RAM, or loads a state between frames; its palette patch
// (ppu_set_palette_patch) and row decode (ppu_set_row_decode) likewise; and the heartbeat's
// non-zero counts, kept by the same change tracking, against counting them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"
#include "console/devices/dma.h"
#include "frame_fixture.h"
#include "cpu/lle_cpu.h"
#include "runtime/apu_glue.h"
#include "runtime/audio_output.h"
#include "runtime/interp_bus.h"
#include "runtime/interp_poll.h"
#include "runtime/journals.h"
#include "test_state_payload.h"
#include "tools/robust_images.h"

namespace {

using TextScreen = FrameFixture;

// Map entry of the text screen's tile for a character: 0 blank, digits 1-10, then O K N G.
uint16_t tile_of(char ch) {
  if (ch >= '0' && ch <= '9') return (uint16_t)(ch - '0' + 1);
  switch (ch) {
    case 'O': return 11;
    case 'K': return 12;
    case 'N': return 13;
    case 'G': return 14;
    default: return 0;
  }
}

TEST_F(TextScreen, EveryCasePassesAndItsLineReachesTheMap) {
  load("frame_text");
  frames(60);
  EXPECT_EQ(ram16(0x0000), 0x600D);
  EXPECT_EQ(ram16(0x0020), 320);
  // The last line written at each of two places: case n sits at row n mod 28, in column
  // 8 * ((n div 28) mod 4) of the 32-column map at word $0400.
  const struct {
    int row, col;
    const char* text;
  } lines[] = {{11, 24, "319 OK  "}, {0, 0, "224 OK  "}, {27, 16, "307 OK  "}, {5, 8, "257 OK  "}};
  for (const auto& l : lines) {
    for (int k = 0; k < 8; k++) {
      SCOPED_TRACE(l.text);
      EXPECT_EQ(con->ppu->vram[0x0400 + l.row * 32 + l.col + k], tile_of(l.text[k])) << k;
    }
  }
}

// The interpreter's own reports in what a run printed (its bail and step-cap reports with their
// rings, the stop diagnostics, the core's BRK report); other parts print some warnings once per
// process, which the second run of a pair would not repeat.
std::string interpreter_reports(const std::string& err) {
  std::string out;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    for (const char* prefix : {"[interp", "[diag]", "  -> CMP", "[brk]"}) {
      if (line.rfind(prefix, 0) == 0) {
        out += line;
        out += '\n';
        break;
      }
    }
    at = end + 1;
  }
  return out;
}

// What the frame's end shows before the frame boundary's catch-up (the frame-dump hook's moment,
// where the host's frame captures look): the output ring and sound RAM.
std::vector<uint8_t> g_end_sound;
SnesConsole* g_end_console = nullptr;
void capture_frame_end(uint32_t, const uint8_t*) {
  if (!g_end_console || !g_end_console->apu) return;
  const ApuState* apu = g_end_console->apu;
  g_end_sound.resize(kDspOutputCopySize + sizeof apu->ram);
  dsp_capture_output(apu->sound_generator, g_end_sound.data());
  std::memcpy(g_end_sound.data() + kDspOutputCopySize, apu->ram, sizeof apu->ram);
}

struct FrameDigest {
  std::vector<uint8_t> wram, stream, sound_out, end_sound;
  std::vector<uint32_t> picture;
  CpuState cpu;
  // The interpreter's recent-steps, edge and resume rings (what its reports print from), whole;
  // its bus counters and the executed-instruction totals of the run (what the slice's decisions
  // read).
  std::vector<uint8_t> rings;
  // The port journal's events of the frame, each with its sample count taken from the run's start.
  std::vector<uint64_t> port_log;
  uint64_t bus_writes, volatile_reads, read_changes;
  uint64_t steps, step_cycles;
  // The picture unit's port latches and access counters, and the write log's length: outside
  // the console stream, compared where a shortcut moves them.
  std::vector<uint8_t> ports;
  uint64_t vram_writes, oam_writes, write_log;
  // The audio statistics as the program keeps them (installed for every run): every counter.
  std::vector<uint64_t> stats;
};

std::vector<uint64_t> stats_counters() {
  const AudioStats& s = g_audio_stats;
  return {s.produced,     s.consumed,       s.dropped,      s.dropped_audible, s.drop_runs,
          s.underflows,   s.consume_calls,  s.occupancy,    s.hiwater,         s.produced_cpu,
          s.produced_audio, s.missing_frames, s.priming,    s.context,         s.run_open,
          s.events,       s.run_start_event, s.sync_ticks[0], s.sync_ticks[1], s.budget_steps,
          s.budget_ticks, s.dsp_writes};
}

// The program's audio statistics over a run (journals_install, as the desktop program installs
// them), taken out again afterwards.
struct StatsInstalled {
  ApuSyncLink saved = *runtime_apu_sync_link();
  StatsInstalled() { journals_install(); }
  ~StatsInstalled() {
    *runtime_apu_sync_link() = saved;
    runtime_apu_sync_install();
    audio_output_set_stats_hooks(nullptr);
  }
};

// A shortcut's switch (on: the fast path) and the count of times it was taken.
struct Shortcut {
  void (*set)(bool on);
  uint64_t (*taken)();
};
constexpr Shortcut kSpinSkip{spc_set_spin_skip, spc_spin_ticks};
constexpr Shortcut kSilentSkip{dsp_set_silent_skip, dsp_silent_samples};
constexpr Shortcut kSteadySkip{dsp_set_steady_skip, dsp_steady_samples};
constexpr Shortcut kSpinRecall{spc_set_spin_recall, spc_spin_recalls};
constexpr Shortcut kDspBatch{apu_set_dsp_batch, apu_dsp_batched_runs};
constexpr Shortcut kPredictBatch{apu_set_predict_batch, apu_predict_batched_ticks};
constexpr Shortcut kParkedSync{apu_set_parked_sync, apu_parked_syncs};
// Every interpreted instruction takes the direct step while it is on: the executed-instruction
// count stands for its use.
constexpr Shortcut kDirectStep{interp_set_direct_step, lle_total_steps};
constexpr Shortcut kLineReuse{ppu_set_line_reuse, ppu_lines_reused};
constexpr Shortcut kPalettePatch{ppu_set_palette_patch, ppu_palette_patches};
constexpr Shortcut kRowDecode{ppu_set_row_decode, ppu_rows_reused};
// Polling loops counted whole: the passes counted without interpretation.
constexpr Shortcut kPollSkip{interp_set_poll_skip, interp_poll_passes};
// DMA in blocks: the bytes moved by the block run.
constexpr Shortcut kDmaBlockRun{dma_set_block_run, dma_block_run_bytes};

struct FastPaths : FrameFixture {
  // What the host does before each frame (after the cartridge is loaded) and between a frame's
  // run and its picture, and the buffer it shows: the picture compared is that buffer's.
  std::function<void(int frame)> host_step, before_render;
  const std::vector<uint32_t>* shown = nullptr;

  // Drain the S-DSP's output ring after each frame, as the host's audio path does, so that the
  // ring never fills and every frame's samples reach the comparison (a full ring drops them).
  // Compare the picture unit's port latches, access counters and write log too.
  bool compare_ports = false;
  bool drain_sound = false;
  int loudest = 0;  // the largest sample drained
  // cart: a test cartridge's name, or null for the image.
  std::vector<FrameDigest> run(const char* cart, const std::vector<uint8_t>* image, int count,
                               const Shortcut& shortcut, bool on) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    shortcut.set(on);
    std::vector<FrameDigest> out;
    if (cart) {
      load(cart);
    } else {
      con = SnesInit(image->data(), image->size());
      if (con) ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
    }
    if (!con) return out;
    StatsInstalled stats;
    g_end_console = con;
    runtime_set_frame_dump_hook(capture_frame_end);
    const uint64_t steps0 = lle_total_steps(), cycles0 = lle_total_cycles();
    const uint32_t log0 = ppu_write_log_count();
    const uint64_t produced0 = g_audio_stats.produced;
    uint64_t journal_seen = 0;
    apu_journal_snapshot(0, 0, nullptr, nullptr, &journal_seen);
    std::vector<ApuJournalEntry> events(kApuJournalSize);
    for (int f = 0; f < count; f++) {
      if (host_step) host_step(f);
      run_frame((uint32_t)(f * 0x135) & 0xFFF);
      if (before_render) before_render(f);
      beam_render_lines();
      FrameDigest d;
      d.end_sound.swap(g_end_sound);
      // The output ring as the frame left it, before the state's writing brings anything of the
      // sound unit up to date.
      d.sound_out.resize(kDspOutputCopySize);
      dsp_capture_output(con->apu->sound_generator, d.sound_out.data());
      d.wram.assign(g_ram, g_ram + kRamSize);
      d.cpu = g_cpu;
      d.cpu.ram = nullptr;
      StateStream counter = state_stream_counter();
      snes_state(con, &counter);
      d.stream.resize(counter.position);
      StateStream w = state_stream_memory_writer(d.stream.data(), d.stream.size());
      snes_state(con, &w);
      EXPECT_FALSE(w.failed);
      if (drain_sound) {
        DspState* dsp = con->apu->sound_generator;
        for (uint32_t i = 0; i < dsp_samples_available(dsp); i++) {
          int16_t l, r;
          dsp_peek_sample(dsp, i, &l, &r);
          loudest = std::max(loudest, std::max(std::abs((int)l), std::abs((int)r)));
        }
        dsp_consume_samples(dsp, dsp_samples_available(dsp));
      }
      d.picture = shown ? *shown : pixels;
      const uint8_t* rings = reinterpret_cast<const uint8_t*>(&g_interp_rings);
      d.rings.assign(rings, rings + sizeof g_interp_rings);
      uint64_t first = 0, total = 0;
      const uint32_t n = apu_journal_snapshot(journal_seen, kApuJournalSize, events.data(), &first, &total);
      d.port_log.push_back(total - journal_seen);
      for (uint32_t i = 0; i < n; i++) {
        const ApuJournalEntry& e = events[i];
        d.port_log.insert(d.port_log.end(), {e.samples - produced0, e.frame, e.line, e.clock, e.kind, e.port, e.value});
      }
      journal_seen = total;
      d.bus_writes = g_interp_bus.bus_write_count;
      d.volatile_reads = g_interp_bus.volatile_read_count;
      d.read_changes = g_interp_bus.read_change_count;
      d.steps = lle_total_steps() - steps0;
      d.step_cycles = lle_total_cycles() - cycles0;
      PpuLatchBlock latches;
      ppu_capture_latches(con->ppu, &latches);
      d.ports.assign(latches.bytes, latches.bytes + 40);  // the ports' part, not the motion cache
      d.vram_writes = con->ppu->vram_writes;
      d.oam_writes = con->ppu->oam_writes;
      d.write_log = ppu_write_log_count() - log0;
      d.stats = stats_counters();
      out.push_back(std::move(d));
    }
    runtime_set_frame_dump_hook(nullptr);
    g_end_console = nullptr;
    shortcut.set(true);
    return out;
  }

  // must_take: the cartridge is there to show the shortcut taken (not only refused).
  void compare(const char* cart, int count, const Shortcut& shortcut, bool must_take = true) {
    SCOPED_TRACE(cart);
    compare_runs(cart, nullptr, count, shortcut, must_take);
  }
  // An image SnesInit refuses must be refused on both paths.
  void compare_image(const std::vector<uint8_t>& image, int count, const Shortcut& shortcut) {
    compare_runs(nullptr, &image, count, shortcut, false);
  }
  void compare_runs(const char* cart, const std::vector<uint8_t>* image, int count, const Shortcut& shortcut,
                    bool must_take) {
    const uint64_t taken = shortcut.taken();
    // What the interpreter prints in each run must match too; the core's BRK report cap is
    // process-wide, so each run starts it afresh.
    lle_detail::g_brk_reports = 0;
    testing::internal::CaptureStderr();
    std::vector<FrameDigest> fast = run(cart, image, count, shortcut, true);
    const std::string fast_err = interpreter_reports(testing::internal::GetCapturedStderr());
    if (must_take) {
      EXPECT_GT(shortcut.taken(), taken) << "the shortcut was never taken";
    }
    lle_detail::g_brk_reports = 0;
    testing::internal::CaptureStderr();
    std::vector<FrameDigest> plain = run(cart, image, count, shortcut, false);
    const std::string plain_err = interpreter_reports(testing::internal::GetCapturedStderr());
    EXPECT_EQ(fast_err, plain_err);
    if (!cart) {
      ASSERT_EQ(fast.size(), plain.size());
      count = (int)fast.size();
    }
    ASSERT_EQ(fast.size(), (size_t)count);
    ASSERT_EQ(plain.size(), (size_t)count);
    for (int f = 0; f < count; f++) {
      SCOPED_TRACE(f);
      const CpuState &a = fast[f].cpu, &b = plain[f].cpu;
      EXPECT_TRUE(a.A == b.A && a.X == b.X && a.Y == b.Y && a.S == b.S && a.D == b.D && a.DB == b.DB && a.PB == b.PB &&
                  a.P == b.P && a.E == b.E && a.open_bus == b.open_bus);
      EXPECT_EQ(a.cycles, b.cycles);
      EXPECT_EQ(a.master_clock, b.master_clock);
      EXPECT_TRUE(fast[f].wram == plain[f].wram);
      EXPECT_TRUE(fast[f].sound_out == plain[f].sound_out);
      EXPECT_TRUE(fast[f].end_sound == plain[f].end_sound);
      EXPECT_TRUE(fast[f].picture == plain[f].picture);
      EXPECT_TRUE(fast[f].rings == plain[f].rings);
      EXPECT_TRUE(fast[f].port_log == plain[f].port_log);
      EXPECT_EQ(fast[f].stats, plain[f].stats);
      EXPECT_EQ(fast[f].bus_writes, plain[f].bus_writes);
      EXPECT_EQ(fast[f].volatile_reads, plain[f].volatile_reads);
      EXPECT_EQ(fast[f].read_changes, plain[f].read_changes);
      EXPECT_EQ(fast[f].steps, plain[f].steps);
      EXPECT_EQ(fast[f].step_cycles, plain[f].step_cycles);
      if (compare_ports) {
        EXPECT_TRUE(fast[f].ports == plain[f].ports);
        EXPECT_EQ(fast[f].vram_writes, plain[f].vram_writes);
        EXPECT_EQ(fast[f].oam_writes, plain[f].oam_writes);
        EXPECT_EQ(fast[f].write_log, plain[f].write_log);
      }
      ASSERT_TRUE(fast[f].stream == plain[f].stream);
    }
  }
};

TEST_F(FastPaths, SoundWaitLoopsCountedWholeEndEveryFrameAsInterpreted) {
  compare("frame_cpu", 60, kSpinSkip);
  compare("frame_text", 60, kSpinSkip);
  compare("sync_echo", 120, kSpinSkip);
}

// The S-DSP's silent samples (every voice released at level 0): a cartridge that never keys a
// voice, and one whose sound program keys a looped square on during its upload (where the
// unit runs in short pieces) and then sounds on: there the silent form must stay refused.
TEST_F(FastPaths, SilentSoundSamplesEndEveryFrameAsRunInFull) {
  compare("frame_cpu", 30, kSilentSkip);
  compare("desk_sound", 90, kSilentSkip, false);
}

// The S-DSP's steady samples (every voice silent and no pitch counter moving: all but the first
// and last of a run work only the echo, counter and output): cartridges that never key a voice,
// the sound-port exchange, one that keys a voice and keeps it sounding (the steady form must stay
// refused), one that keys two voices and releases them into silence with the echo writing sound
// RAM, then heard from a still buffer, then muted (with both sound shortcuts against neither, the
// output drained every frame), and seeded hostile sound-program uploads.
TEST_F(FastPaths, SteadySoundSamplesEndEveryFrameAsRunOneByOne) {
  compare("frame_cpu", 30, kSteadySkip);
  compare("frame_text", 20, kSteadySkip);
  compare("sync_echo", 60, kSteadySkip);
  compare("desk_sound", 60, kSteadySkip, false);
  drain_sound = true;
  compare("sound_release", 45, kSteadySkip);
  EXPECT_GT(loudest, 4000) << "the released voices never sounded";
  compare("sound_release", 45, kSilentSkip);
  drain_sound = false;
  for (uint64_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(testing::Message() << "sound-upload seed " << seed);
    compare_image(robust_image(RobustKind::kSoundUpload, seed), 4, kSteadySkip);
  }
}

// The sound cartridges, the boot-and-upload ones and seeded hostile sound-program uploads, for
// the sound unit's shortcuts below. sounding_takes: the shortcut must be taken where a voice
// keeps sounding too.
void compare_sound(FastPaths& t, const Shortcut& shortcut, bool sounding_takes = true) {
  t.compare("frame_cpu", 30, shortcut);
  t.compare("frame_text", 30, shortcut);
  t.compare("sync_echo", 90, shortcut);
  t.compare("desk_sound", 60, shortcut, sounding_takes);
  t.compare("sound_clock", 40, shortcut, false);
  t.compare("sound_echo_read", 40, shortcut, false);
  t.compare("kernel_sound", 30, shortcut, false);
  t.compare("kernel_upload", 30, shortcut, false);
  t.drain_sound = true;
  t.compare("sound_release", 45, shortcut, sounding_takes);
  t.drain_sound = false;
  for (uint64_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(testing::Message() << "sound-upload seed " << seed);
    t.compare_image(robust_image(RobustKind::kSoundUpload, seed), 4, shortcut);
  }
}

// The S-DSP held back over a frame's catch-ups (apu_set_dsp_batch) against bringing it up to the
// unit's tick at the end of every run: the same output ring, sound RAM, registers and port
// journal (sample counts included) at the end of every frame.
TEST_F(FastPaths, HeldSoundGeneratorEndsEveryFrameAsBroughtUpAfterEachRun) { compare_sound(*this, kDspBatch); }

// A wait loop's turns counted whole from the one remembered at an earlier run (spc_set_spin_recall)
// against finding the loop anew in each run.
TEST_F(FastPaths, RememberedSoundWaitLoopEndsEveryFrameAsFoundAnew) { compare_sound(*this, kSpinRecall); }

// A predicting run's instructions before the last 16 ticks to its target run as without
// prediction (apu_set_predict_batch) against each stepped one by one; also over the picture
// cartridges whose HDMA keeps the sound unit's catch-ups on the predicting path.
TEST_F(FastPaths, PredictingRunsBatchedEndEveryFrameAsSteppedOneByOne) {
  compare_sound(*this, kPredictBatch);
  compare("ppu_mode7", 20, kPredictBatch);
  compare("ppu_palette_hdma", 20, kPredictBatch);
}

// A catch-up of a unit whose SPC700 waits in the remembered loop owed up to where its runs would
// have ended (apu_set_parked_sync) against running them then: the same cartridges, the picture
// cartridges whose HDMA keeps the catch-ups predicting, and the frame cartridges again with
// every predicting run stepped one by one (the landing must match that way of reaching it too).
TEST_F(FastPaths, ParkedSoundUnitOwedItsTicksEndsEveryFrameAsRunAtEachCatchUp) {
  compare_sound(*this, kParkedSync, false);
  compare("ppu_mode7", 20, kParkedSync, false);
  compare("ppu_palette_hdma", 20, kParkedSync, false);
  apu_set_predict_batch(false);
  compare("frame_cpu", 20, kParkedSync);
  compare("frame_text", 20, kParkedSync);
  apu_set_predict_batch(true);
}

// The statistics count a CPU-side sync's samples with its run, whenever the S-DSP works them out.
// With every sound shortcut that defers the unit's work off, the S-DSP makes each sample inside
// the run that makes it: the count must be the samples made while a sync ran (the context the
// sync sets), frame by frame, on the sound and frame cartridges.
uint64_t g_made_in_sync = 0;
void produce_seen_in_context(int16_t left, int16_t right, bool dropped, uint32_t waiting) {
  if (g_audio_stats.context == 1) g_made_in_sync++;
  audio_stats_produce(left, right, dropped, waiting);
}

TEST_F(FastPaths, SyncSamplesCountedWithTheirRunsAreThoseMadeInTheSyncs) {
  apu_set_dsp_batch(false);
  apu_set_parked_sync(false);
  interp_set_owed_ticks(false);
  ApuJournalHooks hooks = kJournalApuHooks;
  hooks.stats_produce = produce_seen_in_context;
  for (const char* cart : {"frame_cpu", "sync_echo", "desk_sound", "sound_release"}) {
    SCOPED_TRACE(cart);
    frame_runtime_reset();
    load(cart);
    ASSERT_NE(con, nullptr);
    StatsInstalled stats;
    apu_set_journal_hooks(&hooks);
    g_made_in_sync = 0;
    for (int f = 0; f < 45; f++) {
      SCOPED_TRACE(f);
      frame((uint32_t)(f * 0x135) & 0xFFF);
      ASSERT_EQ(g_audio_stats.produced_cpu, g_made_in_sync);
      if (f % 3 == 0) dsp_consume_samples(con->apu->sound_generator, 200);  // some kept, some dropped
    }
    EXPECT_GT(g_made_in_sync, 0u) << "no sync made a sample";
    apu_set_journal_hooks(&kJournalApuHooks);
  }
  apu_set_dsp_batch(true);
  apu_set_parked_sync(true);
  interp_set_owed_ticks(true);
}

// The interpreter's direct step (its own step loop, which writes the processor record only
// where something outside the interpreter could look and takes the console's quiet catch-up
// and the refresh account by their quick forms) against today's loop through runOpcode and the
// record's hook pointers, prints and rings included: the frame cartridges (a CPU-bound loop
// with NMI and IRQ, the text screen's cases and wait, Mode 7 and palette HDMA every line), timer
// IRQs armed at a later dot of the line the arming write lands in, the V-timer IRQ, DMA upload
// and sound-upload cartridges, two HiROM cartridges (the direct step finds each bank's ROM by a
// table), the coprocessor boards (SA-1, SuperFX, DSP-1, CX4, S-DD1), and seeded hostile images
// of every kind (garbage code, stores to the picture, DMA and CPU registers, random sound-unit
// uploads, odd headers and boards).
TEST_F(FastPaths, DirectStepEndsEveryFrameAsTheHookPointersDo) {
  compare("frame_cpu", 40, kDirectStep);
  compare("frame_text", 40, kDirectStep);
  compare("frame_irq", 30, kDirectStep);
  compare("frame_hirq", 30, kDirectStep);
  EXPECT_GE(ram16(0x0012), 30) << "the mid-line timer IRQs were not taken";  // at least one a frame
  compare("ppu_mode7", 10, kDirectStep);
  compare("ppu_palette_hdma", 10, kDirectStep);
  compare("ppu_upload_dma", 10, kDirectStep);
  compare("sync_echo", 60, kDirectStep);
  compare("desk_sound", 30, kDirectStep);
  compare("rt_ram_routine", 10, kDirectStep);
  compare("dev_hirom", 10, kDirectStep);
  compare("dma_edges_hirom", 10, kDirectStep);
  for (const char* board : {"coproc_sa1", "coproc_gsu", "coproc_dsp1", "coproc_cx4", "coproc_sdd1"})
    compare(board, 8, kDirectStep);
  for (int k = 0; k < (int)RobustKind::kCount; k++) {
    const RobustKind kind = (RobustKind)k;
    for (uint64_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 4, kDirectStep);
    }
  }
}

// Line reuse: a line drawn again with every input unchanged is written back from its kept
// pixels. The frame cartridges (the text screen stands still after its cases, the CPU-bound one
// from its start; Mode 7 and the palette stream change every line), every picture cartridge
// (modes, windows, colour math, Mode 7, sprites and their limits, mosaic, big tiles, split
// screens by HDMA, uploads by DMA and by CPU stores), and seeded hostile images storing to the
// picture registers and DMA.
TEST_F(FastPaths, ReusedLinesEndEveryFrameAsDrawn) {
  compare("frame_text", 60, kLineReuse);
  compare("frame_cpu", 20, kLineReuse);
  compare("ppu_mode7", 10, kLineReuse, false);
  compare("ppu_palette_hdma", 10, kLineReuse, false);
  for (const char* cart : {"ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4", "ppu_mode5", "ppu_mode6",
                           "ppu_sprites", "ppu_windows", "ppu_colour_math", "ppu_mode7_extbg", "ppu_split",
                           "ppu_sprite_limits", "ppu_big_tiles", "ppu_mosaic", "ppu_direct_colour", "ppu_upload_dma",
                           "ppu_upload_cpu"})
    compare(cart, 12, kLineReuse);
  compare("ppu_palette_cpu", 12, kLineReuse, false);  // its palette changes every frame
  for (RobustKind kind : {RobustKind::kIoStores, RobustKind::kGarbage}) {
    for (uint64_t seed = 1; seed <= 8; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 6, kLineReuse);
    }
  }
}

// The palette patch: the whole-line renderer's colour tables take the changed entries alone.
// A 256-colour background whose palette HDMA rewrites 64 entries each tile row, the palette
// streams (two entries every line by HDMA, the whole palette every frame by CPU stores), the
// text screen (its colour poked between frames by the host) and every other picture cartridge
// (palettes set once, brightness and colour math), and seeded hostile images storing to the
// picture registers.
TEST_F(FastPaths, PatchedPaletteTablesEndEveryFrameAsMadeWhole) {
  for (const char* cart : {"ppu_palette_rows", "ppu_palette_hdma", "ppu_palette_cpu"}) compare(cart, 12, kPalettePatch);
  before_render = [&](int f) {
    if (f == 30) con->ppu->cgram[1] ^= 0x1234;
  };
  compare("frame_text", 40, kPalettePatch);
  before_render = nullptr;
  for (const char* cart : {"frame_cpu", "ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4", "ppu_mode5",
                           "ppu_mode6", "ppu_mode7", "ppu_sprites", "ppu_windows", "ppu_colour_math",
                           "ppu_mode7_extbg", "ppu_split", "ppu_sprite_limits", "ppu_big_tiles", "ppu_mosaic",
                           "ppu_direct_colour", "ppu_upload_dma", "ppu_upload_cpu"})
    compare(cart, 8, kPalettePatch, false);
  for (RobustKind kind : {RobustKind::kIoStores, RobustKind::kGarbage}) {
    for (uint64_t seed = 1; seed <= 8; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 6, kPalettePatch);
    }
  }
}

// Row decode: the per-pixel renderer's tile rows decoded once per line. The palette-rows
// cartridge in mode 4 (8-bit tiles beside 2-bit ones, offset per tile), the other cartridges it
// draws (mode 4, hires modes 5 and 6 with their 16-pixel-wide tiles, direct colour) and every
// picture cartridge the whole-line renderer draws, and seeded hostile images storing to the
// picture registers.
TEST_F(FastPaths, RowsDecodedOncePerLineEndEveryFrameAsDecodedPerPixel) {
  for (const char* cart : {"ppu_palette_rows4", "ppu_mode4", "ppu_mode5", "ppu_mode6", "ppu_direct_colour"})
    compare(cart, 6, kRowDecode);
  for (const char* cart : {"ppu_palette_rows", "ppu_palette_hdma", "ppu_palette_cpu", "frame_text", "ppu_mode0",
                           "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode7", "ppu_sprites", "ppu_windows",
                           "ppu_colour_math", "ppu_mode7_extbg", "ppu_split", "ppu_sprite_limits", "ppu_big_tiles",
                           "ppu_mosaic", "ppu_upload_dma", "ppu_upload_cpu"})
    compare(cart, 6, kRowDecode, false);
  for (RobustKind kind : {RobustKind::kIoStores, RobustKind::kGarbage}) {
    for (uint64_t seed = 1; seed <= 8; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 6, kRowDecode);
    }
  }
}

// General DMA in blocks (dma_set_block_run) against byte-by-byte runs, with the picture unit's
// port latches and counters compared too: the DMA edge cartridge (count 0, A addresses wrapping
// within the bank into the work-RAM mirror and I/O, decrement and fixed sources, the VRAM
// remappings and steps, odd colour and object bytes latched before a run, the object high
// table's end, the work-RAM port ahead of its own source, battery RAM across its mirror, B to A
// from every read port, runs into ROM and I/O, patterns leaving the data ports, runs inside the
// picture replayed by the render pass), its HiROM counterpart (ROM in both halves of the map,
// battery RAM at $6000-$7FFF and the edges between them), the frame-buffer cartridge, every
// other cartridge that starts DMA, the coprocessor boards (the S-DD1's stay byte by byte), and
// seeded hostile images of every kind.
TEST_F(FastPaths, DmaBlockRunsEndEveryFrameAsMovedByteByByte) {
  compare_ports = true;
  compare("dma_edges", 12, kDmaBlockRun);
  compare("dma_edges_hirom", 8, kDmaBlockRun);
  EXPECT_EQ(ram16(0x0000), 0x600D);
  compare("frame_buffer_dma", 12, kDmaBlockRun);
  for (const char* cart : {"ppu_upload_dma", "frame_text", "frame_irq", "frame_poll", "sound_clock", "ppu_last_line",
                           "ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4", "ppu_mode5", "ppu_mode6",
                           "ppu_mode7", "ppu_mode7_extbg", "ppu_sprites", "ppu_windows", "ppu_colour_math", "ppu_split",
                           "ppu_sprite_limits", "ppu_big_tiles", "ppu_mosaic", "ppu_direct_colour", "ppu_palette_cpu",
                           "ppu_palette_hdma", "ppu_palette_rows", "ppu_palette_rows4"})
    compare(cart, 6, kDmaBlockRun);
  for (const char* board : {"coproc_sa1", "coproc_gsu", "coproc_dsp1", "coproc_cx4", "coproc_sdd1"})
    compare(board, 6, kDmaBlockRun, false);
  for (int k = 0; k < (int)RobustKind::kCount; k++) {
    const RobustKind kind = (RobustKind)k;
    for (uint64_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 4, kDmaBlockRun);
    }
  }
  compare_ports = false;
}

// The frame-buffer cartridge's picture: after each frame's DMA, video RAM words 0-$1FFF hold the
// 16 KiB buffer as the cartridge drew it, worked out here from its description (byte i starts as
// (i & $FF) xor (i >> 8); pass p sets bytes (32 p + k) & $3FFF, k < 32, to p & $FF), and the
// BG1 map at word $2000 numbers the tiles 0-1023; the lines below the DMA show tile 0's pixels.
TEST_F(TextScreen, FrameBufferReachesVideoRamByDmaEveryFrame) {
  load("frame_buffer_dma");
  int checked = 0;
  for (int f = 0; f < 40; f++) {
    frame();
    if (ram16(0x0014) == 0) continue;
    SCOPED_TRACE(f);
    EXPECT_EQ(ram16(0x0000), 0x600D);
    std::vector<uint8_t> buffer(0x4000);
    for (uint32_t i = 0; i < 0x4000; i++) buffer[i] = (uint8_t)((i & 0xFF) ^ (i >> 8));
    const uint16_t drawn = ram16(0x0012);
    for (uint32_t p = 0; p < drawn; p++)
      for (uint32_t k = 0; k < 32; k++) buffer[(32 * p + k) & 0x3FFF] = (uint8_t)p;
    int wrong = 0;
    for (uint32_t w = 0; w < 0x2000; w++)
      wrong += con->ppu->vram[w] != (uint16_t)(buffer[2 * w] | buffer[2 * w + 1] << 8);
    EXPECT_EQ(wrong, 0);
    for (uint32_t w = 0; w < 0x400; w++) ASSERT_EQ(con->ppu->vram[0x2000 + w], w);
    checked++;
  }
  EXPECT_GE(checked, 30);
  EXPECT_GE(ram16(0x0012), 30) << "the main line drew too few passes";
}

// The polling cartridge runs through its stages with the loops counted whole: each stage waits
// for one NMI or the one V-timer IRQ of a frame (stage F for two counts), so 60 frames see at
// least 25 stages and an IRQ in every frame after the first.
TEST_F(TextScreen, PollingStagesEachEndAtTheirEvent) {
  load("frame_poll");
  frames(60);
  EXPECT_EQ(ram16(0x0000), 0x600D);
  EXPECT_GE(ram16(0x0032), 25);
  EXPECT_GE(ram16(0x0034), 58);
  EXPECT_LE(ram16(0x0034), 60);
}

// A polling loop's passes counted whole against every pass interpreted: the text screen's wait
// on the NMI counter (a word compare of low work RAM, then BEQ back), the polling cartridge's
// shapes (a direct page off its page, BIT/BPL on an IRQ flag, a 16-bit CPX, bank $7E reads that
// are not volatile and stay interpreted, AND #/BEQ and BNE) beside HDMA and a V-timer IRQ, the
// CPU-bound cartridge (NMI and a V-timer IRQ, no polling loop), a $4212 wait and sound-port
// handshakes (registers that change by themselves: refused), HDMA every line, and seeded hostile
// images.
TEST_F(FastPaths, PollingLoopsCountedWholeEndEveryFrameAsInterpreted) {
  compare("frame_text", 40, kPollSkip);
  compare("frame_poll", 60, kPollSkip);
  // A step cap the idle loop reaches inside a slice: the counted passes stop just before it.
  setenv("QUARTZLINE_INTERP_STEP_CAP", "1500", 1);
  compare("frame_poll", 20, kPollSkip);
  unsetenv("QUARTZLINE_INTERP_STEP_CAP");
  compare("frame_cpu", 20, kPollSkip, false);
  compare("frame_irq", 20, kPollSkip, false);
  compare("sync_echo", 60, kPollSkip, false);
  compare("ppu_mode7", 10, kPollSkip, false);
  compare("ppu_palette_hdma", 10, kPollSkip, false);
  for (RobustKind kind : {RobustKind::kGarbage, RobustKind::kIoStores, RobustKind::kSoundUpload}) {
    for (uint64_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 4, kPollSkip);
    }
  }
}

// The sprite-limit cartridge's lines set the range and time flags: a reused line sets them again
// (the console stream compared frame by frame holds both).
TEST_F(FastPaths, ReusedSpriteLinesSetTheirOverflowFlags) {
  const uint64_t taken = ppu_lines_reused();
  frame_runtime_reset();
  runtime_set_game_info(generic_title_info());
  load("ppu_sprite_limits");
  frames(12);
  ASSERT_GT(ppu_lines_reused(), taken);
  EXPECT_EQ(ppu_read(con->ppu, 0x213E) & 0xC0, 0xC0);
}

// The host's side of reuse: a buffer swapped every frame and scribbled over before it is handed
// back; video RAM poked behind the picture unit's back (and poked back); a state saved while the
// text screen still changed and loaded once it stood still.
TEST_F(FastPaths, ReusedLinesFollowTheHostsBufferPokesAndStateLoads) {
  std::vector<uint32_t> second(256 * 224);
  host_step = [&](int f) {
    std::vector<uint32_t>& next = (f & 1) ? second : pixels;
    for (size_t i = 0; i < next.size(); i += 7) next[i] = 0x00FF00FFu ^ (uint32_t)(i * f);
    ppu_set_output(con->ppu, next.data(), 256 * 4, kPpuRenderWholeLine);
    shown = &next;
  };
  compare("frame_text", 50, kLineReuse);

  // A map word of a text line: changed before frame 41's picture, back before frame 45's; the
  // colour of the text changed before frame 50's (each after the heartbeat has looked at memory,
  // and each once the lines had been reused again); another map word stored by a 16-bit store to
  // $2118 (the runtime's whole-word path) before frame 55's.
  shown = nullptr;
  host_step = nullptr;
  before_render = [&](int f) {
    PpuState* ppu = con->ppu;
    uint16_t& word = ppu->vram[0x0400 + 3 * 32 + 2];
    if (f == 41 || f == 45) word ^= 0x0007;
    if (f == 50) ppu->cgram[1] ^= 0x1234;
    if (f == 55) {
      io_write8(&g_cpu, 0x2116, 0x42);
      io_write8(&g_cpu, 0x2117, 0x04);
      io_write16(&g_cpu, 0x2118, 0x0005);
    }
  };
  compare("frame_text", 60, kLineReuse);
  before_render = nullptr;

  std::vector<uint8_t> early;
  host_step = [&](int f) {
    if (f == 0) beam_set_runtime_part(&test_state::kPart);
    if (f == 3) early = test_state::save_payload();
    if (f == 40) {
      ASSERT_TRUE(test_state::load_payload(early));
    }
  };
  compare("frame_text", 48, kLineReuse);
  host_step = nullptr;
  beam_set_runtime_part(nullptr);
}

// The heartbeat's counts of non-zero colour and video RAM words, read from its report after each
// frame of the program's loop, against counting the memory as the heartbeat saw it: the text
// screen's uploads, a palette written every line during the render (the heartbeat comes before
// it), words poked straight into memory, and a state load.
TEST_F(FastPaths, HeartbeatCountsAreTheMemorysNonZeroWords) {
  auto last_counts = [](uint32_t* cgram_nz, uint32_t* vram_nz) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    journals_json(f);
    std::string text;
    std::fseek(f, 0, SEEK_SET);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    size_t at = text.rfind("\"cgram_nz\":");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(text.c_str() + at, "\"cgram_nz\":%u,\"vram_nz\":%u", cgram_nz, vram_nz), 2);
  };
  auto count = [](const uint16_t* words, size_t n) {
    uint32_t c = 0;
    for (size_t i = 0; i < n; i++) c += words[i] != 0;
    return c;
  };
  for (const char* cart : {"frame_text", "ppu_palette_hdma", "ppu_sprites"}) {
    SCOPED_TRACE(cart);
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    beam_set_runtime_part(&test_state::kPart);
    load(cart);
    std::vector<uint8_t> early;
    for (int f = 0; f < 40; f++) {
      SCOPED_TRACE(f);
      PpuState* ppu = con->ppu;
      if (f == 2) early = test_state::save_payload();
      if (f == 20) ppu->vram[0x7000] ^= 0x0101;
      if (f == 21) ppu->cgram[200] ^= 0x0042;
      if (f == 25) std::memset(ppu->vram + 0x5000, 0, 0x200);
      if (f == 27) {
        io_write8(&g_cpu, 0x2116, 0x00);
        io_write8(&g_cpu, 0x2117, 0x71);
        io_write16(&g_cpu, 0x2118, 0x1234);
        io_write16(&g_cpu, 0x2118, 0x0000);
      }
      if (f == 30) {
        ASSERT_TRUE(test_state::load_payload(early));
      }
      run_frame(0);
      const uint32_t cgram_seen = count(ppu->cgram, 256), vram_seen = count(ppu->vram, 32768);
      uint32_t cgram_nz = 0, vram_nz = 0;
      last_counts(&cgram_nz, &vram_nz);
      EXPECT_EQ(cgram_nz, cgram_seen);
      EXPECT_EQ(vram_nz, vram_seen);
      beam_render_lines();
    }
  }
  beam_set_runtime_part(nullptr);
}

}  // namespace
