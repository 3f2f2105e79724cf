// The end screen's states, the result-code page's set-up and the closing credits' set-up and
// periodic steps through the routine table with the stack check on: expected values worked by
// hand from the screens' descriptions.
#include <string>

#include "game/native/frame/kernel.h"
#include "native_screens_end_credits_fixture.h"

namespace {

struct NativeEndScreenTest : EndCreditsFixture {
  void SetUp() override {
    EndCreditsFixture::SetUp();
    start();
    record_callees();
  }
};

// State 0: a row every 32 frames, drawn from the time buffer at its row's VRAM word, with sound
// $42; after the fifth the new-best banner or the prompt (followed by the score).
TEST_F(NativeEndScreenTest, TimesRevealedRowByRow) {
  for (int k = 0; k < 15; k++) ram(0x083D + k) = (uint8_t)(0x10 + k);
  ram(0x88) = 2;
  run(0x8098DE, 0);
  EXPECT_EQ(ram(0x88), 1);
  EXPECT_TRUE(g_screen_calls.empty());

  for (uint8_t i = 0; i < 5; i++) {
    g_screen_calls.clear();
    ram(0x88) = 1;
    ram(0x085C) = 0;
    run(0x8098DE, 0);
    SCOPED_TRACE(i);
    EXPECT_EQ(ram(0x88), 32);
    EXPECT_EQ(ram(0x044F), i + 1);
    for (int k = 0; k < 3; k++) EXPECT_EQ(ram(0x03AE + k), 0x10 + 3 * i + k);
    const auto draws = screen_calls_to(0x828259);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dp00, kTimeRows[i]);
    EXPECT_EQ(draws[0].dp18, 0x03AE);
    EXPECT_EQ(draws[0].dp1a, 0x00);
    EXPECT_EQ(sounds(), std::vector<uint8_t>{0x42});
    EXPECT_EQ(ram(0x0450), i == 4 ? 4 : 0);
  }
  EXPECT_EQ(ram(0x0451), 1);

  ram(0x044F) = 4;
  ram(0x0450) = 0;
  ram(0x88) = 1;
  ram(0x085C) = 1;
  run(0x8098DE, 0);
  EXPECT_EQ(ram(0x0450), 2);
}

// State 1: the score's five digits at VRAM $0975, then the high-score banner or the prompt
// followed by the closing message.
TEST_F(NativeEndScreenTest, ScoreThenBannerOrPrompt) {
  for (uint8_t high : {0, 1}) {
    g_screen_calls.clear();
    ram(0x0450) = 1;
    ram(0x0451) = 0;
    ram(0x88) = 1;
    ram(0x085D) = high;
    run(0x809949, 0);
    const auto draws = screen_calls_to(0x8283A1);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].dp00, 0x0975);
    EXPECT_EQ(draws[0].dp18, 0x0CE5);
    EXPECT_EQ(ram(0x88), 32);
    EXPECT_EQ(ram(0x0450), high ? 3 : 4);
    EXPECT_EQ(ram(0x0451), high ? 0 : 5);
  }
  ram(0x88) = 5;
  g_screen_calls.clear();
  run(0x809949, 0);
  EXPECT_EQ(ram(0x88), 4);
  EXPECT_TRUE(g_screen_calls.empty());
}

