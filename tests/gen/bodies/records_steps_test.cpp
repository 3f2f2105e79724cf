// The bank $80 steps that run the record routines, $80:8F69 (the start-up reset, which runs the
// record area's check first) and $80:97B9 (the end screen's set-up, which totals the four times
// and files them), and mode $12's set-up $80:9DDA with its sound upload, against the interpreter
// on the records image, the area backed by the records test device.
#include <algorithm>
#include <array>

#include "gen_entries.h"
#include "records_rig.h"
#include "runtime/bus_overlay.h"
#include "runtime/dispatch.h"
#include "runtime/scheduler.h"

namespace {
void stamp_ram() {
  const uint8_t stamp[4] = {0x12, 0x34, 0x56, 0x0D};
  for (int i = 0; i < 4; ++i) g_ram[0x1FFF0 + i] = stamp[i];
  g_ram[0x1FFF9] = 0x42;
}

using Steps = Records;

TEST_F(Steps, TheStartUpResetChecksTheAreaFirst) {
  Call c{"$80:8F69", 0x808F69, false, 1, 1, 0x3344, 0x0055, 0x0077, 0, 0x80, [] {
           stamp_ram();
           for (uint32_t a = 0x0CD0; a < 0x0CF8; ++a) g_ram[a] = 0xA5;
           for (uint32_t a = 0x0070; a < 0x0090; ++a) g_ram[a] = 0x5A;
         }};
  // An empty area: the check sets the page up afresh.
  const RoadEnd e = both_area(c, bank_80_8F69_M1X1, std::vector<uint8_t>(sizeof area.bytes, 0));
  for (uint32_t a = 0x0CD3; a <= 0x0CF2; ++a) EXPECT_EQ(e.ram[a], 0) << a;
  EXPECT_EQ(e.ram[0x0CD2], 0xA5);
  EXPECT_EQ(e.ram[0x0CF3], 0xA5);
  for (uint32_t a = 0x7A; a <= 0x85; ++a) EXPECT_EQ(e.ram[a], a == 0x7E ? 1 : 0) << a;
  EXPECT_EQ(e.ram[0x79], 1);
  EXPECT_EQ(e.a & 0xFF, 0x0F);
  EXPECT_EQ(e.y, 0xFF);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(area.at(0x115700 + i), title(i)) << i;
  EXPECT_EQ(area.at(0x11572C), 0x10);
  // The check comes first: a deadline in its first blocks yields in bank $82 before any of the
  // step's own clearing has run.
  std::set<uint32_t> seen = sweep(this, c, 8 * 40, 1, 8 * 1200);
  EXPECT_TRUE(seen.count(0x828E90));
  EXPECT_FALSE(seen.count(0x808F6D));
  run(entry(c), true);
  // The step's own blocks after the check, at 6 master clocks a cycle: a deadline every 2 cycles.
  for (uint32_t y : sweep(this, c, 6 * 2, end_clock - 6 * 720, end_clock)) seen.insert(y);
  for (uint32_t h : {0x808F6D, 0x808F71, 0x808F77, 0x808F79, 0x808F7F}) EXPECT_TRUE(seen.count(h)) << std::hex << h;
}

using Time = std::array<uint8_t, 3>;  // minutes, seconds, frames

Call end_screen(const std::string& what, std::array<Time, 4> times) {
  return {what, 0x8097B9, false, 1, 1, 0x3344, 0x0055, 0x0123, 0, 0x80, [times] {
            stamp_ram();
            for (int t = 0; t < 4; ++t)
              for (int i = 0; i < 3; ++i) g_ram[0x083D + 3 * t + i] = times[t][i];
            for (uint32_t a = 0x0849; a < 0x0850; ++a) g_ram[a] = 0xA5;
            for (int i = 0; i < 5; ++i) g_ram[0x0CE5 + i] = (uint8_t)(i + 1);
            g_ram[0x75] = 0;
          }};
}

struct EndScreen : Records {
  // A page as the check leaves it on an empty area: the default best time $10:00.00.
  std::vector<uint8_t> fresh() {
    std::vector<uint8_t> p(sizeof area.bytes, 0);
    for (int i = 0; i < 16; ++i) p[area_at(0x115700 + i)] = title(i);
    p[area_at(0x11572C)] = 0x10;
    return p;
  }
};

TEST_F(EndScreen, TheFourTimesAreTotalledAndFiled) {
  // 30, 45, 0 and 15 frames are 50, 75, 0 and 25 hundredths in the image's table.
  const RoadEnd e = both_area(end_screen("1:02 0:59 1:00 0:58", {Time{1, 2, 30}, Time{0, 59, 45}, Time{1, 0, 0},
                                                                 Time{0, 58, 15}}),
                              bank_80_97B9_M1X1, fresh());
  const uint8_t hundredths[4] = {50, 75, 0, 25};
  for (int t = 0; t < 4; ++t) EXPECT_EQ(e.ram[0x083F + 3 * t], hundredths[t]) << t;
  for (uint32_t base : {0x084Du, 0x0849u}) {
    EXPECT_EQ(e.ram[base], 4) << base;
    EXPECT_EQ(e.ram[base + 1], 0) << base;
    EXPECT_EQ(e.ram[base + 2], 50) << base;
  }
  // The draws' arguments: VRAM word addresses at dp $00, the values' addresses at dp $18-$1A.
  ASSERT_EQ(log_count(e), 2);
  EXPECT_EQ(log_entry(e, 0).routine, 0x8259);
  EXPECT_EQ(log_entry(e, 0).dp[0] | log_entry(e, 0).dp[1] << 8, 0x09D3);
  EXPECT_EQ(log_entry(e, 1).routine, 0x83A1);
  EXPECT_EQ(log_entry(e, 1).dp[0] | log_entry(e, 1).dp[1] << 8, 0x0A15);
  EXPECT_EQ(e.ram[0x18] | e.ram[0x19] << 8 | e.ram[0x1A] << 16, 0x115730);
  // The update filed the new best with its part times, and the result.
  EXPECT_EQ(area.at(0x11572C), 4);
  EXPECT_EQ(area.at(0x11572D), 0);
  EXPECT_EQ(area.at(0x11572E), 50);
  EXPECT_EQ(area.at(0x115722), 50);
  EXPECT_EQ(e.ram[0x085C], 1);
  EXPECT_EQ(e.ram[0x085D], 1);
  EXPECT_EQ(e.ram[0x75], 1);
  // Exactly 100 hundredths carry a second, exactly 60 seconds a minute: 1:00.00.
  const RoadEnd c = both_area(end_screen("carries", {Time{0, 29, 30}, Time{0, 30, 30}, Time{0, 0, 0}, Time{0, 0, 0}}),
                              bank_80_97B9_M1X1, fresh());
  EXPECT_EQ(c.ram[0x084D], 1);
  EXPECT_EQ(c.ram[0x084E], 0);
  EXPECT_EQ(c.ram[0x084F], 0);
}

TEST_F(EndScreen, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  Call c = end_screen("sweep", {Time{0, 59, 59}, Time{2, 59, 59}, Time{0, 30, 1}, Time{9, 0, 0}});
  const auto setup = c.setup;
  const std::vector<uint8_t> p = fresh();
  c.setup = [this, setup, p] {
    setup();
    std::memcpy(area.bytes, p.data(), sizeof area.bytes);
  };
  std::set<uint32_t> seen;
  // Every block of the step is 6 cycles or more (36 master clocks in bank $80).
  for (uint32_t y : sweep(this, c, 32, 1, 8 * 2500)) seen.insert(y);
  for (uint32_t h : {0x8097B9, 0x8097DE, 0x8097F4, 0x8097FF, 0x809813, 0x809820, 0x80982E, 0x809836, 0x809859,
                     0x828F6F})
    EXPECT_TRUE(seen.count(h)) << std::hex << h;
  run(entry(c), true);
  for (uint32_t y : sweep(this, c, 16, end_clock - 8 * 120, end_clock)) seen.insert(y);
  EXPECT_TRUE(seen.count(0x80985D));
}

// With M 0 at its JSL $82:8F6F the end screen's set-up has no body to call ($82:8F6F has M1X1
// only): the call goes to the interpreter, which runs the routine at the return bytes the JSL
// pushed. On the records image the routine's own bytes there read otherwise at 16 bits, so this
// row runs on the game-shaped image, whose $82:8F6F is a logging stand-in that any widths run
// alike; the stand-ins at $82:8259 and $82:83A1 return with the widths the log's switch names
// ($7F:8002: bit 0 on, M from bit 5, X from bit 4). A table of the body alone: the interpreter on
// the same bytes would decode the step's own blocks at 16 bits after the draw.
struct EndScreenShape : RoadFixture {
  EndScreenShape() { image = "vortle_shape"; }
};

TEST_F(EndScreenShape, WithMZeroAtTheUpdatesCallTheInterpreterRunsItFromTheSite) {
  const struct {
    const char* what;
    uint8_t widths;  // the switch at $7F:8002
    int calls;       // stand-in calls logged
  } kRows[] = {
      // M 1 at the JSL: `bank_82_8F6F_M1X1`, native, runs the update (no stand-in of it logs).
      {"M 1", 0x00, 2},
      // M 0, X 1 after the draws: the interpreter runs the stand-in at $82:8F6F.
      {"M 0", 0x11, 3},
  };
  for (const auto& r : kRows) {
    Call c = end_screen(r.what, {Time{1, 2, 30}, Time{0, 59, 45}, Time{1, 0, 0}, Time{0, 58, 15}});
    const auto setup = c.setup;
    const uint8_t widths = r.widths;
    c.setup = [setup, widths] {
      setup();
      g_ram[kLog + 2] = widths;
    };
    const RoadEnd e = run(entry(c), true);
    EXPECT_TRUE(road_body_run(0x8097B9) == bank_80_97B9_M1X1) << r.what;
    EXPECT_TRUE(e.done) << r.what;
    ASSERT_EQ(log_count(e), r.calls) << r.what;
    EXPECT_EQ(log_entry(e, 0).routine, 0x8259) << r.what;
    EXPECT_EQ(log_entry(e, 1).routine, 0x83A1) << r.what;
    if (r.calls < 3) continue;
    // The JSL at $80:9859 pushed PB $80 and its last byte's address $985C.
    const LogEntry u = log_entry(e, 2);
    EXPECT_EQ(u.routine, 0x8F6F) << r.what;
    EXPECT_EQ(u.stacked[0], 0x5C) << r.what;
    EXPECT_EQ(u.stacked[1], 0x98) << r.what;
    EXPECT_EQ(u.stacked[2], 0x80) << r.what;
    // The step went on after the interpreter's return: its end state, the script runner moved on.
    EXPECT_EQ(e.ram[0x1905], 0x17) << r.what;
    EXPECT_EQ(e.ram[0x88], 0x20) << r.what;
    EXPECT_EQ(e.pb, 0x80) << r.what;
  }
}

// ---- mode $12's set-up ----

std::vector<std::pair<uint16_t, uint8_t>> g_io;
void observe(uint16_t addr, uint8_t value) {
  if (addr == 0x4200 || (addr >= 0x2105 && addr <= 0x210C) || (addr >= 0x4370 && addr <= 0x4377) || addr == 0x2140)
    g_io.push_back({addr, value});
}

struct Mode12 : Records {
  void SetUp() override {
    Records::SetUp();
    rig_responder_install(this);
  }
  void TearDown() override {
    rig_responder_remove();
    Records::TearDown();
  }
};

TEST_F(Mode12, OutsideASliceTheStepUploadsAndSetsUpTheScreen) {
  run(entry({"console", 0x809DDA, false, 1, 1}), true);
  rig_responder_restart();
  call_stack_clear();
  g_cpu.S = 0x1E7B;
  g_ram[0x1E7C] = 0x02;  // the runner's return address, $80:1F03 less one
  g_ram[0x1E7D] = 0x1F;
  g_cpu.PB = 0x80;
  g_cpu.DB = 0x80;
  g_cpu.D = 0;
  g_cpu.host_return_valid = 2;
  g_cpu.M = 1;
  g_cpu.Xf = 1;
  g_ram[0x190E] = 0x81;
  g_ram[0x1915] = 0x41;
  g_ram[0x75] = 0;
  for (uint32_t a = 0x0450; a < 0x0496; ++a) g_ram[a] = 0xA5;
  g_io.clear();
  bus_install_write_observer(observe);
  ASSERT_FALSE(in_scheduler_slice());
  const uint32_t r = bank_80_9DDA_M1X1(&g_cpu);
  bus_install_write_observer(nullptr);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(g_cpu.S, 0x1E7D);
  // $4200 off for the upload and back from $190E; the upload's handshake on port 0 between.
  std::vector<uint8_t> nmitimen;
  int port0 = 0;
  for (const auto& [a, v] : g_io) {
    if (a == 0x4200) nmitimen.push_back(v);
    if (a == 0x2140 && nmitimen.size() == 1) port0++;
  }
  EXPECT_EQ(nmitimen, (std::vector<uint8_t>{0x00, 0x81}));
  EXPECT_GT(port0, 0) << "the set's upload";
  const std::vector<std::pair<uint16_t, uint8_t>> screen = {{0x2109, 0x32}, {0x210B, 0x44}, {0x210C, 0x01}, {0x4370, 0},
                                                            {0x4371, 0},    {0x4372, 0x52}, {0x4373, 0x04}, {0x4374, 0},
                                                            {0x4377, 0},    {0x2105, 0x09}};
  std::vector<std::pair<uint16_t, uint8_t>> got;
  for (const auto& w : g_io)
    if (w.first != 0x4200 && w.first != 0x2140) got.push_back(w);
  EXPECT_EQ(got, screen);
  EXPECT_EQ(g_ram[0x1C00], 0x90);
  EXPECT_EQ(g_ram[0x1C01], 0x20);
  EXPECT_EQ(g_ram[0x1C02], 0x00);
  EXPECT_EQ(g_ram[0x75], 1);
  for (uint32_t i = 0; i < 65; ++i) EXPECT_EQ(g_ram[0x0452 + i], rom[0x1E5E + i]) << i;
  EXPECT_EQ(g_ram[0x0451], 0xA5);
  EXPECT_EQ(g_ram[0x0493], 0xA5);
}

TEST_F(Mode12, InsideASliceTheUploadsYieldPassesUp) {
  // The fixture's runs are slices: the upload yields at its entry, the step has charged its
  // first block and left $4200 at 0, and the interpreter resumes at $82:8593 and finishes.
  Call c{"in a slice", 0x809DDA, false, 1, 1, 0x1234, 0x56, 0x78, 0, 0x80, [] {
           rig_responder_restart();
           g_ram[0x190E] = 0x81;
           g_ram[0x75] = 0;
         }};
  const RoadEnd e = both(this, c, bank_80_9DDA_M1X1);
  EXPECT_TRUE(e.done);
  EXPECT_EQ(e.ram[0x75], 1);
  EXPECT_TRUE(std::find(resumes.begin(), resumes.end(), 0x828593u) != resumes.end());
  const std::set<uint32_t> seen = sweep(this, c, 8, 1, 8 * 60);
  std::set<uint32_t> own;
  for (uint32_t y : seen)
    if (y >> 16 == 0x80 && (y & 0xFFFF) >= 0x9DDA && (y & 0xFFFF) < 0x9E5E) own.insert(y & 0xFFFF);
  EXPECT_EQ(own, (std::set<uint32_t>{0x9DDA}));
}
}  // namespace
