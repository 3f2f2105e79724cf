// The record area's checksum ($02:8F27, $82:8F27 in its two entry widths) against the
// interpreter on the game-shaped image's rebuilt routine, with the area backed by the records
// test device so that both sides read and write the same 12 KiB; its charges against the
// assembled routine decoded with the shared tables.
#include <set>

#include "block_cycles.h"
#include "gen_entries.h"
#include "runtime/bus_overlay.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"
#include "service_rig.h"
#include "records_rig.h"
#include "support/test_paths.h"

namespace {

// The 16-bit sum the routine stores: every byte of the area, the pair at $10:5002 taken as $FF,
// $FF, $00, $00.
uint16_t area_sum(RecordsTestDevice& d) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < sizeof d.bytes; ++i) sum += (i >= 2 && i < 4) ? 0xFF : (i >= 4 && i < 6) ? 0 : d.bytes[i];
  return (uint16_t)sum;
}

struct Name {
  uint32_t key;
  uint8_t x;
  RecompFunc body;
};
const Name kNames[] = {{0x028F27, 1, sub_828F27_M1X1}, {0x828F27, 1, bank_82_8F27_M1X1}, {0x828F27, 0, bank_82_8F27_M1X0}};

TEST_F(Records, TheChecksumSumsTheWholeArea) {
  for (const Name& n : kNames) {
    const std::string name = (n.key >> 16 == 2 ? "$02" : "$82") + std::string(n.x ? " M1X1" : " M1X0");
    // Nothing in the area but the pair, which the routine presets: $FF + $FF.
    std::memset(area.bytes, 0, sizeof area.bytes);
    area.at(0x105002) = 0x12;
    area.at(0x105005) = 0x34;
    RoadEnd e = both(this, {name + " zero", n.key, true, 1, n.x, 0x1234, 0x0056, 0x0078}, n.body);
    EXPECT_EQ(area.at(0x105004) | area.at(0x105005) << 8, 0x01FE) << name;
    EXPECT_EQ(area.at(0x105002) | area.at(0x105003) << 8, 0xFE01) << name;
    EXPECT_EQ(e.flags[6], 1) << name;
    EXPECT_EQ(e.flags[7], 1) << name;
    EXPECT_EQ(e.a & 0xFF, 0x01) << name << ": the complement's low byte";
    EXPECT_EQ(e.x, 0xFF) << name;
    // A random area: the sum worked here.
    uint32_t seed = 0x2545F491u ^ n.key;
    for (uint8_t& b : area.bytes) {
      seed = seed * 1103515245u + 12345u;
      b = (uint8_t)(seed >> 16);
    }
    const uint16_t want = area_sum(area);
    std::vector<uint8_t> kept(area.bytes, area.bytes + sizeof area.bytes);
    e = both(this, {name + " random", n.key, true, 1, n.x, 0x1234, 0x0056, 0x0078, 0, 0x00,
                    [this, kept] { std::copy(kept.begin(), kept.end(), area.bytes); }},
             n.body);
    EXPECT_EQ(area.at(0x105004) | area.at(0x105005) << 8, want) << name;
    EXPECT_EQ(area.at(0x105002) | area.at(0x105003) << 8, want ^ 0xFFFF) << name;
    EXPECT_EQ(e.ram[0] | e.ram[1] << 8, want) << name << ": the sum at dp $00";
    for (uint32_t i = 6; i < sizeof area.bytes; ++i) ASSERT_EQ(area.bytes[i], kept[i]) << name << " byte " << i;
  }
}

// Called straight: 27 + 4,096 x 61 + 4,095 taken branches + 24 cycles; with D off its page six
// more per pass and one more in the first block. A deadline in the loop yields at its head with
// the partial sum at D + $00 and X at the next offset.
TEST_F(Records, TheChecksumsChargesAndItsYieldInTheLoop) {
  run(entry({"console", 0x828F27, true, 1, 1}), true);
  for (const Name& n : kNames) {
    for (uint16_t d : {0x0000, 0x0001}) {
      for (bool deadline : {false, true}) {
        const std::string what = std::to_string(n.key) + " D " + std::to_string(d) + (deadline ? " deadline" : "");
        for (uint32_t i = 0; i < sizeof area.bytes; ++i) area.bytes[i] = (uint8_t)(i * 13 + 7);
        call_stack_clear();
        g_cpu.S = 0x1E7A;
        g_ram[0x1E7B] = 0x03;
        g_ram[0x1E7C] = 0x1F;
        g_ram[0x1E7D] = (uint8_t)(n.key >> 16);
        g_cpu.PB = (uint8_t)(n.key >> 16);
        g_cpu.host_return_valid = 3;
        g_cpu.M = 1;
        g_cpu.Xf = n.x;
        g_cpu.D = d;
        const uint64_t c0 = g_cpu.cycles;
        bounce_owner_depth = 1;
        sched_depth = 1;
        deadline_set(deadline ? g_cpu.master_clock + 8 * (27 + 61 * 100 + 50) : 0);
        const uint32_t r = n.body(&g_cpu);
        deadline_set(0);
        bounce_owner_depth = 0;
        sched_depth = 0;
        if (!deadline) {
          EXPECT_EQ(r, 0u) << what;
          EXPECT_EQ(g_cpu.cycles - c0, d ? 254002u + 1 + 6 * 4096 : 254002u) << what;
          EXPECT_EQ(g_cpu.S, 0x1E7D) << what;
          continue;
        }
        EXPECT_EQ(r, YIELD_UNWIND) << what;
        EXPECT_EQ(g_yield.resume_pc, (n.key & 0xFF0000) | 0x8F3A) << what;
        g_yield = YieldInFlight{};
        // The offsets done: $0FFF down to X + 1, each adding its three bytes.
        const uint16_t x = g_cpu.X;
        EXPECT_LT(x, 0x0FFF - 80) << what;
        EXPECT_GT(x, 0x0FFF - 110) << what;
        uint16_t partial = 0;
        for (uint32_t o = x + 1u; o <= 0x0FFF; ++o)
          for (uint32_t b = 0; b < 3; ++b) {
            const uint32_t i = b * 4096 + o;
            partial = (uint16_t)(partial + ((i >= 2 && i < 4) ? 0xFF : (i >= 4 && i < 6) ? 0 : area.bytes[i]));
          }
        EXPECT_EQ(g_ram[d] | g_ram[d + 1] << 8, partial) << what;
      }
    }
  }
}

