// The scale tables $00:B91E (two tables of 256 words and five scaled products) as its translated
// body and in the runtime's interpreter, in one process, on the game-shaped image: the
// interpreter runs it as for a call whose target has no body (interp_call), with no entry table
// registered, so its calls are interpreted too; the body calls the product and multiply bodies
// and leaves only the multiplier's wait ($BA66) to the interpreter. Prints nanoseconds per call
// for both and their ratio; the body is meant to be at least 3 times faster.
//
//   bench_bank00_services [calls, default 2000]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bench_util.h"
#include "console/devices/snes_console.h"
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// A JSR from $00:1F00 has just happened, as the game's IRQ handler calls the routine: 8-bit
// registers, D = $1B00, DB = $00.
void enter() {
  g_cpu.E = 0;
  g_cpu.M = g_cpu.Xf = 1;
  g_cpu.Df = 0;
  g_cpu.D = 0x1B00;
  g_cpu.DB = 0x00;
  g_cpu.PB = 0x00;
  bus_write8(&g_cpu, 0, 0x1E7F, 0x1F);
  bus_write8(&g_cpu, 0, 0x1E7E, 0x02);
  g_cpu.S = 0x1E7D;
  g_cpu.host_return_valid = 2;
}

struct Result {
  uint64_t ns, cycles;
  std::vector<uint8_t> tables;
};

Result measure(bool body, int calls) {
  Result res{};
  const uint64_t cycles0 = g_cpu.cycles;
  const uint64_t t0 = thread_cpu_ns();
  for (int i = 0; i < calls; ++i) {
    g_ram[0x009C] = (uint8_t)i;  // a new base each call
    enter();
    const uint32_t k = body ? sub_80B91E_M1X1(&g_cpu) : interp_call(&g_cpu, 0x00B91E, 0x001F00, 2, nullptr);
    if (k != 0 || g_cpu.S != 0x1E7F) {
      std::fprintf(stderr, "bench_bank00_services: $B91E did not return normally (%u, S=$%04X)\n", k, g_cpu.S);
      std::exit(1);
    }
  }
  res.ns = thread_cpu_ns() - t0;
  res.cycles = g_cpu.cycles - cycles0;
  res.tables.assign(g_ram + 0x1000, g_ram + 0x1400);
  return res;
}
}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::vector<uint8_t> rom = bench_read_file(QL_VORTLE_SHAPE_CART);
  SnesConsole* console = rom.empty() ? nullptr : snes_create(g_ram);
  if (!console || !snes_load(console, rom.data(), rom.size())) {
    std::fprintf(stderr, "bench_bank00_services: cannot load %s\n", QL_VORTLE_SHAPE_CART);
    return 1;
  }
  bus_attach_console(console);
  cpu_state_init(&g_cpu, g_ram);
  for (uint32_t i = 0; i < 0x2000; ++i) g_ram[i] = (uint8_t)(i * 37 + (i >> 8));
  g_ram[0x009D] = 0x01;
  g_ram[0x009E] = g_ram[0x009F] = 0;
  g_ram[0x00A2] = g_ram[0x00A3] = 0;

  const std::vector<uint8_t> ram(g_ram, g_ram + 0x2000);
  const Result in = measure(false, calls);
  std::memcpy(g_ram, ram.data(), ram.size());
  const Result bd = measure(true, calls);
  int exit_code = 0;
  if (bd.cycles != in.cycles || bd.tables != in.tables) {
    std::fprintf(stderr, "bench_bank00_services: the body and the interpreter disagree (cycles %llu against %llu)\n",
                 (unsigned long long)bd.cycles, (unsigned long long)in.cycles);
    exit_code = 1;
  }
  const double ni = (double)in.ns / calls, nb = (double)bd.ns / calls;
  const double ratio = ni / nb;
  std::printf("bench_bank00_services: %d calls of $00:B91E\n", calls);
  std::printf("%-20s %14s %14s %8s\n", "routine", "interp ns/call", "body ns/call", "ratio");
  std::printf("%-20s %14.0f %14.0f %7.1fx  (%s the 3x target)\n", "$B91E scale tables", ni, nb, ratio,
              ratio >= 3.0 ? "meets" : "BELOW");
  bus_attach_console(nullptr);
  snes_destroy(console);
  return exit_code;
}
