// Frames per second of the whole frame path, every frame rendered, on the test cartridges in one
// process: a CPU-bound one (the main line never waits, NMI and a V-timer IRQ every frame), a
// self-test style text screen, a Mode 7 perspective floor and a palette stream (both HDMA every
// line), a 256-colour background whose palette HDMA rewrites 64 entries each tile row (in two
// modes), and a 16 KiB frame buffer in work RAM moved to video RAM by general DMA every frame. The target is at least 2,500 frames per second each. A first pass of the same length
// warms the caches; the figure is the best of five measured passes. The plain paths (every
// exact shortcut switched off) are measured in the same run, their passes alternating with the
// fast ones, so that a shared machine's load falls on both alike.
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "console/audio/apu.h"
#include "console/audio/dsp.h"
#include "console/audio/spc700.h"
#include "console/devices/dma.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "runtime/interp_bus.h"
#include "runtime/interp_poll.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"

namespace {

constexpr int kFrames = 600;

// The processor time this thread has used: on a quiet machine the same as the wall clock, on a
// shared one free of the time other programs hold the processor.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double pass(const std::vector<uint8_t>& rom, std::vector<uint32_t>& pixels) {
  SnesConsole* con = SnesInit(rom.data(), rom.size());
  if (!con) return 0;
  beam_reset();  // each pass starts from the reset vector, as after a restart
  ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
  const GameInfo* info = runtime_game_info();
  const double start = thread_seconds();
  for (int f = 0; f < kFrames; f++) {
    run_frame(0);
    info->render_fn();
  }
  double s = thread_seconds() - start;
  return s > 0 ? kFrames / s : 0;
}

// Every exact shortcut of the frame path on (the program's paths) or off (the plain ones).
void set_shortcuts(bool on) {
  interp_set_direct_step(on);
  spc_set_spin_skip(on);
  spc_set_spin_recall(on);
  apu_set_dsp_batch(on);
  apu_set_predict_batch(on);
  apu_set_parked_sync(on);
  dsp_set_silent_skip(on);
  ppu_set_line_reuse(on);
  ppu_set_palette_patch(on);
  ppu_set_row_decode(on);
  dsp_set_steady_skip(on);
  interp_set_poll_skip(on);
  dma_set_block_run(on);
}

struct Figures {
  double fast, plain;
};

// Best of five measured passes of each path, alternating, after a warming one of each. With
// fast_only the plain paths are not run (a profile of the program's paths alone).
Figures best_fps(const std::vector<uint8_t>& rom, std::vector<uint32_t>& pixels, bool fast_only = false) {
  Figures best{0, 0};
  for (int i = 0; i < 6; i++) {
    for (int fast = 1; fast >= (fast_only ? 1 : 0); fast--) {
      set_shortcuts(fast != 0);
      double fps = pass(rom, pixels);
      double& b = fast ? best.fast : best.plain;
      if (i > 0 && fps > b) b = fps;
    }
  }
  set_shortcuts(true);
  return best;
}

}  // namespace

// The figures each cartridge started from on this machine class (Release build, the best of
// several runs of this bench, 2026-12-14), before the step loop stopped calling into boards
// without processors of their own and the sound unit began counting its wait loops whole: the
// ratio printed beside each figure is against these. They were taken by the wall clock; the
// figures now count the thread's processor time, which on a quiet machine is the same. The
// machine is shared, so single runs still vary; the plain-path ratio from the same run is the
// steadier comparison.
struct BenchCart {
  const char* path;
  const char* what;
  double start_fps;
};
const BenchCart kCartridges[] = {
    {QL_BENCH_CART, "a CPU-bound cartridge", 1330},
    {QL_BENCH_CART_TEXT, "a self-test text screen (320 cases, then a still picture)", 1270},
    {QL_BENCH_CART_MODE7, "a Mode 7 perspective floor, matrix by HDMA every line", 5160},
    {QL_BENCH_CART_PALETTE, "a palette streamed by HDMA every line", 4580},
    {QL_BENCH_CART_PALETTE_ROWS, "a 256-colour background, 64 palette entries by HDMA each tile row", 1800},
    {QL_BENCH_CART_PALETTE_ROWS4, "the same in mode 4 (drawn pixel by pixel)", 0},
    {QL_BENCH_CART_BUFFER_DMA, "a 16 KiB frame buffer moved to video RAM by DMA every frame", 0},
};
constexpr double kTarget = 2500;

int main(int argc, char** argv) {
  runtime_set_game_info(generic_title_info());
  std::vector<uint32_t> pixels(256 * 224);
  // --fast: the program's paths only, for a profile of them alone.
  const bool fast_only = argc > 1 && std::strcmp(argv[1], "--fast") == 0;
  if (fast_only) {
    argc--;
    argv++;
  }
  if (argc > 1) {  // a cartridge of the caller's: that figure only
    std::vector<uint8_t> rom = bench_read_file(argv[1]);
    if (rom.empty()) {
      fprintf(stderr, "bench_frame: cannot read %s\n", argv[1]);
      return 1;
    }
    Figures f = best_fps(rom, pixels, fast_only);
    if (fast_only) {
      printf("bench_frame: %d frames of %s: %.0f frames per second\n", kFrames, argv[1], f.fast);
      return 0;
    }
    printf("bench_frame: %d frames of %s: %.0f frames per second, plain paths %.0f (%.2f x)\n", kFrames, argv[1],
           f.fast, f.plain, f.fast / f.plain);
    return 0;
  }
  for (const BenchCart& c : kCartridges) {
    std::vector<uint8_t> rom = bench_read_file(c.path);
    if (rom.empty()) {
      fprintf(stderr, "bench_frame: cannot read %s\n", c.path);
      return 1;
    }
    Figures f = best_fps(rom, pixels);
    if (c.start_fps <= 0) {  // no starting figure taken
      printf("bench_frame: %d frames of %s: %.0f frames per second, plain paths %.0f (%.2f x)\n", kFrames, c.what,
             f.fast, f.plain, f.fast / f.plain);
      continue;
    }
    printf("bench_frame: %d frames of %s: %.0f frames per second, %.2f x its starting %.0f, plain paths %.0f "
           "(%.2f x; target %.0f)\n",
           kFrames, c.what, f.fast, f.fast / c.start_fps, c.start_fps, f.plain, f.fast / f.plain, kTarget);
  }
  return 0;
}
