// What the frame entry feeds and reads when a runner drives it through SnesInit and run_frame:
// the journals and their switches, the picture processor's write log, the capture files, the
// audio-pacing flag that stays the caller's, and the console reset against the audio thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "frame_fixture.h"
#include "runtime/audio_output.h"
#include "runtime/frame_capture.h"
#include "runtime/journals.h"
#include "support/synth_image.h"

namespace {

struct WiringTest : FrameFixture {
  std::vector<std::string> set;
  void env(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
    set.push_back(name);
    env_cache_clear_for_tests();
  }
  void TearDown() override {
    for (const std::string& name : set) unsetenv(name.c_str());
    frame_runtime_reset();  // closes the capture files, forgets the switches
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
};

// The set-up of frame_irq copies 8 bytes from ROM to VRAM $1000 on channel 0 in the first frame.
// Both switches are decimal: "010" is every tenth frame, not every eighth.
TEST_F(WiringTest, HeartbeatAndDmaLogSwitchesPrintAndFillTheReport) {
  env("QUARTZLINE_PPU_HEARTBEAT", "010");
  env("QUARTZLINE_DMA_LOG", "1");
  load("frame_irq");
  testing::internal::CaptureStderr();
  frames(20);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ppu] f0 inidisp="), std::string::npos) << err;
  EXPECT_NE(err.find("[ppu] f10 inidisp="), std::string::npos) << err;
  EXPECT_EQ(err.find("[ppu] f8 "), std::string::npos) << err;
  EXPECT_EQ(count(err, "[ppu] f"), 2u) << err;
  EXPECT_NE(err.find(" dma_a2b=1 "), std::string::npos) << err;  // frame 0's one transfer
  size_t at = err.find("[dma] f0 ch0 A->B src=");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find("dst=$2118 size=8\n", at), std::string::npos) << err;

  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  journals_json(f);
  fclose(f);
  std::string report(text, size);
  free(text);
  EXPECT_NE(report.find("\"ppu_frames\": {\"write_idx\": 20,"), std::string::npos) << report;
  // The transfer's destination is the VRAM word address it started at; frame 0, before line 225.
  EXPECT_NE(report.find("\"frame\":0,"), std::string::npos);
  EXPECT_NE(report.find("\"dst_reg\":8472,\"dest\":4096,\"size\":8}"), std::string::npos) << report;
  DmaQueryEntry q[4];
  ASSERT_EQ(dma_journal_query(0, q, 4, nullptr), 1u);
  EXPECT_LT(q[0].line, 225);
}

TEST_F(WiringTest, HdmaenWritesReachThePictureProcessorsWriteLog) {
  load("frame_irq");
  frames(2);
  PpuWriteLogEntry entries[256];
  uint32_t n = ppu_write_log_query(0, entries, 256, nullptr);
  bool found = false;
  for (uint32_t i = 0; i < n; i++)
    if (entries[i].address == 0x420C && entries[i].value == 0x02 && entries[i].source == 0) found = true;
  EXPECT_TRUE(found);
}

// MDMAEN with no channel enabled starts nothing, so the CPU does not stop for it, alignment on
// or off.
TEST_F(WiringTest, MdmaenOfZeroChargesNothing) {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x8000);
  // SEI; CLC; XCE; SEP #$20; STZ $420B x3; loop: BRA loop
  img.put(0x8000, {0x78, 0x18, 0xFB, 0xE2, 0x20, 0x9C, 0x0B, 0x42, 0x9C, 0x0B, 0x42, 0x9C, 0x0B, 0x42, 0x80, 0xFE});
  img.fix_checksum();
  uint64_t before = g_snes_globals.dma_cycle_total;
  con = SnesInit(img.bytes.data(), img.bytes.size());
  ASSERT_NE(con, nullptr);
  frame();
  EXPECT_EQ(g_snes_globals.dma_cycle_total, before);
}

// The desktop loop sets the pacing flag only while it paces with a device open; run_frame must
// leave it alone, or fast-forward with sound would wait for the device every frame.
std::atomic<int> g_deferred_runs{0};
TEST_F(WiringTest, RunFrameLeavesTheAudioPacingFlagToItsCaller) {
  load("frame_irq");
  host_deferred_set([] { g_deferred_runs++; });
  EmulatorLockThreadState* ts = emulator_lock_thread_state();
  ts->audio_pacing = 0;
  g_deferred_runs = 0;
  frames(5);
  EXPECT_EQ(ts->audio_pacing, 0);
  EXPECT_EQ(g_deferred_runs, 0);
  ts->audio_pacing = 1;
  frames(5);
  EXPECT_GE(g_deferred_runs, 5);
  ts->audio_pacing = 0;
  host_deferred_set(nullptr);
}

