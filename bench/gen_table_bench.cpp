// Entry-table lookups over the generated tree's table of 1,081 rows: the question the
// interpreter asks at every JSR and JSL ("is there a function for this target at these widths?"),
// for targets that are keys (found, or retried in the other mirror bank) and targets that are
// not. Prints nanoseconds per question and the ratio against a plain scan of the same rows in
// the same process.
//
//   bench_gen_table [million questions per run, default 20]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "gen_entries.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"

namespace {

uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The baseline: the first row with the key, by a scan.
RecompFunc scan_variant(const CpuState* cpu, uint32_t addr24) {
  int v = (cpu->M ? 2 : 0) | (cpu->Xf ? 1 : 0);
  for (uint32_t i = 0; i < dispatch_table_count; ++i)
    if (dispatch_table[i].pc24 == addr24) return dispatch_table[i].variants[v];
  return nullptr;
}

template <typename F>
double ns_per_question(const std::vector<uint32_t>& targets, uint64_t questions, F ask, uint64_t* sink) {
  uint64_t t0 = thread_cpu_ns();
  uint64_t acc = 0;
  for (uint64_t n = 0; n < questions; ++n) acc += ask(targets[n % targets.size()]);
  *sink += acc;
  return double(thread_cpu_ns() - t0) / double(questions);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20;
  if (millions == 0) millions = 1;
  uint64_t questions = millions * 1000000ull;
  CpuState cpu{};
  cpu_state_init(&cpu, g_ram);
  cpu.M = 1, cpu.Xf = 1;
  if (!dispatch_module()) {
    std::fprintf(stderr, "bench_gen_table: the generated tree's module \"main\" is not registered\n");
    return 1;
  }
  std::vector<uint32_t> keys, misses;
  for (uint32_t i = 0; i < dispatch_table_count; ++i) keys.push_back(dispatch_table[i].pc24);
  for (uint32_t i = 0; i < 4096; ++i) misses.push_back(0x008000u + ((i * 2654435761u) & 0x7FFF) + (i & 1) * 0x800000u);

  uint64_t sink = 0;
  std::printf("bench_gen_table: %u rows, %llu million questions per run\n", dispatch_table_count,
              (unsigned long long)millions);
  const struct {
    const char* what;
    const std::vector<uint32_t>* targets;
  } runs[] = {{"keys of the table", &keys}, {"addresses that are mostly not keys", &misses}};
  for (const auto& r : runs) {
    double table = ns_per_question(*r.targets, questions, [&](uint32_t a) { return dispatch_has_body(&cpu, a); }, &sink);
    double scan = ns_per_question(
        *r.targets, questions / 20 + 1,
        [&](uint32_t a) { return scan_variant(&cpu, a) || scan_variant(&cpu, a ^ 0x800000) ? 1 : 0; }, &sink);
    std::printf("  %-36s %7.1f ns per question (bisection with mirror retry), scan %8.1f ns: %.1fx\n", r.what, table,
                scan, scan / table);
  }
  std::printf("  (checksum %llu)\n", (unsigned long long)sink);
  return 0;
}
