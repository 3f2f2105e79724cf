// The rider select screen (game mode $01) and the schedule waits of modes $13, $15 and $17
// through the routine table with the stack check on: expected values worked by hand from the
// screens' descriptions on the five-rider wheel of the fixture's tables.
#include <string>
#include <tuple>

#include "console/devices/cartridge.h"
#include "console/video/ppu.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "native_screens_select_fixture.h"
#include "routine_standin.h"

namespace {
using namespace select_screen_image;

uint8_t& ram(uint32_t a) { return g_ram[a]; }
uint16_t w16(uint32_t a) { return (uint16_t)(g_ram[a] | g_ram[a + 1] << 8); }
void set16(uint32_t a, uint16_t v) {
  g_ram[a] = (uint8_t)v;
  g_ram[a + 1] = (uint8_t)(v >> 8);
}

// The numbered sound upload's line: X and the three return bytes are logged; RTL.
struct UploadCall {
  uint8_t x;
  uint32_t ret;
};
std::vector<UploadCall> g_uploads;
uint32_t upload_recorder() {
  const uint16_t s = NativeRegs.S;
  g_uploads.push_back({(uint8_t)NativeRegs.X, (uint32_t)(ram((uint16_t)(s + 3)) << 16 | ram((uint16_t)(s + 2)) << 8 |
                                                         ram((uint16_t)(s + 1)))});
  return native_rtl();
}

constexpr uint16_t kAngle = 0x1554, kSpeed = 0x1559, kSlotX = 0x155A, kSlotY = 0x155F, kFront = 0x1579;
constexpr uint16_t kConfirmed = 0x198B, kTurnDir = 0x198C, kSliding = 0x198D, kPortraitY = 0x198E;
constexpr uint16_t kDelay = 0x198F, kOam = 0x1600, kOamSize = 0x1820;

struct NativeScreensSelectTest : NativePortFixture {
  ScopedEnvSwitch check{"VORTLE_NATIVE_CHECK", "1"};
  void SetUp() override {
    NativePortFixture::SetUp();
    put_tables(image);
    boot();
    native_routines_install();
    g_uploads.clear();
    *native_routine_slot(0x828593) = upload_recorder;
    ram(0x10000) = 2;  // the tilemap queue empty
    ram(0x190E) = 0x81;
  }
  void TearDown() override {
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  // The routine at addr through the routine table; its return takes `pull` bytes.
  void run(uint32_t addr, int pull) {
    EngineMode = 1;
    native_regs_reset();
    NativeRegs.S = 0x1FF0;
    NativeRegs.D = 0;
    NativeRegs.DB = 0x80;
    native_sep(0x30);
    testing::internal::CaptureStderr();
    const int found = native_dispatch(addr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(found, 1) << std::hex << addr;
    EXPECT_EQ(NativeRegs.S, 0x1FF0 + pull) << std::hex << addr;
    EXPECT_EQ(err, "") << std::hex << addr;
  }
  // The wheel at rest with slot 0 at angle a.
  void wheel_at(uint8_t a) {
    for (int s = 0; s < 5; s++) ram(kAngle + s) = (uint8_t)(a + kRest[s]);
    ram(kSpeed) = 0;
  }
  // One handler frame as the main loop runs it: every sprite hidden first, the pads' bits.
  void handler_frame(uint8_t held = 0, uint8_t high_new = 0, uint8_t low_new = 0) {
    for (int k = 0; k < 128; k++) ram(kOam + 4 * k + 1) = 0xF0;
    ram(0x20) = held;
    ram(0x21) = high_new;
    ram(0x26) = low_new;
    run(0x8089D7, 2);
    ram(0x63)++;
  }
  // The sound commands in port 0's ring, in order.
  std::vector<uint8_t> sounds() const {
    std::vector<uint8_t> out;
    for (int k = 0; k < ram(0x65); k++) out.push_back(ram(0x1400 + k));
    return out;
  }
  void clear_sounds() {
    memset(g_ram + 0x1400, 0, 0x40);
    ram(0x65) = 0;
  }
  // A browsing screen with slot 0 in front.
  void browsing(uint16_t timer = 1000) {
    wheel_at(0);
    ram(kConfirmed) = 0, ram(kSliding) = 0, ram(kDelay) = 0, ram(kPortraitY) = kPortraitRest;
    set16(0x88, timer);
    ram(0x76) = 1, ram(0x75) = 1;
    clear_sounds();
  }
};

TEST_F(NativeScreensSelectTest, TurningStartsOnAHeldDirectionAndStopsAtTheNextRestingAngle) {
  browsing();
  // Right held for one frame, then released: slot 0 moves 2 a frame from 0 to 52 (26 frames);
  // there the wheel stops (the held bits no longer match the turn's), with sound $41.
  int frames = 0;
  std::vector<uint8_t> clicks;
  ram(0x63) = 0;
  do {
    ram(0x20) = frames == 0 ? 0x01 : 0x00;
    clear_sounds();
    run(0x808B75, 3);
    for (uint8_t c : sounds()) clicks.push_back(c);
    frames++;
    ram(0x63)++;
  } while (ram(kSpeed) != 0 && frames < 100);
  EXPECT_EQ(frames, 26);
  EXPECT_EQ(ram(kTurnDir), 0x01);
  for (int s = 0; s < 5; s++) EXPECT_EQ(ram(kAngle + s), (uint8_t)(52 + kRest[s])) << s;
  // A click on frame counters 0, 4, ..., 24, then the stop.
  EXPECT_EQ(clicks, (std::vector<uint8_t>{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x41}));
  // Each slot placed from its angle: x = $68 + angle / 4, y = $50 + angle / 16 (rounded as the
  // multiplier's product is).
  EXPECT_EQ(ram(kSlotX + 0), 0x68 + 13);
  EXPECT_EQ(ram(kSlotX + 4), 0x68 + 0);  // slot 4 at 204 + 52 = 0
  EXPECT_EQ(ram(kSlotY + 4), 0x50);
  // At rest with nothing held: the angles stay and no click sounds.
  clear_sounds();
  ram(0x63) = 0;
  run(0x808B75, 3);
  EXPECT_EQ(ram(kAngle), 52);
  EXPECT_TRUE(sounds().empty());

  // Left held throughout: the wheel goes through the stop at 0 and on past it.
  ram(0x20) = 0x02;
  for (int f = 0; f < 27; f++) run(0x808B75, 3);
  EXPECT_EQ(ram(kAngle), (uint8_t)(52 - 54));
  EXPECT_EQ(ram(kSpeed), 0xFE);
  EXPECT_EQ(ram(kTurnDir), 0x02);
}

TEST_F(NativeScreensSelectTest, WheelDrawsNinePortraitSpritesPerSlotByDepthAndNamesTheFrontRider) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    con->cart->rom[0x800C] = (uint8_t)flag;  // $81:800C
    // Slot 0 at 52: slot 4 rests in front.
    wheel_at(52);
    for (int s = 0; s < 5; s++) ram(kSlotX + s) = (uint8_t)(10 * (s + 1)), ram(kSlotY + s) = (uint8_t)(60 + 10 * s);
    memset(g_ram + kOam, 0xF0, 0x220);
    memset(g_ram + kOamSize, 0x07, 0x80);
    ram(0x20) = 0;
    run(0x808BAE, 3);
    EXPECT_EQ(NativeRegs.X, 0xFF);
    EXPECT_EQ(ram(kFront), 4);
    for (int s = 0; s < 5; s++) {
      const int o = 36 * ((s - 4 + 5) % 5);
      const uint8_t attr = s == 4 ? (uint8_t)(kFrontAttr[flag][s] | kTurnAttr[flag][s]) : (uint8_t)(kTurnAttr[flag][s] | 0x28);
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
          const uint32_t at = kOam + o + 4 * (3 * r + c);
          EXPECT_EQ(ram(at), (uint8_t)(10 * (s + 1) + 16 * c)) << s;
          EXPECT_EQ(ram(at + 1), (uint8_t)(60 + 10 * s - 16 + 16 * r)) << s;
          EXPECT_EQ(ram(at + 2), (uint8_t)(kTile[flag][s] + 2 * c + 0x20 * r)) << s;
          EXPECT_EQ(ram(at + 3), attr) << s;
          EXPECT_EQ(ram(kOamSize + o / 4 + 3 * r + c), 2) << s;
        }
    }
    EXPECT_EQ(ram(kOamSize + 45), 0x07);
    // The name of slot 4 (rider row 4): sprites 64-69.
    for (int i = 0; i < 6; i++) {
      const uint32_t at = kOam + 4 * (64 + i);
      EXPECT_EQ(ram(at), 0x68 + 8 * i);
      EXPECT_EQ(ram(at + 1), 0x84);
      EXPECT_EQ(ram(at + 2), 4 * 16 + 6 + i);
      EXPECT_EQ(ram(at + 3), 0x21);
      EXPECT_EQ(ram(kOamSize + 64 + i), 0);
    }
  }
  // Slot 3 in front: its name row is the Stadium's entry of $80:8E46.
  for (int flag : {0, 1}) {
    con->cart->rom[0x800C] = (uint8_t)flag;
    wheel_at(102);
    run(0x808BAE, 3);
    EXPECT_EQ(ram(kFront), 3);
    EXPECT_EQ(ram(kOam + 4 * 64 + 2), (flag ? 0x08 : 0x07) * 16 + 6);
  }
  con->cart->rom[0x800C] = 0;
  // A direction held: every slot turning, no name.
  wheel_at(52);
  memset(g_ram + kOam, 0xF0, 0x220);
  ram(0x20) = 0x02;
  run(0x808BAE, 3);
  EXPECT_EQ(ram(kOam + 3), kTurnAttr[0][4] | 0x28);
  EXPECT_EQ(ram(kOam + 4 * 64 + 1), 0xF0);
  // The front slot between resting angles: none at angle 0, no name.
  wheel_at(50);
  memset(g_ram + kOam, 0xF0, 0x220);
  ram(0x20) = 0;
  run(0x808BAE, 3);
  EXPECT_EQ(ram(kFront), 4);
  EXPECT_EQ(ram(kOam + 4 * 64 + 1), 0xF0);
}

