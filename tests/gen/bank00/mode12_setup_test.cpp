// Mode $12's set-up step $00:9DDA with 8-bit registers, entered by a JSR from interpreted bank $00
// code, against the interpreter on the same bytes and state. Its long call uploads sound program
// 6 (the image's: no block, the start at once) to a responder in the sound unit's place that
// answers every wait at its first read, so that both sides wait alike whatever their timing.
#include "gen_entries.h"
#include "service_rig.h"

namespace {
struct Mode12Setup : RoadFixture {
  void SetUp() override {
    RoadFixture::SetUp();
    rig_responder_install(this);
  }
  void TearDown() override {
    rig_responder_remove();
    RoadFixture::TearDown();
  }
};

// The table at $9E5E as the image builds it: 32 runs of 1-3 lines, brightness 15 down to 0 and
// back up, then the end.
std::vector<uint8_t> inidisp_table() {
  std::vector<uint8_t> t;
  for (int i = 0; i < 32; ++i) {
    t.push_back((uint8_t)(1 + i % 3));
    t.push_back((uint8_t)(i < 16 ? 15 - i : i - 16));
  }
  t.push_back(0);
  return t;
}

Call setup_step(const std::string& what, uint16_t d = 0, uint8_t nmitimen = 0x81, bool jsl = false) {
  return {what, 0x009DDA, jsl, 1, 1, 0x3344, 0x0055, 0x0077, d, 0x00, [nmitimen] {
            rig_responder_restart();
            g_ram[0x190E] = nmitimen;
            g_ram[0x1915] = 0x41;
            g_ram[0x75] = 0;
            g_ram[0x76] = 0x12;
            for (uint32_t a = 0x0450; a < 0x0496; ++a) g_ram[a] = 0xA5;
          }};
}

// The upload alone, called by a JSL from the same place with X = 6: what the body's run costs
// beyond its own charges (the caller's call and WAI in both).
uint64_t upload_cycles(RoadFixture* fx, uint16_t d) {
  Call c = setup_step("$82:8593 alone", d, 0x81, true);
  c.routine = 0x828593;
  c.xr = 0x0006;
  return fx->run(entry(c), false).cycles;
}

TEST_F(Mode12Setup, TheStoresAndTheTableCopyAndItsOwnCycles) {
  for (uint16_t d : {0x0000, 0x0001}) {
    const std::string what = "D " + std::to_string(d);
    const RoadEnd e = both(this, setup_step(what, d), sub_809DDA_M1X1);
    EXPECT_TRUE(e.done) << what;
    // The two overlapping word stores.
    EXPECT_EQ(e.ram[0x1C00], 0x90) << what;
    EXPECT_EQ(e.ram[0x1C01], 0x20) << what;
    EXPECT_EQ(e.ram[0x1C02], 0x00) << what;
    EXPECT_EQ(r16(e, d + 0xA6u), 0xFFFF) << what;
    EXPECT_EQ(e.ram[d + 0x75u], d ? 0x13 : 1) << what;  // D = 1: DP $75 is $0076
    EXPECT_EQ(e.ram[0x1915], 0x42) << what;
    EXPECT_EQ(e.ram[0x190F], 0x80) << what;
    EXPECT_EQ(e.ram[0x1905], 0x04) << what;
    EXPECT_EQ(e.ram[0x1906], 0x00) << what;
    // The table's 65 bytes at $0452-$0492, nothing either side.
    const std::vector<uint8_t> t = inidisp_table();
    for (uint32_t i = 0; i < t.size(); ++i) EXPECT_EQ(e.ram[0x0452 + i], t[i]) << what << " " << i;
    EXPECT_EQ(e.ram[0x0451], 0xA5) << what;
    EXPECT_EQ(e.ram[0x0493], 0xA5) << what;
    // HDMA channel 7 on INIDISP from $00:0452.
    EXPECT_EQ(e.dma[0x70], 0x00) << what;
    EXPECT_EQ(e.dma[0x71], 0x00) << what;
    EXPECT_EQ(e.dma[0x72], 0x52) << what;
    EXPECT_EQ(e.dma[0x73], 0x04) << what;
    EXPECT_EQ(e.dma[0x74], 0x00) << what;
    EXPECT_EQ(e.dma[0x77], 0x00) << what;
    EXPECT_EQ(e.x, 0xFF) << what;
    EXPECT_EQ(e.a, 0x0009) << what;
    // The caller's JSR (6) against the upload's JSL (8): 1,076 own cycles, three more with the
    // direct page off its page.
    const uint64_t own = e.cycles - 6 - (upload_cycles(this, d) - 8);
    EXPECT_EQ(own, d ? 1079u : 1076u) << what;
  }
}

TEST_F(Mode12Setup, ThePictureRegistersInOrderWhateverTheGamesNmitimenCopy) {
  // The picture registers the journal keeps: the BG3 set-up, then BG mode 1 with BG3 priority.
  for (uint8_t v : {0x81, 0x01}) {
    const RoadEnd e = both(this, setup_step("NMITIMEN " + std::to_string(v), 0, v), sub_809DDA_M1X1);
    EXPECT_TRUE(e.done);
    const std::vector<uint32_t> want = {0x2109u << 8 | 0x32, 0x210Bu << 8 | 0x44, 0x210Cu << 8 | 0x01,
                                        0x2105u << 8 | 0x09};
    std::vector<uint32_t> got;
    for (uint32_t w : e.register_writes)
      if ((w >> 8) == 0x2109 || (w >> 8) == 0x210B || (w >> 8) == 0x210C || (w >> 8) == 0x2105) got.push_back(w);
    EXPECT_EQ(got, want);
  }
}

TEST_F(Mode12Setup, AYieldAtEveryBlockHeadFinishesAsTheStraightRun) {
  const std::set<uint32_t> seen = sweep(this, setup_step("sweep"), 11);
  // The upload's own yields are its own test's.
  std::set<uint32_t> own;
  for (uint32_t y : seen)
    if (y >> 16 == 0 && (y & 0xFFFF) >= 0x9DDA && (y & 0xFFFF) < 0x9E5E) own.insert(y);
  EXPECT_EQ(own, (std::set<uint32_t>{0x9DDA, 0x9DE3, 0x9E37, 0x9E40}));
}
}  // namespace
