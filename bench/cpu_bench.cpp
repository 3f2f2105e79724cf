// Interpreter core throughput. Runs CPU-bound 65816 loops through runOpcode over a flat 16 MiB
// byte bus (one indirect call per access) and prints emulated instructions per second.
//
//   bench_cpu [million instructions per run, default 200]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "cpu/lle_cpu.h"

namespace {

uint8_t* g_mem = nullptr;

// CPU time of this thread: on a shared machine the wall clock also counts time spent waiting
// for a core, so both figures are printed.
uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

struct Timing {
  double wall_s, cpu_s;
};

uint8_t flat_read(void*, uint32_t addr) { return g_mem[addr]; }
void flat_write(void*, uint32_t addr, uint8_t v) { g_mem[addr] = v; }

// A mixed game-like loop in bank $00 at $8000: direct page and indexed loads and stores, 16-bit
// arithmetic, a subroutine call, 8-bit work, compares and branches.
const uint8_t kMixedLoop[] = {
    0x18,              // 8000 clc
    0xFB,              // 8001 xce
    0xC2, 0x30,        // 8002 rep #$30
    0xA2, 0x00, 0x00,  // 8004 outer: ldx #$0000
    0xA5, 0x10,        // 8007 inner: lda $10
    0x18,              // 8009 clc
    0x7D, 0x00, 0x10,  // 800A adc $1000,x
    0x85, 0x10,        // 800D sta $10
    0x20, 0x30, 0x80,  // 800F jsr $8030
    0xE8,              // 8012 inx
    0xE8,              // 8013 inx
    0xE0, 0x00, 0x04,  // 8014 cpx #$0400
    0xD0, 0xEE,        // 8017 bne inner
    0xE2, 0x20,        // 8019 sep #$20
    0xA0, 0x10, 0x00,  // 801B ldy #$0010
    0xB9, 0x00, 0x20,  // 801E lp: lda $2000,y
    0x0A,              // 8021 asl a
    0x99, 0x00, 0x21,  // 8022 sta $2100,y
    0x88,              // 8025 dey
    0x10, 0xF6,        // 8026 bpl lp
    0xC2, 0x20,        // 8028 rep #$20
    0x80, 0xD8,        // 802A bra outer
    0xEA, 0xEA, 0xEA, 0xEA,
    0xA5, 0x12,        // 8030 sub: lda $12
    0x49, 0x55, 0x55,  // 8032 eor #$5555
    0x85, 0x12,        // 8035 sta $12
    0x60,              // 8037 rts
};

// The simplest loop, for a floor: NOPs and a branch back.
const uint8_t kNopLoop[] = {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x80, 0xF7};

Timing run(const uint8_t* code, size_t size, uint64_t steps, uint64_t* cycles_out) {
  for (size_t k = 0; k < size; k++) g_mem[0x8000 + k] = code[k];
  g_mem[0xFFFC] = 0x00;
  g_mem[0xFFFD] = 0x80;
  LleCpu* cpu = lle_cpu_create(nullptr, flat_read, flat_write);
  if (!cpu) exit(1);
  lle_cpu_reset(cpu);
  uint64_t cycles = 0;
  const uint64_t t0 = monotonic_ns(), c0 = thread_cpu_ns();
  for (uint64_t k = 0; k < steps; k++) cycles += runOpcode(cpu);
  const uint64_t t1 = monotonic_ns(), c1 = thread_cpu_ns();
  // The loops never leave their code; anything else means the core went off the rails.
  if (cpu->pb != 0 || cpu->pc < 0x8000 || cpu->pc >= 0x8000 + size) {
    fprintf(stderr, "bench_cpu: the loop left its code (at $%02X:%04X)\n", cpu->pb, cpu->pc);
    exit(1);
  }
  lle_cpu_destroy(cpu);
  *cycles_out = cycles;
  return Timing{double(t1 - t0) / 1e9, double(c1 - c0) / 1e9};
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t millions = argc > 1 ? strtoull(argv[1], nullptr, 10) : 200;
  const uint64_t steps = (millions ? millions : 1) * 1000000ull;
  std::vector<uint8_t> mem(1u << 24, 0);
  g_mem = mem.data();

  uint64_t cycles = 0;
  run(kMixedLoop, sizeof kMixedLoop, steps / 10, &cycles);  // warm-up
  const Timing nop = run(kNopLoop, sizeof kNopLoop, steps, &cycles);
  const Timing mixed = run(kMixedLoop, sizeof kMixedLoop, steps, &cycles);
  const double n = double(steps);
  printf("bench_cpu: nop loop    %8.1f M instructions/s (thread CPU time), %8.1f M/s wall\n", n / nop.cpu_s / 1e6,
         n / nop.wall_s / 1e6);
  printf("bench_cpu: mixed loop  %8.1f M instructions/s (thread CPU time), %8.1f M/s wall\n", n / mixed.cpu_s / 1e6,
         n / mixed.wall_s / 1e6);
  printf("bench_cpu: mixed loop  %.1f M CPU cycles/s, %.2f x the nop loop; %llu instructions per run\n",
         double(cycles) / mixed.cpu_s / 1e6, nop.cpu_s / mixed.cpu_s, static_cast<unsigned long long>(steps));
  return 0;
}
