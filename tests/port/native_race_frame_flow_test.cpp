// The race end to end in both forms of the native engine on a synthetic image: after the reset,
// game mode 3's script sets the race up as the game lists it (its last step loads the course
// through $81:A0F4, which places the item), then the mode's handler runs one race frame per
// main-loop pass with pad 1's B held and the receiver's minute pinned: the rider leaves the
// start on the go signal, the camera follows, a course column is decoded each time the camera
// has moved 8 pixels (the lane rings take its cells, the frame queues its one tilemap record)
// and the end of the finish segment counts the lap. The course is the column decoder's test
// course, whose first column's lane cells are worked by hand there.
#include <utility>

#include "console/devices/pads.h"
#include "game/native/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "routine_standin.h"

namespace {

const std::vector<uint8_t> kSoundProgram = {0xCD, 0xFF, 0x1D, 0xD0, 0xFD, 0x8F, 0x00, 0xF4, 0x8F, 0x00,
                                            0xF5, 0x8F, 0x00, 0xF6, 0x8F, 0x00, 0xF7, 0xE4, 0xF4, 0x68,
                                            0xFF, 0xD0, 0xFA, 0x8F, 0xB0, 0xF1, 0x5F, 0xC0, 0xFF};

constexpr std::pair<uint32_t, int> kOthers[] = {{0x82811D, 3}, {0x828701, 3}, {0x828525, 3}, {0x828BFE, 2},
                                                {0x828BD8, 2}, {0x80B178, 2}, {0x80B208, 2}};
template <size_t... I>
void install_standins(std::index_sequence<I...>) {
  ((*native_routine_slot(kOthers[I].first) =
        kOthers[I].second == 3 ? routine_standin<kOthers[I].first, 3> : routine_standin<kOthers[I].first, 2>),
   ...);
}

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
    // Every ramp profile ends at once.
    for (int n = 0; n < 25; n++) image.put8(0x80F536 + n, 0x00), image.put8(0x80F54F + n, 0xE0);
    image.put8(0x80E000, 0xFF);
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
  void put_program(unsigned i, uint32_t at, uint16_t dest) {
    image.put8(0x82857E + i, (uint8_t)at);
    image.put8(0x828585 + i, (uint8_t)(at >> 8));
    image.put8(0x82858C + i, (uint8_t)(at >> 16));
    std::vector<uint8_t> bytes = {(uint8_t)kSoundProgram.size(), 0, (uint8_t)dest, (uint8_t)(dest >> 8)};
    bytes.insert(bytes.end(), kSoundProgram.begin(), kSoundProgram.end());
    bytes.insert(bytes.end(), {0, 0, (uint8_t)dest, (uint8_t)(dest >> 8)});
    image.put(at, bytes);
  }
  void frame() {
    testing::internal::CaptureStderr();
    run_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!err.empty()) log += err;
  }
  std::string log;

  void run_race(int form) {
    boot(&kInfo);
    EngineMode = form;
    install_standins(std::make_index_sequence<std::size(kOthers)>{});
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
    while (frames < 800 && g_ram[0x0928] < 2) {
      const uint8_t ring = g_ram[0x0276];
      race_frame();
      frames++;
      EXPECT_EQ(g_ram[0x00AC], 0);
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
    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(native_unbuilt_count, 0u);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeRaceFrameFlow, HostThreadForm) { run_race(1); }
TEST_F(NativeRaceFrameFlow, FiberForm) { run_race(2); }

}  // namespace
