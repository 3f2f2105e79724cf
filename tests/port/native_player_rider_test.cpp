// The player's rider routines of the two race copies through the routine table and a bridge.
#include "console/audio/apu.h"
#include "native_riders_fixture.h"

namespace {

struct NativePlayerRiderTest : NativeRidersFixture {};

TEST_F(NativePlayerRiderTest, LaneCheckFallsOnAStepUpAndKeepsLevelFlight) {
  start();
  for (uint32_t entry : {0x80DC70u, 0x80EF37u}) {
    SCOPED_TRACE(testing::Message() << std::hex << entry);
    const uint16_t base = (uint16_t)entry;
    // In the arc over two segments of equal level: nothing changes.
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x0266] = 20;
    g_ram[0x01EE] = 2;
    g_ram[0x0A13 + 20] = g_ram[0x0A13 + 21] = 0x18;
    g_ram[0x01C6] = 3;
    const std::vector<uint8_t> before(g_ram, g_ram + 0x1F00);
    run(entry, 0);
    for (size_t at = 0; at < before.size(); at++) EXPECT_EQ(g_ram[at], before[at]) << std::hex << at;
    EXPECT_TRUE(g_rider_calls.empty());
    // On the ground with the elevation equal to this segment's level and below the next one's:
    // the fall starts, the speed is cleared, then the take-off and the flight values copied.
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x0266] = 20;
    g_ram[0x09C7] = 0x18;
    g_ram[0x0A13 + 20] = 0x18;
    g_ram[0x0A13 + 21] = 0x20;
    g_ram[0x01BE] = 0x40;
    g_ram[0x01C6] = 3;
    g_ram[0x0186] = 2;
    g_ram[0x08D4] = 0x12;
    g_ram[0x08DC] = 0x03;
    run(entry, 0);
    EXPECT_EQ(g_ram[0x01CE], 0xFF);
    EXPECT_EQ(g_ram[0x0999], 0xFF);
    EXPECT_EQ(g_ram[0x01BE] | g_ram[0x01C6] | g_ram[0x09C7] | g_ram[0x0186], 0);
    EXPECT_EQ(g_ram[0x08E4], 0x12);
    EXPECT_EQ(g_ram[0x08EC], 0x03);
    ASSERT_EQ(calls_to(0x80C0E3).size(), 1u);
    EXPECT_EQ(calls_to(0x80C0E3)[0].ret, base + 83);
    // Above the level: only the take-off. Below the next: the segment type decides $0958.
    memset(g_ram, 0, 0x2000);
    g_ram[0x0266] = 20;
    g_ram[0x09C7] = 0x18;
    g_ram[0x0A13 + 20] = 0x18;
    g_ram[0x0A13 + 21] = 0x18;
    g_ram[0x09D3 + 21] = 0xFC;
    run(entry, 0);
    EXPECT_EQ(g_ram[0x0958], 1);
    EXPECT_EQ(NativeRegs.X, 1);  // left at the row value
    EXPECT_EQ(g_ram[0x01CE], 0);
  }
  // The fall start's second entry reaches the same routine.
  memset(g_ram, 0, 0x2000);
  g_ram[0x01C6] = 2;
  run(0x80EF5C, 0);
  EXPECT_EQ(g_ram[0x01CE], 0xFF);
  EXPECT_EQ(g_ram[0x01C6], 0);
  g_ram[0x01C6] = 2;
  run(0x80EF64, 0);
  EXPECT_EQ(g_ram[0x01C6], 0);
  EXPECT_EQ(g_ram[0x0999], 0xFF);
}

TEST_F(NativePlayerRiderTest, OnlyTheSecondCopyWritesTheSoundPortAtTheRecoveryEnd) {
  start();
  for (uint32_t entry : {0x80DBFCu, 0x80EEBBu}) {
    SCOPED_TRACE(testing::Message() << std::hex << entry);
    memset(g_ram, 0, 0x2000);
    apu_clear_port_queue(con->apu);
    con->apu->cpu_to_apu[2] = 0x5A;
    g_ram[0x01CE] = 0xFF;
    g_ram[0x0999] = 0xFF;
    g_ram[0x01E6] = 6;
    g_ram[0x01BE] = 0x10;
    run(entry, 0);
    EXPECT_EQ(g_ram[0x01CE], 0);
    EXPECT_EQ(g_ram[0x0999], 0);
    EXPECT_EQ(g_ram[0x01BE], 0);
    apu_drain_port_queue(con->apu, ~0ull);
    EXPECT_EQ(con->apu->cpu_to_apu[2], entry == 0x80EEBB ? 0 : 0x5A);
  }
  // DP $3A counts from $20; the steps act only below $1C; at 1 the fall phase ends and the
  // take-off follows unless a ramp profile runs.
  struct Case {
    uint8_t timer, profile;
    uint8_t want_timer, want_phase;
    size_t take_offs;
  };
  const Case cases[] = {{0, 0, 0x20, 0, 0}, {0x1C, 0, 0x1C, 0, 0}, {1, 0, 1, 1, 1}, {1, 2, 1, 1, 0}};
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    g_rider_calls.clear();
    g_ram[0x01CE] = 0xFF;
    g_ram[0x3A] = c.timer;
    g_ram[0x3B] = 1;
    g_ram[0x0176] = c.profile;
    g_ram[0x01C6] = 2;
    run(0x80DBFC, 0);
    EXPECT_EQ(g_ram[0x3A], c.want_timer);
    EXPECT_EQ(g_ram[0x0999], c.want_phase);
    EXPECT_EQ(g_ram[0x01C6], 0);
    EXPECT_EQ(calls_to(0x80C0E3).size(), c.take_offs);
  }
  // Through the bridge: the charge follows the fall state.
  memset(g_ram, 0, 0x2000);
  g_ram[0x01CE] = 0xFF;
  g_ram[0x3A] = 5;
  g_ram[0x3B] = 1;
  EXPECT_EQ(bridge(bridge_80_DBFC, 0), 120u);
  EXPECT_EQ(g_cpu.S, 0x1FF2);
  EXPECT_EQ(g_ram[0x01BE], 0);
  memset(g_ram, 0, 0x2000);
  EXPECT_EQ(bridge(bridge_80_EEBB, 0), 8u);
}

}  // namespace