// States 2, 3 and 4: the pause, the state's strip on the frame it runs out, then A (on that same
// frame too).
TEST_F(NativeEndScreenTest, BannersAndPromptWaitForA) {
  struct Case {
    const char* what;
    uint32_t routine;
    uint8_t next, timer, pad;
    std::vector<uint16_t> strips;
    uint8_t state, timer_after;
    std::vector<uint8_t> sounds;
  };
  const Case cases[] = {
      {"best: pausing", 0x80997E, 0, 2, 0x80, {}, 2, 1, {}},
      {"best: pause ends", 0x80997E, 0, 1, 0x00, {0x5800}, 2, 0, {}},
      {"best: A as it ends", 0x80997E, 0, 1, 0x80, {0x5800, 0x5980}, 1, 32, {0x43}},
      {"best: A later", 0x80997E, 0, 0, 0x80, {0x5980}, 1, 32, {0x43}},
      {"best: X is not A", 0x80997E, 0, 0, 0x40, {}, 2, 0, {}},
      {"high: pause ends", 0x8099F0, 0, 1, 0x00, {0x5880}, 3, 0, {}},
      {"high: A", 0x8099F0, 0, 0, 0x80, {}, 10, 32, {0x43}},
      {"prompt: pause ends", 0x809A43, 1, 1, 0x00, {0x5900}, 4, 0, {}},
      {"prompt: A to the score", 0x809A43, 1, 0, 0x80, {0x5980}, 1, 32, {0x43}},
      {"prompt: A to the message, not the entry", 0x809A43, 5, 0, 0x80, {}, 10, 32, {0x43}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_screen_calls.clear();
    const uint8_t state = c.routine == 0x80997E ? 2 : c.routine == 0x8099F0 ? 3 : 4;
    ram(0x0450) = state;
    ram(0x0451) = c.next;
    ram(0x88) = c.timer;
    ram(0x26) = c.pad;
    run(c.routine, 0);
    EXPECT_EQ(strips(), c.strips);
    EXPECT_EQ(ram(0x0450), c.state);
    EXPECT_EQ(ram(0x88), c.timer_after);
    EXPECT_EQ(sounds(), c.sounds);
    const bool redraw = c.pad == 0x80 && (c.timer <= 1) && c.routine != 0x809A43;
    const auto best = screen_calls_to(0x828259), high = screen_calls_to(0x8283A1);
    EXPECT_EQ(best.size(), redraw && c.routine == 0x80997E ? 1u : 0u);
    EXPECT_EQ(high.size(), redraw && c.routine == 0x8099F0 ? 1u : 0u);
    if (!best.empty()) {
      EXPECT_EQ(best[0].dp00, 0x09D3);
      EXPECT_EQ(best[0].dp18, 0x572C);
      EXPECT_EQ(best[0].dp1a, 0x11);
    }
    if (!high.empty()) {
      EXPECT_EQ(high[0].dp00, 0x0A15);
      EXPECT_EQ(high[0].dp18, 0x5730);
      EXPECT_EQ(high[0].dp1a, 0x11);
    }
  }
}

// State 5: two lines a frame until BG2VOFS reaches $0140, then the entry page with 001.
TEST_F(NativeEndScreenTest, SlideToTheEntryPage) {
  ram(0x0450) = 5;
  word_set(0xA2, 0x013C);
  run(0x809ABF, 0);
  EXPECT_EQ(word(0xA2), 0x013E);
  EXPECT_EQ(ram(0x0450), 5);
  EXPECT_TRUE(g_screen_calls.empty());
  ram(0x1570) = 7;
  ram(0x044F) = 2;
  ram(0x156F) = 0x23;
  run(0x809ABF, 0);
  EXPECT_EQ(word(0xA2), 0x0140);
  EXPECT_EQ(ram(0x0450), 6);
  EXPECT_EQ(sounds(), std::vector<uint8_t>{0x2D});
  EXPECT_EQ(strips(), std::vector<uint16_t>{0x5A00});
  EXPECT_EQ(ram(0x1570), 0);
  EXPECT_EQ(ram(0x1571), 0);
  EXPECT_EQ(ram(0x1572), 1);
  EXPECT_EQ(ram(0x156F), 0);
  EXPECT_EQ(ram(0x044F), 0);
}

// State 6: the digits, the cursor and the record at VRAM $0B0F.
TEST_F(NativeEndScreenTest, ThreeDigitEntry) {
  struct Case {
    const char* what;
    uint8_t digits[3], index, pad;
    uint8_t want[3], want_index;
    bool sound;
  };
  const Case cases[] = {
      {"001 Down on the last digit", {0, 0, 1}, 2, 0x04, {0, 0, 9}, 2, true},
      {"009 Up on the last digit", {0, 0, 9}, 2, 0x08, {0, 0, 1}, 2, true},
      {"Up and Down together go up", {0, 0, 9}, 2, 0x0C, {0, 0, 1}, 2, true},
      {"100 Down on the first digit", {1, 0, 0}, 0, 0x04, {0, 0, 1}, 0, true},
      {"905 Up on the first digit", {9, 0, 5}, 0, 0x08, {0, 0, 5}, 0, true},
      {"Left from the first digit", {1, 2, 3}, 0, 0x02, {1, 2, 3}, 2, false},
      {"Right from the last digit", {1, 2, 3}, 2, 0x01, {1, 2, 3}, 0, false},
      {"Right from the middle", {1, 2, 3}, 1, 0x01, {1, 2, 3}, 2, false},
      {"Left and Right together", {1, 2, 3}, 1, 0x03, {1, 2, 3}, 1, false},
      {"100 Down and Left on the first digit", {1, 0, 0}, 0, 0x06, {0, 0, 9}, 2, true},
      {"nothing pressed", {4, 5, 6}, 1, 0x00, {4, 5, 6}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_screen_calls.clear();
    ram(0x0450) = 6;
    for (int k = 0; k < 3; k++) ram(0x1570 + k) = c.digits[k];
    ram(0x044F) = c.index;
    ram(0x21) = c.pad;
    ram(0x63) = 0x18;
    run(0x809B0D, 0);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(ram(0x1570 + k), c.want[k]) << k;
      EXPECT_EQ(ram(0x1573 + k), c.want[k] | 0x10) << k;
    }
    EXPECT_EQ(ram(0x156F), 0x23);
    EXPECT_EQ(ram(0x044F), c.want_index);
    EXPECT_EQ(sounds(), c.sound ? std::vector<uint8_t>{0x33} : std::vector<uint8_t>{});
    const auto text = screen_calls_to(0x80B2DE);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].dp00, 0x0B0F);
    EXPECT_EQ(text[0].dp02, 0x156F);
    EXPECT_EQ(text[0].dp0f, 1);
    // The cursor over the digit, bobbing by 3 at frame $18.
    const uint8_t x = (uint8_t)(c.want_index * 8 + 0x78);
    const std::vector<uint8_t> sprites = {x, 0x91, 0xFE, 0x21, x, 0x75, 0xFE, 0xA1};
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x1600, g_ram + 0x1608), sprites);
    EXPECT_EQ(ram(0x0450), 6);
  }
  ram(0x1820) = ram(0x1821) = 2;
  ram(0x21) = 0x10;
  ram(0x63) = 0x08;
  g_screen_calls.clear();
  run(0x809B0D, 0);
  EXPECT_EQ(ram(0x0450), 7);
  EXPECT_EQ(strips(), std::vector<uint16_t>{0x5A80});
  EXPECT_EQ(ram(0x1601), 0x8F);
  EXPECT_EQ(ram(0x1605), 0x77);
  EXPECT_EQ(ram(0x1820), 0);
  EXPECT_EQ(ram(0x1821), 0);
}