// The audio callback holds the lock while it reads the resampler: a reset must wait for it, so
// that what the callback leaves behind is what the reset then clears.
TEST_F(WiringTest, ConsoleResetRestartsTheResamplerOnlyUnderTheLock) {
  load("frame_irq");
  frames(2);
  for (int round = 0; round < 3; round++) {
    std::atomic<bool> holding{false};
    std::thread audio([&] {
      emulator_mutex_lock();
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      g_resampler.smoothed = 123.0;  // the callback's last word on the resampler
      g_resampler.priming = 0;
      emulator_mutex_unlock();
    });
    while (!holding) std::this_thread::yield();
    console_reset(1);
    audio.join();
    EXPECT_EQ(g_resampler.smoothed, -1.0);
    EXPECT_EQ(g_resampler.priming, 1);
  }
}

TEST_F(WiringTest, TraceFilesRecordEveryByteOnceThenOnlyChanges) {
  std::string dir = test_temp_dir("frame_traces");
  env("QUARTZLINE_WRAM_TRACE_FILE", dir + "/wram.jsonl");
  env("QUARTZLINE_DSPREG_TRACE_FILE", dir + "/dsp.jsonl");
  env("QUARTZLINE_APURAM_TRACE_FILE", dir + "/no/such/folder/apu.jsonl");  // switches itself off
  load("frame_irq");
  frames(3);
  frame_runtime_reset();  // flushes and closes the files
  std::string wram = slurp(dir + "/wram.jsonl");
  // Frame 1: all 8,192 bytes with old 0x00; the set-up's pass mark is at offset 0.
  EXPECT_EQ(count(wram, "{\"f\":1,"), 8192u);
  EXPECT_EQ(wram.rfind("{\"f\":1,\"adr\":\"0x00000\",\"old\":\"0x00\",\"val\":\"0x0d\"}\n", 0), 0u)
      << wram.substr(0, 80);
  // Frames 2 and 3: the main loop's pass counter ($001C) and the NMI count ($0010) moved.
  EXPECT_NE(wram.find("{\"f\":2,\"adr\":\"0x00010\",\"old\":\"0x00\",\"val\":\"0x01\"}"), std::string::npos);
  EXPECT_NE(wram.find("{\"f\":3,\"adr\":\"0x00010\",\"old\":\"0x01\",\"val\":\"0x02\"}"), std::string::npos);
  EXPECT_LT(count(wram, "{\"f\":2,"), 64u);
  std::string dsp = slurp(dir + "/dsp.jsonl");
  EXPECT_EQ(count(dsp, "{\"f\":1,"), 128u);
  EXPECT_EQ(count(dsp, "{\"f\":2,"), 0u);  // nothing touched the S-DSP
}

// Sound RAM: all 65,536 bytes in the first traced frame, then the bytes the upload changed.
TEST_F(WiringTest, SoundRamTraceFollowsTheUpload) {
  std::string dir = test_temp_dir("frame_apuram");
  env("QUARTZLINE_APURAM_TRACE_FILE", dir + "/apu.jsonl");
  load("sync_echo");
  // The frame-dump hook runs just before the traces: the sound RAM the last trace step saw.
  static std::vector<uint8_t> ram;
  runtime_set_frame_dump_hook([](uint32_t, const uint8_t*) {
    const uint8_t* r = runtime_console()->apu->ram;
    ram.assign(r, r + 65536);
  });
  frames(8);
  runtime_set_frame_dump_hook(nullptr);
  frame_runtime_reset();  // flushes and closes the file
  std::string text = slurp(dir + "/apu.jsonl");
  EXPECT_EQ(count(text, "{\"f\":1,"), 65536u);
  size_t later = 0;
  for (int f = 2; f <= 8; f++) later += count(text, "{\"f\":" + std::to_string(f) + ",");
  EXPECT_GT(later, 0u);
  EXPECT_LT(later, 65536u);
  // Replaying the file gives the sound RAM as the last frame's trace step saw it.
  std::vector<uint8_t> replay(65536, 0);
  for (size_t at = text.find("\"adr\":\"0x"); at != std::string::npos; at = text.find("\"adr\":\"0x", at + 1)) {
    unsigned adr = 0, val = 0;
    ASSERT_EQ(sscanf(text.c_str() + at, "\"adr\":\"0x%x\",\"old\":\"0x%*x\",\"val\":\"0x%x\"", &adr, &val), 2);
    replay[adr] = (uint8_t)val;
  }
  EXPECT_TRUE(replay == ram);
}

