// The native engine's two runner forms over the same work: 600 frames in which the main loop
// makes 20,000 work-RAM accesses after each NMI. The host-thread form runs the turn at the start
// of the frame and skips the rest; the fiber form runs the main program on its own fiber, which
// spins on the NMI flag for the rest of the frame and is switched out at every slice end. The
// switching cost is the fiber form's time less its accesses at the host form's price per
// access; the target is under 0.5 ms a frame. Figures are the best of three passes after a
// warm-up pass.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "game/native/native_helpers.h"
#include "game/native/wram_map.h"
#include "platform/fiber.h"
#include "port/native/native_layer.h"
#include "port/native/native_runner.h"
#include "runtime/startup.h"

namespace {

constexpr int kFrames = 600;
constexpr int kAccessesPerTurn = 20000;

uint64_t g_accesses = 0;

uint8_t rd(uint32_t a) {
  g_accesses++;
  return native_read8(a);
}
void wr(uint32_t a, uint8_t v) {
  g_accesses++;
  native_write8(a, v);
}

uint32_t reset_boot_all() {
  NativeRegs.S = 0x1FF0;
  wr(0x004200, 0x80);
  NativeRegs.fi = 0;
  return 0;
}

uint32_t main_loop_turn() {
  if (!rd(wram::nmi_tick)) return 0;
  // A game frame's worth of table work: copy and sum 16-byte records through the work RAM.
  uint8_t sum = 0;
  for (int i = 0; i < kAccessesPerTurn / 2 - 1; i++) {
    const uint32_t at = 0x7E2000 + (uint32_t)(i & 0x0FFF);
    sum = (uint8_t)(sum + rd(at));
    wr(at + 0x1000, sum);
  }
  wr(wram::nmi_tick, 0);
  return 0;
}

uint32_t main_program() {
  reset_boot_all();
  for (;;) main_loop_turn();
}

uint32_t nmi() {
  wr(wram::nmi_tick, (uint8_t)(rd(wram::nmi_tick) + 1));
  native_set_p(native_pull8());
  native_pull8();
  native_pull8();
  native_pull8();
  g_accesses += 4;
  return 0;
}

const NativeEntryPoints kPoints = {reset_boot_all, main_loop_turn, main_program, nmi, nmi, nullptr};

struct Figure {
  double ms_per_frame;
  double accesses_per_frame;
};

Figure pass(const std::vector<uint8_t>& rom, int mode) {
  native_fibers_delete();
  if (!SnesInit(rom.data(), rom.size())) return {0, 0};
  EngineMode = mode;
  run_frame(0);  // the reset
  g_accesses = 0;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; f++) run_frame(0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {s * 1000.0 / kFrames, (double)g_accesses / kFrames};
}

Figure best_of(const std::vector<uint8_t>& rom, int mode) {
  Figure best = pass(rom, mode);
  for (int i = 0; i < 3; i++) {
    Figure f = pass(rom, mode);
    if (f.ms_per_frame < best.ms_per_frame) best = f;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QL_BENCH_CART;
  std::vector<uint8_t> rom = bench_read_file(path);
  if (rom.empty()) {
    fprintf(stderr, "bench_native: cannot read %s\n", path);
    return 1;
  }
  GameInfo info{};
  info.title_id = "bench-native";
  info.frame_fn = native_run_frame;
  runtime_set_game_info(&info);
  native_entry_points_install(&kPoints);
  std::fprintf(stderr, "(the runners' start-up lines follow)\n");
  const Figure host = best_of(rom, 1);
  const Figure fibers = best_of(rom, 2);
  if (EngineMode != 2) {
    fprintf(stderr, "bench_native: the fibers could not be created\n");
    return 1;
  }
  const double per_access = host.ms_per_frame / host.accesses_per_frame;
  const double switching = fibers.ms_per_frame - fibers.accesses_per_frame * per_access;
  printf("native host thread: %.3f ms a frame, %.0f accesses\n", host.ms_per_frame, host.accesses_per_frame);
  printf("native fibers:      %.3f ms a frame, %.0f accesses\n", fibers.ms_per_frame, fibers.accesses_per_frame);
  printf("fiber switching adds %.3f ms a frame (target under 0.5): %s\n", switching,
         switching < 0.5 ? "met" : "MISSED");
  return 0;
}
