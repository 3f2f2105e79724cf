// The distance run end to end in both forms of the native engine (see distance_run_scenario.h),
// pad 1 holding B from the start: game mode $14's script sets the screen and the run up, the
// countdown sounds 64 frames before GO, GO starts the run in its own frame with the banner, the
// bike rides and the far layer follows the camera at half its speed. The course streamer stands in, so the
// test lays the take-off edge into the course rings as it would, and lifts the rider off it as the
// jump would: the distance is measured in the air and fixed on landing, the grade sign rises to
// line $7F and stays 64 frames, the bike slows to a stop and the handler enters the result steps
// (stand-ins). At an end minute of the broadcast the best values are kept and the mode passes to
// $04.
#include <algorithm>
#include <functional>

#include "bridge_wrapper_check.h"
#include "distance_run_scenario.h"

namespace {
using namespace distance_run_scenario;

// The distance run's bridged routines: each entered through an entry wrapper of the generated
// shape that hands it to its bridge.
constexpr uint32_t kBridged[] = {0x80E4A9, 0x80E6AB, 0x80E6D2, 0x80E74D, 0x80E771,
                                 0x80E7C1, 0x80E85B, 0x80EB83, 0x80EBBC, 0x80ECF4};
// The rows the run reaches through the runtime: the routines of the per-object list, each handed
// to its bridge (the far-background scroll's entry $80:ECD8 to the bridge of its routine).
constexpr std::pair<uint32_t, uint32_t> kCallees[] = {
    {0x80EBD0, 0x80EBD0}, {0x80C057, 0x80C057}, {0x80F78E, 0x80F78E}, {0x80FBF5, 0x80FBF5}, {0x80EEBB, 0x80EEBB},
    {0x80ABCD, 0x80ABCD}, {0x80C391, 0x80C391}, {0x80F931, 0x80F931}, {0x80CA98, 0x80CA98}, {0x80BCF3, 0x80BCF3},
    {0x80ECD8, 0x80DA0E}, {0x80EF37, 0x80EF37}, {0x80BF5C, 0x80BF5C}, {0x80C0B4, 0x80C0B4}, {0x80C09F, 0x80C09F},
    {0x80ED1D, 0x80ED1D}, {0x80F757, 0x80F757}, {0x80F02D, 0x80F02D}, {0x80F097, 0x80F097}, {0x80F03B, 0x80F03B},
    {0x80F048, 0x80F048}};

// The take-off edge (one column of cell 0) and the ground from which the landing is measured.
constexpr uint8_t kEdgeColumn = 0x10, kLandColumn = 0x18;

struct NativeScreensDistanceRunFlow : Scenario {
  // Called once in the air, the distance being measured.
  std::function<void()> on_measuring;
  void run(int form) {
    const uint16_t idle_s = start(form);
    ASSERT_FALSE(HasFailure());

    // The script: the mode's start and its five steps, one a frame.
    g_ram[0x76] = 0x14, g_ram[0x75] = 0, g_ram[0x77] = 0;
    int setup = 0;
    while (g_ram[0x75] == 0 && setup < 10) pad_frame(0x8000), setup++;
    EXPECT_EQ(setup, 6);
    EXPECT_EQ(g_ram[0x1900], 0x03);   // BG1SC's copy
    EXPECT_EQ(g_ram[0x1958], 1);      // cleared by the screen step, raised by the banner step
    EXPECT_EQ(w16(0x88), 120);        // frames before GO
    EXPECT_EQ(g_ram[0x156B], 0xFF);   // no grade yet
    for (int c = 0; c <= 12; c++) EXPECT_EQ(g_ram[0x09D3 + c], c < 6 ? 0x4C : 0x4B) << c;

    // The countdown: nothing of the run moves; the sound $26 when 64 frames are left.
    int frames = 0;
    bool beep = false;
    while (w16(0x88) != 0 && frames < 200) {
      const uint16_t before = w16(0x88);
      pad_frame(0x8000);
      frames++;
      if (before == 0x40 && w16(0x88) == 0x3F) beep = g_ram[0x71] == 0x26;
      if (w16(0x88)) EXPECT_EQ(w16(0x9C), 0) << frames;
    }
    EXPECT_TRUE(beep);
    // GO: the banner's 128 frames, its sound, and the run's pass already in this frame.
    EXPECT_EQ(w16(0x88), 0);
    EXPECT_EQ(g_ram[0xC3], 1);
    EXPECT_EQ(w16(0x8E), 0x0080);
    EXPECT_EQ(g_ram[0x85], 20);
    EXPECT_EQ(g_ram[0x017E], 0x80);
    pad_frame(0x8000);
    EXPECT_EQ(g_ram[0x8E], 0x7F);
    // Entries 0-3 the run's rider sprites take over later in the frame.
    for (int k = 4; k < 6; k++)
      EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x1600 + 4 * k, g_ram + 0x1604 + 4 * k),
                (std::vector<uint8_t>{(uint8_t)(0x50 + 16 * k), 0x50, (uint8_t)(0xC0 + 2 * k), 0x31}))
          << k;

