// With the continuous guest clock (the desktop host's setting; once on, on for the process, so
// this program runs alone) and the sound unit's guest mapping in place, the sound unit follows
// the master clock by itself: the interpreter's catch-up only notes the master clock and buys no
// budget, so no sound-unit time is bought twice. Before the mapping exists the budget drives it.
#include "console/audio/apu.h"
#include "frame_fixture.h"
#include "runtime/host_glue.h"

namespace {

using ContinuousClock = FrameFixture;

TEST_F(ContinuousClock, OnceTheGuestMappingExistsTheCatchUpBuysNoBudget) {
  apu_clock_elastic_enable();
  load("sync_echo");
  int frames_to_mapping = 0;
  while (!con->apu->guest_mapping_valid && frames_to_mapping < 30) {
    frame();
    frames_to_mapping++;
  }
  ASSERT_TRUE(con->apu->guest_mapping_valid);
  const uint64_t ticks = g_snes_globals.sound_catch_up_ticks;
  const uint64_t tick = con->apu->tick;
  frames(60);
  EXPECT_EQ(g_snes_globals.sound_catch_up_ticks, ticks);
  // The unit still kept to the guest clock: 17,088 ticks a frame, and the exchanges echo
  // ((i * 7 + 3) << 1 ^ $5A).
  EXPECT_GE(con->apu->tick - tick, 59u * 17088);
  EXPECT_LE(con->apu->tick - tick, 61u * 17088);
  ASSERT_GE(ram16(0x0002), 1);
  EXPECT_NE(ram16(0x0000), 1) << "an exchange echoed the wrong value";
  EXPECT_EQ(g_ram[0x1000], 0x5C);
}

}  // namespace
