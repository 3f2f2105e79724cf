// The end screen's set-up ($80:97B9) and the closing credits' per-frame handler ($80:9E9F)
// against the game's code for them at the game's addresses, run in the interpreter, both from one
// saved state: work RAM, A X Y S D DB and the flags must end the same. Their callees are bare
// returns in the image and recorders natively.
#include <cstring>
#include <string>
#include <vector>

#include "game/native/frame/kernel.h"
#include "rider_differential_fixture.h"

namespace {

std::vector<uint32_t> g_exit_sites;
// The credits exit as the test sees it: the site noted and the caller's return bytes pulled, as
// the image's stand-in at $9F17 returns to the handler's caller.
int exit_recorder(uint32_t site) {
  g_exit_sites.push_back(site);
  native_rts();
  return 1;
}

struct NativeScreensEndCreditsDifferentialTest : RiderDifferentialFixture {
  const char* cart() const override { return "screens_end_credits"; }
  int (*saved_hook)(uint32_t) = nullptr;
  void put_tables() override {
    // The hundredths map: stored bytes 0-99 stand for themselves, 200-203 for 50, 75, 0 and 25.
    std::vector<uint8_t> map(256, 0);
    for (int i = 0; i < 100; i++) map[i] = (uint8_t)i;
    map[200] = 50;
    map[201] = 75;
    map[202] = 0;
    map[203] = 25;
    image.put(0x80C470, map);
  }
  void install_standins() override {
    *native_routine_slot(0x828259) = rider_recorder<0x828259, 3>;
    *native_routine_slot(0x8283A1) = rider_recorder<0x8283A1, 3>;
    *native_routine_slot(0x828F6F) = rider_recorder<0x828F6F, 3>;
    *native_routine_slot(0x809FE1) = rider_recorder<0x809FE1, 2>;
    *native_routine_slot(0x809F76) = rider_recorder<0x809F76, 2>;
    *native_routine_slot(0x809FB6) = rider_recorder<0x809FB6, 2>;
    *native_routine_slot(0x80B435) = rider_recorder<0x80B435, 2>;
    saved_hook = native_bios_exit_restart_hook;
    native_bios_exit_restart_hook = exit_recorder;
    g_rider_calls.clear();
    g_exit_sites.clear();
  }
  void TearDown() override {
    native_bios_exit_restart_hook = saved_hook;
    RiderDifferentialFixture::TearDown();
  }
  std::vector<uint16_t> returns_of(uint32_t addr) const {
    std::vector<uint16_t> out;
    for (const RiderCall& c : g_rider_calls)
      if (c.addr == addr) out.push_back(c.ret);
    return out;
  }
};

struct Time {
  uint8_t m, s, h;
};

// The four segment times added to hundredths: the game's own times (stored as themselves and through
// other bytes of the map), sums of exactly 100 hundredths and 60 seconds, and nothing at all.
TEST_F(NativeScreensEndCreditsDifferentialTest, EndScreenSetUpTotalsTheSegmentTimes) {
  struct Case {
    const char* what;
    Time seg[4];
    Time total;
  };
  const Case cases[] = {
      {"1:02.50 0:59.75 1:00.00 0:58.25", {{1, 2, 50}, {0, 59, 75}, {1, 0, 0}, {0, 58, 25}}, {4, 0, 50}},
      {"the same through bytes 200-203", {{1, 2, 200}, {0, 59, 201}, {1, 0, 202}, {0, 58, 203}}, {4, 0, 50}},
      {"0:30.50 + 0:29.50: 100 and 60 exactly", {{0, 30, 50}, {0, 29, 50}, {0, 0, 0}, {0, 0, 0}}, {1, 0, 0}},
      {"all zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
      {"9:59.99 four times", {{9, 59, 99}, {9, 59, 99}, {9, 59, 99}, {9, 59, 99}}, {39, 59, 96}},
  };
  for (const Case& c : cases) {
    memset(g_ram, 0, 0x2000);
    for (int k = 0; k < 4; k++) {
      g_ram[0x083D + 3 * k] = c.seg[k].m;
      g_ram[0x083E + 3 * k] = c.seg[k].s;
      g_ram[0x083F + 3 * k] = c.seg[k].h;
    }
    g_ram[0x084D] = 0x77;  // the running total starts from 0 whatever stood there
    g_ram[0x1923] = 0xFF;
    g_ram[0x75] = 0;
    g_ram[0x0450] = 9;
    g_ram[0x190D] = 0x33;
    g_rider_calls.clear();
    compare(0x8097B9, [] { native_80_97B9(); }, 0x12, 0x34, 0x56, c.what);
    EXPECT_EQ(g_ram[0x0849], c.total.m) << c.what;
    EXPECT_EQ(g_ram[0x084A], c.total.s) << c.what;
    EXPECT_EQ(g_ram[0x084B], c.total.h) << c.what;
    EXPECT_EQ(g_ram[0x084D], c.total.m) << c.what;
    EXPECT_EQ(g_ram[0x0849 - 12 + 2], c.seg[0].h == 200 ? 50 : c.seg[0].h) << "hundredths mapped in place";
    EXPECT_EQ(g_ram[0x1923], 0x00);
    EXPECT_EQ(g_ram[0x75], 1);
    EXPECT_EQ(g_ram[0x0450], 0);
    EXPECT_EQ(g_ram[0x88], 0x20);
    EXPECT_EQ(g_ram[0xA2], 0xD8);
    EXPECT_EQ(g_ram[0x1905], 0x17);
    EXPECT_EQ(g_ram[0x190D], 0);
    EXPECT_EQ(returns_of(0x828259), std::vector<uint16_t>{0x97DD});
    EXPECT_EQ(returns_of(0x8283A1), std::vector<uint16_t>{0x97F3});
    EXPECT_EQ(returns_of(0x828F6F), std::vector<uint16_t>{0x985C});
  }
}

// The credits handler over the roll positions around the dimming at $0700 and the end at $0780
// ($FFFF as the set-up leaves it, and beyond $877F, where the game's signed test queues again),
// on frames with and without the periodic steps, with the fade countdown idle, at $FF, $10 and 1.
TEST_F(NativeScreensEndCreditsDifferentialTest, CreditsRollOverPositionsFramesAndFade) {
  for (uint16_t pos : {0xFFFF, 0x0000, 0x06FF, 0x0700, 0x077F, 0x0780, 0x0781, 0x877F, 0x8780}) {
    for (uint8_t frame : {0x00, 0x01, 0x06}) {
      for (uint8_t fade : {0x00, 0xFF, 0x10, 0x01}) {
        memset(g_ram, 0, 0x2000);
        g_ram[0xA6] = (uint8_t)pos;
        g_ram[0xA7] = (uint8_t)(pos >> 8);
        g_ram[0x63] = frame;
        g_ram[0x88] = fade;
        g_ram[0x1903] = 0x0F;
        g_ram[0x190F] = 0x80;
        g_ram[0x1905] = 0x04;
        g_ram[0x0880] = 0x20;
        g_ram[0x21] = 0x10;  // Start held down all the while: nothing happens before the wait ends
        g_rider_calls.clear();
        const std::string what = "position " + std::to_string(pos) + " frame " + std::to_string(frame) + " fade " +
                                 std::to_string(fade);
        compare(0x809E9F, [] { native_80_9E9F(); }, 0x00, 0x11, 0x22, what);
        EXPECT_TRUE(g_exit_sites.empty()) << what;
      }
    }
  }
}

// Hand-worked frames: the first frame from $FFFF queues row 0 at the map's row $E0; a frame at
// $0780 ends the roll and starts the 448-frame wait (one frame of it gone at once); the fade
// countdown at $FF gives brightness 0 and at 1 brightness 15.
TEST_F(NativeScreensEndCreditsDifferentialTest, CreditsHandWorkedFrames) {
  memset(g_ram, 0, 0x2000);
  g_ram[0xA6] = g_ram[0xA7] = 0xFF;
  compare(0x809E9F, [] { native_80_9E9F(); }, 0, 0, 0, "first frame");
  EXPECT_EQ(g_ram[0xA6] | g_ram[0xA7] << 8, 0x0000);
  EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8, 0x4B00);
  EXPECT_EQ(g_ram[0x04], 0x7E);
  EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, 0x3000 + 0xE0 * 4);
  EXPECT_EQ(g_ram[0x10] | g_ram[0x11] << 8, 0x0220);
  EXPECT_EQ(returns_of(0x80B435), std::vector<uint16_t>{0x9F74});
  EXPECT_EQ(returns_of(0x809F76), std::vector<uint16_t>{0x9ECF});
  EXPECT_EQ(returns_of(0x809FB6), std::vector<uint16_t>{0x9ED2});
  EXPECT_EQ(returns_of(0x809FE1), std::vector<uint16_t>{0x9EA1});

