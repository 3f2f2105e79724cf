// The shortcuts of the frame path against their plain forms, through SnesInit and run_frame:
// the sound unit counting a driver's wait loop whole (spc_set_spin_skip), the S-DSP's silent
// samples (dsp_set_silent_skip), the interpreter's own copy of the 65816 step over its bus
// hooks called by name (interp_set_direct_step) and its polling loops counted whole
// (interp_set_poll_skip) must leave every frame as the plain path does: work RAM, the CPU's
// registers and clocks, the whole console stream (sound RAM, S-SMP, S-DSP, timers, picture unit,
// console record), the S-DSP's output ring, the picture, the interpreter's recent-steps and edge
// rings, its bus counters and the executed-instruction totals. Also the self-test text-screen cartridge of the frame benchmark: its 320 cases
// pass and their lines reach the BG1 map through the NMI's copy of the text buffer.
#include <cstdint>
#include <cstdlib>

#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"
#include "runtime/cpu65816/lle_cpu.h"
#include "runtime/interp_poll.h"
#include "frame_fixture.h"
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

struct FrameDigest {
  std::vector<uint8_t> wram, stream, sound_out;
  std::vector<uint32_t> picture;
  CpuState cpu;
  // What the diagnostics print and the slice's decisions read: the interpreter's recent-steps
  // and edge rings, its bus counters and the executed-instruction totals of the run.
  std::vector<uint8_t> step_ring, edge_ring;
  uint64_t step_count, edge_count;
  uint64_t bus_writes, volatile_reads, read_changes;
  uint64_t steps, step_cycles;
};

// A shortcut's switch (on: the fast path) and the count of times it was taken.
struct Shortcut {
  void (*set)(bool on);
  uint64_t (*taken)();
};
constexpr Shortcut kSpinSkip{spc_set_spin_skip, spc_spin_ticks};
constexpr Shortcut kSilentSkip{dsp_set_silent_skip, dsp_silent_samples};
// Every interpreted instruction takes the direct step while it is on: the executed-instruction
// count stands for its use.
constexpr Shortcut kDirectStep{interp_set_direct_step, lle_total_steps};
// Polling loops counted whole: the passes counted without interpretation.
constexpr Shortcut kPollSkip{interp_set_poll_skip, interp_poll_passes};

struct FastPaths : FrameFixture {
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
    const uint64_t steps0 = lle_total_steps(), cycles0 = lle_total_cycles();
    for (int f = 0; f < count; f++) {
      frame((uint32_t)(f * 0x135) & 0xFFF);
      FrameDigest d;
      d.wram.assign(g_ram, g_ram + kRamSize);
      d.cpu = g_cpu;
      d.cpu.ram = nullptr;
      StateStream counter = state_stream_counter();
      snes_state(con, &counter);
      d.stream.resize(counter.position);
      StateStream w = state_stream_memory_writer(d.stream.data(), d.stream.size());
      snes_state(con, &w);
      EXPECT_FALSE(w.failed);
      d.sound_out.resize(kDspOutputCopySize);
      dsp_capture_output(con->apu->sound_generator, d.sound_out.data());
      d.picture = pixels;
      const InterpRings& r = g_interp_rings;
      const uint8_t* steps = reinterpret_cast<const uint8_t*>(r.steps);
      const uint8_t* edges = reinterpret_cast<const uint8_t*>(r.edges);
      d.step_ring.assign(steps, steps + sizeof r.steps);
      d.edge_ring.assign(edges, edges + sizeof r.edges);
      d.step_count = r.step_count;
      d.edge_count = r.edge_count;
      d.bus_writes = g_interp_bus.bus_write_count;
      d.volatile_reads = g_interp_bus.volatile_read_count;
      d.read_changes = g_interp_bus.read_change_count;
      d.steps = lle_total_steps() - steps0;
      d.step_cycles = lle_total_cycles() - cycles0;
      out.push_back(std::move(d));
    }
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
    std::vector<FrameDigest> fast = run(cart, image, count, shortcut, true);
    if (must_take) {
      EXPECT_GT(shortcut.taken(), taken) << "the shortcut was never taken";
    }
    std::vector<FrameDigest> plain = run(cart, image, count, shortcut, false);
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
      EXPECT_TRUE(fast[f].picture == plain[f].picture);
      EXPECT_EQ(fast[f].step_count, plain[f].step_count);
      EXPECT_EQ(fast[f].edge_count, plain[f].edge_count);
      EXPECT_TRUE(fast[f].step_ring == plain[f].step_ring);
      EXPECT_TRUE(fast[f].edge_ring == plain[f].edge_ring);
      EXPECT_EQ(fast[f].bus_writes, plain[f].bus_writes);
      EXPECT_EQ(fast[f].volatile_reads, plain[f].volatile_reads);
      EXPECT_EQ(fast[f].read_changes, plain[f].read_changes);
      EXPECT_EQ(fast[f].steps, plain[f].steps);
      EXPECT_EQ(fast[f].step_cycles, plain[f].step_cycles);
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

// The interpreter's direct step against runOpcode through the record's hook pointers: the
// frame cartridges (a CPU-bound loop with NMI and IRQ, the text screen's cases and wait, Mode 7
// and palette HDMA every line) and seeded hostile images (garbage code, stores to the picture,
// DMA and CPU registers, random sound-unit uploads).
TEST_F(FastPaths, DirectStepEndsEveryFrameAsTheHookPointersDo) {
  compare("frame_cpu", 20, kDirectStep);
  compare("frame_text", 20, kDirectStep);
  compare("ppu_mode7", 10, kDirectStep);
  compare("ppu_palette_hdma", 10, kDirectStep);
  for (RobustKind kind : {RobustKind::kGarbage, RobustKind::kIoStores, RobustKind::kSoundUpload}) {
    for (uint64_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(testing::Message() << robust_kind_name(kind) << " seed " << seed);
      compare_image(robust_image(kind, seed), 4, kDirectStep);
    }
  }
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

}  // namespace
