// The program's frames on the game-shaped images (vortle_modes, vortle_frame, vortle_course),
// each from its reset through SnesInit and run_frame with the title's frame hook: once with the
// generated tree the program links bound (the default, recompiled engine) and once with an empty
// table bound (every instruction in the interpreter). Prints frames per second of thread CPU time
// for both and their ratio; the modes image's main loop is started once it waits (mode $00).
//
//   bench_program_frames [frames per run, default 600]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "port/game_hooks.h"
#include "port/native/native_routines.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/registries.h"
#include "runtime/startup.h"
#include "runtime/watchdog.h"

namespace {
uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

struct Result {
  double fps = 0;
  double aot_pct = 0;
};

Result run(const std::vector<uint8_t>& image, const ProgramModule* module, int frames, bool start_modes) {
  port_flow_reset_for_tests();
  runtime_set_game_info(&vortle_game_info);
  if (!SnesInit(image.data(), image.size())) return {};
  beam_reset();
  dispatch_bind_module(module);
  const uint64_t interp0 = interp_total_cycles, cycles0 = g_cpu.cycles;
  const uint64_t t0 = thread_cpu_ns();
  for (int i = 0; i < frames; ++i) {
    if (start_modes && g_ram[0x0823] == 1 && g_ram[0x0822] == 0) g_ram[0x0822] = 1;
    run_frame(0);
    beam_render_lines();
  }
  const uint64_t t = thread_cpu_ns() - t0;
  Result r;
  r.fps = t ? frames * 1e9 / double(t) : 0;
  const uint64_t cycles = g_cpu.cycles - cycles0, interp = interp_total_cycles - interp0;
  r.aot_pct = cycles ? 100.0 * double(cycles - (interp < cycles ? interp : cycles)) / double(cycles) : 0;
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  const ProgramModule* tree = program_module_lookup("main");
  if (!tree) {
    std::fprintf(stderr, "bench_program_frames: the generated tree's module \"main\" is not registered\n");
    return 1;
  }
  native_routines_install();
  static const ProgramModule interp_alone{"interp", "", nullptr, 0, nullptr, 0, 0, {}, nullptr, nullptr};
  std::printf("%-14s %12s %12s %8s %10s\n", "image", "tree fps", "interp fps", "ratio", "tree aot%");
  for (const char* cart : {"vortle_modes", "vortle_frame", "vortle_course"}) {
    std::vector<uint8_t> image = read_file(std::string(QL_CART_DIR) + "/" + cart + ".sfc");
    if (image.empty()) {
      std::fprintf(stderr, "bench_program_frames: %s/%s.sfc cannot be read\n", QL_CART_DIR, cart);
      return 1;
    }
    const bool modes = std::string(cart) == "vortle_modes";
    Result with_tree = run(image, tree, frames, modes);
    Result alone = run(image, &interp_alone, frames, modes);
    std::printf("%-14s %12.1f %12.1f %8.2f %10.2f\n", cart, with_tree.fps, alone.fps,
                alone.fps > 0 ? with_tree.fps / alone.fps : 0.0, with_tree.aot_pct);
  }
  return 0;
}