TEST_F(NativeScreensSelectTest, FrontPortraitRisesAndTheOthersHide) {
  memset(g_ram + kOam, 0x11, 0x220);
  run(0x808D28, 2);
  for (int k = 0; k < 128; k++) EXPECT_EQ(ram(kOam + 4 * k + 1), k >= 9 && k <= 44 ? 0xF0 : 0x11) << k;
  EXPECT_EQ(ram(kOam + 4 * 9), 0x11);
  ram(kPortraitY) = 0x40;
  run(0x808D38, 2);
  for (int k = 0; k < 9; k++) EXPECT_EQ(ram(kOam + 4 * k + 1), 0x40 + 16 * (k / 3)) << k;
  for (int k = 64; k < 70; k++) EXPECT_EQ(ram(kOam + 4 * k + 1), 0x40 + 52) << k;
  EXPECT_EQ(ram(kOam + 4 * 70 + 1), 0x11);
}

TEST_F(NativeScreensSelectTest, CountdownShowsWholeSecondsAsTwoRowDigits) {
  for (auto [timer, tens, units] : {std::tuple{1800, 3, 0}, {1799, 2, 9}, {60, 0, 1}, {59, 0, 0}, {0, 0, 0}}) {
    SCOPED_TRACE(timer);
    set16(0x88, (uint16_t)timer);
    ram(0x10000) = 2, ram(0x10001) = 0;
    run(0x808B26, 2);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x03CF, g_ram + 0x03D4),
              (std::vector<uint8_t>{0x22, (uint8_t)tens, (uint8_t)units, (uint8_t)(tens | 0x10), (uint8_t)(units | 0x10)}));
    // Two rows queued from VRAM $1A8F, attribute $20.
    EXPECT_EQ(w16(0x10002), 0x1A8F);
    EXPECT_EQ(w16(0x10002 + 12), 0x2000 | tens);
    EXPECT_EQ(w16(0x10002 + 14), 0x2000 | units);
  }
}

