// Ten seconds of each coprocessor, caught up once per frame (357,368 master cycles) as the frame
// driver does: the DSP-1 on a multiply-and-accumulate firmware loop (ALU, RAM, multiplier,
// jumps), the CX4 on a program loop (ALU, multiplier, data RAM stores, jumps), the SA-1 on a
// 65816 loop (I-RAM, its arithmetic unit, BW-RAM stores with their waits, branches), the GSU at
// its fast clock on a plotting loop from its code cache (XOR, COLOR, MULT, RAM stores through the
// buffer, LOOP with PLOT in the delay slot, whole 4-plane groups flushed). Prints the speed
// against real time; the target is at least 4x.
#include <time.h>

#include <cstdio>
#include <vector>

#include "console/coprocessors/cx4.h"
#include "console/coprocessors/dsp1.h"
#include "console/coprocessors/gsu.h"
#include "console/coprocessors/sa1.h"
#include "cpu/lle_cpu.h"
#include "support/dsp1_builder.h"
#include "support/hg51b_words.h"

namespace {

constexpr uint64_t kFrame = 357368;
constexpr double kSeconds = 10.0;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

uint64_t frames_for(double seconds) { return (uint64_t)(seconds * 21477272.0 / (double)kFrame); }

double bench_dsp1(uint64_t* work) {
  using namespace dsp1b;
  Dsp1State* d = dsp1_create();
  std::vector<uint8_t> img = image({
      ld(0x1234, kToK), ld(0x0567, kToL), ld(0, kToDP),
      op({2, 5, 0, 1, 0, 0, kA, kToRAM}),   // 3: A += M, RAM[DP] = A, DP low + 1
      op({3, 7, 1, 0, 0, 0, kRAM, kToTR}),  // 4: B += N + carry
      op({1, 3, 0, 0, 0, 0, kB, kToK}),     // 5: A ^= B, K = B
      jp(0x080, 3),                         // 6: carry clear: loop
      jp(kJmp, 3),
  });
  dsp1_load_image(d, img.data());
  const uint64_t frames = frames_for(kSeconds);
  const double t0 = thread_seconds();
  for (uint64_t f = 1; f <= frames; f++) dsp1_run(d, f * kFrame);
  const double t = thread_seconds() - t0;
  *work = d->instructions;
  dsp1_free(d);
  return t;
}

double bench_cx4(uint64_t* work) {
  using namespace hg51b;
  std::vector<uint8_t> rom(0x10000, 0);
  const std::vector<uint16_t> prog = {ld_a(1),      st_a(reg(2)), add(3),        mul(7),  mov_a(kMulLow),
                                      st_a(kRamData), op8(0xEC, 0x10), add_op(reg(2)), shr(1), jmp(2)};
  for (size_t i = 0; i < prog.size(); i++) {
    rom[2 * i] = (uint8_t)prog[i];
    rom[2 * i + 1] = (uint8_t)(prog[i] >> 8);
  }
  std::vector<uint8_t> sram(0x2000);
  Cx4State* c = cx4_create(rom.data(), (uint32_t)rom.size(), sram.data(), (uint32_t)sram.size());
  cx4_load_firmware(c);
  cx4_cpu_write(c, 0x7F4A, 0x80);
  cx4_cpu_write(c, 0x7F4F, 0);
  const uint64_t frames = frames_for(kSeconds);
  const double t0 = thread_seconds();
  for (uint64_t f = 1; f <= frames; f++) cx4_run(c, f * kFrame);
  const double t = thread_seconds() - t0;
  *work = c->a ^ c->ram[0x10];
  const bool running = !c->halt;
  cx4_free(c);
  return running ? t : -1.0;
}

double bench_sa1(uint64_t* work) {
  std::vector<uint8_t> rom(0x10000, 0);
  const std::vector<uint8_t> prog = {
      0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // CIWP: I-RAM open
      0xA9, 0x80, 0x8D, 0x27, 0x22,  // CBWE: BW-RAM open
      0x18, 0xFB, 0xC2, 0x30,        // native, 16-bit A and index
      0xA2, 0x00, 0x00,              // LDX #0
      // loop:
      0xA5, 0x10, 0x18, 0x69, 0x23, 0x01, 0x85, 0x10,  // x += $123 (I-RAM)
      0x8D, 0x51, 0x22, 0x8D, 0x53, 0x22,              // MA = MB = x: multiply
      0xAD, 0x06, 0x23,                                // MR low word
      0x9F, 0x00, 0x00, 0x40,                          // STA $400000,X (BW-RAM)
      0xE8, 0xE8, 0x8A, 0x29, 0xFE, 0x0F, 0xAA,        // X = (X + 2) & $FFE
      0x80, 0xE2,                                      // BRA loop
  };
  for (size_t i = 0; i < prog.size(); i++) rom[i] = prog[i];
  std::vector<uint8_t> bwram(0x2000);
  Sa1State* s = sa1_create(rom.data(), (uint32_t)rom.size(), bwram.data(), (uint32_t)bwram.size());
  sa1_cpu_write(s, 0, 0x2203, 0x00);
  sa1_cpu_write(s, 0, 0x2204, 0x80);
  sa1_cpu_write(s, 0, 0x2200, 0x00);  // out of reset at $8000
  const uint64_t frames = frames_for(kSeconds);
  const double t0 = thread_seconds();
  for (uint64_t f = 1; f <= frames; f++) sa1_run(s, f * kFrame);
  const double t = thread_seconds() - t0;
  *work = s->instructions;
  const bool looping = s->cpu->pc >= 0x8011 && s->cpu->pc < 0x8030;
  sa1_destroy(s);
  return looping ? t : -1.0;
}

double bench_gsu(uint64_t* work) {
  std::vector<uint8_t> rom(0x10000, 0x01);
  const std::vector<uint8_t> prog = {
      0x02,                    // $8000 CACHE
      0xA0, 0x00, 0x3D, 0x4E,  // CMODE 0
      0xF5, 0x00, 0xF0,        // IWT R5,#$F000
      0xA1, 0x00,              // $8008 row: IBT R1,#0
      0xFC, 0x80, 0x00,        // IWT R12,#128
      0xFD, 0x10, 0x80,        // IWT R13,#pixel
      0xB1, 0x3D, 0xC2,        // $8010 pixel: FROM R1; XOR R2
      0x4E,                    // COLOR
      0xB3, 0x3E, 0x85,        // FROM R3; MULT #5
      0x35,                    // STW (R5)
      0xD3,                    // INC R3
      0x3C, 0x4C,              // LOOP; PLOT (delay slot)
      0xD2,                    // INC R2
      0x05, 0xEA, 0x01,        // BRA row; NOP (delay slot)
  };
  for (size_t i = 0; i < prog.size(); i++) rom[i] = prog[i];
  std::vector<uint8_t> ram(0x10000);
  GsuState* g = gsu_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
  gsu_write_register(g, 0x3039, 1);  // CLSR: the fast clock
  gsu_write_register(g, 0x303A, 1);  // 4 planes, 128 lines
  gsu_write_register(g, 0x301E, 0x00);
  gsu_write_register(g, 0x301F, 0x80);
  const uint64_t frames = frames_for(kSeconds);
  const double t0 = thread_seconds();
  for (uint64_t f = 1; f <= frames; f++) gsu_run(g, f * kFrame);
  const double t = thread_seconds() - t0;
  *work = g->g.r[3].value ^ (uint64_t)ram[0xF000] << 16;
  const bool looping = (g->g.sfr & kGsuGO) && g->g.r[15].value >= 0x8008 && g->g.r[15].value < 0x8020;
  gsu_destroy(g);
  return looping ? t : -1.0;
}

}  // namespace

