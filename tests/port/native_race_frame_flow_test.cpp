// The race end to end in both forms of the native engine on a synthetic image: after the reset,
// game mode 3's script sets the race up as the game lists it (its last step loads the course
// through $81:A0F4, which places the item), then the mode's handler runs one race frame per
// main-loop pass with pad 1's B held and the receiver's minute pinned: the rider leaves the
// start on the go signal, the camera follows, a course column is decoded each time the camera
// has moved 8 pixels (the lane rings take its cells, the frame queues its one tilemap record)
// and the end of the finish segment counts the lap. The course is the column decoder's test
// course, whose first column's lane cells are worked by hand there. Then, in the same race: the
// player on the finish line's cell counts the lap once the decoder has disarmed it, knocks over
// a rider that tumbles, takes an item whose cells are restored (both awards start pop-ups), and,
// with the rival field on, gets its place from the course positions.
#include <algorithm>
#include <string>
#include <utility>

#include "bridge_wrapper_check.h"
#include "console/devices/cartridge.h"
#include "console/devices/pads.h"
#include "game/native/frame/kernel.h"
#include "port/native/native_routines.h"
#include "runtime/dispatch.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

// The race's bridged routines: each entered through an entry wrapper of the generated shape that
// hands it to its bridge.
constexpr uint32_t kBridged[] = {
    0x80AB46, 0x80AE33, 0x80AF3F, 0x80AF87, 0x80B178, 0x80BCF3, 0x80BF03, 0x80C0E3, 0x80C173, 0x80C1F3,
    0x80C2BB, 0x80C776, 0x80C997, 0x80CA98, 0x80CC18, 0x80CF5D, 0x80D013, 0x80D08A, 0x80D12B, 0x80D145,
    0x80D169, 0x80D16E, 0x80D1E6, 0x80D21C, 0x80D228, 0x80F3C7, 0x80F3DD, 0x80F8DB, 0x80F8F7, 0x80F901,
    0x80F90C, 0x80F96E, 0x80F9F5, 0x80FA0E, 0x80FAB7, 0x80FB60, 0x80FBA4, 0x80FBA9, 0x80FC35, 0x80FC41,
    0x80FC53, 0x80FD7E, 0x80FDDE, 0x80FE56, 0x80FE5A, 0x818A4D, 0x818BEB, 0x818C2A, 0x818C3C, 0x819538,
    0x81973F, 0x819744, 0x81A24B, 0x81A29C, 0x81A304, 0x81A747, 0x81C6F9, 0x81C724, 0x81C743};
// The rows the effect objects' pass reaches through the runtime: its state handlers ($81:9554, a
// bare RTS, is handed to the bridge of the one at $80:B55D, as the program's table does).
constexpr std::pair<uint32_t, uint32_t> kCallees[] = {{0x819554, 0x80B55D}, {0x819555, 0x819555}, {0x819592, 0x819592},
                                                      {0x8195F4, 0x8195F4}};
GameInfo flow_info() {
  GameInfo info{};
  info.title_id = "native-race-frame-flow-test";
  info.frame_fn = native_run_frame;
  return info;
}
const GameInfo kInfo = flow_info();

