// Translated bodies on the kit against the runtime's interpreter, in one process, on the same
// loop routines (bench/kit_loops.s): the interpreter runs each routine as it does for a call
// whose target has no body (interp_call), the kit runs the routine's body. Prints nanoseconds
// per emulated instruction for both and their ratio; the kit is meant to be at least 5 times
// faster.
//
//   bench_kit [calls per routine, default 4000]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bench_util.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "cpu/lle_cpu.h"
#include "runtime/registries.h"
#include "src/gen/kit/kit.h"

namespace {

// Reads this thread's CPU time rather than wall time, so time spent descheduled is not counted;
// seconds and nanoseconds are folded into one 64-bit count.
uint64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// ---- the bodies ----

uint32_t sum16(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8100_M0X0", 0x8100));
  // Each kit_block call takes the block's start address and a sum of one figure for each
  // instruction the block covers, up to the next label or call.
  KIT_GO(kit_block(cpu, 0x8100, 3 + 3));
  kit_ldx16(cpu, 0x0000);
  kit_lda16(cpu, 0x0000);
loop:
  KIT_GO(kit_block(cpu, 0x8106, 2 + 6 + 2 + 2 + 3 + 2));
  // The carry is cleared before each add, so every word is added on its own and no carry passes
  // from one sum to the next.
  cpu->C = 0;
  kit_adc16(cpu, kit_rd16(cpu, kit_ea_abs_idx(cpu, 0x1000, cpu->X)));
  kit_inx(cpu);
  kit_inx(cpu);
  kit_cmp16(cpu, cpu->X, 0x0200);
  // X starts at 0 and rises by 2 per pass, so the loop runs 0x0200 / 2 = 256 times, once per word
  // of the table at $1000.
  if (kit_taken(cpu, !cpu->Z)) goto loop;
  KIT_GO(kit_block(cpu, 0x8111, 4 + 6));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x10), cpu->A);
  return kit_return(cpu, &f, 2, 0x008113);
}

uint32_t xform8(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8200_M1X1", 0x8200));
  KIT_GO(kit_block(cpu, 0x8200, 2));
  kit_ldx8(cpu, 0x00);
loop:
  KIT_GO(kit_block(cpu, 0x8202, 4 + 2 + 2 + 5 + 2 + 2));
  // With 8-bit index registers, kit_inx wraps X from $FF to $00 and sets Z, so this loop also runs
  // 256 times.
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x1000, cpu->X)));
  cpu_store_a(cpu, kit_asl8(cpu, (uint8_t)cpu->A));
  kit_eor8(cpu, 0x5A);
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x1200, cpu->X), (uint8_t)cpu->A);
  kit_inx(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto loop;
  KIT_GO(kit_block(cpu, 0x820E, 6));
  return kit_return(cpu, &f, 2, 0x00820E);
}

uint32_t calls_sub(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8320_M0X0", 0x8320));
  KIT_GO(kit_block(cpu, 0x8320, 4 + 3 + 4 + 6));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x14)));
  kit_eor16(cpu, 0x5555);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x14), cpu->A);
  return kit_return(cpu, &f, 2, 0x008327);
}
// Only the first of the four entries is filled; kit_jsr is handed this row for the call to $8320.
const RecompFunc kCallsSubRow[4] = {calls_sub, nullptr, nullptr, nullptr};

uint32_t calls(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "bank_00_8300_M0X0", 0x8300));
  KIT_GO(kit_block(cpu, 0x8300, 3));
  // Y counts down from $0080, so the loop and its call run 128 times before kit_dey leaves Y at
  // zero.
  kit_ldy16(cpu, 0x0080);
loop:
  KIT_GO(kit_block(cpu, 0x8303, 4 + 2 + 4 + 4 + 6));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x10)));
  cpu->C = 0;
  kit_adc16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, 0x12)));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x10), cpu->A);
  KIT_GO(kit_jsr(cpu, 0x00830A, 0x8320, kCallsSubRow));
  KIT_GO(kit_block(cpu, 0x830D, 2 + 2));
  kit_dey(cpu);
  if (kit_taken(cpu, !cpu->Z)) goto loop;
  KIT_GO(kit_block(cpu, 0x8310, 6));
  return kit_return(cpu, &f, 2, 0x008310);
}

struct Routine {
  const char* name;
  uint32_t address;
  uint8_t wide;  // entered with 16-bit registers
  RecompFunc body;
};
const Routine kRoutines[] = {
    {"sum of 256 words (16-bit)", 0x008100, 1, sum16},
    {"256-byte transform (8-bit)", 0x008200, 0, xform8},
    {"loop with a call (16-bit)", 0x008300, 1, calls},
};

// A JSR from $1F00 has just happened: the return bytes are on the stack.
void enter(const Routine& r) {
  // When the routine is wide, the M and X flags are cleared, which gives 16-bit A and index
  // registers; otherwise both are set.
  g_cpu.E = 0;
  g_cpu.M = g_cpu.Xf = r.wide ? 0 : 1;
  g_cpu.D = 0;
  g_cpu.DB = 0x00;
  g_cpu.PB = 0x00;
  g_cpu.S = 0x1E7F;
  // The pushed return address is $1F02, the last byte of a three-byte JSR at $1F00. Popping these
  // two bytes brings S back to $1E7F, and measure checks for that value.
  bus_write8(&g_cpu, 0, 0x1E7F, 0x1F);
  bus_write8(&g_cpu, 0, 0x1E7E, 0x02);
  g_cpu.S = 0x1E7D;
  g_cpu.host_return_valid = 2;
}