    // The ride up to the edge the streamer lays: the far layer at half the camera.
    for (int c = 13; c < 64; c++) g_ram[0x09D3 + c] = 0xFC;
    g_ram[0x09D3 + kEdgeColumn] = 0x00;
    for (int c = kLandColumn; c < 64; c++) g_ram[0x09D3 + c] = 0x00;
    frames = 0;
    while (g_ram[0x0266] != kEdgeColumn - 1 && frames < 600) {
      // The far layer follows the camera as it stood before the frame's pass moved it.
      const uint16_t camera = w16(0x9C);
      pad_frame(0x8000);
      frames++;
      EXPECT_EQ(w16(0xA0), camera >> 1);
      EXPECT_EQ(g_ram[0xC7], 0);
    }
    ASSERT_EQ(g_ram[0x0266], kEdgeColumn - 1);
    EXPECT_GT(w16(0x9C), 0x20);
    // Off the edge in the air (the take-off's height and flight state): the distance is measured from the camera there.
    g_ram[0x01B6] = 0x90;
    g_ram[0x01EE] = 1;
    while (g_ram[0xC7] == 0 && frames < 700) pad_frame(0x8000), frames++;
    ASSERT_EQ(g_ram[0xC7], 1);
    // Measured from the camera's position over the edge's last frame.
    while (g_ram[0x0266] == kEdgeColumn && frames < 800) pad_frame(0x8000), frames++;
    const uint16_t take_off = w16(0xC8);
    EXPECT_GT(take_off, 0);
    while (g_ram[0x0266] != kLandColumn - 1 && frames < 900) {
      pad_frame(0x8000);
      frames++;
      EXPECT_EQ(g_ram[0xC7], 1);
      EXPECT_EQ(w16(0xC8), take_off);
      EXPECT_EQ(w16(0x1569), (uint16_t)(w16(0x9C) - take_off));
      EXPECT_EQ(g_ram[0xD2], 0);  // no sign while measuring
      if (on_measuring) std::exchange(on_measuring, nullptr)();
    }
    ASSERT_EQ(g_ram[0x0266], kLandColumn - 1);
    // The landing (on the ground line, the flight over) fixes the distance; the sign rises from $9F one line a frame to $7F and stays
    // 64 frames; meanwhile the bike slows on its own, the throttle held or not.
    g_ram[0x01B6] = 0xB0;
    g_ram[0x01EE] = 0;
    std::vector<uint8_t> sign_lines;
    uint16_t distance = 0;
    frames = 0;
    while (g_ram[0xCD] == 0 && frames < 600) {
      pad_frame(0x8000);
      frames++;
      if (g_ram[0xC7] == 2 && !distance) distance = w16(0x1569);
      if (g_ram[0x1820 + 64] == 2 && g_ram[0x1700] == 0x38) sign_lines.push_back(g_ram[0x1701]);
      g_ram[0x1700] = 0;
    }
    ASSERT_EQ(g_ram[0xC7], 2);
    EXPECT_GT(distance, 0);
    EXPECT_EQ(w16(0x1569), distance);
    EXPECT_EQ(g_ram[0x156B], 0);  // no grade given: grade 0's sign
    ASSERT_EQ(g_ram[0xCD], 1);    // the bike stopped: the result steps
    EXPECT_EQ(g_ram[0x01BE] | g_ram[0x01C6], 0);
    // The result steps' first: entered by the handler's jump, its RTS the dispatcher's.
    const size_t before_steps = standin_calls_to(0x80E8E5).size();
    for (int f = 0; f < 70; f++) {
      pad_frame(0);
      if (g_ram[0x1820 + 64] == 2 && g_ram[0x1700] == 0x38) sign_lines.push_back(g_ram[0x1701]);
      g_ram[0x1700] = 0;
    }
    EXPECT_EQ(standin_calls_to(0x80E8E5).size(), before_steps + 70);
    ASSERT_EQ(sign_lines.size(), 33u + 64u);
    for (size_t k = 0; k < sign_lines.size(); k++) EXPECT_EQ(sign_lines[k], k < 33 ? 0x9F - k : 0x7F) << k;
    // The skip check of bank $81 ran every handler frame, by JSL from $80:E6E9.
    for (uint32_t ret : standin_calls_to(0x81C956)) ASSERT_EQ(ret, 0xE6E9u);

