// The register file's hand-over, the two byte accessors with their shadow, log and clock, and
// the two computed transfers in both engines.
#include <fstream>
#include <sstream>

#include "console/video/ppu.h"
#include "native_port_fixture.h"
#include "runtime/dispatch.h"
#include "runtime/registries.h"
#include "runtime/scheduler.h"

namespace {

using NativeLayerTest = NativePortFixture;

std::string read_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(NativeLayerTest, StoreAndLoadOfTheRegisterFile) {
  boot();
  g_cpu.PB = 0x81;
  g_cpu.cycles = 100;
  g_cpu.master_clock = 1000;
  NativeRegs.A = 0xBEEF;
  NativeRegs.X = 0x1234;
  NativeRegs.Y = 0x5678;
  NativeRegs.S = 0x1F00;
  NativeRegs.D = 0x0300;
  NativeRegs.DB = 0x7E;
  NativeRegs.PB = 0x82;
  NativeRegs.fx = 1;
  NativeRegs.fm = 0;
  NativeRegs.fc = 1;
  NativeRegs.fn = 1;
  native_regs_store(&g_cpu, 7);
  EXPECT_EQ(g_cpu.X, 0x0034);
  EXPECT_EQ(g_cpu.Y, 0x0078);
  EXPECT_EQ(NativeRegs.X, 0x1234);  // the globals keep their high bytes
  EXPECT_EQ(g_cpu.A, 0xBEEF);
  EXPECT_EQ(g_cpu.S, 0x1F00);
  EXPECT_EQ(g_cpu.D, 0x0300);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.PB, 0x81);  // PB is not stored
  EXPECT_EQ(g_cpu.P, 0x91);
  EXPECT_EQ(g_cpu.Xf, 1);
  EXPECT_EQ(g_cpu.M, 0);
  EXPECT_EQ(g_cpu.C, 1);
  EXPECT_EQ(g_cpu.N, 1);
  EXPECT_EQ(g_cpu.cycles, 107u);
  EXPECT_EQ(g_cpu.master_clock, 1056u);

  // Loading refreshes the P byte from the flag bytes, which are authoritative.
  g_cpu.P = 0;
  g_cpu.V = 1;
  g_cpu.E = 1;  // never read
  EXPECT_EQ(native_regs_load(&g_cpu), 0xD1);
  EXPECT_EQ(g_cpu.P, 0xD1);
  EXPECT_EQ(NativeRegs.PB, 0x81);
  EXPECT_EQ(NativeRegs.X, 0x0034);
  EXPECT_EQ(NativeRegs.fv, 1);
}

TEST_F(NativeLayerTest, WritesFeedTheWramShadowAndTheDmaLogOnlyInSystemBanks) {
  const std::string dir = test_temp_dir("dmalog");
  const std::string path = dir + "/dma.txt";
  ScopedEnvSwitch env("VORTLE_DMALOG", path.c_str());
  boot();
  // Channel 0: four bytes from $7E:1000 to WMDATA.
  native_write8(0x802181, 0x00);
  native_write8(0x802182, 0x20);
  native_write8(0x802183, 0x01);
  EXPECT_EQ(native_wram_port_shadow, 0x12000u);
  native_write8(0x7E2182, 0x55);  // work RAM, not the port
  EXPECT_EQ(native_wram_port_shadow, 0x12000u);
  const uint8_t regs[] = {0x00, 0x80, 0x00, 0x10, 0x7E, 0x04, 0x00};
  for (int i = 0; i < 7; i++) native_write8(0x004300 + i, regs[i]);
  for (int i = 0; i < 4; i++) g_ram[0x1000 + i] = (uint8_t)(0xA0 + i);
  native_write8(0x00420B, 0x00);
  EXPECT_EQ(read_text(path), "");  // not even opened yet
  native_write8(0x00420B, 0x01);
  // Logged before the transfer ran: the size is still 4, and the bytes arrived afterwards.
  EXPECT_EQ(read_text(path),
            "# src size bbad dmap dest bgmode bgTileAdr bgsc0 bgsc1 bgsc2 bgsc3 obsel mode\n"
            "7E1000 00004 80 00 2000 00 0000 00 00 00 00 00 00\n");
  EXPECT_EQ(g_ram[0x12000], 0xA0);
  EXPECT_EQ(g_ram[0x12003], 0xA3);
}

