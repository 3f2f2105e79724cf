// The sound unit runs from power-on on its own clock, whatever the CPU does: a cartridge that
// leaves the ports alone through a long DMA and three frames finds the unit, at its first read
// of $2140, where the console's clock puts it (1,025,280 ticks a second of 21,477,272 master
// cycles, within a frame's worth), with the boot program's $AA showing.
#include <cstdint>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "frame_fixture.h"

namespace {

SnesConsole* g_console = nullptr;
int g_reads = 0;
uint64_t g_read_tick = 0, g_read_master = 0;
uint8_t g_read_value = 0;

uint8_t note_read(uint16_t, uint8_t value) {
  if (g_reads++ == 0) {
    g_read_tick = g_console->apu->tick;
    g_read_master = g_cpu.master_clock;
    g_read_value = value;
  }
  return value;
}

struct SoundClock : FrameFixture {};

TEST_F(SoundClock, UnitRunsFromResetWithoutAnyPortAccess) {
  load("sound_clock");
  ASSERT_NE(con, nullptr);
  g_console = con;
  g_reads = 0;
  const uint64_t start = g_cpu.master_clock;
  g_apu_port_read_hook = note_read;
  for (int f = 0; f < 10 && ram16(0) != 0x600D; f++) frame();
  g_apu_port_read_hook = nullptr;
  ASSERT_EQ(ram16(0), 0x600D);
  ASSERT_EQ(g_reads, 1);
  const uint64_t n = g_read_master - start;
  EXPECT_GT(n, 3 * 357368u / 2) << "the DMA and the frames take well over a frame";
  const double want = (double)n * 1025280.0 / 21477272.0;
  EXPECT_NEAR((double)g_read_tick, want, 17088.0) << "master cycles " << n;
  EXPECT_EQ(g_read_value, 0xAA);
}

}  // namespace