TEST_F(NativeScreensSelectTest, ChoosingTakesTheRiderAtRestOnlyAndTakingBackSlidesItDown) {
  // A while the wheel turns does nothing.
  browsing();
  ram(kSpeed) = 2, ram(kTurnDir) = 1;
  handler_frame(0, 0, 0x80);
  EXPECT_EQ(ram(kConfirmed), 0);
  EXPECT_TRUE(g_uploads.empty());
  EXPECT_EQ(w16(0x88), 999);

  // A at rest: slot 4 in front (rider 1), its sound set 2 uploaded, command $3F after the rings
  // were emptied, the portrait starts to slide.
  browsing();
  wheel_at(52);
  ram(0x90) = 0, ram(0x1905) = 0x17;
  memset(g_ram + 0x1400, 0x99, 0x100);
  for (int d = 0x65; d <= 0x70; d++) ram(d) = 0x5A;
  handler_frame(0, 0, 0x80);
  EXPECT_EQ(ram(kConfirmed), 1);
  EXPECT_EQ(ram(0x154F), 1);
  EXPECT_EQ(ram(0x90), 1);
  EXPECT_EQ(ram(0x1905), 0x15);
  EXPECT_EQ(ram(kSliding), 1);
  EXPECT_EQ(ram(kDelay), 30);
  ASSERT_EQ(g_uploads.size(), 1u);
  EXPECT_EQ(g_uploads[0].x, 2);
  EXPECT_EQ(g_uploads[0].ret, 0x808B03u);
  EXPECT_EQ(ram(0x1400), 0x3F);
  for (int k = 1; k < 0x100; k++) ASSERT_EQ(ram(0x1400 + k), 0) << k;
  EXPECT_EQ(ram(0x65), 1);
  for (int d = 0x66; d <= 0x70; d++) EXPECT_EQ(ram(d), 0) << d;
  EXPECT_EQ(ram(0x15FE), 0);  // no added rider chosen
  // NMITIMEN back at its copy $81: NMI and the automatic joypad read on.
  EXPECT_EQ(con->nmi_enable, 1);
  EXPECT_EQ(con->auto_joypad_enable, 1);

  // The slide up: 16 frames from $50 to $40, the countdown three frames a frame.
  const uint16_t t0 = w16(0x88);
  int frames = 0;
  while (ram(kSliding) && frames < 40) handler_frame(), frames++;
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(ram(kPortraitY), kPortraitRaised);
  EXPECT_EQ(w16(0x88), t0 - 48);
  EXPECT_EQ(ram(0x90), 1);
  // The pause: 30 frames of the countdown, no countdown drawn, no turning.
  ram(0x03CF) = 0;
  for (int f = 0; f < 30; f++) handler_frame(0x01);
  EXPECT_EQ(ram(0x03CF), 0);
  EXPECT_EQ(ram(kDelay), 0);
  EXPECT_EQ(ram(kSpeed), 0);
  EXPECT_EQ(w16(0x88), t0 - 48 - 30);
  // Sprites 0-8 are the chosen portrait at its raised place, the others hidden.
  EXPECT_EQ(ram(kOam + 1), kPortraitRaised);
  EXPECT_EQ(ram(kOam + 4 * 9 + 1), 0xF0);

  // Waiting; B takes the choice back: sound $3D, the slide down, then the pause.
  clear_sounds();
  handler_frame(0, 0x80, 0);
  EXPECT_EQ(sounds(), (std::vector<uint8_t>{0x3D}));
  EXPECT_EQ(ram(kConfirmed), 0);
  EXPECT_EQ(ram(kSliding), 1);
  EXPECT_EQ(ram(kDelay), 30);
  frames = 0;
  while (ram(kSliding) && frames < 40) handler_frame(), frames++;
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(ram(kPortraitY), kPortraitRest);
  EXPECT_EQ(ram(0x90), 0);
  EXPECT_EQ(ram(0x1905), 0x17);
}