TEST_F(NativeLayerTest, NativeEngineChargesEveryAccessAndCatchesTheConsoleUpForIo) {
  boot();
  EngineMode = 1;
  struct Case {
    uint32_t address;
    uint64_t cost;
  } cases[] = {{0x808000, 6}, {0x008000, 8}, {0x807FFF, 8}, {0xC00000, 8}, {0x7E0000, 8}, {0xFFFFFF, 6}};
  for (const Case& c : cases) {
    const uint64_t before = g_cpu.master_clock;
    native_read8(c.address);
    EXPECT_EQ(g_cpu.master_clock - before, c.cost) << std::hex << c.address;
  }
  const uint64_t before = g_cpu.master_clock;
  native_write8(0x7E0010, 1);
  EXPECT_EQ(g_cpu.master_clock - before, 8u);

  // A CPU I/O read outside $21xx/$42xx/$43xx leaves the console behind; a B-bus write does not.
  g_cpu.master_clock = con->clock + 500;
  native_read8(0x004016);
  EXPECT_EQ(con->clock + 508, g_cpu.master_clock);
  native_write8(0x002100, 0x0F);
  EXPECT_EQ(con->clock, g_cpu.master_clock);
  g_cpu.master_clock += 300;
  native_read8(0x004210);
  EXPECT_EQ(con->clock, g_cpu.master_clock);

  // The recompiled engine charges nothing.
  EngineMode = 0;
  const uint64_t still = g_cpu.master_clock;
  native_read8(0x808000);
  native_write8(0x7E0010, 2);
  EXPECT_EQ(g_cpu.master_clock, still);
}

TEST_F(NativeLayerTest, DelayEstimateAndDirectPagePointer) {
  boot();
  NativeRegs.D = 0x0100;
  NativeRegs.DB = 0x7E;
  native_store_dp_pointer24(0x7E3000);
  EXPECT_EQ(g_ram[0x100], 0x00);
  EXPECT_EQ(g_ram[0x101], 0x30);
  EXPECT_EQ(g_ram[0x102], 0x7E);
  g_ram[0x102] = 0x00;
  g_ram[0x103] = 0x30;  // the count byte's pointer at direct page +2
  g_ram[0x3000] = 0x00;
  EXPECT_EQ(native_delay_loop_cycles(), 6622u);
  g_ram[0x3000] = 0x21;
  EXPECT_EQ(native_delay_loop_cycles(), 194u);
}

namespace {
int g_routine_runs = 0;
uint32_t counting_routine() {
  g_routine_runs++;
  return native_rts();
}
uint32_t returns_5(CpuState* cpu) {
  cpu->A = 0x4242;
  return 5;
}
int g_deadline_seen = -1;
uint32_t checks_deadline(CpuState* cpu) {
  g_deadline_seen = deadline_reached(cpu);
  return 0;
}
const DispatchEntry kEntries[] = {
    {0x809000, {returns_5, returns_5, returns_5, returns_5}, 0},
    {0x80A000, {checks_deadline, checks_deadline, checks_deadline, checks_deadline}, 0},
};
ProgramModule g_module{"main", nullptr, kEntries, 2, nullptr, 0, 0, {}, nullptr, nullptr};
}  // namespace

TEST_F(NativeLayerTest, ComputedJumpsInBothEngines) {
  boot();
  g_routine_runs = 0;
  static const NativeRoutineEntry table[] = {{0x808F15, 1, 1, {0, 0}, counting_routine}};
  native_routine_table_install(table, 1);

  // Native engine: the table; a miss leaves the capture alone.
  EngineMode = 1;
  native_jump_taken = 0;
  native_jump_result = 77;
  testing::internal::CaptureStderr();
  EXPECT_EQ(native_jump(0x808F17), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(native_jump_taken, 0);
  EXPECT_EQ(native_jump_result, 77u);
  NativeRegs.S = 0x1FF0;
  EXPECT_EQ(native_jump(0x808F15), 1);
  EXPECT_EQ(g_routine_runs, 1);
  EXPECT_EQ(native_call_long(0x808F15, 3), 1);
  EXPECT_EQ(g_routine_runs, 2);

  // Recompiled engine: the runtime's jump, its unwind count captured; the slow-bank target
  // reaches the FastROM half of the map.
  EngineMode = 0;
  dispatch_bind_module(&g_module);
  g_cpu = CpuState{};
  cpu_state_init(&g_cpu, g_ram);
  native_regs_load(&g_cpu);
  NativeRegs.A = 0x0001;
  EXPECT_EQ(native_jump(0x009000), 1);
  EXPECT_EQ(native_jump_taken, 1);
  EXPECT_EQ(native_jump_result, 5u);
  EXPECT_EQ(NativeRegs.A, 0x4242);  // the registers came back from the callee
  EXPECT_EQ(g_routine_runs, 2);

  // A long call holds the deadline for the callee, and lets it go afterwards.
  sched_deadline = 1;
  g_cpu.master_clock = 10;
  sched_depth = 1;
  bounce_owner_depth = 1;
  g_deadline_seen = -1;
  EXPECT_EQ(native_call_long(0x80A000, 3), 1);
  EXPECT_EQ(g_deadline_seen, 0);
  EXPECT_EQ(sched_deadline_hold, 0);
  EXPECT_EQ(deadline_reached(&g_cpu), 1);
  scheduler_reset_idle();
  sched_deadline = 0;
}
