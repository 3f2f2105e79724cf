// Frames per second of the whole frame path on a CPU-bound cartridge: the main line never
// waits, NMI and a V-timer IRQ come every frame, and every frame is rendered. The target is at
// least 1,500 frames per second. Then a Mode 7 perspective cartridge and a palette-streaming one
// (both HDMA every line), each at least as fast as the CPU-bound one. A first pass of the same length warms the caches; the figure
// is the best of three measured passes.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"

namespace {

constexpr int kFrames = 600;

double pass(const std::vector<uint8_t>& rom, std::vector<uint32_t>& pixels) {
  SnesConsole* con = SnesInit(rom.data(), rom.size());
  if (!con) return 0;
  beam_reset();  // each pass starts from the reset vector, as after a restart
  ppu_set_output(con->ppu, pixels.data(), 256 * 4, kPpuRenderWholeLine);
  const GameInfo* info = runtime_game_info();
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; f++) {
    run_frame(0);
    info->render_fn();
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s > 0 ? kFrames / s : 0;
}

// Best of three measured passes after a warming one.
double best_fps(const std::vector<uint8_t>& rom, std::vector<uint32_t>& pixels) {
  pass(rom, pixels);
  double best = 0;
  for (int i = 0; i < 3; i++) {
    double fps = pass(rom, pixels);
    if (fps > best) best = fps;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QL_BENCH_CART;
  std::vector<uint8_t> rom = bench_read_file(path);
  if (rom.empty()) {
    fprintf(stderr, "bench_frame: cannot read %s\n", path);
    return 1;
  }
  runtime_set_game_info(generic_title_info());
  std::vector<uint32_t> pixels(256 * 224);
  double base = best_fps(rom, pixels);
  uint32_t loops = (uint32_t)(g_ram[0x20] | g_ram[0x21] << 8 | g_ram[0x22] << 16 | g_ram[0x23] << 24);
  printf("bench_frame: %d frames of a CPU-bound cartridge (%u checksum passes): %.0f frames per second (target 1500)\n",
         kFrames, loops, base);
  if (argc > 1) return 0;  // a cartridge of the caller's: that figure only
  // The picture-heavy cartridges, each against the CPU-bound baseline (target: at least as fast).
  const struct {
    const char* path;
    const char* what;
  } others[] = {
      {QL_BENCH_CART_MODE7, "a Mode 7 perspective floor, matrix by HDMA every line"},
      {QL_BENCH_CART_PALETTE, "a palette streamed by HDMA every line"},
  };
  for (const auto& o : others) {
    std::vector<uint8_t> r = bench_read_file(o.path);
    if (r.empty()) {
      fprintf(stderr, "bench_frame: cannot read %s\n", o.path);
      return 1;
    }
    double fps = best_fps(r, pixels);
    printf("bench_frame: %d frames of %s: %.0f frames per second, %.2f x the CPU-bound cartridge (target 1.00)\n",
           kFrames, o.what, fps, base > 0 ? fps / base : 0.0);
  }
  return 0;
}
