// The MDMAEN charge with its alignment rule and the exact hblank bit of $4212: both depend on
// switches read once per process, so this program runs with their defaults and exact hblank on.
#include <cstdlib>

#include "console_fixture.h"

namespace {
const bool kExactHblank = [] { return setenv("QUARTZLINE_HBLANK_EXACT", "1", 1) == 0; }();
uint64_t g_cpu_clock;
uint64_t g_charged;
}  // namespace

struct TimingSwitches : ConsoleFixture {
  SnesCpuLink link{&g_cpu_clock, nullptr, nullptr, nullptr};
  void SetUp() override {
    ConsoleFixture::SetUp();
    snes_set_cpu_link(&link);
    g_charged = 0;
    snes_set_dma_charge_hook([](SnesConsole*, uint64_t cycles) { g_charged += cycles; });
    snes_write(c, 0x4305, 16);  // channel 0: 16 bytes
    snes_write(c, 0x4306, 0);
  }
  void TearDown() override {
    snes_set_dma_charge_hook(nullptr);
    snes_set_cpu_link(nullptr);
    ConsoleFixture::TearDown();
  }
};

TEST_F(TimingSwitches, AlignedMdmaenCharge) {
  struct Case {
    const char* what;
    uint64_t console_at;  // where the console clock stands
    uint64_t cpu_clock;
    uint64_t charge;
  } cases[] = {
      // body 136; now = clock + 30 = 136,437 (mod 8 = 5): 136 - 5 + 16 = 147, rounded up to 150.
      {"mid-frame line, no reference", 100 * 1364, 100 * 1364 + 7, 150},
      // Line 0 of the second frame: reference 357,368, t = 357,380; now = 357,382 lies within six
      // cycles after t, so now moves on by 12 (mod 8 = 2): 150, then a whole step of 6 more.
      {"line 0, inside the late window", 357368 + 100, 357352, 156},
      // The same line without the adjustment window: now = 357,400 (mod 8 = 0): 152, to 156.
      {"line 0, outside the windows", 357368 + 100, 357370, 156},
      // now = 357,390 lies 6-18 cycles after t: +6 gives 357,396 (mod 8 = 4): 148, to 150.
      {"line 0, inside the early window", 357368 + 100, 357360, 150},
  };
  for (const Case& t : cases) {
    snes_catch_up(c, t.console_at);
    g_cpu_clock = t.cpu_clock;
    g_charged = 0;
    snes_write(c, 0x4305, 16);  // the last transfer counted the size down to 0
    snes_write(c, 0x420B, 0x01);
    EXPECT_EQ(g_charged, t.charge) << t.what;
  }
}

TEST_F(TimingSwitches, ExactHblankFollowsTheCpuClock) {
  ASSERT_TRUE(kExactHblank);
  snes_catch_up(c, 1000);  // position 1,000 of line 0
  struct Case {
    int64_t cpu_minus_console;
    bool hblank;
  } cases[] = {{0, false}, {76, false}, {77, true}, {300, true}, {347, true}, {348, false}, {-20, false}};
  // H = position + (CPU clock + 20 - console clock), modulo a line: hblank from 1,097 up to 3. A CPU
  // clock not ahead of the console leaves H at the position.
  for (const Case& t : cases) {
    g_cpu_clock = (uint64_t)((int64_t)c->clock + t.cpu_minus_console);
    EXPECT_EQ((snes_read(c, 0x4212) & 0x40) != 0, t.hblank) << t.cpu_minus_console;
  }
}
