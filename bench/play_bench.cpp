// A memory save plus load of the whole machine on the CPU-bound cartridge, the way run-ahead and
// rewind use them: the guarded save, then the checked load (envelope, header, the title's verify,
// the dry pass, the rollback copy and the real pass). Prints the mean time of one pair over many,
// best of three passes after a warming one; the target is under 0.1 ms. Then run-ahead with two
// look-ahead frames against plain frames, both rendered, in frames per second: at least 0.3 times.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "host/startup/runtime_link.h"
#include "host/play/runahead.h"
#include "host/play/savestate.h"
#include "runtime/frame_driver.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"

namespace {

constexpr int kPairs = 2000;

// Mean milliseconds of one save plus load; negative when a step failed.
double pass(std::vector<uint8_t>& buffer) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPairs; ++i) {
    uint64_t n = savestate_write_memory(buffer.data(), buffer.size());
    if (!n || !savestate_load_memory(buffer.data(), n)) return -1;
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s * 1000.0 / kPairs;
}

void render(void*, int) { beam_render_lines(); }

// Frames per second over N frames, through run-ahead when AHEAD > 0.
double frames_per_second(int ahead, int n) {
  runahead_set_frames(ahead);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i)
    if (!runahead_frame(0)) {
      run_frame(0);
      beam_render_lines();
    }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return n / s;
}

}  // namespace

int main() {
  std::vector<uint8_t> rom = bench_read_file(QL_BENCH_CART);
  if (rom.empty() || !host_runtime_start(generic_title_info(), rom.data(), rom.size(), QL_BENCH_CART)) {
    fprintf(stderr, "bench_play: cannot start %s\n", QL_BENCH_CART);
    return 1;
  }
  for (int f = 0; f < 30; ++f) run_frame(0);
  std::vector<uint8_t> buffer(savestate_write_memory(nullptr, 0));
  printf("state size: %zu bytes\n", buffer.size());
  pass(buffer);
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    double ms = pass(buffer);
    if (ms < 0) {
      fprintf(stderr, "bench_play: a save or load failed\n");
      return 1;
    }
    if (best < 0 || ms < best) best = ms;
  }
  printf("memory save + load: %.4f ms per pair (target under 0.1 ms)\n", best);

  runahead_set_capture_hook(render, nullptr);
  frames_per_second(0, 60);
  double plain = frames_per_second(0, 600), ahead = frames_per_second(2, 600);
  printf("run-ahead 2: %.1f fps against %.1f plain, ratio %.2f (target at least 0.3)\n", ahead, plain,
         plain > 0 ? ahead / plain : 0.0);
  runahead_release();
  return 0;
}