// State 7: A confirms (to the result-code page), B alone goes back with the digits kept, X alone
// does nothing.
TEST_F(NativeEndScreenTest, ConfirmationTakesAOrB) {
  struct Case {
    const char* what;
    uint8_t low, high;
    uint8_t state, mode;
    bool strip;
  };
  for (const Case c : {Case{"X alone", 0x40, 0x00, 7, 0x0F, false}, Case{"A", 0x80, 0x00, 8, 0x16, false},
                       Case{"A and B", 0x80, 0x80, 8, 0x16, false}, Case{"B with X", 0x40, 0x80, 8, 0x16, false},
                       Case{"B alone", 0x00, 0x80, 6, 0x0F, true}, Case{"Start", 0x00, 0x10, 7, 0x0F, false}}) {
    SCOPED_TRACE(c.what);
    g_screen_calls.clear();
    ram(0x0450) = 7;
    ram(0x76) = 0x0F;
    ram(0x75) = 1;
    ram(0x77) = 3;
    ram(0x1923) = 0;
    ram(0x1570) = 4;
    ram(0x26) = c.low;
    ram(0x21) = c.high;
    run(0x809C14, 0);
    EXPECT_EQ(ram(0x0450), c.state);
    EXPECT_EQ(ram(0x76), c.mode);
    const bool confirmed = c.state == 8;
    EXPECT_EQ(ram(0x75), confirmed ? 0 : 1);
    EXPECT_EQ(ram(0x77), confirmed ? 0 : 3);
    EXPECT_EQ(ram(0x1923), confirmed ? 0xFF : 0);
    EXPECT_EQ(sounds(), confirmed ? std::vector<uint8_t>{0x45} : std::vector<uint8_t>{});
    EXPECT_EQ(strips(), c.strip ? std::vector<uint16_t>{0x5A00} : std::vector<uint16_t>{});
    EXPECT_EQ(ram(0x1570), 4);
  }
}