  // The three frames between steps queue the same strip: position $0123 gives source
  // $4B00 + $0120 * 8 and map row ($0123 + $E0) AND $1F8 = 0.
  for (uint8_t frame : {1, 2, 3}) {
    memset(g_ram, 0, 0x2000);
    g_ram[0xA6] = 0x23;
    g_ram[0xA7] = 0x01;
    g_ram[0x63] = frame;
    compare(0x809E9F, [] { native_80_9E9F(); }, 0, 0, 0, "between steps");
    EXPECT_EQ(g_ram[0x02] | g_ram[0x03] << 8, 0x5400);
    EXPECT_EQ(g_ram[0x00] | g_ram[0x01] << 8, 0x3000);
    EXPECT_EQ(g_ram[0xA6] | g_ram[0xA7] << 8, 0x0123);
  }

  memset(g_ram, 0, 0x2000);
  g_ram[0xA6] = 0x7F;
  g_ram[0xA7] = 0x07;
  g_ram[0x63] = 4;
  g_ram[0x88] = 0xFF;
  compare(0x809E9F, [] { native_80_9E9F(); }, 0, 0, 0, "roll end");
  EXPECT_EQ(g_ram[0xC1], 1);
  EXPECT_EQ(g_ram[0x8A] | g_ram[0x8B] << 8, 447);
  EXPECT_EQ(g_ram[0xA6] | g_ram[0xA7] << 8, 0x0780);
  EXPECT_EQ(g_ram[0x1903], 0x00);  // $0F - ($FE / 16)
  EXPECT_EQ(g_ram[0x88], 0xFE);
  EXPECT_EQ(g_ram[0x0880], 0xFF);
  EXPECT_EQ(g_ram[0x1C00], 0x09);