TEST_F(NativeScreensSelectTest, CountdownAtZeroWaitsForARestingNameThenChooses) {
  // Time runs out while the wheel turns (Left still held): the countdown stays at 1 and no turn
  // starts; when the wheel rests the front rider is chosen.
  browsing(1);
  ram(kSpeed) = 0xFE, ram(kTurnDir) = 2;
  for (int s = 0; s < 5; s++) ram(kAngle + s) = (uint8_t)(254 - 4 + kRest[s]);  // slot 0 at 250, 23 steps from 204
  int frames = 0;
  while (!ram(kConfirmed) && frames < 60) {
    handler_frame(0x02);
    frames++;
    if (!ram(kConfirmed)) {
      ASSERT_EQ(w16(0x88), 1) << frames;
    }
  }
  EXPECT_EQ(frames, 23);  // the frame that reaches the stop draws the name and chooses
  EXPECT_EQ(ram(kAngle), 204);
  EXPECT_EQ(ram(0x154F), kSlotRider[1]);
  EXPECT_EQ(w16(0x88), 0);

  // The pause after the choice keeps the countdown at 1; it leaves $8000 as it is.
  for (auto [before, after] : {std::pair{1, 1}, {0, 1}, {5, 4}, {0x8001, 0x8000}, {0x8002, 1}}) {
    set16(0x88, (uint16_t)before);
    ram(kSliding) = 0, ram(kDelay) = 10;
    handler_frame();
    EXPECT_EQ(w16(0x88), after) << before;
  }
  // The slide with a chosen rider cannot take the countdown below 1.
  set16(0x88, 2);
  ram(kSliding) = 1, ram(kConfirmed) = 1, ram(kPortraitY) = 0x48;
  handler_frame();
  EXPECT_EQ(w16(0x88), 1);
}