uint16_t w16(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

struct NativeRaceFrameFlow : NativePortFixture {
  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
    native_kernel_reset_for_tests();
    put_program(0, 0x81E000, 0x0300);
    put_program(2, 0x81E800, 0x0600);
    image.put16(0x80B4F9 + 2 * 0x0D, 0xB55D);  // the reset's mode: one step, then nothing
    image.put16(0x80B52B + 2 * 0x0D, 0xC010);
    image.put(0x80C010, {0xE1, 0x86});
    // Mode 3: the race's last set-up step, then the handler.
    image.put16(0x80B4F9 + 2 * 0x03, 0xA9C1);
    image.put16(0x80B52B + 2 * 0x03, 0xC020);
    image.put(0x80C020, {0x9D, 0x8F, 0xA6, 0x8F, 0xF4, 0x91, 0xF1, 0x8F, 0x59, 0xA8});
    // The recovery states' routines (0 an RTS, 1-5), their waits and the lane positions.
    image.put(0x80BB1F, {0x45, 0x56, 0x82, 0xCF, 0x41, 0x5B});
    image.put(0x80BB25, {0xBB, 0xBB, 0xBB, 0xBB, 0xBC, 0xBC});
    image.put(0x80BB30, {0x08, 0x0A, 0x0F, 0x14, 0x18});
    image.put(0x80BACF, {0x39, 1, 1, 1, 1, 1, 1, 1});
    image.put(0x80F6AB, {0x0E, 0x1A, 0x26, 0x32});
    // The courses' closing minutes: none closes during the test.
    image.put(0x80C468, {0x3B, 0x3B, 0x3B, 0x3B, 0x3B, 0x3B, 0x3B, 0x3B});
    image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
    // The riders' start: lanes, columns and screen positions; the off-screen speeds.
    image.put(0x80B854, {0x0E, 0x1A, 0x26, 0x32, 0x0E, 0x1A, 0x26, 0x32});
    image.put(0x80B84C, {0x09, 0x13, 0x15, 0x17, 0x11, 0x0B, 0x0D, 0x0F});
    image.put(0x80B85C, {0x38, 0x88, 0x98, 0xA8, 0x78, 0x48, 0x58, 0x68});
    image.put(0x80A9B1, {0xF0, 2, 0xC0, 2, 0x80, 2, 0xF0, 2, 0x50, 2, 0x40, 2, 0x30, 2, 0x20, 2});
    image.put(0x80BB07, {0x96, 0x8A, 0x7E, 0x72, 0x96, 0x8A, 0x7E, 0x72});
    // The course: Stadium word 0, course 0's source.
    image.put16(0x81800C, 0);
    image.put16(0x818C62, 0);
    // Three laps of: segment 1, an $80 cell (segment 1, or the item the loader places there),
    // segment 2 (empty) and the finish segment 9; the 0 cell ends the course.
    const std::vector<uint8_t> source = {0x03, 0x01, 0x80, 0x01, 0x83, 0x01, 0x09, 0x00};
    image.put16(0x818C76, (uint16_t)source.size());
    image.put(0x818C8A, source);
    // The column decoder's lane rings.
    for (int l = 0; l < 6; l++) {
      image.put8(0x80F6C0 + l, (uint8_t)(0x09D3 + 64 * l));
      image.put8(0x80F6C6 + l, (uint8_t)((0x09D3 + 64 * l) >> 8));
    }
    image.put8(0x818070, 0x80);
    // The effect objects' state and item-step handlers.
    image.put16(0x81954C, 0x9554), image.put16(0x81954E, 0x9555), image.put16(0x819550, 0x9592);
    image.put16(0x819552, 0x95F4);
    image.put16(0x8195FC, 0x9604), image.put16(0x8195FE, 0x9677), image.put16(0x819600, 0x96C2);
    image.put16(0x819602, 0x96F7);
    // Segment 1: two columns (rows 11-13, then rows 12-13); segment 2 ends at its first record;
    // the finish segment 9: 44 one-row columns. Cells $80-$8C name segment 1, $83 segment 2.
    const std::vector<uint8_t> seg1 = {0x18, 0x00, 0x01, 0x11, 0xFC, 0x00, 0xAB, 0x28,
                                       0x1A, 0x00, 0x42, 0x08, 0x43, 0xF8, 0x00};
    for (int seg : {1, 2, 9}) {
      const uint32_t at = seg == 1 ? 0x81D000 : seg == 2 ? 0x81D100 : 0x81D200;
      image.put8(0x818010 + seg, (uint8_t)at);
      image.put8(0x818040 + seg, (uint8_t)(at >> 8));
    }
    for (int n = 0; n < 13; n++) image.put8(0x818A30 + n, n == 3 ? 2 : 1);
    image.put(0x818A3D, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
    image.put(0x81D000, seg1);
    image.put(0x81D100, {0x00, 0x00});
    std::vector<uint8_t> finish;
    for (int k = 0; k < 44; k++) finish.insert(finish.end(), {0x1C, 0x00, (uint8_t)k, 0x01});
    finish.push_back(0);
    image.put(0x81D200, finish);
    // Every ramp profile ends at once, but for two. The cell code $00 (profile 1) is the finish
    // line: its one command, due at once, runs every frame the player is on it. The cell code $01
    // (profile 2) is an item.
    for (int n = 0; n < 25; n++) image.put8(0x80F536 + n, 0x00), image.put8(0x80F54F + n, 0xE0);
    image.put8(0x80E000, 0xFF);
    image.put8(0x80F536 + 1, 0x10), image.put(0x80E010, {0x00, 0x08, 0xFF});
    image.put8(0x80F536 + 2, 0x20), image.put(0x80E020, {0x00, 0x11, 0xFF});
    // The course elements' command handlers, types $00-$1A.
    const uint16_t handlers[27] = {0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                   0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                   0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF940, 0xF97A};
    for (int t = 0; t < 27; t++) image.put16(0x80F6DF + 2 * t, handlers[t]);
    // The item: lane 0's lane code 1. Lane code 1's row of cells is lane 0's item ring, so the
    // cell the pick-up empties holds the lane's own code $1F; its VRAM row $1000, tiles $61, $62.
    image.put(0x80FA39, {0x01, 0x02, 0x03, 0x04, 0x01, 0x02});
    image.put16(0x80A74E + 2, 0x09D3 + 0x180);
    image.put8(0x80A749 + 1, 0x1F);
    image.put16(0x80A762 + 2, 0x1000);
    image.put8(0x80A758 + 1, 0x61), image.put8(0x80A75D + 1, 0x62);
    // The pop-ups' points (hundreds, tens) at combo levels 1-5, and their four tiles.
    image.put(0x80D11D, {0, 1, 2, 3, 4, 5}), image.put(0x80D124, {0, 5, 6, 7, 8, 9});
    image.put(0x80D218, {0x70, 0x71, 0x72, 0x73});
    // Acceleration and top speed.
    image.put(0x80B864, {0x10, 0x10, 0x10});
    image.put(0x80B86D, {0x10, 0x10, 0x10});
    image.put(0x80B886, {0x03, 0x03, 0x03});
    image.put(0x80B883, {0x00, 0x00, 0x00});
  }
  void TearDown() override {
    input_reset();
    native_kernel_reset_for_tests();
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  std::string log;

  // The lap: the decoder disarmed the finish line when the finish segment ended; in the next
  // frame the player's course step meets the finish line's command and counts the lap, and the
  // race frame records the lap time. The command runs every frame after it, counting nothing.
  template <class F>
  void finish_line(F& race_frame) {
    const std::vector<uint8_t> lap_time(g_ram + 0x03AE, g_ram + 0x03B1);
    const uint8_t laps_left = g_ram[0x093F];
    race_frame();
    EXPECT_EQ(g_ram[0x03AC], 1);
    EXPECT_EQ(g_ram[0x005E], 0x1D);  // the lap flash
    EXPECT_EQ(g_ram[0x1E87], 1);     // the first half's tally
    EXPECT_EQ(g_ram[0x00AC], 0);     // the lap event taken in the same frame
    EXPECT_EQ(g_ram[0x093F], laps_left);
    EXPECT_EQ(g_ram[0x0084], 0);
    // Lap 1's time, one frame on, in the lap table's first row (the lap number is 2 now); the lap
    // clock restarts.
    ASSERT_LT(lap_time[2], 59);
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x0819, g_ram + 0x081C),
              (std::vector<uint8_t>{lap_time[0], lap_time[1], (uint8_t)(lap_time[2] + 1)}));
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x03AE, g_ram + 0x03B1), (std::vector<uint8_t>{0, 0, 0}));
    for (int k = 0; k < 3; k++) race_frame();
    EXPECT_EQ(g_ram[0x1E87], 1);
    EXPECT_EQ(g_ram[0x03AC], 1);
  }

  // A contact: rider 1 put in the player's lane slot 5 pixels behind the player is knocked over
  // (the player stays up and counts it, its award starts a pop-up); it then tumbles on every third
  // frame, and the pop-up ends on its 32nd update.
  template <class F>
  void contact(F& race_frame) {
    // The lane slots by depth: the start depth $0E lies in slot 1.
    const uint8_t slot_depths[5] = {0x08, 0x40, 0x60, 0x80, 0xA0};
    for (int i = 0; i < 5; i++) con->cart->rom[0x3B35 + i] = slot_depths[i];
    const uint8_t sx = g_ram[0x0196], hundreds = g_ram[0x09AF], tens = g_ram[0x09B0];
    ASSERT_EQ(g_ram[0x019E], 1);
    g_ram[0x01DF] = 1, g_ram[0x019F] = 1, g_ram[0x0197] = (uint8_t)(sx - 5), g_ram[0x01F7] = g_ram[0x01F6];
    g_ram[0x01C7] = 1, g_ram[0x01BF] = 0, g_ram[0x01B7] = 0x8A, g_ram[0x01B6] = 0x8A;
    race_frame();
    EXPECT_EQ(g_ram[0x0958], 1);
    EXPECT_EQ(g_ram[0x0959], 1);
    EXPECT_EQ(g_ram[0x01CF], 0xFF);  // rider 1 knocked over
    EXPECT_EQ(g_ram[0x01CE], 0);     // the player stays up
    EXPECT_EQ(g_ram[0x0CDF], 1);
    // The pop-up in slot 0, started at ($38, $8A + 16) and moved once by (-1/2, -2).
    EXPECT_EQ(g_ram[0x1530], 1);
    EXPECT_EQ(w16(0x1538), 1);
    EXPECT_EQ(w16(0x1500), 0x0037);
    EXPECT_EQ(w16(0x1508), 0x8A98);  // the word at rider 0's line: rider 1's line above it
    EXPECT_EQ(g_ram[0x1518], 0xE1);
    EXPECT_EQ(g_ram[0x1540], 1);  // combo level 1: 1 hundred, 5 tens
    EXPECT_EQ(g_ram[0x1542], 1);
    EXPECT_EQ(g_ram[0x09AF], hundreds + 1);
    EXPECT_EQ(g_ram[0x09B0], tens + 5);
    // The tumble turns rider 1 by -1 on every third frame.
    std::vector<int> turns;
    uint8_t angle = g_ram[0x01E7];
    for (int f = 1; f <= 12; f++) {
      race_frame();
      if (g_ram[0x01E7] == angle) continue;
      EXPECT_EQ(g_ram[0x01E7], (angle - 1) & 0x0F);
      angle = g_ram[0x01E7];
      turns.push_back(f);
    }
    ASSERT_EQ(turns.size(), 4u);
    EXPECT_EQ(turns[1] - turns[0], 3);
    EXPECT_EQ(turns[2] - turns[1], 3);
    EXPECT_EQ(turns[3] - turns[2], 3);
    EXPECT_EQ(g_ram[0x01CF], 0xFF);
    // Updates 14 to 32 of the pop-up; it rises until its vertical speed $E0 + 32 is no longer negative.
    for (int f = 14; f <= 32; f++) {
      EXPECT_EQ(g_ram[0x1530], 1) << "update " << f;
      race_frame();
    }
    EXPECT_EQ(w16(0x1538), 32);
    EXPECT_EQ(g_ram[0x1530], 0);
    EXPECT_EQ(g_ram[0x1541], 1);
  }

  // A pick-up: the player on an item's cell (the stand-in of $80:B208 leaves the cell codes to
  // the test) takes the item in its course step; the race frame restores the cells at the
  // player's column and the one before it (the lane cell holds the lane's own code) and starts
  // the next pop-up at combo level 2.
  template <class F>
  void pickup(F& race_frame) {
    // Just after the player's column changed, so that it stays for the frame.
    const uint8_t old = g_ram[0x0266];
    for (int f = 0; f < 20 && g_ram[0x0266] == old; f++) race_frame();
    const uint8_t col = g_ram[0x0266], hundreds = g_ram[0x09AF], tens = g_ram[0x09B0];
    ASSERT_EQ(g_ram[0x08A4], 0);
    ASSERT_NE(g_ram[0x09D3 + 0x180 + col], 0x1F);
    g_ram[0x021E] = 1;
    race_frame();
    g_ram[0x021E] = 0;
    ASSERT_EQ(g_ram[0x0266], col);
    EXPECT_EQ(g_ram[0x09D3 + 0x180 + col], 0x1F);  // the item taken
    EXPECT_EQ(g_ram[0x00B2], 0);
    EXPECT_EQ(g_ram[0x0CDF], 2);
    // The queue's two-word records: each column's upper and lower tile, attribute $08.
    std::vector<std::pair<uint16_t, uint16_t>> cells, want;
    for (uint16_t at = 2; at != w16(0x10000); at = w16(0x10000 + at + 10))
      if (w16(0x10000 + at + 8) == 2) cells.push_back({w16(0x10000 + at), w16(0x10000 + at + 12)});
    for (int c : {(col - 1) & 0x3F, (int)col}) {
      const uint16_t v = (uint16_t)(0x1000 + ((c & 0x20) << 5) + (c & 0x1F));
      want.push_back({v, 0x0861});
      want.push_back({(uint16_t)(v + 0x20), 0x0862});
    }
    EXPECT_EQ(cells, want);
    EXPECT_EQ(g_ram[0x1530], 1);  // the free slot 0 again
    EXPECT_EQ(w16(0x1538), 1);
    EXPECT_EQ(g_ram[0x1540], 2);
    EXPECT_EQ(g_ram[0x1542], 2);
    EXPECT_EQ(g_ram[0x09AF], hundreds + 2);
    EXPECT_EQ(g_ram[0x09B0], tens + 6);
  }

  // The rival field (DP $7D set): the player's place from the course positions each frame. Riders
  // 1 and 2 on the screen behind the player, riders 3-7 off the screen far ahead: place 6.
  template <class F>
  void places(F& race_frame) {
    g_ram[0x7D] = 1;
    g_ram[0x086E] = 8;  // the place the set-up's ranking gives (this race's script has no ranking step)
    g_ram[0x01E0] = 1, g_ram[0x01A0] = 1, g_ram[0x0198] = 0x20;
    for (int k = 3; k < 8; k++) g_ram[0x085E + 2 * k] = (uint8_t)k, g_ram[0x085F + 2 * k] = 0xF0;
    race_frame();
    const uint16_t me = w16(0x085E);
    EXPECT_LT(w16(0x0860), me);
    EXPECT_LT(w16(0x0862), me);
    for (int k = 3; k < 8; k++) EXPECT_GE(w16(0x085E + 2 * k), 0xF000u + k) << k;
    for (int k = 3; k < 8; k++) EXPECT_EQ(g_ram[0x01DE + k], 0) << k;
    EXPECT_EQ(g_ram[0x086E], 6);
    // Rider 2 moved ahead of the player: place 7.
    g_ram[0x0198] = 0x60;
    race_frame();
    EXPECT_GT(w16(0x0862), w16(0x085E));
    EXPECT_EQ(g_ram[0x086E], 7);
  }

  void run_race(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_loader_standins();
    input_set_multitap(0, true);
    g_input.joy_valid = 1;
    g_ram[0x1FFE1] = 0x77;
    for (int k = 0; k < 20 && !(g_ram[0x76] == 0x0D && g_ram[0x190E] == 0x81 && g_ram[0x817] == 0); k++) frame();
    ASSERT_EQ(g_ram[0x76], 0x0D);
    const uint16_t idle_s = NativeRegs.S;

    // Mode 3 from its first step, pad 1's B held from here on.
    g_ram[0x76] = 0x03, g_ram[0x75] = 0, g_ram[0x77] = 0;
    auto race_frame = [&] {
      g_ram[0x1FFFF] = 3;  // the receiver's minute, before every course's closing minute
      g_input.joy_valid = 1, g_input.joy[0] = 0x8000;
      frame();
    };
    int setup = 0;
    while (g_ram[0x75] == 0 && setup < 10) race_frame(), setup++;
    EXPECT_EQ(setup, 6);  // the script's start and its five steps
    // The course as the loader expands it, the only $80 cell now the item's $8B or $8C.
    const uint8_t item = g_ram[0x14002];
    EXPECT_TRUE(item == 0x8B || item == 0x8C) << std::hex << (int)item;
    EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x14000, g_ram + 0x1400A),
              (std::vector<uint8_t>{0x03, 0x01, item, 0x83, 0x09, 0x00, 0x09, 0x09, 0x09, 0x09}));
    EXPECT_EQ(g_ram[0x0266], 0x09);  // rider 0's start column
    EXPECT_EQ(g_ram[0x0279], 0x0A);  // the next column to decode

    // The countdown, then the race: a column decoded every 8 pixels of the camera.
    int frames = 0, decodes = 0, first_decode = -1;
    uint16_t last_camera = 0;
    uint8_t next = g_ram[0x0279], lap = 0, laps_left = 0;
    int lap_decodes = -1;
    // The finish line armed, as the start leaves it: the player's finish-line cell does nothing
    // until the decoder disarms it at the end of the finish segment.
    g_ram[0x03AC] = 1;
    while (frames < 800 && g_ram[0x0928] < 2) {
      const uint8_t ring = g_ram[0x0276];
      race_frame();
      frames++;
      EXPECT_EQ(g_ram[0x00AC], 0);
      EXPECT_EQ(g_ram[0x1E87], 0) << "frame " << frames;
      if (g_ram[0x0279] == next) continue;
      EXPECT_EQ(g_ram[0x017E], 0x80);  // the pad reaches rider 0's controls
      next = g_ram[0x0279];
      const uint16_t camera = w16(0x009C);
      if (decodes++ == 0) {
        first_decode = frames;
        // The first column: the course's header (3 laps, lap 1) and segment 1's first record,
        // lanes 5 and 4 from rows 13 and 11 (surface cell, item code).
        EXPECT_EQ(ring, 0x34);
        EXPECT_EQ(g_ram[0x0928], 1);
        laps_left = g_ram[0x093F];
        EXPECT_EQ(g_ram[0x09D3 + 64 * 5 + ring], 0xAB);
        EXPECT_EQ(g_ram[0x09D3 + 64 * 5 + 0x180 + ring], 5);
        EXPECT_EQ(g_ram[0x09D3 + 64 * 4 + ring], 0x01);
        EXPECT_EQ(g_ram[0x09D3 + 64 * 4 + 0x180 + ring], 2);
        lap = g_ram[0x0928];
      } else {
        EXPECT_EQ(camera - last_camera, 8) << "decode " << decodes;
      }
      last_camera = camera;
      EXPECT_EQ(g_ram[0x0276], (uint8_t)((ring + 1) & 0x3F));
      // The frame's queue: the column's one record (14 rows from the ring column's VRAM word
      // address - $20, the two layers' row buffers in bank $7F).
      EXPECT_EQ(w16(0x10000), 0x002A) << "decode " << decodes;
      EXPECT_EQ(g_ram[0x10004], 0x81);
      EXPECT_EQ(g_ram[0x10009], 0x7F);
      if (g_ram[0x0928] != lap && lap_decodes < 0) lap_decodes = decodes;
    }
    EXPECT_GT(first_decode, 200);  // not before the go signal
    EXPECT_EQ(g_ram[0x0928], 2);   // the lap counted when the finish segment ended
    EXPECT_EQ(g_ram[0x093F], laps_left - 1);
    // Columns of the lap: segment 1's two, the item cell's segment 1 two more, the empty
    // segment 2 none, the finish segment's 44; the next lap starts with the 49th.
    EXPECT_EQ(lap_decodes, 2 + 2 + 44 + 1);
    EXPECT_EQ(g_ram[0x84], 0);  // the race goes on
    EXPECT_EQ(g_ram[0x03AC], 0);

    finish_line(race_frame);
    contact(race_frame);
    pickup(race_frame);
    places(race_frame);

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeRaceFrameFlow, HostThreadForm) { run_race(1); }

// From the race's state after the run above (riders up and tumbling, a pop-up, the rival field),
// every bridged routine of the race runs once natively through the routine table and once in the
// recompiled engine from an entry wrapper through its bridge: work RAM and the registers end the
// same, the return bytes pulled as the routine's own return takes them.
TEST_F(NativeRaceFrameFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  run_race(1);
  ASSERT_FALSE(HasFailure());
  native_kernel_reset_for_tests();
  const std::vector<uint8_t> saved(g_ram, g_ram + 0x20000);
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // The random byte mixes in the beam position at its read, which the two runs reach after
    // different cycle counts: its A and the flags of the sum are left open.
    Check check;
    check.saved = &saved;
    check.open.a_and_flags = entry == 0x81A304;
    check_entry(table, entry, check);
    ASSERT_FALSE(HasFatalFailure());
  }
}
TEST_F(NativeRaceFrameFlow, FiberForm) { run_race(2); }

}  // namespace