// Mode $16's set-up and state 8: the result code, then the page's drawings in order, with the
// Stadium's mark only on a Stadium image.
TEST_F(NativeEndScreenTest, ResultCodePage) {
  ram(0xA2) = 0x77;
  run(0x809C58, 0);
  EXPECT_EQ(ram(0x0450), 8);
  EXPECT_EQ(ram(0x1905), 2);
  EXPECT_EQ(ram(0x1906), 2);
  EXPECT_EQ(ram(0x79), 1);
  EXPECT_EQ(ram(0x75), 1);
  EXPECT_EQ(ram(0x77), 0);
  EXPECT_EQ(ram(0xA2), 8);

  run(0x809C79, 0);
  EXPECT_EQ(ram(0x0450), 9);
  EXPECT_EQ(ram(0x1923), 1);
  std::vector<uint32_t> order;
  for (const ScreenCall& c : g_screen_calls) order.push_back(c.addr);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x809FF3, 0x8282EA, 0x828424, 0x82846B, 0x80B2DE}));
  EXPECT_EQ(g_screen_calls[1].dp00, 0x0895);
  EXPECT_EQ(g_screen_calls[1].dp18, 0x572C);
  EXPECT_EQ(g_screen_calls[1].dp1a, 0x11);
  EXPECT_EQ(g_screen_calls[2].dp00, 0x08D6);
  EXPECT_EQ(g_screen_calls[2].dp18, 0x5730);
  EXPECT_EQ(g_screen_calls[4].dp00, 0x092B);
  EXPECT_EQ(g_screen_calls[4].dp02, 0x9CCF);
  EXPECT_EQ(g_screen_calls[4].dp0f, 0x18);

  con->cart->rom[0x800C] = 0;
  g_screen_calls.clear();
  run(0x809C79, 0);
  EXPECT_TRUE(screen_calls_to(0x80B2DE).empty());
  EXPECT_EQ(screen_calls_to(0x82846B).size(), 1u);
}

// State 10: the closing message after the pause, then the wait for Start.
TEST_F(NativeEndScreenTest, ClosingMessageAfterThePause) {
  ram(0x0450) = 10;
  ram(0x88) = 2;
  run(0x809D0E, 0);
  EXPECT_EQ(ram(0x0450), 10);
  EXPECT_TRUE(strips().empty());
  run(0x809D0E, 0);
  EXPECT_EQ(ram(0x0450), 9);
  EXPECT_EQ(strips(), std::vector<uint16_t>{0x5B00});
}

// State 9 in the native engine: Start always leads to the credits with the broadcast clock
// cleared, whatever the Stadium flag; without Start nothing changes.
TEST_F(NativeEndScreenTest, StartLeadsToTheCredits) {
  for (uint8_t flag : {1, 0}) {
    con->cart->rom[0x800C] = flag;
    ram(0x0450) = 9;
    ram(0x76) = 0x0F;
    ram(0x75) = 1;
    ram(0x1923) = 0;
    ram(0x1FFFF) = 0x2A;
    ram(0x1FFFA) = 0x34;
    ram(0x21) = 0x00;
    run(0x809CD1, 0);
    EXPECT_EQ(ram(0x76), 0x0F);
    ram(0x21) = 0x10;
    run(0x809CD1, 0);
    EXPECT_EQ(ram(0x76), 0x12);
    EXPECT_EQ(ram(0x75), 0);
    EXPECT_EQ(ram(0x77), 0);
    EXPECT_EQ(ram(0x1923), 0xFF);
    EXPECT_EQ(ram(0x1FFFF), 0);
    EXPECT_EQ(ram(0x1FFFA), 0);
  }
}

std::vector<uint32_t> g_exits;
int exit_noted(uint32_t site) {
  g_exits.push_back(site);
  native_rts();
  return 1;
}

// State 9 outside the port's hook (the routine as the game has it): without the Stadium, Start
// leaves through the BIOS exit at $80:9CFE; with it, mode $12 starts with the clock untouched.
TEST_F(NativeEndScreenTest, StartWithoutThePortsHook) {
  int (*const saved)(uint32_t) = native_bios_exit_restart_hook;
  native_bios_exit_restart_hook = exit_noted;
  for (uint8_t flag : {1, 0}) {
    g_exits.clear();
    con->cart->rom[0x800C] = flag;
    ram(0x76) = 0x0F;
    ram(0x1FFFF) = 0x2A;
    ram(0x21) = 0x10;
    EngineMode = 0;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    native_80_9CD1();
    EXPECT_EQ(NativeRegs.S, 0x1FF2);
    EXPECT_EQ(ram(0x76), flag ? 0x12 : 0x0F);
    EXPECT_EQ(ram(0x1FFFF), 0x2A);
    EXPECT_EQ(g_exits, flag ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x809CFE});
  }
  native_bios_exit_restart_hook = saved;
}