struct Result {
  uint64_t ns, instructions, cycles;
  uint16_t a;
  // Holds RAM bytes $10 to $2F, which cover the direct-page words the routines write ($10 and
  // $14).
  uint8_t out[0x20];
};

Result measure(const Routine& r, bool kit, int calls_per_routine) {
  Result res{};
  const uint64_t steps0 = lle_total_steps();
  const uint64_t cycles0 = g_cpu.cycles;
  const uint64_t t0 = thread_cpu_ns();
  for (int i = 0; i < calls_per_routine; ++i) {
    enter(r);
    // The interpreter is given the routine's address, the caller's address $001F00 and the same 2
    // that the bodies pass to kit_return.
    const uint32_t k = kit ? r.body(&g_cpu) : interp_call(&g_cpu, r.address, 0x001F00, 2, nullptr);
    // A nonzero result, or a stack that is not back at $1E7F, stops the whole run, because later
    // figures would mean nothing.
    if (k != 0 || g_cpu.S != 0x1E7F) {
      std::fprintf(stderr, "bench_kit: %s did not return normally (%u, S=$%04X)\n", r.name, k, g_cpu.S);
      std::exit(1);
    }
  }
  res.ns = thread_cpu_ns() - t0;
  res.instructions = lle_total_steps() - steps0;
  res.cycles = g_cpu.cycles - cycles0;
  res.a = g_cpu.A;
  std::memcpy(res.out, &g_ram[0x10], sizeof res.out);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls_per_routine = argc > 1 ? std::atoi(argv[1]) : 4000;
  std::vector<uint8_t> rom = bench_read_file(QL_KIT_LOOPS_CART);
  if (rom.empty()) {
    std::fprintf(stderr, "bench_kit: cannot read %s\n", QL_KIT_LOOPS_CART);
    return 1;
  }
  SnesConsole* console = snes_create(g_ram);
  if (!console || !snes_load(console, rom.data(), rom.size())) {
    std::fprintf(stderr, "bench_kit: cannot load %s\n", QL_KIT_LOOPS_CART);
    return 1;
  }
  bus_attach_console(console);
  cpu_state_init(&g_cpu, g_ram);
  // Fills the work RAM with a fixed pattern so the routines have data to read; for example, i =
  // $0101 gives (9509 + 1) mod 256 = 38.
  for (uint32_t i = 0; i < 0x2000; ++i) g_ram[i] = (uint8_t)(i * 37 + (i >> 8));

  std::printf("bench_kit: %d calls per routine\n", calls_per_routine);
  std::printf("%-28s %14s %14s %8s\n", "routine", "interp ns/ins", "kit ns/ins", "ratio");
  double interp_total = 0, kit_total = 0;
  uint64_t instructions_total = 0;
  int exit_code = 0;
  for (const Routine& r : kRoutines) {
    // The same start for both: the work RAM as it was, the registers as the caller leaves them.
    std::vector<uint8_t> ram(g_ram, g_ram + 0x2000);
    Result in = measure(r, false, calls_per_routine);
    // The saved copy is restored after the interpreter's run, so the kit starts from the same RAM
    // the interpreter did.
    std::memcpy(g_ram, ram.data(), ram.size());
    const uint64_t kit_steps0 = lle_total_steps();
    Result kt = measure(r, true, calls_per_routine);
    // The kit's run must execute no interpreter steps and must match the interpreter's A register,
    // cycle count and result bytes.
    if (lle_total_steps() != kit_steps0 || kt.a != in.a || kt.cycles != in.cycles ||
        std::memcmp(kt.out, in.out, sizeof in.out) != 0) {
      std::fprintf(stderr, "bench_kit: %s: the body and the interpreter disagree (cycles %llu against %llu)\n",
                   r.name, (unsigned long long)kt.cycles, (unsigned long long)in.cycles);
      exit_code = 1;
    }
    // Both rates are divided by the interpreter's instruction count, because the kit's run adds no
    // steps to lle_total_steps.
    const double n = (double)in.instructions;
    const double ni = (double)in.ns / n, nk = (double)kt.ns / n;
    std::printf("%-28s %14.2f %14.2f %7.1fx\n", r.name, ni, nk, ni / nk);
    interp_total += (double)in.ns;
    kit_total += (double)kt.ns;
    instructions_total += in.instructions;
  }
  const double n = (double)instructions_total;
  // The ratio is taken from total times, so routines that take longer count for more.
  const double ratio = interp_total / kit_total;
  std::printf("%-28s %14.2f %14.2f %7.1fx  (%s the 5x target)\n", "all", interp_total / n, kit_total / n, ratio,
              ratio >= 5.0 ? "meets" : "BELOW");
  // The console is detached from the bus before it is destroyed.
  bus_attach_console(nullptr);
  snes_destroy(console);
  return exit_code;
}