    // An end minute: the best distance and the best total (grade 0: no bonus) are kept, the mode
    // passes to $04.
    g_ram[0x1567] = g_ram[0x1568] = 0;
    g_ram[0x156D] = g_ram[0x156E] = 0;
    pad_frame(0, kEndMinutes[2]);
    EXPECT_EQ(g_ram[0x76], 0x04);
    EXPECT_EQ(w16(0x1567), distance);
    EXPECT_EQ(w16(0x156D), (uint16_t)(distance * (distance / 200 ? distance / 200 : 1)));
    EXPECT_EQ(g_ram[0x1905], 0x17);

    EXPECT_EQ(NativeRegs.S, idle_s);
    EXPECT_EQ(log.find("missing routine"), std::string::npos) << log;
    EXPECT_EQ(log.find("no hand-written routine"), std::string::npos) << log;
  }
};

TEST_F(NativeScreensDistanceRunFlow, HostThreadForm) { run(1); }
TEST_F(NativeScreensDistanceRunFlow, FiberForm) { run(2); }

// From the run's state in the air (the per-object pass measuring), every bridged routine of the
// distance run runs once natively through the routine table and once in the recompiled engine from
// an entry wrapper through its bridge: work RAM and the registers end the same, the return bytes
// pulled as the routine's own return takes them.
TEST_F(NativeScreensDistanceRunFlow, BridgedRoutinesFromWrappersEndAsNatively) {
  std::vector<uint8_t> saved;
  on_measuring = [&] { saved.assign(g_ram, g_ram + 0x20000); };
  run(1);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(saved.size(), 0x20000u);
  ASSERT_EQ(saved[0xC7], 1);
  native_kernel_reset_for_tests();
  bridge_wrapper_check::WrapperTable table;
  table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
  ASSERT_FALSE(HasFatalFailure());
  for (const uint32_t entry : kBridged) {
    using namespace bridge_wrapper_check;
    SCOPED_TRACE(testing::Message() << std::hex << "$" << entry);
    // The object index the measurement's (the pass leaves it at the list's end); every routine
    // called from bank $80 and returning short.
    Check check;
    check.saved = &saved;
    check.after_load = [] { g_ram[0x85] = 18; };
    check.start.pb = 0x80;
    check.native_s = kShortReturnS;
    check_entry(table, entry, check);
    ASSERT_FALSE(HasFatalFailure());
    // The run's pass reaches the list's routines through their rows: each once (object 10, the
    // roll-out, among the bridged ones), and the measurement step through the distance steps' jump.
    if (entry == 0x80E85B || entry == 0x80E6D2) {
      for (const auto& [key, bridge] : kCallees) {
        EXPECT_EQ(table.entered(key), key == 0x80F048 ? 0 : 1) << std::hex << key;
      }
      EXPECT_EQ(table.entered(0x80ECF4), 1);
    }
  }
}

}  // namespace
