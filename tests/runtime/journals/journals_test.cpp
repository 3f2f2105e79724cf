// The diagnostic journals: the APU-port ring and its snapshot, the audio statistics with their
// drop runs and once-a-second line, the heartbeat with its probes, and the DMA journal with its
// frame query and report section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "console/video/ppu.h"
#include "runtime/journals.h"
#include "support/test_paths.h"

namespace {

uint32_t g_frame = 0;
uint16_t g_line = 0;
void position(uint32_t* frame, uint16_t* line, uint16_t* clock) {
  *frame = g_frame;
  *line = g_line;
  *clock = 7;
}
uint64_t g_ms = 0;
uint64_t clock_ms() { return g_ms; }

std::string read_text(FILE* f) {
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

struct Journals : ::testing::Test {
  void SetUp() override {
    journals_reset_for_tests();
    apu_journal_set_clock_fn(position);
    journals_set_clock(clock_ms);
    g_frame = 0;
    g_line = 0;
    g_ms = 0;
  }
  void TearDown() override {
    apu_journal_set_clock_fn(nullptr);
    journals_set_clock(nullptr);
    journals_set_heartbeat_source(nullptr);
    journals_reset_for_tests();
  }
};

TEST_F(Journals, ApuRingKeepsTheNewest65536) {
  for (int i = 0; i < 70000; i++) apu_journal_cpu_write(i & 3, (uint8_t)i);
  std::vector<ApuJournalEntry> out(70000);
  uint64_t first = 0, total = 0;
  uint32_t n = apu_journal_snapshot(0, 70000, out.data(), &first, &total);
  EXPECT_EQ(n, 65536u);
  EXPECT_EQ(first, 4464u);
  EXPECT_EQ(total, 70000u);
  EXPECT_EQ(out[0].value, (uint8_t)4464);
  EXPECT_EQ(out[0].kind, kApuJournalCpuWrite);
  EXPECT_EQ(out[n - 1].value, (uint8_t)69999);
  EXPECT_EQ(apu_journal_snapshot(69990, 5, out.data(), &first, &total), 5u);  // from a wanted event
  EXPECT_EQ(out[0].value, (uint8_t)69990);
}

TEST_F(Journals, UnchangedReadsAndWritesAreNotJournaled) {
  g_frame = 12;
  g_line = 100;
  apu_journal_cpu_read(0, 0x55);
  apu_journal_cpu_read(0, 0x55);
  apu_journal_cpu_read(1, 0x55);  // each port remembers its own
  apu_journal_spc_read(2, 0);     // equal to the start value 0
  apu_journal_spc_write(3, 9);
  apu_journal_spc_write(3, 9);
  apu_journal_cpu_apply(3, 9);
  ApuJournalEntry out[8];
  uint64_t first, total;
  ASSERT_EQ(apu_journal_snapshot(0, 8, out, &first, &total), 4u);
  EXPECT_EQ(out[0].kind, kApuJournalCpuRead);
  EXPECT_EQ(out[0].frame, 12u);
  EXPECT_EQ(out[0].line, 100);
  EXPECT_EQ(out[0].clock, 7);
  EXPECT_EQ(out[2].kind, kApuJournalSpcWrite);
  EXPECT_EQ(out[3].kind, kApuJournalCpuApply);
}

TEST_F(Journals, DropRunsAndCounters) {
  audio_stats_set_context(1);
  audio_stats_produce(10, 10, false, 5);
  audio_stats_produce(300, 0, true, 8192);  // a run opens, audibly
  audio_stats_produce(1, 1, true, 8192);    // same run
  audio_stats_produce(1, 1, false, 8000);   // closes it
  audio_stats_produce(1, 1, true, 8192);    // a second run
  apu_journal_dsp_write(0x4C, 1);           // an S-DSP write closes it
  audio_stats_set_context(2);
  audio_stats_produce(1, 1, true, 8192);    // a third
  for (int i = 0; i < 16384; i++) apu_journal_cpu_write(0, 1);  // still open 16,384 events on
  audio_stats_produce(1, 1, true, 8192);    // counts as a fourth
  audio_stats_consume(100, 50);
  audio_stats_priming(50);
  audio_stats_underflow(10, 30);
  // Samples of CPU-side syncs are counted with the syncs' runs, not by the context at production:
  // 4 + 7 of them, where the five produced above under context 1 would give 5 (or 16 with both).
  apu_sync_stats_add(0, 96, 4);
  apu_sync_stats_add(1, 64, 7);
  const AudioStats& s = g_audio_stats;
  EXPECT_EQ(s.produced, 7u);
  EXPECT_EQ(s.dropped, 5u);
  EXPECT_EQ(s.dropped_audible, 1u);
  EXPECT_EQ(s.drop_runs, 4u);
  EXPECT_EQ(s.produced_cpu, 11u);
  EXPECT_EQ(s.sync_ticks[0], 96u);
  EXPECT_EQ(s.sync_ticks[1], 64u);
  EXPECT_EQ(s.produced_audio, 2u);
  EXPECT_EQ(s.hiwater, 8192u);
  EXPECT_EQ(s.consumed, 100u);
  EXPECT_EQ(s.consume_calls, 1u);
  EXPECT_EQ(s.priming, 1u);
  EXPECT_EQ(s.underflows, 1u);
  EXPECT_EQ(s.missing_frames, 30u);
}

TEST_F(Journals, StatisticsLineOncePerSecondToTheNamedFile) {
  for (const char* off : {"0", ""}) {
    setenv("QUARTZLINE_AUDIO_STATS", off, 1);
    env_cache_clear_for_tests();
    journals_reset_for_tests();
    audio_stats_produce(0, 0, false, 1);
    EXPECT_EQ(g_audio_stats.line_out, nullptr);
  }
  std::string path = test_temp_dir("stats") + "/stats.txt";
  setenv("QUARTZLINE_AUDIO_STATS", path.c_str(), 1);
  env_cache_clear_for_tests();
  journals_reset_for_tests();
  g_ms = 5000;
  audio_stats_produce(0, 0, false, 3);
  g_ms = 5999;
  audio_stats_produce(0, 0, false, 4);  // within the second: no line
  g_ms = 6000;
  audio_stats_produce(0, 0, true, 4);
  journals_reset_for_tests();  // closes the file
  std::vector<uint8_t> bytes = test_read_file(path);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text,
            "# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy hiwater "
            "prod_cpu prod_audio missing_frames priming\n"
            "5000 1 0 0 0 0 0 0 3 3 0 0 0 0\n"
            "6000 3 0 1 0 1 0 0 4 4 0 0 0 0\n");
  unsetenv("QUARTZLINE_AUDIO_STATS");
  env_cache_clear_for_tests();
}

PpuState* g_ppu = nullptr;
PpuState* ppu_source() { return g_ppu; }
uint16_t g_s = 0x1FF0;
uint16_t stack_register() { return g_s; }

TEST_F(Journals, HeartbeatProbesAndReportSections) {
  setenv("QUARTZLINE_HEARTBEAT_WRAM", "1E00,7E0100,zz", 1);
  env_cache_clear_for_tests();
  static PpuState ppu;
  memset(&ppu, 0, sizeof ppu);
  ppu.r.inidisp = 0x8F;
  ppu.r.tm = 0x13;
  ppu.cgram[3] = 1;
  ppu.vram[5] = 2;
  ppu.vram[6] = 3;
  g_ppu = &ppu;
  static uint8_t wram[0x20000];
  memset(wram, 0, sizeof wram);
  wram[0x1E00] = 0x34;
  wram[0x1E01] = 0x12;
  wram[0x0100] = 0x77;  // $7E:0100 taken modulo 128 KiB
  wram[0x0998] = 0x05;
  HeartbeatSource src{ppu_source, wram, stack_register};
  journals_set_heartbeat_source(&src);
  dma_journal_add(0, false, 0x7E, 0x2000, 0x18, 0);  // size 0 is 65,536
  ppu_heartbeat_frame(1);
  ppu_heartbeat_frame(2);
  FILE* f = tmpfile();
  journals_json(f);
  std::string text = read_text(f);
  fclose(f);
  EXPECT_NE(text.find("  \"ppu_frames\": {\"write_idx\": 2, \"snaps\": [{\"frame\":1,\"inidisp\":143,\"forced_blank\":1,"
                      "\"brightness\":15,\"tm\":19,\"ts\":0,\"bgmode\":0,\"cgram_nz\":1,\"vram_nz\":2,\"dma_a2b\":1,"
                      "\"s_reg\":8176,\"game_state\":5,\"game_mode\":119},{\"frame\":2,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"dma_a2b\":0,"), std::string::npos);  // cleared after each heartbeat
  EXPECT_NE(text.find("  \"wram_probes\": {\"0x1E00\": [4660,4660],\"0x0100\": [119,119]},\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"size\":65536}"), std::string::npos);
  unsetenv("QUARTZLINE_HEARTBEAT_WRAM");
  env_cache_clear_for_tests();
}

// DMA entries take the picture processor's position: the runtime's frame counter and the line
// its renderer last reached in that frame (0 while the stamp belongs to another frame).
uint32_t ppu_frame() { return g_frame; }
void ppu_position(uint32_t frame, uint32_t line) {
  g_frame = frame;
  render_line_stamp = PpuRenderStamp{line + 1, frame};
}

TEST_F(Journals, DmaQueryTakesTheFrameAndTheBlankBeforeIt) {
  PpuConsoleHooks hooks{};
  hooks.frame = ppu_frame;
  ppu_set_console_hooks(&hooks);
  g_line = 100;  // the console line plays no part
  ppu_position(9, 229);
  dma_journal_add(1, false, 0x00, 0x1000, 0x22, 32);  // vertical blank before frame 10
  ppu_position(10, 4);
  dma_journal_add(2, true, 0x7F, 0x0000, 0x39, 0);
  ppu_position(10, 239);
  dma_journal_add(3, false, 0x00, 0x2000, 0x04, 544);  // belongs to frame 11's blank
  render_line_stamp = PpuRenderStamp{300, 3};            // a stamp of another frame: line 0
  dma_journal_add(4, false, 0x00, 0x2000, 0x04, 1);
  DmaQueryEntry out[8];
  bool evicted = true;
  ASSERT_EQ(dma_journal_query(10, out, 8, &evicted), 3u);
  EXPECT_FALSE(evicted);
  EXPECT_EQ(out[0].line, -1);
  EXPECT_EQ(out[0].frame, 10u);
  EXPECT_EQ(out[0].channel, 1);
  EXPECT_EQ(out[1].direction, 1);
  EXPECT_EQ(out[1].size, 65536u);
  EXPECT_EQ(out[1].line, 5);
  EXPECT_EQ(out[2].channel, 4);
  EXPECT_EQ(out[2].line, 0);
  ppu_position(10, 239);  // the filler belongs to frame 11's blank
  for (int i = 0; i < 8999; i++) dma_journal_add(0, false, 0, 0, 0x18, 1);
  FILE* f = tmpfile();
  journals_json(f);
  std::string text = read_text(f);
  fclose(f);
  size_t events = 0;
  for (size_t at = text.find("{\"seq\""); at != std::string::npos; at = text.find("{\"seq\"", at + 1)) events++;
  EXPECT_EQ(events, 512u);
  EXPECT_NE(text.find("\"dma_events\": {\"write_idx\": 9003, \"events\": [{\"seq\":8491,"), std::string::npos);
  dma_journal_query(11, out, 8, &evicted);
  EXPECT_TRUE(evicted);
  ppu_set_console_hooks(nullptr);
  render_line_stamp = PpuRenderStamp{};
}

}  // namespace

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"
#include "console/devices/snes_console.h"
#include "runtime/audio_output.h"
#include "runtime/bus.h"