// A deadline at the first blocks and passes, and at the last: each yields at its head and the
// interpreter finishes as the straight run does.
TEST_F(Records, EveryBlockHeadYieldsAndTheInterpreterFinishes) {
  for (uint32_t i = 0; i < sizeof area.bytes; ++i) area.bytes[i] = (uint8_t)(i * 5 + 1);
  std::vector<uint8_t> kept(area.bytes, area.bytes + sizeof area.bytes);
  const Call c{"checksum sweep", 0x828F27, true, 1, 1, 0, 0, 0, 0, 0x00,
               [this, kept] { std::copy(kept.begin(), kept.end(), area.bytes); }};
  run(entry(c), true);
  const uint64_t end = end_clock;
  std::set<uint32_t> seen = sweep(this, c, 48, 1, 8 * (8 + 27 + 3 * 62));
  for (uint32_t y : sweep(this, c, 48, end - 8 * 60, end)) seen.insert(y);
  EXPECT_EQ(seen, (std::set<uint32_t>{0x828F27, 0x828F3A, 0x828F61}));
}

// ---- $81:F959, the receiver poll's exit ----

std::vector<std::pair<uint16_t, uint8_t>> g_receiver_writes;
void observe(uint16_t addr, uint8_t value) {
  if (addr >= 0x2188 && addr <= 0x2199) g_receiver_writes.push_back({addr, value});
}

// Whether the dispatch log holds a jump to `to` made at the return site `site`.
bool jumped(uint32_t to, uint32_t site) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  for (uint32_t i = log.total - shown; i < log.total; ++i) {
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    if (ev.pc24 == to && ev.source_pc24 == site) return true;
  }
  return false;
}

// The poll's long jump dispatched with entry hrv 0: the poll's caller's return bytes ($81:811F,
// so that it goes on at $81:8120, no entry of the table) and the poll's P stacked above S.
struct PollExit : Records {
  uint32_t exit(uint8_t m, uint8_t x, uint16_t count, uint8_t counter, uint8_t fff9, uint8_t p) {
    g_ram[0x1E80] = 0x81;
    g_ram[0x1E7F] = 0x81;
    g_ram[0x1E7E] = 0x1F;
    g_ram[0x1E7D] = p;
    g_cpu.S = 0x1E7C;
    g_cpu.M = m;
    g_cpu.Xf = 1;
    g_cpu.X = x;
    g_cpu.Y = 0x0042;
    g_cpu.D = 0;
    g_cpu.DB = 0x00;
    g_ram[0x1FFFA] = (uint8_t)count;
    g_ram[0x1FFFB] = (uint8_t)(count >> 8);
    g_ram[0x1FFFC] = 0xAA;
    g_ram[0x1FFFD] = 0xBB;
    g_ram[0x1FFFF] = counter;
    g_ram[0x1FFF9] = fff9;
    g_ram[0xB8] = 0x10;
    g_receiver_writes.clear();
    call_stack_clear();
    std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    bus_install_write_observer(observe);
    cycles0 = g_cpu.cycles;
    const uint32_t r = dispatch_jump(&g_cpu, 0x81F959, g_cpu.S, 0x81F8C5);
    bus_install_write_observer(nullptr);
    return r;
  }
  uint64_t cycles0 = 0;
};