int main() {
  const double real = (double)frames_for(kSeconds) * (double)kFrame / 21477272.0;
  uint64_t work = 0;
  double dsp = bench_dsp1(&work);
  printf("dsp1: %.2f s of chip time in %.3f s (%.1fx real time, %llu instructions) %s\n", real, dsp, real / dsp,
         (unsigned long long)work, real / dsp >= 4.0 ? "ok" : "BELOW 4x");
  double cx = bench_cx4(&work);
  if (cx < 0) {
    printf("cx4: the program stopped early\n");
    return 1;
  }
  printf("cx4: %.2f s of chip time in %.3f s (%.1fx real time, check %llu) %s\n", real, cx, real / cx,
         (unsigned long long)work, real / cx >= 4.0 ? "ok" : "BELOW 4x");
  double sa = bench_sa1(&work);
  if (sa < 0) {
    printf("sa1: the program left its loop\n");
    return 1;
  }
  printf("sa1: %.2f s of chip time in %.3f s (%.1fx real time, %llu instructions) %s\n", real, sa, real / sa,
         (unsigned long long)work, real / sa >= 4.0 ? "ok" : "BELOW 4x");
  double fx = bench_gsu(&work);
  if (fx < 0) {
    printf("gsu: the program left its loop\n");
    return 1;
  }
  printf("gsu: %.2f s of chip time in %.3f s (%.1fx real time, check %llu) %s\n", real, fx, real / fx,
         (unsigned long long)work, real / fx >= 4.0 ? "ok" : "BELOW 4x");
  return 0;
}