struct ScreenEnd {
  uint8_t minute;
  uint16_t frame_count;
  bool ends;
  uint8_t mode, segment, half;
};

TEST_F(NativeScreensSelectTest, WaitingEndsAtTheBroadcastDeadlineWithTheScheduleMode) {
  const ScreenEnd cases[] = {
      {6, 1799, false, 1, 0, 0},    {6, 1800, true, 0x18, 0, 0},  {7, 0, true, 0x18, 0, 0},
      {0x08, 0, true, 0x02, 0, 1},  {0x20, 0, true, 0x17, 0, 0},  {0x28, 0, true, 0x18, 2, 0},
      {0x30, 0, true, 0x02, 2, 1},  {0x38, 0, true, 0x18, 3, 0},
  };
  for (const ScreenEnd& c : cases) {
    SCOPED_TRACE(testing::Message() << "minute " << (int)c.minute << " frames " << c.frame_count);
    browsing(500);
    ram(kConfirmed) = 1;
    ram(0x1FFFF) = c.minute;
    set16(0x1FFFA, c.frame_count);
    ram(0x7C) = 0x55, ram(0x7D) = 0x55, ram(0x1923) = 0;
    handler_frame();
    EXPECT_EQ(ram(0x76), c.mode);
    if (!c.ends) {
      EXPECT_EQ(ram(0x75), 1);
      EXPECT_EQ(w16(0x88), 499);
      continue;
    }
    EXPECT_EQ(ram(0x75), 0);
    EXPECT_EQ(ram(0x77), 0);
    EXPECT_EQ(ram(0x1923), 0xFF);
    if (c.mode != 0x17) {
      EXPECT_EQ(ram(0x7C), c.segment);
      EXPECT_EQ(ram(0x7D), c.half);
    }
  }
  // The countdown running out while waiting ends the screen too.
  browsing(1);
  ram(kConfirmed) = 1;
  ram(0x1FFFF) = 2;
  handler_frame();
  EXPECT_EQ(ram(0x76), 0x18);
  // Start with the skip flag ends it from any state; without the flag Start does nothing.
  browsing(500);
  handler_frame(0, 0x10);
  EXPECT_EQ(ram(0x76), 1);
  con->cart->rom[0x800E] = 1;  // $81:800E
  ram(kSliding) = 1;
  handler_frame(0, 0x10);
  EXPECT_EQ(ram(0x76), 0x18);
  EXPECT_EQ(ram(0x75), 0);
}

TEST_F(NativeScreensSelectTest, ModeThirteenScrollsInThenWaitsForAButton) {
  // Above $06CC only the main screen is set.
  set16(0x88, 0x0700), set16(0xA6, 0), ram(0x76) = 0x13, ram(0x75) = 1;
  run(0x80B7A0, 2);
  EXPECT_EQ(w16(0x88), 0x06FF);
  EXPECT_EQ(ram(0x1905), 0x17);
  EXPECT_EQ(w16(0xA6), 0);
  // At $06CC the sound, then the scroll: 4 lines a frame, $0100 after 64 frames.
  set16(0x88, 0x06CD);
  ram(0x65) = 0;
  run(0x80B7A0, 2);
  EXPECT_EQ(ram(0x1400), 0x34);
  EXPECT_EQ(w16(0xA6), 4);
  for (int f = 1; f < 64; f++) {
    ram(0x21) = 0x80;  // a button while it scrolls changes nothing
    run(0x80B7A0, 2);
  }
  EXPECT_EQ(w16(0xA6), 0x0100);
  EXPECT_EQ(ram(0x76), 0x13);
  EXPECT_EQ(ram(0x65), 1);
  // At rest: colour math set, then a button leaves for the next mode.
  ram(0x21) = 0, ram(0x26) = 0;
  const uint32_t mark = ppu_write_log_count();
  run(0x80B7A0, 2);
  EXPECT_EQ(ram(0x190D), 0x41);
  EXPECT_EQ(ram(0x76), 0x13);
  static PpuWriteLogEntry entries[4096];
  const uint32_t n = ppu_write_log_query(0, entries, 4096, nullptr);
  bool coldata = false;
  for (uint32_t k = n >= ppu_write_log_count() - mark ? n - (ppu_write_log_count() - mark) : 0; k < n; k++)
    coldata |= entries[k].address == 0x2132 && entries[k].value == 0xE0;
  EXPECT_TRUE(coldata);
  ram(0x26) = 0x80;
  ram(0x1923) = 0;
  run(0x80B7A0, 2);
  EXPECT_EQ(ram(0x76), 0x14);
  EXPECT_EQ(ram(0x75), 0);
  EXPECT_EQ(ram(0x1923), 0xFF);
  // A countdown of 1 leaves on the next frame whatever the scroll.
  set16(0x88, 1), set16(0xA6, 0x20), ram(0x76) = 0x13, ram(0x75) = 1, ram(0x26) = 0;
  run(0x80B7A0, 2);
  EXPECT_EQ(ram(0x76), 0x14);
  EXPECT_EQ(w16(0xA6), 0x20);
}