// The brightness profile's step: the middle band one brighter each step, the bands away from it
// one darker a band; from level 0 the byte below 0 fills the bands; level 15 stays.
TEST_F(NativeEndScreenTest, BrightnessProfileSteps) {
  struct Case {
    uint8_t level;
    std::vector<std::pair<int, uint8_t>> bands;  // band offset from the middle, brightness
  };
  const Case cases[] = {
      {0, {{0, 0}, {1, 0xFF}, {-1, 0xFF}, {2, 0xFE}, {15, 0xF1}, {-15, 0xF1}}},
      {1, {{0, 1}, {1, 0xAA}, {-1, 0xAA}}},
      {3, {{0, 3}, {1, 2}, {-1, 2}, {2, 1}, {-2, 1}, {3, 0xAA}, {-3, 0xAA}}},
      {14, {{0, 14}, {1, 13}, {13, 1}, {-13, 1}, {14, 0xAA}, {-14, 0xAA}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    for (int k = 0; k < 65; k++) ram(0x0452 + k) = 0xAA;
    ram(0x087E) = c.level;
    run(0x809F76, 0);
    EXPECT_EQ(ram(0x087E), c.level + 1);
    for (auto [band, v] : c.bands) EXPECT_EQ(ram(0x0471 + 2 * band), v) << band;
    for (int k = 0; k < 65; k += 2) EXPECT_EQ(ram(0x0452 + k), 0xAA) << "line counts untouched";
  }
  for (int k = 0; k < 65; k++) ram(0x0452 + k) = 0xAA;
  ram(0x087E) = 15;
  run(0x809F76, 0);
  EXPECT_EQ(ram(0x087E), 15);
  for (int k = 0; k < 65; k++) EXPECT_EQ(ram(0x0452 + k), 0xAA);
}

// The backdrop step: a new colour when the delay is out (kept 14 steps), none at index $FF, whose
// delay still counts down past 0; the index wraps at 8 bits.
TEST_F(NativeEndScreenTest, BackdropColourCycle) {
  struct Case {
    uint8_t index, delay;
    bool colour;
    uint8_t index_after, delay_after;
  };
  for (const Case c : {Case{0x04, 0, true, 0x06, 13}, Case{0x04, 5, false, 0x04, 4}, Case{0xFF, 0, false, 0xFF, 0xFF},
                       Case{0xFF, 0xFF, false, 0xFF, 0xFE}, Case{0xFE, 0, true, 0x00, 13}, Case{0x00, 1, false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.delay));
    word_set(0x1C00, 0x7FFF);
    ram(0x1915) = 0;
    ram(0x0880) = c.index;
    ram(0x0882) = c.delay;
    run(0x809FB6, 0);
    EXPECT_EQ(word(0x1C00), c.colour ? backdrop(c.index) : 0x7FFF);
    EXPECT_EQ(ram(0x1915), c.colour ? 1 : 0);
    EXPECT_EQ(ram(0x0880), c.index_after);
    EXPECT_EQ(ram(0x0882), c.delay_after);
  }
  // A colour lasts 14 steps.
  ram(0x0880) = 0;
  ram(0x0882) = 0;
  int changes = 0;
  for (int step = 0; step < 56; step++) {
    const uint8_t before = ram(0x0880);
    run(0x809FB6, 0);
    if (ram(0x0880) != before) changes++;
  }
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(word(0x1C00), backdrop(6));
}

// The credits' set-up: sound program 6 loaded through the sound unit's boot program, the roll at
// $FFFF, the backdrop, the brightness profile copied, BG3 alone, the counters cleared.
TEST_F(NativeEndScreenTest, CreditsSetUp) {
  ram(0x75) = 4;
  ram(0x190E) = 0x81;
  ram(0x1915) = 7;
  ram(0x087E) = ram(0x0880) = ram(0x0882) = ram(0x88) = 9;
  ram(0x1C02) = 0x55;
  run(0x809DDA, 0);
  EXPECT_EQ(ram(0x75), 5);
  EXPECT_EQ(word(0xA6), 0xFFFF);
  EXPECT_EQ(ram(0x1C00), 0x90);
  EXPECT_EQ(ram(0x1C01), 0x20);
  EXPECT_EQ(ram(0x1C02), 0x00);
  EXPECT_EQ(ram(0x1915), 8);
  for (int k = 0; k < 65; k++) EXPECT_EQ(ram(0x0452 + k), (uint8_t)(0xC0 + k)) << k;
  EXPECT_EQ(ram(0x190F), 0x80);
  EXPECT_EQ(ram(0x1905), 4);
  EXPECT_EQ(ram(0x1906), 0);
  EXPECT_EQ(ram(0x087E), 0);
  EXPECT_EQ(ram(0x0880), 0);
  EXPECT_EQ(ram(0x0882), 0);
  EXPECT_EQ(ram(0x88), 0);
  EXPECT_EQ(NativeRegs.DB, 0x80);
  EXPECT_EQ(g_ram[0x1978], 0);
  // The sound unit holds the program and runs it.
  EXPECT_EQ(con->apu->ram[0x0300], 0x2F);
  EXPECT_EQ(con->apu->ram[0x0301], 0xFE);
}

}  // namespace