  memset(g_ram, 0, 0x2000);
  g_ram[0xA6] = 0x10;
  g_ram[0x63] = 1;
  g_ram[0x88] = 1;
  compare(0x809E9F, [] { native_80_9E9F(); }, 0, 0, 0, "last fade step");
  EXPECT_EQ(g_ram[0x1903], 0x0F);
  EXPECT_EQ(g_ram[0x88], 0);
}

// Once the roll has ended ($C1 set): the position is held at $0780 whatever it was; Start during
// the wait does nothing; after it Start leaves through the exit at $80:9F3A and nothing else does.
TEST_F(NativeScreensEndCreditsDifferentialTest, CreditsWaitAndStart) {
  struct Case {
    uint16_t pause;
    uint8_t pad;
    bool exits;
  };
  for (const Case c : {Case{448, 0x10, false}, Case{1, 0x10, false}, Case{1, 0x00, false}, Case{0, 0x00, false},
                       Case{0, 0xEF, false}, Case{0, 0x10, true}, Case{0, 0x90, true}}) {
    for (uint8_t frame : {0x00, 0x03}) {
      memset(g_ram, 0, 0x2000);
      g_ram[0xC1] = 1;
      g_ram[0xA6] = 0x34;
      g_ram[0xA7] = 0x12;
      g_ram[0x8A] = (uint8_t)c.pause;
      g_ram[0x8B] = (uint8_t)(c.pause >> 8);
      g_ram[0x21] = c.pad;
      g_ram[0x63] = frame;
      g_exit_sites.clear();
      const std::string what = "pause " + std::to_string(c.pause) + " pad " + std::to_string(c.pad);
      compare(0x809E9F, [] { native_80_9E9F(); }, 0, 0, 0, what);
      EXPECT_EQ(g_ram[0xA6] | g_ram[0xA7] << 8, 0x0780) << what;
      EXPECT_EQ(g_ram[0x8A] | g_ram[0x8B] << 8, c.pause ? c.pause - 1 : 0) << what;
      EXPECT_EQ(g_exit_sites, c.exits ? std::vector<uint32_t>{0x809F3A} : std::vector<uint32_t>{}) << what;
    }
  }
}

}  // namespace
