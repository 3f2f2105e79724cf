// A memory save plus load of the whole machine on the CPU-bound cartridge, the way run-ahead and
// rewind use them: the guarded save, then the checked load (envelope, header, the title's verify,
// the dry pass, the rollback copy and the real pass). Prints the mean time of one pair over many,
// best of three passes after a warming one; the target is under 0.1 ms.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "host/startup/runtime_link.h"
#include "host/play/savestate.h"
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
  return 0;
}
