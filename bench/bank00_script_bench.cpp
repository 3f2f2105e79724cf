// The game-mode dispatcher $00:85A9 running the common initialisation (forced blank, the mode's
// display set-up, 1,926 passes of the clearing loop over $0090-$0815) as its translated body and
// in the runtime's interpreter, in one process, on the game-shaped image: the interpreter runs it
// as for a call whose target has no body (interp_call), with no entry table registered; the body
// calls the display set-up's body at $82:9182 (mode $01's empty list) and leaves the image's
// stand-in of $B2CD to the interpreter. Prints nanoseconds per call for both and
// their ratio; the body is meant to be at least 3 times faster.
//
//   bench_bank00_script [calls, default 500]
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

// A JSR from $00:1F00 has just happened, as the main loop calls the dispatcher: 8-bit registers,
// D = 0, DB = $00, the script at its first step.
void enter() {
  g_cpu.E = 0;
  g_cpu.M = g_cpu.Xf = 1;
  g_cpu.Df = 0;
  g_cpu.D = 0x0000;
  g_cpu.DB = 0x00;
  g_cpu.PB = 0x00;
  g_ram[0x75] = 0;
  g_ram[0x76] = 0x01;
  g_ram[0x77] = 0;
  g_ram[0x50] = 0;
  g_ram[0x7D] = 1;
  for (uint32_t a = 0x18000; a < 0x18810; ++a) g_ram[a] = 0;  // the stand-ins' log
  bus_write8(&g_cpu, 0, 0x1E7F, 0x1F);
  bus_write8(&g_cpu, 0, 0x1E7E, 0x02);
  g_cpu.S = 0x1E7D;
  g_cpu.host_return_valid = 2;
}

struct Result {
  uint64_t ns, cycles;
  std::vector<uint8_t> ram;
};

Result measure(bool body, int calls) {
  Result res{};
  uint64_t cycles = 0, ns = 0;
  for (int i = 0; i < calls; ++i) {
    enter();
    for (uint32_t a = 0x0090; a < 0x0816; ++a) g_ram[a] = (uint8_t)(a + i);  // something to clear
    const uint64_t c0 = g_cpu.cycles;
    const uint64_t t0 = thread_cpu_ns();
    const uint32_t k = body ? RunGameModeScript_M1X1(&g_cpu) : interp_call(&g_cpu, 0x0085A9, 0x001F00, 2, nullptr);
    ns += thread_cpu_ns() - t0;
    cycles += g_cpu.cycles - c0;
    if (k != 0 || g_cpu.S != 0x1E7F || g_ram[0x77] != 1) {
      std::fprintf(stderr, "bench_bank00_script: $85A9 did not return normally (%u, S=$%04X)\n", k, g_cpu.S);
      std::exit(1);
    }
  }
  res.ns = ns;
  res.cycles = cycles;
  res.ram.assign(g_ram, g_ram + 0x2000);
  return res;
}
}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 500;
  std::vector<uint8_t> rom = bench_read_file(QL_VORTLE_SHAPE_CART);
  SnesConsole* console = rom.empty() ? nullptr : snes_create(g_ram);
  if (!console || !snes_load(console, rom.data(), rom.size())) {
    std::fprintf(stderr, "bench_bank00_script: cannot load %s\n", QL_VORTLE_SHAPE_CART);
    return 1;
  }
  bus_attach_console(console);
  cpu_state_init(&g_cpu, g_ram);
  for (uint32_t i = 0; i < 0x2000; ++i) g_ram[i] = (uint8_t)(i * 37 + (i >> 8));
  // The display set-up's inputs as the dispatcher's tests give them: graphics set 2 one byte long.
  g_ram[0x1FFFF] = 0x40;
  g_ram[0x1A000] = 0x00;
  g_ram[0x1A001] = 0x11;
  g_ram[0x1A002] = 0xFF;

  const std::vector<uint8_t> ram(g_ram, g_ram + 0x20000);
  const Result in = measure(false, calls);
  std::memcpy(g_ram, ram.data(), ram.size());
  const Result bd = measure(true, calls);
  int exit_code = 0;
  if (bd.cycles != in.cycles || bd.ram != in.ram) {
    std::fprintf(stderr, "bench_bank00_script: the body and the interpreter disagree (cycles %llu against %llu)\n",
                 (unsigned long long)bd.cycles, (unsigned long long)in.cycles);
    exit_code = 1;
  }
  const double ni = (double)in.ns / calls, nb = (double)bd.ns / calls;
  const double ratio = ni / nb;
  std::printf("bench_bank00_script: %d calls of $00:85A9's common initialisation (1,926 passes)\n", calls);
  std::printf("%-28s %14s %14s %8s\n", "routine", "interp ns/call", "body ns/call", "ratio");
  std::printf("%-28s %14.0f %14.0f %7.1fx  (%s the 3x target)\n", "$85A9 common initialisation", ni, nb, ratio,
              ratio >= 3.0 ? "meets" : "BELOW");
  bus_attach_console(nullptr);
  snes_destroy(console);
  return exit_code;
}