namespace {

TEST_F(Journals, InstallPointsTheSoundUnitAndTheAudioPathHere) {
  journals_install();
  apu_journal_set_clock_fn(position);
  ApuState* apu = apu_create();
  apu_reset(apu);
  apu_write_port(apu, 1, 0x42);
  ApuJournalEntry out[4];
  uint64_t first, total;
  ASSERT_EQ(apu_journal_snapshot(0, 4, out, &first, &total), 1u);
  EXPECT_EQ(out[0].kind, kApuJournalCpuApply);
  EXPECT_EQ(out[0].port, 1);
  EXPECT_EQ(out[0].value, 0x42);
  apu_port_log_cpu(apu, 0x2143, 'W', 7);  // the CPU side's write and reads
  apu_port_log_cpu(apu, 0x2140, 'R', 9);
  apu_port_log_cpu(apu, 0x2140, 'R', 9);
  ASSERT_EQ(apu_journal_snapshot(0, 4, out, &first, &total), 3u);
  EXPECT_EQ(out[1].kind, kApuJournalCpuWrite);
  EXPECT_EQ(out[1].port, 3);
  EXPECT_EQ(out[2].kind, kApuJournalCpuRead);
  apu_run(apu, 64);  // two S-DSP frames produced
  EXPECT_EQ(g_audio_stats.produced, 2u);
  apu_destroy(apu);
  apu_set_journal_hooks(nullptr);
  audio_output_set_stats_hooks(nullptr);
  apu_sync_set_link(nullptr);
}

// The sample count of a sound-port event is that of the samples made before the event's own
// tick, whether a frame holds the S-DSP back across runs (apu_dsp_hold) or it is brought up at
// each run's end, and however the runs are cut. A unit reads port 0 every 40 to 50 ticks and
// writes nothing (a write would bring the S-DSP to its cycle), the CPU side changes the port by
// queued writes every 97 ticks, and runs of 1 to 300 ticks put the reads and the writes' landings
// at every distance from a run's start, past one sample boundary or several.
TEST_F(Journals, SoundPortEventsTakeTheSampleCountOfTheirOwnTick) {
  journals_install_feeds();
  apu_journal_set_clock_fn(position);
  const uint8_t program[] = {
      0x8D, 0x08,  // 0200 mov y,#8
      0xFE, 0xFE,  // 0202 dbnz y,$0202
      0xE4, 0xF4,  // 0204 mov a,$F4
      0x2F, 0xF8,  // 0206 bra $0200
  };
  struct Way {
    bool held;
    uint32_t seed;
  } const ways[] = {{false, 1}, {false, 2}, {true, 3}, {true, 4}};
  std::vector<std::vector<ApuJournalEntry>> journals;
  std::vector<uint64_t> produced;
  for (const Way& way : ways) {
    journals_reset_for_tests();
    ApuState* apu = apu_create();
    apu->sound_generator->per_clock = 1;
    apu->dsp_per_clock = 1;
    apu_reset(apu);
    memcpy(apu->ram + 0x200, program, sizeof program);
    apu->ipl_mapped = 0;
    apu->processor->pc = 0x200;
    apu->cycles_left = 0;
    SnesConsole console{};
    console.apu = apu;
    bus_attach_console(&console);
    if (way.held) {
      apu_dsp_hold(apu);
      ASSERT_TRUE(apu->dsp_held) << "the hold is switched off";
    }
    for (int k = 1; k <= 64; k++) apu_queue_port_write(apu, 0, (uint8_t)k, (uint64_t)k * 97);
    uint32_t seed = way.seed;
    while (apu->tick < 6400) {
      seed = seed * 1103515245u + 12345u;
      uint64_t n = 1 + (seed >> 8) % 300;
      if (n > 6400 - apu->tick) n = 6400 - apu->tick;
      apu_run(apu, n);
    }
    apu_dsp_release(apu);
    std::vector<ApuJournalEntry> out(256);
    uint64_t first = 0, total = 0;
    out.resize(apu_journal_snapshot(0, (uint32_t)out.size(), out.data(), &first, &total));
    journals.push_back(out);
    produced.push_back(g_audio_stats.produced);
    bus_attach_console(nullptr);
    apu_destroy(apu);
  }
  apu_set_journal_hooks(nullptr);
  apu_sync_set_link(nullptr);
  // 32 ticks a sample.
  EXPECT_EQ(produced[0], 6400u / 32);
  // The first write lands at tick 97 and is read within a turn of the loop: (a landing, a read)
  // for each of the 64 values.
  ASSERT_EQ(journals[0].size(), 128u);
  EXPECT_EQ(journals[0][0].kind, kApuJournalCpuApply);
  EXPECT_EQ(journals[0][0].samples, 97u / 32);
  EXPECT_EQ(journals[0][1].kind, kApuJournalSpcRead);
  EXPECT_GE(journals[0][1].samples, 97u / 32);
  EXPECT_LE(journals[0][1].samples, (97u + 60) / 32);
  for (size_t w = 1; w < journals.size(); w++) {
    SCOPED_TRACE(testing::Message() << (ways[w].held ? "held" : "brought up at each run's end") << ", cut "
                                    << ways[w].seed);
    EXPECT_EQ(produced[w], produced[0]);
    ASSERT_EQ(journals[w].size(), journals[0].size());
    for (size_t i = 0; i < journals[0].size(); i++) {
      EXPECT_EQ(journals[w][i].kind, journals[0][i].kind) << "entry " << i;
      EXPECT_EQ(journals[w][i].value, journals[0][i].value) << "entry " << i;
      EXPECT_EQ(journals[w][i].samples, journals[0][i].samples) << "entry " << i;
    }
  }
}

}  // namespace