TEST_F(PollExit, CountsPollsAndReturnsToThePollsCaller) {
  run(entry({"console", 0x828F27, true, 1, 1}), true);
  for (uint8_t m : {1, 0}) {
    const std::string w = m ? "M1X1" : "M0X1";
    // New data (X 1): the count written back as it was; 13 + 1 + 16 cycles.
    EXPECT_EQ(exit(m, 1, 0x0E4A, 0x3B, 0x00, 0x30), 0u) << w;
    EXPECT_TRUE(road_body_run(0x81F959) == (m ? bank_81_F959_M1X1 : bank_81_F959_M0X1)) << w;
    EXPECT_EQ(g_cpu.cycles - cycles0, 30u) << w;
    EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB] << 8, 0x0E4A) << w;
    EXPECT_EQ(g_ram[0x1FFFC], 0xAA) << w;
    EXPECT_EQ(g_ram[0xB8], 0x10) << w;
    // The caller goes on at $81:8120 by the entry table's jump with S after the pull and the
    // RTL: the caller's S before its call.
    EXPECT_EQ(g_cpu.S, 0x1E80) << w;
    EXPECT_TRUE(jumped(0x818120, 0x81F998)) << w;
    EXPECT_EQ(RecompCallStack.depth, 0) << w;
    // The pulled P ($30) sets the caller's widths: 8-bit, the index high bytes cleared.
    EXPECT_EQ(g_cpu.M, 1) << w;
    EXPECT_EQ(g_cpu.Xf, 1) << w;
    // No new data, the count not run out: one more, nothing else.
    EXPECT_EQ(exit(m, 0, 0x0E4A, 0x3B, 0x00, 0x00), 0u) << w;
    EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB] << 8, 0x0E4B) << w;
    EXPECT_EQ(g_ram[0x1FFFC], 0xAA) << w;
    EXPECT_EQ(g_ram[0x1FFFF], 0x3B) << w;
    EXPECT_EQ(g_ram[0xB8], 0x10) << w;
    EXPECT_TRUE(g_receiver_writes.empty()) << w;
    EXPECT_EQ(g_cpu.M, 0) << w << ": the pulled P's 16-bit widths";
    EXPECT_EQ(g_cpu.Xf, 0) << w;
    EXPECT_EQ(g_cpu.Y, 0x0042) << w;
    // Run out: dp $B8 and $7F:FFFF advance, the count and $7F:FFFC cleared; $80 to $2197 only
    // on the 60th run-out while $7F:FFF9 is not $11.
    struct Out {
      uint8_t counter, fff9;
      bool signal;
    };
    for (const Out o : {Out{0x3B, 0x00, true}, Out{0x3B, 0x11, false}, Out{0x3A, 0x00, false}, Out{0x3C, 0x00, false}}) {
      const std::string what = w + " run out, counter " + std::to_string(o.counter) + " $FFF9 " + std::to_string(o.fff9);
      EXPECT_EQ(exit(m, 0, 0x0E4B, o.counter, o.fff9, 0x30), 0u) << what;
      EXPECT_EQ(g_ram[0xB8], 0x11) << what;
      EXPECT_EQ(g_ram[0x1FFFF], (uint8_t)(o.counter + 1)) << what;
      EXPECT_EQ(g_ram[0x1FFFA] | g_ram[0x1FFFB] << 8, 0) << what;
      EXPECT_EQ(g_ram[0x1FFFC] | g_ram[0x1FFFD] << 8, 0) << what;
      EXPECT_EQ(g_receiver_writes.size(), o.signal ? 1u : 0u) << what;
      if (o.signal && !g_receiver_writes.empty())
        EXPECT_EQ(g_receiver_writes[0], (std::pair<uint16_t, uint8_t>{0x2197, 0x80})) << what;
      EXPECT_EQ(g_cpu.S, 0x1E80) << what;
    }
  }
}

TEST(RecordsBlockCycles, EachBlockSumsToItsBodysCharge) {
  const std::vector<uint8_t> rom = test_read_file(test_cart_path("vortle_records"));
  ASSERT_EQ(rom.size(), 0x100000u);
  EXPECT_EQ(block_cycles(rom, 0x828F27, 0x828F3A, 1, 1), 27);
  EXPECT_EQ(block_cycles(rom, 0x828F3A, 0x828F61, 0, 0), 61);
  EXPECT_EQ(block_cycles(rom, 0x828F61, 0x828F6F, 0, 0), 24);
  EXPECT_EQ(block_cycles(rom, 0x828F27, 0x828F3A, 1, 0), 27);
  // The receiver poll's exit: 13, 7, 24, 9, 6, 15, 16.
  EXPECT_EQ(block_cycles(rom, 0x81F959, 0x81F963, 1, 1), 13);
  EXPECT_EQ(block_cycles(rom, 0x81F963, 0x81F969, 0, 1), 7);
  EXPECT_EQ(block_cycles(rom, 0x81F969, 0x81F97A, 0, 1), 24);
  EXPECT_EQ(block_cycles(rom, 0x81F97A, 0x81F982, 1, 1), 9);
  EXPECT_EQ(block_cycles(rom, 0x81F982, 0x81F987, 1, 1), 6);
  EXPECT_EQ(block_cycles(rom, 0x81F987, 0x81F993, 1, 1), 15);
  EXPECT_EQ(block_cycles(rom, 0x81F993, 0x81F999, 0, 1), 16);
}
}  // namespace