TEST_F(NativeScreensSelectTest, ModeFifteenWaitsForTheClockMarkThenPicksTheNextMode) {
  for (auto [minute, frames, mode] : {std::tuple{39, 1799, 0x15}, {39, 1800, 0x18}, {40, 1800, 0x10}, {50, 0x2000, 0x10}}) {
    SCOPED_TRACE(testing::Message() << minute << " " << frames);
    ram(0x76) = 0x15, ram(0x75) = 1, ram(0x1923) = 0;
    ram(0x7C) = 7, ram(0x7D) = 7, set16(0x86, 0x1234);
    ram(0x1FFFF) = (uint8_t)minute;
    set16(0x1FFFA, (uint16_t)frames);
    run(0x80B736, 2);
    EXPECT_EQ(ram(0x76), mode);
    if (mode == 0x15) {
      EXPECT_EQ(w16(0x86), 0x1234);
      EXPECT_EQ(ram(0x75), 1);
      continue;
    }
    EXPECT_EQ(w16(0x86), 0);
    EXPECT_EQ(ram(0x75), 0);
    EXPECT_EQ(ram(0x1923), 0xFF);
    EXPECT_EQ(ram(0x7C), mode == 0x18 ? 2 : 7);
    EXPECT_EQ(ram(0x7D), mode == 0x18 ? 0 : 7);
  }
}

TEST_F(NativeScreensSelectTest, ModeSeventeenIgnoresTheClockForItsHoldAndEndsOnlyThroughIt) {
  // The set-up's values; the race pair 1's closing minute already reached.
  set16(0x88, 1800), set16(0x1991, 600), set16(0xA6, 0);
  ram(0x76) = 0x17, ram(0x75) = 1, ram(0x77) = 3, ram(0x1923) = 0, ram(0x7C) = 2, ram(0x65) = 0;
  ram(0x1FFFF) = kMode17End[1];
  for (int f = 0; f < 600; f++) run(0x80B5F8, 2);
  EXPECT_EQ(ram(0x76), 0x17);
  EXPECT_EQ(w16(0x1991), 0);
  EXPECT_EQ(w16(0x88), 1200);
  // 600 frames from 1800: the sound at $06CC (frame 116), the scroll 4 a frame from there.
  EXPECT_EQ(ram(0x1400), 0x34);
  EXPECT_EQ(w16(0xA6), 0x0100);
  EXPECT_EQ(ram(0x190D), 0x42);
  run(0x80B5F8, 2);
  EXPECT_EQ(ram(0x76), 9);
  EXPECT_EQ(ram(0x75), 0);
  EXPECT_EQ(ram(0x77), 0);
  EXPECT_EQ(ram(0x1923), 0xFF);
  EXPECT_EQ(w16(0x88), 1200);
  // Before its minute the countdown runs out and on through $FFFF; nothing else ends the mode.
  set16(0x88, 1), set16(0x1991, 0), ram(0x76) = 0x17, ram(0x1FFFF) = (uint8_t)(kMode17End[1] - 1), ram(0x65) = 0;
  for (int f = 0; f < 3; f++) run(0x80B5F8, 2);
  EXPECT_EQ(w16(0x88), 0xFFFE);
  EXPECT_EQ(ram(0x76), 0x17);
  EXPECT_EQ(ram(0x65), 0);
  // Race pair 0 (segments 0 and 1) closes at its own minute.
  ram(0x7C) = 1, ram(0x1FFFF) = kMode17End[0];
  run(0x80B5F8, 2);
  EXPECT_EQ(ram(0x76), 9);
}

}  // namespace