TEST_F(WiringTest, SampleCaptureWritesEveryRingFrameAsLittleEndianPairs) {
  std::string dir = test_temp_dir("frame_dspout");
  std::string path = dir + "/out.raw";
  env("QUARTZLINE_DSPOUT", path);
  env("QUARTZLINE_PHASE_MS", "1");
  load("sync_echo");
  frames(6);
  DspState* dsp = con->apu->sound_generator;
  uint32_t produced = dsp_write_count(dsp);
  EXPECT_GT(produced, 6u * 500);  // about 534 stereo frames a frame
  std::string raw = slurp(path);
  // The capture takes what the ring gained up to its step of the frame; the frame-boundary
  // synchronisation after it adds a few more, which the next frame's capture takes.
  ASSERT_EQ(raw.size() % 4, 0u);
  uint32_t captured = (uint32_t)(raw.size() / 4);
  EXPECT_LE(captured, produced);
  EXPECT_GT(captured + 64, produced);
  frame();
  raw = slurp(path);
  ASSERT_GE(raw.size() / 4, produced);
  // Fewer frames than the ring holds: the file is the ring from its start, left then right.
  ASSERT_LT(produced, kDspRingFrames);
  uint32_t differing = 0;
  for (uint32_t i = 0; i < produced; i++) {
    int16_t left = (int16_t)((uint8_t)raw[i * 4] | (uint8_t)raw[i * 4 + 1] << 8);
    int16_t right = (int16_t)((uint8_t)raw[i * 4 + 2] | (uint8_t)raw[i * 4 + 3] << 8);
    differing += left != dsp->ring[i][0] || right != dsp->ring[i][1];
  }
  EXPECT_EQ(differing, 0u);
  uint64_t ns = 0, counted = 0;
  frame_phase_totals(&ns, &counted);
  EXPECT_EQ(counted, 7u);
  EXPECT_GT(ns, 0u);
}

TEST_F(WiringTest, SampleCaptureThatCannotOpenItsFileEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        env("QUARTZLINE_DSPOUT", "/no/such/folder/out.raw");
        load("frame_irq");
        frame();
      },
      testing::ExitedWithCode(1), "\\[dsp_capture\\] cannot open requested output");
}

// Samples the ring no longer holds cannot be captured: more than 8,192 stereo frames between two
// captures end the process rather than write a file with a hole in it.
TEST_F(WiringTest, SampleCaptureThatFellBehindTheRingEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = test_temp_dir("frame_dspout_span");
  EXPECT_EXIT(
      {
        env("QUARTZLINE_DSPOUT", dir + "/out.raw");
        load("frame_irq");
        frames(2);
        DspState* dsp = con->apu->sound_generator;
        dsp->written += 9000;  // the ring ran on unseen (and the device took it all)
        dsp->read = dsp->written;
        frame();
      },
      testing::ExitedWithCode(1), "\\[dsp_capture\\] invalid epoch or overwritten sample span: 9[0-9][0-9][0-9]");
}

// SnesInit points the sound unit's and the port code's journal feeds at the journal, with the
// console's position, for every runner (not only the desktop program).
TEST_F(WiringTest, SoundPortEventsAreJournaledWithTheirPosition) {
  load("sync_echo");
  frames(4);
  static ApuJournalEntry events[4096];
  uint64_t first = 0, total = 0;
  uint32_t n = apu_journal_snapshot(0, 4096, events, &first, &total);
  ASSERT_GT(n, 0u);
  bool cpu_write = false, spc_write = false, positioned = false;
  for (uint32_t i = 0; i < n; i++) {
    cpu_write |= events[i].kind == kApuJournalCpuWrite;
    spc_write |= events[i].kind == kApuJournalSpcWrite;
    positioned |= events[i].line != 0 || events[i].clock != 0;
  }
  EXPECT_TRUE(cpu_write);
  EXPECT_TRUE(spc_write);  // the boot program's $AA/$BB greeting
  EXPECT_TRUE(positioned);
}

}  // namespace
